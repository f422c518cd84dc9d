/*
 * Entry points the command line calls. Each window function builds a ResultsWindow on the stack,
 * sets it up before showing it (a kept pupil, a notice), then blocks in QApplication::exec until
 * the window closes. The PDF commands write an unfiltered report and turn its outcome into an exit
 * code.
 */
#include "results.h"

#include "recordfile.h"
#include "report.h"

#include <QApplication>

int showResultsWindow()
{
    results::ResultsWindow window;
    window.show();
    return QApplication::exec();
}

int showPupilResultsWindow(const QString &pupilId)
{
    results::ResultsWindow window;
    window.keepToPupil(pupilId);
    window.show();
    return QApplication::exec();
}

int showClassResultsWindow(const QString &classRecordPath, const QString &notice)
{
    results::ResultsWindow window(classRecordPath, results::ResultsWindow::View::Class);
    window.setNotice(notice);
    window.show();
    return QApplication::exec();
}

int exportPdfCommand(const QString &outFile, QTextStream &err)
{
    // The empty filter at the other overload means every pupil, date and operation.
    return exportPdfCommand(record::defaultRecordPath(), outFile, err);
}

int exportPdfCommand(const QString &recordPath, const QString &outFile, QTextStream &err)
{
    const results::Outcome outcome = results::writePdfReport(recordPath, {}, outFile);
    if (outcome.ok)
        return 0;
    // A record error gives its English text; any other failure falls back to the outcome's own
    // message.
    err << (outcome.error.failed() ? outcome.error.english() : outcome.message) << Qt::endl;
    return 1;
}
