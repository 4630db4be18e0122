#include "report/ReportEvents.h"

#include "database/EventManagedObject.h"

namespace reportevents {

std::vector<CustodyEvent> asScheduled(std::vector<CustodyEvent> events) {
    std::vector<CustodyEvent> scheduled;
    scheduled.reserve(events.size());
    for (CustodyEvent& event : events) {
        switch (event.status) {
            case CustodyEventStatus::unscheduled:
            case CustodyEventStatus::removedSpot:
            case CustodyEventStatus::permanentlyDeleted:
                continue;
            case CustodyEventStatus::canceled:
            case CustodyEventStatus::actual:
                event.status = CustodyEventStatus::planned;
                break;
            case CustodyEventStatus::planned:
            case CustodyEventStatus::virtualSpot:
                break;
        }
        event.alignRelatedProperties();
        scheduled.push_back(std::move(event));
    }
    return scheduled;
}

std::vector<CustodyEvent> fetchSchedule(const foundation::DateInterval& interval,
                                        std::optional<CustodyEventType> type,
                                        objectstore::ManagedObjectContext* context) {
    if (!context) {
        return {};
    }
    return asScheduled(EventManagedObject::custodyEvents(
        EventScope::scheduled, interval, std::nullopt, std::nullopt, type, *context));
}

std::vector<CustodyEvent> fetchActual(const foundation::DateInterval& interval,
                                      std::optional<CustodyEventType> type,
                                      objectstore::ManagedObjectContext* context) {
    if (!context) {
        return {};
    }
    return EventManagedObject::custodyEvents(EventScope::all, interval, std::nullopt, std::nullopt,
                                             type, *context);
}

}  // namespace reportevents
