/*
 * Hands each test event to a RecordWriter living on a low-priority thread of its own: each public
 * call stamps the time on the caller's thread and queues a call on the writer, so the writer takes
 * events in the order they were made. The shared WriterStatus carries errors, the committed count
 * and the finished state back; its test-end listener is turned into the queued testEndKept signal.
 * finish() or the destructor queues shutDown once, and every event after that is dropped.
 */
#include "progressrecord.h"

#include "recordwriter.h"
#include "schedule.h"

#include <QDateTime>
#include <QDir>
#include <QMetaObject>
#include <QThread>

#include <vector>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Threads whose writer was still busy when the program had to go: kept,
// never destroyed while they run; the process leaves without waiting for them.
void leaveBehind(QThread *thread)
{
    // Kept on the heap and never freed, so the threads stay reachable and are never destroyed,
    // even during static destruction.
    static auto *leftBehind = new std::vector<QThread *>;
    leftBehind->push_back(thread);
}

} // namespace

ProgressRecord::ProgressRecord(ProgressRecordOptions options)
    : m_path(options.path.isEmpty() ? record::defaultRecordPath() : options.path),
      m_status(std::make_shared<record::WriterStatus>()),
      m_thread(new QThread)
{
    record::WriterSettings settings {m_path, std::move(options.computerId), std::move(options.identity),
                                     options.maxPageCount};
    m_writer = new record::RecordWriter(std::move(settings), m_status);
    m_writer->moveToThread(m_thread);
    // The writer ends with its thread, on that thread, where its connection lives.
    QObject::connect(m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    // The listener runs on the writer's thread; queuing onto this object's thread emits the signal
    // there.
    m_status->setTestEndListener([this] {
        QMetaObject::invokeMethod(this, [this] { emit testEndKept(); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("progress record"));
    m_thread->start(QThread::LowPriority);
}

ProgressRecord::~ProgressRecord()
{
    // A writer left behind must not reach for this object once it is gone.
    m_status->setTestEndListener({});
    if (!m_finishing) {
        m_finishing = true;
        post([writer = m_writer] { writer->shutDown(); });
    }
    // After a timed-out finish with the writer still busy, the thread is left running rather than
    // waited on, and neither it nor the writer is deleted; otherwise wait() blocks until the
    // thread's run ends.
    if (m_finishTimedOut && !m_status->isFinished()) {
        leaveBehind(m_thread);
        return;
    }
    m_thread->wait();
    delete m_thread;
}

template<typename Call>
void ProgressRecord::post(Call &&call)
{
    QMetaObject::invokeMethod(m_writer, std::forward<Call>(call), Qt::QueuedConnection);
}

void ProgressRecord::testStarted(const TestStarted &event)
{
    if (m_finishing)
        return;
    // The stamp is taken here, so it is the moment of the event and not when the writer reaches
    // it.
    post([writer = m_writer, stamp = nowMs(), event] { writer->testStarted(stamp, event); });
}

void ProgressRecord::answerJudged(const AnswerJudged &event)
{
    if (m_finishing)
        return;
    post([writer = m_writer, stamp = nowMs(), event] { writer->answerJudged(stamp, event); });
}

void ProgressRecord::testEnded(const TestEnded &event)
{
    if (m_finishing)
        return;
    post([writer = m_writer, stamp = nowMs(), event] { writer->testEnded(stamp, event); });
}

void ProgressRecord::prepareDueItems(const QString &pupil, double secondsPerDigit, DueItemsReady ready)
{
    if (m_finishing)
        return;
    // In turn with the writer's events, on its thread and its connection.
    post([this, writer = m_writer, pupil, secondsPerDigit, ready = std::move(ready)] {
        const review::LocalClock clock;
        std::vector<review::Item> due = writer->dueItems(pupil, clock, secondsPerDigit);
        QMetaObject::invokeMethod(this, [ready, due = std::move(due)] { ready(due); }, Qt::QueuedConnection);
    });
}

void ProgressRecord::digitEntered(const DigitEntered &event)
{
    if (m_finishing)
        return;
    post([writer = m_writer, stamp = nowMs(), event] { writer->digitEntered(stamp, event); });
}

bool ProgressRecord::finish(std::chrono::milliseconds bound)
{
    if (!m_finishing) {
        m_finishing = true;
        post([writer = m_writer] { writer->shutDown(); });
    }
    // A second finish that also times out prints no second warning, because m_finishTimedOut is
    // already set.
    const bool done = m_status->waitFinished(bound);
    if (!done && !m_finishTimedOut) {
        record::WriterStatus::warn(
            QStringLiteral("The progress record %1 was still being written when the program had to end: what it had"
                           " not yet written is not kept.").arg(QDir::toNativeSeparators(m_path)));
    }
    // Remembered for the destructor, which then leaves the thread behind instead of waiting.
    m_finishTimedOut = !done;
    return done;
}

QString ProgressRecord::lastError() const
{
    return m_status->lastError();
}

record::Problem ProgressRecord::lastProblem() const
{
    return m_status->lastProblem();
}

quint64 ProgressRecord::committedSubmissions() const
{
    return m_status->committedSubmissions();
}
