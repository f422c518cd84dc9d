#include "signs.h"

#include <QTransform>

namespace {

QPainterPath bar(QPointF centre, qreal halfLength, qreal thickness, qreal degrees)
{
    // Bars only a pixel or two wide get square ends: rounding them would blur them.
    const qreal radius = thickness > 2.5 ? thickness / 2 : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(-halfLength, -thickness / 2, 2 * halfLength, thickness), radius,
                        radius);
    QTransform placement;
    placement.translate(centre.x(), centre.y());
    placement.rotate(degrees);
    return placement.map(path);
}

QPainterPath dot(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

} // namespace

QPainterPath signPath(Sign sign, QPointF centre, qreal reach, qreal thickness)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (sign) {
    case Sign::Plus:
        path.addPath(bar(centre, reach, thickness, 0));
        path.addPath(bar(centre, reach, thickness, 90));
        break;
    case Sign::Minus:
        path.addPath(bar(centre, reach, thickness, 0));
        break;
    case Sign::Times: {
        // A diagonal bar as long as the plus's arms would look smaller; stretch it,
        // and thin ones a little more, so that they reach the corner pixels.
        const qreal length = reach * (thickness > 2.5 ? 1.05 : 1.2);
        path.addPath(bar(centre, length, thickness, 45));
        path.addPath(bar(centre, length, thickness, -45));
        break;
    }
    case Sign::Divide: {
        const qreal dotRadius = thickness * 0.62;
        const qreal dotOffset = reach * 0.8;
        path.addPath(bar(centre, reach, thickness, 0));
        path.addPath(dot(centre + QPointF(0, -dotOffset), dotRadius));
        path.addPath(dot(centre + QPointF(0, dotOffset), dotRadius));
        break;
    }
    }
    // One merged outline, so that stroking it draws no seams where the bars cross.
    return path.simplified();
}
