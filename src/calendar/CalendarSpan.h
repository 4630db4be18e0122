#pragma once

// The date range one calendar page shows. A span separates the scope (what
// the page is about: a month, a report period), the calendar range (the
// whole weeks of the grid) and the content range (where entries are drawn:
// the calendar range, or only the scope).

#include "calendar/CalendarDay.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateInterval.h"

#include <QStringList>

#include <vector>

// `automatic` rounds the scope to the whole weeks it touches.
enum class CalendarSpanMode { fixed4Weeks, fixed6Weeks, automatic };

struct CalendarSpan {
    // The longest grid any page shows: an automatic range is cut to it, so an
    // open-ended scope never makes a page of endless days.
    static constexpr int maximumWeekCount = 6;

    CalendarSpan(const foundation::Calendar& calendar, CalendarSpanMode spanMode,
                 const foundation::DateInterval& scopeDateInterval,
                 bool includeContentOutsideScope);

    foundation::Calendar calendar;
    CalendarSpanMode spanMode;
    foundation::DateInterval scopeDateInterval;
    foundation::DateInterval calendarDateInterval;
    bool includeContentOutsideScope;
    foundation::DateInterval contentDateInterval;

    // The whole weeks from the week holding the scope's start: 4 or 6 weeks,
    // or (automatic) every week the scope touches, at most maximumWeekCount.
    static foundation::DateInterval makeCalendarDateInterval(const foundation::DateInterval& scope,
                                                             const foundation::Calendar& calendar,
                                                             CalendarSpanMode mode);
    // One day per day of the calendar range, in date order.
    std::vector<CalendarDayPtr> makeCalendarDays() const;
    // The seven column titles, starting with the weekday of the first grid day.
    QStringList shortWeekdaySymbols() const;

    bool operator==(const CalendarSpan&) const = default;
};
