#include "statementwatchdog.h"

#include "libpqcalls.h"

#include <QSqlDriver>
#include <QVariant>

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace server {

namespace {

PGconn *pgConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the type as libpq's header spells the struct.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// Sends the cancel request on a thread of its own, which owns the request
// and is never waited for.
void cancelInTheBackground(PGconn *connection)
{
    PGcancel *cancel = libpq::getCancel(connection);
    if (!cancel)
        return;
    std::thread([cancel] {
        char error[256];
        libpq::cancel(cancel, error, int(sizeof error));
        libpq::freeCancel(cancel);
    }).detach();
}

} // namespace

StatementWatchdog::StatementWatchdog(std::chrono::milliseconds cancelGrace)
    : m_cancelGrace(cancelGrace), m_thread([this] { watch(); })
{
}

StatementWatchdog::~StatementWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quitting = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void StatementWatchdog::arm(const QSqlDatabase &db, std::chrono::milliseconds limit)
{
    {
        const std::lock_guard lock(m_mutex);
        m_connection = pgConnection(db);
        m_armed = m_connection != nullptr;
        m_fired = false;
        m_deadline = std::min(std::chrono::steady_clock::now() + limit, m_latest);
    }
    m_changed.notify_all();
}

void StatementWatchdog::shortenTo(std::chrono::steady_clock::time_point deadline)
{
    {
        const std::lock_guard lock(m_mutex);
        m_latest = std::min(m_latest, deadline);
        m_deadline = std::min(m_deadline, m_latest);
    }
    m_changed.notify_all();
}

bool StatementWatchdog::disarm()
{
    const std::lock_guard lock(m_mutex);
    m_armed = false;
    m_connection = nullptr;
    m_changed.notify_all();
    return m_fired;
}

// The socket is shut down under the lock: the statement's thread cannot
// have disarmed, and so cannot have closed the connection and its socket.
void StatementWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_quitting) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        const auto deadline = m_deadline;
        if (m_changed.wait_until(lock, deadline, [this, deadline] {
                return m_quitting || !m_armed || m_deadline != deadline;
            }))
            continue;
        auto *connection = static_cast<PGconn *>(m_connection);
        m_fired = true;
        cancelInTheBackground(connection);
        if (m_changed.wait_for(lock, m_cancelGrace, [this] { return m_quitting || !m_armed; }))
            continue;
        shutdown(libpq::socket(connection), SHUT_RDWR);
        m_armed = false;
    }
}

} // namespace server
