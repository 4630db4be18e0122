#pragma once

// When a custody event made from the month calendar runs, and the event
// itself: its type from the menu, its persons and alert rule from the values
// used last, its times from the pointed time of day, snapped to the events of
// the same type around it.

#include "app/common/MainSourceListSettings.h"

#include "core/CustodyEvent.h"
#include "core/LastUsedValues.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"

#include <optional>
#include <vector>

struct NewCustodyEventTimes {
    foundation::Date start;
    foundation::Date end;
    // Unscheduled when it starts before tomorrow, else planned.
    CustodyEventStatus status = CustodyEventStatus::planned;

    bool operator==(const NewCustodyEventTimes&) const = default;

    // Seconds: care 27 hours, a call ten minutes, expenses and memos none.
    static double defaultDuration(CustodyEventType type);
    static constexpr double startStep = 300.0;
    // Where a new care period looks for the next change of care.
    static constexpr double careEndWindowStart = 300.0;
    static constexpr double careEndWindowEnd = 604800.0;

    // The start is the pointed time (now without one) rounded down to five
    // minutes. With a pointed time it snaps to the nearest actual start, or
    // else end, of the page's events of the type on that day (starts are
    // tried before ends, so a start wins a tie); a care period then ends at
    // the next start of care, or end of a care period under way, between five
    // minutes and seven days later. Otherwise the end is the start plus the
    // type's default duration.
    static NewCustodyEventTimes make(CustodyEventType type,
                                     const std::optional<foundation::Date>& pointedDate,
                                     const std::vector<CustodyEvent>& pageEvents,
                                     foundation::Date now, const foundation::Calendar& calendar);
};

// A new, unsaved event of the type with a new identifier: persons and alert
// rule from the values used last and the persons the sidebar shows (the
// caregivers, then the children), the times above in the current calendar at
// the environment's now, made consistent.
CustodyEvent makeNewCustodyEvent(CustodyEventType type,
                                 const std::optional<foundation::Date>& pointedDate,
                                 const std::vector<CustodyEvent>& pageEvents,
                                 const std::vector<CustodyPerson>& designatedPersons,
                                 const MainSourceListSettings& settings,
                                 const LastUsedValues& lastUsedValues);
