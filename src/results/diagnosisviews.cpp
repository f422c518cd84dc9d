/*
 * Joins the diagnosis views to the results window: a proxy model appends two speed columns to the
 * tests table, the facts tab sits in its own scroll area, and Enter or a double-click on a test
 * row opens that test in a dialog. setRecord replaces the diagnosis queries, setFilter passes the
 * filter to the speed lookup and the facts tab, and withSpeedColumns wraps each new tests model.
 * The facts are queried only while their tab is current; otherwise they are marked stale and
 * filled when the tab is next chosen. The speed lookup holds a raw pointer to the queries, so it
 * is dropped before the queries are replaced.
 */
#include "diagnosisviews.h"

#include "factstab.h"
#include "catalogue.h"
#include "systemsettings.h"
#include "testview.h"
#include "texts.h"

#include <QHash>
#include <QIdentityProxyModel>

#include <functional>
#include <optional>
#include <QPointer>
#include <QScrollArea>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>

namespace results {

// The tests model with two columns after its own, read from each test's
// start (the query's first column, as the record keeps it).
class SpeedColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    using Lookup = std::function<std::optional<record::TestSpeed>(const QString &startedAt)>;

    // Each row's speed is asked for as the row is first shown, then kept:
    // a filter change waits only for the rows on the screen.
    void setLookup(Lookup lookup)
    {
        m_lookup = std::move(lookup);
        // The cache is cleared so that speeds found under the old lookup do not outlive a change
        // of record or login.
        m_speeds.clear();
        // Only the two own columns are announced as changed, so views ask again for every row's
        // speeds; with no rows there is nothing to announce.
        if (rowCount() > 0)
            emit dataChanged(index(0, firstOwn()), index(rowCount() - 1, firstOwn() + 1));
    }

    // Gives an empty string when there is no query model or no such row, which openTest takes to
    // mean there is no test.
    QString startedAt(int row) const
    {
        // The query's own value: the tests model shows it in words.
        const auto *tests = qobject_cast<const QSqlQueryModel *>(sourceModel());
        // The qualified call skips any override of data in the tests model, so the stored text is
        // read rather than the wording shown.
        return tests ? tests->QSqlQueryModel::data(tests->index(row, 0)).toString() : QString();
    }

    int columnCount(const QModelIndex &parent = {}) const override
    {
        // The source's columns plus two, for a flat model only: with five source columns the own
        // ones are 5 and 6 and the count is 7.
        return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount() + 2;
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        // Own columns get indexes of this model with no source index behind them; every other
        // index is the identity proxy's.
        if (!parent.isValid() && column >= firstOwn() && column < columnCount() && row >= 0 && row < rowCount())
            return createIndex(row, column);
        return QIdentityProxyModel::index(row, column, parent);
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        // Own-column indexes are top-level; the base class would try to map them through the
        // source, which has no such column.
        return child.isValid() && child.column() >= firstOwn() ? QModelIndex() : QIdentityProxyModel::parent(child);
    }

    QModelIndex sibling(int row, int column, const QModelIndex &at) const override
    {
        // Routed through index so a sibling in an own column is made here rather than looked up in
        // the source.
        return index(row, column, at.parent());
    }

    QModelIndex mapToSource(const QModelIndex &proxy) const override
    {
        // No source index stands behind an own column, so the base class must not map it.
        return proxy.isValid() && proxy.column() >= firstOwn() ? QModelIndex() : QIdentityProxyModel::mapToSource(proxy);
    }

    Qt::ItemFlags flags(const QModelIndex &at) const override
    {
        return at.column() >= firstOwn() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : QIdentityProxyModel::flags(at);
    }

    QVariant data(const QModelIndex &at, int role = Qt::DisplayRole) const override
    {
        if (at.column() < firstOwn())
            return QIdentityProxyModel::data(at, role);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        // The cache is keyed by the start time, so rows with the same start share one lookup; a
        // missing speed is cached as an empty optional and is not asked for again until the next
        // setLookup.
        const QString started = startedAt(at.row());
        auto found = m_speeds.find(started);
        if (found == m_speeds.end())
            found = m_speeds.insert(started, m_lookup ? m_lookup(started) : std::nullopt);
        if (!*found)
            return QString();
        // The first own column is digits correct per minute and the second is median seconds, each
        // with one decimal: 12.36 shows as 12.4.
        const double value = at.column() == firstOwn() ? (*found)->digitsCorrectPerMinute : (*found)->medianSeconds;
        return shownDigits(QString::number(value, 'f', 1));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Horizontal && section >= firstOwn() && role == Qt::DisplayRole)
            return section == firstOwn() ? QStringLiteral("أرقام صحيحة في الدقيقة")
                                         : QStringLiteral("وسيط ثواني الجواب");
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    // The own columns begin where the source's end; with no source this is 0.
    int firstOwn() const { return sourceModel() ? sourceModel()->columnCount() : 0; }

    Lookup m_lookup;
    mutable QHash<QString, std::optional<record::TestSpeed>> m_speeds;
};

DiagnosisViews::DiagnosisViews(QTabWidget *tabs, QTableView *tests, QWidget *window)
    : QObject(window), m_tabs(tabs), m_tests(tests), m_window(window), m_facts(new FactsTab),
      m_fluentSeconds(record::fluentSeconds())
{
    // In a scroll area of its own: the grid and its lists would otherwise
    // make the window taller than a small screen at twice the scale.
    auto *page = new QScrollArea;
    page->setObjectName(QStringLiteral("facts"));
    page->setAccessibleName(QStringLiteral("الحقائق"));
    page->setWidget(m_facts);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    m_factsPage = page;
    m_tabs->addTab(m_factsPage, QStringLiteral("الحقائق"));
    // Asked for when shown, as the charts are: a change of filter waits only
    // for what is on the screen.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        // Refreshes only if something has changed since the last fill; refreshFacts itself returns
        // unless the facts page is the one now shown.
        if (m_factsStale)
            refreshFacts();
    });
    connect(m_tests, &QAbstractItemView::activated, this, [this](const QModelIndex &at) { openTest(at.row()); });
}

DiagnosisViews::~DiagnosisViews() = default;

void DiagnosisViews::setRecord(const QSqlDatabase &db)
{
    // The old lookup points at the queries about to be destroyed, so it goes first; the speed
    // cells stay blank until setFilter installs a new lookup.
    if (m_speeds)
        m_speeds->setLookup({});
    m_queries.reset();
    // The copy of the connection is let go. An invalid or closed database leaves no queries, so
    // the facts and speeds stay empty.
    m_db = QSqlDatabase();
    m_facts->clear();
    if (db.isValid() && db.isOpen()) {
        m_db = db;
        m_queries = std::make_unique<record::DiagnosisQueries>(db);
    }
    // Not filled here: the next setFilter or change of tab fills the facts.
    m_factsStale = true;
}

void DiagnosisViews::setFilter(const record::Filter &filter)
{
    m_filter = filter;
    if (m_speeds) {
        SpeedColumns::Lookup lookup;
        // A record without diagnoses gets an empty lookup and blank speed cells. The queries are
        // captured by pointer and the login by value, so each speed belongs to the filtered pupil.
        if (m_queries && m_queries->keepsDiagnoses())
            lookup = [queries = m_queries.get(), login = filter.login](const QString &startedAt) {
                return queries->testSpeed(startedAt, login);
            };
        m_speeds->setLookup(std::move(lookup));
    }
    m_factsStale = true;
    // Marked stale first, so that if the facts page is not current, choosing it later refreshes.
    refreshFacts();
}

void DiagnosisViews::refreshFacts()
{
    // Hidden, or with no record, the facts stay marked stale; the flag is cleared only when the
    // page is actually filled.
    if (m_tabs->currentWidget() != m_factsPage || !m_queries)
        return;
    m_factsStale = false;
    if (!m_queries->keepsDiagnoses()) {
        // Written by a version before the diagnoses and not opened by the
        // quiz since: the quiz diagnoses its answers when it next opens it.
        m_facts->clear(QStringLiteral("تظهر الحقائق والأخطاء المنتظمة بعد أن تفتح المسابقةُ هذا السجل مرةً،"
                                      " فتشخّص الإجابات المسجّلة قبلها."));
        return;
    }
    m_facts->fill(*m_queries, m_filter, m_fluentSeconds);
    m_facts->setMostMissed(mostMissed(m_filter));
}

MostMissed DiagnosisViews::mostMissed(const record::Filter &filter) const
{
    MostMissed missed;
    // Multi-digit work is counted fact by fact, column by column; otherwise whole questions are
    // counted.
    missed.facts = m_queries->hasMultiDigitWork(filter);
    if (missed.facts) {
        for (const record::MissedFact &fact : m_queries->mostMissedFacts(filter)) {
            const diagnosis::Fact asFact {fact.operation, fact.a, fact.b};
            // A subtraction fact's result is its difference; the others' the sum or product.
            const int result = fact.operation == quiz::Operation::Subtraction  ? fact.b
                               : fact.operation == quiz::Operation::Addition ? fact.a + fact.b
                                                                              : fact.a * fact.b;
            missed.rows.append({leftToRight(shownDigits(QString::fromStdString(diagnosis::factText(asFact)))),
                                leftToRight(shownDigits(QString::number(result))), outOf(fact.wrong, fact.uses)});
        }
        return missed;
    }
    // A RecordQueries on the same connection lists the questions missed most, with the right
    // answer worked out by the quiz.
    for (const record::MissedQuestion &question : record::RecordQueries(m_db).mostMissed(filter)) {
        missed.rows.append({questionText(question.operation, question.num1, question.num2),
                            leftToRight(shownDigits(QString::number(
                                quiz::rightAnswer(question.operation, question.num1, question.num2)))),
                            outOf(question.wrong, question.total)});
    }
    return missed;
}

QAbstractItemModel *DiagnosisViews::withSpeedColumns(QAbstractItemModel *tests)
{
    // Parented to the tests model, so the proxy and its columns are deleted with it.
    auto *speeds = new SpeedColumns(tests);
    speeds->setSourceModel(tests);
    m_speeds = speeds;
    // A newer proxy may already have replaced this one, so the pointer is cleared only if it still
    // names the destroyed proxy.
    connect(speeds, &QObject::destroyed, this, [this, speeds] {
        if (m_speeds == speeds)
            m_speeds = nullptr;
    });
    return speeds;
}

QWidget *DiagnosisViews::openTest(int row)
{
    if (!m_queries || !m_speeds || row < 0)
        return nullptr;
    const QString startedAt = m_speeds->startedAt(row);
    if (startedAt.isEmpty())
        return nullptr;
    const QString title = QStringLiteral("اختبار %1").arg(
        leftToRight(shownDigits(record::fromRecordTime(startedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm")))));
    // The answers are those of the filtered pupil; the dialog belongs to the window and deletes
    // itself when closed.
    auto *view = new TestView(m_queries->testAnswers(startedAt, m_filter.login), title, m_window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
    return view;
}

} // namespace results
