#pragma once

// The calendar units a date can be broken into, and a value holding any of
// them. Every field is optional: absent means "not given" (when building a
// date) or "not asked for" (when reading one). Values are 64-bit like the
// platform's; calendars refuse values beyond what they can compute.

#include "platform/foundation/TimeZone.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace foundation {

enum class CalendarComponent {
    era,
    year,
    month,
    day,
    hour,
    minute,
    second,
    weekday,         // 1 = Sunday ... 7 = Saturday
    weekdayOrdinal,  // the n-th such weekday of the month
    weekOfMonth,
    weekOfYear,
    yearForWeekOfYear,
    nanosecond,
    timeZone,
};

// A small set of calendar components.
class CalendarComponentSet {
public:
    constexpr CalendarComponentSet() = default;
    constexpr CalendarComponentSet(std::initializer_list<CalendarComponent> components) {
        for (CalendarComponent component : components) {
            insert(component);
        }
    }
    constexpr CalendarComponentSet(CalendarComponent component) { insert(component); }

    constexpr bool contains(CalendarComponent component) const {
        return (m_bits & bit(component)) != 0;
    }
    constexpr void insert(CalendarComponent component) { m_bits |= bit(component); }
    constexpr void remove(CalendarComponent component) { m_bits &= ~bit(component); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr bool operator==(const CalendarComponentSet&) const = default;

private:
    static constexpr std::uint32_t bit(CalendarComponent component) {
        return std::uint32_t{1} << static_cast<unsigned>(component);
    }
    std::uint32_t m_bits = 0;
};

struct DateComponents {
    std::optional<std::int64_t> era = std::nullopt;
    std::optional<std::int64_t> year = std::nullopt;
    std::optional<std::int64_t> month = std::nullopt;  // 1 ... 12
    std::optional<std::int64_t> day = std::nullopt;    // day of the month
    std::optional<std::int64_t> hour = std::nullopt;
    std::optional<std::int64_t> minute = std::nullopt;
    std::optional<std::int64_t> second = std::nullopt;
    std::optional<std::int64_t> nanosecond = std::nullopt;
    std::optional<std::int64_t> weekday = std::nullopt;
    std::optional<std::int64_t> weekdayOrdinal = std::nullopt;
    std::optional<std::int64_t> weekOfMonth = std::nullopt;
    std::optional<std::int64_t> weekOfYear = std::nullopt;
    std::optional<std::int64_t> yearForWeekOfYear = std::nullopt;
    std::optional<TimeZone> timeZone = std::nullopt;

    // The field of a component; always absent for `timeZone`.
    std::optional<std::int64_t> value(CalendarComponent component) const {
        const std::optional<std::int64_t>* field = fieldFor(component);
        return field ? *field : std::nullopt;
    }
    void setValue(std::optional<std::int64_t> value, CalendarComponent component) {
        if (auto* field = const_cast<std::optional<std::int64_t>*>(fieldFor(component))) {
            *field = value;
        }
    }

    bool operator==(const DateComponents&) const = default;

private:
    const std::optional<std::int64_t>* fieldFor(CalendarComponent component) const {
        switch (component) {
            case CalendarComponent::era: return &era;
            case CalendarComponent::year: return &year;
            case CalendarComponent::month: return &month;
            case CalendarComponent::day: return &day;
            case CalendarComponent::hour: return &hour;
            case CalendarComponent::minute: return &minute;
            case CalendarComponent::second: return &second;
            case CalendarComponent::weekday: return &weekday;
            case CalendarComponent::weekdayOrdinal: return &weekdayOrdinal;
            case CalendarComponent::weekOfMonth: return &weekOfMonth;
            case CalendarComponent::weekOfYear: return &weekOfYear;
            case CalendarComponent::yearForWeekOfYear: return &yearForWeekOfYear;
            case CalendarComponent::nanosecond: return &nanosecond;
            case CalendarComponent::timeZone: return nullptr;
        }
        return nullptr;
    }
};

}  // namespace foundation
