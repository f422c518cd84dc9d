/*
 * Lists the one-digit facts a question's written working uses, walking the digits of both numbers
 * units first. Addition and subtraction go column by column, tracing the carry or borrow to set
 * withCarry, and multiplication goes digit pair by digit pair across each partial product. The
 * second factUses starts from that list and marks wrong each use whose fact, column and row a
 * leading finding names.
 */
#include "facts.h"

#include "columnwork.h"

#include <algorithm>

namespace diagnosis {

namespace {

using columns::Digits;
using columns::digitsOf;
using quiz::Operation;

std::vector<FactUse> additionUses(const Digits &top, const Digits &bottom)
{
    std::vector<FactUse> uses;
    int carry = 0;
    // Only columns where both numbers have a digit are uses. 47 + 38 gives 7 + 8 in column 0, then
    // 4 + 3 with a carry in column 1.
    for (int column = 0; column < std::min(top.count, bottom.count); ++column) {
        uses.push_back({{Operation::Addition, top[column], bottom[column]}, column, 0, carry > 0});
        carry = (top[column] + bottom[column] + carry) / 10;
    }
    return uses;
}

// `top` is taken by copy because borrows are paid into it as the columns go; `written` keeps the
// digits as printed to tell which ones have lent.
std::vector<FactUse> subtractionUses(Digits top, const Digits &bottom)
{
    const Digits written = top;
    std::vector<FactUse> uses;
    for (int column = 0; column < std::min(top.count, bottom.count); ++column) {
        const bool lent = top[column] != written[column];
        int upper = top[column];
        if (upper < bottom[column]) {
            upper += 10;
            // The 1 comes from the next digit, across any zeros (each becomes 9).
            int payer = column + 1;
            // For 403 − 8, column 0 becomes 13 − 8, the 0 in the tens turns into 9, and the 4 pays
            // and becomes 3; the use recorded is 8 + 5.
            while (payer < top.count && top[payer] == 0)
                top.digit[static_cast<std::size_t>(payer++)] = 9;
            if (payer < top.count)
                --top.digit[static_cast<std::size_t>(payer)];
        }
        uses.push_back({{Operation::Subtraction, bottom[column], upper - bottom[column]}, column, 0, lent});
    }
    return uses;
}

std::vector<FactUse> multiplicationUses(const Digits &top, const Digits &bottom)
{
    std::vector<FactUse> uses;
    for (int row = 0; row < bottom.count; ++row) {
        int carry = 0;
        for (int digit = 0; digit < top.count; ++digit) {
            // Each pair writes into column row + digit. The stable sort then orders the uses by
            // column while keeping row order within a column.
            uses.push_back({{Operation::Multiplication, top[digit], bottom[row]}, row + digit, row, carry > 0});
            carry = (top[digit] * bottom[row] + carry) / 10;
        }
    }
    std::stable_sort(uses.begin(), uses.end(),
                     [](const FactUse &a, const FactUse &b) { return a.column < b.column; });
    return uses;
}

} // namespace

std::vector<FactUse> factUses(const Question &question)
{
    if (question.num1 < 0 || question.num2 < 0)
        return {};
    const Digits top = digitsOf(question.num1);
    const Digits bottom = digitsOf(question.num2);
    switch (question.operation) {
    case Operation::Addition:
        return additionUses(top, bottom);
    case Operation::Subtraction:
        return question.num1 >= question.num2 ? subtractionUses(top, bottom) : std::vector<FactUse> {};
    case Operation::Multiplication:
        return multiplicationUses(top, bottom);
    case Operation::Division:
        return {};
    }
    return {};
}

std::vector<FactUse> factUses(const Question &question, const Diagnosis &diagnosis)
{
    std::vector<FactUse> uses = factUses(question);
    if (diagnosis.findings.empty())
        return uses;
    // Only the leading explanations count: where carrying forgotten explains
    // the answer as well as a slipped fact, the fact was most likely known.
    const int leading = diagnosis.findings.front().pattern.specificity();
    for (const Finding &finding : diagnosis.findings) {
        if (finding.pattern.specificity() != leading || !finding.pattern.fact)
            continue;
        // finding.column is optional, so a finding with no column matches no use.
        for (FactUse &use : uses)
            if (use.fact == *finding.pattern.fact && finding.column == use.column
                && finding.row == use.row)
                use.wrong = true;
    }
    return uses;
}

} // namespace diagnosis
