#pragma once

// What the program's command line starts: the results window, and the PDF
// report written without any window.

#include "resultswindow.h"

#include <QString>
#include <QTextStream>

// Shows the results window of this account's record and runs the
// application's event loop; returns its exit code. A QApplication must exist.
int showResultsWindow();

// The same, where pupils share the account: only the tests of the pupil
// with `pupilId`, chosen before the window opened.
int showPupilResultsWindow(const QString &pupilId);

// Shows the results window on a class's record copied to `classRecordPath`
// (every pupil, a pupil chosen from a list, nothing to delete) and runs the
// application's event loop; returns its exit code. `notice`, when not
// empty, stays over the filters (what the copy left out). A QApplication must exist.
int showClassResultsWindow(const QString &classRecordPath, const QString &notice = {});

// Writes this account's report to `outFile`. Returns 0, or 1 with a message
// on `err` (in English when the record failed or is not there yet, as
// --export-csv says it) and no file written. A QGuiApplication must exist (offscreen will
// do); no window is shown.
int exportPdfCommand(const QString &outFile, QTextStream &err);
int exportPdfCommand(const QString &recordPath, const QString &outFile, QTextStream &err);
