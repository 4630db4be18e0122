#pragma once

// The events a chapter lists, read once for the chapter's whole span: the
// schedule (every scheduled event in its planned form) and the actual
// record.

#include "core/CustodyEvent.h"

#include "platform/foundation/DateInterval.h"

#include <optional>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
}

namespace reportevents {

// The events in their scheduled form: unscheduled, removed and deleted ones
// dropped, canceled and actual ones made planned, each aligned so that its
// actual dates and amount are the planned ones.
std::vector<CustodyEvent> asScheduled(std::vector<CustodyEvent> events);

// Events of the scheduled statuses whose planned dates overlap the
// interval, taken as scheduled; none without a context.
std::vector<CustodyEvent> fetchSchedule(const foundation::DateInterval& interval,
                                        std::optional<CustodyEventType> type,
                                        objectstore::ManagedObjectContext* context);
// Events of every listed status whose actual dates overlap the interval.
std::vector<CustodyEvent> fetchActual(const foundation::DateInterval& interval,
                                      std::optional<CustodyEventType> type,
                                      objectstore::ManagedObjectContext* context);

}  // namespace reportevents
