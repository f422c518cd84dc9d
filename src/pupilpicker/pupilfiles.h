#pragma once

// Where the pupils of a shared computer are kept:
// - the school's class list, one file for every account of the computer,
//   which the pupils may read and not write (--import-pupils writes it);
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
