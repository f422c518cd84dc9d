#include "systematic.h"

#include <algorithm>
#include <array>

namespace diagnosis {

namespace {

struct Tally
{
    Pattern pattern;
    int seen = 0;
    int chances = 0;
    std::vector<Example> best;  // the pattern explains these best
    std::vector<Example> other; // it is one of several explanations
};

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

// Every pattern as a small number, so that a pupil's tallies sit in one table:
// the cause, whether entered in reading order, and the fact's two digits (the
// cause already tells the operation).
constexpr int kFactCodes = 1 + 10 * 10;
constexpr int kPatternCodes = static_cast<int>(Cause::DigitDoubled) * 2 * kFactCodes + 2 * kFactCodes;

int patternCode(const Pattern &pattern)
{
    const int fact = pattern.fact ? 1 + pattern.fact->a * 10 + pattern.fact->b : 0;
    return (static_cast<int>(pattern.cause) * 2 + (pattern.inReadingOrder ? 1 : 0)) * kFactCodes + fact;
}

class Tallies
{
public:
    Tallies() { m_slot.fill(-1); }

    Tally &of(const Pattern &pattern)
    {
        int &slot = m_slot[static_cast<std::size_t>(patternCode(pattern))];
        if (slot < 0) {
            slot = static_cast<int>(m_tallies.size());
            Tally tally;
            tally.pattern = pattern;
            m_tallies.push_back(std::move(tally));
        }
        return m_tallies[static_cast<std::size_t>(slot)];
    }

    std::vector<Tally> &all() { return m_tallies; }

private:
    std::array<int, kPatternCodes> m_slot;
    std::vector<Tally> m_tallies;
};

} // namespace

std::string SystematicMistake::arabicSentence() const
{
    return sentence(pattern.arabic(), examples, "، ", kLeftToRightIsolate, kPopDirectionalIsolate);
}

std::string SystematicMistake::englishSentence() const
{
    return sentence(pattern.english(), examples, ", ", "", "");
}

std::vector<SystematicMistake> systematicMistakes(std::span<const JudgedAnswer> answers)
{
    Tallies tallies;
    for (const JudgedAnswer &answer : answers) {
        for (const Pattern &pattern : chances(answer.question))
            ++tallies.of(pattern).chances;
        const auto &findings = answer.diagnosis.findings;
        for (std::size_t i = 0; i < findings.size(); ++i) {
            Tally &tally = tallies.of(findings[i].pattern);
            ++tally.seen;
            const bool alone = i == 0 && (findings.size() == 1
                                          || findings[1].pattern.specificity() > findings[0].pattern.specificity());
            auto &examples = alone ? tally.best : tally.other;
            if (examples.size() < 2)
                examples.push_back({answer.question, answer.answer});
        }
    }

    std::vector<SystematicMistake> mistakes;
    for (const Tally &tally : tallies.all()) {
        if (tally.seen < kSystematicMinimumSeen || 3 * tally.seen < tally.chances)
            continue;
        SystematicMistake mistake {tally.pattern, tally.seen, tally.chances, tally.best};
        for (const Example &example : tally.other)
            if (mistake.examples.size() < 2)
                mistake.examples.push_back(example);
        mistakes.push_back(std::move(mistake));
    }
    std::sort(mistakes.begin(), mistakes.end(), [](const SystematicMistake &a, const SystematicMistake &b) {
        const std::int64_t left = std::int64_t {a.seen} * b.chances;
        const std::int64_t right = std::int64_t {b.seen} * a.chances;
        return left != right ? left > right : a.pattern < b.pattern;
    });
    return mistakes;
}

} // namespace diagnosis
