// The class server against a real PostgreSQL: a throw-away cluster of this
// test's own, the program's schema file, the roles and service files an
// administrator sets up, and the records of a lab's computers. What arrives,
// what never does, what the pupils' role may not do, and how long a server
// that is down, slow or silent can hold the program's end.

#include "classrecord.h"
#include "classsender.h"
#include "classserverfixture.h"
#include "pupilfiles.h"
#include "recordfile.h"
#include "recordqueries.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <mutex>

#include <signal.h>

using namespace std::chrono_literals;
using namespace classserver;
using recordfixtures::RawConnection;

namespace {

// Used only as the pupil_id of the class-list row that the pupils' role must fail to insert.
const QString aPupilId = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f61");
// The two lab computers' ids. Every record is played under one of them, and the server-side reads
// filter on computer_uuid by it.
const QString computerA = QStringLiteral("a1b2c3d4-0000-4000-8000-00000000000a");
const QString computerB = QStringLiteral("a1b2c3d4-0000-4000-8000-00000000000b");
// Pupil A's full name mixes another script with an apostrophe, double quotes and a comma.
// Comparing the server's rows with the record's then shows that the text survives every quoting
// step on the way.
const record::Identity pupilA {QStringLiteral("sara"), QStringLiteral("سارة O'Brien \"Q\", الصف 3"),
                               QStringLiteral("lab-pc-1")};
// Pupil B has an empty full name. teacherReadsTheClass expects the class's pupil list to show this
// pupil's login instead.
const record::Identity pupilB {QStringLiteral("omar"), QString(), QStringLiteral("lab-pc-2")};

// Where a test only needs the sender to end, not to end within the program's
// own bound: a connection attempt already under way (two, where TLS is tried
// first) runs to its end, which on a loaded machine can take over a second.
constexpr auto endsInTime = 10s;

// What the sender printed, from whichever thread.
struct Warnings
{
    // Guards lines, because the sender may print from its own thread while the test thread counts
    // with printedTimes.
    std::mutex mutex;
    QStringList lines;
};
// Null until initTestCase points it at the fixture's m_warnings. While it is null, keepWarnings
// keeps nothing and only passes messages on.
Warnings *warnings = nullptr;
// The handler returned when keepWarnings was installed. Every message still reaches it, so the
// test's output stays as it was.
QtMessageHandler previousHandler = nullptr;

// Keeps only lines containing "class server:", which are the ones the sender's refusals are
// counted on. Every message, kept or not, is passed on.
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (warnings && text.contains(QLatin1String("class server:"))) {
        const std::lock_guard lock(warnings->mutex);
        warnings->lines << text;
    }
    previousHandler(type, context, text);
}

// Counts the kept lines that contain error anywhere, under the lock. It dereferences warnings
// without a check, so it may only be called after initTestCase.
int printedTimes(const QString &error)
{
    const std::lock_guard lock(warnings->mutex);
    return int(std::count_if(warnings->lines.cbegin(), warnings->lines.cend(),
                             [&error](const QString &line) { return line.contains(error); }));
}

// The lab computer's system-wide service file, the only one its sender reads.
QString systemServices;

// Sender options scaled down for tests: a look at the record every 100 ms, retry waits from 200 ms
// to 1 s, and a 3 s connect bound. Several failures and a recovery then fit inside the QTRY
// timeouts of 10 to 60 s. The service file is always the system one, as on a lab computer.
server::ClassSenderOptions quickOptions(const QString &service, const QString &recordPath)
{
    server::ClassSenderOptions options;
    options.service = service;
    options.serviceFile = systemServices;
    options.recordPath = recordPath;
    options.lookEvery = 100ms;
    options.firstRetry = 200ms;
    options.lastRetry = 1s;
    options.bounds.connect = 3s;
    return options;
}

// The rows of one computer's record as the server should hold them.
QStringList localTests(const QString &path)
{
    // Reads the local record with the same columns, in the same order, as serverTests, so the two
    // "|"-joined row lists compare directly. The record's id lines up with the server's local_id.
    RawConnection raw(path);
    return rows(raw.db(), QStringLiteral("SELECT id, started_at, ended_at, end_reason, operation, digits1, digits2,"
                                         " question_count, minutes, questions_asked, score, login, full_name, host"
                                         " FROM tests ORDER BY id"));
}

// Paired with serverSubmissions the same way: the record's id and test_id line up with local_id
// and test_local_id on the server.
QStringList localSubmissions(const QString &path)
{
    RawConnection raw(path);
    return rows(raw.db(), QStringLiteral("SELECT id, test_id, judged_at, question_number, num1, num2, operation,"
                                         " answer_text, answer_value, is_right, seconds, judgement"
                                         " FROM submissions ORDER BY id"));
}

// Formats a timestamp column as UTC text with milliseconds and a trailing Z, to match the record's
// stored text. For example, 10:00:00.5 at offset +02:00 reads as T08:00:00.500Z.
QString utcText(const char *column)
{
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(QLatin1String(column));
}

// Rows are ordered by the server's own id, which is arrival order. An equal comparison with the
// record's id order therefore also shows that the rows arrived in the order they were written. The
// computer id goes into the SQL text, so only the fixed ids above are passed.
QStringList serverTests(const QSqlDatabase &db, const QString &computer)
{
    return rows(db, QStringLiteral("SELECT local_id, ") + utcText("started_at") + QStringLiteral(", ")
                        + utcText("ended_at")
                        + QStringLiteral(", end_reason, operation, digits1, digits2, question_count, minutes,"
                                         " questions_asked, score, login, full_name, host FROM quiz.tests"
                                         " WHERE computer_uuid = '%1' ORDER BY id")
                              .arg(computer));
}

// Built as in serverTests, for answers; test_local_id is compared with the record's test_id.
QStringList serverSubmissions(const QSqlDatabase &db, const QString &computer)
{
    return rows(db, QStringLiteral("SELECT local_id, test_local_id, ") + utcText("judged_at")
                        + QStringLiteral(", question_number, num1, num2, operation, answer_text, answer_value,"
                                         " is_right, seconds, judgement FROM quiz.submissions"
                                         " WHERE computer_uuid = '%1' ORDER BY id")
                              .arg(computer));
}

// table is appended to the schema name as it stands, so callers pass a bare quiz table name.
int count(const QSqlDatabase &db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM quiz.") + table).toInt();
}

// Rows that reached the server after a row of the same computer written later.
int outOfOrder(const QSqlDatabase &db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM (SELECT local_id, lag(local_id) OVER"
                                     " (PARTITION BY computer_uuid ORDER BY id) AS before FROM quiz.%1) AS r"
                                     " WHERE before > local_id")
                          .arg(table))
        .toInt();
}

// Collects the first column in the query's own order. A query that fails gives an empty list,
// which the callers' checks then catch.
QList<qint64> ids(const QSqlDatabase &db, const QString &sql)
{
    QList<qint64> found;
    QSqlQuery query(db);
    query.exec(sql);
    while (query.next())
        found << query.value(0).toLongLong();
    return found;
}

// Counts the record rows the sender has marked sent, read straight from the record file.
int sentMarks(const QString &path, const QString &table)
{
    RawConnection raw(path);
    return raw.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE sent = 1").arg(table)).toInt();
}

// The connection of the sender that waits on a lock, as the server sees it.
bool senderWaitsOnALock(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name ="
                                     " 'column-arithmetic-quiz' AND wait_event_type = 'Lock'"
                                     " AND datname = current_database()"))
               .toInt()
           > 0;
}

// One row as a computer offers it to the insert functions, with `changes`.
QString offered(const QJsonObject &base, const QJsonObject &changes)
{
    QJsonObject row = base;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        row.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(QJsonArray {row}).toJson(QJsonDocument::Compact));
}

// A complete test as a computer offers it, every value a JSON string. It has no local_id; each
// caller adds one through changes.
const QJsonObject aTestRow {
    {QStringLiteral("started_at"), QStringLiteral("2025-03-01T08:00:00.000Z")},
    {QStringLiteral("ended_at"), QStringLiteral("2025-03-01T08:09:00.000Z")},
    {QStringLiteral("end_reason"), QStringLiteral("count")},
    {QStringLiteral("operation"), QStringLiteral("addition")},
    {QStringLiteral("digits1"), QStringLiteral("2")},
    {QStringLiteral("question_count"), QStringLiteral("10")},
    {QStringLiteral("questions_asked"), QStringLiteral("10")},
    {QStringLiteral("score"), QStringLiteral("8")},
    {QStringLiteral("login"), QStringLiteral("sara")},
    {QStringLiteral("full_name"), QStringLiteral("Sara")},
    {QStringLiteral("host"), QStringLiteral("lab-pc-1")},
};

// An answer to the test whose local_id is 1; callers add the answer's own local_id.
const QJsonObject anAnswerRow {
    {QStringLiteral("test_local_id"), QStringLiteral("1")},
    {QStringLiteral("judged_at"), QStringLiteral("2025-03-01T08:01:00.000Z")},
    {QStringLiteral("question_number"), QStringLiteral("1")},
    {QStringLiteral("num1"), QStringLiteral("12")},
    {QStringLiteral("num2"), QStringLiteral("30")},
    {QStringLiteral("operation"), QStringLiteral("addition")},
    {QStringLiteral("answer_text"), QStringLiteral("42")},
    {QStringLiteral("answer_value"), QStringLiteral("42")},
    {QStringLiteral("is_right"), QStringLiteral("1")},
    {QStringLiteral("seconds"), QStringLiteral("4.5")},
    {QStringLiteral("judgement"), QStringLiteral("1")},
};

// What the server made of one offered row, through an open connection.
QString outcomeOf(const QSqlDatabase &db, const char *function, const QString &computer, const QString &rowsJson)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT outcome FROM quiz.%1(?::uuid, ?::jsonb)").arg(QLatin1String(function)));
    query.addBindValue(computer);
    query.addBindValue(rowsJson);
    if (!query.exec() || !query.next())
        return QStringLiteral("failed: ") + query.lastError().text();
    return query.value(0).toString();
}

// A class list as a kept file has it: id,name,picture,class.
QByteArray keptList(const QStringList &rows)
{
    return QByteArrayLiteral("id,name,picture,class\n") + rows.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// Returns an empty array both for a missing file and for an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent directories first. The write counts as done only when every byte went out.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The server's class list made as the teacher's import makes it, from a kept list.
QString insertClassList(const QByteArray &kept)
{
    QStringList values;
    const QList<QByteArray> lines = kept.trimmed().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = QString::fromUtf8(lines.at(i)).split(QLatin1Char(','));
        for (QString &field : fields)
            field = QLatin1Char('\'') + field + QLatin1Char('\'');
        values << QStringLiteral("(%1, %2)").arg(fields.join(QLatin1Char(','))).arg(i);
    }
    return QStringLiteral("INSERT INTO quiz.class_list (pupil_id, first_name, picture, class_label, list_order)"
                          " VALUES ")
           + values.join(QLatin1Char(','));
}

// Kept-list rows with fixed ids, a picture and an empty class. The class-list tests build their
// before and after lists from them.
const QString saraRow = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f71,سارة,sun,");
const QString aliRow = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f72,علي,fish,");
const QString monaRow = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f73,منى,cat,");

} // namespace

// Every test runs against the one cluster started in initTestCase, in a database of its own made
// through database(). That call also adds the database's pupils' service to the system service
// file.
class TestClassServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pupilsRoleMayOnlyAdd_data();
    void pupilsRoleMayOnlyAdd();
    void twoComputersArriveOnceAfterTheServerComesUp();
    void serverStoppedInTheMiddleOfASend();
    void emptiedServerGetsItsTestsAgain();
    void refusedServerSendsNothing_data();
    void refusedServerSendsNothing();
    void teacherReadsTheClass();
    void configuredSenderStartsFromTheSettings();
    void endOfATestIsSentAtOnce();
    void tlsAsTheServiceAsks_data();
    void tlsAsTheServiceAsks();
    void slowServerNeverHoldsTheEnd();
    void silentServerNeverHoldsTheEnd();
    void computersProveWhoTheyAre();
    void conflictsAreKeptAsideAndSaidOnce();
    void rowsOutOfBoundsAreRefused_data();
    void rowsOutOfBoundsAreRefused();
    void migrationKeepsEveryRow();
    void pupilsOfASharedAccountArrive();
    void frozenBackendIsCutOff();
    void lastTestGoesAtTheClose();
    void onlyTheSchoolsSettingsSend();
    void teacherCommandLine_data();
    void teacherCommandLine();
    void teacherPutsTheClassList();
    void classListReachesThePicker_data();
    void classListReachesThePicker();
    void programCopiesTheListAsItStarts();

private:
    QString database(const char *name);
    void useSystemServices();
    QSqlDatabase admin(const QString &database);

    // Started once with TLS turned on, and reset last in cleanupTestCase after the admin
    // connections have been removed.
    std::unique_ptr<Cluster> m_cluster;
    // Holds etc/pg_service.conf, the empty own service file, the teacher's files, the other
    // certificate authority and the version 1 schema. All of them go when the fixture does.
    QTemporaryDir m_files;
    // Every service defined so far. Each write of the system service file writes this whole list,
    // so a service added by one test stays defined for the later ones.
    QList<Service> m_services;
    // Names of the connections admin() opened, so that cleanupTestCase can remove each one before
    // the cluster stops.
    QStringList m_adminConnections;
    // Made in pupilsRoleMayOnlyAdd_data and read by each of its rows; QTest runs a _data function
    // before the rows.
    QString m_rightsService;
    // Made in rowsOutOfBoundsAreRefused_data. Every row of that test offers into this one
    // database.
    QString m_boundsService;
    // The storage keepWarnings fills through the global pointer.
    Warnings m_warnings;
};

void TestClassServer::initTestCase()
{
    // Clears every libpq environment variable that could pick a server, database, user, password
    // or TLS mode, so only the service files decide.
    for (const char *name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE", "PGPASSWORD",
                             "PGSSLMODE", "PGCONNECT_TIMEOUT", "PGOPTIONS", "XDG_CONFIG_DIRS"})
        qunsetenv(name);
    // A lab computer's account: the system's service file, no file of its own.
    QVERIFY(QDir().mkpath(m_files.filePath(QStringLiteral("etc"))));
    // libpq looks for the system-wide pg_service.conf in PGSYSCONFDIR, so etc/pg_service.conf here
    // becomes the lab computer's file.
    qputenv("PGSYSCONFDIR", QFile::encodeName(m_files.filePath(QStringLiteral("etc"))));
    systemServices = m_files.filePath(QStringLiteral("etc/pg_service.conf"));
    useSystemServices();
    // The pointer is set before the handler is installed, so keepWarnings has its storage from its
    // first message.
    warnings = &m_warnings;
    previousHandler = qInstallMessageHandler(keepWarnings);

    m_cluster = std::make_unique<Cluster>();
    QVERIFY(m_cluster->start());
    // With TLS on, libpq's default mode negotiates TLS, which the first row of tlsAsTheServiceAsks
    // expects.
    QVERIFY(m_cluster->turnTlsOn());
}

void TestClassServer::cleanupTestCase()
{
    // The connection names are removed before the cluster is reset.
    for (const QString &name : std::as_const(m_adminConnections))
        QSqlDatabase::removeDatabase(name);
    m_cluster.reset();
}

void TestClassServer::init()
{
    // Some tests point PGSERVICEFILE or PGPASSFILE at files of their own. Setting both again
    // before each test keeps one test's account from reaching the next test.
    useSystemServices();
}

void TestClassServer::useSystemServices()
{
    // An account's own service file that defines nothing (libpq refuses one
    // that PGSERVICEFILE names and that is not there).
    QFile empty(m_files.filePath(QStringLiteral("pupils-own-services.conf")));
    // Opening for writing truncates, so the file exists and is empty whatever an earlier test
    // wrote to it.
    empty.open(QIODevice::WriteOnly);
    qputenv("PGSERVICEFILE", QFile::encodeName(empty.fileName()));
    // The named password file is never created, so no password comes from a password file; the
    // pupils' password is written in the service file.
    qputenv("PGPASSFILE", QFile::encodeName(m_files.filePath(QStringLiteral("no-password-file"))));
}

// A class database of its own for a test, and the pupils' service "lab-NAME" for it.
QString TestClassServer::database(const char *name)
{
    const QString db = QLatin1String(name);
    QString output;
    // A failure to make the database is only printed, so the test then fails later, where it first
    // reaches the database.
    if (!m_cluster->makeClassDatabase(db, &output))
        qWarning().noquote() << output;
    // The service is appended and the whole system file rewritten. The name returned is "lab-"
    // followed by the database name, so "rights" gives "lab-rights".
    m_services << Service {QStringLiteral("lab-") + db, QStringLiteral("127.0.0.1"), m_cluster->port(), db,
                           pupilRole, pupilPassword};
    writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services);
    return QStringLiteral("lab-") + db;
}

// One named admin connection per database, made on first use and returned from then on. A test
// that restarts the cluster reopens it through QSqlDatabase::database(name).open().
QSqlDatabase TestClassServer::admin(const QString &database)
{
    const QString name = QStringLiteral("admin-") + database;
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    m_adminConnections << name;
    return m_cluster->adminConnection(database, name);
}

void TestClassServer::pupilsRoleMayOnlyAdd_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");
    // The rows run in order against this one database. The allowed calls add rows, so "add it
    // again" offers a test already stored, and the stamps check in the test function has rows to
    // read.
    m_rightsService = database("rights");
    const QString aTest = QStringLiteral(
        "INSERT INTO quiz.tests (computer_uuid, local_id, started_at, operation, digits1, question_count, login, host)"
        " VALUES ('%1', %2, '2025-03-01T08:00:00.000Z', 'addition', 2, 10, 'sara', 'lab-pc-1')");
    // The JSON claims a sender of its own. The stamps check in the test function expects the
    // server's sent_by instead.
    const QString viaFunction = QStringLiteral(
        "SELECT outcome FROM quiz.add_tests('%1', '[{\"local_id\": \"%2\", \"started_at\": \"2025-03-01T08:00:00Z\","
        " \"operation\": \"addition\", \"digits1\": \"2\", \"question_count\": \"10\", \"login\": \"sara\","
        " \"host\": \"lab-pc-1\", \"sent_by\": \"someone else\"}]')");
    QTest::newRow("the version") << "SELECT quiz.quiz_schema_version()" << true;
    QTest::newRow("the versions") << "SELECT * FROM quiz.quiz_schema_versions()" << true;
    QTest::newRow("add a test through the function") << viaFunction.arg(computerA).arg(1) << true;
    // Offering the same test twice must still succeed as a call; what the function reports for it
    // is not checked here.
    QTest::newRow("add it again") << viaFunction.arg(computerA).arg(1) << true;
    QTest::newRow("add an answer through the function")
        << "SELECT outcome FROM quiz.add_submissions('" + computerA
               + "', '[{\"local_id\": 1, \"test_local_id\": 1, \"judged_at\": \"2025-03-01T08:01:00Z\","
                 " \"question_number\": 1, \"num1\": 12, \"num2\": 30, \"operation\": \"addition\","
                 " \"answer_text\": \"42\", \"answer_value\": 42, \"is_right\": 1, \"seconds\": 4.5,"
                 " \"judgement\": 1}]')"
        << true;
    // Writing straight into the table is refused, with or without ON CONFLICT, although the
    // functions write the same table.
    QTest::newRow("add a test to the table") << aTest.arg(computerA).arg(2) << false;
    QTest::newRow("add it, passed over") << aTest.arg(computerA).arg(2) + " ON CONFLICT DO NOTHING" << false;
    // An inner step the insert functions use, which the role may not call itself.
    QTest::newRow("the functions' own steps")
        << "SELECT quiz.take_test('" + computerA + "', '{}', 'someone else', true)" << false;
    QTest::newRow("bind a computer id") << "SELECT quiz.computer_role('" + computerB + "')" << false;
    QTest::newRow("read the computers") << "SELECT * FROM quiz.computers" << false;
    QTest::newRow("read the conflicts") << "SELECT * FROM quiz.conflicts" << false;
    QTest::newRow("read tests") << "SELECT count(*) FROM quiz.tests" << false;
    QTest::newRow("read answers") << "SELECT answer_text FROM quiz.submissions" << false;
    QTest::newRow("read the version's table") << "SELECT * FROM quiz.about" << false;
    QTest::newRow("change a score") << "UPDATE quiz.tests SET score = 10" << false;
    QTest::newRow("delete tests") << "DELETE FROM quiz.tests" << false;
    QTest::newRow("delete answers") << "DELETE FROM quiz.submissions" << false;
    QTest::newRow("empty the table") << "TRUNCATE quiz.submissions" << false;
    // RETURNING needs the right to read the returned column, which the role lacks, so the whole
    // insert fails.
    QTest::newRow("read back what it added") << aTest.arg(computerA).arg(2) + " RETURNING score" << false;
    // Naming the key to pass over would need the right to read it.
    QTest::newRow("a conflict target") << aTest.arg(computerA).arg(3) + " ON CONFLICT (computer_uuid, local_id)"
                                                                          " DO NOTHING"
                                       << false;
    // The role may not set sent_from itself; the stamps check shows that the server sets it.
    QTest::newRow("forge the address")
        << "INSERT INTO quiz.tests (computer_uuid, local_id, started_at, operation, digits1, question_count, login,"
           " host, sent_from) VALUES ('" + computerA + "', 4, now(), 'addition', 2, 10, 'x', 'y', '10.1.2.3')"
        << false;
    QTest::newRow("the class list through its function") << "SELECT * FROM quiz.class_list_for_computers()" << true;
    QTest::newRow("read the class list") << "SELECT first_name FROM quiz.class_list" << false;
    QTest::newRow("add a pupil to the class list")
        << "INSERT INTO quiz.class_list (pupil_id, first_name, picture, list_order)"
           " VALUES ('" + aPupilId + "', 'Ali', 'fish', 1)"
        << false;
    QTest::newRow("rename a pupil") << "UPDATE quiz.class_list SET first_name = 'x'" << false;
    QTest::newRow("empty the class list") << "DELETE FROM quiz.class_list" << false;
    QTest::newRow("change the version") << "UPDATE quiz.about SET schema_version = 2" << false;
    QTest::newRow("a table of its own") << "CREATE TABLE quiz.notes (t text)" << false;
    // Even a temporary table must fail with insufficient_privilege, so the role can keep nothing
    // of its own on the server.
    QTest::newRow("a temporary table") << "CREATE TEMPORARY TABLE notes (t text)" << false;
}

void TestClassServer::pupilsRoleMayOnlyAdd()
{
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    // One connection per row. It is closed before the first check, so a failing QVERIFY does not
    // leave it open.
    server::ServerConnection pupil = server::connectToServer(m_rightsService, QStringLiteral("pupil"));
    QVERIFY2(pupil.ok(), qPrintable(pupil.error));
    bool done = false;
    QSqlError error;
    {
        // The query lives in its own scope, so it is gone before disconnectFromServer drops the
        // connection it uses.
        QSqlQuery query(pupil.db);
        done = query.exec(statement);
        error = query.lastError();
    }
    server::disconnectFromServer(pupil, QStringLiteral("pupil"));
    QVERIFY2(done == allowed, qPrintable(statement + QStringLiteral(": ") + error.text()));
    if (!allowed)
        QCOMPARE(error.nativeErrorCode(), QStringLiteral("42501")); // insufficient_privilege
    // The server, not the computer, says where a row came from and who sent it.
    const QStringList stamps = rows(admin(QStringLiteral("rights")),
                                    QStringLiteral("SELECT DISTINCT host(sent_from), sent_by, certified FROM quiz.tests"));
    // The stamps stay empty until an allowed row has added a test. After that, every test row must
    // carry the loopback address the connection came from, the pupils' role as sender whatever the
    // JSON said, and certified false.
    if (!stamps.isEmpty())
        QCOMPARE(stamps, QStringList {QStringLiteral("127.0.0.1|%1|false").arg(pupilRole)});
}

void TestClassServer::twoComputersArriveOnceAfterTheServerComesUp()
{
    // Computer A plays 3 tests of 4 answers and B plays 2 of 5 while the server is down: 5 tests
    // and 22 answers in all. Once the server is up, each must arrive exactly once, with equal rows
    // on both sides.
    const QString service = database("twocomputers");
    const QSqlDatabase db = admin(QStringLiteral("twocomputers"));
    QTemporaryDir records;
    const QString recordA = records.filePath(QStringLiteral("a.sqlite"));
    const QString recordB = records.filePath(QStringLiteral("b.sqlite"));

    // The server is stopped before the senders start, so their first attempts fail.
    QVERIFY(m_cluster->stop());
    QVERIFY(playTests(recordA, computerA, pupilA, 3, 4));
    QVERIFY(playTests(recordB, computerB, pupilB, 2, 5));
    // A test still being played on computer A.
    ProgressRecordOptions openOptions;
    openOptions.path = recordA;
    openOptions.identity = pupilA;
    // A second record open on A's file holds a test that has started but not ended, with one
    // answer. It must not be sent until its end is written.
    auto playing = std::make_unique<ProgressRecord>(openOptions);
    playing->testStarted(recordfixtures::startOf(quiz::Operation::Division, 3, 1, 2, std::nullopt));
    playing->answerJudged(recordfixtures::answerOf(1, 963, 3, quiz::Operation::Division, QStringLiteral("321"),
                                                   321, true, 12.25));

    server::ClassSender senderA(quickOptions(service, recordA));
    server::ClassSender senderB(quickOptions(service, recordB));
    // Two failures per sender show that each one retried, and both must still have sent nothing.
    QTRY_VERIFY_WITH_TIMEOUT(senderA.counts().failures >= 2 && senderB.counts().failures >= 2, 20000);
    QVERIFY(senderA.lastError().contains(QLatin1String("127.0.0.1")));
    QCOMPARE(senderA.counts().testsSent, 0u);
    QCOMPARE(sentMarks(recordA, QStringLiteral("tests")), 0);

    QVERIFY(m_cluster->start());
    // The restart broke the admin connection, so it is reopened under the same name.
    QVERIFY(QSqlDatabase::database(db.connectionName()).open());
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 3 * 4 + 2 * 5, 20000);
    QCOMPARE(count(db, QStringLiteral("tests")), 5);
    // A successful send clears the last error.
    QTRY_VERIFY(senderA.lastError().isEmpty() && senderB.lastError().isEmpty());

    // The test being played goes once it has ended, its answer after it.
    QTest::qWait(300);
    // After a further 300 ms the open test has still not arrived: 5 tests, not 6.
    QCOMPARE(count(db, QStringLiteral("tests")), 5);
    // The end is written, committed by finish and the record closed, and only then is the sender
    // told. When it looks, the end is already in the file, and the answers rise to 23.
    playing->testEnded(recordfixtures::endOf(TestEnd::WindowClosed, 1, 1));
    QVERIFY(playing->finish(10s));
    playing.reset();
    senderA.notifyTestEnded();
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 3 * 4 + 2 * 5 + 1, 20000);

    QCOMPARE(serverTests(db, computerA), localTests(recordA));
    QCOMPARE(serverTests(db, computerB), localTests(recordB));
    QCOMPARE(serverSubmissions(db, computerA), localSubmissions(recordA));
    QCOMPARE(serverSubmissions(db, computerB), localSubmissions(recordB));
    QCOMPARE(outOfOrder(db, QStringLiteral("tests")), 0);
    QCOMPARE(outOfOrder(db, QStringLiteral("submissions")), 0);
    // A's 12 answers and the late one give 13 marks.
    QCOMPARE(sentMarks(recordA, QStringLiteral("submissions")), 3 * 4 + 1);
    QVERIFY(senderA.finish(endsInTime));
    QVERIFY(senderB.finish(endsInTime));

    // Every row sent again (its mark lost): still stored once.
    {
        // With every mark cleared, the sender offers all of A's rows again. The server stores none
        // of them twice, so the totals stay at 6 tests (the ended one included) and 23 answers.
        RawConnection raw(recordA);
        QVERIFY(raw.exec(QStringLiteral("UPDATE tests SET sent = 0")));
        QVERIFY(raw.exec(QStringLiteral("UPDATE submissions SET sent = 0")));
    }
    server::ClassSender again(quickOptions(service, recordA));
    QTRY_COMPARE_WITH_TIMEOUT(again.counts().submissionsSent, quint64(3 * 4 + 1), 20000);
    QVERIFY(again.finish(endsInTime));
    QCOMPARE(count(db, QStringLiteral("tests")), 6);
    QCOMPARE(count(db, QStringLiteral("submissions")), 3 * 4 + 2 * 5 + 1);
    QCOMPARE(serverSubmissions(db, computerA), localSubmissions(recordA));
}

void TestClassServer::serverStoppedInTheMiddleOfASend()
{
    const QString service = database("midsend");
    const QSqlDatabase db = admin(QStringLiteral("midsend"));
    // Every batch of answers takes the server a moment, as on a busy day.
    QVERIFY(m_cluster->sql(QStringLiteral("midsend"),
                           QStringLiteral("CREATE FUNCTION public.take_a_moment() RETURNS trigger LANGUAGE plpgsql"
                                          " AS $$ BEGIN PERFORM pg_sleep(0.05); RETURN NULL; END $$;"
                                          " CREATE TRIGGER take_a_moment AFTER INSERT ON quiz.submissions"
                                          " FOR EACH STATEMENT EXECUTE FUNCTION public.take_a_moment()")));
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 40, 50));

    server::ClassSenderOptions options = quickOptions(service, record);
    options.submissionsPerBatch = 20;
    {
        server::ClassSender sender(options);
        QTRY_VERIFY_WITH_TIMEOUT(count(db, QStringLiteral("submissions")) >= 200, 30000);
        // The server crashes mid-send. The sender must see an error within 10 s and end within 5
        // s.
        QVERIFY(m_cluster->crash());
        QTRY_VERIFY_WITH_TIMEOUT(!sender.lastError().isEmpty(), 10000);
        QVERIFY(sender.finish(5s));
    }
    QVERIFY(m_cluster->start());
    QVERIFY(QSqlDatabase::database(db.connectionName()).open());
    // Nothing marked sent that the server does not have.
    RawConnection raw(record);
    // Every answer the record marks sent must be on the server; the check allows the server to
    // hold more than is marked. std::includes needs both lists ascending, hence the ORDER BY in
    // both queries.
    const QList<qint64> marked = ids(raw.db(), QStringLiteral("SELECT id FROM submissions WHERE sent = 1 ORDER BY id"));
    const QList<qint64> stored = ids(db, QStringLiteral("SELECT local_id FROM quiz.submissions ORDER BY local_id"));
    QVERIFY(!marked.isEmpty());
    // Fewer than 2000 marked shows that the crash came before the send had ended.
    QVERIFY2(marked.size() < 2000, "the send had ended before the server stopped");
    QVERIFY(std::includes(stored.cbegin(), stored.cend(), marked.cbegin(), marked.cend()));

    // The next run, on a server back to its pace, sends the rest.
    QVERIFY(m_cluster->sql(QStringLiteral("midsend"), QStringLiteral("DROP TRIGGER take_a_moment ON quiz.submissions")));
    server::ClassSender nextRun(quickOptions(service, record));
    // Exactly 2000 shows that answers stored before the crash were not stored again.
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 2000, 60000);
    QTRY_COMPARE(sentMarks(record, QStringLiteral("submissions")), 2000);
    QVERIFY(nextRun.finish(endsInTime));
    QCOMPARE(count(db, QStringLiteral("tests")), 40);
    QCOMPARE(serverSubmissions(db, computerA), localSubmissions(record));
    QCOMPARE(outOfOrder(db, QStringLiteral("submissions")), 0);
}

void TestClassServer::emptiedServerGetsItsTestsAgain()
{
    const QString service = database("emptied");
    const QSqlDatabase db = admin(QStringLiteral("emptied"));
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    // 2 tests of 3 answers are sent, and then the server is emptied.
    QVERIFY(playTests(record, computerA, pupilA, 2, 3));
    {
        server::ClassSender sender(quickOptions(service, record));
        // The sender ends as it leaves the scope.
        QTRY_COMPARE_WITH_TIMEOUT(sender.counts().submissionsSent, 6u, 20000);
    }
    // A new school year on the server, while one test's answers had not gone yet.
    QVERIFY(m_cluster->sql(QStringLiteral("emptied"),
                           QStringLiteral("DELETE FROM quiz.submissions; DELETE FROM quiz.tests")));
    {
        RawConnection raw(record);
        // Only test 2's answers lose their marks; both test rows keep theirs.
        QVERIFY(raw.exec(QStringLiteral("UPDATE submissions SET sent = 0 WHERE test_id = 2")));
    }
    server::ClassSender sender(quickOptions(service, record));
    // The next sender sends those 3 answers and test 2 with them, but not test 1, whose marks stay
    // set.
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 3, 20000);
    QCOMPARE(rows(db, QStringLiteral("SELECT local_id FROM quiz.tests")), QStringList {QStringLiteral("2")});
    QVERIFY(sender.lastError().isEmpty());
    QVERIFY(sender.finish(endsInTime));
}

void TestClassServer::refusedServerSendsNothing_data()
{
    // Each row names a service the sender must refuse, the database it points at where there is
    // one, and text its last error must contain.
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");

    const QString other = database("otherversion");
    // The database is made, then changed to claim version 5 and accept nothing older than 4.
    QVERIFY(m_cluster->sql(QStringLiteral("otherversion"),
                           QStringLiteral("UPDATE quiz.about SET schema_version = 5, oldest_accepted = 4")));
    QTest::newRow("tables two versions ahead") << other << "otherversion"
                                               << server::message::otherVersion(other, 5);

    // A database with no tables of ours, which the pupils may reach.
    QVERIFY(m_cluster->sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE notours")));
    // lab-notours reaches the service file with the write made after the wrong-password service
    // below.
    m_services << Service {QStringLiteral("lab-notours"), QStringLiteral("127.0.0.1"), m_cluster->port(),
                           QStringLiteral("notours"), pupilRole, pupilPassword};
    QTest::newRow("no tables of ours") << "lab-notours" << QString()
                                       << server::message::notOurTables("lab-notours", QString());

    // The database exists, so the failure comes from the password alone.
    this->database("wrongpassword");
    m_services << Service {QStringLiteral("lab-wrong-password"), QStringLiteral("127.0.0.1"), m_cluster->port(),
                           QStringLiteral("wrongpassword"), pupilRole, QStringLiteral("not the password")};
    writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services);
    QTest::newRow("a wrong password") << "lab-wrong-password" << "wrongpassword"
                                      << "password authentication failed for user \"lab_pupil\"";
    // Defined nowhere, so libpq's own message comes back.
    QTest::newRow("a service nobody defined") << "lab-nowhere" << QString()
                                              << "definition of service \"lab-nowhere\" not found";
    // The name carries a connection parameter. The sender refuses it by its own check, with its
    // own message.
    QTest::newRow("a name no service can have") << "lab; host=127.0.0.9" << QString()
                                                << server::message::badServiceName("lab; host=127.0.0.9");
}

void TestClassServer::refusedServerSendsNothing()
{
    QFETCH(QString, service);
    QFETCH(QString, database);
    QFETCH(QString, expected);
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 2, 3));

    server::ClassSender sender(quickOptions(service, record));
    // The sender must fail at least three times, print its error once, and neither send nor mark
    // anything.
    QTRY_VERIFY_WITH_TIMEOUT(sender.counts().failures >= 3, 20000);
    const QString error = sender.lastError();
    QVERIFY2(error.contains(expected), qPrintable(error));
    // Said once on stderr, however often it was tried.
    QCOMPARE(printedTimes(error), 1);
    QVERIFY(sender.finish(endsInTime));
    QCOMPARE(sender.counts().testsSent, 0u);
    QCOMPARE(sentMarks(record, QStringLiteral("tests")), 0);
    // Only rows whose database exists check the server, which must hold no test.
    if (!database.isEmpty()) {
        const QSqlDatabase db = admin(database);
        QCOMPARE(count(db, QStringLiteral("tests")), 0);
    }
}

void TestClassServer::teacherReadsTheClass()
{
    const QString service = database("teacher");
    QTemporaryDir records;
    const QString recordA = records.filePath(QStringLiteral("a.sqlite"));
    const QString recordB = records.filePath(QStringLiteral("b.sqlite"));
    // A plays 4 tests of 3 answers and B plays 3 of 2: 7 tests and 18 answers reach the server
    // before the teacher reads them.
    QVERIFY(playTests(recordA, computerA, pupilA, 4, 3));
    QVERIFY(playTests(recordB, computerB, pupilB, 3, 2));
    {
        server::ClassSender a(quickOptions(service, recordA));
        server::ClassSender b(quickOptions(service, recordB));
        QTRY_VERIFY_WITH_TIMEOUT(a.counts().submissionsSent == 12 && b.counts().submissionsSent == 6, 20000);
    }

    // The teacher's account: the same service name in a service file of
    // its own, with the teacher's user; the password in a .pgpass.
    const QString teacherFiles = m_files.filePath(QStringLiteral("teacher"));
    QVERIFY(QDir().mkpath(teacherFiles));
    // The same service name, pointing at the same database as the teacher's database user with no
    // password. The password comes from the .pgpass line, host:port:database:user:password.
    QVERIFY(writeServiceFile(teacherFiles + QStringLiteral("/.pg_service.conf"),
                             {Service {service, QStringLiteral("127.0.0.1"), m_cluster->port(),
                                       QStringLiteral("teacher"), teacherRole, QString()}}));
    QFile pgpass(teacherFiles + QStringLiteral("/.pgpass"));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("127.0.0.1:%1:teacher:%2:%3\n")
                     .arg(m_cluster->port()).arg(teacherRole, teacherPassword).toUtf8());
    pgpass.close();
    // Owner-only, which libpq requires before it reads the file.
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // From here on, libpq reads the teacher's files instead of the lab's; init restores the lab's
    // for the next test.
    qputenv("PGSERVICEFILE", QFile::encodeName(teacherFiles + QStringLiteral("/.pg_service.conf")));
    qputenv("PGPASSFILE", QFile::encodeName(pgpass.fileName()));

    QString error;
    {
        std::optional<record::RecordCopy> copy = server::openClassRecord(service, &error);
        QVERIFY2(copy && copy->isOpen(), qPrintable(error));
        QSqlDatabase &db = copy->db();
        // The results window's own questions, on the class.
        const record::RecordQueries queries(db);
        QVERIFY(queries.hasTests());
        QSqlQuery tests = queries.tests({});
        int shown = 0;
        while (tests.next())
            ++shown;
        // 4 + 3 tests.
        QCOMPARE(shown, 7);
        const QList<record::Pupil> pupils = queries.pupils({});
        QCOMPARE(pupils.size(), 2);
        // Pupil A shows the full name. Pupil B, who has none, shows the login.
        QCOMPARE(pupils.at(1).name, pupilA.fullName);
        QCOMPARE(pupils.at(0).name, pupilB.login);
        QVERIFY(!queries.mostMissed({}).isEmpty());
        QVERIFY(!queries.questionsPerDay({}).isEmpty());
        QVERIFY2(!queries.lastError().failed(), qPrintable(queries.lastError().english()));
        // Which computer sent what, and from where.
        QCOMPARE(rows(db, QStringLiteral("SELECT computer, count(*), min(local_id), max(local_id),"
                                         " min(sent_from) FROM tests GROUP BY computer ORDER BY computer")),
                 (QStringList {computerA + QStringLiteral("|4|1|4|127.0.0.1"),
                               computerB + QStringLiteral("|3|1|3|127.0.0.1")}));
        // Each of the 18 answers joins a test of its own computer, so the two computers' equal
        // local ids are not mixed up.
        QCOMPARE(rows(db, QStringLiteral("SELECT count(*) FROM submissions s JOIN tests t ON t.id = s.test_id"
                                         " WHERE s.computer = t.computer")),
                 QStringList {QStringLiteral("18")});
    }

    const QString csv = records.filePath(QStringLiteral("class.csv"));
    QString messages;
    QTextStream err(&messages);
    // The export returns 0 and writes one line per answer after the header. The final newline
    // leaves an empty last element after the split, hence 1 + 18 + 1.
    QCOMPARE(server::exportClassCsvCommand(service, csv, err), 0);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 18 + 1); // the header, the answers, the last line's end
    QVERIFY(lines.at(1).contains("sara") || lines.at(1).contains("omar"));

    // The copy the program opens the class window and the class report on.
    const QString copy = records.filePath(QStringLiteral("class.sqlite"));
    const server::ClassCopy copied = server::copyClassRecord(service, copy);
    QVERIFY2(copied.ok, qPrintable(copied.message));
    QCOMPARE(copied.submissions, 18);
    QCOMPARE(record::openForReading(copy).error.problem, record::Problem::None);

    // A password file others may read is not used (libpq's rule).
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The same call fails once the password file can be read by group and others.
    QVERIFY(!server::openClassRecord(service, &error));
    QVERIFY2(error.contains(QLatin1String("no password supplied")), qPrintable(error));
}

void TestClassServer::configuredSenderStartsFromTheSettings()
{
    const QString service = database("configured");
    const QSqlDatabase db = admin(QStringLiteral("configured"));
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("xdg"))));
    // The settings go in the system-wide XDG config directory, the school's settings.
    const QString settings = home.filePath(QStringLiteral("xdg/column-arithmetic-quiz/settings.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    // Truncates, so each write replaces the whole settings file.
    const auto writeSettings = [&settings](const QByteArray &text) {
        QFile file(settings);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };

    QVERIFY(writeSettings("[record]\nenabled=true\n"));
    // A record turned on but no server gives no sender.
    QVERIFY(!server::startConfiguredClassSender());
    QVERIFY(writeSettings("[record]\nenabled=false\n[server]\nservice=" + service.toUtf8() + "\n"));
    // A server with the record turned off gives no sender either.
    QVERIFY(!server::startConfiguredClassSender());

    // No [record] section here, and the sender starts.
    QVERIFY(writeSettings("[server]\nservice=" + service.toUtf8() + "\nservice_file="
                          + QFile::encodeName(systemServices) + "\n"));
    // One test of 2 answers, the count the server must reach.
    QVERIFY(playTests(record::defaultRecordPath(), computerB, pupilB, 1, 2));
    std::unique_ptr<server::ClassSender> sender = server::startConfiguredClassSender();
    QVERIFY(sender);
    QCOMPARE(sender->service(), service);
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 2, 20000);
    QVERIFY(sender->finish(endsInTime));
    // The XDG config directory is unset again for later tests.
    qunsetenv("XDG_CONFIG_DIRS");
}

void TestClassServer::endOfATestIsSentAtOnce()
{
    const QString service = database("atonce");
    const QSqlDatabase db = admin(QStringLiteral("atonce"));
    QTemporaryDir records;
    ProgressRecordOptions recordOptions;
    recordOptions.path = records.filePath(QStringLiteral("record.sqlite"));
    recordOptions.identity = pupilA;
    ProgressRecord record(recordOptions);
    // Told, not looking: the record is looked at only as the sender starts,
    // and when the record says a test's end is committed, as the program wires them.
    server::ClassSenderOptions options = quickOptions(service, recordOptions.path);
    // With a look only once an hour, the one look after the start is the one that testEndKept
    // triggers.
    options.lookEvery = std::chrono::hours(1);
    server::ClassSender sender(options);
    // The record is the connection's context, so the lambda is disconnected when the record is
    // destroyed.
    QObject::connect(&record, &ProgressRecord::testEndKept, &record, [&sender] { sender.notifyTestEnded(); });
    // The test drives the record through the TestRecorder interface, as the board does.
    TestRecorder &board = record;

    board.testStarted(recordfixtures::startOf(quiz::Operation::Addition, 2, std::nullopt, 1, std::nullopt));
    board.answerJudged(recordfixtures::answerOf(1, 12, 30, quiz::Operation::Addition, QStringLiteral("42"), 42,
                                                true));
    board.testEnded(recordfixtures::endOf(TestEnd::FullScore, 1, 1));
    // One full-score test of one answer arrives within 10 s, and its end reason is written as
    // "full-score".
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 1, 10000);
    QCOMPARE(rows(db, QStringLiteral("SELECT end_reason, score FROM quiz.tests")),
             QStringList {QStringLiteral("full-score|1")});
    QVERIFY(record.finish(10s));
    QVERIFY(sender.finish(endsInTime));
}

void TestClassServer::tlsAsTheServiceAsks_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("refusal");
    // db is "lab-tls". db.mid(4) below drops the four-character prefix to give the database name
    // "tls".
    const QString db = database("tls");
    // A certificate authority the server's certificate does not come from.
    const QString otherCa = m_files.filePath(QStringLiteral("other-ca.crt"));
    QProcess openssl;
    // A fresh self-signed certificate authority, which did not sign the server's certificate.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=another CA"), QStringLiteral("-keyout"),
                   m_files.filePath(QStringLiteral("other-ca.key")), QStringLiteral("-out"), otherCa});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    // Appends a service on the same database with extra connection parameters and returns its
    // name. The file is written once, after all rows.
    const auto variant = [this, &db](const QString &name, const QStringList &more) {
        m_services << Service {name, QStringLiteral("127.0.0.1"), m_cluster->port(), db.mid(4), pupilRole,
                               pupilPassword, more};
        return name;
    };
    // No sslmode in the service, so libpq's default applies; with the cluster's TLS on, the
    // connection must be encrypted.
    QTest::newRow("libpq's default: TLS when the server offers it") << db << QString();
    QTest::newRow("verify-full with the school's CA")
        << variant(QStringLiteral("lab-tls-verified"),
                   {QStringLiteral("sslmode=verify-full"), QStringLiteral("sslrootcert=") + m_cluster->caCertificate()})
        << QString();
    QTest::newRow("verify-full with another CA")
        << variant(QStringLiteral("lab-tls-other-ca"),
                   {QStringLiteral("sslmode=verify-full"), QStringLiteral("sslrootcert=") + otherCa})
        << "certificate verify failed";
    writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services);
}

void TestClassServer::tlsAsTheServiceAsks()
{
    QFETCH(QString, service);
    QFETCH(QString, refusal);
    // For a refusal, the error must contain the expected text. Otherwise the connection must show
    // no error, and pg_stat_ssl must show its own backend as encrypted. The connection is closed
    // before any check.
    server::ServerConnection connection = server::connectToServer(service, QStringLiteral("tls"));
    const QString error = connection.error;
    const QVariant encrypted = connection.ok()
                                   ? scalar(connection.db, QStringLiteral("SELECT ssl FROM pg_stat_ssl"
                                                                          " WHERE pid = pg_backend_pid()"))
                                   : QVariant();
    server::disconnectFromServer(connection, QStringLiteral("tls"));
    if (!refusal.isEmpty()) {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(encrypted.toBool(), true);
}

void TestClassServer::slowServerNeverHoldsTheEnd()
{
    const QString service = database("slow");
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 2, 2));
    // Another session holds the table: the sender's insert waits on the server.
    QSqlDatabase holder = m_cluster->adminConnection(QStringLiteral("slow"), QStringLiteral("holder"));
    QVERIFY(holder.isOpen());
    QSqlQuery hold(holder);
    QVERIFY(hold.exec(QStringLiteral("BEGIN")));
    // The exclusive lock, held inside an open transaction, blocks every insert into quiz.tests
    // until the ROLLBACK.
    QVERIFY(hold.exec(QStringLiteral("LOCK TABLE quiz.tests IN ACCESS EXCLUSIVE MODE")));

    server::ClassSenderOptions options = quickOptions(service, record);
    // The server's own statement bound of 4 s ends the first wait.
    options.bounds.statement = 4s;
    {
        server::ClassSender sender(options);
        // Asked outside the holder's transaction, which sees one snapshot of the activity.
        QTRY_VERIFY_WITH_TIMEOUT(senderWaitsOnALock(admin(QStringLiteral("slow"))), 20000);
        // The server gives up on the statement after its own bound.
        QTRY_VERIFY_WITH_TIMEOUT(sender.lastError().contains(QLatin1String("statement timeout")), 15000);
        // Waiting again, it is cut off by the end of the program, within its bound.
        QTRY_VERIFY_WITH_TIMEOUT(senderWaitsOnALock(admin(QStringLiteral("slow"))), 20000);
        QElapsedTimer clock;
        clock.start();
        // finish must return true within its 500 ms (600 ms measured) while the insert is still
        // waiting on the lock.
        QVERIFY(sender.finish(500ms));
        QVERIFY2(clock.elapsed() < 600, qPrintable(QString::number(clock.elapsed())));
    }
    // The lock is released, then every handle on the holder connection is dropped before
    // removeDatabase, so the name is no longer in use.
    hold.exec(QStringLiteral("ROLLBACK"));
    hold = QSqlQuery();
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));

    // With the lock gone, the same options send the 2 tests' 4 answers.
    server::ClassSender nextRun(options);
    const QSqlDatabase db = admin(QStringLiteral("slow"));
    QTRY_COMPARE_WITH_TIMEOUT(count(db, QStringLiteral("submissions")), 4, 20000);
    QVERIFY(nextRun.finish(endsInTime));
}

void TestClassServer::silentServerNeverHoldsTheEnd()
{
    // Something on the server's address that accepts and never says a word.
    QTcpServer silent;
    // Listening without ever taking a connection: the TCP handshake completes, and no byte is ever
    // sent back.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    m_services << Service {QStringLiteral("lab-silent"), QStringLiteral("127.0.0.1"), silent.serverPort(),
                           QStringLiteral("quiz"), pupilRole, pupilPassword};
    writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services);
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 1, 2));

    // The end of the program: finish() keeps to its bound, and the sender
    // left waiting is left behind, not destroyed.
    {
        auto sender = std::make_unique<server::ClassSender>(quickOptions(QStringLiteral("lab-silent"), record));
        // 300 ms puts the sender inside its connection attempt.
        QTest::qWait(300);
        // While it waits, the board's calls still return at once.
        QElapsedTimer clock;
        clock.start();
        sender->notifyTestEnded();
        QVERIFY(sender->lastError().isEmpty());
        QCOMPARE(sender->counts().testsSent, 0u);
        QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        // finish reports false because the sender has not ended, and the destructor returns as
        // well; both together take under 700 ms.
        QVERIFY(!sender->finish(500ms));
        sender.reset();
        QVERIFY2(clock.elapsed() < 700, qPrintable(QString::number(clock.elapsed())));
    }
    // A sender left running: libpq's connect_timeout ends the wait.
    server::ClassSender sender(quickOptions(QStringLiteral("lab-silent"), record));
    QElapsedTimer clock;
    clock.start();
    // The connect bound from quickOptions is 3 s. The error must come within 4.5 s and name
    // libpq's timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!sender.lastError().isEmpty(), 10000);
    QVERIFY2(sender.lastError().contains(QLatin1String("timeout expired")), qPrintable(sender.lastError()));
    QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(sender.finish(5s));
    QCOMPARE(sentMarks(record, QStringLiteral("tests")), 0);
}

void TestClassServer::computersProveWhoTheyAre()
{
    const QString db = QStringLiteral("certified");
    database("certified");
    // Each computer gets a role of its own. The services cert-a and cert-b connect as lab-pc-a and
    // lab-pc-b.
    QVERIFY(m_cluster->addComputer(QStringLiteral("lab-pc-a")));
    QVERIFY(m_cluster->addComputer(QStringLiteral("lab-pc-b")));
    m_services << computerService(*m_cluster, QStringLiteral("cert-a"), db, QStringLiteral("lab-pc-a"))
               << computerService(*m_cluster, QStringLiteral("cert-b"), db, QStringLiteral("lab-pc-b"));
    QVERIFY(writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services));
    const QSqlDatabase server = admin(db);
    QTemporaryDir records;
    const QString recordA = records.filePath(QStringLiteral("a.sqlite"));
    QVERIFY(playTests(recordA, computerA, pupilA, 2, 3));
    {
        server::ClassSender a(quickOptions(QStringLiteral("cert-a"), recordA));
        // A's 2 tests of 3 answers, all stamped with A's role and certified.
        QTRY_COMPARE_WITH_TIMEOUT(a.counts().submissionsSent, 6u, 20000);
    }
    // Every row carries the role of the certificate it came with.
    QCOMPARE(rows(server, QStringLiteral("SELECT DISTINCT sent_by, certified FROM quiz.tests")),
             QStringList {QStringLiteral("lab-pc-a|true")});
    QCOMPARE(rows(server, QStringLiteral("SELECT DISTINCT sent_by, certified FROM quiz.submissions")),
             QStringList {QStringLiteral("lab-pc-a|true")});

    server::ServerConnection a = server::connectToServer(QStringLiteral("cert-a"), QStringLiteral("session-a"));
    QVERIFY2(a.ok(), qPrintable(a.error));
    // The marker in the query text is what the LIKE check below would find if B could read A's
    // statements.
    QVERIFY(QSqlQuery(a.db).exec(QStringLiteral("SELECT quiz.quiz_schema_version() /* computer A speaking */")));
    server::ServerConnection b = server::connectToServer(QStringLiteral("cert-b"), QStringLiteral("session-b"));
    QVERIFY2(b.ok(), qPrintable(b.error));
    // B claims A's id with A's next row ids: refused, nothing stored.
    QCOMPARE(outcomeOf(b.db, "add_tests", computerA,
                       offered(aTestRow, {{QStringLiteral("local_id"), QStringLiteral("3")},
                                          {QStringLiteral("score"), QStringLiteral("0")}})),
             QStringLiteral("not-yours"));
    // Still A's 2 tests, so B's offer under A's id stored nothing.
    QCOMPARE(count(server, QStringLiteral("tests")), 2);
    // B sees that A is connected, never what A says.
    QCOMPARE(scalar(b.db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'lab-pc-a'")).toInt(), 1);
    // PostgreSQL hides other roles' query text in pg_stat_activity, so B counts A's session but
    // not what A runs.
    QCOMPARE(scalar(b.db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'lab-pc-a'"
                                         " AND query LIKE '%computer A%'"))
                 .toInt(),
             0);
    // B may change its own role, which is B's alone, and no other.
    {
        QSqlQuery query(b.db);
        // B may set a default or a password on its own role, but not on A's role or on the pupils'
        // group role.
        QVERIFY2(query.exec(QStringLiteral("ALTER ROLE CURRENT_USER SET default_transaction_read_only = on")),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD 'nobody else gets in'")));
        QVERIFY(!query.exec(QStringLiteral("ALTER ROLE \"lab-pc-a\" SET default_transaction_read_only = on")));
        QVERIFY(!query.exec(QStringLiteral("ALTER ROLE quiz_pupils SET default_transaction_read_only = on")));
    }
    server::disconnectFromServer(a, QStringLiteral("session-a"));
    server::disconnectFromServer(b, QStringLiteral("session-b"));

    // A's later tests arrive intact, each row as A's record has it.
    QVERIFY(playTests(recordA, computerA, pupilA, 2, 3));
    {
        server::ClassSender a(quickOptions(QStringLiteral("cert-a"), recordA));
        QTRY_COMPARE_WITH_TIMEOUT(a.counts().submissionsSent, 6u, 20000);
        QVERIFY(a.lastError().isEmpty());
    }
    // Both of A's plays are compared whole: 4 tests, none sent by any role but lab-pc-a.
    QCOMPARE(serverTests(server, computerA), localTests(recordA));
    QCOMPARE(serverSubmissions(server, computerA), localSubmissions(recordA));
    QCOMPARE(scalar(server, QStringLiteral("SELECT count(*) FROM quiz.tests WHERE sent_by <> 'lab-pc-a'")).toInt(), 0);

    // A computer withdrawn with the script signs in no more.
    QVERIFY(m_cluster->withdrawComputer(QStringLiteral("lab-pc-b")));
    server::ServerConnection withdrawn = server::connectToServer(QStringLiteral("cert-b"), QStringLiteral("gone"));
    QVERIFY(!withdrawn.ok());
    server::disconnectFromServer(withdrawn, QStringLiteral("gone"));
}

void TestClassServer::conflictsAreKeptAsideAndSaidOnce()
{
    const QString service = database("conflicts");
    const QSqlDatabase db = admin(QStringLiteral("conflicts"));
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 3, 2));
    {
        server::ClassSender sender(quickOptions(service, record));
        QTRY_COMPARE_WITH_TIMEOUT(sender.counts().submissionsSent, 6u, 20000);
    }
    // The record's test 1 now says something else than the server holds;
    // test 2 and an answer go again unchanged.
    {
        RawConnection raw(record);
        // Test 1 now has one point more than the server holds, test 2 is offered again unchanged,
        // and answer 3 goes again.
        QVERIFY(raw.exec(QStringLiteral("UPDATE tests SET score = score + 1, sent = 0 WHERE id = 1")));
        QVERIFY(raw.exec(QStringLiteral("UPDATE tests SET sent = 0 WHERE id = 2")));
        QVERIFY(raw.exec(QStringLiteral("UPDATE submissions SET sent = 0 WHERE id = 3")));
    }
    server::ClassSender sender(quickOptions(service, record));
    // One conflict (test 1), one test sent (test 2, equal to what the server holds) and one answer
    // sent again.
    QTRY_COMPARE_WITH_TIMEOUT(sender.counts().conflicts, 1u, 20000);
    QTRY_COMPARE(sender.counts().submissionsSent, 1u);
    QCOMPARE(sender.counts().testsSent, 1u);
    const QString said = sender.lastError();
    // The message counts one row not stored.
    QVERIFY2(said == server::message::rowsNotStored(service, 1, 0), qPrintable(said));
    // Given its final state: not offered again, said once.
    QTest::qWait(500);
    // Still one conflict after 500 ms, so test 1 was not offered again.
    QCOMPARE(sender.counts().conflicts, 1u);
    QCOMPARE(printedTimes(said), 1);
    QVERIFY(sender.finish(endsInTime));
    RawConnection raw(record);
    // Test 1 is marked sent with the outcome conflict, which keeps it from being offered again;
    // tests 2 and 3 carry no outcome.
    QCOMPARE(rows(raw.db(), QStringLiteral("SELECT id, sent, send_outcome FROM tests ORDER BY id")),
             (QStringList {QStringLiteral("1|1|conflict"), QStringLiteral("2|1|NULL"), QStringLiteral("3|1|NULL")}));
    // The server kept the first version, marked disputed, and the second aside.
    QCOMPARE(count(db, QStringLiteral("tests")), 3);
    QCOMPARE(count(db, QStringLiteral("submissions")), 6);
    QCOMPARE(rows(db, QStringLiteral("SELECT local_id FROM quiz.tests WHERE disputed")), QStringList {QStringLiteral("1")});
    // The conflict row keeps the offered score, one above the stored one, and the role that
    // offered it.
    QCOMPARE(rows(db, QStringLiteral("SELECT kind, local_id, (offered ->> 'score')::int - t.score, c.sent_by"
                                     " FROM quiz.conflicts c JOIN quiz.tests t USING (computer_uuid, local_id)")),
             QStringList {QStringLiteral("test|1|1|") + pupilRole});
}

void TestClassServer::rowsOutOfBoundsAreRefused_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("flagged");
    m_boundsService = database("bounds");
    // n copies of one character outside ASCII. A 200-character name that is stored therefore shows
    // the bound counts characters, not bytes.
    const auto text = [](int length) { return QString(length, QChar(0x0633)); };
    const auto key = [](const char *name) { return QString::fromLatin1(name); };
    // The unchanged row is stored without the clock flag.
    QTest::newRow("a test as the board makes it") << false << QJsonObject {} << "stored" << false;
    QTest::newRow("an infinite start") << false << QJsonObject {{key("started_at"), "infinity"}} << "refused" << false;
    QTest::newRow("an infinite end") << false << QJsonObject {{key("ended_at"), "-infinity"}} << "refused" << false;
    QTest::newRow("a name of 200") << false << QJsonObject {{key("full_name"), text(200)}} << "stored" << false;
    QTest::newRow("a name of 201") << false << QJsonObject {{key("full_name"), text(201)}} << "refused" << false;
    QTest::newRow("a login of 10,000") << false << QJsonObject {{key("login"), text(10000)}} << "refused" << false;
    QTest::newRow("a pupil's id of 64") << false << QJsonObject {{key("pupil_id"), text(64)}} << "stored" << false;
    QTest::newRow("a pupil's id of 65") << false << QJsonObject {{key("pupil_id"), text(65)}} << "refused" << false;
    QTest::newRow("an empty pupil's id") << false << QJsonObject {{key("pupil_id"), ""}} << "refused" << false;
    QTest::newRow("a pupil's name of 200")
        << false << QJsonObject {{key("pupil_id"), "p1"}, {key("pupil_name"), text(200)}} << "stored" << false;
    QTest::newRow("a pupil's name of 201")
        << false << QJsonObject {{key("pupil_id"), "p1"}, {key("pupil_name"), text(201)}} << "refused" << false;
    QTest::newRow("six digits") << false << QJsonObject {{key("digits1"), "6"}} << "refused" << false;
    // A score above the questions asked is stored; the server does not compare the two.
    QTest::newRow("a score above the questions asked")
        << false << QJsonObject {{key("questions_asked"), "3"}, {key("score"), "7"}} << "stored" << false;
    QTest::newRow("a score past the counter") << false << QJsonObject {{key("score"), "32768"}} << "refused" << false;
    QTest::newRow("not a time") << false << QJsonObject {{key("started_at"), "yesterday-ish"}} << "refused" << false;
    // Clocks far in the past or a year ahead are stored, but flagged clock_suspect.
    QTest::newRow("a clock in 1990")
        << false << QJsonObject {{key("started_at"), "1990-03-01T08:00:00Z"}, {key("ended_at"), "1990-03-01T08:10:00Z"}}
        << "stored" << true;
    QTest::newRow("a clock a year ahead")
        << false << QJsonObject {{key("started_at"), QDateTime::currentDateTimeUtc().addYears(1).toString(Qt::ISODate)}}
        << "stored" << true;
    QTest::newRow("an answer as the board makes it") << true << QJsonObject {} << "stored" << false;
    QTest::newRow("an answer typed of 64") << true << QJsonObject {{key("answer_text"), text(64)}} << "stored" << false;
    QTest::newRow("an answer typed of 65") << true << QJsonObject {{key("answer_text"), text(65)}} << "refused" << false;
    // An answer's value may be infinite, NaN or huge and is still stored, while endless seconds
    // are refused.
    QTest::newRow("an infinite value") << true << QJsonObject {{key("answer_value"), "Infinity"}} << "stored" << false;
    QTest::newRow("a value not a number") << true << QJsonObject {{key("answer_value"), "NaN"}} << "stored" << false;
    QTest::newRow("a huge value") << true << QJsonObject {{key("answer_value"), "1e300"}} << "stored" << false;
    QTest::newRow("a question above the count")
        << true << QJsonObject {{key("question_number"), "50"}} << "stored" << false;
    QTest::newRow("an operand of six digits") << true << QJsonObject {{key("num1"), "100000"}} << "refused" << false;
    QTest::newRow("endless seconds") << true << QJsonObject {{key("seconds"), "Infinity"}} << "refused" << false;
    QTest::newRow("judged at minus infinity")
        << true << QJsonObject {{key("judged_at"), "-infinity"}} << "refused" << false;
    // An answer whose test the server lacks gets an outcome of its own rather than "refused".
    QTest::newRow("the answer's test missing")
        << true << QJsonObject {{key("test_local_id"), "999"}} << "no-test" << false;
}

void TestClassServer::rowsOutOfBoundsAreRefused()
{
    QFETCH(bool, answer);
    QFETCH(QJsonObject, changes);
    QFETCH(QString, outcome);
    QFETCH(bool, flagged);
    // Each row's local_id is fresh (101, 102 and so on), because every row offers into the same
    // database as computer B. local_id 1 stays the answers' test.
    static int nextId = 100;
    const QString id = QString::number(++nextId);
    server::ServerConnection pupil = server::connectToServer(m_boundsService, QStringLiteral("bounds"));
    QVERIFY2(pupil.ok(), qPrintable(pupil.error));
    // The answers' test.
    const QString test = outcomeOf(pupil.db, "add_tests", computerB,
                                   offered(aTestRow, {{QStringLiteral("local_id"), QStringLiteral("1")}}));
    changes.insert(QStringLiteral("local_id"), id);
    const QString got = answer ? outcomeOf(pupil.db, "add_submissions", computerB, offered(anAnswerRow, changes))
                               : outcomeOf(pupil.db, "add_tests", computerB, offered(aTestRow, changes));
    server::disconnectFromServer(pupil, QStringLiteral("bounds"));
    // The answers' test is stored by the first row and reported as "same" by the later ones.
    QVERIFY2(test == QLatin1String("stored") || test == QLatin1String("same"), qPrintable(test));
    QCOMPARE(got, outcome);
    const QSqlDatabase db = admin(QStringLiteral("bounds"));
    const QString table = answer ? QStringLiteral("submissions") : QStringLiteral("tests");
    // A stored row gives exactly one clock_suspect value, the expected flag. A refused row leaves
    // no row with that local_id.
    const QStringList stored = rows(db, QStringLiteral("SELECT clock_suspect FROM quiz.%1 WHERE local_id = %2").arg(table, id));
    QCOMPARE(stored, outcome == QLatin1String("stored")
                         ? QStringList {flagged ? QStringLiteral("true") : QStringLiteral("false")}
                         : QStringList {});
}

void TestClassServer::migrationKeepsEveryRow()
{
    // A server of version 1: the schema file as it was, before version 2's step.
    QFile schema(QStringLiteral(QUIZ_SERVER_SCHEMA));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    QByteArray version1 = schema.readAll();
    // Version 1 is the schema file up to the line that includes the 1-to-2 migration.
    version1.truncate(version1.indexOf("\\ir server-migrate-1-to-2.sql"));
    QVERIFY(version1.contains("INSERT INTO quiz.about (schema_version) VALUES (1)"));
    QFile old(m_files.filePath(QStringLiteral("schema-1.sql")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(version1) == version1.size());
    old.close();
    QString output;
    QVERIFY(m_cluster->sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE migrated")));
    QVERIFY2(m_cluster->psql(QStringLiteral("migrated"), {QStringLiteral("-f"), old.fileName()}, &output),
             qPrintable(output));
    // What version 1's computers sent (as the shared role), and rows it let
    // in that no class view can show (an endless start, a 10,000-letter name).
    const QString v1Test = QStringLiteral(
        "INSERT INTO quiz.tests (computer_uuid, local_id, started_at, ended_at, end_reason, operation, digits1,"
        " question_count, questions_asked, score, login, full_name, host) VALUES ('%1', %2, %3,"
        " '2025-03-01T08:10:00Z', 'count', 'addition', 2, 10, 10, 7, 'sara', %4, 'lab-pc-1')");
    const QString v1Answer = QStringLiteral(
        "INSERT INTO quiz.submissions (computer_uuid, local_id, test_local_id, judged_at, question_number, num1,"
        " num2, operation, answer_text, answer_value, is_right, seconds, judgement) VALUES ('%1', %2, %3,"
        " '2025-03-01T08:01:00Z', 1, 12, 30, 'addition', '42', 'Infinity', 1, 4.5, 1)");
    // As the pupils' role: A's two tests and their answers, which version 1 took straight into its
    // tables. As the admin: B's two tests that version 2 would refuse (an endless start and a
    // 10,000-letter name), and an answer to the first of them.
    QVERIFY2(m_cluster->sql(QStringLiteral("migrated"),
                            QStringLiteral("SET SESSION AUTHORIZATION ") + pupilRole + QStringLiteral("; ")
                                + v1Test.arg(computerA).arg(1).arg(QStringLiteral("'2025-03-01T08:00:00Z'"), QStringLiteral("'Sara'"))
                                + QStringLiteral("; ")
                                + v1Test.arg(computerA).arg(2).arg(QStringLiteral("'2025-03-02T08:00:00Z'"), QStringLiteral("'Sara'"))
                                + QStringLiteral("; ") + v1Answer.arg(computerA).arg(1).arg(1) + QStringLiteral("; ")
                                + v1Answer.arg(computerA).arg(2).arg(2) + QStringLiteral("; RESET SESSION AUTHORIZATION; ")
                                + v1Test.arg(computerB).arg(1).arg(QStringLiteral("'infinity'"), QStringLiteral("'Omar'"))
                                + QStringLiteral("; ")
                                + v1Test.arg(computerB).arg(2).arg(QStringLiteral("'2025-03-01T09:00:00Z'"),
                                                                   QStringLiteral("repeat('x', 10000)"))
                                + QStringLiteral("; ") + v1Answer.arg(computerB).arg(1).arg(1),
                            &output),
             qPrintable(output));
    const QSqlDatabase db = admin(QStringLiteral("migrated"));
    const QString allTests = QStringLiteral("SELECT * FROM quiz.tests ORDER BY id");
    const QString allAnswers = QStringLiteral("SELECT * FROM quiz.submissions ORDER BY id");
    const QStringList testsBefore = rows(db, allTests);
    const QStringList answersBefore = rows(db, allAnswers);
    // A's 2 tests and B's 2.
    QCOMPARE(testsBefore.size(), 4);

    QVERIFY2(m_cluster->psql(QStringLiteral("migrated"), {QStringLiteral("-f"), QStringLiteral(QUIZ_SERVER_MIGRATION)},
                             &output),
             qPrintable(output));
    // After the migration the function reports 2 and 1.
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM quiz.quiz_schema_versions()")), QStringList {QStringLiteral("2|1")});
    // Every row as it was, the new columns after them.
    const auto firstColumns = [](const QStringList &all, qsizetype columns) {
        QStringList cut;
        for (const QString &row : all)
            cut << row.section(QLatin1Char('|'), 0, int(columns) - 1);
        return cut;
    };
    QCOMPARE(firstColumns(rows(db, allTests), 18), testsBefore);
    // None of the 4 earlier tests has a pupil.
    QCOMPARE(rows(db, QStringLiteral("SELECT count(*) FROM quiz.tests WHERE pupil_id IS NULL AND pupil_name IS NULL")),
             QStringList {QStringLiteral("4")});
    QCOMPARE(firstColumns(rows(db, allAnswers), 16), answersBefore);

    // Version 1's computers still send, through the same checks; version 2's too.
    QVERIFY2(m_cluster->sql(QStringLiteral("migrated"),
                            QStringLiteral("SET SESSION AUTHORIZATION ") + pupilRole + QStringLiteral("; ")
                                + v1Test.arg(computerA).arg(3).arg(QStringLiteral("'2025-03-03T08:00:00Z'"), QStringLiteral("'Sara'"))
                                + QStringLiteral(" ON CONFLICT DO NOTHING"),
                            &output),
             qPrintable(output));
    // Version 1's direct insert still goes through after the migration, stamped with the pupils'
    // role as sender.
    QCOMPARE(rows(db, QStringLiteral("SELECT sent_by FROM quiz.tests WHERE local_id = 3")), QStringList {pupilRole});

    // Version 3 adds the class list and keeps every row as it was.
    const QStringList testsAt2 = rows(db, allTests);
    const QStringList answersAt2 = rows(db, allAnswers);
    QVERIFY2(m_cluster->psql(QStringLiteral("migrated"),
                             {QStringLiteral("-f"), QStringLiteral(QUIZ_SERVER_MIGRATION_3)}, &output),
             qPrintable(output));
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM quiz.quiz_schema_versions()")), QStringList {QStringLiteral("3|1")});
    QCOMPARE(rows(db, allTests), testsAt2);
    QCOMPARE(rows(db, allAnswers), answersAt2);
    QCOMPARE(count(db, QStringLiteral("class_list")), 0);
    // A second run finds version 3 and changes nothing.
    QVERIFY(!m_cluster->psql(QStringLiteral("migrated"), {QStringLiteral("-f"), QStringLiteral(QUIZ_SERVER_MIGRATION_3)},
                             &output));
    QVERIFY2(output.contains(QLatin1String("not 2")), qPrintable(output));
    m_services << Service {QStringLiteral("lab-migrated"), QStringLiteral("127.0.0.1"), m_cluster->port(),
                           QStringLiteral("migrated"), pupilRole, pupilPassword}
               << Service {QStringLiteral("teacher-migrated"), QStringLiteral("127.0.0.1"), m_cluster->port(),
                           QStringLiteral("migrated"), teacherRole, teacherPassword};
    QVERIFY(writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services));
    const QString computerC = QStringLiteral("a1b2c3d4-0000-4000-8000-00000000000c");
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("c.sqlite"));
    // Computer C's 2 tests of 2 answers go through the version 2 sender.
    QVERIFY(playTests(record, computerC, pupilB, 2, 2));
    {
        server::ClassSender sender(quickOptions(QStringLiteral("lab-migrated"), record));
        QTRY_COMPARE_WITH_TIMEOUT(sender.counts().submissionsSent, 4u, 20000);
    }
    // The 4 version 1 rows, the one inserted after the migration, and C's 2.
    QCOMPARE(count(db, QStringLiteral("tests")), 4 + 1 + 2);
    // Once every computer runs version 2, the shared role goes.
    QVERIFY(m_cluster->sql(QStringLiteral("migrated"), QStringLiteral("REVOKE quiz_pupils_v1 FROM ") + pupilRole));

    // The teacher's copy shows what it can and says how much it left out:
    // two tests and the answer of one of them.
    const QString copyPath = records.filePath(QStringLiteral("class.sqlite"));
    // The copy leaves out B's two tests and the answer to the first of them, 3 rows: 7 tests less
    // 2 and 7 answers less 1.
    const server::ClassCopy copy = server::copyClassRecord(QStringLiteral("teacher-migrated"), copyPath);
    QVERIFY2(copy.ok, qPrintable(copy.message));
    QCOMPARE(copy.tests, 5);
    QCOMPARE(copy.submissions, 2 + 4);
    QCOMPARE(copy.leftOut, 3);
    QCOMPARE(copy.message, server::message::rowsLeftOut(QStringLiteral("teacher-migrated"), 3));
    RawConnection raw(copyPath);
    // Rows from before the migration have no sender, the later ones carry the pupils' role, and
    // none is certified.
    QCOMPARE(rows(raw.db(), QStringLiteral("SELECT DISTINCT coalesce(sent_by, '-'), certified FROM tests ORDER BY 1")),
             (QStringList {QStringLiteral("-|0"), QStringLiteral("lab_pupil|0")}));
}

void TestClassServer::pupilsOfASharedAccountArrive()
{
    const QString service = database("shared");
    m_services << Service {QStringLiteral("teacher-shared"), QStringLiteral("127.0.0.1"), m_cluster->port(),
                           QStringLiteral("shared"), teacherRole, teacherPassword};
    QVERIFY(writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services));
    // One account of the lab, two pupils chosen at the start (one from the
    // class list, one made on this computer), then the account on its own.
    const record::Identity lab {QStringLiteral("lab"), QStringLiteral("Lab"), QStringLiteral("lab-pc-3")};
    const QString layla = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f60");
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("shared.sqlite"));
    // 2 tests for the class-list pupil, 1 for a pupil made on this computer and 1 with no pupil
    // chosen, 2 answers each: 4 tests and 8 answers.
    QVERIFY(playTests(record, computerA, lab, 2, 2, {layla, QStringLiteral("ليلى")}));
    QVERIFY(playTests(record, computerA, lab, 1, 2, {QStringLiteral("here-7"), QStringLiteral("يوسف")}));
    QVERIFY(playTests(record, computerA, lab, 1, 2));
    {
        server::ClassSender sender(quickOptions(service, record));
        QTRY_COMPARE_WITH_TIMEOUT(sender.counts().submissionsSent, 8u, 20000);
    }
    const QSqlDatabase db = admin(QStringLiteral("shared"));
    // The expected pupil of each test in local_id order, with "-" where none was chosen.
    const QStringList sent {layla + QStringLiteral("|ليلى"), layla + QStringLiteral("|ليلى"),
                            QStringLiteral("here-7|يوسف"), QStringLiteral("-|-")};
    QCOMPARE(rows(db, QStringLiteral("SELECT coalesce(pupil_id, '-'), coalesce(pupil_name, '-') FROM quiz.tests"
                                     " ORDER BY local_id")),
             sent);

    // The same test again is the same; with another pupil, a conflict.
    server::ServerConnection pupil = server::connectToServer(service, QStringLiteral("shared-pupil"));
    QVERIFY2(pupil.ok(), qPrintable(pupil.error));
    const QJsonObject laylas {{QStringLiteral("local_id"), QStringLiteral("1")},
                              {QStringLiteral("pupil_id"), layla},
                              {QStringLiteral("pupil_name"), QStringLiteral("ليلى")}};
    // Computer B offers its test 1 with the class-list pupil: "stored", then "same" when it is
    // equal, and "conflict" when the same local_id comes with another pupil.
    QCOMPARE(outcomeOf(pupil.db, "add_tests", computerB, offered(aTestRow, laylas)), QStringLiteral("stored"));
    QCOMPARE(outcomeOf(pupil.db, "add_tests", computerB, offered(aTestRow, laylas)), QStringLiteral("same"));
    QCOMPARE(outcomeOf(pupil.db, "add_tests", computerB,
                       offered(aTestRow, {{QStringLiteral("local_id"), QStringLiteral("1")},
                                          {QStringLiteral("pupil_id"), QStringLiteral("here-7")},
                                          {QStringLiteral("pupil_name"), QStringLiteral("يوسف")}})),
             QStringLiteral("conflict"));
    server::disconnectFromServer(pupil, QStringLiteral("shared-pupil"));

    // The teacher's copy: the account's tests apart by pupil.
    const QString copyPath = records.filePath(QStringLiteral("class.sqlite"));
    const server::ClassCopy copy = server::copyClassRecord(QStringLiteral("teacher-shared"), copyPath);
    QVERIFY2(copy.ok, qPrintable(copy.message));
    // A's 4 tests and B's 1.
    QCOMPARE(copy.tests, 5);
    RawConnection raw(copyPath);
    QCOMPARE(rows(raw.db(), QStringLiteral("SELECT coalesce(pupil_id, '-'), coalesce(pupil_name, '-') FROM tests"
                                           " WHERE computer = '%1' ORDER BY local_id").arg(computerA)),
             sent);
    const record::RecordQueries queries(raw.db());
    QStringList pupils;
    // The copy's pupil list shows each pupil of the account apart, with the id in place of a
    // login, plus the account itself for the test with no pupil.
    for (const record::Pupil &each : queries.pupils({}))
        pupils << each.login + QLatin1Char('|') + each.name;
    QCOMPARE(pupils, (QStringList {layla + QStringLiteral("|ليلى"), QStringLiteral("here-7|يوسف"),
                                   QStringLiteral("lab|Lab")}));
    record::Filter onePupil;
    onePupil.login = layla;
    QSqlQuery tests = queries.tests(onePupil);
    int laylasTests = 0;
    while (tests.next())
        ++laylasTests;
    // Two of the tests from A and one from B.
    QCOMPARE(laylasTests, 2 + 1);
}

void TestClassServer::frozenBackendIsCutOff()
{
    // A sender whose insert waits on a lock, its backend then stopped, as a
    // hung server would be: the server's own statement limit never comes.
    QTemporaryDir records;
    QList<int> stopped;
    // Each call makes a database, locks quiz.tests from a holder and starts the sender. It then
    // finds the sender's waiting backend by the same query senderWaitsOnALock uses, stops it with
    // SIGSTOP, and releases the lock. The stopped backend never answers, so only the sender's own
    // limits can end the wait.
    const auto frozenSend = [&](const char *name, const server::ClassSenderOptions &base,
                                std::unique_ptr<server::ClassSender> &sender) {
        const QString service = database(name);
        const QSqlDatabase db = admin(QLatin1String(name));
        const QString record = records.filePath(QLatin1String(name));
        QVERIFY(playTests(record, computerA, pupilA, 2, 2));
        const QString holderName = QStringLiteral("holder-") + QLatin1String(name);
        {
            QSqlDatabase holder = m_cluster->adminConnection(QLatin1String(name), holderName);
            QSqlQuery hold(holder);
            QVERIFY(hold.exec(QStringLiteral("BEGIN")));
            QVERIFY(hold.exec(QStringLiteral("LOCK TABLE quiz.tests IN ACCESS EXCLUSIVE MODE")));
            server::ClassSenderOptions options = base;
            options.service = service;
            options.recordPath = record;
            sender = std::make_unique<server::ClassSender>(options);
            QTRY_VERIFY_WITH_TIMEOUT(senderWaitsOnALock(db), 20000);
            const int backend = scalar(db, QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name ="
                                                          " 'column-arithmetic-quiz' AND wait_event_type = 'Lock'"
                                                          " AND datname = current_database()"))
                                    .toInt();
            QVERIFY(backend > 0);
            QCOMPARE(::kill(backend, SIGSTOP), 0);
            stopped << backend;
            hold.exec(QStringLiteral("ROLLBACK"));
        }
        // After the scope closes, the holder's handles are gone, so the name can be removed.
        QSqlDatabase::removeDatabase(holderName);
    };
    server::ClassSenderOptions options = quickOptions(QString(), QString());
    // Retries an hour apart keep each sender to one attempt.
    options.firstRetry = options.lastRetry = std::chrono::hours(1);

    // The sender's own limit on a statement.
    options.statementLimit = 2s;
    std::unique_ptr<server::ClassSender> sender;
    QElapsedTimer clock;
    clock.start();
    frozenSend("frozen", options, sender);
    // The 2 s limit must end the wait with "no answer within", less than 4 s after the send began.
    QTRY_VERIFY2_WITH_TIMEOUT(sender->lastError().contains(QLatin1String("no answer within")),
                              qPrintable(sender->lastError()), 6000);
    const qint64 cutOff = clock.elapsed();
    QVERIFY2(cutOff < 4000, qPrintable(QString::number(cutOff)));
    QCOMPARE(sender->counts().testsSent, 0u);
    sender.reset();

    // The program's end while a statement is frozen: within its bound.
    options.statementLimit = 35s;
    frozenSend("frozenatclose", options, sender);
    clock.restart();
    // The 35 s limit does not come into it: finish must return true within 700 ms (800 ms
    // measured).
    QVERIFY(sender->finish(700ms));
    const qint64 closing = clock.elapsed();
    QVERIFY2(closing < 800, qPrintable(QString::number(closing)));
    sender.reset();
    // Each stopped backend is resumed once both senders are gone.
    for (int backend : std::as_const(stopped))
        ::kill(backend, SIGCONT);
    qInfo("a frozen backend: cut off %lld ms after the send began (limit 2 s); the end waited %lld ms",
          static_cast<long long>(cutOff), static_cast<long long>(closing));
}

void TestClassServer::lastTestGoesAtTheClose()
{
    const QString service = database("close");
    const QSqlDatabase db = admin(QStringLiteral("close"));
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 1, 2));
    server::ClassSenderOptions options = quickOptions(service, record);
    // With looks an hour apart, only finish makes the sender look again after its start.
    options.lookEvery = std::chrono::hours(1);
    server::ClassSender sender(options);
    QTRY_COMPARE_WITH_TIMEOUT(sender.counts().submissionsSent, 2u, 20000);
    // The lesson's last test ends as the window closes: nobody tells the
    // sender; the program's end does.
    QVERIFY(playTests(record, computerA, pupilA, 1, 3));
    QElapsedTimer clock;
    clock.start();
    // finish sends the new test and its 3 answers and still returns within 700 ms. The server then
    // holds 2 tests and 2 + 3 answers.
    QVERIFY(sender.finish(700ms));
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 700, qPrintable(QString::number(took)));
    QCOMPARE(count(db, QStringLiteral("tests")), 2);
    QCOMPARE(count(db, QStringLiteral("submissions")), 5);
    QCOMPARE(serverSubmissions(db, computerA), localSubmissions(record));
    qInfo("the last test sent at the close in %lld ms", static_cast<long long>(took));
}

void TestClassServer::onlyTheSchoolsSettingsSend()
{
    const QString service = database("pinned");
    database("decoy");
    const QSqlDatabase pinned = admin(QStringLiteral("pinned"));
    const QSqlDatabase decoy = admin(QStringLiteral("decoy"));
    // The pupil's own service file names the same service elsewhere, and
    // the pupil's environment asks for settings libpq would otherwise take.
    const QString own = m_files.filePath(QStringLiteral("pupils-redirect.conf"));
    // The pupil's own file defines the same service name but points it at the decoy database.
    QVERIFY(writeServiceFile(own, {Service {service, QStringLiteral("127.0.0.1"), m_cluster->port(),
                                            QStringLiteral("decoy"), pupilRole, pupilPassword}}));
    qputenv("PGSERVICEFILE", QFile::encodeName(own));
    const QList<QByteArray> environment {"PGSSLMODE", "PGSSLROOTCERT", "PGOPTIONS", "PGDATABASE", "PGSERVICE"};
    qputenv("PGSSLMODE", "verify-full");
    qputenv("PGSSLROOTCERT", "/nonexistent/root.crt");
    qputenv("PGOPTIONS", "-c default_transaction_read_only=on");
    qputenv("PGDATABASE", "decoy");
    qputenv("PGSERVICE", QFile::encodeName(service));
    // libpq's usual order would go to the decoy.
    {
        // connectToServer follows libpq's usual order, so the environment's verify-full with a
        // missing root certificate makes it fail, which shows these settings are in force.
        server::ServerConnection usual = server::connectToServer(service, QStringLiteral("usual"));
        const QString error = usual.error;
        server::disconnectFromServer(usual, QStringLiteral("usual"));
        QVERIFY2(error.contains(QLatin1String("root.crt")), qPrintable(error));
    }
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(playTests(record, computerA, pupilA, 2, 2));
    {
        // The sender reads only the system file named in its options and ignores these settings.
        // All 4 answers reach the pinned database, and the decoy gets nothing.
        server::ClassSender sender(quickOptions(service, record));
        QTRY_COMPARE_WITH_TIMEOUT(sender.counts().submissionsSent, 4u, 20000);
        QVERIFY(sender.lastError().isEmpty());
    }
    // Cleared before the counts so that later tests start without them; init resets PGSERVICEFILE.
    for (const QByteArray &name : environment)
        qunsetenv(name.constData());
    QCOMPARE(count(pinned, QStringLiteral("submissions")), 4);
    QCOMPARE(count(decoy, QStringLiteral("tests")), 0);
    // A service the school's file does not define is not looked for elsewhere.
    const QString unsent = records.filePath(QStringLiteral("unsent.sqlite"));
    QVERIFY(playTests(unsent, computerB, pupilB, 1, 1));
    server::ClassSender elsewhere(quickOptions(QStringLiteral("only-in-the-pupils-file"), unsent));
    QTRY_VERIFY_WITH_TIMEOUT(!elsewhere.lastError().isEmpty(), 10000);
    // The error names the system file, the only one searched.
    QVERIFY2(elsewhere.lastError().contains(QLatin1String("not found in ") + systemServices),
             qPrintable(elsewhere.lastError()));
}

void TestClassServer::teacherCommandLine_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // Port 1, where nothing listens, so the connection is refused.
    m_services << Service {QStringLiteral("teacher-unreachable"), QStringLiteral("127.0.0.1"), 1,
                           QStringLiteral("quiz"), teacherRole, teacherPassword};
    writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services);
    // An empty or malformed name fails with status 2 before any connection is made. An unknown
    // service or an unreachable server gives status 1.
    QTest::newRow("an empty name") << QString() << 2 << "--server needs a service name";
    QTest::newRow("a malformed name") << "quiz host=elsewhere" << 2 << "--server needs a service name";
    QTest::newRow("an unknown service") << "nowhere" << 1 << "definition of service \"nowhere\" not found";
    QTest::newRow("an unreachable server") << "teacher-unreachable" << 1 << "Connection refused";
}

void TestClassServer::teacherCommandLine()
{
    QFETCH(QString, service);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir out;
    // Both export options run the program with the same service. Each must exit with the expected
    // status, say why on stderr, and leave no output file.
    for (const char *option : {"--export-csv", "--export-pdf"}) {
        const QString file = out.filePath(QStringLiteral("class.out"));
        QProcess program;
        program.start(QStringLiteral(QUIZ_PROGRAM), {QLatin1String(option), file, QStringLiteral("--server"), service});
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitCode(), status);
        QVERIFY2(err.contains(said), qPrintable(err));
        // The teacher's words: nothing of what the lab computers would send.
        QVERIFY2(!err.contains(QStringLiteral("سيُرسَل")) && !err.contains(QStringLiteral("لن يُرسَل")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(file));
    }
}

// The teacher's list goes to the server through the program's own import:
// checked whole, each pupil keeping their id by class and name when the list
// is given again; the pupils' role gets it through the function alone.
void TestClassServer::teacherPutsTheClassList()
{
    const QString pupils = database("listed");
    m_services << Service {QStringLiteral("teacher-listed"), QStringLiteral("127.0.0.1"), m_cluster->port(),
                           QStringLiteral("listed"), teacherRole, teacherPassword};
    QVERIFY(writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services));
    QTemporaryDir here;
    // Writes the CSV and runs the program's import against teacher-listed, with QUIZ_PUPILS_FILE
    // pointing at a file in the temporary directory that is never written. It returns the exit
    // code, with stdout and stderr together in said.
    const auto import = [&here](const QByteArray &csv, QString *said) {
        const QString file = here.filePath(QStringLiteral("class.csv"));
        writeFile(file, csv);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUIZ_PUPILS_FILE"), here.filePath(QStringLiteral("none.csv")));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUIZ_PROGRAM),
                      {QStringLiteral("--import-pupils"), file, QStringLiteral("--server"), QStringLiteral("teacher-listed")});
        program.waitForFinished(60000);
        *said = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        return program.exitCode();
    };
    const QSqlDatabase db = admin(QStringLiteral("listed"));
    const QString byOrder = QStringLiteral("SELECT first_name, picture, class_label FROM quiz.class_list ORDER BY list_order");
    const QString idOf = QStringLiteral("SELECT pupil_id FROM quiz.class_list WHERE first_name = '%1'");
    QString said;
    // Two pupils, the second given no picture; the server's row for that pupil then has one.
    QCOMPARE(import("name,picture,class\nسارة,sun,أ\nعلي,,أ\n", &said), 0);
    QVERIFY2(said.contains(QStringLiteral("2 تلميذًا في قائمة الصف")), qPrintable(said));
    QCOMPARE(rows(db, byOrder), (QStringList {QStringLiteral("سارة|sun|أ"), QStringLiteral("علي|fish|أ")}));
    const QString sara = scalar(db, idOf.arg(QStringLiteral("سارة"))).toString();
    const QString ali = scalar(db, idOf.arg(QStringLiteral("علي"))).toString();
    // The ids made by the import must pass the program's own pupil-id check.
    QVERIFY(pupils::isPupilId(sara.toStdString()) && pupils::isPupilId(ali.toStdString()));

    // A file with a bad line changes nothing, and says which line.
    QCOMPARE(import("name,class\nمنى,أ\n,أ\n", &said), 1);
    QVERIFY2(said.contains(QStringLiteral("السطر 3: الاسم فارغ")), qPrintable(said));
    // Still the 2 rows from before.
    QCOMPARE(rows(db, byOrder).size(), 2);

    // Given again, with one pupil more and one gone: the others keep their ids.
    QCOMPARE(import("name,class\nمنى,أ\nسارة,أ\n", &said), 0);
    // The new pupil comes first, as in the file. The pupil given again keeps the id from the first
    // import and the picture, and the pupil left out of the file is gone.
    QCOMPARE(rows(db, byOrder), (QStringList {QStringLiteral("منى|fish|أ"), QStringLiteral("سارة|sun|أ")}));
    QCOMPARE(scalar(db, idOf.arg(QStringLiteral("سارة"))).toString(), sara);

    // What a lab computer may read of it: the list, through the function.
    server::ServerConnection pupil = server::connectToServer(pupils, QStringLiteral("listed-pupil"));
    QVERIFY2(pupil.ok(), qPrintable(pupil.error));
    // Through the function, the pupils' role gets both pupils in list order; read straight from
    // the table, the list is refused.
    const server::ServerClassList fetched = server::fetchClassList(pupil.db, nullptr, {});
    {
        QSqlQuery query(pupil.db);
        QVERIFY(!query.exec(QStringLiteral("SELECT * FROM quiz.class_list")));
        QCOMPARE(query.lastError().nativeErrorCode(), QStringLiteral("42501"));
    }
    server::disconnectFromServer(pupil, QStringLiteral("listed-pupil"));
    QVERIFY2(fetched.error.isEmpty(), qPrintable(fetched.error));
    QCOMPARE(fetched.pupils.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(fetched.pupils[1].id), sara);
    QCOMPARE(fetched.pupils[1].name, std::string("سارة"));
    QCOMPARE(fetched.pupils[1].classLabel, std::string("أ"));
}

// A lab computer copies the server's list, in the background as its sender
// starts, to the file the picker reads at the next start; whatever goes
// wrong leaves the picker the list it had.
void TestClassServer::classListReachesThePicker_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("copied");     // server::ClassListCopied
    QTest::addColumn<QByteArray>("shown"); // what the picker reads afterwards
    // What the computer's list holds before every row.
    const QByteArray before = keptList({saraRow, aliRow});
    // Makes the database and, when a statement is given, fills its class list. A failed insert is
    // only printed, so the row then fails at its check.
    const auto serving = [this](const char *name, const QString &statement) {
        const QString service = database(name);
        if (!statement.isEmpty() && !m_cluster->sql(QString::fromLatin1(name), statement))
            qWarning("the class list of %s not stored", name);
        return service;
    };
    const QByteArray after = keptList({monaRow, saraRow, aliRow});
    QTest::newRow("a new list") << serving("listnew", insertClassList(after))
                                << int(server::ClassListCopied::Written) << after;
    QTest::newRow("the same list") << serving("listsame", insertClassList(before))
                                   << int(server::ClassListCopied::Unchanged) << before;
    QTest::newRow("no list on the server") << serving("listnone", QString())
                                           << int(server::ClassListCopied::Unchanged) << before;
    // Two names a class may not share, which the table's own keys let by.
    QTest::newRow("a list the rules refuse")
        << serving("listbad", insertClassList(keptList({saraRow, aliRow, QStringLiteral(
                                                                  "5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f74,Sara,cat,"),
                                                        QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f75,sara,bird,")})))
        << int(server::ClassListCopied::Failed) << before;
    // Port 1, where nothing listens. It is added after all the databases, then written.
    m_services << Service {QStringLiteral("lab-unreachable"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("quiz"),
                           pupilRole, pupilPassword};
    writeServiceFile(m_files.filePath(QStringLiteral("etc/pg_service.conf")), m_services);
    QTest::newRow("the server unreachable") << "lab-unreachable" << int(server::ClassListCopied::Failed) << before;
}

void TestClassServer::classListReachesThePicker()
{
    QFETCH(QString, service);
    QFETCH(int, copied);
    QFETCH(QByteArray, shown);
    // A pupils' account: the computer's list it may not write, its own copy.
    QTemporaryDir computer;
    // The computer's list sits at QUIZ_PUPILS_FILE, and the test checks it is left unchanged; the
    // account's own copy goes under XDG_DATA_HOME.
    qputenv("QUIZ_PUPILS_FILE", QFile::encodeName(computer.filePath(QStringLiteral("var/pupils.csv"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(computer.filePath(QStringLiteral("home"))));
    const QByteArray before = keptList({saraRow, aliRow});
    QVERIFY(writeFile(pupilfiles::classListPath(), before));
    const server::ClassListFiles files {pupilfiles::classListToRead(), pupilfiles::serverCopyPath()};
    // Before any copy, the picker reads the computer's list.
    QCOMPARE(files.shown, pupilfiles::classListPath());

    server::ClassSenderOptions options = quickOptions(service, computer.filePath(QStringLiteral("no-record.sqlite")));
    options.classList = files;
    // A 2 s connect bound keeps the unreachable row short.
    options.bounds.connect = 2s;
    {
        server::ClassSender sender(options);
        // Waits until the background copy has an outcome.
        QTRY_VERIFY_WITH_TIMEOUT(sender.classListCopied() != server::ClassListCopied::NotYet, 20000);
        QCOMPARE(int(sender.classListCopied()), copied);
        // The last error is set only when the copy failed.
        QCOMPARE(sender.lastError().isEmpty(), copied != int(server::ClassListCopied::Failed));
    }
    // The computer's list is never changed, and a server copy exists only after Written. The path
    // the picker reads gives the expected list, and reading it and writing it back gives the same
    // bytes.
    QCOMPARE(fileBytes(pupilfiles::classListPath()), before);
    QCOMPARE(QFileInfo::exists(pupilfiles::serverCopyPath()), copied == int(server::ClassListCopied::Written));
    QCOMPARE(fileBytes(pupilfiles::classListToRead()), shown);
    QCOMPARE(QByteArray::fromStdString(pupils::writeClassList(pupilfiles::readKept(pupilfiles::classListToRead()))),
             shown);
    qunsetenv("QUIZ_PUPILS_FILE");
    qunsetenv("XDG_DATA_HOME");
}

// The program itself, on a computer whose school set a class server and
// shared accounts: the list arrives while the splash is still up.
void TestClassServer::programCopiesTheListAsItStarts()
{
    const QString service = database("liststart");
    const QByteArray list = keptList({monaRow, saraRow});
    // The class list on the server, which the program must copy as it starts.
    QVERIFY(m_cluster->sql(QStringLiteral("liststart"), insertClassList(list)));
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("xdg/column-arithmetic-quiz/settings.conf")),
                      "[pupils]\nshared=true\n[server]\nservice=" + service.toUtf8() + "\nservice_file="
                          + QFile::encodeName(systemServices) + "\n"));
    // Set both in the program's environment and in this process, so pupilfiles here resolves the
    // same paths the program uses.
    const QList<std::pair<const char *, QString>> settings {
        {"XDG_CONFIG_DIRS", home.filePath(QStringLiteral("xdg"))},
        {"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config"))},
        {"XDG_DATA_HOME", home.filePath(QStringLiteral("data"))},
        {"QUIZ_PUPILS_FILE", home.filePath(QStringLiteral("var/pupils.csv"))}};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : settings) {
        environment.insert(QLatin1String(name), value);
        qputenv(name, QFile::encodeName(value));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUIZ_PROGRAM), QStringList {});
    QVERIFY(program.waitForStarted());
    // The list must arrive while the program is still running.
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(pupilfiles::classListToRead()), list, 20000);
    QCOMPARE(program.state(), QProcess::Running); // the splash still waits for its click
    program.kill();
    program.waitForFinished();
    for (const auto &setting : settings)
        qunsetenv(setting.first);
}

QTEST_GUILESS_MAIN(TestClassServer)
#include "tst_class_server.moc"
