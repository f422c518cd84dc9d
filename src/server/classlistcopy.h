#pragma once

// The class list on the class server (quiz.class_list, schema version 3):
// the teacher puts it there, and each lab computer whose pupils share an
// account copies it to a file of its own, so that "Who is playing?" reads a
// file at the start and never waits for the network.

#include "classlist.h"

#include <QString>

#include <chrono>
#include <vector>

class QSqlDatabase;
class QTextStream;

namespace server {

class StatementWatchdog;

// Where a computer's copy of the server's list goes.
struct ClassListFiles
{
    QString shown;   // the file the picker reads at this start: compared with the server's list
    QString writeTo; // where a list that differs from it is written (may be `shown` itself)
    bool wanted() const { return !writeTo.isEmpty(); }
};

enum class ClassListCopied {
    NotYet,    // not asked, or still on its way
    Written,   // the server's list differed from the picker's file and was written
    Unchanged, // the picker's file already held the server's list, or the server holds none
    Failed,    // the server could not be asked, its list is not a good one, or the file could not be written
};

// The list as the server gives it to the lab's computers, checked by the
// same rules as an imported file; `error` says why there is none.
struct ServerClassList
{
    std::vector<pupils::Pupil> pupils;
    QString error;
};

// One call of quiz.class_list_for_computers() on an open connection of the
// calling thread, bounded by `watchdog` (when given) for `limit`.
ServerClassList fetchClassList(const QSqlDatabase &db, StatementWatchdog *watchdog, std::chrono::milliseconds limit);

// Writes `list` to files.writeTo, whole and at once (never half a file),
// unless files.shown already holds it. Failed with `error` when it cannot.
ClassListCopied keepClassList(const std::vector<pupils::Pupil> &list, const ClassListFiles &files, QString *error);

// --import-pupils FILE --server SERVICE: the teacher's list checked whole,
// as a local import is, then made the server's list in one transaction.
// Pupils on the server's list (else on `knownHere`, this computer's own
// list) keep their ids and pictures by class and name. Returns the exit
// status: 0, or 1 with what went wrong on `err`.
int importClassListCommand(const QString &service, const QString &file, const std::vector<pupils::Pupil> &knownHere,
                           QTextStream &out, QTextStream &err);

} // namespace server
