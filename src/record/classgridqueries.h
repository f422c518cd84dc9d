#pragma once

// What the class view's grid of pupils asks of the record: each pupil's
// first judgements of each operation added up (how many, how many right,
// the digits right and their seconds), and each pupil's systematic mistakes
// in each operation. Both are added up by the record rather than read answer
// by answer: a class's year is a hundred thousand answers.

#include "recordqueries.h"
#include "rules.h"
#include "systematic.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace record {

// One pupil's first judgements of one operation.
struct PupilOperationSums
{
    QString pupil; // as RecordQueries::pupils() names them: the chosen pupil's id, else the login
    quiz::Operation operation = quiz::Operation::Addition;
    int answered = 0;
    int right = 0;
    qint64 digitsCorrect = 0;    // over the answers diagnosed
    double secondsDiagnosed = 0; // the seconds of those answers
};

struct PupilMistakes
{
    QString pupil;
    quiz::Operation operation = quiz::Operation::Addition;
    std::vector<diagnosis::SystematicMistake> mistakes; // as diagnosis::systematicMistakes orders them
};

class ClassGridQueries
{
public:
    explicit ClassGridQueries(QSqlDatabase db);

    // The sums of the tests `filter` chooses (an operation chooses the
    // answers judged under it), one a pupil and operation answered, in no order.
    QList<PupilOperationSums> sums(const Filter &filter) const;
    // Each pupil's systematic mistakes in each operation, looked for in that
    // operation's own answers: from the pupils' tallies (tallies.h), or, for
    // a record whose tallies are not complete, from the answers replayed.
    // Only pupils and operations with a mistake are listed, in no order.
    QList<PupilMistakes> systematicMistakes(const Filter &filter) const;

    // What failed last; empty when nothing did.
    QString lastError() const { return m_lastError; }

private:
    QList<PupilMistakes> mistakesFromTallies(const Filter &filter) const;
    QList<PupilMistakes> mistakesFromAnswers(const Filter &filter) const;

    QSqlDatabase m_db;
    mutable QString m_lastError;
};

} // namespace record
