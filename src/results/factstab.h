#pragma once

// The facts tab: for +, − and ×, each one-digit fact's uses in a 10 × 10
// grid, coloured by how often it was right and marked where it is fluent;
// the pupil's systematic mistakes beneath it in the engine's sentences.

#include "diagnosisqueries.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

class QComboBox;
class QPainter;
class QLabel;
class QListWidget;
class QTableWidget;

namespace results {

// Text for this tab and a test opened, with each left-to-right isolate
// (U+2066 … U+2069, as the diagnosis and leftToRight() write them) made a
// pair of left-to-right marks (U+200E): in the views' right-to-left lines
// Qt 6.4 showed "6 × 7" as "7 × 6" and "+ 38" as "38 +" with either the
// isolates or embeddings, never with the marks.
QString laidOut(QString text);

// A share of right answers as the grids colour it: red for half right or
// less, through amber, to green for all right.
QColor accuracyColour(double share);

struct FactGridStyle
{
    QColor background;
    QColor unused; // a fact never used
    QColor lines;
    QColor text;
    int leastPixelSize = 1; // of the digits
};

// The cell of a and b of a grid drawn in `bounds`; a or b −1 is a header.
QRectF factCellRect(const QRectF &bounds, int a, int b);
// The grid of `cells` in the middle of `bounds`, square: on the screen and
// in the PDF report alike.
void paintFactGrid(QPainter &painter, const QRectF &bounds, const QList<record::FactCell> &cells,
                   const FactGridStyle &style);

// The grid itself, drawn with QPainter: rows are the first digit of the
// fact (for subtraction the digit taken away), columns the second (for
// subtraction the difference).
class FactGrid : public QWidget
{
    Q_OBJECT

public:
    explicit FactGrid(QWidget *parent = nullptr);
    void setCells(quiz::Operation operation, const QList<record::FactCell> &cells, double fluentSeconds);
    // What the cell of a and b says, on hover and to a screen reader; empty
    // for a fact never used.
    QString cellText(int a, int b) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF cellRect(int a, int b) const;
    const record::FactCell *cellAt(int a, int b) const;

    quiz::Operation m_operation = quiz::Operation::Addition;
    QList<record::FactCell> m_cells;
    double m_fluentSeconds = 3;
};

// The most-missed list: facts where the work had numbers of more than one
// digit (questions then seldom come back), questions where every number had
// one digit. Each row: the fact or question, its result, missed of asked.
struct MostMissed
{
    bool facts = false;
    QList<QStringList> rows;
};

class FactsTab : public QWidget
{
    Q_OBJECT

public:
    explicit FactsTab(QWidget *parent = nullptr);
    // Reads the grid of the operation chosen and the systematic mistakes of
    // the tests the filter chooses. A filter of one operation other than
    // division chooses its grid.
    void fill(const record::DiagnosisQueries &queries, const record::Filter &filter, double fluentSeconds);
    // Empties the tab; `why` says why nothing is shown, when there is a reason.
    void clear(const QString &why = {});
    void setMostMissed(const MostMissed &missed);

private:
    void fillGrid();

    QComboBox *m_operation = nullptr;
    FactGrid *m_grid = nullptr;
    QLabel *m_legend = nullptr;
    QListWidget *m_mistakes = nullptr;
    QLabel *m_missedTitle = nullptr;
    QTableWidget *m_missed = nullptr;
    const record::DiagnosisQueries *m_queries = nullptr;
    record::Filter m_filter;
    double m_fluentSeconds = 3;
};

} // namespace results
