/*
 * Checks Gregorian and ISO 8601 calendars against fixed instants in Berlin, New York and São
 * Paulo, mostly on days when daylight saving time moves the clock. Each test lists cases of a
 * calendar, an input and an expected instant written with utc, so the zone offset shows in the UTC
 * hour: midnight in Berlin in winter is 23:00 UTC the day before. The berlin and newYork calendars
 * are function-local statics built on first use and read by many tests, some from several threads
 * at once. Methods that can fail return optional results, and invalid input is expected to give an
 * empty answer rather than a wrong date.
 */
#include "platform/foundation/Calendar.h"

#include "DateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateInterval;
using foundation::Locale;
using foundation::TimeZone;
using foundation::testing::utc;
using C = foundation::CalendarComponent;

namespace {

// Durations in seconds, used for the lengths of intervals.
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

// Zero for firstWeekday or minimumDays keeps what the locale gives. Weekdays count from 1 for
// Sunday, so 2 is Monday.
Calendar calendarIn(const char* zone, const char* locale = "en_US", int firstWeekday = 0,
                    int minimumDays = 0) {
    Calendar calendar(Calendar::Identifier::gregorian,
                      *TimeZone::withIdentifier(QString::fromLatin1(zone)),
                      Locale(QString::fromLatin1(locale)));
    if (firstWeekday != 0) calendar.setFirstWeekday(firstWeekday);
    if (minimumDays != 0) calendar.setMinimumDaysInFirstWeek(minimumDays);
    return calendar;
}

// A function-local static is initialised once even if first called from several threads, and later
// calls share that one calendar.
const Calendar& berlin() {
    static const Calendar calendar = calendarIn("Europe/Berlin");
    return calendar;
}

const Calendar& newYork() {
    static const Calendar calendar = calendarIn("America/New_York");
    return calendar;
}

// en_US gives Sunday first with a one-day first week and de_DE Monday with four days. The iso8601
// identifier gives Monday and four days with an empty locale.
TEST(Calendar, WeekRulesComeFromTheLocaleOrTheIdentifier) {
    EXPECT_EQ(calendarIn("Europe/Berlin", "en_US").firstWeekday(), 1);
    EXPECT_EQ(calendarIn("Europe/Berlin", "en_US").minimumDaysInFirstWeek(), 1);
    EXPECT_EQ(calendarIn("Europe/Berlin", "de_DE").firstWeekday(), 2);
    EXPECT_EQ(calendarIn("Europe/Berlin", "de_DE").minimumDaysInFirstWeek(), 4);
    const Calendar iso(Calendar::Identifier::iso8601, TimeZone::gmt(), Locale());
    EXPECT_EQ(iso.firstWeekday(), 2);
    EXPECT_EQ(iso.minimumDaysInFirstWeek(), 4);

    Calendar calendar = calendarIn("Europe/Berlin", "en_US");
    // 9 lies outside the weekdays 1 to 7, so the first weekday stays 1.
    calendar.setFirstWeekday(9);  // ignored
    EXPECT_EQ(calendar.firstWeekday(), 1);
    // A locale set after construction leaves the week rules as they were, yet the calendar no
    // longer compares equal to one built with en_US, so equality includes the locale.
    calendar.setLocale(Locale(QStringLiteral("de_DE")));  // names, not week rules
    EXPECT_EQ(calendar.firstWeekday(), 1);
    EXPECT_NE(calendar, calendarIn("Europe/Berlin", "en_US"));
}

// Days, weeks, months and years keep the local wall time, so the UTC instant moves by the day's
// real length; hours are elapsed seconds. Months clamp the day to the last of the target month.
TEST(Calendar, AddingKeepsWallClockTimeAndDoesNotOverflowMonths) {
    struct Case {
        const char* name;
        const Calendar& calendar;
        Date from;
        DateComponents add;
        Date expected;
    };
    // Example: 28 March 10:00 CET is 09:00 UTC, and one day later, 29 March 10:00 CEST, is 08:00
    // UTC because the offset grew by an hour. From 31 January, one month then one day gives 28
    // February and then 1 March. 02:30 CET plus a day lands on a skipped 02:30 and becomes 03:30
    // CEST, the same 01:30 UTC.
    const Case cases[] = {
        {"day before Berlin spring-forward",
         berlin(),
         utc(2026, 3, 28, 9),
         {.day = 1},
         utc(2026, 3, 29, 8)},
        {"Berlin midnight over 23-h day",
         berlin(),
         utc(2026, 3, 28, 23),
         {.day = 1},
         utc(2026, 3, 29, 22)},
        {"Berlin over 25-h day", berlin(), utc(2026, 10, 24, 8), {.day = 1}, utc(2026, 10, 25, 9)},
        {"24 hours are elapsed time",
         berlin(),
         utc(2026, 3, 28, 23),
         {.hour = 24},
         utc(2026, 3, 29, 23)},
        {"New York spring-forward",
         newYork(),
         utc(2026, 3, 7, 15),
         {.day = 1},
         utc(2026, 3, 8, 14)},
        {"New York fall-back", newYork(), utc(2026, 10, 31, 14), {.day = 1}, utc(2026, 11, 1, 15)},
        {"week across DST", berlin(), utc(2026, 3, 22, 9), {.weekOfYear = 1}, utc(2026, 3, 29, 8)},
        {"31 Jan + 1 month", berlin(), utc(2026, 1, 31, 9), {.month = 1}, utc(2026, 2, 28, 9)},
        {"31 Jan 2028 + 1 month", berlin(), utc(2028, 1, 31, 9), {.month = 1}, utc(2028, 2, 29, 9)},
        {"29 Feb 2028 + 1 year", berlin(), utc(2028, 2, 29, 9), {.year = 1}, utc(2029, 2, 28, 9)},
        {"31 Mar - 1 month", berlin(), utc(2026, 3, 31, 8), {.month = -1}, utc(2026, 2, 28, 9)},
        {"no wrapping at year end", berlin(), utc(2026, 12, 31, 9), {.day = 1}, utc(2027, 1, 1, 9)},
        {"months before days",
         berlin(),
         utc(2026, 1, 31, 9),
         {.month = 1, .day = 1},
         utc(2026, 3, 1, 9)},
        {"skipped wall time moves forward",
         berlin(),
         utc(2026, 3, 28, 1, 30),
         {.day = 1},
         utc(2026, 3, 29, 1, 30)},
        {"nanoseconds",
         berlin(),
         utc(2026, 1, 1),
         {.nanosecond = 500'000'000},
         utc(2026, 1, 1) + 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.calendar.dateByAdding(c.add, c.from), c.expected) << c.name;
    }
    // 30 and 29 March both fall after the change to summer time, so one day back keeps the UTC
    // hour at 8.
    EXPECT_EQ(berlin().dateByAdding(C::day, -1, utc(2026, 3, 30, 8)), utc(2026, 3, 29, 8));
    // Wrapping rolls within the larger unit.
    EXPECT_EQ(berlin().dateByAdding(C::day, 1, utc(2026, 1, 31, 9), true), utc(2026, 1, 1, 9));
    // Fractions of a second survive month arithmetic.
    EXPECT_EQ(berlin().dateByAdding(C::month, 1, utc(2026, 1, 15) + 0.25), utc(2026, 2, 15) + 0.25);
}

// Missing fields take their lowest value, and fields out of range carry into the next unit. A wall
// time that is skipped or occurs twice is resolved as the cases show.
TEST(Calendar, DatesFromComponents) {
    struct Case {
        const char* name;
        const Calendar& calendar;
        DateComponents components;
        Date expected;
    };
    const Calendar iso(Calendar::Identifier::iso8601, TimeZone::gmt(), Locale());
    const Calendar mondayFirst = calendarIn("Europe/Berlin", "en_US", 2, 1);
    // Example: the year alone is 1 January 00:00 CET, 23:00 UTC on 31 December 2025. A skipped
    // 02:30 becomes 03:30 CEST, and a repeated 02:30 takes the earlier, summer-time one. Day 0 of
    // March is 28 February. With Monday first, week 1 of February 2026 begins Monday 26 January,
    // since 1 February is a Sunday. A timeZone in the components replaces the calendar's zone, so
    // midnight in New York is 05:00 UTC.
    const Case cases[] = {
        {"plain",
         berlin(),
         {.year = 2026, .month = 12, .day = 13, .hour = 12},
         utc(2026, 12, 13, 11)},
        {"year alone", berlin(), {.year = 2026}, utc(2025, 12, 31, 23)},
        {"skipped 02:30 Berlin",
         berlin(),
         {.year = 2026, .month = 3, .day = 29, .hour = 2, .minute = 30},
         utc(2026, 3, 29, 1, 30)},
        {"repeated 02:30 Berlin takes the first",
         berlin(),
         {.year = 2026, .month = 10, .day = 25, .hour = 2, .minute = 30},
         utc(2026, 10, 25, 0, 30)},
        {"skipped 02:30 New York",
         newYork(),
         {.year = 2026, .month = 3, .day = 8, .hour = 2, .minute = 30},
         utc(2026, 3, 8, 7, 30)},
        {"repeated 01:30 New York",
         newYork(),
         {.year = 2026, .month = 11, .day = 1, .hour = 1, .minute = 30},
         utc(2026, 11, 1, 5, 30)},
        {"month 13 carries over",
         berlin(),
         {.year = 2026, .month = 13, .day = 1},
         utc(2026, 12, 31, 23)},
        {"day 0 is the last of the month before",
         berlin(),
         {.year = 2026, .month = 3, .day = 0},
         utc(2026, 2, 27, 23)},
        {"first Monday of February",
         berlin(),
         {.year = 2026, .month = 2, .weekday = 2, .weekdayOrdinal = 1},
         utc(2026, 2, 1, 23)},
        {"first week of February, Monday first",
         mondayFirst,
         {.year = 2026, .month = 2, .weekday = 2, .weekOfMonth = 1},
         utc(2026, 1, 25, 23)},
        {"ISO week 1 of 2026",
         iso,
         {.weekday = 2, .weekOfYear = 1, .yearForWeekOfYear = 2026},
         utc(2025, 12, 29)},
        {"week without weekday is its first day",
         iso,
         {.weekOfYear = 53, .yearForWeekOfYear = 2026},
         utc(2026, 12, 28)},
        {"own time zone",
         berlin(),
         {.year = 2026,
          .month = 1,
          .day = 1,
          .timeZone = TimeZone::withIdentifier("America/New_York")},
         utc(2026, 1, 1, 5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.calendar.date(c.components), c.expected) << c.name;
    }
}

TEST(Calendar, ComponentsOfADate) {
    const Calendar usWeeks = calendarIn("Europe/Berlin", "en_US", 1, 1);
    const Calendar isoWeeks = calendarIn("Europe/Berlin", "en_US", 2, 4);
    // 10:15:30.25 UTC on the first day of summer time in Berlin, two hours ahead, so the local
    // hour is 12.
    const Date sunday = utc(2026, 3, 29, 10, 15, 30) + 0.25;  // 12:15:30.25 CEST
    const C all[] = {C::era,
                     C::year,
                     C::month,
                     C::day,
                     C::hour,
                     C::minute,
                     C::second,
                     C::nanosecond,
                     C::weekday,
                     C::weekdayOrdinal,
                     C::weekOfMonth,
                     C::weekOfYear,
                     C::yearForWeekOfYear,
                     C::timeZone};
    foundation::CalendarComponentSet set;
    for (C component : all) set.insert(component);
    // Under Sunday-first weeks with a one-day minimum, 29 March 2026 is weekday 1, the fifth
    // Sunday of March, and starts week 14.
    const DateComponents parts = usWeeks.dateComponents(set, sunday);
    EXPECT_EQ(parts.era, 1);
    EXPECT_EQ(parts.year, 2026);
    EXPECT_EQ(parts.month, 3);
    EXPECT_EQ(parts.day, 29);
    EXPECT_EQ(parts.hour, 12);
    EXPECT_EQ(parts.minute, 15);
    EXPECT_EQ(parts.second, 30);
    EXPECT_EQ(parts.nanosecond, 250'000'000);
    EXPECT_EQ(parts.weekday, 1);
    EXPECT_EQ(parts.weekdayOrdinal, 5);
    EXPECT_EQ(parts.weekOfYear, 14);
    EXPECT_EQ(parts.timeZone, usWeeks.timeZone());
    // Only what was asked for.
    EXPECT_EQ(usWeeks.dateComponents({C::year}, sunday), (DateComponents{.year = 2026}));

    struct WeekCase {
        const Calendar& calendar;
        Date date;
        int weekOfYear;
        int yearForWeekOfYear;
    };
    // With Monday first and four days, as in ISO 8601, 1 January 2027 is in week 53 of 2026 and 29
    // December 2025 in week 1 of 2026. yearForWeekOfYear can therefore differ from the calendar
    // year. Under Sunday-first rules 1 January 2027 is in week 1 of 2027.
    const WeekCase weeks[] = {
        {isoWeeks, sunday, 13, 2026},
        {isoWeeks, utc(2027, 1, 1, 12), 53, 2026},
        {usWeeks, utc(2027, 1, 1, 12), 1, 2027},
        {isoWeeks, utc(2025, 12, 29, 12), 1, 2026},
    };
    for (const WeekCase& w : weeks) {
        EXPECT_EQ(w.calendar.component(C::weekOfYear, w.date), w.weekOfYear);
        EXPECT_EQ(w.calendar.component(C::yearForWeekOfYear, w.date), w.yearForWeekOfYear);
    }
}

// Days are counted between local wall-clock times, so a 23- or 25-hour day is one day. A
// difference asked only in hours is elapsed time.
TEST(Calendar, DifferencesCountWallClockDays) {
    struct Case {
        const char* name;
        const Calendar& calendar;
        foundation::CalendarComponentSet units;
        Date start;
        Date end;
        DateComponents expected;
    };
    // Example: 28 March 11:00 UTC to 29 March 09:00 UTC is 12:00 CET to 11:00 CEST, short of the
    // same wall time, so no whole day. Larger units come first: 31 January to 1 March is one
    // month, to 28 February, then one day. Seventeen days in weeks and days is two weeks and three
    // days.
    const Case cases[] = {
        {"23-h day is one day",
         berlin(),
         {C::day, C::hour},
         utc(2026, 3, 28, 23),
         utc(2026, 3, 29, 22),
         {.day = 1, .hour = 0}},
        {"23-h day in hours",
         berlin(),
         {C::hour},
         utc(2026, 3, 28, 23),
         utc(2026, 3, 29, 22),
         {.hour = 23}},
        {"25-h day in hours",
         berlin(),
         {C::day, C::hour},
         utc(2026, 10, 24, 22),
         utc(2026, 10, 25, 23),
         {.day = 1, .hour = 0}},
        {"New York 25-h day",
         newYork(),
         {C::hour},
         utc(2026, 11, 1, 4),
         utc(2026, 11, 2, 5),
         {.hour = 25}},
        {"a day short of 24 h is no day",
         berlin(),
         {C::day},
         utc(2026, 3, 28, 11),
         utc(2026, 3, 29, 9),
         {.day = 0}},
        {"month then day",
         berlin(),
         {C::month, C::day},
         utc(2026, 1, 31, 9),
         utc(2026, 3, 1, 9),
         {.month = 1, .day = 1}},
        {"backwards", berlin(), {C::day}, utc(2026, 3, 30, 8), utc(2026, 3, 28, 9), {.day = -2}},
        {"hours, minutes, seconds",
         berlin(),
         {C::hour, C::minute, C::second},
         utc(2026, 1, 1, 14),
         utc(2026, 1, 1, 15, 30, 45),
         {.hour = 1, .minute = 30, .second = 45}},
        {"weeks",
         berlin(),
         {C::weekOfYear, C::day},
         utc(2026, 3, 1, 9),
         utc(2026, 3, 18, 9),
         {.day = 3, .weekOfYear = 2}},
        {"years", berlin(), {C::year}, Date::distantPast(), Date::distantFuture(), {.year = 4000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.calendar.dateComponents(c.units, c.start, c.end), c.expected) << c.name;
    }
}

// dateInterval gives the period of a unit around a date, starting at its local start and lasting
// its real length.
TEST(Calendar, PeriodIntervals) {
    const Calendar sundayFirst = calendarIn("Europe/Berlin", "en_US", 1, 1);
    const Calendar mondayFirst = calendarIn("Europe/Berlin", "en_US", 2, 4);
    const Calendar saoPaulo = calendarIn("America/Sao_Paulo");
    struct Case {
        const char* name;
        const Calendar& calendar;
        C unit;
        Date date;
        Date start;
        double duration;
    };
    // Example: Berlin's 29 March starts at 23:00 UTC the day before and lasts 23 hours. São Paulo
    // skipped from 00:00 to 01:00 on 4 November 2018, so that day begins at 01:00 local, 03:00
    // UTC. The week of 16 December 2026 starts Sunday the 13th or Monday the 14th by first
    // weekday. 01:30 UTC on 25 October falls in the repeated 02:00 hour, the one that begins at
    // 01:00 UTC.
    const Case cases[] = {
        {"23-h day", berlin(), C::day, utc(2026, 3, 29, 10), utc(2026, 3, 28, 23), 23 * kHour},
        {"25-h day", berlin(), C::day, utc(2026, 10, 25, 10), utc(2026, 10, 24, 22), 25 * kHour},
        {"New York 23-h day", newYork(), C::day, utc(2026, 3, 8, 12), utc(2026, 3, 8, 5),
         23 * kHour},
        {"New York 25-h day", newYork(), C::day, utc(2026, 11, 1, 12), utc(2026, 11, 1, 4),
         25 * kHour},
        {"skipped midnight starts at 01:00", saoPaulo, C::day, utc(2018, 11, 4, 15),
         utc(2018, 11, 4, 3), 23 * kHour},
        {"week from Sunday", sundayFirst, C::weekOfYear, utc(2026, 12, 16, 11),
         utc(2026, 12, 12, 23), 7 * kDay},
        {"week from Monday", mondayFirst, C::weekOfYear, utc(2026, 12, 16, 11),
         utc(2026, 12, 13, 23), 7 * kDay},
        {"Sunday, Monday first", mondayFirst, C::weekOfMonth, utc(2026, 12, 13, 11),
         utc(2026, 12, 6, 23), 7 * kDay},
        {"week over spring-forward", mondayFirst, C::weekOfYear, utc(2026, 3, 25, 11),
         utc(2026, 3, 22, 23), 7 * kDay - kHour},
        {"February 2028", berlin(), C::month, utc(2028, 2, 15, 11), utc(2028, 1, 31, 23),
         29 * kDay},
        {"year 2026", berlin(), C::year, utc(2026, 6, 1), utc(2025, 12, 31, 23), 365 * kDay},
        {"ISO week year 2026", mondayFirst, C::yearForWeekOfYear, utc(2027, 1, 2, 12),
         utc(2025, 12, 28, 23), 53 * 7 * kDay},
        {"second 02:00 hour of fall-back", berlin(), C::hour, utc(2026, 10, 25, 1, 30),
         utc(2026, 10, 25, 1), kHour},
        {"minute", berlin(), C::minute, utc(2026, 1, 1, 10, 5, 59) + 0.5, utc(2026, 1, 1, 10, 5),
         60},
    };
    for (const Case& c : cases) {
        const auto interval = c.calendar.dateInterval(c.unit, c.date);
        ASSERT_TRUE(interval) << c.name;
        EXPECT_EQ(interval->start(), c.start) << c.name;
        EXPECT_EQ(interval->duration(), c.duration) << c.name;
    }
    // 23:59 CEST on 29 March still belongs to the day that began at 23:00 UTC on 28 March.
    EXPECT_EQ(berlin().startOfDay(utc(2026, 3, 29, 21, 59)), utc(2026, 3, 28, 23));
    // A nanosecond has no interval, so the answer is empty.
    EXPECT_FALSE(berlin().dateInterval(C::nanosecond, utc(2026, 1, 1)));
}

// If the component already has the value the date comes back unchanged. Otherwise the answer is
// the first later instant with that value, smaller units at their start. A value that can never
// come, is out of range or belongs to an unsupported unit gives no answer.
TEST(Calendar, SettingAComponentMovesForward) {
    struct Case {
        const char* name;
        C unit;
        std::int64_t value;
        Date date;
        std::optional<Date> expected;
    };
    // Example: from 00:00 CET on 29 March, hour 12 is 12:00 CEST, 10:00 UTC. Hour 2 is skipped
    // that day and becomes 03:00 CEST, 01:00 UTC. Day 31 passes February and lands on 31 March
    // 00:00 CEST, 22:00 UTC on the 30th.
    const Case cases[] = {
        {"noon of the day", C::hour, 12, utc(2026, 3, 28, 23), utc(2026, 3, 29, 10)},
        {"hour already past goes to the next day", C::hour, 12, utc(2026, 3, 29, 12),
         utc(2026, 3, 30, 10)},
        {"same value keeps the date", C::hour, 12, utc(2026, 1, 1, 11, 34),
         utc(2026, 1, 1, 11, 34)},
        {"skipped hour moves forward", C::hour, 2, utc(2026, 3, 28, 23), utc(2026, 3, 29, 1)},
        {"minute", C::minute, 45, utc(2026, 1, 1, 11, 34, 10), utc(2026, 1, 1, 11, 45)},
        {"day 31 skips February", C::day, 31, utc(2026, 2, 10, 11), utc(2026, 3, 30, 22)},
        {"month in the next year", C::month, 1, utc(2026, 5, 5, 10), utc(2026, 12, 31, 23)},
        {"weekday Monday", C::weekday, 2, utc(2026, 12, 16, 11), utc(2026, 12, 20, 23)},
        {"earlier year never comes", C::year, 2020, utc(2026, 5, 5), std::nullopt},
        {"hour out of range", C::hour, 24, utc(2026, 5, 5), std::nullopt},
        {"unsupported unit", C::weekOfYear, 3, utc(2026, 5, 5), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(berlin().dateBySetting(c.unit, c.value, c.date), c.expected) << c.name;
    }
    // The time is set on the same local day: 10:00 CEST on 29 March is 08:00 UTC, and a skipped
    // 02:30 becomes 03:30 CEST. Minute 60 gives no answer.
    EXPECT_EQ(berlin().dateBySettingHour(10, 0, 0, utc(2026, 3, 29, 20)), utc(2026, 3, 29, 8));
    EXPECT_EQ(berlin().dateBySettingHour(2, 30, 0, utc(2026, 3, 29, 20)), utc(2026, 3, 29, 1, 30));
    EXPECT_FALSE(berlin().dateBySettingHour(10, 60, 0, utc(2026, 3, 29, 20)));
}

TEST(Calendar, RangesDaysAndWeekends) {
    // The upper bound is one past the highest value: February 2028 has 29 days and gives 1 to 30,
    // and a week's seven weekdays give 1 to 8. Day within year gives no answer.
    EXPECT_EQ(berlin().range(C::day, C::month, utc(2028, 2, 10)), (Calendar::Range{1, 30}));
    EXPECT_EQ(berlin().range(C::day, C::month, utc(2026, 2, 10)), (Calendar::Range{1, 29}));
    EXPECT_EQ(berlin().range(C::weekday, C::weekOfYear, utc(2026, 2, 10)), (Calendar::Range{1, 8}));
    EXPECT_FALSE(berlin().range(C::day, C::year, utc(2026, 2, 10)));

    // 00:30 CET and 23:30 CEST of the same Berlin day are two days in UTC.
    EXPECT_TRUE(berlin().isDate(utc(2026, 3, 28, 23, 30), utc(2026, 3, 29, 21, 30)));
    // In GMT the same two instants fall on 28 and 29 March.
    const Calendar gmt(Calendar::Identifier::gregorian, TimeZone::gmt(), Locale());
    EXPECT_FALSE(gmt.isDate(utc(2026, 3, 28, 23, 30), utc(2026, 3, 29, 21, 30)));

    const Calendar german = calendarIn("Europe/Berlin", "de_DE");
    // Both locales count Saturday and Sunday as the weekend, starting and ending at local
    // midnight.
    for (const Calendar* calendar : {&berlin(), &german}) {
        EXPECT_FALSE(calendar->isDateInWeekend(utc(2026, 12, 11, 22, 59)));  // Friday 23:59
        EXPECT_TRUE(calendar->isDateInWeekend(utc(2026, 12, 11, 23, 0)));    // Saturday 00:00
        EXPECT_TRUE(calendar->isDateInWeekend(utc(2026, 12, 13, 12)));       // Sunday
        EXPECT_FALSE(calendar->isDateInWeekend(utc(2026, 12, 13, 23)));      // Monday 00:00
    }
}

TEST(Calendar, SymbolListsFollowTheLocale) {
    const Calendar english = calendarIn("Europe/Berlin", "en_US");
    const Calendar german = calendarIn("Europe/Berlin", "de_DE");
    struct Case {
        QStringList list;
        qsizetype index;
        const char16_t* text;
    };
    // German abbreviations carry a period in the formatting lists but not in the standalone ones;
    // indexes start at 0 for January and for Sunday.
    const Case cases[] = {
        {english.monthSymbols(), 0, u"January"},
        {english.shortMonthSymbols(), 8, u"Sep"},
        {english.veryShortMonthSymbols(), 0, u"J"},
        {english.standaloneMonthSymbols(), 11, u"December"},
        {english.shortStandaloneMonthSymbols(), 4, u"May"},
        {english.veryShortStandaloneMonthSymbols(), 1, u"F"},
        {english.weekdaySymbols(), 0, u"Sunday"},
        {english.shortWeekdaySymbols(), 1, u"Mon"},
        {english.veryShortWeekdaySymbols(), 6, u"S"},
        {english.standaloneWeekdaySymbols(), 6, u"Saturday"},
        {english.shortStandaloneWeekdaySymbols(), 3, u"Wed"},
        {english.veryShortStandaloneWeekdaySymbols(), 4, u"T"},
        {german.monthSymbols(), 2, u"März"},
        {german.shortMonthSymbols(), 0, u"Jan."},
        {german.shortStandaloneMonthSymbols(), 0, u"Jan"},
        {german.standaloneMonthSymbols(), 11, u"Dezember"},
        {german.weekdaySymbols(), 0, u"Sonntag"},
        {german.shortWeekdaySymbols(), 1, u"Mo."},
        {german.shortStandaloneWeekdaySymbols(), 1, u"Mo"},
        {german.standaloneWeekdaySymbols(), 6, u"Samstag"},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.list.size(), c.index);
        EXPECT_EQ(c.list.at(c.index), QString::fromUtf16(c.text)) << c.list.join(',').toStdString();
    }
    // Weekdays start on Sunday whatever the first weekday.
    EXPECT_EQ(german.firstWeekday(), 2);
    EXPECT_EQ(german.weekdaySymbols().size(), 7);
    EXPECT_EQ(german.monthSymbols().size(), 12);
    EXPECT_EQ(english.amSymbol(), QStringLiteral("AM"));
}

// Dates that are not finite or lie far outside the calendar's range give an empty answer from
// every method, and empty components where components are asked.
TEST(Calendar, InvalidInputAnswersAbsent) {
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    for (double seconds : {nan, infinity, -infinity, 1e300, -1e20}) {
        const Date date(seconds);
        EXPECT_EQ(berlin().dateComponents({C::year, C::day}, date), DateComponents{});
        EXPECT_FALSE(berlin().startOfDay(date));
        EXPECT_FALSE(berlin().dateInterval(C::weekOfYear, date));
        EXPECT_FALSE(berlin().dateByAdding(C::day, 1, date));
        EXPECT_FALSE(berlin().dateBySetting(C::hour, 12, date));
        EXPECT_FALSE(berlin().range(C::day, C::month, date));
        EXPECT_FALSE(berlin().isDateInWeekend(date));
        EXPECT_FALSE(berlin().isDate(date, date));
        EXPECT_EQ(berlin().dateComponents({C::day}, utc(2026, 1, 1), date), DateComponents{});
    }
    // A year of a billion, int64 extremes, a trillion days or 199,999 more years are expected to
    // fail rather than wrap or give a wrong date.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    EXPECT_FALSE(berlin().date({.year = 1'000'000'000}));
    EXPECT_FALSE(berlin().date({.year = 2026, .month = huge}));
    EXPECT_FALSE(berlin().date({.year = 2026, .day = -huge}));
    EXPECT_FALSE(berlin().dateByAdding(C::day, 1'000'000'000'000LL, utc(2026, 1, 1)));
    EXPECT_FALSE(berlin().dateByAdding(C::second, huge, utc(2026, 1, 1)));
    EXPECT_FALSE(berlin().dateByAdding(C::year, 199'999, utc(2026, 1, 1)));
    // The sentinels themselves still compute.
    EXPECT_TRUE(berlin().startOfDay(Date::distantPast()));
    // distantFuture still falls in a local year in Berlin, 4001.
    EXPECT_EQ(berlin().component(C::year, Date::distantFuture()), 4001);
}

TEST(Calendar, CopiesAreIndependentAndShareableAcrossThreads) {
    // A calendar is a value: the copy's new zone leaves the shared Berlin calendar as it was.
    Calendar copy = berlin();
    copy.setTimeZone(*TimeZone::withIdentifier(QStringLiteral("America/New_York")));
    EXPECT_EQ(berlin().timeZone().identifier(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(copy.startOfDay(utc(2026, 3, 8, 12)), utc(2026, 3, 8, 5));

    const Calendar shared = berlin();
    std::vector<std::thread> threads;
    // Each thread counts failures in its own slot, so threads never share a counter.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, &failures, t] {
            for (int i = 0; i < 200; ++i) {
                if (shared.dateByAdding(C::day, 1, utc(2026, 3, 28, 9)) != utc(2026, 3, 29, 8) ||
                    shared.monthSymbols().value(2) != QStringLiteral("March")) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Calendar, KeptDayAnswersBelongToTheirCalendar) {
    // Days are kept by the dates asked: each calendar keeps its own, so a
    // copy moved to another zone answers for that zone, before and after.
    Calendar calendar = calendarIn("Europe/Berlin");
    // 12:00 UTC on 8 March is 13:00 in Berlin, whose day began at 23:00 UTC on 7 March.
    const Date noon = utc(2026, 3, 8, 12);
    EXPECT_EQ(calendar.startOfDay(noon), utc(2026, 3, 7, 23));
    EXPECT_EQ(calendar.dateComponents({C::day}, noon, utc(2026, 3, 31, 12)).day, 23);
    EXPECT_EQ(calendar.component(C::day, utc(2026, 3, 8, 3)), 8);
    Calendar copy = calendar;
    copy.setTimeZone(*TimeZone::withIdentifier(QStringLiteral("America/New_York")));
    // In New York 8 March starts at 00:00 EST, 05:00 UTC, and 03:00 UTC is still 7 March there.
    // Berlin's answers come back unchanged afterwards.
    EXPECT_EQ(copy.startOfDay(noon), utc(2026, 3, 8, 5));
    EXPECT_EQ(copy.dateComponents({C::day}, noon, utc(2026, 3, 31, 3)).day, 22);
    EXPECT_EQ(copy.component(C::day, utc(2026, 3, 8, 3)), 7);
    EXPECT_EQ(calendar.startOfDay(noon), utc(2026, 3, 7, 23));
    // Tokyo is nine hours ahead, so its 8 March began at 15:00 UTC on 7 March.
    calendar.setTimeZone(*TimeZone::withIdentifier(QStringLiteral("Asia/Tokyo")));
    EXPECT_EQ(calendar.startOfDay(noon), utc(2026, 3, 7, 15));

    // Asked from several threads at once.
    const Calendar shared = berlin();
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, &failures, t] {
            for (int i = 0; i < 20000; ++i) {
                // Steps of 97 seconds over 20000 turns cover about 22 days. Each start of day must
                // be no later than the date and less than a day before it.
                const Date date(utc(2026, 1, 5).timeIntervalSinceReferenceDate() + i * 97.0);
                const std::optional<Date> start = shared.startOfDay(date);
                if (!start || *start > date ||
                    date.timeIntervalSinceReferenceDate() -
                            start->timeIntervalSinceReferenceDate() >=
                        kDay) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
