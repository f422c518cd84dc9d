#pragma once

// The fixed catalogue of causes a wrong answer is explained by. Each cause has
// a key that is stored with an answer and never changes, and a name in
// English and in Arabic for a teacher and a parent. Texts are UTF-8.

#include "rules.h"

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace diagnosis {

enum class Cause {
    AdditionNoCarry,
    AdditionCarryInAnswer,
    AdditionFactSlip,
    SubtractionSmallerFromLarger,
    SubtractionBorrowNotTaken,
    SubtractionBorrowNotPaidBack,
    SubtractionBorrowFromZero,
    SubtractionBorrowSkipsZero,
    SubtractionStopsBorrowAtZero,
    SubtractionFactSlip,
    MultiplicationCarryForgotten,
    MultiplicationCarryAddedFirst,
    MultiplicationFactSlip,
    MultiplicationPartialNotShifted,
    MultiplicationAddedInstead,
    DivisionRemainderGiven,
    DivisionRemainderAppended,
    DivisionQuotientOneOff,
    ReadingOrder,
    DigitMissing,
    DigitDoubled,
};

struct CauseInfo
{
    Cause cause;
    std::string_view key;
    std::string_view english;
    std::string_view arabic;
    // The operation the cause belongs to; none for the causes of every operation.
    std::optional<quiz::Operation> operation;
    // Lower is more specific: a cause that leaves the pupil no choice (the same
    // slip in every column) ranks before one that picks a column or a value.
    int specificity;
};

std::span<const CauseInfo> catalogue();
const CauseInfo &causeInfo(Cause cause);
std::optional<Cause> causeFromKey(std::string_view key);

inline constexpr std::string_view kNotRecognisedKey = "not-recognised";
inline constexpr std::string_view kNotRecognisedEnglish = "not recognised";
inline constexpr std::string_view kNotRecognisedArabic = "خطأ لم يُعرف سببه";

// A one-digit fact. Addition: a + b, the two digits of a column. Multiplication:
// a × b, a digit of the upper number times a digit of the lower. Subtraction is
// held as its related addition fact: a is the subtracted digit and b the
// difference, so 13 − 8 is a = 8, b = 5 (8 + 5 = 13).
struct Fact
{
    quiz::Operation operation = quiz::Operation::Addition;
    int a = 0;
    int b = 0;
    auto operator<=>(const Fact &) const = default;
};

// "7 + 8", "13 − 8", "7 × 8".
std::string factText(const Fact &fact);
// The same in ASCII for keys: "7+8", "13-8", "7x8".
std::string factKey(const Fact &fact);

// A cause as found in one answer: the cause, the fact it names (fact slips),
// and whether the answer was then entered in reading order, the one catalogued
// combination of two causes.
struct Pattern
{
    Cause cause = Cause::DigitMissing;
    bool inReadingOrder = false;
    std::optional<Fact> fact;
    auto operator<=>(const Pattern &) const = default;

    // "add-no-carry", "add-no-carry+reading-order", "mul-fact-slip:7x8".
    std::string key() const;
    std::string english() const;
    std::string arabic() const;
    int specificity() const;
};

// The pattern a key() names; none for a key this program does not know.
std::optional<Pattern> patternFromKey(std::string_view key);

// Marks that keep a formula left to right inside right-to-left text: without
// them an Arabic line shows "13 − 8" as "8 − 13" and "47 + 38 = 75" as
// "75 = 38 + 47".
inline constexpr std::string_view kLeftToRightIsolate = "\u2066";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// "47 + 38 = 75": a question and an answer, with the signs + − × ÷.
std::string equationText(quiz::Operation operation, std::int32_t num1, std::int32_t num2,
                         std::string_view answer);

} // namespace diagnosis
