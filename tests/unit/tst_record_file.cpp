// Opening the progress record to read it, the words for what can be wrong
// with it, the journal by file system, the account's full name, and the
// school's switch that turns recording off.

#include "identity.h"
#include "journalmode.h"
#include "recordfile.h"
#include "recordfixtures.h"
#include "schema.h"
#include "systemsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <pwd.h>
#include <unistd.h>

using namespace recordfixtures;
using record::Problem;

// Registering Problem as a metatype lets it serve as a data-table column type and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(record::Problem)

namespace {

using Maker = std::function<void(const QString &path)>;

// Missing parent folders are created first, because the settings files below sit in nested folders
// that do not exist yet.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeBytes(path, text);
}

// An environment variable set for one scope.
class ScopedEnv
{
public:
    // The old value and whether the variable was set are both saved before overwriting it. This
    // lets the destructor tell a variable that was empty from one that was absent.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // On scope exit the variable is restored, or unset if it was absent before. This keeps one
    // data row's environment from reaching the next row or another test.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // This points at the caller's name string, which must outlive the object; every use here
    // passes a string literal.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void journalMode_data();
    void journalMode();
    void fullNameFromGecos_data();
    void fullNameFromGecos();
    void identityOfThisAccount();
    void openForReading_data();
    void openForReading();
    void openForReadingWhileAnotherProgramWrites();
    void describeProblem_data();
    void describeProblem();
    void defaultRecordPath();
    void recordingEnabled_data();
    void recordingEnabled();
};

// These rows map file system types to the journal mode each should get. Network and remote types
// get DELETE, matched regardless of case. Local types, a local FUSE type, and an empty unknown
// type all get WAL.
void TestRecordFile::journalMode_data()
{
    QTest::addColumn<QByteArray>("fileSystem");
    QTest::addColumn<QString>("mode");
    QTest::newRow("ext4") << QByteArray("ext4") << "WAL";
    QTest::newRow("btrfs") << QByteArray("btrfs") << "WAL";
    QTest::newRow("tmpfs") << QByteArray("tmpfs") << "WAL";
    QTest::newRow("a local FUSE file system") << QByteArray("fuse.portal") << "WAL";
    QTest::newRow("unknown") << QByteArray() << "WAL";
    QTest::newRow("nfs") << QByteArray("nfs") << "DELETE";
    QTest::newRow("nfs4") << QByteArray("nfs4") << "DELETE";
    QTest::newRow("cifs") << QByteArray("cifs") << "DELETE";
    QTest::newRow("smb3") << QByteArray("smb3") << "DELETE";
    QTest::newRow("smbfs") << QByteArray("smbfs") << "DELETE";
    QTest::newRow("sshfs") << QByteArray("fuse.sshfs") << "DELETE";
    QTest::newRow("9p") << QByteArray("9p") << "DELETE";
    QTest::newRow("upper case") << QByteArray("NFS4") << "DELETE";
}

void TestRecordFile::journalMode()
{
    QFETCH(QByteArray, fileSystem);
    QFETCH(QString, mode);
    QCOMPARE(record::journalModeFor(fileSystem), mode);
    // isNetworkFileSystem must agree with journalModeFor on every row: a type counts as network
    // exactly when its mode is DELETE.
    QCOMPARE(record::isNetworkFileSystem(fileSystem), mode == QLatin1String("DELETE"));
}

// These rows cover GECOS fields. The full name is the text before the first comma with surrounding
// spaces trimmed, so "  Lina  ,x" gives Lina. An empty field, or one of commas only, gives an
// empty name, and UTF-8 bytes decode to Unicode.
void TestRecordFile::fullNameFromGecos_data()
{
    QTest::addColumn<QByteArray>("gecos");
    QTest::addColumn<QString>("fullName");
    QTest::newRow("name and room") << QByteArray("Sara Ali,Room 4,,") << "Sara Ali";
    QTest::newRow("name alone") << QByteArray("Omar Haddad") << "Omar Haddad";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("commas only") << QByteArray(",,,") << "";
    QTest::newRow("spaces around") << QByteArray("  Lina  ,x") << "Lina";
    QTest::newRow("Arabic") << QStringLiteral("سارة علي,,,").toUtf8() << QStringLiteral("سارة علي");
}

void TestRecordFile::fullNameFromGecos()
{
    QFETCH(QByteArray, gecos);
    QFETCH(QString, fullName);
    QCOMPARE(record::fullNameFromGecos(gecos), fullName);
}

// currentIdentity is checked against the effective user's passwd entry and the machine's host
// name. A null gecos pointer is compared as an empty field.
void TestRecordFile::identityOfThisAccount()
{
    const record::Identity identity = record::currentIdentity();
    const passwd *account = ::getpwuid(::geteuid());
    QVERIFY(account);
    QCOMPARE(identity.login, QString::fromUtf8(account->pw_name));
    QCOMPARE(identity.fullName, record::fullNameFromGecos(account->pw_gecos ? account->pw_gecos : ""));
    QCOMPARE(identity.host, QSysInfo::machineHostName());
}

// Each row gives a path relative to a fresh folder, a way to make the file there, and the Problem
// openForReading must report. The nested path checks a data folder that does not exist yet.
void TestRecordFile::openForReading_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<Maker>("make");
    QTest::addColumn<Problem>("problem");
    const Maker nothing = [](const QString &) {};
    QTest::newRow("not made yet") << "record.sqlite" << nothing << Problem::Missing;
    QTest::newRow("no data folder yet") << "data/folder/record.sqlite" << nothing << Problem::Missing;
    // An empty file counts as Missing, not Corrupt.
    QTest::newRow("empty file") << "record.sqlite" << Maker([](const QString &p) { writeBytes(p, {}); })
                                << Problem::Missing;
    QTest::newRow("not a database") << "record.sqlite" << Maker(writeGarbage) << Problem::Corrupt;
    QTest::newRow("a damaged page") << "record.sqlite" << Maker(writeRecordWithDamagedPage) << Problem::Corrupt;
    QTest::newRow("another program's") << "record.sqlite" << Maker(writeForeignDatabase) << Problem::Foreign;
    QTest::newRow("a newer program's") << "record.sqlite" << Maker(writeNewerRecord) << Problem::Newer;
    QTest::newRow("a newer program's, in log mode") << "record.sqlite" << Maker(writeNewerRecordInLogMode)
                                                    << Problem::Newer;
    // A version 1 record opens with no problem, so reading accepts older schemas as well as the
    // current one.
    QTest::newRow("version 1") << "record.sqlite"
                               << Maker([](const QString &p) { writeRecordAtVersion(p, 1); }) << Problem::None;
    QTest::newRow("this version") << "record.sqlite"
                                  << Maker([](const QString &p) {
                                         writeRecordAtVersion(p, record::schema::currentVersion());
                                     })
                                  << Problem::None;
}

// The file is made, opened and checked for the expected problem. With no problem, the connection
// must read two submissions and refuse an insert; with a problem, it must be closed. Afterwards
// the connection's name must be released, and the file bytes, file list and folder must all be
// unchanged.
void TestRecordFile::openForReading()
{
    QFETCH(QString, relativePath);
    QFETCH(Maker, make);
    QFETCH(Problem, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(relativePath);
    make(path);
    const QByteArray before = fileBytes(path);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
    const bool folderBefore = QFileInfo::exists(QFileInfo(path).absolutePath());

    QString connectionName;
    {
        record::OpenedRecord opened = record::openForReading(path);
        connectionName = opened.connection.name();
        QCOMPARE(opened.error.problem, problem);
        if (problem == Problem::None) {
            QVERIFY(opened.connection.isOpen());
            QSqlQuery query(opened.connection.db());
            QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM submissions")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 2);
            // Opening for reading must refuse writes, so this insert into tests has to fail.
            QVERIFY(!query.exec(QStringLiteral("INSERT INTO tests (started_at, operation, digits1,"
                                               " question_count, login, host) VALUES ('x', 'y', 1, 1, 'z', 'h')")));
        } else {
            QVERIFY(!opened.connection.isOpen());
        }
    }
    // Once opened leaves its scope, its named connection must be gone from QSqlDatabase's
    // registry. Otherwise repeated opens would leave connections behind.
    QVERIFY(!QSqlDatabase::contains(connectionName));

    // Reading changes nothing, makes no folder and leaves no file behind.
    QCOMPARE(fileBytes(path), before);
    // Comparing the folder's file list catches any side file that opening might leave beside the
    // record.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
    QCOMPARE(QFileInfo::exists(QFileInfo(path).absolutePath()), folderBefore);
}

// A second connection holds an exclusive transaction on the record. openForReading must then
// report Locked with a closed connection, and after COMMIT the same path must open with no
// problem.
void TestRecordFile::openForReadingWhileAnotherProgramWrites()
{
    // A record in the rollback journal (a network home folder) that another
    // program holds locked for longer than the busy timeout.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeRecordAtVersion(path, record::schema::currentVersion());
    RawConnection holder(path);
    QVERIFY(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));

    {
        // The blocked attempt is kept in its own scope so that its result is released before the
        // second open.
        const record::OpenedRecord blocked = record::openForReading(path);
        QCOMPARE(blocked.error.problem, Problem::Locked);
        QVERIFY(!blocked.connection.isOpen());
    }

    QVERIFY(holder.exec(QStringLiteral("COMMIT")));
    const record::OpenedRecord free = record::openForReading(path);
    QCOMPARE(free.error.problem, Problem::None);
}

// This makes one row per Problem value, each tagged with the value's number.
void TestRecordFile::describeProblem_data()
{
    QTest::addColumn<Problem>("problem");
    for (Problem problem : {Problem::None, Problem::Missing, Problem::Unreadable, Problem::ReadOnly,
                            Problem::Corrupt, Problem::Foreign, Problem::Newer, Problem::Locked,
                            Problem::DiskFull})
        QTest::newRow(QByteArray::number(int(problem)).constData()) << problem;
}

// Each sentence must contain the path, the detail passed in, and one of the two Arabic words
// checked. Without a detail it must contain no parenthesis and must differ from every earlier
// row's sentence.
void TestRecordFile::describeProblem()
{
    QFETCH(Problem, problem);
    const QString path = QStringLiteral("/home/pupil/.local/share/column-arithmetic-quiz/record.sqlite");
    const QString sentence = record::describeProblem(problem, path, QStringLiteral("disk I/O error"));
    QVERIFY2(sentence.contains(path), qPrintable(sentence));
    QVERIFY2(sentence.contains(QStringLiteral("disk I/O error")), qPrintable(sentence));
    QVERIFY2(sentence.contains(QStringLiteral("سجل")) || sentence.contains(QStringLiteral("الملف")),
             qPrintable(sentence));
    // A sentence of its own for each problem.
    static QSet<QString> seen;
    // The static set outlives each data row, so each problem's sentence is compared with all those
    // produced by the rows run before it.
    const QString withoutDetail = record::describeProblem(problem, path, {});
    QVERIFY(!withoutDetail.contains(QLatin1Char('(')));
    QVERIFY2(!seen.contains(withoutDetail), qPrintable(withoutDetail));
    seen.insert(withoutDetail);
}

// With XDG_DATA_HOME and the application name set, the expected path is the data home, then the
// application folder, then record.sqlite.
void TestRecordFile::defaultRecordPath()
{
    QTemporaryDir home;
    const ScopedEnv data("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toLocal8Bit());
    QCoreApplication::setApplicationName(QStringLiteral("column-arithmetic-quiz"));
    QCOMPARE(record::defaultRecordPath(),
             home.filePath(QStringLiteral("share/column-arithmetic-quiz/record.sqlite")));
}

// Each row gives settings.conf contents for two system folders and the account's own folder. It
// also gives the expected switch and which system file systemSettingsFile should report. A null
// byte array means no file is written.
void TestRecordFile::recordingEnabled_data()
{
    QTest::addColumn<QByteArray>("first");    // settings.conf of the first system folder, if any
    QTest::addColumn<QByteArray>("second");   // ... of the second
    QTest::addColumn<QByteArray>("own");      // ... of the account's own folder
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("fileFrom");        // 0: none, 1: first, 2: second
    const QByteArray off = "[record]\nenabled=false\n";
    const QByteArray on = "[record]\nenabled=true\n";
    QTest::newRow("no settings") << QByteArray() << QByteArray() << QByteArray() << true << 0;
    QTest::newRow("turned off") << off << QByteArray() << QByteArray() << false << 1;
    QTest::newRow("turned on") << on << QByteArray() << QByteArray() << true << 1;
    // "no" with spaces around the = sign turns recording off, just as "false" does.
    QTest::newRow("off as no") << QByteArray("[record]\nenabled = no\n") << QByteArray() << QByteArray() << false << 1;
    // A value that is neither true nor false leaves recording on.
    QTest::newRow("unclear value") << QByteArray("[record]\nenabled=maybe\n") << QByteArray() << QByteArray() << true << 1;
    QTest::newRow("other sections only") << QByteArray("[server]\nservice=quiz\n") << QByteArray() << QByteArray()
                                         << true << 1;
    QTest::newRow("off in the second folder") << QByteArray() << off << QByteArray() << false << 2;
    // Only the first system folder that holds a settings file counts. Its "on" hides the second
    // folder's "off", and its path is the one reported.
    QTest::newRow("the first folder wins") << on << off << QByteArray() << true << 1;
    // A settings file in the account's own folder is ignored. Recording stays on, and no system
    // file is reported.
    QTest::newRow("a pupil cannot turn it off") << QByteArray() << QByteArray() << off << true << 0;
}

void TestRecordFile::recordingEnabled()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, own);
    QFETCH(bool, enabled);
    QFETCH(int, fileFrom);
    QTemporaryDir dir;
    const QString relative = QStringLiteral("/column-arithmetic-quiz/settings.conf");
    const QString folders[] = {dir.filePath(QStringLiteral("etc-a")), dir.filePath(QStringLiteral("etc-b"))};
    const QString ownFolder = dir.filePath(QStringLiteral("home-config"));
    // Files are written only for non-null arrays. A default QByteArray() is null, so rows that
    // pass one create no file at that place.
    if (!first.isNull())
        writeFile(folders[0] + relative, first);
    if (!second.isNull())
        writeFile(folders[1] + relative, second);
    if (!own.isNull())
        writeFile(ownFolder + relative, own);
    // The two system folders are listed in order, colon-separated. ScopedEnv restores this
    // variable and the config home when the test ends.
    const ScopedEnv dirs("XDG_CONFIG_DIRS", (folders[0] + QLatin1Char(':') + folders[1]).toLocal8Bit());
    const ScopedEnv home("XDG_CONFIG_HOME", ownFolder.toLocal8Bit());

    QCOMPARE(record::recordingEnabled(), enabled);
    // fileFrom picks folders[fileFrom - 1]. For example, 2 gives etc-b's settings.conf, while 0
    // expects an empty QString.
    QCOMPARE(record::systemSettingsFile(), fileFrom == 0 ? QString() : folders[fileFrom - 1] + relative);
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_record_file.moc"
