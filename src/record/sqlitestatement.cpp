/*
 * Runs prepared statements straight through SQLite's C calls on the connection that Qt's SQLite
 * driver already holds. handleOf takes the sqlite3 pointer out of the driver's handle, sqlite()
 * resolves the calls once from the loaded library, and SqliteStatement prepares, binds by place,
 * steps and reads columns. A statement that could not be built keeps no handle and no statement,
 * so its binds do nothing and run() and next() return false, with error() telling why. Failures
 * carry SQLite's extended result code as the native code, which sqliteResultCode reduces to the
 * primary one.
 */
#include "sqlitestatement.h"

#include "drivercall.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <utility>

namespace record {

// SQLite's calls, taken from the library Qt's driver has loaded by the time
// there is a connection to run them on. Linked into the program, libsqlite3
// was mapped and relocated at every start, before any record was opened.
struct SqliteCalls
{
    decltype(&sqlite3_prepare_v3) prepare = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_extended_errcode) extendedErrcode = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_double) bindDouble = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_double) columnDouble = nullptr;
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;

    // It is all fifteen calls or none: sqlite() hands out the set only when every one of them
    // resolved.
    bool complete() const
    {
        return prepare && finalize && extendedErrcode && errmsg && bindNull && bindInt64 && bindDouble && bindText
               && step && reset && columnInt64 && columnDouble && columnType && columnText && columnBytes;
    }
};

namespace {

// Loaded once, from whichever thread asks first, and never unloaded: the
// driver shares the library. Null where it cannot be had whole.
const SqliteCalls *sqlite()
{
    // A function-local static is built once even when threads ask together. A library that fails
    // to load leaves every call null, so each later ask also gets null, with no second try.
    static const SqliteCalls loaded = [] {
        SqliteCalls c;
        // Version 0 asks, on Unix, for libsqlite3.so.0; the QLibrary object going out of scope
        // does not unload it.
        QLibrary library(QStringLiteral("sqlite3"), 0);
        if (!library.load())
            return c;
        resolveCall(library, c.prepare, "sqlite3_prepare_v3");
        resolveCall(library, c.finalize, "sqlite3_finalize");
        resolveCall(library, c.extendedErrcode, "sqlite3_extended_errcode");
        resolveCall(library, c.errmsg, "sqlite3_errmsg");
        resolveCall(library, c.bindNull, "sqlite3_bind_null");
        resolveCall(library, c.bindInt64, "sqlite3_bind_int64");
        resolveCall(library, c.bindDouble, "sqlite3_bind_double");
        resolveCall(library, c.bindText, "sqlite3_bind_text");
        resolveCall(library, c.step, "sqlite3_step");
        resolveCall(library, c.reset, "sqlite3_reset");
        resolveCall(library, c.columnInt64, "sqlite3_column_int64");
        resolveCall(library, c.columnDouble, "sqlite3_column_double");
        resolveCall(library, c.columnType, "sqlite3_column_type");
        resolveCall(library, c.columnText, "sqlite3_column_text");
        resolveCall(library, c.columnBytes, "sqlite3_column_bytes");
        return c;
    }();
    return loaded.complete() ? &loaded : nullptr;
}

} // namespace

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The SQLite driver hands over its connection as a QVariant of type sqlite3*; any other
    // driver, or none, gives null.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::SqliteStatement(const QSqlDatabase &db, const char *sql) : m_handle(handleOf(db))
{
    if (!m_handle) {
        m_error = QSqlError(QStringLiteral("not an SQLite connection"), {}, QSqlError::ConnectionError);
        return;
    }
    m_calls = sqlite();
    if (!m_calls) {
        m_error = QSqlError(QStringLiteral("SQLite's library could not be opened"), {}, QSqlError::ConnectionError);
        m_handle = nullptr;
        return;
    }
    // A length of -1 reads sql up to its terminating NUL. The error is taken before the failed
    // statement is finalized, and finalizing a null statement does nothing.
    if (m_calls->prepare(m_handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK) {
        fail();
        m_calls->finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    if (m_statement)
        m_calls->finalize(m_statement);
}

// The moved-from statement keeps no handle and no statement, so its destructor finalizes nothing
// and its calls do nothing.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_calls(other.m_calls), m_handle(std::exchange(other.m_handle, nullptr)),
      m_statement(std::exchange(other.m_statement, nullptr)), m_error(other.m_error)
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        if (m_statement)
            m_calls->finalize(m_statement);
        m_calls = other.m_calls;
        m_handle = std::exchange(other.m_handle, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_error = other.m_error;
    }
    return *this;
}

void SqliteStatement::fail()
{
    // The extended code, such as 517 rather than 5, goes into the error as decimal text; with no
    // handle it is SQLITE_MISUSE.
    const int code = m_handle ? m_calls->extendedErrcode(m_handle) : SQLITE_MISUSE;
    m_error = QSqlError(QStringLiteral("Unable to run a statement"),
                        m_handle ? QString::fromUtf8(m_calls->errmsg(m_handle)) : QString(),
                        QSqlError::StatementError, QString::number(code));
}

const QByteArray &SqliteStatement::utf8(const QString &text)
{
    // The bytes stay in m_text only until the next QString is bound, which is enough because the
    // bind copies them.
    m_text = text.toUtf8();
    return m_text;
}

void SqliteStatement::bindNull(int index)
{
    if (m_statement)
        m_calls->bindNull(m_statement, index);
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    if (m_statement)
        m_calls->bindInt64(m_statement, index, value);
}

void SqliteStatement::bind(int index, double value)
{
    if (m_statement)
        m_calls->bindDouble(m_statement, index, value);
}

void SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
    if (m_statement)
        m_calls->bindText(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

bool SqliteStatement::run()
{
    if (!m_statement)
        return false;
    const int result = m_calls->step(m_statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW)
        fail();
    // Resetting after the single step readies the statement for its next run and keeps the bound
    // values. A step that gives a row still counts as success.
    m_calls->reset(m_statement);
    return result == SQLITE_DONE || result == SQLITE_ROW;
}

bool SqliteStatement::next()
{
    if (!m_statement)
        return false;
    // At the end the statement is left unreset; reset() readies it to be stepped from the start
    // again.
    const int result = m_calls->step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        fail();
    return false;
}

// The column readers read the row of the last next() that returned true, with columns counted from
// 0.
std::int64_t SqliteStatement::intAt(int column) const
{
    return m_calls->columnInt64(m_statement, column);
}

double SqliteStatement::doubleAt(int column) const
{
    return m_calls->columnDouble(m_statement, column);
}

bool SqliteStatement::isNullAt(int column) const
{
    return m_calls->columnType(m_statement, column) == SQLITE_NULL;
}

std::string_view SqliteStatement::textAt(int column) const
{
    // A NULL column gives a null pointer and so an empty view. The byte count is taken after the
    // text, so it counts the UTF-8 form. The view lasts until the statement is stepped, reset or
    // finalized.
    const auto *text = reinterpret_cast<const char *>(m_calls->columnText(m_statement, column));
    return text ? std::string_view(text, std::size_t(m_calls->columnBytes(m_statement, column))) : std::string_view();
}

void SqliteStatement::reset()
{
    if (m_statement)
        m_calls->reset(m_statement);
}

} // namespace record
