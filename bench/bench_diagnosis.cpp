// Figures of the diagnosis of wrong answers, printed one per line as "name value":
//   diagnose_us_mean/_median/_p99/_max   one diagnosis, over every answer of a
//                                        generated record (right ones included)
//   diagnose_wrong_us_mean               the same over the wrong answers alone
//   record_diagnosed_ms                  the whole record diagnosed, one after another
//   fact_uses_ms                         the fact uses of every answer, wrong facts marked
//   systematic_ms                        the systematic mistakes of every pupil
//   catalogued_*                         answers made by a catalogued cause: the share
//                                        whose cause is named, named first, named alone
//   slip_*                               answers with a random slip: the share not
//                                        recognised, and what explained the others
//   cause <key> made/named/first/alone   the same per cause
//
// The record: questions drawn as the board draws them (every operation, every
// digit count, seeded), a quarter answered right, half made wrong by one
// catalogued cause (a cause picked at random among those that change the
// answer, then one of its answers), a quarter by a random slip (one digit
// changed to another, or any number of the right length).
//
//   bench_diagnosis [ANSWERS]   (100,000 by default)

#include "diagnosis.h"
#include "facts.h"
#include "systematic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using diagnosis::Question;
using quiz::Operation;

class SeededRandom final : public quiz::RandomSource
{
public:
    explicit SeededRandom(std::uint64_t seed) : engine(seed) {}
    void reseed() override {}
    double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine() % n); }
    std::mt19937_64 engine;
};

enum class Kind { Right, Catalogued, DigitChanged, AnyNumber };

struct Answer
{
    Question question;
    std::string typed;
    Kind kind = Kind::Right;
    diagnosis::Pattern made; // for Catalogued
};

Question drawQuestion(SeededRandom &random)
{
    static const char *const kCounts[] = {"1", "2", "3", "4", "5"};
    const auto operation = static_cast<Operation>(random.below(4));
    const bool signVisible = operation == Operation::Multiplication || operation == Operation::Division;
    const char *first = kCounts[random.below(5)];
    const char *second = kCounts[random.below(2)];
    const quiz::Operands operands = quiz::makeOperands(first, second, signVisible, random);
    return {operation, operands.num1, operands.num2};
}

std::string rightText(const Question &question)
{
    return std::to_string(quiz::rightAnswer(question.operation, question.num1, question.num2));
}

// The cause without the fact it names: what the record is made from.
diagnosis::Pattern causeOf(diagnosis::Pattern pattern)
{
    pattern.fact.reset();
    return pattern;
}

bool madeWrongByCause(const Question &question, SeededRandom &random, Answer &answer)
{
    const std::vector<diagnosis::Candidate> all = diagnosis::candidates(question);
    if (all.empty())
        return false;
    std::vector<diagnosis::Pattern> causes;
    for (const auto &candidate : all)
        if (std::find(causes.begin(), causes.end(), causeOf(candidate.finding.pattern)) == causes.end())
            causes.push_back(causeOf(candidate.finding.pattern));
    const diagnosis::Pattern cause = causes[random.below(causes.size())];
    std::vector<const diagnosis::Candidate *> own;
    for (const auto &candidate : all)
        if (causeOf(candidate.finding.pattern) == cause)
            own.push_back(&candidate);
    const diagnosis::Candidate &picked = *own[random.below(own.size())];
    answer.kind = Kind::Catalogued;
    answer.made = picked.finding.pattern;
    answer.typed = std::to_string(picked.answer);
    return true;
}

void madeWrongBySlip(const Question &question, SeededRandom &random, Answer &answer)
{
    const std::string right = rightText(question);
    std::string typed = right;
    while (typed == right || (typed.size() > 1 && typed.front() == '0')) {
        typed = right;
        if (random.below(2) == 0) {
            answer.kind = Kind::DigitChanged;
            typed[random.below(typed.size())] = static_cast<char>('0' + random.below(10));
        } else {
            answer.kind = Kind::AnyNumber;
            for (char &digit : typed)
                digit = static_cast<char>('0' + random.below(10));
        }
    }
    answer.typed = typed;
}

std::vector<Answer> generateRecord(std::size_t count)
{
    SeededRandom random(2026);
    std::vector<Answer> record;
    record.reserve(count);
    while (record.size() < count) {
        Answer answer;
        answer.question = drawQuestion(random);
        const std::size_t roll = random.below(4);
        if (roll == 0)
            answer.typed = rightText(answer.question);
        else if (roll == 3 || !madeWrongByCause(answer.question, random, answer))
            madeWrongBySlip(answer.question, random, answer);
        record.push_back(std::move(answer));
    }
    return record;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

double share(std::size_t part, std::size_t whole)
{
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

struct CauseCount
{
    std::size_t made = 0, named = 0, first = 0, alone = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    const std::vector<Answer> record = generateRecord(count);

    // One answer at a time, as the record's writer would.
    std::vector<diagnosis::Diagnosis> diagnoses(record.size());
    std::vector<double> micros(record.size());
    double wrongMicros = 0;
    std::size_t wrongCount = 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const auto start = Clock::now();
        diagnoses[i] = diagnosis::diagnose(record[i].question, record[i].typed);
        micros[i] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (!diagnoses[i].right) {
            wrongMicros += micros[i];
            ++wrongCount;
        }
    }
    double total = 0;
    for (const double us : micros)
        total += us;
    std::printf("answers %zu\n", record.size());
    std::printf("diagnose_us_mean %.2f\n", total / static_cast<double>(record.size()));
    std::printf("diagnose_us_median %.2f\n", percentile(micros, 0.5));
    std::printf("diagnose_us_p99 %.2f\n", percentile(micros, 0.99));
    std::printf("diagnose_us_p999 %.2f\n", percentile(micros, 0.999));
    const auto slowest = std::max_element(micros.begin(), micros.end());
    std::printf("diagnose_us_max %.2f (answer %td)\n", *slowest, slowest - micros.begin());
    std::printf("diagnose_wrong_us_mean %.2f\n", wrongMicros / static_cast<double>(wrongCount));

    auto start = Clock::now();
    std::size_t checksum = 0;
    for (const Answer &answer : record)
        checksum += diagnosis::diagnose(answer.question, answer.typed).findings.size();
    std::printf("record_diagnosed_ms %.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    start = Clock::now();
    std::size_t wrongFacts = 0;
    for (std::size_t i = 0; i < record.size(); ++i)
        for (const auto &use : diagnosis::factUses(record[i].question, diagnoses[i]))
            wrongFacts += use.wrong ? 1 : 0;
    std::printf("fact_uses_ms %.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    // A class of pupils sharing the record, 500 answers each.
    constexpr std::size_t kPupilAnswers = 500;
    std::vector<diagnosis::JudgedAnswer> judged;
    judged.reserve(record.size());
    for (std::size_t i = 0; i < record.size(); ++i)
        judged.push_back({record[i].question, record[i].typed, diagnoses[i]});
    start = Clock::now();
    std::size_t systematic = 0;
    for (std::size_t first = 0; first < judged.size(); first += kPupilAnswers) {
        const std::size_t size = std::min(kPupilAnswers, judged.size() - first);
        systematic += diagnosis::systematicMistakes(std::span(judged).subspan(first, size)).size();
    }
    std::printf("systematic_ms %.1f (%zu pupils of %zu answers)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                (judged.size() + kPupilAnswers - 1) / kPupilAnswers, kPupilAnswers);

    // What the diagnosis explains.
    std::map<std::string, CauseCount> causes;
    std::size_t catalogued = 0, named = 0, first = 0, alone = 0;
    std::size_t slips = 0, slipsNotRecognised = 0;
    std::map<std::string, std::size_t> slipExplainedBy;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const Answer &answer = record[i];
        const diagnosis::Diagnosis &found = diagnoses[i];
        if (answer.kind == Kind::Right)
            continue;
        if (answer.kind == Kind::Catalogued) {
            CauseCount &cause = causes[causeOf(answer.made).key()];
            ++catalogued;
            ++cause.made;
            const auto at = std::find_if(found.findings.begin(), found.findings.end(),
                                         [&](const auto &finding) { return finding.pattern == answer.made; });
            if (at == found.findings.end())
                continue;
            ++named, ++cause.named;
            if (at == found.findings.begin())
                ++first, ++cause.first;
            if (found.findings.size() == 1)
                ++alone, ++cause.alone;
            continue;
        }
        ++slips;
        if (found.findings.empty())
            ++slipsNotRecognised;
        else
            ++slipExplainedBy[causeOf(found.findings.front().pattern).key()];
    }
    std::printf("catalogued_answers %zu\n", catalogued);
    std::printf("catalogued_named_pct %.2f\n", share(named, catalogued));
    std::printf("catalogued_named_first_pct %.2f\n", share(first, catalogued));
    std::printf("catalogued_named_alone_pct %.2f\n", share(alone, catalogued));
    std::printf("slip_answers %zu\n", slips);
    std::printf("slip_not_recognised_pct %.2f\n", share(slipsNotRecognised, slips));
    for (const auto &[key, number] : slipExplainedBy)
        std::printf("slip_explained_by %s %.2f\n", key.c_str(), share(number, slips));
    for (const auto &[key, cause] : causes)
        std::printf("cause %s made %zu named %.1f first %.1f alone %.1f\n", key.c_str(), cause.made,
                    share(cause.named, cause.made), share(cause.first, cause.made), share(cause.alone, cause.made));
    std::printf("checksum %zu %zu %zu\n", checksum, wrongFacts, systematic);
    return 0;
}
