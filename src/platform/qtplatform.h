#pragma once

// The real desktop behind the Platform interfaces.

#include "platform.h"

#include <functional>
#include <vector>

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

// Ends the program: every window goes at once, the steps that must run
// before the process leaves run (each keeps its own short bound), and every
// event loop ends, the modal ones included, so that main can return.
class ApplicationExit final : public ProgramExit
{
public:
    void beforeLeaving(std::function<void()> step);
    void exitNow() override;

private:
    std::vector<std::function<void()>> m_steps;
};
