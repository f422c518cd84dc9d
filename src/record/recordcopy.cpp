/*
 * Builds a fresh record from rows that arrive from elsewhere. The constructor makes a new file or
 * an in-memory database, migrates it to this program's schema and adds eight extra columns to
 * tests and submissions. Rows then go in through begin(), any number of addTest or addSubmission
 * calls, and finally commit() or rollback(). Each of these reuses the two insert statements
 * prepared in begin(). Failures land in m_error through fail(), which returns false so that
 * callers can chain it.
 */
#include "recordcopy.h"

#include "answerdiagnosis.h"
#include "schema.h"
#include "sqliteerror.h"

#include <QFileInfo>
#include <QSqlError>

namespace record {

namespace {

// These are added after migration, so they extend the record's own schema; each entry is a column
// name and type written as ALTER TABLE expects.
const QStringList extraColumns = {
    QStringLiteral("computer TEXT"),
    QStringLiteral("local_id INTEGER"),
    QStringLiteral("sent_from TEXT"),
    QStringLiteral("received_at TEXT"),
    QStringLiteral("sent_by TEXT"),           // the login role the server stamped; NULL before its version 2
    QStringLiteral("certified INTEGER"),      // 1: stamped by the certificate of the computer id's own role
    QStringLiteral("disputed INTEGER"),       // 1: another version of the row waits in the server's conflicts
    QStringLiteral("clock_suspect INTEGER"),  // 1: the computer's clock was implausible; placed by received_at
};

QString insertStatement(const QString &table, const QStringList &columns)
{
    // For example, for tests this gives INSERT INTO tests (id, …, pupil_name, sent) VALUES (?,…,?,
    // 1), so every row is stored as sent.
    return QStringLiteral("INSERT INTO %1 (%2, sent) VALUES (%3, 1)")
        .arg(table, columns.join(QStringLiteral(", ")),
             QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
}

} // namespace

const QStringList &RecordCopy::testColumns()
{
    // Order matters here: insert() binds values by position, so values[i] fills columns[i].
    static const QStringList columns = {
        QStringLiteral("id"),          QStringLiteral("started_at"),   QStringLiteral("ended_at"),
        QStringLiteral("end_reason"),  QStringLiteral("operation"),    QStringLiteral("digits1"),
        QStringLiteral("digits2"),     QStringLiteral("question_count"), QStringLiteral("minutes"),
        QStringLiteral("questions_asked"), QStringLiteral("score"),   QStringLiteral("login"),
        QStringLiteral("full_name"),   QStringLiteral("host"),         QStringLiteral("computer"),
        QStringLiteral("local_id"),    QStringLiteral("sent_from"),    QStringLiteral("received_at"),
        QStringLiteral("sent_by"),     QStringLiteral("certified"),    QStringLiteral("disputed"),
        QStringLiteral("clock_suspect"), QStringLiteral("pupil_id"),   QStringLiteral("pupil_name"),
    };
    return columns;
}

const QStringList &RecordCopy::submissionColumns()
{
    static const QStringList columns = {
        QStringLiteral("id"),          QStringLiteral("test_id"),      QStringLiteral("judged_at"),
        QStringLiteral("question_number"), QStringLiteral("num1"),     QStringLiteral("num2"),
        QStringLiteral("operation"),   QStringLiteral("answer_text"),  QStringLiteral("answer_value"),
        QStringLiteral("is_right"),    QStringLiteral("seconds"),      QStringLiteral("judgement"),
        QStringLiteral("computer"),    QStringLiteral("local_id"),     QStringLiteral("sent_from"),
        QStringLiteral("received_at"), QStringLiteral("sent_by"),      QStringLiteral("certified"),
        QStringLiteral("disputed"),    QStringLiteral("clock_suspect"),
    };
    return columns;
}

RecordCopy::RecordCopy(const QString &path) : m_path(path), m_connection(QStringLiteral("copy"))
{
    // An existing path is refused so that no other file is altered; ":memory:" names no file and
    // is exempt.
    if (path != QLatin1String(":memory:") && QFileInfo::exists(path)) {
        m_error = {Problem::Unreadable, path, QStringLiteral("%1 exists already").arg(path)};
        return;
    }
    if (!m_connection.open(path)) {
        fail(m_connection.db().lastError());
        return;
    }
    QSqlQuery query(m_connection.db());
    // Syncing is turned off before migration, so the schema's writes and all later inserts skip
    // it.
    query.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    if (const schema::MigrationError error = schema::migrate(m_connection.db()); error.failed()) {
        m_error = {problemOfSqliteCode(sqliteResultCode(error.nativeCode)), path, error.text};
        m_connection.close();
        return;
    }
    // A failed ALTER closes the connection, so isOpen() turns false and begin() refuses.
    for (const char *table : {"tests", "submissions"}) {
        for (const QString &column : extraColumns) {
            if (!query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), column))) {
                fail(query.lastError());
                m_connection.close();
                return;
            }
        }
    }
}

bool RecordCopy::fail(const QSqlError &error)
{
    // Turns SQLite's result code into a Problem, using the path given to the constructor.
    m_error = {problemOfSqliteCode(sqliteResultCode(error)), m_path, error.text()};
    return false;
}

bool RecordCopy::begin()
{
    if (!isOpen())
        return false;
    if (!m_connection.db().transaction())
        return fail(m_connection.db().lastError());
    // The statements are made after the transaction starts and replace any left from an earlier
    // begin().
    m_insertTest.emplace(m_connection.db());
    m_insertSubmission.emplace(m_connection.db());
    if (!m_insertTest->prepare(insertStatement(QStringLiteral("tests"), testColumns())))
        return fail(m_insertTest->lastError());
    if (!m_insertSubmission->prepare(insertStatement(QStringLiteral("submissions"), submissionColumns())))
        return fail(m_insertSubmission->lastError());
    return true;
}

bool RecordCopy::insert(std::optional<QSqlQuery> &statement, const QVariantList &values)
{
    if (!statement)
        return false;
    // Binds by position on the statement prepared once in begin(), which every row reuses.
    for (int column = 0; column < values.size(); ++column)
        statement->bindValue(column, values.at(column));
    // A failed exec is recorded through fail(), which returns false, so the whole expression
    // reports the failure.
    return statement->exec() || fail(statement->lastError());
}

bool RecordCopy::addTest(const QVariantList &values)
{
    return insert(m_insertTest, values);
}

bool RecordCopy::addSubmission(const QVariantList &values)
{
    return insert(m_insertSubmission, values);
}

bool RecordCopy::commit()
{
    // Released first, so that no statement outlives the transaction and a later begin() prepares
    // afresh.
    m_insertTest.reset();
    m_insertSubmission.reset();
    if (!m_connection.db().commit())
        return fail(m_connection.db().lastError());
    // The class server keeps the answers, not their diagnoses: the copy
    // diagnoses them as the quiz's writer does an older record's, so that
    // the class view finds facts, speeds and systematic mistakes in it, and
    // its tallies under the school's fluent seconds.
    const FillResult diagnosed = fillMissingDiagnoses(m_connection.db());
    // A diagnosis failure is reported as false even though the rows are already committed.
    return diagnosed.ok || fail(diagnosed.error);
}

void RecordCopy::rollback()
{
    // A failed rollback is ignored, and the last error is left as it was.
    m_insertTest.reset();
    m_insertSubmission.reset();
    m_connection.db().rollback();
}

} // namespace record
