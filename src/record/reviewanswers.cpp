#include "reviewanswers.h"

#include "recordfile.h"
#include "vocabulary.h"

#include <QSqlQuery>
#include <QVariant>

namespace record {

namespace {

// The local calendar day is worked out by SQLite, row by row, far faster
// than parsing the stamps here. 2440587.5 is the Julian day of 1970-01-01.
const QString kAnswerColumns = QStringLiteral(
    "SELECT t.login, s.operation, s.num1, s.num2, s.is_right, s.seconds,"
    " CAST(julianday(s.judged_at, 'localtime') - 2440587.5 AS INTEGER)"
    " FROM submissions s JOIN tests t ON t.id = s.test_id WHERE s.judgement = 1");

// A row of kAnswerColumns; nothing for an operation this program does not know.
std::optional<review::JudgedAnswer> answerOfRow(const QSqlQuery &row)
{
    const auto operation = operationFromKey(row.value(1).toString());
    if (!operation)
        return std::nullopt;
    review::JudgedAnswer answer;
    answer.question = {*operation, row.value(2).toInt(), row.value(3).toInt()};
    answer.right = row.value(4).toInt() != 0;
    answer.seconds = row.value(5).toDouble();
    answer.answerDigits = review::answerDigitCount(answer.question);
    answer.day = review::Day{row.value(6).toInt()};
    return answer;
}

template<typename Each>
void forEachAnswer(const QSqlDatabase &db, const QString &sql, const QVariantList &values, Each each)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        return;
    while (query.next()) {
        if (const auto answer = answerOfRow(query))
            each(query.value(0).toString(), *answer);
    }
}

} // namespace

std::vector<review::JudgedAnswer> reviewAnswersOf(const QSqlDatabase &db, const QString &pupil)
{
    std::vector<review::JudgedAnswer> answers;
    forEachAnswer(db, kAnswerColumns + QStringLiteral(" AND t.login = ? ORDER BY s.id"), {pupil},
                  [&answers](const QString &, const review::JudgedAnswer &answer) { answers.push_back(answer); });
    return answers;
}

std::vector<review::PupilAnswer> reviewAnswersOfEveryone(const QSqlDatabase &db)
{
    std::vector<review::PupilAnswer> answers;
    forEachAnswer(db, kAnswerColumns + QStringLiteral(" ORDER BY t.login, s.id"), {},
                  [&answers](const QString &pupil, const review::JudgedAnswer &answer) {
                      answers.push_back({pupil.toStdString(), answer});
                  });
    return answers;
}

std::vector<review::PupilAnswer> reviewedAnswersOfEveryone(const QSqlDatabase &db)
{
    std::vector<review::PupilAnswer> answers;
    forEachAnswer(db, kAnswerColumns + QStringLiteral(" AND s.review_item IS NOT NULL ORDER BY t.login, s.id"), {},
                  [&answers](const QString &pupil, const review::JudgedAnswer &answer) {
                      answers.push_back({pupil.toStdString(), answer});
                  });
    return answers;
}

std::vector<review::Item> dueItemsOf(const QString &path, const QString &pupil, const review::Clock &clock,
                                     double secondsPerDigit)
{
    const OpenedRecord opened = openForReading(path);
    if (opened.error.failed())
        return {};
    review::Schedule schedule(clock, secondsPerDigit);
    for (const review::JudgedAnswer &answer : reviewAnswersOf(opened.connection.db(), pupil))
        schedule.answered(answer);
    return schedule.dueItems();
}

} // namespace record
