#pragma once

// The benchmarks' large record: a year of one pupil's practice, 5,000 tests
// and 100,000 judged answers by default, right more often as the weeks go
// by; wrong answers are the catalogue's causes (seven in ten) or random
// slips. The same every time. Written as the results' fixture writes, with
// no diagnosis: the caller diagnoses (Record::diagnose), as the writer does
// when it opens a record of before the diagnoses.

#include "resultsrecord.h"

namespace benchrecord {

extern const char *const kOperations[4];

quiz::Operation operationOf(const QString &key);

void writeLargeRecord(resultsfixture::Record &record, int tests, int answersPerTest);

} // namespace benchrecord
