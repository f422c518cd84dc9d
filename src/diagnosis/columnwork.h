#pragma once

// Written column arithmetic done the way a pupil does it, right or with one of
// the catalogue's slips, digit by digit from the units. The diagnosis replays
// these to see which slip gives the pupil's answer; the fact uses read the
// columns from them.

#include <array>
#include <cstdint>

namespace diagnosis::columns {

// A whole number's digits, units first. Operands of the board have at most
// five digits; answers at most eighteen.
struct Digits
{
    std::array<std::int8_t, 20> digit {};
    int count = 0;

    int operator[](int place) const { return place < count ? digit[static_cast<std::size_t>(place)] : 0; }
};

Digits digitsOf(std::int64_t value);
std::int64_t powerOfTen(int exponent);
// The digits of `value` read the other way round: 750 -> 57.
std::int64_t reversed(std::int64_t value);
int digitCount(std::int64_t value);

// One column's fact replaced by the pupil's wrong value: for addition the sum
// of the column's two digits, for subtraction the difference written, for
// multiplication the product of one digit pair (in partial product `row`).
struct Slip
{
    int column = -1; // -1: no slip
    int row = 0;
    int value = 0;
};

enum class AdditionWay {
    Right,
    NoCarry,          // carries dropped, the last column's sum written whole
    NoCarryAtAll,     // carries dropped everywhere, the last column's too
    CarryInAnswer,    // every column's whole sum written down, nothing carried
};
std::int64_t add(std::int64_t num1, std::int64_t num2, AdditionWay way, Slip slip = {});

enum class SubtractionWay {
    Right,
    SmallerFromLarger, // each column's smaller digit from its larger, no borrow
    BorrowNotTaken,    // 0 written where a borrow is needed
    BorrowNotPaidBack, // 10 added, the next column left as it was
    BorrowFromZero,    // a 0 borrowed from becomes 9; the digit beyond it keeps its 1
    BorrowSkipsZero,   // the 0 is skipped and stays 0; the next digit pays
    StopsBorrowAtZero, // 10 added, but a 0 next door is left as it is and nothing pays
};
std::int64_t subtract(std::int64_t num1, std::int64_t num2, SubtractionWay way, Slip slip = {});

enum class MultiplicationWay {
    Right,
    CarryForgotten,       // carries dropped, the last product of a row written whole
    CarryForgottenAtAll,  // carries dropped everywhere, the last product's too
    CarryAddedFirst,      // the carry added to the next digit before it is multiplied
    PartialNotShifted,    // the tens digit's row added under the units' row unshifted
};
std::int64_t multiply(std::int64_t num1, std::int64_t num2, MultiplicationWay way, Slip slip = {});

} // namespace diagnosis::columns
