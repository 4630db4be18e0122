#pragma once

// Small builders shared by the calendar engine tests: Berlin wall times, a
// page span pinned to a month, and entries made by hand.

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarEntry.h"
#include "calendar/CalendarSpan.h"
#include "core/BerlinTime.h"

#include "platform/foundation/Calendar.h"

#include <memory>

namespace calendartest {

using berlintime::berlin;
using foundation::Date;
using foundation::DateInterval;

// The pinned environment's calendar: Berlin, Monday first.
inline foundation::Calendar calendar() { return foundation::Calendar::current(); }

// A six-week page of the month, content on every grid day.
inline CalendarSpan monthSpan(int year, int month,
                              CalendarSpanMode mode = CalendarSpanMode::fixed6Weeks,
                              bool includeContentOutsideScope = true) {
    const int nextYear = month == 12 ? year + 1 : year;
    const int nextMonth = month == 12 ? 1 : month + 1;
    return CalendarSpan(calendar(), mode,
                        DateInterval(berlin(year, month, 1), berlin(nextYear, nextMonth, 1)),
                        includeContentOutsideScope);
}

inline CalendarEntryPtr entry(CalendarEntry::EntryType type, Date start, Date end,
                              const QString& title = QStringLiteral("Entry"),
                              BarLabelStyle labelStyle = BarLabelStyle::title, int sortIndex = 0) {
    return std::make_shared<CalendarEntry>(
        std::any(), type, CustodyEventStatus::actual, title, DateInterval(start, end), false,
        QList<QColor>{}, QString(), CalendarEntry::SelectionStyle::none, labelStyle, sortIndex);
}

}  // namespace calendartest
