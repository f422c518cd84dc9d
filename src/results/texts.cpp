/*
 * Turns stored keys and numbers into the Arabic texts the results views show. Operation keys map
 * to quiz::Operation and back, names come from quiz's constants, and signs are Unicode
 * mathematical symbols. leftToRight wraps text in Unicode direction isolates, so numbers and signs
 * keep their order inside right-to-left lines; questions, durations and percentages all go through
 * it.
 */
#include "texts.h"

#include <cmath>

namespace results {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// These keys are the text stored for an operation; operationFromKey depends on them being
// distinct.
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
    // This is reached only for a value outside the four enumerators.
    return {};
}

std::optional<quiz::Operation> operationFromKey(QStringView key)
{
    // operationFromKey tries each of kOperations through operationKey, so the two cannot disagree;
    // an unknown key gives nullopt.
    for (quiz::Operation op : kOperations)
        if (key == operationKey(op))
            return op;
    return std::nullopt;
}

QString operationName(quiz::Operation op)
{
    // The names the board's operation list shows.
    switch (op) {
    case quiz::Operation::Addition:
        return fromUtf8(quiz::kAdditionName);
    case quiz::Operation::Subtraction:
        return fromUtf8(quiz::kSubtractionName);
    case quiz::Operation::Multiplication:
        return fromUtf8(quiz::kMultiplicationName);
    case quiz::Operation::Division:
        return fromUtf8(quiz::kDivisionName);
    }
    return {};
}

QString operationSign(quiz::Operation op)
{
    switch (op) {
    case quiz::Operation::Addition:
        return QStringLiteral("+");
    case quiz::Operation::Subtraction:
        // This is the minus sign U+2212, not the hyphen.
        return QStringLiteral("\u2212");
    case quiz::Operation::Multiplication:
        return QStringLiteral("\u00D7");
    case quiz::Operation::Division:
        return QStringLiteral("\u00F7");
    }
    return {};
}

QString leftToRight(const QString &text)
{
    // U+2066 is LEFT-TO-RIGHT ISOLATE and U+2069 is POP DIRECTIONAL ISOLATE in the Unicode
    // bidirectional algorithm.
    return QChar(0x2066) + text + QChar(0x2069);
}

QString questionText(quiz::Operation op, std::int32_t num1, std::int32_t num2)
{
    // The operands 7 and 8 with multiplication give 7 × 8, isolated as one left-to-right run.
    return leftToRight(QStringLiteral("%1 %2 %3").arg(num1).arg(operationSign(op)).arg(num2));
}

QString endReasonText(const QString &key)
{
    if (key == u"count")
        return QStringLiteral("أُكملت الأسئلة");
    if (key == u"full-score")
        return QStringLiteral("العلامة الكاملة");
    if (key == u"time-up")
        return QStringLiteral("انتهى الوقت");
    if (key == u"window-closed")
        return QStringLiteral("أُغلقت النافذة");
    if (key == u"new-start")
        return QStringLiteral("بُدئ اختبار جديد");
    if (key == u"interrupted")
        return QStringLiteral("أُغلق البرنامج");
    // An empty key means the test never ended; an unknown key that is not empty falls through and
    // is shown as stored.
    if (key.isEmpty())
        return QStringLiteral("لم ينتهِ");
    return key; // a reason of a later version, shown as stored
}

QString durationText(qint64 seconds)
{
    // A negative duration is clamped to zero, so the text never shows a minus sign.
    if (seconds < 0)
        seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    // For 3725 seconds this gives 1:02:05 with minutes padded; under an hour, 125 seconds gives
    // 2:05 with unpadded minutes.
    const QString text = hours > 0 ? QStringLiteral("%1:%2:%3")
                                         .arg(hours)
                                         .arg(minutes, 2, 10, QLatin1Char('0'))
                                         .arg(rest, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return leftToRight(text);
}

QString outOf(qint64 part, qint64 whole)
{
    // The numbers are plain ASCII digits; callers such as the tests table convert them with
    // shownDigits.
    return QStringLiteral("%1 من %2").arg(part).arg(whole);
}

QString percentText(double percent)
{
    // std::lround rounds halves away from zero, so 66.5 gives 67%.
    return leftToRight(QStringLiteral("%1%").arg(std::lround(percent)));
}

} // namespace results
