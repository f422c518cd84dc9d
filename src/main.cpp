#include "csvexport.h"
#include "fonts.h"
#include "form1.h"
#include "frmsplash.h"
#include "lazysoundplayer.h"
#include "processexit.h"
#include "progressrecord.h"
#include "qtplatform.h"
#include "results.h"
#include "classrecord.h"
#include "classsender.h"
#include "identity.h"
#include "rules.h"
#include "schedule.h"
#include "systemsettings.h"
#include "texts.h"
#include "translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// How long the end of the program waits for the record's last rows, then for
// the school's server: together well within the two seconds that a closed
// window may keep the process.
constexpr std::chrono::milliseconds kRecordFinishBound{1000};
constexpr std::chrono::milliseconds kSenderFinishBound{700};

enum class Task { Quiz, Results, ExportCsv, ExportPdf };

struct CommandLine
{
    Task task = Task::Quiz;
    QString file;
    QString service; // the school's server: the whole class instead of this account
    bool review = false; // the quiz as a review test: the pupil's missed and slow questions come back
};

// The quiz and the results window need the display; every other use of the
// command line (an export, help, the version, a mistyped option) shows no
// window and runs on Qt's offscreen platform, so that it works without a
// display (over ssh, from a script) and never flashes one. Qt's own
// single-dash options (-style, -platform) decide nothing here.
bool showsNoWindow(int argc, char *argv[])
{
    bool noWindow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--results")
            return false;
        if (arg == "--review")
            continue; // the quiz itself, on the display
        if (arg == "-h" || arg == "-v" || arg.starts_with("--"))
            noWindow = true;
    }
    return noWindow;
}

CommandLine parseCommandLine(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Column Arithmetic Quiz (مسابقات الحساب): arithmetic in written columns for schoolchildren.\n"
        "Without options the quiz starts."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption results(QStringLiteral("results"),
                                     QStringLiteral("Open the results window of this account's progress record."));
    const QCommandLineOption exportCsv(QStringLiteral("export-csv"),
                                       QStringLiteral("Write this account's progress record to <file> as CSV and exit."),
                                       QStringLiteral("file"));
    const QCommandLineOption exportPdf(QStringLiteral("export-pdf"),
                                       QStringLiteral("Write this account's report to <file> as PDF and exit."),
                                       QStringLiteral("file"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("With --results, --export-csv or --export-pdf: the whole class, as the "
                                                   "school's server <service> (a libpq service name) holds it."),
                                    QStringLiteral("service"));
    const QCommandLineOption review(QStringLiteral("review"),
                                    QStringLiteral("Start the quiz with a review test: questions missed or answered "
                                                   "slowly on earlier days come back among new ones."));
    parser.addOptions({results, exportCsv, exportPdf, server, review});
    parser.process(app);

    const int tasks = int(parser.isSet(results)) + int(parser.isSet(exportCsv)) + int(parser.isSet(exportPdf));
    if (tasks > 1) {
        std::fputs("Give one of --results, --export-csv and --export-pdf.\n", stderr);
        std::exit(2);
    }
    if (parser.isSet(review) && tasks > 0) {
        std::fputs("--review starts the quiz; it goes with no other option.\n", stderr);
        std::exit(2);
    }
    if (parser.isSet(server) && tasks == 0) {
        std::fputs("--server goes with --results, --export-csv or --export-pdf.\n", stderr);
        std::exit(2);
    }
    CommandLine line;
    line.service = parser.value(server);
    line.review = parser.isSet(review);
    if (parser.isSet(results)) {
        line.task = Task::Results;
    } else if (parser.isSet(exportCsv)) {
        line.task = Task::ExportCsv;
        line.file = parser.value(exportCsv);
    } else if (parser.isSet(exportPdf)) {
        line.task = Task::ExportPdf;
        line.file = parser.value(exportPdf);
    }
    return line;
}

// Whose review items a review test brings back. For now the account's
// login, as the record keeps it; on a computer shared by a class, the pupil
// picked at the start goes here.
QString reviewPupil()
{
    return record::currentIdentity().login;
}

// The pupil's due items are worked out on the record's thread while the
// board comes up, and handed to it when ready. With the school's setting,
// the tests are review tests once there is something due.
void prepareReview(ProgressRecord &progress, Form1 &form)
{
    const bool always = record::reviewAlways();
    progress.prepareDueItems(reviewPupil(), record::reviewSecondsPerDigit(),
                             [board = QPointer<Form1>(&form), always](const std::vector<review::Item> &due) {
                                 if (!board)
                                     return;
                                 board->setDueItems(due);
                                 if (always && !due.empty())
                                     board->setReviewMode(true);
                             });
}

int runQuiz(quiz::DigitSet digits, bool review)
{
    LazySoundPlayer sound;
    MessageBoxPrompter prompter;
    DesktopPageOpener pages;
    ApplicationExit exit;
    // The record this computer keeps, unless the school has turned it off. The
    // file itself is opened with the first test, on the record's own thread.
    std::optional<ProgressRecord> progress;
    if (record::recordingEnabled())
        progress.emplace();
    // What the record keeps also goes to the school's server, where one is set.
    std::unique_ptr<server::ClassSender> sender = progress ? server::startConfiguredClassSender() : nullptr;
    NoRecord noRecord;
    TestRecorder &record = progress ? static_cast<TestRecorder &>(*progress) : noRecord;
    // Told once the end is on disk, the sender finds it at its first look.
    if (sender) {
        QObject::connect(&*progress, &ProgressRecord::testEndKept, &*progress,
                         [sender = sender.get()] { sender->notifyTestEnded(); });
    }
    exit.beforeLeaving([&progress, &sender] {
        const bool recorded = !progress || progress->finish(kRecordFinishBound);
        const bool sent = !sender || sender->finish(kSenderFinishBound);
        // A thread that could not finish in time is left behind, never
        // waited for: what it had not written or sent goes the next time.
        if (!recorded || !sent)
            leaveProcess(0);
    });
    quiz::ClockRandomSource random;

    // The splash is on screen first; the board is built behind it.
    auto splash = frmSplash::showFirst();
    Form1 form(Platform{sound, prompter, pages, exit, record}, random, [&splash] {
        if (!splash)
            return;
        splash->exec();
        splash.reset(); // its pictures are not needed again
    });
    form.setDigitSet(digits); // before the lists are filled
    form.setReviewMode(review);
    if (progress)
        prepareReview(*progress, form);
    form.load();
    form.show();
    return QApplication::exec();
}

// The whole class, as the school's server holds it: copied for the teacher
// into a record of its own for this run, which the window and the report read
// as they read an account's record.
int runForClass(const CommandLine &line, QTextStream &err)
{
    if (line.task == Task::ExportCsv)
        return server::exportClassCsvCommand(line.service, line.file, err);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("class.sqlite"));
    const server::ClassCopy copy = server::copyClassRecord(line.service, path);
    if (!copy.ok) {
        err << copy.message << Qt::endl;
        if (line.task == Task::Results)
            QMessageBox::critical(nullptr, QStringLiteral("نتائج الصف — مسابقات الحساب"), copy.message);
        return 1;
    }
    if (line.task == Task::ExportPdf)
        return exportPdfCommand(path, line.file, err);
    return showClassResultsWindow(path);
}

int run(int argc, char *argv[])
{
    if (showsNoWindow(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("column-arithmetic-quiz"));
    QApplication::setApplicationVersion(QStringLiteral(QUIZ_VERSION));
    // The installed desktop entry, which gives the window its icon and name on Wayland.
    QApplication::setDesktopFileName(QStringLiteral("org.example.ColumnArithmeticQuiz"));

    const CommandLine line = parseCommandLine(app);
    QTextStream err(stderr);
    if (line.task == Task::ExportCsv && line.service.isEmpty())
        return record::exportCsvCommand(line.file, err);

    installFontSubstitutions();
    installArabicTranslations(app);
    // The school's digits, for the board, the results window and the PDF
    // report alike; the CSV above keeps 0..9 for spreadsheets.
    const quiz::DigitSet digits = record::boardDigitSet(err);
    results::setShownDigits(digits);
    if (!line.service.isEmpty())
        return runForClass(line, err);
    switch (line.task) {
    case Task::Results:
        return showResultsWindow();
    case Task::ExportPdf:
        return exportPdfCommand(line.file, err);
    case Task::ExportCsv:
    case Task::Quiz:
        break;
    }
    return runQuiz(digits, line.review);
}

} // namespace

int main(int argc, char *argv[])
{
    leaveProcess(run(argc, argv));
}
