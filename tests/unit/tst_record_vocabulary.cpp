// The record's words for the operations and the ends: every one of the
// rules' operations and the seam's ends has exactly one stored key, and
// reading the key gives it back.

#include "vocabulary.h"

#include <QtTest>

#include <set>

class RecordVocabularyTest : public QObject
{
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void ends_data();
    void ends();
    void everyOneHasARow();
    void unknownKeysAreNothing_data();
    void unknownKeysAreNothing();
};

// Each operation's stored key is its lower-case name, and operations() checks the mapping in both
// directions.
void RecordVocabularyTest::operations_data()
{
    QTest::addColumn<quiz::Operation>("op");
    QTest::addColumn<QString>("key");
    QTest::newRow("addition") << quiz::Operation::Addition << QStringLiteral("addition");
    QTest::newRow("subtraction") << quiz::Operation::Subtraction << QStringLiteral("subtraction");
    QTest::newRow("multiplication") << quiz::Operation::Multiplication << QStringLiteral("multiplication");
    QTest::newRow("division") << quiz::Operation::Division << QStringLiteral("division");
}

void RecordVocabularyTest::operations()
{
    QFETCH(quiz::Operation, op);
    QFETCH(QString, key);
    QCOMPARE(record::operationKey(op), key);
    // operationFromKey returns an optional, so the round trip compares against the operation
    // wrapped in one.
    QCOMPARE(record::operationFromKey(key), std::optional(op));
}

// End keys do not simply copy the enumerator names: ByCount is stored as "count", and two-word
// ends are joined with a hyphen.
void RecordVocabularyTest::ends_data()
{
    QTest::addColumn<TestEnd>("how");
    QTest::addColumn<QString>("key");
    QTest::newRow("by count") << TestEnd::ByCount << QStringLiteral("count");
    QTest::newRow("full score") << TestEnd::FullScore << QStringLiteral("full-score");
    QTest::newRow("time up") << TestEnd::TimeUp << QStringLiteral("time-up");
    QTest::newRow("window closed") << TestEnd::WindowClosed << QStringLiteral("window-closed");
    QTest::newRow("new start") << TestEnd::NewStart << QStringLiteral("new-start");
    QTest::newRow("stopped") << TestEnd::Stopped << QStringLiteral("stopped");
    QTest::newRow("interrupted") << TestEnd::Interrupted << QStringLiteral("interrupted");
}

void RecordVocabularyTest::ends()
{
    QFETCH(TestEnd, how);
    QFETCH(QString, key);
    QCOMPARE(record::endKey(how), key);
    QCOMPARE(record::endFromKey(key), std::optional(how));
}

// An operation or an end added to the rules or the seam without a key here
// would be stored empty.
void RecordVocabularyTest::everyOneHasARow()
{
    // The keys are gathered into sets, so two members sharing a key would shrink a set and fail
    // the size check below.
    std::set<QString> operationKeys, endKeys;
    for (quiz::Operation op : record::kAllOperations) {
        QVERIFY(!record::operationKey(op).isEmpty());
        operationKeys.insert(record::operationKey(op));
    }
    for (TestEnd how : record::kAllEnds) {
        QVERIFY(!record::endKey(how).isEmpty());
        endKeys.insert(record::endKey(how));
    }
    QCOMPARE(operationKeys.size(), record::kAllOperations.size());
    QCOMPARE(endKeys.size(), record::kAllEnds.size());
    // The list sizes are tied to the last enumerator plus one, which assumes the enumerators run
    // from zero with no gaps. A new last member missing from the list makes this check fail.
    QCOMPARE(int(record::kAllOperations.size()), int(quiz::Operation::Division) + 1);
    QCOMPARE(int(record::kAllEnds.size()), int(TestEnd::Interrupted) + 1);
}

// None of these keys may parse: an empty key, a different letter case, an unknown word or a
// trailing blank. Matching must therefore be exact.
void RecordVocabularyTest::unknownKeysAreNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty: a test still open") << QString();
    QTest::newRow("another case") << QStringLiteral("Addition");
    QTest::newRow("a later version's") << QStringLiteral("mixed");
    QTest::newRow("with a blank") << QStringLiteral("count ");
}

void RecordVocabularyTest::unknownKeysAreNothing()
{
    QFETCH(QString, key);
    QCOMPARE(record::operationFromKey(key), std::nullopt);
    QCOMPARE(record::endFromKey(key), std::nullopt);
}

QTEST_GUILESS_MAIN(RecordVocabularyTest)
#include "tst_record_vocabulary.moc"
