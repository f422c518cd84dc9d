#pragma once

// What the results ask of the diagnoses kept in the record: each fact's
// uses, errors and speed; the systematic mistakes; one test's answers; each
// test's speed. Every statement is here; the windows get plain values. The
// filter is the results window's own (recordqueries.h): an operation chosen
// takes the answers judged under it.
//
// The facts and the mistakes are added up from the pupils' tallies the
// writer keeps (tallies.h). A record whose tallies are not complete (a copy
// gathered by the class server, one no writer has opened since it was
// written by a program before them) has them worked out from the answers.

#include "recordqueries.h"
#include "rules.h"
#include "systematic.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace record {

struct FactCell
{
    int a = 0;
    int b = 0;
    int uses = 0;
    int wrong = 0;
    int timed = 0;          // uses with seconds
    int fluent = 0;         // timed uses under the fluent seconds
    double meanSeconds = 0; // over the timed uses
    int estimated = 0;      // uses whose seconds were shared out, not timed
};

// A fact counts as fluent when most of its timed uses are.
inline bool isFluent(const FactCell &cell) { return cell.timed > 0 && 2 * cell.fluent > cell.timed; }

struct JudgedRow
{
    quiz::Operation operation = quiz::Operation::Addition;
    qint32 num1 = 0;
    qint32 num2 = 0;
    QString answerText;
    bool right = false;
};

struct TestAnswer
{
    int questionNumber = 0;
    bool answered = false;   // false: a new question was asked without judging this one
    quiz::Operation operation = quiz::Operation::Addition;
    qint32 num1 = 0;
    qint32 num2 = 0;
    QString answerText;
    bool right = false;
    double seconds = 0;
    QString causes;          // the cause keys, the more specific first; empty when right
    std::optional<int> firstWrongColumn;
    int judgements = 1;      // how many times the question was judged
};

struct TestSpeed
{
    double digitsCorrectPerMinute = 0;
    double medianSeconds = 0;
};

struct MissedFact
{
    quiz::Operation operation = quiz::Operation::Addition;
    int a = 0;
    int b = 0;
    int wrong = 0;
    int uses = 0;
};

class DiagnosisQueries
{
public:
    explicit DiagnosisQueries(QSqlDatabase db);

    // False for a record a program before the diagnoses wrote and no copy
    // of this one has opened for writing yet.
    bool keepsDiagnoses() const;

    QList<FactCell> factGrid(const Filter &filter, quiz::Operation operation, double fluentSeconds) const;
    // The first judgement of each question answered, in the order answered.
    QList<JudgedRow> firstJudgements(const Filter &filter) const;
    // The causes that come back in the answers chosen (systematic.h).
    std::vector<diagnosis::SystematicMistake> systematicMistakes(const Filter &filter) const;
    // The test that started at `startedAt` (as the record keeps it): every
    // question asked, answered or not, in order.
    QList<TestAnswer> testAnswers(const QString &startedAt, const QString &login) const;
    // One test's speed over its first judgements, by its start as the record
    // keeps it; none for a test with no answers or none diagnosed. Asked for
    // the rows on the screen only.
    std::optional<TestSpeed> testSpeed(const QString &startedAt, const QString &login) const;
    QList<MissedFact> mostMissedFacts(const Filter &filter, int limit = 10) const;
    // Whether any test chosen asked for more than one digit in a number:
    // then questions seldom come back, and facts are what repeat.
    bool hasMultiDigitWork(const Filter &filter) const;

    QString lastError() const { return m_lastError; }

    // The fluent seconds the tallies were counted under; none when they
    // are not complete.
    std::optional<double> talliedUnder() const;
    // The filter with a bound outside every test left open, and a range open
    // at one end bounded there by the record's first or last day: what the
    // tallies' periods are chosen by.
    Filter narrowed(const Filter &filter) const;

private:
    std::vector<diagnosis::SystematicMistake> mistakesFromTallies(const Filter &filter) const;
    std::vector<diagnosis::SystematicMistake> mistakesFromAnswers(const Filter &filter) const;
    std::optional<diagnosis::Example> example(qint64 submissionId) const;

    QSqlDatabase m_db;
    mutable QString m_lastError;
};

} // namespace record
