#pragma once

// What the board tells the progress record: a test begins, an answer is
// judged, a test ends. The board hands each event over and goes on; a
// recorder never makes it wait, and never changes what the board does.

#include "rules.h"

#include <QString>

#include <cstdint>
#include <optional>

struct TestStarted
{
    quiz::Operation operation;
    int digits1 = 0;               // Co1
    std::optional<int> digits2;    // co5, for multiplication and division
    int questionCount = 0;         // Co3
    std::optional<int> minutes;    // Co4, when the test is timed
    // The pupil chosen at the start on a shared computer; empty otherwise.
    QString pupilId;
    QString pupilName;             // as the picker showed it
    bool review = false;           // a review test: due items come back among its questions
};

// The review item a question brought back: the question it was kept by.
struct ReviewedItem
{
    quiz::Operation operation;
    std::int32_t num1 = 0;
    std::int32_t num2 = 0;
};

struct AnswerJudged
{
    int questionNumber = 0;        // theno
    std::int32_t num1 = 0;
    std::int32_t num2 = 0;
    quiz::Operation operation;     // the one the answer was judged under
    QString answerText;            // the boxes as read, highest place first
    std::optional<double> answerValue; // the number judged; none when the boxes hold none
    bool right = false;
    double seconds = 0;            // from the question being laid out to the submission
    int judgement = 1;             // 2 for a second judgement after a key reopened the question
    std::optional<ReviewedItem> reviewItem; // none for a question drawn at random
};

// A digit lands in an answer box, from the keypad or the keyboard: the
// record times each digit of an answer with it. Nothing a pupil sees.
struct DigitEntered
{
    int questionNumber = 0;        // theno
    int place = 0;                 // the box: units 0, tens 1, ...
};

enum class TestEnd {
    ByCount,
    FullScore,
    TimeUp,
    WindowClosed,
    NewStart,
    Stopped,       // left open by a program that died; closed at a later start
    Interrupted,   // the program was told to end (a signal, the session's end)
};

struct TestEnded
{
    TestEnd how;
    int questionsAsked = 0;
    int score = 0;
};

class TestRecorder
{
public:
    virtual ~TestRecorder() = default;
    virtual void testStarted(const TestStarted &event) = 0;
    virtual void answerJudged(const AnswerJudged &event) = 0;
    virtual void testEnded(const TestEnded &event) = 0;
    // A recorder that does not time digits need not hear of them.
    virtual void digitEntered(const DigitEntered &) {}
};

// For a board that keeps no record.
class NoRecord final : public TestRecorder
{
public:
    void testStarted(const TestStarted &) override {}
    void answerJudged(const AnswerJudged &) override {}
    void testEnded(const TestEnded &) override {}
};
