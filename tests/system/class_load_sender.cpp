// One lab computer of the class server's load test: sends one record to the
// class server with the program's own sender, as the program does after a
// test, and ends once the server has every row of it.
//
//   class_load_sender RECORD SERVICE TESTS SUBMISSIONS
//
// Exit status 0 when everything was sent, 1 (with the sender's last error on
// stderr) when not within two minutes. Prints how long it took in ms.

#include "classsender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: class_load_sender RECORD SERVICE TESTS SUBMISSIONS\n", stderr);
        return 2;
    }
    const quint64 tests = arguments.at(3).toULongLong();
    const quint64 submissions = arguments.at(4).toULongLong();
    QElapsedTimer clock;
    clock.start();
    server::ClassSenderOptions options;
    options.recordPath = arguments.at(1);
    options.service = arguments.at(2);
    options.lookEvery = std::chrono::milliseconds(100);
    options.firstRetry = std::chrono::milliseconds(200);
    options.lastRetry = std::chrono::milliseconds(1000);
    server::ClassSender sender(options);
    bool done = false;
    while (!done && clock.elapsed() < 120000) {
        QThread::msleep(20);
        const server::SenderCounts counts = sender.counts();
        done = counts.testsSent == tests && counts.submissionsSent == submissions;
    }
    const qint64 elapsed = clock.elapsed();
    sender.finish(std::chrono::seconds(1));
    if (!done) {
        std::fprintf(stderr, "not everything was sent: %s\n", qPrintable(sender.lastError()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}
