#pragma once

// Persons and events for the report's tests: stored persons that answer for
// their own identifier, and events given by their fields alone (no store,
// no alignment).

#include "core/BerlinTime.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPersonFixture.h"

namespace reportfixture {

using berlintime::berlin;
using foundation::Date;

inline CustodyPerson caregiver(const QString& identifier) {
    return personfixture::stored(identifier, identifier, identifier + " Parent", {identifier},
                                 RecordAccessLevel::owned, CustodyPersonType::caregiver);
}

inline CustodyPerson child(const QString& identifier) {
    return personfixture::stored(identifier, identifier, identifier + " Child", {identifier});
}

struct EventSpec {
    CustodyEventType type = CustodyEventType::care;
    Date from;
    Date to;
    QString caregiver = QStringLiteral("A");
    QStringList beneficiaries = {QStringLiteral("X")};
    CustodyEventStatus status = CustodyEventStatus::actual;
    const char* amount = "0";
};

// Planned dates equal the actual ones.
inline CustodyEvent event(const EventSpec& spec) {
    CustodyEvent event;
    event.identifier = CustodyEvent::newIdentifier();
    event.type = spec.type;
    event.status = spec.status;
    event.dateFrom = event.plannedDateFrom = spec.from;
    event.dateTo = event.plannedDateTo = spec.to;
    event.caregiver = spec.caregiver;
    event.beneficiaries = spec.beneficiaries;
    event.amount = event.plannedAmount = *foundation::Decimal::parse(spec.amount);
    return event;
}

}  // namespace reportfixture
