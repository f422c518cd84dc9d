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

// The pupil's items due by `clock`, most overdue first, from an open record
// that keeps them (schema step 11): the items kept are read, the pupil's
// answers given since are counted in, and what changed is kept again, in
// one transaction. Every answer is counted when nothing is kept yet or the
// items were counted under other seconds per digit, and again once any of
// the pupil's tests has gone (the record drops the kept items then), so the
// items come out as dueItemsReplayedOn's. Items that cannot be kept (a
// record locked by another copy) are still returned, and counted the next time.
std::vector<review::Item> dueItemsOn(const QSqlDatabase &db, const QString &pupil, const review::Clock &clock,
                                     double secondsPerDigit);

// The same from every one of the pupil's answers, writing nothing.
std::vector<review::Item> dueItemsReplayedOn(const QSqlDatabase &db, const QString &pupil,
                                             const review::Clock &clock, double secondsPerDigit);

} // namespace record
