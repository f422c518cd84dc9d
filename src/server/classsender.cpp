#include "classsender.h"

#include "outbox.h"
#include "recordfile.h"
#include "systemsettings.h"

#include <QDateTime>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <atomic>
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

    void requestStop() { m_stopping.store(true, std::memory_order_release); }
    bool stopping() const { return m_stopping.load(std::memory_order_acquire); }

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

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedChanged;
    QString m_error;
    SenderCounts m_counts;
    bool m_finished = false;
    std::atomic<bool> m_stopping {false};
};

// --- The worker, on its own thread ------------------------------------------------

namespace {

QString uniqueName(const char *what)
{
    static std::atomic<int> made {0};
    return QStringLiteral("quiz-class-sender-%1-%2").arg(QLatin1String(what)).arg(++made);
}

constexpr auto foreignKeyViolation = "23503";

// One INSERT of many rows; a row the server has already is passed over. No
// conflict target and no RETURNING: either would need the right to read.
QString insertStatement(const QString &table, const QStringList &columns, qsizetype rows)
{
    const QString row = QLatin1Char('(') + QStringList(columns.size() + 1, QStringLiteral("?")).join(QLatin1Char(','))
                        + QLatin1Char(')');
    return QStringLiteral("INSERT INTO quiz.%1 (computer_uuid, %2) VALUES ").arg(table, columns.join(QStringLiteral(", ")))
           + QStringList(rows, row).join(QLatin1Char(',')) + QStringLiteral(" ON CONFLICT DO NOTHING");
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
        look(false);
    }

    // Told once the record's writer has committed the end.
    void testEnded()
    {
        look(true);
    }

    void shutDown()
    {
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
            m_status->report({});
            m_retryDelay = m_options.firstRetry;
            m_nextTryMs = 0;
            m_retry->stop();
        } else {
            m_nextTryMs = QDateTime::currentMSecsSinceEpoch() + m_retryDelay.count();
            m_retry->start(m_retryDelay);
            m_retryDelay = std::min(m_retryDelay * 2, m_options.lastRetry);
        }
    }

    QString abandonedBefore() const
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch()
                              - std::chrono::duration_cast<std::chrono::milliseconds>(m_options.abandonedAfter).count();
        return QDateTime::fromMSecsSinceEpoch(before, Qt::UTC).toString(Qt::ISODateWithMs);
    }

    bool sendAll(record::Outbox &outbox)
    {
        ServerConnection server = connectToServer(m_options.service, m_serverName, m_options.bounds);
        if (!server.ok()) {
            m_status->report(server.error);
            return false;
        }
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
                m_status->report(message::sendFailed(m_options.service, m_lastInsertError));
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
            if (!insert(server, QStringLiteral("tests"), record::Outbox::testColumns(), batch))
                return false;
            if (!outbox.markTestsSent(batch))
                return false;
            m_status->addSent(quint64(batch.ids.size()), 0);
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
            if (!insert(server, QStringLiteral("submissions"), record::Outbox::submissionColumns(), batch)) {
                if (m_lastSqlState != QLatin1String(foreignKeyViolation))
                    return SubmissionsSent::Failed;
                outbox.markTestsUnsent(batch.computerId, batch.testIds);
                return SubmissionsSent::TestsMissing;
            }
            if (!outbox.markSubmissionsSent(batch))
                return SubmissionsSent::Failed;
            m_status->addSent(0, quint64(batch.ids.size()));
        }
        return SubmissionsSent::Failed;
    }

    bool insert(ServerConnection &server, const QString &table, const QStringList &columns, const record::Batch &batch)
    {
        QSqlQuery query(server.db);
        bool ok = query.prepare(insertStatement(table, columns, batch.rows.size()));
        for (const QVariantList &row : batch.rows) {
            query.addBindValue(batch.computerId);
            for (const QVariant &value : row)
                query.addBindValue(value);
        }
        ok = ok && query.exec();
        m_lastSqlState = ok ? QString() : query.lastError().nativeErrorCode();
        m_lastInsertError = ok ? QString() : detailOf(query.lastError());
        // Answers whose tests the server lacks are not a problem yet: the
        // tests go again first.
        if (!ok && m_lastSqlState != QLatin1String(foreignKeyViolation))
            m_status->report(message::sendFailed(m_options.service, m_lastInsertError));
        return ok;
    }

    ClassSenderOptions m_options;
    std::shared_ptr<SenderStatus> m_status;
    QString m_serverName;
    QTimer *m_timer = nullptr; // only where looking every so often is asked for
    QTimer *m_retry = nullptr;
    std::chrono::milliseconds m_retryDelay;
    qint64 m_nextTryMs = 0;
    QString m_lastSqlState;
    QString m_lastInsertError;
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
        m_status->requestStop();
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

std::unique_ptr<ClassSender> startConfiguredClassSender()
{
    const QString service = configuredService();
    if (service.isEmpty() || !record::recordingEnabled())
        return nullptr;
    ClassSenderOptions options;
    options.service = service;
    return std::make_unique<ClassSender>(std::move(options));
}

} // namespace server
