#pragma once

// The progress record's worker: it lives on a thread of its own, opens the
// record at the first event it gets, and commits every event as it comes.
// Only ProgressRecord uses it.

#include "answerdiagnosis.h"
#include "connection.h"
#include "identity.h"
#include "recordfile.h"
#include "testrecorder.h"

#include <QObject>
#include <QVariantList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include <sys/types.h>

class QTimer;

namespace review {
class Clock;
struct Item;
} // namespace review

namespace record {

// How the writer opens the record; all but the path are for tests.
struct WriterSettings
{
    QString path;
    std::optional<QString> computerId;   // the computer table's id instead of a made one
    std::optional<Identity> identity;    // instead of the account's
    std::optional<qint64> maxPageCount;  // a disk that fills up
};

// What the UI thread may read while the worker writes. Each problem is said
// once on standard error, in English, for whoever keeps the desktop's log;
// lastError() keeps the Arabic sentence for the windows.
class WriterStatus
{
public:
    struct Aside
    {
        QString to;   // where an unusable file was moved, if it was
    };
    void report(const RecordError &error, const Aside &aside = {});
    // A line on standard error, said as it is.
    static void warn(const QString &english);
    Problem lastProblem() const;
    QString lastError() const;

    void countCommittedSubmission() { m_committed.fetch_add(1, std::memory_order_release); }
    quint64 committedSubmissions() const { return m_committed.load(std::memory_order_acquire); }

    // Called on the writer's thread after each test's end is committed; the
    // listener is set and cleared by the owner, never called after clearing.
    void setTestEndListener(std::function<void()> listener);
    void announceTestEnd();

    void markFinished();
    bool isFinished() const;
    bool waitFinished(std::chrono::milliseconds bound) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedChanged;
    Problem m_problem = Problem::None;
    QString m_message;
    std::set<std::pair<Problem, QString>> m_told;
    std::function<void()> m_testEndListener;
    bool m_finished = false;
    std::atomic<quint64> m_committed {0};
};

// Opened for writing: checked, moved aside when corrupt or foreign, brought
// up to this program's schema, journaled as its file system allows.
// `connection` is open on the record when problem is None, closed otherwise.
struct WritableRecord
{
    Problem problem = Problem::None;
    QString detail;         // what SQLite or the file system said
    QString movedAsideTo;   // where a corrupt or foreign file was put
    Problem movedBecause = Problem::None;
    int stoppedTestsClosed = 0;   // tests of copies gone, closed as the record was opened
    FillResult diagnosesFilled;   // answers of before the record kept diagnoses, filled in
};
WritableRecord openForWriting(const WriterSettings &settings, Connection &connection);

// A record's events, each stamped (UTC, milliseconds since the epoch) as the
// board handed it over. Events are kept, in order, until they are written:
// a record locked, full or unopenable for a while loses nothing that can be
// written once it is usable again (at the next event, a retry a moment
// later, or the shutdown).
class RecordWriter : public QObject
{
public:
    RecordWriter(WriterSettings settings, std::shared_ptr<WriterStatus> status);
    ~RecordWriter() override;

    void testStarted(qint64 stampMs, const TestStarted &event);
    void answerJudged(qint64 stampMs, const AnswerJudged &event);
    void testEnded(qint64 stampMs, const TestEnded &event);
    // The pupil's due review items, read on the writer's own connection, so
    // that the record is opened and checked once for reading and writing;
    // none while there is no record (none is made for it) or it cannot be used.
    std::vector<review::Item> dueItems(const QString &pupil, const review::Clock &clock, double secondsPerDigit);
    void digitEntered(qint64 stampMs, const DigitEntered &event);
    // The last call: one more try at what is kept, then checkpoints the log,
    // closes the record, ends the thread.
    void shutDown();

    // At most this many events wait for the record; a whole day of answers
    // is far fewer.
    static constexpr std::size_t kMostKept = 20000;
    static constexpr std::chrono::milliseconds kRetryAfter {2000};

private:
    struct Stamped
    {
        qint64 stampMs = 0;
        std::variant<TestStarted, AnswerJudged, TestEnded, DigitEntered> event;
    };
    // The test answers go to: its start, and its row once written.
    struct OpenTest
    {
        qint64 stampMs = 0;
        TestStarted started;
        std::optional<qint64> id;
    };
    // When each box of the question on the board was last written.
    struct DigitMoments
    {
        int questionNumber = 0;
        std::vector<std::optional<qint64>> byPlace;
    };

    void keep(Stamped event);
    void keepWithinBound();
    bool flush();
    void retryLater();
    bool write(const Stamped &stamped);
    bool write(qint64 stampMs, const TestStarted &event);
    bool write(qint64 stampMs, const AnswerJudged &event);
    bool write(qint64 stampMs, const TestEnded &event);
    bool write(qint64 stampMs, const DigitEntered &event);
    bool insertAnswer(qint64 stampMs, const AnswerJudged &event);
    bool insertCurrentTest();
    bool runOnCurrentTest(QSqlQuery &query, QVariantList values);
    bool run(QSqlQuery &query, const QVariantList &values);
    bool ensureOpen();
    void close();
    void reportError(const QSqlError &error);
    void tellWhatIsLost();

    WriterSettings m_settings;
    std::shared_ptr<WriterStatus> m_status;
    std::optional<Connection> m_connection;   // made on the writer's thread, where it is used
    std::optional<std::pair<dev_t, ino_t>> m_openedFile;
    std::optional<QSqlQuery> m_insertTest, m_insertSubmission, m_endTest, m_lastRowId;
    std::optional<DiagnosisStore> m_diagnosisStore;
    DigitMoments m_digits;
    std::optional<Identity> m_identity;
    std::deque<Stamped> m_pending;
    std::optional<OpenTest> m_current;
    quint64 m_lost = 0;
    QTimer *m_retry = nullptr;
};

} // namespace record
