#include "scratchpad.h"

#include "controls.h"
#include "picturebox.h"

#include <QImage>
#include <QPointF>

namespace {

// Radii in twips. The pad shows coloured dots thin; the twin keeps every dot
// wide, so a reopened drawing looks bolder than it was drawn. White is an
// eraser and stays wide on both.
constexpr double kThinRadius = 20;
constexpr double kWideRadius = 50;

} // namespace

ScratchPad::ScratchPad(const Controls &controls, QObject *parent) : QObject(parent), m_c(controls)
{
    connect(m_c.label10, &ClickLabel::clicked, this, &ScratchPad::open);
    connect(m_c.image2, &ImageControl::clicked, this, &ScratchPad::close);
    connect(m_c.image1, &ImageControl::clicked, this, &ScratchPad::wipe);
    // The twin's swatches can never be clicked, but they are wired like the rest.
    for (int i = 0; i < static_cast<int>(m_c.lon.size()); ++i)
        connect(m_c.lon[i], &ClickLabel::clicked, this, [this, i] { chooseColour(i); });
    connect(m_c.pic, &PictureBox::mouseMoved, this,
            [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, float x, float y) {
                strokePoint(buttons, x, y);
            });
}

void ScratchPad::open()
{
    m_c.pic->show();
    m_c.pic->setPicture(m_c.pic2->image());
}

void ScratchPad::close() { m_c.pic->hide(); }

void ScratchPad::wipe()
{
    m_c.pic->setPicture(QImage());
    m_c.pic->cls();
    m_c.pic2->cls();
}

void ScratchPad::chooseColour(int index) { m_c.pic->setFillColor(m_c.lon[index]->backColor()); }

void ScratchPad::strokePoint(Qt::MouseButtons buttons, float xTwips, float yTwips)
{
    if (buttons != Qt::LeftButton)
        return;
    const QColor colour = m_c.pic->fillColor();
    const bool erasing = colour.rgb() == m_c.lon[0]->backColor().rgb();
    const QPointF centre(xTwips, yTwips);
    m_c.pic->circle(centre, erasing ? kWideRadius : kThinRadius, colour);
    m_c.pic2->circle(centre, kWideRadius, colour);
}
