#pragma once

// The class sender: copies what the progress record holds and the class
// server does not yet, on a thread of its own. The record stays the first
// place every test is written; the server gets a copy when it can.
//
// It looks at the record as it starts (what was not sent last time) and at
// once when told that a test has ended; it connects only when there is
// something to send. It does not look in between, so an idle quiz stays
// idle, unless asked to (lookEvery, for a record that other programs fill). Each
// look sends the ended tests, then their answers, oldest first, in batches,
// through the server's insert functions, and gives each row its final state
// in the record once the server has answered for it: sent, or (said once on
// stderr and in lastError()) kept aside as a conflict or refused; such rows
// are never offered again. A server
// that fails is tried again later, each time a little later, and at once
// after the next test ends.
//
// Where pupils share the account, the sender first copies the server's class
// list to the file "Who is playing?" reads at the next start (see
// classlistcopy.h), once per run: the picker on screen meanwhile has
// already read its file.
//
// Nothing here ever waits on the calling thread: the calls only post work to
// the sender's thread. finish() waits at most its bound; a sender stuck on a
// silent server is then left behind, never destroyed while it runs, and what
// it had not sent goes the next time the program runs.

#include "classlistcopy.h"
#include "serverconnection.h"

#include <QString>

#include <chrono>
#include <memory>

class QThread;

namespace server {

class SendWorker;
class SenderStatus;

struct ClassSenderOptions
{
    QString service;                        // the pg_service.conf service of the class server
    QString serviceFile;                    // the only file it is read from (see ConnectAs); empty: libpq's usual order
    QString recordPath;                     // empty: record::defaultRecordPath()
    ConnectionBounds bounds;
    std::chrono::milliseconds lookEvery {0};        // how often the record is looked at besides; 0: never
    std::chrono::milliseconds firstRetry {15000};   // after a failure; doubles each time
    std::chrono::milliseconds lastRetry {300000};   // up to this
    std::chrono::hours abandonedAfter {24};         // a test still open after this is sent as it stands
    // The sender's own bound on one statement, whatever the server does
    // (a little over the server's statement_timeout, which a frozen server
    // never applies): past it the statement is cancelled and the send fails.
    std::chrono::milliseconds statementLimit {35000};
    int testsPerBatch = 200;
    int submissionsPerBatch = 500;
    // Where pupils share the account: the server's class list is copied
    // once, as the sender starts, before its first look.
    ClassListFiles classList;
};

// What the sender has done, for the program and its tests.
struct SenderCounts
{
    quint64 testsSent = 0;          // rows the server took (or had) and the record marked, this run
    quint64 submissionsSent = 0;
    quint64 sends = 0;              // looks that found rows and sent them all
    quint64 failures = 0;           // looks that found rows and could not send them all
    quint64 conflicts = 0;          // rows whose key the server holds with other content: kept aside there
    quint64 refused = 0;            // rows the server refused (out of bounds, another computer's id)
};

class ClassSender
{
public:
    // Starts the sender's thread; its first look is at once.
    explicit ClassSender(ClassSenderOptions options);
    // Without a finish() first, gives the sender one second.
    ~ClassSender();

    ClassSender(const ClassSender &) = delete;
    ClassSender &operator=(const ClassSender &) = delete;

    // A test's end has just been committed to the record: look now, trying
    // a failing server again at once.
    // Returns at once; called on the thread that made the sender.
    void notifyTestEnded();

    // Stops the sender, after a last look at the record that sends what it
    // holds (the test the closing window has just ended) for as long as the
    // bound allows: past it no statement is begun, and one running is
    // cancelled. Waits at most `bound` and says whether the sender has stopped.
    bool finish(std::chrono::milliseconds bound);

    // What last went wrong with the class server, one Arabic sentence (also
    // written to stderr when it first happens); empty after a look that
    // sent everything it found. Safe from any thread.
    QString lastError() const;

    SenderCounts counts() const;

    // What became of the copy of the server's class list (NotYet until it
    // is done, or where none was asked for). Safe from any thread.
    ClassListCopied classListCopied() const;

    QString service() const { return m_service; }

private:
    QString m_service;
    std::shared_ptr<SenderStatus> m_status;
    QThread *m_thread = nullptr;
    SendWorker *m_worker = nullptr;
    bool m_finishing = false;
    bool m_finished = false;
};

// The sender the program runs: started when the system-wide settings name a
// class server (and the record is kept), otherwise none. Given `classList`,
// it copies the server's class list there too.
std::unique_ptr<ClassSender> startConfiguredClassSender(const ClassListFiles &classList = {});

} // namespace server
