/*
 * Turns each operation and each way a test ended into the fixed word the record stores, and turns
 * a stored word back. The reading functions try each value of kAllOperations or kAllEnds in turn
 * and compare its word, so a value left out of those arrays can be written but never read back.
 */
#include "vocabulary.h"

namespace record {

QString operationKey(quiz::Operation op)
{
    switch (op) {
    case quiz::Operation::Addition:
        return QStringLiteral("addition");
    case quiz::Operation::Subtraction:
        return QStringLiteral("subtraction");
    case quiz::Operation::Multiplication:
        return QStringLiteral("multiplication");
    case quiz::Operation::Division:
        return QStringLiteral("division");
    }
    // Reached only for a value outside the named cases; the empty word it gives matches no value's
    // key on reading.
    return {};
}

std::optional<quiz::Operation> operationFromKey(QStringView key)
{
    for (quiz::Operation op : kAllOperations) {
        if (key == operationKey(op))
            return op;
    }
    return std::nullopt;
}

QString endKey(TestEnd how)
{
    switch (how) {
    case TestEnd::ByCount:
        return QStringLiteral("count");
    case TestEnd::FullScore:
        return QStringLiteral("full-score");
    case TestEnd::TimeUp:
        return QStringLiteral("time-up");
    case TestEnd::WindowClosed:
        return QStringLiteral("window-closed");
    case TestEnd::NewStart:
        return QStringLiteral("new-start");
    case TestEnd::Stopped:
        return QStringLiteral("stopped");
    case TestEnd::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

std::optional<TestEnd> endFromKey(QStringView key)
{
    for (TestEnd how : kAllEnds) {
        if (key == endKey(how))
            return how;
    }
    return std::nullopt;
}

} // namespace record
