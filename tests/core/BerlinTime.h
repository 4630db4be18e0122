#pragma once

// Instants written as Berlin wall times, computed by the EU daylight-saving
// rule (last Sunday of March 01:00 UTC to last Sunday of October 01:00 UTC)
// without ICU, so the calendar code under test never checks itself.

#include "platform/foundation/DateTestSupport.h"

namespace berlintime {

using foundation::Date;
using foundation::testing::daysFromCivil;
using foundation::testing::utc;

// The last Sunday of the month, as a day of the month (1970-01-01 was a
// Thursday).
constexpr int lastSunday(int year, int month, int daysInMonth) {
    const auto days = daysFromCivil(year, static_cast<unsigned>(month),
                                    static_cast<unsigned>(daysInMonth));
    const auto weekday = ((days % 7) + 7 + 4) % 7;  // 0 = Sunday
    return daysInMonth - static_cast<int>(weekday);
}

constexpr Date berlin(int year, int month, int day, int hour = 0, int minute = 0,
                      int second = 0) {
    const Date asUtc = utc(year, month, day, hour, minute, second);
    const Date summerStart = utc(year, 3, lastSunday(year, 3, 31), 1);
    const Date summerEnd = utc(year, 10, lastSunday(year, 10, 31), 1);
    // Try summer time first; a wall time in the repeated October hour means
    // its first (summer) occurrence.
    const Date summer = asUtc - 7200.0;
    if (summer >= summerStart && summer < summerEnd) {
        return summer;
    }
    return asUtc - 3600.0;
}

}  // namespace berlintime
