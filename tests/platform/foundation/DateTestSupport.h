#pragma once

// Instants written as UTC wall times, computed without ICU so that the
// calendar under test never checks itself.

#include "platform/foundation/Date.h"

#include <cstdint>

namespace foundation::testing {

// Days from 1970-01-01 to a proleptic Gregorian date.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return Date::fromTimeIntervalSince1970(
        static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
}

}  // namespace foundation::testing
