// The locations of a custody event by date and status, and its "show" link.

#include "core/CustodyEvent.h"

#include "core/QueryString.h"

#include <cmath>

namespace {

// The same keys and host build links in showURL and read them in showURLComponents, so a change
// must keep both in step.
const QString eventIdentifierKey = QStringLiteral("ceid");
const QString exportRuleIdentifierKey = QStringLiteral("csrid");
const QString showHost = QStringLiteral("show");

}  // namespace

// Planned, canceled and virtual-spot statuses carry only planned dates, unscheduled carries only
// actual dates, actual carries all four, and removed or deleted events carry none.
bool includesDateType(CustodyEventStatus status, CustodyDateType dateType) {
    const bool planned =
        dateType == CustodyDateType::plannedDateFrom || dateType == CustodyDateType::plannedDateTo;
    switch (status) {
        case CustodyEventStatus::planned:
        case CustodyEventStatus::canceled:
        case CustodyEventStatus::virtualSpot:
            return planned;
        case CustodyEventStatus::actual:
            return true;
        case CustodyEventStatus::unscheduled:
            return !planned;
        case CustodyEventStatus::removedSpot:
        case CustodyEventStatus::permanentlyDeleted:
            return false;
    }
    return false;
}

const CustodyLocation& CustodyEvent::location(CustodyDateType dateType) const {
    switch (dateType) {
        case CustodyDateType::dateFrom:
            return locationFrom;
        case CustodyDateType::plannedDateFrom:
            return plannedLocationFrom;
        case CustodyDateType::dateTo:
            return locationTo;
        case CustodyDateType::plannedDateTo:
            return plannedLocationTo;
    }
    // Reached only for a value outside the enum.
    return locationFrom;
}

std::optional<CustodyLocation> CustodyEvent::knownLocation(CustodyDateType dateType) const {
    const CustodyLocation& place = location(dateType);
    // An unknown location counts as absent.
    if (place.type == CustodyLocation::LocationType::unknown) {
        return std::nullopt;
    }
    return place;
}

std::vector<CustodyLocation> CustodyEvent::knownLocations() const {
    std::vector<CustodyLocation> locations;
    // The order follows allCustodyDateTypes. Unknown locations are skipped, and equal locations at
    // different dates are all kept.
    for (CustodyDateType dateType : allCustodyDateTypes) {
        if (auto place = knownLocation(dateType)) {
            locations.push_back(std::move(*place));
        }
    }
    return locations;
}

std::optional<CustodyDateLocation> CustodyEvent::dateLocation(CustodyDateType dateType) const {
    const bool isEnd =
        dateType == CustodyDateType::dateTo || dateType == CustodyDateType::plannedDateTo;
    // Calls have no locations, and expenses and memos have only a start location. The status must
    // also include the requested date.
    switch (type) {
        case CustodyEventType::call:
            return std::nullopt;
        case CustodyEventType::expense:
        case CustodyEventType::memo:
            if (isEnd) {
                return std::nullopt;
            }
            break;
        case CustodyEventType::care:
            break;
    }
    if (!includesDateType(status, dateType)) {
        return std::nullopt;
    }
    std::optional<CustodyLocation> place = knownLocation(dateType);
    if (!place) {
        return std::nullopt;
    }
    // A device location counts as confirmed when its timestamp lies within 300 of that date's
    // value. For example, 1000 against 1250 differs by 250 and is confirmed.
    const bool confirmed = place->type == CustodyLocation::LocationType::deviceLocation &&
                           std::fabs(place->timestamp - date(dateType)) <= 300.0;
    return CustodyDateLocation{std::move(*place), dateType, confirmed};
}

std::optional<CustodyDateLocation> CustodyEvent::dateLocationFrom() const {
    // The actual date's location is preferred, with the planned one as fallback.
    if (auto place = dateLocation(CustodyDateType::dateFrom)) {
        return place;
    }
    return dateLocation(CustodyDateType::plannedDateFrom);
}

std::optional<CustodyDateLocation> CustodyEvent::dateLocationTo() const {
    if (auto place = dateLocation(CustodyDateType::dateTo)) {
        return place;
    }
    return dateLocation(CustodyDateType::plannedDateTo);
}

std::optional<StructuredLocation> CustodyEvent::structuredLocation() const {
    // Actual statuses use the actual start location, and others use the planned one. A location
    // without a title yields nothing.
    const CustodyLocation& place = isActual(status) ? locationFrom : plannedLocationFrom;
    if (place.type == CustodyLocation::LocationType::unknown || place.title.isEmpty()) {
        return std::nullopt;
    }
    StructuredLocation structured;
    structured.title = place.title;
    structured.geoLocation = place.coordinate;
    return structured;
}

std::optional<QString> CustodyEvent::showURL(
    const std::optional<QString>& exportRuleIdentifier) const {
    // The event identifier is always in the query, and the export rule identifier is added only
    // when given.
    QueryDictionary dictionary{{eventIdentifierKey, identifier}};
    if (exportRuleIdentifier) {
        dictionary.insert(exportRuleIdentifierKey, *exportRuleIdentifier);
    }
    const std::optional<QString> query = queryString(dictionary);
    if (!query) {
        return std::nullopt;
    }
    const QString link =
        showURLScheme() + QStringLiteral("://") + showHost + QLatin1Char('?') + *query;
    // A link that strict parsing rejects is not returned, so every link that comes back parses as
    // a QUrl.
    if (!QUrl(link, QUrl::StrictMode).isValid()) {
        return std::nullopt;
    }
    return link;
}

std::optional<CustodyEvent::ShowURLComponents> CustodyEvent::showURLComponents(const QUrl& url) {
    // Scheme and host must match what showURL writes.
    if (!url.isValid() || url.scheme() != showURLScheme() || url.host() != showHost) {
        return std::nullopt;
    }
    const std::optional<QueryDictionary> dictionary =
        queryDictionary(url.query(QUrl::FullyEncoded));
    if (!dictionary) {
        return std::nullopt;
    }
    const QString eventIdentifier = dictionary->value(eventIdentifierKey);
    // A missing or empty event identifier makes the link unusable.
    if (eventIdentifier.isEmpty()) {
        return std::nullopt;
    }
    ShowURLComponents components{eventIdentifier, std::nullopt};
    // An export rule identifier is set whenever its key is present, even if its value is empty.
    if (dictionary->contains(exportRuleIdentifierKey)) {
        components.exportRuleIdentifier = dictionary->value(exportRuleIdentifierKey);
    }
    return components;
}
