// libFuzzer target for the number reading and the judging of answers.
//
// The first input byte steers the variations below (where blanks go, where a
// decimal point goes, which operands are judged); the rest is the text. Every
// property that fails prints what it saw and aborts, so libFuzzer keeps the
// input.

#include "rules.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char *property, std::string_view text)
{
    if (holds)
        return;
    std::fprintf(stderr, "property failed: %s\ntext (%zu bytes):", property, text.size());
    for (const char c : text)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

bool sameDouble(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool isContinuationByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte <= 0xBF;
}

// Blanks go in front of bytes that start a character, so no UTF-8 sequence is
// split (a split Arabic-Indic digit would rightly read differently).
std::string withBlanks(std::string_view text, unsigned char control)
{
    static constexpr char kBlanks[] = {' ', '\t', '\n'};
    std::string spread;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool characterStart = i == text.size() || !isContinuationByte(text[i]);
        const unsigned pattern = (control + i * 7) % 5;
        if (characterStart && pattern < 3)
            spread.append(pattern + 1, kBlanks[pattern]);
        if (i < text.size())
            spread.push_back(text[i]);
    }
    return spread;
}

std::string withArabicIndicDigits(std::string_view text)
{
    std::string arabic;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            arabic.push_back(static_cast<char>(0xD9));
            arabic.push_back(static_cast<char>(0xA0 + (c - '0')));
        } else {
            arabic.push_back(c);
        }
    }
    return arabic;
}

void checkBlanksAndScripts(std::string_view text, unsigned char control)
{
    const double value = quiz::lenientParse(text);
    require(sameDouble(quiz::lenientParse(withBlanks(text, control)), value),
            "blanks change nothing", text);
    require(sameDouble(quiz::lenientParse(withArabicIndicDigits(text)), value),
            "Arabic-Indic digits read as Latin ones", text);
}

// An independent reading of the same text: drop the blanks, turn
// Arabic-Indic and Persian digits into Latin ones and D into e, cut at the
// first byte that cannot be part of a number, and let the C library's
// correctly rounded strtod read the rest. Nothing here calls setlocale, so
// strtod uses the "C" locale.
double referenceParse(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        if (static_cast<unsigned char>(c) == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            plain.push_back(static_cast<char>('0' + (next - 0xA0)));
            ++i;
        } else if (static_cast<unsigned char>(c) == 0xDB && next >= 0xB0 && next <= 0xB9) {
            plain.push_back(static_cast<char>('0' + (next - 0xB0)));
            ++i;
        } else if (c == 'D' || c == 'd') {
            plain.push_back('e');
        } else if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
            plain.push_back(c);
        } else {
            break;
        }
    }
    return std::strtod(plain.c_str(), nullptr);
}

void checkAgainstReference(std::string_view text)
{
    const double value = quiz::lenientParse(text);
    const double reference = referenceParse(text);
    require(value == reference, "lenient parse agrees with strtod", text);
}

// Up to 15 digits, with or without a decimal point, are exact: the integer is
// exact in a double, and one correctly rounded division by a power of ten is
// the correctly rounded decimal.
void checkShortDecimals(std::string_view text, unsigned char control)
{
    std::string digits;
    std::uint64_t integer = 0;
    for (std::size_t i = 0; i < text.size() && digits.size() < 15; ++i) {
        const int digit = static_cast<unsigned char>(text[i]) % 10;
        digits.push_back(static_cast<char>('0' + digit));
        integer = integer * 10 + static_cast<std::uint64_t>(digit);
    }
    if (digits.empty())
        return;
    require(quiz::lenientParse(digits) == static_cast<double>(integer), "short integers are exact",
            digits);

    const std::size_t fractionDigits = control % (digits.size() + 1);
    std::string withPoint = digits;
    withPoint.insert(withPoint.size() - fractionDigits, 1, '.');
    double scale = 1.0;
    for (std::size_t i = 0; i < fractionDigits; ++i)
        scale *= 10.0;
    require(quiz::lenientParse(withPoint) == static_cast<double>(integer) / scale,
            "short decimals are exact", withPoint);
}

void checkJudging(std::string_view text, unsigned char control)
{
    const double value = quiz::lenientParse(text);
    const auto rounded = quiz::roundToInt32(value);
    const std::int32_t num1 = static_cast<std::int32_t>(control) * 353;
    const std::int32_t num2 = static_cast<std::int32_t>(control % 91) + 1;
    if (!rounded) {
        for (const auto op : {quiz::Operation::Addition, quiz::Operation::Subtraction,
                              quiz::Operation::Multiplication, quiz::Operation::Division})
            require(!quiz::isRightAnswer(op, num1, num2, text), "an answer beyond 32 bits is wrong", text);
        return;
    }
    require(std::fabs(value - *rounded) <= 0.5, "rounding moves at most one half", text);
    require(quiz::isRightAnswer(quiz::Operation::Addition, *rounded, 0, text),
            "an answer equal to the sum is right", text);
    require(quiz::isRightAnswer(quiz::Operation::Division, *rounded, 1, text),
            "an answer equal to the quotient is right", text);
}

// Where the strict conversion accepts a text, the lenient parse reads the same
// value (the carriage return is a surrounding blank only for the strict one).
void checkStrictAgreesWithLenient(std::string_view text)
{
    const auto strict = quiz::strictConvert(text);
    if (!strict || text.find('\r') != std::string_view::npos)
        return;
    require(sameDouble(*strict, quiz::lenientParse(text)), "strict and lenient agree", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned char control = data[0];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    checkAgainstReference(text);
    checkBlanksAndScripts(text, control);
    checkShortDecimals(text, control);
    checkJudging(text, control);
    checkStrictAgreesWithLenient(text);
    return 0;
}
