#pragma once

// What the charts draw, as plain data: filled from the record, drawn on the
// screen and into the report alike.

#include "rules.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace record {

// Times are in UTC, as kept; their days are the pupil's local ones.
struct ScorePoint
{
    QDateTime when;
    double percent = 0; // 0..100
};

// One operation's tests in time order.
struct ScoreLine
{
    quiz::Operation operation = quiz::Operation::Addition;
    QList<ScorePoint> points;
};

// One test's speed: the digits right in their place for each minute its
// first judgements took, the measure curriculum-based assessment times a
// pupil by.
struct SpeedPoint
{
    QDateTime when;
    double digitsPerMinute = 0;
};

// One operation's timed tests in time order.
struct SpeedLine
{
    quiz::Operation operation = quiz::Operation::Addition;
    QList<SpeedPoint> points;
};

struct DayCount
{
    QDate day;
    int questions = 0;
};

} // namespace record
