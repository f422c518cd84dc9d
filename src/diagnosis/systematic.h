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

// Whether a pattern seen in `seen` answers out of `chances` is systematic.
inline bool isSystematic(int seen, int chances)
{
    return seen >= kSystematicMinimumSeen && 3 * seen >= chances;
}

// What one answer adds to its pupil's tallies: a chance for each pattern
// that would have changed its right answer, and each pattern that explains
// it, marked `best` where it explains the answer alone or most specifically.
struct AnswerTally
{
    struct Seen
    {
        Pattern pattern;
        bool best = false;
    };
    std::vector<Pattern> chances;
    std::vector<Seen> seen;
};
AnswerTally tallyOf(const JudgedAnswer &answer);

// A pattern's tally over many answers, as kept in the record: its examples
// are the first answers it was seen in (in the order answered), those it
// explains best apart from the others, two of each at most.
struct PatternTally
{
    Pattern pattern;
    int seen = 0;
    int chances = 0;
    std::vector<Example> best;
    std::vector<Example> other;
};

// Every pattern as a small number below kPatternCodes, for tables indexed by pattern.
int patternCode(const Pattern &pattern);
inline constexpr int kPatternCodes = (static_cast<int>(Cause::DigitDoubled) + 1) * 2 * (1 + 10 * 10);

// The pupil's systematic mistakes, the most frequent share first.
std::vector<SystematicMistake> systematicMistakes(std::span<const JudgedAnswer> answers);
// The same from tallies already summed, one a pattern.
std::vector<SystematicMistake> systematicMistakes(std::span<const PatternTally> tallies);

} // namespace diagnosis
