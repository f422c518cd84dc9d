#include "flatstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

// A border of the given width on every side, inside the control's rectangle.
void drawBorder(QPainter *painter, const QRect &box, int width = 1, const QColor &colour = FlatStyle::borderColour())
{
    painter->fillRect(QRect(box.left(), box.top(), box.width(), width), colour);
    painter->fillRect(QRect(box.left(), box.bottom() - width + 1, box.width(), width), colour);
    painter->fillRect(QRect(box.left(), box.top(), width, box.height()), colour);
    painter->fillRect(QRect(box.right() - width + 1, box.top(), width, box.height()), colour);
}

// A list's box: its border, doubled and black with focus, and the room kept
// between the border and the text on the left and right.
constexpr int kListPaddingLeft = 3, kListPaddingRight = 1;
constexpr int kDropDownWidth = 16;

int listBorderWidth(const QStyleOption &option)
{
    return (option.state & QStyle::State_HasFocus) ? 2 : 1;
}

// Inside the border: where the drop-down button and the text lie.
QRect listInsideBorder(const QStyleOption &option)
{
    const int border = listBorderWidth(option);
    return option.rect.adjusted(border, border, -border, -border);
}

// The list's colours over another palette: its fill (the box's base colour)
// and the bevel shades made from it in the roles the default style paints
// with, and its text colour in every text role, so that the open list's
// chosen item is the box's own fill and text.
QPalette inListColours(QPalette pal, const QPalette &list)
{
    const QColor fill = list.color(QPalette::Base);
    const QColor text = list.color(QPalette::Text);
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Highlight})
        pal.setColor(role, fill);
    pal.setColor(QPalette::Light, fill.lighter(115));
    pal.setColor(QPalette::Dark, fill.darker(150));
    pal.setColor(QPalette::Shadow, fill.darker(300));
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text,
                                     QPalette::HighlightedText})
        pal.setColor(role, text);
    return pal;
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
    const auto drawEighth = [painter, &pen](const QRectF &circle, int startAngle, int sweep) {
        painter->strokePath(FlatStyle::eighthOfEllipse(circle, startAngle, sweep), pen);
    };
    drawEighth(bl, -90, -45);
    drawEighth(br, -90, 45);
    drawEighth(tr, 45, -45);
    drawEighth(br, 315, 45);
    drawEighth(tl, 135, 45);
    drawEighth(bl, 180, 45);
    drawEighth(tl, 135, -45);
    drawEighth(tr, 45, 45);
    painter->restore();
}

// The drop-down button: a raised bevel in the fill's shades, pressed flat
// while the pointer holds it, with the default style's arrow.
void drawDropDown(const QStyle *base, const QStyleOptionComboBox &list, const QRect &button, QPainter *painter,
                  const QWidget *widget)
{
    const QPalette pal = inListColours(list.palette, list.palette);
    const bool sunken = list.activeSubControls == QStyle::SC_ComboBoxArrow && (list.state & QStyle::State_Sunken);
    if (sunken) {
        painter->setPen(pal.color(QPalette::Dark));
        painter->setBrush(pal.brush(QPalette::Button));
        painter->drawRect(button.adjusted(0, 0, -1, -1));
    } else {
        QPalette shades(pal);
        shades.setColor(QPalette::Button, pal.color(QPalette::Light));
        shades.setColor(QPalette::Light, pal.color(QPalette::Button));
        qDrawWinButton(painter, button, shades, false, &pal.brush(QPalette::Button));
    }
    QStyleOption arrow(list);
    arrow.palette = pal;
    arrow.rect = button.adjusted(3, 3, -3, -3);
    arrow.state = list.state & (QStyle::State_Enabled | QStyle::State_HasFocus);
    if (sunken)
        arrow.state |= QStyle::State_Sunken;
    base->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, widget);
}

// The unit vector from an ellipse's centre towards the angle (a multiple of
// 90 degrees, counted anticlockwise from three o'clock) in Qt's coordinates,
// whose y runs down.
QPointF axisTowards(int degrees)
{
    switch ((degrees % 360 + 360) % 360) {
    case 0:
        return {1, 0};
    case 90:
        return {0, -1};
    case 180:
        return {-1, 0};
    default:
        return {0, 1};
    }
}

} // namespace

QPainterPath FlatStyle::eighthOfEllipse(const QRectF &rect, int startAngle, int sweep)
{
    // Qt's quarter of an ellipse from axis a to axis b is the Bezier curve
    // a, a + k b, k a + b, b; split in the middle, its half at a is
    // a, a + k/2 b, ((3 + k) a + (1 + 2k) b) / 4, (4 + 3k) (a + b) / 8.
    constexpr qreal k = 0.5522847498; // Qt's own constant for a quarter
    const bool fromAxis = startAngle % 90 == 0;
    const int a = fromAxis ? startAngle : startAngle + sweep;
    const int b = fromAxis ? startAngle + 2 * sweep : startAngle - sweep;
    const QPointF towardsA = axisTowards(a), towardsB = axisTowards(b), centre = rect.center();
    const auto at = [&](qreal alongA, qreal alongB) {
        const QPointF unit = alongA * towardsA + alongB * towardsB;
        return QPointF(centre.x() + rect.width() / 2 * unit.x(), centre.y() + rect.height() / 2 * unit.y());
    };
    const QPointF onAxis = at(1, 0), nearAxis = at(1, k / 2), nearMiddle = at((3 + k) / 4, (1 + 2 * k) / 4);
    const QPointF middle = at((4 + 3 * k) / 8, (4 + 3 * k) / 8);
    QPainterPath path;
    if (fromAxis) {
        path.moveTo(onAxis);
        path.cubicTo(nearAxis, nearMiddle, middle);
    } else {
        path.moveTo(middle);
        path.cubicTo(nearMiddle, nearAxis, onAxis);
    }
    return path;
}

QPalette FlatStyle::listPalette(const QColor &fill, const QColor &text)
{
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Base, fill);
    pal.setColor(QPalette::Text, text);
    // Every role set here, so that none is inherited from the window: the
    // open list takes its palette from its box.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            pal.setBrush(g, r, pal.brush(g, r));
        }
    return pal;
}

void FlatStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *list = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control != CC_ComboBox || !list || list->editable)
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    painter->fillRect(list->rect, list->palette.brush(QPalette::Base));
    const bool focused = list->state & State_HasFocus;
    drawBorder(painter, list->rect, listBorderWidth(*list), focused ? QColor(Qt::black) : borderColour());
    if (list->subControls & SC_ComboBoxArrow)
        drawDropDown(baseStyle(), *list, subControlRect(CC_ComboBox, list, SC_ComboBoxArrow, widget), painter,
                     widget);
}

QRect FlatStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                const QWidget *widget) const
{
    const auto *list = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control != CC_ComboBox || !list || list->editable)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect inside = listInsideBorder(*list);
    switch (part) {
    case SC_ComboBoxFrame:
        return list->rect;
    case SC_ComboBoxArrow:
        return visualRect(list->direction, list->rect,
                          QRect(inside.right() - kDropDownWidth + 1, inside.top(), kDropDownWidth, inside.height()));
    case SC_ComboBoxEditField: {
        // The padding keeps its sides right to left; only the button changes sides.
        const QRect padded = inside.adjusted(kListPaddingLeft, 0, -kListPaddingRight, 0);
        return visualRect(list->direction, padded, padded.adjusted(0, 0, -kDropDownWidth, 0));
    }
    default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

QSize FlatStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                  const QWidget *widget) const
{
    const auto *list = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (type != CT_ComboBox || !list || list->editable)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Two pixels beside the drop-down button, as the default label leaves.
    const int border = listBorderWidth(*list);
    return size + QSize(2 * border + kListPaddingLeft + kListPaddingRight + kDropDownWidth + 2, 2 * border);
}

// The chosen item's text, left in the room between the padding and the
// drop-down button, centred in height.
void FlatStyle::drawListText(const QStyleOptionComboBox &list, QPainter *painter, const QWidget *widget) const
{
    if (list.currentText.isEmpty())
        return;
    const QRect room = subControlRect(CC_ComboBox, &list, SC_ComboBoxEditField, widget);
    painter->save();
    painter->setClipRect(room);
    drawItemText(painter, room, Qt::AlignLeft | Qt::AlignVCenter, list.palette, list.state & State_Enabled,
                 list.currentText, QPalette::Text);
    painter->restore();
}

void FlatStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    if (element == CE_ComboBoxLabel) {
        const auto *list = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (!list || list->editable)
            return QProxyStyle::drawControl(element, option, painter, widget);
        return drawListText(*list, painter, widget);
    }
    if (element == CE_MenuItem && qobject_cast<const QComboBox *>(widget)) {
        // The open list's items: the chosen one in the box's own colours.
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!item)
            return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionMenuItem styled(*item);
        styled.palette = inListColours(item->palette, widget->palette());
        return QProxyStyle::drawControl(element, &styled, painter, widget);
    }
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
