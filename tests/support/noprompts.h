#pragma once

// The results window's questions answered as a user who confirms nothing and
// picks no file: what the window's tests give it when no prompt may matter.

#include "resultsprompts.h"

namespace resultsfixture {

class NoPrompts final : public results::ResultsPrompts
{
public:
    bool confirm(QWidget *, const QString &, const QString &) override { return false; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
};

} // namespace resultsfixture
