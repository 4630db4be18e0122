#include "core/CustodyEvent.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"

#include <QUuid>

#include <unicode/ucurr.h>

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

namespace {

// Locations travel whole: unlike their stored query text, the encoded form
// keeps the timestamp and the coordinate exactly.
PlistValue encodeLocation(const CustodyLocation& location) {
    PlistKeyedEncoder fields;
    fields.encode("type", codeOf(location.type));
    fields.encode("latitude", location.coordinate.latitude);
    fields.encode("longitude", location.coordinate.longitude);
    fields.encode("timestamp", location.timestamp);
    fields.encode("title", location.title);
    fields.encode("street", location.street);
    fields.encode("locality", location.locality);
    fields.encode("postalCode", location.postalCode);
    return fields.value().value_or(PlistValue());
}

std::optional<CustodyLocation> decodeLocation(const PlistValue* value) {
    if (!value) {
        return std::nullopt;
    }
    PlistKeyedDecoder fields(*value);
    CustodyLocation location;
    const std::optional<CustodyLocation::LocationType> type =
        fromCode<CustodyLocation::LocationType>(fields.decode<QString>("type"));
    location.coordinate.latitude = fields.decode<double>("latitude");
    location.coordinate.longitude = fields.decode<double>("longitude");
    location.timestamp = fields.decode<Date>("timestamp");
    location.title = fields.decode<QString>("title");
    location.street = fields.decode<QString>("street");
    location.locality = fields.decode<QString>("locality");
    location.postalCode = fields.decode<QString>("postalCode");
    if (!type || !fields.ok()) {
        return std::nullopt;
    }
    location.type = *type;
    return location;
}

}  // namespace

QString CustodyEvent::newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

CustodyRecurrenceRule CustodyEvent::defaultRecurrenceRule() {
    return CustodyRecurrenceRule();
}

QString CustodyEvent::currentCurrencyCode() {
    UChar buffer[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucurr_forLocale(foundation::Locale::current().icuLocale().getName(), buffer, 8, &status);
    if (U_FAILURE(status) || length <= 0 || length > 7) {
        return {};
    }
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

CustodyEvent CustodyEvent::initNew(CustodyEventType type, const QString& identifier) {
    CustodyEvent event;
    event.identifier = identifier;
    event.type = type;
    event.accessLevel = RecordAccessLevel::owned;
    event.status = CustodyEventStatus::actual;
    event.title = defaultTitle(type);
    const Date now = foundation::now();
    event.dateFrom = now;
    event.dateTo = now;
    event.plannedDateFrom = now;
    event.plannedDateTo = now;
    event.currencyCode = currentCurrencyCode();
    event.recurrenceRule = defaultRecurrenceRule();
    event.plannedLocationFrom = CustodyLocation::defaultLocation();
    event.plannedLocationTo = CustodyLocation::defaultLocation();
    event.locationFrom = CustodyLocation::defaultLocation();
    event.locationTo = CustodyLocation::defaultLocation();
    event.blobContainer = BlobContainer{identifier, {}};
    return event;
}

CustodyEvent CustodyEvent::initDuplicating(const CustodyEvent& source) {
    CustodyEvent event = source;
    event.managedObjectID.reset();
    event.lastManagedObjectModificationDate.reset();
    event.sharingUserName.clear();
    event.identifier = newIdentifier();
    event.accessLevel = RecordAccessLevel::owned;
    if (source.status == CustodyEventStatus::virtualSpot) {
        event.status = CustodyEventStatus::planned;
    }
    // A copy leaves its series.
    event.recurrenceIdentifier.clear();
    event.recurrenceSpot.clear();
    if (source.accessLevel != RecordAccessLevel::owned) {
        // The other caregiver's device positions are not the user's to keep.
        for (CustodyLocation* location : {&event.locationFrom, &event.locationTo}) {
            if (location->type == CustodyLocation::LocationType::deviceLocation) {
                *location = CustodyLocation::defaultLocation();
            }
        }
    }
    event.blobContainer = source.blobContainer ? BlobContainer::initDuplicating(
                                                     event.identifier, source.blobContainer->items)
                                               : BlobContainer{event.identifier, {}};
    return event;
}

bool CustodyEvent::hasSameContent(const CustodyEvent& other) const {
    if (status != other.status) {
        return false;
    }
    if (title != other.title || notes != other.notes || defaultNotes != other.defaultNotes) {
        return false;
    }
    if (dateFrom != other.dateFrom || dateTo != other.dateTo ||
        plannedDateFrom != other.plannedDateFrom || plannedDateTo != other.plannedDateTo) {
        return false;
    }
    if (amount != other.amount || plannedAmount != other.plannedAmount) {
        return false;
    }
    if (currencyCode != other.currencyCode || caregiver != other.caregiver) {
        return false;
    }
    if (beneficiaries != other.beneficiaries || alertRules != other.alertRules ||
        defaultAlertRules != other.defaultAlertRules) {
        return false;
    }
    if (recurrenceIdentifier != other.recurrenceIdentifier ||
        recurrenceSpot != other.recurrenceSpot) {
        return false;
    }
    if (recurrenceRule.rawValue() != other.recurrenceRule.rawValue()) {
        return false;
    }
    if (deviationReason != other.deviationReason || category != other.category ||
        starred != other.starred || bestInterestTags != other.bestInterestTags) {
        return false;
    }
    if (plannedLocationFrom.rawValue() != other.plannedLocationFrom.rawValue() ||
        plannedLocationTo.rawValue() != other.plannedLocationTo.rawValue() ||
        locationFrom.rawValue() != other.locationFrom.rawValue() ||
        locationTo.rawValue() != other.locationTo.rawValue()) {
        return false;
    }
    if (urlString != other.urlString) {
        return false;
    }
    if (blobContainer && other.blobContainer) {
        return blobContainer->items == other.blobContainer->items;
    }
    return true;
}

std::optional<PlistValue> CustodyEvent::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("lastManagedObjectModificationDate", lastManagedObjectModificationDate);
    fields.encode("sharingUserName", sharingUserName);
    fields.encode("identifier", identifier);
    fields.encode("type", codeOf(type));
    fields.encode("accessLevel", codeOf(accessLevel));
    fields.encode("status", codeOf(status));
    fields.encode("title", title);
    fields.encode("notes", notes);
    fields.encode("defaultNotes", defaultNotes);
    fields.encode("dateFrom", dateFrom);
    fields.encode("dateTo", dateTo);
    fields.encode("plannedDateFrom", plannedDateFrom);
    fields.encode("plannedDateTo", plannedDateTo);
    fields.encode("amount", amount);
    fields.encode("plannedAmount", plannedAmount);
    fields.encode("currencyCode", currencyCode);
    fields.encode("caregiver", caregiver);
    fields.encode("beneficiaries", beneficiaries);
    fields.encode("alertRules", alertRules);
    fields.encode("defaultAlertRules", defaultAlertRules);
    fields.encode("recurrenceIdentifier", recurrenceIdentifier);
    fields.encode("recurrenceSpot", recurrenceSpot);
    fields.encode("recurrenceRule", recurrenceRule);
    fields.encode("deviationReason", codeOf(deviationReason));
    fields.encode("category", category);
    fields.encode("starred", starred);
    fields.encode("bestInterestTags", bestInterestTags);
    fields.encode("plannedLocationFrom", encodeLocation(plannedLocationFrom));
    fields.encode("plannedLocationTo", encodeLocation(plannedLocationTo));
    fields.encode("locationFrom", encodeLocation(locationFrom));
    fields.encode("locationTo", encodeLocation(locationTo));
    fields.encode("urlString", urlString);
    if (blobContainer) {
        fields.encode("blobContainer", *blobContainer);
    }
    return fields.value();
}

std::optional<CustodyEvent> CustodyEvent::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    CustodyEvent event;
    event.lastManagedObjectModificationDate =
        fields.decodeIfPresent<Date>("lastManagedObjectModificationDate");
    event.sharingUserName = fields.decode<QString>("sharingUserName");
    event.identifier = fields.decode<QString>("identifier");
    const auto type = fromCode<CustodyEventType>(fields.decode<QString>("type"));
    const auto accessLevel = fromCode<RecordAccessLevel>(fields.decode<QString>("accessLevel"));
    const auto status = fromCode<CustodyEventStatus>(fields.decode<QString>("status"));
    event.title = fields.decode<QString>("title");
    event.notes = fields.decode<QString>("notes");
    event.defaultNotes = fields.decode<QString>("defaultNotes");
    event.dateFrom = fields.decode<Date>("dateFrom");
    event.dateTo = fields.decode<Date>("dateTo");
    event.plannedDateFrom = fields.decode<Date>("plannedDateFrom");
    event.plannedDateTo = fields.decode<Date>("plannedDateTo");
    event.amount = fields.decode<foundation::Decimal>("amount");
    event.plannedAmount = fields.decode<foundation::Decimal>("plannedAmount");
    event.currencyCode = fields.decode<QString>("currencyCode");
    event.caregiver = fields.decode<QString>("caregiver");
    event.beneficiaries = fields.decode<QStringList>("beneficiaries");
    const auto alertRules = fields.decodeIfPresent<std::vector<AlertRule>>("alertRules");
    const auto defaultAlertRules =
        fields.decodeIfPresent<std::vector<AlertRule>>("defaultAlertRules");
    event.recurrenceIdentifier = fields.decode<QString>("recurrenceIdentifier");
    event.recurrenceSpot = fields.decode<QString>("recurrenceSpot");
    const auto rule = fields.decodeIfPresent<CustodyRecurrenceRule>("recurrenceRule");
    const auto deviationReason =
        fromCode<CustodyDeviationReason>(fields.decode<QString>("deviationReason"));
    event.category = fields.decode<QString>("category");
    event.starred = fields.decode<bool>("starred");
    const auto tags = fields.decodeIfPresent<std::vector<BestInterestTag>>("bestInterestTags");
    const auto plannedLocationFrom =
        decodeLocation(value.value(QStringLiteral("plannedLocationFrom")));
    const auto plannedLocationTo = decodeLocation(value.value(QStringLiteral("plannedLocationTo")));
    const auto locationFrom = decodeLocation(value.value(QStringLiteral("locationFrom")));
    const auto locationTo = decodeLocation(value.value(QStringLiteral("locationTo")));
    event.urlString = fields.decode<QString>("urlString");
    event.blobContainer = fields.decodeIfPresent<BlobContainer>("blobContainer");

    if (!fields.ok() || !type || !accessLevel || !status || !alertRules || !defaultAlertRules ||
        !rule || !deviationReason || !tags || !plannedLocationFrom || !plannedLocationTo ||
        !locationFrom || !locationTo) {
        return std::nullopt;
    }
    event.type = *type;
    event.accessLevel = *accessLevel;
    event.status = *status;
    event.alertRules = *alertRules;
    event.defaultAlertRules = *defaultAlertRules;
    event.recurrenceRule = *rule;
    event.deviationReason = *deviationReason;
    event.bestInterestTags = *tags;
    event.plannedLocationFrom = *plannedLocationFrom;
    event.plannedLocationTo = *plannedLocationTo;
    event.locationFrom = *locationFrom;
    event.locationTo = *locationTo;
    return event;
}
