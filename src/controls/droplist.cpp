#include "droplist.h"

#include <QEvent>

DropList::DropList(QWidget *parent, const QFont &font, QStyle *style) : QComboBox(parent)
{
    // Just made, the list has no open list, no edit line and no size worked
    // out yet: all QComboBox would do on these two changes is build the open
    // list to pass them on to it.
    m_dressing = true;
    setFont(font);
    setStyle(style);
    m_dressing = false;
}

void DropList::changeEvent(QEvent *event)
{
    const bool dressingChange = event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (m_dressing && dressingChange)
        QWidget::changeEvent(event);
    else
        QComboBox::changeEvent(event);
}
