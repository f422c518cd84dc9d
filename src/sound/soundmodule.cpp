// The sound module: Qt Multimedia and the sound server's libraries are linked
// here, not into the program, which loads this module on its first cue.

#include "soundbackend.h"
#include "soundplayer.h"

#include <QObject>

class QtSoundBackend : public QObject, public SoundBackend
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuizSoundBackend_iid)
    Q_INTERFACES(SoundBackend)

public:
    std::unique_ptr<SoundPlayer> createPlayer(const QString &cueFolder) override
    {
        return std::make_unique<QtSoundPlayer>(cueFolder);
    }
};

#include "soundmodule.moc"
