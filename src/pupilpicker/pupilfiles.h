#pragma once

// Where the pupils of a shared computer are kept:
// - the school's class list, one file for every account of the computer,
//   which the pupils may read and not write (--import-pupils writes it);
// - where a class server keeps the list, the account's copy of it, made in
//   the background by the class sender as the program starts: the account
//   may not write the computer's file, and the picker must not wait for the
//   network. The picker reads whichever of the two was written last;
// - the pupils who typed a new name on this account, in the account's own
//   data folder, known on this computer only.

#include "classlist.h"

#include <QString>

#include <vector>

class QTextStream;

namespace pupilfiles {

// $QUIZ_PUPILS_FILE, else /var/lib/column-arithmetic-quiz/pupils.csv.
QString classListPath();
// $XDG_DATA_HOME/column-arithmetic-quiz/pupils-here.csv
QString madeHerePath();
// $XDG_DATA_HOME/column-arithmetic-quiz/pupils-from-server.csv
QString serverCopyPath();

// The class list the picker reads: the computer's file, or the account's
// copy of the server's list where that is newer (or the only one).
QString classListToRead();
// Where a copy of the server's list goes: the computer's file itself where
// this account may write it (an administrator's run), else the account's copy.
QString serverCopyTarget();

// The pupils a kept file holds; none when it is missing or unreadable (a
// broken file is said once on standard error, and left as it is).
std::vector<pupils::Pupil> readKept(const QString &path);

// Adds one pupil to the account's own list; false when it cannot be written.
bool keepMadeHere(const pupils::Pupil &pupil);

// --import-pupils FILE: checks the whole file and, only when every row is
// good, writes it as the computer's class list, readable by every account.
// Pupils already on the list keep their ids and pictures. Returns the exit
// status: 0, or 1 with each problem, line by line, on `err`.
int importCommand(const QString &file, QTextStream &out, QTextStream &err);

} // namespace pupilfiles
