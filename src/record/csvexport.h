#pragma once

// The record as a spreadsheet: one row per judged answer, for a teacher.

#include "recordfile.h"

#include <QString>

class QTextStream;

namespace record {

struct ExportResult
{
    bool ok = false;
    QString message;     // why not, in Arabic, naming the file; empty on success
    RecordError error;   // when it was the record that failed (or is not there yet)
    qint64 rows = 0;     // judged answers written
};

// Writes the record at `recordPath` to `outFile` as CSV: UTF-8 with a
// byte-order mark, a header row, one row per judged answer. A record not yet
// made fails as Problem::Missing, as the PDF report does: there is nothing
// to export. On failure `outFile` is left as it was. With `pupilId`, only
// that pupil's answers (a pupil of a shared account, or a login).
ExportResult exportCsv(const QString &recordPath, const QString &outFile, const QString &pupilId = {});

// --export-csv FILE: this account's record to FILE. Returns the exit status,
// 0 or 1; says what went wrong on `err`, in English.
int exportCsvCommand(const QString &outFile, QTextStream &err);

// A cell that a spreadsheet would run as a formula (=, +, -, @, a tab or a
// carriage return first) gets a leading apostrophe; a plain negative number
// stays a number.
QString spreadsheetSafe(const QString &text);

// One field as RFC 4180 writes it: quoted when it holds a quote, a comma or
// a line break, its quotes doubled.
QString csvField(const QString &text);

} // namespace record
