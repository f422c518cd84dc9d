#pragma once

// What the results show in words: the record's operation keys and end
// reasons in Arabic, the signs, a question written out with its right
// answer. Numbers inside Arabic text are isolated left to right, or a
// right-to-left line reads "345 + 178" back to front.

#include "rules.h"
#include "vocabulary.h"

class QFontMetrics;

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace results {

inline constexpr auto kOperations = record::kAllOperations;

// The record's own words for an operation, where the results filter on them.
using record::operationFromKey;
using record::operationKey;

QString operationName(quiz::Operation op); // الجمع, الطرح, الضرب, القسمة
// A test whose answers were judged under more than one operation: مختلط.
QString mixedOperationName();
QString operationSign(quiz::Operation op); // + − × ÷

// The digits the results write their numbers in: the school's, set once at
// start (Western unless set). The CSV export keeps 0..9 for spreadsheets.
void setShownDigits(quiz::DigitSet set);
// `text` with its 0..9 in those digits; Arabic-Indic ones keep the order of
// what lies between them left to right.
QString shownDigits(const QString &text);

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
