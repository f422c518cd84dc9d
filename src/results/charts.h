#pragma once

// The score in percent and the speed in digits correct per minute over time,
// one line per operation, and the questions answered per day as bars. Drawn with QPainter into any rectangle, so that
// the window and the PDF report share one drawing.

#include "chartdata.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QFont;
class QPaintDevice;
class QPainter;

namespace results {

QColor operationColour(quiz::Operation op);
QColor barColour();

// Where the data go inside a chart drawn into `bounds` with `font`: the rest
// holds the title, the axes' labels and the legend.
QRectF plotArea(const QRectF &bounds, const QFont &font, const QPaintDevice *device);

void paintScoreChart(QPainter &painter, const QRectF &bounds, const QList<record::ScoreLine> &lines);
// With the instructional ranges of curriculum-based assessment as bands.
void paintSpeedChart(QPainter &painter, const QRectF &bounds, const QList<record::SpeedLine> &lines);
void paintDailyChart(QPainter &painter, const QRectF &bounds, const QList<record::DayCount> &days);

// A widget that shows one chart; the window sets what it draws.
class ChartView : public QWidget
{
    Q_OBJECT

public:
    using Painting = std::function<void(QPainter &, const QRectF &)>;

    explicit ChartView(QWidget *parent = nullptr);
    void setPainting(Painting painting);
    QRectF plotArea() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Painting m_painting;
};

} // namespace results
