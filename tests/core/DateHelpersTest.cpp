/*
 * Checks the free date functions. It covers half-open membership and overlap of intervals, weekend
 * and last-day-of-week checks, the starts of days, weeks, months and years, midday,
 * current-calendar components and names, and rounding of absolute time. Most tests build their own
 * Berlin Gregorian calendar with a chosen first weekday, so results do not depend on the machine.
 * Only the components test uses ScopedEnvironment, and it switches locale partway through. Cases
 * sit on the daylight-saving changes and on leap day, and dates no calendar can place (NaN, 1e300,
 * -infinity) are checked to give absent or false results.
 */
#include "core/DateHelpers.h"

#include "core/BerlinTime.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using berlintime::berlin;
using foundation::Calendar;
using foundation::Date;
using foundation::DateInterval;
using foundation::ScopedEnvironment;
using foundation::TimeZone;
using foundation::testing::utc;

// First weekday values follow the tests' own labels: 1 for Sunday, 2 for Monday.
Calendar berlinCalendar(int firstWeekday) {
    Calendar calendar = Calendar::gregorian(TimeZone::withIdentifier("Europe/Berlin"));
    calendar.setFirstWeekday(firstWeekday);
    return calendar;
}

// The start belongs to the interval and the end does not, so a zero-length interval contains
// nothing, not even its own start; isOutside is the exact negation of isWithin.
TEST(DateHelpersTest, MembershipIsHalfOpen) {
    const DateInterval interval(berlin(2026, 5, 4, 10), berlin(2026, 5, 4, 12));
    const DateInterval instant(berlin(2026, 5, 4, 10), berlin(2026, 5, 4, 10));
    struct Case {
        Date date;
        DateInterval interval;
        bool within;
    } cases[] = {
        {interval.start(), interval, true},
        {berlin(2026, 5, 4, 11), interval, true},
        {interval.end(), interval, false},
        {berlin(2026, 5, 4, 9, 59), interval, false},
        {instant.start(), instant, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWithin(c.date, c.interval), c.within) << c.date.timeIntervalSince1970();
        EXPECT_EQ(isOutside(c.date, c.interval), !c.within);
    }
}

// Intervals that only touch do not overlap. An instant overlaps a range when it lies at the
// range's start or strictly inside it, but not at its end. An instant never overlaps an identical
// instant.
TEST(DateHelpersTest, OverlapIsHalfOpenAndInstantsCountAtTheStartOnly) {
    auto at = [](int hour, int minute = 0) { return berlin(2026, 5, 4, hour, minute); };
    const DateInterval receiver(at(10), at(12));
    struct Case {
        DateInterval receiver;
        DateInterval other;
        bool overlaps;
    } cases[] = {
        {receiver, {at(12), at(13)}, false},
        {receiver, {at(9), at(10)}, false},
        {receiver, {at(9), at(10, 1)}, true},
        {receiver, {at(10), at(10)}, true},
        {receiver, {at(12), at(12)}, false},
        {receiver, {at(11), at(11)}, true},
        {{at(10), at(10)}, {at(9), at(11)}, true},
        {{at(10), at(10)}, {at(10), at(10)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOverlapping(c.receiver, c.other), c.overlaps)
            << (c.other.start() - at(0)) / 3600 << "h to " << (c.other.end() - at(0)) / 3600;
    }
    // With the third argument true, touching at 12:00 is not an intersection; with false it is,
    // while a real overlap counts either way.
    const DateInterval touching(at(12), at(13));
    EXPECT_FALSE(hasIntersection(receiver, touching, true));
    EXPECT_TRUE(hasIntersection(receiver, touching, false));
    EXPECT_TRUE(hasIntersection(receiver, {at(11), at(13)}, true));
}

// The weekend is Saturday and Sunday whatever the first weekday is, even on 23- or 25-hour
// Sundays. The last day of the week is Sunday when Monday comes first and Saturday when Sunday
// comes first.
TEST(DateHelpersTest, WeekendIsFixedAndTheLastDayOfWeekFollowsTheFirstWeekday) {
    const Calendar mondayFirst = berlinCalendar(2);
    const Calendar sundayFirst = berlinCalendar(1);
    struct Case {
        Date date;
        bool weekend;
        bool lastOfMondayWeek;
        bool lastOfSundayWeek;
    } cases[] = {
        {berlin(2026, 3, 28, 23, 30), true, false, true},   // Saturday before the spring change
        {berlin(2026, 3, 29, 12), true, true, false},       // Sunday of 23 hours
        {berlin(2026, 10, 25, 23, 59), true, true, false},  // Sunday of 25 hours
        {berlin(2026, 10, 26, 0), false, false, false},     // Monday
        {berlin(2026, 10, 30, 18), false, false, false},    // Friday
    };
    for (const Case& c : cases) {
        for (const Calendar* calendar : {&mondayFirst, &sundayFirst}) {
            EXPECT_EQ(isWeekend(c.date, *calendar), c.weekend);
        }
        EXPECT_EQ(isLastDayOfWeek(c.date, mondayFirst), c.lastOfMondayWeek);
        EXPECT_EQ(isLastDayOfWeek(c.date, sundayFirst), c.lastOfSundayWeek);
    }
}

// Starts follow calendar days, not fixed spans. The month before 31 March starts 1 February. The
// next day after the 23-hour Sunday starts 30 March at midnight. Midday is 12:00 wall-clock time
// even on days of 23 or 25 hours.
TEST(DateHelpersTest, StartsOfPeriodsAcrossMonthEndsAndClockChanges) {
    const Calendar calendar = berlinCalendar(2);
    struct Case {
        const char* name;
        std::optional<Date> result;
        Date expected;
    } cases[] = {
        {"previous month of 31 March", startOfPreviousMonth(berlin(2026, 3, 31, 15), calendar),
         berlin(2026, 2, 1)},
        {"next month of 31 January", startOfNextMonth(berlin(2026, 1, 31, 23), calendar),
         berlin(2026, 2, 1)},
        {"month of 29 February", startOfMonth(berlin(2028, 2, 29, 8), calendar),
         berlin(2028, 2, 1)},
        {"next day of the 23-hour day", startOfNextDay(berlin(2026, 3, 29, 1), calendar),
         berlin(2026, 3, 30)},
        {"previous day of the day after 25 hours",
         startOfPreviousDay(berlin(2026, 10, 26, 0, 30), calendar), berlin(2026, 10, 25)},
        {"noon of the 23-hour day", midday(berlin(2026, 3, 29, 23), calendar),
         berlin(2026, 3, 29, 12)},
        {"noon of the 25-hour day", midday(berlin(2026, 10, 25, 0, 10), calendar),
         berlin(2026, 10, 25, 12)},
        {"year", startOfYear(berlin(2026, 12, 31, 23, 59), calendar), berlin(2026, 1, 1)},
        {"next year", startOfNextYear(berlin(2026, 12, 31, 23, 59), calendar),
         berlin(2027, 1, 1)},
        {"previous year", startOfPreviousYear(berlin(2028, 2, 29), calendar),
         berlin(2027, 1, 1)},
        {"previous week, Monday first", startOfPreviousWeek(berlin(2026, 4, 1, 9), calendar),
         berlin(2026, 3, 23)},
        {"previous week, Sunday first",
         startOfPreviousWeek(berlin(2026, 4, 1, 9), berlinCalendar(1)), berlin(2026, 3, 22)},
        {"next week over the change", startOfWeekAddingWeeks(berlin(2026, 3, 25), calendar, 1),
         berlin(2026, 3, 30)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.result) << c.name;
        EXPECT_EQ(*c.result, c.expected) << c.name << ": " << c.result->timeIntervalSince1970();
    }
    // The next day starts 23 hours after midnight on 29 March, so startOfNextDay adds a calendar
    // day rather than 86400 seconds.
    EXPECT_DOUBLE_EQ(*startOfNextDay(berlin(2026, 3, 29), calendar) - berlin(2026, 3, 29),
                     23 * 3600.0);
}

// For each of these dates every helper gives an empty optional or false instead of a guessed date.
TEST(DateHelpersTest, DatesTheCalendarCannotComputeAnswerAbsent) {
    const Calendar calendar = berlinCalendar(2);
    for (const Date date : {Date(std::numeric_limits<double>::quiet_NaN()), Date(1e300),
                            Date(-std::numeric_limits<double>::infinity())}) {
        EXPECT_FALSE(startOfMonth(date, calendar));
        EXPECT_FALSE(startOfNextDay(date, calendar));
        EXPECT_FALSE(midday(date, calendar));
        EXPECT_FALSE(isWeekend(date, calendar));
        EXPECT_FALSE(isLastDayOfWeek(date, calendar));
    }
}

// 00:30 in Berlin on 29 February is 23:30 on 28 February in UTC, so day 29 shows the environment's
// zone is used. For an unplaceable date, day is nullopt and the month name is empty.
TEST(DateHelpersTest, ComponentsAndNamesUseTheCurrentCalendar) {
    ScopedEnvironment environment;
    const Date date = berlin(2028, 2, 29, 0, 30);  // 28 February in UTC
    EXPECT_EQ(year(date), 2028);
    EXPECT_EQ(month(date), 2);
    EXPECT_EQ(day(date), 29);
    EXPECT_EQ(monthSymbol(date), "February");
    EXPECT_EQ(shortMonthSymbol(date), "Feb");
    EXPECT_EQ(weekdaySymbol(date), "Tuesday");
    EXPECT_EQ(shortWeekdaySymbol(date), "Tue");
    EXPECT_EQ(day(Date(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ(monthSymbol(Date(1e300)), "");
    // No weekday counts as the first name of the list.
    EXPECT_EQ(weekdaySymbol(Date(1e300)), "Sunday");

    // Changing the locale changes only the names, not the components.
    environment.setLocale(foundation::Locale("de_DE"));
    EXPECT_EQ(monthSymbol(date), "Februar");
}

// Rounding works on seconds since 1970, with steps of 300 seconds here.
TEST(DateHelpersTest, RoundingWorksOnAbsoluteTime) {
    using Rule = FloatingPointRoundingRule;
    const Date time = berlin(2026, 5, 4, 10, 7, 59);
    EXPECT_EQ(rounded(time, 300, Rule::down), berlin(2026, 5, 4, 10, 5));
    // Kathmandu is 5:45 ahead: the steps are those of universal time.
    const Date kathmandu = utc(2026, 5, 4, 4, 22, 59);  // 10:07:59 local
    EXPECT_EQ(rounded(kathmandu, 300, Rule::down), utc(2026, 5, 4, 4, 20));

    // 450 is one and a half steps and goes to 600 under both tie rules. 150 is half a step and
    // goes to the even 0, while -150 away from zero goes to -300. down moves toward minus infinity
    // (-301 to -600), and towardZero moves -301 to -300.
    struct Case {
        double seconds;
        Rule rule;
        double expected;
    } cases[] = {
        {450, Rule::toNearestOrAwayFromZero, 600}, {450, Rule::toNearestOrEven, 600},
        {150, Rule::toNearestOrEven, 0},           {-150, Rule::toNearestOrAwayFromZero, -300},
        {301, Rule::up, 600},                      {599, Rule::down, 300},
        {-301, Rule::down, -600},                  {-301, Rule::towardZero, -300},
        {-301, Rule::awayFromZero, -600},          {301, Rule::awayFromZero, 600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rounded(Date(c.seconds), 300, c.rule), Date(c.expected)) << c.seconds;
    }
    // A step of zero, a negative step or NaN returns the date unchanged.
    for (const double step : {0.0, -300.0, std::nan("")}) {
        EXPECT_EQ(rounded(time, step, Rule::down), time);
    }
}

}  // namespace
