#pragma once

// The record's tables and how a file of any earlier version is brought up to
// this program's: an ordered list of steps, each with the bump of PRAGMA
// user_version, those a file lacks run together in one transaction.

#include <QSqlDatabase>
#include <QString>

namespace record::schema {

// PRAGMA application_id of every record: 'CAQ2'. A SQLite file with another
// id belongs to another program.
inline constexpr int applicationId = 0x43415132;

// The schema version this program writes and reads.
int currentVersion();

// Runs the steps above the file's version up to `targetVersion`, all in one
// transaction. Another copy of the program may migrate the same file at the
// same moment: a step already done by it is skipped. Returns the error that
// stopped it (the transaction rolled back, the file as it was), or an empty
// error when the file is at `targetVersion`.
struct MigrationError
{
    QString text;         // empty on success
    QString nativeCode;   // SQLite's result code, for sorting the problem
    bool failed() const { return !text.isEmpty(); }
};
MigrationError migrate(QSqlDatabase &db, int targetVersion = currentVersion());

} // namespace record::schema
