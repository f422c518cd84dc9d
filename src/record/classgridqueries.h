#pragma once

// What the class view's grid of pupils asks of the record: every pupil's
// first judgements with their seconds and digits right, in one statement.
// The grid works out accuracy, speed and systematic mistakes from them.

#include "recordqueries.h"
#include "rules.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace record {

// One question's first judgement.
struct PupilAnswer
{
    QString pupil; // as RecordQueries::pupils() names them: the chosen pupil's id, else the login
    quiz::Operation operation = quiz::Operation::Addition;
    qint32 num1 = 0;
    qint32 num2 = 0;
    QString answerText; // only for a wrong answer: the right ones are not replayed
    bool right = false;
    double seconds = 0;
    std::optional<int> digitsCorrect; // none where the answer was never diagnosed
};

class ClassGridQueries
{
public:
    explicit ClassGridQueries(QSqlDatabase db);

    // The answers of the tests `filter` chooses (an operation chooses the
    // answers judged under it), in no order.
    QList<PupilAnswer> firstJudgements(const Filter &filter) const;

    // What failed last; empty when nothing did.
    QString lastError() const { return m_lastError; }

private:
    QSqlDatabase m_db;
    mutable QString m_lastError;
};

} // namespace record
