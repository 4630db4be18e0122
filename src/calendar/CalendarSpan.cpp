/*
 * Builds a calendar page's date ranges and its list of days. The constructor derives the calendar
 * range from the scope through makeCalendarDateInterval, then takes the content range as that
 * whole range or only the scope; contentDateInterval reads calendarDateInterval, so it must stay
 * declared after it in the struct. makeCalendarDays walks the calendar range one day at a time and
 * marks each day against the content and scope ranges. shortWeekdaySymbols rotates the locale's
 * weekday titles so that they begin with the first grid day.
 */
#include "calendar/CalendarSpan.h"

#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "platform/foundation/Log.h"

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateInterval;

namespace {

// Adds the weeks as a weekOfYear component; absent when the calendar cannot add them.
std::optional<Date> addingWeeks(Date date, const Calendar& calendar, int weeks) {
    DateComponents components;
    components.weekOfYear = weeks;
    return calendar.dateByAdding(components, date);
}

}  // namespace

CalendarSpan::CalendarSpan(const Calendar& calendar, CalendarSpanMode spanMode,
                           const DateInterval& scopeDateInterval, bool includeContentOutsideScope)
    : calendar(calendar),
      spanMode(spanMode),
      scopeDateInterval(scopeDateInterval),
      calendarDateInterval(makeCalendarDateInterval(scopeDateInterval, calendar, spanMode)),
      includeContentOutsideScope(includeContentOutsideScope),
      contentDateInterval(includeContentOutsideScope ? calendarDateInterval : scopeDateInterval) {}

DateInterval CalendarSpan::makeCalendarDateInterval(const DateInterval& scope,
                                                    const Calendar& calendar,
                                                    CalendarSpanMode mode) {
    // The grid begins at the start of the week holding the scope's start, or at the scope's start
    // when the calendar gives no such week.
    const auto week = calendar.dateInterval(Calendar::Component::weekOfYear, scope.start());
    const Date weekStart = week ? week->start() : scope.start();
    switch (mode) {
        case CalendarSpanMode::fixed4Weeks:
        case CalendarSpanMode::fixed6Weeks: {
            const int weeks = mode == CalendarSpanMode::fixed4Weeks ? 4 : 6;
            const std::optional<Date> end = addingWeeks(weekStart, calendar, weeks);
            // If adding the weeks fails, the range collapses to an empty interval at the week
            // start.
            return DateInterval(weekStart, end.value_or(weekStart));
        }
        case CalendarSpanMode::automatic:
            break;
    }
    // Bound the weeks before walking them: a scope without a real end (up to
    // the distant future) would otherwise give hundreds of thousands of days.
    const std::optional<Date> limit = addingWeeks(weekStart, calendar, maximumWeekCount);
    // When no limit date can be computed, the scope is rounded to whole weeks without a bound.
    if (!limit) {
        return roundedToAllWeeks(scope, false, calendar);
    }
    DateInterval bounded = scope;
    if (scope.end() > *limit) {
        LOG_WARNING(QStringLiteral("Calendar range limited to %1 weeks").arg(maximumWeekCount),
                    QStringLiteral("makeCalendarDateInterval(scope:calendar:mode:)"));
        bounded = DateInterval(scope.start(), *limit);
    }
    const DateInterval rounded = roundedToAllWeeks(bounded, false, calendar);
    // Rounding out to whole weeks can move the end past the limit, so the end is clamped to it.
    return DateInterval(rounded.start(), std::min(rounded.end(), *limit));
}

std::vector<CalendarDayPtr> CalendarSpan::makeCalendarDays() const {
    std::vector<CalendarDayPtr> days;
    Date day = calendarDateInterval.start();
    const Date end = calendarDateInterval.end();
    while (day < end) {
        const std::optional<Date> next = startOfNextDay(day, calendar);
        // Stops when the next day cannot be computed or does not come after this one, so the loop
        // always ends.
        if (!next || !(*next > day)) {
            break;
        }
        // The last day of a week is the one whose next day starts a week.
        const bool isLastOfWeek =
            calendar.component(Calendar::Component::weekday, *next) == calendar.firstWeekday();
        // A bar may run on to the right only inside the same row and only while the next day is
        // still within the content range.
        const bool canContinueRight = !isLastOfWeek && *next < contentDateInterval.end();
        const Date dayStart = calendar.startOfDay(day).value_or(day);
        // Days after the first begin at their start: their end is the next.
        const Date dayEnd =
            dayStart == day ? *next : startOfNextDay(dayStart, calendar).value_or(*next);
        // Both tests are half-open: a day starting exactly at a range's end lies outside it.
        const bool canShowContent =
            contentDateInterval.start() <= day && day < contentDateInterval.end();
        const bool isOutsideScope =
            day < scopeDateInterval.start() || day >= scopeDateInterval.end();
        days.push_back(std::make_shared<CalendarDay>(DateInterval(dayStart, dayEnd),
                                                     isWeekend(day, calendar), canShowContent,
                                                     isOutsideScope, canContinueRight));
        day = *next;
    }
    return days;
}

QStringList CalendarSpan::shortWeekdaySymbols() const {
    const QStringList symbols = Calendar::current().shortWeekdaySymbols();
    const auto weekday =
        calendar.component(Calendar::Component::weekday, calendarDateInterval.start());
    // A list without seven symbols, or a weekday outside 1 to 7, is returned unrotated.
    if (symbols.size() != 7 || !weekday || *weekday < 1 || *weekday > 7) {
        return symbols;
    }
    // With weekday 3, first is 2: the result is the list from its third symbol on, followed by its
    // first two symbols.
    const qsizetype first = *weekday - 1;
    return symbols.mid(first) + symbols.mid(0, first);
}
