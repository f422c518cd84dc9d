/*
 * Turns the text of a Qt SQLite error's native code into SQLite's primary result code, then sorts
 * that code into one of the record's problems. Any code not listed, including the -1 of a code
 * that is not a number, counts as Unreadable.
 */
#include "sqliteerror.h"

namespace record {

namespace {
// SQLite's primary result codes (sqlite3.h); the driver gives no header of its own.
enum : int {
    SqlitePerm = 3,
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoErr = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteAuth = 23,
    SqliteNotADb = 26,
};
} // namespace

int sqliteResultCode(const QString &nativeErrorCode)
{
    bool ok = false;
    const int code = nativeErrorCode.toInt(&ok);
    // Extended codes keep the primary code in their low byte, so 517 (5 | 2 << 8) gives 5, which
    // is Busy.
    return ok ? (code & 0xff) : -1;
}

int sqliteResultCode(const QSqlError &error)
{
    return sqliteResultCode(error.nativeErrorCode());
}

Problem problemOfSqliteCode(int resultCode)
{
    switch (resultCode) {
    case SqliteBusy:
    case SqliteLocked:
        return Problem::Locked;
    case SqliteReadOnly:
        return Problem::ReadOnly;
    case SqliteCorrupt:
    case SqliteNotADb:
        return Problem::Corrupt;
    case SqliteFull:
        return Problem::DiskFull;
    case SqlitePerm:
    case SqliteAuth:
    case SqliteCantOpen:
    case SqliteIoErr:
    default:
        return Problem::Unreadable;
    }
}

} // namespace record
