#include "artwork.h"

#include "signs.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

// The title picture is designed at 1771 × 1091 and shown squeezed to about a
// quarter of that, so every line and letter here is drawn four times as heavy
// as it should look on screen.

namespace {

constexpr qreal designWidth = 1771, designHeight = 1091;
constexpr qreal sideMargin = 90;

// The splash lays an empty label over this strip; keep it free of anything
// that matters, or part of the picture would not react to a click.
const QRectF labelStrip(600, 90, 930, 135);

const QString titleFirstLine = QStringLiteral("برنامج مسابقة");
const QStringList operationWords = {
    QStringLiteral("الجمع"), QStringLiteral("والطرح"), QStringLiteral("والضرب"),
    QStringLiteral("والقسمة")};

struct Operation
{
    Sign sign;
    QColor colour;
};

// In reading order (right to left): addition, subtraction, multiplication, division.
const Operation operations[] = {
    {Sign::Plus, QColor(0xe8, 0x35, 0x2b)},
    {Sign::Minus, QColor(0xf5, 0x8a, 0x00)},
    {Sign::Times, QColor(0x23, 0x9b, 0x45)},
    {Sign::Divide, QColor(0x86, 0x45, 0xd8)},
};

void paintSky(QPainter &painter, QSizeF area)
{
    QLinearGradient sky(0, 0, 0, area.height());
    sky.setColorAt(0, QColor(0xb8, 0xe4, 0xff));
    sky.setColorAt(0.55, QColor(0xe6, 0xf6, 0xff));
    sky.setColorAt(1, QColor(0xff, 0xf3, 0xc8));
    painter.fillRect(QRectF(QPointF(0, 0), area), sky);
}

QFont arabicFont(qreal pixelSize)
{
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setBold(true);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

QFont digitFont(qreal pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

// Shaped and laid out by Qt's text engine (HarfBuzz), so the Arabic letters join
// and run right to left; the path's origin is on the baseline at the text's left.
QPainterPath textPath(const QString &text, const QFont &font)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path;
}

// A wide pen around a letter whose hole is smaller than the pen leaves a speck
// unpainted in the middle of the hole; filling every contour on its own, holes
// included, closes it.
void paintRim(QPainter &painter, const QPainterPath &letters, const QColor &colour, qreal width)
{
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(letters);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QPolygonF &contour : letters.toSubpathPolygons())
        painter.drawPolygon(contour);
}

void paintLettering(QPainter &painter, const QPainterPath &letters, const QColor &fill,
                    qreal outline)
{
    const QColor shadow(0x1b, 0x2a, 0x55, 70);
    paintRim(painter, letters.translated(6, 9), shadow, outline * 2 + 10);
    paintRim(painter, letters, Qt::white, outline * 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(letters);
}

// Lays `path` with its visible top at `top`, centred on `centreX`.
QPainterPath placed(const QPainterPath &path, qreal centreX, qreal top)
{
    const QRectF bounds = path.boundingRect();
    return path.translated(centreX - bounds.center().x(), top - bounds.top());
}

void paintFirstTitleLine(QPainter &painter)
{
    const QPainterPath line = placed(textPath(titleFirstLine, arabicFont(230)),
                                     designWidth / 2, labelStrip.bottom() + 40);
    paintLettering(painter, line, QColor(0x1d, 0x4f, 0xd6), 14);
}

// The operation names each take the colour of their own sign below them.
// Returns the centre of each word, in reading order, for placing the signs.
QList<qreal> paintOperationWords(QPainter &painter, qreal top)
{
    // Measured once at a trial size, then set as large as still fits the picture.
    const qreal trialSize = 150, space = 0.42 * trialSize;
    qreal trialWidth = -space;
    for (const QString &word : operationWords)
        trialWidth += textPath(word, arabicFont(trialSize)).boundingRect().width() + space;
    const qreal fit = qMin(1.0, (designWidth - 2 * sideMargin) / trialWidth);
    const QFont font = arabicFont(trialSize * fit);
    const qreal gap = space * fit;
    QList<QPainterPath> words;
    qreal total = -gap;
    for (const QString &word : operationWords) {
        words << textPath(word, font);
        total += words.last().boundingRect().width() + gap;
    }
    QList<qreal> centres;
    qreal right = (designWidth + total) / 2;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qreal width = words[i].boundingRect().width();
        const qreal centre = right - width / 2;
        paintLettering(painter, placed(words[i], centre, top), operations[i].colour, 12);
        centres << centre;
        right -= width + gap;
    }
    return centres;
}

void paintSignBadge(QPainter &painter, const Operation &operation, QPointF centre, qreal radius)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1b, 0x2a, 0x55, 60));
    painter.drawEllipse(centre + QPointF(8, 12), radius + 10, radius + 10);
    QRadialGradient ball(centre - QPointF(radius * 0.35, radius * 0.4), radius * 1.5);
    ball.setColorAt(0, operation.colour.lighter(150));
    ball.setColorAt(1, operation.colour);
    painter.setPen(QPen(Qt::white, 14));
    painter.setBrush(ball);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(signPath(operation.sign, centre, radius * 0.52, radius * 0.22));
}

struct Digit
{
    QString text;
    QPointF centre;
    qreal size;
    qreal tilt;
    QColor colour;
};

void paintDigit(QPainter &painter, const Digit &digit)
{
    painter.save();
    painter.translate(digit.centre);
    painter.rotate(digit.tilt);
    paintLettering(painter, placed(textPath(digit.text, digitFont(digit.size)), 0, 0)
                                .translated(0, -digit.size * 0.36),
                   digit.colour, 9);
    painter.restore();
}

void paintDigits(QPainter &painter)
{
    const Digit digits[] = {
        {QStringLiteral("3"), {150, 150}, 190, -12, QColor(0xe8, 0x35, 0x2b)},
        {QStringLiteral("7"), {400, 120}, 150, 10, QColor(0x23, 0x9b, 0x45)},
        {QStringLiteral("5"), {1650, 150}, 190, 12, QColor(0x86, 0x45, 0xd8)},
        {QStringLiteral("2"), {110, 960}, 170, 8, QColor(0xf5, 0x8a, 0x00)},
        {QStringLiteral("8"), {1670, 960}, 170, -8, QColor(0x1d, 0x4f, 0xd6)},
        {QStringLiteral("1"), {640, 1005}, 120, -6, QColor(0x1d, 0x4f, 0xd6)},
        {QStringLiteral("4"), {1140, 1005}, 120, 6, QColor(0xe8, 0x35, 0x2b)},
        {QStringLiteral("9"), {885, 1015}, 110, 0, QColor(0x23, 0x9b, 0x45)},
    };
    for (const Digit &digit : digits)
        paintDigit(painter, digit);
}

void paintBubbles(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 110));
    const QRectF bubbles[] = {
        {-120, 620, 420, 300}, {1480, 560, 420, 320}, {380, 930, 300, 200}, {1150, 950, 320, 200}};
    for (const QRectF &bubble : bubbles)
        painter.drawEllipse(bubble);
}

} // namespace

QImage splashTitle(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.scale(size.width() / designWidth, size.height() / designHeight);

    paintSky(painter, QSizeF(designWidth, designHeight));
    paintBubbles(painter);
    paintFirstTitleLine(painter);
    const QList<qreal> wordCentres = paintOperationWords(painter, 530);
    for (qsizetype i = 0; i < wordCentres.size(); ++i)
        paintSignBadge(painter, operations[i], QPointF(wordCentres[i], 815), 125);
    paintDigits(painter);
    return image;
}

QImage splashBackground(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSky(painter, size);
    // Faint signs, so that the strips the title leaves free still look intended.
    const qreal step = 72;
    int index = 0;
    for (int row = 0; row * step < size.height(); ++row) {
        const qreal y = step / 2 + row * step;
        for (qreal x = step / 2 + (row % 2) * step / 2; x < size.width(); x += step) {
            const Operation &operation = operations[index++ % 4];
            QColor faint = operation.colour;
            faint.setAlpha(40);
            painter.setPen(Qt::NoPen);
            painter.setBrush(faint);
            painter.drawPath(signPath(operation.sign, QPointF(x, y), 14, 6));
        }
    }
    return image;
}
