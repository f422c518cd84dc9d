// The results' words and numbers: questions read left to right inside
// Arabic text, and times and endings in Arabic.

#include "texts.h"

#include <QtTest>

using quiz::Operation;

class ResultsTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void questionReadsLeftToRight_data();
    void questionReadsLeftToRight();
    void operationsByKeyAndName();
    void durations_data();
    void durations();
    void endings();
};

void ResultsTextsTest::questionReadsLeftToRight_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QString>("text");
    QTest::newRow("addition") << Operation::Addition << QStringLiteral("\u2066345 + 178\u2069");
    QTest::newRow("subtraction") << Operation::Subtraction << QStringLiteral("\u2066345 \u2212 178\u2069");
    QTest::newRow("multiplication") << Operation::Multiplication << QStringLiteral("\u2066345 \u00d7 178\u2069");
    QTest::newRow("division") << Operation::Division << QStringLiteral("\u2066345 \u00f7 178\u2069");
}

void ResultsTextsTest::questionReadsLeftToRight()
{
    QFETCH(Operation, op);
    QFETCH(QString, text);
    QCOMPARE(results::questionText(op, 345, 178), text);
}

void ResultsTextsTest::operationsByKeyAndName()
{
    // The keys themselves are the record's (tst_record_vocabulary).
    const QStringList names = {"الجمع", "الطرح", "الضرب", "القسمة"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(results::operationName(results::kOperations[i]), names[i]);
}

void ResultsTextsTest::durations_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << QStringLiteral("0:00");
    QTest::newRow("under a minute") << qint64(59) << QStringLiteral("0:59");
    QTest::newRow("a minute") << qint64(60) << QStringLiteral("1:00");
    QTest::newRow("just under an hour") << qint64(3599) << QStringLiteral("59:59");
    QTest::newRow("an hour and more") << qint64(3725) << QStringLiteral("1:02:05");
    QTest::newRow("a clock set back") << qint64(-5) << QStringLiteral("0:00");
}

void ResultsTextsTest::durations()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(results::durationText(seconds), results::leftToRight(text));
}

void ResultsTextsTest::endings()
{
    QSet<QString> seen;
    QStringList keys = {QString()};
    for (TestEnd how : record::kAllEnds)
        keys << record::endKey(how);
    for (const QString &key : std::as_const(keys)) {
        const QString text = results::endReasonText(key);
        QVERIFY2(text.front().unicode() >= 0x0600 && text.front().unicode() <= 0x06ff, qPrintable(key));
        seen.insert(text);
    }
    QCOMPARE(seen.size(), keys.size());
    QCOMPARE(results::endReasonText(QStringLiteral("reason-of-a-later-version")),
             QStringLiteral("reason-of-a-later-version"));
}

QTEST_GUILESS_MAIN(ResultsTextsTest)
#include "tst_results_texts.moc"
