#pragma once

// The answers review items are made from, as the record holds them: each
// question's first judgement (a second one after a key reopened the question
// is a correction, not a new try), oldest first, on the pupil's local day.

#include "schedule.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace record {

// Every pupil's, a pupil's answers together and in order.
std::vector<review::PupilAnswer> reviewAnswersOfEveryone(const QSqlDatabase &db);

// Every pupil's answers to the review items review tests brought back, in
// the same order: how many of them were kept is the retention figure.
std::vector<review::PupilAnswer> reviewedAnswersOfEveryone(const QSqlDatabase &db);

// The pupil's items due by `clock`, most overdue first, from an open record.
std::vector<review::Item> dueItemsOn(const QSqlDatabase &db, const QString &pupil, const review::Clock &clock,
                                     double secondsPerDigit);

} // namespace record
