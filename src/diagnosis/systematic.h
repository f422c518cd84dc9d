#pragma once

// A pupil's systematic mistakes: causes that come back, not one-off slips.

#include "catalogue.h"
#include "diagnosis.h"

#include <span>
#include <string>
#include <vector>

namespace diagnosis {

// One judged answer of a pupil (for a question judged twice, the first
// judgement) with its diagnosis; a right answer carries a diagnosis with
// `right` set.
struct JudgedAnswer
{
    Question question;
    std::string answer;
    Diagnosis diagnosis;
};

struct Example
{
    Question question;
    std::string answer;
};

// A pattern is systematic when it explains at least kSystematicMinimumSeen
// answers and at least a third of its chances: the answers to questions where
// it would have changed the right answer.
inline constexpr int kSystematicMinimumSeen = 3;

struct SystematicMistake
{
    Pattern pattern;
    int seen = 0;
    int chances = 0;
    // Two of the pupil's own answers, those it alone explains best first.
    std::vector<Example> examples;

    // "ينسى الحمل في الجمع: 47 + 38 = 75، 56 + 29 = 75"; each equation (and
    // a named fact) is kept left to right inside the right-to-left sentence.
    std::string arabicSentence() const;
    // "forgets the carry in addition: 47 + 38 = 75, 56 + 29 = 75".
    std::string englishSentence() const;
};

// The pupil's systematic mistakes, the most frequent share first.
std::vector<SystematicMistake> systematicMistakes(std::span<const JudgedAnswer> answers);

} // namespace diagnosis
