#include "picturebox.h"

#include "twips.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>

namespace {

// Opaque pixels only: the box has no transparency, and the twin's image is
// copied into the pad pixel for pixel.
constexpr QImage::Format kImageFormat = QImage::Format_RGB32;

QImage blankImage(QSize size, const QColor &backColor, const QImage &picture)
{
    QImage image(size, kImageFormat);
    image.fill(backColor);
    if (!picture.isNull()) {
        QPainter painter(&image);
        painter.drawImage(QPoint(0, 0), picture);
    }
    return image;
}

// Keeps what is drawn; newly uncovered parts show background and picture.
void fitToSize(QImage &image, QSize size, const QColor &backColor, const QImage &picture)
{
    if (image.size() == size)
        return;
    QImage fitted = blankImage(size, backColor, picture);
    if (!image.isNull()) {
        QPainter painter(&fitted);
        painter.drawImage(QPoint(0, 0), image);
    }
    image = fitted;
}

} // namespace

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the image covers every pixel
    setMouseTracking(true); // moves without a button are reported as well
    restart();
}

void PictureBox::setBackColor(const QColor &color)
{
    m_backColor = color;
    restart();
}

void PictureBox::setPenWidth(int pixels) { m_penWidth = pixels; }

void PictureBox::setPicture(const QImage &picture)
{
    m_picture = picture;
    restart();
}

void PictureBox::cls() { restart(); }

// The blank image is made when it is first needed: the twin is never shown and
// the pad only when a pupil opens it, so until then neither holds a pixel.
void PictureBox::restart()
{
    m_image = QImage();
    update();
}

const QImage &PictureBox::image() const
{
    fitToSize(m_image, size(), m_backColor, m_picture);
    return m_image;
}

void PictureBox::circle(QPointF centreTwips, double radiusTwips, const QColor &color)
{
    fitToSize(m_image, size(), m_backColor, m_picture);
    const QPointF centre(twips::toPixelsF(centreTwips.x()), twips::toPixelsF(centreTwips.y()));
    const double radius = twips::toPixelsF(radiusTwips);
    {
        QPainter painter(&m_image);
        // Aliased on purpose: exact colours and crisp dots for small children.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(color, m_penWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
    }
    // Repainting the whole pad for every dot makes strokes lag on slow machines.
    const double reach = radius + m_penWidth / 2.0;
    const QRectF touched(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
    update(touched.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.drawImage(exposed, image(), exposed);
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const auto x = static_cast<float>(twips::fromPixels(at.x()));
    const auto y = static_cast<float>(twips::fromPixels(at.y()));
    emit mouseMoved(event->buttons(), event->modifiers(), x, y);
    event->accept();
}

void PictureBox::resizeEvent(QResizeEvent *event)
{
    if (!m_image.isNull()) // a blank one is made at the right size when needed
        fitToSize(m_image, event->size(), m_backColor, m_picture);
}
