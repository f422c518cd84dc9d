// The results in the school's digits: the window's table and most-missed
// questions, and the PDF report read back with pdftotext, with expressions
// still reading left to right; the CSV keeps 0..9 for spreadsheets.

#include "csvexport.h"
#include "fonts.h"
#include "recordfixtures.h"
#include "noprompts.h"
#include "results.h"
#include "resultsrecord.h"
#include "texts.h"

#include <QProcess>
#include <QTableView>
#include <QTableWidget>
#include <QTextLayout>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace resultsfixture;

Q_DECLARE_METATYPE(quiz::DigitSet)

namespace {

// One addition test of three questions, 345 + 178 missed once.
void writeRecord(const QString &path)
{
    Record record(path);
    Test test;
    test.start = QDateTime(QDate(2024, 3, 7), QTime(10, 0));
    test.digits1 = 3;
    test.questionCount = 10;
    test.secondsUsed = 125;
    test.answers = {{345, 178, false}, {345, 178, true, 2}, {120, 45, true}, {7, 8, true}};
    record.add(test);
}

QString written(const QString &western, quiz::DigitSet set)
{
    return QString::fromStdString(quiz::inDigitSet(western.toStdString(), set));
}

// The text without the marks that order it: isolates, embeddings and the
// left-to-right mark.
QString withoutMarks(QString text)
{
    text.removeIf([](QChar c) {
        return (c.unicode() >= 0x202a && c.unicode() <= 0x202e) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
               || c.unicode() == 0x200e;
    });
    return text;
}

QStringList rowTexts(const QAbstractItemModel *model, int row)
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->index(row, c).data().toString();
    return texts;
}

// Whether `text`, laid out as a cell of `view` lays it out (the view's
// direction and font), puts its first number left of its last one.
bool readsLeftToRight(const QAbstractItemView *view, const QString &text)
{
    auto isDigit = [](QChar c) { return c.isDigit(); };
    const qsizetype first = std::find_if(text.begin(), text.end(), isDigit) - text.begin();
    const qsizetype last = text.size() - 1 - (std::find_if(text.rbegin(), text.rend(), isDigit) - text.rbegin());
    QTextLayout layout(text, view->font());
    QTextOption option;
    option.setTextDirection(view->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    // Within each number (both have two digits or more), clear of the marks around it.
    return line.cursorToX(first + 1) < line.cursorToX(last);
}

bool hasWesternDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

class tst_ResultsDigits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installFontSubstitutions();
        m_path = m_dir.filePath(QStringLiteral("record.sqlite"));
        writeRecord(m_path);
    }
    void cleanup() { results::setShownDigits(quiz::DigitSet::Western); }

    void windowInTheSchoolsDigits_data()
    {
        QTest::addColumn<quiz::DigitSet>("set");
        QTest::newRow("Western") << quiz::DigitSet::Western;
        QTest::newRow("Arabic-Indic") << quiz::DigitSet::ArabicIndic;
    }

    void windowInTheSchoolsDigits()
    {
        QFETCH(quiz::DigitSet, set);
        results::setShownDigits(set);
        NoPrompts prompts;
        results::ResultsWindow window(m_path, prompts);
        const auto *tests = window.findChild<QTableView *>(QStringLiteral("tests"));
        const QStringList row = rowTexts(tests->model(), 0);
        QVERIFY2(readsLeftToRight(tests, row[0]), qPrintable(row[0])); // the year first, the minutes last
        QCOMPARE(withoutMarks(row[0]), written("2024-03-07 10:00", set));
        QCOMPARE(row[2], written("3", set));
        QCOMPARE(withoutMarks(row[3]), written("3 من 10", set));
        QCOMPARE(withoutMarks(row[4]), written("2 (67%)", set));
        QCOMPARE(withoutMarks(row[5]), written("2:05", set));

        auto *missed = window.findChild<QTableWidget *>(QStringLiteral("missed"))->model();
        window.findChild<QTabWidget *>()->setCurrentIndex(2);
        const QStringList question = rowTexts(missed, 0);
        QCOMPARE(withoutMarks(question[0]), written("345 + 178", set)); // left to right, as written
        QVERIFY(question[0].startsWith(QChar(0x2066)));
        QVERIFY2(readsLeftToRight(window.findChild<QTableWidget *>(QStringLiteral("missed")), question[0]),
                 qPrintable(question[0]));
        QCOMPARE(withoutMarks(question[1]), written("523", set));
        QCOMPARE(withoutMarks(question[2]), written("1 من 2", set));
    }

    // The report as a reader's text: the question in the school's digits and
    // in order, no 0..9 left on the page.
    void pdfInArabicIndicDigits()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (Debian package poppler-utils) reads the report back");
        results::setShownDigits(quiz::DigitSet::ArabicIndic);
        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        QString errors;
        QTextStream err(&errors);
        QCOMPARE(exportPdfCommand(m_path, pdf, err), 0);
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        const QString text = withoutMarks(
            QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC));
        for (const QString &expected : {QStringLiteral("٣٤٥ + ١٧٨"), QStringLiteral("٢٠٢٤-٠٣-٠٧"), QStringLiteral("٥٢٣")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
        QVERIFY(!text.contains(QStringLiteral("١٧٨ + ٣٤٥")));
        QVERIFY2(!hasWesternDigit(text), qPrintable(text));
    }

    // Spreadsheets read 0..9: the CSV is the same whatever the school's digits.
    void csvKeepsWesternDigits()
    {
        results::setShownDigits(quiz::DigitSet::ArabicIndic);
        const QString file = m_dir.filePath(QStringLiteral("record.csv"));
        QVERIFY(record::exportCsv(m_path, file).ok);
        const QString csv = QString::fromUtf8(recordfixtures::fileBytes(file));
        QVERIFY2(csv.contains(QStringLiteral("345")) && csv.contains(QStringLiteral("178")), qPrintable(csv));
        QVERIFY2(!csv.contains(QChar(0x0663)), qPrintable(csv));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_MAIN(tst_ResultsDigits)
#include "tst_results_digits.moc"
