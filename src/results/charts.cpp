#include "charts.h"

#include "texts.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace results {

namespace {

// Lengths are given in pixels of a 96 dpi screen and scaled to the device,
// so the report's 300 dpi page gets the proportions of the window.
qreal unitOf(const QPaintDevice *device)
{
    return device ? device->logicalDpiY() / 96.0 : 1.0;
}

struct Frame
{
    QRectF bounds;
    QRectF title;
    QRectF plot;
    QRectF axisLabels; // under the plot
    QRectF legend;
};

Frame frameFor(const QRectF &bounds, const QFont &font, const QPaintDevice *device)
{
    const qreal unit = unitOf(device);
    const QFontMetricsF metrics(font, const_cast<QPaintDevice *>(device));
    const qreal line = metrics.height();
    const qreal gap = 6 * unit;
    const qreal yLabelWidth = metrics.horizontalAdvance(QStringLiteral("100%")) + gap;
    // The dates are centred under the ends of the time axis.
    const qreal halfDate = metrics.horizontalAdvance(QStringLiteral("0000-00-00")) / 2;

    Frame frame;
    frame.bounds = bounds;
    frame.title = QRectF(bounds.left(), bounds.top() + gap / 2, bounds.width(), line);
    const qreal plotTop = frame.title.bottom() + gap + 4 * unit; // room for a point's marker
    const qreal plotBottom = bounds.bottom() - gap / 2 - line - gap - line - gap;
    const qreal plotLeft = bounds.left() + gap + std::max(yLabelWidth, halfDate);
    const qreal plotRight = bounds.right() - gap - halfDate;
    frame.plot = QRectF(QPointF(plotLeft, plotTop), QPointF(std::max(plotLeft + 1, plotRight),
                                                            std::max(plotTop + 1, plotBottom)));
    frame.axisLabels = QRectF(bounds.left(), frame.plot.bottom() + gap / 2, bounds.width(), line);
    frame.legend = QRectF(bounds.left() + gap, frame.axisLabels.bottom() + gap, bounds.width() - 2 * gap, line);
    return frame;
}

void paintBackground(QPainter &painter, const QRectF &bounds)
{
    painter.fillRect(bounds, Qt::white);
}

void paintTitle(QPainter &painter, const Frame &frame, const QString &title)
{
    painter.setPen(Qt::black);
    painter.drawText(frame.title.adjusted(0, 0, -6 * unitOf(painter.device()), 0),
                     Qt::AlignRight | Qt::AlignVCenter, title);
}

void paintNothingToShow(QPainter &painter, const Frame &frame)
{
    painter.setPen(Qt::darkGray);
    painter.drawText(frame.plot, Qt::AlignCenter, QStringLiteral("لا شيء في هذه المدة"));
}

// A horizontal line across the plot at `y`, with its value to the left.
void paintLevel(QPainter &painter, const Frame &frame, qreal y, const QString &label)
{
    const qreal unit = unitOf(painter.device());
    painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), unit));
    painter.drawLine(QPointF(frame.plot.left(), y), QPointF(frame.plot.right(), y));
    painter.setPen(Qt::darkGray);
    const qreal height = QFontMetricsF(painter.font(), painter.device()).height();
    painter.drawText(QRectF(frame.bounds.left(), y - height / 2, frame.plot.left() - frame.bounds.left() - 6 * unit, height),
                     Qt::AlignRight | Qt::AlignVCenter, leftToRight(shownDigits(label)));
}

void paintAxes(QPainter &painter, const Frame &frame)
{
    painter.setPen(QPen(Qt::darkGray, unitOf(painter.device())));
    painter.drawLine(frame.plot.bottomLeft(), frame.plot.bottomRight());
    painter.drawLine(frame.plot.bottomLeft(), frame.plot.topLeft());
}

// The first and the last date under the two ends of the time axis.
void paintDateEnds(QPainter &painter, const Frame &frame, QDate first, QDate last)
{
    painter.setPen(Qt::darkGray);
    const QString format = QStringLiteral("yyyy-MM-dd");
    const qreal half = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(format);
    QRectF left(frame.plot.left() - half, frame.axisLabels.top(), 2 * half, frame.axisLabels.height());
    painter.drawText(left, Qt::AlignCenter, shownDigits(first.toString(format)));
    if (last != first) {
        QRectF right = left.translated(frame.plot.width(), 0);
        painter.drawText(right, Qt::AlignCenter, shownDigits(last.toString(format)));
    }
}

void paintLegend(QPainter &painter, const Frame &frame, const QList<quiz::Operation> &operations)
{
    const qreal unit = unitOf(painter.device());
    const QFontMetricsF metrics(painter.font(), painter.device());
    const qreal swatch = metrics.height() * 0.6;
    // Right to left, as the names are read.
    qreal right = frame.legend.right();
    for (const quiz::Operation operation : operations) {
        const QString name = operationName(operation);
        const QRectF box(right - swatch, frame.legend.center().y() - swatch / 2, swatch, swatch);
        painter.fillRect(box, operationColour(operation));
        const qreal width = metrics.horizontalAdvance(name);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left() - 4 * unit - width, frame.legend.top(), width, frame.legend.height()),
                         Qt::AlignRight | Qt::AlignVCenter, name);
        right = box.left() - 4 * unit - width - 16 * unit;
    }
}

// The points of one line where they will be drawn. Tests closer together
// than `step` across share one point, at the mean of their places: a year of
// tests drawn test by test would fill the plot with strokes, and take the
// painter long to draw.
template<typename Point, typename Position>
QPolygonF traceOf(const QList<Point> &points, Position position, qreal step)
{
    QPolygonF trace;
    trace.reserve(points.size());
    QPointF sum;
    int count = 0;
    qreal bucketStart = 0;
    for (const Point &point : points) {
        const QPointF at = position(point);
        if (count > 0 && at.x() - bucketStart >= step) {
            trace << sum / count;
            count = 0;
        }
        if (count == 0) {
            sum = QPointF();
            bucketStart = at.x();
        }
        sum += at;
        ++count;
    }
    if (count > 0)
        trace << sum / count;
    return trace;
}

// The lines of values over time in the plot, from 0 at the bottom to `top`
// at the top, with the dates of their ends and the legend; or, with no
// point, a word that there is none. `value` reads a point's value.
template<typename Line, typename Value>
void paintTimeLines(QPainter &painter, const Frame &frame, const QList<Line> &lines, Value value, double top)
{
    // The record's times are kept in UTC, which compare and subtract
    // without a look at the time zone: a year of tests is thousands of them.
    qint64 first = 0, last = 0;
    bool any = false;
    for (const Line &line : lines) {
        if (line.points.isEmpty())
            continue;
        const qint64 from = line.points.front().when.toMSecsSinceEpoch();
        const qint64 to = line.points.back().when.toMSecsSinceEpoch();
        first = any ? std::min(first, from) : from;
        last = any ? std::max(last, to) : to;
        any = true;
    }
    if (!any) {
        paintNothingToShow(painter, frame);
        return;
    }
    const qreal unit = unitOf(painter.device());
    const qint64 span = last - first;
    const QRectF plot = frame.plot;
    auto position = [&](const auto &point) {
        const qreal x = span == 0 ? plot.center().x()
                                  : plot.left() + plot.width() * (point.when.toMSecsSinceEpoch() - first) / span;
        const qreal y = plot.bottom() - plot.height() * std::clamp(value(point), 0.0, top) / top;
        return QPointF(x, y);
    };
    const qreal radius = 3.5 * unit;
    QList<quiz::Operation> operations;
    for (const Line &line : lines) {
        operations << line.operation;
        const QColor colour = operationColour(line.operation);
        const QPolygonF trace = traceOf(line.points, position, 3 * unit);
        // Bevelled joins: round ones at each of a year's hundreds of corners
        // take the painter ten times as long.
        painter.setPen(QPen(colour, 1.5 * unit, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(trace);
        // Marks only where they stay apart; a year of tests is a line.
        if (trace.size() * 4 * radius > plot.width())
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF &point : trace)
            painter.drawEllipse(point, radius, radius);
    }
    paintDateEnds(painter, frame, QDateTime::fromMSecsSinceEpoch(first).date(),
                  QDateTime::fromMSecsSinceEpoch(last).date());
    paintLegend(painter, frame, operations);
}

// The instructional ranges of digits correct per minute for written
// computation probes: Burns, VanDerHeyden and Jiban (2006), "Assessing the
// instructional level for mathematics: a comparison of methods", School
// Psychology Review 35(3), 401-418. Below a range, the work is too hard for
// now; above it, the pupil is fluent.
struct InstructionalRange
{
    double low;
    double high;
    const char16_t *grades;
    QColor tint;
};

const InstructionalRange kInstructionalRanges[] = {
    {14, 31, u"الصفان 2 و3", QColor(0x00, 0x9e, 0x73, 40)},
    {24, 49, u"الصفان 4 و5", QColor(0x56, 0xb4, 0xe9, 48)},
};

QRectF bandOf(const Frame &frame, const InstructionalRange &range, double top)
{
    auto yOf = [&](double value) { return frame.plot.bottom() - frame.plot.height() * std::min(value, top) / top; };
    return QRectF(QPointF(frame.plot.left(), yOf(range.high)), QPointF(frame.plot.right(), yOf(range.low)));
}

// The ranges as bands across the plot, behind the lines.
void paintInstructionalRanges(QPainter &painter, const Frame &frame, double top)
{
    for (const InstructionalRange &range : kInstructionalRanges)
        painter.fillRect(bandOf(frame, range, top), range.tint);
}

// Each range named at its outer edge (the lower at its bottom, the higher
// at its top), where they overlap least, and at the left, where the oldest
// tests are; over the lines, on white, so that the words stay readable.
void nameInstructionalRanges(QPainter &painter, const Frame &frame, double top)
{
    const qreal unit = unitOf(painter.device());
    const QFontMetricsF metrics(painter.font(), painter.device());
    bool lower = true;
    for (const InstructionalRange &range : kInstructionalRanges) {
        const QRectF band = bandOf(frame, range, top);
        const QString name = QString::fromUtf16(range.grades) + QStringLiteral(": ")
                             + leftToRight(shownDigits(QStringLiteral("%1–%2").arg(range.low).arg(range.high)));
        const qreal width = metrics.horizontalAdvance(name) + 4 * unit;
        // Too narrow to name: the levels still say where it lies.
        if (band.height() >= 1.2 * metrics.height() && width <= band.width() / 2) {
            const QRectF room(band.left() + 2 * unit, lower ? band.bottom() - metrics.height() - unit : band.top() + unit,
                              width, metrics.height());
            painter.fillRect(room, QColor(255, 255, 255, 210));
            painter.setPen(QColor(range.tint.red(), range.tint.green(), range.tint.blue()).darker(170));
            painter.drawText(room, Qt::AlignCenter, name);
        }
        lower = false;
    }
}

// The top of the speed chart and the step of its levels: round figures, room
// above the higher range, and the fastest test in view up to a bound past
// which a test is drawn at the top.
std::pair<double, double> speedScale(const QList<record::SpeedLine> &lines)
{
    double most = 0;
    for (const record::SpeedLine &line : lines)
        for (const record::SpeedPoint &point : line.points)
            most = std::max(most, point.digitsPerMinute);
    const double wanted = std::clamp(most, 60.0, 240.0);
    for (const double step : {10.0, 20.0, 25.0, 50.0}) {
        const double top = std::ceil(wanted / step) * step;
        if (top / step <= 6)
            return {top, step};
    }
    return {240.0, 60.0};
}

} // namespace

QColor operationColour(quiz::Operation op)
{
    // Four hues that stay apart for the common kinds of colour blindness.
    switch (op) {
    case quiz::Operation::Addition:
        return QColor(0x00, 0x72, 0xb2);
    case quiz::Operation::Subtraction:
        return QColor(0xe6, 0x9f, 0x00);
    case quiz::Operation::Multiplication:
        return QColor(0x00, 0x9e, 0x73);
    case quiz::Operation::Division:
        return QColor(0xcc, 0x79, 0xa7);
    }
    return Qt::black;
}

QColor barColour()
{
    return QColor(0x56, 0xb4, 0xe9);
}

QRectF plotArea(const QRectF &bounds, const QFont &font, const QPaintDevice *device)
{
    return frameFor(bounds, font, device).plot;
}

void paintScoreChart(QPainter &painter, const QRectF &bounds, const QList<record::ScoreLine> &lines)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    const Frame frame = frameFor(bounds, painter.font(), painter.device());
    paintBackground(painter, bounds);
    paintTitle(painter, frame, QStringLiteral("النتيجة بالنسبة المئوية"));
    for (int percent = 0; percent <= 100; percent += 25)
        paintLevel(painter, frame, frame.plot.bottom() - frame.plot.height() * percent / 100.0,
                   QStringLiteral("%1%").arg(percent));
    paintAxes(painter, frame);
    paintTimeLines(painter, frame, lines, [](const record::ScorePoint &point) { return point.percent; }, 100.0);
    painter.restore();
}

void paintSpeedChart(QPainter &painter, const QRectF &bounds, const QList<record::SpeedLine> &lines)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    const Frame frame = frameFor(bounds, painter.font(), painter.device());
    paintBackground(painter, bounds);
    paintTitle(painter, frame, QStringLiteral("السرعة: أرقام صحيحة في الدقيقة"));
    const auto [top, step] = speedScale(lines);
    paintInstructionalRanges(painter, frame, top);
    for (double level = 0; level <= top; level += step)
        paintLevel(painter, frame, frame.plot.bottom() - frame.plot.height() * level / top, QString::number(level));
    paintAxes(painter, frame);
    paintTimeLines(painter, frame, lines, [](const record::SpeedPoint &point) { return point.digitsPerMinute; }, top);
    nameInstructionalRanges(painter, frame, top);
    painter.restore();
}

void paintDailyChart(QPainter &painter, const QRectF &bounds, const QList<record::DayCount> &days)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    const Frame frame = frameFor(bounds, painter.font(), painter.device());
    paintBackground(painter, bounds);
    paintTitle(painter, frame, QStringLiteral("الأسئلة المجاب عنها في كل يوم"));

    int most = 0;
    for (const record::DayCount &day : days)
        most = std::max(most, day.questions);
    if (days.isEmpty() || most == 0) {
        paintAxes(painter, frame);
        paintNothingToShow(painter, frame);
        painter.restore();
        return;
    }
    paintLevel(painter, frame, frame.plot.bottom(), QStringLiteral("0"));
    if (most % 2 == 0 && most > 1) // questions come whole
        paintLevel(painter, frame, frame.plot.center().y(), QString::number(most / 2));
    paintLevel(painter, frame, frame.plot.top(), QString::number(most));
    paintAxes(painter, frame);

    const QDate first = days.front().day;
    const QDate last = days.back().day;
    const qint64 dayCount = first.daysTo(last) + 1;
    const qreal slot = frame.plot.width() / dayCount;
    const qreal width = std::max(unitOf(painter.device()), slot * 0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(barColour());
    for (const record::DayCount &day : days) {
        const qreal centre = frame.plot.left() + slot * (first.daysTo(day.day) + 0.5);
        const qreal height = frame.plot.height() * day.questions / most;
        painter.drawRect(QRectF(centre - width / 2, frame.plot.bottom() - height, width, height));
    }
    paintDateEnds(painter, frame, first, last);
    painter.restore();
}

ChartView::ChartView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reached with Tab, so that a screen reader reads its name and summary.
    setFocusPolicy(Qt::TabFocus);
}

void ChartView::setPainting(Painting painting)
{
    m_painting = std::move(painting);
    update();
}

QRectF ChartView::plotArea() const
{
    return results::plotArea(QRectF(rect()), font(), this);
}

QSize ChartView::sizeHint() const
{
    return QSize(480, 260);
}

QSize ChartView::minimumSizeHint() const
{
    // Two of these one above the other, with the filters, the tabs and the
    // buttons, fit 640 × 512 (a 1280 × 1024 screen at twice the scale)
    // with a title bar and a panel.
    return QSize(240, 130);
}

void ChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_painting)
        m_painting(painter, QRectF(rect()));
    else
        painter.fillRect(rect(), Qt::white);
}

} // namespace results
