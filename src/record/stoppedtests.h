#pragma once

// Tests left open by a copy of the program that was killed, or by a computer
// switched off under it, are closed as "stopped" by whichever program next
// opens the record: the quiz's writer, or the results window before it reads.

#include <QSqlDatabase>
#include <QString>

namespace record {

// Closes, on a connection that may write, the open tests whose writer is
// gone. Returns how many were closed; a failure leaves them for next time.
int closeTestsOfGoneWriters(QSqlDatabase &db);

// The same for a reader of the record at `path`, just opened: a connection
// that may write is opened only when the reader finds such a test. Nothing
// is said when it cannot be: the quiz's writer closes them at its next test.
int closeTestsOfGoneWriters(QSqlDatabase &reader, const QString &path);

} // namespace record
