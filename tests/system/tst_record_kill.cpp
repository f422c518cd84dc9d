// A writer of the progress record killed with SIGKILL at random moments,
// over and over on one record: each time the record must pass SQLite's
// integrity check, still be taken for a sound record, and hold every answer
// the writer had reported committed.

#include "recordfile.h"
#include "recordfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace recordfixtures;

namespace {

// The number in the last whole "committed N" line of the writer's output.
quint64 lastReported(const QByteArray &output)
{
    const qsizetype end = output.lastIndexOf('\n');
    if (end < 0)
        return 0;
    const qsizetype start = output.lastIndexOf('\n', end - 1) + 1;
    const QByteArray line = output.mid(start, end - start);
    return line.startsWith("committed ") ? line.mid(10).toULongLong() : 0;
}

} // namespace

class TestRecordKill : public QObject
{
    Q_OBJECT

private slots:
    void killedAtRandomMoments();
};

void TestRecordKill::killedAtRandomMoments()
{
    constexpr int rounds = 30;
    constexpr int timeBoundMs = 120000;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QElapsedTimer clock;
    clock.start();
    quint64 reportedInAll = 0;
    int round = 1;
    for (; round <= rounds && clock.elapsed() < timeBoundMs; ++round) {
        const QString login = QStringLiteral("writer-%1").arg(round);
        QProcess writer;
        writer.setProgram(QStringLiteral(QUIZ_RECORD_WRITER));
        writer.setArguments({path, login});
        writer.start();
        QVERIFY(writer.waitForStarted());
        // Early rounds catch it making the record; the rest in mid-stream.
        QTest::qWait(random.bounded(round <= 5 ? 60 : 400));
        writer.kill();
        QVERIFY(writer.waitForFinished());
        // Still writing when killed: a writer that met a problem has left on its own.
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit, writer.readAllStandardError().constData());
        const quint64 reported = lastReported(writer.readAllStandardOutput());
        reportedInAll += reported;

        record::Opened opened = record::openForReading(path, QStringLiteral("check"));
        if (opened.problem == record::Problem::Missing) {
            QCOMPARE(reported, 0u);   // killed before its first test was written
        } else {
            QVERIFY2(opened.problem == record::Problem::None,
                     qPrintable(record::describeProblem(opened.problem, path, opened.detail)));
            opened.db.close();
        }
        opened.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        if (!QFileInfo::exists(path))
            continue;
        RawConnection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const quint64 kept = raw.scalar(QStringLiteral("SELECT count(*) FROM submissions s JOIN tests t"
                                                       " ON t.id = s.test_id WHERE t.login = ?"),
                                        {login}).toULongLong();
        QVERIFY2(kept >= reported, qPrintable(QStringLiteral("round %1: %2 answers kept, %3 reported committed")
                                                   .arg(round).arg(kept).arg(reported)));
        // Nothing was ever taken for damaged and moved aside.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("record.sqlite.*")}, QDir::Files), QStringList());
    }
    qInfo("%d rounds in %lld ms, %llu answers reported committed", round - 1, clock.elapsed(),
          static_cast<unsigned long long>(reportedInAll));
    QVERIFY(round > 10);
    QVERIFY(reportedInAll > 0);
}

QTEST_GUILESS_MAIN(TestRecordKill)
#include "tst_record_kill.moc"
