#pragma once

// SIGTERM, SIGHUP and SIGINT (a shutdown, a logout, a closed terminal,
// Ctrl+C) turned into a Qt signal on the thread that made this object, so
// that the program ends its own orderly way rather than being cut off. The
// handler only writes the signal's number to a pipe; the event loop reads it
// and emits `received`. Signals that come before anything is connected to
// `received` wait in the pipe until something is, so the object can be made
// before those who answer a signal exist. A signal ignored when the object is
// made (nohup) stays ignored. One such object at a time; the handlers it
// replaced come back when it goes.

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

class QuitSignals final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

signals:
    // Once for every signal that arrived, in order.
    void received(int signalNumber);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void readPipe();

    int m_readEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};
