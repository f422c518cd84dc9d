#include "lazysoundplayer.h"

#include "soundbackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QTimer>
#include <QtDebug>

#include <utility>

LazySoundPlayer::LazySoundPlayer(QString modulePath, QString cueFolder)
    : m_modulePath(std::move(modulePath)), m_cueFolder(std::move(cueFolder))
{
}

LazySoundPlayer::LazySoundPlayer()
    : LazySoundPlayer(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QUIZ_SOUND_MODULE)),
                      QCoreApplication::applicationDirPath())
{
}

LazySoundPlayer::~LazySoundPlayer() = default;

void LazySoundPlayer::play(const QString &literal, Mode mode)
{
    if (SoundPlayer *real = player())
        real->play(literal, mode);
}

SoundPlayer *LazySoundPlayer::player()
{
    if (std::exchange(m_triedModule, true))
        return m_player.get();
    m_player = loadModule();
    if (m_player) {
        // The cue asked for plays first; the others are read once it is on its way.
        QTimer::singleShot(0, &m_pending, [this] { m_player->prepare(); });
    }
    return m_player.get();
}

std::unique_ptr<SoundPlayer> LazySoundPlayer::loadModule() const
{
    // The module stays loaded for the rest of the run: the player's code lives in it.
    QPluginLoader loader(m_modulePath);
    auto *backend = qobject_cast<SoundBackend *>(loader.instance());
    if (!backend) {
        qWarning().noquote() << "The cues stay silent: no sound module," << loader.errorString();
        return nullptr;
    }
    return backend->createPlayer(m_cueFolder);
}
