#pragma once

// The names under which a record file that cannot be used is put beside its
// place rather than deleted: "record.sqlite.corrupt-20250301T080000" for a
// damaged one (the pupil's own answers), ".foreign-" for another program's
// file. The writer makes them, the erase finds them; both ask here.

#include "recordfile.h"

#include <QDateTime>
#include <QString>

namespace record {

// Where the record at `path` goes aside for `why` (Corrupt or Foreign) at
// `when`, before any "-2", "-3" that keeps it from meeting an earlier one.
QString asidePath(const QString &path, Problem why, const QDateTime &when);

// The file-name pattern (for QDir::entryList) of every copy of the record at
// `path` put aside for `why`.
QString asideNameFilter(const QString &path, Problem why);

} // namespace record
