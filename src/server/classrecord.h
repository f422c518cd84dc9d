#pragma once

// The class as a teacher reads it: everything the lab's computers have sent
// to the class server, copied into a progress record of its own
// (record::RecordCopy), with the same tables and columns as an account's
// record. Whatever reads a record (the results window, the CSV export) reads
// the class this way unchanged.
//
// Besides the record's columns, tests and submissions each have
//   computer      the computer id (the sending record's computer.uuid)
//   local_id      the row's id in that computer's record
//   sent_from     the address it came from, as the server saw it (NULL over a Unix socket)
//   received_at   when the server got it (UTC, as the record writes times)
//   sent_by       the login role the server stamped it with (NULL: sent before version 2)
//   certified     1 when that role signed in with a client certificate and
//                 is the role the computer id belongs to
//   disputed      1 when another version of the row waits in quiz.conflicts
//   clock_suspect 1 when the computer's clock was implausible: started_at
//                 and ended_at are then when the server received the test
// A row the class view cannot show (outside the bounds of the server's
// schema, put there by an older server or by hand) is left out and counted.
// Row ids are the server's; submissions.test_id names the test in the copy.
// The copy's computer table names the copy, not a computer.
//
// The teacher's connection is a service like the pupils' one (often the same
// name, defined again in the teacher's own ~/.pg_service.conf with the
// teacher's user, the password in ~/.pgpass).

#include "recordcopy.h"
#include "serverconnection.h"

#include <QString>

#include <optional>

class QTextStream;

namespace server {

struct ClassCopy
{
    bool ok = false;
    QString message;        // why not, in Arabic; on success, what was left out, if anything
    qint64 tests = 0;
    qint64 submissions = 0;
    qint64 leftOut = 0;     // rows the class view cannot show (out of bounds, their test left out)
};

// A teacher's reads may take a while on a big class; they still end.
ConnectionBounds teacherBounds();

// Copies the class at `service` into a new record file at `path` (which
// must not exist yet). On failure no file is left at `path`.
ClassCopy copyClassRecord(const QString &service, const QString &path,
                          const ConnectionBounds &bounds = teacherBounds());

// The class at `service` in a record held in memory for as long as the
// copy lives. Nothing on failure, with the reason in `error`.
std::optional<record::RecordCopy> openClassRecord(const QString &service, QString *error = nullptr);

// --export-class-csv FILE: the class, one row per judged answer, as the
// record's own CSV export writes an account's record. `service` empty: the
// one the system-wide settings name. Returns the exit status; says what went
// wrong on `err`.
int exportClassCsvCommand(const QString &service, const QString &outFile, QTextStream &err);

} // namespace server
