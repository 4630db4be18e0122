/*
 * Checks how the recurrence formatter reads a rule string into a mode, a calendar unit, a step, a
 * date and a set of options, and how it writes those fields back as normalized text. Each case
 * builds a formatter from a rule or from defaults, then compares the getters, the regenerated rule
 * and the exact text that a LogCapture collected. Later tests cover setters that log and then keep
 * or reset state, the rules that enable the skip-weekday-occurrence options, and whether a weekly
 * date survives those options in Berlin time.
 */
#include "database/zr02/Zr02RecurrenceFormatter.h"
#include "platform/foundation/DateTestSupport.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using foundation::Date;
using foundation::testing::utc;

namespace {

const QString first = QStringLiteral("SkipFirstWeekdayOccurrenceInMonth");
const QString third = QStringLiteral("SkipThirdWeekdayOccurrenceInMonth");
const QString fourth = QStringLiteral("SkipFourthWeekdayOccurrenceInMonth");
const QString fifth = QStringLiteral("SkipFifthWeekdayOccurrenceInMonth");
const QString secondToLast = QStringLiteral("SkipSecondToLastWeekdayOccurrenceInMonth");
const QString last = QStringLiteral("SkipLastWeekdayOccurrenceInMonth");

Date since1970(double seconds) { return Date::fromTimeIntervalSince1970(seconds); }

}  // namespace

TEST(Zr02RecurrenceFormatter, ParsesRuleStringsAndWritesThemBack) {
    // Expected state after parsing rule. The table gives mode 0 for no recurrence, 1 for a fixed
    // date and 2 for a repeating unit. date is compared with fixedDate in mode 1 and with
    // repeatUntilDate otherwise, written is the regenerated rule, and log is the exact captured
    // output.
    struct Case {
        const char* rule;
        std::int64_t mode;
        Zr02CalendarUnit unit;
        std::int64_t step;
        std::optional<Date> date;  // the fixed date or the end date
        std::set<QString> options;
        const char* written;
        const char* log;
    };
    using U = Zr02CalendarUnit;
    // Value-initialized unit, expected whenever no unit was parsed.
    const U none{};
    // A rule missing its end date, such as WEEK-2, parses to nothing. Fractions stay in the date
    // but are cut from the written rule, so 90.7 writes back as 90. Non-numeric text, a double
    // dash, an overflowing number and nan all give 0, and a step too large for 64 bits is clamped
    // to INT64_MAX. Options become a sorted set without duplicates, text after a further dash is
    // dropped, and a trailing dash yields one empty option. An unknown unit such as DAY is logged
    // and nothing is kept.
    const Case cases[] = {
        {"", 0, none, 0, std::nullopt, {}, "", ""},
        {"WEEK", 0, none, 0, std::nullopt, {}, "", ""},
        {"DATE-90", 1, none, 0, since1970(90), {}, "DATE-90", ""},
        {"DATE-90.7", 1, none, 0, since1970(90.7), {}, "DATE-90", ""},
        {"DATE-abc", 1, none, 0, since1970(0), {}, "DATE-0", ""},
        {"DATE--90", 1, none, 0, since1970(0), {}, "DATE-0", ""},
        {"DATE-1e400", 1, none, 0, since1970(0), {}, "DATE-0", ""},
        {"DATE-nan", 1, none, 0, since1970(0), {}, "DATE-0", ""},
        {"WEEK-2", 0, none, 0, std::nullopt, {}, "", ""},
        {"WEEK-2-90", 2, U::weekOfYear, 2, since1970(90), {}, "WEEK-2-90", ""},
        {"MONTH-3-1700000000.9",
         2,
         U::month,
         3,
         since1970(1700000000.9),
         {},
         "MONTH-3-1700000000",
         ""},
        {"YEAR-1-0", 2, U::year, 1, since1970(0), {}, "YEAR-1-0", ""},
        {"WEEK-x-y", 2, U::weekOfYear, 0, since1970(0), {}, "WEEK-0-0", ""},
        {"WEEK-99999999999999999999-90",
         2,
         U::weekOfYear,
         INT64_MAX,
         since1970(90),
         {},
         "WEEK-9223372036854775807-90",
         ""},
        {"WEEK-1-90-SkipLastWeekdayOccurrenceInMonth,SkipFirstWeekdayOccurrenceInMonth",
         2,
         U::weekOfYear,
         1,
         since1970(90),
         {first, last},
         "WEEK-1-90-SkipFirstWeekdayOccurrenceInMonth,SkipLastWeekdayOccurrenceInMonth",
         ""},
        {"WEEK-1-90-b,a,b-ignored",
         2,
         U::weekOfYear,
         1,
         since1970(90),
         {"a", "b"},
         "WEEK-1-90-a,b",
         ""},
        {"WEEK-1-90-", 2, U::weekOfYear, 1, since1970(90), {""}, "WEEK-1-90-", ""},
        {"DAY-1-90",
         0,
         none,
         0,
         std::nullopt,
         {},
         "",
         "Error in setRecurrenceRule: Unrecognized recurrence unit: DAY\n"},
    };
    // A fresh LogCapture per case keeps each case's expected log apart from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        LogCapture log;
        Zr02RecurrenceFormatter formatter(QString::fromLatin1(c.rule));
        EXPECT_EQ(formatter.recurrenceMode(), c.mode);
        EXPECT_EQ(formatter.calendarUnit(), c.unit);
        EXPECT_EQ(formatter.step(), c.step);
        EXPECT_EQ(c.mode == 1 ? formatter.fixedDate() : formatter.repeatUntilDate(), c.date);
        EXPECT_EQ(formatter.recurrenceOptions(), c.options);
        // The rule is rebuilt from the parsed fields rather than echoed, which is why option order
        // and number formats in the written column differ from the input.
        EXPECT_EQ(formatter.recurrenceRule(), QString::fromLatin1(c.written));
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST(Zr02RecurrenceFormatter, ReportsValuesItCannotUse) {
    LogCapture log;
    Zr02RecurrenceFormatter formatter(QStringLiteral("WEEK-1-90-a"));
    // A missing rule is refused with a log line, and the previous rule, including its option a,
    // stays in place.
    formatter.setRecurrenceRule(std::nullopt);
    EXPECT_EQ(formatter.recurrenceRule(), QStringLiteral("WEEK-1-90-a"));
    EXPECT_TRUE(log.contains("Error in setRecurrenceRule: repetitionInfo must not be nil\n"));

    // 16 is not a recognized unit. It is logged, yet the expected text still starts with WEEK,
    // -90.9 is truncated toward zero to -90 (hence the double dash), and option a from the
    // constructor is still written.
    formatter.setRecurrenceWithUnit(static_cast<Zr02CalendarUnit>(16), 2, since1970(-90.9));
    EXPECT_EQ(formatter.recurrenceRule(), QStringLiteral("WEEK-2--90-a"));
    EXPECT_TRUE(log.contains("Error in recurrenceRule Unrecognized calendarUnit\n"));

    // An unknown mode makes the written rule empty.
    formatter.setRecurrenceMode(7);
    EXPECT_EQ(formatter.recurrenceRule(), QString());
    EXPECT_TRUE(log.contains("Error in recurrenceRule Unrecognized recurrence mode: 7\n"));

    for (const std::optional<Date>& date :
         {std::optional<Date>(), std::optional(Date(INFINITY)), std::optional(Date(1e300))}) {
        // Clearing inside the loop means the empty-log check after it covers only the last date,
        // 1e300. Each of the three dates still leaves mode 1 and writes DATE-0.
        log.clear();
        formatter.setRecurrenceWithFixedDate(date);
        EXPECT_EQ(formatter.recurrenceMode(), 1);
        EXPECT_EQ(formatter.recurrenceRule(), QStringLiteral("DATE-0"));
    }
    EXPECT_TRUE(log.text().empty());  // 1e300 is a date, just not one a rule can hold
    formatter.setRecurrenceWithFixedDate(std::nullopt);
    EXPECT_TRUE(log.contains("Error in setRecurrenceWithFixedDate: Date must not be nil\n"));

    // Disabling recurrence empties the rule text but leaves the parsed options in place.
    formatter.disableRecurrence();
    EXPECT_EQ(formatter.recurrenceRule(), QString());
    EXPECT_EQ(formatter.recurrenceOptions(), (std::set<QString>{"a"}));
}

TEST(Zr02RecurrenceFormatter, SkipOptionsApplyToWeeklyRulesOfStepOne) {
    EXPECT_EQ(Zr02RecurrenceFormatter::skipWeekdayOccurrenceInMonthOptionKeys(),
              (QStringList{first, "SkipSecondWeekdayOccurrenceInMonth", third, fourth, fifth,
                           secondToLast, last}));
    struct Case {
        const char* rule;
        bool evaluate;
    };
    // Options count only on a WEEK rule of step 1 that holds at least one skip key. Other keys
    // alone, a step of 2 or a MONTH unit turn evaluation off.
    for (const Case& c : {Case{"WEEK-1-90-SkipFifthWeekdayOccurrenceInMonth", true},
                          Case{"WEEK-1-90-other,SkipLastWeekdayOccurrenceInMonth", true},
                          Case{"WEEK-1-90-other", false}, Case{"WEEK-1-90", false},
                          Case{"WEEK-2-90-SkipFifthWeekdayOccurrenceInMonth", false},
                          Case{"MONTH-1-90-SkipFifthWeekdayOccurrenceInMonth", false}}) {
        EXPECT_EQ(Zr02RecurrenceFormatter(QString::fromLatin1(c.rule))
                      .shouldEvaluateSkipWeekdayOccurrenceInMonthOptions(),
                  c.evaluate)
            << c.rule;
    }
}

TEST(Zr02RecurrenceFormatter, WeeklyDatesAreDroppedOnlyWhenEveryPositionIsSkipped) {
    foundation::ScopedEnvironment environment;  // Europe/Berlin
    // The table implies that a date holds up to two positions in its month: (day - 1) / 7 + 1 from
    // the start, and from the end, last when fewer than 7 days follow or second to last when 7 to
    // 13 follow. The date is dropped only when every position it holds is skipped. For 22
    // November, (22 - 1) / 7 + 1 = 4 and 8 days follow, so skipping fourth alone keeps it. 23:30
    // UTC on 30 November is already 1 December in Berlin, and therefore first.
    struct Case {
        Date date;
        std::set<QString> options;
        bool collected;
    };
    // November 2026 has 30 days.
    const Case cases[] = {
        {utc(2026, 11, 22, 11), {fourth}, true},  // also second to last
        {utc(2026, 11, 25, 11), {fourth}, true},  // also last
        {utc(2026, 11, 25, 11), {fourth, last}, false},
        {utc(2026, 11, 22, 11), {fourth, last}, true},
        {utc(2026, 11, 22, 11), {fourth, secondToLast}, false},
        {utc(2026, 11, 18, 11), {third}, true},  // also second to last (12 days left)
        {utc(2026, 11, 18, 11), {third, secondToLast}, false},
        {utc(2026, 11, 16, 11), {third}, false},  // 14 days left: no other position
        {utc(2026, 11, 7, 11), {first}, false},
        {utc(2026, 11, 8, 11), {first}, true},
        {utc(2026, 11, 29, 11), {fifth}, true},
        {utc(2026, 11, 29, 11), {fifth, last}, false},
        {utc(2026, 11, 30, 23, 30), {first}, false},  // 1 December in Berlin
        {utc(2026, 11, 30, 22, 30), {first}, true},
    };
    for (const Case& c : cases) {
        Zr02RecurrenceFormatter formatter;
        // Options are set directly, without a rule string, so only they decide the outcome.
        formatter.recurrenceOptions() = c.options;
        EXPECT_EQ(formatter.shouldCollectWeeklyRepetitionWithDate(c.date), c.collected)
            << c.date.timeIntervalSince1970();
    }

    LogCapture log;
    Zr02RecurrenceFormatter formatter;
    // A missing date and a NaN date both give false, and each one logs the same line, hence the
    // two-line expected text.
    EXPECT_FALSE(formatter.shouldCollectWeeklyRepetitionWithDate(std::nullopt));
    EXPECT_FALSE(formatter.shouldCollectWeeklyRepetitionWithDate(Date(NAN)));
    EXPECT_EQ(log.text(),
              "Error in shouldCollectWeeklyRepetitionWithDate: repetitionDate must "
              "not be nil\nError in shouldCollectWeeklyRepetitionWithDate: "
              "repetitionDate must not be nil\n");
}
