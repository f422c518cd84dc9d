/*
 * Desktop implementations of the window's prompts: a modal warning box for yes or no, and the
 * platform's save dialog.
 */
#include "resultsprompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace results {

bool DialogPrompts::confirm(QWidget *parent, const QString &title, const QString &question)
{
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    // Right to left, so the question and buttons follow the window's Arabic layout.
    box.setLayoutDirection(Qt::RightToLeft);
    // Deleting cannot be undone: a stray Enter keeps the record.
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box also answers no, so only pressing Yes returns true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString DialogPrompts::saveFileName(QWidget *parent, const QString &title, const QString &suggestedPath,
                                    const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, suggestedPath, filter);
}

} // namespace results
