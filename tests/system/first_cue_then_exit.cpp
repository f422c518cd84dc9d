// A program that plays its first cue and ends a moment later, while the cue is
// still being read or played: it must end, neither hang nor crash.
//   first_cue_then_exit MODULE CUE_FOLDER LINGER_MS return|leave
// "return" ends by returning from main, "leave" as the quiz itself ends.

#include "lazysoundplayer.h"
#include "processexit.h"
#include "qtplatform.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

namespace {

int playThenQuit(const QStringList &args)
{
    LazySoundPlayer player(args.at(1), args.at(2));
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::NoWait);
    if (!player.moduleLoaded())
        return 1;
    // Ends as the program does after its last cue: from the event loop.
    QTimer::singleShot(args.at(3).toInt(), QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    int code = 2;
    bool leave = false;
    {
        QCoreApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        if (args.size() == 5 && (args.at(4) == u"return" || args.at(4) == u"leave")) {
            leave = args.at(4) == u"leave";
            code = playThenQuit(args);
        }
    }
    if (leave)
        leaveProcess(code);
    return code;
}
