// The results' questions to the record, run in a time zone three hours ahead
// of UTC (set by CTest), where a test at 01:00 on the 2nd is stored as the
// 1st in UTC: days, filters and groups go by the pupil's own days.

#include "connection.h"
#include "recordfixtures.h"
#include "recordqueries.h"
#include "resultsrecord.h"
#include "texts.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace resultsfixture;
using quiz::Operation;

namespace {

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

Test testAt(QDateTime start, const QString &operation, QList<Answer> answers)
{
    Test test;
    test.start = start;
    test.operation = operation;
    test.answers = std::move(answers);
    return test;
}

} // namespace

class ResultsQueriesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void daysAreLocal_data();
    void daysAreLocal();
    void questionsPerLocalDay();
    void mostMissedOrderAndLimit();
    void totalsPerOperation();
    void pupilsByLogin();
    void mixedTestCountsEachOperationsAnswers_data();
    void mixedTestCountsEachOperationsAnswers();
    void followsARecordChangedWhileOpen();
    void recordBeforeDigitsWereCounted();

private:
    QTemporaryDir m_dir;
    QString m_path;
    record::Connection m_connection {QStringLiteral("queries-test")};
    QSqlDatabase m_db;
};

void ResultsQueriesTest::initTestCase()
{
    QCOMPARE(at(2, 1).toUTC(), QDateTime(QDate(2024, 3, 1), QTime(22, 0), Qt::UTC));
    m_path = m_dir.filePath(QStringLiteral("record.sqlite"));
    Record record(m_path);
    // Just after midnight on the 2nd, and just before it on the 1st.
    record.add(testAt(at(2, 1), QStringLiteral("addition"), {{1, 2, true}, {3, 4, false}}));
    record.add(testAt(at(1, 23, 30), QStringLiteral("addition"), {{1, 2, true}}));
    // The multiplication table's misses: twelve questions missed once, one
    // three times, one twice of three judgements (the last a second
    // judgement of the same question), one never.
    QList<Answer> answers;
    for (int n = 1; n <= 12; ++n)
        answers.append({30 + n, 2, false});
    for (int n = 0; n < 3; ++n)
        answers.append({15, 5, false});
    answers.append({14, 4, false});
    answers.append({14, 4, false});
    answers.append({14, 4, true, 2});
    answers.append({20, 3, true});
    Test table = testAt(at(3, 12), QStringLiteral("multiplication"), answers);
    table.login = QStringLiteral("amal");
    table.fullName = QStringLiteral("أمل");
    record.add(table);
    Test later = testAt(at(4, 12), QStringLiteral("subtraction"), {{9, 3, true}});
    later.login = QStringLiteral("amal");
    later.fullName = QStringLiteral("أمل سالم");
    record.add(later);

    QVERIFY(!record::openForReading(m_connection, m_path).failed());
    m_db = m_connection.db();
}

void ResultsQueriesTest::cleanupTestCase()
{
    m_db = QSqlDatabase();
    m_connection.close();
}

void ResultsQueriesTest::daysAreLocal_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("tests");
    QTest::newRow("the 1st") << QDate(2024, 3, 1) << QDate(2024, 3, 1) << 1;
    QTest::newRow("the 2nd") << QDate(2024, 3, 2) << QDate(2024, 3, 2) << 1;
    QTest::newRow("from the 2nd on") << QDate(2024, 3, 2) << QDate() << 3;
    QTest::newRow("up to the 1st") << QDate() << QDate(2024, 3, 1) << 1;
    QTest::newRow("the whole month") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 4;
}

void ResultsQueriesTest::daysAreLocal()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, tests);
    record::RecordQueries queries(m_db);
    record::Filter filter;
    filter.from = from;
    filter.to = to;
    QSqlQuery query = queries.tests(filter);
    int rows = 0;
    while (query.next())
        ++rows;
    QCOMPARE(rows, tests);
    QVERIFY(!queries.lastError().failed());
}

void ResultsQueriesTest::questionsPerLocalDay()
{
    record::RecordQueries queries(m_db);
    record::Filter filter;
    filter.operation = Operation::Addition;
    const QList<record::DayCount> days = queries.questionsPerDay(filter);
    QCOMPARE(days.size(), 2);
    QCOMPARE(days[0].day, QDate(2024, 3, 1));
    QCOMPARE(days[0].questions, 1);
    QCOMPARE(days[1].day, QDate(2024, 3, 2));
    QCOMPARE(days[1].questions, 2);
    const record::DateSpan span = queries.dateSpan(filter);
    QCOMPARE(span.first, QDate(2024, 3, 1));
    QCOMPARE(span.last, QDate(2024, 3, 2));
}

void ResultsQueriesTest::mostMissedOrderAndLimit()
{
    record::RecordQueries queries(m_db);
    record::Filter filter;
    filter.operation = Operation::Multiplication;
    const QList<record::MissedQuestion> missed = queries.mostMissed(filter, 10);
    QCOMPARE(missed.size(), 10);
    // 15 × 5 three times, then 14 × 4 (twice of three), then the single
    // misses by their first number; 20 × 3, never missed, nowhere.
    QCOMPARE(missed[0].num1, 15);
    QCOMPARE(missed[0].wrong, 3);
    QCOMPARE(missed[0].total, 3);
    QCOMPARE(missed[1].num1, 14);
    QCOMPARE(missed[1].wrong, 2);
    QCOMPARE(missed[1].total, 3);
    QCOMPARE(missed[2].num1, 31);
    QCOMPARE(missed[2].wrong, 1);
    QCOMPARE(missed[9].num1, 38);
    for (const record::MissedQuestion &question : missed)
        QVERIFY(question.num1 != 20);

    // The same through a date range that holds the test, and none through one that does not.
    filter.from = QDate(2024, 3, 3);
    filter.to = QDate(2024, 3, 3);
    const QList<record::MissedQuestion> onTheDay = queries.mostMissed(filter, 10);
    QCOMPARE(onTheDay.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(onTheDay[i].num1, missed[i].num1);
        QCOMPARE(onTheDay[i].wrong, missed[i].wrong);
        QCOMPARE(onTheDay[i].total, missed[i].total);
    }
    filter.from = QDate(2024, 3, 4);
    filter.to = QDate();
    QCOMPARE(queries.mostMissed(filter, 10).size(), 0);
}

void ResultsQueriesTest::totalsPerOperation()
{
    record::RecordQueries queries(m_db);
    const QList<record::OperationTotals> totals = queries.totals({});
    QCOMPARE(totals.size(), 3);
    QCOMPARE(totals[0].operation, Operation::Addition);
    QCOMPARE(totals[0].tests, 2);
    QCOMPARE(totals[0].questions, 3);
    QCOMPARE(totals[0].right, 2);
    QCOMPARE(totals[1].operation, Operation::Subtraction);
    QCOMPARE(totals[2].operation, Operation::Multiplication);
    QCOMPARE(totals[2].tests, 1);
    QCOMPARE(totals[2].questions, 18); // 14 × 4's second judgement not counted again
    QCOMPARE(totals[2].right, 1);
}

void ResultsQueriesTest::pupilsByLogin()
{
    record::RecordQueries queries(m_db);
    const QList<record::Pupil> pupils = queries.pupils({});
    QCOMPARE(pupils.size(), 2);
    QCOMPARE(pupils[0].login, QStringLiteral("amal"));
    QCOMPARE(pupils[0].name, QStringLiteral("أمل سالم")); // the name given last
    QCOMPARE(pupils[1].login, QStringLiteral("pupil"));
    QCOMPARE(pupils[1].name, QStringLiteral("pupil")); // no full name: the login
}

void ResultsQueriesTest::mixedTestCountsEachOperationsAnswers_data()
{
    QTest::addColumn<int>("operation"); // -1: every operation
    QTest::addColumn<QStringList>("tests"); // the table's operation column
    QTest::addColumn<QString>("totals");    // operation: tests/questions/right
    QTest::addColumn<QString>("days");      // day: questions
    QTest::addColumn<QString>("points");    // operation: percent of each test
    QTest::addColumn<QString>("missed");    // num1 op num2: wrong/total
    QTest::addColumn<QString>("speeds");    // operation: digits correct per minute of each test
    // Each answer takes 4.5 s. The mixed test's addition: 3 right (1 digit),
    // 8 for 7 (none), the second judgement not timed again; its
    // multiplication: 42 right (2), 73 for 72 (the tens, 1); the next day's
    // 6 right (1).
    QTest::newRow("every operation") << -1 << QStringList({"multiplication", "mixed"})
                                     << "addition 1/2/2, multiplication 2/3/2" << "5: 4, 6: 1"
                                     << "addition 100, multiplication 50 100" << "3 addition 4: 1/2, 8 multiplication 9: 1/1"
                                     << "addition 6.7, multiplication 20.0 13.3";
    QTest::newRow("addition") << int(Operation::Addition) << QStringList({"mixed"}) << "addition 1/2/2" << "5: 2"
                              << "addition 100" << "3 addition 4: 1/2" << "addition 6.7";
    QTest::newRow("multiplication") << int(Operation::Multiplication) << QStringList({"multiplication", "mixed"})
                                    << "multiplication 2/3/2" << "5: 2, 6: 1" << "multiplication 50 100"
                                    << "8 multiplication 9: 1/1" << "multiplication 20.0 13.3";
    QTest::newRow("subtraction") << int(Operation::Subtraction) << QStringList() << "" << "" << "" << "" << "";
}

// A test begun as addition, switched to multiplication after two questions
// (the second judged twice), and a plain multiplication the next day: each
// question asks for an operation's answers only, and the tests that have any.
void ResultsQueriesTest::mixedTestCountsEachOperationsAnswers()
{
    QFETCH(int, operation);
    QFETCH(QStringList, tests);
    QFETCH(QString, totals);
    QFETCH(QString, days);
    QFETCH(QString, points);
    QFETCH(QString, missed);
    QFETCH(QString, speeds);
    const QString path = m_dir.filePath(QStringLiteral("mixed-%1.sqlite").arg(QTest::currentDataTag()));
    {
        Record record(path);
        const QString times = QStringLiteral("multiplication");
        record.add(testAt(at(5, 10), QStringLiteral("addition"),
                          {{1, 2, true}, {3, 4, false}, {3, 4, true, 2}, {6, 7, true, 1, times}, {8, 9, false, 1, times}}));
        record.add(testAt(at(6, 10), times, {{2, 3, true}}));
    }
    record::Connection connection(QStringLiteral("mixed"));
    QVERIFY(!record::openForReading(connection, path).failed());
    const record::RecordQueries queries(connection.db());
    record::Filter filter;
    if (operation >= 0)
        filter.operation = Operation(operation);

    auto key = [](Operation op) { return QString::fromLatin1(std::array{"addition", "subtraction", "multiplication", "division"}[int(op)]); };
    // Through the window's dates as well as without any: both ways agree.
    for (bool bounded : {false, true}) {
        if (bounded) {
            filter.from = QDate(2024, 3, 5);
            filter.to = QDate(2024, 3, 6);
            filter.login = QStringLiteral("pupil");
        }
        QStringList shown;
        QSqlQuery rows = queries.tests(filter);
        while (rows.next())
            shown << rows.value(record::RecordQueries::Operation).toString();
        QCOMPARE(shown, tests);
        QStringList parts;
        for (const record::OperationTotals &total : queries.totals(filter))
            parts << QStringLiteral("%1 %2/%3/%4").arg(key(total.operation)).arg(total.tests).arg(total.questions).arg(total.right);
        QCOMPARE(parts.join(QStringLiteral(", ")), totals);
        parts.clear();
        for (const record::DayCount &day : queries.questionsPerDay(filter))
            parts << QStringLiteral("%1: %2").arg(day.day.day()).arg(day.questions);
        QCOMPARE(parts.join(QStringLiteral(", ")), days);
        parts.clear();
        for (const record::ScoreLine &line : queries.scoreLines(filter)) {
            QStringList percents;
            for (const record::ScorePoint &point : line.points)
                percents << QString::number(point.percent);
            parts << key(line.operation) + QLatin1Char(' ') + percents.join(QLatin1Char(' '));
        }
        QCOMPARE(parts.join(QStringLiteral(", ")), points);
        parts.clear();
        for (const record::SpeedLine &line : queries.speedLines(filter)) {
            QStringList figures;
            for (const record::SpeedPoint &point : line.points)
                figures << QString::number(point.digitsPerMinute, 'f', 1);
            parts << key(line.operation) + QLatin1Char(' ') + figures.join(QLatin1Char(' '));
        }
        QCOMPARE(parts.join(QStringLiteral(", ")), speeds);
        parts.clear();
        for (const record::MissedQuestion &question : queries.mostMissed(filter))
            parts << QStringLiteral("%1 %2 %3: %4/%5").arg(question.num1).arg(key(question.operation)).arg(question.num2)
                         .arg(question.wrong).arg(question.total);
        QCOMPARE(parts.join(QStringLiteral(", ")), missed);
        QCOMPARE(queries.pupils(filter).size(), tests.isEmpty() ? 0 : 1);
        QVERIFY(!queries.lastError().failed());
    }
}

// The window stays open while the quiz writes, and while another copy of
// the program empties the record, which then numbers its tests and answers
// from 1 again: what it knows of mixed tests and of the first and last day
// follows the file.
void ResultsQueriesTest::followsARecordChangedWhileOpen()
{
    const QString path = m_dir.filePath(QStringLiteral("changing.sqlite"));
    const QString times = QStringLiteral("multiplication");
    { Record(path).add(testAt(at(5, 10), QStringLiteral("addition"), {{1, 2, true}})); }
    record::Connection connection(QStringLiteral("changing"));
    QVERIFY(!record::openForReading(connection, path).failed());
    const record::RecordQueries queries(connection.db());
    auto operations = [&queries](const record::Filter &filter = {}) {
        QStringList shown;
        QSqlQuery rows = queries.tests(filter);
        while (rows.next())
            shown << rows.value(record::RecordQueries::Operation).toString();
        return shown;
    };
    QCOMPARE(operations(), QStringList({"addition"}));
    // The charts' sums of each test's answers follow too.
    auto days = [&queries](const record::Filter &filter = {}) {
        QStringList counts;
        for (const record::DayCount &day : queries.questionsPerDay(filter))
            counts << QStringLiteral("%1: %2").arg(day.day.day()).arg(day.questions);
        return counts.join(QStringLiteral(", "));
    };
    QCOMPARE(days(), QStringLiteral("5: 1"));

    { Record(path).add(testAt(at(6, 10), QStringLiteral("addition"), {{1, 2, true}, {3, 4, false, 1, times}})); }
    QCOMPARE(operations(), QStringList({"mixed", "addition"}));
    QCOMPARE(days(), QStringLiteral("5: 1, 6: 2"));
    record::Filter byTimes;
    byTimes.operation = Operation::Multiplication;
    QCOMPARE(operations(byTimes), QStringList({"mixed"}));
    QCOMPARE(days(byTimes), QStringLiteral("6: 1"));
    record::Filter later; // a day past the first test's: not a bound that changes nothing
    later.from = QDate(2024, 3, 6);
    QCOMPARE(operations(later), QStringList({"mixed"}));

    {
        recordfixtures::RawConnection raw(path);
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM submissions")));
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM tests")));
    }
    {
        Record again(path);
        again.add(testAt(at(1, 10), times, {{2, 2, true}}));
        again.add(testAt(at(2, 10), times, {{2, 3, true}, {2, 4, true}, {2, 5, true}}));
    }
    QCOMPARE(operations(), QStringList({"multiplication", "multiplication"}));
    QCOMPARE(days(), QStringLiteral("1: 1, 2: 3"));
    QCOMPARE(queries.speedLines({}).size(), 1);
    QCOMPARE(operations(later), QStringList());
    QCOMPARE(queries.dateSpan({}).first, QDate(2024, 3, 1));
    QVERIFY(!queries.lastError().failed());
}

// A record the quiz has not opened since it began counting the digits right:
// its charts are drawn all the same, but for the speed, which it cannot tell.
void ResultsQueriesTest::recordBeforeDigitsWereCounted()
{
    const QString path = m_dir.filePath(QStringLiteral("old.sqlite"));
    recordfixtures::writeRecordAtVersion(path, 4);
    record::Connection connection(QStringLiteral("old"));
    QVERIFY(!record::openForReading(connection, path).failed());
    const record::RecordQueries queries(connection.db());
    const QList<record::DayCount> days = queries.questionsPerDay({});
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.front().questions, 2);
    QCOMPARE(queries.scoreLines({}).size(), 1);
    QVERIFY(queries.speedLines({}).isEmpty());
    QVERIFY2(!queries.lastError().failed(), qPrintable(queries.lastError().english()));
}

QTEST_GUILESS_MAIN(ResultsQueriesTest)
#include "tst_results_queries.moc"
