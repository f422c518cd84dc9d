#include "classsender.h"

#include "outbox.h"
#include "recordfile.h"
#include "statementwatchdog.h"
#include "systemsettings.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace server {

// --- What any thread may read ---------------------------------------------------

class SenderStatus
{
public:
    void report(const QString &error)
    {
        bool isNew = false;
        {
            const std::lock_guard lock(m_mutex);
            isNew = error != m_error;
            m_error = error;
        }
        // Once a problem, not at every try.
        if (isNew && !error.isEmpty())
            qWarning().noquote() << "column-arithmetic-quiz: class server:" << error;
    }
    QString lastError() const
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

    void addSent(quint64 tests, quint64 submissions)
    {
        const std::lock_guard lock(m_mutex);
        m_counts.testsSent += tests;
        m_counts.submissionsSent += submissions;
    }
    void addNotStored(quint64 conflicts, quint64 refused)
    {
        const std::lock_guard lock(m_mutex);
        m_counts.conflicts += conflicts;
        m_counts.refused += refused;
    }
    void countLook(bool allSent)
    {
        const std::lock_guard lock(m_mutex);
        ++(allSent ? m_counts.sends : m_counts.failures);
    }
    SenderCounts counts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_counts;
    }

    void setClassListCopied(ClassListCopied copied) { m_classList.store(copied, std::memory_order_release); }
    ClassListCopied classListCopied() const { return m_classList.load(std::memory_order_acquire); }

    // From `deadline` on no statement is begun and none runs on.
    void requestStop(std::chrono::steady_clock::time_point deadline)
    {
        m_stopAt.store(deadline.time_since_epoch().count(), std::memory_order_release);
    }
    bool stopRequested() const { return m_stopAt.load(std::memory_order_acquire) != notStopping; }
    bool stopping() const { return std::chrono::steady_clock::now() >= stopAt(); }
    std::chrono::steady_clock::time_point stopAt() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_stopAt.load(std::memory_order_acquire)));
    }

    void markFinished()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_finishedChanged.notify_all();
    }
    bool waitFinished(std::chrono::milliseconds bound) const
    {
        std::unique_lock lock(m_mutex);
        return m_finishedChanged.wait_for(lock, bound, [this] { return m_finished; });
    }

    // The sender's statements' watchdog, which the owner's finish() hurries.
    StatementWatchdog &watchdog() { return m_watchdog; }

private:
    StatementWatchdog m_watchdog;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedChanged;
    QString m_error;
    SenderCounts m_counts;
    bool m_finished = false;
    static constexpr auto notStopping = std::chrono::steady_clock::duration::max().count();
    std::atomic<std::chrono::steady_clock::duration::rep> m_stopAt {notStopping};
    std::atomic<ClassListCopied> m_classList {ClassListCopied::NotYet};
};

// --- The worker, on its own thread ------------------------------------------------

namespace {

QString uniqueName(const char *what)
{
    static std::atomic<int> made {0};
    return QStringLiteral("quiz-class-sender-%1-%2").arg(QLatin1String(what)).arg(++made);
}

// A value as the insert functions take it: text, a double's infinities and
// NaN as PostgreSQL writes them, NULL as null.
QJsonValue jsonValue(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::isnan(number))
            return QStringLiteral("NaN");
        if (std::isinf(number))
            return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

// A batch as one JSON array of objects, one a row, named by the server's columns.
QString rowsAsJson(const QStringList &columns, const record::Batch &batch)
{
    QJsonArray array;
    for (const QVariantList &row : batch.rows) {
        QJsonObject object;
        for (qsizetype column = 0; column < columns.size(); ++column)
            object.insert(columns.at(column), jsonValue(row.at(column)));
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// What the server made of each row of a batch, sorted into the record's final states.
struct Outcomes
{
    QList<qint64> stored;      // stored now or before, or an open test completed
    QList<qint64> conflicts;   // kept aside by the server
    QList<qint64> refused;     // out of bounds, or another computer's id
    QList<qint64> testsMissing; // answers: the tests of those the server lacks
};

Outcomes sortOutcomes(const record::Batch &batch, const QHash<qint64, QString> &byRow)
{
    Outcomes sorted;
    for (qsizetype i = 0; i < batch.ids.size(); ++i) {
        const qint64 id = batch.ids.at(i);
        const QString outcome = byRow.value(id);
        if (outcome == QLatin1String("stored") || outcome == QLatin1String("same")
            || outcome == QLatin1String("updated"))
            sorted.stored << id;
        else if (outcome == QLatin1String("conflict"))
            sorted.conflicts << id;
        else if (outcome == QLatin1String("no-test"))
            sorted.testsMissing << batch.testIds.value(i);
        else if (!outcome.isEmpty())
            sorted.refused << id;
    }
    return sorted;
}

} // namespace

class SendWorker : public QObject
{
public:
    SendWorker(ClassSenderOptions options, std::shared_ptr<SenderStatus> status)
        : m_options(std::move(options)), m_status(std::move(status)),
          m_serverName(uniqueName("server")),
          m_retryDelay(m_options.firstRetry)
    {
    }

    void start()
    {
        // A failed server is tried again when its rest is over, and no sooner.
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        connect(m_retry, &QTimer::timeout, this, [this] { look(true); });
        if (m_options.lookEvery.count() > 0) {
            m_timer = new QTimer(this);
            m_timer->setInterval(m_options.lookEvery);
            connect(m_timer, &QTimer::timeout, this, [this] { look(false); });
            m_timer->start();
        }
        if (m_options.classList.wanted())
            copyClassList();
        look(false);
    }

    // Told once the record's writer has committed the end.
    void testEnded()
    {
        look(true);
    }

    // The program is closing: what the record holds now (the test just
    // ended by closing the window) is sent until the stop's deadline.
    void shutDown()
    {
        look(true);
        if (m_timer)
            m_timer->stop();
        m_retry->stop();
        m_status->markFinished();
        QThread::currentThread()->quit();
    }

private:
    // Sends what the record holds unless a failed server is still resting.
    void look(bool now)
    {
        if (m_status->stopping())
            return;
        const qint64 clock = QDateTime::currentMSecsSinceEpoch();
        if (!now && clock < m_nextTryMs)
            return;
        record::Outbox outbox(m_options.recordPath);
        if (!outbox.hasSendable(abandonedBefore()))
            return;
        const bool allSent = sendAll(outbox);
        m_status->countLook(allSent);
        if (allSent) {
            // Rows the server kept aside or refused are said once, as the
            // look that gave them their final state ends.
            m_status->report(m_notStored.conflicts || m_notStored.refused
                                 ? message::rowsNotStored(m_options.service, m_notStored.conflicts, m_notStored.refused)
                                 : QString());
            m_retryDelay = m_options.firstRetry;
            m_nextTryMs = 0;
            m_retry->stop();
        } else {
            m_nextTryMs = QDateTime::currentMSecsSinceEpoch() + m_retryDelay.count();
            m_retry->start(m_retryDelay);
            m_retryDelay = std::min(m_retryDelay * 2, m_options.lastRetry);
        }
    }

    // The server's class list to the picker's file, when it differs. A
    // server that cannot be asked leaves the file as it is, till the next run.
    void copyClassList()
    {
        if (m_status->stopping())
            return;
        const QString name = uniqueName("class-list");
        ServerConnection server = connectToServer(m_options.service, name, m_options.bounds, asComputer());
        if (!server.ok()) {
            m_status->report(server.error);
            m_status->setClassListCopied(ClassListCopied::Failed);
            return;
        }
        const ServerClassList list = fetchClassList(server.db, &m_status->watchdog(), statementLimit());
        disconnectFromServer(server, name);
        QString problem = list.error;
        ClassListCopied copied = ClassListCopied::Failed;
        if (problem.isEmpty() && list.pupils.empty())
            copied = ClassListCopied::Unchanged; // the school keeps no list there: the file stays the list
        else if (problem.isEmpty())
            copied = keepClassList(list.pupils, m_options.classList, &problem);
        if (copied == ClassListCopied::Failed)
            m_status->report(message::classListNotCopied(m_options.service, problem));
        m_status->setClassListCopied(copied);
    }

    ConnectAs asComputer() const
    {
        ConnectAs computer;
        computer.pinnedServiceFile = m_options.serviceFile;
        computer.watchdog = &m_status->watchdog();
        computer.statementLimit = statementLimit();
        return computer;
    }

    QString abandonedBefore() const
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch()
                              - std::chrono::duration_cast<std::chrono::milliseconds>(m_options.abandonedAfter).count();
        return QDateTime::fromMSecsSinceEpoch(before, Qt::UTC).toString(Qt::ISODateWithMs);
    }

    bool sendAll(record::Outbox &outbox)
    {
        ServerConnection server = connectToServer(m_options.service, m_serverName, m_options.bounds, asComputer());
        if (!server.ok()) {
            m_status->report(server.error);
            return false;
        }
        m_notStored = {};
        bool ok = sendTests(outbox, server);
        // A server emptied since (a new school year) has lost tests whose
        // answers are still to come: those tests go again, once.
        bool resent = false;
        while (ok && !m_status->stopping()) {
            const SubmissionsSent sent = sendSubmissions(outbox, server);
            if (sent == SubmissionsSent::TestsMissing && !resent) {
                resent = true;
                ok = sendTests(outbox, server);
                continue;
            }
            if (sent == SubmissionsSent::TestsMissing)
                m_status->report(message::sendFailed(m_options.service, QStringLiteral("the tests of answers are missing")));
            ok = sent == SubmissionsSent::All;
            break;
        }
        disconnectFromServer(server, m_serverName);
        if (!ok && !outbox.error().isEmpty())
            m_status->report(message::sendFailed(m_options.service, outbox.error()));
        return ok && !m_status->stopping();
    }

    bool sendTests(record::Outbox &outbox, ServerConnection &server)
    {
        while (!m_status->stopping()) {
            const record::Batch batch = outbox.unsentTests(m_options.testsPerBatch, abandonedBefore());
            if (batch.isEmpty())
                return outbox.error().isEmpty();
            Outcomes outcomes;
            if (!insert(server, "add_tests", record::Outbox::testColumns(), batch, outcomes))
                return false;
            if (!outbox.markTestsSent(batch.computerId, outcomes.stored)
                || !outbox.markTestsSent(batch.computerId, outcomes.conflicts, QStringLiteral("conflict"))
                || !outbox.markTestsSent(batch.computerId, outcomes.refused, QStringLiteral("refused")))
                return false;
            noteNotStored(outcomes);
            m_status->addSent(quint64(outcomes.stored.size()), 0);
        }
        return false;
    }

    enum class SubmissionsSent { All, TestsMissing, Failed };

    SubmissionsSent sendSubmissions(record::Outbox &outbox, ServerConnection &server)
    {
        while (!m_status->stopping()) {
            const record::Batch batch = outbox.unsentSubmissions(m_options.submissionsPerBatch);
            if (batch.isEmpty())
                return outbox.error().isEmpty() ? SubmissionsSent::All : SubmissionsSent::Failed;
            Outcomes outcomes;
            if (!insert(server, "add_submissions", record::Outbox::submissionColumns(), batch, outcomes))
                return SubmissionsSent::Failed;
            if (!outbox.markSubmissionsSent(batch.computerId, outcomes.stored)
                || !outbox.markSubmissionsSent(batch.computerId, outcomes.conflicts, QStringLiteral("conflict"))
                || !outbox.markSubmissionsSent(batch.computerId, outcomes.refused, QStringLiteral("refused")))
                return SubmissionsSent::Failed;
            noteNotStored(outcomes);
            m_status->addSent(0, quint64(outcomes.stored.size()));
            if (!outcomes.testsMissing.isEmpty()) {
                outbox.markTestsUnsent(batch.computerId, outcomes.testsMissing);
                return SubmissionsSent::TestsMissing;
            }
        }
        return SubmissionsSent::Failed;
    }

    void noteNotStored(const Outcomes &outcomes)
    {
        m_notStored.conflicts += quint64(outcomes.conflicts.size());
        m_notStored.refused += quint64(outcomes.refused.size());
        m_status->addNotStored(quint64(outcomes.conflicts.size()), quint64(outcomes.refused.size()));
        // Said now: these rows are never offered again, even should the
        // rest of the look fail.
        if (!outcomes.conflicts.isEmpty() || !outcomes.refused.isEmpty())
            m_status->report(message::rowsNotStored(m_options.service, m_notStored.conflicts, m_notStored.refused));
    }

    // The sender's own bound on a statement, shortened to what is left
    // before a stop's deadline.
    std::chrono::milliseconds statementLimit() const
    {
        using namespace std::chrono;
        auto limit = m_options.statementLimit;
        if (m_status->stopRequested())
            limit = std::min(limit, duration_cast<milliseconds>(m_status->stopAt() - steady_clock::now()));
        return std::max(limit, milliseconds(1));
    }

    // One call of an insert function with a whole batch; the server says
    // what it made of each row.
    bool insert(ServerConnection &server, const char *function, const QStringList &columns, const record::Batch &batch,
                Outcomes &outcomes)
    {
        QSqlQuery query(server.db);
        query.setForwardOnly(true);
        bool ok = query.prepare(QStringLiteral("SELECT row_id, outcome FROM quiz.%1(?::uuid, ?::jsonb)")
                                    .arg(QLatin1String(function)));
        query.addBindValue(batch.computerId);
        query.addBindValue(rowsAsJson(columns, batch));
        const std::chrono::milliseconds limit = statementLimit();
        m_status->watchdog().arm(server.db, limit);
        ok = ok && query.exec();
        QHash<qint64, QString> byRow;
        while (ok && query.next())
            byRow.insert(query.value(0).toLongLong(), query.value(1).toString());
        const bool cutOff = m_status->watchdog().disarm();
        if (!ok || cutOff) {
            const QString detail = cutOff ? QStringLiteral("no answer within %1 ms, the statement cancelled")
                                                .arg(limit.count())
                                          : detailOf(query.lastError());
            m_status->report(message::sendFailed(m_options.service, detail));
            return false;
        }
        outcomes = sortOutcomes(batch, byRow);
        return true;
    }

    struct NotStored
    {
        quint64 conflicts = 0;
        quint64 refused = 0;
    };

    ClassSenderOptions m_options;
    std::shared_ptr<SenderStatus> m_status;
    QString m_serverName;
    QTimer *m_timer = nullptr; // only where looking every so often is asked for
    QTimer *m_retry = nullptr;
    std::chrono::milliseconds m_retryDelay;
    qint64 m_nextTryMs = 0;
    NotStored m_notStored;
};

// --- The owner, on the program's thread ------------------------------------------

namespace {

// Threads whose sender was still busy when the program had to go: kept,
// never destroyed while they run; the process leaves without waiting for them.
void leaveBehind(QThread *thread)
{
    static auto *leftBehind = new std::vector<QThread *>;
    leftBehind->push_back(thread);
}

} // namespace

ClassSender::ClassSender(ClassSenderOptions options)
    : m_service(options.service), m_status(std::make_shared<SenderStatus>()), m_thread(new QThread)
{
    if (options.recordPath.isEmpty())
        options.recordPath = record::defaultRecordPath();
    m_worker = new SendWorker(std::move(options), m_status);
    m_worker->moveToThread(m_thread);
    // The worker ends with its thread, on that thread, where its connections live.
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::started, m_worker, [worker = m_worker] { worker->start(); });
    m_thread->setObjectName(QStringLiteral("class sender"));
    m_thread->start(QThread::LowPriority);
}

ClassSender::~ClassSender()
{
    if (!m_finishing)
        finish(std::chrono::seconds(1));
    else if (!m_finished)
        m_finished = m_status->waitFinished(std::chrono::milliseconds(0));
    if (!m_finished) {
        leaveBehind(m_thread);
        return;
    }
    m_thread->wait();
    delete m_thread;
}

void ClassSender::notifyTestEnded()
{
    if (m_finishing)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->testEnded(); }, Qt::QueuedConnection);
}

bool ClassSender::finish(std::chrono::milliseconds bound)
{
    if (!m_finishing) {
        m_finishing = true;
        // The last look ends before the bound, with time left for a
        // statement the server never answers to be cut off, so that the
        // worker has stopped when the bound is over.
        using namespace std::chrono;
        const auto stopAt = steady_clock::now() + bound * 9 / 10 - m_status->watchdog().cancelGrace();
        m_status->requestStop(stopAt);
        m_status->watchdog().shortenTo(stopAt);
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->shutDown(); }, Qt::QueuedConnection);
    }
    m_finished = m_status->waitFinished(bound);
    return m_finished;
}

QString ClassSender::lastError() const
{
    return m_status->lastError();
}

SenderCounts ClassSender::counts() const
{
    return m_status->counts();
}

ClassListCopied ClassSender::classListCopied() const
{
    return m_status->classListCopied();
}

std::unique_ptr<ClassSender> startConfiguredClassSender(const ClassListFiles &classList)
{
    const QString service = record::classServerService();
    if (service.isEmpty() || !record::recordingEnabled())
        return nullptr;
    ClassSenderOptions options;
    options.service = service;
    options.serviceFile = configuredServiceFile();
    options.classList = classList;
    return std::make_unique<ClassSender>(std::move(options));
}

} // namespace server
