#include "diagnosisqueries.h"

#include "vocabulary.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <map>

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
        where.conditions << QStringLiteral("t.login = ?");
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

bool DiagnosisQueries::keepsDiagnoses() const
{
    QSqlQuery query = runOn(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table'"
                                                 " AND name = 'fact_uses')"), {}, m_lastError);
    return query.next() && query.value(0).toBool();
}

QList<FactCell> DiagnosisQueries::factGrid(const AnswersFilter &filter, quiz::Operation operation,
                                           double fluentSeconds) const
{
    Where where = factWhere(filter);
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
    Where where;
    addTestConditions(where, filter);
    where.conditions << QStringLiteral("s.judgement = 1");
    QSqlQuery query = runOn(m_db, QStringLiteral(
        "SELECT s.operation, s.num1, s.num2, s.answer_text, s.is_right FROM submissions s"
        " JOIN tests t ON t.id = s.test_id") + where.sql() + QStringLiteral(" ORDER BY s.id"),
        where.values, m_lastError);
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
        sql += QStringLiteral(" AND t.login = ?");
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

QHash<QString, TestSpeed> DiagnosisQueries::testSpeeds(const AnswersFilter &filter) const
{
    Where where;
    addTestConditions(where, filter);
    where.conditions << QStringLiteral("s.judgement = 1");
    // The middle one or two of each test's seconds, in order.
    QSqlQuery query = runOn(m_db, QStringLiteral(
        "WITH a AS (SELECT t.started_at AS started, s.seconds AS seconds, s.digits_correct AS digits,"
        " row_number() OVER (PARTITION BY s.test_id ORDER BY s.seconds) AS n,"
        " count(*) OVER (PARTITION BY s.test_id) AS total"
        " FROM submissions s JOIN tests t ON t.id = s.test_id") + where.sql() + QStringLiteral(")"
        " SELECT started, coalesce(sum(digits), 0) * 60.0 / max(sum(seconds), 1e-9),"
        " avg(CASE WHEN n IN ((total + 1) / 2, (total + 2) / 2) THEN seconds END)"
        " FROM a GROUP BY started"), where.values, m_lastError);
    QHash<QString, TestSpeed> speeds;
    while (query.next())
        speeds.insert(query.value(0).toString(), {query.value(1).toDouble(), query.value(2).toDouble()});
    return speeds;
}

QList<MissedFact> DiagnosisQueries::mostMissedFacts(const AnswersFilter &filter, int limit) const
{
    const Where where = factWhere(filter);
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
    addTestConditions(where, filter);
    where.conditions << QStringLiteral("(t.digits1 > 1 OR coalesce(t.digits2, 1) > 1)");
    QSqlQuery query = runOn(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM tests t") + where.sql()
                                      + QStringLiteral(")"), where.values, m_lastError);
    return query.next() && query.value(0).toBool();
}

} // namespace record
