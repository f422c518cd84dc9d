#pragma once

// Each pupil's tallies of facts and of mistake patterns, kept by the writer
// beside the answers (schema step 9) so that the facts tab and the
// systematic mistakes add up a few thousand rows instead of reading every
// answer. Kept for three periods at once: the whole record (''), the month
// ('2024-05') and the day ('2024-05-01') of the test's start in local time,
// so that any range of days is a few months and the days at its ends.

#include "diagnosis.h"
#include "facts.h"
#include "sqlitestatement.h"
#include "systematic.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace record {

// The periods that together hold the days from `from` to `to`, both
// included, each day once: whole months as months, the rest as days. Both
// invalid: the whole record.
QStringList periodsCovering(QDate from, QDate to);

// The local day of a test that started at `startedAt` as the record keeps it.
QDate testDay(const QString &startedAt);

// A first judgement, diagnosed, as its pupil's tallies take it.
struct TalliedAnswer
{
    qint64 submissionId = 0;
    QString pupil;   // the pupil chosen at the start, else the account
    QDate day;       // the test's start, local
    diagnosis::JudgedAnswer judged;
    std::vector<diagnosis::FactUse> uses;
    // Each use's seconds (none where untimed), and whether shared out from
    // the answer's seconds rather than timed.
    std::vector<std::optional<double>> useSeconds;
    bool estimated = false;
};

// The statements that add tallies to a record's, prepared once for many.
class TallyStatements
{
public:
    explicit TallyStatements(const QSqlDatabase &db);

private:
    friend class TallyBook;
    SqliteStatement m_addFact, m_addPattern;
};

// Tallies summed in memory and then added to the record's in one go.
class TallyBook
{
public:
    explicit TallyBook(double fluentSeconds) : m_fluentSeconds(fluentSeconds) {}

    void add(const TalliedAnswer &answer);
    bool isEmpty() const { return m_facts.empty() && m_patterns.empty(); }
    // Adds every tally to the record's, inside the caller's transaction.
    bool addTo(TallyStatements &statements, QSqlError &error) const;

private:
    struct FactTally
    {
        int uses = 0, wrong = 0, timed = 0, fluent = 0, estimated = 0;
        double seconds = 0;
    };
    struct PatternTally
    {
        int seen = 0, chances = 0;
        std::vector<qint64> best, other;   // two at most, in the order answered
    };
    int pupilIndex(const QString &pupil);

    double m_fluentSeconds;
    QHash<QString, int> m_pupilIndex;
    QStringList m_pupils;
    // By day, pupil, operation and fact or pattern, packed in one number.
    std::unordered_map<quint64, FactTally> m_facts;
    std::unordered_map<quint64, PatternTally> m_patterns;
    std::vector<std::string> m_patternKeys;   // by pattern code, as each is first met
};

// The fluent seconds the record's fact tallies were counted under; none when
// the record keeps no tallies or they are not complete.
std::optional<double> talliedFluentSeconds(const QSqlDatabase &db);
// Marks the tallies complete, counted under `fluentSeconds`.
bool markTalliesComplete(const QSqlDatabase &db, double fluentSeconds, QSqlError &error);
// Empties them, for a count from the start.
bool clearTallies(const QSqlDatabase &db, QSqlError &error);

} // namespace record
