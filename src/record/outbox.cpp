/*
 * Reads the record's unsent rows for the class sender and marks them once the server has answered.
 * A test is sendable while unsent and either ended or started before a given bound; an answer is
 * sendable only once its test is marked sent, so tests must go first. Each batch pairs its rows
 * with the record's computer id, read in the same transaction. Marking applies only while the
 * record still has that computer id, so marks for a batch read before the record was emptied touch
 * nothing. Errors are kept in m_error rather than thrown.
 */
#include "outbox.h"

#include "recordfile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace record {

namespace {

// The bound is compared as text, so it has to be in the record's own time text format for the
// order to hold.
const QString sendableTest = QStringLiteral("t.sent = 0 AND (t.ended_at IS NOT NULL OR t.started_at < ?)");

// For {3, 7} this gives "3,7"; the ids are numbers only, so they are put into the SQL text
// directly.
QString idList(const QList<qint64> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

} // namespace

// The order has to match the columns selected in unsentTests: local_id there is t.id.
const QStringList &Outbox::testColumns()
{
    static const QStringList columns = {
        QStringLiteral("local_id"),        QStringLiteral("started_at"), QStringLiteral("ended_at"),
        QStringLiteral("end_reason"),      QStringLiteral("operation"),  QStringLiteral("digits1"),
        QStringLiteral("digits2"),         QStringLiteral("question_count"), QStringLiteral("minutes"),
        QStringLiteral("questions_asked"), QStringLiteral("score"),      QStringLiteral("login"),
        QStringLiteral("full_name"),       QStringLiteral("host"),       QStringLiteral("pupil_id"),
        QStringLiteral("pupil_name"),
    };
    return columns;
}

const QStringList &Outbox::submissionColumns()
{
    static const QStringList columns = {
        QStringLiteral("local_id"),     QStringLiteral("test_local_id"), QStringLiteral("judged_at"),
        QStringLiteral("question_number"), QStringLiteral("num1"),      QStringLiteral("num2"),
        QStringLiteral("operation"),    QStringLiteral("answer_text"),   QStringLiteral("answer_value"),
        QStringLiteral("is_right"),     QStringLiteral("seconds"),       QStringLiteral("judgement"),
    };
    return columns;
}

Outbox::Outbox(const QString &path) : m_connection(QStringLiteral("outbox-closed"))
{
    // The connection is taken even on failure; isOpen() then tells whether anything can be read.
    OpenedRecord opened = openExistingForWriting(path, QStringLiteral("outbox"));
    m_connection = std::move(opened.connection);
    // A record not made yet simply holds nothing to send.
    if (opened.error.failed() && opened.error.problem != Problem::Missing)
        m_error = opened.error.english();
}

bool Outbox::hasSendable(const QString &abandonedBefore)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_connection.db());
    // True when a sendable test exists, or an unsent answer whose test has already been sent.
    query.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tests t WHERE ") + sendableTest
                  + QStringLiteral(") OR EXISTS (SELECT 1 FROM submissions s JOIN tests t ON t.id = s.test_id"
                                   " WHERE s.sent = 0 AND t.sent = 1)"));
    query.addBindValue(abandonedBefore);
    if (!query.exec() || !query.next()) {
        m_error = query.lastError().text();
        return false;
    }
    return query.value(0).toBool();
}

// The first selected column has to be the row id, and with withTestId the second the test id. On
// any failure the batch is emptied and m_error set.
bool Outbox::readBatch(const QString &sql, const QVariantList &values, int valueCount, bool withTestId,
                       Batch &batch)
{
    // The computer id and the rows from one snapshot: an emptying of the
    // record in between cannot pair new rows with the old id.
    if (!m_connection.db().transaction()) {
        m_error = m_connection.db().lastError().text();
        return false;
    }
    bool ok = true;
    {
        QSqlQuery query(m_connection.db());
        query.setForwardOnly(true);
        // Without the computer row at id 1 nothing further is read and the batch fails.
        ok = query.exec(QStringLiteral("SELECT uuid FROM computer WHERE id = 1")) && query.next();
        if (ok)
            batch.computerId = query.value(0).toString();
        ok = ok && query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
        while (ok && query.next()) {
            QVariantList row;
            row.reserve(valueCount);
            for (int column = 0; column < valueCount; ++column)
                row << query.value(column);
            batch.ids << row.front().toLongLong();
            if (withTestId)
                batch.testIds << row.at(1).toLongLong();
            batch.rows << row;
        }
        // A failing step ends the loop with ok still true, so the query's error is checked as
        // well.
        if (!ok || query.lastError().isValid())
            m_error = query.lastError().text();
        ok = ok && !query.lastError().isValid();
    }
    // The transaction only reads, so it is committed whether or not the reads succeeded.
    m_connection.db().commit();
    if (!ok)
        batch = Batch {};
    return ok;
}

Batch Outbox::unsentTests(int limit, const QString &abandonedBefore)
{
    Batch batch;
    // The result of readBatch is not needed: on failure the batch is empty and error() says why.
    if (isOpen())
        readBatch(QStringLiteral("SELECT t.id, t.started_at, t.ended_at, t.end_reason, t.operation, t.digits1,"
                                 " t.digits2, t.question_count, t.minutes, t.questions_asked, t.score,"
                                 " t.login, t.full_name, t.host, t.pupil_id, t.pupil_name FROM tests t WHERE ")
                      + sendableTest + QStringLiteral(" ORDER BY t.id LIMIT ?"),
                  {abandonedBefore, limit}, int(testColumns().size()), false, batch);
    return batch;
}

Batch Outbox::unsentSubmissions(int limit)
{
    Batch batch;
    if (isOpen())
        readBatch(QStringLiteral("SELECT s.id, s.test_id, s.judged_at, s.question_number, s.num1, s.num2,"
                                 " s.operation, s.answer_text, s.answer_value, s.is_right, s.seconds,"
                                 " s.judgement FROM submissions s JOIN tests t ON t.id = s.test_id"
                                 " WHERE s.sent = 0 AND t.sent = 1 ORDER BY s.id LIMIT ?"),
                  {limit}, int(submissionColumns().size()), true, batch);
    return batch;
}

// Succeeds without touching the record when there are no ids.
bool Outbox::mark(const QString &table, int sent, const QString &computerId, const QList<qint64> &ids,
                  const QString &outcome)
{
    if (!isOpen())
        return false;
    if (ids.isEmpty())
        return true;
    QSqlQuery query(m_connection.db());
    // The uuid condition makes the update change nothing after the record has taken a new computer
    // id, and exec still succeeds then. Table and sent come only from the three callers below.
    query.prepare(QStringLiteral("UPDATE %1 SET sent = %2, send_outcome = ? WHERE id IN (%3)"
                                 " AND (SELECT uuid FROM computer WHERE id = 1) = ?")
                      .arg(table)
                      .arg(sent)
                      .arg(idList(ids)));
    // An empty outcome is stored as NULL.
    query.addBindValue(outcome.isEmpty() ? QVariant() : QVariant(outcome));
    query.addBindValue(computerId);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return false;
    }
    return true;
}

bool Outbox::markTestsSent(const QString &computerId, const QList<qint64> &ids, const QString &outcome)
{
    return mark(QStringLiteral("tests"), 1, computerId, ids, outcome);
}

bool Outbox::markSubmissionsSent(const QString &computerId, const QList<qint64> &ids, const QString &outcome)
{
    return mark(QStringLiteral("submissions"), 1, computerId, ids, outcome);
}

bool Outbox::markTestsUnsent(const QString &computerId, const QList<qint64> &testIds)
{
    // Passes no outcome, so send_outcome is set back to NULL along with sent = 0.
    return mark(QStringLiteral("tests"), 0, computerId, testIds);
}

} // namespace record
