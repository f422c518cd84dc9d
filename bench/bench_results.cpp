// The results window on a large record: 5,000 tests and 100,000 judged
// answers over a year. Prints how long the window takes to open (built and
// first painted), to show its charts, to follow a change of filter, and the
// process's resident memory once open. Figures only; offscreen.
//
//   bench_results [--tests N] [--answers-per-test M] [--runs R] [--record FILE]
//   bench_results --screenshot FILE [--tab N]   the window on a small sample record
//   bench_results --pdf FILE                    the sample record's PDF report

#include "benchrecord.h"
#include "benchtiming.h"
#include "connection.h"
#include "fonts.h"
#include "recordfile.h"
#include "recordqueries.h"
#include "results.h"
#include "resultsrecord.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <time.h>

using namespace resultsfixture;

namespace {

// Three weeks of one pupil's practice, for the screenshot and the sample
// report; the same every time, so that the screenshot is too.
const QDate kSampleFirstDay(2025, 3, 2);
// The sample spans days 0 to 20 of the loop below, so this is its twentieth day after the first: 2
// March plus 20 is 22 March. The screenshot ends the window's date filter here.
const QDate kSampleLastDay = kSampleFirstDay.addDays(20);

// Each sample day gets one or two tests of ten answers, written between begin() and commit() and
// added one test at a time.
void writeSampleRecord(const QString &path)
{
    Record record(path);
    // Every draw below comes from this one engine in a fixed order, so adding, removing or
    // reordering any draw shifts all later values and changes the screenshot and the sample
    // report.
    std::mt19937 random(7);
    const QDate first = kSampleFirstDay;
    record.begin();
    for (int day = 0; day <= 20; ++day) {
        // Days 5, 12 and 19 have no practice, leaving 18 of the 21 days with tests.
        if (day % 7 == 5)
            continue;
        // The bound draws anew at each check. At n = 0 the check always passes, at n = 1 it passes
        // only when the draw is 1, and at n = 2 it never passes. So a day has one or two tests and
        // uses two or three draws here.
        for (int n = 0; n < 1 + int(random() % 2); ++n) {
            Test test;
            // Tests start at 16:00 for the first of the day and 17:00 for the second, at a drawn
            // minute from 0 to 49.
            test.start = QDateTime(first.addDays(day), QTime(16 + n, int(random() % 50)));
            // The operation steps through the first four entries of kOperations by day plus test.
            // Multiplication and division get a two-digit first number and a one-digit second; the
            // others get three digits, with digits2 left at its default.
            test.operation = QString::fromLatin1(benchrecord::kOperations[(day + n) % 4]);
            const bool twoNumbers = test.operation == u"multiplication" || test.operation == u"division";
            test.digits1 = twoNumbers ? 2 : 3;
            if (twoNumbers)
                test.digits2 = 1;
            test.questionCount = 10;
            test.fullName = QStringLiteral("سارة أحمد");
            test.secondsUsed = 180 + int(random() % 300);
            // A test with this end reason exists only if day 20 draws a second test.
            test.endReason = day == 20 && n == 1 ? QStringLiteral("window-closed") : QStringLiteral("count");
            // The chance of a right answer rises linearly over the days: 0.5 on day 0, 0.725 on
            // day 10 and 0.95 on day 20.
            const double rightChance = 0.5 + 0.45 * day / 20;
            for (int q = 0; q < 10; ++q) {
                // Multiplication and division draw 10 to 99 against 2 to 9. Addition and
                // subtraction draw both numbers from 100 to 999.
                int a = twoNumbers ? 10 + int(random() % 90) : 100 + int(random() % 900);
                int b = twoNumbers ? 2 + int(random() % 8) : 100 + int(random() % 900);
                // Questions 0, 4 and 8 of each multiplication test become 7 by 8, and questions 0
                // and 5 of each addition test become 345 plus 178. The same question therefore
                // recurs across tests.
                if (q % 4 == 0 && test.operation == u"multiplication")
                    a = 7, b = 8;
                if (q % 5 == 0 && test.operation == u"addition")
                    a = 345, b = 178;
                // The larger number always comes first. Only the three-digit draws can need the
                // swap, since 2 to 9 never exceeds 10.
                if (b > a)
                    std::swap(a, b);
                // Quicker as the weeks go by, as right answers grow more common.
                const double seconds = std::uniform_real_distribution<>(4, 12)(random) * (1 - 0.35 * day / 20);
                // Only these four fields are set for each answer; the rest keep their defaults.
                test.answers.append({.num1 = a,
                                     .num2 = b,
                                     .right = std::uniform_real_distribution<>(0, 1)(random) < rightChance,
                                     .seconds = seconds});
            }
            record.add(test);
        }
    }
    record.commit();
}

using benchtiming::PaintCounter;
using benchtiming::waitForPaint;
using benchtiming::msSince;
using benchtiming::median;

// The process's own CPU time in ms: what a change costs the program, apart
// from the waits of a machine shared with others.
double cpuMs()
{
    // This is the CPU time summed over all the process's threads, not wall time. For example, 2 s
    // and 500,000,000 ns give 2500 ms.
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double residentMib()
{
    // Reading this file works only on Linux. Without it, or without a VmRSS line, the result is
    // -1, and -1 is printed as it stands.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmRSS:   204800 kB". The text after the label is trimmed and its first
    // field is taken in kB, so 204800 / 1024 gives 200 MiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// The value 99 in 100 stay within (nearest rank).
double percentile99(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    // Nearest rank means ceil(0.99 n) counted from 1. With 270 values the rank is 268, which is
    // index 267. With 50 values the rank is 50, so the maximum is taken. The clamp keeps a single
    // value in range.
    const auto rank = qsizetype(std::ceil(0.99 * values.size()));
    return values[std::clamp<qsizetype>(rank - 1, 0, values.size() - 1)];
}

// Each of the window's questions alone, over the whole record, best of five.
void timeQueries(const QString &path)
{
    {
        record::Connection connection(QStringLiteral("bench-queries"));
        // If the record cannot be opened, no query figures are printed.
        if (record::openForReading(connection, path).failed())
            return;
        const record::RecordQueries queries(connection.db(), path);
        const record::Filter all;
        // The first question of the charts sums each test's answers, kept
        // for the later ones while the record stays as it is.
        QElapsedTimer first;
        first.start();
        // This call is timed alone, before the best-of-five figures, so that its one-off summing
        // is kept out of per_day and the later charts.
        queries.questionsPerDay(all);
        std::printf("query_ms first chart %.1f (each test's answers summed)\n", msSince(first));
        std::printf("query_ms tests %.1f (to the last row), score_lines %.1f, per_day %.1f, speed_lines %.1f, most_missed %.1f, "
                    "totals %.1f\n",
                    benchtiming::fastestOfFive([&] {
                        // Stepping through every row counts the fetching as well as running the
                        // statement.
                        QSqlQuery query = queries.tests(all);
                        while (query.next()) {
                        }
                    }),
                    benchtiming::fastestOfFive([&] { queries.scoreLines(all); }), benchtiming::fastestOfFive([&] { queries.questionsPerDay(all); }),
                    benchtiming::fastestOfFive([&] { queries.speedLines(all); }),
                    benchtiming::fastestOfFive([&] { queries.mostMissed(all); }), benchtiming::fastestOfFive([&] { queries.totals(all); }));
    }
}

// Without --record, the record lives in the temporary folder and is gone when bench returns. With
// --record the file stays, and any old file at that path is removed first so the record is always
// made fresh.
int bench(int tests, int answersPerTest, int runs, QString path)
{
    QTemporaryDir dir;
    if (path.isEmpty())
        path = dir.filePath(QStringLiteral("record.sqlite"));
    QFile::remove(path);
    QElapsedTimer clock;
    clock.start();
    {
        // The writing Record is in its own block so that it is destroyed before the file's size is
        // read and the window opens it.
        Record record(path);
        benchrecord::writeLargeRecord(record, tests, answersPerTest);
    }
    std::printf("record: %d tests, %d answers, %.0f KiB, made in %.0f ms\n", tests, tests * answersPerTest,
                QFileInfo(path).size() / 1024.0, msSince(clock));

    timeQueries(path);

    results::DialogPrompts prompts;
    clock.restart();
    results::ResultsWindow window(path, prompts);
    // "built" covers construction alone. "opened" also covers showing the window and the table's
    // first paint, which is counted because the counter is attached before show().
    const double built = msSince(clock);
    auto *table = window.findChild<QTableView *>(QStringLiteral("tests"));
    PaintCounter tablePaints(table->viewport());
    window.show();
    waitForPaint(tablePaints, 0);
    const double opened = msSince(clock);
    std::printf("open_ms %.1f (built %.1f, then shown and first painted)\n", opened, built);
    std::printf("rss_mib_after_open %.1f\n", residentMib());

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    auto *chart = window.findChild<QWidget *>(QStringLiteral("scoreChart"));
    PaintCounter chartPaints(chart);
    clock.restart();
    // Tab 1 is the charts tab, matching the order of tabNames below.
    tabs->setCurrentIndex(1);
    waitForPaint(chartPaints, 0);
    std::printf("charts_tab_ms %.1f (the three charts of %d tests asked for and painted)\n", msSince(clock), tests);
    for (const char *name : {"scoreChart", "speedChart", "dailyChart"}) {
        QWidget *view = window.findChild<QWidget *>(QLatin1String(name));
        // Rendering into an image measures each chart's painting without any query, and the median
        // of five smooths one-off delays.
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        QList<double> paints;
        for (int i = 0; i < 5; ++i) {
            clock.restart();
            view->render(&image);
            paints << msSince(clock);
        }
        std::printf("paint_ms %s %.1f (median of 5, %dx%d)\n", name, median(paints), view->width(), view->height());
    }
    // The window returns to the table tab before the filter rounds begin.
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();

    // A change of filter re-runs the SQL of what is shown and repaints it:
    // the table, both charts, or the most-missed questions. Each round: every
    // operation, then the first day half a year later and back, then the
    // last day three months earlier and back.
    auto *operation = window.findChild<QComboBox *>(QStringLiteral("operation"));
    auto *from = window.findChild<QDateEdit *>(QStringLiteral("from"));
    auto *to = window.findChild<QDateEdit *>(QStringLiteral("to"));
    const QStringList tabNames = {QStringLiteral("table"), QStringLiteral("charts"), QStringLiteral("most_missed")};
    // One widget is watched per tab, in the order of tabNames. For the charts tab only
    // scoreChart's paints end a change.
    QWidget *shown[] = {table->viewport(), chart,
                        window.findChild<QTableView *>(QStringLiteral("missed"))->viewport()};
    QList<double> everyChange, everyCpu;
    for (int tab = 0; tab < 3; ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        PaintCounter paints(shown[tab]);
        QList<double> changes, cpu;
        // A change counts as done once the watched widget paints after it. Its wall time and CPU
        // time are kept separately.
        auto change = [&](auto &&apply) {
            const int before = paints.paints;
            const double cpuBefore = cpuMs();
            clock.restart();
            apply();
            waitForPaint(paints, before);
            changes << msSince(clock);
            cpu << cpuMs() - cpuBefore;
        };
        for (int run = 0; run < runs; ++run) {
            // Operation indices 1 to 4 are shown and then 0, so each round ends on the operation
            // it began with.
            for (int index : {1, 2, 3, 4, 0})
                change([&] { operation->setCurrentIndex(index); });
            // The dates are read again each round and restored after each move. That makes nine
            // changes a round: with 10 runs, 90 per tab and 270 in total.
            const QDate start = from->date(), end = to->date();
            change([&] { from->setDate(start.addDays(180)); });
            change([&] { from->setDate(start); });
            change([&] { to->setDate(end.addDays(-90)); });
            change([&] { to->setDate(end); });
        }
        const double most = *std::max_element(changes.begin(), changes.end());
        everyChange += changes;
        everyCpu += cpu;
        std::printf("filter_change_ms %s: median %.1f, p99 %.1f, max %.1f (%lld changes); cpu median %.1f, p99 %.1f\n",
                    qPrintable(tabNames[tab]), median(changes), percentile99(changes), most,
                    static_cast<long long>(changes.size()), median(cpu), percentile99(cpu));
    }
    const double p99 = percentile99(everyChange);
    std::printf("filter_change_ms all tabs: p99 %.1f of %lld changes (cpu p99 %.1f)\n", p99,
                static_cast<long long>(everyChange.size()), percentile99(everyCpu));
    // The targets are fixed here: opening within 500 ms, and 100 ms at the 99th percentile over
    // all tabs' changes.
    std::printf("targets: open within 500 ms: %s; filter change within 100 ms at the 99th percentile: %s\n",
                opened <= 500 ? "met" : "MISSED", p99 <= 100 ? "met" : "MISSED");
    std::printf("rss_mib_at_end %.1f\n", residentMib());

    // The command line's report of the same record, after the window.
    {
        QTextStream err(stderr);
        clock.restart();
        // The report is written into the temporary folder. The command's messages go to stderr,
        // and its exit status is printed with the time.
        const int status = exportPdfCommand(path, dir.filePath(QStringLiteral("report.pdf")), err);
        std::printf("pdf_ms %.1f (the whole record's report, exit status %d, %.0f KiB)\n", msSince(clock), status,
                    QFileInfo(dir.filePath(QStringLiteral("report.pdf"))).size() / 1024.0);
    }

    return 0;
}

int screenshot(const QString &file, int tab)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeSampleRecord(path);
    results::DialogPrompts prompts;
    results::ResultsWindow window(path, prompts);
    // The fixed size and fixed sample make each screenshot come out the same.
    window.resize(760, 520);
    // This ends the date filter on the sample's last day.
    window.findChild<QDateEdit *>(QStringLiteral("to"))->setDate(kSampleLastDay);
    window.findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(tab);
    window.show();
    QCoreApplication::processEvents();
    return window.grab().save(file) ? 0 : 1;
}

// This writes the sample record's report to the given file and returns the command's exit status.
int samplePdf(const QString &file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeSampleRecord(path);
    QTextStream err(stderr);
    return exportPdfCommand(path, file, err);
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
                                        QStringLiteral("R"), QStringLiteral("10"));
    const QCommandLineOption recordOption(QStringLiteral("record"),
                                          QStringLiteral("Make the large record here and keep it."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("Save the window on a sample record."),
                                              QStringLiteral("FILE"));
    const QCommandLineOption tabOption(QStringLiteral("tab"), QStringLiteral("The tab shown in the screenshot."),
                                       QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"), QStringLiteral("Write the sample record's report."),
                                       QStringLiteral("FILE"));
    parser.addOptions({testsOption, answersOption, runsOption, recordOption, screenshotOption, tabOption, pdfOption});
    parser.process(app);
    // --screenshot and --pdf are checked first and return without running the benchmark. --tab
    // applies only to the screenshot.
    if (parser.isSet(screenshotOption))
        return screenshot(parser.value(screenshotOption), parser.value(tabOption).toInt());
    if (parser.isSet(pdfOption))
        return samplePdf(parser.value(pdfOption));
    // The defaults give 5,000 tests of 20 answers and 10 rounds. A value that is not a number
    // becomes 0 through toInt().
    return bench(parser.value(testsOption).toInt(), parser.value(answersOption).toInt(),
                 parser.value(runsOption).toInt(), parser.value(recordOption));
}
