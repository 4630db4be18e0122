// The occurrences of a recurring custody event.

#include "core/CustodyEvent.h"

#include "platform/foundation/Log.h"

using foundation::Date;

std::optional<CustodyEvent> CustodyEvent::initWithRecurringEvent(const CustodyEvent& recurringEvent,
                                                                 Date repetitionDate,
                                                                 const QString& spot) {
    if (spot.isEmpty()) {
        printLine(QStringLiteral("Error in CustodyEvent.init(withRecurringEvent:...): Empty spot"));
        return std::nullopt;
    }
    const foundation::DateInterval interval = recurringEvent.recurrenceRule.repetitionInterval(
        foundation::DateInterval(recurringEvent.plannedDateFrom, recurringEvent.plannedDateTo),
        repetitionDate);

    CustodyEvent occurrence;
    occurrence.sharingUserName = recurringEvent.sharingUserName;
    occurrence.identifier = recurringEvent.identifier + spot;
    occurrence.type = recurringEvent.type;
    occurrence.accessLevel = recurringEvent.accessLevel;
    occurrence.status = CustodyEventStatus::virtualSpot;
    occurrence.title = recurringEvent.title;
    occurrence.notes = recurringEvent.defaultNotes;
    occurrence.dateFrom = repetitionDate;
    occurrence.dateTo = interval.end();
    occurrence.plannedDateFrom = repetitionDate;
    occurrence.plannedDateTo = interval.end();
    occurrence.amount = recurringEvent.plannedAmount;
    occurrence.plannedAmount = recurringEvent.plannedAmount;
    occurrence.currencyCode = recurringEvent.currencyCode;
    occurrence.caregiver = recurringEvent.caregiver;
    occurrence.beneficiaries = recurringEvent.beneficiaries;
    occurrence.alertRules = recurringEvent.defaultAlertRules;
    occurrence.recurrenceIdentifier = recurringEvent.identifier;
    occurrence.recurrenceSpot = spot;
    occurrence.recurrenceRule = defaultRecurrenceRule();
    occurrence.category = recurringEvent.category;
    occurrence.bestInterestTags = recurringEvent.bestInterestTags;
    occurrence.plannedLocationFrom = recurringEvent.plannedLocationFrom;
    occurrence.plannedLocationTo = recurringEvent.plannedLocationTo;
    occurrence.locationFrom = CustodyLocation::defaultLocation();
    occurrence.locationTo = CustodyLocation::defaultLocation();
    occurrence.blobContainer = BlobContainer{occurrence.identifier, {}};
    return occurrence;
}
