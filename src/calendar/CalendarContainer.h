#pragma once

// The laid-out content of one calendar page: its span, its days, the entries
// the owner appends, and the bar layout made for a CalendarLayout.
//
//   auto container = CalendarContainer::initFromSpan(span);
//   container->calendarEntries.push_back(entry);   // custody, device, holiday
//   container->finalizeLayout(layout);              // cheap when unchanged
//   painter.draw(*container, destination);          // fills drawingMap
//
// The layout gives every bar entry its bar (at least the minimum duration,
// never beyond the days it touches), its bar-and-label stretch (label inside,
// before or after the bar) and a bar row no overlapping stretch shares, then
// cuts every entry into per-day occurrences.

#include "calendar/CalendarDay.h"
#include "calendar/CalendarEntry.h"
#include "calendar/CalendarLayout.h"
#include "calendar/CalendarSpan.h"

#include <memory>
#include <optional>
#include <vector>

class CalendarContainer {
public:
    static std::shared_ptr<CalendarContainer> initFromSpan(const CalendarSpan& span);
    virtual ~CalendarContainer() = default;

    CalendarSpan span;
    std::vector<CalendarDayPtr> calendarDays;
    std::vector<CalendarEntryPtr> calendarEntries;
    std::optional<CalendarLayout> finalizedLayout;
    // Bar rows each day cell reserves: the highest bar index + 1.
    int barIndexesCount = 0;
    DrawingMap drawingMap;

    // Cuts every entry into the days' occurrences.
    virtual void layoutOccurrences();
    // Lays the bars out unless the last layout had an equal bars layout; a
    // new bar layout starts the days' lists afresh.
    virtual void finalizeLayout(const CalendarLayout& layout);
    virtual void assignTooltips(const CalendarLayout& layout);
    // Sorts the entries, gives bar entries bars, labels and rows; answers
    // the row count.
    virtual int layoutBarsAndLabels(const CalendarLayout& layout);

protected:
    explicit CalendarContainer(const CalendarSpan& span);
};

// The first (or, searching from the end, the last) day whose interval the
// given interval overlaps; prints "Error: Returned day can NOT show content"
// for a match that cannot show content and still answers it.
CalendarDayPtr firstDayMatching(const std::vector<CalendarDayPtr>& days,
                                const foundation::DateInterval& interval);
CalendarDayPtr lastDayMatching(const std::vector<CalendarDayPtr>& days,
                               const foundation::DateInterval& interval);
