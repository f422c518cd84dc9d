#pragma once

// A picture box as the pad uses it: a white surface with an optional background
// picture and a persistent image that keeps everything drawn on it, also while
// the box is hidden. Drawing coordinates and radii are in twips; the pen width
// is in pixels.

#include <QColor>
#include <QImage>
#include <QWidget>

class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setBackColor(const QColor &color);
    QColor backColor() const { return m_backColor; }
    void setPenWidth(int pixels);
    int penWidth() const { return m_penWidth; }
    // The colour the pad draws with (starts black).
    void setFillColor(const QColor &color) { m_fillColor = color; }
    QColor fillColor() const { return m_fillColor; }

    // Background picture drawn from the top-left corner; a null image removes
    // it. Setting it starts the persistent image afresh from background colour
    // and picture, so earlier strokes are gone.
    void setPicture(const QImage &picture);
    // Clears everything drawn, back to background colour and picture.
    void cls();
    // Draws an unfilled circle outline with the box's pen, repainting only the
    // area it touches.
    void circle(QPointF centreTwips, double radiusTwips, const QColor &color);
    // The persistent image: background colour, picture and all drawing. Always
    // the widget's size, even for a box that was resized while hidden.
    const QImage &image() const;

signals:
    // Mouse moves over the box, in twips relative to it.
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, float xTwips,
                    float yTwips);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restart();
    QColor m_backColor = Qt::white;
    QColor m_fillColor = Qt::black;
    int m_penWidth = 1;
    QImage m_picture;
    // Hidden widgets get no resize events, so the image catches up with the
    // widget's size whenever it is used.
    mutable QImage m_image;
};
