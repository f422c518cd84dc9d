#include "classgridqueries.h"

#include "vocabulary.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace record {

ClassGridQueries::ClassGridQueries(QSqlDatabase db) : m_db(std::move(db)) {}

QList<PupilAnswer> ClassGridQueries::firstJudgements(const Filter &filter) const
{
    QStringList conditions = {QStringLiteral("s.judgement = 1")};
    QVariantList values;
    if (filter.from.isValid()) {
        conditions << QStringLiteral("t.started_at >= ?");
        values << recordTime(filter.from.startOfDay());
    }
    if (filter.to.isValid()) {
        conditions << QStringLiteral("t.started_at < ?");
        values << recordTime(filter.to.addDays(1).startOfDay());
    }
    if (filter.operation) {
        conditions << QStringLiteral("s.operation = ?");
        values << operationKey(*filter.operation);
    }
    if (!filter.login.isEmpty()) {
        conditions << QStringLiteral("coalesce(t.pupil_id, t.login) = ?");
        values << filter.login;
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql = QStringLiteral(
        "SELECT coalesce(t.pupil_id, t.login) AS who, s.operation, s.num1, s.num2,"
        " CASE WHEN s.is_right THEN NULL ELSE s.answer_text END, s.is_right, s.seconds, s.digits_correct"
        " FROM submissions s JOIN tests t ON t.id = s.test_id WHERE ")
        + conditions.join(QStringLiteral(" AND "));
    QList<PupilAnswer> answers;
    if (!query.prepare(sql)) {
        m_lastError = query.lastError().text();
        return answers;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return answers;
    }
    m_lastError.clear();
    while (query.next()) {
        const auto operation = operationFromKey(query.value(1).toString());
        if (!operation)
            continue; // a later version's operation
        PupilAnswer answer;
        answer.pupil = query.value(0).toString();
        answer.operation = *operation;
        answer.num1 = query.value(2).toInt();
        answer.num2 = query.value(3).toInt();
        answer.answerText = query.value(4).toString();
        answer.right = query.value(5).toBool();
        answer.seconds = query.value(6).toDouble();
        if (!query.isNull(7))
            answer.digitsCorrect = query.value(7).toInt();
        answers.append(std::move(answer));
    }
    return answers;
}

} // namespace record
