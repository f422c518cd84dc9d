/*
 * Builds the benchmarks' large record the same way each run: writeLargeRecord spreads the tests
 * over the last 364 days with a random operation, digit count and duration for each, and fills
 * each test through answerTo, which takes its wrong answers from wrongAnswer. All tests are added
 * between one begin and one commit.
 */
#include "benchrecord.h"

#include "diagnosis.h"

#include <random>

namespace benchrecord {

using namespace resultsfixture;

const char *const kOperations[4] = {"addition", "subtraction", "multiplication", "division"};

// Any key other than the first three, an unknown one included, maps to Division.
quiz::Operation operationOf(const QString &key)
{
    return key == u"addition"         ? quiz::Operation::Addition
           : key == u"subtraction"    ? quiz::Operation::Subtraction
           : key == u"multiplication" ? quiz::Operation::Multiplication
                                      : quiz::Operation::Division;
}

namespace {

// A wrong answer: one of the catalogue's for the question, or a random slip.
QString wrongAnswer(quiz::Operation operation, int a, int b, std::mt19937 &random)
{
    const auto candidates = diagnosis::candidates({operation, a, b});
    // Seven draws in ten take a catalogue candidate when there is one; otherwise the slip is the
    // right answer plus 1 to 7.
    if (!candidates.empty() && random() % 10 < 7)
        return QString::number(candidates[random() % candidates.size()].answer);
    return QString::number(quiz::rightAnswer(operation, a, b) + 1 + random() % 7);
}

Answer answerTo(const QString &operationKey, int a, int b, bool right, double seconds, std::mt19937 &random)
{
    Answer answer {a, b, right};
    answer.seconds = seconds;
    if (!right)
        answer.given = wrongAnswer(operationOf(operationKey), a, b, random);
    return answer;
}

} // namespace

void writeLargeRecord(Record &record, int tests, int answersPerTest)
{
    // The fixed seed keeps the operations, operands and rightness the same from run to run; only
    // the dates move with today.
    std::mt19937 random(20240301);
    const QDateTime firstDay = QDateTime(QDate::currentDate().addDays(-364), QTime(8, 0));
    record.begin();
    for (int i = 0; i < tests; ++i) {
        Test test;
        // Qint64 keeps i × 364 × 86400 from overflowing an int. With 5,000 tests, test 2,500
        // starts 182 days after firstDay, plus up to an hour.
        test.start = firstDay.addSecs(qint64(i) * 364 * 86400 / tests + random() % 3600);
        test.operation = QString::fromLatin1(kOperations[random() % 4]);
        const bool twoNumbers = test.operation == u"multiplication" || test.operation == u"division";
        test.digits1 = 1 + random() % 3;
        if (twoNumbers)
            test.digits2 = 1;
        test.questionCount = answersPerTest;
        test.secondsUsed = 60 + random() % 600;
        // Rises from 0.55 for the first test to just under 0.95 for the last.
        const double rightChance = 0.55 + 0.4 * i / tests;
        const int top = test.digits1 == 1 ? 9 : test.digits1 == 2 ? 99 : 999;
        for (int q = 0; q < answersPerTest; ++q) {
            // Multiplication and division keep the second operand to one digit; the swap puts the
            // larger operand first.
            int a = 1 + random() % top, b = 1 + random() % (twoNumbers ? 9 : top);
            if (b > a)
                std::swap(a, b);
            test.answers.append(answerTo(test.operation, a, b,
                                         std::uniform_real_distribution<>(0, 1)(random) < rightChance,
                                         1.5 + random() % 120 / 10.0, random));
        }
        record.add(test);
    }
    record.commit();
}

} // namespace benchrecord
