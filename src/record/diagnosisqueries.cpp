#include "diagnosisqueries.h"

#include "vocabulary.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <map>
#include <vector>

namespace record {

namespace {

struct Where
{
    QString joins;     // what joins fact_uses (f) to submissions (s) and tests (t), when the filter needs them
    QStringList conditions;
    QVariantList values;

    QString sql() const
    {
        return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
};

// The conditions on the tests, named t.
void addTestConditions(Where &where, const AnswersFilter &filter)
{
    if (!filter.fromUtc.isEmpty()) {
        where.conditions << QStringLiteral("t.started_at >= ?");
        where.values << filter.fromUtc;
    }
    if (!filter.toUtc.isEmpty()) {
        where.conditions << QStringLiteral("t.started_at < ?");
        where.values << filter.toUtc;
    }
    if (filter.operation) {
        where.conditions << QStringLiteral("t.operation = ?");
        where.values << operationKey(*filter.operation);
    }
    if (!filter.login.isEmpty()) {
        // A pupil of a shared account is her id, as RecordQueries::pupils() names her.
        where.conditions << QStringLiteral("coalesce(t.pupil_id, t.login) = ?");
        where.values << filter.login;
    }
}

bool choosesTests(const AnswersFilter &filter)
{
    return !filter.fromUtc.isEmpty() || !filter.toUtc.isEmpty() || filter.operation || !filter.login.isEmpty();
}

// Fact uses of the tests chosen; the whole record is read from the facts'
// own index alone.
Where factWhere(const AnswersFilter &filter)
{
    Where where;
    // One operation alone is the facts' own: a fact is used under the
    // operation its answer was judged under.
    if (filter.operation && filter.fromUtc.isEmpty() && filter.toUtc.isEmpty() && filter.login.isEmpty()) {
        where.conditions << QStringLiteral("f.operation = ?");
        where.values << operationKey(*filter.operation);
        return where;
    }
    if (choosesTests(filter)) {
        where.joins = QStringLiteral(" JOIN submissions s ON s.id = f.submission_id JOIN tests t ON t.id = s.test_id");
        addTestConditions(where, filter);
    }
    return where;
}

} // namespace

DiagnosisQueries::DiagnosisQueries(QSqlDatabase db) : m_db(std::move(db)) {}

namespace {

QSqlQuery runOn(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString &lastError)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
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

} // namespace

// A bound outside every test chooses nothing away; without it the facts are
// read from their own index, with no join to the tests.
AnswersFilter DiagnosisQueries::narrowed(const AnswersFilter &filter) const
{
    if (filter.fromUtc.isEmpty() && filter.toUtc.isEmpty())
        return filter;
    QSqlQuery query = runOn(m_db, QStringLiteral("SELECT min(started_at), max(started_at) FROM tests"), {}, m_lastError);
    if (!query.next() || query.isNull(0))
        return filter;
    AnswersFilter wider = filter;
    if (!wider.fromUtc.isEmpty() && wider.fromUtc <= query.value(0).toString())
        wider.fromUtc.clear();
    if (!wider.toUtc.isEmpty() && wider.toUtc > query.value(1).toString())
        wider.toUtc.clear();
    return wider;
}

bool DiagnosisQueries::keepsDiagnoses() const
{
    QSqlQuery query = runOn(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table'"
                                                 " AND name = 'fact_uses')"), {}, m_lastError);
    return query.next() && query.value(0).toBool();
}

QList<FactCell> DiagnosisQueries::factGrid(const AnswersFilter &filter, quiz::Operation operation,
                                           double fluentSeconds) const
{
    Where where = factWhere(narrowed(filter));
    where.conditions.prepend(QStringLiteral("f.operation = ?"));
    where.values.prepend(operationKey(operation));
    where.values.prepend(fluentSeconds);
    QSqlQuery query = runOn(m_db, QStringLiteral(
        "SELECT f.a, f.b, count(*), sum(f.wrong), count(f.seconds), coalesce(sum(f.seconds < ?), 0),"
        " coalesce(avg(f.seconds), 0), sum(f.seconds_estimated) FROM fact_uses f")
        + where.joins + where.sql() + QStringLiteral(" GROUP BY f.a, f.b"), where.values, m_lastError);
    QList<FactCell> cells;
    while (query.next()) {
        cells.append({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                      query.value(4).toInt(), query.value(5).toInt(), query.value(6).toDouble(),
                      query.value(7).toInt()});
    }
    return cells;
}

QList<JudgedRow> DiagnosisQueries::firstJudgements(const AnswersFilter &filter) const
{
    AnswersFilter wider = narrowed(filter);
    Where where;
    if (wider.operation) {
        where.conditions << QStringLiteral("s.operation = ?");
        where.values << operationKey(*wider.operation);
        wider.operation.reset();
    }
    addTestConditions(where, wider);
    where.conditions << QStringLiteral("s.judgement = 1");
    const QString join = choosesTests(wider) ? QStringLiteral(" JOIN tests t ON t.id = s.test_id") : QString();
    // A right answer's text is not needed: only the wrong ones are replayed.
    QSqlQuery query = runOn(m_db, QStringLiteral(
        "SELECT s.operation, s.num1, s.num2, CASE WHEN s.is_right THEN NULL ELSE s.answer_text END, s.is_right"
        " FROM submissions s") + join + where.sql(), where.values, m_lastError);
    QList<JudgedRow> rows;
    while (query.next()) {
        const auto operation = operationFromKey(query.value(0).toString());
        if (!operation)
            continue;
        rows.append({*operation, query.value(1).toInt(), query.value(2).toInt(), query.value(3).toString(),
                     query.value(4).toBool()});
    }
    return rows;
}

QList<TestAnswer> DiagnosisQueries::testAnswers(const QString &startedAt, const QString &login) const
{
    QString sql = QStringLiteral(
        "SELECT t.questions_asked, s.question_number, s.operation, s.num1, s.num2, s.answer_text, s.is_right,"
        " s.seconds, s.causes, s.first_wrong_column FROM tests t LEFT JOIN submissions s ON s.test_id = t.id"
        " WHERE t.started_at = ?");
    QVariantList values = {startedAt};
    if (!login.isEmpty()) {
        sql += QStringLiteral(" AND coalesce(t.pupil_id, t.login) = ?");
        values << login;
    }
    sql += QStringLiteral(" ORDER BY t.id, s.question_number, s.judgement");
    QSqlQuery query = runOn(m_db, sql, values, m_lastError);
    int asked = 0;
    std::map<int, TestAnswer> byNumber;
    while (query.next()) {
        asked = std::max(asked, query.value(0).toInt());
        if (query.isNull(1))
            continue;
        const int number = query.value(1).toInt();
        auto [it, first] = byNumber.try_emplace(number);
        TestAnswer &answer = it->second;
        if (!first) {
            ++answer.judgements;   // the first judgement is the one shown
            continue;
        }
        answer.questionNumber = number;
        answer.answered = true;
        answer.operation = operationFromKey(query.value(2).toString()).value_or(quiz::Operation::Addition);
        answer.num1 = query.value(3).toInt();
        answer.num2 = query.value(4).toInt();
        answer.answerText = query.value(5).toString();
        answer.right = query.value(6).toBool();
        answer.seconds = query.value(7).toDouble();
        answer.causes = query.value(8).toString();
        if (!query.isNull(9))
            answer.firstWrongColumn = query.value(9).toInt();
    }
    const int last = std::max(asked, byNumber.empty() ? 0 : byNumber.rbegin()->first);
    QList<TestAnswer> answers;
    for (int number = 1; number <= last; ++number) {
        const auto it = byNumber.find(number);
        if (it != byNumber.end()) {
            answers.append(it->second);
        } else {
            TestAnswer unanswered;
            unanswered.questionNumber = number;
            unanswered.answered = false;
            answers.append(unanswered);
        }
    }
    return answers;
}

std::optional<TestSpeed> DiagnosisQueries::testSpeed(const QString &startedAt, const QString &login) const
{
    QString sql = QStringLiteral("SELECT s.seconds, s.digits_correct FROM tests t JOIN submissions s ON s.test_id = t.id"
                                 " WHERE t.started_at = ? AND s.judgement = 1");
    QVariantList values = {startedAt};
    if (!login.isEmpty()) {
        sql += QStringLiteral(" AND coalesce(t.pupil_id, t.login) = ?");
        values << login;
    }
    QSqlQuery query = runOn(m_db, sql + QStringLiteral(" ORDER BY s.seconds"), values, m_lastError);
    std::vector<double> seconds;
    qint64 digits = 0;
    bool diagnosed = false;
    while (query.next()) {
        seconds.push_back(query.value(0).toDouble());
        diagnosed = diagnosed || !query.isNull(1);
        digits += query.value(1).toLongLong();
    }
    if (seconds.empty() || !diagnosed)
        return std::nullopt;
    const std::size_t middle = seconds.size() / 2;
    const double median = seconds.size() % 2 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    double total = 0;
    for (const double each : seconds)
        total += each;
    return TestSpeed {total > 0 ? digits * 60.0 / total : 0.0, median};
}

QList<MissedFact> DiagnosisQueries::mostMissedFacts(const AnswersFilter &filter, int limit) const
{
    const Where where = factWhere(narrowed(filter));
    QVariantList values = where.values;
    values << limit;
    QSqlQuery query = runOn(m_db, QStringLiteral(
        "SELECT f.operation, f.a, f.b, sum(f.wrong) AS missed, count(*) FROM fact_uses f") + where.joins + where.sql()
        + QStringLiteral(" GROUP BY f.operation, f.a, f.b HAVING missed > 0"
                         " ORDER BY missed DESC, count(*), f.operation, f.a, f.b LIMIT ?"), values, m_lastError);
    QList<MissedFact> facts;
    while (query.next()) {
        const auto operation = operationFromKey(query.value(0).toString());
        if (operation)
            facts.append({*operation, query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                          query.value(4).toInt()});
    }
    return facts;
}

bool DiagnosisQueries::hasMultiDigitWork(const AnswersFilter &filter) const
{
    Where where;
    addTestConditions(where, narrowed(filter));
    where.conditions << QStringLiteral("(t.digits1 > 1 OR coalesce(t.digits2, 1) > 1)");
    QSqlQuery query = runOn(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM tests t") + where.sql()
                                      + QStringLiteral(")"), where.values, m_lastError);
    return query.next() && query.value(0).toBool();
}

} // namespace record
