#include "recordwriter.h"

#include "schema.h"
#include "journalmode.h"
#include "sqliteerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QStorageInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace record {

// --- What the UI thread reads ---------------------------------------------------

void WriterStatus::report(Problem problem, const QString &message)
{
    const std::lock_guard lock(m_mutex);
    m_problem = problem;
    m_message = message;
}

Problem WriterStatus::lastProblem() const
{
    const std::lock_guard lock(m_mutex);
    return m_problem;
}

QString WriterStatus::lastError() const
{
    const std::lock_guard lock(m_mutex);
    return m_message;
}

void WriterStatus::markFinished()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_finishedChanged.notify_all();
}

bool WriterStatus::isFinished() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

bool WriterStatus::waitFinished(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_finishedChanged.wait_for(lock, bound, [this] { return m_finished; });
}

// --- Opening for writing -------------------------------------------------------

namespace {

const QString sqliteDriver = QStringLiteral("QSQLITE");

bool permitted(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

bool renamed(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts a file the program cannot use beside its place, under a name that
// says why and when, with the journal files that belong to it: a log left
// behind would be replayed into the new record. Nothing is deleted.
QString moveAside(const QString &path, Problem why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    const QString base = path + (why == Problem::Foreign ? QStringLiteral(".foreign-") : QStringLiteral(".corrupt-"))
                         + stamp;
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (!renamed(path, aside))
        return {};
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-journal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix))
            renamed(path + suffix, aside + suffix);
    }
    return aside;
}

QString pragmaSetting(const QString &name, const QString &value)
{
    return QStringLiteral("PRAGMA %1 = %2").arg(name, value);
}

} // namespace

WritableRecord openForWriting(const WriterSettings &settings, const QString &connectionName)
{
    WritableRecord record;
    const auto fail = [&record](Problem problem, const QString &detail) {
        record.opened.problem = problem;
        record.opened.detail = detail;
        return record;
    };
    const QString &path = settings.path;
    if (path.isEmpty())
        return fail(Problem::Unreadable, QStringLiteral("this account has no data folder"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(Problem::Unreadable, QStringLiteral("cannot create the folder ") + folder);

    // Looked at read-only first: a record of a newer program, or one another
    // program holds, is never opened for writing at all.
    const QString checkName = connectionName + QStringLiteral("-check");
    Opened check = openForReading(path, checkName);
    const Problem found = check.problem;
    const QString foundDetail = check.detail;
    if (check.db.isValid()) {
        check.db.close();
        check.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(checkName);
    }
    switch (found) {
    case Problem::None:
    case Problem::Missing:
        break;
    case Problem::Corrupt:
    case Problem::Foreign:
        record.movedAsideTo = moveAside(path, found);
        if (record.movedAsideTo.isEmpty())
            return fail(found, foundDetail + QStringLiteral("; it could not be moved aside: ")
                                   + QString::fromLocal8Bit(std::strerror(errno)));
        record.movedBecause = found;
        record.opened.detail = foundDetail;
        break;
    default:
        return fail(found, foundDetail);
    }
    if (!permitted(folder, W_OK) || (QFileInfo::exists(path) && !permitted(path, W_OK)))
        return fail(Problem::ReadOnly, QString::fromLocal8Bit(std::strerror(errno)));

    QSqlDatabase db = QSqlDatabase::addDatabase(sqliteDriver, connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    const auto failOpen = [&](const QSqlError &error) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return fail(problemOfSqliteCode(sqliteResultCode(error)), error.text());
    };
    if (!db.open())
        return failOpen(db.lastError());

    QStringList setup = {
        // Each answer reaches the disk before the next: a computer switched
        // off at the wall loses nothing already committed.
        pragmaSetting(QStringLiteral("synchronous"), QStringLiteral("FULL")),
        pragmaSetting(QStringLiteral("foreign_keys"), QStringLiteral("ON")),
    };
    if (settings.maxPageCount)
        setup << pragmaSetting(QStringLiteral("max_page_count"), QString::number(*settings.maxPageCount));
    std::optional<QSqlError> setupError;
    {
        QSqlQuery query(db);
        // A wish rather than a need: a record another copy holds open keeps
        // the mode it has, and is written in that mode.
        query.exec(pragmaSetting(QStringLiteral("journal_mode"),
                                 journalModeFor(QStorageInfo(folder).fileSystemType())));
        for (const QString &statement : std::as_const(setup)) {
            if (!query.exec(statement)) {
                setupError = query.lastError();
                break;
            }
        }
    }
    if (setupError)
        return failOpen(*setupError);
    if (const schema::MigrationError error = schema::migrate(db); error.failed()) {
        const int code = sqliteResultCode(error.nativeCode);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return fail(problemOfSqliteCode(code), error.text);
    }
    if (settings.computerId) {
        {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("UPDATE computer SET uuid = ? WHERE id = 1"));
            query.addBindValue(*settings.computerId);
            if (!query.exec())
                setupError = query.lastError();
        }
        if (setupError)
            return failOpen(*setupError);
    }
    record.opened.db = db;
    return record;
}

// --- The worker ----------------------------------------------------------------

namespace {

QString isoUtc(qint64 stampMs)
{
    return QDateTime::fromMSecsSinceEpoch(stampMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString operationName(RecordedOperation operation)
{
    switch (operation) {
    case RecordedOperation::Addition:
        return QStringLiteral("addition");
    case RecordedOperation::Subtraction:
        return QStringLiteral("subtraction");
    case RecordedOperation::Multiplication:
        return QStringLiteral("multiplication");
    case RecordedOperation::Division:
        return QStringLiteral("division");
    }
    return {};
}

QString endReasonName(TestEnd how)
{
    switch (how) {
    case TestEnd::ByCount:
        return QStringLiteral("count");
    case TestEnd::FullScore:
        return QStringLiteral("full-score");
    case TestEnd::TimeUp:
        return QStringLiteral("time-up");
    case TestEnd::WindowClosed:
        return QStringLiteral("window-closed");
    case TestEnd::NewStart:
        return QStringLiteral("new-start");
    }
    return {};
}

// Text columns are NOT NULL: a text never set is stored empty.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QString uniqueConnectionName()
{
    static std::atomic<int> made {0};
    return QStringLiteral("quiz-record-writer-%1").arg(++made);
}

} // namespace

RecordWriter::RecordWriter(WriterSettings settings, std::shared_ptr<WriterStatus> status)
    : m_settings(std::move(settings)), m_status(std::move(status)), m_connectionName(uniqueConnectionName())
{
}

RecordWriter::~RecordWriter()
{
    close();
}

bool RecordWriter::ensureOpen()
{
    if (m_db.isOpen())
        return true;
    if (!m_identity)
        m_identity = m_settings.identity ? *m_settings.identity : currentIdentity();

    WritableRecord record = openForWriting(m_settings, m_connectionName);
    if (!record.movedAsideTo.isEmpty()) {
        m_status->report(record.movedBecause,
                         describeProblem(record.movedBecause, m_settings.path, record.opened.detail)
                             + QStringLiteral(" نُقل الملف جانبًا إلى «%1» دون حذفه، وبدأ سجل جديد.")
                                   .arg(QDir::toNativeSeparators(record.movedAsideTo)));
    }
    if (record.opened.problem != Problem::None) {
        m_status->report(record.opened.problem,
                         describeProblem(record.opened.problem, m_settings.path, record.opened.detail));
        return false;
    }
    m_db = record.opened.db;
    const auto prepared = [this](const QString &sql) {
        QSqlQuery query(m_db);
        query.prepare(sql);
        return query;
    };
    m_insertTest = prepared(QStringLiteral(
        "INSERT INTO tests (started_at, operation, digits1, digits2, question_count, minutes,"
        " login, full_name, host, pupil_id, pupil_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    m_insertSubmission = prepared(QStringLiteral(
        "INSERT INTO submissions (test_id, judged_at, question_number, num1, num2, operation,"
        " answer_text, answer_value, is_right, seconds, judgement)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    m_endTest = prepared(QStringLiteral(
        "UPDATE tests SET ended_at = ?, end_reason = ?, questions_asked = ?, score = ? WHERE id = ?"));
    return true;
}

void RecordWriter::close()
{
    m_insertTest.reset();
    m_insertSubmission.reset();
    m_endTest.reset();
    m_openTestId.reset();
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void RecordWriter::reportError(const QSqlError &error)
{
    const Problem problem = problemOfSqliteCode(sqliteResultCode(error));
    m_status->report(problem, describeProblem(problem, m_settings.path, error.text()));
}

void RecordWriter::testStarted(qint64 stampMs, const TestStarted &event)
{
    // A new test closes the door on answers to the last one, whatever happens here.
    m_openTestId.reset();
    if (!ensureOpen())
        return;
    QSqlQuery &query = *m_insertTest;
    query.addBindValue(isoUtc(stampMs));
    query.addBindValue(operationName(event.operation));
    query.addBindValue(event.digits1);
    query.addBindValue(orNull(event.digits2));
    query.addBindValue(event.questionCount);
    query.addBindValue(orNull(event.minutes));
    query.addBindValue(text(m_identity->login));
    query.addBindValue(text(m_identity->fullName));
    query.addBindValue(text(m_identity->host));
    query.addBindValue(event.pupilId.isEmpty() ? QVariant() : QVariant(event.pupilId));
    query.addBindValue(event.pupilName.isEmpty() ? QVariant() : QVariant(event.pupilName));
    if (!query.exec()) {
        reportError(query.lastError());
        return;
    }
    m_openTestId = query.lastInsertId().toLongLong();
    query.finish();
}

void RecordWriter::answerJudged(qint64 stampMs, const AnswerJudged &event)
{
    if (!m_openTestId)
        return;
    QSqlQuery &query = *m_insertSubmission;
    query.addBindValue(*m_openTestId);
    query.addBindValue(isoUtc(stampMs));
    query.addBindValue(event.questionNumber);
    query.addBindValue(event.num1);
    query.addBindValue(event.num2);
    query.addBindValue(operationName(event.operation));
    query.addBindValue(text(event.answerText));
    query.addBindValue(orNull(event.answerValue));
    query.addBindValue(event.right ? 1 : 0);
    query.addBindValue(event.seconds);
    query.addBindValue(event.judgement);
    if (!query.exec()) {
        reportError(query.lastError());
        return;
    }
    query.finish();
    m_status->countCommittedSubmission();
}

void RecordWriter::testEnded(qint64 stampMs, const TestEnded &event)
{
    if (!m_openTestId)
        return;
    QSqlQuery &query = *m_endTest;
    query.addBindValue(isoUtc(stampMs));
    query.addBindValue(endReasonName(event.how));
    query.addBindValue(event.questionsAsked);
    query.addBindValue(event.score);
    query.addBindValue(*m_openTestId);
    m_openTestId.reset();
    if (!query.exec()) {
        reportError(query.lastError());
        return;
    }
    query.finish();
}

void RecordWriter::shutDown()
{
    if (m_db.isOpen()) {
        // The log folded into the record, so that the file alone is the
        // whole record when the program has ended.
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    close();
    m_status->markFinished();
    QThread::currentThread()->quit();
}

} // namespace record
