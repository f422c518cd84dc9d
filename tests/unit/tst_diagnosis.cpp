/*
 * Tests the diagnosis of wrong arithmetic answers against hand-worked cases and against an
 * independent oracle. The oracle rebuilds, from place values, every catalogued wrong answer a
 * question admits, each with its cause key. The property tests draw questions through drawQuestion
 * with a SeededRandom, type one cause's answer, and require diagnose to name exactly the keys the
 * oracle gives for that value. Other tests check chances and factUses against the oracle or worked
 * lists, and check systematicMistakes over lists of JudgedAnswer built by judged, which runs
 * diagnose on each answer first.
 */
#include "diagnosis.h"
#include "facts.h"
#include "systematic.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// Registers quiz::Operation with the meta-type system so that QTest data columns and QFETCH can
// carry it, alone or in a QList.
Q_DECLARE_METATYPE(quiz::Operation)

using diagnosis::Diagnosis;
using diagnosis::Question;
using quiz::Operation;

namespace {

// A seeded source, so that every run draws the same questions the way the
// board draws them.
class SeededRandom final : public quiz::RandomSource
{
public:
    // Wraps a 64-bit Mersenne Twister with a fixed seed. reseed does nothing, so the sequence is
    // never restarted, and engine() lets the tests take their own draws from the same stream.
    explicit SeededRandom(std::uint64_t seed) : m_engine(seed) {}
    void reseed() override {}
    double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }
    std::mt19937_64 &engine() { return m_engine; }

private:
    std::mt19937_64 m_engine;
};

// Takes the first operand's count from the five strings and the second's from the first two of
// them, then calls makeOperands, which draws from the same source; signVisible is true only for
// multiplication and division. All of these calls share one engine, so changing their order
// changes every later question.
Question drawQuestion(Operation operation, SeededRandom &random)
{
    static const char *const kCounts[] = {"1", "2", "3", "4", "5"};
    const bool signVisible = operation == Operation::Multiplication || operation == Operation::Division;
    const char *first = kCounts[random.engine()() % 5];
    const char *second = kCounts[random.engine()() % 2];
    const quiz::Operands operands = quiz::makeOperands(first, second, signVisible, random);
    return {operation, operands.num1, operands.num2};
}

QStringList findingKeys(const Diagnosis &diagnosis)
{
    QStringList keys;
    // Keys come back in the diagnosis's own order, so comparing them with a QStringList checks
    // that order too.
    for (const diagnosis::Finding &finding : diagnosis.findings)
        keys << QString::fromStdString(finding.pattern.key());
    return keys;
}

// ---------------------------------------------------------------------------
// The catalogue written out a second time, by place values instead of the
// part's digit-by-digit working, so that the property test compares two
// independent readings of each cause.
namespace oracle {

// One catalogued wrong answer: the cause key and the value it gives.
struct Outcome
{
    std::string key;
    long long value;
};

// Counts places from the units (place 0); places past the number's length give 0, e.g.
// digitAt(304, 1) is 0 and digitAt(47, 3) is 0.
int digitAt(long long number, int place)
{
    while (place-- > 0)
        number /= 10;
    return static_cast<int>(number % 10);
}

// Counts the characters of the decimal text, so 0 has length 1.
int length(long long number)
{
    return static_cast<int>(std::to_string(number).size());
}

long long tenTo(int exponent)
{
    long long power = 1;
    while (exponent-- > 0)
        power *= 10;
    return power;
}

// Reverses the digits and reads them again, so leading zeros fall away: 110 reads as 11.
long long reversedNumber(long long number)
{
    std::string text = std::to_string(number);
    std::reverse(text.begin(), text.end());
    return std::stoll(text);
}

// Digits written from the highest column down, each a whole number of its own.
long long joined(const std::vector<long long> &highestFirst)
{
    // Concatenates the decimal texts, so a part of two digits stays whole: {7, 15} gives 715.
    std::string text;
    for (const long long part : highestFirst)
        text += std::to_string(part);
    return std::stoll(text);
}

// Writes each column sum in three ways, from the highest column down: cut to one digit except the
// highest (lastWhole), all cut, or all whole, and no carry is ever added. For 85 + 67 the sums are
// 14 and 12, giving 142, 42 and 1412; for 47 + 38 they are 7 and 15, giving 75, 75 and 715.
void additionOutcomes(long long a, long long b, long long right, std::vector<Outcome> &out)
{
    const int columns = std::max(length(a), length(b));
    std::vector<long long> lastWhole, allCut, whole;
    for (int place = columns - 1; place >= 0; --place) {
        const int sum = digitAt(a, place) + digitAt(b, place);
        lastWhole.push_back(place == columns - 1 ? sum : sum % 10);
        allCut.push_back(sum % 10);
        whole.push_back(sum);
    }
    out.push_back({"add-no-carry", joined(lastWhole)});
    out.push_back({"add-no-carry", joined(allCut)});
    out.push_back({"add-carry-in-answer", joined(whole)});
    // In each column where b has a digit, the fact x + y misremembered by up to two moves the
    // right answer by that amount times the column's power of ten: 47 + 38 with 4 + 3 taken as 8
    // gives 85 + 10 = 95. A column where only a has a digit gives no fact, as in 1047 + 8.
    for (int place = 0; place < length(b); ++place) {
        const int x = digitAt(a, place), y = digitAt(b, place);
        for (const int off : {-2, -1, 1, 2})
            if (x + y + off >= 0)
                out.push_back({"add-fact-slip:" + std::to_string(x) + "+" + std::to_string(y),
                               right + off * tenTo(place)});
    }
}

// Decomposition with the pupil's way of paying a borrow; `pay` lowers the
// digits left of `place` in `top` (highest first is irrelevant: index = place).
template<typename Pay>
long long borrowing(long long a, long long b, Pay pay)
{
    std::vector<int> top;
    for (int place = 0; place < length(a); ++place)
        top.push_back(digitAt(a, place));
    long long result = 0;
    // Works from the units up. A negative column gains 10 and calls pay with the next place, and
    // pay may lower digits of top that later columns then read. For 304 − 127 under
    // borrow-from-zero, 4 − 7 becomes 7 and the 0 turns to 9; then 9 − 2 = 7 and 3 − 1 = 2, giving
    // 277.
    for (int place = 0; place < static_cast<int>(top.size()); ++place) {
        int difference = top[place] - digitAt(b, place);
        if (difference < 0) {
            difference += 10;
            pay(top, place + 1);
        }
        result += difference * tenTo(place);
    }
    return result;
}

// Column rules without any borrow, from the highest column down: the absolute difference, 0
// wherever the lower digit is larger, and the difference modulo 10 with nothing paid back. For 304
// − 127 these give 223, 200 and 287.
void subtractionOutcomes(long long a, long long b, long long right, std::vector<Outcome> &out)
{
    const int columns = length(a);
    std::vector<long long> smaller, zero, noPay;
    for (int place = columns - 1; place >= 0; --place) {
        const int x = digitAt(a, place), y = digitAt(b, place);
        smaller.push_back(std::abs(x - y));
        zero.push_back(x < y ? 0 : x - y);
        noPay.push_back((x - y + 10) % 10);
    }
    out.push_back({"sub-smaller-from-larger", joined(smaller)});
    out.push_back({"sub-borrow-not-taken", joined(zero)});
    out.push_back({"sub-borrow-not-paid-back", joined(noPay)});
    // The three pay rules below differ only in how they meet a zero, and size keeps each from
    // writing past the top digit. For 304 − 127 they give 277, then 87 (the hundreds pays, and the
    // tens must borrow again), then 187 (the zero is not lowered and its own borrow lowers the
    // hundreds).
    const int size = columns;
    out.push_back({"sub-borrow-from-zero", borrowing(a, b, [&](std::vector<int> &top, int next) {
                       if (next < size)
                           top[next] = top[next] == 0 ? 9 : top[next] - 1;
                   })});
    out.push_back({"sub-borrow-skips-zero", borrowing(a, b, [&](std::vector<int> &top, int next) {
                       while (next < size && top[next] == 0)
                           ++next;
                       if (next < size)
                           --top[next];
                   })});
    out.push_back({"sub-stops-borrow-at-zero", borrowing(a, b, [&](std::vector<int> &top, int next) {
                       if (next < size && top[next] != 0)
                           --top[next];
                   })});
    // A subtraction fact is named as the right answer's difference digit plus the lower digit,
    // minus the lower digit, and the slipped difference must stay a single digit. For 46 − 19 = 27
    // the units fact is 16 − 9, and taking it as 8 gives 28.
    for (int place = 0; place < length(b); ++place) {
        const int difference = digitAt(right, place), lower = digitAt(b, place);
        for (const int off : {-2, -1, 1, 2})
            if (difference + off >= 0 && difference + off <= 9)
                out.push_back({"sub-fact-slip:" + std::to_string(difference + lower) + "-" + std::to_string(lower),
                               right + off * tenTo(place)});
    }
}

// For carry forgotten, each row of b writes a's digit products cut to one digit, with the highest
// either whole (lastWhole) or cut too (allCut), and each row is shifted by its place. 47 × 3 gives
// 12 and 1, so 121, or 21.
void multiplicationOutcomes(long long a, long long b, long long right, std::vector<Outcome> &out)
{
    long long lastWhole = 0, allCut = 0;
    for (int row = 0; row < length(b); ++row) {
        const int m = digitAt(b, row);
        std::vector<long long> rowWhole, rowCut;
        for (int place = length(a) - 1; place >= 0; --place) {
            const int product = digitAt(a, place) * m;
            rowWhole.push_back(place == length(a) - 1 ? product : product % 10);
            rowCut.push_back(product % 10);
        }
        lastWhole += joined(rowWhole) * tenTo(row);
        allCut += joined(rowCut) * tenTo(row);
    }
    long long carriedFirst = 0;
    for (int row = 0; row < length(b); ++row) {
        // 47 × 3: 7 × 3 = 21, write 1; (4 + 2) × 3 = 18, written whole: 181.
        long long partial = 0;
        int carry = 0;
        for (int place = 0; place < length(a); ++place) {
            const int product = (digitAt(a, place) + carry) * digitAt(b, row);
            partial += (place == length(a) - 1 ? product : product % 10) * tenTo(place);
            carry = product / 10;
        }
        carriedFirst += partial * tenTo(row);
    }
    out.push_back({"mul-carry-added-first", carriedFirst});
    out.push_back({"mul-carry-forgotten", lastWhole});
    out.push_back({"mul-carry-forgotten", allCut});
    // Only when b has a tens digit: the tens row is added without its shift, so 47 × 23 gives 141
    // + 94 = 235.
    if (b >= 10)
        out.push_back({"mul-partial-not-shifted", a * (b % 10) + a * (b / 10)});
    out.push_back({"mul-added-instead", a + b});
    // Each digit product x × y misremembered as a neighbour in the table (one x or one y away) or
    // as one off moves the right answer by the difference at place row + place: 47 × 8 with 7 × 8
    // taken as 48 gives 376 − 8 = 368.
    for (int row = 0; row < length(b); ++row)
        for (int place = 0; place < length(a); ++place) {
            const int x = digitAt(a, place), y = digitAt(b, row), p = x * y;
            for (const int slipped : {p - y, p + y, p - x, p + x, p - 1, p + 1})
                if (slipped >= 0 && slipped != p)
                    out.push_back({"mul-fact-slip:" + std::to_string(x) + "x" + std::to_string(y),
                                   right + (slipped - p) * tenTo(row + place)});
        }
}

void divisionOutcomes(long long a, long long b, long long right, std::vector<Outcome> &out)
{
    // For 47 / 5, where the right answer is 9 and the remainder is 2, these give 2 (the remainder
    // alone), 92 (the remainder appended), and 10 or 8 (one off). Nothing is appended when there
    // is no remainder, and no quotient goes below 0.
    out.push_back({"div-remainder-given", a % b});
    if (a % b > 0)
        out.push_back({"div-remainder-appended", std::stoll(std::to_string(right) + std::to_string(a % b))});
    out.push_back({"div-quotient-one-off", right + 1});
    if (right > 0)
        out.push_back({"div-quotient-one-off", right - 1});
}

bool isWholeProcedure(const std::string &key)
{
    // Only rules that rework the whole answer get a reading-order variant; fact slips and a
    // quotient one off do not.
    return key.find("fact-slip") == std::string::npos && key != "div-quotient-one-off";
}

// Every catalogued answer to the question that differs from the right one.
std::vector<Outcome> outcomes(const Question &question)
{
    // Collects the operation's own outcomes, then reading-order variants of them, then errors
    // applied to the right answer as a whole, and finally drops any outcome that equals the right
    // answer.
    const long long a = question.num1, b = question.num2;
    const long long right = quiz::rightAnswer(question.operation, question.num1, question.num2);
    std::vector<Outcome> out;
    switch (question.operation) {
    case Operation::Addition:
        additionOutcomes(a, b, right, out);
        break;
    case Operation::Subtraction:
        subtractionOutcomes(a, b, right, out);
        break;
    case Operation::Multiplication:
        multiplicationOutcomes(a, b, right, out);
        break;
    case Operation::Division:
        divisionOutcomes(a, b, right, out);
        break;
    }
    // Counted before the loop, so reading-order variants are made only from the operation's own
    // outcomes and never from one another.
    const std::size_t operationOwn = out.size();
    for (std::size_t i = 0; i < operationOwn; ++i) {
        const long long turned = reversedNumber(out[i].value);
        // A variant is skipped when the outcome or its reversal is the right answer, or when the
        // outcome reads the same both ways. 47 + 38 gives 75 under add-no-carry, which reverses to
        // 57.
        if (isWholeProcedure(out[i].key) && out[i].value != right && turned != right && turned != out[i].value)
            out.push_back({out[i].key + "+reading-order", turned});
    }
    out.push_back({"reading-order", reversedNumber(right)});
    const std::string text = std::to_string(right);
    // Each digit of the right answer is dropped (only when there is more than one digit) or
    // written twice: 85 gives 5, 8, 885 and 855.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.size() > 1)
            out.push_back({"digit-missing", std::stoll(std::string(text).erase(i, 1))});
        out.push_back({"digit-doubled", std::stoll(std::string(text).insert(i, 1, text[i]))});
    }
    // Right answers are removed last because a reversal or a doubled digit can land on them, as a
    // reversed 55 does.
    std::erase_if(out, [&](const Outcome &outcome) { return outcome.value == right; });
    return out;
}

QSet<QString> keysGiving(const std::vector<Outcome> &all, long long value)
{
    // Every key that gives this value: the set a diagnosis of that answer must name.
    QSet<QString> keys;
    for (const Outcome &outcome : all)
        if (outcome.value == value)
            keys.insert(QString::fromStdString(outcome.key));
    return keys;
}

bool hasCause(const std::string &key, const QString &cause)
{
    // A cause matches its own key and its per-fact keys after ':', so add-fact-slip covers
    // add-fact-slip:4+3, but add-no-carry does not match add-no-carry+reading-order.
    const QString text = QString::fromStdString(key);
    return text == cause || text.startsWith(cause + ':');
}

} // namespace oracle

diagnosis::JudgedAnswer judged(Operation operation, int num1, int num2, const std::string &answer)
{
    // Diagnoses the answer at once and keeps the question, the typed text and the diagnosis
    // together, in the form systematicMistakes takes.
    const Question question {operation, num1, num2};
    return {question, answer, diagnosis::diagnose(question, answer)};
}

} // namespace

class TestDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    // Buggy answers from the catalogues of the literature (Brown & Burton 1978,
    // VanLehn 1990 for subtraction; the carry, partial-product and fact errors
    // of column addition and multiplication), each with every cause that gives
    // it, the more specific first, and the column where it first goes wrong.
    void literatureAnswers_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("num1");
        QTest::addColumn<int>("num2");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("causes");
        QTest::addColumn<int>("column");

        const auto add = Operation::Addition, sub = Operation::Subtraction;
        const auto mul = Operation::Multiplication, div = Operation::Division;
        // 75 is also 4 + 3 recalled as 6, a less specific reading.
        QTest::newRow("47+38=75 carry forgotten") << add << 47 << 38 << QByteArray("75")
            << QStringList {"add-no-carry", "add-fact-slip:4+3"} << 1;
        QTest::newRow("47+38=715 carry written down") << add << 47 << 38 << QByteArray("715")
            << QStringList {"add-carry-in-answer"} << 1;
        QTest::newRow("47+38=95 fact 4+3") << add << 47 << 38 << QByteArray("95")
            << QStringList {"add-fact-slip:4+3"} << 1;
        // A row ends either way: the last column's sum written whole, or cut to one digit.
        QTest::newRow("85+67=142 no carry, last sum whole") << add << 85 << 67 << QByteArray("142")
            << QStringList {"add-no-carry", "add-fact-slip:8+6"} << 1;
        QTest::newRow("85+67=42 no carry, last sum cut") << add << 85 << 67 << QByteArray("42")
            << QStringList {"add-no-carry"} << 1;
        // Three causes meet on 35: |5 − 2| and |2 − 7| give it, 2 − 7 + 10 left unpaid gives it
        // too, and the right 25 with its tens fact 4 − 2 taken one higher also gives 35.
        QTest::newRow("52-27=35 smaller from larger") << sub << 52 << 27 << QByteArray("35")
            << QStringList {"sub-smaller-from-larger", "sub-borrow-not-paid-back", "sub-fact-slip:4-2"} << 1;
        QTest::newRow("53-27=34 smaller from larger") << sub << 53 << 27 << QByteArray("34")
            << QStringList {"sub-smaller-from-larger"} << 0;
        QTest::newRow("253-118=145 B&B smaller from larger") << sub << 253 << 118 << QByteArray("145")
            << QStringList {"sub-smaller-from-larger", "sub-borrow-not-paid-back", "sub-fact-slip:4-1"} << 1;
        QTest::newRow("304-127=223 smaller from larger") << sub << 304 << 127 << QByteArray("223")
            << QStringList {"sub-smaller-from-larger"} << 0;
        QTest::newRow("304-127=200 zero instead of borrow") << sub << 304 << 127 << QByteArray("200")
            << QStringList {"sub-borrow-not-taken"} << 0;
        QTest::newRow("304-127=287 borrow, no decrement") << sub << 304 << 127 << QByteArray("287")
            << QStringList {"sub-borrow-not-paid-back"} << 1;
        // The right 177 with its hundreds fact 2 − 1 taken as 2 also gives 277, so a fact slip
        // sits beside the borrow rule.
        QTest::newRow("304-127=277 borrow from zero") << sub << 304 << 127 << QByteArray("277")
            << QStringList {"sub-borrow-from-zero", "sub-fact-slip:2-1"} << 2;
        QTest::newRow("304-127=87 borrow across zero") << sub << 304 << 127 << QByteArray("87")
            << QStringList {"sub-borrow-skips-zero"} << 1;
        QTest::newRow("304-127=187 stops borrow at zero") << sub << 304 << 127 << QByteArray("187")
            << QStringList {"sub-stops-borrow-at-zero", "sub-fact-slip:9-2"} << 1;
        QTest::newRow("103-45=158 B&B borrow from zero") << sub << 103 << 45 << QByteArray("158")
            << QStringList {"sub-borrow-from-zero"} << 2;
        QTest::newRow("47x3=121 carry forgotten") << mul << 47 << 3 << QByteArray("121")
            << QStringList {"mul-carry-forgotten"} << 1;
        QTest::newRow("47x3=181 carry added before multiplying") << mul << 47 << 3 << QByteArray("181")
            << QStringList {"mul-carry-added-first", "mul-fact-slip:4x3"} << 1;
        QTest::newRow("47x23=235 partial product not shifted") << mul << 47 << 23 << QByteArray("235")
            << QStringList {"mul-partial-not-shifted"} << 0;
        QTest::newRow("47x23=70 added") << mul << 47 << 23 << QByteArray("70")
            << QStringList {"mul-added-instead"} << 0;
        QTest::newRow("47x8=368 7x8 as 48") << mul << 47 << 8 << QByteArray("368")
            << QStringList {"mul-fact-slip:7x8"} << 0;
        QTest::newRow("47/5=2 remainder given") << div << 47 << 5 << QByteArray("2")
            << QStringList {"div-remainder-given"} << 0;
        QTest::newRow("17/5=2 remainder or one off") << div << 17 << 5 << QByteArray("2")
            << QStringList {"div-remainder-given", "div-quotient-one-off"} << 0;
        QTest::newRow("47/5=92 remainder appended") << div << 47 << 5 << QByteArray("92")
            << QStringList {"div-remainder-appended"} << 0;
        QTest::newRow("47/5=10 quotient one off") << div << 47 << 5 << QByteArray("10")
            << QStringList {"div-quotient-one-off"} << 0;
        // 618 / 6 = 103; dropping the 0 gives 13, whose tens digit 1 is where it first differs
        // from 103's 0.
        QTest::newRow("618/6=13 zero left out of the quotient") << div << 618 << 6 << QByteArray("13")
            << QStringList {"digit-missing"} << 1;
        QTest::newRow("47+38=58 reading order") << add << 47 << 38 << QByteArray("58")
            << QStringList {"reading-order"} << 0;
        // 110 reversed is 011; read as 11, it also equals 110 with its last digit dropped.
        QTest::newRow("65+45=011 reading order, leading zero typed") << add << 65 << 45 << QByteArray("011")
            << QStringList {"reading-order", "digit-missing"} << 0;
        // 1081 without its 0 is 181; counting from the units, the hundreds 1 against 0 is the
        // first difference.
        QTest::newRow("47x23=181 digit missing") << mul << 47 << 23 << QByteArray("181")
            << QStringList {"digit-missing"} << 2;
        QTest::newRow("47+38=885 digit doubled") << add << 47 << 38 << QByteArray("885")
            << QStringList {"digit-doubled"} << 2;
        QTest::newRow("47+38=57 no carry, then reading order") << add << 47 << 38 << QByteArray("57")
            << QStringList {"add-no-carry+reading-order"} << 0;
        QTest::newRow("47+38=99 not recognised") << add << 47 << 38 << QByteArray("99") << QStringList {} << 0;
        // The same answer as the 75 row, written in another set of digits, must get the same
        // causes and column.
        QTest::newRow("47+38=75 in Arabic-Indic digits") << add << 47 << 38 << QByteArray("\u0667\u0665")
            << QStringList {"add-no-carry", "add-fact-slip:4+3"} << 1;
        QTest::newRow("47+38=7 5 with a blank box") << add << 47 << 38 << QByteArray("7 5")
            << QStringList {"add-no-carry", "add-fact-slip:4+3"} << 1;
        // The 1 left out reads as 081; the pupil left the hundreds empty, so that is where it goes wrong.
        QTest::newRow("47x23=81 the thousands left out") << mul << 47 << 23 << QByteArray("81")
            << QStringList {"digit-missing"} << 2;
        // An empty answer still counts as readable and wrong, and goes wrong in column 0.
        QTest::newRow("nothing typed") << add << 47 << 38 << QByteArray("") << QStringList {} << 0;
    }

    void literatureAnswers()
    {
        QFETCH(Operation, operation);
        QFETCH(int, num1);
        QFETCH(int, num2);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, causes);
        QFETCH(int, column);

        // Every row is a wrong but readable answer, and recognised() must be true exactly when the
        // row lists causes.
        const Diagnosis found = diagnosis::diagnose({operation, num1, num2}, answer.toStdString());
        QVERIFY(!found.right);
        QVERIFY(found.readable);
        QCOMPARE(findingKeys(found), causes);
        QCOMPARE(found.recognised(), !causes.isEmpty());
        QCOMPARE(found.firstWrongColumn, std::optional<int>(column));
    }

    void factSlipsNameTheirColumn()
    {
        // 47 × 23 with 7 × 2 recalled as 12: the second row is 920, and 141 + 920 = 1061.
        const Diagnosis slip = diagnosis::diagnose({Operation::Multiplication, 47, 23}, "1061");
        QCOMPARE(findingKeys(slip), QStringList {"mul-fact-slip:7x2"});
        // The slip's column is the row plus the digit's place in 47, here 1 + 0; the row counts
        // b's digits from the units.
        QCOMPARE(slip.findings.front().column, std::optional<int>(1));
        QCOMPARE(slip.findings.front().row, 1);
        QCOMPARE(diagnosis::factText(*slip.findings.front().pattern.fact), std::string("7 × 2"));
    }

    void unreadableAnswerIsNotDiagnosed()
    {
        const Diagnosis found = diagnosis::diagnose({Operation::Addition, 47, 38}, "8a");
        QVERIFY(!found.right);
        QVERIFY(!found.readable);
        QVERIFY(!found.recognised());
        QVERIFY(!found.firstWrongColumn);

        // Typed from the keyboard past any number the catalogue gives.
        const Diagnosis tooLong = diagnosis::diagnose({Operation::Addition, 47, 38}, std::string(30, '9'));
        QVERIFY(!tooLong.right);
        QVERIFY(!tooLong.recognised());
    }

    void rightAnswersAreNeverDiagnosed_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("addition") << Operation::Addition;
        QTest::newRow("subtraction") << Operation::Subtraction;
        QTest::newRow("multiplication") << Operation::Multiplication;
        QTest::newRow("division") << Operation::Division;
    }

    void rightAnswersAreNeverDiagnosed()
    {
        QFETCH(Operation, operation);
        // One seed per operation keeps each data row's 2000 questions fixed from run to run.
        SeededRandom random(20 + static_cast<int>(operation));
        for (int i = 0; i < 2000; ++i) {
            const Question question = drawQuestion(operation, random);
            const std::string right = std::to_string(quiz::rightAnswer(operation, question.num1, question.num2));
            // As typed, with a leading zero, with a blank box inside.
            for (const std::string &typed : {right, "0" + right, right.substr(0, 1) + " " + right.substr(1)}) {
                const Diagnosis found = diagnosis::diagnose(question, typed);
                QVERIFY2(found.right && found.findings.empty() && !found.firstWrongColumn,
                         diagnosis::equationText(operation, question.num1, question.num2, typed).c_str());
            }
        }
    }

    // Each cause replayed (by the independent reading above) on questions drawn
    // as the board draws them: the diagnosis names exactly the causes that give
    // the same answer, so where the cause alone gives it, it alone is named.
    void everyCauseIsRecovered_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QList<Operation>>("operations");
        const QList<Operation> all {Operation::Addition, Operation::Subtraction, Operation::Multiplication,
                                    Operation::Division};
        // One row per catalogue cause, tried on its own operation, or on all four where the cause
        // names none; three reading-order combinations are added by hand.
        for (const diagnosis::CauseInfo &info : diagnosis::catalogue()) {
            const QString key = QString::fromUtf8(info.key.data(), static_cast<qsizetype>(info.key.size()));
            QTest::newRow(qPrintable(key)) << key << (info.operation ? QList<Operation> {*info.operation} : all);
        }
        QTest::newRow("add-no-carry+reading-order") << QString("add-no-carry+reading-order")
                                                    << QList<Operation> {Operation::Addition};
        QTest::newRow("sub-smaller-from-larger+reading-order") << QString("sub-smaller-from-larger+reading-order")
                                                               << QList<Operation> {Operation::Subtraction};
        QTest::newRow("mul-carry-forgotten+reading-order") << QString("mul-carry-forgotten+reading-order")
                                                           << QList<Operation> {Operation::Multiplication};
    }

    void everyCauseIsRecovered()
    {
        QFETCH(QString, cause);
        QFETCH(QList<Operation>, operations);
        // Seeded from the cause's hash, so different rows draw different questions.
        SeededRandom random(qHash(cause));
        int applied = 0;
        int alone = 0;
        // Borrows across a zero are rare among drawn questions, hence the long run.
        for (int i = 0; i < 30000 && applied < 1000; ++i) {
            const Question question = drawQuestion(operations[static_cast<qsizetype>(random.engine()() % operations.size())], random);
            const std::vector<oracle::Outcome> all = oracle::outcomes(question);
            std::vector<oracle::Outcome> own;
            std::copy_if(all.begin(), all.end(), std::back_inserter(own),
                         [&](const oracle::Outcome &outcome) { return oracle::hasCause(outcome.key, cause); });
            if (own.empty())
                continue; // the cause does not change this question's answer
            // One of the values this cause gives is typed. The expected keys are all causes giving
            // that value, because several causes can give the same answer.
            const oracle::Outcome &outcome = own[random.engine()() % own.size()];
            const std::string typed = std::to_string(outcome.value);
            const Diagnosis found = diagnosis::diagnose(question, typed);
            const QSet<QString> expected = oracle::keysGiving(all, outcome.value);
            const QStringList keys = findingKeys(found);
            const QString where = QString::fromStdString(
                diagnosis::equationText(question.operation, question.num1, question.num2, typed));
            QVERIFY2(!found.right, qPrintable(where));
            QVERIFY2(QSet<QString>(keys.begin(), keys.end()) == expected,
                     qPrintable(where + ": " + keys.join(',') + " / expected " + QStringList(expected.values()).join(',')));
            // Findings must come in non-decreasing order of specificity().
            QVERIFY2(std::is_sorted(found.findings.begin(), found.findings.end(),
                                    [](const auto &a, const auto &b) { return a.pattern.specificity() < b.pattern.specificity(); }),
                     qPrintable(where));
            ++applied;
            if (expected.size() == 1)
                ++alone;
        }
        // Enough questions where the cause alone gives the answer for the test to mean something.
        qInfo("%d answers, %d where the cause alone gives it", applied, alone);
        // The row fails with fewer than 100 uses of the cause, or fewer than 50 where no other
        // cause gives the same value.
        QVERIFY2(applied >= 100, qPrintable(QString::number(applied)));
        QVERIFY2(alone >= 50, qPrintable(QString::number(alone)));
    }

    // A pupil's chances to show a cause are the questions where it changes the answer.
    void chancesAreTheCausesThatChangeTheAnswer_data() { rightAnswersAreNeverDiagnosed_data(); }

    // outcomes drops values equal to the right answer, so its keys are exactly the causes that
    // change the answer, and chances must give that same set.
    void chancesAreTheCausesThatChangeTheAnswer()
    {
        QFETCH(Operation, operation);
        SeededRandom random(40 + static_cast<int>(operation));
        for (int i = 0; i < 2000; ++i) {
            const Question question = drawQuestion(operation, random);
            QSet<QString> expected;
            for (const oracle::Outcome &outcome : oracle::outcomes(question))
                expected.insert(QString::fromStdString(outcome.key));
            QSet<QString> found;
            for (const diagnosis::Pattern &pattern : diagnosis::chances(question))
                found.insert(QString::fromStdString(pattern.key()));
            QVERIFY2(found == expected, diagnosis::equationText(operation, question.num1, question.num2, "").c_str());
        }
    }

    void factUsesOfAQuestion_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("num1");
        QTest::addColumn<int>("num2");
        // "fact column row carry", lowest column first.
        QTest::addColumn<QStringList>("uses");
        // Each entry is the fact, then the column, the row, and 1 when a carry came in: 4 + 3 in
        // the tens takes the carry from 7 + 8 = 15.
        QTest::newRow("47+38") << Operation::Addition << 47 << 38 << QStringList {"7 + 8 0 0 0", "4 + 3 1 0 1"};
        QTest::newRow("1047+8: one column meets") << Operation::Addition << 1047 << 8 << QStringList {"7 + 8 0 0 0"};
        // 14 − 7; the 0 lends on as 9 − 2; the 3 paid as 2 − 1.
        QTest::newRow("304-127") << Operation::Subtraction << 304 << 127
                                 << QStringList {"14 − 7 0 0 0", "9 − 2 1 0 1", "2 − 1 2 0 1"};
        // Row 0 uses 7 × 3 and then 4 × 3 with the carry from 21; row 1 uses 7 × 2 in column 1 and
        // then 4 × 2 in column 2 with the carry from 14.
        QTest::newRow("47x23") << Operation::Multiplication << 47 << 23
                               << QStringList {"7 × 3 0 0 0", "4 × 3 1 0 1", "7 × 2 1 1 0", "4 × 2 2 1 1"};
        QTest::newRow("division has none") << Operation::Division << 47 << 5 << QStringList {};
    }

    void factUsesOfAQuestion()
    {
        QFETCH(Operation, operation);
        QFETCH(int, num1);
        QFETCH(int, num2);
        QFETCH(QStringList, uses);
        QStringList found;
        for (const diagnosis::FactUse &use : diagnosis::factUses({operation, num1, num2}))
            found << QString::fromStdString(diagnosis::factText(use.fact)) + QString(" %1 %2 %3").arg(use.column).arg(use.row).arg(use.withCarry ? 1 : 0);
        QCOMPARE(found, uses);
    }

    void subtractionFactIsItsAdditionFact()
    {
        const auto uses = diagnosis::factUses({Operation::Subtraction, 13, 8});
        QCOMPARE(uses.size(), std::size_t(1));
        // 13 − 8 = 5 is 8 + 5 = 13: the subtracted digit against the difference.
        QCOMPARE(uses[0].fact, (diagnosis::Fact {Operation::Subtraction, 8, 5}));
        QCOMPARE(diagnosis::factKey(uses[0].fact), std::string("13-8"));
    }

    void factsTheAnswerGotWrong_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("num1");
        QTest::addColumn<int>("num2");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("wrong");
        // "fact in column".
        QTest::newRow("7x8 as 48") << Operation::Multiplication << 47 << 8 << QByteArray("368") << QStringList {"7 × 8 in 0"};
        QTest::newRow("4+3 as 8") << Operation::Addition << 47 << 38 << QByteArray("95") << QStringList {"4 + 3 in 1"};
        QTest::newRow("16-9 as 8") << Operation::Subtraction << 46 << 19 << QByteArray("28") << QStringList {"16 − 9 in 0"};
        // 77 × 8 uses 7 × 8 twice; only the use that slipped (the tens: 536, not 616) is wrong.
        QTest::newRow("7x8 twice, the tens slipped") << Operation::Multiplication << 77 << 8 << QByteArray("536")
                                                     << QStringList {"7 × 8 in 1"};
        // The carry forgotten explains it best: the fact 4 + 3 was most likely known.
        QTest::newRow("no carry, not a fact") << Operation::Addition << 47 << 38 << QByteArray("75") << QStringList {};
        QTest::newRow("not recognised") << Operation::Addition << 47 << 38 << QByteArray("99") << QStringList {};
    }

    void factsTheAnswerGotWrong()
    {
        QFETCH(Operation, operation);
        QFETCH(int, num1);
        QFETCH(int, num2);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, wrong);
        const Question question {operation, num1, num2};
        QStringList found;
        // With the diagnosis passed in, the rows require a use to be flagged wrong only where a
        // fact slip is the accepted reading; for 75 the carry rule comes first, so no use is
        // flagged.
        for (const diagnosis::FactUse &use : diagnosis::factUses(question, diagnosis::diagnose(question, answer.toStdString())))
            if (use.wrong)
                found << QString::fromStdString(diagnosis::factText(use.fact)) + QString(" in %1").arg(use.column);
        QCOMPARE(found, wrong);
    }

    void systematicMistakeNamedWithTwoExamples()
    {
        const auto add = Operation::Addition;
        // The four additions with a carry are 47 + 38, 56 + 29 and 18 + 27, all typed without it,
        // and 19 + 26, answered right with 45.
        const std::vector<diagnosis::JudgedAnswer> answers {
            judged(add, 47, 38, "75"), judged(add, 56, 29, "75"), judged(add, 19, 26, "45"),
            judged(add, 18, 27, "35"), judged(add, 12, 13, "25"), judged(add, 21, 34, "55"),
        };
        const auto mistakes = diagnosis::systematicMistakes(answers);
        QCOMPARE(mistakes.size(), std::size_t(1));
        const auto &mistake = mistakes.front();
        QCOMPARE(mistake.pattern.key(), std::string("add-no-carry"));
        // Three of the four questions with a carry; 12 + 13 and 21 + 34 gave no chance.
        QCOMPARE(mistake.seen, 3);
        QCOMPARE(mistake.chances, 4);
        // Both sentences quote the first two examples in input order. In the Arabic sentence each
        // equation sits between U+2066 and U+2069 isolate marks, so it keeps its left-to-right
        // order.
        QCOMPARE(mistake.arabicSentence(),
                 std::string("ينسى الحمل في الجمع: \u206647 + 38 = 75\u2069، \u206656 + 29 = 75\u2069"));
        QCOMPARE(mistake.englishSentence(), std::string("forgets the carry in addition: 47 + 38 = 75, 56 + 29 = 75"));
    }

    // The record keeps causes by key: every key a question's causes give reads
    // back as the same pattern, and a key of no cause reads as none.
    void patternKeysReadBack()
    {
        // Every candidate key of these four questions, which cover carries, borrows across zeros,
        // two rows of products and a remainder, must parse back to an equal pattern.
        const Question questions[] = {{Operation::Addition, 478, 396}, {Operation::Subtraction, 5003, 1278},
                                      {Operation::Multiplication, 47, 23}, {Operation::Division, 47, 5}};
        int read = 0;
        for (const Question &question : questions) {
            for (const diagnosis::Candidate &candidate : diagnosis::candidates(question)) {
                const diagnosis::Pattern &pattern = candidate.finding.pattern;
                QCOMPARE(diagnosis::patternFromKey(pattern.key()), std::optional<diagnosis::Pattern>(pattern));
                ++read;
            }
        }
        QVERIFY(read > 20);
        // A fact written with the wrong sign for its cause, and a key of no cause, both parse to
        // nothing.
        QCOMPARE(diagnosis::patternFromKey("add-fact-slip:7x8"), std::nullopt);
        QCOMPARE(diagnosis::patternFromKey("no-such-cause"), std::nullopt);
        // A subtraction key names minuend and subtrahend, but it parses to the fact of subtracted
        // digit and difference, as factUses stores it.
        QCOMPARE(diagnosis::patternFromKey("sub-fact-slip:13-8")->fact, std::optional<diagnosis::Fact>(diagnosis::Fact {Operation::Subtraction, 8, 5}));
    }

    void systematicNeedsThreeAnswersAndAThird_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("systematic");
        // Two wrong answers are too few; three of nine is a third; three of ten falls below a
        // third.
        QTest::newRow("2 of 2") << 2 << 0 << false;
        QTest::newRow("3 of 9") << 3 << 6 << true;
        QTest::newRow("3 of 10") << 3 << 7 << false;
    }

    void systematicNeedsThreeAnswersAndAThird()
    {
        QFETCH(int, wrong);
        QFETCH(int, right);
        QFETCH(bool, systematic);
        // Multiplications with a carry: 6 × 7 written 2 without carrying, and right ones.
        std::vector<diagnosis::JudgedAnswer> answers;
        for (int i = 0; i < wrong; ++i)
            answers.push_back(judged(Operation::Multiplication, 16 + 10 * i, 7, i == 0 ? "72" : i == 1 ? "142" : "212"));
        for (int i = 0; i < right; ++i)
            answers.push_back(judged(Operation::Multiplication, 19 + 10 * i, 9, std::to_string((19 + 10 * i) * 9)));
        const auto mistakes = diagnosis::systematicMistakes(answers);
        const bool named = std::any_of(mistakes.begin(), mistakes.end(), [](const auto &mistake) {
            return mistake.pattern.key() == "mul-carry-forgotten";
        });
        QCOMPARE(named, systematic);
    }

    void systematicFactSlipIsPerFact()
    {
        const auto mul = Operation::Multiplication;
        // 7 × 8 recalled as 48 three times out of four uses; 6 × 8 always right.
        const std::vector<diagnosis::JudgedAnswer> answers {
            judged(mul, 47, 8, "368"), judged(mul, 27, 8, "208"), judged(mul, 7, 8, "48"),
            judged(mul, 17, 8, "136"), judged(mul, 6, 8, "48"), judged(mul, 16, 8, "128"),
        };
        // 6 × 8 = 48 and 16 × 8 = 128 are right, so only the 7 × 8 fact is named; its four uses
        // are in 47, 27, 7 and 17 times 8.
        const auto mistakes = diagnosis::systematicMistakes(answers);
        QCOMPARE(mistakes.size(), std::size_t(1));
        QCOMPARE(mistakes.front().pattern.key(), std::string("mul-fact-slip:7x8"));
        QCOMPARE(mistakes.front().seen, 3);
        QCOMPARE(mistakes.front().chances, 4);
        QVERIFY(mistakes.front().arabicSentence().starts_with("يخطئ في حقيقة ضرب (\u20667 × 8\u2069): "));
    }

    void catalogueKeysAndNamesAreDistinct()
    {
        QSet<QString> keys, english, arabic;
        for (const diagnosis::CauseInfo &info : diagnosis::catalogue()) {
            keys.insert(QString::fromUtf8(info.key.data(), static_cast<qsizetype>(info.key.size())));
            english.insert(QString::fromUtf8(info.english.data(), static_cast<qsizetype>(info.english.size())));
            arabic.insert(QString::fromUtf8(info.arabic.data(), static_cast<qsizetype>(info.arabic.size())));
            QCOMPARE(diagnosis::causeFromKey(info.key), std::optional(info.cause));
        }
        const auto size = static_cast<qsizetype>(diagnosis::catalogue().size());
        // Equal counts mean that no two causes share a key, an English name or an Arabic name.
        QCOMPARE(keys.size(), size);
        QCOMPARE(english.size(), size);
        QCOMPARE(arabic.size(), size);
        // The not-recognised key parses to no cause.
        QVERIFY(!diagnosis::causeFromKey(diagnosis::kNotRecognisedKey));
    }
};

QTEST_GUILESS_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
