/*
 * Owns one named Qt SQL connection for as long as it lives. The constructor registers a QSQLITE
 * connection under a name unique to the process. open() sets the busy timeout on every open.
 * release() closes the connection, drops the handle and removes the name from Qt's list. A move
 * hands over both the name and the handle and leaves the source empty, so only the object still
 * holding a name removes it.
 */
#include "connection.h"

#include <atomic>
#include <utility>

namespace record {

namespace {

QString uniqueName(const QString &purpose)
{
    // Atomic, so two connections made at once on different threads never share a number; the
    // pre-increment makes the first name end in 1.
    static std::atomic<int> made {0};
    return QStringLiteral("quiz-record-%1-%2").arg(purpose).arg(++made);
}

} // namespace

Connection::Connection(const QString &purpose)
    : m_name(uniqueName(purpose)), m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name))
{
}

Connection::~Connection()
{
    release();
}

Connection::Connection(Connection &&other) noexcept
    : m_name(std::exchange(other.m_name, QString())), m_db(std::exchange(other.m_db, QSqlDatabase()))
{
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    // Without this guard a self-move would remove this connection's own name and then take back an
    // empty one.
    if (this != &other) {
        release();
        m_name = std::exchange(other.m_name, QString());
        m_db = std::exchange(other.m_db, QSqlDatabase());
    }
    return *this;
}

bool Connection::open(const QString &target, const QString &extraOptions)
{
    m_db.close();
    m_db.setDatabaseName(target);
    // With extra options such as QSQLITE_OPEN_URI this becomes
    // "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI".
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (!extraOptions.isEmpty())
        options += QLatin1Char(';') + extraOptions;
    m_db.setConnectOptions(options);
    return m_db.open();
}

void Connection::close()
{
    m_db.close();
}

void Connection::release()
{
    // A moved-from object has an empty name, so its destructor does nothing.
    if (m_name.isEmpty())
        return;
    m_db.close();
    // Qt removes a connection only when no handle to it is left.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

} // namespace record
