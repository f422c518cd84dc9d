#pragma once

// The results window: the tests of this account's record as a table, two
// charts and the most-missed questions, filtered by a date range, an
// operation and, when the record holds more than one pupil, a pupil; it
// exports the record as CSV and PDF and deletes it on request. Opened on a
// copy of a class's record it shows the whole class, with a tab of its
// pupils by operation (classgrid.h), and deletes nothing.
// Arabic, right to left.

#include "connection.h"
#include "recordqueries.h"
#include "resultsprompts.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace results {

class ChartView;
class ClassGridTab;
class DiagnosisViews;
class TestsTableModel;

class ResultsWindow : public QWidget
{
    Q_OBJECT

public:
    // Account: a pupil's own record, which the window may delete. Class: a
    // copy of the class's record made for the teacher; deleting it would
    // only empty the copy, so the window offers no deleting.
    enum class View { Account, Class };

    // This account's record, with the desktop's dialogs.
    explicit ResultsWindow(QWidget *parent = nullptr);
    // The record at `recordPath`, with the desktop's dialogs.
    ResultsWindow(const QString &recordPath, View view, QWidget *parent = nullptr);
    ResultsWindow(const QString &recordPath, ResultsPrompts &prompts, QWidget *parent = nullptr);
    ResultsWindow(const QString &recordPath, ResultsPrompts &prompts, View view, QWidget *parent = nullptr);
    ~ResultsWindow() override;

    // Reads the record again from the start, as after it changed.
    void reload();

    record::Filter currentFilter() const;

    // Where pupils share the account: shows, exports and deletes only the
    // tests of the pupil with this id (chosen as the window opened), and
    // offers no other pupil.
    void keepToPupil(const QString &pupilId);

    // A line over the filters that stays while the window is open: for the
    // class view, what the copy of the class left out. Empty: none.
    void setNotice(const QString &text);

private:
    ResultsWindow(const QString &recordPath, std::unique_ptr<ResultsPrompts> ownPrompts, View view,
                  QWidget *parent);
    void setUp();
    void buildUi();
    QWidget *buildFilters();
    QWidget *buildTabs();
    QWidget *buildButtons();
    void fillPupils();
    QList<QPushButton *> recordButtons() const;
    void closeRecord();
    void setModel(TestsTableModel *model);
    void showMessage(const QString &text);
    void refresh();
    void refreshShownTab();
    void fillTable(const record::Filter &filter);
    void fillCharts(const record::Filter &filter);
    void fillMissed(const QList<record::MissedQuestion> &missed);
    void exportCsv();
    void exportPdf();
    void deleteRecord();
    QString suggestedPath(const QString &suffix) const;

    QString m_recordPath;
    View m_view = View::Account;
    std::unique_ptr<ResultsPrompts> m_ownPrompts;
    ResultsPrompts &m_prompts;
    record::Connection m_connection {QStringLiteral("results-window")};
    std::unique_ptr<record::RecordQueries> m_queries;

    QLabel *m_message = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_content = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_operation = nullptr;
    QWidget *m_pupilChoice = nullptr; // the pupil list and its label
    QComboBox *m_pupil = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_table = nullptr;
    TestsTableModel *m_model = nullptr;
    QWidget *m_chartsPage = nullptr;
    ChartView *m_scoreChart = nullptr;
    ChartView *m_speedChart = nullptr;
    ChartView *m_dailyChart = nullptr;
    QTableWidget *m_missed = nullptr;
    QTableWidget *m_review = nullptr; // items due, overdue, retired and retention, per pupil
    DiagnosisViews *m_diagnosis = nullptr;
    ClassGridTab *m_classGrid = nullptr; // the class view's pupils by operation; none in an account's
    QWidget *m_classGridPage = nullptr;  // its tab
    QPushButton *m_exportCsv = nullptr;
    QPushButton *m_exportPdf = nullptr;
    QPushButton *m_delete = nullptr; // none in the class view
    QString m_onlyPupil;               // empty: every pupil the record holds
    QLabel *m_status = nullptr;
    bool m_tableStale = true;
    bool m_chartsStale = true;
    bool m_missedStale = true;
    bool m_classGridStale = true;
};

} // namespace results
