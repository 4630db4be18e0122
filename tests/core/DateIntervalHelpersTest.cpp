/*
 * Checks the interval helpers. These split an interval into calendar months or weeks (either
 * clipped to the interval or whole), widen it to whole weeks, find uncovered gaps, count nights,
 * minutes and durations, and build localized texts. The fixture installs an empty StringTable so
 * localized lookups show their keys, which lets the count and due texts show which key they used.
 * Localization::reset, called in some tests and in TearDown, brings back the English table. Cases
 * cover daylight-saving changes, leap February, and infinite or empty intervals, with LogCapture
 * checking the logged errors.
 */
#include "core/DateIntervalHelpers.h"

#include "core/BerlinTime.h"
#include "core/Localization.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using berlintime::berlin;
using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateInterval;
using foundation::ScopedEnvironment;
using foundation::TimeZone;

// U+202F, the narrow no-break space that the en_US time format puts before AM and PM.
const QString kNarrowSpace = QString(QChar(0x202F));

Calendar berlinCalendar(int firstWeekday) {
    Calendar calendar = Calendar::gregorian(TimeZone::withIdentifier("Europe/Berlin"));
    calendar.setFirstWeekday(firstWeekday);
    return calendar;
}

// Keys show as themselves unless a test asks for the English table.
class DateIntervalHelpersTest : public ::testing::Test {
protected:
    // Installed before every test rather than once, because some tests call Localization::reset
    // partway through and the next test must start on the key table again.
    void SetUp() override { Localization::setActiveTable(std::make_shared<const StringTable>()); }
    void TearDown() override { Localization::reset(); }

    ScopedEnvironment environment;
};

// Clipped pieces are cut at the interval's own ends, while whole pieces are full months covering
// it; the middle months are the same in both.
TEST_F(DateIntervalHelpersTest, MonthlyIntervalsClippedAndWhole) {
    const Calendar calendar = berlinCalendar(2);
    const DateInterval interval(berlin(2026, 1, 15, 10), berlin(2026, 3, 15, 10));
    const QList<DateInterval> clipped = {
        {berlin(2026, 1, 15, 10), berlin(2026, 2, 1)},
        {berlin(2026, 2, 1), berlin(2026, 3, 1)},
        {berlin(2026, 3, 1), berlin(2026, 3, 15, 10)},
    };
    const QList<DateInterval> whole = {
        {berlin(2026, 1, 1), berlin(2026, 2, 1)},
        {berlin(2026, 2, 1), berlin(2026, 3, 1)},
        {berlin(2026, 3, 1), berlin(2026, 4, 1)},
    };
    EXPECT_EQ(monthlyIntervals(interval, true, calendar), clipped);
    EXPECT_EQ(monthlyIntervals(interval, false, calendar), whole);

    // Ending at a month's start adds no empty month; leap February is whole.
    EXPECT_EQ(monthlyIntervals({berlin(2028, 2, 1), berlin(2028, 3, 1)}, false, calendar),
              QList<DateInterval>({{berlin(2028, 2, 1), berlin(2028, 3, 1)}}));
    // The month of the spring change is 743 hours long.
    const auto march = monthlyIntervals({berlin(2026, 3, 31, 23), berlin(2026, 3, 31, 23, 30)},
                                        false, calendar);
    // A half hour at the end of March still yields that whole month, which is 31 days less the
    // skipped hour: 744 - 1 = 743 hours.
    ASSERT_EQ(march.size(), 1);
    EXPECT_DOUBLE_EQ(march.first().duration(), 743 * 3600.0);
}

// An empty interval gives an empty list without logging. A start at distantPast or an end at 1e300
// gives an empty list and one logged line. roundedToAllWeeks hands back an instant unchanged and
// logs that no weeks were found.
TEST_F(DateIntervalHelpersTest, SplittersRefuseInfiniteAndEmptyIntervals) {
    const Calendar calendar = berlinCalendar(2);
    LogCapture capture;
    const Date now = foundation::now();
    EXPECT_TRUE(monthlyIntervals({now, now}, true, calendar).isEmpty());
    EXPECT_EQ(capture.text(), "");

    EXPECT_TRUE(monthlyIntervals({Date::distantPast(), now}, true, calendar).isEmpty());
    EXPECT_EQ(capture.text(), "Error on DateInterval.monthlyIntervals: Infinite interval\n");
    capture.clear();
    // A damaged end far beyond the sentinels must not make millions of weeks.
    EXPECT_TRUE(weeklyIntervals({now, Date(1e300)}, false, calendar).isEmpty());
    EXPECT_EQ(capture.text(), "Error on DateInterval.weeklyIntervals: Infinite interval\n");
    capture.clear();

    const DateInterval instant(now, now);
    EXPECT_EQ(roundedToAllWeeks(instant, false, calendar), instant);
    EXPECT_EQ(capture.text(), "Error in DateInterval.roundedToAllWeeks: No weekly intervals\n");
}

// Weeks begin at midnight on the calendar's first weekday; when clipped, only the first piece
// starts at the interval's own start.
TEST_F(DateIntervalHelpersTest, WeeksStartOnTheCalendarsFirstWeekday) {
    // Wednesday 25 March to Friday 3 April 2026, across the spring change.
    const DateInterval interval(berlin(2026, 3, 25, 9), berlin(2026, 4, 3, 17));
    const QList<DateInterval> mondayWeeks = {
        {berlin(2026, 3, 23), berlin(2026, 3, 30)},
        {berlin(2026, 3, 30), berlin(2026, 4, 6)},
    };
    const QList<DateInterval> sundayWeeks = {
        {berlin(2026, 3, 22), berlin(2026, 3, 29)},
        {berlin(2026, 3, 29), berlin(2026, 4, 5)},
    };
    EXPECT_EQ(weeklyIntervals(interval, false, berlinCalendar(2)), mondayWeeks);
    EXPECT_EQ(weeklyIntervals(interval, false, berlinCalendar(1)), sundayWeeks);
    EXPECT_EQ(weeklyIntervals(interval, true, berlinCalendar(2)).first().start(),
              interval.start());
    EXPECT_EQ(roundedToAllWeeks(interval, false, berlinCalendar(2)),
              DateInterval(berlin(2026, 3, 23), berlin(2026, 4, 6)));
    // Wednesday to Friday widens to Monday to Monday.
    EXPECT_EQ(roundedToAllWeeks({berlin(2026, 10, 21, 8), berlin(2026, 10, 23, 8)}, false,
                                berlinCalendar(2)),
              DateInterval(berlin(2026, 10, 19), berlin(2026, 10, 26)));
}

// gaps returns the parts of the day covered by no interval. Input may be unsorted, repeated,
// nested, overlapping or reach past the day. Touching pieces join, so 9-10, 10-12 and 11-13 leave
// no gap before 13, yet an instant at 12:00 splits the free day into two pieces that meet there.
TEST_F(DateIntervalHelpersTest, GapsSweepOverCoveredParts) {
    auto at = [](int hour) { return berlin(2026, 5, 4, hour); };
    const DateInterval day(at(8), at(20));
    struct Case {
        const char* name;
        QList<DateInterval> intervals;
        QList<DateInterval> expected;
    } cases[] = {
        {"overlapping and touching",
         {{at(9), at(10)}, {at(10), at(12)}, {at(11), at(13)}},
         {{at(8), at(9)}, {at(13), at(20)}}},
        {"touching the start", {{at(7), at(8)}}, {{at(8), at(20)}}},
        {"none", {}, {{at(8), at(20)}}},
        {"all", {{at(8), at(20)}}, {}},
        {"twice the same", {{at(10), at(12)}, {at(10), at(12)}}, {{at(8), at(10)}, {at(12), at(20)}}},
        {"unsorted, beyond both ends", {{at(18), at(23)}, {at(5), at(9)}}, {{at(9), at(18)}}},
        {"instant inside splits", {{at(12), at(12)}}, {{at(8), at(12)}, {at(12), at(20)}}},
        {"nested", {{at(9), at(15)}, {at(10), at(11)}}, {{at(8), at(9)}, {at(15), at(20)}}},
        {"outside", {{at(21), at(22)}}, {{at(8), at(20)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gaps(day, c.intervals), c.expected) << c.name;
    }
    // A zero-length day has no gaps even though nothing covers it.
    EXPECT_TRUE(gaps({at(8), at(8)}, {}).isEmpty());
}

// Nights count the midnights crossed: 22:00 on 28 February to 02:00 on 1 March 2028 crosses two.
// Durations are elapsed time, so the changeover days give 23h and 25h. The text drops seconds and
// zero parts ("1h" for 1 h 0 min 30 s) and is nullopt under a minute.
TEST_F(DateIntervalHelpersTest, NightsAndDurationsOnDaysOf23And25Hours) {
    struct Case {
        const char* name;
        DateInterval interval;
        int nights;
        std::optional<QString> hoursAndMinutes;
    } cases[] = {
        {"Monday evening to Tuesday morning", {berlin(2026, 5, 4, 18), berlin(2026, 5, 5, 8)},
         1, "14h"},
        {"one day until 23:59", {berlin(2026, 5, 4), berlin(2026, 5, 4, 23, 59)}, 0, "23h 59'"},
        {"the 23-hour day", {berlin(2026, 3, 29), berlin(2026, 3, 30)}, 1, "23h"},
        {"the 25-hour day", {berlin(2026, 10, 25), berlin(2026, 10, 26)}, 1, "25h"},
        {"weekend over the spring change", {berlin(2026, 3, 28, 18), berlin(2026, 3, 30, 8)},
         2, "37h"},
        {"59 seconds", {berlin(2026, 5, 4, 10), berlin(2026, 5, 4, 10, 0, 59)}, 0, std::nullopt},
        {"1 h 0 min 30 s", {berlin(2026, 5, 4, 10), berlin(2026, 5, 4, 11, 0, 30)}, 0, "1h"},
        {"45 minutes", {berlin(2026, 5, 4, 10), berlin(2026, 5, 4, 10, 45)}, 0, "45'"},
        {"29 February over midnight", {berlin(2028, 2, 28, 22), berlin(2028, 3, 1, 2)}, 2,
         "28h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nights(c.interval), c.nights) << c.name;
        EXPECT_EQ(hoursAndMinutesText(c.interval), c.hoursAndMinutes) << c.name;
    }
    // minutes counts elapsed time, so the spring-change day gives 23 * 60.
    EXPECT_EQ(minutes({berlin(2026, 3, 29), berlin(2026, 3, 30)}), 23 * 60);
    // The OrZero variant writes "0'" where hoursAndMinutesText gives nullopt.
    EXPECT_EQ(hoursAndMinutesTextOrZero({berlin(2026, 5, 4), berlin(2026, 5, 4, 0, 0, 59)}), "0'");
}

// With the key table, nights are shown when there is at least one, otherwise the duration. Days
// count the calendar days touched, so Friday 17:00 to Sunday 17:00 gives 3. An empty interval has
// no duration text.
TEST_F(DateIntervalHelpersTest, CountTextsUseTheirKeys) {
    const DateInterval weekend(berlin(2026, 5, 8, 17), berlin(2026, 5, 10, 17));
    const DateInterval afternoon(berlin(2026, 5, 8, 14), berlin(2026, 5, 8, 16, 30));
    EXPECT_EQ(nightsOrDurationText(weekend), "2 NIGHT SYMBOL");
    EXPECT_EQ(nightsOrDurationText(afternoon), "2h 30'");
    EXPECT_EQ(durationTextWithNights(weekend), "48h (2 NIGHT(S))");
    EXPECT_EQ(durationTextWithNights(afternoon), "2h 30'");
    EXPECT_EQ(durationTextWithNights({afternoon.start(), afternoon.start()}), std::nullopt);
    EXPECT_EQ(daysOrDurationText(weekend), "3 DAY(S)");
    EXPECT_EQ(daysOrDurationText(afternoon), "2h 30'");

    // After reset the English table supplies the lower-case wording.
    Localization::reset();
    EXPECT_EQ(durationTextWithNights(weekend), "48h (2 night(s))");
    EXPECT_EQ(daysOrDurationText(weekend), "3 day(s)");
}

// A non-zero month count wins over days. With months zero or absent, days give TODAY, TOMORROW or
// YESTERDAY for 0, 1 and -1; other counts use the IN or AGO key with the absolute value, grouped
// as "1,200" under en_US. Absent values count as zero.
TEST_F(DateIntervalHelpersTest, DueTexts) {
    auto components = [](std::optional<std::int64_t> months, std::optional<std::int64_t> days) {
        DateComponents value;
        value.month = months;
        value.day = days;
        return value;
    };
    struct Case {
        DateComponents components;
        QString expected;
    } cases[] = {
        {components(1, 3), "IN 1 MONTH(S)"},
        {components(-2, 9), "2 MONTH(S) AGO"},
        {components(0, 0), "TODAY"},
        {components(std::nullopt, std::nullopt), "TODAY"},
        {components(0, 1), "TOMORROW"},
        {components(0, -1), "YESTERDAY"},
        {components(0, 2), "IN 2 DAY(S)"},
        {components(std::nullopt, -5), "5 DAY(S) AGO"},
        {components(0, 1200), "IN 1,200 DAY(S)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dueText(c.components), c.expected);
    }
    Localization::reset();
    EXPECT_EQ(dueText(components(0, -5)), "5 day(s) ago");
}

// The second argument selects dates only. An instant shows one date and time, a same-day interval
// adds only the end time, and with dates only one day collapses to a single date while two days
// show both.
TEST_F(DateIntervalHelpersTest, IntervalTexts) {
    const Date start = berlin(2026, 12, 13, 12);
    EXPECT_EQ(intervalText({start, start}, false), "Dec 13, 2026, 12:00" + kNarrowSpace + "PM");
    EXPECT_EQ(intervalText({start, berlin(2026, 12, 13, 18, 30)}, false),
              "Dec 13, 2026, 12:00" + kNarrowSpace + "PM - 6:30" + kNarrowSpace + "PM");
    EXPECT_EQ(intervalText({start, berlin(2026, 12, 13, 18, 30)}, true), "Dec 13, 2026");
    EXPECT_EQ(intervalText({start, berlin(2026, 12, 15, 9)}, true), "Dec 13, 2026 - Dec 15, 2026");
}

}  // namespace
