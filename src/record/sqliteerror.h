#pragma once

// Sorting what SQLite said into the record's problems.

#include "recordfile.h"

#include <QSqlError>

namespace record {

// SQLite's primary result code in a Qt error (Qt gives the extended one).
int sqliteResultCode(const QSqlError &error);
int sqliteResultCode(const QString &nativeErrorCode);

// The problem a failed statement or open means for the record.
Problem problemOfSqliteCode(int resultCode);

} // namespace record
