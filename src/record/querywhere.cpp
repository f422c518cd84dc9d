/*
 * Builds the WHERE clauses and bound values that the record's queries share, and runs a prepared
 * statement with them. addTestConditions appends to an existing Where, while talliesWhere makes a
 * new one. Each condition's ? marks line up with the values appended in the same order, and
 * runQuery binds those values by position.
 */
#include "querywhere.h"

#include "tallies.h"
#include "vocabulary.h"

#include <QSqlError>

namespace record {

void addTestConditions(Where &where, const Filter &filter)
{
    if (filter.from.isValid()) {
        where.conditions << QStringLiteral("t.started_at >= ?");
        where.values << recordTime(filter.from.startOfDay());
    }
    // The last day counts in full: a `to` of 5 March becomes started_at < 6 March 00:00 local
    // time.
    if (filter.to.isValid()) {
        where.conditions << QStringLiteral("t.started_at < ?");
        where.values << recordTime(filter.to.addDays(1).startOfDay());
    }
    if (!filter.login.isEmpty()) {
        // A pupil of a shared account is her id, as RecordQueries::pupils() names her.
        where.conditions << QStringLiteral("coalesce(t.pupil_id, t.login) = ?");
        where.values << filter.login;
    }
}

Where talliesWhere(const Filter &narrowed)
{
    Where where;
    // Each period gets one ? mark, and the loop below binds the periods in the same order; three
    // periods give IN (?,?,?).
    const QStringList periods = periodsCovering(narrowed.from, narrowed.to);
    where.conditions << QStringLiteral("n.period IN (%1)").arg(placeholders(periods.size()));
    for (const QString &period : periods)
        where.values << period;
    if (!narrowed.login.isEmpty()) {
        where.conditions << QStringLiteral("n.pupil = ?");
        where.values << narrowed.login;
    }
    if (narrowed.operation) {
        where.conditions << QStringLiteral("n.operation = ?");
        where.values << operationKey(*narrowed.operation);
    }
    return where;
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString &lastError)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // On a failed prepare the query is returned unexecuted. lastError is only written on failure,
    // so callers must clear it themselves before relying on it.
    if (!query.prepare(sql)) {
        lastError = query.lastError().text();
        return query;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        lastError = query.lastError().text();
    return query;
}

} // namespace record
