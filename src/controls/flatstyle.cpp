#include "flatstyle.h"

#include <QPainter>
#include <QStyleOption>

namespace {

// One pixel of border on every side, inside the control's rectangle.
void drawBorder(QPainter *painter, const QRect &box)
{
    const QColor colour = FlatStyle::borderColour();
    painter->fillRect(QRect(box.left(), box.top(), box.width(), 1), colour);
    painter->fillRect(QRect(box.left(), box.bottom(), box.width(), 1), colour);
    painter->fillRect(QRect(box.left(), box.top(), 1, box.height()), colour);
    painter->fillRect(QRect(box.right(), box.top(), 1, box.height()), colour);
}

} // namespace

void FlatStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        drawBorder(painter, option->rect);
        return;
    case PE_FrameLineEdit:
        drawBorder(painter, option->rect);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

QRect FlatStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (element == SE_LineEditContents)
        return option->rect.adjusted(1, 1, -1, -1);
    return QProxyStyle::subElementRect(element, option, widget);
}

int FlatStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_DefaultFrameWidth)
        return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
