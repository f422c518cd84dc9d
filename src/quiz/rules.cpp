#include "rules.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace quiz {

namespace {

// ---------------------------------------------------------------------------
// Reading numbers
//
// Both conversions share one grammar; they differ in what a "character" is.
// The lenient reader skips blanks, the strict one sees the text as it is; both
// read the digits of either set. The grammar collects the number as
// significant digits and a power of ten, and only the final step turns that
// into a double with std::from_chars, which is exact and, unlike strtod,
// ignores the locale.

struct Symbol
{
    enum class Kind { End, Digit, Other };
    Kind kind = Kind::End;
    int digit = 0;  // for Digit
    char ascii = 0; // for Other: the byte itself (meaningful only when ASCII)
};

// A digit at `pos`, with the number of bytes it takes: 0..9, U+0660..U+0669
// (UTF-8 D9 A0..D9 A9) or the Persian U+06F0..U+06F9 (DB B0..DB B9), which a
// pupil's keyboard layout may give for the same keys. Any other byte, a stray
// or broken UTF-8 sequence included, is no digit.
struct DigitAt
{
    int value = 0;
    std::size_t length = 0; // 0: no digit here
};

DigitAt digitAt(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return {};
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= '0' && c <= '9')
        return {c - '0', 1};
    if (pos + 1 >= text.size())
        return {};
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    if (c == 0xD9 && trail >= 0xA0 && trail <= 0xA9)
        return {trail - 0xA0, 2};
    if (c == 0xDB && trail >= 0xB0 && trail <= 0xB9)
        return {trail - 0xB0, 2};
    return {};
}

// Every character one symbol, no blank skipped.
class StrictReader
{
public:
    explicit StrictReader(std::string_view text) : m_text(text) {}

    Symbol peek() const
    {
        if (m_pos >= m_text.size())
            return {};
        if (const DigitAt d = digitAt(m_text, m_pos); d.length)
            return {Symbol::Kind::Digit, d.value, 0};
        return {Symbol::Kind::Other, 0, m_text[m_pos]};
    }

    void advance() { m_pos += std::max<std::size_t>(digitAt(m_text, m_pos).length, 1); }
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Skips space, tab and line feed wherever they stand.
class LenientReader
{
public:
    explicit LenientReader(std::string_view text) : m_text(text) { skipBlanks(); }

    Symbol peek() const
    {
        if (m_pos >= m_text.size())
            return {};
        if (const DigitAt d = digitAt(m_text, m_pos); d.length)
            return {Symbol::Kind::Digit, d.value, 0};
        return {Symbol::Kind::Other, 0, m_text[m_pos]};
    }

    void advance()
    {
        m_pos += std::max<std::size_t>(digitAt(m_text, m_pos).length, 1);
        skipBlanks();
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Far more digits than a double can tell apart; the rest only matter as a
// "something non-zero follows" mark, which keeps rounding correct while the
// buffer stays small whatever the length of the text.
constexpr std::size_t kMaxSignificantDigits = 800;
// Counters of digit positions and the written exponent stop here: no text
// that fits in memory comes near it, and sums of a few of them stay far from
// overflowing.
constexpr std::int64_t kCountLimit = 10'000'000'000'000'000;
// Past any double's range even with kMaxSignificantDigits digits.
constexpr std::int64_t kPowerLimit = 1'000'000;

struct ScannedNumber
{
    bool hasMantissaDigits = false;
    bool hasExponentLetter = false;
    bool hasExponentDigits = false;
    bool negative = false;
    std::string significant; // no leading zeros; empty means the value is zero
    bool droppedNonZero = false;
    std::int64_t powerOfTen = 0; // value = significant x 10^powerOfTen
};

class NumberBuilder
{
public:
    void addIntegerDigit(int digit) { addDigit(digit, false); }
    void addFractionDigit(int digit) { addDigit(digit, true); }

    void addExponentDigit(int digit)
    {
        m_exponent = std::min<std::int64_t>(m_exponent * 10 + digit, kCountLimit);
    }

    void finish(ScannedNumber &number, bool negativeExponent) const
    {
        number.significant = m_significant;
        number.droppedNonZero = m_droppedNonZero;
        const std::int64_t explicitPower = negativeExponent ? -m_exponent : m_exponent;
        const std::int64_t power = explicitPower + m_droppedIntegerDigits - m_keptFractionDigits;
        number.powerOfTen = std::clamp(power, -kPowerLimit, kPowerLimit);
    }

private:
    void addDigit(int digit, bool inFraction)
    {
        const bool leadingZero = m_significant.empty() && digit == 0;
        if (leadingZero || m_significant.size() < kMaxSignificantDigits) {
            if (!leadingZero)
                m_significant.push_back(static_cast<char>('0' + digit));
            if (inFraction)
                m_keptFractionDigits = std::min(m_keptFractionDigits + 1, kCountLimit);
            return;
        }
        if (digit != 0)
            m_droppedNonZero = true;
        if (!inFraction)
            m_droppedIntegerDigits = std::min(m_droppedIntegerDigits + 1, kCountLimit);
    }

    std::string m_significant;
    bool m_droppedNonZero = false;
    std::int64_t m_droppedIntegerDigits = 0;
    std::int64_t m_keptFractionDigits = 0;
    std::int64_t m_exponent = 0;
};

bool isExponentLetter(char c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// Reads sign, digits, point, fraction digits and exponent as far as the
// reader's characters allow; the reader is left on the first unused symbol.
template<typename Reader>
ScannedNumber scanNumber(Reader &reader)
{
    ScannedNumber number;
    NumberBuilder builder;
    auto isOther = [&](char c) {
        const Symbol s = reader.peek();
        return s.kind == Symbol::Kind::Other && s.ascii == c;
    };
    auto readDigits = [&](auto addDigit) {
        bool any = false;
        for (Symbol s = reader.peek(); s.kind == Symbol::Kind::Digit; s = reader.peek()) {
            addDigit(s.digit);
            reader.advance();
            any = true;
        }
        return any;
    };

    if (isOther('+') || isOther('-')) {
        number.negative = isOther('-');
        reader.advance();
    }
    number.hasMantissaDigits = readDigits([&](int d) { builder.addIntegerDigit(d); });
    if (isOther('.')) {
        reader.advance();
        if (readDigits([&](int d) { builder.addFractionDigit(d); }))
            number.hasMantissaDigits = true;
    }
    bool negativeExponent = false;
    if (number.hasMantissaDigits) {
        const Symbol s = reader.peek();
        if (s.kind == Symbol::Kind::Other && isExponentLetter(s.ascii)) {
            number.hasExponentLetter = true;
            reader.advance();
            if (isOther('+') || isOther('-')) {
                negativeExponent = isOther('-');
                reader.advance();
            }
            number.hasExponentDigits = readDigits([&](int d) { builder.addExponentDigit(d); });
        }
    }
    builder.finish(number, negativeExponent);
    return number;
}

// Too large a magnitude becomes infinity, too small a zero, both keeping the sign.
double toDouble(const ScannedNumber &number)
{
    const double signedZero = number.negative ? -0.0 : 0.0;
    if (number.significant.empty())
        return signedZero;

    std::string text = number.significant;
    if (number.droppedNonZero)
        text.push_back('1');
    const auto digitCount = static_cast<std::int64_t>(text.size());
    const std::int64_t power = number.powerOfTen - (digitCount - static_cast<std::int64_t>(number.significant.size()));
    text.push_back('e');
    text += std::to_string(power);

    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const bool tooLarge = power + digitCount > 0;
        magnitude = tooLarge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        magnitude = 0.0;
    }
    return number.negative ? -magnitude : magnitude;
}

bool isSurroundingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSurroundingBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSurroundingBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Whether the text holds a digit the lenient parse reads, of any set.
bool holdsDigit(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (digitAt(text, i).length)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Small helpers

int decimalDigitCount(std::int64_t value)
{
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

std::int64_t floorDivide(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
        --quotient;
    return quotient;
}

constexpr std::int64_t kMinute = 60000;

std::string twoDigitText(std::int64_t value)
{
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

} // namespace

std::string inDigitSet(std::string_view text, DigitSet set)
{
    if (set == DigitSet::Western)
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // U+0660 + d is D9 A0+d in UTF-8.
            out.push_back(static_cast<char>(0xD9));
            out.push_back(static_cast<char>(0xA0 + (c - '0')));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string digitText(std::int64_t value, DigitSet set)
{
    return inDigitSet(std::to_string(value), set);
}

std::string westernDigits(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const DigitAt d = digitAt(text, i);
        if (d.length) {
            out.push_back(static_cast<char>('0' + d.value));
            i += d.length;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::optional<Operation> operationFromName(std::string_view text)
{
    if (text == kAdditionName)
        return Operation::Addition;
    if (text == kSubtractionName)
        return Operation::Subtraction;
    if (text == kMultiplicationName)
        return Operation::Multiplication;
    if (text == kDivisionName)
        return Operation::Division;
    return std::nullopt;
}

double lenientParse(std::string_view text)
{
    LenientReader reader(text);
    const ScannedNumber number = scanNumber(reader);
    if (!number.hasMantissaDigits)
        return 0.0;
    return toDouble(number);
}

std::optional<double> strictConvert(std::string_view text)
{
    StrictReader reader(trimmed(text));
    const ScannedNumber number = scanNumber(reader);
    if (!number.hasMantissaDigits || (number.hasExponentLetter && !number.hasExponentDigits)
        || !reader.atEnd())
        return std::nullopt;
    const double value = toDouble(number);
    // A count or a number of minutes beyond every double is no number either.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> roundToInt32(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Explicit halves-to-even, so the result never depends on the FPU's rounding mode.
    double rounded = std::floor(value);
    const double fraction = value - rounded; // exact for every double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

std::optional<std::int32_t> rangeMultiplier(std::string_view text)
{
    const std::string digitCountText = westernDigits(text);
    if (digitCountText == "1")
        return 9;
    if (digitCountText == "2")
        return 90;
    if (digitCountText == "3")
        return 900;
    if (digitCountText == "4")
        return 9000;
    if (digitCountText == "5")
        return 90000;
    return std::nullopt;
}

std::int32_t drawOperand(double u, std::int32_t multiplier)
{
    if (multiplier < 1)
        return 1;
    const double drawn = std::floor(u * multiplier + 1.0);
    // u * multiplier can round up to multiplier itself for u just below 1.
    if (!(drawn >= 1.0))
        return 1;
    if (drawn > multiplier)
        return multiplier;
    return static_cast<std::int32_t>(drawn);
}

ClockRandomSource::ClockRandomSource()
{
    reseed();
}

void ClockRandomSource::reseed()
{
    // Two questions asked within one clock tick must still differ, so every
    // seed also carries a running count.
    static std::uint64_t reseedCount = 0;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    ++reseedCount;
    m_engine.seed(static_cast<std::uint64_t>(nanoseconds) ^ (reseedCount * 0x9E3779B97F4A7C15ULL));
}

double ClockRandomSource::next()
{
    // The top 53 bits scaled by 2^-53: exactly representable, always below 1.
    return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
}

Operands makeOperands(std::string_view firstDigitCount, std::string_view secondDigitCount,
                      bool signVisible, RandomSource &random)
{
    Operands operands; // both 0 until drawn
    random.reseed();
    if (const auto first = rangeMultiplier(firstDigitCount))
        operands.num1 = drawOperand(random.next(), *first);
    if (!signVisible) {
        if (const auto first = rangeMultiplier(firstDigitCount))
            operands.num2 = drawOperand(random.next(), *first);
    } else if (const std::string second = westernDigits(secondDigitCount); second == "1" || second == "2") {
        operands.num2 = drawOperand(random.next(), *rangeMultiplier(secondDigitCount));
    }
    if (operands.num2 > operands.num1)
        std::swap(operands.num1, operands.num2);
    return operands;
}

std::int64_t rightAnswer(Operation op, std::int32_t num1, std::int32_t num2)
{
    const std::int64_t first = num1;
    const std::int64_t second = num2;
    switch (op) {
    case Operation::Addition:
        return first + second;
    case Operation::Subtraction:
        return first - second;
    case Operation::Multiplication:
        return first * second;
    case Operation::Division:
        return second == 0 ? 0 : first / second;
    }
    return 0;
}

Judgement judgeAnswer(Operation op, std::int32_t num1, std::int32_t num2, std::string_view answer)
{
    Judgement judgement;
    LenientReader reader(answer);
    const ScannedNumber number = scanNumber(reader);
    const double value = number.hasMantissaDigits ? toDouble(number) : 0.0;
    if (holdsDigit(answer))
        judgement.value = value;
    const auto rounded = roundToInt32(value);
    if (!rounded)
        return judgement;
    // Division: the quotient rounded toward zero, as the divisor fits the
    // dividend; the true quotient's remainder is dropped either way.
    judgement.right = (op == Operation::Division && num2 == 0) ? false : *rounded == rightAnswer(op, num1, num2);
    return judgement;
}

bool isRightAnswer(Operation op, std::int32_t num1, std::int32_t num2, std::string_view answer)
{
    return judgeAnswer(op, num1, num2, answer).right;
}

std::optional<int> answerBarLeft(Operation op, std::int32_t num1, std::int32_t num2)
{
    int digits = 0;
    switch (op) {
    case Operation::Addition:
        digits = decimalDigitCount(std::int64_t{num1} + num2);
        break;
    case Operation::Subtraction:
        digits = decimalDigitCount(num1);
        break;
    case Operation::Multiplication:
    case Operation::Division:
        return std::nullopt;
    }
    return kAnswerBarRight - kColumnWidth * digits;
}

std::string operandDigit(std::int32_t value, int boxIndex, DigitSet set)
{
    const std::string text = std::to_string(value);
    const auto length = static_cast<int>(text.size());
    if (length < 1 || length > 5 || boxIndex < 0 || boxIndex >= length)
        return {};
    return inDigitSet(std::string(1, text[static_cast<std::size_t>(length - 1 - boxIndex)]), set);
}

std::string clockMinutes(std::int32_t ttt, DigitSet set)
{
    return inDigitSet(twoDigitText(floorDivide(ttt, kMinute)), set);
}

std::string clockSeconds(std::int32_t ttt, std::string_view minutesShown, DigitSet set)
{
    std::int64_t minutes = floorDivide(ttt, kMinute);
    if (const auto shown = strictConvert(minutesShown))
        if (const auto whole = roundToInt32(*shown))
            minutes = *whole;
    return inDigitSet(twoDigitText((ttt - minutes * kMinute) / 1000), set);
}

ClockText clockText(std::int32_t ttt, DigitSet set)
{
    const std::string minutes = clockMinutes(ttt, set);
    return {minutes, clockSeconds(ttt, minutes, set)};
}

std::int16_t countUp(std::int16_t counter)
{
    if (counter >= std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(counter + 1);
}

} // namespace quiz
