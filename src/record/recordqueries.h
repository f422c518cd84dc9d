#pragma once

// The questions the results ask of the record, each one SQL statement that
// filters, groups and orders in the database. Dates are the pupil's local
// days; the record keeps UTC times.
//
// A pupil may change the operation in the middle of a test: each answer is
// kept with the operation it was judged under, the test with the one it
// began with. Such a test is mixed. An operation chosen in the filter takes
// the answers judged under it and the tests that have any: a mixed test
// counts, for each of its operations, its answers of that operation.

#include "chartdata.h"
#include "recordfile.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

namespace record {

// The tests table's operation for a mixed test; never stored.
inline const QString kMixedOperation = QStringLiteral("mixed");

struct Filter
{
    QDate from; // first day shown; invalid: from the first test
    QDate to;   // last day shown, included; invalid: up to the last test
    std::optional<quiz::Operation> operation; // none: all four
    QString login; // empty: every pupil
};

struct MissedQuestion
{
    quiz::Operation operation = quiz::Operation::Addition;
    int num1 = 0;
    int num2 = 0;
    int wrong = 0;
    int total = 0;
};

struct OperationTotals
{
    quiz::Operation operation = quiz::Operation::Addition;
    int tests = 0;
    int questions = 0; // asked
    int right = 0;
};

struct Pupil
{
    QString login; // or, where pupils share an account, the chosen pupil's id
    QString name; // the last full name given, else the login
    QStringList hosts; // the computers the tests came from, by name; none blank
};

struct DateSpan
{
    QDate first;
    QDate last;
};

class RecordQueries
{
public:
    // `recordPath` names the file in errors; by default the connection's own name for it.
    explicit RecordQueries(QSqlDatabase db, QString recordPath = {});

    bool hasTests() const;
    DateSpan dateSpan(const Filter &filter) const;
    QList<ScoreLine> scoreLines(const Filter &filter) const;
    QList<DayCount> questionsPerDay(const Filter &filter) const;
    // Each test's digits correct per minute, as the tests table shows it; a
    // mixed test a point on each of its operations' lines. Tests whose
    // answers were kept before the record counted digits have none.
    QList<SpeedLine> speedLines(const Filter &filter) const;
    QList<MissedQuestion> mostMissed(const Filter &filter, int limit = 10) const;
    QList<OperationTotals> totals(const Filter &filter) const;
    QList<Pupil> pupils(const Filter &filter) const;

    // Whether the tests say where each came from and what the class server
    // made of it (a class copy, record::RecordCopy); an account's record does not.
    bool hasOrigins() const { return m_hasOrigins; }

    // The tests newest first, executed and ready for a QSqlQueryModel. Its
    // columns are TestsColumn's, those from Host on only where hasOrigins();
    // a mixed test's operation is kMixedOperation.
    QSqlQuery tests(const Filter &filter) const;
    enum TestsColumn {
        StartedAt, Operation, Digits1, Digits2, QuestionCount, QuestionsAsked, Score,
        SecondsUsed, EndReason,
        Host, SentBy, Certified, Disputed, ClockSuspect
    };

    // The record these questions are asked of, for the review figures.
    const QSqlDatabase &database() const { return m_db; }

    // What went wrong when a question last failed; none when none did.
    RecordError lastError() const { return m_lastError; }

private:
    struct Where
    {
        QString sql; // " WHERE ..." or empty
        QVariantList values;
    };
    enum class ByOperation { Tests, AnswersAlone };

    void catchUp() const;
    void lookAgain() const;
    Filter narrowed(const Filter &filter) const;
    Where whereFor(const Filter &filter, ByOperation by = ByOperation::Tests) const;
    QString mixedIds(std::optional<quiz::Operation> having = std::nullopt) const;
    void gatherAnswers() const;
    // The first and last id of the answers `chosen` (a condition on s) when
    // they are all the answers between; else 0 and 0.
    std::pair<qint64, qint64> answerRun(const QString &chosen, const QVariantList &values) const;
    QSqlQuery run(const QString &sql, const QVariantList &values) const;

    void noteFailure(const QSqlQuery &query) const;

    QSqlDatabase m_db;
    QString m_path;
    bool m_hasOrigins = false;
    bool m_countsDigits = false;
    mutable RecordError m_lastError;

    // What the record held when last looked at, kept between questions and
    // looked at again only once another connection has changed the file:
    // the first and last start, and the mixed tests (by id, one bit for each
    // operation its answers were judged under).
    struct Known
    {
        qint64 dataVersion = -1;
        QString firstStart, lastStart;
        qint64 lastAnswerId = 0;
        QString lastAnswerJudged;
        QHash<qint64, unsigned> mixedTests;
        // Whether temp.test_answers holds the file as it is now.
        bool answersGathered = false;
    };
    mutable Known m_known;
};

// The record keeps UTC times as 2024-05-01T08:30:00.000Z; these are the
// bounds of local days in that form, which compare as text.
QString recordTime(const QDateTime &time);
QDateTime fromRecordTime(const QString &text);

} // namespace record
