/*
 * Tests the custody location value: its sorted, percent-encoded query-string storage form, and how
 * damaged stored text reads back as a location with unknown type plus a logged line. It also
 * covers geodesic distances and tolerance rounding, the five-minute window for device fixes,
 * conversion to and from placemarks, address and label texts, map links and the menu that opens
 * them, degree-minute-second texts, and structured-location equivalence. Most cases build
 * locations through `located`, which starts from the default location at the fixed instant `now`,
 * so fields a case does not set keep their defaults. Each LogCapture collects log output while it
 * lives, so a case can assert the exact error lines or their absence.
 */
#include "core/CustodyLocation.h"
#include "core/OpenLocationURLMenu.h"
#include "core/StructuredLocation.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include "StringTableFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace {

using namespace Qt::Literals::StringLiterals;
using foundation::Date;
using ::testing::HasSubstr;
using Type = CustodyLocation::LocationType;
using Tolerance = CustodyLocation::DistanceTolerance;

// Fixed instant passed as the fallback timestamp to defaultLocation and fromRawValue, so no
// expectation depends on the running clock.
const Date now = Date::fromTimeIntervalSince1970(1800000000.0);

// Only type, coordinate and title are overridden; street, locality, postal code and timestamp keep
// the values of the default location at `now`.
CustodyLocation located(Type type, double latitude, double longitude, const QString& title = {}) {
    CustodyLocation location = CustodyLocation::defaultLocation(now);
    location.type = type;
    location.coordinate = {latitude, longitude};
    location.title = title;
    return location;
}

class CustodyLocationTest : public StringTableFixture {};

// The stored text lists keys alphabetically, writes the empty street as "street=", and prints
// coordinates with six decimals. It percent-encodes '-', '.' and space (%2D, %2E, %20) and writes
// the type as the code USR. The timestamp is truncated to whole seconds: 1700000000.4 becomes
// 1700000000.
TEST_F(CustodyLocationTest, StoredTextIsSortedAndEncoded) {
    CustodyLocation location = located(Type::userSpecified, -33.8688, 151.2093, u"Opera House"_s);
    location.timestamp = Date::fromTimeIntervalSince1970(1700000000.4);
    location.locality = u"Sydney"_s;
    location.postalCode = u"2000"_s;
    EXPECT_EQ(location.rawValue(),
              u"latitude=%2D33%2E868800&locality=Sydney&longitude=151%2E209300&postalCode=2000"
              "&street=&timestamp=1700000000&title=Opera%20House&type=USR"_s);
    // A location of unknown type stores as empty text rather than as a query string.
    EXPECT_EQ(CustodyLocation::defaultLocation(now).rawValue(), u""_s);
}

// Rows mix quotes, ampersands, non-Latin script, an emoji, a literal "%20", a newline and the
// extreme coordinates -90 and 180. Each must read back equal to what was written, with nothing
// logged.
TEST_F(CustodyLocationTest, RoundTripKeepsEveryField) {
    const std::tuple<Type, double, double, QString, QString> rows[] = {
        {Type::userSpecified, 52.520008, 13.404954, u"Café \"Zum Löwen\" & Bar"_s, u"Straße 1"_s},
        {Type::deviceLocation, -41.286460, -174.776236, u"東京タワー"_s, u"4-2-8 Shibakoen"_s},
        {Type::userSpecified, -90.0, 180.0, u"Ünïcødé 🙂 a+b=c%20"_s, u"line\nbreak"_s},
        {Type::deviceLocation, 0.0, -0.000001, u""_s, u""_s},
    };
    for (const auto& [type, latitude, longitude, title, street] : rows) {
        // Prints the failing row's title with any failure, since the loop body is shared.
        SCOPED_TRACE(title.toStdString());
        CustodyLocation location = located(type, latitude, longitude, title);
        location.street = street;
        location.locality = u"Zürich"_s;
        location.postalCode = u"8001"_s;
        // A whole-second value, because rawValue drops fractions and a fractional timestamp would
        // not compare equal after the round trip.
        location.timestamp = Date::fromTimeIntervalSince1970(1650000000.0);
        // A fresh capture per row, so each row's log output is checked on its own.
        LogCapture capture;
        const CustodyLocation read = CustodyLocation::fromRawValue(location.rawValue(), now);
        EXPECT_EQ(read, location);
        EXPECT_EQ(capture.text(), "");
    }
}

// Shows what reading keeps when stored text is bad. A missing or unparsable type or coordinate
// resets type and coordinate but keeps the title and logs "Incomplete queryString". NaN,
// infinities and out-of-range degrees log "Invalid coordinate". An empty type with good
// coordinates keeps the coordinates silently. "1e1" and "%2B2" are accepted as 10 and 2, while a
// leading encoded space ("%201") and an overflowing "1e400" count as unparsable. A key without '='
// fails the whole dictionary with two lines.
TEST_F(CustodyLocationTest, DamagedTextsReadAsNoLocationAndKeepGoodEntries) {
    struct Case {
        std::optional<QString> stored;
        Type type;
        LocationCoordinate2D coordinate;
        QString title;
        std::string line;  // the line after the prefix, "" for none
    };
    // Shared prefixes of the expected log lines; each case appends the stored text and a newline.
    const std::string incomplete = "Error in CustodyLocation init: Incomplete queryString: ";
    const std::string invalid = "Error in CustodyLocation init: Invalid coordinate: ";
    const Case cases[] = {
        {std::nullopt, Type::unknown, {0, 0}, u""_s, ""},
        {u""_s, Type::unknown, {0, 0}, u""_s, ""},
        {u"type=USR&latitude=abc&longitude=1&title=Home"_s,
         Type::unknown,
         {0, 0},
         u"Home"_s,
         incomplete + "type=USR&latitude=abc&longitude=1&title=Home\n"},
        {u"type=&latitude=1.5&longitude=2.5"_s, Type::unknown, {1.5, 2.5}, u""_s, ""},
        {u"type=XYZ&latitude=1&longitude=2"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         incomplete + "type=XYZ&latitude=1&longitude=2\n"},
        {u"latitude=1&longitude=2&title=T"_s,
         Type::unknown,
         {0, 0},
         u"T"_s,
         incomplete + "latitude=1&longitude=2&title=T\n"},
        {u"type=USR&latitude=%201&longitude=2"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         incomplete + "type=USR&latitude=%201&longitude=2\n"},
        {u"type=USR&latitude=1e1&longitude=%2B2"_s, Type::userSpecified, {10, 2}, u""_s, ""},
        {u"type=USR&latitude=nan&longitude=1&title=X"_s,
         Type::unknown,
         {0, 0},
         u"X"_s,
         invalid + "type=USR&latitude=nan&longitude=1&title=X\n"},
        {u"type=DEV&latitude=%2Dinf&longitude=1"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         invalid + "type=DEV&latitude=%2Dinf&longitude=1\n"},
        {u"type=USR&latitude=91&longitude=0"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         invalid + "type=USR&latitude=91&longitude=0\n"},
        {u"type=USR&latitude=0&longitude=%2D180%2E5"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         invalid + "type=USR&latitude=0&longitude=%2D180%2E5\n"},
        {u"type=USR&latitude=1e400&longitude=0"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         incomplete + "type=USR&latitude=1e400&longitude=0\n"},
        {u"type=USR&latitude"_s,
         Type::unknown,
         {0, 0},
         u""_s,
         "queryDictionary: Invalid key-value pair in string: type=USR&latitude\n"
         "Error in CustodyLocation init: No dictionary\n"},
    };
    // None of these texts carries a timestamp, so every case must fall back to `now`.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<none>"_s).toStdString());
        LogCapture capture;
        const CustodyLocation read = CustodyLocation::fromRawValue(c.stored, now);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.coordinate, c.coordinate);
        EXPECT_EQ(read.title, c.title);
        EXPECT_EQ(read.timestamp, now);
        EXPECT_EQ(capture.text(), c.line);
    }
}

// The timestamp is taken only when it parses as a finite number, negative values included.
// Missing, non-numeric or infinite values fall back to `now`. The last row shows the timestamp is
// read even though the latitude is bad.
TEST_F(CustodyLocationTest, TimestampIsReadWhenItIsANumber) {
    const std::pair<QString, Date> cases[] = {
        {u"type=USR&latitude=1&longitude=2&timestamp=1700000000"_s,
         Date::fromTimeIntervalSince1970(1700000000.0)},
        {u"type=USR&latitude=1&longitude=2&timestamp=%2D5"_s, Date::fromTimeIntervalSince1970(-5)},
        {u"type=USR&latitude=1&longitude=2"_s, now},
        {u"type=USR&latitude=1&longitude=2&timestamp=abc"_s, now},
        {u"type=USR&latitude=1&longitude=2&timestamp=inf"_s, now},
        // Optional entries count even when the required ones are bad.
        {u"type=USR&latitude=x&longitude=2&timestamp=10"_s, Date::fromTimeIntervalSince1970(10)},
    };
    for (const auto& [text, timestamp] : cases) {
        // Each row gets its own capture, so lines logged for the bad-latitude row do not reach the
        // shared log.
        LogCapture capture;
        EXPECT_EQ(CustodyLocation::fromRawValue(text, now).timestamp, timestamp)
            << text.toStdString();
    }
    // The one-argument fromRawValue takes its fallback from foundation::now(). The comparison is
    // exact, so it relies on the ScopedEnvironment keeping both calls at the same instant.
    foundation::ScopedEnvironment environment;
    EXPECT_EQ(CustodyLocation::fromRawValue(u""_s).timestamp, foundation::now());
}

TEST_F(CustodyLocationTest, DistancesAreGeodesicMetres) {
    // Vincenty's own test line (Flinders Peak to Buninyong) and WGS-84 degrees.
    struct Row {
        LocationCoordinate2D from, to;
        double metres, within;
    };
    const Row rows[] = {
        {{-37.951033416666667, 144.424867888888889},
         {-37.652821138888889, 143.926495527777778},
         54972.271,
         0.001},
        {{0, 0}, {0, 1}, 111319.491, 0.001},
        {{0, 0}, {1, 0}, 110574.389, 0.001},
        {{51.4778, -0.0015}, {51.4778, -0.0015}, 0.0, 0.0},
        {{0, 179.5}, {0, -179.5}, 111319.491, 0.001},  // across the date line
        {{0, 0}, {0, 180}, 20015086.8, 50.0},          // antipodal: mean-radius fallback
        {{0, 0}, {0.5, 179.7}, 19936288.6, 40000.0},   // nearly antipodal
    };
    for (const Row& row : rows) {
        const double metres = geodesicDistance(row.from, row.to);
        EXPECT_NEAR(metres, row.metres, row.within) << row.to.latitude << "," << row.to.longitude;
    }
    // A NaN coordinate propagates to a NaN distance rather than to zero or an error value.
    EXPECT_TRUE(std::isnan(geodesicDistance({0, 0}, {std::nan(""), 0})));

    const CustodyLocation home = located(Type::userSpecified, 52.0, 13.0);
    const CustodyLocation school = located(Type::deviceLocation, 52.0027, 13.0);  // about 300 m
    // 0.0027 degrees of latitude comes to about 300.4 m. The narrow tolerance returns it
    // unchanged, the wide tolerance rounds it to zero as the same place, and medium leaves it
    // unchanged. A location of unknown type on either side gives no distance at all.
    const double apart = *home.distance(school, Tolerance::narrow);
    EXPECT_NEAR(apart, 300.4, 0.5);
    EXPECT_EQ(home.distance(school, Tolerance::wide), 0.0);
    EXPECT_EQ(home.distance(school, Tolerance::medium), apart);
    EXPECT_EQ(home.distance(home, Tolerance::narrow), 0.0);
    EXPECT_EQ(home.distance(CustodyLocation::defaultLocation(now), Tolerance::wide), std::nullopt);
    EXPECT_EQ(CustodyLocation::defaultLocation(now).distance(home, Tolerance::wide), std::nullopt);
}

// A device fix counts as current within 300 seconds either side of its timestamp, inclusive: 300
// passes and 301 fails. Turning it user-specified ends that status, and asUserSpecified leaves an
// unknown location unknown.
TEST_F(CustodyLocationTest, DeviceLocationIsCurrentForFiveMinutes) {
    CustodyLocation device = located(Type::deviceLocation, 1, 2);
    device.timestamp = now;
    EXPECT_TRUE(device.isCurrentDeviceLocation(now + 300));
    EXPECT_TRUE(device.isCurrentDeviceLocation(now - 300));
    EXPECT_FALSE(device.isCurrentDeviceLocation(now + 301));
    EXPECT_FALSE(device.asUserSpecified().isCurrentDeviceLocation(now));
    EXPECT_EQ(device.asUserSpecified().type, Type::userSpecified);
    EXPECT_EQ(CustodyLocation::defaultLocation(now).asUserSpecified().type, Type::unknown);
}

// A placemark without a location gives no custody location. The street joins subThoroughfare and
// thoroughfare with a space, or uses thoroughfare alone when the number is absent. A set
// postalAddressStreet wins, with each of \n, \r and \t replaced by one space. A missing postal
// code becomes empty text.
TEST_F(CustodyLocationTest, PlacemarksBecomeLocations) {
    EXPECT_EQ(CustodyLocation::fromPlacemark(Type::userSpecified, Placemark{}, now), std::nullopt);

    Placemark placemark;
    placemark.location = LocationCoordinate2D{48.2, 16.37};
    placemark.name = u"Stephansdom"_s;
    placemark.subThoroughfare = u"3"_s;
    placemark.thoroughfare = u"Stephansplatz"_s;
    placemark.locality = u"Wien"_s;
    const CustodyLocation built =
        *CustodyLocation::fromPlacemark(Type::deviceLocation, placemark, now);
    EXPECT_EQ(built.type, Type::deviceLocation);
    EXPECT_EQ(built.coordinate, (LocationCoordinate2D{48.2, 16.37}));
    EXPECT_EQ(built.timestamp, now);
    EXPECT_EQ(built.street, u"3 Stephansplatz"_s);
    EXPECT_EQ(built.postalCode, u""_s);

    placemark.subThoroughfare.reset();
    EXPECT_EQ(CustodyLocation::fromPlacemark(Type::userSpecified, placemark, now)->street,
              u"Stephansplatz"_s);
    placemark.postalAddressStreet = u"Stephansplatz 3\nTor 2\r\tHof"_s;
    EXPECT_EQ(CustodyLocation::fromPlacemark(Type::userSpecified, placemark, now)->street,
              u"Stephansplatz 3 Tor 2  Hof"_s);

    // Back as the place search's known places: an unknown location is none.
    CustodyLocation unknown = built;
    unknown.type = Type::unknown;
    // knownPlacemarks drops unknown-type entries and maps title to name and street to
    // postalAddressStreet, keeping locality and postal code.
    const std::vector<Placemark> known = CustodyLocation::knownPlacemarks({unknown, built});
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].location, built.coordinate);
    EXPECT_EQ(known[0].name, u"Stephansdom"_s);
    EXPECT_EQ(known[0].postalAddressStreet, u"3 Stephansplatz"_s);
    EXPECT_EQ(known[0].locality, u"Wien"_s);
    EXPECT_EQ(known[0].postalCode, u""_s);
}

// The address joins street and locality with ", ", skipping empty parts, and is absent when both
// are empty. When the title equals the street, the street is left out of the address so it is not
// repeated in titleAndAddress. A title alone still yields titleAndAddress.
TEST_F(CustodyLocationTest, AddressTexts) {
    struct Row {
        QString title, street, locality;
        std::optional<QString> address, titleAndAddress;
    };
    const Row rows[] = {
        {u"Home"_s, u"Main Street 1"_s, u"Springfield"_s, u"Main Street 1, Springfield"_s,
         u"Home, Main Street 1, Springfield"_s},
        {u"Main Street 1"_s, u"Main Street 1"_s, u"Springfield"_s, u"Springfield"_s,
         u"Main Street 1, Springfield"_s},
        {u"Park"_s, u""_s, u""_s, std::nullopt, u"Park"_s},
        {u""_s, u""_s, u""_s, std::nullopt, std::nullopt},
        {u""_s, u""_s, u"Bonn"_s, u"Bonn"_s, u"Bonn"_s},
    };
    for (const Row& row : rows) {
        CustodyLocation location = located(Type::userSpecified, 0, 0, row.title);
        location.street = row.street;
        location.locality = row.locality;
        EXPECT_EQ(location.addressText(), row.address);
        EXPECT_EQ(location.titleAndAddress(), row.titleAndAddress);
    }
}

// Care events name the from-dates PICKUP and the to-dates DROP OFF. Expense and call events say
// LOCATION. Long labels add ACTUAL or SCHEDULED by whether the date type is planned. Expected
// columns follow the iteration order of allCustodyDateTypes.
TEST_F(CustodyLocationTest, LabelsByTypeDateAndLength) {
    useKeys();
    using D = CustodyDateType;
    struct Row {
        CustodyEventType type;
        QStringList shortLabels, longLabels;  // dateFrom, plannedDateFrom, dateTo, plannedDateTo
    };
    const Row rows[] = {
        {CustodyEventType::care,
         {u"PICKUP"_s, u"PICKUP"_s, u"DROP OFF"_s, u"DROP OFF"_s},
         {u"ACTUAL PICKUP"_s, u"SCHEDULED PICKUP"_s, u"ACTUAL DROP OFF"_s,
          u"SCHEDULED DROP OFF"_s}},
        {CustodyEventType::expense,
         {u"LOCATION"_s, u"LOCATION"_s, u"LOCATION"_s, u"LOCATION"_s},
         {u"ACTUAL LOCATION"_s, u"SCHEDULED LOCATION"_s, u"ACTUAL LOCATION"_s,
          u"SCHEDULED LOCATION"_s}},
    };
    // The menu titles are checked for English entries here too, alongside every label collected in
    // the loop.
    QStringList keys{u"OPEN IN APPLE MAPS"_s, u"OPEN IN GOOGLE MAPS"_s};
    for (const Row& row : rows) {
        QStringList shortLabels, longLabels;
        for (const D dateType : allCustodyDateTypes) {
            shortLabels.append(CustodyLocation::label(row.type, true, dateType));
            longLabels.append(CustodyLocation::label(row.type, false, dateType));
        }
        EXPECT_EQ(shortLabels, row.shortLabels);
        EXPECT_EQ(longLabels, row.longLabels);
        keys += shortLabels + longLabels;
    }
    EXPECT_EQ(CustodyLocation::label(CustodyEventType::call, false, D::plannedDateTo),
              u"SCHEDULED LOCATION"_s);
    EXPECT_EQ(missingEnglishEntries(keys), QStringList());
}

// The Apple link carries both coordinates at six decimals and the title as q, UTF-8
// percent-encoded (é becomes %C3%A9, & becomes %26, # becomes %23). The Google link carries only
// the coordinates, so the title never changes it.
TEST_F(CustodyLocationTest, MapLinks) {
    const CustodyLocation cafe = located(Type::userSpecified, 48.8566, -2.3522, u"Café & Bar #1"_s);
    const QUrl apple = *cafe.appleMapsLocationURL();
    EXPECT_EQ(apple.toString(QUrl::FullyEncoded),
              u"https://maps.apple.com/?ll=48.856600,-2.352200&q=Caf%C3%A9%20%26%20Bar%20%231"_s);
    EXPECT_EQ(QUrlQuery(apple).queryItemValue(u"q"_s, QUrl::FullyDecoded), u"Café & Bar #1"_s);
    EXPECT_EQ(cafe.googleMapsLocationURL()->toString(QUrl::FullyEncoded),
              u"https://www.google.com/maps/search/?api=1&query=48.856600,-2.352200"_s);

    CustodyLocation untitled = cafe;
    untitled.title.clear();
    EXPECT_EQ(untitled.appleMapsLocationURL()->toString(QUrl::FullyEncoded),
              u"https://maps.apple.com/?ll=48.856600,-2.352200&q="_s);
    EXPECT_EQ(untitled.googleMapsLocationURL(), cafe.googleMapsLocationURL());

    const CustodyLocation none = CustodyLocation::defaultLocation(now);
    EXPECT_EQ(none.appleMapsLocationURL(), std::nullopt);
    EXPECT_EQ(none.googleMapsLocationURL(), std::nullopt);
    CustodyLocation broken = cafe;
    // A lone high surrogate cannot be encoded, so only the link that includes the title fails.
    broken.title = QString(QChar(0xD800));  // unpaired surrogate
    EXPECT_EQ(broken.appleMapsLocationURL(), std::nullopt);
    EXPECT_TRUE(broken.googleMapsLocationURL());
}

// make gives no menu for a location without map links.
TEST_F(CustodyLocationTest, OpenLocationMenu) {
    useKeys();
    EXPECT_FALSE(OpenLocationURLMenu::make(CustodyLocation::defaultLocation(now)));

    QList<QUrl> opened;
    const CustodyLocation place = located(Type::deviceLocation, 1.5, 2.5);
    const std::optional<OpenLocationURLMenu> made =
        OpenLocationURLMenu::make(place, [&opened](const QUrl& url) { opened.append(url); });
    ASSERT_TRUE(made);
    const MenuModel menu = made->menu();  // a copy works on its own
    EXPECT_FALSE(menu.autoenablesItems);
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu.items[0].title, u"OPEN IN APPLE MAPS"_s);
    EXPECT_EQ(menu.items[0].action, u"handleOpenAppleMapsLocationURL(_:)"_s);
    EXPECT_EQ(menu.items[1].title, u"OPEN IN GOOGLE MAPS"_s);
    EXPECT_EQ(menu.items[1].action, u"handleOpenGoogleMapsLocationURL(_:)"_s);
    EXPECT_TRUE(menu.items[0].keyEquivalent.isEmpty());
    // Items fire by index; triggering 1 then 0 records the Google URL before the Apple one.
    EXPECT_TRUE(menu.trigger(1));
    EXPECT_TRUE(menu.trigger(0));
    EXPECT_EQ(opened, (QList<QUrl>{*place.googleMapsLocationURL(), *place.appleMapsLocationURL()}));
    EXPECT_EQ(menu.items[0].representedObject.toUrl(), *place.appleMapsLocationURL());

    LogCapture capture;
    CustodyLocation invalid = place;
    invalid.coordinate.latitude = std::numeric_limits<double>::quiet_NaN();
    // With a NaN latitude neither URL can be built, so each handler logs its own error entry. The
    // count below shows the opener got nothing more.
    OpenLocationURLMenu::handleOpenAppleMapsLocationURL(invalid, {});
    OpenLocationURLMenu::handleOpenGoogleMapsLocationURL(invalid, {});
    EXPECT_EQ(capture.entries(),
              "Error in <CustodyLocation> handleOpenAppleMapsLocationURL(_:) [#] "
              "No appleMapsLocationURL\n\n"
              "Error in <CustodyLocation> handleOpenGoogleMapsLocationURL(_:) [#] "
              "No googleMapsLocationURL\n\n");
    EXPECT_EQ(opened.size(), 2);
}

// Minutes and seconds are truncated, not rounded: 52.2297 gives 13.782 minutes and 46.92 seconds,
// shown as 13' and 46". A value whose parts all truncate to zero shows the positive hemisphere
// letter, as -0.0001 does. NaN prints as zero north.
TEST_F(CustodyLocationTest, SexagesimalTexts) {
    const std::pair<QString, QString> cases[] = {
        {CustodyLocation::latitudeText(52.2297), u"52°13'46\" N"_s},
        {CustodyLocation::latitudeText(-0.5), u"0°30'0\" S"_s},
        {CustodyLocation::latitudeText(-33.8688), u"33°52'7\" S"_s},
        {CustodyLocation::longitudeText(13.4), u"13°24'0\" E"_s},
        {CustodyLocation::longitudeText(-0.0001), u"0°0'0\" E"_s},
        {CustodyLocation::longitudeText(-179.999), u"179°59'56\" W"_s},
        {CustodyLocation::latitudeText(std::nan("")), u"0°0'0\" N"_s},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

// Offsets convert metres to latitude degrees at 111250 m per degree.
TEST_F(CustodyLocationTest, StructuredLocationsCompareByTitleAndMetre) {
    const LocationCoordinate2D point{52.0, 13.0};
    const LocationCoordinate2D halfMetre{52.0 + 0.5 / 111250.0, 13.0};
    const LocationCoordinate2D twoMetres{52.0 + 2.0 / 111250.0, 13.0};
    using S = StructuredLocation;
    struct Row {
        S a, b;
        bool equivalent;
    };
    // Titles compare exactly and case-sensitively, and an absent title differs from an empty one.
    // Two absent coordinates match, but one absent does not. Half a metre apart is equivalent, two
    // metres is not. Each row is checked in both directions, so the relation must be symmetric.
    const Row rows[] = {
        {S{u"Home"_s, point}, S{u"Home"_s, halfMetre}, true},
        {S{u"Home"_s, point}, S{u"Home"_s, twoMetres}, false},
        {S{u"Home"_s, point}, S{u"Home"_s, std::nullopt}, false},
        {S{u"Home"_s, std::nullopt}, S{u"Home"_s, std::nullopt}, true},
        {S{std::nullopt, std::nullopt}, S{std::nullopt, std::nullopt}, true},
        {S{std::nullopt, point}, S{u""_s, point}, false},
        {S{u"Home"_s, point}, S{u"home"_s, point}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.a.isEquivalent(row.b), row.equivalent);
        EXPECT_EQ(row.b.isEquivalent(row.a), row.equivalent);
    }
}

}  // namespace
