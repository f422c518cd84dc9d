// The end signals as the event loop sees them: each one arrives as itself,
// one that comes before anything listens waits for a listener, a burst that
// fills the pipe never blocks the handler, an ignored signal stays ignored,
// and the handlers it replaced come back.

#include "quitsignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

volatile std::sig_atomic_t g_caughtByPrevious = 0;
extern "C" void previousHandler(int signalNumber) { g_caughtByPrevious = signalNumber; }

void (*currentHandler(int signalNumber))(int)
{
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

} // namespace

class QuitSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void eachSignalArrivesAsItself_data();
    void eachSignalArrivesAsItself();
    void aSignalBeforeAnyListenerWaitsForOne();
    void aFullPipeNeverBlocksTheHandler();
    void ignoredStaysIgnoredAndThePreviousHandlersComeBack();
};

void QuitSignalsTest::eachSignalArrivesAsItself_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void QuitSignalsTest::eachSignalArrivesAsItself()
{
    QFETCH(int, signalNumber);
    QuitSignals quit;
    QSignalSpy received(&quit, &QuitSignals::received);
    QCOMPARE(std::raise(signalNumber), 0); // the process would end here without the handler
    QVERIFY(received.wait(5000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
}

// The program makes the object before the board that answers it: the event
// loop runs in between, and the signal must not be lost there.
void QuitSignalsTest::aSignalBeforeAnyListenerWaitsForOne()
{
    QuitSignals quit;
    QCOMPARE(std::raise(SIGTERM), 0);
    QTest::qWait(50);
    QSignalSpy received(&quit, &QuitSignals::received);
    QVERIFY(received.wait(5000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), SIGTERM);
}

// Nothing reads the pipe while the signals come (the loop is busy): more
// bytes than a pipe holds. A blocking write would hang the process here.
void QuitSignalsTest::aFullPipeNeverBlocksTheHandler()
{
    QuitSignals quit;
    QSignalSpy received(&quit, &QuitSignals::received);
    constexpr int kMoreThanAPipeHolds = 70'000;
    for (int i = 0; i < kMoreThanAPipeHolds; ++i)
        std::raise(SIGTERM);
    QVERIFY(received.wait(5000));
    QTRY_VERIFY(received.size() >= 4096);
    QCOMPARE(received.last().at(0).toInt(), SIGTERM);
}

void QuitSignalsTest::ignoredStaysIgnoredAndThePreviousHandlersComeBack()
{
    std::signal(SIGHUP, SIG_IGN); // as nohup starts a program
    std::signal(SIGTERM, previousHandler);
    {
        QuitSignals quit;
        QVERIFY(currentHandler(SIGHUP) == SIG_IGN);
        QVERIFY(currentHandler(SIGTERM) != previousHandler);
        QSignalSpy received(&quit, &QuitSignals::received);
        std::raise(SIGHUP);
        QTest::qWait(50);
        QCOMPARE(received.size(), 0);
    }
    QVERIFY(currentHandler(SIGHUP) == SIG_IGN);
    QVERIFY(currentHandler(SIGTERM) == previousHandler);
    g_caughtByPrevious = 0;
    std::raise(SIGTERM);
    QCOMPARE(int(g_caughtByPrevious), SIGTERM);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "tst_quit_signals.moc"
