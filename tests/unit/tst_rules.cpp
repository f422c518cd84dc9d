/*
 * Checks the quiz rules row by row with QtTest: operation names, answer judging, the lenient and
 * strict number readers, rounding to 32 bits, operand drawing, digit sets, box and bar layout, the
 * countdown clock text and a capped counter. Each test slot has a _data partner that adds named
 * rows, and QtTest runs the slot once per row, reading its columns back with QFETCH.
 * ScriptedRandom replaces the random source so the operand tests can fix every draw and check the
 * order of reseed and draw calls. The view helper hands QByteArray rows to the rules as
 * string_view without copying, so each array must outlive the call that reads it.
 */
#include "rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Registering the two enums lets addColumn and QFETCH carry them as typed row columns instead of
// plain ints.
Q_DECLARE_METATYPE(quiz::Operation)
Q_DECLARE_METATYPE(quiz::DigitSet)

namespace {

// The view points into the array's own bytes and copies nothing, so it is valid only while that
// QByteArray lives and is unchanged; every call here passes a local or fetched array that outlives
// the call.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest double below 1, the top of what a random source may return, used to drive each draw
// to its upper end.
const double kJustBelowOne = std::nextafter(1.0, 0.0);
const QByteArray kHalfwayAboveOne("1.00000000000000011102230246251565404236316680908203125");

// Compares the bit patterns rather than the values, so it tells -0.0 from 0.0 and needs the two
// results to be the very same double, not merely equal.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Hands out prepared values and writes down every call, so a test can see the
// order of reseeding and drawing.
class ScriptedRandom final : public quiz::RandomSource
{
public:
    explicit ScriptedRandom(QList<double> values) : m_values(std::move(values)) {}

    // Reseeding only logs 'R'; it leaves the queued values untouched.
    void reseed() override { m_log += 'R'; }

    // Each call logs 'N' before taking a value, so the log counts every draw even after the queue
    // runs dry.
    double next() override
    {
        m_log += 'N';
        // An exhausted queue yields 0.0 rather than failing, so a test that draws more than it
        // scripted still runs and is caught by comparing the log.
        return m_values.isEmpty() ? 0.0 : m_values.takeFirst();
    }

    QString log() const { return m_log; }

private:
    QList<double> m_values;
    QString m_log;
};

} // namespace

// The private slots come in pairs: QtTest calls each name_data slot to build the rows, then calls
// name once per row.
class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void operationNames_data();
    void operationNames();
    void judging_data();
    void judging();
    void rightAnswerIsJudgedRight_data();
    void rightAnswerIsJudgedRight();
    void judgedValue_data();
    void judgedValue();
    void lenientParse_data();
    void lenientParse();
    void blanksChangeNothing();
    void strictConvert_data();
    void strictConvert();
    void roundHalfToEven_data();
    void roundHalfToEven();
    void rangeMultiplier_data();
    void rangeMultiplier();
    void drawOperand_data();
    void drawOperand();
    void makeOperands_data();
    void makeOperands();
    void clockRandomSourceStaysBelowOne();
    void clockRandomSourceDiffersAfterReseed();
    void digitSets_data();
    void digitSets();
    void operandDigit_data();
    void operandDigit();
    void answerBarLeft_data();
    void answerBarLeft();
    void clockText_data();
    void clockText();
    void clockSecondsReadTheMinutesBack_data();
    void clockSecondsReadTheMinutesBack();
    void countUp_data();
    void countUp();
};

void TestRules::operationNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected"); // -1: no operation

    // Only the exact name matches; the trailing-blank row shows that no trimming is done before
    // the lookup.
    QTest::newRow("addition") << QByteArray("الجمع") << int(quiz::Operation::Addition);
    QTest::newRow("subtraction") << QByteArray("الطرح") << int(quiz::Operation::Subtraction);
    QTest::newRow("multiplication") << QByteArray("الضرب") << int(quiz::Operation::Multiplication);
    QTest::newRow("division") << QByteArray("القسمة") << int(quiz::Operation::Division);
    QTest::newRow("trailing blank") << QByteArray("الجمع ") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestRules::operationNames()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    const auto op = quiz::operationFromName(view(text));
    // A missing operation is turned into -1 so it can be compared in the same int column as the
    // enum values.
    QCOMPARE(op ? int(*op) : -1, expected);
}

void TestRules::judging_data()
{
    using quiz::Operation;
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("num1");
    QTest::addColumn<int>("num2");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("right");

    QTest::newRow("sum right") << Operation::Addition << 876 << 345 << QByteArray("1221") << true;
    QTest::newRow("sum wrong") << Operation::Addition << 876 << 345 << QByteArray("1220") << false;
    QTest::newRow("difference right") << Operation::Subtraction << 305 << 47 << QByteArray("258") << true;
    QTest::newRow("difference wrong") << Operation::Subtraction << 305 << 47 << QByteArray("352") << false;
    QTest::newRow("product right") << Operation::Multiplication << 12 << 34 << QByteArray("408") << true;
    QTest::newRow("product wrong") << Operation::Multiplication << 12 << 34 << QByteArray("46") << false;
    // Division is judged on the whole quotient: 17 / 5 is 3.4, so 3 is right and 4 is wrong.
    QTest::newRow("17 / 5 = 3") << Operation::Division << 17 << 5 << QByteArray("3") << true;
    QTest::newRow("17 / 5 is not 4") << Operation::Division << 17 << 5 << QByteArray("4") << false;
    QTest::newRow("exact quotient") << Operation::Division << 90000 << 90 << QByteArray("1000") << true;
    // With a zero divisor no answer is right, not even 0.
    QTest::newRow("no divisor") << Operation::Division << 17 << 0 << QByteArray("0") << false;

    // An empty answer is judged as 0: it is right for 4 − 4 and wrong where the result is 2, 1 or
    // 1 as in the rows below.
    QTest::newRow("empty, equal difference") << Operation::Subtraction << 4 << 4 << QByteArray() << true;
    QTest::newRow("empty, other difference") << Operation::Subtraction << 5 << 3 << QByteArray() << false;
    QTest::newRow("empty, sum") << Operation::Addition << 1 << 1 << QByteArray() << false;
    QTest::newRow("empty, product") << Operation::Multiplication << 1 << 1 << QByteArray() << false;
    QTest::newRow("empty, quotient") << Operation::Division << 1 << 1 << QByteArray() << false;

    // Answers are read leniently: blanks between digits are skipped and reading stops at the first
    // letter, so "1 7" is 17 and "7x" is 7.
    QTest::newRow("leading zeros") << Operation::Addition << 3 << 4 << QByteArray("007") << true;
    QTest::newRow("blank box between digits") << Operation::Addition << 10 << 7 << QByteArray("1 7") << true;
    QTest::newRow("letter after the digit") << Operation::Addition << 3 << 4 << QByteArray("7x") << true;
    // Reading stops at once on a leading letter, so "x7" reads as 0, which is right here only
    // because 5 − 5 is 0.
    QTest::newRow("letter before the digit") << Operation::Subtraction << 5 << 5 << QByteArray("x7") << true;
    QTest::newRow("Arabic-Indic digits") << Operation::Addition << 10 << 7 << QByteArray("١٧") << true;
    QTest::newRow("Persian digits") << Operation::Addition << 10 << 7 << QByteArray("۱۷") << true;
    QTest::newRow("Persian digits, wrong") << Operation::Addition << 10 << 7 << QByteArray("۱۸") << false;
    // The read value is rounded half to even before comparing, so 4.5 becomes 4 and matches 2 + 2.
    QTest::newRow("half rounds to even") << Operation::Addition << 2 << 2 << QByteArray("4.5") << true;
    QTest::newRow("exponent") << Operation::Multiplication << 10 << 10 << QByteArray("1E2") << true;

    // 1E999 reads as infinity, which no 32-bit integer holds, so it is wrong whatever the
    // operands.
    QTest::newRow("1E999 is no answer") << Operation::Addition << 1 << 1 << QByteArray("1E999") << false;
    // 65536 x 32768 is 2^31: the true product, but no 32-bit answer.
    QTest::newRow("2147483648 is no answer")
        << Operation::Multiplication << 65536 << 32768 << QByteArray("2147483648") << false;
    // The two rows at the ends of the 32-bit range show that both limits are still judged as
    // integers.
    QTest::newRow("2147483647 is judged")
        << Operation::Addition << 2147483600 << 47 << QByteArray("2147483647") << true;
    QTest::newRow("-2147483648 is judged")
        << Operation::Subtraction << -1 << 2147483647 << QByteArray("-2147483648") << true;
}

void TestRules::judging()
{
    QFETCH(quiz::Operation, op);
    QFETCH(int, num1);
    QFETCH(int, num2);
    QFETCH(QByteArray, answer);
    QFETCH(bool, right);
    QCOMPARE(quiz::isRightAnswer(op, num1, num2, view(answer)), right);
}

void TestRules::rightAnswerIsJudgedRight_data()
{
    using quiz::Operation;
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("num1");
    QTest::addColumn<int>("num2");
    QTest::addColumn<qint64>("answer");
    QTest::newRow("345 + 178") << Operation::Addition << 345 << 178 << qint64(523);
    QTest::newRow("99999 + 99999") << Operation::Addition << 99999 << 99999 << qint64(199998);
    QTest::newRow("50 − 17") << Operation::Subtraction << 50 << 17 << qint64(33);
    QTest::newRow("7 − 7") << Operation::Subtraction << 7 << 7 << qint64(0);
    QTest::newRow("7 × 8") << Operation::Multiplication << 7 << 8 << qint64(56);
    QTest::newRow("99999 × 99") << Operation::Multiplication << 99999 << 99 << qint64(9899901);
    QTest::newRow("17 ÷ 5, remainder dropped") << Operation::Division << 17 << 5 << qint64(3);
    QTest::newRow("81 ÷ 9") << Operation::Division << 81 << 9 << qint64(9);
    QTest::newRow("99 ÷ 98") << Operation::Division << 99 << 98 << qint64(1);
}

void TestRules::rightAnswerIsJudgedRight()
{
    QFETCH(quiz::Operation, op);
    QFETCH(int, num1);
    QFETCH(int, num2);
    QFETCH(qint64, answer);
    // rightAnswer returns a 64-bit value, so the true result is kept even where it would not fit
    // 32 bits.
    QCOMPARE(quiz::rightAnswer(op, num1, num2), answer);
    // The text of the right number must pass and the text of one more must fail, so each row
    // checks the judge in both directions.
    QVERIFY(quiz::isRightAnswer(op, num1, num2, std::to_string(answer)));
    QVERIFY(!quiz::isRightAnswer(op, num1, num2, std::to_string(answer + 1)));
}

// The number the judge read travels with its verdict to the record: the
// same parse, whichever digits the pupil typed; none when no box holds a digit.
void TestRules::judgedValue_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<double>("value");
    QTest::newRow("Western digits") << QByteArray("17") << true << 17.0;
    QTest::newRow("Arabic-Indic digits") << QByteArray("١٧") << true << 17.0;
    QTest::newRow("mixed digits") << QByteArray("1٧") << true << 17.0;
    QTest::newRow("Persian digits") << QByteArray("۱۷") << true << 17.0;
    // A Persian digit after a letter behaves like the Western "x7": a value of 0 is present
    // because a box holds a digit, but it is not 17.
    QTest::newRow("Persian digit after a letter") << QByteArray("x۷") << true << 0.0;
    QTest::newRow("exponent") << QByteArray("1E2") << true << 100.0;
    QTest::newRow("letter first reads as 0") << QByteArray("x7") << true << 0.0;
    QTest::newRow("no digit") << QByteArray("x") << false << 0.0;
    QTest::newRow("empty boxes") << QByteArray() << false << 0.0;
}

void TestRules::judgedValue()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hasValue);
    QFETCH(double, value);
    // Every row judges 10 + 7, so only a read value of exactly 17 may be right.
    const quiz::Judgement judgement = quiz::judgeAnswer(quiz::Operation::Addition, 10, 7, view(answer));
    QCOMPARE(judgement.value.has_value(), hasValue);
    if (hasValue)
        QCOMPARE(*judgement.value, value);
    // Right needs both a value and that value equal to 17; a row without a value must never be
    // judged right.
    QCOMPARE(judgement.right, hasValue && value == 17.0);
}

void TestRules::lenientParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    // Rows with no digit at all read as 0 instead of failing, unlike strictConvert.
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("blanks only") << QByteArray(" \t\n") << 0.0;
    QTest::newRow("digits") << QByteArray("305") << 305.0;
    // Space, tab and newline are skipped anywhere, so the digits join into 1234.
    QTest::newRow("blanks between digits") << QByteArray(" 1 2\t3\n4 ") << 1234.0;
    // A carriage return is not among the skipped blanks; it ends the number, leaving 1.
    QTest::newRow("carriage return ends it") << QByteArray("1\r2") << 1.0;
    QTest::newRow("minus") << QByteArray("-5") << -5.0;
    QTest::newRow("plus") << QByteArray("+5") << 5.0;
    QTest::newRow("blank after sign") << QByteArray("- 5") << -5.0;
    // Only one sign is taken; a second sign stops the reading before any digit, giving 0.
    QTest::newRow("two signs") << QByteArray("+-5") << 0.0;
    QTest::newRow("sign alone") << QByteArray("-") << 0.0;
    QTest::newRow("fraction") << QByteArray("1.5") << 1.5;
    QTest::newRow("point first") << QByteArray(".25") << 0.25;
    QTest::newRow("point last") << QByteArray("5.") << 5.0;
    QTest::newRow("point alone") << QByteArray(".") << 0.0;
    // Reading stops at the second point, keeping 1.2.
    QTest::newRow("second point ends it") << QByteArray("1.2.3") << 1.2;
    QTest::newRow("exponent E") << QByteArray("1E3") << 1000.0;
    QTest::newRow("exponent e, negative") << QByteArray("25e-1") << 2.5;
    // D and d serve as exponent letters just like E and e.
    QTest::newRow("exponent D") << QByteArray("1D3") << 1000.0;
    QTest::newRow("exponent d, plus") << QByteArray("2d+2") << 200.0;
    // Blanks are skipped inside the exponent too: 1 E - 2 reads as 1 × 10^-2 = 0.01.
    QTest::newRow("blanks in exponent") << QByteArray("1 E - 2") << 0.01;
    // An exponent letter with no digits after it is dropped and the mantissa stands, so 1E is 1
    // and 7E+ is 7.
    QTest::newRow("letter without digits") << QByteArray("1E") << 1.0;
    QTest::newRow("letter and sign without digits") << QByteArray("7E+") << 7.0;
    // With no mantissa digits before the letter the result is 0, whatever exponent follows.
    QTest::newRow("exponent without mantissa") << QByteArray("E5") << 0.0;
    QTest::newRow("letter ends it") << QByteArray("12a34") << 12.0;
    QTest::newRow("letter first") << QByteArray("x7") << 0.0;
    // Arabic-Indic and Persian digits count as digits in any mix, including in the fraction and
    // exponent.
    QTest::newRow("Arabic-Indic digits") << QByteArray("١٢٣") << 123.0;
    QTest::newRow("mixed digits") << QByteArray("1٢3") << 123.0;
    QTest::newRow("Arabic-Indic fraction and exponent") << QByteArray("٠.٥E٢") << 50.0;
    // The Arabic decimal separator is not a point, so reading stops before it and keeps 1.
    QTest::newRow("Arabic decimal separator ends it") << QByteArray("١٫٥") << 1.0;
    QTest::newRow("Persian digits") << QByteArray("۱۲") << 12.0;
    QTest::newRow("all three sets") << QByteArray("1٢۳") << 123.0;
    QTest::newRow("Persian fraction and exponent") << QByteArray("۰.۵E۲") << 50.0;
    QTest::newRow("Persian decimal separator ends it") << QByteArray("۱٫۵") << 1.0;
    QTest::newRow("Arabic letter ends it") << QByteArray("۱ب") << 1.0;
    // A lone UTF-8 lead byte with nothing after it is not a digit, so reading stops there and
    // keeps 1.
    QTest::newRow("broken Persian UTF-8 ends it") << QByteArray("1\xDB") << 1.0;
    QTest::newRow("broken UTF-8 ends it") << QByteArray("1\xD9") << 1.0;
    QTest::newRow("fifteen digits") << QByteArray("123456789012345") << 123456789012345.0;
    QTest::newRow("fifteen digits with point") << QByteArray("9.87654321098765") << 9.87654321098765;
    QTest::newRow("one tenth") << QByteArray("0.1") << 0.1;
    // Results too large for a double become infinity with the sign kept, and those too small
    // become 0, even for a forty-digit exponent.
    QTest::newRow("overflow") << QByteArray("1E999") << kInf;
    QTest::newRow("negative overflow") << QByteArray("-1E999") << -kInf;
    QTest::newRow("400 digits") << QByteArray(400, '9') << kInf;
    QTest::newRow("huge exponent digits") << QByteArray("1E" + QByteArray(40, '9')) << kInf;
    QTest::newRow("underflow") << QByteArray("1E-999") << 0.0;
    QTest::newRow("huge negative exponent") << QByteArray("1E-" + QByteArray(40, '9')) << 0.0;
    // Nine hundred ones times 10^-899 is 1.111…, which must equal 10.0 / 9.0 exactly, so all the
    // digits are rounded correctly, not cut short.
    QTest::newRow("900 significant digits") << QByteArray(QByteArray(900, '1') + "E-899") << 10.0 / 9.0;
    // 1 + 2^-53 lies halfway between 1 and the next double: ties go to 1, and
    // a digit far beyond the first 800 tips it over.
    QTest::newRow("halfway goes to even") << kHalfwayAboveOne << 1.0;
    QTest::newRow("far digit tips halfway")
        << QByteArray(kHalfwayAboveOne + QByteArray(800, '0') + "1") << std::nextafter(1.0, 2.0);
    // 0. followed by 2000 zeros and a 1 is 10^-2001, and E2001 scales it back to exactly 1, so a
    // long fraction must not underflow before the exponent is applied.
    QTest::newRow("long fraction scaled back")
        << QByteArray("0." + QByteArray(2000, '0') + "1E2001") << 1.0;
}

void TestRules::lenientParse()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    const double actual = quiz::lenientParse(view(text));
    // The exact == check needs the correctly rounded double; the message prints 17 significant
    // digits so a near miss is visible.
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("got %1").arg(actual, 0, 'g', 17)));
}

void TestRules::blanksChangeNothing()
{
    const QByteArray text("-1.25E2");
    const QByteArray spread(" -\t1 .\n2 5 E\t2\n");
    // The spread text and the plain one must give the same bits, and both must be -1.25 × 10^2 =
    // -125.
    QVERIFY(sameDouble(quiz::lenientParse(view(text)), quiz::lenientParse(view(spread))));
    QCOMPARE(quiz::lenientParse(view(spread)), -125.0);
}

void TestRules::strictConvert_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("count") << QByteArray("10") << true << 10.0;
    // Blanks, including carriage returns, are allowed only around the number; an inner blank makes
    // the whole text invalid.
    QTest::newRow("surrounding blanks") << QByteArray(" \t\r\n30\r\n ") << true << 30.0;
    QTest::newRow("signs") << QByteArray("-5") << true << -5.0;
    QTest::newRow("plus") << QByteArray("+5") << true << 5.0;
    QTest::newRow("fraction") << QByteArray("2.5") << true << 2.5;
    QTest::newRow("point first") << QByteArray(".5") << true << 0.5;
    QTest::newRow("point last") << QByteArray("5.") << true << 5.0;
    QTest::newRow("exponent") << QByteArray("1e1") << true << 10.0;
    QTest::newRow("exponent D") << QByteArray("15D-1") << true << 1.5;
    QTest::newRow("empty") << QByteArray() << false << 0.0;
    QTest::newRow("blanks only") << QByteArray("  ") << false << 0.0;
    QTest::newRow("inner blank") << QByteArray("1 0") << false << 0.0;
    QTest::newRow("trailing letter") << QByteArray("10a") << false << 0.0;
    // Unlike lenientParse, every character must belong to a complete number, so a bare exponent
    // letter, sign or point is rejected rather than dropped.
    QTest::newRow("letter without exponent digits") << QByteArray("1E") << false << 0.0;
    QTest::newRow("exponent sign without digits") << QByteArray("1E+") << false << 0.0;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0.0;
    QTest::newRow("point alone") << QByteArray(".") << false << 0.0;
    QTest::newRow("two points") << QByteArray("1.2.3") << false << 0.0;
    QTest::newRow("Arabic-Indic digits") << QByteArray("١٠") << true << 10.0;
    QTest::newRow("Arabic-Indic, surrounding blanks") << QByteArray(" ٥٠\r\n") << true << 50.0;
    QTest::newRow("Arabic-Indic clock minutes") << QByteArray("٠٩") << true << 9.0;
    QTest::newRow("Persian digits") << QByteArray("۳۰") << true << 30.0;
    QTest::newRow("mixed sets") << QByteArray("١0") << true << 10.0;
    QTest::newRow("Arabic-Indic inner blank") << QByteArray("١ ٠") << false << 0.0;
    QTest::newRow("Arabic decimal separator") << QByteArray("١٫٥") << false << 0.0;
    QTest::newRow("half a digit") << QByteArray("1\xD9") << false << 0.0;
    // Text that overflows a double is rejected here, where lenientParse gives infinity.
    QTest::newRow("beyond every double") << QByteArray("1E999") << false << 0.0;
}

void TestRules::strictConvert()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto converted = quiz::strictConvert(view(text));
    QCOMPARE(converted.has_value(), valid);
    if (valid)
        QCOMPARE(*converted, value);
}

void TestRules::roundHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    // Exact halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 to 2, -1.5 to -2.
    QTest::newRow("0.5") << 0.5 << true << 0;
    QTest::newRow("1.5") << 1.5 << true << 2;
    QTest::newRow("2.5") << 2.5 << true << 2;
    QTest::newRow("-0.5") << -0.5 << true << 0;
    QTest::newRow("-1.5") << -1.5 << true << -2;
    QTest::newRow("2.4999") << 2.4999 << true << 2;
    QTest::newRow("2.5001") << 2.5001 << true << 3;
    // Range is checked after rounding: 2147483647.5 ties to the even 2147483648, which does not
    // fit, while -2147483648.5 ties to the even -2147483648, which does.
    QTest::newRow("largest, below half") << 2147483647.4 << true << 2147483647;
    QTest::newRow("largest plus half") << 2147483647.5 << false << 0;
    QTest::newRow("2^31") << 2147483648.0 << false << 0;
    QTest::newRow("smallest minus half") << -2147483648.5 << true << int(std::numeric_limits<std::int32_t>::min());
    QTest::newRow("below smallest") << -2147483649.0 << false << 0;
    // Infinity and NaN give no integer at all.
    QTest::newRow("infinity") << kInf << false << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void TestRules::roundHalfToEven()
{
    QFETCH(double, value);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const auto rounded = quiz::roundToInt32(value);
    QCOMPARE(rounded.has_value(), valid);
    if (valid)
        QCOMPARE(*rounded, expected);
}

void TestRules::rangeMultiplier_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected"); // 0: none

    // A single digit 1 to 5 gives 9 × 10^(n−1): 1 gives 9, 3 gives 900, 5 gives 90000.
    QTest::newRow("1") << QByteArray("1") << 9;
    QTest::newRow("2") << QByteArray("2") << 90;
    QTest::newRow("3") << QByteArray("3") << 900;
    QTest::newRow("4") << QByteArray("4") << 9000;
    QTest::newRow("5") << QByteArray("5") << 90000;
    QTest::newRow("6") << QByteArray("6") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    // The text must be exactly one digit; a trailing blank, an empty text or a digit above 5 gives
    // no multiplier.
    QTest::newRow("blank after") << QByteArray("1 ") << 0;
    // The digit may come from any of the three sets.
    QTest::newRow("Arabic-Indic 3") << QByteArray("٣") << 900;
    QTest::newRow("Persian 5") << QByteArray("۵") << 90000;
    QTest::newRow("Arabic-Indic 6") << QByteArray("٦") << 0;
}

void TestRules::rangeMultiplier()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(quiz::rangeMultiplier(view(text)).value_or(0), expected);
}

void TestRules::drawOperand_data()
{
    QTest::addColumn<double>("u");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<int>("expected");

    // The rows fit u × R + 1 with the fraction dropped, for a result from 1 to R: 0.5 × 90 + 1 =
    // 46, and 0 × R + 1 = 1.
    QTest::newRow("u=0, R=9") << 0.0 << 9 << 1;
    // With u just below 1 the draw reaches R itself: 0.999… × 9 + 1 is still below 10, giving 9.
    QTest::newRow("u<1, R=9") << kJustBelowOne << 9 << 9;
    QTest::newRow("u=0.5, R=90") << 0.5 << 90 << 46;
    QTest::newRow("u=0, R=90000") << 0.0 << 90000 << 1;
    QTest::newRow("u<1, R=90000") << kJustBelowOne << 90000 << 90000;
    // With a power of two, u * R + 1 rounds up to R + 1 in doubles.
    QTest::newRow("u<1, R=8") << kJustBelowOne << 8 << 8;
}

void TestRules::drawOperand()
{
    QFETCH(double, u);
    QFETCH(int, multiplier);
    QFETCH(int, expected);
    QCOMPARE(quiz::drawOperand(u, multiplier), expected);
}

void TestRules::makeOperands_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("signVisible");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<int>("num1");
    QTest::addColumn<int>("num2");
    QTest::addColumn<QString>("calls");

    // For addition both operands use the first count: 3 digits give R = 900, so 0.5 × 900 + 1 =
    // 451 and 0.25 × 900 + 1 = 226.
    QTest::newRow("addition draws both from Co1")
        << QByteArray("3") << QByteArray("1") << false << QList<double>{0.5, 0.25} << 451 << 226 << "RNN";
    // The draws give 1 then 900; the larger second is exchanged so num1 holds 900.
    QTest::newRow("addition, larger second is exchanged")
        << QByteArray("3") << QByteArray() << false << QList<double>{0.0, kJustBelowOne} << 900 << 1 << "RNN";
    QTest::newRow("subtraction ignores co5")
        << QByteArray("1") << QByteArray("2") << false << QList<double>{kJustBelowOne, kJustBelowOne} << 9 << 9
        << "RNN";
    // With the sign shown the counts give R = 9 and R = 90: 0.5 × 9 + 1 = 5 and 0.5 × 90 + 1 = 46,
    // exchanged so num1 is 46.
    QTest::newRow("multiplication 1 by 2, exchanged")
        << QByteArray("1") << QByteArray("2") << true << QList<double>{0.5, 0.5} << 46 << 5 << "RNN";
    QTest::newRow("division 5 by 1")
        << QByteArray("5") << QByteArray("1") << true << QList<double>{kJustBelowOne, 0.0} << 90000 << 1
        << "RNN";
    // Without a usable first count the source is still reseeded but nothing is drawn and both
    // operands stay 0.
    QTest::newRow("no first digit count")
        << QByteArray() << QByteArray("1") << false << QList<double>{0.5, 0.5} << 0 << 0 << "R";
    QTest::newRow("unknown first digit count")
        << QByteArray("6") << QByteArray("1") << false << QList<double>{0.5, 0.5} << 0 << 0 << "R";
    // The second count 3 is accepted by rangeMultiplier, yet with the sign shown it gets no draw
    // here; the first draw alone gives 46.
    QTest::newRow("unknown second digit count")
        << QByteArray("2") << QByteArray("3") << true << QList<double>{0.5, 0.5} << 46 << 0 << "RN";
    QTest::newRow("multiplication, counts in Arabic-Indic digits")
        << QByteArray("١") << QByteArray("٢") << true << QList<double>{0.5, 0.5} << 46 << 5 << "RNN";
    // With the sign shown a missing first count still lets the second be drawn, and 46 ends up in
    // num1.
    QTest::newRow("only the second drawn")
        << QByteArray() << QByteArray("2") << true << QList<double>{0.5} << 46 << 0 << "RN";
}

void TestRules::makeOperands()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, signVisible);
    QFETCH(QList<double>, draws);
    QFETCH(int, num1);
    QFETCH(int, num2);
    QFETCH(QString, calls);

    // The scripted source fixes every draw; an exhausted queue would return 0.0.
    ScriptedRandom random(draws);
    const quiz::Operands operands = quiz::makeOperands(view(first), view(second), signVisible, random);
    QCOMPARE(operands.num1, num1);
    QCOMPARE(operands.num2, num2);
    // The log pins the order: a single reseed first, then one draw per operand actually drawn.
    QCOMPARE(random.log(), calls);
}

void TestRules::clockRandomSourceStaysBelowOne()
{
    quiz::ClockRandomSource random;
    double smallest = 1.0;
    double largest = 0.0;
    // A hundred thousand draws must each stay in [0, 1); reaching below 0.01 and above 0.99 shows
    // they cover the interval.
    for (int i = 0; i < 100000; ++i) {
        const double u = random.next();
        QVERIFY(u >= 0.0 && u < 1.0);
        smallest = std::min(smallest, u);
        largest = std::max(largest, u);
    }
    // Spread over the whole interval, not stuck in a corner of it.
    QVERIFY(smallest < 0.01);
    QVERIFY(largest > 0.99);
}

void TestRules::clockRandomSourceDiffersAfterReseed()
{
    quiz::ClockRandomSource random;
    random.reseed();
    const QList<double> firstRun{random.next(), random.next(), random.next()};
    random.reseed();
    const QList<double> secondRun{random.next(), random.next(), random.next()};
    // Three draws after a second reseed must differ from three after the first.
    QVERIFY(firstRun != secondRun);
}

// Numbers written in each set, and every digit of either set, or a Persian
// one, read back as 0..9.
void TestRules::digitSets_data()
{
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<quiz::DigitSet>("set");
    QTest::addColumn<QString>("written");

    QTest::newRow("0 Western") << 0LL << quiz::DigitSet::Western << "0";
    QTest::newRow("345 Western") << 345LL << quiz::DigitSet::Western << "345";
    QTest::newRow("0 Arabic-Indic") << 0LL << quiz::DigitSet::ArabicIndic << "٠";
    QTest::newRow("345 Arabic-Indic") << 345LL << quiz::DigitSet::ArabicIndic << "٣٤٥";
    QTest::newRow("all ten Arabic-Indic") << 1234567890LL << quiz::DigitSet::ArabicIndic << "١٢٣٤٥٦٧٨٩٠";
    // A negative number keeps its Western minus sign ahead of the converted digits.
    QTest::newRow("negative Arabic-Indic") << -50LL << quiz::DigitSet::ArabicIndic << "-٥٠";
}

void TestRules::digitSets()
{
    QFETCH(qlonglong, value);
    QFETCH(quiz::DigitSet, set);
    QFETCH(QString, written);
    // Each row checks four ways round: writing in the set, reading back to Western digits, strict
    // conversion of the written text, and converting the Western text into the set.
    const std::string text = quiz::digitText(value, set);
    QCOMPARE(QString::fromStdString(text), written);
    QCOMPARE(QString::fromStdString(quiz::westernDigits(text)), QString::number(value));
    QCOMPARE(quiz::strictConvert(text), std::optional<double>(double(value)));
    QCOMPARE(QString::fromStdString(quiz::inDigitSet(std::to_string(value), set)), written);
    // Persian digits and other characters around them.
    QCOMPARE(QString::fromStdString(quiz::westernDigits("۰۹ x ٣4")), QStringLiteral("09 x 34"));
}

void TestRules::operandDigit_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("box");
    QTest::addColumn<quiz::DigitSet>("set");
    QTest::addColumn<QString>("expected");

    const auto western = quiz::DigitSet::Western;
    const auto arabic = quiz::DigitSet::ArabicIndic;
    // Box 0 is the units, box 1 the tens and so on; boxes beyond the number's digits are empty.
    QTest::newRow("305 units") << 305 << 0 << western << "5";
    QTest::newRow("305 tens") << 305 << 1 << western << "0";
    QTest::newRow("305 hundreds") << 305 << 2 << western << "3";
    QTest::newRow("305 fourth box") << 305 << 3 << western << "";
    QTest::newRow("305 fifth box") << 305 << 4 << western << "";
    QTest::newRow("47 units") << 47 << 0 << western << "7";
    QTest::newRow("47 tens") << 47 << 1 << western << "4";
    QTest::newRow("47 third box") << 47 << 2 << western << "";
    QTest::newRow("90000 fifth box") << 90000 << 4 << western << "9";
    // A value of six digits or more gives an empty box at every position, as does a box number
    // below 0.
    QTest::newRow("six digits are not laid out") << 123456 << 0 << western << "";
    QTest::newRow("no box before the units") << 305 << -1 << western << "";
    QTest::newRow("Arabic-Indic 305 units") << 305 << 0 << arabic << "٥";
    QTest::newRow("Arabic-Indic 305 tens") << 305 << 1 << arabic << "٠";
    QTest::newRow("Arabic-Indic 305 hundreds") << 305 << 2 << arabic << "٣";
    QTest::newRow("Arabic-Indic 305 fourth box") << 305 << 3 << arabic << "";
    QTest::newRow("Arabic-Indic six digits") << 123456 << 0 << arabic << "";
}

void TestRules::operandDigit()
{
    QFETCH(int, value);
    QFETCH(int, box);
    QFETCH(quiz::DigitSet, set);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(quiz::operandDigit(value, box, set)), expected);
}

void TestRules::answerBarLeft_data()
{
    using quiz::Operation;
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("num1");
    QTest::addColumn<int>("num2");
    QTest::addColumn<int>("expected"); // 0: no bar

    // The rows fit 5205 − 600 × columns, the columns being the digits of the sum: 876 + 345 = 1221
    // has 4, giving 2805; 90000 + 90000 has 6, giving 1605.
    QTest::newRow("876 + 345, four columns") << Operation::Addition << 876 << 345 << 2805;
    QTest::newRow("5 + 4, one column") << Operation::Addition << 5 << 4 << 4605;
    QTest::newRow("90000 + 90000, six columns") << Operation::Addition << 90000 << 90000 << 1605;
    // Subtraction counts the columns of num1, not of the difference: 1000 − 999 uses 4 columns,
    // giving 2805 though the result is 1.
    QTest::newRow("305 - 47, columns of num1") << Operation::Subtraction << 305 << 47 << 3405;
    QTest::newRow("1000 - 999") << Operation::Subtraction << 1000 << 999 << 2805;
    // The minus sign is not a column: −55 has 2 digits, giving 5205 − 1200 = 4005.
    QTest::newRow("negative sum counts its digits") << Operation::Addition << -50 << -5 << 4005;
    // Multiplication and division get no bar, shown as 0 by value_or.
    QTest::newRow("multiplication") << Operation::Multiplication << 12 << 3 << 0;
    QTest::newRow("division") << Operation::Division << 12 << 3 << 0;
}

void TestRules::answerBarLeft()
{
    QFETCH(quiz::Operation, op);
    QFETCH(int, num1);
    QFETCH(int, num2);
    QFETCH(int, expected);
    QCOMPARE(quiz::answerBarLeft(op, num1, num2).value_or(0), expected);
}

void TestRules::clockText_data()
{
    QTest::addColumn<int>("ttt");
    QTest::addColumn<quiz::DigitSet>("set");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");

    const auto western = quiz::DigitSet::Western;
    const auto arabic = quiz::DigitSet::ArabicIndic;
    // ttt is in thousandths of a second: 59000 is 59 s and 599000 is 9 min 59 s; minutes are
    // padded to at least two digits.
    QTest::newRow("one minute, first tick") << 59000 << western << "00" << "59";
    QTest::newRow("one minute, last tick") << 0 << western << "00" << "00";
    QTest::newRow("ten minutes, first tick") << 599000 << western << "09" << "59";
    QTest::newRow("nine minutes left") << 540000 << western << "09" << "00";
    QTest::newRow("five seconds") << 5000 << western << "00" << "05";
    // Minutes are not capped: 6000000 is 100 minutes.
    QTest::newRow("a hundred minutes") << 6000000 << western << "100" << "00";
    // Time below zero counts back whole minutes: −1000 is −1 min plus 59 s.
    QTest::newRow("one second past zero") << -1000 << western << "-01" << "59";
    QTest::newRow("Arabic-Indic, ten minutes") << 599000 << arabic << "٠٩" << "٥٩";
    QTest::newRow("Arabic-Indic, five seconds") << 5000 << arabic << "٠٠" << "٠٥";
    QTest::newRow("Arabic-Indic, nine minutes left") << 540000 << arabic << "٠٩" << "٠٠";
}

void TestRules::clockText()
{
    QFETCH(int, ttt);
    QFETCH(quiz::DigitSet, set);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    // Both parts are written in the chosen digit set.
    const quiz::ClockText text = quiz::clockText(ttt, set);
    QCOMPARE(QString::fromStdString(text.minutes), minutes);
    QCOMPARE(QString::fromStdString(text.seconds), seconds);
    // The seconds go by the minutes the clock shows, read back in either set.
    QCOMPARE(QString::fromStdString(quiz::clockSeconds(ttt, quiz::clockMinutes(ttt, quiz::DigitSet::Western), set)),
             seconds);
}

// Seconds are what is left beyond the minutes shown, even when the minutes
// shown are not the whole minutes left; a shown text that is no number falls
// back on the whole minutes.
void TestRules::clockSecondsReadTheMinutesBack_data()
{
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QString>("seconds");

    // ttt 90000 is 1 min 30 s: showing 01 in any set leaves 30 s.
    QTest::newRow("Western") << QByteArray("01") << "30";
    QTest::newRow("Arabic-Indic") << QByteArray("٠١") << "30";
    QTest::newRow("Persian") << QByteArray("۰۱") << "30";
    // Showing 00 leaves all 90 s as seconds.
    QTest::newRow("one minute fewer shown") << QByteArray("٠٠") << "90";
    // Text that is no number falls back on the whole minute, so the seconds are 30.
    QTest::newRow("no number") << QByteArray("x") << "30";
}

void TestRules::clockSecondsReadTheMinutesBack()
{
    QFETCH(QByteArray, shown);
    QFETCH(QString, seconds);
    QCOMPARE(QString::fromStdString(quiz::clockSeconds(90000, view(shown))), seconds);
}

void TestRules::countUp_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("expected");

    // The counter rises by one and stays at 32767, the top of a 16-bit signed value, instead of
    // wrapping.
    QTest::newRow("first") << 0 << 1;
    QTest::newRow("to the top") << 32766 << 32767;
    QTest::newRow("stays at the top") << 32767 << 32767;
}

void TestRules::countUp()
{
    QFETCH(int, counter);
    QFETCH(int, expected);
    // The cast keeps the row's int in the 16-bit type countUp takes; every row fits that range.
    QCOMPARE(int(quiz::countUp(static_cast<std::int16_t>(counter))), expected);
}

// The tests need no application object, and the moc include supplies the Q_OBJECT code for a class
// declared in this file.
QTEST_APPLESS_MAIN(TestRules)
#include "tst_rules.moc"
