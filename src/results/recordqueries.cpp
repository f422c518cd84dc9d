/*
 * Answers each results question with one prepared SQL statement over the tests table, aliased t,
 * and, where answers count, the submissions table. whereFor turns a Filter into WHERE text with
 * its values in placeholder order, andAlso adds one more condition, and narrowed first drops date
 * bounds that exclude no test. run prepares, binds by position and executes, keeping SQLite's
 * message in m_lastError; a failed statement leaves a query with no rows, so the list methods then
 * return empty. Times are UTC ISO text, compared as text.
 */
#include "recordqueries.h"

#include "texts.h"

#include <QSqlError>
#include <QTimeZone>

namespace results {

namespace {

// A condition string and the values for its ? placeholders, kept in the same order.
struct Where
{
    QString sql; // " WHERE ..." or empty
    QVariantList values;
};

// The conditions on the tests table, named t in every statement.
Where whereFor(const Filter &filter)
{
    // Each condition and its value are appended together, because the placeholders are bound by
    // position.
    QStringList conditions;
    Where where;
    if (filter.from.isValid()) {
        conditions << QStringLiteral("t.started_at >= ?");
        where.values << recordTime(filter.from.startOfDay());
    }
    // The last day is included by bounding strictly below the start of the following local day,
    // turned to UTC text.
    if (filter.to.isValid()) {
        conditions << QStringLiteral("t.started_at < ?");
        where.values << recordTime(filter.to.addDays(1).startOfDay());
    }
    if (filter.operation) {
        conditions << QStringLiteral("t.operation = ?");
        where.values << operationKey(*filter.operation);
    }
    // A pupil is matched by pupil_id where the test has one, else by its login, the same key
    // pupils() returns.
    if (!filter.login.isEmpty()) {
        conditions << QStringLiteral("coalesce(t.pupil_id, t.login) = ?");
        where.values << filter.login;
    }
    if (!conditions.isEmpty())
        where.sql = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return where;
}

// Adds a condition whether or not whereFor produced a WHERE clause; the values are unchanged, so
// the added condition must bind none.
QString andAlso(const Where &where, const QString &condition)
{
    return where.sql.isEmpty() ? QStringLiteral(" WHERE ") + condition
                               : where.sql + QStringLiteral(" AND ") + condition;
}

} // namespace

QString recordTime(const QDateTime &time)
{
    // Converted to UTC with milliseconds, so stored times share one form and their text order
    // follows time order.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromRecordTime(const QString &text)
{
    // Times written without milliseconds are read by the plain ISO form; either is returned in
    // local time.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    return time.toLocalTime();
}

RecordQueries::RecordQueries(QSqlDatabase db) : m_db(std::move(db)) {}

Filter RecordQueries::narrowed(const Filter &filter) const
{
    // A bound outside every test changes no answer, and without it the most
    // costly questions are read from the record's indexes alone.
    if (!filter.from.isValid() && !filter.to.isValid())
        return filter;
    QSqlQuery query = run(QStringLiteral("SELECT MIN(started_at), MAX(started_at) FROM tests"), {});
    // An empty table gives NULL, and the filter is kept as it is.
    if (!query.next() || query.isNull(0))
        return filter;
    Filter wider = filter;
    // A from bound at or before the oldest start excludes no test; for example, from set to the
    // first test's own local day starts at or before that test.
    if (wider.from.isValid() && recordTime(wider.from.startOfDay()) <= query.value(0).toString())
        wider.from = QDate();
    // Likewise a to bound whose next-day start lies after the newest start excludes nothing.
    if (wider.to.isValid() && recordTime(wider.to.addDays(1).startOfDay()) > query.value(1).toString())
        wider.to = QDate();
    return wider;
}

QSqlQuery RecordQueries::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // A statement that does not prepare is returned unexecuted, with no rows to read.
    if (!query.prepare(sql)) {
        m_lastError = query.lastError().text();
        return query;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        m_lastError = query.lastError().text();
    return query;
}

bool RecordQueries::hasTests() const
{
    QSqlQuery query = run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tests)"), {});
    return query.next() && query.value(0).toBool();
}

DateSpan RecordQueries::dateSpan(const Filter &filter) const
{
    const Where where = whereFor(narrowed(filter));
    QSqlQuery query = run(QStringLiteral("SELECT MIN(t.started_at), MAX(t.started_at) FROM tests t") + where.sql,
                          where.values);
    // With no test chosen MIN is NULL and the span's dates stay invalid.
    if (!query.next() || query.isNull(0))
        return {};
    return {fromRecordTime(query.value(0).toString()).date(), fromRecordTime(query.value(1).toString()).date()};
}

QList<ScoreLine> RecordQueries::scoreLines(const Filter &filter) const
{
    const Where where = whereFor(narrowed(filter));
    // questions_asked > 0 keeps zero out of the divisor, and 100.0 makes the division real: a
    // score of 7 of 8 gives 87.5.
    QSqlQuery query = run(QStringLiteral("SELECT t.operation, t.started_at, 100.0 * t.score / t.questions_asked"
                                         " FROM tests t")
                              + andAlso(where, QStringLiteral("t.questions_asked > 0"))
                              + QStringLiteral(" ORDER BY t.started_at, t.id"),
                          where.values);
    QList<ScoreLine> lines;
    // One line per operation in kOperations order, indexed below by the operation's enum value,
    // which relies on that list starting at 0 and following the enum's order.
    for (quiz::Operation op : kOperations)
        lines.append(ScoreLine{op, {}});
    while (query.next()) {
        const auto op = operationFromKey(query.value(0).toString());
        if (!op)
            continue;
        lines[static_cast<int>(*op)].points.append(
            ScorePoint{fromRecordTime(query.value(1).toString()), query.value(2).toDouble()});
    }
    // Operations with no point are dropped; the lines left keep kOperations order.
    lines.removeIf([](const ScoreLine &line) { return line.points.isEmpty(); });
    return lines;
}

QList<DayCount> RecordQueries::questionsPerDay(const Filter &filter) const
{
    // A question counts once, on the local day its test began, however many
    // times it was judged. The answers are counted per test first, in the
    // order of the record's index by test, then the tests chosen add theirs
    // up by day: twice as quick as a count for each test.
    const Where where = whereFor(narrowed(filter));
    // date(..., 'localtime') turns the UTC start into the local day as YYYY-MM-DD text, which
    // QDate reads back with ISODate; only submissions with judgement 1 are counted, and a test
    // with none of them has no row in the join and adds nothing.
    QSqlQuery query = run(QStringLiteral("SELECT date(t.started_at, 'localtime') AS day, SUM(a.answered)"
                                         " FROM tests t JOIN (SELECT test_id, COUNT(*) AS answered"
                                         " FROM submissions WHERE judgement = 1 GROUP BY test_id) a"
                                         " ON a.test_id = t.id")
                              + where.sql + QStringLiteral(" GROUP BY day ORDER BY day"),
                          where.values);
    QList<DayCount> days;
    while (query.next())
        days.append(DayCount{QDate::fromString(query.value(0).toString(), Qt::ISODate), query.value(1).toInt()});
    return days;
}

QList<MissedQuestion> RecordQueries::mostMissed(const Filter &filter, int limit) const
{
    const Filter wider = narrowed(filter);
    // With no date bound and no pupil, every answer of the operation is wanted, and the
    // submissions' own operation column is enough to choose them.
    const bool everyTest = !wider.from.isValid() && !wider.to.isValid() && wider.login.isEmpty();
    Where where;
    if (everyTest) {
        // The answers alone, in the order of the record's index by
        // question, which holds all this needs.
        if (wider.operation) {
            where.sql = QStringLiteral(" WHERE s.operation = ?");
            where.values << operationKey(*wider.operation);
        }
    } else {
        // The tests chosen first, then their answers through the index by
        // test; a join lets SQLite walk every answer instead.
        const Where tests = whereFor(wider);
        where.sql = QStringLiteral(" WHERE s.test_id IN (SELECT t.id FROM tests t") + tests.sql + QLatin1Char(')');
        where.values = tests.values;
    }
    where.values << limit;
    // limit was appended last because LIMIT ? is the last placeholder. s.is_right = 0 is 1 for a
    // wrong answer, so its SUM counts the misses; questions never missed are left out, and ties go
    // by times asked, then by the numbers: a question missed 3 of 5 times comes before one missed
    // 3 of 4.
    QSqlQuery query = run(QStringLiteral("SELECT s.operation, s.num1, s.num2,"
                                         " SUM(s.is_right = 0) AS wrong, COUNT(*) AS total FROM submissions s")
                              + where.sql
                              + QStringLiteral(" GROUP BY s.operation, s.num1, s.num2 HAVING wrong > 0"
                                               " ORDER BY wrong DESC, total DESC, s.num1, s.num2 LIMIT ?"),
                          where.values);
    QList<MissedQuestion> missed;
    while (query.next()) {
        const auto op = operationFromKey(query.value(0).toString());
        if (!op)
            continue;
        missed.append(MissedQuestion{*op, query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                                     query.value(4).toInt()});
    }
    return missed;
}

QList<OperationTotals> RecordQueries::totals(const Filter &filter) const
{
    const Where where = whereFor(narrowed(filter));
    // The CASE puts addition, subtraction and multiplication first, in that order, and any other
    // key after them.
    QSqlQuery query = run(QStringLiteral("SELECT t.operation, COUNT(*), SUM(t.questions_asked), SUM(t.score)"
                                         " FROM tests t")
                              + where.sql
                              + QStringLiteral(" GROUP BY t.operation ORDER BY CASE t.operation"
                                               " WHEN 'addition' THEN 1 WHEN 'subtraction' THEN 2"
                                               " WHEN 'multiplication' THEN 3 ELSE 4 END"),
                          where.values);
    QList<OperationTotals> totals;
    while (query.next()) {
        const auto op = operationFromKey(query.value(0).toString());
        if (!op)
            continue;
        totals.append(OperationTotals{*op, query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt()});
    }
    return totals;
}

QList<Pupil> RecordQueries::pupils(const Filter &filter) const
{
    // One row per pupil and computer, in order of login: a class copy holds
    // the tests of many computers, an account's record those of one. Where
    // pupils share an account, the pupil chosen at the start is the pupil,
    // known by their id and the name the picker showed.
    const Where where = whereFor(narrowed(filter));
    // Rows are grouped per pupil and host and ordered by pupil, so each pupil's hosts come
    // together. The correlated subquery reads the newest non-empty name among all of that pupil's
    // tests, not only those the filter chooses.
    QSqlQuery query = run(QStringLiteral("SELECT coalesce(t.pupil_id, t.login) AS who, t.host,"
                                         " (SELECT coalesce(n.pupil_name, n.full_name) FROM tests n"
                                         " WHERE coalesce(n.pupil_id, n.login) = coalesce(t.pupil_id, t.login)"
                                         " AND coalesce(n.pupil_name, n.full_name) <> ''"
                                         " ORDER BY n.started_at DESC LIMIT 1)"
                                         " FROM tests t")
                              + where.sql + QStringLiteral(" GROUP BY who, t.host ORDER BY who, t.host"),
                          where.values);
    QList<Pupil> pupils;
    while (query.next()) {
        const QString login = query.value(0).toString();
        // A new Pupil starts only when the key changes; later rows with the same key add only
        // their host.
        if (pupils.isEmpty() || pupils.back().login != login) {
            const QString name = query.value(2).toString();
            // A pupil with no name in any test is shown by the key itself.
            pupils.append(Pupil{login, name.isEmpty() ? login : name, {}});
        }
        const QString host = query.value(1).toString();
        if (!host.trimmed().isEmpty())
            pupils.back().hosts.append(host);
    }
    return pupils;
}

QSqlQuery RecordQueries::tests(const Filter &filter) const
{
    const Where where = whereFor(narrowed(filter));
    // Built here rather than with run(), which would make the query forward-only.
    QSqlQuery query(m_db);
    // The window's model moves back and forth through the rows.
    query.setForwardOnly(false);
    // Seconds used are the Julian-day difference times 86400, rounded to a whole number; a NULL
    // ended_at gives NULL. A statement that does not prepare then fails in exec, which records the
    // error.
    query.prepare(QStringLiteral(
                      "SELECT t.started_at, t.operation, t.digits1, t.digits2, t.question_count,"
                      " t.questions_asked, t.score,"
                      " CAST(round((julianday(t.ended_at) - julianday(t.started_at)) * 86400) AS INTEGER),"
                      " t.end_reason FROM tests t")
                  + where.sql + QStringLiteral(" ORDER BY t.started_at DESC, t.id DESC"));
    for (const QVariant &value : where.values)
        query.addBindValue(value);
    if (!query.exec())
        m_lastError = query.lastError().text();
    return query;
}

} // namespace results
