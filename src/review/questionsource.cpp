#include "questionsource.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace review {

namespace {

// The values one draw can give for a digit-count text: 1..R, or only 0 when
// the text names no digit count and the operand stays undrawn.
struct DrawRange
{
    std::int32_t low = 0;
    std::int32_t high = 0;

    bool holds(std::int32_t value) const { return value >= low && value <= high; }
};

DrawRange rangeOf(std::string_view digitCount)
{
    if (const auto multiplier = quiz::rangeMultiplier(digitCount))
        return {1, *multiplier};
    return {0, 0};
}

// The second operand of multiplication and division: only "1" and "2" are
// drawn, in whichever digits the lists are written.
DrawRange secondRangeOf(std::string_view digitCount)
{
    if (const std::string western = quiz::westernDigits(digitCount); western == "1" || western == "2")
        return rangeOf(digitCount);
    return {0, 0};
}

bool signShowsFor(quiz::Operation operation)
{
    return operation == quiz::Operation::Multiplication || operation == quiz::Operation::Division;
}

} // namespace

std::vector<ReviewQuestion> reviewQuestionsOf(const std::vector<Item> &dueItems)
{
    std::vector<ReviewQuestion> questions;
    questions.reserve(dueItems.size());
    for (const Item &item : dueItems)
        questions.push_back({item.key, item.question});
    return questions;
}

bool couldHaveBeenDrawn(const Question &question, const TestChoice &choice)
{
    const auto operation = quiz::operationFromName(choice.operationName);
    if (!operation || *operation != question.operation || signShowsFor(*operation) != choice.signVisible)
        return false;
    if (question.num1 < question.num2)
        return false;
    const DrawRange first = rangeOf(choice.firstDigitCount);
    if (!choice.signVisible)
        return first.holds(question.num1) && first.holds(question.num2);
    // The first list's draw lands in num1 unless the second's came out larger.
    const DrawRange second = secondRangeOf(choice.secondDigitCount);
    return (first.holds(question.num1) && second.holds(question.num2))
           || (question.num1 > question.num2 && second.holds(question.num1) && first.holds(question.num2));
}

QuestionSource::QuestionSource(quiz::RandomSource &random) : m_random(random) {}

void QuestionSource::setDueQuestions(std::vector<ReviewQuestion> due)
{
    m_due = std::move(due);
    m_asked.assign(m_due.size(), false);
    m_previousReview.reset();
}

void QuestionSource::startTest()
{
    m_drawn = 0;
    m_reviewed = 0;
    m_previousReview.reset();
}

DrawnQuestion QuestionSource::draw(const TestChoice &choice)
{
    ++m_drawn;
    if (reviewTurn()) {
        if (const auto index = nextFitting(choice)) {
            const ReviewQuestion &review = m_due[*index];
            m_asked[*index] = true;
            ++m_reviewed;
            m_previousReview = review.key;
            return {{review.question.num1, review.question.num2}, review.key};
        }
    }
    m_previousReview.reset();
    return {quiz::makeOperands(choice.firstDigitCount, choice.secondDigitCount, choice.signVisible, m_random),
            std::nullopt};
}

bool QuestionSource::reviewTurn() const
{
    // Counting the question being drawn: review items stay at most 2/3 of
    // every stretch from the test's start.
    return 3 * (m_reviewed + 1) <= 2 * m_drawn;
}

std::optional<std::size_t> QuestionSource::nextFitting(const TestChoice &choice) const
{
    for (std::size_t i = 0; i < m_due.size(); ++i) {
        if (m_asked[i] || (m_previousReview && m_due[i].key == *m_previousReview))
            continue;
        if (couldHaveBeenDrawn(m_due[i].question, choice))
            return i;
    }
    return std::nullopt;
}

} // namespace review
