#include "recordqueries.h"

#include "sqliteerror.h"
#include "vocabulary.h"

#include <QSqlError>
#include <QTimeZone>

#include <array>
#include <utility>

namespace record {

namespace {

unsigned bitOf(quiz::Operation op)
{
    return 1u << static_cast<unsigned>(op);
}

// A test's start in milliseconds since 1970, read by SQLite: the charts
// take thousands of them, which QDateTime would parse and place in the
// local zone one by one.
const QString kStartMs = QStringLiteral("CAST(round((julianday(t.started_at) - 2440587.5) * 86400000) AS INTEGER)");

// An operation's place in kAllOperations, read by SQLite from its stored
// key: thousands of rows then bring no text to compare; -1 for a key this
// version does not know.
QString operationIndex(const QString &column)
{
    QString sql = QStringLiteral("CASE ") + column;
    for (std::size_t i = 0; i < kAllOperations.size(); ++i)
        sql += QStringLiteral(" WHEN '%1' THEN %2").arg(operationKey(kAllOperations[i])).arg(i);
    return sql + QStringLiteral(" ELSE -1 END");
}

// The line of each operation, in the order of kAllOperations, from rows
// of its index, a start in milliseconds and a value; those with no point left out.
template<typename Line, typename Point>
QList<Line> linesOf(QSqlQuery &query)
{
    QList<Line> lines;
    for (quiz::Operation op : kAllOperations)
        lines.append(Line{op, {}});
    while (query.next()) {
        const int op = query.value(0).toInt();
        if (op < 0 || op >= lines.size())
            continue;
        lines[op].points.append(
            Point{QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC), query.value(2).toDouble()});
    }
    lines.removeIf([](const Line &line) { return line.points.isEmpty(); });
    return lines;
}

QString andAlso(const QString &where, const QString &condition)
{
    return where.isEmpty() ? QStringLiteral(" WHERE ") + condition : where + QStringLiteral(" AND ") + condition;
}

} // namespace

QString recordTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromRecordTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    return time.toLocalTime();
}

RecordQueries::RecordQueries(QSqlDatabase db, QString recordPath)
    : m_db(std::move(db)), m_path(recordPath.isEmpty() ? m_db.databaseName() : std::move(recordPath))
{
    // A class copy's tests carry the server's stamps; the record's own schema has none.
    QSqlQuery stamped = run(QStringLiteral("SELECT 1 FROM pragma_table_info('tests') WHERE name = 'certified'"), {});
    m_hasOrigins = stamped.next();
    stamped.finish();
    // A record the quiz has not opened since it began counting digits has
    // no speed to show, and its other figures all the same.
    QSqlQuery digits = run(QStringLiteral("SELECT 1 FROM pragma_table_info('submissions') WHERE name = 'digits_correct'"), {});
    m_countsDigits = digits.next();
}

void RecordQueries::noteFailure(const QSqlQuery &query) const
{
    const QSqlError error = query.lastError();
    m_lastError = {problemOfSqliteCode(sqliteResultCode(error)), m_path, error.text()};
}

void RecordQueries::catchUp() const
{
    // data_version moves only when another connection has committed: the
    // quiz writing a test while the window is open, or a copy erasing it.
    QSqlQuery version = run(QStringLiteral("PRAGMA data_version"), {});
    if (!version.next() || version.value(0).toLongLong() == m_known.dataVersion)
        return;
    const qint64 now = version.value(0).toLongLong();
    version.finish();
    // What could not be read is read again with the next question.
    const RecordError before = m_lastError;
    m_lastError = {};
    m_known.answersGathered = false;
    lookAgain();
    if (m_lastError.failed())
        return;
    m_known.dataVersion = now;
    m_lastError = before;
}

void RecordQueries::lookAgain() const
{
    QSqlQuery span = run(QStringLiteral("SELECT MIN(started_at), MAX(started_at) FROM tests"), {});
    const bool anyTest = span.next() && !span.isNull(0);
    m_known.firstStart = anyTest ? span.value(0).toString() : QString();
    m_known.lastStart = anyTest ? span.value(1).toString() : QString();
    span.finish();

    // An emptied record numbers its answers from 1 again: the answer last
    // looked at must still be there, judged at the same moment, or all is
    // looked at anew.
    const auto lastAnswer = [this](const QString &sql, const QVariantList &values) {
        QSqlQuery query = run(sql, values);
        return query.next() ? std::pair(query.value(0).toLongLong(), query.value(1).toString())
                            : std::pair(qint64(0), QString());
    };
    if (m_known.lastAnswerId > 0
        && lastAnswer(QStringLiteral("SELECT id, judged_at FROM submissions WHERE id = ?"), {m_known.lastAnswerId})
               != std::pair(m_known.lastAnswerId, m_known.lastAnswerJudged)) {
        m_known.mixedTests.clear();
        m_known.lastAnswerId = 0;
    }
    const auto [lastAnswerId, judged] =
        lastAnswer(QStringLiteral("SELECT id, judged_at FROM submissions ORDER BY id DESC LIMIT 1"), {});
    m_known.lastAnswerJudged = judged;
    if (lastAnswerId == m_known.lastAnswerId)
        return;
    // Only the answers not yet looked at: the whole record once, then a few.
    QSqlQuery strays = run(QStringLiteral("SELECT DISTINCT s.test_id FROM submissions s JOIN tests t ON t.id = s.test_id"
                                          " WHERE s.id > ? AND s.operation <> t.operation"),
                           {m_known.lastAnswerId});
    while (strays.next())
        m_known.mixedTests.insert(strays.value(0).toLongLong(), 0);
    m_known.lastAnswerId = lastAnswerId;
    if (m_known.mixedTests.isEmpty())
        return;
    QSqlQuery operations = run(QStringLiteral("SELECT test_id, operation FROM submissions WHERE test_id IN (")
                                   + mixedIds() + QStringLiteral(") GROUP BY test_id, operation"),
                               {});
    while (operations.next())
        if (const auto op = operationFromKey(operations.value(1).toString()))
            m_known.mixedTests[operations.value(0).toLongLong()] |= bitOf(*op);
}

void RecordQueries::gatherAnswers() const
{
    if (m_known.answersGathered)
        return;
    // Each test's answers summed up per operation they were judged under,
    // once for as long as the file stays as it is: a change of filter then
    // reads a row for each test chosen instead of every answer. The table is
    // the connection's own, in its temporary store, which a record opened
    // read-only allows. A question counts on the local day its test began.
    // The answers are summed test by test in the order of the index by
    // test; only the few mixed tests need sorting by operation as well.
    const auto ran = [](const QSqlQuery &query) { return query.lastError().type() == QSqlError::NoError; };
    const QString sums = QStringLiteral("SUM(judgement = 1) AS answered, SUM(is_right) AS judged_right,"
                                        " SUM(CASE WHEN judgement = 1 THEN %1 END) AS digits,"
                                        " TOTAL(CASE WHEN judgement = 1 THEN seconds END) AS seconds")
                             .arg(m_countsDigits ? QStringLiteral("digits_correct") : QStringLiteral("NULL"));
    const QString mixed = mixedIds();
    bool made =
        ran(run(QStringLiteral("DROP TABLE IF EXISTS temp.test_answers"), {}))
        && ran(run(QStringLiteral("CREATE TEMP TABLE test_answers (test_id INTEGER NOT NULL, operation TEXT NOT NULL,"
                                  " day TEXT, answered INTEGER NOT NULL, judged_right INTEGER NOT NULL,"
                                  " digits_correct INTEGER, seconds REAL NOT NULL,"
                                  " PRIMARY KEY (test_id, operation)) WITHOUT ROWID"),
                   {}))
        && ran(run(QStringLiteral("INSERT INTO temp.test_answers SELECT a.test_id, t.operation,"
                                  " date(t.started_at, 'localtime'), a.answered, a.judged_right, a.digits, a.seconds"
                                  " FROM (SELECT test_id, %1 FROM submissions%2 GROUP BY test_id) a"
                                  " JOIN tests t ON t.id = a.test_id")
                       .arg(sums, mixed.isEmpty() ? QString() : QStringLiteral(" WHERE test_id NOT IN (%1)").arg(mixed)),
                   {}));
    if (made && !mixed.isEmpty())
        made = ran(run(QStringLiteral("INSERT INTO temp.test_answers SELECT a.test_id, a.operation,"
                                      " date(t.started_at, 'localtime'), a.answered, a.judged_right, a.digits, a.seconds"
                                      " FROM (SELECT test_id, operation, %1 FROM submissions WHERE test_id IN (%2)"
                                      " GROUP BY test_id, operation) a JOIN tests t ON t.id = a.test_id")
                           .arg(sums, mixed),
                       {}));
    m_known.answersGathered = made;
}

QString RecordQueries::mixedIds(std::optional<quiz::Operation> having) const
{
    QStringList ids;
    for (auto test = m_known.mixedTests.cbegin(); test != m_known.mixedTests.cend(); ++test)
        if (!having || (test.value() & bitOf(*having)))
            ids << QString::number(test.key());
    return ids.join(QLatin1Char(','));
}

Filter RecordQueries::narrowed(const Filter &filter) const
{
    // A bound outside every test changes no answer, and without it the most
    // costly questions are read from the record's indexes alone.
    if (m_known.firstStart.isEmpty())
        return filter;
    Filter wider = filter;
    if (wider.from.isValid() && recordTime(wider.from.startOfDay()) <= m_known.firstStart)
        wider.from = QDate();
    if (wider.to.isValid() && recordTime(wider.to.addDays(1).startOfDay()) > m_known.lastStart)
        wider.to = QDate();
    return wider;
}

// The conditions on the tests table, named t in every statement. By
// operation, a test that is not mixed goes by its own, a mixed one by its
// answers'; or, for questions that count answers, not at all (they choose
// the answers themselves).
RecordQueries::Where RecordQueries::whereFor(const Filter &filter, ByOperation by) const
{
    const Filter wider = narrowed(filter);
    QStringList conditions;
    Where where;
    if (wider.from.isValid()) {
        conditions << QStringLiteral("t.started_at >= ?");
        where.values << recordTime(wider.from.startOfDay());
    }
    if (wider.to.isValid()) {
        conditions << QStringLiteral("t.started_at < ?");
        where.values << recordTime(wider.to.addDays(1).startOfDay());
    }
    if (wider.operation && by == ByOperation::Tests) {
        const QString mixed = mixedIds(), mixedWithIt = mixedIds(wider.operation);
        QString condition = QStringLiteral("t.operation = ?");
        if (!mixed.isEmpty())
            condition = QStringLiteral("(t.operation = ? AND t.id NOT IN (%1)").arg(mixed)
                        + (mixedWithIt.isEmpty() ? QStringLiteral(")")
                                                 : QStringLiteral(" OR t.id IN (%1))").arg(mixedWithIt));
        conditions << condition;
        where.values << operationKey(*wider.operation);
    }
    if (!wider.login.isEmpty()) {
        conditions << QStringLiteral("coalesce(t.pupil_id, t.login) = ?");
        where.values << wider.login;
    }
    if (!conditions.isEmpty())
        where.sql = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return where;
}

QSqlQuery RecordQueries::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        noteFailure(query);
        return query;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        noteFailure(query);
    return query;
}

bool RecordQueries::hasTests() const
{
    QSqlQuery query = run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tests)"), {});
    return query.next() && query.value(0).toBool();
}

DateSpan RecordQueries::dateSpan(const Filter &filter) const
{
    catchUp();
    const Where where = whereFor(filter);
    QSqlQuery query = run(QStringLiteral("SELECT MIN(t.started_at), MAX(t.started_at) FROM tests t") + where.sql,
                          where.values);
    if (!query.next() || query.isNull(0))
        return {};
    return {fromRecordTime(query.value(0).toString()).date(), fromRecordTime(query.value(1).toString()).date()};
}

QList<ScoreLine> RecordQueries::scoreLines(const Filter &filter) const
{
    catchUp();
    // A test that is not mixed has its score; a mixed one a point on the
    // line of each of its operations, from that operation's answers.
    const Where tests = whereFor(filter);
    const QString mixed = mixedIds();
    QString sql = QStringLiteral("SELECT %1, %2, 100.0 * t.score / t.questions_asked, t.id FROM tests t")
                      .arg(operationIndex(QStringLiteral("t.operation")), kStartMs)
                  + andAlso(tests.sql, QStringLiteral("t.questions_asked > 0"));
    QVariantList values = tests.values;
    if (!mixed.isEmpty()) {
        gatherAnswers();
        const Where bounds = whereFor(filter, ByOperation::AnswersAlone);
        sql += QStringLiteral(" AND t.id NOT IN (%1)"
                              " UNION ALL SELECT %2, %3, 100.0 * a.judged_right / a.answered, t.id"
                              " FROM tests t JOIN temp.test_answers a ON a.test_id = t.id")
                   .arg(mixed, operationIndex(QStringLiteral("a.operation")), kStartMs)
            + andAlso(bounds.sql, QStringLiteral("t.id IN (%1) AND a.answered > 0").arg(mixed))
            + (filter.operation ? QStringLiteral(" AND a.operation = ?") : QString());
        values += bounds.values;
        if (filter.operation)
            values << operationKey(*filter.operation);
    }
    // Without mixed tests, in the order of the index by start.
    QSqlQuery query = run(sql + (mixed.isEmpty() ? QStringLiteral(" ORDER BY t.started_at, t.id")
                                                 : QStringLiteral(" ORDER BY 2, 4")),
                          values);
    return linesOf<ScoreLine, ScorePoint>(query);
}

namespace {

// `condition` on a test's summed answers a, and those of the operation
// chosen only, its value added to `values`.
QString summedAnswersOf(const Filter &filter, QString condition, QVariantList &values)
{
    if (filter.operation) {
        condition += QStringLiteral(" AND a.operation = ?");
        values << operationKey(*filter.operation);
    }
    return condition;
}

} // namespace

QList<DayCount> RecordQueries::questionsPerDay(const Filter &filter) const
{
    catchUp();
    gatherAnswers();
    // A question counts once, on the local day its test began, however many
    // times it was judged.
    const Where where = whereFor(filter, ByOperation::AnswersAlone);
    QVariantList values = where.values;
    const QString condition = summedAnswersOf(filter, QStringLiteral("a.answered > 0"), values);
    QSqlQuery query = run(QStringLiteral("SELECT a.day, SUM(a.answered)"
                                         " FROM tests t JOIN temp.test_answers a ON a.test_id = t.id")
                              + andAlso(where.sql, condition) + QStringLiteral(" GROUP BY a.day ORDER BY a.day"),
                          values);
    QList<DayCount> days;
    while (query.next())
        days.append(DayCount{QDate::fromString(query.value(0).toString(), Qt::ISODate), query.value(1).toInt()});
    return days;
}

QList<SpeedLine> RecordQueries::speedLines(const Filter &filter) const
{
    catchUp();
    gatherAnswers();
    // As the tests table times a test: the digits right in their place in
    // its first judgements over the seconds those took; a mixed test's
    // operations each by their own answers.
    const Where where = whereFor(filter, ByOperation::AnswersAlone);
    QVariantList values = where.values;
    const QString condition =
        summedAnswersOf(filter, QStringLiteral("a.digits_correct IS NOT NULL AND a.seconds > 0"), values);
    QSqlQuery query = run(QStringLiteral("SELECT %1, %2, 60.0 * a.digits_correct / a.seconds"
                                         " FROM tests t JOIN temp.test_answers a ON a.test_id = t.id")
                                  .arg(operationIndex(QStringLiteral("a.operation")), kStartMs)
                              + andAlso(where.sql, condition) + QStringLiteral(" ORDER BY t.started_at, t.id"),
                          values);
    return linesOf<SpeedLine, SpeedPoint>(query);
}

QList<MissedQuestion> RecordQueries::mostMissed(const Filter &filter, int limit) const
{
    catchUp();
    const Where tests = whereFor(filter, ByOperation::AnswersAlone);
    QStringList conditions;
    QVariantList values;
    // Every test: the answers alone, in the order of the record's index by
    // question, which holds all this needs. Else the tests chosen first,
    // then their answers through the index by test; a join lets SQLite walk
    // every answer instead.
    if (!tests.sql.isEmpty()) {
        const QString chosen = QStringLiteral("s.test_id IN (SELECT t.id FROM tests t") + tests.sql + QLatin1Char(')');
        // The chosen tests' answers are most often one run of ids (a computer
        // writes its tests one after another): then they are read, as every
        // answer is, from the index by question, which needs no sorting; "+"
        // keeps SQLite from walking the ids instead.
        const auto [first, last] = answerRun(chosen, tests.values);
        if (first > 0) {
            conditions << QStringLiteral("+s.id BETWEEN ? AND ?");
            values << first << last;
        } else {
            conditions << chosen;
            values = tests.values;
        }
    }
    if (filter.operation) {
        conditions << QStringLiteral("s.operation = ?");
        values << operationKey(*filter.operation);
    }
    values << limit;
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QSqlQuery query = run(QStringLiteral("SELECT s.operation, s.num1, s.num2,"
                                         " SUM(s.is_right = 0) AS wrong, COUNT(*) AS total FROM submissions s")
                              + where
                              + QStringLiteral(" GROUP BY s.operation, s.num1, s.num2 HAVING wrong > 0"
                                               " ORDER BY wrong DESC, total DESC, s.num1, s.num2 LIMIT ?"),
                          values);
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

std::pair<qint64, qint64> RecordQueries::answerRun(const QString &chosen, const QVariantList &values) const
{
    QSqlQuery span = run(QStringLiteral("SELECT MIN(s.id), MAX(s.id), COUNT(*) FROM submissions s WHERE ") + chosen, values);
    if (!span.next() || span.value(2).toLongLong() == 0)
        return {0, 0};
    const qint64 first = span.value(0).toLongLong(), last = span.value(1).toLongLong();
    const qint64 chosenAnswers = span.value(2).toLongLong();
    span.finish();
    QSqlQuery between = run(QStringLiteral("SELECT COUNT(*) FROM submissions WHERE id BETWEEN ? AND ?"), {first, last});
    // Every answer between the first and the last is one of them, or none is taken this way.
    if (between.next() && between.value(0).toLongLong() == chosenAnswers)
        return {first, last};
    return {0, 0};
}

QList<OperationTotals> RecordQueries::totals(const Filter &filter) const
{
    catchUp();
    // Tests that are not mixed by their own operation and figures; a mixed
    // one under each of its operations, with that operation's answers: the
    // questions first judged under it and the right judgements, as the
    // board counts its score.
    const Where tests = whereFor(filter);
    const QString mixed = mixedIds();
    QString sql = QStringLiteral("SELECT t.operation, COUNT(*), SUM(t.questions_asked), SUM(t.score) FROM tests t")
                  + (mixed.isEmpty() ? tests.sql : andAlso(tests.sql, QStringLiteral("t.id NOT IN (%1)").arg(mixed)))
                  + QStringLiteral(" GROUP BY t.operation");
    QVariantList values = tests.values;
    if (!mixed.isEmpty()) {
        const Where bounds = whereFor(filter, ByOperation::AnswersAlone);
        sql += QStringLiteral(" UNION ALL SELECT s.operation, COUNT(DISTINCT t.id), SUM(s.judgement = 1),"
                              " SUM(s.is_right) FROM tests t JOIN submissions s ON s.test_id = t.id")
               + andAlso(bounds.sql, QStringLiteral("t.id IN (%1)").arg(mixed))
               + (filter.operation ? QStringLiteral(" AND s.operation = ?") : QString())
               + QStringLiteral(" GROUP BY s.operation");
        values += bounds.values;
        if (filter.operation)
            values << operationKey(*filter.operation);
    }
    QSqlQuery query = run(sql, values);
    std::array<OperationTotals, kAllOperations.size()> sums;
    for (quiz::Operation op : kAllOperations)
        sums[static_cast<int>(op)].operation = op;
    while (query.next()) {
        const auto op = operationFromKey(query.value(0).toString());
        if (!op)
            continue;
        OperationTotals &sum = sums[static_cast<int>(*op)];
        sum.tests += query.value(1).toInt();
        sum.questions += query.value(2).toInt();
        sum.right += query.value(3).toInt();
    }
    QList<OperationTotals> totals;
    for (const OperationTotals &sum : sums)
        if (sum.tests > 0)
            totals.append(sum);
    return totals;
}

QList<Pupil> RecordQueries::pupils(const Filter &filter) const
{
    catchUp();
    // One row per pupil and computer, in order of login: a class copy holds
    // the tests of many computers, an account's record those of one. Where
    // pupils share an account, the pupil chosen at the start is the pupil,
    // known by their id and the name the picker showed.
    const Where where = whereFor(filter);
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
        if (pupils.isEmpty() || pupils.back().login != login) {
            const QString name = query.value(2).toString();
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
    catchUp();
    const Where where = whereFor(filter);
    const QString mixed = mixedIds();
    const QString operation = mixed.isEmpty()
                                  ? QStringLiteral("t.operation")
                                  : QStringLiteral("CASE WHEN t.id IN (%1) THEN '%2' ELSE t.operation END")
                                        .arg(mixed, kMixedOperation);
    QSqlQuery query(m_db);
    // The window's model moves back and forth through the rows.
    query.setForwardOnly(false);
    query.prepare(QStringLiteral("SELECT t.started_at, ") + operation
                  + QStringLiteral(", t.digits1, t.digits2, t.question_count, t.questions_asked, t.score,"
                                   " CAST(round((julianday(t.ended_at) - julianday(t.started_at)) * 86400) AS INTEGER),"
                                   " t.end_reason")
                  + (m_hasOrigins ? QStringLiteral(", t.host, t.sent_by, t.certified, t.disputed, t.clock_suspect")
                                  : QString())
                  + QStringLiteral(" FROM tests t") + where.sql + QStringLiteral(" ORDER BY t.started_at DESC, t.id DESC"));
    for (const QVariant &value : where.values)
        query.addBindValue(value);
    if (!query.exec())
        noteFailure(query);
    return query;
}

} // namespace record
