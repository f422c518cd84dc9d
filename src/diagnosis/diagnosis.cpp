/*
 * Names the catalogued causes that give a pupil's wrong answer exactly. diagnose reads the typed
 * text into digits and a value, then lets forEachCandidate replay each cause on the question
 * through the column working and the digit edits, keeping a cause only when its replay equals the
 * typed value and differs from the right answer. candidates and chances run the same replay
 * without a typed answer: candidates lists each wrong answer with the cause that makes it, and
 * chances lists the patterns a question lets a pupil show, with fact slips counted from the
 * question's fact uses instead of replayed.
 */
#include "diagnosis.h"

#include "columnwork.h"
#include "facts.h"

#include <algorithm>

namespace diagnosis {

namespace {

using columns::Digits;
using columns::digitsOf;
using columns::powerOfTen;
using columns::reversed;
using quiz::Operation;

// Marks a value left unknown; an answer read from digits is never negative, so -1 cannot clash
// with one.
constexpr std::int64_t kNoValue = -1;
// More digits than any answer of seven boxes; beyond it a value could overflow.
constexpr int kLongestAnswer = 18;

// The answer as the pupil typed it: its digits, units first, leading zeros kept.
struct TypedAnswer
{
    bool readable = true;
    Digits digits; // count 0: no digit at all
    std::int64_t value = kNoValue;
};

// Collects digits highest place first, since that is the typed order, then turns them round into
// units-first Digits while building the value. Blanks are skipped, and any other character makes
// the answer unreadable at once.
TypedAnswer readAnswer(std::string_view text)
{
    TypedAnswer answer;
    std::int8_t highestFirst[kLongestAnswer];
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c == 0xD9 && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if (trail >= 0xA0 && trail <= 0xA9) {
                digit = trail - 0xA0;
                ++i;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            continue;
        }
        if (digit < 0) {
            answer.readable = false;
            return answer;
        }
        // A nineteenth digit leaves readable true but the count at 0 and the value at kNoValue,
        // which diagnose takes as nothing to match.
        if (count == kLongestAnswer)
            return answer; // longer than any catalogued answer; its value stays unknown
        highestFirst[count++] = static_cast<std::int8_t>(digit);
    }
    answer.value = 0;
    for (int i = 0; i < count; ++i) {
        answer.digits.digit[static_cast<std::size_t>(i)] = highestFirst[count - 1 - i];
        // The value is built from the highest place down: typed "075" gives digits 5, 7, 0 and
        // value 75, so a leading zero changes the digit count but not the value.
        answer.value = answer.value * 10 + highestFirst[i];
    }
    answer.digits.count = count;
    return answer;
}

// A typed leading zero beyond the right answer's length is no mistake; an empty
// place where the right answer has a digit is.
int firstWrongColumn(const Digits &typed, const Digits &right)
{
    // Walks units first over the longer of the two. Typed 57 for 75 stops at column 0; typed 75
    // for 175 stops at column 2, where the right answer has a digit and the typed one has none.
    const int columnCount = std::max(typed.count, right.count);
    for (int column = 0; column < columnCount; ++column) {
        const bool typedHere = column < typed.count;
        const bool rightHere = column < right.count;
        if (typedHere && rightHere && typed[column] == right[column])
            continue;
        if (typedHere && !rightHere && typed[column] == 0)
            continue;
        return column;
    }
    // With no difference found, the column just past both numbers is returned.
    return columnCount;
}

// Reads the digits highest place first, skipping `place`: 475 without place 1 gives 45.
std::int64_t valueWithout(const Digits &digits, int place)
{
    std::int64_t value = 0;
    for (int column = digits.count - 1; column >= 0; --column)
        if (column != place)
            value = value * 10 + digits[column];
    return value;
}

// Writes the digit at `place` twice: 475 doubling place 1 gives 4775.
std::int64_t valueDoubling(const Digits &digits, int place)
{
    std::int64_t value = 0;
    for (int column = digits.count - 1; column >= 0; --column) {
        value = value * 10 + digits[column];
        if (column == place)
            value = value * 10 + digits[column];
    }
    return value;
}

Pattern patternOf(Cause cause)
{
    Pattern pattern;
    pattern.cause = cause;
    return pattern;
}

// The pupil's wrong values for one fact use: one or two off for addition and
// subtraction; a neighbour in the times table or one off for multiplication.
template<typename Emit>
void slippedValues(const FactUse &use, Emit &&emit)
{
    const int a = use.fact.a;
    const int b = use.fact.b;
    switch (use.fact.operation) {
    // Addition slips change the column's sum, and only sums that stay non-negative are kept.
    case Operation::Addition:
        for (const int off : {-1, 1, -2, 2})
            if (a + b + off >= 0)
                emit(a + b + off);
        break;
    case Operation::Subtraction:
        // The subtraction fact's second digit is the difference written, so its slips stay within
        // one digit, 0 to 9.
        for (const int off : {-1, 1, -2, 2})
            if (b + off >= 0 && b + off <= 9)
                emit(b + off);
        break;
    case Operation::Multiplication: {
        const int product = a * b;
        int seen[6];
        int count = 0;
        // For 3 × 4 the slips are 8, 16, 9, 15, 11 and 13. A square such as 3 × 3 repeats 6 and
        // 12, and `seen` lets each come out once; values below zero or equal to the product are
        // dropped.
        for (const int value : {product - b, product + b, product - a, product + a, product - 1, product + 1}) {
            if (value < 0 || value == product || std::find(seen, seen + count, value) != seen + count)
                continue;
            seen[count++] = value;
            emit(value);
        }
        break;
    }
    case Operation::Division:
        break;
    }
}

bool isWholeProcedure(const Pattern &pattern)
{
    // A cause with no fact and not in reading order is a whole procedure; only these get the
    // reading-order twin.
    return !pattern.inReadingOrder && pattern.specificity() == 0;
}

// Hands every catalogued cause's answer for the question to `emit(pattern,
// column, row, value)`; the right answer itself may come out too, and a cause
// may come out more than once. A whole-procedure cause's answer also comes out
// entered in reading order, the one catalogued combination.
enum class Slips { Replayed, Skipped };

template<typename Emit>
void forEachCandidate(const Question &question, std::int64_t right, Emit &&emit, Slips slipsWanted = Slips::Replayed)
{
    const std::int64_t num1 = question.num1;
    const std::int64_t num2 = question.num2;
    // Emits the cause's answer, then its digits reversed (750 gives 57) under the same cause
    // marked in reading order. The twin is left out when the value is already right, when
    // reversing leaves it unchanged, or when the reversed digits are the right answer.
    auto whole = [&](Cause cause, std::int64_t value) {
        const Pattern pattern = patternOf(cause);
        emit(pattern, -1, 0, value);
        const std::int64_t turned = reversed(value);
        if (isWholeProcedure(pattern) && value != right && turned != value && turned != right)
            emit(Pattern {cause, true, std::nullopt}, -1, 0, turned);
    };
    // Replays the operation's right working once for each slipped value of each fact use, so the
    // slip lands in that use's column and row; one emission comes out per slipped value.
    auto slips = [&](Cause cause, auto replay) {
        if (slipsWanted == Slips::Skipped)
            return;
        for (const FactUse &use : factUses(question))
            slippedValues(use, [&](int value) {
                emit(Pattern {cause, false, use.fact}, use.column, use.row,
                     replay(columns::Slip {use.column, use.row, value}));
            });
    };

    switch (question.operation) {
    case Operation::Addition: {
        using columns::AdditionWay;
        // Both carry-dropping ways come out under one cause, so either written form of the last
        // column matches it.
        whole(Cause::AdditionNoCarry, columns::add(num1, num2, AdditionWay::NoCarry));
        whole(Cause::AdditionNoCarry, columns::add(num1, num2, AdditionWay::NoCarryAtAll));
        whole(Cause::AdditionCarryInAnswer, columns::add(num1, num2, AdditionWay::CarryInAnswer));
        slips(Cause::AdditionFactSlip, [&](columns::Slip slip) { return columns::add(num1, num2, AdditionWay::Right, slip); });
        break;
    }
    case Operation::Subtraction: {
        using columns::SubtractionWay;
        whole(Cause::SubtractionSmallerFromLarger, columns::subtract(num1, num2, SubtractionWay::SmallerFromLarger));
        whole(Cause::SubtractionBorrowNotTaken, columns::subtract(num1, num2, SubtractionWay::BorrowNotTaken));
        whole(Cause::SubtractionBorrowNotPaidBack, columns::subtract(num1, num2, SubtractionWay::BorrowNotPaidBack));
        whole(Cause::SubtractionBorrowFromZero, columns::subtract(num1, num2, SubtractionWay::BorrowFromZero));
        whole(Cause::SubtractionBorrowSkipsZero, columns::subtract(num1, num2, SubtractionWay::BorrowSkipsZero));
        whole(Cause::SubtractionStopsBorrowAtZero, columns::subtract(num1, num2, SubtractionWay::StopsBorrowAtZero));
        slips(Cause::SubtractionFactSlip, [&](columns::Slip slip) { return columns::subtract(num1, num2, SubtractionWay::Right, slip); });
        break;
    }
    case Operation::Multiplication: {
        using columns::MultiplicationWay;
        whole(Cause::MultiplicationCarryForgotten, columns::multiply(num1, num2, MultiplicationWay::CarryForgotten));
        whole(Cause::MultiplicationCarryForgotten, columns::multiply(num1, num2, MultiplicationWay::CarryForgottenAtAll));
        whole(Cause::MultiplicationCarryAddedFirst, columns::multiply(num1, num2, MultiplicationWay::CarryAddedFirst));
        whole(Cause::MultiplicationPartialNotShifted, columns::multiply(num1, num2, MultiplicationWay::PartialNotShifted));
        // Addition in place of multiplication needs no column working: the plain sum is the
        // candidate.
        whole(Cause::MultiplicationAddedInstead, num1 + num2);
        slips(Cause::MultiplicationFactSlip, [&](columns::Slip slip) { return columns::multiply(num1, num2, MultiplicationWay::Right, slip); });
        break;
    }
    case Operation::Division: {
        // isWorkable has already ruled out a zero divisor. For 17 ÷ 5 the right answer is 3 and
        // the remainder 2, so the candidates are 2, the appended 32, and the one-off quotients 4
        // and 2.
        const std::int64_t remainder = num1 % num2;
        whole(Cause::DivisionRemainderGiven, remainder);
        if (remainder > 0)
            whole(Cause::DivisionRemainderAppended, right * powerOfTen(columns::digitCount(remainder)) + remainder);
        // Quotient one off is emitted directly rather than through whole, so it gets no
        // reading-order twin. The lower value is skipped for a quotient of 0 to keep it
        // non-negative.
        emit(patternOf(Cause::DivisionQuotientOneOff), -1, 0, right + 1);
        if (right > 0)
            emit(patternOf(Cause::DivisionQuotientOneOff), -1, 0, right - 1);
        break;
    }
    }

    // These causes follow every operation. A lost digit is tried only when the right answer has
    // two digits or more; a doubled digit is tried in every place.
    whole(Cause::ReadingOrder, reversed(right));
    const Digits digits = digitsOf(right);
    if (digits.count > 1)
        for (int place = 0; place < digits.count; ++place)
            emit(patternOf(Cause::DigitMissing), place, 0, valueWithout(digits, place));
    for (int place = 0; place < digits.count; ++place)
        emit(patternOf(Cause::DigitDoubled), place, 0, valueDoubling(digits, place));
}

// Questions the board never asks (a negative number, a subtraction below zero,
// a division by zero) have no catalogued working.
bool isWorkable(const Question &question)
{
    if (question.num1 < 0 || question.num2 < 0)
        return false;
    if (question.operation == Operation::Subtraction && question.num1 < question.num2)
        return false;
    if (question.operation == Operation::Division && question.num2 == 0)
        return false;
    return true;
}

void addFinding(std::vector<Finding> &findings, const Pattern &pattern, int column, int row)
{
    // Only the first emission of a pattern is kept, so its column and row are those of the first
    // matching replay; later matches of the same cause in other columns are dropped.
    const bool known = std::any_of(findings.begin(), findings.end(),
                                   [&](const Finding &finding) { return finding.pattern == pattern; });
    if (known)
        return;
    // A column of -1 marks a whole-answer cause and leaves the optional empty.
    Finding finding {pattern, std::nullopt, row};
    if (column >= 0)
        finding.column = column;
    findings.push_back(finding);
}

} // namespace

Diagnosis diagnose(const Question &question, std::string_view answer)
{
    Diagnosis diagnosis;
    // The board's own judgement comes first, so an answer it takes as right gets no reading and no
    // findings.
    if (quiz::isRightAnswer(question.operation, question.num1, question.num2, answer)) {
        diagnosis.right = true;
        return diagnosis;
    }
    const TypedAnswer typed = readAnswer(answer);
    if (!typed.readable) {
        diagnosis.readable = false;
        return diagnosis;
    }
    // An unworkable question keeps readable true, with no firstWrongColumn and no findings.
    if (!isWorkable(question))
        return diagnosis;

    const std::int64_t right = quiz::rightAnswer(question.operation, question.num1, question.num2);
    // firstWrongColumn is set before the value check, so an over-long answer still gets a column
    // even though no cause is tried.
    diagnosis.firstWrongColumn = firstWrongColumn(typed.digits, digitsOf(right));
    if (typed.value == kNoValue || typed.digits.count == 0)
        return diagnosis;

    std::vector<Finding> &findings = diagnosis.findings;
    forEachCandidate(question, right, [&](const Pattern &pattern, int column, int row, std::int64_t value) {
        // A cause that happens to give the right answer on this question, such as a dropped carry
        // where nothing carries, cannot be named.
        if (value == right)
            return;
        if (value == typed.value)
            addFinding(findings, pattern, column, row);
    });
    // stable_sort puts lower specificity first and keeps the emission order among ties; facts.cpp
    // and tallyOf read the leading findings from the front.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        return a.pattern.specificity() < b.pattern.specificity();
    });
    return diagnosis;
}

std::vector<Candidate> candidates(const Question &question)
{
    std::vector<Candidate> found;
    if (!isWorkable(question))
        return found;
    const std::int64_t right = quiz::rightAnswer(question.operation, question.num1, question.num2);
    forEachCandidate(question, right, [&](const Pattern &pattern, int column, int row, std::int64_t value) {
        if (value == right)
            return;
        // Unlike in diagnose, nothing is merged: a cause appears once for each place or slip that
        // gives a wrong answer, repeated values included.
        Finding finding {pattern, std::nullopt, row};
        if (column >= 0)
            finding.column = column;
        found.push_back({finding, value});
    });
    return found;
}

std::vector<Pattern> chances(const Question &question)
{
    std::vector<Pattern> patterns;
    if (!isWorkable(question))
        return patterns;
    const std::int64_t right = quiz::rightAnswer(question.operation, question.num1, question.num2);
    auto note = [&](const Pattern &pattern) {
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(pattern);
    };
    // Slips are skipped here; the loop below notes each fact use's slip pattern instead of
    // replaying every slipped value.
    forEachCandidate(question, right, [&](const Pattern &pattern, int, int, std::int64_t value) {
        if (value == right)
            return;
        note(pattern);
    }, Slips::Skipped);
    // Every fact use can slip, and every slip changes the answer (by one or
    // two, or a table neighbour, in its place): each fact used is a chance.
    const Cause slip = question.operation == Operation::Addition      ? Cause::AdditionFactSlip
                       : question.operation == Operation::Subtraction ? Cause::SubtractionFactSlip
                                                                      : Cause::MultiplicationFactSlip;
    // note drops repeats, so a fact used in two columns counts as one chance.
    for (const FactUse &use : factUses(question))
        note(Pattern {slip, false, use.fact});
    return patterns;
}

} // namespace diagnosis
