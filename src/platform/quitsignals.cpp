#include "quitsignals.h"

#include <QMetaMethod>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end, as the handler sees it; -1 when no object listens.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// Runs on whichever thread the signal lands on, between any two instructions:
// a non-blocking write, and nothing else. A pipe already full still holds a
// byte that wakes the reader, so a lost byte loses no end.
extern "C" void writeSignalToPipe(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("column-arithmetic-quiz: no pipe for the end signals");
        return; // the signals keep their default: the program ends without its orderly end
    }
    m_readEnd = ends[0];
    int expected = -1;
    if (!g_writeEnd.compare_exchange_strong(expected, ends[1]))
        qFatal("QuitSignals: one at a time");

    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false); // until something listens (connectNotify)
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the other threads' system calls go on undisturbed
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], nullptr, &m_previous[i]);
        // An ignored signal stays ignored: started with nohup, or in the
        // background of a script, the program is meant to outlive it.
        if (m_previous[i].sa_handler != SIG_IGN)
            sigaction(kSignals[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    if (m_readEnd < 0)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &m_previous[i], nullptr);
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    ::close(m_readEnd);
}

void QuitSignals::connectNotify(const QMetaMethod &signal)
{
    if (m_notifier && signal == QMetaMethod::fromSignal(&QuitSignals::received))
        m_notifier->setEnabled(true);
}

void QuitSignals::readPipe()
{
    unsigned char bytes[64];
    ssize_t count;
    while ((count = ::read(m_readEnd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
    }
}
