#pragma once

// One day cell of a calendar page: its interval, its flags and the pieces
// of entries that fall on it. Made only by CalendarSpan::makeCalendarDays;
// the flags never change, the lists fill during the page's layout.

#include "calendar/CalendarEntry.h"

#include "platform/foundation/DateInterval.h"

#include <memory>
#include <vector>

class CalendarDay {
public:
    CalendarDay(foundation::DateInterval dateInterval, bool isDayOff, bool canShowContent,
                bool isOutsideScope, bool canContinueRight)
        : dateInterval(dateInterval),
          isDayOff(isDayOff),
          canShowContent(canShowContent),
          isOutsideScope(isOutsideScope),
          canContinueRight(canContinueRight) {}
    virtual ~CalendarDay() = default;

    // From the start of the day to the start of the next day.
    const foundation::DateInterval dateInterval;
    // Saturday or Sunday.
    const bool isDayOff;
    // Inside the page's content range.
    const bool canShowContent;
    const bool isOutsideScope;
    // A bar may go on into the next cell of the same grid row.
    const bool canContinueRight;

    // In the order assigned.
    std::vector<CalendarEntryOccurence> occurrences;
    // The birthday (holiday) entries of the occurrences, in entry order; an
    // entry occurring twice on the day is listed twice.
    std::vector<CalendarEntryPtr> birthdays;
    std::vector<CalendarEntryPtr> holidays;

    // Appends the occurrences; both lists stay as rebuilt from all occurrences.
    virtual void assignEntries(std::vector<CalendarEntryOccurence> newOccurrences);
    // Empties the three lists, before the page is laid out again.
    void removeAllEntries();
};

using CalendarDayPtr = std::shared_ptr<CalendarDay>;
