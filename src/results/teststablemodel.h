#pragma once

// The tests as the table shows them: the record's rows, in the order and
// with the filter of the query given, each value put into Arabic words.
// On a class copy three columns more: the computer each test came from,
// whether a known certificate stamped it, and what the server noted of it.

#include <QSqlQueryModel>

namespace results {

class TestsTableModel : public QSqlQueryModel
{
public:
    enum Column {
        Date, Operation, Digits, Questions, Score, TimeUsed, Ending,
        Computer, Certified, Remarks, // a class copy's alone
        ColumnCount
    };

    explicit TestsTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant stored(int row, int queryColumn) const;
    bool hasOrigins() const;
    QString displayText(int row, int column) const;
    QString computerText(int row) const;
    QString remarksText(int row) const;
};

} // namespace results
