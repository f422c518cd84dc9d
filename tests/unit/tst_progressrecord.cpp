// The progress record as the board uses it: events handed over, committed
// by the writer on its own thread, and the record's bad days, in each of
// which the quiz plays on and lastError() says what happened.

#include "connection.h"
#include "journalmode.h"
#include "liveness.h"
#include "progressrecord.h"
#include "recordfixtures.h"
#include "fixedclock.h"
#include "reviewanswers.h"
#include "schedule.h"
#include "schema.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <functional>
#include <optional>
#include <random>
#include <memory>

using namespace recordfixtures;
using namespace std::chrono_literals;
using record::Problem;

// Tests of ProgressRecord, the class that takes quiz events and writes them to an SQLite progress
// file. Each slot builds a record in a temporary folder and feeds it the calls the board makes:
// testStarted, digitEntered, answerJudged, testEnded, then finish with a time limit. It then opens
// the file through RawConnection and checks the rows on disk. The writes happen away from the
// test's thread, so progress is polled with QTRY macros through committedSubmissions, lastProblem
// and lastError. Other slots prepare damaged, foreign, newer, old-version, locked or full files
// and check how the record copes, or compare record::dueItemsOn with a full replay. These metatype
// declarations let Problem, Operation and TestEnd serve as columns of data rows.
Q_DECLARE_METATYPE(record::Problem)
Q_DECLARE_METATYPE(quiz::Operation)
Q_DECLARE_METATYPE(TestEnd)

namespace {

using Maker = std::function<void(const QString &path)>;

// The default identity for every record opened through optionsFor unless another is passed. Tests
// compare the stored login, full_name and host columns against its three fields.
const record::Identity pupil {QStringLiteral("pupil1"), QStringLiteral("Sara Ali"), QStringLiteral("lab-pc-3")};

// Sets only the path and the identity. Tests that need computerId or maxPageCount change them on
// the copy this returns, and every other option keeps ProgressRecordOptions' own defaults.
ProgressRecordOptions optionsFor(const QString &path, const record::Identity &who = pupil)
{
    ProgressRecordOptions options;
    options.path = path;
    options.identity = who;
    return options;
}

// Reports whether the SQLite plugin is mapped into this process by searching the Linux process map
// for its library name. If the map cannot be opened, the result reads as not loaded. Once mapped,
// a plugin stays mapped for the rest of the run, so a later check can only pass if nothing before
// it has opened a database.
bool sqliteDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqsqlite");
}

// One short test through a fresh ProgressRecord: two answers, then its end.
void playOneTest(const ProgressRecordOptions &options)
{
    // The record is destroyed at the end of this function, right after finish. finish's result is
    // not checked here, so callers that depend on the write read the file themselves, as
    // computerIdIsMadeOnceAndKept does.
    ProgressRecord record(options);
    // Going by recordsATest, startOf's arguments are operation, digits1, digits2, question count
    // and minutes. Here that is two-digit addition, no second digit count, two questions and no
    // time limit.
    record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 2, std::nullopt));
    // answerOf takes the question number, both operands, the operation, the text typed, its
    // numeric value and whether it was right. Seconds and judgement number are optional, as
    // recordsATest shows. 45 + 17 is 62, so the next answer of 61 is marked wrong.
    record.answerJudged(answerOf(1, 12, 30, quiz::Operation::Addition, QStringLiteral("42"), 42, true));
    record.answerJudged(answerOf(2, 45, 17, quiz::Operation::Addition, QStringLiteral("61"), 61, false));
    // endOf takes the reason, the questions asked and the score; recordsATest reads these back as
    // end_reason, questions_asked and score.
    record.testEnded(endOf(TestEnd::ByCount, 2, 1));
    record.finish(10s);
}

// A second identity, so the obstacle tests can pick out their own test and answers by login apart
// from the test playOneTest wrote beforehand under the default pupil.
const record::Identity meetsObstacle {QStringLiteral("pupil2"), QStringLiteral("Omar"), QStringLiteral("lab-pc-4")};

// A test of six questions whose first answer meets an obstacle (the record
// locked, the disk full), taken away after the second: the test and all six
// answers are kept, in order, under it, the first two without waiting for
// the third.
void playThroughAnObstacle(const ProgressRecordOptions &options, Problem problem, const std::function<bool()> &release)
{
    // Question q gives num1 = 100 + q, num2 = 1 and value 101 + q. For example, question 3 is 103
    // + 1 with value 104, marked right. The 5000-character text makes each row large.
    const auto answer = [](int question) {
        // Long enough that every answer needs pages of its own.
        return answerOf(question, 100 + question, 1, quiz::Operation::Addition, QString(5000, QLatin1Char('9')),
                        101 + question, true);
    };
    // The record is built after the caller has set up the obstacle, so its first write meets it.
    ProgressRecord record(options);
    record.testStarted(startOf(quiz::Operation::Addition, 3, std::nullopt, 6, std::nullopt));
    record.answerJudged(answer(1));
    // Waits up to 20 s until the first answer's write has failed on the obstacle and lastProblem
    // reports it. Until then the record keeps taking events, so the second answer is queued behind
    // the first.
    QTRY_COMPARE_WITH_TIMEOUT(record.lastProblem(), problem, 20000);
    record.answerJudged(answer(2));
    // release removes the obstacle: it commits the holder's lock or drops the filler table. It
    // must succeed, or nothing queued could be written.
    QVERIFY(release());
    // Written once the record is usable, without waiting for another event.
    QTRY_COMPARE_WITH_TIMEOUT(record.committedSubmissions(), 2u, 20000);
    // The last four answers are sent only after the first two are committed, so the check at the
    // end covers the order of answers on both sides of the obstacle.
    for (int question = 3; question <= 6; ++question)
        record.answerJudged(answer(question));
    record.testEnded(endOf(TestEnd::ByCount, 6, 6));
    // finish returning true means the writer drained every queued event within 20 s.
    // finishIsBoundedAndLeavesTheWriterRunning shows it returns false when the time runs out
    // first.
    QVERIFY(record.finish(20s));
    QCOMPARE(record.committedSubmissions(), 6u);

    // A separate connection to the same file, so what is checked is what reached the disk, not the
    // record's own view.
    RawConnection raw(options.path);
    // SQLite's integrity_check returns the single row "ok" only for an undamaged file. A write
    // torn by the obstacle would show here.
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // One test row is expected for this login, ended by count with six questions. A test written
    // twice, once before and once after the obstacle, would show as two comma-separated entries.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(end_reason || ' ' || questions_asked, ',') FROM tests"
                                       " WHERE login = ?"), {options.identity->login}).toString(),
             QStringLiteral("count 6"));
    // The inner ORDER BY s.id keeps insertion order, so "1,2,3,4,5,6" means the answers were
    // written in judging order, each once, with none lost while the obstacle lasted.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(question_number, ',') FROM (SELECT s.question_number"
                                       " FROM submissions s JOIN tests t ON t.id = s.test_id"
                                       " WHERE t.login = ? ORDER BY s.id)"), {options.identity->login}).toString(),
             QStringLiteral("1,2,3,4,5,6"));
}

// Two pupils sharing the account "shared" and one with an account of their
// own, each answer at noon UTC of March 2025:
//  p1 answered 12 + 30 right and in time, then a reopened key judged it
//     wrong; missed 51 + 17, then corrected it. Only first judgements count.
//  p2 missed 40 + 3.
//  solo played two tests at once (two copies of the program): 22 + 11 missed
//     on the 1st in the later test, answered right and in time on the 2nd
//     in the earlier one, where 9 + 9 was missed. In the order given, the
//     2nd's answer moved 22 + 11 on to the 5th.
void writeSharedAndOverlappingRecord(const QString &path)
{
    // Starts from an empty record at the current schema, so the rows below are the only ones the
    // due-items query sees.
    writeRecordAtVersion(path, record::schema::currentVersion());
    RawConnection raw(path);
    // Every test here is two-digit addition of five questions started at the same moment. Only id,
    // login and pupil_id vary, so the differences between rows come from the answers.
    const auto test = [&raw](int id, const QString &login, const QVariant &pupilId) {
        raw.exec(QStringLiteral("INSERT INTO tests (id, started_at, operation, digits1, question_count, login,"
                                " host, pupil_id) VALUES (?, '2025-03-01T08:00:00.000Z', 'addition', 2, 5, ?,"
                                " 'host', ?)"),
                 {id, login, pupilId});
    };
    // Every answer is question 1 at noon, taking 2.0 s. The day is zero-padded to two digits in
    // judged_at, so day 2 is written as "02" and the strings sort in day order.
    const auto answer = [&raw](int id, int testId, int day, int num1, int num2, bool right, int judgement) {
        raw.exec(QStringLiteral("INSERT INTO submissions (id, test_id, judged_at, question_number, num1, num2,"
                                " operation, answer_text, is_right, seconds, judgement)"
                                " VALUES (?, ?, ?, 1, ?, ?, 'addition', '', ?, 2.0, ?)"),
                 {id, testId, QStringLiteral("2025-03-%1T12:00:00.000Z").arg(day, 2, 10, QLatin1Char('0')), num1,
                  num2, right ? 1 : 0, judgement});
    };
    // A null QVariant of string type, so pupil_id is bound as SQL NULL rather than as an empty
    // string. The solo tests therefore have no pupil id, only their login.
    const QVariant noPupil(QMetaType::fromType<QString>());
    test(10, QStringLiteral("shared"), QStringLiteral("p1"));
    test(20, QStringLiteral("shared"), QStringLiteral("p2"));
    test(30, QStringLiteral("solo"), noPupil);
    test(31, QStringLiteral("solo"), noPupil);
    // Ids 100 and 101 are the first and second judgements of 12 + 30 in test 10. Ids rise in the
    // order of the comment above, which is the order the due-items tests expect answers to be
    // taken in.
    answer(100, 10, 1, 12, 30, true, 1);
    answer(101, 10, 1, 12, 30, false, 2);
    answer(102, 10, 1, 51, 17, false, 1);
    answer(103, 10, 1, 51, 17, true, 2);
    answer(104, 20, 1, 40, 3, false, 1);
    // The miss of 22 + 11 belongs to test 31, the later test, yet on day 1 with a lower answer id
    // than the right answer in test 30 on day 2. Taken by answer id, the miss comes first and the
    // right answer then moves the item on.
    answer(105, 31, 1, 22, 11, false, 1);
    answer(106, 30, 2, 22, 11, true, 1);
    answer(107, 30, 2, 9, 9, false, 1);
}

// Matches UTC timestamps with exactly three millisecond digits and a trailing Z. Because every
// such string has the same fixed width, plain string comparison also orders them by time, which
// recordsATest relies on.
const QRegularExpression isoUtcMs(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));

} // namespace

// QtTest runs the private slots in the order declared. Each slot ending in _data feeds rows to the
// slot of the same name without it.
class TestProgressRecord : public QObject
{
    Q_OBJECT

private slots:
    void startingTouchesNoDatabase();   // first: before anything here loads the driver
    void recordsATest();
    void storedNames_data();
    void storedNames();
    void reviewTestsAndTheirItemsAreKept();
    void dueItemsArePreparedFromTheRecord_data();
    void dueItemsArePreparedFromTheRecord();
    void dueItemsComeFromEachPupilsFirstJudgementsInOrder_data();
    void dueItemsComeFromEachPupilsFirstJudgementsInOrder();
    void keptItemsComeOutAsEveryAnswerCountedAgain_data();
    void keptItemsComeOutAsEveryAnswerCountedAgain();
    void answersWithoutAnOpenTestAreDropped();
    void eachTestEndIsAnnouncedOnceKept();
    void computerIdIsMadeOnceAndKept();
    void migratesAVersion1Record();
    void unusableFileIsMovedAside_data();
    void unusableFileIsMovedAside();
    void newerRecordIsLeftUntouched_data();
    void newerRecordIsLeftUntouched();
    void fullDisk();
    void openTestsOfGoneWritersAreClosed_data();
    void openTestsOfGoneWritersAreClosed();
    void twoCopiesOnOneRecordKeepBothTests();
    void lockHeldAcrossTheFirstQuestionLosesNothing();
    void fullDiskFreedMidTestLosesNothing();
    void recordEmptiedOrMovedDuringATest_data();
    void recordEmptiedOrMovedDuringATest();
    void finishIsBoundedAndLeavesTheWriterRunning();
    void keepsTheDiagnosisOfEachAnswer_data();
    void keepsTheDiagnosisOfEachAnswer();
    void digitsTimedAsEnteredOrShared();
};

// Constructing a record must not create its folder, load the SQLite plugin or register a Qt SQL
// connection. Opening the file waits until there is something to write. This is checked before,
// during and after the record's life.
void TestProgressRecord::startingTouchesNoDatabase()
{
    QVERIFY(!sqliteDriverLoaded());
    QTemporaryDir dir;
    // The record's path lies inside this folder, which does not exist yet. If the folder appeared,
    // the record would have created directories without being asked to write anything.
    const QString folder = dir.filePath(QStringLiteral("data"));
    {
        ProgressRecord record(optionsFor(folder + QStringLiteral("/record.sqlite")));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!sqliteDriverLoaded());
        // An empty list means no QSqlDatabase connection was added anywhere in this process,
        // including in the record's own thread.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        // With no test taken there is nothing to write, and nothing is made.
        QVERIFY(record.finish(1s));
        QVERIFY(record.lastError().isEmpty());
    }
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!sqliteDriverLoaded());
}

void TestProgressRecord::recordsATest()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/record.sqlite"));
    // Taken before the record exists, so it bounds started_at from below; after, taken once the
    // record is gone, bounds ended_at from above.
    const QDateTime before = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    {
        ProgressRecord record(optionsFor(path));
        // Three-digit by two-digit multiplication, ten questions, five minutes. These come back
        // below as digits1 3, digits2 2, question_count 10 and minutes 5.
        record.testStarted(startOf(quiz::Operation::Multiplication, 3, 2, 10, 5));
        record.answerJudged(answerOf(1, 123, 45, quiz::Operation::Multiplication, QStringLiteral("5535"),
                                     5535, true, 12.25));
        // An empty answer with no value is still written. Its text is stored empty, answer_value
        // is NULL, and it counts as wrong.
        record.answerJudged(answerOf(2, 321, 12, quiz::Operation::Multiplication, QStringLiteral(""),
                                     std::nullopt, false, 30.5));
        // Question 2 again with judgement 2 is a second judgement of the same question. It is kept
        // as its own submission row, not as an update of the first.
        record.answerJudged(answerOf(2, 321, 12, quiz::Operation::Multiplication, QStringLiteral("3852"),
                                     3852, true, 7, 2));
        // Ends by full score with two questions asked and two right; stored as "full-score", 2, 2.
        record.testEnded(endOf(TestEnd::FullScore, 2, 2));
        QVERIFY(record.finish(10s));
        // Three submissions: every judgement is written, including the second judgement of
        // question 2.
        QCOMPARE(record.committedSubmissions(), 3u);
        QVERIFY2(record.lastError().isEmpty(), qPrintable(record.lastError()));
        // The board may still call after the end: nothing more is written.
        record.answerJudged(answerOf(3, 1, 1, quiz::Operation::Multiplication, QStringLiteral("1"), 1, true));
    }
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // The log was folded into the record as the program ended.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo(path + QStringLiteral("-wal")).size() == 0);

    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA journal_mode")).toString().toUpper(),
             record::journalModeFor(QStorageInfo(dir.path()).fileSystemType()));
    // application_id marks the file as this program's and user_version gives its schema version.
    // These two are what tell the record that a file is foreign, newer or in need of migration.
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA application_id")).toInt(), record::schema::applicationId);
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), record::schema::currentVersion());

    QSqlQuery test(raw.db());
    // The columns are read below by position, 0 to 13, so this list and the indexes must change
    // together.
    QVERIFY(test.exec(QStringLiteral(
        "SELECT started_at, ended_at, end_reason, operation, digits1, digits2, question_count, minutes,"
        " questions_asked, score, login, full_name, host, id FROM tests")));
    QVERIFY(test.next());
    const QString startedAt = test.value(0).toString(), endedAt = test.value(1).toString();
    QVERIFY2(isoUtcMs.match(startedAt).hasMatch(), qPrintable(startedAt));
    QVERIFY2(isoUtcMs.match(endedAt).hasMatch(), qPrintable(endedAt));
    const QDateTime started = QDateTime::fromString(startedAt, Qt::ISODateWithMs);
    // started_at must fall between the moment before the record was made and ended_at, and
    // ended_at no later than after.
    QVERIFY(before <= started && started <= QDateTime::fromString(endedAt, Qt::ISODateWithMs));
    QVERIFY(QDateTime::fromString(endedAt, Qt::ISODateWithMs) <= after);
    QCOMPARE(test.value(2).toString(), QStringLiteral("full-score"));
    QCOMPARE(test.value(3).toString(), QStringLiteral("multiplication"));
    QCOMPARE(test.value(4).toInt(), 3);
    QCOMPARE(test.value(5).toInt(), 2);
    QCOMPARE(test.value(6).toInt(), 10);
    QCOMPARE(test.value(7).toInt(), 5);
    QCOMPARE(test.value(8).toInt(), 2);
    QCOMPARE(test.value(9).toInt(), 2);
    QCOMPARE(test.value(10).toString(), pupil.login);
    QCOMPARE(test.value(11).toString(), pupil.fullName);
    QCOMPARE(test.value(12).toString(), pupil.host);
    // Kept to check that each submission row points at this one test.
    const qint64 testId = test.value(13).toLongLong();
    QVERIFY(!test.next());

    QSqlQuery answers(raw.db());
    QVERIFY(answers.exec(QStringLiteral(
        "SELECT test_id, judged_at, question_number, num1, num2, operation, answer_text, answer_value,"
        " is_right, seconds, judgement FROM submissions ORDER BY id")));
    // answer_value is compared as a double, as SQLite returns it. A null QVariant stands for an
    // expected NULL column.
    struct Expected { int question; int num1; int num2; QString text; QVariant value; int right; double seconds; int judgement; };
    const Expected expected[] = {
        {1, 123, 45, QStringLiteral("5535"), 5535.0, 1, 12.25, 1},
        {2, 321, 12, QStringLiteral(""), QVariant(), 0, 30.5, 1},
        {2, 321, 12, QStringLiteral("3852"), 3852.0, 1, 7.0, 2},
    };
    // judged_at must never go back: it starts at started_at, rises through the answers and stays
    // within ended_at. The fixed-width format makes string comparison valid here.
    QString previousJudgedAt = startedAt;
    for (const Expected &row : expected) {
        QVERIFY(answers.next());
        QCOMPARE(answers.value(0).toLongLong(), testId);
        const QString judgedAt = answers.value(1).toString();
        QVERIFY2(isoUtcMs.match(judgedAt).hasMatch(), qPrintable(judgedAt));
        QVERIFY(previousJudgedAt <= judgedAt && judgedAt <= endedAt);
        previousJudgedAt = judgedAt;
        QCOMPARE(answers.value(2).toInt(), row.question);
        QCOMPARE(answers.value(3).toInt(), row.num1);
        QCOMPARE(answers.value(4).toInt(), row.num2);
        QCOMPARE(answers.value(5).toString(), QStringLiteral("multiplication"));
        QCOMPARE(answers.value(6).toString(), row.text);
        // Nullness is compared first, so a NULL value is not read as 0 and mistaken for a stored
        // zero.
        QCOMPARE(answers.value(7).isNull(), row.value.isNull());
        if (!row.value.isNull())
            QCOMPARE(answers.value(7).toDouble(), row.value.toDouble());
        QCOMPARE(answers.value(8).toInt(), row.right);
        QCOMPARE(answers.value(9).toDouble(), row.seconds);
        QCOMPARE(answers.value(10).toInt(), row.judgement);
    }
    QVERIFY(!answers.next());
}

// Each row pairs an enum value with the text that must be stored for it. A digits2 or minutes of
// -1 leaves that optional empty, and the column must then be NULL. The rows cover four operations
// and seven end reasons.
void TestProgressRecord::storedNames_data()
{
    QTest::addColumn<quiz::Operation>("operation");
    QTest::addColumn<QString>("operationName");
    QTest::addColumn<TestEnd>("end");
    QTest::addColumn<QString>("endName");
    QTest::addColumn<int>("digits2");   // -1: none
    QTest::addColumn<int>("minutes");   // -1: untimed
    QTest::newRow("addition, by count") << quiz::Operation::Addition << "addition" << TestEnd::ByCount << "count" << -1 << -1;
    QTest::newRow("subtraction, full score") << quiz::Operation::Subtraction << "subtraction" << TestEnd::FullScore
                                             << "full-score" << -1 << 3;
    QTest::newRow("multiplication, time up") << quiz::Operation::Multiplication << "multiplication" << TestEnd::TimeUp
                                             << "time-up" << 1 << 2;
    QTest::newRow("division, window closed") << quiz::Operation::Division << "division" << TestEnd::WindowClosed
                                             << "window-closed" << 2 << -1;
    QTest::newRow("division, new start") << quiz::Operation::Division << "division" << TestEnd::NewStart
                                         << "new-start" << 1 << 10;
    QTest::newRow("addition, stopped") << quiz::Operation::Addition << "addition" << TestEnd::Stopped
                                       << "stopped" << -1 << -1;
    QTest::newRow("subtraction, interrupted") << quiz::Operation::Subtraction << "subtraction"
                                              << TestEnd::Interrupted << "interrupted" << -1 << 5;
}

void TestProgressRecord::storedNames()
{
    QFETCH(quiz::Operation, operation);
    QFETCH(QString, operationName);
    QFETCH(TestEnd, end);
    QFETCH(QString, endName);
    QFETCH(int, digits2);
    QFETCH(int, minutes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
        ProgressRecord record(optionsFor(path));
        // Maps -1 to std::nullopt and anything else to the value, so a missing digit count or time
        // limit reaches the record as an empty optional.
        record.testStarted(startOf(operation, 4, digits2 < 0 ? std::nullopt : std::optional(digits2), 5,
                                   minutes < 0 ? std::nullopt : std::optional(minutes)));
        // 1000 − 7 answered with -12: a negative value must come back as the number -12.0, checked
        // at the end alongside the operation names.
        record.answerJudged(answerOf(1, 1000, 7, operation, QStringLiteral("-12"), -12, false));
        record.testEnded(endOf(end, 1, 0));
        QVERIFY(record.finish(10s));
    }
    RawConnection raw(path);
    QSqlQuery query(raw.db());
    // Joins the single test with its single answer. The operation is stored on both rows and must
    // read the same.
    QVERIFY(query.exec(QStringLiteral("SELECT t.operation, t.end_reason, t.digits2, t.minutes, s.operation,"
                                      " s.answer_value FROM tests t JOIN submissions s ON s.test_id = t.id")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), operationName);
    QCOMPARE(query.value(1).toString(), endName);
    QCOMPARE(query.value(2).isNull(), digits2 < 0);
    if (digits2 >= 0)
        QCOMPARE(query.value(2).toInt(), digits2);
    QCOMPARE(query.value(3).isNull(), minutes < 0);
    if (minutes >= 0)
        QCOMPARE(query.value(3).toInt(), minutes);
    QCOMPARE(query.value(4).toString(), operationName);
    QCOMPARE(query.value(5).toDouble(), -12.0);
}

// A review test keeps review = 1 on its test row. Only an answer carrying a reviewItem keeps
// review_item, stored as the operation name followed by both operands.
void TestProgressRecord::reviewTestsAndTheirItemsAreKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
        ProgressRecord record(optionsFor(path));
        TestStarted reviewTest = startOf(quiz::Operation::Subtraction, 2, std::nullopt, 10, std::nullopt);
        reviewTest.review = true;
        record.testStarted(reviewTest);
        AnswerJudged reviewed = answerOf(1, 51, 17, quiz::Operation::Subtraction, QStringLiteral("34"), 34, true);
        // Only the first answer carries a reviewed item. The second answer of the same review test
        // must have a NULL review_item.
        reviewed.reviewItem = ReviewedItem{quiz::Operation::Subtraction, 51, 17};
        record.answerJudged(reviewed);
        record.answerJudged(answerOf(2, 40, 3, quiz::Operation::Subtraction, QStringLiteral("37"), 37, true));
        record.testEnded(endOf(TestEnd::ByCount, 2, 2));
        // A plain test after the review test; its answer must show review 0 and no item.
        record.testStarted(startOf(quiz::Operation::Addition, 1, std::nullopt, 10, std::nullopt));
        record.answerJudged(answerOf(1, 5, 4, quiz::Operation::Addition, QStringLiteral("9"), 9, true));
        record.testEnded(endOf(TestEnd::ByCount, 1, 1));
        QVERIFY(record.finish(10s));
    }
    RawConnection raw(path);
    QSqlQuery query(raw.db());
    QVERIFY(query.exec(QStringLiteral("SELECT t.review, s.review_item FROM submissions s"
                                      " JOIN tests t ON t.id = s.test_id ORDER BY s.id")));
    // One entry per submission in id order: first the reviewed answer, then the review test's
    // other answer, then the plain test's answer.
    const std::pair<int, QVariant> expected[] = {
        {1, QStringLiteral("subtraction 51 17")}, {1, QVariant()}, {0, QVariant()}};
    for (const auto &[review, item] : expected) {
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), review);
        QCOMPARE(query.value(1).isNull(), item.isNull());
        QCOMPARE(query.value(1).toString(), item.toString());
    }
    QVERIFY(!query.next());
}

void TestProgressRecord::dueItemsArePreparedFromTheRecord_data()
{
    // When recordExists is false the path is never written, and the record is asked for items of a
    // file that does not exist.
    QTest::addColumn<bool>("recordExists");
    QTest::addColumn<QString>("pupil");
    QTest::addColumn<int>("due");
    // The fixture's pupil answered 12 + 30 right and in time and missed
    // 51 + 17, long ago: only the miss is due, and only to that pupil.
    QTest::newRow("the pupil who missed it") << true << QStringLiteral("old") << 1;
    // The default identity's login has no answers in the fixture, so nothing is due to it.
    QTest::newRow("another pupil") << true << pupil.login << 0;
    QTest::newRow("no record yet") << false << QStringLiteral("old") << 0;
}

void TestProgressRecord::dueItemsArePreparedFromTheRecord()
{
    QFETCH(bool, recordExists);
    QFETCH(QString, pupil);
    QFETCH(int, due);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    if (recordExists)
        writeRecordAtVersion(path, record::schema::currentVersion());
    // The record's identity is the default pupil, yet prepareDueItems is asked for the pupil named
    // in the row. The items follow that argument.
    ProgressRecord record(optionsFor(path));
    std::optional<std::vector<review::Item>> prepared;
    QThread *deliveredOn = nullptr;
    // The callback stores the items and the thread that ran it, so the test can check where the
    // result was delivered.
    record.prepareDueItems(pupil, review::kDefaultSecondsPerDigit, [&](const std::vector<review::Item> &items) {
        prepared = items;
        deliveredOn = QThread::currentThread();
    });
    // QTRY_VERIFY keeps the event loop turning, which delivery to this thread needs, until the
    // callback has run.
    QTRY_VERIFY(prepared.has_value());
    QCOMPARE(deliveredOn, QThread::currentThread());
    QCOMPARE(int(prepared->size()), due);
    if (due) {
        const review::Question expected{quiz::Operation::Addition, 51, 17};
        // The fixture's only due item is the missed two-digit addition 51 + 17.
        QVERIFY(prepared->front().question == expected);
    }
    QVERIFY(record.finish(10s));
    QCOMPARE(QFileInfo::exists(path), recordExists); // preparing makes no record
}

// Each row asks for one id on the fixture of writeSharedAndOverlappingRecord and lists the items
// due on day 3 in order.
void TestProgressRecord::dueItemsComeFromEachPupilsFirstJudgementsInOrder_data()
{
    QTest::addColumn<QString>("pupil");
    QTest::addColumn<QStringList>("due"); // on 3 March, most overdue first
    // p1's first judgement of 12 + 30 was right and in time, and the later wrong judgement is
    // ignored. Only the first miss, 51 + 17, is due.
    QTest::newRow("a pupil of a shared account") << QStringLiteral("p1") << QStringList{QStringLiteral("51+17")};
    QTest::newRow("the other pupil") << QStringLiteral("p2") << QStringList{QStringLiteral("40+3")};
    // Asking by the account's login finds nothing, since that account's tests are recorded under
    // their pupil ids.
    QTest::newRow("the shared account itself") << QStringLiteral("shared") << QStringList{};
    // Taken in answer-id order, the miss of 22 + 11 comes before its right answer, which moves the
    // item on past day 3. Only 9 + 9 is still due.
    QTest::newRow("overlapping tests") << QStringLiteral("solo") << QStringList{QStringLiteral("9+9")};
}

void TestProgressRecord::dueItemsComeFromEachPupilsFirstJudgementsInOrder()
{
    QFETCH(QString, pupil);
    QFETCH(QStringList, due);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeSharedAndOverlappingRecord(path);
    RawConnection raw(path);
    // TZ is forced to UTC around the call so local time cannot shift the noon answers onto another
    // day. qgetenv returns a null array when TZ was unset, so the old state is restored exactly:
    // unset if it was absent, the old value otherwise.
    const QByteArray utc("UTC");
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", utc);
    tzset();
    // Called directly on a raw connection with a FixedClock whose today is day 3 of the fixture's
    // month, so the result does not depend on when the test runs.
    const std::vector<review::Item> items = record::dueItemsOn(raw.db(), pupil, FixedClock(review::dayOfDate(2025, 3, 3)),
                                                               review::kDefaultSecondsPerDigit);
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    tzset();
    QStringList questions;
    for (const review::Item &item : items)
        questions << QStringLiteral("%1+%2").arg(item.question.num1).arg(item.question.num2);
    QCOMPARE(questions, due);
}

void TestProgressRecord::keptItemsComeOutAsEveryAnswerCountedAgain_data()
{
    // What happens to the record, in turn; after each "prep" the items kept
    // and brought up to date must be those of every answer counted again.
    //   add    one more test of amal's, on a later day
    //   other  a test of badr's, who shares the account
    //   late   an answer to amal's first test, given now (a second copy)
    //   same   a prep that finds nothing new: it must write nothing
    //   locked a prep while another copy holds the record's write lock
    //   slow / fast   the seconds per digit set to 6, back to 3
    //   dropLast      amal's latest test deleted
    //   dropPupil     all of amal's tests deleted, as "delete a pupil" does
    //   empty         the record emptied: its ids start again from 1
    //   crowd  more than 5,000 answers of badr's at once, so that amal's
    //          are looked for test by test rather than among the latest
    QTest::addColumn<QString>("steps");
    // Each string is split on spaces and run step by step by
    // keptItemsComeOutAsEveryAnswerCountedAgain. A "same" after a "prep" checks that a repeat with
    // nothing new writes no rows.
    QTest::newRow("first prep") << QStringLiteral("add add add other add prep same");
    QTest::newRow("answers added, then prep again")
        << QStringLiteral("add add prep add other add prep add prep same add add add add prep");
    QTest::newRow("an answer to an older test, given since") << QStringLiteral("add add prep add late prep same");
    QTest::newRow("many answers of others since")
        << QStringLiteral("add add prep crowd add late prep same add prep");
    // "locked" takes the write lock on a second connection before preparing. The prep must still
    // return the items in time and leave review_kept unchanged.
    QTest::newRow("another copy writing") << QStringLiteral("add locked add prep add locked prep same");
    QTest::newRow("the fluency setting changed")
        << QStringLiteral("add add add prep slow prep same add prep fast prep add prep");
    QTest::newRow("the pupil's latest test deleted") << QStringLiteral("add add add prep other dropLast prep add prep");
    QTest::newRow("the pupil's tests deleted and new ones written")
        << QStringLiteral("add add other add prep dropPupil prep add other prep add prep");
    QTest::newRow("the record emptied and refilled with fewer answers")
        << QStringLiteral("add add add add other prep empty add prep add prep");
    QTest::newRow("the record emptied and refilled with as many answers")
        << QStringLiteral("add add other prep empty other add add add prep add prep");
}

void TestProgressRecord::keptItemsComeOutAsEveryAnswerCountedAgain()
{
    QFETCH(QString, steps);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // Steps write the file through the raw connection only. No ProgressRecord is involved;
    // record::dueItemsOn is called directly.
    writeRecordAtVersion(path, record::schema::currentVersion());
    RawConnection raw(path);
    // Many small writes; a test's file need not reach the disk.
    QVERIFY(raw.exec(QStringLiteral("PRAGMA synchronous = OFF")));
    // Twelve questions of two-digit answers, so that each comes back often:
    // right in 2 s (fluent), right in 8 s (fluent only at 6 s a digit) or wrong.
    std::mt19937 engine(5);
    // day starts at 1 and moves on by 2 for each test written. For example, after one test on day
    // 1, day is 3, and a prep's clock reads the first day plus 2.
    int day = 1;
    // Ids of the tracked pupil's tests in the order written. "late" answers the first of them,
    // "dropLast" removes the last, and dropPupil and empty clear the list.
    QList<qint64> amalsTests;
    // Each test is written under the shared login with the given pupil id. Its id is read back as
    // max(id), which works because tests are only ever inserted one at a time here.
    const auto writeTest = [&](const QString &pupilId) {
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO tests (started_at, operation, digits1, question_count, login,"
                                        " host, pupil_id) VALUES (?, 'addition', 2, 6, 'shared', 'host', ?)"),
                         {QStringLiteral("2025-03-01T08:00:00.000Z"), pupilId}));
        const qint64 testId = raw.scalar(QStringLiteral("SELECT max(id) FROM tests")).toLongLong();
        if (pupilId == QStringLiteral("amal"))
            amalsTests << testId;
        for (int question = 1; question <= 6; ++question) {
            // engine is drawn three times per question: kind, then num1, then num2 (a braced list
            // is evaluated left to right). Kind 0 is right in 2 s, 1 is right in 8 s, 2 is wrong.
            // Operands run 10–13 and 1–3, so the same few questions recur.
            const int kind = int(engine() % 3);
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1,"
                                            " num2, operation, answer_text, is_right, seconds, judgement)"
                                            " VALUES (?, ?, ?, ?, ?, 'addition', '', ?, ?, 1)"),
                             {testId, QStringLiteral("2025-03-%1T12:00:00.000Z").arg(day, 2, 10, QLatin1Char('0')),
                              question, 10 + int(engine() % 4), 1 + int(engine() % 3), kind == 2 ? 0 : 1,
                              kind == 1 ? 8.0 : 2.0}));
        }
        day += 2;
    };
    // Removes the submissions of the matching tests first, then the tests themselves. The same
    // where text is spliced into both statements and the values are bound to both.
    const auto deleteTests = [&](const QString &where, const QVariantList &values) {
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM submissions WHERE test_id IN (SELECT id FROM tests WHERE %1)")
                             .arg(where), values));
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM tests WHERE %1").arg(where), values));
    };
    const QString amal = QStringLiteral("amal");
    double secondsPerDigit = review::kDefaultSecondsPerDigit;
    int preps = 0;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == QStringLiteral("add")) {
            writeTest(amal);
        } else if (step == QStringLiteral("other")) {
            writeTest(QStringLiteral("badr"));
        } else if (step == QStringLiteral("crowd")) {
            writeTest(QStringLiteral("badr"));
            // One test of the other pupil, then question numbers 7 through 5100 added to it: 5,094
            // more wrong answers of 12 + 3. With the six from writeTest that makes 5,100 answers
            // in a single test.
            QVERIFY(raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 7 UNION ALL SELECT i + 1 FROM n WHERE i < 5100)"
                                            " INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                                            " operation, answer_text, is_right, seconds, judgement)"
                                            " SELECT (SELECT max(id) FROM tests), '2025-03-01T12:00:00.000Z', i, 12, 3,"
                                            " 'addition', '', 0, 2.0, 1 FROM n")));
        } else if (step == QStringLiteral("late")) {
            // Question 7 added to the tracked pupil's oldest test, judged on day 28. Its id is
            // higher than any earlier answer although its test is old.
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                                            " operation, answer_text, is_right, seconds, judgement)"
                                            " VALUES (?, '2025-03-28T12:00:00.000Z', 7, 11, 2, 'addition', '', 0,"
                                            " 2.0, 1)"), {amalsTests.first()}));
        } else if (step == QStringLiteral("slow") || step == QStringLiteral("fast")) {
            // Only the value passed to dueItemsOn and to the replay changes. The 8-second answers
            // of two digits fall inside the fluent time at 6 s a digit.
            secondsPerDigit = step == QStringLiteral("slow") ? 6.0 : review::kDefaultSecondsPerDigit;
        } else if (step == QStringLiteral("dropLast")) {
            deleteTests(QStringLiteral("id = ?"), {amalsTests.takeLast()});
        } else if (step == QStringLiteral("dropPupil")) {
            deleteTests(QStringLiteral("pupil_id = ?"), {amal});
            amalsTests.clear();
        } else if (step == QStringLiteral("empty")) {
            // The where clause "1" matches every row, so both tables are emptied.
            deleteTests(QStringLiteral("1"), {});
            amalsTests.clear();
        } else {
            // Any other step must be one of the three prep forms; an unknown word fails the row
            // and is named in the message.
            QVERIFY2(step == QStringLiteral("prep") || step == QStringLiteral("same")
                         || step == QStringLiteral("locked"), qPrintable(step));
            // Another copy writing meanwhile: the items come all the same,
            // without waiting for it, and nothing is kept.
            std::optional<RawConnection> otherCopy;
            if (step == QStringLiteral("locked")) {
                // BEGIN IMMEDIATE on a second connection takes the write lock and holds it until
                // the ROLLBACK below.
                otherCopy.emplace(path);
                QVERIFY(otherCopy->exec(QStringLiteral("BEGIN IMMEDIATE")));
            }
            // A snapshot of every kept row, so a locked prep can be shown to have left review_kept
            // exactly as it was.
            const QString keptBefore = raw.scalar(QStringLiteral("SELECT group_concat(last_answer_id || ' '"
                                                                 " || seconds_per_digit) FROM review_kept")).toString();
            // Today: a day after the last answers, so that some items wait.
            const FixedClock clock(review::dayOfDate(2025, 3, 1) + (day - 1));
            // total_changes counts rows changed on this connection since it opened. The difference
            // around the call is what dueItemsOn wrote.
            const qint64 changesBefore = raw.scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
            QElapsedTimer waited;
            waited.start();
            const std::vector<review::Item> kept = record::dueItemsOn(raw.db(), amal, clock, secondsPerDigit);
            const qint64 waitedMs = waited.elapsed();
            const qint64 written = raw.scalar(QStringLiteral("SELECT total_changes()")).toLongLong() - changesBefore;
            // The replay counts every answer again without kept state. Its result must equal what
            // the kept state gave, whatever happened to the record in between.
            const std::vector<review::Item> replayed = record::dueItemsReplayedOn(raw.db(), amal, clock, secondsPerDigit);
            QVERIFY2(kept == replayed, qPrintable(QStringLiteral("prep %1: %2 items due, %3 when every answer is"
                                                                 " counted").arg(++preps).arg(kept.size())
                                                      .arg(replayed.size())));
            // Whenever the tracked pupil still has tests, the random answers leave at least one
            // item due.
            QVERIFY(!replayed.empty() || amalsTests.isEmpty());
            if (otherCopy) {
                // Returning in under half of record::kBusyTimeoutMs shows the prep did not sit
                // waiting for the other copy's lock.
                QVERIFY2(waitedMs < record::kBusyTimeoutMs / 2, qPrintable(QString::number(waitedMs)));
                QVERIFY(otherCopy->exec(QStringLiteral("ROLLBACK")));
                otherCopy.reset();
                QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(last_answer_id || ' ' || seconds_per_digit)"
                                                   " FROM review_kept")).toString(), keptBefore);
                // After a locked prep nothing was kept, so the bookkeeping check below does not
                // apply.
                continue;
            }
            if (step == QStringLiteral("same"))
                QCOMPARE(written, 0);
            // The last answer counted and the setting are kept beside the items.
            QCOMPARE(raw.scalar(QStringLiteral("SELECT last_answer_id || ' ' || seconds_per_digit FROM review_kept"
                                               " WHERE pupil = 'amal'")).toString(),
                     raw.scalar(QStringLiteral("SELECT coalesce(max(s.id), 0) || ' ' || ? FROM submissions s JOIN tests t"
                                               " ON t.id = s.test_id WHERE t.pupil_id = 'amal'"),
                                {secondsPerDigit}).toString());
        }
    }
    // The writes of a prep are committed, not left open on the connection.
    QVERIFY(raw.exec(QStringLiteral("BEGIN")));
    // BEGIN above would fail if a prep had left a transaction open on this connection.
    QVERIFY(raw.exec(QStringLiteral("ROLLBACK")));
}

void TestProgressRecord::answersWithoutAnOpenTestAreDropped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    const AnswerJudged stray = answerOf(9, 9, 9, quiz::Operation::Addition, QStringLiteral("18"), 18, true);
    {
        ProgressRecord record(optionsFor(path));
        // An answer with no test open is dropped, and so is the end that follows it.
        record.answerJudged(stray);
        record.testEnded(endOf(TestEnd::ByCount, 1, 1));
        record.testStarted(startOf(quiz::Operation::Addition, 1, std::nullopt, 1, std::nullopt));
        record.answerJudged(answerOf(1, 2, 3, quiz::Operation::Addition, QStringLiteral("5"), 5, true));
        record.testEnded(endOf(TestEnd::ByCount, 1, 1));
        // The same stray answer after the test has ended is dropped too. The NewStart end after it
        // must not overwrite the "count" end already kept.
        record.answerJudged(stray);
        record.testEnded(endOf(TestEnd::NewStart, 5, 5));
        QVERIFY(record.finish(10s));
        // Of the three answers handed over, only 2 + 3 was judged inside an open test.
        QCOMPARE(record.committedSubmissions(), 1u);
        QVERIFY(record.lastError().isEmpty());
    }
    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions")).toInt(), 1);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT num1 FROM submissions")).toInt(), 2);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 1);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT end_reason FROM tests")).toString(), QStringLiteral("count"));
}

void TestProgressRecord::eachTestEndIsAnnouncedOnceKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    ProgressRecord record(optionsFor(path));
    // How many ended tests the record holds at each announcement, seen as
    // the class sender sees it: at least as many as announced by then.
    QList<int> endedWhenAnnounced;
    // Runs on every testEndKept and counts, through a fresh connection, how many tests the file
    // holds as ended at that moment.
    connect(&record, &ProgressRecord::testEndKept, this, [&] {
        // The signal must arrive on the test object's thread, not on the thread doing the writes.
        QVERIFY(QThread::currentThread() == thread());
        RawConnection raw(path);
        endedWhenAnnounced << raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE ended_at IS NOT NULL")).toInt();
    });
    record.testEnded(endOf(TestEnd::ByCount, 1, 1));   // no test open: nothing kept, nothing said
    // Two tests, ended by time-up and by new start; each should be announced once.
    for (const TestEnd how : {TestEnd::TimeUp, TestEnd::NewStart}) {
        record.testStarted(startOf(quiz::Operation::Addition, 1, std::nullopt, 3, std::nullopt));
        record.answerJudged(answerOf(1, 2, 3, quiz::Operation::Addition, QStringLiteral("5"), 5, true));
        record.testEnded(endOf(how, 1, 1));
    }
    QTRY_COMPARE(endedWhenAnnounced.size(), 2);
    // By the first announcement at least the first test's end is on disk. By the second, both are.
    QVERIFY(endedWhenAnnounced.at(0) >= 1);
    QCOMPARE(endedWhenAnnounced.at(1), 2);
    QVERIFY(record.finish(10s));
    // Delivers any queued signals still pending after finish. A count that stays at 2 shows no
    // test end was announced twice.
    QCoreApplication::processEvents();
    QCOMPARE(endedWhenAnnounced.size(), 2);
}

void TestProgressRecord::computerIdIsMadeOnceAndKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    const auto storedId = [&path] {
        RawConnection raw(path);
        return raw.scalar(QStringLiteral("SELECT uuid FROM computer WHERE id = 1")).toString();
    };
    playOneTest(optionsFor(path));
    const QString made = storedId();
    // A random UUID in its standard lowercase text form: version digit 4, and 8, 9, a or b at the
    // start of the fourth group.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                 .match(made).hasMatch(),
             qPrintable(made));
    // A second run on the same file keeps the id made by the first.
    playOneTest(optionsFor(path));
    QCOMPARE(storedId(), made);

    ProgressRecordOptions options = optionsFor(path);
    // A computerId given in the options replaces the stored one.
    options.computerId = QStringLiteral("computer-for-a-test");
    playOneTest(options);
    QCOMPARE(storedId(), QStringLiteral("computer-for-a-test"));

    // Another record, another computer id.
    QTemporaryDir other;
    // A different file gets its own new id, not the one made for the first.
    playOneTest(optionsFor(other.filePath(QStringLiteral("record.sqlite"))));
    RawConnection raw(other.filePath(QStringLiteral("record.sqlite")));
    QVERIFY(raw.scalar(QStringLiteral("SELECT uuid FROM computer")).toString() != made);
}

void TestProgressRecord::migratesAVersion1Record()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // A version-1 file with no indexes. By the checks below it holds test 1 with two answers, 12 +
    // 30 and 51 + 17.
    writeRecordAtVersion(path, 1);
    {
        RawConnection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 1);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).toInt(), 0);
    }
    // The migration runs when the record first opens the file to write the test played here.
    ProgressRecord record(optionsFor(path));
    record.testStarted(startOf(quiz::Operation::Subtraction, 3, std::nullopt, 4, 2));
    record.answerJudged(answerOf(1, 500, 123, quiz::Operation::Subtraction, QStringLiteral("377"), 377, true));
    record.testEnded(endOf(TestEnd::TimeUp, 1, 1));
    QVERIFY(record.finish(10s));
    QVERIFY2(record.lastError().isEmpty(), qPrintable(record.lastError()));

    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), record::schema::currentVersion());
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The old test and its answers are still there, beside the new one.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions WHERE test_id = 1")).toInt(), 2);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT full_name FROM tests WHERE id = 1")).toString(), QStringLiteral("Old Pupil"));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 2);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions s JOIN tests t ON t.id = s.test_id"
                                       " WHERE t.login = 'pupil1'")).toInt(), 1);
    // All eleven indexes, listed by name in sorted order, must exist after migration.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master"
                                       " WHERE type = 'index' ORDER BY name)")).toString(),
             QStringLiteral("fact_uses_by_submission submissions_by_question submissions_by_test"
                            " submissions_for_review submissions_undiagnosed submissions_unsent tests_by_operation"
                            " tests_by_pupil tests_by_start tests_open tests_unsent"));
    // Migration creates exactly one computer row.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM computer")).toInt(), 1);
    // The old answers are diagnosed as the record is opened: 51 + 17 = 67
    // slips on 1 + 7 in the units, its seconds shared over its two digits.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions WHERE diagnosed = 0")).toInt(), 0);
    // The right answer 12 + 30 gets no causes.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT causes IS NULL FROM submissions WHERE num1 = 12")).toInt(), 1);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT causes || ' @' || first_wrong_column || ' ' || digit_seconds || ' '"
                                       " || digit_seconds_estimated FROM submissions WHERE num1 = 51")).toString(),
             QStringLiteral("add-fact-slip:1+7 @0 4.63 4.63 1"));
    // Fact uses of test 1 in submission order, then by answer column: 12 + 30 used 2+0 and 1+3; 51
    // + 17 used 1+7, marked wrong, and 5+1.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(a || '+' || b || (CASE wrong WHEN 1 THEN '!' ELSE '' END),"
                                       " ' ') FROM (SELECT f.* FROM fact_uses f JOIN submissions s"
                                       " ON s.id = f.submission_id WHERE s.test_id = 1 ORDER BY s.id, f.answer_column)"))
                 .toString(),
             QStringLiteral("2+0 1+3 1+7! 5+1"));
}

void TestProgressRecord::unusableFileIsMovedAside_data()
{
    // make writes the bad file, problem is what lastProblem must report, and why is the word
    // expected in the name of the moved-aside file.
    QTest::addColumn<Maker>("make");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QString>("why");
    QTest::newRow("not a database") << Maker(writeGarbage) << Problem::Corrupt << "corrupt";
    QTest::newRow("a damaged page") << Maker(writeRecordWithDamagedPage) << Problem::Corrupt << "corrupt";
    QTest::newRow("another program's") << Maker(writeForeignDatabase) << Problem::Foreign << "foreign";
}

void TestProgressRecord::unusableFileIsMovedAside()
{
    QFETCH(Maker, make);
    QFETCH(Problem, problem);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    make(path);
    // The bytes are saved so the moved file can be shown to be unaltered.
    const QByteArray original = fileBytes(path);

    ProgressRecord record(optionsFor(path));
    record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 1, std::nullopt));
    record.answerJudged(answerOf(1, 10, 20, quiz::Operation::Addition, QStringLiteral("30"), 30, true));
    record.testEnded(endOf(TestEnd::ByCount, 1, 1));
    QVERIFY(record.finish(10s));
    QCOMPARE(record.lastProblem(), problem);

    // The pattern "record.sqlite.*" needs a dot after the name, so it cannot match side files like
    // "-wal". Exactly one match is the moved-aside file.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("record.sqlite.*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The moved file is named after the record, then the reason word, then a stamp of eight
    // digits, "T" and six digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^record\\.sqlite\\.%1-\\d{8}T\\d{6}$").arg(why))
                 .match(aside.first()).hasMatch(),
             qPrintable(aside.first()));
    QCOMPARE(fileBytes(dir.filePath(aside.first())), original);
    // lastError names both the record's path and where the old file went.
    QVERIFY2(record.lastError().contains(path), qPrintable(record.lastError()));
    QVERIFY2(record.lastError().contains(aside.first()), qPrintable(record.lastError()));

    // A new record took its place, holding the test just played.
    record::OpenedRecord opened = record::openForReading(path);
    QCOMPARE(opened.error.problem, Problem::None);
    QSqlQuery query(opened.connection.db());
    QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM submissions WHERE num1 = 10")) && query.next());
    QCOMPARE(query.value(0).toInt(), 1);
}

void TestProgressRecord::newerRecordIsLeftUntouched_data()
{
    QTest::addColumn<Maker>("make");
    // Newer-version files in both journal modes; both must be left exactly as they are.
    QTest::newRow("rollback journal") << Maker(writeNewerRecord);
    QTest::newRow("write-ahead log") << Maker(writeNewerRecordInLogMode);
}

void TestProgressRecord::newerRecordIsLeftUntouched()
{
    QFETCH(Maker, make);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    make(path);
    const QByteArray original = fileBytes(path);
    // A listing of the folder, so no file may be added, such as a log, a shared-memory file or a
    // moved copy, and none removed.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Named on standard error once, though every event meets it again.
    const QRegularExpression named(QStringLiteral("^column-arithmetic-quiz: The progress record %1 was written by a"
                                                  " newer version").arg(QRegularExpression::escape(path)));
    // ignoreMessage expects the warning once, and failOnWarning fails the test on any further
    // match. Together they require the warning exactly once, even though several events meet the
    // newer file.
    QTest::ignoreMessage(QtWarningMsg, named);
    QTest::failOnWarning(named);

    ProgressRecord record(optionsFor(path));
    record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 1, std::nullopt));
    record.answerJudged(answerOf(1, 10, 20, quiz::Operation::Addition, QStringLiteral("30"), 30, true));
    record.testEnded(endOf(TestEnd::ByCount, 1, 1));
    // A second test start meets the newer file again; it must not warn again or write.
    record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 1, std::nullopt));
    QVERIFY(record.finish(10s));
    QCOMPARE(record.lastProblem(), Problem::Newer);
    QVERIFY2(record.lastError().contains(path), qPrintable(record.lastError()));
    QCOMPARE(record.committedSubmissions(), 0u);
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
}

void TestProgressRecord::openTestsOfGoneWritersAreClosed_data()
{
    // writer is the mark stored on the open test, and closed says whether opening the record must
    // close that test.
    QTest::addColumn<QString>("writer");   // how the open test's writer is marked
    QTest::addColumn<bool>("closed");
    const QString ours = record::ownWriterMark();
    QVERIFY(!ours.isEmpty());
    const QStringList part = ours.split(QLatin1Char(' '));
    // Copies this process's own mark and replaces one space-separated field. Each row below
    // changes a single field, 0 to 3, so each field is tested alone.
    const auto mark = [&part](int field, const QString &value) {
        QStringList changed = part;
        changed[field] = value;
        return changed.join(QLatin1Char(' '));
    };
    QTest::newRow("a copy killed before the computer was restarted")
        << mark(1, QStringLiteral("00000000-0000-4000-8000-000000000000")) << true;
    // Killed in this boot; its pid given to another process since, or to none.
    QTest::newRow("a copy killed, its pid taken") << mark(3, QStringLiteral("1")) << true;
    // Starts and waits out a process that exits at once, so its pid belongs to a process known to
    // have ended.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    QTest::newRow("a copy killed, its pid free") << mark(2, QString::number(endedPid)) << true;
    // "running" is a placeholder. The test replaces it with the mark of a process it keeps alive,
    // since rows are built before the test runs.
    QTest::newRow("a copy still running") << QStringLiteral("running") << false;
    QTest::newRow("another computer's copy") << mark(0, QStringLiteral("another-computer")) << false;
    // An empty writer is stored as NULL, like a test written by a program that kept no mark.
    QTest::newRow("an older program's test, writer unknown") << QString() << false;
}

void TestProgressRecord::openTestsOfGoneWritersAreClosed()
{
    QFETCH(QString, writer);
    QFETCH(bool, closed);
    // A sleeping process standing in for another copy that is still running; it is killed at the
    // end.
    QProcess running;
    if (writer == u"running") {
        running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        // writerMark gives the mark that a copy running as that pid would store.
        writer = record::writerMark(pid_t(running.processId()));
        QVERIFY(!writer.isEmpty());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    writeRecordAtVersion(path, record::schema::currentVersion());
    {
        // Left open after four judgements, one of them a second judgement,
        // and already sent open to the class server.
        RawConnection raw(path);
        // Test 7 has no ended_at and sent = 1, as if already reported open.
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO tests (id, started_at, operation, digits1, question_count,"
                                        " login, host, writer, sent) VALUES (7, '2026-03-02T08:00:00.000Z',"
                                        " 'addition', 2, 10, 'pupil1', 'pc', ?, 1)"),
                         {writer.isEmpty() ? QVariant() : QVariant(writer)}));
        // Four rows for three questions: question 2 is judged twice, wrong then right. The last
        // row's judged_at is what a closed test takes as its end.
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO submissions (test_id, judged_at, question_number, num1, num2, operation, answer_text,"
            " answer_value, is_right, seconds, judgement) VALUES"
            " (7, '2026-03-02T08:00:10.000Z', 1, 1, 2, 'addition', '3', 3, 1, 2, 1),"
            " (7, '2026-03-02T08:00:20.000Z', 2, 2, 2, 'addition', '5', 5, 0, 2, 1),"
            " (7, '2026-03-02T08:00:30.000Z', 2, 2, 2, 'addition', '4', 4, 1, 2, 2),"
            " (7, '2026-03-02T08:00:40.000Z', 3, 3, 2, 'addition', '5', 5, 1, 2, 1)")));
    }
    int announced = 0;
    {
        ProgressRecord record(optionsFor(path));
        connect(&record, &ProgressRecord::testEndKept, this, [&announced] { ++announced; });
        record.testStarted(startOf(quiz::Operation::Addition, 1, std::nullopt, 1, std::nullopt));
        record.answerJudged(answerOf(1, 2, 3, quiz::Operation::Addition, QStringLiteral("5"), 5, true));
        // Waiting for the commit makes sure the record has opened the file, which is when old open
        // tests are looked at.
        QTRY_COMPARE(record.committedSubmissions(), 1u);
        QVERIFY(record.finish(10s));
        QCoreApplication::processEvents();
    }
    RawConnection raw(path);
    const QString row = raw.scalar(QStringLiteral("SELECT ifnull(ended_at, '') || '|' || ifnull(end_reason, '') || '|'"
                                                  " || questions_asked || '|' || score || '|' || sent"
                                                  " FROM tests WHERE id = 7")).toString();
    // When closed, the test ends at its last answer as "stopped", with three questions and a score
    // of three from the four rows, and sent goes back to 0. Otherwise it is untouched.
    QCOMPARE(row, closed ? QStringLiteral("2026-03-02T08:00:40.000Z|stopped|3|3|0") : QStringLiteral("||0|0|1"));
    QCOMPARE(announced, closed ? 1 : 0);
    // The test just played is this copy's own, marked so.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT writer FROM tests WHERE id = 8")).toString(), record::ownWriterMark());
    if (running.state() != QProcess::NotRunning) {
        running.kill();
        running.waitForFinished();
    }
}

void TestProgressRecord::fullDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    ProgressRecordOptions options = optionsFor(path);
    options.maxPageCount = 24;   // the empty record and a few answers
    // Eighty wrong answers of 300-character text, far more than the page cap can hold.
    constexpr int sent = 80;
    ProgressRecord record(options);
    record.testStarted(startOf(quiz::Operation::Division, 4, 1, sent, std::nullopt));
    for (int i = 1; i <= sent; ++i)
        record.answerJudged(answerOf(i, 1000 + i, 7, quiz::Operation::Division, QString(300, QLatin1Char('9')),
                                     std::nullopt, false));
    record.testEnded(endOf(TestEnd::ByCount, sent, 0));
    QVERIFY(record.finish(30s));
    QCOMPARE(record.lastProblem(), Problem::DiskFull);
    QVERIFY2(record.lastError().contains(path), qPrintable(record.lastError()));
    const quint64 committed = record.committedSubmissions();
    // Some answers fitted and some did not; neither none nor all.
    QVERIFY(committed > 0 && committed < quint64(sent));

    // What fitted is whole; what did not is simply missing.
    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions")).toULongLong(), committed);
    // A maximum question number equal to the count means the kept answers are 1..n with no gap, so
    // writing stopped rather than skipping.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT max(question_number) FROM submissions")).toULongLong(), committed);
}

void TestProgressRecord::twoCopiesOnOneRecordKeepBothTests()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // Two records on one path in one process, with different logins and the same host.
    ProgressRecord first(optionsFor(path, {QStringLiteral("pupil-a"), {}, QStringLiteral("pc")}));
    ProgressRecord second(optionsFor(path, {QStringLiteral("pupil-b"), {}, QStringLiteral("pc")}));
    first.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 6, std::nullopt));
    second.testStarted(startOf(quiz::Operation::Subtraction, 2, std::nullopt, 6, std::nullopt));
    for (int q = 1; q <= 6; ++q) {
        first.answerJudged(answerOf(q, q, 1, quiz::Operation::Addition, QString::number(q + 1), q + 1, true));
        second.answerJudged(answerOf(q, q, 1, quiz::Operation::Subtraction, QString::number(q - 1), q - 1, true));
        if (q == 3) {
            // A third program writes for a second meanwhile: both wait their turn.
            QTRY_VERIFY2(first.committedSubmissions() >= 1 && second.committedSubmissions() >= 1,
                         qPrintable(first.lastError() + QLatin1Char('\n') + second.lastError()));
            RawConnection other(path);
            // A third connection holds the write lock for one second. Both records must wait it
            // out and keep every answer, with no error.
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QTest::qWait(1000);
            QVERIFY(other.exec(QStringLiteral("COMMIT")));
        }
    }
    first.testEnded(endOf(TestEnd::ByCount, 6, 6));
    second.testEnded(endOf(TestEnd::ByCount, 6, 6));
    QVERIFY(first.finish(20s));
    QVERIFY(second.finish(20s));
    QVERIFY2(first.lastError().isEmpty(), qPrintable(first.lastError()));
    QVERIFY2(second.lastError().isEmpty(), qPrintable(second.lastError()));

    RawConnection raw(path);
    for (const auto &[login, operation] : {std::pair {"pupil-a", "addition"}, std::pair {"pupil-b", "subtraction"}}) {
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE login = ? AND operation = ?"
                                           " AND end_reason = 'count'"),
                            {QString::fromLatin1(login), QString::fromLatin1(operation)}).toInt(), 1);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions s JOIN tests t ON t.id = s.test_id"
                                           " WHERE t.login = ? AND s.operation = t.operation"),
                            {QString::fromLatin1(login)}).toInt(), 6);
    }
    // Both copies share the single computer row.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM computer")).toInt(), 1);
}

void TestProgressRecord::lockHeldAcrossTheFirstQuestionLosesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // The file is created first, so the obstacle test starts from an existing record.
    playOneTest(optionsFor(path));
    RawConnection holder(path);
    // Held until playThroughAnObstacle calls release, which commits it.
    QVERIFY(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    playThroughAnObstacle(optionsFor(path, meetsObstacle), Problem::Locked,
                          [&holder] { return holder.exec(QStringLiteral("COMMIT")); });
}

void TestProgressRecord::fullDiskFreedMidTestLosesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    playOneTest(optionsFor(path));
    ProgressRecordOptions options = optionsFor(path, meetsObstacle);
    {
        // The disk is full up to the last page, with something to free.
        RawConnection raw(path);
        // Forty blobs of 4000 bytes fill pages that dropping the table will free.
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE filler (data BLOB)")));
        QVERIFY(raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                                        " INSERT INTO filler SELECT zeroblob(4000) FROM n")));
        // The truncating checkpoint folds the log into the main file, so page_count counts every
        // page in use. The cap is then set to that count, and the next page the record needs
        // cannot be allocated.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        options.maxPageCount = raw.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    }
    playThroughAnObstacle(options, Problem::DiskFull, [&path] {
        RawConnection raw(path);
        return raw.exec(QStringLiteral("DROP TABLE filler"));
    });
}

void TestProgressRecord::recordEmptiedOrMovedDuringATest_data()
{
    // Each Maker disturbs the record's file while a test is open.
    QTest::addColumn<Maker>("interrupt");
    // As the results window's "delete my record" empties it.
    QTest::newRow("emptied") << Maker([](const QString &path) {
        RawConnection raw(path);
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM submissions")));
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM tests")));
    });
    QTest::newRow("moved away") << Maker([](const QString &path) {
        // Renames the file away while the record may still hold it open.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
    });
}

void TestProgressRecord::recordEmptiedOrMovedDuringATest()
{
    QFETCH(Maker, interrupt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    ProgressRecord record(optionsFor(path));
    record.testStarted(startOf(quiz::Operation::Subtraction, 2, std::nullopt, 4, std::nullopt));
    record.answerJudged(answerOf(1, 50, 8, quiz::Operation::Subtraction, QStringLiteral("42"), 42, true));
    record.answerJudged(answerOf(2, 60, 8, quiz::Operation::Subtraction, QStringLiteral("52"), 52, true));
    // Waits until the first two answers are committed, so the disturbance hits a test already on
    // disk.
    QTRY_COMPARE(record.committedSubmissions(), 2u);
    interrupt(path);

    // What is judged afterwards is kept, under the same test begun afresh.
    record.answerJudged(answerOf(3, 70, 8, quiz::Operation::Subtraction, QStringLiteral("62"), 62, true));
    record.answerJudged(answerOf(4, 80, 8, quiz::Operation::Subtraction, QStringLiteral("71"), 71, false));
    record.testEnded(endOf(TestEnd::ByCount, 4, 3));
    QVERIFY(record.finish(10s));
    QVERIFY2(record.lastError().isEmpty(), qPrintable(record.lastError()));
    QCOMPARE(record.committedSubmissions(), 4u);

    RawConnection raw(path);
    // Only one test row is left, the one begun afresh with score 3. The first two answers went
    // with the emptied or moved file, leaving questions 3 and 4.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(operation || ' ' || end_reason || ' ' || score, ',')"
                                       " FROM tests")).toString(),
             QStringLiteral("subtraction count 3"));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(question_number, ',') FROM (SELECT s.question_number"
                                       " FROM submissions s JOIN tests t ON t.id = s.test_id ORDER BY s.id)"))
                 .toString(),
             QStringLiteral("3,4"));
}

void TestProgressRecord::finishIsBoundedAndLeavesTheWriterRunning()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    playOneTest(optionsFor(path));
    // Held in a unique_ptr so it can be released after the record has been destroyed.
    auto holder = std::make_unique<RawConnection>(path);
    QVERIFY(holder->exec(QStringLiteral("BEGIN EXCLUSIVE")));

    auto record = std::make_unique<ProgressRecord>(optionsFor(path));
    record->testStarted(startOf(quiz::Operation::Division, 3, 1, 1, std::nullopt));
    record->answerJudged(answerOf(1, 840, 7, quiz::Operation::Division, QStringLiteral("120"), 120, true));
    record->testEnded(endOf(TestEnd::ByCount, 1, 1));
    QElapsedTimer clock;
    clock.start();
    // With the lock held, the writer cannot finish within 200 ms, so finish returns false.
    QVERIFY(!record->finish(200ms));
    // The writer waits on the lock for seconds; finish does not wait with it.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // Destroying the record must return while the writer is still blocked; the checks after it
    // show the queued events are not lost.
    record.reset();

    // Left behind, the writer carries on and commits once the lock is gone.
    QTest::qWait(300);
    // Releasing the lock lets the waiting writer go on.
    QVERIFY(holder->exec(QStringLiteral("COMMIT")));
    holder.reset();
    RawConnection raw(path);
    // Polls for up to 10 s until the answer and the ended test appear, written by the writer left
    // running.
    QTRY_COMPARE_WITH_TIMEOUT(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions WHERE num1 = 840")).toInt(),
                              1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE end_reason = 'count'"
                                                        " AND operation = 'division'")).toInt(),
                              1, 10000);
}

// What a wrong answer written through the record keeps: the column it first
// goes wrong in, the causes that give it, and the facts it used, the one it
// slipped on marked; a right answer keeps its facts and no cause; a second
// judgement keeps neither (its question was diagnosed at the first).
void TestProgressRecord::keepsTheDiagnosisOfEachAnswer_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("num1");
    QTest::addColumn<int>("num2");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("judgement");
    // Causes and the first wrong column come back NULL for a right answer; "-" stands for NULL in
    // these rows.
    QTest::addColumn<QString>("causes");       // NULL shown as "-"
    QTest::addColumn<QString>("firstWrong");   // NULL shown as "-"
    QTest::addColumn<QString>("uses");         // the facts used, units first, "!" where slipped

    const int add = int(quiz::Operation::Addition), sub = int(quiz::Operation::Subtraction),
              mul = int(quiz::Operation::Multiplication);
    // 47 + 38 = 85. The units 7+8 give 5, which is right, but the tens 4+3 with no carry gives 7
    // instead of 8, so the first wrong column is 1.
    QTest::newRow("carry forgotten") << add << 47 << 38 << "75" << 1 << "add-no-carry add-fact-slip:4+3" << "1"
                                     << "7+8 4+3";
    // 52 − 38 = 14, answered 26. The units took 8 − 2 = 6, smaller from larger, at column 0; the
    // tens gave 2. Facts are written with "+", the sign for every operation but multiplication.
    QTest::newRow("smaller from larger") << sub << 52 << 38 << "26" << 1 << "sub-smaller-from-larger" << "0"
                                         << "8+4 3+1";
    // 47 × 8 = 376, answered 368. The units fact 7×8 = 56 should give 6 but gave 8, so 7x8 is
    // marked as the slip at column 0.
    QTest::newRow("a fact slip") << mul << 47 << 8 << "368" << 1 << "mul-fact-slip:7x8" << "0" << "7x8! 4x8";
    // 7 × 8 = 56, answered 54. The single fact is marked wrong and the cause is reported as not
    // recognised.
    QTest::newRow("one fact, cause unknown") << mul << 7 << 8 << "54" << 1 << "not-recognised" << "0" << "7x8!";
    QTest::newRow("right") << add << 12 << 30 << "42" << 1 << "-" << "-" << "2+0 1+3";
    // Same wrong answer as the first row but as a second judgement: no causes, no column, no
    // facts, yet still marked diagnosed.
    QTest::newRow("second judgement") << add << 47 << 38 << "75" << 2 << "-" << "-" << "";
}

void TestProgressRecord::keepsTheDiagnosisOfEachAnswer()
{
    QFETCH(int, operation);
    QFETCH(int, num1);
    QFETCH(int, num2);
    QFETCH(QString, answer);
    QFETCH(int, judgement);
    QFETCH(QString, causes);
    QFETCH(QString, firstWrong);
    QFETCH(QString, uses);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // Operation travels through the data rows as an int and is cast back here.
    const auto op = static_cast<quiz::Operation>(operation);
    {
        ProgressRecord record(optionsFor(path));
        record.testStarted(startOf(op, 2, std::nullopt, 5, std::nullopt));
        // The answer counts as right only in rows with no causes. It takes 4.0 s and the judgement
        // number given in the row.
        record.answerJudged(answerOf(1, num1, num2, op, answer, answer.toDouble(), causes == u"-", 4.0, judgement));
        record.testEnded(endOf(TestEnd::ByCount, 1, 0));
        QVERIFY(record.finish(10s));
        QCOMPARE(record.committedSubmissions(), 1u);
    }
    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT coalesce(causes, '-') || ' ' || coalesce(first_wrong_column, '-')"
                                       " || ' ' || diagnosed FROM submissions")).toString(),
             causes + QLatin1Char(' ') + firstWrong + QStringLiteral(" 1"));
    const QString sign = op == quiz::Operation::Multiplication ? QStringLiteral("x") : QStringLiteral("+");
    // The sign is bound as a parameter. coalesce gives "" when there are no fact uses, as for a
    // second judgement.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT coalesce(group_concat(a || ? || b || (CASE wrong WHEN 1 THEN '!'"
                                       " ELSE '' END), ' '), '') FROM (SELECT * FROM fact_uses ORDER BY answer_column)"),
                        {sign}).toString(),
             uses);
}

// The moments the board hands over time each digit, from the question shown
// to the first digit and from one digit to the next; an answer with no digit
// timed has its seconds shared over its digits, marked as an estimate.
void TestProgressRecord::digitsTimedAsEnteredOrShared()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
        ProgressRecord record(optionsFor(path));
        record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 5, std::nullopt));
        QElapsedTimer shown;
        shown.start();
        // The digit is identified by question and answer column: column 0 is entered at once,
        // column 1 after a 400 ms wait.
        record.digitEntered({1, 0});
        QTest::qWait(400);
        record.digitEntered({1, 1});
        // The seconds come from the same timer started when the question was shown, so the digit
        // times and the whole answer share one start.
        record.answerJudged(answerOf(1, 47, 38, quiz::Operation::Addition, QStringLiteral("85"), 85, true,
                                     shown.nsecsElapsed() / 1e9));
        record.answerJudged(answerOf(2, 40, 38, quiz::Operation::Addition, QStringLiteral("78"), 78, true, 6.0));
        record.testEnded(endOf(TestEnd::ByCount, 2, 2));
        QVERIFY(record.finish(10s));
    }
    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT digit_seconds_estimated FROM submissions WHERE question_number = 1"))
                 .toInt(), 0);
    const QStringList timed = raw.scalar(QStringLiteral("SELECT digit_seconds FROM submissions"
                                                        " WHERE question_number = 1")).toString().split(u' ');
    QCOMPARE(timed.size(), 2);
    // The first digit came almost at once, under 0.2 s. The second took about 0.4 s, with 0.01
    // allowed for timer rounding.
    QVERIFY2(timed[0].toDouble() < 0.2, qPrintable(timed[0]));
    QVERIFY2(timed[1].toDouble() >= 0.39, qPrintable(timed[1]));
    // The tens-column fact use takes the timed seconds of the second digit and is not marked as an
    // estimate.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(f.seconds_estimated || ':' || (abs(f.seconds - ?) < 0.01),"
                                       " ' ') FROM fact_uses f JOIN submissions s ON s.id = f.submission_id"
                                       " WHERE s.question_number = 1 AND f.answer_column = 1"), {timed[1].toDouble()})
                 .toString(),
             QStringLiteral("0:1"));
    // Question 2 had no digit entered. Its 6.0 s are shared over two digits as 3.00 each, marked
    // as an estimate with 1.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT digit_seconds || ' ' || digit_seconds_estimated FROM submissions"
                                       " WHERE question_number = 2")).toString(),
             QStringLiteral("3.00 3.00 1"));
}

// Builds a main function with a QCoreApplication, so the event loop that the QTRY macros and the
// queued signals need exists without any GUI.
QTEST_GUILESS_MAIN(TestProgressRecord)
#include "tst_progressrecord.moc"
