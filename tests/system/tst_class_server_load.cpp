// A lab at once: 30 computers, each with 50 tests of 50 answers in its
// record, all sending to one class server at the same moment, each through
// the program's own sender in a process of its own, each signing in over
// TLS with its own certificate made by quiz-lab-setup. Every row arrives once;
// the time it took is printed, never judged.

#include "classserverfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

using namespace classserver;
using recordfixtures::RawConnection;

namespace {

// These three numbers give every expected count below: 30 × 50 = 1500 tests and 30 × 50 × 50 =
// 75000 answers on the server.
constexpr int computers = 30;
constexpr int testsEach = 50;
constexpr int answersEach = 50;

QString computerId(int n)
{
    // The number fills the last group, padded to 12 decimal digits, so n = 7 ends in 000000000007.
    // Id 0 marks the played record and ids 1 to 30 mark the copies, so all 31 are distinct.
    return QStringLiteral("c0ffee00-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace

class TestClassServerLoad : public QObject
{
    Q_OBJECT

private slots:
    void thirtyComputersAtOnce();
};

void TestClassServerLoad::thirtyComputersAtOnce()
{
    // Every libpq setting from the caller's environment is cleared, so connections take their
    // settings only from the service file written below.
    for (const char *name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE", "PGPASSWORD"})
        qunsetenv(name);
    QTemporaryDir files;
    // libpq looks for pg_service.conf in PGSYSCONFDIR; the file written at the end of the setup
    // lands here, and the senders inherit this environment.
    qputenv("PGSYSCONFDIR", QFile::encodeName(files.path()));
    QFile noServices(files.filePath(QStringLiteral("own-services.conf")));
    QVERIFY(noServices.open(QIODevice::WriteOnly));
    noServices.close();
    // An empty per-user service file and a password file that does not exist leave nothing that
    // could add to or override the services written here.
    qputenv("PGSERVICEFILE", QFile::encodeName(noServices.fileName()));
    qputenv("PGPASSFILE", QFile::encodeName(files.filePath(QStringLiteral("none"))));

    Cluster cluster;
    QVERIFY(cluster.start());
    QVERIFY(cluster.turnTlsOn());
    QString output;
    QVERIFY2(cluster.makeClassDatabase(QStringLiteral("lab"), &output), qPrintable(output));
    // Only the making of certificates and roles is timed here; it is printed for information and
    // never checked.
    QElapsedTimer made;
    made.start();
    QList<Service> services;
    for (int n = 1; n <= computers; ++n) {
        const QString name = QStringLiteral("lab-pc-%1").arg(n);
        QVERIFY(cluster.addComputer(name));
        // Each computer gets a service entry for the lab database, named as the computer is,
        // lab-pc-1 to lab-pc-30; a sender picks its entry by that name.
        services << computerService(cluster, name, QStringLiteral("lab"), name);
    }
    qInfo("certificates and roles of %d computers made in %lld ms", computers, static_cast<long long>(made.elapsed()));
    QVERIFY(writeServiceFile(files.filePath(QStringLiteral("pg_service.conf")), services));

    // One record played through the record's own writer, then one copy a
    // computer, each with its own computer id, pupil and host.
    QElapsedTimer clock;
    clock.start();
    const QString played = files.filePath(QStringLiteral("played.sqlite"));
    // One record is made through the program's own writer and then copied 30 times, which is
    // quicker than playing 30 records.
    QVERIFY(playTests(played, computerId(0), {QStringLiteral("pupil"), QString(), QStringLiteral("lab-pc")},
                      testsEach, answersEach));
    QStringList records;
    for (int n = 1; n <= computers; ++n) {
        const QString path = files.filePath(QStringLiteral("record-%1.sqlite").arg(n));
        QVERIFY(QFile::copy(played, path));
        RawConnection raw(path);
        // Giving each copy its own computer id, login and host makes the server see 30 separate
        // computers instead of one record sent 30 times.
        QVERIFY(raw.exec(QStringLiteral("UPDATE computer SET uuid = ?"), {computerId(n)}));
        QVERIFY(raw.exec(QStringLiteral("UPDATE tests SET login = ?, host = ?"),
                         {QStringLiteral("pupil%1").arg(n), QStringLiteral("lab-pc-%1").arg(n)}));
        records << path;
    }
    qInfo("records made: %d x %d tests of %d answers in %lld ms", computers, testsEach, answersEach,
          static_cast<long long>(clock.elapsed()));

    clock.restart();
    // All 30 processes are started before any of them is waited on, so they all send at once. The
    // unique_ptrs keep each QProcess alive until its exit has been read.
    std::vector<std::unique_ptr<QProcess>> senders;
    for (qsizetype n = 0; n < records.size(); ++n) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(QUIZ_CLASS_LOAD_SENDER),
                       {records.at(n), QStringLiteral("lab-pc-%1").arg(n + 1), QString::number(testsEach),
                        QString::number(testsEach * answersEach)});
        senders.push_back(std::move(process));
    }
    QStringList slowest;
    qint64 longest = 0;
    for (const auto &process : senders) {
        // The senders are waited on in order, each for up to 180 s; as all of them are already
        // running, the waits overlap.
        QVERIFY(process->waitForFinished(180000));
        QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                 process->readAllStandardError().constData());
        // Each sender prints its own time in ms; the largest is kept. Output that is not a number
        // parses as 0.
        longest = std::max(longest, process->readAllStandardOutput().trimmed().toLongLong());
    }
    const qint64 all = clock.elapsed();

    const QSqlDatabase db = cluster.adminConnection(QStringLiteral("lab"), QStringLiteral("admin"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM quiz.tests")).toInt(), computers * testsEach);
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM quiz.submissions")).toInt(),
             computers * testsEach * answersEach);
    // The number of distinct (computer, local id) pairs equals the row count, so no answer was
    // stored twice.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(DISTINCT (computer_uuid, local_id)) FROM quiz.submissions"))
                 .toInt(),
             computers * testsEach * answersEach);
    // Grouping by computer must give the single count 2500, so every computer delivered all of its
    // answers.
    QCOMPARE(rows(db, QStringLiteral("SELECT DISTINCT count(*) FROM quiz.submissions GROUP BY computer_uuid")),
             QStringList {QString::number(testsEach * answersEach)});
    // Each computer's rows stamped with its own certificate's role.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(DISTINCT (computer_uuid, sent_by)) FROM quiz.submissions"
                                       " WHERE certified")).toInt(),
             computers);
    // lag compares each row with the one the server stored just before it for the same computer. A
    // count of 0 means each computer's answers arrived in rising local order.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM (SELECT local_id, lag(local_id) OVER"
                                       " (PARTITION BY computer_uuid ORDER BY id) AS before"
                                       " FROM quiz.submissions) AS r WHERE before > local_id"))
                 .toInt(),
             0);
    qInfo("%d computers sent %d tests and %d answers at once: all in %lld ms (slowest sender %lld ms)", computers,
          computers * testsEach, computers * testsEach * answersEach, static_cast<long long>(all),
          static_cast<long long>(longest));
    // Closes the connection registered as "admin" while the cluster is still up.
    QSqlDatabase::database(QStringLiteral("admin")).close();
}

QTEST_GUILESS_MAIN(TestClassServerLoad)
#include "tst_class_server_load.moc"
