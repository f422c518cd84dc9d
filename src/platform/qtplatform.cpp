#include "qtplatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QWidget>

#include <utility>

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

void ApplicationExit::beforeLeaving(std::function<void()> step) { m_steps.push_back(std::move(step)); }

void ApplicationExit::exitNow()
{
    if (!m_steps.empty()) {
        // The pupil sees the windows go at once, whatever the steps still take.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->hide();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        for (const auto &step : m_steps)
            step();
    }
    QCoreApplication::exit(0);
}
