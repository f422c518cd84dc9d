/*
 * Works sums column by column the way a pupil does, either correctly or in one of the catalogued
 * wrong ways, and returns the number that way would produce. Numbers are split into Digits with
 * the units first. add, subtract and multiply walk the columns from the units up and rebuild the
 * value place by place. A Slip puts a chosen value in place of one column's fact result, given by
 * its column and row. The digit arithmetic is written for non-negative numbers.
 */
#include "columnwork.h"

#include <algorithm>

namespace diagnosis::columns {

// 407 gives 7, 0, 4 with count 3. Zero gives one digit 0 because the loop runs at least once.
// Digits beyond the array's capacity are dropped.
Digits digitsOf(std::int64_t value)
{
    Digits digits;
    do {
        digits.digit[static_cast<std::size_t>(digits.count++)] = static_cast<std::int8_t>(value % 10);
        value /= 10;
    } while (value > 0 && digits.count < static_cast<int>(digits.digit.size()));
    return digits;
}

// An exponent of zero or less gives 1.
std::int64_t powerOfTen(int exponent)
{
    std::int64_t power = 1;
    while (exponent-- > 0)
        power *= 10;
    return power;
}

// 123 gives 321, but trailing zeros are lost: 120 gives 21.
std::int64_t reversed(std::int64_t value)
{
    std::int64_t result = 0;
    do {
        result = result * 10 + value % 10;
        value /= 10;
    } while (value > 0);
    return result;
}

// Zero counts as one digit.
int digitCount(std::int64_t value)
{
    return digitsOf(value).count;
}

namespace {

// Returns the slip's value when it names this column and row, and the computed value otherwise.
int slipOr(const Slip &slip, int column, int row, int value)
{
    return slip.column == column && slip.row == row ? slip.value : value;
}

} // namespace

// For 58 + 67, Right gives 125. NoCarry gives 115 (the last column's 11 written whole),
// NoCarryAtAll gives 15 and CarryInAnswer gives 1115.
std::int64_t add(std::int64_t num1, std::int64_t num2, AdditionWay way, Slip slip)
{
    const Digits top = digitsOf(num1);
    const Digits bottom = digitsOf(num2);
    const int columnCount = std::max(top.count, bottom.count);
    std::int64_t result = 0;
    std::int64_t place = 1;
    int carry = 0;
    for (int column = 0; column < columnCount; ++column) {
        // A slip replaces the column's digit sum before any carry is added.
        const int fact = slipOr(slip, column, 0, top[column] + bottom[column]);
        const bool last = column == columnCount - 1;
        switch (way) {
        case AdditionWay::Right: {
            const int sum = fact + carry;
            result += (sum % 10) * place;
            carry = sum / 10;
            place *= 10;
            break;
        }
        case AdditionWay::NoCarry:
        case AdditionWay::NoCarryAtAll:
            result += (last && way == AdditionWay::NoCarry ? fact : fact % 10) * place;
            place *= 10;
            break;
        case AdditionWay::CarryInAnswer:
            result += fact * place;
            // A two-digit sum is written whole and takes two places.
            place *= fact >= 10 ? 100 : 10;
            break;
        }
    }
    // The carry can be non-zero only for Right, where it becomes the leading digit.
    return result + carry * place;
}

namespace {

// Takes the 1 a borrowing column needs from the digits to its left, the way
// the pupil does.
void payBorrow(Digits &top, int column, SubtractionWay way)
{
    const int next = column + 1;
    // A borrow in the top number's leftmost column has nowhere to take from, so nothing changes.
    if (next >= top.count)
        return;
    auto at = [&](int place) -> std::int8_t & { return top.digit[static_cast<std::size_t>(place)]; };
    switch (way) {
    case SubtractionWay::Right: {
        // For 302 − 7, the tens 0 becomes 9 and the hundreds 3 becomes 2, giving 295.
        int payer = next;
        while (payer < top.count && at(payer) == 0)
            at(payer++) = 9;
        if (payer < top.count)
            --at(payer);
        break;
    }
    case SubtractionWay::BorrowFromZero:
        // For 302 − 7, the tens 0 becomes 9 but the hundreds stay 3, giving 395.
        at(next) = at(next) == 0 ? 9 : at(next) - 1;
        break;
    // For 302 − 7, the zero is passed over and the hundreds become 2, giving 205.
    case SubtractionWay::BorrowSkipsZero: {
        int payer = next;
        while (payer < top.count && at(payer) == 0)
            ++payer;
        if (payer < top.count)
            --at(payer);
        break;
    }
    // For 302 − 7, the zero stays and nothing is taken, giving 305.
    case SubtractionWay::StopsBorrowAtZero:
        if (at(next) != 0)
            --at(next);
        break;
    case SubtractionWay::BorrowNotPaidBack:
    case SubtractionWay::SmallerFromLarger:
    case SubtractionWay::BorrowNotTaken:
        break;
    }
}

} // namespace

std::int64_t subtract(std::int64_t num1, std::int64_t num2, SubtractionWay way, Slip slip)
{
    Digits top = digitsOf(num1);
    const Digits bottom = digitsOf(num2);
    const int columnCount = std::max(top.count, bottom.count);
    std::int64_t result = 0;
    std::int64_t place = 1;
    // payBorrow changes top as the loop goes, so each column sees the digits left after the
    // borrows to its right.
    for (int column = 0; column < columnCount; ++column, place *= 10) {
        const int upper = top[column];
        const int lower = bottom[column];
        int difference = upper - lower;
        // For 52 − 38, SmallerFromLarger gives 26, BorrowNotTaken gives 20 and Right gives 14.
        if (upper < lower) {
            if (way == SubtractionWay::SmallerFromLarger) {
                difference = lower - upper;
            } else if (way == SubtractionWay::BorrowNotTaken) {
                difference = 0;
            } else {
                difference = upper + 10 - lower;
                payBorrow(top, column, way);
            }
        }
        result += slipOr(slip, column, 0, difference) * place;
    }
    return result;
}

namespace {

std::int64_t partialProduct(const Digits &top, int multiplier, int row, MultiplicationWay way, const Slip &slip)
{
    std::int64_t result = 0;
    std::int64_t place = 1;
    int carry = 0;
    for (int digit = 0; digit < top.count; ++digit, place *= 10) {
        const bool last = digit == top.count - 1;
        // For 47 × 3, the carry 2 is added to the 4 before multiplying, giving 18 in the last
        // column and 181 in all, where the correct answer is 141.
        if (way == MultiplicationWay::CarryAddedFirst) {
            const int product = (top[digit] + carry) * multiplier;
            result += (last ? product : product % 10) * place;
            carry = last ? 0 : product / 10;
            continue;
        }
        // The slip's column is the answer's column where this product lands, row + digit, and its
        // row is the partial product's row.
        const int product = slipOr(slip, row + digit, row, top[digit] * multiplier);
        if (way == MultiplicationWay::CarryForgotten || way == MultiplicationWay::CarryForgottenAtAll) {
            // For 47 × 3, CarryForgotten gives 121 (the last product 12 written whole) and
            // CarryForgottenAtAll gives 21.
            result += (last && way == MultiplicationWay::CarryForgotten ? product : product % 10) * place;
            continue;
        }
        const int sum = product + carry;
        result += (sum % 10) * place;
        carry = sum / 10;
    }
    return result + carry * place;
}

} // namespace

std::int64_t multiply(std::int64_t num1, std::int64_t num2, MultiplicationWay way, Slip slip)
{
    const Digits top = digitsOf(num1);
    const Digits bottom = digitsOf(num2);
    std::int64_t result = 0;
    for (int row = 0; row < bottom.count; ++row) {
        const std::int64_t partial = partialProduct(top, bottom[row], row, way, slip);
        // For 12 × 34, the partials are 48 and 36: shifted they give 408, unshifted 84.
        result += way == MultiplicationWay::PartialNotShifted ? partial : partial * powerOfTen(row);
    }
    return result;
}

} // namespace diagnosis::columns
