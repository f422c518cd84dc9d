#pragma once

// The board's text boxes, buttons and drop-down lists as flat fills in their
// palette's colour with a thin dark border, drawn by a small style over the
// application's own. The default style would shade a background colour; style
// sheets would give the flat look too, but their machinery costs the board
// more than a megabyte of memory. A focused button's or list's border is
// doubled and black, a pressed button's face a little darker. A list keeps a
// slim bevelled drop-down button, and its open list marks the chosen item in
// the box's own fill inside a grey frame.

#include <QProxyStyle>

class QPainterPath;
class QStyleOptionComboBox;

class FlatStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // The colour of every border this style draws.
    static QColor borderColour() { return QColor(64, 64, 64); }

    // A drop-down list's palette: its box filled and written in the given
    // colours; everything else, the open list included, in the application's
    // colours rather than those of the window around it.
    static QPalette listPalette(const QColor &fill, const QColor &text);

    // The path QPainter::drawArc() strokes for an eighth of the ellipse in
    // rect: from startAngle (degrees, a multiple of 45) through sweep (45 or
    // -45), one end on an axis. drawArc() works out a sine and a cosine for an
    // angle that is not a right one; half of a quarter's Bezier curve needs
    // neither, and spares the board the maths library's tables for them.
    static QPainterPath eighthOfEllipse(const QRectF &rect, int startAngle, int sweep);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    void drawListText(const QStyleOptionComboBox &list, QPainter *painter, const QWidget *widget) const;
};
