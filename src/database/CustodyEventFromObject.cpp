/*
 * Copies an Event object into a CustodyEvent record field by field, turning absent raw values into
 * empty texts, zeros or fallbacks, and decoding the encoded lists, rules and locations through
 * their readers.
 */
#include "database/CustodyEventFromObject.h"

#include "platform/foundation/Environment.h"

CustodyEvent custodyEventFromManagedObject(const EventManagedObject& object,
                                           bool shouldLoadBlobContainer) {
    // Empty text stands in for absent text, so the record cannot tell a cleared field from an
    // empty one.
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    // One timestamp is taken up front and passed to all four location decoders, so every location
    // of one record is decoded against the same instant.
    const foundation::Date now = foundation::now();

    CustodyEvent event;
    event.managedObjectID = object.objectID();
    event.lastManagedObjectModificationDate = object.rawLastModificationDate();
    event.sharingUserName = text(object.rawSharingUserName());
    event.identifier = text(object.rawEventIdentifier());
    event.type = object.type();
    event.accessLevel = object.accessLevel();
    event.status = object.status();
    event.title = text(object.rawTitle());
    event.notes = text(object.rawNotes());
    event.defaultNotes = text(object.rawDefaultNotes());
    event.dateFrom = object.dateFrom();
    event.dateTo = object.dateTo();
    event.plannedDateFrom = object.plannedDateFrom();
    event.plannedDateTo = object.plannedDateTo();
    event.amount = object.rawAmount().value_or(foundation::Decimal::zero());
    event.plannedAmount = object.rawPlannedAmount().value_or(foundation::Decimal::zero());
    const std::optional<QString> currencyCode = object.rawCurrencyCode();
    // Only an absent code falls back to the current currency; a stored empty text is present and
    // is kept as empty.
    event.currencyCode = currencyCode ? *currencyCode : CustodyEvent::currentCurrencyCode();
    event.caregiver = text(object.rawCaregiver());
    event.beneficiaries = object.beneficiaries();
    event.alertRules = alertRulesFromEncoded(object.rawAlertRulesEncoded());
    event.defaultAlertRules = alertRulesFromEncoded(object.rawDefaultAlertRulesEncoded());
    event.recurrenceIdentifier = text(object.rawRecurrenceIdentifier());
    event.recurrenceSpot = text(object.rawRecurrenceSpot());
    event.recurrenceRule = CustodyRecurrenceRule::fromRawValue(object.rawRecurrenceRule());
    event.deviationReason = custodyDeviationReasonFromStoredRawValue(object.rawDeviationReason());
    event.category = text(object.rawCategory());
    event.starred = object.rawStarred().value_or(false);
    event.bestInterestTags = object.bestInterestTags();
    event.plannedLocationFrom =
        CustodyLocation::fromRawValue(object.rawPlannedLocationFromEncoded(), now);
    event.plannedLocationTo =
        CustodyLocation::fromRawValue(object.rawPlannedLocationToEncoded(), now);
    event.locationFrom = CustodyLocation::fromRawValue(object.rawLocationFromEncoded(), now);
    event.locationTo = CustodyLocation::fromRawValue(object.rawLocationToEncoded(), now);
    event.urlString = text(object.rawURL());
    // Attachments are read only on request; otherwise blobContainer keeps its default-constructed
    // value.
    if (shouldLoadBlobContainer) {
        event.blobContainer = object.blobContainer();
    }
    return event;
}
