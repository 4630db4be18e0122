#pragma once

// Where a map opens when it has no place to show: the region of the user's
// locale. The time-zone table of the system's zone data ("zone.tab": country
// code, the coordinate of the zone's principal city, zone name) gives a
// city of the locale's country: the city of the user's own time zone when
// that zone lies in the country, else the country's first listed zone.
// Without a country, or a country the table does not know, the user's time
// zone alone answers (the POSIX locale, which ICU makes of LANG=C or
// C.UTF-8 as "en_US_POSIX", names no country of the user); without that,
// the middle latitudes at the longitude of the zone's offset. The answer is
// never the empty 0°, 0°.

#include "platform/maps/LocationCoordinate.h"

#include "platform/foundation/Locale.h"

#include <QString>

#include <optional>

namespace maps {

struct MapRegion {
    LocationCoordinate2D centre;
    // The east-west span to show, in metres.
    double longitudinalDistance = 0;
};

// The width of a view of a country around its city.
inline constexpr double localeRegionWidth = 1'000'000.0;

// The principal city of the zone, and the first listed of the country, as
// the table at the path gives them (absent when it cannot be read or does
// not list them).
std::optional<LocationCoordinate2D> zoneTableCoordinate(const QString& tablePath,
                                                        const QString& countryCode,
                                                        const QString& timeZoneIdentifier);

// The region for a country code ("DE"; may be empty), a time-zone
// identifier and its offset from UTC in seconds; the table path defaults to
// the system's zone data.
MapRegion localeRegion(const QString& countryCode, const QString& timeZoneIdentifier,
                       int secondsFromUtc, const QString& tablePath = {});

// The country of a locale for the map: its region code, none for a locale
// without one ("en", "C") and for the POSIX locale.
std::optional<QString> localeCountry(const foundation::Locale& locale);

// The region of the environment's locale and time zone now.
MapRegion currentLocaleRegion(const QString& tablePath = {});

}  // namespace maps
