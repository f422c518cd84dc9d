// What review tests have done, per pupil: the items due, overdue and retired
// by the day, and the retention figure (review items answered right and in
// time), worked out from a record made here and shown in the results
// window's review tab; the account's window offers a review test, the
// class's does not.

#include "recordfixtures.h"
#include "fixedclock.h"
#include "noprompts.h"
#include "report.h"
#include "results.h"
#include "resultsprompts.h"
#include "resultswindow.h"
#include "reviewsummary.h"
#include "schema.h"
#include "texts.h"

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace recordfixtures;
using resultsfixture::NoPrompts;

namespace {

// The fixture's pupil "old" answered 12 + 30 right and in time and missed
// 51 + 17 on 1 March 2025; review tests then brought 51 + 17 back right and
// in time on 2, 5 and 12 March, which retires it. "sara" took a review test
// on 2 March: 40 + 3 brought back and missed again, 20 + 20 right but slow.
void writeReviewedRecord(const QString &path)
{
    writeRecordAtVersion(path, record::schema::currentVersion());
    RawConnection raw(path);
    const auto test = [&raw](int id, const QString &login, const QString &day) {
        raw.exec(QStringLiteral("INSERT INTO tests (id, started_at, ended_at, end_reason, operation, digits1,"
                                " question_count, questions_asked, score, login, host, review)"
                                " VALUES (?, ?, ?, 'count', 'addition', 2, 10, 2, 1, ?, 'host', 1)"),
                 {id, day + QStringLiteral("T09:00:00.000Z"), day + QStringLiteral("T09:10:00.000Z"), login});
    };
    const auto answer = [&raw](int testId, const QString &day, int num1, int num2, bool right, double seconds,
                               const QVariant &item) {
        raw.exec(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                                " operation, answer_text, answer_value, is_right, seconds, judgement, review_item)"
                                " VALUES (?, ?, 1, ?, ?, 'addition', '', NULL, ?, ?, 1, ?)"),
                 {testId, day + QStringLiteral("T09:05:00.000Z"), num1, num2, right ? 1 : 0, seconds, item});
    };
    const QVariant item5117 = QStringLiteral("addition 51 17");
    const QString days[] = {QStringLiteral("2025-03-02"), QStringLiteral("2025-03-05"), QStringLiteral("2025-03-12")};
    for (int i = 0; i < 3; ++i) {
        test(10 + i, QStringLiteral("old"), days[i]);
        answer(10 + i, days[i], 51, 17, true, 3.0, item5117);
    }
    test(20, QStringLiteral("sara"), days[0]);
    answer(20, days[0], 40, 3, false, 4.0, QStringLiteral("addition 40 3"));
    answer(20, days[0], 20, 20, true, 30.0, QVariant(QMetaType::fromType<QString>()));
}

} // namespace

class tst_ResultsReview : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void countsAndRetentionByThreshold_data()
    {
        QTest::addColumn<double>("secondsPerDigit");
        QTest::addColumn<QList<int>>("sara"); // due, overdue, retired
        // 20 + 20 in 30 s is slow at 3 s a digit of 40, in time at 20 s.
        QTest::newRow("3 s a digit: both of sara's overdue") << 3.0 << QList<int>{2, 2, 0};
        QTest::newRow("20 s a digit: only her miss") << 20.0 << QList<int>{1, 1, 0};
    }

    void countsAndRetentionByThreshold()
    {
        QFETCH(double, secondsPerDigit);
        QFETCH(QList<int>, sara);
        const QList<int> old{0, 0, 1}; // retired on its third day
        const QString path = m_dir.filePath(QStringLiteral("record-%1.sqlite").arg(secondsPerDigit));
        writeReviewedRecord(path);
        RawConnection raw(path);
        const FixedClock clock(review::dayOfDate(2025, 3, 13));
        const QList<results::PupilReview> pupils = results::reviewByPupil(raw.db(), clock, secondsPerDigit);

        QCOMPARE(pupils.size(), 2);
        QCOMPARE(pupils[0].login, QStringLiteral("old"));
        QCOMPARE(pupils[1].login, QStringLiteral("sara"));
        const auto counts = [](const results::PupilReview &p) {
            return QList<int>{p.items.due, p.items.overdue, p.items.retired};
        };
        QCOMPARE(counts(pupils[0]), old);
        QCOMPARE(counts(pupils[1]), sara);
        // The retention counts only what review tests brought back.
        QCOMPARE(pupils[0].reviewed, 3);
        QCOMPARE(pupils[0].kept, 3);
        QCOMPARE(pupils[1].reviewed, 1);
        QCOMPARE(pupils[1].kept, 0);
        QCOMPARE(results::retentionText(pupils[0]), results::leftToRight(QStringLiteral("100%")));
        QCOMPARE(results::retentionText(pupils[1]), results::leftToRight(QStringLiteral("0%")));
        QCOMPARE(results::retentionText(results::PupilReview{}), QStringLiteral("—"));
    }

    // A miss at 22:30 UTC falls on the next day east of Greenwich, where it
    // is due a day later; the offset need not be whole hours.
    void aMissComesBackTheDayAfterItsLocalDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("firstDueDay"); // of March 2025
        QTest::newRow("UTC") << QByteArray("UTC0") << 2;
        QTest::newRow("UTC+5:45") << QByteArray("XST-5:45") << 3;
        QTest::newRow("UTC-3") << QByteArray("XST3") << 2;
    }

    void aMissComesBackTheDayAfterItsLocalDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, firstDueDay);
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const QString path = m_dir.filePath(QStringLiteral("zone-%1.sqlite").arg(QString::fromLatin1(QTest::currentDataTag())));
        writeRecordAtVersion(path, record::schema::currentVersion());
        RawConnection raw(path);
        raw.exec(QStringLiteral("UPDATE submissions SET judged_at = '2025-03-01T22:30:00.000Z' WHERE num1 = 51"));
        const auto dueOn = [&raw](int day) {
            const FixedClock clock(review::dayOfDate(2025, 3, unsigned(day)));
            return results::reviewByPupil(raw.db(), clock, 3.0).value(0).items.due;
        };
        const int before = dueOn(firstDueDay - 1), on = dueOn(firstDueDay);
        qputenv("TZ", previous);
        tzset();
        QCOMPARE(before, 0);
        QCOMPARE(on, 1);
    }

    void theWindowShowsThemInItsReviewTab()
    {
        const QString path = m_dir.filePath(QStringLiteral("record.sqlite"));
        writeReviewedRecord(path);
        NoPrompts prompts;
        results::ResultsWindow window(path, prompts);
        auto *review = window.findChild<QTableWidget *>(QStringLiteral("review"));
        QVERIFY(review);
        window.findChild<QTabWidget *>()->setCurrentWidget(review);
        QCOMPARE(review->rowCount(), 2);
        // Today is long after every day of the record: sara's two are overdue, old's retired.
        const QStringList expected[] = {
            {QStringLiteral("old"), "0", "0", "1", results::leftToRight(QStringLiteral("100%"))},
            {QStringLiteral("sara"), "2", "2", "0", results::leftToRight(QStringLiteral("0%"))}};
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int column = 0; column < review->columnCount(); ++column)
                cells << review->item(row, column)->text();
            QCOMPARE(cells, expected[row]);
        }
    }

    void theReportGivesThemOnEachPupilsPage()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString path = m_dir.filePath(QStringLiteral("report.sqlite"));
        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        writeReviewedRecord(path);
        record::Filter everything;
        everything.from = QDate(2025, 1, 1);
        everything.to = QDate::currentDate();
        QVERIFY(results::writePdfReport(path, everything, pdf).ok);
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        // Letters come back in their shaped forms and runs in embedding marks.
        QString text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        text.removeIf([](QChar c) {
            return (c.unicode() >= 0x202a && c.unicode() <= 0x202e) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
        });
        const QStringList pages = text.split(QChar(u'\f'));
        const auto pageOf = [&pages](const QString &name) {
            for (const QString &page : pages) {
                if (page.contains(name))
                    return page;
            }
            return QString();
        };
        const QString old = pageOf(QStringLiteral("Old Pupil")), sara = pageOf(QStringLiteral("sara"));
        // The review line; pdftotext sets its colons and numbers in an order
        // of its own, so the figures are looked for in it apart.
        const auto reviewLine = [](const QString &page) {
            for (const QString &line : page.split(QLatin1Char('\n'))) {
                if (line.contains(QStringLiteral("نسبة التثبيت")))
                    return line;
            }
            return QString();
        };
        const QString oldLine = reviewLine(old), saraLine = reviewLine(sara);
        QVERIFY2(oldLine.contains(QStringLiteral("100%")), qPrintable(old));
        QVERIFY2(saraLine.contains(QStringLiteral("0%")) && !saraLine.contains(QStringLiteral("100%")),
                 qPrintable(sara));
    }

    void onlyTheAccountsWindowOffersAReviewTest()
    {
        const QString path = m_dir.filePath(QStringLiteral("offers.sqlite"));
        writeReviewedRecord(path);
        NoPrompts prompts;
        results::ResultsWindow account(path, prompts, results::ResultsWindow::View::Account);
        results::ResultsWindow ofClass(path, prompts, results::ResultsWindow::View::Class);
        auto *practise = account.findChild<QPushButton *>(QStringLiteral("practiseMistakes"));
        QVERIFY(practise);
        QCOMPARE(practise->text(), QStringLiteral("تدرّب على أخطائي"));
        QVERIFY(!ofClass.findChild<QPushButton *>(QStringLiteral("practiseMistakes")));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_ResultsReview)
#include "tst_results_review.moc"
