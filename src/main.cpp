#include "csvexport.h"
#include "fonts.h"
#include "form1.h"
#include "frmsplash.h"
#include "lazysoundplayer.h"
#include "processexit.h"
#include "progressrecord.h"
#include "pupilfiles.h"
#include "pupilpicker.h"
#include "pupilrecorder.h"
#include "qtplatform.h"
#include "quitsignals.h"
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
#include <QSessionManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

namespace {

// How long the end of the program waits for the record's last rows, then for
// the school's server: together well within the two seconds that a closed
// window may keep the process.
constexpr std::chrono::milliseconds kRecordFinishBound{1000};
constexpr std::chrono::milliseconds kSenderFinishBound{700};

enum class Task { Quiz, Results, ExportCsv, ExportPdf, ImportPupils };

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

bool asksForResultsWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--results")
            return true;
    return false;
}

// Qt gives up with abort() when it can open no display (none set, or one that
// does not answer). The results window then refuses as every other task of
// the command line does: a sentence on standard error and 1.
QtMessageHandler g_messagesBefore = nullptr;

void refuseResultsWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fputs("--results needs a display: none could be opened (DISPLAY or WAYLAND_DISPLAY unset, or its "
                   "server not answering). Use --export-pdf or --export-csv without one.\n",
                   stderr);
        std::_Exit(1);
    }
    if (g_messagesBefore)
        g_messagesBefore(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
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
                                                   "school's server <service> (a libpq service name) holds it; with "
                                                   "--import-pupils: the class list there."),
                                    QStringLiteral("service"));
    const QCommandLineOption importPupils(
        QStringLiteral("import-pupils"),
        QStringLiteral("Check the class list <file> (CSV: name, and optionally picture and class) and, when every "
                       "row is good, make it this computer's list of pupils for \"Who is playing?\" (with --server: "
                       "the class server's list, which the lab's computers copy); then exit."),
        QStringLiteral("file"));
    
    const QCommandLineOption review(QStringLiteral("review"),
                                    QStringLiteral("Start the quiz with a review test: questions missed or answered "
                                                   "slowly on earlier days come back among new ones."));
    parser.addOptions({results, exportCsv, exportPdf, server, importPupils, review});
    parser.process(app);

    const int tasks = int(parser.isSet(results)) + int(parser.isSet(exportCsv)) + int(parser.isSet(exportPdf))
                      + int(parser.isSet(importPupils));
    if (tasks > 1) {
        std::fputs("Give one of --results, --export-csv, --export-pdf and --import-pupils.\n", stderr);
        std::exit(2);
    }
    if (parser.isSet(review) && tasks > 0) {
        std::fputs("--review starts the quiz; it goes with no other option.\n", stderr);
        std::exit(2);
    }
    if (parser.isSet(server) && tasks == 0) {
        std::fputs("--server goes with --results, --export-csv, --export-pdf or --import-pupils.\n", stderr);
        std::exit(2);
    }
    CommandLine line;
    line.service = parser.value(server);
    // An empty or malformed name would read this account's record, or a
    // server nobody meant, instead of the class.
    if (parser.isSet(server) && !server::isValidServiceName(line.service)) {
        std::fputs(qPrintable(server::message::teacherBadServiceName(line.service) + QLatin1Char('\n')), stderr);
        std::exit(2);
    }
    line.review = parser.isSet(review);
    if (parser.isSet(results)) {
        line.task = Task::Results;
    } else if (parser.isSet(exportCsv)) {
        line.task = Task::ExportCsv;
        line.file = parser.value(exportCsv);
    } else if (parser.isSet(exportPdf)) {
        line.task = Task::ExportPdf;
        line.file = parser.value(exportPdf);
    } else if (parser.isSet(importPupils)) {
        line.task = Task::ImportPupils;
        line.file = parser.value(importPupils);
    }
    return line;
}

// Qt 6.4's X11 plugin ends the process with exit(1) when the display goes
// away (a logout, the X server stopped): no window is closed and the event
// loop never returns. It says so first, in a warning; at that warning the
// quiz's end is registered with std::atexit. Registered then, it runs before
// every other exit handler, while the objects that the libraries made along
// the way (Qt SQL's list of connections, among others) still exist; registered
// any earlier, it would run after their destructors. The end is bounded and
// leaves the process itself, skipping the libraries' clean-up as every end does.
class EndOnDisplayLoss
{
public:
    explicit EndOnDisplayLoss(std::function<void()> end)
    {
        s_end = std::move(end);
        s_previous = qInstallMessageHandler(&notice);
    }
    ~EndOnDisplayLoss()
    {
        qInstallMessageHandler(s_previous);
        s_end = nullptr;
    }

    EndOnDisplayLoss(const EndOnDisplayLoss &) = delete;
    EndOnDisplayLoss &operator=(const EndOnDisplayLoss &) = delete;

private:
    static void notice(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_previous(type, context, message);
        const QCoreApplication *app = QCoreApplication::instance();
        if (type != QtWarningMsg || !app || QThread::currentThread() != app->thread())
            return;
        if (s_end && !s_registered && message.startsWith(u"The X11 connection broke"))
            s_registered = std::atexit(&run) == 0;
    }

    static void run()
    {
        if (!s_end)
            return;
        std::exchange(s_end, nullptr)();
        leaveProcess(EXIT_FAILURE);
    }

    static inline std::function<void()> s_end;
    static inline QtMessageHandler s_previous = nullptr;
    static inline bool s_registered = false;
};

// The ways out that do not pass through the board's window, each of which
// keeps the open test as interrupted. A shutdown, a logout or Ctrl+C (the end
// signals) ends the program as closing the window does, also while the
// splash is up. A session manager that ends the session asks first for what
// is to be kept; the board plays on, as the session may yet be cancelled
// (and a session merely saved, which Qt reports the same way, ends the test
// too: the board's next question then begins a test of its own). The display
// gone ends the process in Qt's own exit.
class EndsFromOutside
{
public:
    // `quitSignals` is made before the first window, so that an end signal
    // while the board is still being built waits for this to answer it.
    EndsFromOutside(Form1 &form, QuitSignals &quitSignals, const std::function<bool()> &finishRecordAndSender)
        : m_displayLoss([&form, finishRecordAndSender] {
              form.endOpenTest(TestEnd::Interrupted, Form1::AndThen::PlayOn);
              finishRecordAndSender();
          })
    {
        QObject::connect(&quitSignals, &QuitSignals::received, &form, [this, &form] {
            m_programEnded = true;
            form.endOpenTest(TestEnd::Interrupted, Form1::AndThen::EndProgram);
        });
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager &) {
            form.endOpenTest(TestEnd::Interrupted, Form1::AndThen::PlayOn);
        });
    }

    bool programEnded() const { return m_programEnded; }

private:
    EndOnDisplayLoss m_displayLoss;
    bool m_programEnded = false;
};

// Whose review items a review test brings back: the pupil picked at the
// start on a computer shared by a class, otherwise the account's login, as
// the record keeps them.
QString reviewPupil(const std::optional<pupils::Pupil> &picked)
{
    return picked ? QString::fromStdString(picked->id) : record::currentIdentity().login;
}

// The pupil's due items are worked out on the record's thread as the board
// comes up, and handed to it when ready. With the school's setting, the
// tests are review tests once there is something due.
void prepareReview(ProgressRecord &progress, Form1 &form, const QString &pupil)
{
    const bool always = record::reviewAlways();
    progress.prepareDueItems(pupil, record::reviewSecondsPerDigit(),
                             [board = QPointer<Form1>(&form), always](const std::vector<review::Item> &due) {
                                 if (!board)
                                     return;
                                 board->setDueItems(due);
                                 if (always && !due.empty())
                                     board->setReviewMode(true);
                             });
}

// Where pupils share the account: the file the picker reads now, and where a
// newer list from the class server goes.
server::ClassListFiles classListFromServer()
{
    if (!record::pupilsShareAccounts())
        return {};
    return {pupilfiles::classListToRead(), pupilfiles::serverCopyTarget()};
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
    // What the record keeps also goes to the school's server, where one is set;
    // where pupils share the account, the server's class list comes back for
    // the picker's next start.
    // The class server's code is read in only where the school names one.
    std::unique_ptr<server::ClassSender> sender = progress && !record::classServerService().isEmpty()
                                                      ? server::startConfiguredClassSender(classListFromServer())
                                                      : nullptr;
    NoRecord noRecord;
    // On a computer whose pupils share the account, every test is the chosen pupil's.
    PupilRecorder record(progress ? static_cast<TestRecorder &>(*progress) : noRecord);
    // Told once the end is on disk, the sender finds it at its first look.
    if (sender) {
        QObject::connect(&*progress, &ProgressRecord::testEndKept, &*progress,
                         [sender = sender.get()] { sender->notifyTestEnded(); });
    }
    // What the end owes the record and the school's server, each within its
    // bound; says whether both finished. Done once, on whichever way out comes first.
    bool finished = false;
    const std::function<bool()> finishRecordAndSender = [&progress, &sender, &finished] {
        if (finished)
            return true;
        finished = true;
        const bool recorded = !progress || progress->finish(kRecordFinishBound);
        const bool sent = !sender || sender->finish(kSenderFinishBound);
        return recorded && sent;
    };
    exit.beforeLeaving([&finishRecordAndSender] {
        // A thread that could not finish in time is left behind, never
        // waited for: what it had not written or sent goes the next time.
        if (!finishRecordAndSender())
            leaveProcess(0);
    });
    quiz::ClockRandomSource random;

    // The splash is on screen first; the board is built behind it. Where
    // pupils share the account, "Who is playing?" comes between the two.
    const bool askWhoPlays = record::pupilsShareAccounts();
    std::optional<pupils::Pupil> pupil;
    QuitSignals quitSignals;
    auto splash = frmSplash::showFirst();
    Form1 form(Platform{sound, prompter, pages, exit, record}, random, [&splash, &pupil, &record, askWhoPlays] {
        if (splash) {
            splash->exec();
            splash.reset(); // its pictures are not needed again
        }
        if (!askWhoPlays)
            return;
        pupil = askWhoIsPlaying();
        if (pupil)
            record.setPupil(*pupil);
    });
    form.setDigitSet(digits); // before the lists are filled
    EndsFromOutside endsFromOutside(form, quitSignals, finishRecordAndSender);

    form.setReviewMode(review);
    // A review test comes only from --review or the school's setting; without
    // either no due item is ever drawn, and working them out would load SQLite
    // and read the record at every start for nothing (the record's file is
    // then first opened with the first test, on its own thread, as ever).
    const bool mayReview = progress && (review || record::reviewAlways());
    // The account's own items are worked out behind the splash; a pupil's
    // on a shared computer once they have picked their name.
    if (mayReview && !askWhoPlays)
        prepareReview(*progress, form, reviewPupil(std::nullopt));
    form.load();
    if (endsFromOutside.programEnded())
        return 0; // while the splash or the picker was up
    // Closing the picker ends the program, as closing the board does.
    if (askWhoPlays && !pupil) {
        exit.exitNow();
        return 0;
    }
    if (pupil) {
        form.setPupilName(QString::fromStdString(pupil->name));
        if (mayReview)
            prepareReview(*progress, form, reviewPupil(pupil));
    }
    form.show();
    return QApplication::exec();
}

// This account's results; where pupils share it, the pupil says who they are
// first and sees only their own (closing the picker opens nothing).
int showAccountResults()
{
    if (!record::pupilsShareAccounts())
        return showResultsWindow();
    const std::optional<pupils::Pupil> pupil = askWhoIsPlaying();
    if (!pupil)
        return 0;
    return showPupilResultsWindow(QString::fromStdString(pupil->id));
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
    if (!copy.message.isEmpty())
        err << copy.message << Qt::endl; // on success: the rows left out
    if (!copy.ok) {
        if (line.task == Task::Results)
            QMessageBox::critical(nullptr, QStringLiteral("نتائج الصف — مسابقات الحساب"), copy.message);
        return 1;
    }
    if (line.task == Task::ExportPdf)
        return exportPdfCommand(path, line.file, err);
    return showClassResultsWindow(path, copy.message); // on success: the rows left out, if any
}

int run(int argc, char *argv[])
{
    if (showsNoWindow(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool resultsWindow = asksForResultsWindow(argc, argv);
    if (resultsWindow)
        g_messagesBefore = qInstallMessageHandler(refuseResultsWithoutDisplay);
    QApplication app(argc, argv);
    if (resultsWindow)
        qInstallMessageHandler(g_messagesBefore);
    QApplication::setApplicationName(QStringLiteral("column-arithmetic-quiz"));
    QApplication::setApplicationVersion(QStringLiteral(QUIZ_VERSION));
    // The installed desktop entry, which gives the window its icon and name on Wayland.
    QApplication::setDesktopFileName(QStringLiteral("org.example.ColumnArithmeticQuiz"));

    const CommandLine line = parseCommandLine(app);
    QTextStream err(stderr);
    if (line.task == Task::ExportCsv && line.service.isEmpty())
        return record::exportCsvCommand(line.file, err);
    if (line.task == Task::ImportPupils) {
        QTextStream out(stdout);
        if (!line.service.isEmpty())
            return server::importClassListCommand(line.service, line.file,
                                                  pupilfiles::readKept(pupilfiles::classListPath()), out, err);
        return pupilfiles::importCommand(line.file, out, err);
    }

    installFontSubstitutions();
    installArabicTranslations(app);
    // The school's digits, for the board, the results window and the PDF
    // report alike; the CSV above keeps 0..9 for spreadsheets.
    const quiz::DigitSet digits = record::boardDigitSet(err);
    // The results window and the report write them too; the board takes them below.
    if (!line.service.isEmpty() || line.task != Task::Quiz)
        results::setShownDigits(digits);
    if (!line.service.isEmpty())
        return runForClass(line, err);
    switch (line.task) {
    case Task::Results:
        return showAccountResults();
    case Task::ExportPdf:
        return exportPdfCommand(line.file, err);
    case Task::ExportCsv:
    case Task::ImportPupils:
    case Task::Quiz:
        break;
    }
    return runQuiz(digits, line.review);
}

} // namespace

int main(int argc, char *argv[])
{
    setPupilPicturesAside();
    leaveProcess(run(argc, argv));
}
