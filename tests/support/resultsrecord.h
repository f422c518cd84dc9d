#pragma once

// Records for the results window's tests and benchmark: the file made the way
// the program makes it (the record's own opening for writing: application
// id, schema, journal), the rows put in with plain SQL so that every time,
// question and answer is known.

#include "answerdiagnosis.h"
#include "recordwriter.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace resultsfixture {

struct Answer
{
    int num1 = 0;
    int num2 = 0;
    bool right = false;
    int judgement = 1;
    QString operation = {}; // judged under; empty: the test's own
    std::optional<QString> given;   // the answer as typed; one more than the right answer when wrong
    double seconds = 4.5;
};

struct Test
{
    QDateTime start; // in any time zone; stored as UTC
    QString operation = QStringLiteral("addition");
    int digits1 = 2;
    std::optional<int> digits2;
    int questionCount = 10;
    std::optional<int> minutes;
    int secondsUsed = 60;
    QString endReason = QStringLiteral("count"); // empty: still open
    QString login = QStringLiteral("pupil");
    QString fullName;
    QString pupilId;   // the pupil picked on a shared account; empty: none
    QString pupilName;
    QList<Answer> answers;
    // Counted from the answers' first judgements unless given.
    std::optional<int> questionsAsked;
    std::optional<int> score;
    QString host = QStringLiteral("host"); // the computer the test was taken on
};

inline QString stamp(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

inline qint64 expected(const QString &operation, int num1, int num2)
{
    if (operation == u"addition")
        return qint64(num1) + num2;
    if (operation == u"subtraction")
        return qint64(num1) - num2;
    if (operation == u"multiplication")
        return qint64(num1) * num2;
    return num2 == 0 ? 0 : num1 / num2;
}

class Record
{
public:
    explicit Record(const QString &path) : m_connection(QStringLiteral("results-fixture"))
    {
        record::WriterSettings settings;
        settings.path = path;
        record::WritableRecord made = record::openForWriting(settings, m_connection);
        if (made.problem != record::Problem::None)
            throw std::runtime_error("the fixture's record could not be made: " + made.detail.toStdString());
        m_db = m_connection.db();
        m_insertTest.emplace(m_db);
        m_insertTest->prepare(QStringLiteral(
            "INSERT INTO tests (started_at, ended_at, end_reason, operation, digits1, digits2, question_count,"
            " minutes, questions_asked, score, login, full_name, host, pupil_id, pupil_name)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,COALESCE(?, ''),?,?,?)"));
        m_insertAnswer.emplace(m_db);
        m_insertAnswer->prepare(QStringLiteral(
            "INSERT INTO submissions (test_id, judged_at, question_number, num1, num2, operation, answer_text,"
            " answer_value, is_right, seconds, judgement) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    }

    ~Record()
    {
        // As the quiz's writer does when it opens a record: every answer
        // diagnosed, its facts and speed kept.
        diagnose();
        m_insertTest.reset();
        m_insertAnswer.reset();
        m_db = QSqlDatabase();
    }

    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    void begin() { m_db.transaction(); }
    void commit() { m_db.commit(); }

    qint64 add(const Test &test)
    {
        int asked = 0, score = 0;
        for (const Answer &answer : test.answers) {
            if (answer.judgement == 1) {
                ++asked;
                score += answer.right ? 1 : 0;
            }
        }
        const QVariant null;
        QSqlQuery &q = *m_insertTest;
        q.addBindValue(stamp(test.start));
        q.addBindValue(test.endReason.isEmpty() ? null : QVariant(stamp(test.start.addSecs(test.secondsUsed))));
        q.addBindValue(test.endReason.isEmpty() ? null : QVariant(test.endReason));
        q.addBindValue(test.operation);
        q.addBindValue(test.digits1);
        q.addBindValue(test.digits2 ? QVariant(*test.digits2) : null);
        q.addBindValue(test.questionCount);
        q.addBindValue(test.minutes ? QVariant(*test.minutes) : null);
        q.addBindValue(test.questionsAsked.value_or(asked));
        q.addBindValue(test.score.value_or(score));
        q.addBindValue(test.login);
        q.addBindValue(test.fullName);
        q.addBindValue(test.host);
        q.addBindValue(test.pupilId.isEmpty() ? null : QVariant(test.pupilId));
        q.addBindValue(test.pupilId.isEmpty() ? null : QVariant(test.pupilName));
        check(q.exec(), q);
        const qint64 id = q.lastInsertId().toLongLong();

        int number = 0;
        for (const Answer &answer : test.answers) {
            if (answer.judgement == 1)
                ++number;
            const QString operation = answer.operation.isEmpty() ? test.operation : answer.operation;
            const qint64 right = expected(operation, answer.num1, answer.num2);
            const qint64 given = answer.right ? right : right + 1;
            QSqlQuery &a = *m_insertAnswer;
            a.addBindValue(id);
            a.addBindValue(stamp(test.start.addSecs(number * 5)));
            a.addBindValue(number);
            a.addBindValue(answer.num1);
            a.addBindValue(answer.num2);
            a.addBindValue(operation);
            a.addBindValue(answer.given.value_or(QString::number(given)));
            a.addBindValue(double(given));
            a.addBindValue(answer.right ? 1 : 0);
            a.addBindValue(answer.seconds);
            a.addBindValue(answer.judgement);
            check(a.exec(), a);
        }
        return id;
    }

    QSqlDatabase db() const { return m_db; }

    void diagnose()
    {
        if (!record::fillMissingDiagnoses(m_db).ok)
            throw std::runtime_error("the fixture's answers could not be diagnosed");
    }

private:
    static void check(bool ok, const QSqlQuery &query)
    {
        if (!ok)
            throw std::runtime_error("fixture insert failed: " + query.lastError().text().toStdString());
    }
    record::Connection m_connection;
    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_insertTest, m_insertAnswer;
};

} // namespace resultsfixture
