/*
 * Checks the scoped environment that pins the clock, time zone, locale and first weekday for the
 * current, calendar and now() accessors. Scopes nest: an inner scope overrides some values, and
 * leaving it restores the outer scope's values, including a clock the outer scope has advanced.
 * Also covers the process defaults the environment starts from, and the GMT fallback used when a
 * pinned zone is unknown.
 */
#include "platform/foundation/Environment.h"

#include "DateTestSupport.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using foundation::Calendar;
using foundation::Date;
using foundation::Environment;
using foundation::Locale;
using foundation::ScopedEnvironment;
using foundation::TimeZone;
using foundation::testing::utc;

namespace {

TEST(Environment, ScopedPinsAndRestores) {
    const foundation::EnvironmentValues before = Environment::values();
    {
        // The default scope pins now to 2026-12-13 11:00 UTC, Europe/Berlin and en_US.
        ScopedEnvironment env;
        EXPECT_EQ(foundation::now(), utc(2026, 12, 13, 11));
        EXPECT_EQ(TimeZone::current().identifier(), QStringLiteral("Europe/Berlin"));
        EXPECT_EQ(Locale::current().identifier(), QStringLiteral("en_US"));
        const Calendar calendar = Calendar::current();
        // The default scope pins firstWeekday to 2, but minimumDaysInFirstWeek still comes from
        // en_US.
        EXPECT_EQ(calendar.firstWeekday(), 2);
        EXPECT_EQ(calendar.minimumDaysInFirstWeek(), 1);  // en_US
        EXPECT_EQ(calendar.timeZone(), TimeZone::current());
        // Berlin is UTC+1 in December, so local midnight on the 13th is 23:00 UTC on the 12th.
        EXPECT_EQ(calendar.startOfDay(foundation::now()), utc(2026, 12, 12, 23));

        // Moves the pinned clock by 90 seconds, to 11:01:30.
        env.advance(90);
        EXPECT_EQ(foundation::now(), utc(2026, 12, 13, 11, 1, 30));
        {
            // A nullopt firstWeekday lets the inner locale supply its own value.
            ScopedEnvironment inner({.timeZone = QStringLiteral("America/New_York"),
                                     .locale = QStringLiteral("de_DE"),
                                     .firstWeekday = std::nullopt});
            EXPECT_EQ(Calendar::current().firstWeekday(), 2);  // de_DE's own
            // de_DE uses ISO weeks: Monday first, and at least four days in the first week.
            EXPECT_EQ(Calendar::current().minimumDaysInFirstWeek(), 4);
            EXPECT_EQ(Calendar::current().timeZone().identifier(),
                      QStringLiteral("America/New_York"));
            inner.setFirstWeekday(1);
            EXPECT_EQ(Calendar::current().firstWeekday(), 1);
        }
        // Leaving the inner scope restores the outer values, and the outer clock keeps the 90 s it
        // was advanced.
        EXPECT_EQ(foundation::now(), utc(2026, 12, 13, 11, 1, 30));
        EXPECT_EQ(Locale::current().identifier(), QStringLiteral("en_US"));
        EXPECT_EQ(Calendar::current().firstWeekday(), 2);
    }
    EXPECT_EQ(Environment::values().now, before.now);
    EXPECT_EQ(TimeZone::current(), before.timeZone);
    EXPECT_EQ(Locale::current(), before.locale);
}

TEST(Environment, DefaultsComeFromTheProcess) {
    const foundation::EnvironmentValues defaults = Environment::processDefaults();
    EXPECT_FALSE(defaults.now);
    const QByteArray tz = qgetenv("TZ");
    // Checked only when TZ names a zone the library knows.
    if (!tz.isEmpty() && TimeZone::withIdentifier(QString::fromLocal8Bit(tz))) {
        EXPECT_EQ(defaults.timeZone.identifier(), QString::fromLocal8Bit(tz));
    }
    EXPECT_FALSE(defaults.locale.identifier().isEmpty());
    // Without a pinned now, the system clock runs (after 2020-01-01).
    ScopedEnvironment env;
    foundation::EnvironmentValues values = Environment::values();
    // Clearing the pinned now inside a scope makes now() read the system clock, and the scope
    // restores the pin when it ends.
    values.now.reset();
    Environment::setValues(values);
    EXPECT_GT(foundation::now(), utc(2020, 1, 1));
}

TEST(Environment, UnknownPinnedZoneFallsBackToGmt) {
    // An unknown identifier falls back to GMT instead of failing.
    ScopedEnvironment env({.timeZone = QStringLiteral("Nowhere/Land")});
    EXPECT_EQ(TimeZone::current().identifier(), QStringLiteral("GMT"));
}

}  // namespace
