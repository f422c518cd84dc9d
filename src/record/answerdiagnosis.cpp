#include "answerdiagnosis.h"

#include "vocabulary.h"

#include "diagnosis.h"
#include "facts.h"

#include <QSqlError>
#include <QStringList>

#include <algorithm>

namespace record {

namespace {

int digitCount(const QString &answerText)
{
    int count = 0;
    for (const QChar c : answerText)
        count += c.isSpace() ? 0 : 1;
    return count;
}

QVariant digitSecondsText(const std::vector<std::optional<double>> &seconds)
{
    if (seconds.empty())
        return {};
    QStringList parts;
    for (const auto &value : seconds)
        parts << (value ? QString::number(*value, 'f', 2) : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

QString causesText(const diagnosis::Diagnosis &found)
{
    if (found.findings.empty())
        return QString::fromUtf8(diagnosis::kNotRecognisedKey.data(),
                                 static_cast<qsizetype>(diagnosis::kNotRecognisedKey.size()));
    QStringList keys;
    for (const diagnosis::Finding &finding : found.findings) {
        const QString key = QString::fromStdString(finding.pattern.key());
        if (!keys.contains(key))
            keys << key;
    }
    return keys.join(QLatin1Char(' '));
}

// The answer's digits (of either set) that match the right answer's in their
// place, counted from the units.
int digitsCorrect(const AnswerToDiagnose &answer)
{
    std::vector<int> digits;
    for (const QChar c : answer.answerText) {
        const int value = c.digitValue();
        if (value >= 0)
            digits.push_back(value);
        else if (!c.isSpace())
            return 0;   // not a number the board would read
    }
    std::int64_t right = quiz::rightAnswer(answer.operation, answer.num1, answer.num2);
    if (right < 0)
        return 0;
    int correct = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, right /= 10) {
        if (*it == right % 10 && (right > 0 || it == digits.rbegin()))
            ++correct;
    }
    return correct;
}

QVariant orNull(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

std::vector<std::optional<double>> digitSecondsFromMoments(const std::vector<std::optional<qint64>> &momentsByPlace,
                                                           qint64 questionShownMs)
{
    std::vector<int> order;
    for (int place = 0; place < static_cast<int>(momentsByPlace.size()); ++place) {
        if (momentsByPlace[static_cast<std::size_t>(place)])
            order.push_back(place);
    }
    std::sort(order.begin(), order.end(), [&momentsByPlace](int a, int b) {
        return *momentsByPlace[static_cast<std::size_t>(a)] < *momentsByPlace[static_cast<std::size_t>(b)];
    });
    std::vector<std::optional<double>> seconds(momentsByPlace.size());
    qint64 before = questionShownMs;
    for (const int place : order) {
        const qint64 moment = *momentsByPlace[static_cast<std::size_t>(place)];
        seconds[static_cast<std::size_t>(place)] = std::max<qint64>(0, moment - before) / 1000.0;
        before = std::max(before, moment);
    }
    return seconds;
}

std::vector<std::optional<double>> estimatedDigitSeconds(const QString &answerText, double seconds)
{
    // No board has more than seven answer boxes: a longer text was not
    // built digit by digit, and its digits are not timed.
    constexpr int kMostPlaces = 20;
    const int count = digitCount(answerText);
    if (count == 0 || count > kMostPlaces)
        return {};
    return std::vector<std::optional<double>>(static_cast<std::size_t>(count), seconds / count);
}

DiagnosisStore::DiagnosisStore(const QSqlDatabase &db) : m_update(db), m_insertUse(db)
{
    m_update.prepare(QStringLiteral(
        "UPDATE submissions SET diagnosed = 1, first_wrong_column = ?, causes = ?, digit_seconds = ?,"
        " digit_seconds_estimated = ?, digits_correct = ? WHERE id = ?"));
    m_insertUse.prepare(QStringLiteral(
        "INSERT INTO fact_uses (submission_id, operation, a, b, answer_column, partial_row, with_carry, wrong,"
        " seconds, seconds_estimated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

bool DiagnosisStore::store(const AnswerToDiagnose &answer)
{
    const bool estimated = answer.digitSeconds.empty();
    const auto digitSeconds = estimated ? estimatedDigitSeconds(answer.answerText, answer.seconds)
                                        : answer.digitSeconds;
    const diagnosis::Question question {answer.operation, answer.num1, answer.num2};
    const bool first = answer.judgement <= 1;
    const diagnosis::Diagnosis found = first ? diagnosis::diagnose(question, answer.answerText.toStdString())
                                             : diagnosis::Diagnosis {};
    const bool diagnosedWrong = first && !found.right;

    const QVariantList values = {diagnosedWrong ? orNull(found.firstWrongColumn) : QVariant(),
                                 diagnosedWrong ? QVariant(causesText(found)) : QVariant(),
                                 digitSecondsText(digitSeconds), digitSeconds.empty() ? QVariant() : QVariant(estimated ? 1 : 0),
                                 first ? QVariant(digitsCorrect(answer)) : QVariant(), answer.submissionId};
    for (int i = 0; i < values.size(); ++i)
        m_update.bindValue(i, values.at(i));
    if (!m_update.exec()) {
        m_error = m_update.lastError();
        return false;
    }
    if (!first)
        return true;   // a second judgement's facts were counted at the first

    const QString operation = operationKey(answer.operation);
    std::vector<diagnosis::FactUse> uses = diagnosis::factUses(question, found);
    // A question of one fact answered wrong got that fact wrong, whatever
    // the cause named (or none).
    if (uses.size() == 1 && !found.right)
        uses.front().wrong = true;
    for (const diagnosis::FactUse &use : uses) {
        const auto column = static_cast<std::size_t>(use.column);
        const std::optional<double> seconds = column < digitSeconds.size() ? digitSeconds[column] : std::nullopt;
        const QVariantList useValues = {answer.submissionId, operation, use.fact.a, use.fact.b, use.column, use.row,
                                        use.withCarry ? 1 : 0, use.wrong ? 1 : 0,
                                        seconds ? QVariant(*seconds) : QVariant(), estimated ? 1 : 0};
        for (int i = 0; i < useValues.size(); ++i)
            m_insertUse.bindValue(i, useValues.at(i));
        if (!m_insertUse.exec()) {
            m_error = m_insertUse.lastError();
            return false;
        }
    }
    return true;
}

FillResult fillMissingDiagnoses(QSqlDatabase &db, int batch)
{
    FillResult result;
    DiagnosisStore store(db);
    QSqlQuery select(db);
    select.prepare(QStringLiteral(
        "SELECT id, operation, num1, num2, answer_text, seconds, judgement FROM submissions"
        " WHERE diagnosed = 0 ORDER BY id LIMIT ?"));
    const auto fail = [&result, &db](const QSqlError &error) {
        db.rollback();
        result.ok = false;
        result.error = error;
        return result;
    };
    for (;;) {
        if (!db.transaction())
            return fail(db.lastError());
        select.bindValue(0, batch);
        if (!select.exec())
            return fail(select.lastError());
        std::vector<AnswerToDiagnose> answers;
        while (select.next()) {
            AnswerToDiagnose answer;
            answer.submissionId = select.value(0).toLongLong();
            // An operation this program does not know is left undiagnosed
            // but marked, so that it is not looked at again and again.
            answer.operation = operationFromKey(select.value(1).toString()).value_or(quiz::Operation::Division);
            answer.num1 = select.value(2).toInt();
            answer.num2 = select.value(3).toInt();
            answer.answerText = select.value(4).toString();
            answer.seconds = select.value(5).toDouble();
            answer.judgement = select.value(6).toInt();
            answers.push_back(std::move(answer));
        }
        select.finish();
        for (const AnswerToDiagnose &answer : answers) {
            if (!store.store(answer))
                return fail(store.lastError());
        }
        if (!db.commit())
            return fail(db.lastError());
        result.filled += static_cast<qint64>(answers.size());
        if (static_cast<int>(answers.size()) < batch)
            return result;
    }
}

} // namespace record
