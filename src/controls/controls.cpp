#include "controls.h"

#include "plainbitmap.h"
#include "twips.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The default line colour of the design: the system's window-text colour.
QColor lineColour(const QWidget *w) { return w->palette().color(QPalette::WindowText); }

} // namespace

// --- ClickLabel -------------------------------------------------------------

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ClickLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && !text().isEmpty()) // an empty caption keeps its designed box
        adjustSize();
}

void ClickLabel::setCaption(const QString &text)
{
    setText(text);
    if (m_autoSize)
        adjustSize(); // keeps the top-left corner where the design put it
}

void ClickLabel::setBackColor(const QColor &color)
{
    m_backColor = color;
    applyPalette();
}

void ClickLabel::setForeColor(const QColor &color)
{
    m_foreColor = color;
    applyPalette();
}

void ClickLabel::applyPalette()
{
    QPalette pal = palette();
    if (m_foreColor.isValid())
        pal.setColor(QPalette::WindowText, m_foreColor);
    if (m_backColor.isValid())
        pal.setColor(QPalette::Window, m_backColor);
    setPalette(pal);
    setAutoFillBackground(m_backColor.isValid());
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept(); // a label takes the click even when nothing handles it
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// --- ImageControl -----------------------------------------------------------

QImage readPicture(const QString &path)
{
    QImage plain = readPlainPicture(path);
    if (!plain.isNull())
        return plain;
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

ImageControl::ImageControl(QWidget *parent) : QWidget(parent) {}

void ImageControl::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_pictureFile.clear();
    m_highDensityPicture = QImage();
    m_highDensityFile.clear();
    pictureChanged();
}

void ImageControl::setPictureFile(const QString &path)
{
    m_picture = QImage();
    m_pictureFile = path;
    m_highDensityPicture = QImage();
    m_highDensityFile.clear();
    pictureChanged();
}

const QImage &ImageControl::picture() const
{
    if (!m_pictureFile.isEmpty())
        m_picture = readPicture(std::exchange(m_pictureFile, QString()));
    return m_picture;
}

void ImageControl::setHighDensityPicture(const QImage &picture)
{
    m_highDensityPicture = picture;
    m_highDensityFile.clear();
    pictureChanged();
}

void ImageControl::setHighDensityFile(const QString &path)
{
    m_highDensityPicture = QImage();
    m_highDensityFile = path;
    pictureChanged();
}

// A picture without transparency covers the whole control; what lies beneath
// need not be painted there (the splash's large background, for one).
void ImageControl::pictureChanged()
{
    // A picture not read yet may have transparent parts.
    const bool onlyOnePicture = m_highDensityPicture.isNull() && m_highDensityFile.isEmpty();
    setAttribute(Qt::WA_OpaquePaintEvent, onlyOnePicture && m_pictureFile.isEmpty() && !m_picture.isNull()
                                              && !m_picture.hasAlphaChannel());
    update();
}

const QImage &ImageControl::highDensityPicture() const
{
    // Most screens never show it, so it costs them neither the time nor the memory.
    if (!m_highDensityFile.isEmpty())
        m_highDensityPicture = readPicture(std::exchange(m_highDensityFile, QString()));
    return m_highDensityPicture;
}

const QImage &ImageControl::pictureFor(qreal devicePixelRatio) const
{
    // Halfway between the two renderings: from there on the sharper one is the closer.
    constexpr qreal denseFrom = 1.5;
    if (devicePixelRatio >= denseFrom && !highDensityPicture().isNull())
        return m_highDensityPicture;
    return picture();
}

void ImageControl::paintEvent(QPaintEvent *)
{
    const QImage &shown = pictureFor(devicePixelRatioF());
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), shown);
}

void ImageControl::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ImageControl::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// --- LineControl ------------------------------------------------------------

LineControl::LineControl(QWidget *parent, int x1, int y1, int x2, int y2, int penWidth)
    : QWidget(parent), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_penWidth(penWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
}

void LineControl::setX1(int x1Twips)
{
    if (x1Twips == m_x1)
        return;
    m_x1 = x1Twips;
    place();
    update();
}

void LineControl::place()
{
    // The widget spans the line's bounding box grown by the pen on every side.
    const QPoint a = twips::point(m_x1, m_y1);
    const QPoint b = twips::point(m_x2, m_y2);
    const int grow = m_penWidth;
    const QRect box = QRect(a, b).normalized().adjusted(-grow, -grow, grow, grow);
    setGeometry(box);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(lineColour(this), m_penWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPoint origin = pos();
    painter.drawLine(twips::point(m_x1, m_y1) - origin, twips::point(m_x2, m_y2) - origin);
}

// --- ShapeControl -----------------------------------------------------------

ShapeControl::ShapeControl(QWidget *parent, Kind kind, int borderWidth)
    : QWidget(parent), m_kind(kind), m_borderWidth(borderWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Where the outline can leave paint: strips along the edges as wide as the pen
// and its smoothed rim, grown at rounded corners to hold the arcs.
const QRegion &ShapeControl::outlineArea() const
{
    if (m_outlineFor == size())
        return m_outline;
    const int reach = m_borderWidth + 1;
    const QRect box = rect();
    QRegion area = QRegion(box) - QRegion(box.adjusted(reach, reach, -reach, -reach));
    if (m_kind == Kind::RoundedRectangle) {
        const int corner = reach + static_cast<int>(std::ceil(cornerRadius()));
        for (const QPoint at : {box.topLeft(), box.topRight() - QPoint(corner - 1, 0),
                                box.bottomLeft() - QPoint(0, corner - 1),
                                box.bottomRight() - QPoint(corner - 1, corner - 1)})
            area += QRect(at, QSize(corner, corner));
    }
    m_outline = area;
    m_outlineFor = size();
    return m_outline;
}

qreal ShapeControl::cornerRadius() const
{
    const qreal inset = m_borderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    return std::min(box.width(), box.height()) / 6.0;
}

void ShapeControl::paintEvent(QPaintEvent *event)
{
    // A control repainted on top of the shape, inside its outline, leaves the
    // shape nothing to draw; stroking the whole outline for it is the cost.
    if (!event->region().intersects(outlineArea()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_kind == Kind::RoundedRectangle);
    painter.setPen(QPen(lineColour(this), m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    // The border lies inside the shape's rectangle.
    const qreal inset = m_borderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_kind == Kind::RoundedRectangle) {
        const qreal radius = cornerRadius();
        painter.drawRoundedRect(box, radius, radius);
    } else {
        painter.drawRect(box);
    }
}
