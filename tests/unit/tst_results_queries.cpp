// The results' questions to the record, run in a time zone three hours ahead
// of UTC (set by CTest), where a test at 01:00 on the 2nd is stored as the
// 1st in UTC: days, filters and groups go by the pupil's own days.

#include "connection.h"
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

QTEST_GUILESS_MAIN(ResultsQueriesTest)
#include "tst_results_queries.moc"
