#pragma once

// What the results show in words: the record's operation keys and end
// reasons in Arabic, the signs, a question written out with its right
// answer. Numbers inside Arabic text are isolated left to right, or a
// right-to-left line reads "345 + 178" back to front.

#include "rules.h"

class QFontMetrics;

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace results {

inline constexpr std::array kOperations = {quiz::Operation::Addition, quiz::Operation::Subtraction,
                                           quiz::Operation::Multiplication, quiz::Operation::Division};

// The record stores an operation as 'addition', 'subtraction', ...
QString operationKey(quiz::Operation op);
std::optional<quiz::Operation> operationFromKey(QStringView key);

QString operationName(quiz::Operation op); // الجمع, الطرح, الضرب, القسمة
// A test whose answers were judged under more than one operation: مختلط.
QString mixedOperationName();
QString operationSign(quiz::Operation op); // + − × ÷

// Wraps text in a left-to-right isolate (U+2066 ... U+2069).
QString leftToRight(const QString &text);

// Wraps a name in a first-strong isolate (U+2068 ... U+2069): its own
// letters set its direction, and neither it nor the text around it pulls
// the other out of place.
QString isolated(const QString &text);

// A pupil's line in the class's list, "سارة أحمد — lab-pc-03، lab-pc-07",
// every name isolated; within `room` pixels of `metrics` the name is elided
// in the middle (down to half the room), then the last computers give way
// to "…". No room given: the whole line.
QString pupilLine(const QString &name, const QStringList &hosts, const QFontMetrics *metrics = nullptr,
                  int room = 0);

// "345 + 178", isolated left to right.
QString questionText(quiz::Operation op, std::int32_t num1, std::int32_t num2);

// How a test ended, from the record's end_reason; an empty key is a test
// that has not ended.
QString endReasonText(const QString &key);

// A length of time as m:ss (h:mm:ss from an hour on), isolated left to right.
QString durationText(qint64 seconds);

// "7 من 10".
QString outOf(qint64 part, qint64 whole);

// A whole percent with its sign, isolated left to right: "88%".
QString percentText(double percent);

} // namespace results
