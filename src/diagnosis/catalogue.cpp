/*
 * Holds the fixed table of causes, listed in the order of the Cause enum, and turns causes, facts
 * and patterns into keys and into English or Arabic text, and keys back into patterns. causeInfo
 * reads the table by the enum's value, and a compile-time check keeps each entry at that position.
 * Pattern::key writes "cause[+reading-order][:fact]" and patternFromKey parses the same form, so
 * the two must change together. Fact text uses the typographic signs and fact keys the ASCII ones.
 * A subtraction fact, held as its addition, is turned into the column's subtraction in both
 * directions.
 */
#include "catalogue.h"

#include <algorithm>
#include <array>

namespace diagnosis {

namespace {

using quiz::Operation;

// Specificity ranks: the same slip in every column; the answer reversed; one
// chosen fact or a quotient one off; one chosen digit; two causes together.
constexpr int kWholeProcedure = 0;
constexpr int kReversed = 1;
constexpr int kOneChoice = 2;
constexpr int kOneDigit = 3;
// The highest rank. specificity() gives it to every pattern in reading order, so such a pattern
// ranks after any single cause.
constexpr int kCombination = 4;

// Entries must follow the enum's order because causeInfo indexes by the enum's value. Keys must
// stay distinct because causeFromKey returns the first match. A cause with no operation cannot
// carry a fact in its key.
constexpr std::array kCatalogue {
    CauseInfo {Cause::AdditionNoCarry, "add-no-carry",
               "forgets the carry in addition",
               "ينسى الحمل في الجمع", Operation::Addition, kWholeProcedure},
    CauseInfo {Cause::AdditionCarryInAnswer, "add-carry-in-answer",
               "writes the carry into the answer instead of the next column",
               "يكتب الحمل في الناتج بدل أن يحمله إلى المنزلة التالية", Operation::Addition, kWholeProcedure},
    CauseInfo {Cause::AdditionFactSlip, "add-fact-slip",
               "slips on an addition fact",
               "يخطئ في حقيقة جمع", Operation::Addition, kOneChoice},
    CauseInfo {Cause::SubtractionSmallerFromLarger, "sub-smaller-from-larger",
               "subtracts the smaller digit from the larger in a column",
               "يطرح الرقم الأصغر من الأكبر في كل منزلة", Operation::Subtraction, kWholeProcedure},
    CauseInfo {Cause::SubtractionBorrowNotTaken, "sub-borrow-not-taken",
               "does not borrow: writes 0 where a borrow is needed",
               "لا يستلف ويكتب صفرًا حيث يلزم الاستلاف", Operation::Subtraction, kWholeProcedure},
    CauseInfo {Cause::SubtractionBorrowNotPaidBack, "sub-borrow-not-paid-back",
               "borrows but does not take the 1 from the next column",
               "يستلف ولا يُنقص واحدًا من المنزلة التالية", Operation::Subtraction, kWholeProcedure},
    CauseInfo {Cause::SubtractionBorrowFromZero, "sub-borrow-from-zero",
               "borrowing from a 0, makes it 9 but takes nothing from the digit beyond",
               "عند الاستلاف من الصفر يجعله 9 ولا يستلف مما بعده", Operation::Subtraction, kWholeProcedure},
    CauseInfo {Cause::SubtractionBorrowSkipsZero, "sub-borrow-skips-zero",
               "borrowing across a 0, skips the 0 and takes from the digit beyond",
               "عند الاستلاف يتخطى الصفر ويستلف مما بعده", Operation::Subtraction, kWholeProcedure},
    CauseInfo {Cause::SubtractionStopsBorrowAtZero, "sub-stops-borrow-at-zero",
               "borrowing from a 0, adds the 10 but takes nothing from anywhere",
               "عند الاستلاف من الصفر يضيف 10 ولا يُنقص شيئًا", Operation::Subtraction, kWholeProcedure},
    CauseInfo {Cause::SubtractionFactSlip, "sub-fact-slip",
               "slips on a subtraction fact",
               "يخطئ في حقيقة طرح", Operation::Subtraction, kOneChoice},
    CauseInfo {Cause::MultiplicationCarryForgotten, "mul-carry-forgotten",
               "forgets the carry in multiplication",
               "ينسى الحمل في الضرب", Operation::Multiplication, kWholeProcedure},
    CauseInfo {Cause::MultiplicationCarryAddedFirst, "mul-carry-added-first",
               "adds the carry to the digit before multiplying it",
               "يضيف الحمل إلى الرقم قبل أن يضربه", Operation::Multiplication, kWholeProcedure},
    CauseInfo {Cause::MultiplicationFactSlip, "mul-fact-slip",
               "slips on a multiplication fact",
               "يخطئ في حقيقة ضرب", Operation::Multiplication, kOneChoice},
    CauseInfo {Cause::MultiplicationPartialNotShifted, "mul-partial-not-shifted",
               "does not shift the second partial product one place left",
               "لا يزيح ناتج الضرب الجزئي الثاني منزلة إلى اليسار", Operation::Multiplication, kWholeProcedure},
    CauseInfo {Cause::MultiplicationAddedInstead, "mul-added-instead",
               "adds instead of multiplying",
               "يجمع بدل أن يضرب", Operation::Multiplication, kWholeProcedure},
    CauseInfo {Cause::DivisionRemainderGiven, "div-remainder-given",
               "gives the remainder instead of the quotient",
               "يكتب الباقي بدل ناتج القسمة", Operation::Division, kWholeProcedure},
    CauseInfo {Cause::DivisionRemainderAppended, "div-remainder-appended",
               "writes the remainder after the quotient",
               "يكتب الباقي بعد ناتج القسمة", Operation::Division, kWholeProcedure},
    CauseInfo {Cause::DivisionQuotientOneOff, "div-quotient-one-off",
               "gives a quotient one too large or too small",
               "يخطئ بواحد في ناتج القسمة", Operation::Division, kOneChoice},
    CauseInfo {Cause::ReadingOrder, "reading-order",
               "enters the answer in reading order, so its digits come out reversed (the keypad fills the units first)",
               "يُدخل الناتج معكوسًا: يبدأ بالرقم الأكبر منزلة والآحاد تُملأ أولًا", std::nullopt, kReversed},
    CauseInfo {Cause::DigitMissing, "digit-missing",
               "leaves a digit of the answer out",
               "يُسقط رقمًا من الناتج", std::nullopt, kOneDigit},
    CauseInfo {Cause::DigitDoubled, "digit-doubled",
               "writes a digit of the answer twice",
               "يكرر رقمًا في الناتج", std::nullopt, kOneDigit},
};

// Evaluated at compile time. Each entry's cause, taken as an index, must equal its position, so
// ReadingOrder (value 18) must be the nineteenth entry; otherwise the build fails.
static_assert([] {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i)
        if (static_cast<std::size_t>(kCatalogue[i].cause) != i)
            return false;
    return true;
}(), "the catalogue lists the causes in their order");

// Signs shown to people. Subtraction uses the typographic minus rather than the hyphen of the key
// signs.
std::string_view operationSign(Operation operation)
{
    switch (operation) {
    case Operation::Addition:
        return "+";
    case Operation::Subtraction:
        return "−";
    case Operation::Multiplication:
        return "×";
    case Operation::Division:
        return "÷";
    }
    // Reached only for a value outside the four named operations.
    return "?";
}

// ASCII signs for keys. patternFromKey finds the fact's sign by searching for these, so none of
// them may be a digit.
std::string_view operationKeySign(Operation operation)
{
    switch (operation) {
    case Operation::Addition:
        return "+";
    case Operation::Subtraction:
        return "-";
    case Operation::Multiplication:
        return "x";
    case Operation::Division:
        return "/";
    }
    return "?";
}

// For the subtraction fact a = 8, b = 5, first is 13 and second is 8. A blank of " " with the
// typographic sign gives "13 − 8"; an empty blank with the key sign gives "13-8".
std::string factWith(const Fact &fact, std::string_view sign, std::string_view blank)
{
    // A subtraction fact reads as the column's subtraction: 8 + 5 = 13 is 13 − 8.
    const int first = fact.operation == Operation::Subtraction ? fact.a + fact.b : fact.a;
    const int second = fact.operation == Operation::Subtraction ? fact.a : fact.b;
    std::string text = std::to_string(first);
    text += blank;
    text += sign;
    text += blank;
    text += std::to_string(second);
    return text;
}

// Appended after the cause and its fact, so the combination reads as the cause followed by the
// reversed entry.
constexpr std::string_view kReadingOrderEnglish = ", then enters it in reading order";
constexpr std::string_view kReadingOrderArabic = "، ثم يُدخل الناتج معكوسًا";

} // namespace

// A view over the static table, so it stays valid for the whole run.
std::span<const CauseInfo> catalogue()
{
    return kCatalogue;
}

const CauseInfo &causeInfo(Cause cause)
{
    // No bounds check. This relies on every Cause value being a position in the table, which the
    // compile-time check above ensures.
    return kCatalogue[static_cast<std::size_t>(cause)];
}

std::optional<Cause> causeFromKey(std::string_view key)
{
    // A linear search over the table, comparing whole keys.
    const auto found = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                    [&](const CauseInfo &info) { return info.key == key; });
    if (found == kCatalogue.end())
        return std::nullopt;
    return found->cause;
}

std::string factText(const Fact &fact)
{
    return factWith(fact, operationSign(fact.operation), " ");
}

std::string factKey(const Fact &fact)
{
    return factWith(fact, operationKeySign(fact.operation), "");
}

// For a multiplication fact slip on 7 × 8 entered in reading order, this gives
// "mul-fact-slip+reading-order:7x8". The suffix comes before the colon because patternFromKey
// splits at the first colon.
std::string Pattern::key() const
{
    std::string text(causeInfo(cause).key);
    if (inReadingOrder)
        text += "+reading-order";
    if (fact)
        text += ":" + factKey(*fact);
    return text;
}

std::optional<Pattern> patternFromKey(std::string_view key)
{
    Pattern pattern;
    std::string_view causeKey = key;
    std::string_view factPart;
    // Everything after the first colon is the fact. A key without a colon is a cause, possibly
    // with the reading-order suffix.
    if (const auto colon = key.find(':'); colon != std::string_view::npos) {
        causeKey = key.substr(0, colon);
        factPart = key.substr(colon + 1);
    }
    constexpr std::string_view readingOrder = "+reading-order";
    // The size check keeps a key that is only "+reading-order" from leaving an empty cause key.
    // The plain cause key "reading-order" has no plus sign, so it is not taken as the suffix.
    if (causeKey.size() > readingOrder.size() && causeKey.ends_with(readingOrder)) {
        pattern.inReadingOrder = true;
        causeKey.remove_suffix(readingOrder.size());
    }
    const auto cause = causeFromKey(causeKey);
    if (!cause)
        return std::nullopt;
    pattern.cause = *cause;
    // A key without a fact gives a pattern without one, even for a fact-slip cause.
    if (factPart.empty())
        return pattern;
    const auto operation = causeInfo(*cause).operation;
    // Only a cause tied to one operation can name a fact, so "digit-missing:7+8" is refused.
    if (!operation)
        return std::nullopt;
    const auto sign = factPart.find(operationKeySign(*operation));
    // The sign needs digits on both sides: "7x" and "x8" are refused, and so is a leading minus.
    if (sign == std::string_view::npos || sign == 0 || sign + 1 >= factPart.size())
        return std::nullopt;
    // Gives -1 for any non-digit. The check before each digit keeps int from overflowing: "1000"
    // passes, but "10000" stops once the value has reached 1000.
    const auto number = [](std::string_view digits) {
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9' || value > 100)
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int first = number(factPart.substr(0, sign));
    const int second = number(factPart.substr(sign + 1));
    if (first < 0 || second < 0)
        return std::nullopt;
    // A subtraction fact is keyed as its column's subtraction, 13-8 for 8 + 5.
    pattern.fact = *operation == quiz::Operation::Subtraction ? Fact {*operation, second, first - second}
                                                              : Fact {*operation, first, second};
    return pattern;
}

// For example "slips on a multiplication fact (7 × 8), then enters it in reading order".
std::string Pattern::english() const
{
    std::string text(causeInfo(cause).english);
    if (fact)
        text += " (" + factText(*fact) + ")";
    if (inReadingOrder)
        text += kReadingOrderEnglish;
    return text;
}

std::string Pattern::arabic() const
{
    std::string text(causeInfo(cause).arabic);
    if (fact) {
        text += " (";
        // The isolate marks keep the fact's digits and sign left to right inside the Arabic line.
        text += kLeftToRightIsolate;
        text += factText(*fact);
        text += kPopDirectionalIsolate;
        text += ")";
    }
    if (inReadingOrder)
        text += kReadingOrderArabic;
    return text;
}

int Pattern::specificity() const
{
    // A reading-order combination always ranks as kCombination, whatever its cause's own rank.
    return inReadingOrder ? kCombination : causeInfo(cause).specificity;
}

// For example 47, 38 and "75" give "47 + 38 = 75". The answer is copied as given, so it can be any
// text the pupil entered.
std::string equationText(quiz::Operation operation, std::int32_t num1, std::int32_t num2,
                         std::string_view answer)
{
    std::string text = std::to_string(num1);
    text += ' ';
    text += operationSign(operation);
    text += ' ';
    text += std::to_string(num2);
    text += " = ";
    text += answer;
    return text;
}

} // namespace diagnosis
