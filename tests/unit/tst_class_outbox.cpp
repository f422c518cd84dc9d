// The record's side of the class sender: the sent marks its schema step
// adds, the new computer id of an emptied record, and which rows the sender
// finds waiting, in which order. No server is needed here.

#include "outbox.h"
#include "progressrecord.h"
#include "recordfixtures.h"
#include "schema.h"
#include "serverconnection.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace recordfixtures;
using namespace std::chrono_literals;

namespace {

// Identity the record writer stamps on each test it writes; waitingRowsInOrder checks that its
// fullName comes back in the full_name column of a sendable test row.
const record::Identity pupil {QStringLiteral("pupil1"), QStringLiteral("Sara Ali"), QStringLiteral("lab-pc-3")};

// Cutoff for hasSendable and unsentTests: an open test started before it counts as given up and is
// sendable, while one started after it is held back as still in play. It is one day before the
// current UTC time, in ISO form with milliseconds.
QString dayAgo()
{
    return QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs);
}

// Reads the uuid from the computer table, which should hold a single row; the tests compare it
// before and after deletes to see when it is replaced.
QString computerId(RawConnection &raw)
{
    return raw.scalar(QStringLiteral("SELECT uuid FROM computer")).toString();
}

using Maker = void (*)(const QString &);

} // namespace

class TestClassOutbox : public QObject
{
    Q_OBJECT

private slots:
    void olderRecordGetsSentMarks();
    void emptiedRecordTakesANewComputerId();
    void waitingRowsInOrder();
    void markingAfterTheRecordWasEmptiedMarksNothing();
    void othersFilesAreLeftAlone_data();
    void othersFilesAreLeftAlone();
    void serviceNames_data();
    void serviceNames();
};

// A record written at schema version 2 and then opened through Outbox must be lifted to the
// current version, must give the rows it already held sent = 0, and must serve the
// unsent-submissions lookup from the submissions_unsent index.
void TestClassOutbox::olderRecordGetsSentMarks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeRecordAtVersion(path, 2);
    record::Outbox outbox(path);
    QVERIFY2(outbox.isOpen(), qPrintable(outbox.error()));
    RawConnection raw(path);
    // Read through a separate raw connection, so the upgrade is already in the file when the
    // Outbox constructor returns.
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), record::schema::currentVersion());
    // Everything the record held before has yet to be sent.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE sent = 0")).toInt(), 1);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions WHERE sent = 0")).toInt(), 2);
    QCOMPARE(outbox.unsentTests(10, dayAgo()).ids, (QList<qint64> {1}));
    // The sender's look, every few seconds, reads the index of unsent rows alone.
    QSqlQuery plan(raw.db());
    // In SQLite's EXPLAIN QUERY PLAN output the fourth column (index 3) is the detail text, which
    // names the index a step uses.
    QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM submissions WHERE sent = 0 ORDER BY id")));
    QVERIFY(plan.next());
    QVERIFY2(plan.value(3).toString().contains(QLatin1String("submissions_unsent")),
             qPrintable(plan.value(3).toString()));
}

// The computer id must survive deletes that leave rows behind, and must be replaced by a fresh
// version 4 UUID once tests and submissions are both emptied in one transaction.
void TestClassOutbox::emptiedRecordTakesANewComputerId()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeRecordAtVersion(path, record::schema::currentVersion());
    RawConnection raw(path);
    // A second test, so that deleting test 1 below still leaves a row in tests and the id must
    // stay.
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO tests (started_at, operation, digits1, question_count, login, host)"
                                    " VALUES ('2025-03-02T08:00:00.000Z', 'addition', 2, 2, 'p', 'h')")));
    const QString first = computerId(raw);

    QVERIFY(raw.exec(QStringLiteral("DELETE FROM submissions")));
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM tests WHERE id = 1")));
    QCOMPARE(computerId(raw), first);

    // As the results window empties a record: all of it, in one transaction.
    QVERIFY(raw.exec(QStringLiteral("BEGIN")));
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM submissions")));
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM tests")));
    QVERIFY(raw.exec(QStringLiteral("COMMIT")));
    const QString second = computerId(raw);
    QVERIFY(second != first);
    // Lower-case version 4 UUID text: 8-4-4-4-12 hex digits, a version digit of 4 and a variant
    // digit of 8, 9, a or b.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                 .match(second).hasMatch(),
             qPrintable(second));
    // The new id replaces the old row instead of adding a second one.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM computer")).toInt(), 1);
}

// Builds one abandoned test, two finished tests and one in play, then walks the outbox through
// reading, marking and re-sending, with ids in ascending order and answers held back until their
// test is marked sent.
void TestClassOutbox::waitingRowsInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
        // A test a program left open two days ago (it was switched off).
        writeRecordAtVersion(path, record::schema::currentVersion());
        RawConnection raw(path);
        // Every test in the fixture, here test 1, is reopened with its start two days back: before
        // dayAgo() but after the year-2000 cutoff used below.
        QVERIFY(raw.exec(QStringLiteral("UPDATE tests SET ended_at = NULL, end_reason = NULL,"
                                        " started_at = ?"),
                         {QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs)}));
    }
    ProgressRecordOptions options;
    options.path = path;
    options.identity = pupil;
    // Tests 2 and 3 finish with two answers each, which become submissions 3 to 6 after the
    // fixture's 1 and 2 on test 1; test 4 stays in play with submission 7.
    ProgressRecord record(options);
    for (int t = 0; t < 2; ++t) {
        record.testStarted(startOf(quiz::Operation::Multiplication, 2, 1, 2, 3));
        record.answerJudged(answerOf(1, 12, 3, quiz::Operation::Multiplication, QStringLiteral("36"), 36, true));
        record.answerJudged(answerOf(2, 21, 4, quiz::Operation::Multiplication, QStringLiteral("48"), 48, false));
        record.testEnded(endOf(TestEnd::ByCount, 2, 1));
    }
    // The test being played now.
    record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 5, std::nullopt));
    record.answerJudged(answerOf(1, 10, 20, quiz::Operation::Addition, QStringLiteral("30"), 30, true));
    // QTRY_COMPARE polls until the record reports all five answers written here as committed, so
    // the outbox opened next can read them.
    QTRY_COMPARE(record.committedSubmissions(), 5u);

    record::Outbox outbox(path);
    QVERIFY(outbox.hasSendable(dayAgo()));
    const record::Batch tests = outbox.unsentTests(10, dayAgo());
    // Test 4 is open and started after the cutoff, so it is left out; test 1 is also open but
    // started before the cutoff.
    QCOMPARE(tests.ids, (QList<qint64> {1, 2, 3}));
    // Each row holds its values in testColumns() order; rows.at(1) is test 2, written under the
    // identity above.
    QCOMPARE(tests.rows.at(1).size(), record::Outbox::testColumns().size());
    QCOMPARE(tests.rows.at(1).at(record::Outbox::testColumns().indexOf(QStringLiteral("full_name"))).toString(),
             pupil.fullName);
    // Not a day old yet, the open test counts as still being played.
    QCOMPARE(outbox.unsentTests(10, QStringLiteral("2000-01-01T00:00:00.000Z")).ids, (QList<qint64> {2, 3}));
    // No answer goes before its test.
    QVERIFY(outbox.unsentSubmissions(10).isEmpty());

    QVERIFY(outbox.markTestsSent(tests.computerId, tests.ids));
    QVERIFY(outbox.unsentTests(10, dayAgo()).isEmpty());
    const record::Batch firstTwo = outbox.unsentSubmissions(2);
    QCOMPARE(firstTwo.ids, (QList<qint64> {1, 2}));
    QCOMPARE(firstTwo.testIds, (QList<qint64> {1, 1}));
    QVERIFY(outbox.markSubmissionsSent(firstTwo.computerId, firstTwo.ids));
    const record::Batch rest = outbox.unsentSubmissions(10);
    // Submission 7 waits because its test 4 is still open and unsent.
    QCOMPARE(rest.ids, (QList<qint64> {3, 4, 5, 6}));
    QCOMPARE(rest.testIds, (QList<qint64> {2, 2, 3, 3}));
    QCOMPARE(rest.rows.first().size(), record::Outbox::submissionColumns().size());
    QVERIFY(outbox.markSubmissionsSent(rest.computerId, rest.ids));
    QVERIFY(!outbox.hasSendable(dayAgo()));

    // Its end makes the test being played, and then its answer, sendable.
    record.testEnded(endOf(TestEnd::WindowClosed, 1, 1));
    // finish is given up to ten seconds for the record's writes, so the ended test 4 is in the
    // file before the outbox looks again.
    QVERIFY(record.finish(10s));
    QVERIFY(outbox.hasSendable(dayAgo()));
    QCOMPARE(outbox.unsentTests(10, dayAgo()).ids, (QList<qint64> {4}));

    // A server that lost tests gets them again.
    QVERIFY(outbox.markTestsUnsent(tests.computerId, {1, 2}));
    // Marked unsent again, tests 1 and 2 rejoin test 4 in ascending id order.
    QCOMPARE(outbox.unsentTests(10, dayAgo()).ids, (QList<qint64> {1, 2, 4}));
    QVERIFY(outbox.error().isEmpty());
}

// A batch's computer id ties its marks to the record it was read from: once the record is emptied
// and written again, marking the old batch succeeds but changes no row.
void TestClassOutbox::markingAfterTheRecordWasEmptiedMarksNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeRecordAtVersion(path, record::schema::currentVersion());
    record::Outbox outbox(path);
    const record::Batch before = outbox.unsentTests(10, dayAgo());
    QCOMPARE(before.ids, (QList<qint64> {1}));

    // Emptied and written again while the batch was on its way: the new
    // test 1 is not the one that was sent.
    RawConnection raw(path);
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM submissions")));
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM tests")));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO tests (started_at, ended_at, operation, digits1, question_count,"
                                    " login, host) VALUES ('2025-03-02T08:00:00.000Z', '2025-03-02T08:01:00.000Z',"
                                    " 'addition', 2, 2, 'p', 'h')")));
    // Returns true even though no row is marked, because the batch's computer id is no longer the
    // record's.
    QVERIFY(outbox.markTestsSent(before.computerId, before.ids));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT sent FROM tests WHERE id = 1")).toInt(), 0);
    const record::Batch after = outbox.unsentTests(10, dayAgo());
    QCOMPARE(after.ids, (QList<qint64> {1}));
    QVERIFY(after.computerId != before.computerId);
}

void TestClassOutbox::othersFilesAreLeftAlone_data()
{
    QTest::addColumn<Maker>("make");
    // A null maker leaves no file at the path at all.
    QTest::newRow("no record yet") << Maker(nullptr);
    QTest::newRow("another program's") << Maker(writeForeignDatabase);
    QTest::newRow("a newer program's") << Maker(writeNewerRecord);
    QTest::newRow("not a database") << Maker(writeGarbage);
}

// For each file, Outbox must not open, must report nothing to send, must not create a missing
// file, and must leave an existing file unchanged byte for byte.
void TestClassOutbox::othersFilesAreLeftAlone()
{
    QFETCH(Maker, make);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    if (make)
        make(path);
    const QByteArray before = fileBytes(path);
    {
        record::Outbox outbox(path);
        QVERIFY(!outbox.isOpen());
        QVERIFY(!outbox.hasSendable(dayAgo()));
        QVERIFY(outbox.unsentTests(10, dayAgo()).isEmpty());
    }
    QCOMPARE(QFileInfo::exists(path), make != nullptr);
    QCOMPARE(fileBytes(path), before);
}

void TestClassOutbox::serviceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "quiz" << true;
    QTest::newRow("with marks") << "lab-2.quiz_server" << true;
    QTest::newRow("empty") << "" << false;
    // Each would add options of its own to the connection.
    QTest::newRow("an option after ;") << "quiz;host=127.0.0.2" << false;
    QTest::newRow("an option after a space") << "quiz host=127.0.0.2" << false;
    QTest::newRow("a quote") << "quiz'" << false;
    QTest::newRow("an equals sign") << "a=b" << false;
}

void TestClassOutbox::serviceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // The data rows require ;, blanks, quotes and = to be rejected, while plain names and names
    // with a dash, dot or underscore are accepted.
    QCOMPARE(server::isValidServiceName(name), valid);
}

QTEST_GUILESS_MAIN(TestClassOutbox)
#include "tst_class_outbox.moc"
