/*
 * Checks the locale-aware formatters against the default pinned environment (11:00 UTC on
 * 2026-12-13 in Berlin, en_US). Date formatting and parsing are tested with styles, explicit
 * patterns, templates and time zones, including both Berlin daylight-saving switches. Duration
 * formatting is tested with allowed units, a unit count limit and a German calendar. Number
 * formatting and parsing are tested for decimals, with each rounding mode, grouping, percent and
 * currency styles. Inputs are built in UTC with utc, so every expected string shows the local-time
 * shift the formatter applied.
 */
#include "platform/foundation/DateComponentsFormatter.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NumberFormatter.h"

#include "DateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using foundation::Calendar;
using foundation::DateComponents;
using foundation::DateComponentsFormatter;
using foundation::DateFormatter;
using foundation::Decimal;
using foundation::Locale;
using foundation::NumberFormatter;
using foundation::ScopedEnvironment;
using foundation::TimeZone;
using foundation::testing::utc;
using Style = DateFormatter::Style;
using C = foundation::CalendarComponent;

namespace {

// en_US styles put U+202F, a narrow no-break space, between the time and AM/PM, so the expected
// strings use it instead of a plain space.
const QString kNarrowSpace = QString(QChar(0x202F));

Locale locale(const char* identifier) { return Locale(QString::fromLatin1(identifier)); }
TimeZone zone(const char* identifier) {
    // Dereferences the lookup result directly, so it is only for zones known to exist.
    return *TimeZone::withIdentifier(QString::fromLatin1(identifier));
}

TEST(DateFormatter, StylesInTheLocale) {
    ScopedEnvironment env;
    struct Case {
        const char* locale;
        Style date;
        Style time;
        QString expected;
    };
    // All cases format the pinned now, 11:00 UTC, which is 12:00 in Berlin.
    const Case cases[] = {
        {"en_US", Style::mediumStyle, Style::shortStyle,
         "Dec 13, 2026, 12:00" + kNarrowSpace + "PM"},
        {"en_US", Style::shortStyle, Style::noStyle, "12/13/26"},
        {"en_US", Style::fullStyle, Style::noStyle, "Sunday, December 13, 2026"},
        {"de_DE", Style::mediumStyle, Style::shortStyle, "13.12.2026, 12:00"},
        {"de_DE", Style::fullStyle, Style::noStyle, "Sonntag, 13. Dezember 2026"},
        {"de_DE", Style::noStyle, Style::mediumStyle, "12:00:00"},
        {"en_US", Style::noStyle, Style::noStyle, ""},
    };
    for (const Case& c : cases) {
        DateFormatter formatter;
        formatter.setLocale(locale(c.locale));
        formatter.setDateStyle(c.date);
        formatter.setTimeStyle(c.time);
        // On failure, the message shows the pattern the two styles produced.
        EXPECT_EQ(formatter.string(foundation::now()), c.expected)
            << formatter.dateFormat().toStdString();
    }
}

TEST(DateFormatter, PatternsTemplatesAndTimeZones) {
    ScopedEnvironment env;
    DateFormatter formatter;
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // 01:30 UTC on 2026-03-29 falls after Berlin moves to UTC+2, so it prints as 03:30.
    EXPECT_EQ(formatter.string(utc(2026, 3, 29, 1, 30)), QStringLiteral("2026-03-29 03:30"));
    formatter.setTimeZone(zone("America/New_York"));
    // New York is already on UTC-4 by late March, so the date moves back to the 28th.
    EXPECT_EQ(formatter.string(utc(2026, 3, 29, 1, 30)), QStringLiteral("2026-03-28 21:30"));
    // A style replaces the pattern.
    formatter.setDateStyle(Style::shortStyle);
    // Setting a style rewrites dateFormat, here to the en_US short pattern of the environment
    // locale.
    EXPECT_EQ(formatter.dateFormat(), QStringLiteral("M/d/yy"));

    DateFormatter templated;
    templated.setLocalizedDateFormatFromTemplate(QStringLiteral("MMMd"));
    // The template gives only month and day, arranged the en_US way.
    EXPECT_EQ(templated.string(foundation::now()), QStringLiteral("Dec 13"));
    templated.setLocale(locale("de_DE"));
    templated.setLocalizedDateFormatFromTemplate(QStringLiteral("MMMd"));
    // The template is set again after the locale change; German puts the day first and abbreviates
    // the month with a period.
    EXPECT_EQ(templated.string(foundation::now()), QStringLiteral("13. Dez."));

    DateFormatter standalone;
    standalone.setLocale(locale("de_DE"));
    // LLLL asks for the standalone full month name.
    standalone.setDateFormat(QStringLiteral("LLLL"));
    EXPECT_EQ(standalone.string(foundation::now()), QStringLiteral("Dezember"));
    // A NaN date formats to an empty string.
    EXPECT_EQ(standalone.string(foundation::Date(std::nan(""))), QString());

    // The static helper uses the environment's current locale and time zone.
    EXPECT_EQ(
        DateFormatter::localizedString(foundation::now(), Style::shortStyle, Style::shortStyle),
        "12/13/26, 12:00" + kNarrowSpace + "PM");
}

TEST(DateFormatter, ParsesWholeTextsOnly) {
    ScopedEnvironment env;
    DateFormatter formatter;
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // 2026-10-25 is the day Berlin returns to UTC+1, so 12:00 local that day is 11:00 UTC.
    EXPECT_EQ(formatter.date(QStringLiteral("2026-10-25 12:00")), utc(2026, 10, 25, 11));
    // In July Berlin is on UTC+2, so 12:00 local is 10:00 UTC.
    EXPECT_EQ(formatter.date(QStringLiteral("2026-07-01 12:00")), utc(2026, 7, 1, 10));
    // Parsing fails on an impossible date (no rollover from February 31), on trailing text, and on
    // a missing time.
    for (const char* bad : {"", "2026-02-31 10:00", "2026-03-29 03:30x", "garbage", "2026-03-29"}) {
        EXPECT_FALSE(formatter.date(QString::fromLatin1(bad))) << bad;
    }
    // Missing fields default to 2000-01-01 in the formatter's zone.
    DateFormatter timeOnly;
    timeOnly.setDateFormat(QStringLiteral("HH:mm"));
    // With no date fields given, 10:15 Berlin time on 2000-01-01 (UTC+1) is 09:15 UTC.
    EXPECT_EQ(timeOnly.date(QStringLiteral("10:15")), utc(2000, 1, 1, 9, 15));
    // Round trip in German.
    DateFormatter german;
    german.setLocale(locale("de_DE"));
    german.setDateStyle(Style::mediumStyle);
    german.setTimeStyle(Style::shortStyle);
    // Medium date plus short time in German keeps minutes, so an instant on a whole hour survives
    // the round trip.
    EXPECT_EQ(german.date(german.string(utc(2026, 12, 13, 11))), utc(2026, 12, 13, 11));
}

TEST(DateComponentsFormatter, FullUnitsWithoutZeros) {
    ScopedEnvironment env;
    DateComponentsFormatter formatter;
    // Seconds are not allowed, so they are dropped rather than rounded into minutes.
    formatter.setAllowedUnits({C::day, C::hour, C::minute});
    struct Case {
        double seconds;
        const char* expected;
    };
    // Zero units are left out unless every unit is zero, and then the smallest unit is shown ("0
    // minutes"). 59 s truncates to 0 minutes. A negative value carries its sign only on the first
    // unit.
    const Case cases[] = {
        {2 * 86400, "2 days"},
        {5400, "1 hour, 30 minutes"},
        {86400 + 300, "1 day, 5 minutes"},
        {3600, "1 hour"},
        {59, "0 minutes"},
        {0, "0 minutes"},
        {-5400, "-1 hour, 30 minutes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatter.string(c.seconds), QString::fromLatin1(c.expected)) << c.seconds;
    }
    // NaN yields no string at all, rather than an empty one.
    EXPECT_FALSE(formatter.string(std::nan("")));
    // Given components pass through the same rules: the zero hour is left out, and the second is
    // dropped because it is not an allowed unit.
    EXPECT_EQ(formatter.string(DateComponents{.day = 1, .hour = 0, .second = 40}),
              QStringLiteral("1 day"));
    // Across the 23-hour day: one calendar day.
    EXPECT_EQ(formatter.string(utc(2026, 3, 28, 11), utc(2026, 3, 29, 10)),
              QStringLiteral("1 day"));
    // With a limit of one unit only the largest is kept: 5400 s gives "1 hour", and the 30 minutes
    // are dropped.
    formatter.setMaximumUnitCount(1);
    EXPECT_EQ(formatter.string(5400.0), QStringLiteral("1 hour"));

    // Unit names come from the formatter's calendar locale, so a German copy of the current
    // calendar switches the language.
    Calendar german = Calendar::current();
    german.setLocale(locale("de_DE"));
    formatter.setCalendar(german);
    // After setting 0, both units appear again.
    formatter.setMaximumUnitCount(0);
    EXPECT_EQ(formatter.string(5400.0), QStringLiteral("1 Stunde, 30 Minuten"));
}

TEST(NumberFormatter, DecimalsAreFormattedExactly) {
    ScopedEnvironment env;
    struct Case {
        const char* locale;
        const char* number;
        int fractionDigits;
        const char16_t* expected;
    };
    // The 20-digit integer part and the 20 fraction digits of 0.1 would lose precision as a
    // double; a Decimal keeps every digit.
    const Case cases[] = {
        {"en_US", "1234.5", 2, u"1,234.50"},
        {"de_DE", "1234.5", 2, u"1.234,50"},
        {"en_US", "-0.5", 2, u"-0.50"},
        {"en_US", "12345678901234567890.12", 2, u"12,345,678,901,234,567,890.12"},
        {"en_US", "0.1", 20, u"0.10000000000000000000"},
    };
    for (const Case& c : cases) {
        NumberFormatter formatter;
        formatter.setNumberStyle(NumberFormatter::Style::decimal);
        formatter.setLocale(locale(c.locale));
        formatter.setMinimumFractionDigits(c.fractionDigits);
        formatter.setMaximumFractionDigits(c.fractionDigits);
        EXPECT_EQ(formatter.string(*Decimal::parse(c.number)), QString::fromUtf16(c.expected));
    }
}

TEST(NumberFormatter, RoundingGroupingAndStyles) {
    ScopedEnvironment env;
    NumberFormatter formatter;
    formatter.setNumberStyle(NumberFormatter::Style::decimal);
    formatter.setMaximumFractionDigits(2);
    struct Case {
        NumberFormatter::RoundingMode mode;
        const char* number;
        const char* expected;
    };
    using M = NumberFormatter::RoundingMode;
    // halfEven 0.125 → 0.12, halfUp → 0.13, halfDown → 0.12. down moves toward zero (-0.129 →
    // -0.12), floor toward −∞ (-0.121 → -0.13), ceiling toward +∞ (0.121 → 0.13), and up away from
    // zero (0.121 → 0.13).
    const Case cases[] = {
        {M::halfEven, "0.125", "0.12"}, {M::halfUp, "0.125", "0.13"},
        {M::halfDown, "0.125", "0.12"}, {M::down, "-0.129", "-0.12"},
        {M::floor, "-0.121", "-0.13"},  {M::ceiling, "0.121", "0.13"},
        {M::up, "0.121", "0.13"},
    };
    for (const Case& c : cases) {
        formatter.setRoundingMode(c.mode);
        EXPECT_EQ(formatter.string(*Decimal::parse(c.number)), QString::fromLatin1(c.expected))
            << c.number;
    }
    formatter.setUsesGroupingSeparator(false);
    EXPECT_EQ(formatter.string(1234567LL), QStringLiteral("1234567"));
    // The double overload prints 2.5 with no padding, because only the maximum fraction digit
    // count is set.
    EXPECT_EQ(formatter.string(2.5), QStringLiteral("2.5"));

    // With the default style, 1234.5 rounds half-even to the even 1234.
    NumberFormatter plain;  // style none: no grouping, no fraction, half-even
    EXPECT_EQ(plain.string(*Decimal::parse("1234.5")), QStringLiteral("1234"));
    EXPECT_EQ(plain.string(Decimal::nan()), QStringLiteral("NaN"));

    NumberFormatter percent;
    percent.setNumberStyle(NumberFormatter::Style::percent);
    // Percent style multiplies by 100 and rounds to a whole number: 25.6 → 26%.
    EXPECT_EQ(percent.string(*Decimal::parse("0.256")), QStringLiteral("26%"));

    NumberFormatter dollars;
    dollars.setNumberStyle(NumberFormatter::Style::currency);
    // Currency style takes its symbol and two fraction digits from the locale: en_US puts the
    // dollar sign before the number.
    EXPECT_EQ(dollars.string(*Decimal::parse("1234.5")), QStringLiteral("$1,234.50"));
    NumberFormatter euros;
    euros.setLocale(locale("de_DE"));
    euros.setNumberStyle(NumberFormatter::Style::currency);
    // de_DE uses dot grouping and a comma decimal mark, and puts the euro sign after a no-break
    // space.
    EXPECT_EQ(euros.string(*Decimal::parse("1234.5")), QString::fromUtf16(u"1.234,50\u00A0€"));
}

TEST(NumberFormatter, ParsesExactly) {
    ScopedEnvironment env;
    NumberFormatter german;
    german.setLocale(locale("de_DE"));
    german.setNumberStyle(NumberFormatter::Style::decimal);
    // The result is compared with the optional from Decimal::parse, so the test checks both that
    // parsing succeeded and that the value is exact.
    EXPECT_EQ(german.number(QStringLiteral("1.234,50")), Decimal::parse("1234.5"));
    EXPECT_EQ(german.number(QStringLiteral("-0,1")), Decimal::parse("-0.1"));
    EXPECT_EQ(german.number(QStringLiteral("12345678901234567890,12")),
              Decimal::parse("12345678901234567890.12"));
    // The whole text must be a number, so a trailing "x" or a currency suffix makes parsing fail.
    for (const char* bad : {"", "abc", "1,2x", "1.234,50 €"}) {
        EXPECT_FALSE(german.number(QString::fromUtf8(bad))) << bad;
    }
}

}  // namespace
