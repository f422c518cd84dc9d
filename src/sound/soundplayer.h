#pragma once

#include "platform.h"
#include "wavinfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

class QFileInfo;
class QSoundEffect;

// Plays the cues through Qt Multimedia. A cue is looked up afresh on every
// play, so a school can swap a sound file while the program runs; a file that
// has not changed since the last play is played from memory. Where the folder
// has no file for a cue, the copy built into the program plays; a file that
// is there but cannot be played leaves the cue silent, and so does every cue
// when the sound server takes the connection but does not answer.
class QtSoundPlayer : public SoundPlayer
{
public:
    // Nothing is read and no audio device is opened until the first play or
    // prepare(), so constructing the player costs the start-up nothing.
    explicit QtSoundPlayer(const QString &folder = QCoreApplication::applicationDirPath());
    ~QtSoundPlayer() override;

    QtSoundPlayer(const QtSoundPlayer &) = delete;
    QtSoundPlayer &operator=(const QtSoundPlayer &) = delete;

    void play(const QString &literal, Mode mode) override;
    void prepare() override;

    // The sound a cue stands for right now: a file in the folder, else the
    // copy built into the program, else an empty URL (the cue is silent).
    QUrl sourceFor(const QString &literal) const;
    // How many sound effects have been loaded so far; stays put while cues are
    // replayed from memory.
    int effectsLoaded() const { return m_effectsLoaded; }

private:
    struct Cue
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        WavInfo info;
        std::unique_ptr<QSoundEffect> effect;  // none when the file cannot be played
        bool startedThisTurn = false; // since the event loop last ran
    };

    bool anyCueReading() const;
    void finishReading();
    QString pathFor(const QString &literal) const;
    Cue *currentCue(const QString &literal);
    void load(Cue &cue, const QFileInfo &file);
    void start(const QString &literal, Cue &cue, Mode mode);

    bool soundServerMute();

    QString m_folder;
    std::map<QString, Cue> m_cues;
    std::optional<bool> m_serverMute; // looked at before the first sound is made
    int m_effectsLoaded = 0;
    QObject m_turnEnds; // ends the turns still open when the player goes
};
