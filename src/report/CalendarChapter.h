#pragma once

// The custody calendar chapter's care autofill: the time of the report
// period that no care event covers for a child is filled with "PARENTING
// TIME" of the caregiver the report settings name, once for the schedule
// and once for the actual record. The filled events live only inside the
// chapter and are never stored.

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include "platform/foundation/DateInterval.h"

#include <QList>

#include <optional>
#include <vector>

class CalendarChapter {
public:
    // The filled events of every child, in child order, each child's in
    // time order; planned when filling the schedule, else actual.
    static std::vector<CustodyEvent> autofillCareEvents(
        const std::vector<CustodyEvent>& events, bool asScheduled, const CustodyPerson& caregiver,
        const std::vector<CustodyPerson>& children, const foundation::DateInterval& fetchInterval);

    // The intervals the list's care events cover for the child, in list order.
    static QList<foundation::DateInterval> coveredCareIntervals(
        const std::vector<CustodyEvent>& events, const CustodyPerson& child, bool asScheduled,
        const CustodyPerson& caregiver);
    // One event's covered interval: care naming the child; in the schedule a
    // planned or virtual-spot event, in the actual record every status but a
    // canceled event of the autofill caregiver. Any other status in the
    // schedule prints "Error in CalendarChapter.autofillCareEvents: Invalid
    // status" and covers nothing.
    static std::optional<foundation::DateInterval> coveredCareInterval(
        const CustodyEvent& event, const CustodyPerson& child, bool asScheduled,
        const CustodyPerson& caregiver);

    static std::vector<CustodyEvent> makeAutofillEvents(const QList<foundation::DateInterval>& gaps,
                                                        const CustodyPerson& caregiver,
                                                        const CustodyPerson& child,
                                                        CustodyEventStatus status);
    static CustodyEvent makeAutofillEvent(const foundation::DateInterval& gap,
                                          const CustodyPerson& caregiver,
                                          const CustodyPerson& child, CustodyEventStatus status);
};
