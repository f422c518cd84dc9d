#pragma once

// What the results window asks of the person, behind a seam so that tests
// answer instead: a yes/no before deleting, a file name to save to.

#include <QString>

class QWidget;

namespace results {

class ResultsPrompts
{
public:
    virtual ~ResultsPrompts() = default;
    // True only for an explicit yes.
    virtual bool confirm(QWidget *parent, const QString &title, const QString &question) = 0;
    // The file chosen, or empty when the person cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &suggestedPath,
                                 const QString &filter) = 0;
};

// The desktop's own dialogs.
class DialogPrompts final : public ResultsPrompts
{
public:
    bool confirm(QWidget *parent, const QString &title, const QString &question) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &suggestedPath,
                         const QString &filter) override;
};

} // namespace results
