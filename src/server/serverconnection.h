#pragma once

// A connection to the class server, made the way libpq makes every
// connection: a service name, whose host, database, user, password and TLS
// settings an administrator keeps in pg_service.conf (the system's, in
// PGSYSCONFDIR, or the account's own ~/.pg_service.conf or PGSERVICEFILE),
// passwords not given there coming from ~/.pgpass. The program adds only the
// bounds on every wait, so that a server that is down or silent costs a
// bounded time on the thread that asked.
//
// The service is named in the system-wide settings file that the progress
// record reads (column-arithmetic-quiz/settings.conf):
//
//   [server]
//   service=quiz

#include <QSqlDatabase>
#include <QString>

#include <chrono>

namespace server {

// The version of the server's tables (src/server/schema.sql) this program
// sends to and reads; version 3 added the class list. A server says (current, oldest accepted) in
// quiz.quiz_schema_versions(); the program sends when its version lies in
// between, so that a server one version ahead still takes it.
inline constexpr int schemaVersion = 3;

// The service file a lab computer's sender reads, and no other: the one the
// system-wide settings name ([server] service_file=), or else libpq's
// system-wide file on Debian.
QString configuredServiceFile();
inline const char *const systemServiceFile = "/etc/postgresql-common/pg_service.conf";

// A service name as pg_service.conf writes it between brackets: letters,
// digits, '_', '-' and '.'; anything else could not pass through the
// driver's option string intact.
bool isValidServiceName(const QString &service);

// The bounds on every wait, and what the server sees of the program.
struct ConnectionBounds
{
    std::chrono::seconds connect {5};           // libpq's connect_timeout: reaching and signing in
    std::chrono::seconds statement {30};        // the server's statement_timeout for this session
    std::chrono::seconds keepaliveIdle {10};    // a silent connection is probed after this,
    std::chrono::seconds keepaliveInterval {5}; // every this,
    int keepaliveCount = 3;                     // and dropped after this many unanswered probes
    std::chrono::seconds unacknowledged {20};   // tcp_user_timeout: data the server never acknowledges
};

// The QPSQL connect options for `service`: QPSQL hands them to libpq as they
// are (';' becoming ' '), while a database name would be quoted as one and
// never read as a service.
QString connectOptions(const QString &service, const ConnectionBounds &bounds = {});

// An open, checked connection, or why there is none.
struct ServerConnection
{
    QSqlDatabase db;      // open, its tables of this program's version, when error is empty
    QString error;        // one Arabic sentence with what the server or libpq said
    bool versionMismatch = false;
    bool ok() const { return error.isEmpty(); }
};

// Connects to `service` under `connectionName` (a new QPSQL connection of
// the calling thread) and checks the version of its tables. On failure the
// connection is closed and removed again.
class StatementWatchdog;

// Who connects, and so where the service comes from and how problems are said.
struct ConnectAs
{
    // A lab computer's sender: the service is read from this file alone and
    // every libpq setting it does not name is given libpq's built-in
    // default, so that nothing of the pupil's account counts (no
    // ~/.pg_service.conf, no PG* variable, no ~/.pgpass, no key or
    // certificate in ~/.postgresql/). Empty: libpq's usual order (the
    // teacher's own service file first), as the teacher's command line has it.
    QString pinnedServiceFile;
    bool teacher = false;                   // the teacher's words for what goes wrong
    StatementWatchdog *watchdog = nullptr;  // bounds the version check as it bounds the sender's statements
    std::chrono::milliseconds statementLimit {35000};
};

ServerConnection connectToServer(const QString &service, const QString &connectionName,
                                 const ConnectionBounds &bounds = {}, const ConnectAs &as = {});

// The libpq options of `service` as `serviceFile` alone defines it, every
// other libpq setting at its built-in default, with the bounds; or why not.
struct PinnedOptions
{
    QString options;
    QString error;
};
PinnedOptions pinnedConnectOptions(const QString &serviceFile, const QString &service,
                                   const ConnectionBounds &bounds = {});

// Closes and removes a connection made by connectToServer.
void disconnectFromServer(ServerConnection &connection, const QString &connectionName);

// The sentences the program says about the class server, in Arabic. The
// detail (what libpq or the server said) follows in parentheses.
namespace message {
QString badServiceName(const QString &service);
// The teacher's command line: the class is read, nothing is sent.
QString teacherBadServiceName(const QString &service);
QString teacherCannotConnect(const QString &service, const QString &detail);
QString teacherNotOurTables(const QString &service, const QString &detail);
QString teacherOtherVersion(const QString &service, int found);
QString cannotConnect(const QString &service, const QString &detail);
QString notOurTables(const QString &service, const QString &detail);
QString otherVersion(const QString &service, int found);
QString sendFailed(const QString &service, const QString &detail);
QString rowsNotStored(const QString &service, quint64 conflicts, quint64 refused);
QString readFailed(const QString &service, const QString &detail);
QString rowsLeftOut(const QString &service, qint64 rows);
// The class list: a lab computer's copy of it, and the teacher's import.
QString classListNotCopied(const QString &service, const QString &detail);
QString classListNotStored(const QString &service, const QString &detail);
QString classListStored(const QString &service, qsizetype pupils);
} // namespace message

// What a failed statement or connection said, without Qt's own words.
QString detailOf(const QSqlError &error);

} // namespace server
