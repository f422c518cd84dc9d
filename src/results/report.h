#pragma once

// The PDF report: one A4 page per pupil with the name, the period, the two
// charts, the facts grids of + − × as the facts tab draws them, the totals
// per operation, the most-missed questions and the pupil's systematic
// mistakes with two of the pupil's answers each, in Arabic laid out right
// to left.

#include "outcome.h"
#include "recordqueries.h"

class QPagedPaintDevice;

namespace results {

// Writes the report of the tests `filter` selects into `outFile`, all at
// once: when anything fails no file is left behind (nor a half-written one
// in place of an older file).
Outcome writePdfReport(const QString &recordPath, const record::Filter &filter, const QString &outFile);

// The pages themselves, onto any paged device; false when nobody's tests
// fall under the filter.
bool paintReport(const record::RecordQueries &queries, const record::Filter &filter, QPagedPaintDevice &device);

} // namespace results
