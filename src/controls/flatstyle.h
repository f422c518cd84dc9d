#pragma once

// The board's text boxes and buttons as flat fills in their palette's colour
// with a thin dark border, drawn by a small style over the application's own.
// The default style would shade a background colour; style sheets would give
// the flat look too, but their machinery costs the board more than a megabyte
// of memory. A focused button's border is doubled and black, a pressed
// button's face a little darker.

#include <QProxyStyle>

class FlatStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // The colour of every border this style draws.
    static QColor borderColour() { return QColor(64, 64, 64); }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
