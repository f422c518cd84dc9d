#pragma once

// The progress record as the board sees it: a TestRecorder whose calls only
// stamp the moment and hand the event to a writer on a thread of its own.
// The record file is opened at the first event, on that thread; the board
// never waits for it and never hears of its troubles: each is said once on
// standard error, and lastError() keeps it for whoever wants to show it.

#include "identity.h"
#include "recordfile.h"
#include "testrecorder.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace review {
struct Item;
} // namespace review

class QThread;

namespace record {
class RecordWriter;
class WriterStatus;
} // namespace record

struct ProgressRecordOptions
{
    QString path;                               // empty: record::defaultRecordPath()
    std::optional<QString> computerId;          // tests: instead of the id made once per record
    std::optional<record::Identity> identity;   // tests: instead of the account's login, name and host
    std::optional<qint64> maxPageCount;         // tests: a disk that fills up at this many pages
};

class ProgressRecord final : public QObject, public TestRecorder
{
    Q_OBJECT

public:
    explicit ProgressRecord(ProgressRecordOptions options = {});
    ~ProgressRecord() override;

    ProgressRecord(const ProgressRecord &) = delete;
    ProgressRecord &operator=(const ProgressRecord &) = delete;

    void testStarted(const TestStarted &event) override;
    void answerJudged(const AnswerJudged &event) override;
    void testEnded(const TestEnded &event) override;
    void digitEntered(const DigitEntered &event) override;

    // The pupil's due review items, worked out on the record's thread from
    // the answers it holds (none when there is no record yet); `ready` is
    // called with them on this object's thread. The board draws at random
    // until they come.
    using DueItemsReady = std::function<void(const std::vector<review::Item> &)>;
    void prepareDueItems(const QString &pupil, double secondsPerDigit, DueItemsReady ready);

    // Called once as the program ends: waits at most `bound` for every event
    // to be committed and the log checkpointed, and says whether that was
    // done. Events after it are dropped. When the bound passes, the writer's
    // thread is left running (never destroyed while it runs).
    bool finish(std::chrono::milliseconds bound);

    // What last went wrong, as one Arabic sentence naming the file; empty
    // while nothing has. Safe from any thread.
    QString lastError() const;
    record::Problem lastProblem() const;

    // How many judged answers are on disk, committed, so far.
    quint64 committedSubmissions() const;

    QString path() const { return m_path; }

signals:
    // A test's end is committed to the record: whoever copies the record
    // elsewhere finds it there now. Emitted on the thread that made the record.
    void testEndKept();

private:
    template<typename Call>
    void post(Call &&call);

    QString m_path;
    std::shared_ptr<record::WriterStatus> m_status;
    QThread *m_thread = nullptr;
    record::RecordWriter *m_writer = nullptr;
    bool m_finishing = false;
    bool m_finishTimedOut = false;
};
