#pragma once

// The board's text boxes as flat fills in one colour with a thin dark border,
// drawn by a small style over the application's own instead of a style sheet:
// parsing a sheet for every control costs more memory than the few rules it
// holds, and the default style would shade a background colour.

#include <QProxyStyle>

class FlatStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // The colour of every border this style draws.
    static QColor borderColour() { return QColor(64, 64, 64); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
