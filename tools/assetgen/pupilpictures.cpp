// The pictures pupils choose themselves by on a shared computer: one simple
// thing each, a young child can name, drawn on a 100 × 100 grid with a dark
// outline so that it reads on any button. Their keys and Arabic names are
// listed in src/pupils/pictures.cpp, in the same order.

#include "pupilpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>
#include <utility>

namespace {

// Every picture is a fixed sequence of QPainter calls on a 100 × 100 logical grid, and drawings()
// pairs each one with its key. pupilPicture() looks the key up, scales the painter so that grid
// fills the requested pixel size, and runs the matching function on a transparent image. The
// helpers ink(), line() and eye() set the pen and brush in kOutline or a fill colour, and that
// state carries over between calls. Each drawing therefore sets both before it draws. Shapes drawn
// later cover earlier ones, so the order of the calls decides what overlaps.
const QColor kOutline(40, 40, 48);

// Sets the outline pen with round caps and joins plus a solid fill, for closed shapes. The default
// width of 2.5 grid units becomes 2.4 pixels in a 96-pixel picture.
void ink(QPainter &p, const QColor &fill, qreal width = 2.5)
{
    p.setPen(QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// Sets the outline pen with no brush, so paths, arcs and lines are stroked but never filled.
void line(QPainter &p, qreal width = 3)
{
    p.setPen(QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Wraps a braced list of points in a polygon, so call sites can write points({{x, y}, ...}).
QPolygonF points(std::initializer_list<QPointF> list)
{
    return QPolygonF(QList<QPointF>(list));
}

// Builds 2 × tips vertices that alternate between the outer and inner radius, one every π / tips
// radians. It starts at −π/2, which is straight up because y grows downward. With 5 tips a vertex
// falls every 36°: a tip at −90°, a notch at −54°, a tip at −18°, and so on.
QPolygonF star(QPointF centre, qreal outer, qreal inner, int tips)
{
    QPolygonF shape;
    for (int i = 0; i < 2 * tips; ++i) {
        const qreal angle = -M_PI / 2 + i * M_PI / tips;
        const qreal r = i % 2 ? inner : outer;
        shape << centre + QPointF(r * qCos(angle), r * qSin(angle));
    }
    return shape;
}

// Draws a dot filled with the outline colour and no pen, and leaves that pen and brush set. The
// next shape must therefore set its own with ink() or line().
void eye(QPainter &p, QPointF at, qreal r = 3)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawEllipse(at, r, r);
}

void sun(QPainter &p)
{
    // The pen from line() is replaced at once; only its empty brush is kept, so the rays are plain
    // strokes.
    line(p, 5);
    p.setPen(QPen(QColor(240, 150, 20), 6, Qt::SolidLine, Qt::RoundCap));
    // Eight rays 45° apart, each running from radius 30 to 44 around the centre. The disc drawn
    // next has radius 22, so it never reaches their inner ends.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(50 + 30 * qCos(a), 50 + 30 * qSin(a)), QPointF(50 + 44 * qCos(a), 50 + 44 * qSin(a)));
    }
    ink(p, QColor(255, 210, 40));
    p.drawEllipse(QPointF(50, 50), 22, 22);
}

void fish(QPainter &p)
{
    ink(p, QColor(250, 130, 40));
    // The tail goes first, so the body ellipse, which reaches x = 76, covers the tail's base at x
    // = 70.
    p.drawPolygon(points({{70, 50}, {92, 32}, {92, 68}}));
    p.drawEllipse(QRectF(10, 28, 66, 44));
    eye(p, {28, 45}, 4);
}

void tree(QPainter &p)
{
    ink(p, QColor(140, 90, 50));
    p.drawRect(QRectF(43, 58, 14, 34));
    ink(p, QColor(60, 170, 70));
    // The crown spans y 8–68 and so covers the top 10 units of the trunk, which starts at y = 58.
    p.drawEllipse(QPointF(50, 38), 32, 30);
}

void car(QPainter &p)
{
    ink(p, QColor(220, 50, 50));
    QPainterPath body;
    body.moveTo(8, 70);
    body.lineTo(8, 50);
    body.lineTo(28, 48);
    body.lineTo(38, 30);
    body.lineTo(68, 30);
    body.lineTo(80, 48);
    body.lineTo(92, 52);
    body.lineTo(92, 70);
    body.closeSubpath();
    p.drawPath(body);
    // The windows and wheels are drawn after the body so they sit on top of it. The wheels run 2
    // units below the body's bottom edge at y = 70.
    ink(p, QColor(190, 225, 250));
    p.drawPolygon(points({{34, 47}, {41, 35}, {52, 35}, {52, 47}}));
    p.drawPolygon(points({{57, 47}, {57, 35}, {66, 35}, {74, 47}}));
    ink(p, QColor(60, 60, 70));
    p.drawEllipse(QPointF(28, 72), 10, 10);
    p.drawEllipse(QPointF(72, 72), 10, 10);
}

void apple(QPainter &p)
{
    ink(p, QColor(220, 40, 50));
    QPainterPath fruit;
    // Four cubic segments start and end at (50, 30), so the outline closes without closeSubpath().
    fruit.moveTo(50, 30);
    fruit.cubicTo(20, 10, 5, 50, 25, 80);
    fruit.cubicTo(35, 95, 45, 88, 50, 86);
    fruit.cubicTo(55, 88, 65, 95, 75, 80);
    fruit.cubicTo(95, 50, 80, 10, 50, 30);
    p.drawPath(fruit);
    line(p, 4);
    p.drawLine(QPointF(50, 30), QPointF(54, 12));
    ink(p, QColor(70, 170, 60));
    p.drawEllipse(QRectF(55, 12, 18, 9));
}

void house(QPainter &p)
{
    ink(p, QColor(245, 220, 160));
    p.drawRect(QRectF(20, 45, 60, 45));
    ink(p, QColor(200, 60, 50));
    // The roof's base at y = 48 lies below the wall's top edge at y = 45, so the roof hides the
    // top of the walls.
    p.drawPolygon(points({{10, 48}, {50, 12}, {90, 48}}));
    ink(p, QColor(130, 80, 40));
    p.drawRect(QRectF(43, 62, 16, 28));
    ink(p, QColor(150, 210, 250));
    p.drawRect(QRectF(26, 55, 12, 12));
    p.drawRect(QRectF(64, 55, 12, 12));
}

void starPicture(QPainter &p)
{
    ink(p, QColor(255, 205, 30), 3);
    p.drawPolygon(star({50, 54}, 44, 19, 5));
}

void cat(QPainter &p)
{
    ink(p, QColor(160, 160, 170));
    // The ears are drawn before the head ellipse, which covers their lower parts.
    p.drawPolygon(points({{18, 40}, {22, 8}, {44, 28}}));
    p.drawPolygon(points({{82, 40}, {78, 8}, {56, 28}}));
    p.drawEllipse(QRectF(14, 22, 72, 64));
    eye(p, {36, 50}, 5);
    eye(p, {64, 50}, 5);
    ink(p, QColor(240, 140, 160), 2);
    p.drawPolygon(points({{45, 62}, {55, 62}, {50, 68}}));
    line(p, 1.8);
    // side is −1 for the left whiskers and 1 for the right, mirroring each pair about x = 50.
    for (int side : {-1, 1}) {
        p.drawLine(QPointF(50 + side * 10, 66), QPointF(50 + side * 40, 60));
        p.drawLine(QPointF(50 + side * 10, 69), QPointF(50 + side * 40, 72));
    }
}

void boat(QPainter &p)
{
    ink(p, QColor(250, 250, 250));
    // The mast is drawn last so its line lies over both sails and the hull's top edge.
    p.drawPolygon(points({{52, 12}, {52, 62}, {86, 62}}));
    ink(p, QColor(250, 200, 60));
    p.drawPolygon(points({{46, 22}, {46, 62}, {18, 62}}));
    ink(p, QColor(150, 90, 50));
    p.drawPolygon(points({{8, 66}, {92, 66}, {78, 86}, {22, 86}}));
    line(p, 3);
    p.drawLine(QPointF(49, 10), QPointF(49, 66));
}

void flower(QPainter &p)
{
    line(p, 4);
    // The pen from line() is replaced by a thicker green one with no outline, giving the stem no
    // dark border.
    p.setPen(QPen(QColor(50, 140, 60), 5));
    p.drawLine(QPointF(50, 50), QPointF(50, 95));
    ink(p, QColor(240, 90, 150));
    // Six petals of radius 13 are centred 18 units out at 60° steps. The centre disc, drawn last,
    // covers where they meet.
    for (int i = 0; i < 6; ++i) {
        const qreal a = i * M_PI / 3;
        p.drawEllipse(QPointF(50 + 18 * qCos(a), 38 + 18 * qSin(a)), 13, 13);
    }
    ink(p, QColor(255, 210, 40));
    p.drawEllipse(QPointF(50, 38), 11, 11);
}

void ball(QPainter &p)
{
    ink(p, QColor(255, 255, 255));
    p.drawEllipse(QPointF(50, 50), 40, 40);
    ink(p, QColor(40, 110, 220));
    // Both chords use the disc's own rectangle, whose centre is (50, 50) and radius 40. Angles are
    // in sixteenths of a degree, counterclockwise from three o'clock. The chord from 30° to 150°
    // fills the top band and the one from 210° to 330° fills the bottom band, leaving a white band
    // across the middle.
    p.drawChord(QRectF(10, 10, 80, 80), 30 * 16, 120 * 16);
    ink(p, QColor(230, 50, 50));
    p.drawChord(QRectF(10, 10, 80, 80), 210 * 16, 120 * 16);
}

void moon(QPainter &p)
{
    ink(p, QColor(250, 230, 120));
    QPainterPath full;
    full.addEllipse(QPointF(50, 50), 38, 38);
    QPainterPath bite;
    bite.addEllipse(QPointF(68, 40), 32, 32);
    // Subtracting the offset circle cuts the bite out of the path, so it stays transparent and is
    // not painted over.
    p.drawPath(full.subtracted(bite));
}

void bird(QPainter &p)
{
    ink(p, QColor(80, 160, 230));
    p.drawEllipse(QRectF(14, 34, 62, 46));
    p.drawEllipse(QPointF(72, 36), 16, 16);
    ink(p, QColor(250, 170, 30));
    p.drawPolygon(points({{86, 32}, {98, 38}, {86, 42}}));
    ink(p, QColor(50, 120, 200));
    p.drawPolygon(points({{30, 50}, {58, 52}, {38, 70}}));
    eye(p, {76, 33}, 3);
}

void balloon(QPainter &p)
{
    line(p, 2);
    QPainterPath string;
    string.moveTo(50, 72);
    string.cubicTo(40, 82, 60, 88, 48, 98);
    p.drawPath(string);
    ink(p, QColor(230, 40, 90));
    p.drawEllipse(QRectF(22, 6, 56, 64));
    p.drawPolygon(points({{46, 68}, {54, 68}, {50, 76}}));
}

void key(QPainter &p)
{
    ink(p, QColor(240, 190, 50));
    QPainterPath shape;
    shape.addEllipse(QPointF(28, 50), 20, 20);
    shape.addRect(QRectF(44, 45, 48, 10));
    shape.addRect(QRectF(72, 55, 8, 12));
    shape.addRect(QRectF(84, 55, 8, 16));
    // With the winding fill, simplified() merges the overlapping ring and bits into one outline,
    // so no inner edges are stroked where they cross. The hole drawn next is opaque white, not
    // transparent.
    shape.setFillRule(Qt::WindingFill);
    p.drawPath(shape.simplified());
    ink(p, Qt::white);
    p.drawEllipse(QPointF(28, 50), 8, 8);
}

void heart(QPainter &p)
{
    ink(p, QColor(230, 40, 60), 3);
    QPainterPath shape;
    shape.moveTo(50, 88);
    shape.cubicTo(10, 60, 5, 30, 28, 18);
    shape.cubicTo(40, 12, 48, 20, 50, 30);
    shape.cubicTo(52, 20, 60, 12, 72, 18);
    shape.cubicTo(95, 30, 90, 60, 50, 88);
    p.drawPath(shape);
}

void umbrella(QPainter &p)
{
    line(p, 4);
    QPainterPath handle;
    handle.moveTo(50, 45);
    handle.lineTo(50, 82);
    // Starts at angle 0, the arc's right point (50, 82), which is the current point, and sweeps
    // clockwise through the bottom to (38, 82), forming the hook.
    handle.arcTo(QRectF(38, 76, 12, 12), 0, -180);
    p.drawPath(handle);
    ink(p, QColor(130, 70, 200));
    QPainterPath canopy;
    canopy.moveTo(8, 50);
    // The canopy's top runs clockwise from the left point (8, 50) over the top to (92, 50). Three
    // quadratic scallops then bring the edge back to (8, 50).
    canopy.arcTo(QRectF(8, 10, 84, 80), 180, -180);
    canopy.quadTo(78, 40, 64, 50);
    canopy.quadTo(50, 40, 36, 50);
    canopy.quadTo(22, 40, 8, 50);
    p.drawPath(canopy);
}

void banana(QPainter &p)
{
    ink(p, QColor(250, 220, 60));
    QPainterPath shape;
    shape.moveTo(18, 22);
    shape.cubicTo(14, 70, 50, 92, 88, 70);
    shape.cubicTo(60, 74, 34, 60, 28, 22);
    shape.closeSubpath();
    p.drawPath(shape);
    ink(p, QColor(110, 80, 40));
    p.drawRect(QRectF(18, 14, 10, 9));
}

void cup(QPainter &p)
{
    line(p, 7);
    // The handle covers the right half of its ellipse, from −90° to 90°. The cup's body, drawn
    // next, hides the handle's inner end.
    p.drawArc(QRectF(62, 36, 26, 30), -90 * 16, 180 * 16);
    ink(p, QColor(60, 180, 180));
    p.drawPolygon(points({{16, 26}, {74, 26}, {68, 86}, {22, 86}}));
    line(p, 2);
    // The steam arcs cover 90° to 270°, the left half of each ellipse, in grey instead of the
    // outline colour.
    p.setPen(QPen(QColor(150, 150, 150), 3));
    p.drawArc(QRectF(30, 4, 10, 18), 90 * 16, 180 * 16);
    p.drawArc(QRectF(48, 4, 10, 18), 90 * 16, 180 * 16);
}

void butterfly(QPainter &p)
{
    ink(p, QColor(250, 150, 40));
    p.drawEllipse(QRectF(8, 14, 40, 40));
    p.drawEllipse(QRectF(52, 14, 40, 40));
    ink(p, QColor(240, 200, 60));
    p.drawEllipse(QRectF(16, 52, 32, 30));
    p.drawEllipse(QRectF(52, 52, 32, 30));
    // The body is filled with the outline colour itself, so it shows as one dark shape.
    ink(p, kOutline);
    p.drawEllipse(QRectF(45, 18, 10, 66));
    line(p, 2);
    p.drawLine(QPointF(48, 20), QPointF(38, 6));
    p.drawLine(QPointF(52, 20), QPointF(62, 6));
}

void cloud(QPainter &p)
{
    ink(p, QColor(220, 235, 250));
    QPainterPath shape;
    shape.addEllipse(QPointF(32, 58), 20, 18);
    shape.addEllipse(QPointF(52, 44), 24, 24);
    shape.addEllipse(QPointF(72, 58), 18, 16);
    shape.addRect(QRectF(30, 56, 44, 20));
    shape.setFillRule(Qt::WindingFill);
    // The same winding fill and simplified() merge as in key(), so the three puffs and the base
    // show one outline.
    p.drawPath(shape.simplified());
}

void book(QPainter &p)
{
    ink(p, QColor(40, 120, 200));
    p.drawRect(QRectF(18, 12, 64, 78));
    ink(p, QColor(250, 250, 240));
    p.drawRect(QRectF(24, 78, 58, 8));
    ink(p, QColor(250, 210, 60));
    p.drawRect(QRectF(32, 26, 36, 14));
}

void carrot(QPainter &p)
{
    ink(p, QColor(60, 170, 70));
    p.drawEllipse(QRectF(36, 4, 10, 24));
    p.drawEllipse(QRectF(50, 4, 10, 24));
    ink(p, QColor(245, 130, 30));
    p.drawPolygon(points({{30, 24}, {66, 24}, {50, 96}}));
    line(p, 2);
    p.drawLine(QPointF(38, 40), QPointF(48, 40));
    p.drawLine(QPointF(50, 58), QPointF(58, 58));
}

void bell(QPainter &p)
{
    ink(p, QColor(240, 190, 40));
    QPainterPath shape;
    shape.moveTo(14, 78);
    shape.quadTo(26, 70, 26, 44);
    shape.cubicTo(26, 10, 74, 10, 74, 44);
    shape.quadTo(74, 70, 86, 78);
    shape.closeSubpath();
    p.drawPath(shape);
    p.drawEllipse(QPointF(50, 84), 8, 8);
    p.drawEllipse(QPointF(50, 12), 5, 5);
}

void snail(QPainter &p)
{
    ink(p, QColor(200, 190, 120));
    QPainterPath body;
    body.moveTo(10, 82);
    body.lineTo(92, 82);
    body.quadTo(92, 64, 80, 62);
    body.lineTo(10, 72);
    body.closeSubpath();
    p.drawPath(body);
    line(p, 2.5);
    p.drawLine(QPointF(84, 62), QPointF(90, 44));
    p.drawLine(QPointF(80, 62), QPointF(78, 44));
    ink(p, QColor(180, 100, 60));
    p.drawEllipse(QPointF(46, 50), 28, 28);
    line(p, 3);
    QPainterPath spiral;
    spiral.moveTo(46, 50);
    // A spiral of 40 straight steps. At step i the angle is 0.4 × i radians and the radius is 1.6
    // times the angle. At i = 40 the angle is 16 radians, about 2.5 turns, and the radius is 25.6.
    // With the 3-unit pen that stays within the shell's radius of 28.
    for (int i = 1; i <= 40; ++i) {
        const qreal a = i * 0.4;
        spiral.lineTo(46 + a * 1.6 * qCos(a), 50 + a * 1.6 * qSin(a));
    }
    p.drawPath(spiral);
}

void rocket(QPainter &p)
{
    ink(p, QColor(240, 80, 40));
    // The fins are drawn before the body, which covers their inner edges. The flame goes last,
    // under the body's base at y = 82.
    p.drawPolygon(points({{36, 62}, {20, 86}, {40, 80}}));
    p.drawPolygon(points({{64, 62}, {80, 86}, {60, 80}}));
    ink(p, QColor(235, 235, 245));
    QPainterPath body;
    body.moveTo(50, 6);
    body.cubicTo(72, 24, 66, 60, 62, 82);
    body.lineTo(38, 82);
    body.cubicTo(34, 60, 28, 24, 50, 6);
    p.drawPath(body);
    ink(p, QColor(80, 170, 240));
    p.drawEllipse(QPointF(50, 40), 8, 8);
    ink(p, QColor(255, 200, 40));
    p.drawPolygon(points({{42, 84}, {58, 84}, {50, 98}}));
}

void hat(QPainter &p)
{
    ink(p, QColor(90, 90, 200));
    p.drawEllipse(QRectF(6, 62, 88, 22));
    p.drawRect(QRectF(26, 18, 48, 56));
    ink(p, QColor(230, 60, 60));
    p.drawRect(QRectF(26, 56, 48, 10));
}

void grapes(QPainter &p)
{
    ink(p, QColor(70, 160, 60));
    p.drawEllipse(QRectF(52, 6, 28, 14));
    ink(p, QColor(140, 60, 170));
    // Eleven berries in rows of 3, 2, 3, 2 and 1, 16 to 18 units apart. With radius 10 each one
    // overlaps its neighbours.
    const QPointF berries[] = {{32, 30}, {50, 30}, {68, 30}, {41, 46}, {59, 46},
                               {32, 62}, {50, 62}, {68, 62}, {41, 78}, {59, 78}, {50, 92}};
    for (const QPointF &b : berries)
        p.drawEllipse(b, 10, 10);
}

void clock(QPainter &p)
{
    ink(p, QColor(250, 250, 250), 5);
    // The brush from ink() is kept and its pen is replaced by a red rim 6 units wide.
    p.setPen(QPen(QColor(200, 60, 60), 6));
    p.drawEllipse(QPointF(50, 50), 40, 40);
    line(p, 4);
    p.drawLine(QPointF(50, 50), QPointF(50, 24));
    p.drawLine(QPointF(50, 50), QPointF(68, 58));
    // With the round-capped 4-unit pen, each point becomes a dot. There are 12 of them at 30°
    // steps, on radius 32.
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        p.drawPoint(QPointF(50 + 32 * qCos(a), 50 + 32 * qSin(a)));
    }
}

void ladybug(QPainter &p)
{
    ink(p, kOutline);
    p.drawEllipse(QPointF(50, 22), 14, 12);
    ink(p, QColor(220, 30, 30));
    p.drawEllipse(QRectF(16, 24, 68, 68));
    line(p, 3);
    p.drawLine(QPointF(50, 26), QPointF(50, 92));
    // eye() serves as a plain dark-dot painter for the spots.
    for (const QPointF &spot : {QPointF(34, 46), QPointF(66, 46), QPointF(30, 70), QPointF(70, 70)})
        eye(p, spot, 6);
}

void pencil(QPainter &p)
{
    // From here on coordinates are relative to the centre, and the pencil is drawn level before
    // the rotation tips it by 45°.
    p.translate(50, 50);
    p.rotate(-45);
    ink(p, QColor(250, 200, 40));
    p.drawRect(QRectF(-30, -10, 54, 20));
    ink(p, QColor(240, 150, 160));
    p.drawRect(QRectF(-42, -10, 12, 20));
    ink(p, QColor(240, 220, 180));
    p.drawPolygon(points({{24, -10}, {44, 0}, {24, 10}}));
    ink(p, kOutline);
    p.drawPolygon(points({{38, -3}, {44, 0}, {38, 3}}));
    // resetTransform() clears the size scale set by pupilPicture() as well as the rotation, so
    // nothing can be drawn after it in this function.
    p.resetTransform();
}

void mushroom(QPainter &p)
{
    ink(p, QColor(245, 235, 215));
    // The cap, from y ≈ 14 down to 56, covers the stem's rounded top at y = 48. The white dots are
    // drawn without outlines.
    p.drawRoundedRect(QRectF(38, 48, 24, 42), 8, 8);
    ink(p, QColor(220, 40, 40));
    QPainterPath cap;
    cap.moveTo(8, 56);
    cap.cubicTo(8, 0, 92, 0, 92, 56);
    cap.closeSubpath();
    p.drawPath(cap);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QPointF &dot : {QPointF(30, 36), QPointF(52, 22), QPointF(72, 40)})
        p.drawEllipse(dot, 7, 6);
}

void kite(QPainter &p)
{
    line(p, 2);
    QPainterPath tail;
    tail.moveTo(50, 80);
    tail.cubicTo(40, 88, 66, 92, 56, 99);
    p.drawPath(tail);
    ink(p, QColor(40, 170, 230));
    p.drawPolygon(points({{50, 4}, {82, 36}, {50, 80}, {18, 36}}));
    ink(p, QColor(250, 220, 60));
    // Each yellow triangle shares two corners with the kite, filling the upper-right and
    // lower-left quarters.
    p.drawPolygon(points({{50, 4}, {82, 36}, {50, 36}}));
    p.drawPolygon(points({{50, 80}, {18, 36}, {50, 36}}));
}

void cherry(QPainter &p)
{
    line(p, 3);
    p.setPen(QPen(QColor(60, 130, 50), 3));
    p.drawLine(QPointF(30, 68), QPointF(56, 12));
    p.drawLine(QPointF(70, 66), QPointF(56, 12));
    ink(p, QColor(200, 20, 40));
    p.drawEllipse(QPointF(30, 72), 16, 16);
    p.drawEllipse(QPointF(70, 70), 16, 16);
}

void turtle(QPainter &p)
{
    // The head and legs are drawn first, so the shell covers where they join the body.
    ink(p, QColor(150, 200, 100));
    p.drawEllipse(QPointF(84, 62), 11, 10);
    p.drawEllipse(QRectF(18, 66, 16, 20));
    p.drawEllipse(QRectF(58, 66, 16, 20));
    ink(p, QColor(60, 140, 70));
    QPainterPath shell;
    shell.moveTo(10, 72);
    shell.cubicTo(10, 18, 82, 18, 82, 72);
    shell.closeSubpath();
    p.drawPath(shell);
    line(p, 2);
    p.drawLine(QPointF(30, 50), QPointF(62, 50));
    p.drawLine(QPointF(46, 34), QPointF(46, 72));
    eye(p, {88, 59}, 2.5);
}

void lamp(QPainter &p)
{
    ink(p, QColor(255, 235, 100));
    QPainterPath glass;
    glass.moveTo(38, 66);
    glass.cubicTo(20, 50, 20, 10, 50, 10);
    glass.cubicTo(80, 10, 80, 50, 62, 66);
    glass.closeSubpath();
    p.drawPath(glass);
    ink(p, QColor(170, 170, 180));
    p.drawRect(QRectF(38, 66, 24, 20));
    line(p, 2);
    p.drawLine(QPointF(38, 73), QPointF(62, 73));
    p.drawLine(QPointF(38, 80), QPointF(62, 80));
    ink(p, kOutline);
    p.drawRect(QRectF(44, 86, 12, 6));
}

void leaf(QPainter &p)
{
    ink(p, QColor(80, 180, 60));
    QPainterPath shape;
    shape.moveTo(14, 86);
    shape.cubicTo(10, 30, 50, 8, 90, 10);
    shape.cubicTo(92, 50, 70, 90, 14, 86);
    p.drawPath(shape);
    line(p, 2.5);
    p.drawLine(QPointF(8, 92), QPointF(70, 30));
}

void drum(QPainter &p)
{
    ink(p, QColor(220, 60, 60));
    p.drawRect(QRectF(14, 40, 72, 40));
    p.drawEllipse(QRectF(14, 68, 72, 22));
    ink(p, QColor(245, 235, 210));
    p.drawEllipse(QRectF(14, 28, 72, 24));
    line(p, 2);
    p.drawLine(QPointF(22, 48), QPointF(40, 84));
    p.drawLine(QPointF(40, 52), QPointF(60, 88));
    p.drawLine(QPointF(60, 52), QPointF(78, 84));
    line(p, 4);
    p.drawLine(QPointF(30, 6), QPointF(46, 36));
    p.drawLine(QPointF(74, 6), QPointF(58, 36));
}

void watermelon(QPainter &p)
{
    ink(p, QColor(60, 160, 60), 3);
    // The rectangle runs from y −14 to 74, so its centre sits at y = 30. The pie from 180°
    // sweeping a further 180° is the lower half, from y 30 to 74. The inner pie has the same
    // centre and radius 36, leaving an 8-unit green rind.
    p.drawPie(QRectF(6, -14, 88, 88), 180 * 16, 180 * 16);
    // The pen set here is replaced by NoPen at once; only the red brush is used.
    ink(p, QColor(240, 70, 80), 0.01);
    p.setPen(Qt::NoPen);
    p.drawPie(QRectF(14, -6, 72, 72), 180 * 16, 180 * 16);
    for (const QPointF &seed : {QPointF(34, 42), QPointF(50, 52), QPointF(66, 42), QPointF(50, 38)})
        eye(p, seed, 3);
}

void candle(QPainter &p)
{
    ink(p, QColor(250, 180, 40));
    QPainterPath flame;
    flame.moveTo(50, 6);
    flame.cubicTo(64, 24, 60, 36, 50, 36);
    flame.cubicTo(40, 36, 36, 24, 50, 6);
    p.drawPath(flame);
    line(p, 3);
    p.drawLine(QPointF(50, 36), QPointF(50, 42));
    ink(p, QColor(240, 120, 170));
    p.drawRect(QRectF(36, 42, 28, 50));
}

void duck(QPainter &p)
{
    ink(p, QColor(255, 215, 40));
    QPainterPath body;
    body.moveTo(10, 56);
    body.cubicTo(14, 92, 82, 94, 86, 62);
    body.lineTo(54, 60);
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(62, 36), 18, 18);
    ink(p, QColor(245, 130, 30));
    p.drawPolygon(points({{78, 34}, {96, 40}, {78, 46}}));
    eye(p, {66, 32}, 3);
}

void glasses(QPainter &p)
{
    ink(p, QColor(200, 230, 250), 4);
    p.drawEllipse(QPointF(28, 54), 18, 16);
    p.drawEllipse(QPointF(72, 54), 18, 16);
    line(p, 4);
    p.drawArc(QRectF(42, 42, 16, 12), 20 * 16, 140 * 16);
    p.drawLine(QPointF(10, 50), QPointF(4, 36));
    p.drawLine(QPointF(90, 50), QPointF(96, 36));
}

void rainbow(QPainter &p)
{
    // Each band is 7 units wide, and the radius drops by 7 per band, from 44 down to 16, so the
    // bands touch with no gap. Flat caps end them square on the baseline at y = 76, where the two
    // clouds hide the ends.
    const QColor bands[] = {{230, 50, 50}, {250, 150, 30}, {250, 220, 40}, {70, 180, 70}, {50, 120, 220}};
    qreal r = 44;
    for (const QColor &band : bands) {
        p.setPen(QPen(band, 7, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(50 - r, 76 - r, 2 * r, 2 * r), 0, 180 * 16);
        r -= 7;
    }
    ink(p, Qt::white, 2);
    p.drawEllipse(QPointF(14, 78), 12, 8);
    p.drawEllipse(QPointF(86, 78), 12, 8);
}

void cake(QPainter &p)
{
    ink(p, QColor(240, 200, 150));
    p.drawRect(QRectF(14, 50, 72, 38));
    ink(p, QColor(250, 150, 190));
    QPainterPath icing;
    icing.moveTo(14, 50);
    icing.lineTo(86, 50);
    icing.lineTo(86, 62);
    for (int i = 0; i < 6; ++i)
        icing.arcTo(QRectF(86 - (i + 1) * 12, 56, 12, 12), 0, -180);
    icing.closeSubpath();
    p.drawPath(icing);
    ink(p, QColor(110, 170, 240));
    p.drawRect(QRectF(46, 26, 8, 24));
    ink(p, QColor(250, 180, 40));
    p.drawEllipse(QRectF(45, 12, 10, 14));
}

void anchor(QPainter &p)
{
    line(p, 7);
    // A blue-grey pen replaces the outline, and the empty brush from line() keeps the top ring
    // hollow.
    p.setPen(QPen(QColor(60, 80, 120), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(50, 24), QPointF(50, 86));
    p.drawLine(QPointF(32, 36), QPointF(68, 36));
    p.drawArc(QRectF(16, 40, 68, 48), 180 * 16, 180 * 16);
    p.drawEllipse(QPointF(50, 16), 8, 8);
    p.drawPolyline(points({{10, 58}, {16, 66}, {24, 58}}));
    p.drawPolyline(points({{76, 58}, {84, 66}, {90, 58}}));
}

void snowman(QPainter &p)
{
    ink(p, Qt::white);
    p.drawEllipse(QPointF(50, 70), 26, 24);
    p.drawEllipse(QPointF(50, 32), 18, 18);
    eye(p, {44, 28}, 2.5);
    eye(p, {56, 28}, 2.5);
    ink(p, QColor(245, 130, 30), 1.5);
    p.drawPolygon(points({{50, 33}, {64, 36}, {50, 38}}));
    eye(p, {50, 62}, 3);
    eye(p, {50, 74}, 3);
    ink(p, QColor(220, 50, 50));
    p.drawRect(QRectF(32, 46, 36, 6));
}

void mountain(QPainter &p)
{
    ink(p, QColor(120, 130, 150));
    p.drawPolygon(points({{4, 88}, {40, 20}, {76, 88}}));
    ink(p, QColor(90, 150, 90));
    p.drawPolygon(points({{40, 88}, {70, 40}, {98, 88}}));
    ink(p, Qt::white);
    // The snowcap's five points follow the grey peak's slopes from (30, 39) to (50, 39), ending in
    // a jagged lower edge.
    p.drawPolygon(points({{30, 39}, {40, 20}, {50, 39}, {44, 34}, {37, 40}}));
}

void lemon(QPainter &p)
{
    ink(p, QColor(250, 230, 50));
    QPainterPath shape;
    shape.moveTo(8, 52);
    shape.quadTo(14, 44, 22, 42);
    shape.cubicTo(40, 14, 70, 18, 80, 40);
    shape.quadTo(90, 46, 94, 52);
    shape.quadTo(88, 60, 80, 62);
    shape.cubicTo(66, 88, 34, 86, 22, 62);
    shape.quadTo(14, 60, 8, 52);
    p.drawPath(shape);
    ink(p, QColor(80, 170, 60));
    p.drawEllipse(QRectF(44, 14, 20, 10));
}

const QList<std::pair<QString, std::function<void(QPainter &)>>> &drawings()
{
    // Built once on first use and shared by both public functions; the order of the entries is the
    // order of the keys. "star" maps to starPicture because star() is the polygon helper.
    // pupilPicture() stops at the first matching key, so a repeated key would never reach its
    // second drawing.
    static const QList<std::pair<QString, std::function<void(QPainter &)>>> list = {
        {"sun", sun},         {"fish", fish},           {"tree", tree},           {"car", car},
        {"apple", apple},     {"house", house},         {"star", starPicture},    {"cat", cat},
        {"boat", boat},       {"flower", flower},       {"ball", ball},           {"moon", moon},
        {"bird", bird},       {"balloon", balloon},     {"key", key},             {"heart", heart},
        {"umbrella", umbrella}, {"banana", banana},     {"cup", cup},             {"butterfly", butterfly},
        {"cloud", cloud},     {"book", book},           {"carrot", carrot},       {"bell", bell},
        {"snail", snail},     {"rocket", rocket},       {"hat", hat},             {"grapes", grapes},
        {"clock", clock},     {"ladybug", ladybug},     {"pencil", pencil},       {"mushroom", mushroom},
        {"kite", kite},       {"cherry", cherry},       {"turtle", turtle},       {"lamp", lamp},
        {"leaf", leaf},       {"drum", drum},           {"watermelon", watermelon}, {"candle", candle},
        {"duck", duck},       {"glasses", glasses},     {"rainbow", rainbow},     {"cake", cake},
        {"anchor", anchor},   {"snowman", snowman},     {"mountain", mountain},   {"lemon", lemon},
    };
    return list;
}

} // namespace

// Copies the keys in the order they appear in drawings().
QStringList pupilPictureKeys()
{
    QStringList keys;
    for (const auto &drawing : drawings())
        keys << drawing.first;
    return keys;
}

QImage pupilPicture(const QString &key, int size)
{
    // The image is cleared to transparent, so the picture's own shapes are all that show. A key
    // not in the list returns this blank image at the requested size.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (const auto &[name, draw] : drawings()) {
        if (name != key)
            continue;
        // The painter lives inside the loop body, so painting ends when it is destroyed, before
        // the image is returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the 100-unit grid onto size pixels: at 96 the factor is 0.96, so a shape at x = 50
        // lands at pixel 48.
        painter.scale(size / 100.0, size / 100.0);
        draw(painter);
        break;
    }
    return image;
}
