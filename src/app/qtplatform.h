#pragma once

// The real desktop behind the Platform interfaces.

#include "platform.h"

class MessageBoxPrompter final : public Prompter
{
public:
    bool askYesNo(QWidget *parent, const QString &text, const QString &title) override;
    void warn(QWidget *parent, const QString &text, const QString &title) override;
};

class DesktopPageOpener final : public PageOpener
{
public:
    bool open(const QUrl &url) override;
};

class ApplicationExit final : public ProgramExit
{
public:
    void exitNow() override;
};

// Ends the process with `code` once main's own objects are gone, without the
// libraries' clean-up that would follow main's return: Qt Multimedia 6.4
// disconnects from PulseAudio there while its connection thread is still at
// work, which now and then crashes a program that has played sound on its
// way out. Nothing of ours is left to tidy; the system takes back the rest.
[[noreturn]] void leaveProcess(int code);
