// A program that asks for its first cue and ends at once, while the cue is
// still being read: it must end, not hang. Arguments: the sound module and
// the folder of the cues.

#include "app/lazysoundplayer.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    LazySoundPlayer player(args.at(1), args.at(2));
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::NoWait);
    if (!player.moduleLoaded())
        return 1;
    // Ends as the program does after its last cue: from the event loop.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
