#include "calendar/CalendarSpan.h"

#include "CalendarTestSupport.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace calendartest;
using foundation::ScopedEnvironment;
using Type = CalendarEntry::EntryType;

class CalendarSpanTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;
};

TEST_F(CalendarSpanTest, CalendarRangeIsWholeWeeksFromTheScopesWeek) {
    // December 2026 begins on a Tuesday; the grid starts on Monday 30 November.
    const struct {
        CalendarSpanMode mode;
        Date end;
        int days;
    } cases[] = {
        {CalendarSpanMode::fixed4Weeks, berlin(2026, 12, 28), 28},
        {CalendarSpanMode::fixed6Weeks, berlin(2027, 1, 11), 42},
        {CalendarSpanMode::automatic, berlin(2027, 1, 4), 35},
    };
    for (const auto& c : cases) {
        const CalendarSpan span = monthSpan(2026, 12, c.mode);
        EXPECT_EQ(span.calendarDateInterval, DateInterval(berlin(2026, 11, 30), c.end));
        EXPECT_EQ(span.makeCalendarDays().size(), size_t(c.days));
    }
}

TEST_F(CalendarSpanTest, DaysFollowMidnightsAcrossDaylightSavingChanges) {
    // March 2026 (spring forward on the 29th) and October 2026 (fall back on the 25th).
    const struct {
        int month;
        Date changeDay;
        double changeDayLength;
    } cases[] = {{3, berlin(2026, 3, 29), 23 * 3600.0}, {10, berlin(2026, 10, 25), 25 * 3600.0}};
    for (const auto& c : cases) {
        const auto days = monthSpan(2026, c.month).makeCalendarDays();
        ASSERT_EQ(days.size(), 42u);
        for (size_t i = 1; i < days.size(); ++i) {
            EXPECT_EQ(days[i]->dateInterval.start(), days[i - 1]->dateInterval.end());
        }
        const auto change = std::find_if(days.begin(), days.end(), [&](const CalendarDayPtr& day) {
            return day->dateInterval.start() == c.changeDay;
        });
        ASSERT_NE(change, days.end());
        EXPECT_EQ((*change)->dateInterval.duration(), c.changeDayLength);
    }
}

TEST_F(CalendarSpanTest, AutomaticSpanWithoutEndIsBoundedToSixWeeks) {
    LogCapture log;
    const CalendarSpan span(calendar(), CalendarSpanMode::automatic,
                            DateInterval(berlin(2026, 12, 1), Date::distantFuture()), false);
    EXPECT_EQ(span.calendarDateInterval, DateInterval(berlin(2026, 11, 30), berlin(2027, 1, 11)));
    const auto days = span.makeCalendarDays();
    EXPECT_EQ(days.size(), 42u);
    EXPECT_FALSE(days.front()->canShowContent);
    EXPECT_TRUE(days[1]->canShowContent);
    EXPECT_TRUE(log.contains("Calendar range limited to 6 weeks"));
}

TEST_F(CalendarSpanTest, AutomaticSpanOfAFewDaysTakesTheWeeksItTouches) {
    // Sunday 6 to Tuesday 8 December touches two Monday-first weeks.
    const CalendarSpan span(calendar(), CalendarSpanMode::automatic,
                            DateInterval(berlin(2026, 12, 6), berlin(2026, 12, 9)), false);
    EXPECT_EQ(span.calendarDateInterval, DateInterval(berlin(2026, 11, 30), berlin(2026, 12, 14)));
}

TEST_F(CalendarSpanTest, DayFlagsFollowScopeContentAndRows) {
    // Scope December only: the November and January grid days show nothing.
    const auto days = monthSpan(2026, 12, CalendarSpanMode::fixed6Weeks, false).makeCalendarDays();
    const auto dayAt = [&](Date start) {
        return *std::find_if(days.begin(), days.end(), [&](const CalendarDayPtr& day) {
            return day->dateInterval.start() == start;
        });
    };
    const struct {
        Date day;
        bool isDayOff, canShowContent, isOutsideScope, canContinueRight;
    } cases[] = {
        {berlin(2026, 11, 30), false, false, true, true},
        {berlin(2026, 12, 1), false, true, false, true},
        {berlin(2026, 12, 5), true, true, false, true},
        {berlin(2026, 12, 6), true, true, false, false},  // Sunday ends the row
        {berlin(2026, 12, 30), false, true, false, true},
        {berlin(2026, 12, 31), false, true, false, false},  // next day outside content
        {berlin(2027, 1, 1), false, false, true, false},
    };
    for (const auto& c : cases) {
        const CalendarDayPtr day = dayAt(c.day);
        SCOPED_TRACE(c.day.timeIntervalSinceReferenceDate());
        EXPECT_EQ(day->isDayOff, c.isDayOff);
        EXPECT_EQ(day->canShowContent, c.canShowContent);
        EXPECT_EQ(day->isOutsideScope, c.isOutsideScope);
        EXPECT_EQ(day->canContinueRight, c.canContinueRight);
    }
}

TEST_F(CalendarSpanTest, WeekdayTitlesStartWithTheFirstGridColumn) {
    EXPECT_EQ(monthSpan(2026, 12).shortWeekdaySymbols(),
              QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    environment.setFirstWeekday(1);
    EXPECT_EQ(monthSpan(2026, 12).shortWeekdaySymbols(),
              QStringList({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
}

TEST_F(CalendarSpanTest, InvertedRangeGivesNoDays) {
    CalendarSpan span = monthSpan(2026, 12);
    span.calendarDateInterval = DateInterval(berlin(2026, 12, 1), berlin(2026, 12, 1));
    EXPECT_TRUE(span.makeCalendarDays().empty());
}

TEST_F(CalendarSpanTest, AssignedEntriesFillSortedBirthdayAndHolidayLists) {
    CalendarDay day(DateInterval(berlin(2026, 12, 1), berlin(2026, 12, 2)), false, true, false,
                    true);
    const Date start = berlin(2026, 12, 1);
    const Date end = berlin(2026, 12, 2);
    const auto zoe = entry(Type::birthday, start, end, "Zoe");
    const auto ann = entry(Type::birthday, start, end, "Ann");
    const auto regional = entry(Type::fixedRegionalHoliday, start, end, "Regional");
    const auto device = entry(Type::deviceHoliday, start, end, "Device");
    const auto care = entry(Type::care, start, end, "Care");
    day.assignEntries({{zoe, day.dateInterval}, {regional, day.dateInterval}});
    day.assignEntries({{ann, day.dateInterval}, {care, day.dateInterval}});
    day.assignEntries({{device, day.dateInterval}, {ann, day.dateInterval}});

    EXPECT_EQ(day.occurrences.size(), 6u);
    EXPECT_EQ(day.birthdays, (std::vector<CalendarEntryPtr>{ann, ann, zoe}));
    EXPECT_EQ(day.holidays, (std::vector<CalendarEntryPtr>{device, regional}));
}

TEST_F(CalendarSpanTest, EqualHolidaysStayInTheOrderTheyArrived) {
    CalendarDay day(DateInterval(berlin(2026, 12, 1), berlin(2026, 12, 2)), false, true, false,
                    true);
    const Date start = berlin(2026, 12, 1);
    const Date end = berlin(2026, 12, 2);
    const auto first = entry(Type::deviceHoliday, start, end, "Same");
    const auto second = entry(Type::deviceHoliday, start, end, "Same");
    const auto third = entry(Type::deviceHoliday, start, end, "Same");
    const auto earlier = entry(Type::fixedPublicHoliday, start, end, "Public");
    const auto later = entry(Type::fixedNotPublicHoliday, start, end, "Observed");
    day.assignEntries({{later, day.dateInterval}, {first, day.dateInterval}});
    day.assignEntries({{second, day.dateInterval}, {earlier, day.dateInterval}});
    day.assignEntries({{third, day.dateInterval}});

    EXPECT_EQ(day.holidays, (std::vector<CalendarEntryPtr>{earlier, first, second, third, later}));
}

}  // namespace
