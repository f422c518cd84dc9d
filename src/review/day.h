#pragma once

// Calendar days, as a pupil counts them: review items fall due on a day, not
// at an hour, so a question missed in the evening comes back the next morning.

#include <compare>
#include <cstdint>
#include <ctime>

namespace review {

// A calendar day, counted from 1970-01-01.
struct Day
{
    std::int32_t sinceEpoch = 0;

    friend constexpr auto operator<=>(Day, Day) = default;
    friend constexpr Day operator+(Day day, int days) { return Day{day.sinceEpoch + days}; }
    friend constexpr int operator-(Day later, Day earlier) { return later.sinceEpoch - earlier.sinceEpoch; }
};

// The day of a date of the proleptic Gregorian calendar (month 1..12).
Day dayOfDate(int year, unsigned month, unsigned day);

// The day on which `moment` falls in the local time zone.
Day localDayOf(std::time_t moment);

// Tells what day it is; tests hand in a clock of their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual Day today() const = 0;
};

// Today in the local time zone, the pupil's own day.
class LocalClock final : public Clock
{
public:
    Day today() const override;
};

} // namespace review
