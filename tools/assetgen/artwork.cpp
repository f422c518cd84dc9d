/*
 * Draws the program's pictures into new QImages with QPainter: the application icon of four sign
 * tiles, an eraser button, a close mark, tick and cross marks, and happy and sad faces. It also
 * reports which required font families are not installed. Most pictures are drawn in fixed design
 * units that beginOnGrid scales to the requested size, while the icon is laid out in whole pixels
 * by tileLayout. Small sizes get their own handling: the icon drops its frame, the close mark is
 * set pixel by pixel at 16 or less, and faces get bolder features below 24. Each public function
 * builds and returns its own image.
 */
#include "artwork.h"

#include "signs.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The square pictures but the window icon are designed on a 100 × 100 grid and
// scaled to their size.
constexpr qreal grid = 100.0;

// A new QImage's pixels are uninitialised, so it is filled straight away. The premultiplied ARGB
// format lets a transparent fill work and is the format QPainter draws on most directly.
QImage blankImage(QSize size, const QColor &fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Maps design units to pixels on each axis separately. For example, the 213 by 236 eraser design
// drawn at 106 by 118 is scaled by about 0.5 both ways. Antialiasing stays on for everything drawn
// after this call.
void beginOnGrid(QPainter &painter, QSize size, qreal designWidth, qreal designHeight)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / designWidth, size.height() / designHeight);
}

QPen roundPen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A line drawn twice, dark and wide under bright and narrow, keeps its shape
// against the grey window, the white pad and after reduction to 16 colours.
void drawOutlinedStroke(QPainter &painter, const QPainterPath &stroke, const QColor &outline,
                        const QColor &fill, qreal width, qreal outlineWidth)
{
    painter.setBrush(Qt::NoBrush);
    // The outline pen is wider by outlineWidth on each side. The tick and cross use 17 and 5, so a
    // 27-wide dark stroke lies under a 17-wide bright one.
    painter.setPen(roundPen(outline, width + 2 * outlineWidth));
    painter.drawPath(stroke);
    painter.setPen(roundPen(fill, width));
    painter.drawPath(stroke);
}

// ---- window and desktop icon ------------------------------------------------

struct SignTile
{
    Sign sign;
    QColor colour;
    QPointF topLeft;
};

// The icon is laid out in whole pixels: tiles of whole size, and bars as thick
// as the tile is odd or even, so that the signs sit on the pixel grid and stay
// sharp down to 16 pixels.
struct TileLayout
{
    // margin is the space around the two-by-two tiles, side is a tile's edge, gap is the space
    // between tiles and weight is the bar thickness, all in whole pixels; reach is handed to
    // signPath.
    int margin;
    int side;
    int gap;
    int weight;
    qreal reach;
};

// At 16 pixels: margin 0, gap 2, side (16 - 2) / 2 = 7, weight rounds 1.26 to 1 and already
// matches side's odd parity, reach 2 + 0.5 = 2.5. At 48 pixels: margin 5, gap 2, side 18, weight
// rounds 3.24 to 3 and is bumped to 4 to be even like 18, reach 6. The margin is recomputed at the
// end so that any pixel lost by dividing side is shared around the tiles: at 33, side is 12 and
// the margin is (33 - 2 - 24) / 2 = 3.
TileLayout tileLayout(int size)
{
    const bool small = size < 24;
    const int margin = small ? 0 : qRound(size * 0.1);
    const int gap = small ? 2 : qMax(2, qRound(size * 0.05));
    const int side = (size - 2 * margin - gap) / 2;
    int weight = qMax(1, qRound(side * 0.18));
    // A tile with an odd side has its centre at a pixel's centre, and one with an even side has it
    // on a pixel edge. A bar of the same parity therefore covers whole pixels only.
    if (weight % 2 != side % 2)
        ++weight;
    // With an odd side the centre is at a half pixel, and the extra 0.5 makes centre plus or minus
    // reach land on whole-pixel positions.
    const qreal reach = int(side * 0.34) + (side % 2 ? 0.5 : 0.0);
    return {(size - gap - 2 * side) / 2, side, gap, weight, reach};
}

void drawSignTile(QPainter &painter, const SignTile &tile, const TileLayout &layout)
{
    // Tile corners are rounded by 24% of the side, and the gradient runs from 18% lighter at the
    // top down to the base colour.
    const QRectF area(tile.topLeft, QSizeF(layout.side, layout.side));
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0, tile.colour.lighter(118));
    shade.setColorAt(1, tile.colour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(area, layout.side * 0.24, layout.side * 0.24);
    painter.setBrush(Qt::white);
    // save and restore keep the antialiasing switch from reaching later tiles.
    painter.save();
    // Bars a pixel or two wide look crisper with hard edges than blurred by smoothing.
    painter.setRenderHint(QPainter::Antialiasing, layout.weight > 2);
    painter.drawPath(signPath(tile.sign, area.center(), layout.reach, layout.weight));
    painter.restore();
}

void drawIconFrame(QPainter &painter, int size)
{
    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0, QColor(0x5c, 0xb0, 0xff));
    sky.setColorAt(1, QColor(0x24, 0x5f, 0xc8));
    // At least one pixel wide, otherwise a fortieth of the size: 1.2 at 48.
    const qreal border = qMax(1.0, size / 40.0);
    painter.setPen(QPen(QColor(0x17, 0x45, 0x96), border));
    painter.setBrush(sky);
    // A stroke is centred on the rectangle's edge, so insetting by half the border keeps all of it
    // inside the image.
    const qreal inset = border / 2;
    painter.drawRoundedRect(QRectF(inset, inset, size - border, size - border), size * 0.2,
                            size * 0.2);
}

} // namespace

QImage appIcon(int size)
{
    QImage image = blankImage(QSize(size, size), Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const TileLayout layout = tileLayout(size);
    // Small icons drop the frame so that the four signs keep every pixel they can get.
    if (layout.margin > 0)
        drawIconFrame(painter, size);
    const qreal near = layout.margin;
    // At 32 pixels, near is 3 and far is 3 + 12 + 2 = 17, so the tiles cover pixels 3 to 14 and 17
    // to 28 on each axis.
    const qreal far = layout.margin + layout.side + layout.gap;
    const SignTile tiles[] = {
        {Sign::Plus, QColor(0xee, 0x3b, 0x30), QPointF(near, near)},
        {Sign::Minus, QColor(0xff, 0x9f, 0x0a), QPointF(far, near)},
        {Sign::Times, QColor(0x2c, 0xab, 0x4c), QPointF(near, far)},
        {Sign::Divide, QColor(0x8e, 0x4e, 0xe0), QPointF(far, far)},
    };
    for (const SignTile &tile : tiles)
        drawSignTile(painter, tile, layout);
    return image;
}

// ---- scratch pad buttons ------------------------------------------------------

namespace {

// The three faces of the block that can be seen: front, top and the far end.
struct EraserFaces
{
    QPolygonF front;
    QPolygonF top;
    QPolygonF end;
};

// A block eraser seen from the front and a little from above; `from` and `to`
// cut out a slice along its length (0 = erasing tip, 1 = far end).
EraserFaces eraserSlice(qreal from, qreal to)
{
    const qreal left = -78, length = 156, bottom = 34, height = 48;
    const QPointF depth(24, -30);
    const qreal x0 = left + from * length, x1 = left + to * length;
    const qreal top = bottom - height;
    EraserFaces faces;
    faces.front << QPointF(x0, top) << QPointF(x1, top) << QPointF(x1, bottom) << QPointF(x0, bottom);
    faces.top << QPointF(x0, top) << QPointF(x0, top) + depth << QPointF(x1, top) + depth
              << QPointF(x1, top);
    faces.end << QPointF(x1, top) << QPointF(x1, top) + depth << QPointF(x1, bottom) + depth
              << QPointF(x1, bottom);
    return faces;
}

void drawFace(QPainter &painter, const QPolygonF &face, const QColor &colour)
{
    painter.setBrush(colour);
    painter.drawPolygon(face);
}

void drawEraserBlock(QPainter &painter)
{
    const QColor ink(0x2a, 0x2f, 0x45);
    painter.setPen(roundPen(ink, 6));
    // Faces are painted in order, each over the last, and the sleeve is drawn after the rubber;
    // only the sleeve's end face is drawn.
    const EraserFaces rubber = eraserSlice(0, 0.58);
    const EraserFaces sleeve = eraserSlice(0.58, 1);
    drawFace(painter, rubber.front, QColor(0xff, 0x7e, 0xa6));
    drawFace(painter, rubber.top, QColor(0xff, 0xbe, 0xd3));
    drawFace(painter, sleeve.front, QColor(0x3f, 0x7d, 0xe6));
    drawFace(painter, sleeve.top, QColor(0x8c, 0xb7, 0xf7));
    drawFace(painter, sleeve.end, QColor(0x2a, 0x58, 0xb0));
    // A shine along the rubber's top makes the block read as soft and round-edged.
    painter.setPen(roundPen(QColor(255, 255, 255, 200), 4));
    // At y -22 the line lies between the front top edge (-14) and the back edge (-44), on the
    // rubber's top face.
    painter.drawLine(QPointF(-62, -22), QPointF(-10, -22));
}

void drawEraserCrumbs(QPainter &painter)
{
    painter.setPen(roundPen(QColor(0x2a, 0x2f, 0x45), 2.5));
    painter.setBrush(QColor(0xff, 0x9c, 0xbb));
    // In the picture's design units, unrotated, because eraserPicture draws the crumbs before it
    // translates and rotates for the block.
    const QRectF crumbs[] = {{28, 176, 12, 10}, {40, 200, 10, 9}, {20, 204, 9, 8}};
    for (const QRectF &crumb : crumbs)
        painter.drawEllipse(crumb);
}

void drawWipeTrail(QPainter &painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(QColor(0x8f, 0xa9, 0xc9), 6));
    QPainterPath trail;
    trail.moveTo(66, 208);
    trail.cubicTo(100, 204, 140, 208, 184, 190);
    painter.drawPath(trail);
    QPainterPath second;
    second.moveTo(112, 192);
    second.cubicTo(140, 190, 162, 186, 186, 174);
    painter.setPen(roundPen(QColor(0xb6, 0xc8, 0xde), 5));
    painter.drawPath(second);
}

} // namespace

QImage eraserPicture(QSize size)
{
    constexpr qreal designWidth = 213, designHeight = 236;
    QImage image = blankImage(size, Qt::white);
    QPainter painter(&image);
    beginOnGrid(painter, size, designWidth, designHeight);

    // The tile is inset 7 units on each side, so its 5-wide border, which reaches 2.5 outside the
    // rectangle, stays inside the picture.
    const QRectF tile(7, 7, designWidth - 14, designHeight - 14);
    QLinearGradient light(tile.topLeft(), tile.bottomLeft());
    light.setColorAt(0, QColor(0xf2, 0xf8, 0xff));
    light.setColorAt(1, QColor(0xd3, 0xe7, 0xff));
    painter.setPen(QPen(QColor(0x7f, 0xa8, 0xda), 5));
    painter.setBrush(light);
    painter.drawRoundedRect(tile, 30, 30);

    drawWipeTrail(painter);
    drawEraserCrumbs(painter);
    painter.save();
    // Draws the block last, on top of the trail and crumbs, rotated 32 degrees anticlockwise about
    // (108, 114) near the middle; restore returns to unrotated design units.
    painter.translate(108, 114);
    painter.rotate(-32);
    drawEraserBlock(painter);
    painter.restore();
    return image;
}

namespace {

// Shared by the drawn cross and the pixel cross, so both sizes use the same red.
const QColor closeRed(0xd0, 0x10, 0x10);

void drawCloseSquare(QPainter &painter)
{
    painter.setPen(QPen(QColor(0xc8, 0x6a, 0x6a), 1));
    painter.setBrush(QColor(0xff, 0xee, 0xee));
    // With a 1-wide pen, the 0.5 offset makes the outline at 16 pixels fill exact pixel columns 0
    // and 15.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
}

// At its real size the cross is set pixel by pixel: two diagonals three pixels
// thick, which smoothing would only turn into a pink smudge.
void setPixelCross(QImage &image)
{
    for (int y = 3; y <= 12; ++y) {
        for (int x = 3; x <= 12; ++x) {
            // Within pixels 3 to 12, the first test keeps the band where x and y differ by at most
            // one, giving (3,3), (3,4) and (4,3). The second keeps the band where x + y is 14 to
            // 16, giving (3,12), (3,11) and (4,12): two diagonals three pixels thick.
            if (qAbs(x - y) <= 1 || qAbs(15 - x - y) <= 1)
                image.setPixelColor(x, y, closeRed);
        }
    }
}

} // namespace

QImage closeMark(int size)
{
    constexpr qreal design = 16;
    QImage image = blankImage(QSize(size, size), Qt::white);
    {
        QPainter painter(&image);
        beginOnGrid(painter, image.size(), design, design);
        drawCloseSquare(painter);
        // Above 16 pixels the cross is drawn as scaled lines in design units.
        if (size > design) {
            painter.setPen(QPen(closeRed, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4.2, 4.2), QPointF(11.8, 11.8));
            painter.drawLine(QPointF(11.8, 4.2), QPointF(4.2, 11.8));
        }
    }
    // The painter's block has already ended, so the square is finished on the image before the
    // pixels are set over it.
    if (size <= design)
        setPixelCross(image);
    return image;
}

// ---- right and wrong pictures -----------------------------------------------

QImage tickMark(int size)
{
    QImage image = blankImage(QSize(size, size), Qt::transparent);
    QPainter painter(&image);
    beginOnGrid(painter, image.size(), grid, grid);
    QPainterPath tick;
    // Three points: down to the bottom of the tick, then up to its long arm.
    tick.moveTo(15, 52);
    tick.lineTo(38, 76);
    tick.lineTo(85, 21);
    drawOutlinedStroke(painter, tick, QColor(0x14, 0x5a, 0x1c), QColor(0x2f, 0xc2, 0x3d), 17, 5);
    return image;
}

QImage crossMark(int size)
{
    QImage image = blankImage(QSize(size, size), Qt::transparent);
    QPainter painter(&image);
    beginOnGrid(painter, image.size(), grid, grid);
    QPainterPath cross;
    cross.moveTo(22, 22);
    cross.lineTo(78, 78);
    // moveTo starts a second subpath, so the two strokes do not join.
    cross.moveTo(78, 22);
    cross.lineTo(22, 78);
    drawOutlinedStroke(painter, cross, QColor(0x7a, 0x0c, 0x0c), QColor(0xe8, 0x2c, 0x24), 17, 5);
    return image;
}

namespace {

// Tiny faces need bolder features to stay readable; 1 means as designed.
qreal featureBoldness(int size)
{
    // Below 24 pixels every outline, eye and mouth is 1.6 times as thick or large.
    return size < 24 ? 1.6 : 1.0;
}

void drawFaceDisc(QPainter &painter, const QColor &inner, const QColor &outer, qreal boldness)
{
    // The gradient's centre is above and left of the disc's centre at (50, 50), so the face looks
    // lit from the top left.
    QRadialGradient glow(QPointF(40, 36), 60);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    painter.setPen(QPen(QColor(0x9a, 0x64, 0x00), 4 * boldness));
    painter.setBrush(glow);
    // Radius 45 plus half the pen, 2 units or 3.2 when bold, keeps the disc inside the 100 grid:
    // 50 + 45 + 3.2 = 98.2.
    painter.drawEllipse(QPointF(50, 50), 45, 45);
}

void drawEyes(QPainter &painter, qreal top, qreal boldness)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x28, 0x00));
    const qreal width = 8 * boldness, height = 13 * boldness;
    // Eyes are centred on x 35 and 65 while their top stays fixed, so bolder eyes grow downward.
    painter.drawEllipse(QRectF(35 - width / 2, top, width, height));
    painter.drawEllipse(QRectF(65 - width / 2, top, width, height));
}

void drawMouth(QPainter &painter, QPointF from, QPointF bend, QPointF to, qreal boldness)
{
    QPainterPath mouth;
    mouth.moveTo(from);
    // The curve bends toward bend: a bend below both ends makes a smile, one above makes a frown.
    mouth.quadTo(bend, to);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(QColor(0x40, 0x28, 0x00), 6 * boldness));
    painter.drawPath(mouth);
}

} // namespace

QImage happyFace(int size)
{
    QImage image = blankImage(QSize(size, size), Qt::transparent);
    QPainter painter(&image);
    beginOnGrid(painter, image.size(), grid, grid);
    const qreal bold = featureBoldness(size);
    drawFaceDisc(painter, QColor(0xff, 0xf0, 0x6a), QColor(0xff, 0xbf, 0x12), bold);
    // Cheeks only from 24 pixels up, where they are still large enough to show.
    if (size >= 24) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x86, 0x86, 170));
        painter.drawEllipse(QPointF(24, 60), 8, 6);
        painter.drawEllipse(QPointF(76, 60), 8, 6);
    }
    drawEyes(painter, 27, bold);
    // The bend at y 92 lies below the ends at 58, so the mouth smiles.
    drawMouth(painter, QPointF(27, 58), QPointF(50, 92), QPointF(73, 58), bold);
    return image;
}

QImage sadFace(int size)
{
    QImage image = blankImage(QSize(size, size), Qt::transparent);
    QPainter painter(&image);
    beginOnGrid(painter, image.size(), grid, grid);
    const qreal bold = featureBoldness(size);
    // Paler than the happy face and only a small frown: sorry, not upset.
    drawFaceDisc(painter, QColor(0xff, 0xf6, 0xb0), QColor(0xf5, 0xcf, 0x5a), bold);
    drawEyes(painter, 30, bold);
    // The bend at y 60 lies above the ends at 75, giving a shallow frown.
    drawMouth(painter, QPointF(34, 75), QPointF(50, 60), QPointF(66, 75), bold);
    return image;
}

QString missingFonts()
{
    // Empty when both families are installed; otherwise one line per absent family.
    QString missing;
    const QStringList families = QFontDatabase::families();
    for (const char *face : {"Noto Sans Arabic", "Liberation Sans"}) {
        // The family name must match an entry of QFontDatabase::families exactly.
        if (!families.contains(QLatin1String(face)))
            missing += QStringLiteral("missing font: %1\n").arg(QLatin1String(face));
    }
    return missing;
}
