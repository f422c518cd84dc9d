/*
 * Starts the desktop program: it sets the program's names, installs the font fallbacks and builds
 * the real platform services and a clock-seeded random source, then loads and shows the main form
 * and runs the event loop.
 */
#include "app/fonts.h"
#include "app/form1.h"
#include "app/qtplatform.h"
#include "app/soundplayer.h"
#include "quiz/rules.h"
#include "splash/frmsplash.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("column-arithmetic-quiz"));
    QApplication::setDesktopFileName(QStringLiteral("column-arithmetic-quiz"));
    installFontSubstitutions();

    QtSoundPlayer sound;
    MessageBoxPrompter prompter;
    DesktopPageOpener pages;
    ApplicationExit exit;
    quiz::ClockRandomSource random;

    // The services are declared before the form, so they are destroyed after it.
    Form1 form(Platform{&sound, &prompter, &pages, &exit}, random, [] {
        frmSplash splash;
        splash.exec();
    });
    form.load();
    form.show();
    return QApplication::exec();
}
