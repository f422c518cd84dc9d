#pragma once

// The class as a teacher reads it: everything the lab's computers have sent
// to the class server, copied into a progress record of its own
// (record::RecordCopy), with the same tables and columns as an account's
// record. Whatever reads a record (the results window, the CSV export) reads
// the class this way unchanged.
//
// Besides the record's columns, each row says the computer that sent it
// (the sending record's computer.uuid), its id there, the address it came
// from as the server saw it (NULL over a Unix socket) and when the server
// got it. Row ids are the server's; submissions.test_id names the test in
// the copy. The copy's computer table names the copy, not a computer.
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
    QString message;        // why not, in Arabic; empty on success
    qint64 tests = 0;
    qint64 submissions = 0;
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
