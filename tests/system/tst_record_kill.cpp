// A writer of the progress record killed with SIGKILL at random moments,
// over and over on one record: each time the record must pass SQLite's
// integrity check, still be taken for a sound record, and hold every answer
// the writer had reported committed; and the tests the killed writers left
// open are closed by the next one, as stopped.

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
    int stopped = 0;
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

        {
            const record::OpenedRecord opened = record::openForReading(path);
            if (opened.error.problem == record::Problem::Missing)
                QCOMPARE(reported, 0u);   // killed before its first test was written
            else
                QVERIFY2(!opened.error.failed(), qPrintable(opened.error.arabic()));
        }
        if (!QFileInfo::exists(path))
            continue;
        RawConnection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const quint64 kept = raw.scalar(QStringLiteral("SELECT count(*) FROM submissions s JOIN tests t"
                                                       " ON t.id = s.test_id WHERE t.login = ?"),
                                        {login}).toULongLong();
        QVERIFY2(kept >= reported, qPrintable(QStringLiteral("round %1: %2 answers kept, %3 reported committed")
                                                   .arg(round).arg(kept).arg(reported)));
        // The copies killed before this one are gone: their open tests were
        // closed as this one opened the record, asked and scored as their answers say.
        if (reported > 0) {
            QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE ended_at IS NULL AND login <> ?"),
                                {login}).toInt(), 0);
        }
        QCOMPARE(raw.scalar(QStringLiteral(
                     "SELECT count(*) FROM tests t WHERE end_reason = 'stopped' AND (questions_asked <>"
                     " (SELECT coalesce(max(question_number), 0) FROM submissions WHERE test_id = t.id)"
                     " OR score <> (SELECT count(*) FROM submissions WHERE test_id = t.id AND is_right = 1))")).toInt(),
                 0);
        stopped = raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE end_reason = 'stopped'")).toInt();
        // Nothing was ever taken for damaged and moved aside.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("record.sqlite.*")}, QDir::Files), QStringList());
    }
    qInfo("%d rounds in %lld ms, %llu answers reported committed, %d tests closed as stopped", round - 1,
          clock.elapsed(), static_cast<unsigned long long>(reportedInAll), stopped);
    QVERIFY(round > 10);
    QVERIFY(reportedInAll > 0);
    QVERIFY(stopped > 0);
}

QTEST_GUILESS_MAIN(TestRecordKill)
#include "tst_record_kill.moc"
