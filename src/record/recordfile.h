#pragma once

// Opening the progress record: the one SQLite file of this computer's
// account, its checks (our own application id, a schema this program knows,
// a sound file) and what to say when it cannot be used.

#include "connection.h"

#include <QSqlDatabase>
#include <QString>

namespace record {

// Why a record cannot be used; None when it can.
enum class Problem {
    None,
    Missing,        // no record yet (reading only)
    Unreadable,     // the folder or file cannot be read or created
    ReadOnly,       // it can be read but not written
    Corrupt,        // not a database, or quick_check failed (moved aside when writing)
    Foreign,        // a SQLite file of another program (moved aside when writing)
    Newer,          // written by a newer version of this program: left untouched
    Locked,         // another program holds it longer than the busy timeout
    DiskFull,
    CopiesLeft,     // emptied, but earlier copies put aside beside it could not be deleted
};

// Where this account's record lives: record.sqlite in the program's data folder.
QString defaultRecordPath();

struct RecordError;
// Opens an existing record to read it, without changing it in any way, on a
// connection of the reader's own, which it keeps open on success.
RecordError openForReading(Connection &connection, const QString &path);

// One line for a person, in Arabic, naming the problem and the file.
QString describeProblem(Problem problem, const QString &path, const QString &detail);

// What went wrong with a record, in the one form every part reports it: the
// windows show arabic(), standard error and the command line english().
struct RecordError
{
    Problem problem = Problem::None;
    QString path;
    QString detail;   // what SQLite or the file system said

    bool failed() const { return problem != Problem::None; }
    QString arabic() const { return describeProblem(problem, path, detail); }
    QString english() const;
};

// A record opened through a connection of its own, which goes with it.
struct OpenedRecord
{
    Connection connection;   // open and checked unless error.failed()
    RecordError error;       // Missing for a record not made yet
};

// Opens an existing record to read it, without changing it in any way.
OpenedRecord openForReading(const QString &path);

// Opens an existing record to write in it after the same checks as reading,
// bringing one of an older schema up to this program's. Nothing is made or
// moved: a missing record, another program's file or a newer program's is
// left as it is and reported. `purpose` names the connection.
OpenedRecord openExistingForWriting(const QString &path, const QString &purpose);

} // namespace record
