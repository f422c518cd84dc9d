#pragma once

// Records as the tests need them: made by hand, of an older, newer or other
// program's making, or damaged; a plain connection as another program holds
// one; and the board's events.

#include "schema.h"
#include "testrecorder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <optional>

namespace recordfixtures {

// A connection of its own to a record file, closed and removed with it.
class RawConnection
{
public:
    explicit RawConnection(const QString &path, const QString &options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"))
        : m_name(QStringLiteral("raw-%1").arg(++count()))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(options);
        m_db.open();
    }
    ~RawConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    QSqlDatabase &db() { return m_db; }

    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        const bool ok = query.exec();
        if (!ok)
            m_lastError = query.lastError().text();
        return ok;
    }

    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next()) {
            m_lastError = query.lastError().text();
            return {};
        }
        return query.value(0);
    }

    QString lastError() const { return m_lastError; }

private:
    static std::atomic<int> &count()
    {
        static std::atomic<int> made {0};
        return made;
    }
    QString m_name;
    QSqlDatabase m_db;
    QString m_lastError;
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A record at schema version `version` (steps up to it alone), in the
// rollback journal so that the file alone holds it, with one test of two answers.
inline void writeRecordAtVersion(const QString &path, int version)
{
    RawConnection raw(path);
    raw.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    record::schema::migrate(raw.db(), version);
    raw.exec(QStringLiteral("INSERT INTO tests (id, started_at, ended_at, end_reason, operation, digits1,"
                            " question_count, questions_asked, score, login, full_name, host)"
                            " VALUES (1, '2025-03-01T08:00:00.000Z', '2025-03-01T08:05:00.000Z', 'count',"
                            " 'addition', 2, 2, 2, 1, 'old', 'Old Pupil', 'old-host')"));
    raw.exec(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                            " operation, answer_text, answer_value, is_right, seconds, judgement) VALUES"
                            " (1, '2025-03-01T08:01:00.000Z', 1, 12, 30, 'addition', '42', 42, 1, 4.5, 1),"
                            " (1, '2025-03-01T08:02:00.000Z', 2, 51, 17, 'addition', '67', 67, 0, 9.25, 1)"));
}

// A record this program wrote, then marked as written by a later version.
inline void writeNewerRecord(const QString &path)
{
    writeRecordAtVersion(path, record::schema::currentVersion());
    RawConnection raw(path);
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(record::schema::currentVersion() + 1));
}

// The same, as that program keeps it: in write-ahead-log mode.
inline void writeNewerRecordInLogMode(const QString &path)
{
    writeNewerRecord(path);
    RawConnection raw(path);
    raw.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
}

// A SQLite file of some other program.
inline void writeForeignDatabase(const QString &path)
{
    RawConnection raw(path);
    raw.exec(QStringLiteral("PRAGMA application_id = 1234567"));
    raw.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"));
    raw.exec(QStringLiteral("INSERT INTO notes (text) VALUES ('not a record')"));
}

inline void writeGarbage(const QString &path)
{
    writeBytes(path, QByteArray("This file was never a database. ").repeated(200));
}

// A record whose header is sound but one of whose table pages is not: only
// a check of the pages finds it.
inline void writeRecordWithDamagedPage(const QString &path)
{
    writeRecordAtVersion(path, record::schema::currentVersion());
    {
        RawConnection raw(path);
        raw.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 400; ++i)
            raw.exec(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                                    " operation, answer_text, answer_value, is_right, seconds, judgement)"
                                    " VALUES (1, '2025-03-01T08:03:00.000Z', 3, ?, 5, 'addition', ?, 1, 0, 1, 1)"),
                     {i, QString(40, QLatin1Char('7'))});
        raw.exec(QStringLiteral("COMMIT"));
    }
    QByteArray bytes = fileBytes(path);
    const int pageSize = 4096;
    // The last pages are leaves of the submissions table or its indexes.
    for (qsizetype at = bytes.size() - 3 * pageSize; at < bytes.size() - pageSize; ++at)
        bytes[at] = char(0xA5);
    writeBytes(path, bytes);
}

inline TestStarted startOf(quiz::Operation operation, int digits1, std::optional<int> digits2,
                           int questionCount, std::optional<int> minutes)
{
    TestStarted event {};
    event.operation = operation;
    event.digits1 = digits1;
    event.digits2 = digits2;
    event.questionCount = questionCount;
    event.minutes = minutes;
    return event;
}

inline AnswerJudged answerOf(int questionNumber, qint32 num1, qint32 num2, quiz::Operation operation,
                             const QString &text, std::optional<double> value, bool right,
                             double seconds = 3.5, int judgement = 1)
{
    AnswerJudged event;
    event.questionNumber = questionNumber;
    event.num1 = num1;
    event.num2 = num2;
    event.operation = operation;
    event.answerText = text;
    event.answerValue = value;
    event.right = right;
    event.seconds = seconds;
    event.judgement = judgement;
    return event;
}

inline TestEnded endOf(TestEnd how, int questionsAsked, int score)
{
    TestEnded event;
    event.how = how;
    event.questionsAsked = questionsAsked;
    event.score = score;
    return event;
}

} // namespace recordfixtures
