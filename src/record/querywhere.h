#pragma once

// The pieces the record's questions are built from: the conditions a filter
// puts on tests and tallies, and a statement run with its values. Inside
// record/ only.

#include "recordqueries.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace record {

struct Where
{
    QString joins;     // what a question joins to its table, when the filter needs it
    QStringList conditions;
    QVariantList values;

    QString sql() const
    {
        return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
};

// The conditions on the tests, named t: the start within the local days
// chosen, and the pupil chosen at the start, else the account.
void addTestConditions(Where &where, const Filter &filter);

// The tallies n of the periods, pupil and operation chosen; the filter
// already narrowed to the record's days (DiagnosisQueries::narrowed).
Where talliesWhere(const Filter &narrowed);

// "?,?,?": `count` places for values.
QString placeholders(qsizetype count);

// `sql` prepared, forward only, and run with `values`; a failure's text in
// `lastError`.
QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString &lastError);

} // namespace record
