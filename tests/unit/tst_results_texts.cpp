// The results' words and numbers: questions read left to right inside
// Arabic text, and times and endings in Arabic.

#include "texts.h"

#include <QtTest>

using quiz::Operation;

// Each test slot checks one kind of results text; the two `_data` slots feed their checks row by
// row through QFETCH.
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

// Every operation is asked with 345 and 178. The expected text wraps the question in U+2066 and
// U+2069, the Unicode left-to-right isolate and its closing mark, so the first operand stays on
// the left inside Arabic text. The signs are U+2212, U+00D7 and U+00F7 rather than ASCII
// characters.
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
    // Index i of kOperations is expected to hold the operation of keys[i] and names[i], so each
    // key turns into its operation and back again.
    const QStringList keys = {"addition", "subtraction", "multiplication", "division"};
    const QStringList names = {"الجمع", "الطرح", "الضرب", "القسمة"};
    for (int i = 0; i < 4; ++i) {
        const Operation op = results::kOperations[i];
        QCOMPARE(results::operationKey(op), keys[i]);
        QCOMPARE(results::operationFromKey(keys[i]), std::optional(op));
        QCOMPARE(results::operationName(op), names[i]);
    }
    // Keys match exactly: a capitalised key and the empty key both give no operation.
    QCOMPARE(results::operationFromKey(u"Addition"), std::nullopt);
    QCOMPARE(results::operationFromKey(u""), std::nullopt);
}

void ResultsTextsTest::durations_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Below an hour the text is minutes and two-digit seconds; from an hour on it is h:mm:ss, so
    // 3725 s = 1 h 2 min 5 s gives 1:02:05. A negative duration shows as 0:00.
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
    // The expected text goes through leftToRight first, because durationText must hand back its
    // digits already wrapped for left-to-right reading.
    QCOMPARE(results::durationText(seconds), results::leftToRight(text));
}

void ResultsTextsTest::endings()
{
    QSet<QString> seen;
    // Six known reasons and the empty key must each give text whose first character lies in the
    // Arabic block U+0600 to U+06FF, and the seven texts must all differ.
    for (const char *key : {"count", "full-score", "time-up", "window-closed", "new-start", "interrupted", ""}) {
        const QString text = results::endReasonText(QString::fromLatin1(key));
        QVERIFY2(text.front().unicode() >= 0x0600 && text.front().unicode() <= 0x06ff, key);
        seen.insert(text);
    }
    QCOMPARE(seen.size(), 7);
    // An unrecognised reason is returned as it stands.
    QCOMPARE(results::endReasonText(QStringLiteral("reason-of-a-later-version")),
             QStringLiteral("reason-of-a-later-version"));
}

// Runs the tests with a core application only, since no widget is needed.
QTEST_GUILESS_MAIN(ResultsTextsTest)
#include "tst_results_texts.moc"
