#include "fonts.h"
#include "form1.h"
#include "frmsplash.h"
#include "lazysoundplayer.h"
#include "processexit.h"
#include "qtplatform.h"
#include "rules.h"
#include "translations.h"

#include <QApplication>

#include <memory>

namespace {

int runQuiz(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("column-arithmetic-quiz"));
    // The installed desktop entry, which gives the window its icon and name on Wayland.
    QApplication::setDesktopFileName(QStringLiteral("org.example.ColumnArithmeticQuiz"));
    installFontSubstitutions();
    installArabicTranslations(app);

    LazySoundPlayer sound;
    MessageBoxPrompter prompter;
    DesktopPageOpener pages;
    ApplicationExit exit;
    NoRecord record;
    quiz::ClockRandomSource random;

    // The splash is on screen first; the board is built behind it.
    auto splash = frmSplash::showFirst();
    Form1 form(Platform{sound, prompter, pages, exit, record}, random, [&splash] {
        if (!splash)
            return;
        splash->exec();
        splash.reset(); // its pictures are not needed again
    });
    form.load();
    form.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    leaveProcess(runQuiz(argc, argv));
}
