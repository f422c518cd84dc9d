#pragma once

#include "platform.h"

#include <QObject>
#include <QString>

#include <memory>

// Plays the cues through the sound module beside the program, loading it when
// the first cue is asked for. Qt Multimedia and the thirty-odd libraries of
// the sound server it brings then cost the start-up nothing, and a program
// that has not sounded yet holds none of their memory. Without a usable
// module every cue is silent.
class LazySoundPlayer : public SoundPlayer
{
public:
    LazySoundPlayer(QString modulePath, QString cueFolder);
    // The module and the cues as installed: in the program's own folder.
    LazySoundPlayer();
    ~LazySoundPlayer() override;

    LazySoundPlayer(const LazySoundPlayer &) = delete;
    LazySoundPlayer &operator=(const LazySoundPlayer &) = delete;

    void play(const QString &literal, Mode mode) override;
    // Nothing yet: the cues are prepared right after the first one plays.
    void prepare() override {}

    bool moduleLoaded() const { return m_player != nullptr; }

private:
    SoundPlayer *player();
    std::unique_ptr<SoundPlayer> loadModule() const;

    QString m_modulePath;
    QString m_cueFolder;
    std::unique_ptr<SoundPlayer> m_player;
    bool m_triedModule = false;
    QObject m_pending; // ends the deferred preparation if the player goes first
};
