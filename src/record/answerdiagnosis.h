#pragma once

// The diagnosis of each answer kept beside it in the record: the first wrong
// column, the causes that give the answer, the facts its columns used and
// the seconds of each digit. Written with the answer, in its transaction,
// on the writer's thread; answers recorded before are filled in as the
// writer opens the record.

#include "rules.h"
#include "sqlitestatement.h"
#include "tallies.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace record {

struct AnswerToDiagnose
{
    qint64 submissionId = 0;
    quiz::Operation operation = quiz::Operation::Addition;
    std::int32_t num1 = 0;
    std::int32_t num2 = 0;
    QString answerText;   // the boxes as read, highest place first
    double seconds = 0;
    int judgement = 1;
    // Seconds of each digit by place (units first), timed as entered; empty
    // when not timed, and then shared out from `seconds`.
    std::vector<std::optional<double>> digitSeconds;
    // Whose tallies a first judgement adds to: the pupil chosen at the
    // start, else the account, and the test's local day.
    QString pupil;
    QDate testDay;
};

// How long each digit took, from the moment each place was last written
// (milliseconds, by place, none for a place never written) and the moment
// the question was laid out: each digit's seconds run from the digit entered
// before it, the first from the question.
std::vector<std::optional<double>> digitSecondsFromMoments(const std::vector<std::optional<qint64>> &momentsByPlace,
                                                           qint64 questionShownMs);

// The answer's seconds shared equally over its digits, by place.
std::vector<std::optional<double>> estimatedDigitSeconds(const QString &answerText, double seconds);

class DiagnosisStore
{
public:
    // A use of a fact is fluent under `fluentSeconds`.
    DiagnosisStore(const QSqlDatabase &db, double fluentSeconds);
    // Runs inside the caller's transaction; false with lastError() on failure.
    // The answer's tallies are added to the record's.
    bool store(const AnswerToDiagnose &answer);
    // The same with the tallies added to `book`, for many answers at once.
    bool store(const AnswerToDiagnose &answer, TallyBook &book);
    // An answer diagnosed before, tallied again (its seconds as kept).
    void tally(const AnswerToDiagnose &answer, TallyBook &book) const;
    QSqlError lastError() const { return m_error; }

private:
    struct Worked;
    Worked work(const AnswerToDiagnose &answer) const;
    bool write(const AnswerToDiagnose &answer, const Worked &worked);
    void tally(const AnswerToDiagnose &answer, const Worked &worked, TallyBook &book) const;

    double m_fluentSeconds;
    SqliteStatement m_update, m_insertUse;
    TallyStatements m_tallies;
    QSqlError m_error;
};

// Diagnoses the answers written before the record kept diagnoses and brings
// the pupils' tallies up to date (all counted again when the record has none
// yet or they were counted under other fluent seconds), in one transaction.
// Returns how many answers were diagnosed; none on a failure, which leaves
// the rest for the next opening.
struct FillResult
{
    qint64 filled = 0;
    bool ok = true;
    QSqlError error;
};
FillResult fillMissingDiagnoses(QSqlDatabase &db, double fluentSeconds);
// The same under the school's fluent seconds (systemsettings.h).
FillResult fillMissingDiagnoses(QSqlDatabase &db);

} // namespace record
