/*
 * Answers the diagnosis views' questions of a record: fact grids, first judgements, systematic
 * mistakes, a test's answers and speed, the most missed facts, and whether multi-digit work
 * exists. When the tallies are complete (talliedUnder), sums are read from fact_tallies and
 * mistake_tallies. Otherwise they are counted from fact_uses, or from answers replayed through the
 * diagnosis code. Date filters go through narrowed() first. Each query records a failure in the
 * mutable m_lastError, except talliedUnder's, whose missing table is expected.
 */
#include "diagnosisqueries.h"

#include "querywhere.h"
#include "tallies.h"
#include "vocabulary.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace record {

namespace {

// Dates or a login need the tests table. An operation alone does not, because fact uses and
// submissions carry their own operation.
bool choosesTests(const Filter &filter)
{
    return filter.from.isValid() || filter.to.isValid() || !filter.login.isEmpty();
}

// Fact uses of the tests chosen, for a record without complete tallies.
Where factWhere(const Filter &filter)
{
    Where where;
    if (filter.operation) {
        where.conditions << QStringLiteral("f.operation = ?");
        where.values << operationKey(*filter.operation);
    }
    // The joins are added only when a test condition needs them, so an unfiltered query reads
    // fact_uses alone.
    if (choosesTests(filter)) {
        where.joins = QStringLiteral(" JOIN submissions s ON s.id = f.submission_id JOIN tests t ON t.id = s.test_id");
        addTestConditions(where, filter);
    }
    return where;
}

} // namespace

DiagnosisQueries::DiagnosisQueries(QSqlDatabase db) : m_db(std::move(db)) {}

// A bound outside every test chooses nothing away: without one the whole
// record's tallies are read, with no range of days to add up.
Filter DiagnosisQueries::narrowed(const Filter &filter) const
{
    // With no date bound there is nothing to narrow and no query is made.
    if (!filter.from.isValid() && !filter.to.isValid())
        return filter;
    QSqlQuery query = runQuery(m_db, QStringLiteral("SELECT min(started_at), max(started_at) FROM tests"), {}, m_lastError);
    // An empty record has a null minimum, so the filter is kept as it is.
    if (!query.next() || query.isNull(0))
        return filter;
    const QDate first = testDay(query.value(0).toString()), last = testDay(query.value(1).toString());
    Filter wider = filter;
    // Suppose the record runs from 3 May to 20 June. From 1 May to 30 June, both bounds are
    // cleared. From 10 May to 30 June, "to" is cleared and then set back to 20 June.
    if (wider.from.isValid() && wider.from <= first)
        wider.from = QDate();
    if (wider.to.isValid() && wider.to >= last)
        wider.to = QDate();
    // A range open at one end is bounded there by the record's own first or last day.
    if (wider.from.isValid() && !wider.to.isValid())
        wider.to = last;
    else if (wider.to.isValid() && !wider.from.isValid())
        wider.from = first;
    return wider;
}

std::optional<double> DiagnosisQueries::talliedUnder() const
{
    QString ignored;   // a record of before the tallies has no table of them
    // Gives the fluent-seconds threshold the tallies were kept under, or nullopt when there is no
    // such row or any submission is still undiagnosed.
    QSqlQuery query = runQuery(m_db, QStringLiteral(
        "SELECT fluent_seconds, EXISTS (SELECT 1 FROM submissions WHERE diagnosed = 0) FROM tallies_kept"), {},
                            ignored);
    if (!query.next() || query.value(1).toBool())
        return std::nullopt;
    return query.value(0).toDouble();
}


bool DiagnosisQueries::keepsDiagnoses() const
{
    // True only when the fact_uses table exists in sqlite_master.
    QSqlQuery query = runQuery(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table'"
                                                 " AND name = 'fact_uses')"), {}, m_lastError);
    return query.next() && query.value(0).toBool();
}

QList<FactCell> DiagnosisQueries::factGrid(const Filter &filter, quiz::Operation operation,
                                           double fluentSeconds) const
{
    Filter chosen = filter;
    // The grid is of one operation, which replaces any operation in the filter.
    chosen.operation = operation;
    QSqlQuery query;
    // Tallies are used only when they are complete and were kept under this same threshold. A
    // nullopt never equals a double, so an incomplete record counts from fact_uses instead.
    if (talliedUnder() == fluentSeconds) {
        const Where where = talliesWhere(narrowed(chosen));
        // The mean time is the timed seconds over the timed uses: 3 timed uses taking 7.5 s give
        // 2.5. nullif and coalesce turn a zero count into a mean of 0 rather than a division by
        // zero.
        query = runQuery(m_db, QStringLiteral(
            "SELECT n.a, n.b, sum(n.uses), sum(n.wrong), sum(n.timed), sum(n.fluent),"
            " coalesce(sum(n.seconds) / nullif(sum(n.timed), 0), 0), sum(n.estimated) FROM fact_tallies n")
            + where.sql() + QStringLiteral(" GROUP BY n.a, n.b"), where.values, m_lastError);
    } else {
        Where where = factWhere(narrowed(chosen));
        where.values.prepend(fluentSeconds);
        query = runQuery(m_db, QStringLiteral(
            "SELECT f.a, f.b, count(*), sum(f.wrong), count(f.seconds), coalesce(sum(f.seconds < ?), 0),"
            " coalesce(avg(f.seconds), 0), sum(f.seconds_estimated) FROM fact_uses f")
            + where.joins + where.sql() + QStringLiteral(" GROUP BY f.a, f.b"), where.values, m_lastError);
    }
    QList<FactCell> cells;
    while (query.next()) {
        // The cell is built by position, in the SELECT's column order.
        cells.append({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                      query.value(4).toInt(), query.value(5).toInt(), query.value(6).toDouble(),
                      query.value(7).toInt()});
    }
    return cells;
}

QList<JudgedRow> DiagnosisQueries::firstJudgements(const Filter &filter) const
{
    const Filter wider = narrowed(filter);
    Where where;
    if (wider.operation) {
        where.conditions << QStringLiteral("s.operation = ?");
        where.values << operationKey(*wider.operation);
    }
    addTestConditions(where, wider);
    where.conditions << QStringLiteral("s.judgement = 1");
    const QString join = choosesTests(wider) ? QStringLiteral(" JOIN tests t ON t.id = s.test_id") : QString();
    // A right answer's text is not needed: only the wrong ones are replayed.
    QSqlQuery query = runQuery(m_db, QStringLiteral(
        "SELECT s.operation, s.num1, s.num2, CASE WHEN s.is_right THEN NULL ELSE s.answer_text END, s.is_right"
        " FROM submissions s") + join + where.sql() + QStringLiteral(" ORDER BY s.id"), where.values, m_lastError);
    QList<JudgedRow> rows;
    while (query.next()) {
        // A row whose operation key is unknown is skipped.
        const auto operation = operationFromKey(query.value(0).toString());
        if (!operation)
            continue;
        rows.append({*operation, query.value(1).toInt(), query.value(2).toInt(), query.value(3).toString(),
                     query.value(4).toBool()});
    }
    return rows;
}

std::vector<diagnosis::SystematicMistake> DiagnosisQueries::systematicMistakes(const Filter &filter) const
{
    // Tallies that are present and complete are used whatever their threshold, since a threshold
    // of 0 still counts as present. Otherwise every first judgement is replayed.
    return talliedUnder() ? mistakesFromTallies(filter) : mistakesFromAnswers(filter);
}

// Each wrong answer replayed, and every question's chances counted.
std::vector<diagnosis::SystematicMistake> DiagnosisQueries::mistakesFromAnswers(const Filter &filter) const
{
    std::vector<diagnosis::JudgedAnswer> answers;
    const QList<JudgedRow> rows = firstJudgements(filter);
    answers.reserve(std::size_t(rows.size()));
    for (const JudgedRow &row : rows) {
        diagnosis::JudgedAnswer answer;
        answer.question = {row.operation, row.num1, row.num2};
        answer.answer = row.answerText.toStdString();
        // A right answer is only marked right; a wrong one is diagnosed from its typed text.
        if (row.right)
            answer.diagnosis.right = true;
        else
            answer.diagnosis = diagnosis::diagnose(answer.question, answer.answer);
        answers.push_back(std::move(answer));
    }
    return diagnosis::systematicMistakes(answers);
}

// The patterns' tallies summed; the examples of the systematic ones are the
// first two answers over every period and pupil chosen.
std::vector<diagnosis::SystematicMistake> DiagnosisQueries::mistakesFromTallies(const Filter &filter) const
{
    const Where where = talliesWhere(narrowed(filter));
    // The first pass sums each pattern's seen and chances over the chosen periods and pupils. It
    // keeps only patterns that isSystematic accepts and whose key is known.
    QSqlQuery sums = runQuery(m_db, QStringLiteral("SELECT n.pattern, sum(n.seen), sum(n.chances) FROM mistake_tallies n")
                                     + where.sql() + QStringLiteral(" GROUP BY n.pattern"),
                           where.values, m_lastError);
    std::map<QString, diagnosis::PatternTally> systematic;
    while (sums.next()) {
        const int seen = sums.value(1).toInt(), chances = sums.value(2).toInt();
        if (!diagnosis::isSystematic(seen, chances))
            continue;
        const QString key = sums.value(0).toString();
        if (const auto pattern = diagnosis::patternFromKey(key.toStdString()))
            systematic.emplace(key, diagnosis::PatternTally {*pattern, seen, chances, {}, {}});
    }
    // With nothing systematic, the query for examples is skipped.
    if (systematic.empty())
        return {};
    Where chosen = where;
    // The second query reads example ids only for the patterns kept, with one placeholder for
    // each.
    chosen.conditions << QStringLiteral("n.pattern IN (%1)").arg(placeholders(qsizetype(systematic.size())));
    for (const auto &entry : systematic)
        chosen.values << entry.first;
    QSqlQuery kept = runQuery(m_db, QStringLiteral("SELECT n.pattern, n.best1, n.best2, n.other1, n.other2"
                                                " FROM mistake_tallies n") + chosen.sql(), chosen.values, m_lastError);
    std::map<QString, std::pair<std::vector<qint64>, std::vector<qint64>>> ids;
    while (kept.next()) {
        // Rows of one pattern from different periods and pupils pool their ids: best1 and best2 go
        // into one list, other1 and other2 into the other. Null ids are skipped.
        auto &[best, other] = ids[kept.value(0).toString()];
        for (int column = 1; column <= 4; ++column) {
            if (!kept.isNull(column))
                (column <= 2 ? best : other).push_back(kept.value(column).toLongLong());
        }
    }
    std::vector<diagnosis::PatternTally> tallies;
    for (auto &[key, tally] : systematic) {
        auto &[best, other] = ids[key];
        for (const auto &[from, into] : {std::pair {&best, &tally.best}, std::pair {&other, &tally.other}}) {
            // The two smallest ids of each list are taken. An id whose submission cannot be read
            // adds no example, so a pattern may end up with fewer than two.
            std::sort(from->begin(), from->end());
            for (std::size_t i = 0; i < from->size() && i < 2; ++i)
                if (const auto found = example(from->at(i)))
                    into->push_back(*found);
        }
        tallies.push_back(std::move(tally));
    }
    return diagnosis::systematicMistakes(tallies);
}

std::optional<diagnosis::Example> DiagnosisQueries::example(qint64 submissionId) const
{
    QSqlQuery query = runQuery(m_db, QStringLiteral("SELECT operation, num1, num2, answer_text FROM submissions"
                                                 " WHERE id = ?"), {submissionId}, m_lastError);
    if (!query.next())
        return std::nullopt;
    const auto operation = operationFromKey(query.value(0).toString());
    if (!operation)
        return std::nullopt;
    return diagnosis::Example {{*operation, query.value(1).toInt(), query.value(2).toInt()},
                               query.value(3).toString().toStdString()};
}

QList<TestAnswer> DiagnosisQueries::testAnswers(const QString &startedAt, const QString &login) const
{
    // The LEFT JOIN still gives a test without submissions one row, with its count of questions
    // and a null question number.
    QString sql = QStringLiteral(
        "SELECT t.questions_asked, s.question_number, s.operation, s.num1, s.num2, s.answer_text, s.is_right,"
        " s.seconds, s.causes, s.first_wrong_column FROM tests t LEFT JOIN submissions s ON s.test_id = t.id"
        " WHERE t.started_at = ?");
    QVariantList values = {startedAt};
    if (!login.isEmpty()) {
        sql += QStringLiteral(" AND coalesce(t.pupil_id, t.login) = ?");
        values << login;
    }
    // Ordering by judgement within a question makes the first row for each number its first
    // judgement.
    sql += QStringLiteral(" ORDER BY t.id, s.question_number, s.judgement");
    QSqlQuery query = runQuery(m_db, sql, values, m_lastError);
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
        // An unknown operation key is shown as Addition.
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
    // Covers whichever is larger, the questions asked or the highest number answered. With 10
    // asked and answers to 1–7 and 9, slots 8 and 10 come out unanswered.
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
    // Sorted by seconds so that the median can be read by index.
    QSqlQuery query = runQuery(m_db, sql + QStringLiteral(" ORDER BY s.seconds"), values, m_lastError);
    std::vector<double> seconds;
    qint64 digits = 0;
    bool diagnosed = false;
    while (query.next()) {
        seconds.push_back(query.value(0).toDouble());
        // A test with no diagnosed first judgement has no speed.
        diagnosed = diagnosed || !query.isNull(1);
        digits += query.value(1).toLongLong();
    }
    if (seconds.empty() || !diagnosed)
        return std::nullopt;
    const std::size_t middle = seconds.size() / 2;
    // 2, 3, 5, 9 seconds give (3+5)/2 = 4; 2, 3, 5 give 3.
    const double median = seconds.size() % 2 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    double total = 0;
    for (const double each : seconds)
        total += each;
    // Correct digits per minute: 30 digits in 90 seconds gives 20. A total time of 0 gives 0.
    return TestSpeed {total > 0 ? digits * 60.0 / total : 0.0, median};
}

QList<MissedFact> DiagnosisQueries::mostMissedFacts(const Filter &filter, int limit) const
{
    QSqlQuery query;
    // No fluent count is read here, so any complete tallies will do, whatever their threshold.
    if (talliedUnder()) {
        Where where = talliesWhere(narrowed(filter));
        where.values << limit;
        query = runQuery(m_db, QStringLiteral(
            "SELECT n.operation, n.a, n.b, sum(n.wrong) AS missed, sum(n.uses) AS used FROM fact_tallies n")
            + where.sql() + QStringLiteral(" GROUP BY n.operation, n.a, n.b HAVING missed > 0"
                                           " ORDER BY missed DESC, used, n.operation, n.a, n.b LIMIT ?"),
            where.values, m_lastError);
    } else {
        Where where = factWhere(narrowed(filter));
        where.values << limit;
        query = runQuery(m_db, QStringLiteral(
            "SELECT f.operation, f.a, f.b, sum(f.wrong) AS missed, count(*) FROM fact_uses f") + where.joins
            + where.sql() + QStringLiteral(" GROUP BY f.operation, f.a, f.b HAVING missed > 0"
                                           " ORDER BY missed DESC, count(*), f.operation, f.a, f.b LIMIT ?"),
            where.values, m_lastError);
    }
    QList<MissedFact> facts;
    while (query.next()) {
        const auto operation = operationFromKey(query.value(0).toString());
        if (operation)
            facts.append({*operation, query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                          query.value(4).toInt()});
    }
    return facts;
}

bool DiagnosisQueries::hasMultiDigitWork(const Filter &filter) const
{
    Where where;
    const Filter wider = narrowed(filter);
    addTestConditions(where, wider);
    if (wider.operation) {
        where.conditions << QStringLiteral("t.operation = ?");
        where.values << operationKey(*wider.operation);
    }
    where.conditions << QStringLiteral("(t.digits1 > 1 OR coalesce(t.digits2, 1) > 1)");
    QSqlQuery query = runQuery(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM tests t") + where.sql()
                                      + QStringLiteral(")"), where.values, m_lastError);
    return query.next() && query.value(0).toBool();
}

} // namespace record
