#include "recordwriter.h"

#include "reviewanswers.h"
#include "schema.h"
#include "journalmode.h"
#include "liveness.h"
#include "stoppedtests.h"
#include "movedaside.h"
#include "sqliteerror.h"
#include "systemsettings.h"
#include "vocabulary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace record {

// --- What the UI thread reads ---------------------------------------------------

void WriterStatus::report(const RecordError &error, const Aside &aside)
{
    QString english = error.english();
    QString arabic = error.arabic();
    if (!aside.to.isEmpty()) {
        const QString to = QDir::toNativeSeparators(aside.to);
        english += QStringLiteral(" It was moved aside to %1, not deleted, and a new record begun.").arg(to);
        arabic += QStringLiteral(" نُقل الملف جانبًا إلى «%1» دون حذفه، وبدأ سجل جديد.").arg(to);
    }
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        m_problem = error.problem;
        m_message = arabic;
        first = m_told.insert({error.problem, aside.to}).second;
    }
    // Once each problem, not at every answer that meets it again.
    if (first)
        warn(english);
}

void WriterStatus::warn(const QString &english)
{
    qWarning().noquote() << "column-arithmetic-quiz:" << english;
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

void WriterStatus::setTestEndListener(std::function<void()> listener)
{
    const std::lock_guard lock(m_mutex);
    m_testEndListener = std::move(listener);
}

void WriterStatus::announceTestEnd()
{
    const std::lock_guard lock(m_mutex);
    if (m_testEndListener)
        m_testEndListener();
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
    const QString base = asidePath(path, why, QDateTime::currentDateTime());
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

WritableRecord openForWriting(const WriterSettings &settings, Connection &connection)
{
    WritableRecord record;
    const auto fail = [&record, &connection](Problem problem, const QString &detail) {
        connection.close();
        record.problem = problem;
        record.detail = detail;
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
    Problem found = Problem::None;
    QString foundDetail;
    {
        Connection check(connection.name() + QStringLiteral("-check"));
        const RecordError error = openForReading(check, path);
        found = error.problem;
        foundDetail = error.detail;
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
        record.detail = foundDetail;
        break;
    default:
        return fail(found, foundDetail);
    }
    if (!permitted(folder, W_OK) || (QFileInfo::exists(path) && !permitted(path, W_OK)))
        return fail(Problem::ReadOnly, QString::fromLocal8Bit(std::strerror(errno)));

    QSqlDatabase &db = connection.db();
    const auto failWith = [&fail](const QSqlError &error) {
        return fail(problemOfSqliteCode(sqliteResultCode(error)), error.text());
    };
    if (!connection.open(path))
        return failWith(db.lastError());

    QStringList setup = {
        // Each answer reaches the disk before the next: a computer switched
        // off at the wall loses nothing already committed.
        pragmaSetting(QStringLiteral("synchronous"), QStringLiteral("FULL")),
        pragmaSetting(QStringLiteral("foreign_keys"), QStringLiteral("ON")),
    };
    if (settings.maxPageCount)
        setup << pragmaSetting(QStringLiteral("max_page_count"), QString::number(*settings.maxPageCount));
    {
        QSqlQuery query(db);
        // A wish rather than a need: a record another copy holds open keeps
        // the mode it has, and is written in that mode.
        query.exec(pragmaSetting(QStringLiteral("journal_mode"),
                                 journalModeFor(QStorageInfo(folder).fileSystemType())));
        for (const QString &statement : std::as_const(setup)) {
            if (!query.exec(statement))
                return failWith(query.lastError());
        }
    }
    if (const schema::MigrationError error = schema::migrate(db); error.failed())
        return fail(problemOfSqliteCode(sqliteResultCode(error.nativeCode)), error.text);
    if (settings.computerId) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE computer SET uuid = ? WHERE id = 1"));
        query.addBindValue(*settings.computerId);
        if (!query.exec())
            return failWith(query.lastError());
    }
    record.stoppedTestsClosed = closeTestsOfGoneWriters(db);
    record.diagnosesFilled = fillMissingDiagnoses(db);
    return record;
}

// --- The worker ----------------------------------------------------------------

namespace {

QString isoUtc(qint64 stampMs)
{
    return QDateTime::fromMSecsSinceEpoch(stampMs, Qt::UTC).toString(Qt::ISODateWithMs);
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

std::optional<QString> markOrNone(const QString &mark)
{
    return mark.isEmpty() ? std::nullopt : std::optional(mark);
}

// File identity of the record, to see that the path still names the file
// the connection has open.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair {info.st_dev, info.st_ino};
}

// The item an answer reviewed as the record keeps it, 'addition 12 7';
// null for a question drawn at random.
QVariant reviewItemKey(const std::optional<ReviewedItem> &item)
{
    if (!item)
        return QVariant(QMetaType::fromType<QString>());
    return QStringLiteral("%1 %2 %3").arg(operationKey(item->operation)).arg(item->num1).arg(item->num2);
}

} // namespace

RecordWriter::RecordWriter(WriterSettings settings, std::shared_ptr<WriterStatus> status)
    : m_settings(std::move(settings)), m_status(std::move(status))
{
}

RecordWriter::~RecordWriter()
{
    close();
}

bool RecordWriter::ensureOpen()
{
    if (m_connection && m_connection->isOpen()) {
        // Moved aside or deleted under us: what is written now goes to a
        // record at the path, not to a file nobody will read.
        if (fileIdentity(m_settings.path) == m_openedFile)
            return true;
        close();
    }
    if (!m_identity)
        m_identity = m_settings.identity ? *m_settings.identity : currentIdentity();

    if (!m_connection)
        m_connection.emplace(QStringLiteral("writer"));
    WritableRecord record = openForWriting(m_settings, *m_connection);
    if (!record.movedAsideTo.isEmpty())
        m_status->report({record.movedBecause, m_settings.path, record.detail}, {record.movedAsideTo});
    if (record.problem != Problem::None) {
        m_status->report({record.problem, m_settings.path, record.detail});
        return false;
    }
    m_openedFile = fileIdentity(m_settings.path);
    if (!record.diagnosesFilled.ok) {
        m_status->warn(QStringLiteral("The answers of %1 written before it kept their diagnosis could not all be"
                                      " diagnosed now (%2); the rest are tried again at the next start.")
                           .arg(QDir::toNativeSeparators(m_settings.path), record.diagnosesFilled.error.text()));
    }
    // The class sender has tests to send that the record just closed.
    if (record.stoppedTestsClosed > 0)
        m_status->announceTestEnd();
    const auto prepared = [this](const QString &sql) {
        QSqlQuery query(m_connection->db());
        query.prepare(sql);
        return query;
    };
    m_insertTest = prepared(QStringLiteral(
        "INSERT INTO tests (started_at, operation, digits1, digits2, question_count, minutes,"
        " login, full_name, host, writer, pupil_id, pupil_name, review)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // An answer goes in only beside its own test: a test emptied away by
    // "delete my record" (or a record replaced) takes no answers.
    m_insertSubmission = prepared(QStringLiteral(
        "INSERT INTO submissions (test_id, judged_at, question_number, num1, num2, operation,"
        " answer_text, answer_value, is_right, seconds, judgement, review_item)"
        " SELECT id, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM tests WHERE id = ? AND started_at = ?"));
    m_endTest = prepared(QStringLiteral(
        "UPDATE tests SET ended_at = ?, end_reason = ?, questions_asked = ?, score = ?"
        " WHERE id = ? AND started_at = ?"));
    m_lastRowId = prepared(QStringLiteral("SELECT last_insert_rowid()"));
    m_diagnosisStore.emplace(m_connection->db(), fluentSeconds());
    return true;
}

void RecordWriter::close()
{
    m_insertTest.reset();
    m_insertSubmission.reset();
    m_endTest.reset();
    m_lastRowId.reset();
    m_diagnosisStore.reset();
    m_connection.reset();
    m_openedFile.reset();
    // A test begun in the file just closed is begun again in the next one.
    if (m_current)
        m_current->id.reset();
}

void RecordWriter::reportError(const QSqlError &error)
{
    m_status->report({problemOfSqliteCode(sqliteResultCode(error)), m_settings.path, error.text()});
}

void RecordWriter::testStarted(qint64 stampMs, const TestStarted &event)
{
    keep({stampMs, event});
}

void RecordWriter::answerJudged(qint64 stampMs, const AnswerJudged &event)
{
    keep({stampMs, event});
}

void RecordWriter::testEnded(qint64 stampMs, const TestEnded &event)
{
    keep({stampMs, event});
}

std::vector<review::Item> RecordWriter::dueItems(const QString &pupil, const review::Clock &clock,
                                                double secondsPerDigit)
{
    const bool opened = m_connection && m_connection->isOpen();
    if ((!opened && !QFileInfo::exists(m_settings.path)) || !ensureOpen())
        return {};
    return dueItemsOn(m_connection->db(), pupil, clock, secondsPerDigit);
}

void RecordWriter::digitEntered(qint64 stampMs, const DigitEntered &event)
{
    keep({stampMs, event});
}

void RecordWriter::keep(Stamped event)
{
    m_pending.push_back(std::move(event));
    keepWithinBound();
    flush();
}

// Kept events beyond the bound go a whole test at a time, oldest first:
// never an answer without its test.
void RecordWriter::keepWithinBound()
{
    if (m_pending.size() > kMostKept && m_lost == 0)
        m_status->warn(QStringLiteral("The progress record %1 has been unusable for too long: the oldest answers"
                                      " waiting for it are given up.").arg(QDir::toNativeSeparators(m_settings.path)));
    while (m_pending.size() > kMostKept) {
        do {
            m_pending.pop_front();
            ++m_lost;
        } while (!m_pending.empty() && !std::holds_alternative<TestStarted>(m_pending.front().event));
    }
}

// Writes what is kept, in order, until all is written or the record fails;
// what failed stays first in line for the next try.
bool RecordWriter::flush()
{
    while (!m_pending.empty()) {
        if (!ensureOpen() || !write(m_pending.front())) {
            retryLater();
            return false;
        }
        m_pending.pop_front();
    }
    return true;
}

void RecordWriter::retryLater()
{
    if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        connect(m_retry, &QTimer::timeout, this, [this] { flush(); });
    }
    if (!m_retry->isActive())
        m_retry->start(kRetryAfter);
}

bool RecordWriter::write(const Stamped &stamped)
{
    return std::visit([this, &stamped](const auto &event) { return write(stamped.stampMs, event); }, stamped.event);
}

bool RecordWriter::write(qint64 stampMs, const TestStarted &event)
{
    // A new test closes the door on answers to the last one.
    m_current = OpenTest {stampMs, event, std::nullopt};
    m_digits = {};
    return insertCurrentTest();
}

bool RecordWriter::insertCurrentTest()
{
    QSqlQuery &query = *m_insertTest;
    const TestStarted &event = m_current->started;
    const QVariantList values = {isoUtc(m_current->stampMs), operationKey(event.operation), event.digits1,
                                 orNull(event.digits2), event.questionCount, orNull(event.minutes),
                                 text(m_identity->login), text(m_identity->fullName), text(m_identity->host),
                                 orNull(markOrNone(ownWriterMark())), orNull(markOrNone(event.pupilId)),
                                 orNull(markOrNone(event.pupilName)), event.review ? 1 : 0};
    if (!run(query, values))
        return false;
    m_current->id = query.lastInsertId().toLongLong();
    query.finish();
    return true;
}

// Runs a statement of the writer's that touches the test kept open; when its
// row is gone (the record emptied meanwhile) the test is begun again from its
// start and the statement run once more.
bool RecordWriter::runOnCurrentTest(QSqlQuery &query, QVariantList values)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_current->id && !insertCurrentTest())
            return false;
        QVariantList bound = values;
        bound << *m_current->id << isoUtc(m_current->stampMs);
        if (!run(query, bound))
            return false;
        const int touched = query.numRowsAffected();
        query.finish();
        if (touched > 0)
            return true;
        m_current->id.reset();
    }
    return false;
}

bool RecordWriter::run(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return true;
    reportError(query.lastError());
    return false;
}

// The answer and its diagnosis go in one transaction: a record never holds
// an answer whose diagnosis was lost.
bool RecordWriter::write(qint64 stampMs, const AnswerJudged &event)
{
    if (!m_current)
        return true;   // no test to answer: nothing to keep
    QSqlDatabase db = m_connection->db();
    if (!db.transaction()) {
        reportError(db.lastError());
        return false;
    }
    if (!insertAnswer(stampMs, event)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        reportError(db.lastError());
        db.rollback();
        return false;
    }
    m_status->countCommittedSubmission();
    return true;
}

bool RecordWriter::insertAnswer(qint64 stampMs, const AnswerJudged &event)
{
    const QVariantList values = {isoUtc(stampMs), event.questionNumber, event.num1, event.num2,
                                 operationKey(event.operation), text(event.answerText),
                                 orNull(event.answerValue), event.right ? 1 : 0, event.seconds, event.judgement,
                                 reviewItemKey(event.reviewItem)};
    if (!runOnCurrentTest(*m_insertSubmission, values))
        return false;
    if (!m_lastRowId->exec() || !m_lastRowId->next()) {
        reportError(m_lastRowId->lastError());
        return false;
    }
    // Tallied under the test's own pupil and local day.
    const QString pupil = m_current->started.pupilId.isEmpty() ? text(m_identity->login) : m_current->started.pupilId;
    AnswerToDiagnose answer {m_lastRowId->value(0).toLongLong(), event.operation, event.num1, event.num2,
                             event.answerText, event.seconds, event.judgement, {}, pupil,
                             QDateTime::fromMSecsSinceEpoch(m_current->stampMs).date()};
    m_lastRowId->finish();
    // Digits timed as the pupil entered them; none timed (a board that does
    // not say, or boxes filled another way) leaves the estimate.
    if (m_digits.questionNumber == event.questionNumber) {
        const auto timed = digitSecondsFromMoments(m_digits.byPlace,
                                                   stampMs - static_cast<qint64>(event.seconds * 1000.0));
        if (std::any_of(timed.begin(), timed.end(), [](const auto &seconds) { return seconds.has_value(); }))
            answer.digitSeconds = timed;
    }
    if (!m_diagnosisStore->store(answer)) {
        reportError(m_diagnosisStore->lastError());
        return false;
    }
    return true;
}

bool RecordWriter::write(qint64 stampMs, const DigitEntered &event)
{
    if (event.place < 0 || event.place > 20)
        return true;
    if (m_digits.questionNumber != event.questionNumber)
        m_digits = {event.questionNumber, {}};
    if (m_digits.byPlace.size() <= static_cast<std::size_t>(event.place))
        m_digits.byPlace.resize(static_cast<std::size_t>(event.place) + 1);
    m_digits.byPlace[static_cast<std::size_t>(event.place)] = stampMs;
    return true;
}

bool RecordWriter::write(qint64 stampMs, const TestEnded &event)
{
    if (!m_current)
        return true;
    const QVariantList values = {isoUtc(stampMs), endKey(event.how), event.questionsAsked, event.score};
    if (!runOnCurrentTest(*m_endTest, values))
        return false;
    m_current.reset();
    m_status->announceTestEnd();
    return true;
}

// What the record could not take by the end, said once on standard error
// (the last problem has been said already).
void RecordWriter::tellWhatIsLost()
{
    quint64 tests = 0, answers = 0;
    for (const Stamped &kept : m_pending) {
        tests += std::holds_alternative<TestStarted>(kept.event) ? 1 : 0;
        answers += std::holds_alternative<AnswerJudged>(kept.event) ? 1 : 0;
    }
    m_status->warn(QStringLiteral("Not kept in the progress record %3 as the program ended: tests begun %2,"
                                  " answers judged %1%4.")
                       .arg(answers).arg(tests).arg(QDir::toNativeSeparators(m_settings.path),
                                                    m_lost ? QStringLiteral("; events given up earlier %1").arg(m_lost)
                                                           : QString()));
}

void RecordWriter::shutDown()
{
    if (m_retry)
        m_retry->stop();
    if (!flush())
        tellWhatIsLost();
    if (m_connection && m_connection->isOpen()) {
        // The log folded into the record, so that the file alone is the
        // whole record when the program has ended.
        QSqlQuery query(m_connection->db());
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    close();
    m_status->markFinished();
    QThread::currentThread()->quit();
}

} // namespace record
