// The pupils' tallies the facts tab and the systematic mistakes add up agree
// with the answers they count, however the answers came and went: written
// one by one by the writer, filled in for a record of before them, counted
// again under other fluent seconds, a pupil's answers erased, the record
// emptied or moved away in the middle of a test.
#include "diagnosisqueries.h"
#include "progressrecord.h"
#include "recordfixtures.h"
#include "recorderase.h"
#include "resultsrecord.h"
#include "schema.h"
#include "systemsettings.h"
#include "vocabulary.h"

#include "diagnosis.h"
#include "systematic.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <random>

using namespace recordfixtures;
using namespace std::chrono_literals;

namespace {

// The account every writer-made record is opened under; its login is also the pupil key for tests
// that carry no pupil id, as the coalesce(pupil_id, login) queries below show.
const record::Identity account {QStringLiteral("pupil1"), QStringLiteral("Sara Ali"), QStringLiteral("lab-pc-3")};
// A pupil id under that same account; PupilErased erases it and expects the account's own tallies
// to remain.
const QString sharedPupil = QStringLiteral("class-7-omar");

// Options naming the record's file and the account; every ProgressRecord in this test is opened
// with them.
ProgressRecordOptions optionsFor(const QString &path)
{
    ProgressRecordOptions options;
    options.path = path;
    options.identity = account;
    return options;
}

// Indexed by t % 4 in playTests and by a day-based count in writeAsBefore, so successive tests
// cycle through all four operations.
const quiz::Operation kOperations[] = {quiz::Operation::Addition, quiz::Operation::Subtraction,
                                       quiz::Operation::Multiplication, quiz::Operation::Division};

// One answer to a two- or three-digit question: right, a catalogued
// mistake (the carry forgotten whenever it can be), or a random slip.
struct Drawn
{
    // num2 is at most num1 for addition and subtraction, and a single digit from 2 to 9 for
    // multiplication and division.
    qint32 num1 = 0, num2 = 0;
    QString text;
    // Set at the end of draw by comparing the written text with the right answer, not by which
    // branch made the text.
    bool right = true;
};

// Draws only from the generator passed in, so a given seed gives the same questions and answers on
// every run.
Drawn draw(quiz::Operation operation, std::mt19937 &random)
{
    const bool oneDigitSecond = operation == quiz::Operation::Multiplication || operation == quiz::Operation::Division;
    Drawn drawn;
    // num1 lies in 10..899.
    drawn.num1 = qint32(10 + random() % 890);
    // For addition and subtraction num2 lies in 10..num1: with num1 = 10 the modulus is 1 and num2
    // is 10, so a subtraction never goes below zero.
    drawn.num2 = qint32(oneDigitSecond ? 2 + random() % 8 : 10 + random() % (drawn.num1 - 9));
    const qint64 right = quiz::rightAnswer(operation, drawn.num1, drawn.num2);
    drawn.text = QString::number(right);
    // Rolls 0-3 keep the right answer (four in ten); 4-8 take a catalogued mistake when the
    // diagnosis offers any; 9, or a question with no candidates, takes a random slip.
    const int roll = int(random() % 10);
    if (roll < 4)
        return drawn;
    drawn.right = false;
    const auto ways = diagnosis::candidates({operation, drawn.num1, drawn.num2});
    if (roll < 9 && !ways.empty()) {
        // A random candidate, replaced in the loop by the last forgotten-carry candidate not in
        // reading order, so that one mistake recurs across answers.
        auto chosen = ways[random() % ways.size()];
        for (const diagnosis::Candidate &way : ways)
            if (way.finding.pattern.cause == diagnosis::Cause::AdditionNoCarry && !way.finding.pattern.inReadingOrder)
                chosen = way;
        drawn.text = QString::number(chosen.answer);
    } else {
        // The right answer plus 1 to 5, so never equal to it.
        drawn.text = QString::number(right + 1 + random() % 5);
    }
    // A catalogued candidate's answer may equal the right one; comparing the texts keeps right in
    // step with what is written.
    drawn.right = drawn.text == QString::number(right);
    return drawn;
}

// A test of each operation through the writer, some questions judged twice.
void playTests(ProgressRecord &record, const QString &pupilId, unsigned seed, int tests = 8)
{
    // Seeded per call, so each pupil's tests in writeThroughWriter are reproducible and differ
    // from the other's.
    std::mt19937 random(seed);
    for (int t = 0; t < tests; ++t) {
        // With the default eight tests each operation is played twice, in the order of
        // kOperations.
        const quiz::Operation operation = kOperations[t % 4];
        TestStarted started = startOf(operation, 3, operation == quiz::Operation::Addition
                                                            || operation == quiz::Operation::Subtraction
                                                        ? std::optional<int>()
                                                        : std::optional<int>(1),
                                      8, std::nullopt);
        started.pupilId = pupilId;
        // A test with no pupil id also gets no pupil name; its tallies fall under the account's
        // login.
        started.pupilName = pupilId.isEmpty() ? QString() : QStringLiteral("Omar");
        record.testStarted(started);
        for (int q = 1; q <= 8; ++q) {
            const Drawn drawn = draw(operation, random);
            record.answerJudged(answerOf(q, drawn.num1, drawn.num2, operation, drawn.text, std::nullopt, drawn.right,
                                         1.0 + double(random() % 60) / 10.0));
            // Every third wrong answer is judged a second time with the same text;
            // patternsFromAnswers counts only rows whose judgement is 1, so these repeats must add
            // nothing to the mistake tallies.
            if (!drawn.right && q % 3 == 0)
                record.answerJudged(answerOf(q, drawn.num1, drawn.num2, operation, drawn.text, std::nullopt, false,
                                             2.0, 2));
        }
        // Each test ends by count after its eight questions.
        record.testEnded(endOf(TestEnd::ByCount, 8, 0));
    }
}

void writeThroughWriter(const QString &path)
{
    ProgressRecord record(optionsFor(path));
    // Tests without a pupil id (seed 1), then as many for the shared pupil (seed 2), so tallies
    // exist under two pupil keys.
    playTests(record, {}, 1);
    playTests(record, sharedPupil, 2);
    // The writer must drain within 30 seconds; the checks that follow read the file directly.
    QVERIFY(record.finish(30s));
}

// Tests over two months and two accounts, written as a program before the
// diagnoses wrote them: the migration diagnoses and tallies them.
void writeAsBefore(const QString &path)
{
    resultsfixture::Record record(path);
    std::mt19937 random(3);
    // Days 0, 3, ..., 39: fourteen days, two logins each, so 28 tests of eight answers, 224
    // submissions, well over the 20 verifyTalliesAgree needs before it checks systematic mistakes.
    for (int day = 0; day < 40; day += 3) {
        for (const QString &login : {QStringLiteral("pupil1"), QStringLiteral("pupil2")}) {
            // pupil2 runs one operation ahead of pupil1, so on each day the two accounts take
            // different operations.
            const quiz::Operation operation = kOperations[(day / 3 + (login == u"pupil2")) % 4];
            resultsfixture::Test test;
            // Some early in the morning: in the test's time zone, three
            // hours ahead, the day before in UTC.
            test.start = QDateTime(QDate(2025, 4, 20).addDays(day), day % 2 ? QTime(1, 30) : QTime(9, 0));
            test.login = login;
            test.operation = record::operationKey(operation);
            test.digits1 = 3;
            for (int q = 0; q < 8; ++q) {
                const Drawn drawn = draw(operation, random);
                resultsfixture::Answer answer {drawn.num1, drawn.num2, drawn.right, 1, {}, drawn.text,
                                               1.0 + double(random() % 60) / 10.0};
                test.answers.append(answer);
            }
            record.add(test);
        }
    }
}

// Binds values in order, joins each row's fields with '|' and sorts the rows so two sets compare
// regardless of SQLite's row order; a NULL field reads as an empty string, and a failing query
// aborts the run.
QStringList rowsOf(RawConnection &raw, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(raw.db());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    QStringList rows;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i)
            fields << query.value(i).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// The three periods of a test's start, worked out by SQLite from the start as kept.
const QString kPeriods[] = {QStringLiteral("''"), QStringLiteral("strftime('%Y-%m', t.started_at, 'localtime')"),
                            QStringLiteral("date(t.started_at, 'localtime')")};

// Each fact's tallies from its uses, as the grid counts them.
QStringList factsFromUses(RawConnection &raw, double fluentSeconds)
{
    QStringList parts;
    QVariantList values;
    // One SELECT per period, each with its own placeholder, so fluentSeconds is bound once per
    // part, three times in all, in the order of the parts.
    for (const QString &period : kPeriods) {
        // count(f.seconds) counts only timed uses; sum(f.seconds < ?) counts the fluent ones and
        // is NULL when none are timed, hence the coalesce to 0; seconds are printed to three
        // places on both sides so float sums compare as text.
        parts << QStringLiteral(
                     "SELECT %1 AS period, coalesce(t.pupil_id, t.login) AS pupil, f.operation, f.a, f.b, count(*),"
                     " sum(f.wrong), count(f.seconds), coalesce(sum(f.seconds < ?), 0),"
                     " printf('%.3f', coalesce(sum(f.seconds), 0)), sum(f.seconds_estimated)"
                     " FROM fact_uses f JOIN submissions s ON s.id = f.submission_id JOIN tests t ON t.id = s.test_id"
                     " GROUP BY 1, 2, 3, 4, 5").arg(period);
        values << fluentSeconds;
    }
    return rowsOf(raw, parts.join(QStringLiteral(" UNION ALL ")), values);
}

// The stored fact tallies, in the same column order and number format as factsFromUses.
QStringList factTallies(RawConnection &raw)
{
    return rowsOf(raw, QStringLiteral("SELECT period, pupil, operation, a, b, uses, wrong, timed, fluent,"
                                      " printf('%.3f', seconds), estimated FROM fact_tallies"));
}

// Each pattern's tallies worked out here from the first judgements themselves.
QStringList patternsFromAnswers(RawConnection &raw)
{
    // seen and chances count answers; best and other keep up to two submission ids per pattern,
    // split by whether the sighting is marked best.
    struct Tally
    {
        int seen = 0, chances = 0;
        QList<qint64> best, other;
    };
    // Keyed by period|pupil|operation|pattern, the first four columns of mistake_tallies.
    std::map<QString, Tally> tallies;
    QSqlQuery query(raw.db());
    // Only first judgements; ordering by id makes the kept examples the lowest ids of each kind.
    if (!query.exec(QStringLiteral(
            "SELECT s.id, coalesce(t.pupil_id, t.login), strftime('%Y-%m', t.started_at, 'localtime'),"
            " date(t.started_at, 'localtime'), s.operation, s.num1, s.num2, s.answer_text, s.is_right"
            " FROM submissions s JOIN tests t ON t.id = s.test_id WHERE s.judgement = 1 ORDER BY s.id")))
        qFatal("%s", qPrintable(query.lastError().text()));
    QStringList rows;
    while (query.next()) {
        const auto operation = record::operationFromKey(query.value(4).toString());
        diagnosis::JudgedAnswer answer;
        answer.question = {*operation, query.value(5).toInt(), query.value(6).toInt()};
        answer.answer = query.value(7).toString().toStdString();
        if (query.value(8).toBool())
            answer.diagnosis.right = true;
        else
            answer.diagnosis = diagnosis::diagnose(answer.question, answer.answer);
        const diagnosis::AnswerTally found = diagnosis::tallyOf(answer);
        // Each answer counts once under all time (the empty period), once under its local month
        // and once under its local day.
        for (const QString &period : {QString(), query.value(2).toString(), query.value(3).toString()}) {
            const QString place = QStringList {period, query.value(1).toString(), query.value(4).toString()}
                                      .join(QLatin1Char('|'));
            for (const diagnosis::Pattern &pattern : found.chances)
                ++tallies[place + QLatin1Char('|') + QString::fromStdString(pattern.key())].chances;
            for (const diagnosis::AnswerTally::Seen &seen : found.seen) {
                Tally &tally = tallies[place + QLatin1Char('|') + QString::fromStdString(seen.pattern.key())];
                ++tally.seen;
                QList<qint64> &examples = seen.best ? tally.best : tally.other;
                // Past two, further sightings still raise seen but add no example.
                if (examples.size() < 2)
                    examples << query.value(0).toLongLong();
            }
        }
    }
    for (const auto &[key, tally] : tallies) {
        // A missing example becomes an empty string, as rowsOf reads a NULL column.
        const auto id = [](const QList<qint64> &ids, int at) { return at < ids.size() ? QString::number(ids[at]) : QString(); };
        rows << QStringList {key, QString::number(tally.seen), QString::number(tally.chances), id(tally.best, 0),
                             id(tally.best, 1), id(tally.other, 0), id(tally.other, 1)}
                    .join(QLatin1Char('|'));
    }
    // Sorted as rowsOf sorts, so the two lists compare line by line.
    rows.sort();
    return rows;
}

QStringList patternTallies(RawConnection &raw)
{
    return rowsOf(raw, QStringLiteral("SELECT period, pupil, operation, pattern, seen, chances, best1, best2,"
                                      " other1, other2 FROM mistake_tallies"));
}

// Each mistake as its sentence with its seen and chances counts, so a mismatch in the counts fails
// as surely as one in the wording.
QStringList sentences(const std::vector<diagnosis::SystematicMistake> &mistakes)
{
    QStringList lines;
    for (const diagnosis::SystematicMistake &mistake : mistakes)
        lines << QStringLiteral("%1 (%2 of %3)").arg(QString::fromStdString(mistake.englishSentence()))
                     .arg(mistake.seen).arg(mistake.chances);
    return lines;
}

// The systematic mistakes as the facts tab reads them from the tallies, and
// as the answers themselves give them, under filters of each kind; whether
// there were any.
bool mistakesAgree(RawConnection &raw)
{
    const record::DiagnosisQueries queries(raw.db());
    QList<record::Filter> filters;
    // Filters: none, each pupil key, each operation, then two date ranges.
    filters << record::Filter {};
    for (const QString &pupil : rowsOf(raw, QStringLiteral("SELECT DISTINCT coalesce(pupil_id, login) FROM tests")))
        filters << record::Filter {{}, {}, std::nullopt, pupil};
    for (const quiz::Operation operation : kOperations)
        filters << record::Filter {{}, {}, operation, {}};
    // rowsOf sorts, and ISO dates sort by time, so days[1] is the second earliest day.
    const QStringList days = rowsOf(raw, QStringLiteral("SELECT DISTINCT date(started_at, 'localtime') FROM tests"));
    // With three or more days both ranges start after the first day; the second also ends before
    // the last.
    if (days.size() > 2) {
        filters << record::Filter {QDate::fromString(days[1], Qt::ISODate), QDate::fromString(days.last(), Qt::ISODate),
                                   quiz::Operation::Addition, {}};
        filters << record::Filter {QDate::fromString(days[1], Qt::ISODate), QDate::fromString(days[days.size() - 2], Qt::ISODate),
                                   std::nullopt, {}};
    }
    bool anySystematic = false;
    for (const record::Filter &filter : filters) {
        std::vector<diagnosis::JudgedAnswer> answers;
        // The filtered answers rediagnosed here, the same way as in patternsFromAnswers.
        for (const record::JudgedRow &row : queries.firstJudgements(filter)) {
            diagnosis::JudgedAnswer answer {{row.operation, row.num1, row.num2}, row.answerText.toStdString(), {}};
            if (row.right)
                answer.diagnosis.right = true;
            else
                answer.diagnosis = diagnosis::diagnose(answer.question, answer.answer);
            answers.push_back(std::move(answer));
        }
        const QStringList fromAnswers = sentences(diagnosis::systematicMistakes(answers));
        const QStringList fromTallies = sentences(queries.systematicMistakes(filter));
        // The first disagreeing filter fails the check, with both lists logged.
        if (fromTallies != fromAnswers) {
            qWarning().noquote() << "from the tallies:" << fromTallies << "from the answers:" << fromAnswers;
            return false;
        }
        anySystematic = anySystematic || !fromAnswers.isEmpty();
    }
    // True only if every filter agreed and at least one found a systematic mistake, so the check
    // cannot pass on empty results.
    return anySystematic;
}

void verifyTalliesAgree(const QString &path, double fluentSeconds = record::kDefaultFluentSeconds)
{
    RawConnection raw(path);
    // Every submission must be diagnosed before its tallies are checked.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions WHERE diagnosed = 0")).toInt(), 0);
    // The tallies must have been counted under the expected fluent seconds: 5.0 after the recount,
    // the default otherwise.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT fluent_seconds FROM tallies_kept")).toDouble(), fluentSeconds);
    QCOMPARE(factTallies(raw), factsFromUses(raw, fluentSeconds));
    QCOMPARE(patternTallies(raw), patternsFromAnswers(raw));
    // Enough answers that some mistakes come back: they are found the same
    // way from the tallies as from the answers.
    if (raw.scalar(QStringLiteral("SELECT count(*) FROM submissions")).toInt() > 20)
        QVERIFY(mistakesAgree(raw));
}

// A record as a program of before the tallies left it: schema step 8, its
// answers diagnosed.
void takeBackToBeforeTallies(const QString &path)
{
    // Drops the tally and review tables with their triggers and index, restores the old fact_uses
    // index and sets user_version to 8, so the next open migrates from step 8; each statement must
    // succeed.
    RawConnection raw(path);
    for (const QString &sql : {QStringLiteral("DROP TRIGGER review_items_gone_with_tests"),
                               QStringLiteral("DROP TABLE review_items"), QStringLiteral("DROP TABLE review_kept"),
                               QStringLiteral("DROP TRIGGER tallies_gone_with_pupil"),
                               QStringLiteral("DROP INDEX tests_by_pupil"), QStringLiteral("DROP TABLE fact_tallies"),
                               QStringLiteral("DROP TABLE mistake_tallies"), QStringLiteral("DROP TABLE tallies_kept"),
                               QStringLiteral("CREATE INDEX fact_uses_by_fact"
                                              " ON fact_uses (operation, a, b, wrong, seconds, submission_id)"),
                               QStringLiteral("PRAGMA user_version = 8")})
        QVERIFY2(raw.exec(sql), qPrintable(raw.lastError()));
}

// What is done to the record after it is written, before the tallies are checked.
enum class Then { Nothing, MigratedFromBefore, RecountedUnderOtherSeconds, PupilErased, Emptied,
                  EmptiedMidTest, MovedAwayMidTest };

} // namespace

Q_DECLARE_METATYPE(Then)

class TestTallies : public QObject
{
    Q_OBJECT

private slots:
    void talliesAgreeWithTheAnswers_data();
    void talliesAgreeWithTheAnswers();
};

void TestTallies::talliesAgreeWithTheAnswers_data()
{
    QTest::addColumn<bool>("written");   // by the writer, else as a program before the diagnoses wrote
    QTest::addColumn<Then>("then");
    QTest::newRow("written answer by answer") << true << Then::Nothing;
    QTest::newRow("written before, diagnosed and tallied as the record is opened") << false << Then::Nothing;
    QTest::newRow("a record of before the tallies, tallied as it is opened") << true << Then::MigratedFromBefore;
    QTest::newRow("counted again under other fluent seconds") << false << Then::RecountedUnderOtherSeconds;
    QTest::newRow("a shared account's pupil erased") << true << Then::PupilErased;
    QTest::newRow("the record emptied") << true << Then::Emptied;
    QTest::newRow("the record emptied in the middle of a test") << true << Then::EmptiedMidTest;
    QTest::newRow("the record moved away in the middle of a test") << true << Then::MovedAwayMidTest;
}

void TestTallies::talliesAgreeWithTheAnswers()
{
    QFETCH(bool, written);
    QFETCH(Then, then);
    // Removed when the test function returns, so each row starts from a fresh file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    if (written)
        writeThroughWriter(path);
    else
        writeAsBefore(path);
    // Only RecountedUnderOtherSeconds changes it; verifyTalliesAgree expects it in tallies_kept.
    double fluentSeconds = record::kDefaultFluentSeconds;

    switch (then) {
    case Then::Nothing:
        break;
    case Then::MigratedFromBefore: {
        // Opening after the take-back migrates; one more test for the shared pupil (seed 4) then
        // goes through the new tallies.
        takeBackToBeforeTallies(path);
        ProgressRecord record(optionsFor(path));
        playTests(record, sharedPupil, 4, 1);
        QVERIFY(record.finish(30s));
        RawConnection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), record::schema::currentVersion());
        break;
    }
    case Then::RecountedUnderOtherSeconds: {
        fluentSeconds = 5.0;
        RawConnection raw(path);
        // Recounting under 5 seconds must report success; the fluent counts must then follow the
        // new threshold.
        QVERIFY(record::fillMissingDiagnoses(raw.db(), fluentSeconds).ok);
        break;
    }
    case Then::PupilErased: {
        // The shared pupil's mistake tallies must go, while the account's own, kept under its
        // login, must remain.
        QVERIFY(!record::erasePupil(path, sharedPupil).failed());
        RawConnection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM mistake_tallies WHERE pupil = ?"), {sharedPupil})
                     .toInt(), 0);
        QVERIFY(raw.scalar(QStringLiteral("SELECT count(*) FROM fact_tallies WHERE pupil = ?"), {account.login})
                    .toInt() > 0);
        break;
    }
    case Then::Emptied: {
        // Erasing the record must leave both tally tables empty.
        QVERIFY(!record::eraseRecord(path).failed());
        RawConnection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT (SELECT count(*) FROM fact_tallies)"
                                           " + (SELECT count(*) FROM mistake_tallies)")).toInt(), 0);
        break;
    }
    case Then::EmptiedMidTest:
    case Then::MovedAwayMidTest: {
        ProgressRecord record(optionsFor(path));
        record.testStarted(startOf(quiz::Operation::Addition, 2, std::nullopt, 4, std::nullopt));
        // 47 + 38 written as 75 is the forgotten carry: 7 + 8 = 15 keeps 5, then 4 + 3 = 7 with no
        // carry added.
        record.answerJudged(answerOf(1, 47, 38, quiz::Operation::Addition, QStringLiteral("75"), 75, false));
        // Waits until the first answer is committed, so the erase or move comes after it reached
        // the file.
        QTRY_COMPARE(record.committedSubmissions(), 1u);
        if (then == Then::EmptiedMidTest) {
            QVERIFY(!record::eraseRecord(path).failed());
        } else {
            // Moves the file from under the open writer; the checks below open path again.
            QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        }
        // 56 + 29 = 85 and 28 + 14 = 42; both are written without the carry, as 75 and 32.
        record.answerJudged(answerOf(2, 56, 29, quiz::Operation::Addition, QStringLiteral("75"), 75, false));
        record.answerJudged(answerOf(3, 28, 14, quiz::Operation::Addition, QStringLiteral("32"), 32, false));
        record.testEnded(endOf(TestEnd::ByCount, 3, 0));
        QVERIFY(record.finish(30s));
        RawConnection raw(path);
        // Only the two answers after the erase or move count: the first went with the erased rows
        // or the moved file, so the all-time sum is 2, not 3.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT sum(seen) FROM mistake_tallies WHERE period = ''"
                                           " AND pattern = 'add-no-carry'")).toInt(), 2);
        break;
    }
    }
    // Runs for every row; with few submissions, as after a mid-test erase or move, the 20-answer
    // threshold skips the systematic-mistake check.
    verifyTalliesAgree(path, fluentSeconds);
}

QTEST_GUILESS_MAIN(TestTallies)
#include "tst_tallies.moc"
