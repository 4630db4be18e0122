/*
 * Tests for TimeZone: lookup by identifier, UTC offsets and daylight-saving state on either side
 * of each switch, the fallback for dates that cannot be placed, and zones with a fixed offset.
 * Every zone comes from withIdentifier, withSecondsFromGMT or gmt. Every instant comes from the
 * utc helper, so each date is an absolute UTC moment, never a local wall time.
 */
#include "platform/foundation/TimeZone.h"

#include "DateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using foundation::Date;
using foundation::TimeZone;
using foundation::testing::utc;

namespace {

// An identifier must read back exactly as it was given, including aliases and the GMT+hh:mm form.
// A trailing space or a path-like string is refused, not trimmed or resolved.
TEST(TimeZone, KnowsIdentifiersAndRefusesOthers) {
    for (const char* known : {"Europe/Berlin", "America/New_York", "UTC", "GMT", "US/Eastern",
                              "GMT+01:00", "Asia/Kathmandu"}) {
        const auto zone = TimeZone::withIdentifier(QString::fromLatin1(known));
        ASSERT_TRUE(zone) << known;
        EXPECT_EQ(zone->identifier(), QString::fromLatin1(known));
    }
    for (const char* unknown : {"", "Nowhere/Land", "Etc/Unknown", "Europe/Berlin ", "../etc"}) {
        EXPECT_FALSE(TimeZone::withIdentifier(QString::fromLatin1(unknown))) << unknown;
    }
    EXPECT_TRUE(TimeZone::knownTimeZoneIdentifiers().contains(QStringLiteral("Europe/Berlin")));
}

TEST(TimeZone, OffsetsFollowDaylightSaving) {
    const TimeZone berlin = *TimeZone::withIdentifier(QStringLiteral("Europe/Berlin"));
    const TimeZone newYork = *TimeZone::withIdentifier(QStringLiteral("America/New_York"));
    const TimeZone kathmandu = *TimeZone::withIdentifier(QStringLiteral("Asia/Kathmandu"));
    struct Case {
        const TimeZone& zone;
        Date date;
        int seconds;
        bool daylightSaving;
    };
    // Each Berlin pair sits one second either side of 01:00 UTC, where the offset goes from 3600
    // to 7200 in March and back in October. New York checks one instant after each of its
    // switches. Kathmandu checks an offset that is not a whole hour: 5*3600+45*60 = 20700.
    const Case cases[] = {
        {berlin, utc(2026, 3, 29, 0, 59, 59), 3600, false},
        {berlin, utc(2026, 3, 29, 1, 0, 0), 7200, true},
        {berlin, utc(2026, 10, 25, 0, 59, 59), 7200, true},
        {berlin, utc(2026, 10, 25, 1, 0, 0), 3600, false},
        {newYork, utc(2026, 3, 8, 7, 0, 0), -4 * 3600, true},
        {newYork, utc(2026, 11, 1, 6, 0, 0), -5 * 3600, false},
        {kathmandu, utc(2026, 6, 1), 5 * 3600 + 45 * 60, false},
        {TimeZone::gmt(), utc(2026, 6, 1), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.zone.secondsFromGMT(c.date), c.seconds) << c.zone.identifier().toStdString();
        EXPECT_EQ(c.zone.isDaylightSavingTime(c.date), c.daylightSaving);
    }
    // The daylight offset is the extra 3600 seconds over standard time. The next transition after
    // New Year is the March switch at 01:00 UTC, and GMT has no transition at all.
    EXPECT_EQ(berlin.daylightSavingTimeOffset(utc(2026, 7, 1)), 3600.0);
    EXPECT_EQ(berlin.nextDaylightSavingTimeTransition(utc(2026, 1, 1)), utc(2026, 3, 29, 1));
    EXPECT_FALSE(TimeZone::gmt().nextDaylightSavingTimeTransition(utc(2026, 1, 1)));
}

TEST(TimeZone, NonFiniteDatesGetTheStandardOffset) {
    const TimeZone berlin = *TimeZone::withIdentifier(QStringLiteral("Europe/Berlin"));
    // NaN, infinity and a finite but huge value all fall back to standard time, with no daylight
    // saving and no next transition.
    for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_EQ(berlin.secondsFromGMT(Date(seconds)), 3600);
        EXPECT_FALSE(berlin.isDaylightSavingTime(Date(seconds)));
        EXPECT_FALSE(berlin.nextDaylightSavingTimeTransition(Date(seconds)));
    }
}

// 5400 seconds is one hour thirty, so the name is GMT+0130. Zero collapses to plain GMT, and 19
// hours is refused.
TEST(TimeZone, FixedOffsets) {
    EXPECT_EQ(TimeZone::withSecondsFromGMT(5400)->identifier(), QStringLiteral("GMT+0130"));
    EXPECT_EQ(TimeZone::withSecondsFromGMT(-3600)->secondsFromGMT(utc(2026, 1, 1)), -3600);
    EXPECT_EQ(TimeZone::withSecondsFromGMT(0)->identifier(), QStringLiteral("GMT"));
    EXPECT_FALSE(TimeZone::withSecondsFromGMT(19 * 3600));
    // A named offset reads back as the same zone.
    const auto named = TimeZone::withIdentifier(QStringLiteral("GMT+0130"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->secondsFromGMT(utc(2026, 1, 1)), 5400);
}

}  // namespace
