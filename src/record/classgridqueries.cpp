/*
 * Builds the class grid's figures for each pupil and operation from the record's first judgements.
 * sums adds up the answers, the right ones, the digits correct and the diagnosed seconds in one
 * pass over the rows. When DiagnosisQueries reports tallies, systematicMistakes reads them from
 * mistake_tallies, summing each pattern's seen and chances and fetching up to two example answers
 * per list. Otherwise it diagnoses every wrong first judgement again and lets
 * diagnosis::systematicMistakes find the mistakes. A failure is kept as text in m_lastError, which
 * each public call clears first, and whatever was read before the failure is still returned.
 */
#include "classgridqueries.h"

#include "diagnosisqueries.h"
#include "querywhere.h"
#include "sqlitestatement.h"
#include "tallies.h"
#include "vocabulary.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

namespace record {

namespace {


// The first judgements of the tests chosen: submissions s of tests t.
Where answersWhere(const Filter &filter)
{
    // Only judgement 1 is read, so later attempts at a question never enter the grid; the filter's
    // test conditions and, when one is given, the operation are added to it.
    Where where;
    where.conditions << QStringLiteral("s.judgement = 1");
    addTestConditions(where, filter);
    if (filter.operation) {
        where.conditions << QStringLiteral("s.operation = ?");
        where.values << operationKey(*filter.operation);
    }
    return where;
}

// A pupil's pattern in one operation, as the tallies name them.
using Place = std::tuple<QString, QString, QString>; // pupil, operation key, pattern key

// The first two of the ids kept over every period, in the order answered.
std::vector<qint64> firstTwo(std::vector<qint64> ids)
{
    // Keeps at most the two smallest ids: {9, 3, 5} gives {3, 5}, and an empty list stays empty.
    std::sort(ids.begin(), ids.end());
    ids.resize(std::min<std::size_t>(ids.size(), 2));
    return ids;
}

} // namespace

ClassGridQueries::ClassGridQueries(QSqlDatabase db) : m_db(std::move(db)) {}

// Added up here as SQLite hands the rows over, in the order they are kept:
// a GROUP BY would sort every answer first, which takes twice as long as
// reading them.
QList<PupilOperationSums> ClassGridQueries::sums(const Filter &filter) const
{
    m_lastError.clear();
    const Where where = answersWhere(filter);
    SqliteStatement rows(m_db, (QStringLiteral(
        "SELECT coalesce(t.pupil_id, t.login), s.operation, s.is_right, s.digits_correct, s.seconds"
        " FROM submissions s JOIN tests t ON t.id = s.test_id") + where.sql()).toUtf8().constData());
    // Every filter value is bound as text, in order from the first ? mark.
    for (int i = 0; i < where.values.size(); ++i)
        rows.bind(i + 1, where.values.at(i).toString());
    struct Sums
    {
        std::string pupil, operation;
        PupilOperationSums sums;
    };
    std::vector<Sums> found;
    Sums *last = nullptr; // most answers follow one of the same pupil and operation
    while (rows.next()) {
        const std::string_view pupil = rows.textAt(0), operation = rows.textAt(1);
        // The list is searched only when the pupil or operation changes from the row before, and
        // an unseen pair is appended.
        if (!last || last->pupil != pupil || last->operation != operation) {
            const auto same = std::find_if(found.begin(), found.end(), [&](const Sums &each) {
                return each.pupil == pupil && each.operation == operation;
            });
            if (same == found.end()) {
                found.push_back({std::string(pupil), std::string(operation), {}});
                // last is set again right after every push_back, so a reallocation of found never
                // leaves it pointing at freed storage.
                last = &found.back();
            } else {
                last = &*same;
            }
        }
        PupilOperationSums &sums = last->sums;
        ++sums.answered;
        sums.right += rows.intAt(2) != 0 ? 1 : 0;
        // Digits and seconds are added only for diagnosed answers, so both sums cover the same
        // answers.
        if (!rows.isNullAt(3)) {
            sums.digitsCorrect += rows.intAt(3);
            sums.secondsDiagnosed += rows.doubleAt(4);
        }
    }
    // A read error keeps the sums gathered up to that point and reports the error text.
    if (rows.error().type() != QSqlError::NoError)
        m_lastError = rows.error().text();
    QList<PupilOperationSums> sums;
    for (Sums &each : found) {
        const auto operation = operationFromKey(QString::fromStdString(each.operation));
        if (!operation)
            continue; // a later version's operation
        each.sums.pupil = QString::fromStdString(each.pupil);
        each.sums.operation = *operation;
        sums.append(each.sums);
    }
    return sums;
}

QList<PupilMistakes> ClassGridQueries::systematicMistakes(const Filter &filter) const
{
    m_lastError.clear();
    // Whether talliedUnder() holds chooses between the stored tallies and a fresh reading of every
    // answer.
    return DiagnosisQueries(m_db).talliedUnder() ? mistakesFromTallies(filter) : mistakesFromAnswers(filter);
}

// The patterns' tallies summed for each pupil and operation; the examples
// of the systematic ones are the first two answers over every period.
QList<PupilMistakes> ClassGridQueries::mistakesFromTallies(const Filter &filter) const
{
    const Where where = talliesWhere(DiagnosisQueries(m_db).narrowed(filter));
    QSqlQuery sums = runQuery(m_db, QStringLiteral("SELECT n.pupil, n.operation, n.pattern, sum(n.seen), sum(n.chances)"
                                              " FROM mistake_tallies n") + where.sql()
                                   + QStringLiteral(" GROUP BY n.pupil, n.operation, n.pattern"),
                         where.values, m_lastError);
    std::map<Place, diagnosis::PatternTally> systematic;
    QStringList patterns; // the keys of those systematic, each once
    while (sums.next()) {
        // Seen and chances are summed over all rows of the pupil, operation and pattern before
        // isSystematic judges them, so the test applies to the totals, not to any one row.
        const int seen = sums.value(3).toInt(), chances = sums.value(4).toInt();
        if (!diagnosis::isSystematic(seen, chances))
            continue;
        const QString key = sums.value(2).toString();
        // A pattern key that patternFromKey does not know is skipped.
        if (const auto pattern = diagnosis::patternFromKey(key.toStdString())) {
            systematic.emplace(Place {sums.value(0).toString(), sums.value(1).toString(), key},
                               diagnosis::PatternTally {*pattern, seen, chances, {}, {}});
            if (!patterns.contains(key))
                patterns << key;
        }
    }
    // Returning here also avoids an IN list with no marks.
    if (systematic.empty())
        return {};

    // The examples' ids, read for the patterns systematic for anyone and
    // kept for the pupils and operations they are systematic in.
    Where chosen = where;
    QStringList marks;
    for (const QString &pattern : patterns) {
        marks << QStringLiteral("?");
        chosen.values << pattern;
    }
    // There is one ? mark per distinct systematic pattern, and their values are bound after the
    // filter's own.
    chosen.conditions << QStringLiteral("n.pattern IN (%1)").arg(marks.join(QLatin1Char(',')));
    QSqlQuery kept = runQuery(m_db, QStringLiteral("SELECT n.pupil, n.operation, n.pattern, n.best1, n.best2, n.other1,"
                                              " n.other2 FROM mistake_tallies n") + chosen.sql(),
                         chosen.values, m_lastError);
    std::map<Place, std::pair<std::vector<qint64>, std::vector<qint64>>> ids;
    while (kept.next()) {
        const Place place {kept.value(0).toString(), kept.value(1).toString(), kept.value(2).toString()};
        // A pattern that is systematic for one pupil also brings rows for others in whom it is
        // not; those rows are dropped here.
        if (!systematic.contains(place))
            continue;
        auto &[best, other] = ids[place];
        // Columns 3 and 4 hold best examples and 5 and 6 hold others; NULL slots are skipped, and
        // the ids from every row of the place are pooled before firstTwo picks the earliest.
        for (int column = 3; column <= 6; ++column)
            if (!kept.isNull(column))
                (column <= 4 ? best : other).push_back(kept.value(column).toLongLong());
    }

    QSqlQuery example(m_db);
    example.setForwardOnly(true);
    example.prepare(QStringLiteral("SELECT operation, num1, num2, answer_text FROM submissions WHERE id = ?"));
    const auto examplesOf = [&](const std::vector<qint64> &answers, std::vector<diagnosis::Example> &into) {
        for (const qint64 id : firstTwo(answers)) {
            example.bindValue(0, id);
            // A failed lookup records its error and goes on with the next id; a missing submission
            // or an unknown operation simply gives no example.
            if (!example.exec()) {
                m_lastError = example.lastError().text();
                continue;
            }
            if (!example.next())
                continue;
            if (const auto operation = operationFromKey(example.value(0).toString()))
                into.push_back({{*operation, example.value(1).toInt(), example.value(2).toInt()},
                                example.value(3).toString().toStdString()});
        }
    };
    // The tallies of each pupil's operation, which systematicMistakes then orders.
    std::map<std::pair<QString, QString>, std::vector<diagnosis::PatternTally>> byPupil;
    for (auto &[place, tally] : systematic) {
        // ids[place] holds empty lists when no example row matched, which gives no examples.
        const auto &[best, other] = ids[place];
        examplesOf(best, tally.best);
        examplesOf(other, tally.other);
        // The tally is moved out of systematic, which is not read again.
        byPupil[{std::get<0>(place), std::get<1>(place)}].push_back(std::move(tally));
    }
    QList<PupilMistakes> mistakes;
    // std::map orders the result by pupil, then by operation key; pairs whose operation key is
    // unknown are dropped.
    for (const auto &[pupilOperation, tallies] : byPupil) {
        const auto operation = operationFromKey(pupilOperation.second);
        if (operation)
            mistakes.append({pupilOperation.first, *operation, diagnosis::systematicMistakes(tallies)});
    }
    return mistakes;
}

// For a record without complete tallies: every first judgement read, in the
// order answered, and the wrong ones diagnosed again.
QList<PupilMistakes> ClassGridQueries::mistakesFromAnswers(const Filter &filter) const
{
    const Where where = answersWhere(filter);
    // Right answers' texts come back NULL because they are never diagnosed, and ordering by id
    // hands each pupil's answers to the diagnosis in the order they were answered.
    SqliteStatement rows(m_db, (QStringLiteral(
        "SELECT coalesce(t.pupil_id, t.login), s.operation, s.num1, s.num2,"
        " CASE WHEN s.is_right THEN NULL ELSE s.answer_text END, s.is_right"
        " FROM submissions s JOIN tests t ON t.id = s.test_id") + where.sql() + QStringLiteral(" ORDER BY s.id"))
                                .toUtf8().constData());
    for (int i = 0; i < where.values.size(); ++i)
        rows.bind(i + 1, where.values.at(i).toString());
    std::map<std::pair<std::string, std::string>, std::vector<diagnosis::JudgedAnswer>> byPupil;
    while (rows.next()) {
        const auto operation = operationFromKey(QString::fromUtf8(rows.textAt(1)));
        if (!operation)
            continue; // a later version's operation
        diagnosis::JudgedAnswer answer;
        answer.question = {*operation, qint32(rows.intAt(2)), qint32(rows.intAt(3))};
        answer.answer = std::string(rows.textAt(4));
        // A right answer is marked right without being diagnosed.
        if (rows.intAt(5) != 0)
            answer.diagnosis.right = true;
        else
            answer.diagnosis = diagnosis::diagnose(answer.question, answer.answer);
        // Answers are grouped by pupil and by the operation's key text.
        byPupil[{std::string(rows.textAt(0)), std::string(rows.textAt(1))}].push_back(std::move(answer));
    }
    if (rows.error().type() != QSqlError::NoError)
        m_lastError = rows.error().text();
    QList<PupilMistakes> mistakes;
    for (const auto &[pupilOperation, answers] : byPupil) {
        std::vector<diagnosis::SystematicMistake> found = diagnosis::systematicMistakes(answers);
        // Pupils and operations with no systematic mistake get no entry; the key was checked when
        // its rows were read, so the dereferenced operation below always has a value.
        if (!found.empty())
            mistakes.append({QString::fromStdString(pupilOperation.first),
                             *operationFromKey(QString::fromStdString(pupilOperation.second)), std::move(found)});
    }
    return mistakes;
}

} // namespace record
