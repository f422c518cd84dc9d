// The progress record where the account may not write or read: a read-only
// data folder, one that cannot be made, a record of someone else's mode.
// File modes bind every account but root, so this runs as an ordinary one
// (record_access.sh runs it as nobody when started as root).

#include "csvexport.h"
#include "progressrecord.h"
#include "recordfile.h"
#include "recordfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace recordfixtures;
using namespace std::chrono_literals;
using record::Problem;

// Registers Problem with Qt's meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(record::Problem)

namespace {

// Sets the permission bits directly through chmod, with the path in the local 8-bit file-name
// encoding.
void setMode(const QString &path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

ProgressRecordOptions optionsFor(const QString &path)
{
    ProgressRecordOptions options;
    options.path = path;
    // Every record in these tests is written for the same pupil and computer; only the path
    // differs.
    options.identity = record::Identity {QStringLiteral("pupil"), QString(), QStringLiteral("pc")};
    return options;
}

// A whole test handed to a fresh record; what the record said of it.
struct Played
{
    // Locked stands here for a record that did not finish within the 10 s allowed.
    Problem problem;
    QString error;
    // The number of answers the record reports as committed: 1 when the one answer was written, 0
    // when nothing was.
    quint64 committed;
};

Played playOneTest(const QString &path)
{
    // A new ProgressRecord for each call, so each play opens the file afresh and meets its current
    // modes.
    ProgressRecord record(optionsFor(path));
    TestStarted start {};
    start.operation = quiz::Operation::Addition;
    start.digits1 = 2;
    start.questionCount = 1;
    record.testStarted(start);
    record.answerJudged(answerOf(1, 20, 22, quiz::Operation::Addition, QStringLiteral("42"), 42, true));
    // The test is one addition question with two-digit numbers, 20 + 22 answered 42 and judged
    // right, then ended by count.
    record.testEnded(endOf(TestEnd::ByCount, 1, 1));
    const bool finished = record.finish(10s);
    // If finish gives up after 10 s, Locked is reported instead of the record's own last problem.
    return {finished ? record.lastProblem() : Problem::Locked, record.lastError(), record.committedSubmissions()};
}

QStringList filesIn(const QString &folder)
{
    // Lists files and folders but not . or .., so the tests can see any file the record left
    // beside itself, or show that nothing was made.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class TestRecordAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readOnlyFolderWithARecord();
    void readOnlyFolderWithoutARecord();
    void folderThatCannotBeMade();
    void readOnlyRecordFile();
    void unreadableRecordFile();
    void folderThatCannotBeSearched();
    void corruptRecordThatCannotBeMovedAside();
    void exportIntoAReadOnlyFolder();
    void cleanup();

private:
    // One temporary folder for the whole run; each test works in a subfolder of its own.
    QTemporaryDir m_dir;
};

void TestRecordAccess::initTestCase()
{
    // Root ignores file modes, so every test here would wrongly pass; the run stops at once.
    if (::geteuid() == 0)
        QFAIL("root writes through any file mode: run this as an ordinary account (record_access.sh does)");
    QVERIFY(m_dir.isValid());
}

// Runs after each test. It gives every top-level entry 0700 and every entry one level down 0600,
// so QTemporaryDir can delete the tree at the end.
void TestRecordAccess::cleanup()
{
    // Give the folders back their modes, so that they can be removed.
    const QStringList entries = filesIn(m_dir.path());
    for (const QString &entry : entries) {
        setMode(m_dir.filePath(entry), 0700);
        for (const QString &inner : filesIn(m_dir.filePath(entry)))
            setMode(m_dir.filePath(entry + QLatin1Char('/') + inner), 0600);
    }
}

void TestRecordAccess::readOnlyFolderWithARecord()
{
    const QString folder = m_dir.filePath(QStringLiteral("ro-with"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    // The first play makes the folder and the record; one answer is committed.
    QCOMPARE(playOneTest(path).committed, 1u);
    // The record file keeps its own mode, but no file can now be made or removed beside it.
    setMode(folder, 0555);
    // The bytes are kept so the test can show that the failed play changed nothing in the file.
    const QByteArray before = fileBytes(path);

    const Played played = playOneTest(path);
    QCOMPARE(played.problem, Problem::ReadOnly);
    QVERIFY2(played.error.contains(path), qPrintable(played.error));
    QCOMPARE(played.committed, 0u);
    QCOMPARE(fileBytes(path), before);

    // It can still be read, for the results window and the export.
    {
        // The block closes this reading connection before the export opens the file again.
        const record::OpenedRecord opened = record::openForReading(path);
        QCOMPARE(opened.error.problem, Problem::None);
        QSqlQuery query(opened.connection.db());
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM submissions")) && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
    const QString out = m_dir.filePath(QStringLiteral("from-read-only.csv"));
    const record::ExportResult exported = record::exportCsv(path, out);
    QVERIFY2(exported.ok, qPrintable(exported.message));
    QCOMPARE(exported.rows, 1);
    QCOMPARE(fileBytes(path), before);
}

void TestRecordAccess::readOnlyFolderWithoutARecord()
{
    const QString folder = m_dir.filePath(QStringLiteral("ro-without"));
    QVERIFY(QDir().mkpath(folder));
    // The folder exists but is read-only and holds no record, so the record cannot be made.
    setMode(folder, 0555);
    const Played played = playOneTest(folder + QStringLiteral("/record.sqlite"));
    QCOMPARE(played.problem, Problem::ReadOnly);
    QCOMPARE(filesIn(folder), QStringList());
}

void TestRecordAccess::folderThatCannotBeMade()
{
    const QString parent = m_dir.filePath(QStringLiteral("locked-parent"));
    QVERIFY(QDir().mkpath(parent));
    // The record's own folder cannot be made inside a read-only parent, which is reported as
    // Unreadable, not ReadOnly.
    setMode(parent, 0555);
    const QString path = parent + QStringLiteral("/column-arithmetic-quiz/record.sqlite");
    const Played played = playOneTest(path);
    QCOMPARE(played.problem, Problem::Unreadable);
    QVERIFY2(played.error.contains(path), qPrintable(played.error));
    QCOMPARE(filesIn(parent), QStringList());
    // Nothing recorded yet is all a reader can say.
    QCOMPARE(record::openForReading(path).error.problem, Problem::Missing);
}

void TestRecordAccess::readOnlyRecordFile()
{
    const QString folder = m_dir.filePath(QStringLiteral("ro-file"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    QCOMPARE(playOneTest(path).committed, 1u);
    // Here the folder stays writable and only the file is read-only; the writer still reports
    // ReadOnly and leaves the file unchanged.
    setMode(path, 0444);
    const QByteArray before = fileBytes(path);
    QCOMPARE(playOneTest(path).problem, Problem::ReadOnly);
    QCOMPARE(fileBytes(path), before);
}

void TestRecordAccess::unreadableRecordFile()
{
    const QString folder = m_dir.filePath(QStringLiteral("no-read"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    QCOMPARE(playOneTest(path).committed, 1u);
    // Mode 0200 is write-only, so opening the record fails both for reading and for writing.
    setMode(path, 0200);
    QCOMPARE(record::openForReading(path).error.problem, Problem::Unreadable);
    QCOMPARE(playOneTest(path).problem, Problem::Unreadable);
    const QString out = m_dir.filePath(QStringLiteral("unreadable.csv"));
    const record::ExportResult exported = record::exportCsv(path, out);
    QVERIFY(!exported.ok);
    QVERIFY2(exported.message.contains(path), qPrintable(exported.message));
    // A failed export leaves no CSV file behind.
    QVERIFY(!QFileInfo::exists(out));
    setMode(path, 0600);
    // The record is still the only file: it was neither moved aside nor joined by any other file.
    QCOMPARE(filesIn(folder), QStringList {QStringLiteral("record.sqlite")});
}

void TestRecordAccess::folderThatCannotBeSearched()
{
    const QString folder = m_dir.filePath(QStringLiteral("no-search"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    QCOMPARE(playOneTest(path).committed, 1u);
    // Mode 0000 also forbids looking up names in the folder, so nothing is known about the record
    // inside it.
    setMode(folder, 0000);
    // The record may well be there: not "nothing recorded yet".
    QCOMPARE(record::openForReading(path).error.problem, Problem::Unreadable);
    QCOMPARE(playOneTest(path).problem, Problem::Unreadable);
}

void TestRecordAccess::corruptRecordThatCannotBeMovedAside()
{
    const QString folder = m_dir.filePath(QStringLiteral("ro-corrupt"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    QVERIFY(QDir().mkpath(folder));
    writeGarbage(path);
    const QByteArray before = fileBytes(path);
    // The folder is made read-only after the garbage is written, so the damaged file cannot be
    // moved aside.
    setMode(folder, 0555);
    const Played played = playOneTest(path);
    // The record is still reported as Corrupt, and both the file's bytes and the folder's contents
    // stay as they were.
    QCOMPARE(played.problem, Problem::Corrupt);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(filesIn(folder), QStringList {QStringLiteral("record.sqlite")});
}

void TestRecordAccess::exportIntoAReadOnlyFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("export-source"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    QCOMPARE(playOneTest(path).committed, 1u);
    const QString target = m_dir.filePath(QStringLiteral("ro-target"));
    QVERIFY(QDir().mkpath(target));
    // Only the target folder is read-only; the source record can still be read.
    setMode(target, 0555);
    const QString out = target + QStringLiteral("/answers.csv");
    const record::ExportResult exported = record::exportCsv(path, out);
    QVERIFY(!exported.ok);
    // The message names the CSV path, not the record, and nothing is made in the target folder.
    QVERIFY2(exported.message.contains(out), qPrintable(exported.message));
    QCOMPARE(filesIn(target), QStringList());
}

QTEST_GUILESS_MAIN(TestRecordAccess)
#include "tst_record_access.moc"
