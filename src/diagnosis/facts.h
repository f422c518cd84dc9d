#pragma once

// The one-digit facts a question's columns use, and the ones a wrong answer
// got wrong.

#include "catalogue.h"
#include "diagnosis.h"

#include <vector>

namespace diagnosis {

struct FactUse
{
    Fact fact;
    // Where the fact is used: the column of the answer it writes (units = 0)
    // and, for multiplication, the partial product (0 for the units digit of
    // the lower number, 1 for its tens); 0 otherwise.
    int column = 0;
    int row = 0;
    // Addition and multiplication: a carry is added to the fact's result.
    // Subtraction: the column's upper digit paid a borrow for a column on its
    // right (a 0 that passes the borrow on becomes 9).
    bool withCarry = false;
    // The pupil's answer got this fact wrong: the leading explanation names it.
    bool wrong = false;
};

// Every column where a digit of each number meets is one use: addition a + b
// of the column's digits; subtraction the related addition fact (the
// subtracted digit and the difference, 13 − 8 as 8 + 5); multiplication each
// digit of the upper number times each digit of the lower. Division's long
// working is not on the board, so it has none. Lowest column first.
std::vector<FactUse> factUses(const Question &question);

// The same, each use marked wrong where the answer's most specific findings
// name its fact as slipped.
std::vector<FactUse> factUses(const Question &question, const Diagnosis &diagnosis);

} // namespace diagnosis
