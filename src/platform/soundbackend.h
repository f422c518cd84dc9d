#pragma once

// What the sound module beside the program offers: the player that plays the
// cues through Qt Multimedia. The program loads the module only when a cue is
// first asked for (see LazySoundPlayer).

#include "platform.h"

#include <QString>
#include <QtPlugin>

#include <memory>

class SoundBackend
{
public:
    virtual ~SoundBackend() = default;
    // A player for the cues in (or built in beside) the given folder.
    virtual std::unique_ptr<SoundPlayer> createPlayer(const QString &cueFolder) = 0;
};

#define QuizSoundBackend_iid "org.example.ColumnArithmeticQuiz.SoundBackend/1.0"
Q_DECLARE_INTERFACE(SoundBackend, QuizSoundBackend_iid)
