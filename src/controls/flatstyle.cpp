#include "flatstyle.h"

#include <QPainter>
#include <QPainterPath>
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

// A button's face: its colour, a little darker while pressed, with a thin
// border whose corners are slightly rounded, doubled and black with focus.
void drawButtonFace(QPainter *painter, const QStyleOptionButton &button)
{
    const bool pressed = button.state & QStyle::State_Sunken;
    const bool focused = button.state & QStyle::State_HasFocus;
    QColor face = button.palette.color(QPalette::Button);
    if (pressed)
        face = face.darker(115);
    const QRect box = button.rect;
    const int width = focused ? 2 : 1;
    const int radius = 2;
    const QColor line = focused ? QColor(Qt::black) : FlatStyle::borderColour();
    // The face is clipped along the middle of the border, smoothed.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    const qreal mid = width / 2.0;
    outline.addRoundedRect(QRectF(box).adjusted(mid, mid, -mid, -mid), radius - mid, radius - mid);
    painter->setClipPath(outline, Qt::IntersectClip);
    painter->fillRect(box, face);
    painter->restore();

    // The edges stop short of the corners, whose arcs are smoothed.
    painter->save();
    const int l = box.left(), t = box.top(), w = box.width(), h = box.height();
    painter->fillRect(QRect(l + radius, t + h - width, w - 2 * radius, width), line);
    painter->fillRect(QRect(l + w - width, t + radius, width, h - 2 * radius), line);
    painter->fillRect(QRect(l, t + radius, width, h - 2 * radius), line);
    painter->fillRect(QRect(l + radius, t, w - 2 * radius, width), line);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(line, width);
    pen.setCapStyle(Qt::SquareCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const qreal half = width / 2.0, d = 2 * radius - width;
    const QRectF tl(l + half, t + half, d, d), tr(l + w - 2 * radius + half, t + half, d, d);
    const QRectF bl(l + half, t + h - 2 * radius + half, d, d);
    const QRectF br(l + w - 2 * radius + half, t + h - 2 * radius + half, d, d);
    // Each corner in two halves, one with each edge it joins; the halves
    // overlap on the diagonal.
    painter->drawArc(bl, -90 * 16, -45 * 16);
    painter->drawArc(br, -90 * 16, 45 * 16);
    painter->drawArc(tr, 45 * 16, -45 * 16);
    painter->drawArc(br, 315 * 16, 45 * 16);
    painter->drawArc(tl, 135 * 16, 45 * 16);
    painter->drawArc(bl, 180 * 16, 45 * 16);
    painter->drawArc(tl, 135 * 16, -45 * 16);
    painter->drawArc(tr, 45 * 16, 45 * 16);
    painter->restore();
}

} // namespace

void FlatStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button)
        return QProxyStyle::drawControl(element, option, painter, widget);
    switch (element) {
    case CE_PushButton:
        drawButtonFace(painter, *button);
        drawControl(CE_PushButtonLabel, option, painter, widget);
        return;
    case CE_PushButtonLabel: {
        const int border = (button->state & State_HasFocus) ? 2 : 1;
        drawItemText(painter, button->rect.adjusted(border, border, -border, -border),
                     Qt::AlignCenter | Qt::TextShowMnemonic, button->palette,
                     button->state & State_Enabled, button->text, QPalette::ButtonText);
        return;
    }
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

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
