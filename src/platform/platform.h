#pragma once

// The few things the quiz asks of the desktop, each behind a small interface so
// that tests can hear the cues, answer the prompts, see the page asked for and
// watch the program end without ending the test process.

#include "testrecorder.h"

#include <QString>
#include <QUrl>

class QWidget;

// Plays a named cue from the program's folder. `literal` is one of the cue
// names such as "\\klk.wav" or "\\bye". With wait, the call returns only when
// the cue has ended (user input stays blocked meanwhile). Never reports failure.
class SoundPlayer
{
public:
    enum class Mode { NoWait, Wait };
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &literal, Mode mode) = 0;
    // Called once the main window is on screen: a player may load its cues
    // ahead of time here, or leave them until they are first asked for.
    virtual void prepare() {}
};

// Modal message boxes.
class Prompter
{
public:
    virtual ~Prompter() = default;
    // Yes/no question with the information icon. True only for "yes"; closing
    // the box or pressing Escape is "no".
    virtual bool askYesNo(QWidget *parent, const QString &text, const QString &title) = 0;
    // A warning with an OK button and the error icon.
    virtual void warn(QWidget *parent, const QString &text, const QString &title) = 0;
};

// Asks the desktop to open a web page in the default browser; returns at once.
class PageOpener
{
public:
    virtual ~PageOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// Ends the program at once. The call returns to its caller with every event
// loop told to end; the caller does nothing more, and the board runs no
// handler after it, whatever event loops are still on the stack.
class ProgramExit
{
public:
    virtual ~ProgramExit() = default;
    virtual void exitNow() = 0;
};

// The set the main window is built with. Every service is required: a caller
// that wants silence hands in a player that plays nothing.
struct Platform
{
    SoundPlayer &sound;
    Prompter &prompter;
    PageOpener &pages;
    ProgramExit &exit;
    TestRecorder &record;
};
