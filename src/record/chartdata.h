#pragma once

// What the two charts draw, as plain data: filled from the record, drawn on
// the screen and into the report alike.

#include "rules.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace record {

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

struct DayCount
{
    QDate day;
    int questions = 0;
};

} // namespace record
