/*
 * Builds the facts tab: a ten-by-ten grid of one operation's facts, coloured by share right with a
 * dot where answers are fluent, a list of the systematic mistakes found, and a table of the facts
 * or questions missed most. fill stores the queries, filter and fluency threshold and selects the
 * filter's operation. fillGrid then asks the queries for the grid of the operation chosen in the
 * combo box, and runs again whenever that choice changes. clear drops the queries pointer, so a
 * later change of operation shows an empty grid. paintFactGrid and factCellRect take any painter
 * and rectangle, and a cell's text serves as both its tooltip and a line of the grid's accessible
 * description.
 */
#include "factstab.h"

#include "texts.h"

#include "diagnosis.h"
#include "mistakes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace results {

namespace {

// There is no division here: the combo box offers only these three, and a filter on division
// leaves the box's choice as it was.
constexpr quiz::Operation kGridOperations[] = {quiz::Operation::Addition, quiz::Operation::Subtraction,
                                               quiz::Operation::Multiplication};

QString secondsText(double seconds);

} // namespace

// Red for half right or less, through amber, to green for all right.
QColor accuracyColour(double share)
{
    // Shares of 0.5 and below give t = 0, and 1 gives t = 1. For example, 0.75 gives t = 0.5,
    // which is exactly amber, and 0.9 gives t = 0.8, which is 60% of the way from amber to green.
    const double t = std::clamp((share - 0.5) / 0.5, 0.0, 1.0);
    const QColor low(0xE5, 0x73, 0x73), middle(0xFF, 0xD5, 0x4F), high(0x81, 0xC7, 0x84);
    const auto mix = [](const QColor &a, const QColor &b, double f) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                                float(a.blueF() + (b.blueF() - a.blueF()) * f));
    };
    return t < 0.5 ? mix(low, middle, t * 2) : mix(middle, high, (t - 0.5) * 2);
}

namespace {

// A linear search that returns the first match. The pointer points into cells and holds only while
// that list is unchanged.
const record::FactCell *findCell(const QList<record::FactCell> &cells, int a, int b)
{
    const auto found = std::find_if(cells.begin(), cells.end(),
                                    [a, b](const record::FactCell &cell) { return cell.a == a && cell.b == b; });
    return found == cells.end() ? nullptr : &*found;
}

QString secondsText(double seconds)
{
    return shownDigits(QString::number(seconds, 'f', 1));
}

// "7 + 8", "13 − 8", "7 × 8", isolated left to right.
QString factText(quiz::Operation operation, int a, int b)
{
    const diagnosis::Fact fact {operation, a, b};
    return leftToRight(shownDigits(QString::fromStdString(diagnosis::factText(fact))));
}

} // namespace

// Swaps each left-to-right isolate (U+2066) and pop directional isolate (U+2069) for a
// left-to-right mark (U+200E).
QString laidOut(QString text)
{
    return text.replace(QChar(0x2066), QChar(0x200E)).replace(QChar(0x2069), QChar(0x200E));
}

FactGrid::FactGrid(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize FactGrid::sizeHint() const
{
    // Eleven cells of 40 pixels across, counting the header; the least size, 110, is eleven cells
    // of 10.
    return {440, 440};
}

QSize FactGrid::minimumSizeHint() const
{
    return {110, 110};
}

void FactGrid::setCells(quiz::Operation operation, const QList<record::FactCell> &cells, double fluentSeconds)
{
    m_operation = operation;
    m_cells = cells;
    m_fluentSeconds = fluentSeconds;
    // One line per fact with answers, row by row, so a screen reader can read a grid that is
    // otherwise only painted.
    QStringList lines;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            if (const QString text = cellText(a, b); !text.isEmpty())
                lines << text;
    setAccessibleDescription(lines.isEmpty() ? QStringLiteral("لا إجابات لهذه العملية بعد")
                                             : lines.join(QLatin1Char('\n')));
    update();
}

const record::FactCell *FactGrid::cellAt(int a, int b) const
{
    return findCell(m_cells, a, b);
}

QString FactGrid::cellText(int a, int b) const
{
    const record::FactCell *cell = cellAt(a, b);
    // A fact that was never used gives no text, so it has no tooltip and no line in the
    // description.
    if (!cell || cell->uses == 0)
        return {};
    // The right count is uses minus wrong: 5 uses with 2 wrong give 3 right out of 5.
    QString text = QStringLiteral("%1: صحيح %2، ").arg(factText(m_operation, a, b), outOf(cell->uses - cell->wrong, cell->uses));
    // With no timed answer, neither the mean nor fluency is given.
    if (cell->timed == 0)
        return laidOut(text + QStringLiteral("بلا توقيت"));
    text += QStringLiteral("متوسط %1 ث").arg(secondsText(cell->meanSeconds));
    if (cell->estimated > 0)
        text += QStringLiteral(" (تقديرًا)");
    text += record::isFluent(*cell) ? QStringLiteral("، بطلاقة") : QStringLiteral("، ليس بطلاقة بعد");
    return laidOut(text);
}

QRectF factCellRect(const QRectF &bounds, int a, int b)
{
    // Eleven equal squares fit the shorter side, and the grid is centred on the longer one. For
    // example, 440 × 330 gives a side of 30 and a 330-wide grid starting at x = 55, so cell (0, 0)
    // sits at x = 85, y = 30. a is the row and b the column, each shifted by one for the headers,
    // so −1 in either names a header cell.
    const double side = std::min(bounds.width(), bounds.height()) / 11.0;
    const double left = bounds.left() + (bounds.width() - side * 11) / 2;
    const double top = bounds.top() + (bounds.height() - side * 11) / 2;
    return {left + side * (b + 1), top + side * (a + 1), side, side};
}

void paintFactGrid(QPainter &painter, const QRectF &bounds, const QList<record::FactCell> &cells,
                   const FactGridStyle &colours)
{
    // Saved so that restore gives the caller its painter's font, pen, brush and hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(bounds, colours.background);
    QFont font = painter.font();
    const double side = factCellRect(bounds, 0, 0).width();
    // The font grows with the cell but never goes below the style's least size; a side of 40 gives
    // 12 pixels.
    font.setPixelSize(std::max(colours.leastPixelSize, int(side * 0.32)));
    painter.setFont(font);
    // The lines thicken with the grid: side / 40, but at least one pixel.
    const QPen grid(colours.lines, std::max(1.0, side / 40));
    painter.setPen(colours.text);
    for (int i = 0; i < 10; ++i) {
        const QString digit = shownDigits(QString::number(i));
        // Row i's header is at column −1 and column i's is at row −1, giving the digits down the
        // left and along the top.
        painter.drawText(factCellRect(bounds, i, -1), Qt::AlignCenter, digit);
        painter.drawText(factCellRect(bounds, -1, i), Qt::AlignCenter, digit);
    }
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            const QRectF box = factCellRect(bounds, a, b);
            const record::FactCell *cell = findCell(cells, a, b);
            const bool used = cell && cell->uses > 0;
            // cell is dereferenced only when used, so an absent cell, or one with no uses, takes
            // the unused colour and gets no text.
            painter.fillRect(box, used ? accuracyColour(1.0 - double(cell->wrong) / cell->uses) : colours.unused);
            painter.setPen(grid);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
            if (!used)
                continue;
            if (record::isFluent(*cell)) {
                // A dark dot in the corner: fluent.
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0x1B, 0x3A, 0x5C));
                const double r = side * 0.12;
                // The dot's radius is 0.12 of the side, centred 1.6 radii in from the cell's top
                // right corner.
                painter.drawEllipse(QPointF(box.right() - r * 1.6, box.top() + r * 1.6), r, r);
                painter.setBrush(Qt::NoBrush);
            }
            painter.setPen(Qt::black);
            // Percent right, rounded: 3 uses with 1 wrong give 66.7, shown as 67.
            painter.drawText(box, Qt::AlignCenter,
                             shownDigits(QString::number(std::lround(100.0 * (cell->uses - cell->wrong) / cell->uses))));
        }
    }
    painter.restore();
}

// Ten columns and ten rows of cells with a row and a column of headers,
// square, in the middle of the widget. Numbers run left to right.
QRectF FactGrid::cellRect(int a, int b) const
{
    return factCellRect(QRectF(rect()), a, b);
}

void FactGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colours come from the palette, so the grid follows the theme; 8 pixels is the least font
    // size.
    paintFactGrid(painter, QRectF(rect()), m_cells,
                  {palette().base().color(), palette().window().color(), palette().mid().color(),
                   palette().text().color(), 8});
}

bool FactGrid::event(QEvent *event)
{
    // Only the hundred fact cells are tried. Over a header, a margin or an unused cell, any
    // tooltip is hidden, and returning true keeps QWidget from showing a tooltip of its own.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int a = 0; a < 10; ++a) {
            for (int b = 0; b < 10; ++b) {
                if (cellRect(a, b).contains(help->pos())) {
                    const QString text = cellText(a, b);
                    if (!text.isEmpty()) {
                        QToolTip::showText(help->globalPos(), text, this);
                        return true;
                    }
                }
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

FactsTab::FactsTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_operation = new QComboBox;
    m_operation->setObjectName(QStringLiteral("factsOperation"));
    m_operation->setAccessibleName(QStringLiteral("عملية الحقائق"));
    // Each item keeps its operation as an int, which fill finds and fillGrid reads back.
    for (const quiz::Operation operation : kGridOperations)
        m_operation->addItem(operationName(operation), int(operation));
    auto *label = new QLabel(QStringLiteral("حقائق"));
    label->setBuddy(m_operation);
    row->addWidget(label);
    row->addWidget(m_operation);
    row->addStretch(1);
    layout->addLayout(row);

    m_grid = new FactGrid;
    m_grid->setObjectName(QStringLiteral("factGrid"));
    m_grid->setAccessibleName(QStringLiteral("شبكة الحقائق"));
    // The grid gets stretch 3 against 1 for each of the two lists below it.
    layout->addWidget(m_grid, 3);
    m_legend = new QLabel;
    m_legend->setObjectName(QStringLiteral("factsLegend"));
    m_legend->setWordWrap(true);
    layout->addWidget(m_legend);

    auto *mistakesLabel = new QLabel(QStringLiteral("الأخطاء المنتظمة"));
    layout->addWidget(mistakesLabel);
    m_mistakes = new QListWidget;
    m_mistakes->setObjectName(QStringLiteral("systematicMistakes"));
    m_mistakes->setAccessibleName(QStringLiteral("الأخطاء المنتظمة"));
    mistakesLabel->setBuddy(m_mistakes);
    m_mistakes->setMinimumHeight(40);
    layout->addWidget(m_mistakes, 1);

    m_missedTitle = new QLabel;
    m_missedTitle->setObjectName(QStringLiteral("mostMissedTitle"));
    m_missedTitle->setWordWrap(true);
    layout->addWidget(m_missedTitle);
    m_missed = new QTableWidget(0, 3);
    m_missed->setObjectName(QStringLiteral("mostMissedFacts"));
    m_missed->setAccessibleName(QStringLiteral("الأكثر خطأ"));
    m_missed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_missed->verticalHeader()->hide();
    m_missed->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_missed->setMinimumHeight(40);
    m_missedTitle->setBuddy(m_missed);
    layout->addWidget(m_missed, 1);

    // Any change of operation refills the grid, whether it comes from the user or from an
    // unblocked setCurrentIndex.
    connect(m_operation, &QComboBox::currentIndexChanged, this, &FactsTab::fillGrid);
}

void FactsTab::setMostMissed(const MostMissed &missed)
{
    // The title and the first header say whether the rows are facts from multi-digit work or whole
    // questions.
    m_missedTitle->setText(missed.facts
                               ? QStringLiteral("الحقائق الأكثر خطأ: في الأعداد ذات المنازل تتكرر الحقائق لا الأسئلة،"
                                                " فيُعدّ كل عمود حقيقةً")
                               : QStringLiteral("الأسئلة الأكثر خطأ: كل الأعداد من منزلة واحدة، فيُعدّ كل سؤال"));
    m_missed->setHorizontalHeaderLabels({missed.facts ? QStringLiteral("الحقيقة") : QStringLiteral("السؤال"),
                                         QStringLiteral("الناتج"), QStringLiteral("مرات الخطأ")});
    m_missed->setRowCount(int(missed.rows.size()));
    for (int row = 0; row < missed.rows.size(); ++row) {
        // At most three cells per row; a shorter row leaves the rest of its cells empty.
        for (int column = 0; column < missed.rows[row].size() && column < 3; ++column) {
            auto *item = new QTableWidgetItem(laidOut(missed.rows[row][column]));
            item->setTextAlignment(Qt::AlignCenter);
            m_missed->setItem(row, column, item);
        }
    }
}

void FactsTab::clear(const QString &why)
{
    // The tab does not own the queries, so dropping the pointer makes fillGrid give an empty grid
    // from now on.
    m_queries = nullptr;
    m_legend->setText(why);
    // Addition is passed only to empty the grid; the combo box keeps its choice and the last
    // fluency threshold stays.
    m_grid->setCells(quiz::Operation::Addition, {}, m_fluentSeconds);
    m_mistakes->clear();
    m_missed->setRowCount(0);
}

void FactsTab::fill(const record::DiagnosisQueries &queries, const record::Filter &filter, double fluentSeconds)
{
    // Held by pointer only: the queries must stay alive until the next clear or fill.
    m_queries = &queries;
    m_filter = filter;
    m_fluentSeconds = fluentSeconds;
    // A filter on one of the grid's three operations picks the grid shown first; division, or no
    // operation, leaves the choice as it was.
    if (filter.operation && *filter.operation != quiz::Operation::Division) {
        // Blocked so that fillGrid runs only once, below, after the filter and threshold are
        // stored.
        const QSignalBlocker block(m_operation);
        m_operation->setCurrentIndex(m_operation->findData(int(*filter.operation)));
    }
    m_legend->setText(QStringLiteral("النسبة في كل خانة: الإجابات الصحيحة من مئة. النقطة: بطلاقة، أي في أقل من %1"
                                     " ثوانٍ في أغلب المرات. الصفوف: الرقم الأول (في الطرح: المطروح)، الأعمدة: الثاني"
                                     " (في الطرح: الفرق).")
                          .arg(shownDigits(QString::number(fluentSeconds))));
    fillGrid();

    m_mistakes->clear();
    for (const diagnosis::SystematicMistake &mistake : queries.systematicMistakes(filter)) {
        // The name on a line of its own, the fact and the pupil's answers on
        // the next with nothing Arabic beside them: Qt 6.4 reverses numbers
        // and signs written inside an Arabic line, whatever marks they have.
        // The whole sentence is what a screen reader and the tooltip give.
        const QString sentence = laidOut(mistakeSentence(mistake));
        auto *nameItem = new QListWidgetItem(mistakeName(mistake) + QLatin1Char(':'));
        nameItem->setData(Qt::AccessibleTextRole, sentence);
        nameItem->setToolTip(sentence);
        m_mistakes->addItem(nameItem);
        auto *formulaItem = new QListWidgetItem(laidOut(leftToRight(mistakeFormulas(mistake).join(QStringLiteral("     ")))));
        formulaItem->setData(Qt::AccessibleTextRole, sentence);
        formulaItem->setTextAlignment(Qt::AlignCenter);
        m_mistakes->addItem(formulaItem);
    }
    // With nothing found, one line says so and gives the rule: a cause repeated in three answers
    // and in at least a third of its chances.
    if (m_mistakes->count() == 0)
        m_mistakes->addItem(QStringLiteral("لا أخطاء منتظمة: لا سبب يتكرر في ثلاث إجابات وفي ثلث فرصه على الأقل."));
}

void FactsTab::fillGrid()
{
    const auto operation = static_cast<quiz::Operation>(m_operation->currentData().toInt());
    // The grid chosen here shows its operation's facts whatever the window's
    // operation: a filter of one operation only chose the grid shown first.
    record::Filter filter = m_filter;
    // Only the copy loses its operation; m_filter keeps it for the mistakes list.
    filter.operation.reset();
    m_grid->setCells(operation, m_queries ? m_queries->factGrid(filter, operation, m_fluentSeconds)
                                          : QList<record::FactCell> {},
                     m_fluentSeconds);
}

} // namespace results
