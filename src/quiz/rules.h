#pragma once

// The rules of the quiz that need no window: reading numbers the way the board
// does, drawing operands, judging an answer, placing the answer bar and writing
// the countdown clock. Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace quiz {

// The four operations, named by the items of the operation list.
enum class Operation { Addition, Subtraction, Multiplication, Division };

inline constexpr std::string_view kAdditionName = "الجمع";
inline constexpr std::string_view kSubtractionName = "الطرح";
inline constexpr std::string_view kMultiplicationName = "الضرب";
inline constexpr std::string_view kDivisionName = "القسمة";

// Exact, whole-text comparison with the four names; anything else is no operation.
std::optional<Operation> operationFromName(std::string_view text);

// The two sets of digits the board can write numbers in: 0..9, or the
// Arabic-Indic U+0660..U+0669 that most of the Mashriq's schools teach.
enum class DigitSet { Western, ArabicIndic };

// The decimal text of `value` in `set`: no leading zeros, blanks or
// separators; a negative value has "-" first.
std::string digitText(std::int64_t value, DigitSet set);

// `text` with every 0..9 written in `set`; anything else kept as it is.
std::string inDigitSet(std::string_view text, DigitSet set);

// `text` with every digit of either set, or a Persian one, written 0..9.
std::string westernDigits(std::string_view text);

// The lenient parse used for texts a pupil builds. Blanks (space, tab, line
// feed) anywhere are skipped; then an optional sign, digits with an optional
// decimal point and an optional exponent (E or D in either case, optional sign,
// digits). Reading stops at the first character that cannot continue the
// number; no number at all gives 0. Arabic-Indic digits (U+0660..U+0669) and
// Persian ones (U+06F0..U+06F9) read as the digits they stand for. Too large
// a value gives +/- infinity.
double lenientParse(std::string_view text);

// The strict conversion for texts that should always hold a number (the
// question count, the minutes): the whole text apart from surrounding blanks
// must be a number (sign, digits, decimal point, exponent); otherwise nothing.
// Digits of either set, and Persian ones, read as in the lenient parse. A
// value beyond the range of a double is no number either.
std::optional<double> strictConvert(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour. Nothing when the
// value is not finite or the result lies outside the 32-bit signed range.
std::optional<std::int32_t> roundToInt32(double value);

// Digit-count text "1".."5", in either set -> range multiplier 9, 90, 900, 9000, 90000.
std::optional<std::int32_t> rangeMultiplier(std::string_view digitCountText);

// One draw: floor(u * multiplier + 1) for u in [0, 1); always 1..multiplier.
std::int32_t drawOperand(double u, std::int32_t multiplier);

// The source of uniform values in [0, 1). reseed() is called before each
// question's draws.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void reseed() = 0;
    virtual double next() = 0;
};

// Uniform values from a Mersenne twister, reseeded from a high-resolution clock
// so that questions asked within the same second still differ.
class ClockRandomSource final : public RandomSource
{
public:
    ClockRandomSource();
    void reseed() override;
    double next() override;

private:
    std::mt19937_64 m_engine;
};

struct Operands
{
    std::int32_t num1 = 0;
    std::int32_t num2 = 0;
};

// Draws the two operands of a question. `signVisible` is the visibility of the
// sign label between the two digit-count lists, true exactly while
// multiplication or division is chosen. The digit counts may be written in
// either set. The larger value always ends in num1.
Operands makeOperands(std::string_view firstDigitCount, std::string_view secondDigitCount,
                      bool signVisible, RandomSource &random);

// The right answer to a question: for division the whole-number quotient, the
// remainder dropped (0 for a divisor of 0, which no question has).
std::int64_t rightAnswer(Operation op, std::int32_t num1, std::int32_t num2);

// What judging an answer finds, for the board, the record and the results
// alike: whether it is right, and the number the judge read from it, none
// when the boxes hold no digit of either set.
struct Judgement
{
    bool right = false;
    std::optional<double> value;
};

// Judges the joined text of the answer boxes (r7 first, r1 last) by the
// lenient parse. An answer whose rounded value is not a 32-bit integer is
// wrong. Division accepts the whole-number quotient, the remainder dropped.
Judgement judgeAnswer(Operation op, std::int32_t num1, std::int32_t num2, std::string_view answer);
bool isRightAnswer(Operation op, std::int32_t num1, std::int32_t num2, std::string_view answer);

// Left end (X1, twips) of the bar under the operands: as many answer columns as
// the sum has digits for addition, as num1 has for subtraction. Nothing for
// multiplication and division, which have no bar.
std::optional<int> answerBarLeft(Operation op, std::int32_t num1, std::int32_t num2);
inline constexpr int kAnswerBarRight = 5205;
inline constexpr int kColumnWidth = 600;

// The character that goes into box i (0 = units) of an operand row for
// `value`, in `set`, or "" when the box stays empty. Values with more than
// five digits are not laid out at all.
std::string operandDigit(std::int32_t value, int boxIndex, DigitSet set = DigitSet::Western);

// The countdown clock for `ttt` milliseconds left: minutes and seconds, each
// with at least two digits, in `set`. The seconds are what is left beyond the
// minutes the clock shows, read back from their text (either set); when that
// text is no number, beyond the whole minutes in `ttt`.
struct ClockText
{
    std::string minutes;
    std::string seconds;
};
std::string clockMinutes(std::int32_t ttt, DigitSet set = DigitSet::Western);
std::string clockSeconds(std::int32_t ttt, std::string_view minutesShown, DigitSet set = DigitSet::Western);
ClockText clockText(std::int32_t ttt, DigitSet set = DigitSet::Western);

// The question number and the score are 16-bit counters; they stop at 32767.
std::int16_t countUp(std::int16_t counter);

} // namespace quiz
