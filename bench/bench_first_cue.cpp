// The price of loading sound on demand: how long the first cue's play() takes
// in a fresh process (the sound module, Qt Multimedia and the sound server's
// libraries loaded, the server connected, the cue read), and then how long the
// other cues take to be read right after it. Prints "first_cue_us N" and
// "other_cues_us N"; run it once per figure, each in a new process.

#include "lazysoundplayer.h"
#include "processexit.h"
#include "qtplatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

int timeFirstCue(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LazySoundPlayer player(QStringLiteral(QUIZ_SOUND_MODULE_PATH), QStringLiteral(QUIZ_PROGRAM_DIR));
    QElapsedTimer clock;
    clock.start();
    player.play(QStringLiteral("\\klk.wav"), SoundPlayer::Mode::NoWait);
    std::printf("first_cue_us %lld\n", static_cast<long long>(clock.nsecsElapsed() / 1000));
    if (!player.moduleLoaded())
        return 1;
    clock.restart();
    // The other cues are read in the next turn of the event loop.
    QTimer::singleShot(0, &app, [&] {
        std::printf("other_cues_us %lld\n", static_cast<long long>(clock.nsecsElapsed() / 1000));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    leaveProcess(timeFirstCue(argc, argv)); // as the quiz ends
}
