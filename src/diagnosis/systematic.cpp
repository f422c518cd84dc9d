/*
 * Turns a pupil's judged answers into systematic mistakes. tallyOf reads one answer's chances and
 * findings, and systematicMistakes adds them into one PatternTally per pattern, found through
 * patternCode. It keeps the tallies isSystematic accepts and orders them by their share of
 * chances. Each kept mistake carries up to two example answers, best ones first, which the
 * sentence methods print as equations.
 */
#include "systematic.h"

#include <algorithm>
#include <array>

namespace diagnosis {

namespace {

// Drops blanks and rewrites each second-set digit (0xD9 with a trail from 0xA0 to 0xA9) as its
// ASCII digit, so equations show one digit set; any other byte is copied as it is.
std::string digitsAsRead(std::string_view answer)
{
    std::string text;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const auto c = static_cast<unsigned char>(answer[i]);
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        if (c == 0xD9 && i + 1 < answer.size()) {
            const auto trail = static_cast<unsigned char>(answer[i + 1]);
            if (trail >= 0xA0 && trail <= 0xA9) {
                text += static_cast<char>('0' + trail - 0xA0);
                ++i;
                continue;
            }
        }
        text += static_cast<char>(c);
    }
    return text;
}

std::string equation(const Example &example)
{
    return equationText(example.question.operation, example.question.num1, example.question.num2,
                        digitsAsRead(example.answer));
}

// Joins "name: " with each example's equation, each one wrapped in `before` and `after`, with
// `separator` between them.
std::string sentence(std::string name, const std::vector<Example> &examples, std::string_view separator,
                     std::string_view before, std::string_view after)
{
    name += ": ";
    for (std::size_t i = 0; i < examples.size(); ++i) {
        if (i > 0)
            name += separator;
        name += before;
        name += equation(examples[i]);
        name += after;
    }
    return name;
}

class Tallies
{
public:
    // A slot of -1 means the pattern has no tally yet. m_slot maps each code to an index in
    // m_tallies, so tallies stay in the order their patterns were first met.
    Tallies() { m_slot.fill(-1); }

    PatternTally &of(const Pattern &pattern)
    {
        int &slot = m_slot[static_cast<std::size_t>(patternCode(pattern))];
        if (slot < 0) {
            slot = static_cast<int>(m_tallies.size());
            PatternTally tally;
            tally.pattern = pattern;
            m_tallies.push_back(std::move(tally));
        }
        return m_tallies[static_cast<std::size_t>(slot)];
    }

    const std::vector<PatternTally> &all() const { return m_tallies; }

private:
    std::array<int, kPatternCodes> m_slot;
    std::vector<PatternTally> m_tallies;
};

} // namespace

std::string SystematicMistake::arabicSentence() const
{
    // Each equation goes between the isolate marks so it keeps its left-to-right order inside the
    // Arabic sentence.
    return sentence(pattern.arabic(), examples, "، ", kLeftToRightIsolate, kPopDirectionalIsolate);
}

std::string SystematicMistake::englishSentence() const
{
    return sentence(pattern.english(), examples, ", ", "", "");
}

// Patterns as small numbers, so that a pupil's tallies sit in one table: the
// cause, whether entered in reading order, and the fact's two digits (the
// cause already tells the operation).
int patternCode(const Pattern &pattern)
{
    // For cause 3, not in reading order, with fact 4 and 7: (3 × 2 + 0) × 101 + 1 + 47 = 654. A
    // fact part of 0 means no fact.
    constexpr int kFactCodes = 1 + 10 * 10;
    const int fact = pattern.fact ? 1 + pattern.fact->a * 10 + pattern.fact->b : 0;
    return (static_cast<int>(pattern.cause) * 2 + (pattern.inReadingOrder ? 1 : 0)) * kFactCodes + fact;
}

AnswerTally tallyOf(const JudgedAnswer &answer)
{
    AnswerTally tally;
    tally.chances = chances(answer.question);
    const auto &findings = answer.diagnosis.findings;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        // The first finding is best only when the next one has a greater specificity; a tie at the
        // front leaves every finding without best.
        const bool alone = i == 0 && (findings.size() == 1
                                      || findings[1].pattern.specificity() > findings[0].pattern.specificity());
        tally.seen.push_back({findings[i].pattern, alone});
    }
    return tally;
}

std::vector<SystematicMistake> systematicMistakes(std::span<const JudgedAnswer> answers)
{
    Tallies tallies;
    for (const JudgedAnswer &answer : answers) {
        const AnswerTally tally = tallyOf(answer);
        for (const Pattern &pattern : tally.chances)
            ++tallies.of(pattern).chances;
        for (const AnswerTally::Seen &seen : tally.seen) {
            PatternTally &into = tallies.of(seen.pattern);
            ++into.seen;
            // Only the first two examples of each kind are kept, in answer order.
            auto &examples = seen.best ? into.best : into.other;
            if (examples.size() < 2)
                examples.push_back({answer.question, answer.answer});
        }
    }
    return systematicMistakes(tallies.all());
}

std::vector<SystematicMistake> systematicMistakes(std::span<const PatternTally> tallies)
{
    std::vector<SystematicMistake> mistakes;
    for (const PatternTally &tally : tallies) {
        if (!isSystematic(tally.seen, tally.chances))
            continue;
        SystematicMistake mistake {tally.pattern, tally.seen, tally.chances, {}};
        // Best examples come before the others, two in all.
        for (const auto *examples : {&tally.best, &tally.other})
            for (const Example &example : *examples)
                if (mistake.examples.size() < 2)
                    mistake.examples.push_back(example);
        mistakes.push_back(std::move(mistake));
    }
    std::sort(mistakes.begin(), mistakes.end(), [](const SystematicMistake &a, const SystematicMistake &b) {
        // Compares seen/chances by cross-multiplying in 64 bits: 3 of 4 against 4 of 9 gives 27
        // against 16, so the first leads. Equal shares fall back to pattern order.
        const std::int64_t left = std::int64_t {a.seen} * b.chances;
        const std::int64_t right = std::int64_t {b.seen} * a.chances;
        return left != right ? left > right : a.pattern < b.pattern;
    });
    return mistakes;
}

} // namespace diagnosis
