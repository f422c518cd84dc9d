#include "flatstyle.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

// The flat style draws a button's rounded corners in eighths of a circle with
// paths of its own; they must stroke exactly as QPainter::drawArc() does.
class FlatCornersTest : public QObject
{
    Q_OBJECT

private slots:
    void eighthStrokesAsDrawArc_data();
    void eighthStrokesAsDrawArc();
};

void FlatCornersTest::eighthStrokesAsDrawArc_data()
{
    QTest::addColumn<int>("startAngle");
    QTest::addColumn<int>("sweep");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("ellipse"); // three times as tall as wide

    // The eight halves of a button's four corners.
    const int halves[][2] = {{-90, -45}, {-90, 45}, {45, -45}, {315, 45}, {135, 45}, {180, 45}, {135, -45}, {45, 45}};
    for (const auto &[start, sweep] : halves)
        for (const int width : {1, 2})
            for (const qreal scale : {1.0, 1.5, 2.0})
                QTest::addRow("%d%+d, pen %d, scale %g", start, sweep, width, scale)
                        << start << sweep << width << scale << false;
    // An ellipse, and an eighth ending on each axis.
    QTest::newRow("ellipse, 0+45") << 0 << 45 << 1 << 1.0 << true;
    QTest::newRow("ellipse, 90-45") << 90 << -45 << 1 << 1.0 << true;
    QTest::newRow("ellipse, 225+45") << 225 << 45 << 2 << 2.0 << true;
}

void FlatCornersTest::eighthStrokesAsDrawArc()
{
    QFETCH(int, startAngle);
    QFETCH(int, sweep);
    QFETCH(int, penWidth);
    QFETCH(qreal, scale);
    QFETCH(bool, ellipse);
    QPen pen(QColor(10, 20, 200), penWidth);
    pen.setCapStyle(Qt::SquareCap);
    const auto stroke = [&](QPointF corner, bool drawArc) {
        // Where a button's corner lies: whole pixels, the circle half a pen inside.
        const qreal half = penWidth / 2.0, diameter = 4 - penWidth;
        const QRectF circle(corner.x() + half, corner.y() + half, diameter, ellipse ? 3 * diameter : diameter);
        QImage image(QSize(1600, 560) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        if (drawArc)
            painter.drawArc(circle, startAngle * 16, sweep * 16);
        else
            painter.strokePath(FlatStyle::eighthOfEllipse(circle, startAngle, sweep), pen);
        painter.end();
        return image.copy(QRect((corner - QPointF(4, 4)).toPoint() * scale, QSize(12, 16) * scale));
    };
    for (const QPointF corner : {QPointF(4, 4), QPointF(11, 517), QPointF(301, 40), QPointF(1499, 333)})
        QCOMPARE(stroke(corner, false), stroke(corner, true));
}

QTEST_MAIN(FlatCornersTest)
#include "tst_flat_corners.moc"
