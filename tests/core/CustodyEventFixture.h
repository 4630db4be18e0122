#pragma once

// Builds valid custody events for the record's tests, in a pinned
// environment (en_US, Europe/Berlin, Monday first, now 2026-12-13 12:00).

#include "core/CustodyEvent.h"

#include "core/BerlinTime.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace eventfixture {

using berlintime::berlin;
using foundation::Date;
using foundation::Decimal;

inline Decimal decimal(const char* text) {
    return *Decimal::parse(text);
}

inline CustodyLocation place(CustodyLocation::LocationType type, const QString& title,
                             double latitude, double longitude, Date timestamp) {
    CustodyLocation location;
    location.type = type;
    location.title = title;
    location.coordinate = {latitude, longitude};
    location.timestamp = timestamp;
    return location;
}

// An aligned, valid event of the type and status: 10:00 to 12:00 on 2 March
// 2026 (care and calls; expenses and memos at 10:00), one caregiver and one
// child, amount 1 for expenses.
inline CustodyEvent validEvent(CustodyEventType type,
                               CustodyEventStatus status = CustodyEventStatus::actual) {
    CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("E1"));
    event.status = status;
    event.caregiver = QStringLiteral("CARE-1");
    event.beneficiaries = {QStringLiteral("CHILD-1")};
    const bool instant = type == CustodyEventType::expense || type == CustodyEventType::memo;
    event.dateFrom = event.plannedDateFrom = berlin(2026, 3, 2, 10);
    event.dateTo = event.plannedDateTo = instant ? event.dateFrom : berlin(2026, 3, 2, 12);
    if (type == CustodyEventType::expense) {
        event.amount = event.plannedAmount = Decimal(1);
    }
    return event;
}

}  // namespace eventfixture
