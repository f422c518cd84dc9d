#pragma once

// Why a wrong answer is wrong. Each catalogued cause is replayed on the
// question as a pupil would work it (columns.h), and a cause is named only
// when it gives the pupil's answer exactly.

#include "catalogue.h"
#include "rules.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace diagnosis {

struct Question
{
    quiz::Operation operation = quiz::Operation::Addition;
    std::int32_t num1 = 0;
    std::int32_t num2 = 0;
};

struct Finding
{
    Pattern pattern;
    // The column a fact slip, a lost or a doubled digit sits in (units = 0).
    std::optional<int> column;
    // A multiplication fact slip's partial product (0: the lower number's units).
    int row = 0;
};

struct Diagnosis
{
    bool right = false;
    // The answer holds nothing but digits (of either set) and blanks; any other
    // character leaves the places of its digits unknown, and nothing is named.
    bool readable = true;
    // The first column, from the units (0), where the answer differs from the
    // right one: a wrong digit, a digit missing or one too many. None for a
    // right or unreadable answer.
    std::optional<int> firstWrongColumn;
    // Every catalogued cause that gives exactly this answer, the more specific
    // first. Empty: not recognised.
    std::vector<Finding> findings;

    bool recognised() const { return !findings.empty(); }
};

// `answer` is the text of the answer boxes joined as the board joins them,
// highest place first, UTF-8. A right answer (as the board judges it) gets no
// diagnosis at all.
Diagnosis diagnose(const Question &question, std::string_view answer);

// One catalogued way of getting the question wrong and the answer it gives.
struct Candidate
{
    Finding finding;
    std::int64_t answer = 0;
};

// Every catalogued cause (the reading-order combinations included) replayed on
// the question, each answer that differs from the right one; a cause may give
// several (a fact slip in each column, a digit lost from each place).
std::vector<Candidate> candidates(const Question &question);

// The catalogued patterns that would turn this question's right answer into a
// wrong one: the chances a pupil has on it to show each of them. Fact slips
// count once for each fact the question uses.
std::vector<Pattern> chances(const Question &question);

} // namespace diagnosis
