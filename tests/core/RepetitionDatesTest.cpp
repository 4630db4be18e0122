/*
 * Checks how CustodyRecurrenceRule expands a start date into its repetitions in the rule's time
 * zone. This covers day, week, month and year steps, weeks of the month, the exclusive end day,
 * the repetition cap, and damaged rules with the lines they log. Helpers build Berlin rules with a
 * chosen first weekday, and expected instants come from berlin(), so every case reads as Berlin
 * wall time. The tests also cover repetitionInterval, hasRepetitionInInterval, and
 * repetitionDatesWithin, which must agree with filtering the whole series. Rules with no zone must
 * follow the environment's zone.
 */
#include "core/CustodyRecurrenceRule.h"

#include "core/BerlinTime.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using berlintime::berlin;
using foundation::Date;
using foundation::DateInterval;
using foundation::ScopedEnvironment;
using Rule = CustodyRecurrenceRule;
using Unit = Rule::RuleUnit;
using Position = Rule::WeekPosition;

// The single line every damaged or runaway series logs.
const std::string kUnable =
    "Error in CustodyRecurrenceRule.repetitionDates: unable to generate date\n";

// Rules default to a Monday-first week (2); the weeks-of-month cases use 1 for Sunday first.
Rule rule(Unit unit, std::int64_t step, Date until, std::int64_t firstWeekday = 2) {
    Rule value;
    value.unit = unit;
    value.step = step;
    value.repeatUntilDate = until;
    value.firstWeekday = firstWeekday;
    value.timeZoneIdentifier = "Europe/Berlin";
    return value;
}

// Only the given positions are included.
Rule weeksOfMonth(std::set<Position> included, Date until, std::int64_t firstWeekday) {
    // Step 0 here; the endless-rule test shows a zero step is not treated as damaged for this
    // unit.
    Rule value = rule(Unit::weeksOfMonth, 0, until, firstWeekday);
    for (const Position position : Rule::WeeksOfMonth::allPositions()) {
        if (!included.count(position)) {
            value.excludedWeeksOfMonth.positions.insert(position);
        }
    }
    return value;
}

// Prints each date as whole seconds since 1970, so a failing comparison shows which instants came
// out.
std::string describe(const QList<Date>& dates) {
    std::string text;
    for (const Date date : dates) {
        text += std::to_string(static_cast<long long>(date.timeIntervalSince1970())) + " ";
    }
    return text;
}

class RepetitionDatesTest : public ::testing::Test {
protected:
    // Europe/Berlin, Monday first; the end limit is the start of the end's
    // day in this calendar.
    ScopedEnvironment environment;
};

// The start itself is never listed, and the end is exclusive from midnight of its day. Daily from
// 1 March with an end at noon on 5 March yields 2 to 4 March. On 29 March 2026, 02:30 does not
// exist in Berlin, so that day's date moves to 03:30 and the next day returns to 02:30. On 25
// October the repeated hour leaves 22:00 untouched.
TEST_F(RepetitionDatesTest, SeriesAcrossMonthEndsLeapDaysAndClockChanges) {
    // Monthly dates count from the start, not the previous date: from 31 January the series gives
    // 28 February but returns to 31 March. Yearly dates from 29 February fall on 28 February each
    // year, even in the leap year 2032.
    struct Case {
        // Week and month steps keep the wall time too: two months from 29 January lands on the
        // 23-hour 29 March at 10:00. Seconds are dropped, so 9:15:40 repeats at 9:15.
        const char* name;
        Rule rule;
        Date start;
        QList<Date> expected;
    } cases[] = {
        {"daily, end day excluded", rule(Unit::days, 1, berlin(2026, 3, 5, 12)),
         berlin(2026, 3, 1, 10),
         {berlin(2026, 3, 2, 10), berlin(2026, 3, 3, 10), berlin(2026, 3, 4, 10)}},
        {"daily at 02:30 over the skipped hour", rule(Unit::days, 1, berlin(2026, 3, 31)),
         berlin(2026, 3, 27, 2, 30),
         {berlin(2026, 3, 28, 2, 30), berlin(2026, 3, 29, 3, 30), berlin(2026, 3, 30, 2, 30)}},
        {"daily over the repeated hour", rule(Unit::days, 1, berlin(2026, 10, 27)),
         berlin(2026, 10, 24, 22),
         {berlin(2026, 10, 25, 22), berlin(2026, 10, 26, 22)}},
        {"two-weekly over the spring change", rule(Unit::weeks, 2, berlin(2026, 4, 20)),
         berlin(2026, 3, 15, 10), {berlin(2026, 3, 29, 10), berlin(2026, 4, 12, 10)}},
        {"weekly over the autumn change", rule(Unit::weeks, 1, berlin(2026, 11, 2)),
         berlin(2026, 10, 18, 18), {berlin(2026, 10, 25, 18), berlin(2026, 11, 1, 18)}},
        {"monthly from the 31st", rule(Unit::months, 1, berlin(2026, 8, 1)),
         berlin(2026, 1, 31, 9, 15),
         {berlin(2026, 2, 28, 9, 15), berlin(2026, 3, 31, 9, 15), berlin(2026, 4, 30, 9, 15),
          berlin(2026, 5, 31, 9, 15), berlin(2026, 6, 30, 9, 15), berlin(2026, 7, 31, 9, 15)}},
        {"monthly from the 31st in a leap year", rule(Unit::months, 1, berlin(2028, 3, 30)),
         berlin(2028, 1, 31, 20), {berlin(2028, 2, 29, 20)}},
        {"monthly drops the seconds", rule(Unit::months, 1, berlin(2026, 3, 1)),
         berlin(2026, 1, 15, 9, 15, 40), {berlin(2026, 2, 15, 9, 15)}},
        {"quarterly", rule(Unit::months, 3, berlin(2027, 1, 1)), berlin(2026, 1, 10, 8),
         {berlin(2026, 4, 10, 8), berlin(2026, 7, 10, 8), berlin(2026, 10, 10, 8)}},
        {"monthly onto the 23-hour day keeps the wall time",
         rule(Unit::months, 2, berlin(2026, 4, 1)), berlin(2026, 1, 29, 10),
         {berlin(2026, 3, 29, 10)}},
        {"monthly onto the 25-hour day keeps the wall time",
         rule(Unit::months, 1, berlin(2026, 10, 26)), berlin(2026, 9, 25, 10),
         {berlin(2026, 10, 25, 10)}},
        {"yearly from 29 February", rule(Unit::years, 1, berlin(2032, 3, 1)),
         berlin(2028, 2, 29, 12),
         {berlin(2029, 2, 28, 12), berlin(2030, 2, 28, 12), berlin(2031, 2, 28, 12),
          berlin(2032, 2, 28, 12)}},
        {"end on the start's day", rule(Unit::days, 1, berlin(2026, 3, 1, 23)),
         berlin(2026, 3, 1, 10), {}},
        {"end before the start", rule(Unit::days, 1, berlin(2026, 2, 1)), berlin(2026, 3, 1), {}},
        {"no end", rule(Unit::weeks, 1, Date::distantPast()), berlin(2026, 3, 1), {}},
        {"unit none", rule(Unit::none, 1, berlin(2027, 1, 1)), berlin(2026, 3, 1), {}},
    };
    // An end on the start's own day or before it, an end at distantPast, and unit none all give an
    // empty series. Every case here must log nothing.
    for (const Case& c : cases) {
        LogCapture capture;
        const QList<Date> dates = c.rule.repetitionDates(c.start);
        EXPECT_EQ(dates, c.expected) << c.name << ": " << describe(dates);
        EXPECT_EQ(capture.text(), "") << c.name;
    }
}

// Each repetition falls on the start's weekday within a chosen week. A week counts for the month
// its first day is in, so the first weekday decides which month a boundary week belongs to.
TEST_F(RepetitionDatesTest, WeeksOfMonthBelongToTheMonthOfTheirFirstDay) {
    const Date until = berlin(2026, 1, 1);
    const Date start = berlin(2025, 9, 3, 10);  // Wednesday in September's first week
    // Worked for first and second to last, Monday first: January 2026's weeks start on 5, 12, 19
    // and 26. 5 January is the start, so the series gives 19 January, then 2 and 16 February, then
    // 2 and 23 March, before the 1 April end.
    struct Case {
        const char* name;
        Rule rule;
        Date start;
        QList<Date> expected;
    } cases[] = {
        // The week of Monday 29 September is September's last: its Wednesday is 1 October.
        {"last week, Monday first", weeksOfMonth({Position::last}, until, 2), start,
         {berlin(2025, 10, 1, 10), berlin(2025, 10, 29, 10), berlin(2025, 11, 26, 10),
          berlin(2025, 12, 31, 10)}},
        // November's last week starts on Sunday 30 November.
        {"last week, Sunday first", weeksOfMonth({Position::last}, until, 1), start,
         {berlin(2025, 10, 1, 10), berlin(2025, 10, 29, 10), berlin(2025, 12, 3, 10),
          berlin(2025, 12, 31, 10)}},
        {"first weekday outside 1...7 means Sunday", weeksOfMonth({Position::last}, until, 9),
         start,
         {berlin(2025, 10, 1, 10), berlin(2025, 10, 29, 10), berlin(2025, 12, 3, 10),
          berlin(2025, 12, 31, 10)}},
        {"first and second to last, over the spring change",
         weeksOfMonth({Position::first, Position::secondToLast}, berlin(2026, 4, 1), 2),
         berlin(2026, 1, 5, 9),
         {berlin(2026, 1, 19, 9), berlin(2026, 2, 2, 9), berlin(2026, 2, 16, 9),
          berlin(2026, 3, 2, 9), berlin(2026, 3, 23, 9)}},
        // March's fifth week starts on 30 March; June's (29 June) ends after the series.
        {"fifth week only", weeksOfMonth({Position::fifth}, berlin(2026, 7, 1), 2),
         berlin(2026, 1, 1, 9),
         {berlin(2026, 4, 2, 9)}},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        const QList<Date> dates = c.rule.repetitionDates(c.start);
        EXPECT_EQ(dates, c.expected) << c.name << ": " << describe(dates);
        EXPECT_EQ(capture.text(), "") << c.name;
    }

    LogCapture capture;
    // An empty position set yields nothing, with a warning instead of the error line.
    EXPECT_TRUE(weeksOfMonth({}, until, 2).repetitionDates(start).isEmpty());
    EXPECT_EQ(capture.text(), "Warning in CustodyRecurrenceRule.repetitionDates: no positions\n");
}

TEST_F(RepetitionDatesTest, DamagedRulesEndQuicklyWithALine) {
    const Date start = berlin(2026, 3, 1, 10);
    // Steps of 0, -1 and the smallest int64 give an empty series and kUnable for every stepped
    // unit.
    for (const std::int64_t step : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        for (const Unit unit : {Unit::days, Unit::weeks, Unit::months, Unit::years}) {
            LogCapture capture;
            EXPECT_TRUE(rule(unit, step, berlin(2027, 1, 1)).repetitionDates(start).isEmpty());
            EXPECT_EQ(capture.text(), kUnable) << step;
        }
    }
    {
        // No series holds more dates than a valid one can, plus one to tell.
        LogCapture capture;
        // Worked: weekly from 8 March 2026 to 18 June 2034 is 432 weeks, so the 433 dates expected
        // here put maximumRepetitionCount at 432.
        const QList<Date> dates = rule(Unit::weeks, 1, Date(1e300)).repetitionDates(start);
        EXPECT_EQ(dates.size(), Rule::maximumRepetitionCount + 1);
        EXPECT_EQ(dates.first(), berlin(2026, 3, 8, 10));
        EXPECT_EQ(dates.last(), berlin(2034, 6, 18, 10));
        EXPECT_EQ(capture.text(), kUnable);
    }
    // The same cap holds for days, months, years and weeks of the month; the latter gets step 0,
    // which its unit does not treat as damaged.
    for (const Unit unit : {Unit::days, Unit::months, Unit::years, Unit::weeksOfMonth}) {
        LogCapture capture;
        Rule endless = weeksOfMonth({Position::first}, Date(1e300), 2);
        endless.unit = unit;
        endless.step = unit == Unit::weeksOfMonth ? 0 : 1;
        EXPECT_EQ(endless.repetitionDates(start).size(), Rule::maximumRepetitionCount + 1);
        EXPECT_EQ(capture.text(), kUnable);
    }
    {
        LogCapture capture;
        // A positive but enormous step gives an empty series without a line, unlike the
        // non-positive steps above.
        const Rule huge = rule(Unit::days, std::numeric_limits<std::int64_t>::max(), Date(1e300));
        EXPECT_TRUE(huge.repetitionDates(start).isEmpty());
        EXPECT_EQ(capture.text(), "");
    }
    {
        LogCapture capture;
        // A NaN end logs kUnable, whereas a NaN start and an end at -1e300 give an empty series
        // silently.
        const Date nan(std::numeric_limits<double>::quiet_NaN());
        EXPECT_TRUE(rule(Unit::days, 1, nan).repetitionDates(start).isEmpty());
        EXPECT_EQ(capture.text(), kUnable);
        capture.clear();
        EXPECT_TRUE(rule(Unit::days, 1, berlin(2027, 1, 1)).repetitionDates(nan).isEmpty());
        EXPECT_TRUE(rule(Unit::days, 1, Date(-1e300)).repetitionDates(start).isEmpty());
        EXPECT_EQ(capture.text(), "");
    }
}

// The rule keeps 09:00 in New York. On 25 October Berlin has left summer time but New York has
// not, so the gap is five hours and the date is 14:00 in Berlin. From 1 November the gap is six
// hours again, giving 15:00.
TEST_F(RepetitionDatesTest, SeriesInAnotherZoneKeepTheirWallTime) {
    Rule weekly = rule(Unit::weeks, 1, berlin(2026, 11, 10));
    weekly.timeZoneIdentifier = "America/New_York";
    // New York leaves summer time on 1 November, a week after Berlin.
    const Date start = berlin(2026, 10, 18, 15);  // 09:00 in New York
    EXPECT_EQ(weekly.repetitionDates(start),
              QList<Date>({berlin(2026, 10, 25, 14), berlin(2026, 11, 1, 15),
                           berlin(2026, 11, 8, 15)}));
}

// The length is kept as wall-clock days plus elapsed hours and minutes, seconds dropped, so
// 1:30:45 repeats as 1:30. The 20-hour overnight stay repeated on 28 March ends at 11:00 on the
// 29th, because 02:00 to 03:00 is skipped. Two days over either change end at 10:00 on the second
// day, 47 or 49 hours later.
TEST_F(RepetitionDatesTest, RepetitionIntervalsKeepTheWallClockLength) {
    const Rule weekly = rule(Unit::weeks, 1, berlin(2027, 1, 1));
    struct Case {
        const char* name;
        DateInterval event;
        Date repetition;
        DateInterval expected;
    } cases[] = {
        {"seconds dropped", {berlin(2026, 3, 2, 10), berlin(2026, 3, 2, 11, 30, 45)},
         berlin(2026, 3, 9, 10), {berlin(2026, 3, 9, 10), berlin(2026, 3, 9, 11, 30)}},
        {"overnight", {berlin(2026, 3, 2, 14), berlin(2026, 3, 3, 10)}, berlin(2026, 3, 28, 14),
         {berlin(2026, 3, 28, 14), berlin(2026, 3, 29, 11)}},
        {"two days over the spring change", {berlin(2026, 3, 21, 10), berlin(2026, 3, 23, 10)},
         berlin(2026, 3, 28, 10), {berlin(2026, 3, 28, 10), berlin(2026, 3, 30, 10)}},
        {"two days over the autumn change", {berlin(2026, 10, 17, 10), berlin(2026, 10, 19, 10)},
         berlin(2026, 10, 24, 10), {berlin(2026, 10, 24, 10), berlin(2026, 10, 26, 10)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(weekly.repetitionInterval(c.event, c.repetition), c.expected) << c.name;
    }
    // Hours and minutes are elapsed time: the overnight stay over the skipped
    // hour still lasts 20 hours.
    EXPECT_DOUBLE_EQ(cases[1].expected.duration(), 20 * 3600.0);
}

// The event at the interval's beginning is not itself a repetition, so only 9 March at 10:00 can
// count, and only when the interval ends after it.
TEST_F(RepetitionDatesTest, RepetitionsInsideAnInterval) {
    const Rule weekly = rule(Unit::weeks, 1, berlin(2027, 1, 1));
    const Date start = berlin(2026, 3, 2, 10);
    EXPECT_TRUE(weekly.hasRepetitionInInterval({start, start + 10 * 86400.0}));
    EXPECT_FALSE(weekly.hasRepetitionInInterval({start, start + 3 * 86400.0}));
    // A repetition exactly at the end does not count.
    EXPECT_FALSE(weekly.hasRepetitionInInterval({start, berlin(2026, 3, 9, 10)}));
    EXPECT_TRUE(weekly.hasRepetitionInInterval({start, berlin(2026, 3, 9, 10, 1)}));
    // A rule with unit none never has a repetition, however long the interval.
    EXPECT_FALSE(rule(Unit::none, 0, berlin(2027, 1, 1))
                     .hasRepetitionInInterval({start, start + 30 * 86400.0}));
    // The rule's own end plays no part.
    EXPECT_TRUE(rule(Unit::days, 1, berlin(2026, 1, 1))
                    .hasRepetitionInInterval({start, start + 2 * 86400.0}));
}

// A window of the series answers exactly the dates of the whole series that
// lie in it, edges included, with the same lines: daily and weekly series
// jump to the window, across clock changes, the cap, the end and damaged
// rules; other units filter the whole series.
TEST_F(RepetitionDatesTest, AWindowHoldsTheWholeSeriesDatesThatLieInIt) {
    const Date start = berlin(2026, 3, 1, 10);
    const Date end = berlin(2028, 2, 1);
    Rule anotherZone = rule(Unit::weeks, 1, end);
    anotherZone.timeZoneIdentifier = "America/New_York";
    const Rule rules[] = {
        rule(Unit::days, 1, end),
        rule(Unit::days, 3, end),
        rule(Unit::weeks, 1, end),
        rule(Unit::weeks, 2, end),
        rule(Unit::weeks, 9, end),
        rule(Unit::weeks, 1, Date(1e300)),  // reaches the cap
        rule(Unit::days, 1, Date(1e300)),
        rule(Unit::months, 1, end),
        rule(Unit::years, 1, Date(1e300)),
        weeksOfMonth({Position::first, Position::last}, end, 2),
        anotherZone,
        rule(Unit::days, 0, end),
        rule(Unit::weeks, -1, end),
        rule(Unit::days, std::numeric_limits<std::int64_t>::max(), Date(1e300)),
        rule(Unit::weeks, 1, Date(std::numeric_limits<double>::quiet_NaN())),
        rule(Unit::weeks, 1, Date(-1e300)),
    };
    const double day = 86400.0;
    struct Window {
        Date earliest;
        Date latest;
    };
    // The window with earliest after latest must yield nothing. The window across the cap reaches
    // 2034, where the capped weekly series stops.
    const Window windows[] = {
        {start - 30 * day, start - day},                     // before the series
        {start - 30 * day, start + 20 * day},                // across its start
        {berlin(2026, 10, 1), berlin(2026, 11, 12)},         // across a clock change
        {berlin(2026, 3, 15, 10), berlin(2026, 3, 29, 10)},  // dates on both edges
        {berlin(2027, 12, 20), berlin(2028, 3, 1)},          // across the end
        {berlin(2030, 1, 1), berlin(2030, 2, 12)},           // after the end
        {berlin(2034, 5, 1), berlin(2034, 7, 1)},            // across the cap
        {berlin(2026, 6, 10), berlin(2026, 6, 1)},           // empty
        {Date::distantPast(), Date::distantFuture()},        // everything
    };
    for (size_t r = 0; r < std::size(rules); ++r) {
        for (size_t w = 0; w < std::size(windows); ++w) {
            SCOPED_TRACE(testing::Message() << "rule " << r << ", window " << w);
            const Window& window = windows[w];
            QList<Date> expected;
            std::string wholeLines;
            {
                LogCapture whole;
                // The expected dates come from the full series, and its log text is kept aside so
                // the windowed call must log the very same lines.
                expected = rules[r].repetitionDates(start);
                wholeLines = whole.text();
            }
            // Dropping only dates strictly outside the window makes both edges inclusive, which
            // the window with dates on both edges checks.
            expected.removeIf(
                [&](Date date) { return date < window.earliest || window.latest < date; });
            LogCapture windowed;
            // Comparing describe strings makes a mismatch print the dates as seconds.
            EXPECT_EQ(
                describe(rules[r].repetitionDatesWithin(start, window.earliest, window.latest)),
                describe(expected));
            EXPECT_EQ(windowed.text(), wholeLines);
        }
    }
}

// A rule without a known zone follows the current calendar's zone, also
// after a rule calendar of the same rule was made in another zone.
TEST_F(RepetitionDatesTest, RulesWithoutAZoneFollowTheCurrentZone) {
    Rule weekly = rule(Unit::weeks, 1, berlin(2027, 1, 1));
    // Clearing the identifier leaves the rule with no zone of its own.
    weekly.timeZoneIdentifier.clear();
    const Date date = berlin(2026, 5, 13, 12);
    // spot's text is read as whole seconds, and a missing spot reads as 0.
    const auto spotSeconds = [&] { return weekly.spot(date).value_or(QString()).toLongLong(); };
    const auto firstDate = [&] { return weekly.repetitionDates(date).value(0); };
    const long long berlinSpot = spotSeconds();
    const Date berlinFirst = firstDate();
    environment.setTimeZone(*foundation::TimeZone::withIdentifier("America/New_York"));
    // The week starts on Sunday at midnight in each zone: six hours apart.
    EXPECT_EQ(spotSeconds() - berlinSpot, 6 * 3600);
    EXPECT_EQ(firstDate(), berlinFirst);  // counted from the same instant
    environment.setTimeZone(*foundation::TimeZone::withIdentifier("Europe/Berlin"));
    // Back in Berlin the first spot returns, so nothing from the New York calendar stays with the
    // rule.
    EXPECT_EQ(spotSeconds(), berlinSpot);
}

}  // namespace
