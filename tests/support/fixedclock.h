#pragma once

// A review clock stopped on one day.

#include "day.h"

namespace recordfixtures {

class FixedClock final : public review::Clock
{
public:
    explicit FixedClock(review::Day day) : m_day(day) {}
    review::Day today() const override { return m_day; }

private:
    review::Day m_day;
};

} // namespace recordfixtures
