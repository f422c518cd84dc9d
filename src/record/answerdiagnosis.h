#pragma once

// The diagnosis of each answer kept beside it in the record: the first wrong
// column, the causes that give the answer, the facts its columns used and
// the seconds of each digit. Written with the answer, in its transaction,
// on the writer's thread; answers recorded before are filled in as the
// writer opens the record.

#include "rules.h"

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
    explicit DiagnosisStore(const QSqlDatabase &db);
    // Runs inside the caller's transaction; false with lastError() on failure.
    bool store(const AnswerToDiagnose &answer);
    QSqlError lastError() const { return m_error; }

private:
    QSqlQuery m_update, m_insertUse;
    QSqlError m_error;
};

// Diagnoses the answers written before the record kept diagnoses, `batch`
// answers a transaction, so that a copy reading the record meanwhile is kept
// waiting for one batch at most. Returns how many were filled in; none on a
// failure, which leaves the rest for the next opening.
struct FillResult
{
    qint64 filled = 0;
    bool ok = true;
    QSqlError error;
};
FillResult fillMissingDiagnoses(QSqlDatabase &db, int batch = 2000);

} // namespace record
