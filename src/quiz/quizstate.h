#pragma once

#include <cstdint>
#include <optional>

// Everything one test keeps. The operands and the pending key have no value
// until they are first set.
struct QuizState
{
    std::optional<std::int32_t> num1;
    std::optional<std::int32_t> num2;
    std::optional<std::int16_t> knum;
    std::int16_t ok = 0; // 0 while the answer is open, -1 once it has been judged
    std::int16_t theno = 0;
    std::int16_t score = 0;
    std::int32_t ttt = 0;
};
