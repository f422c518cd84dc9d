#pragma once

// A bound on every statement the class sender runs, whatever the server
// does. The server's own statement_timeout ends a slow statement, but a
// server whose backend is frozen (stopped, swapped out, hung) never acts on
// it, and libpq then waits on the socket for good. Past the sender's own
// limit the watchdog sends libpq's cancel request and, should the statement
// still not have ended a moment later, shuts the connection's socket down:
// the statement then fails at once, and the send counts as failed.
//
// PostgreSQL 15's PQcancel has no timeout of its own (a server that takes
// the cancel's connection and never closes it holds it), so it runs on a
// thread of its own that nobody waits for.

#include <QSqlDatabase>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace server {

class StatementWatchdog
{
public:
    // How long the cancel request has to work before the socket is shut down.
    explicit StatementWatchdog(std::chrono::milliseconds cancelGrace = std::chrono::milliseconds(200));
    std::chrono::milliseconds cancelGrace() const { return m_cancelGrace; }
    ~StatementWatchdog();

    StatementWatchdog(const StatementWatchdog &) = delete;
    StatementWatchdog &operator=(const StatementWatchdog &) = delete;

    // Watches the statement about to run on `db` (an open QPSQL connection
    // of the calling thread) for `limit`. Disarm before the connection is
    // closed.
    void arm(const QSqlDatabase &db, std::chrono::milliseconds limit);
    // Done with the statement; says whether the watchdog had to step in.
    bool disarm();
    // The statement running now, and any later one, ends by `deadline` at
    // the latest. Any thread.
    void shortenTo(std::chrono::steady_clock::time_point deadline);

private:
    void watch();

    const std::chrono::milliseconds m_cancelGrace;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_fired = false;
    bool m_quitting = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_latest = std::chrono::steady_clock::time_point::max();
    void *m_connection = nullptr; // the PGconn of the statement watched
    std::thread m_thread;
};

} // namespace server
