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
