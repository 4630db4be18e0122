// The region a map opens on without a place: a city of the locale's
// country from the zone table, the user's own zone first.

#include "platform/maps/LocaleRegion.h"

#include "platform/foundation/Environment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class LocaleRegionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        table = folder.filePath(u"zone.tab"_s);
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "# comment\tline\n"
            "DE\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
            "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
            "US\t+415100-0873900\tAmerica/Chicago\tCentral (most areas)\n"
            "XX\tgarbage\tBroken/Zone\n"
            "AU\t-3352+15113\tAustralia/Sydney\tNew South Wales\n");
    }
    QTemporaryDir folder;
    QString table;
};

TEST_F(LocaleRegionTest, TheCountrysCityThatOfTheUsersZoneFirst) {
    struct Case {
        QString country;
        QString zone;
        double latitude;
        double longitude;
    };
    const Case cases[] = {
        {u"US"_s, u"America/Chicago"_s, 41.85, -87.65},    // the user's zone in the country
        {u"US"_s, u"Europe/Berlin"_s, 40.7142, -74.0064},  // the country's first city
        {u"de"_s, u"Europe/Berlin"_s, 52.5, 13.3667},
        {QString(), u"Australia/Sydney"_s, -33.8667, 151.2167},  // no country: the zone
        {u"FR"_s, u"Europe/Berlin"_s, 52.5, 13.3667},            // unknown country: the zone
    };
    for (const Case& row : cases) {
        const maps::MapRegion region = maps::localeRegion(row.country, row.zone, 0, table);
        EXPECT_NEAR(region.centre.latitude, row.latitude, 1e-3) << row.country.toStdString();
        EXPECT_NEAR(region.centre.longitude, row.longitude, 1e-3) << row.country.toStdString();
        EXPECT_EQ(region.longitudinalDistance, maps::localeRegionWidth);
    }
}

// The user's locale and zone as the environment holds them: a locale that
// names no country, the C locale included, leaves the choice to the zone.
TEST_F(LocaleRegionTest, ALocaleWithoutACountryLeavesTheRegionToTheTimeZone) {
    const LocationCoordinate2D germany{52.5, 13.3667};
    const LocationCoordinate2D unitedStates{40.7142, -74.0064};
    struct Case {
        QString locale;
        QString zone;
        LocationCoordinate2D expected;
    };
    const Case cases[] = {
        {u"C.UTF-8"_s, u"Europe/Berlin"_s, germany},
        // What ICU makes of LANG=C or LANG=C.UTF-8.
        {u"en_US_POSIX"_s, u"Europe/Berlin"_s, germany},
        {u"C"_s, u"America/New_York"_s, unitedStates},
        {u"en"_s, u"Europe/Berlin"_s, germany},
        // A country in the locale wins over the zone.
        {u"en_US"_s, u"Europe/Berlin"_s, unitedStates},
        {u"de_DE"_s, u"America/New_York"_s, germany},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE((row.locale + u", "_s + row.zone).toStdString());
        foundation::ScopedEnvironment environment({.timeZone = row.zone, .locale = row.locale});
        const maps::MapRegion region = maps::currentLocaleRegion(table);
        EXPECT_NEAR(region.centre.latitude, row.expected.latitude, 1e-3);
        EXPECT_NEAR(region.centre.longitude, row.expected.longitude, 1e-3);
    }
}

TEST_F(LocaleRegionTest, WithoutATableTheOffsetGivesTheLongitudeButNeverZeroZero) {
    const QString missing = folder.filePath(u"none.tab"_s);
    for (int offset : {0, 3600, -5 * 3600}) {
        const maps::MapRegion region =
            maps::localeRegion(u"ZZ"_s, u"Nowhere/City"_s, offset, missing);
        EXPECT_TRUE(region.centre.isValid());
        EXPECT_NE(region.centre, (LocationCoordinate2D{0, 0}));
        EXPECT_NEAR(region.centre.longitude, offset / 3600.0 * 15.0, 1e-9);
    }
}

}  // namespace
