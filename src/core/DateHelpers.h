#pragma once

// Small stateless helpers on dates and intervals: starts of days, weeks,
// months and years, noon of a day, weekday tests, components and names,
// half-open membership, overlap and rounding.
//
// Two kinds of calendar helpers:
// - calendar-argument helpers take the calendar to use (in practice the
//   Gregorian calendar with the user's first weekday, or the current one);
// - current-calendar helpers (year, month, day and the names) always use the
//   environment's current calendar.
//
// Adding days, weeks, months or years never wraps. Where the calendar cannot
// answer (a non-finite date, or one beyond what the calendar computes) the
// helpers answer absent rather than a made-up date. All functions are pure.

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"

#include <QString>

#include <cstdint>
#include <optional>

// --- Starts of periods (calendar-argument)

// The start of the date's day plus n days.
std::optional<foundation::Date> startOfDayAddingDays(foundation::Date date,
                                                     const foundation::Calendar& calendar,
                                                     std::int64_t days);
std::optional<foundation::Date> startOfPreviousDay(foundation::Date date,
                                                   const foundation::Calendar& calendar);
std::optional<foundation::Date> startOfNextDay(foundation::Date date,
                                               const foundation::Calendar& calendar);

// 12:00 on the date's day; the start of the day plus 43,200 seconds when the
// calendar cannot set the hour.
std::optional<foundation::Date> midday(foundation::Date date,
                                       const foundation::Calendar& calendar);

// The first instant of the date's month (from the year and month of the
// start of its day).
std::optional<foundation::Date> startOfMonth(foundation::Date date,
                                             const foundation::Calendar& calendar);
std::optional<foundation::Date> startOfMonthAddingMonths(foundation::Date date,
                                                         const foundation::Calendar& calendar,
                                                         std::int64_t months);
std::optional<foundation::Date> startOfNextMonth(foundation::Date date,
                                                 const foundation::Calendar& calendar);
std::optional<foundation::Date> startOfPreviousMonth(foundation::Date date,
                                                     const foundation::Calendar& calendar);

// The first instant of the date's year.
std::optional<foundation::Date> startOfYear(foundation::Date date,
                                            const foundation::Calendar& calendar);
std::optional<foundation::Date> startOfYearAddingYears(foundation::Date date,
                                                       const foundation::Calendar& calendar,
                                                       std::int64_t years);
std::optional<foundation::Date> startOfNextYear(foundation::Date date,
                                                const foundation::Calendar& calendar);
std::optional<foundation::Date> startOfPreviousYear(foundation::Date date,
                                                    const foundation::Calendar& calendar);

// The start of the calendar week (week-of-year unit, so the calendar's first
// weekday) that holds the date, plus n weeks. When the calendar gives no
// week, the date itself stands for the week's start.
std::optional<foundation::Date> startOfWeekAddingWeeks(foundation::Date date,
                                                       const foundation::Calendar& calendar,
                                                       std::int64_t weeks);
std::optional<foundation::Date> startOfPreviousWeek(foundation::Date date,
                                                    const foundation::Calendar& calendar);

// --- Day tests (calendar-argument)

// True when the next day begins a calendar week (the date's day closes one).
bool isLastDayOfWeek(foundation::Date date, const foundation::Calendar& calendar);
// Saturday or Sunday, whatever the calendar's first weekday.
bool isWeekend(foundation::Date date, const foundation::Calendar& calendar);

// --- Components and names (current calendar)

std::optional<int> year(foundation::Date date);
std::optional<int> month(foundation::Date date);
std::optional<int> day(foundation::Date date);

// Stand-alone month and weekday names; empty text when the index falls
// outside the list. A date without a weekday counts as Sunday (1).
QString monthSymbol(foundation::Date date);
QString shortMonthSymbol(foundation::Date date);
QString weekdaySymbol(foundation::Date date);
QString shortWeekdaySymbol(foundation::Date date);

// --- Membership and overlap (no calendar)

// start <= date < end (half-open): never within a zero-length interval.
bool isWithin(foundation::Date date, const foundation::DateInterval& interval);
// The exact negation of isWithin.
bool isOutside(foundation::Date date, const foundation::DateInterval& interval);

// Half-open overlap: other.start < interval.end, and other.end > interval.start
// (other.end >= interval.start when other has zero length, so an instant
// overlaps when interval.start <= instant < interval.end).
bool isOverlapping(const foundation::DateInterval& interval,
                   const foundation::DateInterval& other);

// With `positiveDurationOnly`: the intervals share a part longer than zero.
// Without: the platform's closed test (touching intervals intersect).
bool hasIntersection(const foundation::DateInterval& interval,
                     const foundation::DateInterval& other, bool positiveDurationOnly);

// --- Rounding (no calendar)

enum class FloatingPointRoundingRule {
    toNearestOrAwayFromZero,
    toNearestOrEven,
    up,
    down,
    towardZero,
    awayFromZero,
};

// The date on the grid of `step` seconds since the reference date (absolute
// time, not local clock time) that the rule picks. A step that is not a
// positive finite number, or a non-finite date, gives the date unchanged.
foundation::Date rounded(foundation::Date date, double step, FloatingPointRoundingRule rule);
