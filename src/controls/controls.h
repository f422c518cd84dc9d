#pragma once

// The kinds of control the design uses beyond Qt's own buttons, text boxes and
// lists. Labels, images, lines and shapes are "windowless": they paint on their
// container beneath every windowed control and lines and shapes never take a
// click. Labels and images do take clicks, whether or not anything handles them.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLine>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

// Reads a picture in the format its name ends in. Qt's reader otherwise asks
// every image-format plugin whether it reads a format first, and each plugin
// it asks stays loaded; this loads at most the one the format needs, and none
// for a bitmap or an icon stored plainly in the program (plainbitmap.h).
QImage readPicture(const QString &path);

// A label that swallows clicks and reports them. With autoSize on, its size
// follows its caption from the designed top-left corner.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);

    void setAutoSize(bool on);
    bool autoSize() const { return m_autoSize; }
    // The caption; with autoSize the label grows or shrinks to fit it.
    void setCaption(const QString &text);
    QString caption() const { return text(); }
    // An opaque background in this colour; an invalid colour means transparent.
    void setBackColor(const QColor &color);
    QColor backColor() const { return m_backColor; }
    void setForeColor(const QColor &color);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyPalette();
    bool m_autoSize = false;
    bool m_pressed = false;
    QColor m_backColor;
    QColor m_foreColor;
};

// An image control: shows its picture stretched to its own size. On a screen
// of about twice the usual density it shows a sharper rendering of the same
// picture instead, where it has one.
class ImageControl : public QWidget
{
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent = nullptr);
    // Forgets any sharper rendering of the previous picture.
    void setPicture(const QImage &picture);
    // The picture as a file, read when it is first painted or asked for: most
    // of the board's pictures are hidden at start and some are never shown.
    void setPictureFile(const QString &path);
    const QImage &picture() const;
    void setHighDensityPicture(const QImage &picture);
    // The sharper rendering as a file, read when a dense screen first needs it.
    void setHighDensityFile(const QString &path);
    const QImage &highDensityPicture() const;
    // What is painted on a screen with this many device pixels per pixel.
    const QImage &pictureFor(qreal devicePixelRatio) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pictureChanged();

    mutable QImage m_picture;
    mutable QString m_pictureFile; // not read yet
    mutable QImage m_highDensityPicture;
    mutable QString m_highDensityFile; // not read yet
    bool m_pressed = false;
};

// A straight line given by its end points in the container's twips. The widget
// covers the line's bounding box and lets every click through.
class LineControl : public QWidget
{
    Q_OBJECT
public:
    LineControl(QWidget *parent, int x1, int y1, int x2, int y2, int penWidth);

    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    int penWidth() const { return m_penWidth; }
    // Moves the left (first) end point; the other stays where it is.
    void setX1(int x1Twips);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    int m_x1, m_y1, m_x2, m_y2;
    int m_penWidth;
};

// An unfilled rectangle, plain or with rounded corners. Lets every click through.
class ShapeControl : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Rectangle, RoundedRectangle };
    ShapeControl(QWidget *parent, Kind kind, int borderWidth);
    Kind kind() const { return m_kind; }
    int borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QRegion &outlineArea() const;
    qreal cornerRadius() const;
    Kind m_kind;
    int m_borderWidth;
    mutable QRegion m_outline; // outlineArea() for the size m_outlineFor
    mutable QSize m_outlineFor;
};
