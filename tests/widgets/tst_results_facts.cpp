// The results window's diagnoses on a small record made here: the facts
// tab's grid and its figures, the pupil's systematic mistakes, a test opened
// from its row with each answer and its cause, and the speed columns.
#include "factstab.h"
#include "recordfixtures.h"
#include "noprompts.h"
#include "report.h"
#include "results.h"
#include "connection.h"
#include "diagnosisqueries.h"
#include "recordfile.h"
#include "resultsrecord.h"
#include "testview.h"
#include "texts.h"
#include "windowchild.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace resultsfixture;
using results::ResultsWindow;

namespace {

// One test of two-digit addition: the carry forgotten three times, a slip
// on 5 + 7 answered slowly, one right answer quickly, and a sixth question
// asked but never judged. Then a one-digit multiplication.
// `pupilId`: the tests are a pupil's of a shared account, not the account's.
void writeFactsRecord(const QString &path, const QString &pupilId = {}, const QString &pupilName = {})
{
    Record record(path);
    Test addition;
    addition.pupilId = pupilId;
    addition.pupilName = pupilName;
    addition.start = QDateTime(QDate(2024, 3, 4), QTime(9, 0));
    addition.digits1 = 2;
    addition.questionCount = 10;
    addition.answers = {{47, 38, false, 1, {}, QStringLiteral("75"), 5.0}, {56, 29, false, 1, {}, QStringLiteral("75")},
                        {28, 14, false, 1, {}, QStringLiteral("32")}, {45, 17, false, 1, {}, QStringLiteral("61"), 10.0},
                        {12, 30, true, 1, {}, std::nullopt, 2.0}};
    addition.questionsAsked = 6;
    record.add(addition);
    Test times;
    times.pupilId = pupilId;
    times.pupilName = pupilName;
    times.start = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    times.operation = QStringLiteral("multiplication");
    times.digits1 = 1;
    times.digits2 = 1;
    times.answers = {{7, 8, false, 1, {}, QStringLiteral("54")}};
    record.add(times);
}

using testsupport::child;

void showFacts(ResultsWindow &window)
{
    auto *tabs = child<QTabWidget>(window, "tabs");
    tabs->setCurrentWidget(child<QWidget>(window, "facts"));
}

} // namespace

class ResultsFactsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        results::setShownDigits(quiz::DigitSet::Western);
        m_path = m_dir.filePath(QStringLiteral("record-%1.sqlite").arg(++m_count));
        writeFactsRecord(m_path);
    }

    // Each fact's figures, as hovering and a screen reader give them: uses
    // right of uses, the mean seconds (shared out of the answer's, so an
    // estimate) and whether fluent under the three seconds.
    void gridFigures_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("text");
        const auto fact = [](const char *text) { return results::laidOut(results::leftToRight(QString::fromUtf8(text))); };
        // The carry forgotten names no fact: 7 + 8 was right, in 2.5 s a digit.
        QTest::newRow("7 + 8, forgetting the carry") << 7 << 8
            << fact("7 + 8") + QStringLiteral(": صحيح 1 من 1، متوسط 2.5 ث (تقديرًا)، بطلاقة");
        QTest::newRow("5 + 7, slipped slowly") << 5 << 7
            << fact("5 + 7") + QStringLiteral(": صحيح 0 من 1، متوسط 5.0 ث (تقديرًا)، ليس بطلاقة بعد");
        QTest::newRow("1 + 3, right quickly") << 1 << 3
            << fact("1 + 3") + QStringLiteral(": صحيح 1 من 1، متوسط 1.0 ث (تقديرًا)، بطلاقة");
        QTest::newRow("never used") << 9 << 9 << QString();
    }

    void gridFigures()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QString, text);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts);
        showFacts(window);
        auto *grid = child<results::FactGrid>(window, "factGrid");
        QCOMPARE(grid->cellText(a, b), text);
        if (!text.isEmpty())
            QVERIFY(grid->accessibleDescription().split(QLatin1Char('\n')).contains(text));
    }

    // The grid of another operation shows its own facts; 7 × 8 slipped.
    void otherOperationsGrid()
    {
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts);
        showFacts(window);
        auto *operation = child<QComboBox>(window, "factsOperation");
        operation->setCurrentIndex(operation->findData(int(quiz::Operation::Multiplication)));
        auto *grid = child<results::FactGrid>(window, "factGrid");
        QVERIFY2(grid->cellText(7, 8).contains(QStringLiteral("صحيح 0 من 1")), qPrintable(grid->cellText(7, 8)));
        QCOMPARE(grid->cellText(4, 7), QString());
    }

    // The carry forgotten in three answers out of three chances is named with
    // two of the pupil's own answers; the one slip on 5 + 7 is not.
    void systematicMistakesListed()
    {
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts);
        showFacts(window);
        auto *list = child<QListWidget>(window, "systematicMistakes");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("ينسى الحمل في الجمع:"));
        QCOMPARE(list->item(1)->text(), results::laidOut(results::leftToRight(QStringLiteral("47 + 38 = 75     56 + 29 = 75"))));
        // Read whole: the engine's sentence, each equation kept left to right.
        QCOMPARE(list->item(0)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("ينسى الحمل في الجمع: \u200E47 + 38 = 75\u200E، \u200E56 + 29 = 75\u200E"));
    }

    // Facts are counted where the numbers had more than one digit, questions
    // where every number had one; the list's title says which.
    void mostMissedSaysWhich_data()
    {
        QTest::addColumn<int>("operation");   // the window's list: 0 all, 3 multiplication
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<QStringList>>("rows");
        const auto ltr = [](const char *text) { return results::laidOut(results::leftToRight(QString::fromUtf8(text))); };
        QTest::newRow("all: facts") << 0 << QStringLiteral("الحقائق الأكثر خطأ")
            << QList<QStringList>({{ltr("5 + 7"), ltr("12"), QStringLiteral("1 من 1")},
                                   {ltr("7 × 8"), ltr("56"), QStringLiteral("1 من 1")}});
        QTest::newRow("one-digit multiplication: questions") << 3 << QStringLiteral("الأسئلة الأكثر خطأ")
            << QList<QStringList>({{ltr("7 × 8"), ltr("56"), QStringLiteral("1 من 1")}});
    }

    void mostMissedSaysWhich()
    {
        QFETCH(int, operation);
        QFETCH(QString, title);
        QFETCH(QList<QStringList>, rows);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts);
        child<QComboBox>(window, "operation")->setCurrentIndex(operation);
        showFacts(window);
        QVERIFY(child<QLabel>(window, "mostMissedTitle")->text().startsWith(title));
        auto *missed = child<QTableWidget>(window, "mostMissedFacts");
        QList<QStringList> shown;
        for (int row = 0; row < missed->rowCount(); ++row)
            shown.append({missed->item(row, 0)->text(), missed->item(row, 1)->text(), missed->item(row, 2)->text()});
        QCOMPARE(shown, rows);
    }

    // Enter or a double-click on a test's row opens it: each question as the
    // pupil built it, the right answer, the seconds and the cause; the
    // question asked but not judged shows as unanswered.
    void testOpened_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("Enter") << false;
        QTest::newRow("double-click") << true;
    }

    void testOpened()
    {
        QFETCH(bool, byDoubleClick);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tests = child<QTableView>(window, "tests");
        const int additionRow = 1;   // newest first: the multiplication, then the addition
        tests->setFocus();
        tests->setCurrentIndex(tests->model()->index(additionRow, 1));
        if (byDoubleClick) {
            const QRect cell = tests->visualRect(tests->model()->index(additionRow, 1));
            QTest::mouseClick(tests->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(tests->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::keyClick(tests, Qt::Key_Return);
        }
        QList<results::TestView *> views = window.findChildren<results::TestView *>();
        QCOMPARE(views.size(), 1);
        auto *answers = child<QTableWidget>(*views.first(), "testAnswers");
        QCOMPARE(answers->rowCount(), 6);
        const auto text = [answers](int row, int column) { return answers->item(row, column)->text(); };
        const auto line = [](const char *text) { return results::laidOut(results::leftToRight(QString::fromUtf8(text))); };
        QCOMPARE(text(0, 1), QStringList({line("  47"), line("+ 38"), QStringLiteral("────"), line("  75")}).join(u'\n'));
        QCOMPARE(text(0, 2), results::laidOut(results::leftToRight(QStringLiteral("85"))));
        QCOMPARE(text(0, 3), QStringLiteral("5.0"));
        QVERIFY2(text(0, 4).startsWith(QStringLiteral("ينسى الحمل في الجمع")), qPrintable(text(0, 4)));
        QCOMPARE(text(3, 4), QStringLiteral("يخطئ في حقيقة جمع"));
        QCOMPARE(text(3, 5), results::laidOut(results::leftToRight(QStringLiteral("5 + 7"))));
        QCOMPARE(text(4, 4), QStringLiteral("صحيح"));
        QCOMPARE(text(5, 1), QStringLiteral("لم يُجب عنه"));
        views.first()->close();
    }

    // Digits right in their place per minute of answering, and the median
    // seconds of an answer, per test.
    void speedColumns()
    {
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts);
        auto *model = child<QTableView>(window, "tests")->model();
        QCOMPARE(model->columnCount(), 9);
        // The addition: 75 for 85, 75 for 85, 32 for 42, 61 for 62 (one digit
        // right each) and 42: 6 digits in 5 + 4.5 × 2 + 10 + 2 = 26 s.
        QCOMPARE(model->index(1, 7).data().toString(), QStringLiteral("13.8"));
        QCOMPARE(model->index(1, 8).data().toString(), QStringLiteral("4.5"));
        // 54 for 56: one digit in 4.5 s.
        QCOMPARE(model->index(0, 7).data().toString(), QStringLiteral("13.3"));
    }

    // A record of a version before the diagnoses, not opened by the quiz
    // since: the tab says why it is empty, and the tests table still opens.
    void recordNotYetDiagnosed()
    {
        const QString path = m_dir.filePath(QStringLiteral("old.sqlite"));
        recordfixtures::writeRecordAtVersion(path, 4);
        NoPrompts prompts;
        ResultsWindow window(path, prompts);
        showFacts(window);
        QVERIFY(child<QLabel>(window, "factsLegend")->text().contains(QStringLiteral("بعد أن تفتح المسابقةُ")));
        QCOMPARE(child<results::FactGrid>(window, "factGrid")->cellText(4, 3), QString());
        auto *model = child<QTableView>(window, "tests")->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 7).data().toString(), QString());
    }

    // The grid as the window and the report draw it: each used fact in the
    // colour of its share right, the unused in the style's own.
    void gridPainted_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QColor>("colour");
        const QColor unused(0xF2, 0xF2, 0xF2);
        QTest::newRow("7 + 8 right") << 7 << 8 << results::accuracyColour(1.0);
        QTest::newRow("5 + 7 slipped") << 5 << 7 << results::accuracyColour(0.0);
        QTest::newRow("9 + 9 never used") << 9 << 9 << unused;
    }

    void gridPainted()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QColor, colour);
        record::Connection connection(QStringLiteral("grid-painted"));
        QVERIFY(record::openForReading(connection, m_path).problem == record::Problem::None);
        const QList<record::FactCell> cells =
            record::DiagnosisQueries(connection.db()).factGrid({}, quiz::Operation::Addition, 3);
        QImage image(440, 440, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            results::paintFactGrid(painter, QRectF(image.rect()), cells,
                                   {Qt::white, QColor(0xF2, 0xF2, 0xF2), Qt::gray, Qt::black});
        }
        // A corner of the cell, clear of its figure and of the fluent dot.
        const QRectF cell = results::factCellRect(QRectF(image.rect()), a, b);
        const QColor seen = image.pixelColor((cell.bottomLeft() + QPointF(4, -4)).toPoint());
        QVERIFY2(std::abs(seen.red() - colour.red()) <= 2 && std::abs(seen.green() - colour.green()) <= 2
                     && std::abs(seen.blue() - colour.blue()) <= 2,
                 qPrintable(seen.name() + QStringLiteral(" for ") + colour.name()));
    }

    // The PDF report, read back with pdftotext: the facts grids of the
    // operations chosen, and the systematic mistakes with the pupil's two
    // answers, one page still.
    void pdfReportHasTheFactsAndMistakes_data()
    {
        QTest::addColumn<std::optional<quiz::Operation>>("operation");
        QTest::addColumn<QStringList>("grids");
        QTest::addColumn<bool>("carryForgotten");
        const QStringList all = {QStringLiteral("حقائق الجمع"), QStringLiteral("حقائق الطرح"),
                                 QStringLiteral("حقائق الضرب")};
        QTest::newRow("every operation") << std::optional<quiz::Operation>() << all << true;
        QTest::newRow("addition") << std::optional(quiz::Operation::Addition) << all.mid(0, 1) << true;
        QTest::newRow("multiplication") << std::optional(quiz::Operation::Multiplication) << all.mid(2, 1) << false;
        QTest::newRow("division: no grid") << std::optional(quiz::Operation::Division) << QStringList() << false;
    }

    void pdfReportHasTheFactsAndMistakes()
    {
        QFETCH(std::optional<quiz::Operation>, operation);
        QFETCH(QStringList, grids);
        QFETCH(bool, carryForgotten);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (Debian package poppler-utils) reads the report back");
        if (operation == quiz::Operation::Division) {
            Record more(m_path); // a division, so that the report has a page
            Test division;
            division.start = QDateTime(QDate(2024, 3, 6), QTime(9, 0));
            division.operation = QStringLiteral("division");
            division.answers = {{17, 5, true}};
            more.add(division);
        }
        const QString pdf = m_dir.filePath(QStringLiteral("facts-%1.pdf").arg(m_count));
        record::Filter filter;
        filter.operation = operation;
        const results::Outcome written = results::writePdfReport(m_path, filter, pdf);
        QVERIFY2(written.ok, qPrintable(written.message));
        const QString text = pdfText(pdf);
        QCOMPARE(text.count(QChar(u'\f')), 1);
        for (const QString &title : {QStringLiteral("حقائق الجمع"), QStringLiteral("حقائق الطرح"),
                                     QStringLiteral("حقائق الضرب")})
            QVERIFY2(text.contains(title) == grids.contains(title), qPrintable(title + QStringLiteral(" in:\n") + text));
        QCOMPARE(text.contains(QStringLiteral("الأخطاء المنتظمة")), true);
        QCOMPARE(text.contains(QStringLiteral("ينسى الحمل في الجمع")), carryForgotten);
        // pdftotext may drop the spaces around the signs.
        const QString compact = QString(text).remove(QLatin1Char(' '));
        // Two of the pupil's answers it explains (which two, the engine
        // chooses), each left to right; seen in 3 of the 4 questions with a carry.
        static const QRegularExpression equation(QStringLiteral("\\d+\\+\\d+=\\d+"));
        int equations = 0;
        for (auto match = equation.globalMatch(compact); match.hasNext(); match.next())
            ++equations;
        QCOMPARE(equations, carryForgotten ? 2 : 0);
        QCOMPARE(compact.contains(QStringLiteral("47+38=75")), carryForgotten);
        QVERIFY(!compact.contains(QStringLiteral("75=38+47")));
        QCOMPARE(compact.contains(QStringLiteral("3من4")), carryForgotten);
    }

    // Pupils sharing an account: the report's page of one of them has her
    // own grids and mistakes, found by her id rather than the account's login.
    void pdfReportOfASharedAccountsPupil()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (Debian package poppler-utils) reads the report back");
        m_path = m_dir.filePath(QStringLiteral("shared-%1.sqlite").arg(m_count));
        writeFactsRecord(m_path, QStringLiteral("p-7"), QStringLiteral("ليلى"));
        const QString pdf = m_dir.filePath(QStringLiteral("shared-%1.pdf").arg(m_count));
        const results::Outcome written = results::writePdfReport(m_path, {}, pdf);
        QVERIFY2(written.ok, qPrintable(written.message));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("ليلى")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ينسى الحمل في الجمع")), qPrintable(text));
        QVERIFY2(QString(text).remove(QLatin1Char(' ')).contains(QStringLiteral("47+38=75")), qPrintable(text));
    }

private:
    // The report's text as pdftotext reads it, its letters' presentation
    // forms and its direction marks undone.
    static QString pdfText(const QString &pdf)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        process.waitForFinished(30000);
        QString text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        text.removeIf([](QChar c) {
            return (c.unicode() >= 0x202a && c.unicode() <= 0x202e) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
                   || c.unicode() == 0x200e || c.unicode() == 0x200f;
        });
        return text;
    }

    QTemporaryDir m_dir;
    QString m_path;
    int m_count = 0;
};

QTEST_MAIN(ResultsFactsTest)
#include "tst_results_facts.moc"
