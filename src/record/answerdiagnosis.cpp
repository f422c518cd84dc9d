/*
 * Works out and writes the diagnosis of each submitted answer and feeds the pupils' tallies.
 * DiagnosisStore::work diagnoses a first judgement and lists its fact uses together with the
 * seconds of each digit place. write then updates the submission row and inserts one fact_uses row
 * per use, and tally hands the same worked result to a TallyBook; store runs these in that order
 * and tallies nothing when the write fails. fillMissingDiagnoses pages through older submissions
 * by id inside one transaction and writes each batch's book as it goes. Digit seconds are kept as
 * space-separated text that digitSecondsFromText reads back.
 */
#include "answerdiagnosis.h"

#include "sqlitestatement.h"
#include "systemsettings.h"
#include "tallies.h"
#include "vocabulary.h"

#include "diagnosis.h"
#include "facts.h"

#include <QHash>
#include <QSqlError>
#include <QStringList>

#include <algorithm>

namespace record {

namespace {

// Counts every non-blank character, so a sign or a decimal point takes a place just as a digit
// does: " 12" gives 2, and "-3" gives 2 as well.
int digitCount(const QString &answerText)
{
    int count = 0;
    for (const QChar c : answerText)
        count += c.isSpace() ? 0 : 1;
    return count;
}

// Each place is written with two decimals, or "-" when it is untimed, and the places are joined by
// single spaces: {1.2, none, 0.85} gives "1.20 - 0.85", which digitSecondsFromText splits back
// into the same three places.
QString digitSecondsText(const std::vector<std::optional<double>> &seconds)
{
    QStringList parts;
    for (const auto &value : seconds)
        parts << (value ? QString::number(*value, 'f', 2) : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

// With no finding, the not-recognised key stands alone; otherwise each pattern key appears once,
// in the order of its first finding.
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
    // A negative right answer has no digit places to match, so nothing counts.
    if (right < 0)
        return 0;
    int correct = 0;
    // Walks the answer from its units while the right answer is divided by ten each step. Once the
    // right answer runs out (0), only the units place may still match a 0, so leading zeros earn
    // nothing. With right answer 42, the answer "142" matches 2 and 4, then 1 meets nothing left,
    // giving 2; "042" also gives 2.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, right /= 10) {
        if (*it == right % 10 && (right > 0 || it == digits.rbegin()))
            ++correct;
    }
    return correct;
}

} // namespace

std::vector<std::optional<double>> digitSecondsFromMoments(const std::vector<std::optional<qint64>> &momentsByPlace,
                                                           qint64 questionShownMs)
{
    // Only places that were written take part; the others stay empty in the result.
    std::vector<int> order;
    for (int place = 0; place < static_cast<int>(momentsByPlace.size()); ++place) {
        if (momentsByPlace[static_cast<std::size_t>(place)])
            order.push_back(place);
    }
    // Sorting by moment times each place from the place entered just before it in time, whatever
    // its column.
    std::sort(order.begin(), order.end(), [&momentsByPlace](int a, int b) {
        return *momentsByPlace[static_cast<std::size_t>(a)] < *momentsByPlace[static_cast<std::size_t>(b)];
    });
    std::vector<std::optional<double>> seconds(momentsByPlace.size());
    qint64 before = questionShownMs;
    for (const int place : order) {
        const qint64 moment = *momentsByPlace[static_cast<std::size_t>(place)];
        // A moment earlier than the mark counts as 0 rather than negative. With the question shown
        // at 1000 ms, units written at 4000 and tens at 2500, the tens get 1.5 s and then the
        // units get 1.5 s.
        seconds[static_cast<std::size_t>(place)] = std::max<qint64>(0, moment - before) / 1000.0;
        // The mark never moves back, so of two places with equal moments, the one sorted second
        // gets 0 s.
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
    // A blank text has no places, and an empty list means untimed, which write stores as NULL.
    if (count == 0 || count > kMostPlaces)
        return {};
    // Each place gets the same share: "123" answered in 6 seconds gives three places of 2.0 s.
    return std::vector<std::optional<double>>(static_cast<std::size_t>(count), seconds / count);
}

// What work finds for one answer, shared by write and tally so that store diagnoses it once. For a
// judgement after the first, found stays default-built and uses stays empty, so no facts are
// written or tallied for it.
struct DiagnosisStore::Worked
{
    bool first = true;
    bool estimated = true;
    std::vector<std::optional<double>> digitSeconds;
    diagnosis::Question question;
    diagnosis::Diagnosis found;
    std::vector<diagnosis::FactUse> uses;   // a first judgement's
};

// Prepares the submission update and the fact-use insert once, for reuse on every answer; the
// fluent seconds are kept for the book that store(answer) makes.
DiagnosisStore::DiagnosisStore(const QSqlDatabase &db, double fluentSeconds)
    : m_fluentSeconds(fluentSeconds),
      m_update(db, "UPDATE submissions SET diagnosed = 1, first_wrong_column = ?, causes = ?, digit_seconds = ?,"
                   " digit_seconds_estimated = ?, digits_correct = ? WHERE id = ?"),
      m_insertUse(db, "INSERT INTO fact_uses (submission_id, operation, a, b, answer_column, partial_row, with_carry,"
                      " wrong, seconds, seconds_estimated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      m_tallies(db)
{
}

DiagnosisStore::Worked DiagnosisStore::work(const AnswerToDiagnose &answer) const
{
    Worked worked;
    // Seconds timed as entered are used as given; otherwise they are shared out from the answer's
    // total and flagged as an estimate.
    worked.estimated = answer.digitSeconds.empty();
    worked.digitSeconds = answer.digitSeconds.empty() ? estimatedDigitSeconds(answer.answerText, answer.seconds)
                                                      : answer.digitSeconds;
    worked.question = {answer.operation, answer.num1, answer.num2};
    // Judgements numbered 0 and 1 both count as first.
    worked.first = answer.judgement <= 1;
    if (!worked.first)
        return worked;   // a second judgement's facts were counted at the first
    // The answer text reaches the diagnosis as UTF-8 bytes.
    worked.found = diagnosis::diagnose(worked.question, answer.answerText.toStdString());
    worked.uses = diagnosis::factUses(worked.question, worked.found);
    // A question of one fact answered wrong got that fact wrong, whatever
    // the cause named (or none).
    if (worked.uses.size() == 1 && !worked.found.right)
        worked.uses.front().wrong = true;
    return worked;
}

bool DiagnosisStore::write(const AnswerToDiagnose &answer, const Worked &worked)
{
    // Only a wrong first judgement gets a first wrong column and causes; a right answer or a later
    // judgement has both set to NULL.
    const bool diagnosedWrong = worked.first && !worked.found.right;
    const auto &digitSeconds = worked.digitSeconds;
    if (diagnosedWrong && worked.found.firstWrongColumn)
        m_update.bind(1, *worked.found.firstWrongColumn);
    else
        m_update.bindNull(1);
    if (diagnosedWrong)
        m_update.bind(2, causesText(worked.found));
    else
        m_update.bindNull(2);
    // An untimed answer stores NULL seconds and a NULL estimate flag, not an empty text.
    if (digitSeconds.empty()) {
        m_update.bindNull(3);
        m_update.bindNull(4);
    } else {
        m_update.bind(3, digitSecondsText(digitSeconds));
        m_update.bind(4, worked.estimated ? 1 : 0);
    }
    // digits_correct stays NULL for later judgements.
    if (worked.first)
        m_update.bind(5, digitsCorrect(answer));
    else
        m_update.bindNull(5);
    m_update.bind(6, std::int64_t {answer.submissionId});
    // When the update fails, no fact use is inserted and the error waits in lastError().
    if (!m_update.run()) {
        m_error = m_update.error();
        return false;
    }
    // The operation key is converted once for all the uses of this answer.
    const QByteArray operation = operationKey(answer.operation).toUtf8();
    for (const diagnosis::FactUse &use : worked.uses) {
        const auto column = static_cast<std::size_t>(use.column);
        // A use's column is its digit place, units first; a column beyond the timed places gets
        // NULL seconds.
        const std::optional<double> seconds = column < digitSeconds.size() ? digitSeconds[column] : std::nullopt;
        m_insertUse.bind(1, std::int64_t {answer.submissionId});
        m_insertUse.bind(2, std::string_view(operation));
        m_insertUse.bind(3, use.fact.a);
        m_insertUse.bind(4, use.fact.b);
        m_insertUse.bind(5, use.column);
        m_insertUse.bind(6, use.row);
        m_insertUse.bind(7, use.withCarry ? 1 : 0);
        m_insertUse.bind(8, use.wrong ? 1 : 0);
        if (seconds)
            m_insertUse.bind(9, *seconds);
        else
            m_insertUse.bindNull(9);
        m_insertUse.bind(10, worked.estimated ? 1 : 0);
        // A failed insert stops the loop; rows already inserted are undone only if the caller
        // rolls back its transaction.
        if (!m_insertUse.run()) {
            m_error = m_insertUse.error();
            return false;
        }
    }
    return true;
}

void DiagnosisStore::tally(const AnswerToDiagnose &answer, const Worked &worked, TallyBook &book) const
{
    // Later judgements add nothing to the tallies, matching the empty uses that work gives them.
    if (!worked.first)
        return;
    TalliedAnswer tallied;
    tallied.submissionId = answer.submissionId;
    tallied.pupil = answer.pupil;
    tallied.day = answer.testDay;
    tallied.judged.question = worked.question;
    tallied.judged.diagnosis = worked.found;
    tallied.uses = worked.uses;
    tallied.estimated = worked.estimated;
    // There is one seconds entry per use, in the order of the uses, picked from the digit places
    // the same way write picks them.
    for (const diagnosis::FactUse &use : worked.uses) {
        const auto column = static_cast<std::size_t>(use.column);
        tallied.useSeconds.push_back(column < worked.digitSeconds.size() ? worked.digitSeconds[column]
                                                                         : std::nullopt);
    }
    book.add(tallied);
}

void DiagnosisStore::tally(const AnswerToDiagnose &answer, TallyBook &book) const
{
    // Diagnoses the answer again from its kept text, since only the answer, not its Worked, is at
    // hand.
    tally(answer, work(answer), book);
}

bool DiagnosisStore::store(const AnswerToDiagnose &answer, TallyBook &book)
{
    const Worked worked = work(answer);
    // Nothing is tallied for an answer whose rows were not written.
    if (!write(answer, worked))
        return false;
    tally(answer, worked, book);
    return true;
}

bool DiagnosisStore::store(const AnswerToDiagnose &answer)
{
    TallyBook book(m_fluentSeconds);
    // The book is written to the record's tallies only after the answer's rows succeed; a failure
    // in either step shows in lastError().
    return store(answer, book) && book.addTo(m_tallies, m_error);
}

namespace {

// Digit seconds as kept: "1.20 - 0.85", by place; "-" for a place untimed.
std::vector<std::optional<double>> digitSecondsFromText(const QString &text)
{
    std::vector<std::optional<double>> seconds;
    // Empty parts from repeated spaces are dropped, and a part that is not a number, such as "-",
    // becomes an untimed place.
    for (const QStringView part : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        seconds.push_back(ok ? std::optional(value) : std::nullopt);
    }
    return seconds;
}

FillResult failed(QSqlDatabase &db, const QSqlError &error)
{
    // Rolls back everything done in the fill, so the count stays 0 and every answer is looked at
    // again on the next opening.
    db.rollback();
    FillResult result;
    result.ok = false;
    result.error = error;
    return result;
}

} // namespace

FillResult fillMissingDiagnoses(QSqlDatabase &db)
{
    // Uses the fluent seconds that fluentSeconds() gives.
    return fillMissingDiagnoses(db, fluentSeconds());
}

namespace {

// The answers to diagnose or tally again, a batch at a time in the order
// written, with the test's pupil and day.
class AnswersToFill
{
public:
    // Selects submissions after a given id that are undiagnosed, plus every first judgement on a
    // recount. The LEFT JOIN keeps answers with no test, whose start and pupil then come back
    // NULL.
    AnswersToFill(const QSqlDatabase &db, bool recount)
        : m_select(db, (QByteArrayLiteral(
                            "SELECT s.id, s.operation, s.num1, s.num2, s.answer_text, s.seconds, s.judgement,"
                            " s.diagnosed, s.digit_seconds, s.digit_seconds_estimated, t.started_at,"
                            " coalesce(t.pupil_id, t.login) FROM submissions s LEFT JOIN tests t ON t.id = s.test_id"
                            " WHERE s.id > ? AND (s.diagnosed = 0")
                        + (recount ? QByteArrayLiteral(" OR s.judgement <= 1") : QByteArray())
                        + QByteArrayLiteral(") ORDER BY s.id LIMIT ?"))
                           .constData())
    {
        // Maps each of the four operation keys back to its operation for row().
        for (const quiz::Operation operation : {quiz::Operation::Addition, quiz::Operation::Subtraction,
                                                quiz::Operation::Multiplication, quiz::Operation::Division})
            m_operations.insert(operationKey(operation).toUtf8(), operation);
    }

    struct Row
    {
        AnswerToDiagnose answer;
        bool diagnosedBefore = false;
    };

    // The next batch; empty at the end or on a failure, which error() tells.
    std::vector<Row> next(int batch)
    {
        std::vector<Row> rows;
        // The statement is reset before the next start id and batch size are bound.
        m_select.reset();
        m_select.bind(1, std::int64_t {m_after});
        m_select.bind(2, batch);
        while (m_select.next())
            rows.push_back(row());
        // Batches follow on by id rather than by offset: answers diagnosed in one batch no longer
        // match diagnosed = 0, so an offset would skip as many undiagnosed ones.
        if (!rows.empty())
            m_after = rows.back().answer.submissionId;
        return rows;
    }

    QSqlError error() const { return m_select.error(); }

private:
    QString text(int column) const
    {
        const std::string_view view = m_select.textAt(column);
        return QString::fromUtf8(view.data(), qsizetype(view.size()));
    }

    Row row()
    {
        Row row;
        AnswerToDiagnose &answer = row.answer;
        answer.submissionId = m_select.intAt(0);
        // An operation this program does not know is left undiagnosed
        // but marked, so that it is not looked at again and again.
        const std::string_view operation = m_select.textAt(1);
        answer.operation = m_operations.value(QByteArray(operation.data(), qsizetype(operation.size())),
                                              quiz::Operation::Division);
        answer.num1 = std::int32_t(m_select.intAt(2));
        answer.num2 = std::int32_t(m_select.intAt(3));
        answer.answerText = text(4);
        answer.seconds = m_select.doubleAt(5);
        answer.judgement = int(m_select.intAt(6));
        // Without a recount, only undiagnosed rows are selected, so this flag is set only on a
        // recount.
        row.diagnosedBefore = m_select.intAt(7) != 0;
        // Digits timed as entered are counted again as kept; an estimate
        // is made again from the answer's seconds, as it was.
        if (row.diagnosedBefore && !m_select.isNullAt(8) && m_select.intAt(9) == 0)
            answer.digitSeconds = digitSecondsFromText(text(8));
        // Rows come in id order, so answers of one test mostly follow one another, and the day is
        // worked out only when the start text changes.
        if (m_select.textAt(10) != m_lastStart) {
            m_lastStart = std::string(m_select.textAt(10));
            // An answer with no test gets an invalid day, which sends it to the ignored book
            // during the fill.
            m_lastDay = m_select.isNullAt(10) ? QDate() : testDay(text(10));
        }
        answer.testDay = m_lastDay;
        answer.pupil = text(11);
        return row;
    }

    SqliteStatement m_select;
    QHash<QByteArray, quiz::Operation> m_operations;
    qint64 m_after = 0;
    std::string m_lastStart = "-";
    QDate m_lastDay;
};

} // namespace

FillResult fillMissingDiagnoses(QSqlDatabase &db, double fluentSeconds)
{
    // Everything below runs in this one transaction, and every failure path rolls it back through
    // failed().
    if (!db.transaction())
        return failed(db, db.lastError());
    QSqlError error;
    // Tallies counted under other fluent seconds, or none yet (a record of
    // before them): every first judgement is tallied again.
    const bool recount = talliedFluentSeconds(db) != fluentSeconds;
    // On a recount the tallies are emptied first, so the batches below build them up from nothing.
    if (recount && !clearTallies(db, error))
        return failed(db, error);
    FillResult result;
    AnswersToFill answers(db, recount);
    DiagnosisStore store(db, fluentSeconds);
    TallyStatements statements(db);
    // A batch's tallies are added up in memory and written at once: a
    // whole record's answers are never all held.
    constexpr int kBatch = 5000;
    // Loops until next returns an empty batch, which means either the end or a select failure; the
    // failure is checked after the loop.
    for (std::vector<AnswersToFill::Row> rows; !(rows = answers.next(kBatch)).empty();) {
        // ignored collects the answers without a test and is never written.
        TallyBook book(fluentSeconds), ignored(fluentSeconds);
        for (const auto &[answer, diagnosedBefore] : rows) {
            // An answer with no test is in no one's tallies.
            TallyBook &into = answer.testDay.isValid() ? book : ignored;
            // Answers diagnosed before are tallied again without being written or counted as
            // filled.
            if (diagnosedBefore) {
                store.tally(answer, into);
                continue;
            }
            if (!store.store(answer, into))
                return failed(db, store.lastError());
            ++result.filled;
        }
        // Each batch's book is written before the next batch is read.
        if (!book.addTo(statements, error))
            return failed(db, error);
    }
    if (answers.error().isValid())
        return failed(db, answers.error());
    // Marking the tallies complete under these fluent seconds keeps the next opening from
    // recounting.
    if (recount && !markTalliesComplete(db, fluentSeconds, error))
        return failed(db, error);
    if (!db.commit())
        return failed(db, db.lastError());
    return result;
}

} // namespace record
