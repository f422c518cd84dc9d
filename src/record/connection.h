#pragma once

// One SQLite connection to a record, as Qt SQL keeps them: under a name of
// its own, used on the thread that made it, and taken off Qt's list of
// connections when it goes. Every connection to a record file is one of these.

#include <QSqlDatabase>
#include <QString>

namespace record {

// How long a statement waits for another copy of the program to let go of
// the file before it fails as locked.
inline constexpr int kBusyTimeoutMs = 5000;

class Connection
{
public:
    // A connection not yet open; `purpose` makes its name readable in Qt's
    // warnings ("quiz-record-writer-3").
    explicit Connection(const QString &purpose);
    ~Connection();

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;

    // Opens `target` (a path, or a file: URI with QSQLITE_OPEN_URI among the
    // options); the busy timeout is always set. False with db().lastError() on failure.
    bool open(const QString &target, const QString &extraOptions = {});
    void close();

    QSqlDatabase &db() { return m_db; }
    const QSqlDatabase &db() const { return m_db; }
    bool isOpen() const { return m_db.isOpen(); }
    const QString &name() const { return m_name; }

private:
    void release();

    QString m_name;
    QSqlDatabase m_db;
};

} // namespace record
