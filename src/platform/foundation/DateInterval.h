#pragma once

// A span of time between two dates, end never before start. Membership and
// the intersection tests here are closed (both ends belong to the interval),
// as the platform defines them; the half-open helpers live in core.

#include "platform/foundation/Date.h"

#include <algorithm>
#include <compare>
#include <optional>

namespace foundation {

class DateInterval {
public:
    // The zero-length interval at the reference date.
    constexpr DateInterval() = default;
    // An end before the start (or not comparable with it) is taken as the
    // start: the result is the zero-length interval at `start`. Use `checked`
    // where such input must be refused instead.
    constexpr DateInterval(Date start, Date end) : m_start(start), m_end(end) {
        if (!(m_end >= m_start)) {
            m_end = m_start;
        }
    }
    // A negative or non-finite duration gives the zero-length interval.
    static constexpr DateInterval withDuration(Date start, double duration) {
        return DateInterval(start, start + duration);
    }
    // Absent when end is before start or either date is not finite.
    static std::optional<DateInterval> checked(Date start, Date end) {
        if (!start.isFinite() || !end.isFinite() || end < start) {
            return std::nullopt;
        }
        return DateInterval(start, end);
    }

    constexpr Date start() const { return m_start; }
    constexpr Date end() const { return m_end; }
    constexpr double duration() const { return m_end - m_start; }

    // start <= date <= end.
    constexpr bool contains(Date date) const { return m_start <= date && date <= m_end; }

    // Closed: intervals that only share an end point intersect.
    constexpr bool intersects(const DateInterval& other) const {
        return contains(other.m_start) || contains(other.m_end) || other.contains(m_start) ||
               other.contains(m_end);
    }

    // The common part; zero-length when the two only touch; absent when they
    // do not intersect.
    std::optional<DateInterval> intersection(const DateInterval& other) const {
        if (!intersects(other)) {
            return std::nullopt;
        }
        return DateInterval(std::max(m_start, other.m_start), std::min(m_end, other.m_end));
    }

    constexpr bool operator==(const DateInterval&) const = default;
    // Ordered by start, then by duration.
    constexpr std::partial_ordering operator<=>(const DateInterval& other) const {
        if (auto order = m_start <=> other.m_start; order != 0) {
            return order;
        }
        return duration() <=> other.duration();
    }

private:
    Date m_start;
    Date m_end;
};

}  // namespace foundation
