#include "app/maincalendar/NewCustodyEventTimes.h"

#include "core/DateHelpers.h"

#include "platform/foundation/Environment.h"

#include <cmath>

using foundation::Calendar;
using foundation::Date;

double NewCustodyEventTimes::defaultDuration(CustodyEventType type) {
    switch (type) {
        case CustodyEventType::care:
            return 97200.0;
        case CustodyEventType::call:
            return 600.0;
        case CustodyEventType::expense:
        case CustodyEventType::memo:
            return 0.0;
    }
    return 0.0;
}

namespace {

// The start of the nearest boundary of the day's events; none without one.
std::optional<Date> nearestBoundary(Date pointed, const std::vector<const CustodyEvent*>& events,
                                    Date dayStart, Date nextDayStart) {
    std::vector<Date> candidates;
    const auto inDay = [&](Date date) { return date >= dayStart && date < nextDayStart; };
    for (const CustodyEvent* event : events) {
        if (inDay(event->dateFrom)) {
            candidates.push_back(event->dateFrom);
        }
    }
    for (const CustodyEvent* event : events) {
        if (inDay(event->dateTo)) {
            candidates.push_back(event->dateTo);
        }
    }
    std::optional<Date> nearest;
    double nearestDistance = 0.0;
    for (const Date candidate : candidates) {
        const double distance = std::fabs(candidate - pointed);
        // Strictly nearer only: of equally near candidates the first stays.
        if (!nearest || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The next change of care within the window after the start; none without one.
std::optional<Date> nextChangeOfCare(Date start, const std::vector<const CustodyEvent*>& events) {
    const Date windowStart = start + NewCustodyEventTimes::careEndWindowStart;
    const Date windowEnd = start + NewCustodyEventTimes::careEndWindowEnd;
    const auto inWindow = [&](Date date) { return date >= windowStart && date <= windowEnd; };
    std::optional<Date> earliest;
    const auto consider = [&earliest](Date date) {
        if (!earliest || date < *earliest) {
            earliest = date;
        }
    };
    for (const CustodyEvent* event : events) {
        if (inWindow(event->dateFrom)) {
            consider(event->dateFrom);
        }
        if (event->dateFrom <= start && inWindow(event->dateTo)) {
            consider(event->dateTo);
        }
    }
    return earliest;
}

}  // namespace

NewCustodyEventTimes NewCustodyEventTimes::make(CustodyEventType type,
                                                const std::optional<Date>& pointedDate,
                                                const std::vector<CustodyEvent>& pageEvents,
                                                Date now, const Calendar& calendar) {
    const double duration = defaultDuration(type);
    NewCustodyEventTimes times;
    times.start = rounded(pointedDate.value_or(now), startStep, FloatingPointRoundingRule::down);
    times.end = times.start + duration;

    if (pointedDate) {
        std::vector<const CustodyEvent*> sameType;
        for (const CustodyEvent& event : pageEvents) {
            if (event.type == type) {
                sameType.push_back(&event);
            }
        }
        const std::optional<Date> dayStart = calendar.startOfDay(times.start);
        const std::optional<Date> nextDayStart = startOfNextDay(times.start, calendar);
        if (dayStart && nextDayStart) {
            if (const std::optional<Date> nearest =
                    nearestBoundary(times.start, sameType, *dayStart, *nextDayStart)) {
                times.start = *nearest;
            }
        }
        times.end = times.start + duration;
        if (type == CustodyEventType::care) {
            if (const std::optional<Date> change = nextChangeOfCare(times.start, sameType)) {
                times.end = *change;
            }
        }
    }

    const std::optional<Date> tomorrow = startOfNextDay(now, calendar);
    times.status = tomorrow && times.start >= *tomorrow ? CustodyEventStatus::planned
                                                        : CustodyEventStatus::unscheduled;
    return times;
}

CustodyEvent makeNewCustodyEvent(CustodyEventType type, const std::optional<Date>& pointedDate,
                                 const std::vector<CustodyEvent>& pageEvents,
                                 const std::vector<CustodyPerson>& designatedPersons,
                                 const MainSourceListSettings& settings,
                                 const LastUsedValues& lastUsedValues) {
    CustodyEvent event = CustodyEvent::initNew(type, CustodyEvent::newIdentifier());
    std::vector<CustodyPerson> candidates =
        settings.selectedCustodyPersons(designatedPersons, CustodyPersonType::caregiver);
    const std::vector<CustodyPerson> children =
        settings.selectedCustodyPersons(designatedPersons, CustodyPersonType::child);
    candidates.insert(candidates.end(), children.begin(), children.end());
    event = applyingLastUsedValues(event, lastUsedValues, candidates);

    const NewCustodyEventTimes times = NewCustodyEventTimes::make(
        type, pointedDate, pageEvents, foundation::now(), foundation::Environment::calendar());
    event.status = times.status;
    event.dateFrom = event.plannedDateFrom = times.start;
    event.dateTo = event.plannedDateTo = times.end;
    event.alignRelatedProperties();
    return event;
}
