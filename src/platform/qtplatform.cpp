#include "qtplatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace {

// Arabic texts read right to left; the titles and texts stay as given.
void layOutForText(QMessageBox &box, const QString &text)
{
    if (text.isRightToLeft())
        box.setLayoutDirection(Qt::RightToLeft);
}

} // namespace

bool MessageBoxPrompter::askYesNo(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setEscapeButton(QMessageBox::No);
    layOutForText(box, text);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompter::warn(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    layOutForText(box, text);
    box.exec();
}

bool DesktopPageOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

void ApplicationExit::exitNow()
{
    // Leaves every event loop, the modal ones included, and so the program.
    QCoreApplication::exit(0);
}
