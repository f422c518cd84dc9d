#pragma once

// Where a review test's questions come from: the pupil's due items that the
// chosen operation and digit counts could have given, mixed with new random
// questions. With nothing due it draws exactly as makeOperands() does, the
// same calls on the same random source, so a test without review items is an
// ordinary test.

#include "rules.h"
#include "schedule.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace review {

// The board's choices as its lists hold them: the operation's name, the two
// digit-count texts and whether the sign between the digit-count lists shows
// (multiplication and division), all as makeOperands() reads them.
struct TestChoice
{
    std::string_view operationName;
    std::string_view firstDigitCount;
    std::string_view secondDigitCount;
    bool signVisible = false;
};

// One question due for review. An item may offer several questions; they
// share its key.
struct ReviewQuestion
{
    ItemKey key;
    Question question;
};

// The questions of due items in the order given (most overdue first).
std::vector<ReviewQuestion> reviewQuestionsOf(const std::vector<Item> &dueItems);

// Whether the operand rules could have drawn `question` for `choice`: the
// same operation, each operand within its digit count's range, the larger in
// num1.
bool couldHaveBeenDrawn(const Question &question, const TestChoice &choice);

struct DrawnQuestion
{
    quiz::Operands operands;
    std::optional<ItemKey> reviewItem; // which item it reviews; none for a random question
};

class QuestionSource
{
public:
    explicit QuestionSource(quiz::RandomSource &random);

    // The questions due, most overdue first; each is asked at most once.
    void setDueQuestions(std::vector<ReviewQuestion> due);

    // A new test: the share of review items is counted afresh.
    void startTest();

    // The next question's operands. A review item is taken while it keeps
    // review items at most two thirds of the test so far and is not of the
    // same key as a review item just before it; otherwise the draw is random.
    DrawnQuestion draw(const TestChoice &choice);

private:
    bool reviewTurn() const;
    std::optional<std::size_t> nextFitting(const TestChoice &choice) const;

    quiz::RandomSource &m_random;
    std::vector<ReviewQuestion> m_due;
    std::vector<bool> m_asked;
    int m_drawn = 0;
    int m_reviewed = 0;
    std::optional<ItemKey> m_previousReview; // the question just before, when it was a review item
};

} // namespace review
