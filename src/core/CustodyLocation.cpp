/*
 * Converts a custody location between its stored query text, placemarks and map links, and answers
 * distance, label and address questions about it. fromRawValue reads type and position only
 * together and only when the coordinate is valid, while the timestamp and the four texts are read
 * on their own. rawValue writes the same keys back, so a location survives a round trip except
 * that coordinates keep six decimals and the timestamp whole seconds. Type unknown stands for "no
 * place": rawValue, knownPlacemarks, distance and both link builders treat it as absent, and
 * asUserSpecified keeps it unknown.
 */
#include "core/CustodyLocation.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/QueryString.h"
#include "core/StoredNumber.h"
#include "core/StringHelpers.h"

#include "platform/foundation/Environment.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

using foundation::Date;

namespace {

QString coordinatePair(LocationCoordinate2D coordinate) {
    return storedFixedText(coordinate.latitude, 6) + QLatin1Char(',') + storedFixedText(coordinate.longitude, 6);
}

}  // namespace

// Each enumerator returns inside the switch. The trailing return is reached only for a value
// outside the enumeration, and that value gets the narrowest tolerance.
double CustodyLocation::toleranceMetres(DistanceTolerance tolerance) {
    switch (tolerance) {
    case DistanceTolerance::wide:
        return 500.0;
    case DistanceTolerance::medium:
        return 152.0;
    case DistanceTolerance::narrow:
        return 1.0;
    }
    return 1.0;
}

// Only the timestamp differs from a default-constructed location. Two defaults made at different
// times therefore compare unequal under the defaulted operator==.
CustodyLocation CustodyLocation::defaultLocation(Date now) {
    CustodyLocation location;
    location.timestamp = now;
    return location;
}

CustodyLocation CustodyLocation::defaultLocation() {
    return defaultLocation(foundation::now());
}

// The overloads without a date take the environment's now. The overloads that take a date let a
// caller fix the time.
CustodyLocation CustodyLocation::fromRawValue(const std::optional<QString>& rawValue) {
    return fromRawValue(rawValue, foundation::now());
}

CustodyLocation CustodyLocation::fromRawValue(const std::optional<QString>& rawValue, Date now) {
    // Starts from the default, so every early return still carries `now` as its timestamp and type
    // unknown.
    CustodyLocation location = defaultLocation(now);
    if (!rawValue || rawValue->isEmpty()) {
        return location;
    }
    // queryDictionary gives none when the text is not a query text. An empty dictionary passes
    // this check and ends in the Incomplete branch below.
    const std::optional<QueryDictionary> dictionary = queryDictionary(*rawValue);
    if (!dictionary) {
        printLine(QStringLiteral("Error in CustodyLocation init: No dictionary"));
        return location;
    }

    std::optional<LocationType> type;
    std::optional<double> latitude;
    std::optional<double> longitude;
    // Each key is looked up separately. A value that fromCode or storedReal cannot read gives
    // none, exactly as a missing key does.
    if (const auto found = dictionary->constFind(QStringLiteral("type"));
        found != dictionary->cend()) {
        type = fromCode<LocationType>(*found);
    }
    if (const auto found = dictionary->constFind(QStringLiteral("latitude"));
        found != dictionary->cend()) {
        latitude = storedReal(*found);
    }
    if (const auto found = dictionary->constFind(QStringLiteral("longitude"));
        found != dictionary->cend()) {
        longitude = storedReal(*found);
    }
    // Type and position are accepted together or not at all. When any of the three is missing, the
    // type stays unknown and the coordinate keeps its default.
    if (!type || !latitude || !longitude) {
        printLine(QStringLiteral("Error in CustodyLocation init: Incomplete queryString: ") +
                  *rawValue);
    } else if (const LocationCoordinate2D coordinate{*latitude, *longitude};
               !coordinate.isValid()) {
        // A NaN or out-of-range position would poison every distance and link.
        printLine(QStringLiteral("Error in CustodyLocation init: Invalid coordinate: ") +
                  *rawValue);
    } else {
        location.type = *type;
        location.coordinate = coordinate;
    }

    // The timestamp is read even when the type or position failed. A non-finite number is ignored,
    // so the date stays `now`.
    if (const auto found = dictionary->constFind(QStringLiteral("timestamp"));
        found != dictionary->cend()) {
        if (const std::optional<double> seconds = storedReal(*found);
            seconds && std::isfinite(*seconds)) {
            location.timestamp = Date::fromTimeIntervalSince1970(*seconds);
        }
    }
    // Pointers to members let one loop copy the four texts. A missing key leaves the field empty,
    // and an empty value also sets it empty.
    const std::pair<const char*, QString CustodyLocation::*> texts[] = {
        {"title", &CustodyLocation::title},
        {"street", &CustodyLocation::street},
        {"locality", &CustodyLocation::locality},
        {"postalCode", &CustodyLocation::postalCode},
    };
    for (const auto& [key, field] : texts) {
        if (const auto found = dictionary->constFind(QLatin1String(key));
            found != dictionary->cend()) {
            location.*field = *found;
        }
    }
    return location;
}

// An unknown location writes the empty text, which fromRawValue reads back as the default
// location. Otherwise all eight keys are written, empty texts included.
QString CustodyLocation::rawValue() const {
    if (type == LocationType::unknown) {
        return QString();
    }
    QueryDictionary dictionary;
    dictionary.insert(QStringLiteral("type"), codeOf(type));
    dictionary.insert(QStringLiteral("latitude"), storedFixedText(coordinate.latitude, 6));
    dictionary.insert(QStringLiteral("longitude"), storedFixedText(coordinate.longitude, 6));
    // The timestamp is written with no decimals. A time 12.7 s after 1970 loses its fraction, so a
    // reread location may compare unequal to this one.
    dictionary.insert(QStringLiteral("timestamp"), storedFixedText(timestamp.timeIntervalSince1970(), 0));
    dictionary.insert(QStringLiteral("title"), title);
    dictionary.insert(QStringLiteral("street"), street);
    dictionary.insert(QStringLiteral("locality"), locality);
    dictionary.insert(QStringLiteral("postalCode"), postalCode);
    // queryString can fail. Then the line is printed and the empty text is returned, which reads
    // back as an unknown location.
    if (std::optional<QString> text = queryString(dictionary)) {
        return *text;
    }
    printLine(QStringLiteral("Error in CustodyLocation.rawValue: Unable to build queryString"));
    return QString();
}

std::optional<CustodyLocation> CustodyLocation::fromPlacemark(LocationType type,
                                                              const Placemark& placemark,
                                                              Date timestamp) {
    // A placemark without a position gives no location at all, rather than one at the default
    // coordinate.
    if (!placemark.location) {
        return std::nullopt;
    }
    CustodyLocation location;
    location.type = type;
    location.coordinate = *placemark.location;
    location.timestamp = timestamp;
    // Missing placemark fields become empty texts, and the street line is taken from streetLine().
    location.title = placemark.name.value_or(QString());
    location.street = placemark.streetLine();
    location.locality = placemark.locality.value_or(QString());
    location.postalCode = placemark.postalCode.value_or(QString());
    return location;
}

// Reverses fromPlacemark, except that type and timestamp are dropped and the street goes into
// postalAddressStreet. Each text is set as present even when it is empty.
Placemark CustodyLocation::placemark() const {
    Placemark placemark;
    placemark.location = coordinate;
    placemark.name = title;
    placemark.postalAddressStreet = street;
    placemark.locality = locality;
    placemark.postalCode = postalCode;
    return placemark;
}

std::vector<Placemark> CustodyLocation::knownPlacemarks(
    const std::vector<CustodyLocation>& locations) {
    std::vector<Placemark> places;
    places.reserve(locations.size());
    for (const CustodyLocation& location : locations) {
        if (location.type != LocationType::unknown) {
            places.push_back(location.placemark());
        }
    }
    return places;
}

// Only the type changes; position, timestamp and texts are kept as they are.
CustodyLocation CustodyLocation::asUserSpecified() const {
    CustodyLocation location = *this;
    if (location.type != LocationType::unknown) {
        location.type = LocationType::userSpecified;
    }
    return location;
}

// The gap counts in either direction. A position taken 200 s after the date is current, and one
// exactly 300 s away still qualifies.
bool CustodyLocation::isCurrentDeviceLocation(Date date) const {
    return type == LocationType::deviceLocation &&
           std::fabs(date.timeIntervalSince(timestamp)) <= 300.0;
}

std::optional<double> CustodyLocation::distance(const CustodyLocation& other,
                                                DistanceTolerance tolerance) const {
    if (type == LocationType::unknown || other.type == LocationType::unknown) {
        return std::nullopt;
    }
    const double metres = geodesicDistance(coordinate, other.coordinate);
    // A non-finite result from geodesicDistance is reported as none rather than as a distance.
    if (!std::isfinite(metres)) {
        return std::nullopt;
    }
    // Within the tolerance the distance snaps to 0. With medium (152 m), 120 m gives 0.0 and 200 m
    // gives 200.
    if (std::fabs(metres) <= toleranceMetres(tolerance)) {
        return 0.0;
    }
    return metres;
}

// When the street equals the title, only the locality is used, so the street is not repeated after
// the title in titleAndAddress. For example, title "Main St 1", street "Main St 1" and locality
// "Town" give "Town"; with title "School" they give "Main St 1, Town".
std::optional<QString> CustodyLocation::addressText() const {
    const QString text = street != title
                             ? strings::joinedNonEmpty({street, locality}, QStringLiteral(", "))
                             : locality;
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// joinedNonEmpty skips empty parts, so a location with only a locality gives just the locality,
// with no leading comma.
std::optional<QString> CustodyLocation::titleAndAddress() const {
    const QString text =
        strings::joinedNonEmpty({title, addressText().value_or(QString())}, QStringLiteral(", "));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Planned dates are plannedDateFrom and plannedDateTo; start dates are dateFrom and
// plannedDateFrom. Care events name pickup and drop-off, other events name a location, and the
// short form ignores whether the date is planned. For example, care, long form and plannedDateTo
// give "SCHEDULED DROP OFF", which is the English key passed to localized.
QString CustodyLocation::label(CustodyEventType eventType, bool isShort, CustodyDateType dateType) {
    const bool planned =
        dateType == CustodyDateType::plannedDateFrom || dateType == CustodyDateType::plannedDateTo;
    const bool start =
        dateType == CustodyDateType::dateFrom || dateType == CustodyDateType::plannedDateFrom;
    const char* key = nullptr;
    if (eventType == CustodyEventType::care) {
        if (isShort) {
            key = start ? "PICKUP" : "DROP OFF";
        } else if (start) {
            key = planned ? "SCHEDULED PICKUP" : "ACTUAL PICKUP";
        } else {
            key = planned ? "SCHEDULED DROP OFF" : "ACTUAL DROP OFF";
        }
    } else if (isShort) {
        key = "LOCATION";
    } else {
        key = planned ? "SCHEDULED LOCATION" : "ACTUAL LOCATION";
    }
    return localized(QLatin1String(key));
}

std::optional<QUrl> CustodyLocation::appleMapsLocationURL() const {
    // Both checks are needed, because an unknown type still holds the default coordinate. If
    // percent-encoding the title fails, no link is made.
    if (type == LocationType::unknown || !coordinate.isValid()) {
        return std::nullopt;
    }
    const std::optional<QString> encodedTitle = percentEncodedQueryValue(title);
    if (!encodedTitle) {
        return std::nullopt;
    }
    // Only the path and query of the base address are replaced.
    QUrl url(appleMapsBaseAddress());
    url.setPath(QStringLiteral("/"));
    // The pieces are already percent-encoded; QUrl keeps the escapes and
    // encodes the letters outside ASCII as UTF-8 when the link is written.
    url.setQuery(QStringLiteral("ll=") + coordinatePair(coordinate) + QStringLiteral("&q=") +
                 *encodedTitle);
    return url;
}

// The query holds only the coordinate pair, for example "api=1&query=52.500000,13.400000", so the
// title never appears in this link.
std::optional<QUrl> CustodyLocation::googleMapsLocationURL() const {
    if (type == LocationType::unknown || !coordinate.isValid()) {
        return std::nullopt;
    }
    QUrl url(googleMapsBaseAddress());
    url.setPath(QStringLiteral("/maps/search/"));
    url.setQuery(QStringLiteral("api=1&query=") + coordinatePair(coordinate));
    return url;
}

// The leading :: selects the free functions of the same names instead of these static members,
// which would otherwise call themselves.
QString CustodyLocation::latitudeText(double latitude) { return ::latitudeText(latitude); }

QString CustodyLocation::longitudeText(double longitude) { return ::longitudeText(longitude); }
