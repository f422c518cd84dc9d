#pragma once

// SQLite's own prepared statements on the connection Qt's driver holds, for
// the statements run hundreds of thousands of times (the tallies and
// diagnoses of a whole record): bound and stepped without a QVariant for
// every value, several times faster. Failures are told as Qt's errors are.

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace record {

struct SqliteCalls;

// The connection under Qt's; none for a database that is not SQLite.
sqlite3 *handleOf(const QSqlDatabase &db);

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(const QSqlDatabase &db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Values by place, from 1.
    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, int value) { bind(index, std::int64_t {value}); }
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, const QString &text) { bind(index, std::string_view(utf8(text))); }

    // Runs a statement that gives no rows; its values stay bound for the next run.
    bool run();
    // The next row; false at the end or on a failure (then error() says).
    bool next();
    std::int64_t intAt(int column) const;
    double doubleAt(int column) const;
    bool isNullAt(int column) const;
    std::string_view textAt(int column) const;
    void reset();

    QSqlError error() const { return m_error; }

private:
    const QByteArray &utf8(const QString &text);
    void fail();

    const SqliteCalls *m_calls = nullptr; // set where there is a handle
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QByteArray m_text;   // the last QString bound, kept while SQLite copies it
    QSqlError m_error;
};

} // namespace record
