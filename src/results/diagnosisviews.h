#pragma once

// What the diagnoses add to the results window, kept apart from it: the
// facts tab, two speed columns in the tests table (digits correct per
// minute, median seconds per answer), and a test opened by double-click or
// Enter on its row. The window hands over its record, its filter and each
// new tests model.

#include "diagnosisqueries.h"
#include "recordqueries.h"

#include <QObject>
#include <QSqlDatabase>

#include <memory>

class QAbstractItemModel;
class QTabWidget;
class QTableView;

namespace results {

class FactsTab;
struct MostMissed;
class SpeedColumns;

class DiagnosisViews : public QObject
{
    Q_OBJECT

public:
    DiagnosisViews(QTabWidget *tabs, QTableView *tests, QWidget *window);
    ~DiagnosisViews() override;

    // An open record, or none (an invalid database) before its connection goes.
    void setRecord(const QSqlDatabase &db);
    void setFilter(const record::Filter &filter);
    // The tests model as the table shows it, with the speed columns; the
    // columns go with the model.
    QAbstractItemModel *withSpeedColumns(QAbstractItemModel *tests);

    FactsTab *factsTab() const { return m_facts; }
    // Opens the test of a row of the tests table; the dialog is returned.
    QWidget *openTest(int row);

private:
    void refreshFacts();
    MostMissed mostMissed(const record::Filter &filter) const;

    QTabWidget *m_tabs;
    QTableView *m_tests;
    QWidget *m_window;
    FactsTab *m_facts;
    QWidget *m_factsPage = nullptr; // the tab: the facts in a scroll area
    QSqlDatabase m_db;
    std::unique_ptr<record::DiagnosisQueries> m_queries;
    record::Filter m_filter;
    SpeedColumns *m_speeds = nullptr;
    bool m_factsStale = true;
    double m_fluentSeconds;
};

} // namespace results
