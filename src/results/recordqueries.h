#pragma once

// The questions the results ask of the record, each one SQL statement that
// filters, groups and orders in the database. Dates are the pupil's local
// days; the record keeps UTC times.

#include "chartdata.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace results {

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
    QString login;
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
    explicit RecordQueries(QSqlDatabase db);

    bool hasTests() const;
    DateSpan dateSpan(const Filter &filter) const;
    QList<ScoreLine> scoreLines(const Filter &filter) const;
    QList<DayCount> questionsPerDay(const Filter &filter) const;
    QList<MissedQuestion> mostMissed(const Filter &filter, int limit = 10) const;
    QList<OperationTotals> totals(const Filter &filter) const;
    QList<Pupil> pupils(const Filter &filter) const;

    // The tests newest first, executed and ready for a QSqlQueryModel. Its
    // columns are TestsColumn's.
    QSqlQuery tests(const Filter &filter) const;
    enum TestsColumn {
        StartedAt, Operation, Digits1, Digits2, QuestionCount, QuestionsAsked, Score,
        SecondsUsed, EndReason
    };

    // The record these questions are asked of, for the review figures.
    const QSqlDatabase &database() const { return m_db; }

    // What SQLite said when a question last failed; empty when none did.
    QString lastError() const { return m_lastError; }

private:
    Filter narrowed(const Filter &filter) const;
    QSqlQuery run(const QString &sql, const QVariantList &values) const;

    QSqlDatabase m_db;
    mutable QString m_lastError;
};

// The record keeps UTC times as 2024-05-01T08:30:00.000Z; these are the
// bounds of local days in that form, which compare as text.
QString recordTime(const QDateTime &time);
QDateTime fromRecordTime(const QString &text);

} // namespace results
