#pragma once

// "Delete my record": every test and answer goes, in one transaction; the
// file stays where it is, empty, and no copy of it is kept: the copies of
// earlier damaged records put aside beside it go too.

#include "recordfile.h"

namespace record {

// Empties the record at `recordPath` after checking it is this program's
// own; a missing record has nothing to empty and succeeds. What went wrong,
// or an error that has not failed.
RecordError eraseRecord(const QString &recordPath);

// Deletes the tests and answers of one pupil of a shared account (the id
// chosen at the start) and nothing else; the copies put aside, which hold
// the other pupils' answers too, stay.
RecordError erasePupil(const QString &recordPath, const QString &pupilId);

} // namespace record
