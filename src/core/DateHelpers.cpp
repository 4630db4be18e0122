/*
 * Every period helper rests on two private paths: startOfPeriod rebuilds a date from the era, year
 * and, optionally, month of the start of its day, and adding shifts a start that may be absent by
 * one calendar unit. The day, week, month and year variants differ only in which start they take
 * and which unit they add, so an absent start yields an absent result. The name helpers turn the
 * current calendar's month or weekday, counted from 1, into an index into a zero-based symbol
 * list. The interval tests and rounding use raw times only.
 */
#include "core/DateHelpers.h"

#include <algorithm>
#include <cmath>

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateInterval;
using Component = foundation::CalendarComponent;

namespace {

// Callers can pass the optional result of startOfDay or startOfMonth straight in. An absent date
// short-circuits to absent and is never handed to dateByAdding.
std::optional<Date> adding(const Calendar& calendar, Component component, std::int64_t value,
                           std::optional<Date> date) {
    if (!date) {
        return std::nullopt;
    }
    return calendar.dateByAdding(component, value, *date);
}

// Components are read from the start of the day, not from the date itself. Only era, year and
// (with withMonth) month are requested, so the rebuilt date falls on day 1 of that month, or on
// the first day of the year.
std::optional<Date> startOfPeriod(Date date, const Calendar& calendar, bool withMonth) {
    const std::optional<Date> start = calendar.startOfDay(date);
    if (!start) {
        return std::nullopt;
    }
    const DateComponents parts =
        withMonth ? calendar.dateComponents({Component::era, Component::year, Component::month},
                                            *start)
                  : calendar.dateComponents({Component::era, Component::year}, *start);
    // A missing year, or a missing month when one was asked for, would leave calendar.date with
    // incomplete parts, so absent is answered instead.
    if (!parts.year || (withMonth && !parts.month)) {
        return std::nullopt;
    }
    return calendar.date(parts);
}

std::optional<int> currentComponent(Component component, Date date) {
    const auto value = Calendar::current().component(component, date);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// QList::at needs a valid index, so a negative or too-large index gives an empty string instead.
QString symbolAt(const QStringList& symbols, std::int64_t index) {
    if (index < 0 || index >= symbols.size()) {
        return {};
    }
    return symbols.at(static_cast<qsizetype>(index));
}

// The pointer to member picks the full or short stand-alone list, so one body serves both. Months
// count from 1, so month 3 reads symbols[2].
QString monthName(Date date, QStringList (Calendar::*list)() const) {
    const Calendar calendar = Calendar::current();
    const auto value = calendar.component(Component::month, date);
    if (!value) {
        return {};
    }
    return symbolAt((calendar.*list)(), *value - 1);
}

QString weekdayName(Date date, QStringList (Calendar::*list)() const) {
    const Calendar calendar = Calendar::current();
    const std::int64_t weekday = calendar.component(Component::weekday, date).value_or(1);
    return symbolAt((calendar.*list)(), weekday - 1);
}

}  // namespace

std::optional<Date> startOfDayAddingDays(Date date, const Calendar& calendar, std::int64_t days) {
    return adding(calendar, Component::day, days, calendar.startOfDay(date));
}

std::optional<Date> startOfPreviousDay(Date date, const Calendar& calendar) {
    return startOfDayAddingDays(date, calendar, -1);
}

std::optional<Date> startOfNextDay(Date date, const Calendar& calendar) {
    return startOfDayAddingDays(date, calendar, 1);
}

// Setting the hour puts the answer at local 12:00 even on a day whose clock shifts. The fallback
// of 12 × 3,600 seconds adds elapsed time instead.
std::optional<Date> midday(Date date, const Calendar& calendar) {
    const std::optional<Date> start = calendar.startOfDay(date);
    if (!start) {
        return std::nullopt;
    }
    if (auto noon = calendar.dateBySetting(Component::hour, 12, *start)) {
        return noon;
    }
    return *start + 43'200.0;
}

std::optional<Date> startOfMonth(Date date, const Calendar& calendar) {
    return startOfPeriod(date, calendar, true);
}

std::optional<Date> startOfMonthAddingMonths(Date date, const Calendar& calendar,
                                             std::int64_t months) {
    // Months are added to the first of the month, never to the date itself, so no day needs
    // clamping. Jan 31 goes through Jan 1 and, plus one month, gives Feb 1.
    return adding(calendar, Component::month, months, startOfMonth(date, calendar));
}

std::optional<Date> startOfNextMonth(Date date, const Calendar& calendar) {
    return startOfMonthAddingMonths(date, calendar, 1);
}

std::optional<Date> startOfPreviousMonth(Date date, const Calendar& calendar) {
    return startOfMonthAddingMonths(date, calendar, -1);
}

std::optional<Date> startOfYear(Date date, const Calendar& calendar) {
    return startOfPeriod(date, calendar, false);
}

std::optional<Date> startOfYearAddingYears(Date date, const Calendar& calendar,
                                           std::int64_t years) {
    return adding(calendar, Component::year, years, startOfYear(date, calendar));
}

std::optional<Date> startOfNextYear(Date date, const Calendar& calendar) {
    return startOfYearAddingYears(date, calendar, 1);
}

std::optional<Date> startOfPreviousYear(Date date, const Calendar& calendar) {
    return startOfYearAddingYears(date, calendar, -1);
}

std::optional<Date> startOfWeekAddingWeeks(Date date, const Calendar& calendar,
                                           std::int64_t weeks) {
    // The weekOfYear interval starts on the calendar's first weekday. If it is absent, the date is
    // shifted as it is, time of day included.
    const std::optional<DateInterval> week = calendar.dateInterval(Component::weekOfYear, date);
    return adding(calendar, Component::weekOfYear, weeks, week ? week->start() : date);
}

std::optional<Date> startOfPreviousWeek(Date date, const Calendar& calendar) {
    return startOfWeekAddingWeeks(date, calendar, -1);
}

// The test follows the calendar's own week. With first weekday 2 (Monday), a Sunday date's next
// day is a Monday, so it answers true. An absent next day answers false.
bool isLastDayOfWeek(Date date, const Calendar& calendar) {
    const std::optional<Date> next = startOfNextDay(date, calendar);
    if (!next) {
        return false;
    }
    return calendar.component(Component::weekday, *next) == calendar.firstWeekday();
}

bool isWeekend(Date date, const Calendar& calendar) {
    const auto weekday = calendar.component(Component::weekday, date);
    return weekday == 1 || weekday == 7;
}

std::optional<int> year(Date date) { return currentComponent(Component::year, date); }
std::optional<int> month(Date date) { return currentComponent(Component::month, date); }
std::optional<int> day(Date date) { return currentComponent(Component::day, date); }

QString monthSymbol(Date date) { return monthName(date, &Calendar::standaloneMonthSymbols); }

QString shortMonthSymbol(Date date) {
    return monthName(date, &Calendar::shortStandaloneMonthSymbols);
}

QString weekdaySymbol(Date date) {
    return weekdayName(date, &Calendar::standaloneWeekdaySymbols);
}

QString shortWeekdaySymbol(Date date) {
    return weekdayName(date, &Calendar::shortStandaloneWeekdaySymbols);
}

bool isWithin(Date date, const DateInterval& interval) {
    return interval.start() <= date && date < interval.end();
}

bool isOutside(Date date, const DateInterval& interval) { return !isWithin(date, interval); }

// A zero-length other at t overlaps when interval.start <= t < interval.end. So [10, 20) and [10,
// 10) overlap, while [5, 10) and [10, 20) do not, since 10 > 10 fails.
bool isOverlapping(const DateInterval& interval, const DateInterval& other) {
    if (!(other.start() < interval.end())) {
        return false;
    }
    if (other.start() == other.end()) {
        return other.end() >= interval.start();
    }
    return other.end() > interval.start();
}

bool hasIntersection(const DateInterval& interval, const DateInterval& other,
                     bool positiveDurationOnly) {
    // With the flag, the max/min test rejects touching pairs such as [0, 5) and [5, 9), whose
    // common part has length zero.
    if (!positiveDurationOnly) {
        return interval.intersects(other);
    }
    // The common part [later start, earlier end] is longer than zero.
    return std::max(interval.start(), other.start()) < std::min(interval.end(), other.end());
}

Date rounded(Date date, double step, FloatingPointRoundingRule rule) {
    const double seconds = date.timeIntervalSinceReferenceDate();
    // The negated comparison also catches a NaN step, since NaN > 0 is false. A zero, negative or
    // infinite step returns the date untouched.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(seconds)) {
        return date;
    }
    // Example with 9,000 seconds and a step of 3,600, which gives 2.5 steps: away-from-zero
    // rounding makes 3 (10,800 s), to-even makes 2 (std::nearbyint ties to even in the default
    // rounding mode), down makes 2, and up makes 3.
    const double steps = seconds / step;
    double whole = steps;
    switch (rule) {
        case FloatingPointRoundingRule::toNearestOrAwayFromZero: whole = std::round(steps); break;
        case FloatingPointRoundingRule::toNearestOrEven: whole = std::nearbyint(steps); break;
        case FloatingPointRoundingRule::up: whole = std::ceil(steps); break;
        case FloatingPointRoundingRule::down: whole = std::floor(steps); break;
        case FloatingPointRoundingRule::towardZero: whole = std::trunc(steps); break;
        case FloatingPointRoundingRule::awayFromZero:
            // Negative times, before the reference date, take floor and positive times take ceil,
            // so -2.1 becomes -3 and 2.1 becomes 3.
            whole = steps < 0 ? std::floor(steps) : std::ceil(steps);
            break;
    }
    return Date(whole * step);
}
