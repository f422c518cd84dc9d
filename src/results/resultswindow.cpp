/*
 * Builds and drives the results window. The window has filters over tabs: the tests table, the
 * charts, the most-missed questions, the review and, for a class, a pupils-by-operations grid,
 * with export and delete buttons below. reload opens the record, makes the query object and the
 * table model, sets the filters to the record's dates and fills the pupil list; closeRecord takes
 * these down in the reverse order. Each filter change goes through refresh, which marks every tab
 * stale and fills only the tab on screen; refreshShownTab fills the others as they are shown. When
 * the record is missing, failing or empty, showMessage puts a sentence in place of the filters and
 * tabs and disables the record buttons.
 */
#include "resultswindow.h"

#include "charts.h"
#include "classgrid.h"
#include "csvexport.h"
#include "diagnosisviews.h"
#include "recorderase.h"
#include "recordfile.h"
#include "report.h"
#include "reviewsummary.h"
#include "stoppedtests.h"
#include "systemsettings.h"
#include "teststablemodel.h"
#include "texts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace results {

namespace {

// Shown in place of the tabs when the account's record holds no test yet; the class view uses
// kNothingFromTheClass.
const QString kNothingRecorded = QStringLiteral("لم يُسجَّل أي اختبار بعد. تظهر النتائج هنا بعد أول اختبار.");
// What a desktop's title bar and a panel beside the available area may take.
constexpr int kTitleBarAllowance = 60;
const QString kNothingFromTheClass = QStringLiteral("لم يصل من حواسيب الصف أي اختبار بعد.");

// Sets both the object name and the name a screen reader announces. It returns the same pointer,
// so a widget can be created, named and assigned in one expression.
template<typename W>
W *named(W *widget, const char *objectName, const QString &accessibleName)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

QLabel *labelFor(QWidget *buddy, const QString &text)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// What a screen reader says about the score chart: each operation's tests
// and its last score.
QString describeScores(const QList<record::ScoreLine> &lines)
{
    // An empty list means no test fell under the filter; the description then says so instead of
    // naming operations.
    if (lines.isEmpty())
        return QStringLiteral("لا نتائج في هذه المدة");
    QStringList parts;
    // One clause per operation: its count of tests and the percent of its newest point. The
    // clauses are joined with an Arabic semicolon.
    for (const record::ScoreLine &line : lines)
        parts << QStringLiteral("%1: %2 اختبارات، آخر نتيجة %3")
                     .arg(operationName(line.operation))
                     .arg(line.points.size())
                     .arg(percentText(line.points.back().percent));
    return parts.join(QStringLiteral("؛ "));
}

// And about the speed chart: each operation's timed tests and its last
// speed, and the ranges it is drawn against.
QString describeSpeeds(const QList<record::SpeedLine> &lines)
{
    if (lines.isEmpty())
        return QStringLiteral("لا سرعة مقيسة في هذه المدة");
    QStringList parts;
    for (const record::SpeedLine &line : lines)
        parts << QStringLiteral("%1: %2 اختبارات، آخر سرعة %3 رقمًا صحيحًا في الدقيقة")
                     .arg(operationName(line.operation))
                     .arg(line.points.size())
                     .arg(shownDigits(QString::number(line.points.back().digitsPerMinute, 'f', 1)));
    // The ranges are fixed text appended after the operations, so any non-empty description names
    // them whatever was measured.
    return parts.join(QStringLiteral("؛ "))
           + QStringLiteral("؛ المدى التعليمي 14 إلى 31 للصفين الثاني والثالث و24 إلى 49 للصفين الرابع والخامس");
}

QString describeDays(const QList<record::DayCount> &days)
{
    if (days.isEmpty())
        return QStringLiteral("لا أسئلة في هذه المدة");
    // Sums the questions of all days: two days of 5 and 7 questions read as 12 questions in 2
    // days.
    int total = 0;
    for (const record::DayCount &day : days)
        total += day.questions;
    return QStringLiteral("%1 سؤالًا في %2 يومًا").arg(total).arg(days.size());
}

// Roles of the pupil list's items: the name and the computers, which its
// closed box fits into the room it has.
constexpr int kNameRole = Qt::UserRole + 1;
// Stored on each pupil item by fillPupils, so the closed box can rebuild a shorter line from the
// parts instead of cutting the joined text.
constexpr int kHostsRole = Qt::UserRole + 2;

// The pupil list: Qt's styles cut a long current item at the box's edge; this
// one shortens the name in its middle, then the computers, with an ellipsis.
class PupilChoice : public QComboBox
{
protected:
    // Draws the frame and arrow first, then the label; only the label's text is replaced.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QString name = currentData(kNameRole).toString();
        // The all-pupils item has no name role, so its own text is drawn unchanged.
        if (!name.isEmpty()) {
            const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
            const QFontMetrics metrics = fontMetrics();
            // Four pixels come off the edit field's width as a margin, and the line is shortened
            // to what the font fits into the rest.
            option.currentText = pupilLine(name, currentData(kHostsRole).toStringList(), &metrics, field.width() - 4);
        }
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

// Account view, with the desktop's dialogs, on the account's default record.
ResultsWindow::ResultsWindow(QWidget *parent)
    : ResultsWindow(record::defaultRecordPath(), std::make_unique<DialogPrompts>(), View::Account, parent)
{
}

ResultsWindow::ResultsWindow(const QString &recordPath, View view, QWidget *parent)
    : ResultsWindow(recordPath, std::make_unique<DialogPrompts>(), view, parent)
{
}

// m_prompts is bound to the object that m_ownPrompts already holds, so m_ownPrompts must come
// before m_prompts in the member order. The window owns these prompts for its whole life.
ResultsWindow::ResultsWindow(const QString &recordPath, std::unique_ptr<ResultsPrompts> ownPrompts, View view,
                             QWidget *parent)
    : QWidget(parent), m_recordPath(recordPath), m_view(view), m_ownPrompts(std::move(ownPrompts)),
      m_prompts(*m_ownPrompts)
{
    setUp();
}

ResultsWindow::ResultsWindow(const QString &recordPath, ResultsPrompts &prompts, QWidget *parent)
    : ResultsWindow(recordPath, prompts, View::Account, parent)
{
}

// Borrows prompts the caller owns, and these must outlive the window; m_ownPrompts stays empty.
ResultsWindow::ResultsWindow(const QString &recordPath, ResultsPrompts &prompts, View view, QWidget *parent)
    : QWidget(parent), m_recordPath(recordPath), m_view(view), m_prompts(prompts)
{
    setUp();
}

void ResultsWindow::setUp()
{
    // The title also becomes the window's accessible name.
    setWindowTitle(m_view == View::Class ? QStringLiteral("نتائج الصف — مسابقات الحساب")
                                         : QStringLiteral("النتائج — مسابقات الحساب"));
    setAccessibleName(windowTitle());
    setLayoutDirection(Qt::RightToLeft);
    QFont face(QStringLiteral("Tahoma"));
    face.setPointSize(10);
    setFont(face);
    // The widgets must exist before reload, which fills them.
    buildUi();
    // Room for the table and the charts, but never more than the screen
    // leaves a window with its title bar (640 × 512 of a 1280 × 1024 screen
    // at twice the scale); the layout keeps it from going under its least
    // size, which fits there.
    QSize size(780, 560);
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(0, kTitleBarAllowance));
    resize(size);
    reload();
}

ResultsWindow::~ResultsWindow()
{
    closeRecord();
}

void ResultsWindow::buildUi()
{
    // The message and the content take the same stretch, but only one of them is visible at a
    // time: showMessage and reload switch between them.
    m_message = named(new QLabel, "message", QStringLiteral("رسالة"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Hidden until setNotice gives it some text.
    m_notice = named(new QLabel, "notice", QStringLiteral("تنبيه"));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_notice->hide();

    m_content = new QWidget;
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(buildFilters());
    contentLayout->addWidget(buildTabs(), 1);

    // Holds the result of the last export or delete; each action overwrites it.
    m_status = named(new QLabel, "status", QStringLiteral("حالة"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_content, 1);
    layout->addWidget(buildButtons());
    layout->addWidget(m_status);
}

QWidget *ResultsWindow::buildFilters()
{
    auto *filters = new QWidget;
    auto *row = new QHBoxLayout(filters);
    row->setContentsMargins(0, 0, 0, 0);
    auto makeDate = [](const char *objectName, const QString &accessibleName) {
        auto *edit = named(new QDateEdit, objectName, accessibleName);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    m_from = makeDate("from", QStringLiteral("من تاريخ"));
    m_to = makeDate("to", QStringLiteral("إلى تاريخ"));
    m_operation = named(new QComboBox, "operation", QStringLiteral("العملية"));
    // The first item carries an empty key, and each later item carries its operation's key, which
    // currentFilter turns back into an operation.
    m_operation->addItem(QStringLiteral("كل العمليات"), QString());
    for (quiz::Operation op : kOperations)
        m_operation->addItem(operationName(op), operationKey(op));
    m_pupil = named(new PupilChoice, "pupil", QStringLiteral("التلميذ"));
    // A long name with its computers must not widen the window; the list
    // that drops down shows it whole.
    m_pupil->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The box is sized for about 14 characters whatever the names are; PupilChoice shortens the
    // current one to fit.
    m_pupil->setMinimumContentsLength(14);
    // The label and the box sit in one widget, so fillPupils can hide both together.
    m_pupilChoice = new QWidget;
    auto *pupilRow = new QHBoxLayout(m_pupilChoice);
    pupilRow->setContentsMargins(0, 0, 0, 0);
    pupilRow->addWidget(labelFor(m_pupil, QStringLiteral("التلميذ")));
    pupilRow->addWidget(m_pupil, 1);

    row->addWidget(labelFor(m_from, QStringLiteral("من")));
    row->addWidget(m_from);
    row->addWidget(labelFor(m_to, QStringLiteral("إلى")));
    row->addWidget(m_to);
    row->addSpacing(12);
    row->addWidget(labelFor(m_operation, QStringLiteral("العملية")));
    row->addWidget(m_operation);
    row->addSpacing(12);
    row->addWidget(m_pupilChoice, 2);
    row->addStretch(1);

    // Each filter change refreshes. reload and fillPupils block these signals while they set
    // values, then refresh once.
    connect(m_from, &QDateEdit::dateChanged, this, &ResultsWindow::refresh);
    connect(m_to, &QDateEdit::dateChanged, this, &ResultsWindow::refresh);
    connect(m_operation, &QComboBox::currentIndexChanged, this, &ResultsWindow::refresh);
    connect(m_pupil, &QComboBox::currentIndexChanged, this, &ResultsWindow::refresh);
    return filters;
}

QWidget *ResultsWindow::buildTabs()
{
    m_tabs = named(new QTabWidget, "tabs", QStringLiteral("أقسام النتائج"));

    m_table = named(new QTableView, "tests", QStringLiteral("جدول الاختبارات"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed rows and, but for the date, stretched columns: little is
    // measured over the rows, which keeps thousands of tests quick.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_tabs->addTab(m_table, QStringLiteral("الاختبارات"));

    m_chartsPage = new QWidget;
    // The score and the speed side by side over the same days, the questions
    // of each day under both.
    auto *chartsLayout = new QGridLayout(m_chartsPage);
    m_scoreChart = named(new ChartView, "scoreChart", QStringLiteral("رسم النتيجة بالنسبة المئوية عبر الزمن"));
    m_speedChart = named(new ChartView, "speedChart", QStringLiteral("رسم السرعة بالأرقام الصحيحة في الدقيقة عبر الزمن"));
    m_dailyChart = named(new ChartView, "dailyChart", QStringLiteral("رسم عدد الأسئلة في كل يوم"));
    chartsLayout->addWidget(m_scoreChart, 0, 0);
    chartsLayout->addWidget(m_speedChart, 0, 1);
    // The daily chart spans both columns of the second row; equal row stretches give it half the
    // height.
    chartsLayout->addWidget(m_dailyChart, 1, 0, 1, 2);
    chartsLayout->setRowStretch(0, 1);
    chartsLayout->setRowStretch(1, 1);
    m_tabs->addTab(m_chartsPage, QStringLiteral("الرسوم البيانية"));

    // Three columns: the question, its right answer, and wrong out of total. fillMissed sets the
    // rows.
    m_missed = named(new QTableWidget(0, 3), "missed", QStringLiteral("الأسئلة الأكثر خطأ"));
    m_missed->setHorizontalHeaderLabels(
        {QStringLiteral("السؤال"), QStringLiteral("الجواب الصحيح"), QStringLiteral("مرات الخطأ")});
    m_missed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_missed->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_missed->verticalHeader()->hide();
    m_missed->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_tabs->addTab(m_missed, QStringLiteral("الأسئلة الأكثر خطأ"));
    // This tab is rebuilt each time it is shown, not only after a filter change.
    m_review = makeReviewTable();
    m_tabs->addTab(m_review, QStringLiteral("المراجعة"));
    // Handed the tab widget and the tests table. reload gives it the record and refresh gives it
    // the filter.
    m_diagnosis = new DiagnosisViews(m_tabs, m_table, this);
    if (m_view == View::Class) {
        // In a scroll area, as the facts are: a small screen at twice the
        // scale leaves the two tables less than their least height.
        m_classGrid = new ClassGridTab;
        auto *page = new QScrollArea;
        page->setObjectName(QStringLiteral("classGridPage"));
        page->setAccessibleName(QStringLiteral("التلاميذ والعمليات"));
        page->setWidget(m_classGrid);
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        m_classGridPage = page;
        // Choosing a pupil in the grid selects them in the pupil box, and that index change
        // refreshes every tab. A login that is not in the box is ignored.
        connect(m_classGrid, &ClassGridTab::pupilChosen, this, [this](const QString &login) {
            const int item = m_pupil->findData(login);
            if (item >= 0)
                m_pupil->setCurrentIndex(item);
        });
        m_tabs->addTab(page, QStringLiteral("التلاميذ والعمليات"));
    }
    // Switching tabs fills the new tab only if a filter change has left it stale.
    connect(m_tabs, &QTabWidget::currentChanged, this, &ResultsWindow::refreshShownTab);
    return m_tabs;
}

QWidget *ResultsWindow::buildButtons()
{
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    m_exportCsv = named(new QPushButton(QStringLiteral("تصدير CSV")), "exportCsv", QStringLiteral("تصدير CSV"));
    m_exportCsv->setAccessibleDescription(m_view == View::Class ? QStringLiteral("يحفظ سجل الصف كله في ملف جدول")
                                                                : QStringLiteral("يحفظ السجل كله في ملف جدول"));
    m_exportPdf = named(new QPushButton(QStringLiteral("تصدير PDF")), "exportPdf", QStringLiteral("تصدير PDF"));
    m_exportPdf->setAccessibleDescription(QStringLiteral("يحفظ تقريرًا بالمدة والعملية المختارتين"));
    row->addWidget(m_exportCsv);
    row->addWidget(m_exportPdf);
    row->addStretch(1);
    connect(m_exportCsv, &QPushButton::clicked, this, &ResultsWindow::exportCsv);
    connect(m_exportPdf, &QPushButton::clicked, this, &ResultsWindow::exportPdf);
    // The class view reads a copy made for it: deleting would empty the
    // copy and leave the class on the server as it was.
    if (m_view == View::Account) {
        m_delete = named(new QPushButton(QStringLiteral("حذف سجلي")), "deleteRecord", QStringLiteral("حذف سجلي"));
        m_delete->setAccessibleDescription(QStringLiteral("يحذف كل الاختبارات المسجلة بعد التأكيد"));
        auto *practise = named(new QPushButton(QStringLiteral("تدرّب على أخطائي")), "practiseMistakes",
                               QStringLiteral("تدرّب على أخطائي"));
        practise->setAccessibleDescription(QStringLiteral("يبدأ اختبار مراجعة للأسئلة التي أخطأت فيها أو أبطأت"));
        row->addWidget(practise); // a review test, in a program of its own
        connect(practise, &QPushButton::clicked, this, [] {
            // Started detached, so the review keeps running after this window closes; it is the
            // same executable with --review.
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--review")});
        });
        row->addWidget(m_delete);
        connect(m_delete, &QPushButton::clicked, this, &ResultsWindow::deleteRecord);
    }
    return buttons;
}

// The buttons that need a readable record; showMessage disables them and reload enables them
// again. The delete button exists only in the account view.
QList<QPushButton *> ResultsWindow::recordButtons() const
{
    QList<QPushButton *> buttons = {m_exportCsv, m_exportPdf};
    if (m_delete)
        buttons << m_delete;
    return buttons;
}

void ResultsWindow::fillPupils()
{
    // Blocked so that clearing and refilling fire no refresh over a half-built list; the box ends
    // on its first item, all pupils.
    const QSignalBlocker blocker(m_pupil);
    m_pupil->clear();
    m_pupil->addItem(QStringLiteral("كل التلاميذ"), QString());
    // The empty filter lists every pupil in the record, not only those within the chosen dates.
    const QList<record::Pupil> pupils = m_queries->pupils({});
    for (const record::Pupil &pupil : pupils) {
        // The joined line becomes the text and the tooltip. The name and the computers are also
        // kept apart, for PupilChoice's shortened painting.
        const QString text = pupilLine(pupil.name, pupil.hosts);
        m_pupil->addItem(text, pupil.login);
        const int item = m_pupil->count() - 1;
        m_pupil->setItemData(item, text, Qt::ToolTipRole);
        m_pupil->setItemData(item, pupil.name, kNameRole);
        m_pupil->setItemData(item, pupil.hosts, kHostsRole);
    }
    // An account's own record normally holds one login, and its window
    // looks as it always has.
    m_pupilChoice->setVisible(m_onlyPupil.isEmpty() && (m_view == View::Class || pupils.size() > 1));
}

// Narrows every query, export and delete to one login and rereads the record; the pupil box is
// hidden from then on.
void ResultsWindow::keepToPupil(const QString &pupilId)
{
    m_onlyPupil = pupilId;
    reload();
}

void ResultsWindow::closeRecord()
{
    // Every statement on the connection ends before the connection goes. The
    // model goes with its connection: Qt 6.4's QSqlQueryModel::clear() would
    // follow the driver of the query it held, gone once the connection is.
    setModel(nullptr);
    // The diagnosis views are given an empty record before the connection they read from is
    // closed.
    m_diagnosis->setRecord({});
    if (m_classGrid)
        m_classGrid->clear();
    // The query object is released only after the model and the views, and the connection is
    // closed last.
    m_queries.reset();
    m_connection.close();
}

// The view gets its new model before the old one is deleted, so it never points at a deleted
// model. The view does not delete the old selection model, so it is deleted here. Passing nullptr
// leaves the table empty and m_model null.
void ResultsWindow::setModel(TestsTableModel *model)
{
    QItemSelectionModel *oldSelection = m_table->selectionModel();
    m_table->setModel(model ? m_diagnosis->withSpeedColumns(model) : nullptr);
    delete oldSelection;
    delete m_model;
    m_model = model;
}

void ResultsWindow::showMessage(const QString &text)
{
    // m_queries may still exist here, as when the record opened but held no tests; refresh then
    // still runs, behind the hidden content.
    m_message->setText(text);
    m_message->show();
    m_content->hide();
    for (QPushButton *button : recordButtons())
        button->setEnabled(false);
}

void ResultsWindow::reload()
{
    closeRecord();
    // A missing record is not an error: it gets the nothing-recorded sentence. Any other failure
    // shows the record's own Arabic message.
    const record::RecordError opened = record::openForReading(m_connection, m_recordPath);
    const QString nothingRecorded = m_view == View::Class ? kNothingFromTheClass : kNothingRecorded;
    if (opened.problem == record::Problem::Missing) {
        showMessage(nothingRecorded);
        return;
    }
    if (opened.failed()) {
        showMessage(opened.arabic());
        return;
    }
    // Runs only on the account's own record; the class view reads its copy as it is.
    if (m_view == View::Account)
        record::closeTestsOfGoneWriters(m_connection.db(), m_recordPath);
    m_queries = std::make_unique<record::RecordQueries>(m_connection.db(), m_recordPath);
    m_diagnosis->setRecord(m_connection.db());
    setModel(new TestsTableModel(this));
    record::Filter thePupil;
    thePupil.login = m_onlyPupil;
    // A kept pupil with no tests in the record also counts as empty. A query failure, if there is
    // one, is shown instead of the empty sentence.
    if (!m_queries->hasTests() || (!m_onlyPupil.isEmpty() && m_queries->pupils(thePupil).isEmpty())) {
        showMessage(m_queries->lastError().failed() ? m_queries->lastError().arabic() : nothingRecorded);
        return;
    }

    // The span of the whole, unfiltered record, so the From date starts at the first test.
    const record::DateSpan span = m_queries->dateSpan({});
    {
        const QSignalBlocker blockFrom(m_from);
        const QSignalBlocker blockTo(m_to);
        const QSignalBlocker blockOperation(m_operation);
        m_from->setDate(span.first);
        // The end date is at least today, so a test taken later today falls inside without the
        // dates being touched; a record whose last day is after today keeps that last day.
        m_to->setDate(std::max(span.last, QDate::currentDate()));
        m_operation->setCurrentIndex(0);
    }
    // The pupil list is refilled on every reload, which also resets it to all pupils.
    fillPupils();
    m_message->hide();
    m_content->show();
    for (QPushButton *button : recordButtons())
        button->setEnabled(true);
    // One refresh for all the values set above.
    refresh();
}

record::Filter ResultsWindow::currentFilter() const
{
    record::Filter filter;
    filter.from = m_from->date();
    filter.to = m_to->date();
    filter.operation = operationFromKey(m_operation->currentData().toString());
    // A kept pupil overrides the box, which is hidden then; otherwise the first item's empty login
    // stands for every pupil.
    filter.login = m_onlyPupil.isEmpty() ? m_pupil->currentData().toString() : m_onlyPupil;
    return filter;
}

void ResultsWindow::setNotice(const QString &text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

void ResultsWindow::refresh()
{
    // Filter signals can arrive before reload has made a record and model, or after closeRecord;
    // nothing is queried then.
    if (!m_queries || !m_model)
        return;
    // Each tab asks the record when it is shown: a change of filter waits
    // only for what is on the screen.
    m_tableStale = true;
    m_chartsStale = true;
    m_missedStale = true;
    m_classGridStale = true;
    m_diagnosis->setFilter(currentFilter());
    refreshShownTab();
}

// Fills at most one tab per call: the tab on screen, and only if it is stale.
void ResultsWindow::refreshShownTab()
{
    if (!m_queries)
        return;
    QWidget *shown = m_tabs->currentWidget();
    if (shown == m_table && m_tableStale) {
        m_tableStale = false;
        fillTable(currentFilter());
    } else if (shown == m_chartsPage && m_chartsStale) {
        m_chartsStale = false;
        fillCharts(currentFilter());
    } else if (shown == m_missed && m_missedStale) {
        m_missedStale = false;
        fillMissed(m_queries->mostMissed(currentFilter()));
    } else if (m_classGridPage && shown == m_classGridPage && m_classGridStale) {
        m_classGridStale = false;
        m_classGrid->fill(*m_queries, currentFilter());
    } else if (m_tabs->currentWidget() == m_review) {
        fillReviewTable(m_review, reviewByPupil(m_connection.db(), review::LocalClock(), record::reviewSecondsPerDigit()));
    }
}

void ResultsWindow::fillTable(const record::Filter &filter)
{
    m_model->setQuery(m_queries->tests(filter));
    // Read to the end, which ends the statement: a statement left open holds
    // a read lock that keeps the quiz from saving into a record journaled
    // the old way (on a network folder), and the log of one journaled ahead
    // from being emptied.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    // The date and time are read whole; the other columns share the rest.
    if (m_table->horizontalHeader()->count() > TestsTableModel::Date)
        m_table->horizontalHeader()->setSectionResizeMode(TestsTableModel::Date, QHeaderView::ResizeToContents);
}

void ResultsWindow::fillCharts(const record::Filter &filter)
{
    // Each list is moved into its painting function, so repaints and resizes draw from that copy
    // without asking the record again.
    QList<record::ScoreLine> scores = m_queries->scoreLines(filter);
    m_scoreChart->setAccessibleDescription(describeScores(scores));
    m_scoreChart->setPainting([scores = std::move(scores)](QPainter &painter, const QRectF &bounds) {
        paintScoreChart(painter, bounds, scores);
    });
    QList<record::SpeedLine> speeds = m_queries->speedLines(filter);
    m_speedChart->setAccessibleDescription(describeSpeeds(speeds));
    m_speedChart->setPainting([speeds = std::move(speeds)](QPainter &painter, const QRectF &bounds) {
        paintSpeedChart(painter, bounds, speeds);
    });
    QList<record::DayCount> days = m_queries->questionsPerDay(filter);
    m_dailyChart->setAccessibleDescription(describeDays(days));
    m_dailyChart->setPainting([days = std::move(days)](QPainter &painter, const QRectF &bounds) {
        paintDailyChart(painter, bounds, days);
    });
}

void ResultsWindow::fillMissed(const QList<record::MissedQuestion> &missed)
{
    // Setting the row count first drops rows left from a longer list; setItem then replaces each
    // cell's item.
    m_missed->setRowCount(static_cast<int>(missed.size()));
    for (int row = 0; row < missed.size(); ++row) {
        const record::MissedQuestion &question = missed[row];
        // The right answer is worked out again from the operation and its operands. It is wrapped
        // left to right so the digits keep their order in the right-to-left table.
        const QStringList texts = {
            questionText(question.operation, question.num1, question.num2),
            leftToRight(shownDigits(QString::number(quiz::rightAnswer(question.operation, question.num1, question.num2)))),
            outOf(question.wrong, question.total)};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(Qt::AlignCenter);
            m_missed->setItem(row, column, item);
        }
    }
}

QString ResultsWindow::suggestedPath(const QString &suffix) const
{
    // Falls back to the home folder when no documents folder is known. With the suffix pdf, the
    // path ends in the view's file name followed by .pdf.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = m_view == View::Class ? QStringLiteral("نتائج-الصف.") : QStringLiteral("نتائج-الحساب.");
    return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name + suffix);
}

void ResultsWindow::exportCsv()
{
    const QString file = m_prompts.saveFileName(this, QStringLiteral("تصدير CSV"), suggestedPath(QStringLiteral("csv")),
                                                QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty())
        return;
    // The CSV holds the whole record whatever the filters say, narrowed only to the kept pupil
    // when there is one.
    const auto outcome = record::exportCsv(m_recordPath, file, m_onlyPupil);
    m_status->setText(outcome.ok ? QStringLiteral("حُفظ الملف: %1").arg(leftToRight(file)) : outcome.message);
}

void ResultsWindow::exportPdf()
{
    const QString file = m_prompts.saveFileName(this, QStringLiteral("تصدير PDF"), suggestedPath(QStringLiteral("pdf")),
                                                QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // The PDF, unlike the CSV, follows the dates, operation and pupil on screen.
    const Outcome outcome = writePdfReport(m_recordPath, currentFilter(), file);
    // The saved path is wrapped left to right, so its slashes and Latin letters keep their order
    // in the Arabic status line.
    m_status->setText(outcome.ok ? QStringLiteral("حُفظ الملف: %1").arg(leftToRight(file)) : outcome.message);
}

void ResultsWindow::deleteRecord()
{
    // The question speaks of everything recorded on this computer or, for a kept pupil, only of
    // their own tests.
    const bool yes = m_prompts.confirm(
        this, QStringLiteral("حذف سجلي"),
        m_onlyPupil.isEmpty()
            ? QStringLiteral("سيُحذف كل ما سُجِّل من اختبارات وإجابات على هذا الحاسوب، ولا يمكن استرجاعه. هل تريد الحذف؟")
            : QStringLiteral("ستُحذف اختباراتك وإجاباتك على هذا الحاسوب، ولا يمكن استرجاعها. هل تريد الحذف؟"));
    if (!yes)
        return;
    closeRecord(); // this window's reading must not hold the file while it is emptied
    // A kept pupil erases only their own login's tests; otherwise the whole record goes.
    const record::RecordError error = m_onlyPupil.isEmpty() ? record::eraseRecord(m_recordPath)
                                                            : record::erasePupil(m_recordPath, m_onlyPupil);
    // Reloaded whether or not erasing failed, so the window shows what the record now holds. Any
    // message from reload comes before the status set next.
    reload();
    if (!error.failed())
        m_status->setText(QStringLiteral("حُذف السجل."));
    else if (error.problem == record::Problem::CopiesLeft) // emptied; the sentence says what stayed
        m_status->setText(error.arabic());
    else
        m_status->setText(QStringLiteral("لم يُحذف السجل: ") + error.arabic());
}

} // namespace results
