/*
 * Presents the record's test rows through a QSqlQueryModel whose query returns columns in
 * RecordQueries order. The model hides that layout behind its own Column enum and builds each
 * cell's text from one or more stored query columns. columnCount shows the class-copy columns
 * Computer, Certified and Remarks only when the query returned the origin columns. data passes
 * every text except the computer's name through shownDigits and centres it, and headerData
 * supplies the Arabic headings.
 */
#include "teststablemodel.h"

#include "recordqueries.h"
#include "texts.h"

namespace results {

TestsTableModel::TestsTableModel(QObject *parent) : QSqlQueryModel(parent) {}

bool TestsTableModel::hasOrigins() const
{
    // The origin columns are present only when the query returns more columns than Host's index; a
    // query with fewer columns has none.
    return QSqlQueryModel::columnCount() > record::RecordQueries::Host;
}

int TestsTableModel::columnCount(const QModelIndex &parent) const
{
    // A table item has no children, and before any query is set the model reports no columns.
    if (parent.isValid() || QSqlQueryModel::columnCount() == 0)
        return 0;
    // Computer is the first class-copy column, so its value equals the number of columns before
    // it: seven.
    return hasOrigins() ? ColumnCount : Computer;
}

// The base class's data is read through createIndex, so query columns that columnCount hides can
// still be read by their RecordQueries index.
QVariant TestsTableModel::stored(int row, int queryColumn) const
{
    // The query's own columns, past the ones the table shows.
    return QSqlQueryModel::data(createIndex(row, queryColumn), Qt::DisplayRole);
}

// The computer's name, and the login the server stamped its rows with
// where that says something more.
QString TestsTableModel::computerText(int row) const
{
    using Q = record::RecordQueries;
    const QString host = stored(row, Q::Host).toString().trimmed();
    const QString sentBy = stored(row, Q::SentBy).toString().trimmed();
    // With no host, sentBy is shown alone, or a dash if it is empty too. With a host, sentBy is
    // added in brackets only when it is present and different from the host.
    if (host.isEmpty())
        return sentBy.isEmpty() ? QStringLiteral("—") : isolated(sentBy);
    if (sentBy.isEmpty() || sentBy == host)
        return isolated(host);
    return QStringLiteral("%1 (%2)").arg(isolated(host), isolated(sentBy));
}

QString TestsTableModel::remarksText(int row) const
{
    using Q = record::RecordQueries;
    QStringList remarks;
    // Both remarks can apply to one row; they are joined with an Arabic semicolon, and a row with
    // neither gets an empty cell.
    if (stored(row, Q::Disputed).toInt() != 0)
        remarks << QStringLiteral("نسخة أخرى منه تنتظر على الخادم");
    if (stored(row, Q::ClockSuspect).toInt() != 0)
        remarks << QStringLiteral("وقته وقت وصوله إلى الخادم");
    return remarks.join(QStringLiteral("؛ "));
}

QString TestsTableModel::displayText(int row, int column) const
{
    using Q = record::RecordQueries;
    switch (column) {
    case Date:
        // The stored start time is converted by fromRecordTime, formatted, and then isolated left
        // to right so the date keeps its order in the Arabic table.
        return leftToRight(record::fromRecordTime(stored(row, Q::StartedAt).toString())
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    case Operation: {
        const QString key = stored(row, Q::Operation).toString();
        // The mixed key is checked first, because operationFromKey knows only the four single
        // operations; any other unknown key is shown as stored.
        if (key == record::kMixedOperation)
            return mixedOperationName();
        const auto op = operationFromKey(key);
        return op ? operationName(*op) : key;
    }
    case Digits: {
        const QVariant second = stored(row, Q::Digits2);
        const QString first = stored(row, Q::Digits1).toString();
        // A null second digit count shows only the first number, for example 3; otherwise both are
        // shown with the Arabic "and" between them, for example 3 و 2.
        return second.isNull() ? first : QStringLiteral("%1 و %2").arg(first, second.toString());
    }
    case Questions:
        return outOf(stored(row, Q::QuestionsAsked).toLongLong(), stored(row, Q::QuestionCount).toLongLong());
    case Score: {
        const qint64 score = stored(row, Q::Score).toLongLong();
        const qint64 asked = stored(row, Q::QuestionsAsked).toLongLong();
        // When no question was asked the score is shown alone, which avoids dividing by zero; a
        // score of 8 with 10 asked shows 8 (80%).
        if (asked <= 0)
            return QString::number(score);
        return QStringLiteral("%1 (%2)").arg(score).arg(percentText(100.0 * score / asked));
    }
    case TimeUsed: {
        const QVariant seconds = stored(row, Q::SecondsUsed);
        // A null time shows a dash instead of 0:00.
        return seconds.isNull() ? QStringLiteral("—") : durationText(seconds.toLongLong());
    }
    case Ending:
        return endReasonText(stored(row, Q::EndReason).toString());
    case Computer:
        return computerText(row);
    case Certified:
        return stored(row, Q::Certified).toInt() != 0 ? QStringLiteral("نعم") : QStringLiteral("لا");
    case Remarks:
        return remarksText(row);
    }
    // This is reached only for a column outside the enum.
    return {};
}

QVariant TestsTableModel::data(const QModelIndex &index, int role) const
{
    // The column check uses columnCount, so a class-copy column of an account query returns
    // nothing.
    if (!index.isValid() || index.column() >= columnCount())
        return {};
    // The accessible text is the same as the shown text, so a screen reader reads what is shown.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString text = displayText(index.row(), index.column());
        // A computer's name is written as its administrator typed it.
        return index.column() == Computer ? text : shownDigits(text);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

QVariant TestsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and all other roles are left to QSqlQueryModel.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QSqlQueryModel::headerData(section, orientation, role);
    switch (section) {
    case Date:
        return QStringLiteral("التاريخ");
    case Operation:
        return QStringLiteral("العملية");
    case Digits:
        return QStringLiteral("عدد الأرقام");
    case Questions:
        return QStringLiteral("الأسئلة");
    case Score:
        return QStringLiteral("النتيجة");
    case TimeUsed:
        return QStringLiteral("الوقت المستغرق");
    case Ending:
        return QStringLiteral("كيف انتهى");
    case Computer:
        return QStringLiteral("الحاسوب");
    case Certified:
        return QStringLiteral("بشهادة معروفة");
    case Remarks:
        return QStringLiteral("ملاحظة");
    }
    return {};
}

} // namespace results
