#pragma once

// An absolute instant: seconds since the reference date, 2001-01-01 00:00:00
// UTC, as a double. Two dates made from the same instant compare equal; there
// is no time zone or calendar in a date (see Calendar for those).

#include <cmath>
#include <compare>
#include <cstdint>

namespace foundation {

class Date {
public:
    // Seconds between the Unix epoch (1970) and the reference date (2001).
    static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate) {}

    static constexpr Date fromTimeIntervalSinceReferenceDate(double seconds) {
        return Date(seconds);
    }
    static constexpr Date fromTimeIntervalSince1970(double seconds) {
        return Date(seconds - timeIntervalBetween1970AndReferenceDate);
    }
    // ICU's UDate: milliseconds since 1970.
    static constexpr Date fromUDate(double milliseconds) {
        return fromTimeIntervalSince1970(milliseconds / 1000.0);
    }

    // The first instants of the years 1 and 4001 (UTC), the sentinels used for
    // open-ended ranges.
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const {
        return m_seconds + timeIntervalBetween1970AndReferenceDate;
    }
    constexpr double udate() const { return timeIntervalSince1970() * 1000.0; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }

    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }
    constexpr Date operator+(double seconds) const { return addingTimeInterval(seconds); }
    constexpr Date operator-(double seconds) const { return addingTimeInterval(-seconds); }
    constexpr double operator-(Date other) const { return timeIntervalSince(other); }

    bool isFinite() const { return std::isfinite(m_seconds); }

    constexpr bool operator==(const Date&) const = default;
    constexpr std::partial_ordering operator<=>(const Date& other) const {
        return m_seconds <=> other.m_seconds;
    }

private:
    double m_seconds = 0.0;
};

}  // namespace foundation
