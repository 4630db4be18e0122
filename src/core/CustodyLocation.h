#pragma once

// One place of a custody event (planned or actual, at its start or end):
// where the location came from, its position, when it was taken, its name and
// address.
//
// Stored as the query text of eight entries, keys in order: latitude,
// locality, longitude, postalCode, street, timestamp, title, type. Numbers are
// written locale-independently: coordinates with six decimals, the timestamp
// in whole seconds since 1970. A location of type unknown is stored as the
// empty text. Reading never fails; a damaged text gives a location of type
// unknown with a line on standard output (see fromRawValue).

#include "core/CustodyDateType.h"
#include "core/CustodyEventType.h"
#include "platform/maps/LocationCoordinate.h"
#include "platform/maps/Placemark.h"
#include "core/StoredCode.h"

#include "platform/foundation/Date.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct CustodyLocation {
    enum class LocationType {
        unknown,         // no location: an event field holding it has no place
        userSpecified,   // typed in or picked by the user
        deviceLocation,  // the device's own position at the timestamp
    };

    enum class DistanceTolerance { wide, medium, narrow };
    // 500, 152 and 1 metres.
    static double toleranceMetres(DistanceTolerance tolerance);

    LocationType type = LocationType::unknown;
    LocationCoordinate2D coordinate;
    foundation::Date timestamp;
    QString title;
    QString street;
    QString locality;
    QString postalCode;

    // Type unknown, coordinate 0, 0, the given time (the environment's now),
    // empty texts.
    static CustodyLocation defaultLocation(foundation::Date now);
    static CustodyLocation defaultLocation();

    // Reads a stored text:
    // - missing or empty: the default location, silently;
    // - not a query text: the default location and "Error in CustodyLocation
    //   init: No dictionary";
    // - "type", "latitude" or "longitude" missing or unreadable, or a
    //   coordinate that is not finite or outside ±90 / ±180: type unknown at
    //   0, 0 and "Error in CustodyLocation init: Incomplete queryString: " or
    //   "Error in CustodyLocation init: Invalid coordinate: " with the text;
    // - the timestamp and the four texts are taken whenever they are present
    //   and readable (an unreadable timestamp stays `now`).
    static CustodyLocation fromRawValue(const std::optional<QString>& rawValue,
                                        foundation::Date now);
    static CustodyLocation fromRawValue(const std::optional<QString>& rawValue);

    QString rawValue() const;

    // A location from a search result or a reverse-geocoded position; none when
    // the placemark has no position.
    static std::optional<CustodyLocation> fromPlacemark(LocationType type,
                                                        const Placemark& placemark,
                                                        foundation::Date timestamp);
    // The placemark of the location, as the place search lists known places:
    // its coordinate, title, street, locality and postal code.
    Placemark placemark() const;
    // The placemarks of the known places among the locations (an unknown
    // location is no place), in their order.
    static std::vector<Placemark> knownPlacemarks(const std::vector<CustodyLocation>& locations);

    // The same location as picked by the user (unknown stays unknown).
    CustodyLocation asUserSpecified() const;

    // A device position taken at most 300 seconds from the date.
    bool isCurrentDeviceLocation(foundation::Date date) const;

    // The geodesic distance in metres, 0 when within the tolerance; none when
    // either location is unknown or has an invalid coordinate.
    std::optional<double> distance(const CustodyLocation& other, DistanceTolerance tolerance) const;

    // "Street, Locality" (the locality alone when the street is the title);
    // none when empty.
    std::optional<QString> addressText() const;
    // "Title, Street, Locality"; none when empty.
    std::optional<QString> titleAndAddress() const;

    // The localised row label of an event's location ("PICKUP", "ACTUAL DROP
    // OFF", "SCHEDULED LOCATION" …).
    static QString label(CustodyEventType eventType, bool isShort, CustodyDateType dateType);

    // Links that show the location in the two map services; none for an
    // unknown location or an invalid coordinate. Only the first carries the
    // title.
    std::optional<QUrl> appleMapsLocationURL() const;
    std::optional<QUrl> googleMapsLocationURL() const;
    static QString appleMapsBaseAddress() { return QStringLiteral("https://maps.apple.com"); }
    static QString googleMapsBaseAddress() { return QStringLiteral("https://www.google.com"); }

    // Degrees, minutes and whole seconds with the hemisphere letter:
    // 52°13'46" N, 0°30'0" S, 13°24'0" E. A value that is not finite reads as 0.
    static QString latitudeText(double latitude);
    static QString longitudeText(double longitude);

    bool operator==(const CustodyLocation&) const = default;
};

template <>
struct StoredCodes<CustodyLocation::LocationType> {
    using T = CustodyLocation::LocationType;
    static constexpr std::string_view typeName = "LocationType";
    static constexpr CodeEntry<T> entries[] = {
        {T::unknown, "", "unknown"},
        {T::userSpecified, "USR", "userSpecified"},
        {T::deviceLocation, "DEV", "deviceLocation"},
    };
};
