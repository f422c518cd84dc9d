/*
 * Turns dates and moments into Day counts: localDayOf and LocalClock break a moment into local
 * calendar fields, and dayOfDate counts those from 1970-01-01 through chrono's sys_days.
 */
#include "day.h"

#include <chrono>

namespace review {

Day dayOfDate(int year, unsigned month, unsigned day)
{
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    const std::chrono::sys_days days{date};
    return Day{static_cast<std::int32_t>(days.time_since_epoch().count())};
}

Day localDayOf(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the added 1900 and 1.
    return dayOfDate(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                     static_cast<unsigned>(local.tm_mday));
}

Day LocalClock::today() const
{
    return localDayOf(std::time(nullptr));
}

} // namespace review
