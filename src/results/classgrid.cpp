/*
 * Gathers each pupil's per-operation sums and systematic mistakes into rows of figures, puts the
 * pupils who most need help first, and shows them in two tables. classFigures matches the sums and
 * mistakes to pupils by login, sorts the rows, and only then groups the class's mistakes, so each
 * mistake's names follow the sorted order. ClassGridTab::fill runs the queries and hands the
 * result to showPupils and showMistakes, which rebuild each table's rows.
 */
#include "classgrid.h"

#include "factstab.h"
#include "mistakes.h"
#include "texts.h"

#include "catalogue.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace results {

namespace {

// Operation i of kOperations sits in column i + 1.
constexpr int kNameColumn = 0;

// The operation's place in kOperations, the order that lays out a pupil's operations; an operation
// not in it gives kOperations' size.
int operationIndex(quiz::Operation operation)
{
    return int(std::find(kOperations.begin(), kOperations.end(), operation) - kOperations.begin());
}

// Rounded to the nearest whole number before it is shown, so 29.5 digits a minute reads as 30.
QString number(double value)
{
    return shownDigits(QString::number(std::lround(value)));
}

// Pupils with any answer come first, then the lowest accuracy in their weakest operation, then
// more systematic mistakes, then names in the locale's order; a pupil whose worst is 0.55 comes
// before one whose worst is 0.70, whatever their mistakes.
bool needsHelpFirst(const PupilFigures &one, const PupilFigures &other)
{
    const auto oneLowest = one.lowestAccuracy(), otherLowest = other.lowestAccuracy();
    // A pupil with no answered operation has no lowest accuracy and goes after every pupil who has
    // one.
    if (oneLowest.has_value() != otherLowest.has_value())
        return oneLowest.has_value();
    if (oneLowest && *oneLowest != *otherLowest)
        return *oneLowest < *otherLowest;
    if (one.mistakeCount() != other.mistakeCount())
        return one.mistakeCount() > other.mistakeCount();
    return one.pupil.name.localeAwareCompare(other.pupil.name) < 0;
}

// Groups the class's mistakes by pattern with the names of the pupils who make each, most pupils
// first; patterns with equal counts keep std::map's order of Pattern, and names keep the order of
// the pupils passed in.
QList<ClassMistake> mistakesOfTheClass(const QList<PupilFigures> &pupils)
{
    std::map<diagnosis::Pattern, QStringList> byPattern;
    for (const PupilFigures &pupil : pupils) {
        std::set<diagnosis::Pattern> made; // a cause of every operation, made in two, counts once
        for (const OperationFigures &figures : pupil.operations)
            for (const diagnosis::SystematicMistake &mistake : figures.mistakes)
                if (made.insert(mistake.pattern).second)
                    byPattern[mistake.pattern] << pupil.pupil.name;
    }
    QList<ClassMistake> mistakes;
    for (auto &[pattern, names] : byPattern)
        mistakes.append({pattern, names});
    std::stable_sort(mistakes.begin(), mistakes.end(), [](const ClassMistake &a, const ClassMistake &b) {
        return a.pupils.size() > b.pupils.size();
    });
    return mistakes;
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Digits correct over diagnosed seconds, scaled to a minute: 45 digits in 90 seconds gives 30.
// None when no time was diagnosed, rather than a division by zero.
std::optional<double> OperationFigures::digitsPerMinute() const
{
    if (secondsDiagnosed <= 0)
        return std::nullopt;
    return digitsCorrect * 60.0 / secondsDiagnosed;
}

// None when no operation has an answer; otherwise the minimum, seeded with 1.0 through value_or at
// the first answered operation.
std::optional<double> PupilFigures::lowestAccuracy() const
{
    std::optional<double> lowest;
    for (const OperationFigures &figures : operations)
        if (figures.answered > 0)
            lowest = std::min(lowest.value_or(1.0), figures.accuracy());
    return lowest;
}

int PupilFigures::mistakeCount() const
{
    int count = 0;
    for (const OperationFigures &figures : operations)
        count += int(figures.mistakes.size());
    return count;
}

// One row per pupil in the given order, found by login; sums or mistakes for a login not among the
// pupils are dropped, and an operation with no sums keeps its default figures.
ClassFigures classFigures(const QList<record::Pupil> &pupils, const QList<record::PupilOperationSums> &sums,
                          const QList<record::PupilMistakes> &mistakes)
{
    QHash<QString, qsizetype> rowOf;
    QList<PupilFigures> rows;
    for (const record::Pupil &pupil : pupils) {
        // A login given twice maps to the later row, which alone receives its figures.
        rowOf.insert(pupil.login, rows.size());
        rows.append({pupil, {}});
    }
    // Points into rows, which stays valid because rows is not resized after the loop above.
    const auto figuresOf = [&](const QString &pupil, quiz::Operation operation) -> OperationFigures * {
        const auto row = rowOf.constFind(pupil);
        if (row == rowOf.constEnd())
            return nullptr;
        return &rows[*row].operations[std::size_t(operationIndex(operation))];
    };
    for (const record::PupilOperationSums &sum : sums) {
        if (OperationFigures *figures = figuresOf(sum.pupil, sum.operation)) {
            figures->answered = sum.answered;
            figures->right = sum.right;
            figures->digitsCorrect = sum.digitsCorrect;
            figures->secondsDiagnosed = sum.secondsDiagnosed;
        }
    }
    // An operation's mistakes are looked for in its own answers: its cell
    // names them, and its questions are their chances.
    for (const record::PupilMistakes &found : mistakes)
        if (OperationFigures *figures = figuresOf(found.pupil, found.operation))
            figures->mistakes = found.mistakes;
    // Stable, so pupils that tie on every key keep the order they were given in.
    std::stable_sort(rows.begin(), rows.end(), needsHelpFirst);
    ClassFigures figures;
    // Grouped after sorting so each mistake's names come in the grid's order, and before rows is
    // moved from below.
    figures.mistakes = mistakesOfTheClass(rows);
    figures.pupils = std::move(rows);
    return figures;
}

ClassFigures classFigures(const record::RecordQueries &queries, const record::Filter &filter)
{
    const record::ClassGridQueries grid(queries.database());
    return classFigures(queries.pupils(filter), grid.sums(filter), grid.systematicMistakes(filter));
}

// The whole cell in sentences for the tooltip and a screen reader, since the cell itself may be
// elided. An operation with no answers says only that, and speed is added only when seconds were
// diagnosed.
QString cellDescription(const PupilFigures &pupil, quiz::Operation operation)
{
    const OperationFigures &figures = pupil.operations[std::size_t(operationIndex(operation))];
    QString text = QStringLiteral("%1، %2: ").arg(isolated(pupil.pupil.name), operationName(operation));
    if (figures.answered == 0)
        return text + QStringLiteral("لا إجابات");
    text += QStringLiteral("صحيح %1 (%2)").arg(outOf(figures.right, figures.answered),
                                                percentText(100.0 * figures.accuracy()));
    if (const auto speed = figures.digitsPerMinute())
        text += QStringLiteral("، %1 رقمًا صحيحًا في الدقيقة").arg(number(*speed));
    if (figures.mistakes.empty())
        return text + QStringLiteral("، لا أخطاء منتظمة");
    QStringList sentences;
    for (const diagnosis::SystematicMistake &mistake : figures.mistakes)
        sentences << mistakeSentence(mistake);
    return text + QStringLiteral("؛ أخطاء منتظمة: ") + sentences.join(QStringLiteral("؛ "));
}

ClassGridTab::ClassGridTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_legend = new QLabel(QStringLiteral(
        "الأحوج إلى المساعدة أولًا: أدنى نسبة صحيحة في أي عملية. في كل خانة: نسبة الإجابات الصحيحة · الأرقام"
        " الصحيحة في الدقيقة، ثم الأخطاء المنتظمة. الألوان كما في شبكة الحقائق. Enter أو النقر المزدوج على"
        " تلميذ يعرض نتائجه وحده."));
    m_legend->setObjectName(QStringLiteral("classGridLegend"));
    m_legend->setWordWrap(true);
    layout->addWidget(m_legend);

    m_grid = new QTableWidget(0, 1 + int(kOperations.size()));
    m_grid->setObjectName(QStringLiteral("classGrid"));
    m_grid->setAccessibleName(QStringLiteral("التلاميذ والعمليات"));
    QStringList headers = {QStringLiteral("التلميذ")};
    for (const quiz::Operation operation : kOperations)
        headers << operationName(operation);
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A long name gives up its middle, not its ends; each line of a cell
    // likewise, the whole of it on hover and to a screen reader.
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideMiddle);
    m_legend->setBuddy(m_grid);
    layout->addWidget(m_grid, 3);
    // On Enter or a double click, the tab emits the login kept in the name cell's UserRole, not
    // the shown name.
    connect(m_grid, &QAbstractItemView::activated, this, [this](const QModelIndex &at) {
        if (const QTableWidgetItem *name = m_grid->item(at.row(), kNameColumn))
            emit pupilChosen(name->data(Qt::UserRole).toString());
    });

    auto *mistakesTitle = new QLabel(QStringLiteral("الأخطاء المنتظمة في الصف"));
    layout->addWidget(mistakesTitle);
    m_mistakes = new QTableWidget(0, 4);
    m_mistakes->setObjectName(QStringLiteral("classMistakes"));
    m_mistakes->setAccessibleName(QStringLiteral("الأخطاء المنتظمة في الصف"));
    m_mistakes->setHorizontalHeaderLabels(
        {QStringLiteral("الخطأ المنتظم"), QStringLiteral("الحقيقة"), QStringLiteral("عدد التلاميذ"),
         QStringLiteral("التلاميذ")});
    m_mistakes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mistakes->verticalHeader()->hide();
    m_mistakes->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_mistakes->setWordWrap(false);
    m_mistakes->setTextElideMode(Qt::ElideMiddle);
    mistakesTitle->setBuddy(m_mistakes);
    layout->addWidget(m_mistakes, 1);
    // Each table keeps at least three header heights, so the stretch factors cannot squeeze either
    // down to its header.
    for (QTableWidget *table : {m_grid, m_mistakes})
        table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() * 3);
}

void ClassGridTab::clear()
{
    m_grid->setRowCount(0);
    m_mistakes->setRowCount(0);
}

void ClassGridTab::fill(const record::RecordQueries &queries, const record::Filter &filter)
{
    const ClassFigures figures = classFigures(queries, filter);
    showPupils(figures.pupils);
    showMistakes(figures.mistakes);
}

void ClassGridTab::showPupils(const QList<PupilFigures> &pupils)
{
    // The row count is set first, and setItem then replaces each earlier item, so a refill leaves
    // no stale cells.
    m_grid->setRowCount(int(pupils.size()));
    for (int row = 0; row < pupils.size(); ++row) {
        const PupilFigures &pupil = pupils[row];
        QTableWidgetItem *name = cell(isolated(pupil.pupil.name));
        name->setToolTip(pupilLine(pupil.pupil.name, pupil.pupil.hosts));
        // The login travels with the row for the activated handler to read.
        name->setData(Qt::UserRole, pupil.pupil.login);
        m_grid->setItem(row, kNameColumn, name);
        for (std::size_t op = 0; op < kOperations.size(); ++op) {
            const OperationFigures &figures = pupil.operations[op];
            QStringList lines;
            // A dash and no background mark an operation with no answers, apart from one answered
            // all wrong, which still gets a colour.
            if (figures.answered == 0) {
                lines << QStringLiteral("—");
            } else {
                QString figuresLine = percentText(100.0 * figures.accuracy());
                if (const auto speed = figures.digitsPerMinute())
                    figuresLine += QStringLiteral(" · ") + number(*speed);
                lines << figuresLine;
                // One more line for each systematic mistake, hence resizeRowsToContents at the
                // end.
                for (const diagnosis::SystematicMistake &mistake : figures.mistakes)
                    lines << mistakeName(mistake);
            }
            QTableWidgetItem *item = cell(lines.join(QLatin1Char('\n')));
            item->setTextAlignment(Qt::AlignCenter);
            const QString description = cellDescription(pupil, kOperations[op]);
            item->setData(Qt::AccessibleTextRole, description);
            item->setToolTip(laidOut(description));
            if (figures.answered > 0) {
                item->setBackground(accuracyColour(figures.accuracy()));
                item->setForeground(Qt::black);
            }
            m_grid->setItem(row, int(op) + 1, item);
        }
    }
    m_grid->resizeRowsToContents();
}

void ClassGridTab::showMistakes(const QList<ClassMistake> &mistakes)
{
    m_mistakes->setRowCount(int(mistakes.size()));
    for (int row = 0; row < mistakes.size(); ++row) {
        const ClassMistake &mistake = mistakes[row];
        // The cause and its fact apart: Qt 6.4 turns a fact round inside an Arabic line.
        diagnosis::Pattern cause = mistake.pattern;
        cause.fact.reset();
        // The whole sentence, fact included, goes to the tooltip and accessible text while the
        // cell shows the cause alone.
        const QString sentence = QString::fromStdString(mistake.pattern.arabic());
        QTableWidgetItem *causeItem = cell(QString::fromStdString(cause.arabic()));
        causeItem->setToolTip(laidOut(shownDigits(sentence)));
        causeItem->setData(Qt::AccessibleTextRole, shownDigits(sentence));
        m_mistakes->setItem(row, 0, causeItem);
        // A pattern with no fact shows a dash in the fact column.
        QTableWidgetItem *fact = cell(mistake.pattern.fact ? leftToRight(shownDigits(QString::fromStdString(
                                                                 diagnosis::factText(*mistake.pattern.fact))))
                                                           : QStringLiteral("—"));
        fact->setTextAlignment(Qt::AlignCenter);
        m_mistakes->setItem(row, 1, fact);
        QTableWidgetItem *howMany = cell(shownDigits(QString::number(mistake.pupils.size())));
        howMany->setTextAlignment(Qt::AlignCenter);
        m_mistakes->setItem(row, 2, howMany);
        QStringList names;
        for (const QString &pupil : mistake.pupils)
            names << isolated(pupil);
        QTableWidgetItem *who = cell(names.join(QStringLiteral("، ")));
        who->setToolTip(who->text());
        m_mistakes->setItem(row, 3, who);
    }
    // With nothing found, the loop left no rows, so a single row carries the message in the cause
    // column.
    if (mistakes.isEmpty()) {
        m_mistakes->setRowCount(1);
        m_mistakes->setItem(0, 0, cell(QStringLiteral("لا أخطاء منتظمة في الصف")));
    }
}

} // namespace results
