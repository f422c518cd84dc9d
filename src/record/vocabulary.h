#pragma once

// The words the record stores for an operation and for how a test ended.
// Everything above the record carries the rules' and the seam's own types;
// these keys are written, read, filtered on and exported only through here.

#include "rules.h"
#include "testrecorder.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace record {

inline constexpr std::array kAllOperations = {quiz::Operation::Addition, quiz::Operation::Subtraction,
                                              quiz::Operation::Multiplication, quiz::Operation::Division};

inline constexpr std::array kAllEnds = {TestEnd::ByCount,      TestEnd::FullScore, TestEnd::TimeUp,
                                        TestEnd::WindowClosed, TestEnd::NewStart,  TestEnd::Stopped,
                                        TestEnd::Interrupted};

// 'addition', 'subtraction', 'multiplication', 'division'.
QString operationKey(quiz::Operation op);
// Nothing for a key this program does not know (a later version's).
std::optional<quiz::Operation> operationFromKey(QStringView key);

// 'count', 'full-score', 'time-up', 'window-closed', 'new-start', 'stopped', 'interrupted'.
QString endKey(TestEnd how);
// Nothing for an empty key (a test still open) or one this program does not know.
std::optional<TestEnd> endFromKey(QStringView key);

} // namespace record
