// The diagnoses in the record and the results window on a large record:
// 5,000 tests and 100,000 judged answers, their wrong answers drawn from the
// catalogue's causes and from random slips. Prints how long the record takes
// to diagnose answers written before it kept diagnoses (the migration), how
// long the facts tab (grid, systematic mistakes, most missed) takes to open
// and to follow a change of filter, and each question alone. Figures only.
//
//   bench_facts [--tests N] [--answers-per-test M] [--runs R]
//   bench_facts --screenshot-facts FILE     the facts tab on a small sample record
//   bench_facts --screenshot-test FILE      a test of it opened
//   bench_facts --screenshot-class FILE     the class view's pupils by operation on a sample class

#include "benchrecord.h"
#include "benchtiming.h"
#include "classgrid.h"
#include "diagnosis.h"
#include "diagnosisqueries.h"
#include "diagnosisviews.h"
#include "systematic.h"
#include "factstab.h"
#include "fonts.h"
#include "results.h"
#include "resultsrecord.h"
#include "testview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace resultsfixture;

namespace {

using benchrecord::kOperations;
using benchrecord::operationOf;

using benchtiming::PaintCounter;
using benchtiming::waitForPaint;
using benchtiming::msSince;
using benchtiming::median;

// The wrong answer a cause makes of a question, entered in the usual order;
// none where the cause changes nothing.
std::optional<QString> answerMadeBy(const std::vector<diagnosis::Candidate> &ways, diagnosis::Cause cause)
{
    for (const diagnosis::Candidate &candidate : ways)
        if (candidate.finding.pattern.cause == cause && !candidate.finding.pattern.inReadingOrder)
            return QString::number(candidate.answer);
    return std::nullopt;
}

// Each question of the facts tab alone, over the whole record, best of five.
void timeQueries(const QString &path)
{
    // The record is opened read-only here, after bench's Record has gone out of scope, so every
    // query below runs on a fresh connection to the finished file.
    record::OpenedRecord opened = record::openForReading(path);
    const record::DiagnosisQueries queries(opened.connection.db());
    const record::Filter all;
    record::Filter half;
    // The from date is counted back 182 days from today, so how much of the record this half-year
    // filter keeps depends on the dates the large record's tests were given.
    half.from = QDate::currentDate().addDays(-182);
    QList<record::JudgedRow> rows;
    // Both grid timings ask for addition alone, so they measure one operation's grid, as the facts
    // tab shows one at a time.
    const double grid = benchtiming::fastestOfFive([&] { queries.factGrid(all, quiz::Operation::Addition, 3.0); });
    const double gridHalf = benchtiming::fastestOfFive([&] { queries.factGrid(half, quiz::Operation::Addition, 3.0); });
    const double systematic = benchtiming::fastestOfFive([&] { queries.systematicMistakes(all); });
    const double systematicHalf = benchtiming::fastestOfFive([&] { queries.systematicMistakes(half); });
    // The rows read here are reused by the replay below, so this timing has to run before it.
    const double read = benchtiming::fastestOfFive([&] { rows = queries.firstJudgements(all); });
    // What a record without tallies costs: every first judgement read and the wrong ones replayed.
    const double replayed = benchtiming::fastestOfFive([&] {
        std::vector<diagnosis::JudgedAnswer> answers;
        answers.reserve(std::size_t(rows.size()));
        for (const record::JudgedRow &row : rows) {
            diagnosis::JudgedAnswer answer {{row.operation, row.num1, row.num2}, row.answerText.toStdString(), {}};
            // Right answers are marked right without being diagnosed; only the wrong ones pay for
            // diagnosis::diagnose, as a record without tallies would have to.
            if (row.right)
                answer.diagnosis.right = true;
            else
                answer.diagnosis = diagnosis::diagnose(answer.question, answer.answer);
            answers.push_back(std::move(answer));
        }
        // The mistakes found are thrown away; only the time taken to find them is kept.
        diagnosis::systematicMistakes(answers);
    });
    QString newest;
    {
        // The speed query is timed on the test with the latest started_at.
        QSqlQuery last(opened.connection.db());
        last.exec(QStringLiteral("SELECT max(started_at) FROM tests"));
        if (last.next())
            newest = last.value(0).toString();
    }
    const double speeds = benchtiming::fastestOfFive([&] { queries.testSpeed(newest, {}); });
    const double missed = benchtiming::fastestOfFive([&] { queries.mostMissedFacts(all); });
    const double missedHalf = benchtiming::fastestOfFive([&] { queries.mostMissedFacts(half); });
    std::printf("query_ms fact_grid %.1f (last half year %.1f), systematic_from_tallies %.1f (last half year %.1f),"
                " most_missed_facts %.1f (last half year %.1f), one_test_speed %.2f\n",
                grid, gridHalf, systematic, systematicHalf, missed, missedHalf, speeds);
    std::printf("query_ms without tallies: first_judgements %.1f (%lld rows), systematic_replayed_in_cpp %.1f\n",
                read, qlonglong(rows.size()), replayed);
    // The class view's pupils by operation: the sums of the first judgements
    // by pupil and operation, and each pupil's systematic mistakes from the tallies.
    const record::RecordQueries recordQueries(opened.connection.db());
    // The class figures use a second query object on the same connection, so the pupil grid is
    // timed against the same file and filters as the facts queries.
    const double classGrid = benchtiming::fastestOfFive([&] { results::classFigures(recordQueries, all); });
    const double classGridHalf = benchtiming::fastestOfFive([&] { results::classFigures(recordQueries, half); });
    std::printf("class_grid_ms %.1f (last half year %.1f) (pupils by operation: share right and digits per minute"
                " summed as the first judgements are read, systematic mistakes from the tallies)\n", classGrid, classGridHalf);
    QSqlQuery counts(opened.connection.db());
    // Both counts come from one statement, which returns a single row of two columns.
    counts.exec(QStringLiteral("SELECT (SELECT count(*) FROM fact_tallies), (SELECT count(*) FROM mistake_tallies)"));
    if (counts.next())
        std::printf("tallies: %lld fact rows, %lld mistake rows (day, month and whole record)\n",
                    counts.value(0).toLongLong(), counts.value(1).toLongLong());
}

int bench(int tests, int answersPerTest, int runs)
{
    // The temporary directory, and the record in it, is removed when bench returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QElapsedTimer clock;
    {
        // The Record lives only in this block, so its writes are finished and it is closed before
        // timeQueries reopens the file and its size is read.
        Record record(path);
        clock.start();
        benchrecord::writeLargeRecord(record, tests, answersPerTest);
        std::printf("record: %d tests, %d answers written in %.0f ms, none diagnosed yet\n", tests,
                    tests * answersPerTest, msSince(clock));
        // What the writer does as it opens a record of before the diagnoses.
        clock.restart();
        // Here the answers written without diagnoses get them, as an older record would on being
        // opened by the writer.
        record.diagnose();
        const double filled = msSince(clock);
        // The cost per answer is milliseconds times 1000 over the answers: 2,000 ms for 100,000
        // answers gives 20.0 µs.
        std::printf("migration_ms %.0f for %d answers (%.1f us an answer: diagnosis, fact uses, digit seconds"
                    " and the pupil's tallies written, in one transaction)\n",
                    filled, tests * answersPerTest, filled * 1000 / (tests * answersPerTest));
    }
    std::printf("record size %.0f KiB\n", QFileInfo(path).size() / 1024.0);
    timeQueries(path);

    results::DialogPrompts prompts;
    results::ResultsWindow window(path, prompts);
    window.resize(900, 700);
    window.show();
    // Events are processed once so the window is shown before the clock starts; the timing then
    // covers only the facts tab.
    QCoreApplication::processEvents();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    auto *facts = window.findChild<QWidget *>(QStringLiteral("facts"));
    auto *grid = window.findChild<QWidget *>(QStringLiteral("factGrid"));
    // Paints of the grid are counted. Each wait below is given the count taken before the change,
    // so it follows a paint that came after that change.
    PaintCounter gridPaints(grid);
    clock.restart();
    // Making the facts tab current starts its queries; the time stops only once the grid has been
    // painted.
    tabs->setCurrentWidget(facts);
    waitForPaint(gridPaints, 0);
    const double opened = msSince(clock);
    std::printf("facts_tab_ms %.1f (grid, systematic mistakes and most missed of %d answers asked for and painted)\n",
                opened, tests * answersPerTest);

    auto *operation = window.findChild<QComboBox *>(QStringLiteral("operation"));
    auto *factsOperation = window.findChild<QComboBox *>(QStringLiteral("factsOperation"));
    auto *from = window.findChild<QDateEdit *>(QStringLiteral("from"));
    QList<double> changes, grids;
    // Each change is timed from before it is applied to the grid's next paint, and the figure is
    // added to the list it is given.
    auto change = [&](QList<double> &into, auto &&apply) {
        const int before = gridPaints.paints;
        clock.restart();
        apply();
        waitForPaint(gridPaints, before);
        into << msSince(clock);
    };
    for (int run = 0; run < runs; ++run) {
        // Each index differs from the one before it, so every step really changes the combo box. A
        // repeated index would emit no change, so no repaint would come for the wait. The run also
        // ends on index 0, where the next run starts.
        for (int index : {1, 2, 3, 0})
            change(changes, [&] { operation->setCurrentIndex(index); });
        const QDate start = from->date();
        // The from date is moved half a year forward and then put back, so every run starts from
        // the same filter.
        change(changes, [&] { from->setDate(start.addDays(180)); });
        change(changes, [&] { from->setDate(start); });
        // The grid's own operation is timed apart from the other filters, in grids, and ends back
        // on index 0.
        for (int index : {1, 2, 0})
            change(grids, [&] { factsOperation->setCurrentIndex(index); });
    }
    // The targets are checked against the slowest filter change, not the median.
    const double most = *std::max_element(changes.begin(), changes.end());
    std::printf("filter_change_ms facts: median %.1f, max %.1f; grid_change_ms median %.1f, max %.1f\n",
                median(changes), most, median(grids), *std::max_element(grids.begin(), grids.end()));
    std::printf("targets: facts tab within 200 ms: %s; filter change within 100 ms: %s\n",
                opened <= 200 ? "met" : "MISSED", most <= 100 ? "met" : "MISSED");
    return 0;
}

// Three weeks of one pupil: two-digit addition with the carry often
// forgotten, subtraction with the smaller digit taken from the larger now
// and then, the times table with 7 × 8 and 6 × 7 slipping. The same every time.
void writeSampleRecord(const QString &path)
{
    Record record(path);
    // A fixed seed makes the sample, and the screenshots taken from it, the same on every run.
    std::mt19937 random(11);
    record.begin();
    for (int day = 0; day < 18; ++day) {
        Test test;
        // The day decides the test's operation and its hour: day % 3 cycles through three
        // operations and the start from 9 to 11 o'clock.
        test.start = QDateTime(QDate(2025, 3, 2).addDays(day), QTime(9 + day % 3, 10));
        test.operation = QString::fromLatin1(kOperations[day % 3]);
        test.digits1 = day % 3 == 2 ? 1 : 2;
        if (day % 3 == 2)
            test.digits2 = 1;
        test.questionCount = 10;
        test.secondsUsed = 240;
        for (int q = 0; q < 10; ++q) {
            // On every third day (day % 3 == 2) both operands are 2 to 9. On the other days a is
            // 20 to 98 and b is 10 to a. For a = 35, random() % 26 gives b from 10 to 35, so b
            // never exceeds a.
            const int a = day % 3 == 2 ? 2 + random() % 8 : 20 + random() % 79;
            const int b = day % 3 == 2 ? 2 + random() % 8 : 10 + random() % (a - 9);
            const quiz::Operation op = operationOf(test.operation);
            Answer answer {a, b, true};
            // An answer takes 2.0 to 10.9 seconds: random() % 90 gives 0 to 89, which is then
            // divided by 10.
            answer.seconds = 2.0 + random() % 90 / 10.0;
            const auto ways = diagnosis::candidates({op, a, b});
            const auto pick = [&ways](diagnosis::Cause cause) { return answerMadeBy(ways, cause); };
            std::optional<QString> wrong;
            // The chain is exclusive. If a habit's cause is chosen but changes nothing, pick
            // returns nothing and the answer stays right, with no random slip tried instead.
            if (op == quiz::Operation::Addition && random() % 2 == 0)
                wrong = pick(diagnosis::Cause::AdditionNoCarry);
            else if (op == quiz::Operation::Subtraction && random() % 5 == 0)
                wrong = pick(diagnosis::Cause::SubtractionSmallerFromLarger);
            else if (op == quiz::Operation::Multiplication && ((a == 7 && b == 8) || (a == 6 && b == 7)))
                wrong = QString::number(a * b - b);   // a neighbour in the times table
            else if (random() % 12 == 0)
                wrong = QString::number(quiz::rightAnswer(op, a, b) + 10);
            if (wrong) {
                answer.right = false;
                answer.given = wrong;
                // Wrong answers are made 3 seconds slower, so the sample's times differ between
                // right and wrong.
                answer.seconds += 3;
            }
            test.answers.append(answer);
        }
        // On day 16 one more question is counted as asked than was answered.
        test.questionsAsked = test.answers.size() + (day == 16 ? 1 : 0);   // one left unjudged
        record.add(test);
    }
    record.commit();
}

// Three weeks of a class of seven, each pupil with habits of their own:
// the carry forgotten, the smaller digit taken from the larger, 7 × 8 and
// 6 × 7 slipping, random slips, slower or quicker. The same every time.
struct Habits
{
    const char *login;
    const char *name;
    int noCarry;          // in 10 additions
    int smallerFromLarger; // in 10 subtractions
    bool timesSlips;
    int slips;            // random, in 30 answers
    double seconds;       // the least an answer takes
};

void writeClassSample(const QString &path)
{
    // Each pupil's rates are counts out of 10 or 30 that the rolls below compare against. The
    // names are Arabic and one is very long, so the screenshot shows how the class view lays them
    // out.
    const Habits pupils[] = {
        {"amal", "أمل سالم", 0, 0, false, 1, 2.0},
        {"badr", "بدر الدين عبد الرحمن بن محمد آل خليفة", 5, 0, false, 2, 3.5},
        {"hala", "هالة يوسف", 0, 4, false, 1, 3.0},
        {"omar", "عمر خالد", 0, 0, true, 1, 2.5},
        {"sara", "سارة أحمد", 4, 3, true, 3, 5.0},
        {"ziad", "زياد مراد", 0, 0, false, 0, 1.5},
        {"noor", "نور حسن", 1, 0, false, 6, 4.0},
    };
    Record record(path);
    std::mt19937 random(7);
    record.begin();
    // The host counts pupils from 1, so the first pupil's computer is lab-pc-01.
    int host = 0;
    for (const Habits &habits : pupils) {
        ++host;
        for (int day = 0; day < 12; ++day) {
            Test test;
            test.login = QString::fromLatin1(habits.login);
            test.fullName = QString::fromUtf8(habits.name);
            test.host = QStringLiteral("lab-pc-%1").arg(host, 2, 10, QLatin1Char('0'));
            // Each pupil's tests start at their own hour (9 + host % 4) and minute (10 + host).
            test.start = QDateTime(QDate(2025, 3, 2).addDays(day), QTime(9 + host % 4, 10 + host));
            test.operation = QString::fromLatin1(kOperations[day % 4]);
            // On the last two days of each four-day cycle (day % 4 of 2 or 3) the second operand
            // has one digit.
            const bool oneDigitSecond = day % 4 >= 2;
            test.digits1 = 2;
            if (oneDigitSecond)
                test.digits2 = 1;
            test.questionCount = 10;
            test.secondsUsed = 240;
            const quiz::Operation op = operationOf(test.operation);
            for (int q = 0; q < 10; ++q) {
                int a = 20 + random() % 79;
                int b = oneDigitSecond ? 2 + random() % 8 : 10 + random() % (a - 9);
                // Divisions are rebuilt so a is b times 2 to 10, with 1 added a third of the time.
                // For b = 6 and a multiplier of 4, a is 24 or 25.
                if (op == quiz::Operation::Division)
                    a = b * (2 + random() % 9) + (random() % 3 == 0 ? 1 : 0);
                Answer answer {a, b, true};
                answer.seconds = habits.seconds + random() % 40 / 10.0;
                const auto ways = diagnosis::candidates({op, a, b});
                const auto pick = [&ways](diagnosis::Cause cause) { return answerMadeBy(ways, cause); };
                std::optional<QString> wrong;
                // The roll falls below noCarry with chance noCarry / 10. For badr's 5, about half
                // his additions forget the carry.
                if (op == quiz::Operation::Addition && int(random() % 10) < habits.noCarry)
                    wrong = pick(diagnosis::Cause::AdditionNoCarry);
                else if (op == quiz::Operation::Subtraction && int(random() % 10) < habits.smallerFromLarger)
                    wrong = pick(diagnosis::Cause::SubtractionSmallerFromLarger);
                else if (op == quiz::Operation::Multiplication && habits.timesSlips && random() % 3 == 0)
                    wrong = pick(diagnosis::Cause::MultiplicationFactSlip);
                // Unlike the sample above, a random slip is still tried when no habit fired or a
                // habit's cause changed nothing.
                if (!wrong && int(random() % 30) < habits.slips)
                    wrong = QString::number(quiz::rightAnswer(op, a, b) + 10);
                if (wrong) {
                    answer.right = false;
                    answer.given = wrong;
                    answer.seconds += 3;
                }
                test.answers.append(answer);
            }
            record.add(test);
        }
    }
    record.commit();
}

// The class view's pupils by operation on the class above.
int classScreenshot(const QString &file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class.sqlite"));
    writeClassSample(path);
    results::DialogPrompts prompts;
    results::ResultsWindow window(path, prompts, results::ResultsWindow::View::Class);
    window.resize(780, 660);
    // The end date is set before the window is shown, so its first queries already use this
    // filter.
    window.findChild<QDateEdit *>(QStringLiteral("to"))->setDate(QDate(2025, 3, 14));
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentWidget(
        window.findChild<QWidget *>(QStringLiteral("classGridPage")));
    QCoreApplication::processEvents();
    // The process exits with 0 only if the image was saved.
    return window.grab().save(file) ? 0 : 1;
}

int screenshot(const QString &file, bool testOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeSampleRecord(path);
    results::DialogPrompts prompts;
    results::ResultsWindow window(path, prompts);
    window.resize(760, 720);
    // The sample's tests run from 2 to 19 March, so an end date of 20 March keeps every one of
    // them.
    window.findChild<QDateEdit *>(QStringLiteral("to"))->setDate(QDate(2025, 3, 20));
    window.show();
    QCoreApplication::processEvents();
    if (!testOpened) {
        window.findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentWidget(
            window.findChild<QWidget *>(QStringLiteral("facts")));
        QCoreApplication::processEvents();
        return window.grab().save(file) ? 0 : 1;
    }
    auto *tests = window.findChild<QTableView *>(QStringLiteral("tests"));
    // The last addition test, opened as a teacher would with Enter.
    tests->setFocus();
    tests->setCurrentIndex(tests->model()->index(2, 0));
    // Return on the current row is what opens the test, so the table is given focus first.
    QTest::keyClick(tests, Qt::Key_Return);
    QCoreApplication::processEvents();
    const auto views = window.findChildren<results::TestView *>();
    // If no test view opened, nothing is saved and the run fails with 1.
    if (views.isEmpty())
        return 1;
    views.first()->resize(720, 640);
    QCoreApplication::processEvents();
    return views.first()->grab().save(file) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFontSubstitutions();
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption testsOption(QStringLiteral("tests"), QStringLiteral("Tests in the record."),
                                         QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption answersOption(QStringLiteral("answers-per-test"), QStringLiteral("Answers per test."),
                                           QStringLiteral("M"), QStringLiteral("20"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Rounds of filter changes."),
                                        QStringLiteral("R"), QStringLiteral("3"));
    const QCommandLineOption factsShot(QStringLiteral("screenshot-facts"), QStringLiteral("Save the facts tab."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption testShot(QStringLiteral("screenshot-test"), QStringLiteral("Save a test opened."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption classShot(QStringLiteral("screenshot-class"),
                                       QStringLiteral("Save the class view's pupils by operation."), QStringLiteral("FILE"));
    parser.addOptions({testsOption, answersOption, runsOption, factsShot, testShot, classShot});
    parser.process(app);
    // Only one screenshot is taken; if several options are given, facts wins over class and class
    // over test.
    if (parser.isSet(factsShot))
        return screenshot(parser.value(factsShot), false);
    if (parser.isSet(classShot))
        return classScreenshot(parser.value(classShot));
    if (parser.isSet(testShot))
        return screenshot(parser.value(testShot), true);
    // Numbers that fail to parse become 0, as QString::toInt returns on bad text.
    return bench(parser.value(testsOption).toInt(), parser.value(answersOption).toInt(),
                 parser.value(runsOption).toInt());
}
