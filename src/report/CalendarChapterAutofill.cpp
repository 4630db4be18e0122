#include "report/CalendarChapter.h"

#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

using foundation::DateInterval;

std::vector<CustodyEvent> CalendarChapter::autofillCareEvents(
    const std::vector<CustodyEvent>& events, bool asScheduled, const CustodyPerson& caregiver,
    const std::vector<CustodyPerson>& children, const DateInterval& fetchInterval) {
    std::vector<CustodyEvent> result;
    const auto status = asScheduled ? CustodyEventStatus::planned : CustodyEventStatus::actual;
    for (const auto& child : children) {
        const auto covered = coveredCareIntervals(events, child, asScheduled, caregiver);
        for (auto& event :
             makeAutofillEvents(gaps(fetchInterval, covered), caregiver, child, status)) {
            result.push_back(std::move(event));
        }
    }
    return result;
}

QList<DateInterval> CalendarChapter::coveredCareIntervals(const std::vector<CustodyEvent>& events,
                                                          const CustodyPerson& child,
                                                          bool asScheduled,
                                                          const CustodyPerson& caregiver) {
    QList<DateInterval> result;
    for (const auto& event : events) {
        if (const auto interval = coveredCareInterval(event, child, asScheduled, caregiver)) {
            result.append(*interval);
        }
    }
    return result;
}

std::optional<DateInterval> CalendarChapter::coveredCareInterval(const CustodyEvent& event,
                                                                 const CustodyPerson& child,
                                                                 bool asScheduled,
                                                                 const CustodyPerson& caregiver) {
    if (event.type != CustodyEventType::care || !child.hasCommonIdentifiers(event.beneficiaries)) {
        return std::nullopt;
    }
    if (asScheduled) {
        if (event.status != CustodyEventStatus::planned &&
            event.status != CustodyEventStatus::virtualSpot) {
            printLine(
                QStringLiteral("Error in CalendarChapter.autofillCareEvents: Invalid status"));
            return std::nullopt;
        }
    } else if (event.status == CustodyEventStatus::canceled &&
               !caregiver.hasCommonIdentifiers({event.caregiver})) {
        // Another caregiver's canceled care leaves its time to the autofill caregiver.
        return std::nullopt;
    }
    return event.dateInterval();
}

std::vector<CustodyEvent> CalendarChapter::makeAutofillEvents(const QList<DateInterval>& gaps,
                                                              const CustodyPerson& caregiver,
                                                              const CustodyPerson& child,
                                                              CustodyEventStatus status) {
    std::vector<CustodyEvent> result;
    result.reserve(gaps.size());
    for (const auto& gap : gaps) {
        result.push_back(makeAutofillEvent(gap, caregiver, child, status));
    }
    return result;
}

CustodyEvent CalendarChapter::makeAutofillEvent(const DateInterval& gap,
                                                const CustodyPerson& caregiver,
                                                const CustodyPerson& child,
                                                CustodyEventStatus status) {
    auto event = CustodyEvent::initNew(CustodyEventType::care, CustodyEvent::newIdentifier());
    event.title = localized(QStringLiteral("PARENTING TIME"));
    event.caregiver = caregiver.identifier;
    event.beneficiaries = {child.identifier};
    event.dateFrom = event.plannedDateFrom = gap.start();
    event.dateTo = event.plannedDateTo = gap.end();
    event.status = status;
    event.alignRelatedProperties();
    return event;
}
