/*
 * Checks how CustodyRecurrenceRule is built, written to and read back from its query-string raw
 * value and its property-list form, normalized, and turned into a spot string for a date. Every
 * test runs inside a ScopedEnvironment fixture that fixes locale, zone, first weekday and the
 * current date, so defaults and results that depend on "now" are predictable. LogCapture records
 * what the rule code logs, so a test can check both the rule it gets back and the exact error
 * line. The `rule` helper sets unit, step and end date and leaves every other field at its
 * default.
 */
#include "core/CustodyRecurrenceRule.h"

#include "core/BerlinTime.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using berlintime::berlin;
using foundation::Date;
using foundation::ScopedEnvironment;
using foundation::testing::utc;
using Rule = CustodyRecurrenceRule;
using Unit = Rule::RuleUnit;
using Position = Rule::WeekPosition;

// Only the prefix of the logged line is shared; each case appends its whole input string and a
// newline.
const std::string kInvalid = "Error in RecurrenceRule initializer: Invalid queryString: ";

// Starts from a default-constructed rule, so the first weekday and zone come from the fixture's
// environment and the excluded weeks start empty; only the three fields the cases vary are
// overwritten.
Rule rule(Unit unit, std::int64_t step, Date until) {
    Rule value;
    value.unit = unit;
    value.step = step;
    value.repeatUntilDate = until;
    return value;
}

// gtest makes a new fixture object for every test, so each test's environment member starts from
// the same settings even after a test calls setFirstWeekday.
class CustodyRecurrenceRuleTest : public ::testing::Test {
protected:
    // en_US, Europe/Berlin, Monday first, now 13 December 2026.
    ScopedEnvironment environment;
};

// A missing or empty raw value gives exactly the default rule and logs nothing, unlike the
// malformed strings in DamagedStoredFormsKeepTheDefaults. Under the fixture's Monday-first
// calendar the default firstWeekday is 2.
TEST_F(CustodyRecurrenceRuleTest, NewRuleTakesTheCurrentCalendarsWeekAndZone) {
    const Rule fresh;
    EXPECT_EQ(fresh.unit, Unit::none);
    EXPECT_EQ(fresh.step, 0);
    EXPECT_EQ(fresh.repeatUntilDate, Date::distantPast());
    EXPECT_TRUE(fresh.excludedWeeksOfMonth.positions.empty());
    EXPECT_EQ(fresh.firstWeekday, 2);
    EXPECT_EQ(fresh.timeZoneIdentifier, "Europe/Berlin");

    LogCapture capture;
    EXPECT_EQ(Rule::fromRawValue(std::nullopt), fresh);
    EXPECT_EQ(Rule::fromRawValue(QString()), fresh);
    EXPECT_EQ(capture.text(), "");
}

// Every key is written, even when its value is empty, in alphabetical order. The end date becomes
// whole seconds: utc(2027, 1, 1) + 0.4 is written as 1798761600, and '/' appears as %2F.
TEST_F(CustodyRecurrenceRuleTest, StoredFormHasSortedKeysAndWholeSeconds) {
    Rule twoWeekly = rule(Unit::weeks, 2, utc(2027, 1, 1) + 0.4);
    EXPECT_EQ(twoWeekly.rawValue(),
              "excludedWeeksOfMonth=&firstWeekday=2&repeatUntilDate=1798761600&step=2"
              "&timeZoneIdentifier=Europe%2FBerlin&unit=WEK");

    Rule custom = rule(Unit::weeksOfMonth, 0, utc(2027, 1, 1));
    // The positions are given out of order but come out in one fixed order, so the written text
    // does not depend on how the set was filled.
    custom.excludedWeeksOfMonth.positions = {Position::last, Position::first,
                                             Position::secondToLast};
    // rawValue writes a negative step unchanged, with its minus sign percent-encoded as %2D; only
    // normalize changes steps.
    custom.step = -3;
    EXPECT_EQ(custom.rawValue(),
              "excludedWeeksOfMonth=1LS&firstWeekday=2&repeatUntilDate=1798761600&step=%2D3"
              "&timeZoneIdentifier=Europe%2FBerlin&unit=WOM");

    // Unit none writes nothing at all.
    Rule none = custom;
    // With unit none the other fields, even excluded weeks and a negative step, produce no output.
    none.unit = Unit::none;
    EXPECT_EQ(none.rawValue(), "");
}

TEST_F(CustodyRecurrenceRuleTest, StoredFormReadsBack) {
    // The end date is stored as whole seconds rounded to the nearest second: 12:00:07.6 reads back
    // as 12:00:08, so `expected` carries the rounded date rather than the original.
    Rule monthly = rule(Unit::months, 3, utc(2027, 6, 30, 12, 0, 7) + 0.6);
    monthly.excludedWeeksOfMonth.positions = {Position::fifth};
    monthly.firstWeekday = 1;
    monthly.timeZoneIdentifier = "America/New_York";
    Rule expected = monthly;
    expected.repeatUntilDate = utc(2027, 6, 30, 12, 0, 8);
    EXPECT_EQ(Rule::fromRawValue(monthly.rawValue()), expected);

    Rule backwards = rule(Unit::days, -3, utc(2027, 1, 1));
    EXPECT_EQ(Rule::fromRawValue(backwards.rawValue()), backwards);

    // An end of 1e300 seconds lies far beyond any calendar date, yet it still reads back to the
    // identical double.
    Rule farAway = rule(Unit::weeks, 1, Date(1e300));
    const Rule readBack = Rule::fromRawValue(farAway.rawValue());
    EXPECT_EQ(readBack.repeatUntilDate.timeIntervalSince1970(),
              farAway.repeatUntilDate.timeIntervalSince1970());

    // An unknown zone is written as given but is replaced on reading by the current zone,
    // Europe/Berlin here.
    Rule unknownZone = rule(Unit::days, 1, utc(2027, 1, 1));
    unknownZone.timeZoneIdentifier = "Nowhere/Land";
    EXPECT_EQ(Rule::fromRawValue(unknownZone.rawValue()).timeZoneIdentifier, "Europe/Berlin");
}

// The property-list form uses the same unit and position codes but keeps the end as a date value,
// so the +0.5 seconds survive here where the raw form rounds them.
TEST_F(CustodyRecurrenceRuleTest, PropertyListFormInsideRecords) {
    using foundation::PlistDictionary;
    using foundation::PlistValue;
    Rule custom = rule(Unit::weeksOfMonth, 0, utc(2027, 1, 1, 12, 30, 15) + 0.5);
    custom.excludedWeeksOfMonth.positions = {Position::last, Position::second};
    const std::optional<PlistValue> encoded = custom.toPropertyList();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->value("unit")->toText(), "WOM");
    EXPECT_EQ(encoded->value("excludedWeeksOfMonth")->toText(), "2L");
    EXPECT_EQ(encoded->value("repeatUntilDate")->toDate(), custom.repeatUntilDate);
    EXPECT_EQ(Rule::fromPropertyList(*encoded), custom);

    // Unlike fromRawValue, which falls back to defaults, fromPropertyList gives nullopt for an
    // unknown unit code, a missing step or a value that is not a dictionary.
    PlistDictionary unknownUnit = *encoded->dictionary();
    unknownUnit["unit"] = "XYZ";
    EXPECT_EQ(Rule::fromPropertyList(unknownUnit), std::nullopt);
    PlistDictionary missingStep = *encoded->dictionary();
    missingStep.erase("step");
    EXPECT_EQ(Rule::fromPropertyList(missingStep), std::nullopt);
    EXPECT_EQ(Rule::fromPropertyList(PlistValue("WOM")), std::nullopt);
}

// A string is taken only when unit, step and repeatUntilDate all parse completely. A leading '+'
// is accepted, while a leading space, inf, nan, trailing characters, an empty step or a step
// beyond 64 bits all reject the whole string. When that happens unit, step and end keep their
// defaults (none, 0, distantPast) and one line is logged.
TEST_F(CustodyRecurrenceRuleTest, DamagedStoredFormsKeepTheDefaults) {
    const QString valid = "repeatUntilDate=1798761600&step=2&unit=WEK";
    struct Case {
        QString text;
        std::string line;        // empty: nothing written
        // True when the string yields unit weeks, step 2 and an end of 1 January 2027.
        bool takesUnitStepEnd;
    } cases[] = {
        {"unit=WEK", kInvalid + "unit=WEK\n", false},
        {"&&", kInvalid + "&&\n", false},
        {"unit", "queryDictionary: Invalid key-value pair in string: unit\n"
                 "Error in RecurrenceRule initializer: No dictionary\n", false},
        {"repeatUntilDate=1798761600&step=2&unit=XYZ",
         kInvalid + "repeatUntilDate=1798761600&step=2&unit=XYZ\n", false},
        {"repeatUntilDate=1798761600&step=&unit=WEK",
         kInvalid + "repeatUntilDate=1798761600&step=&unit=WEK\n", false},
        {"repeatUntilDate=1798761600&step=2x&unit=WEK",
         kInvalid + "repeatUntilDate=1798761600&step=2x&unit=WEK\n", false},
        {"repeatUntilDate=%2B1798761600&step=%2B2&unit=WEK", "", true},
        {"repeatUntilDate=%201798761600&step=2&unit=WEK",
         kInvalid + "repeatUntilDate=%201798761600&step=2&unit=WEK\n", false},
        {"repeatUntilDate=inf&step=2&unit=WEK", kInvalid + "repeatUntilDate=inf&step=2&unit=WEK\n",
         false},
        {"repeatUntilDate=nan&step=2&unit=WEK", kInvalid + "repeatUntilDate=nan&step=2&unit=WEK\n",
         false},
        {"repeatUntilDate=1798761600&step=99999999999999999999&unit=WEK",
         kInvalid + "repeatUntilDate=1798761600&step=99999999999999999999&unit=WEK\n", false},
        {valid + "&firstWeekday=x", "", true},
        {valid + "&timeZoneIdentifier=Nowhere%2FLand", "", true},
        {valid + "&firstWeekday=9&excludedWeeksOfMonth=L1x", "", true},
    };
    // A new capture for each case, so the logged text checked belongs to that case alone.
    for (const Case& c : cases) {
        LogCapture capture;
        const Rule read = Rule::fromRawValue(c.text);
        EXPECT_EQ(capture.text(), c.line) << c.text.toStdString();
        EXPECT_EQ(read.unit, c.takesUnitStepEnd ? Unit::weeks : Unit::none);
        EXPECT_EQ(read.step, c.takesUnitStepEnd ? 2 : 0);
        EXPECT_EQ(read.repeatUntilDate,
                  c.takesUnitStepEnd ? utc(2027, 1, 1) : Date::distantPast());
        // The zone stays Europe/Berlin whether the string was rejected or carried an unknown zone.
        EXPECT_EQ(read.timeZoneIdentifier, "Europe/Berlin");
    }
    // Bad optional keys do not reject the rule. The out-of-range firstWeekday 9 is taken as is, an
    // unknown position code 'x' is dropped while the known ones are kept, and writing back gives
    // them in fixed order as "1L". An unparsable firstWeekday keeps the default 2.
    const Rule odd = Rule::fromRawValue(valid + "&firstWeekday=9&excludedWeeksOfMonth=L1x");
    EXPECT_EQ(odd.firstWeekday, 9);
    EXPECT_EQ(odd.excludedWeeksOfMonth.positions, (std::set{Position::first, Position::last}));
    EXPECT_EQ(odd.excludedWeeksOfMonth.rawValue(), "1L");
    EXPECT_EQ(Rule::fromRawValue(valid + "&firstWeekday=x").firstWeekday, 2);
}

// Unit codes are compared case-sensitively, so "wek" fails, and none maps to the empty code in
// both directions. A position code names exactly one position, so "1L" is not a Position.
TEST_F(CustodyRecurrenceRuleTest, CodesReadExactly) {
    for (const auto& [code, unit] : std::initializer_list<std::pair<QString, Unit>>{
             {"", Unit::none},
             {"DAY", Unit::days},
             {"WEK", Unit::weeks},
             {"WOM", Unit::weeksOfMonth},
             {"MON", Unit::months},
             {"YEA", Unit::years}}) {
        EXPECT_EQ(fromCode<Unit>(code), unit);
        EXPECT_EQ(codeOf(unit), code);
    }
    EXPECT_EQ(fromCode<Unit>(u"wek"), std::nullopt);
    EXPECT_EQ(fromCode<Position>(u"L"), Position::last);
    EXPECT_EQ(fromCode<Position>(u"1L"), std::nullopt);
    EXPECT_EQ(Rule::WeeksOfMonth::allPositions().size(), 7u);
    EXPECT_EQ(Rule::WeeksOfMonth::allPositions().back(), Position::last);
}

// normalize clamps each step into a range per unit. Maximums are 20 for days, 9 for weeks, 11 for
// months and 3 for years, values below 1 become 1, and weeksOfMonth always gets 0. An end date
// already set is kept.
TEST_F(CustodyRecurrenceRuleTest, NormalizeKeepsStepsInRangeAndSetsAnEnd) {
    const Date end = utc(2027, 3, 1);
    struct Case {
        Unit unit;
        std::int64_t step;
        std::int64_t expected;
    } cases[] = {
        {Unit::days, 25, 20},  {Unit::weeks, 15, 9},       {Unit::months, 12, 11},
        {Unit::years, 5, 3},   {Unit::weeks, 0, 1},        {Unit::weeksOfMonth, 3, 0},
        {Unit::days, -4, 1},   {Unit::weeksOfMonth, -1, 0}, {Unit::months, 11, 11},
    };
    for (const Case& c : cases) {
        Rule value = rule(c.unit, c.step, end);
        value.normalize();
        EXPECT_EQ(value.step, c.expected) << codeOf(c.unit).toStdString() << " " << c.step;
        EXPECT_EQ(value.repeatUntilDate, end);
    }

    // Unit none clears step, end date and excluded weeks but leaves firstWeekday untouched.
    Rule none = rule(Unit::none, 4, end);
    none.excludedWeeksOfMonth.positions = {Position::first};
    none.firstWeekday = 5;
    none.normalize();
    EXPECT_EQ(none.step, 0);
    EXPECT_EQ(none.repeatUntilDate, Date::distantPast());
    EXPECT_TRUE(none.excludedWeeksOfMonth.positions.empty());
    EXPECT_EQ(none.firstWeekday, 5);

    // Now is 13 December 2026: the year after next starts 1 January 2028.
    Rule open = rule(Unit::months, 1, Date::distantPast());
    // distantPast counts as no end, so normalize supplies one.
    open.normalize();
    EXPECT_EQ(open.repeatUntilDate, berlin(2028, 1, 1));
}

// spot gives the start of the unit period containing the date, in the rule's zone, as whole
// seconds; unit none gives nullopt. The UTC day starts 3600 seconds later than the Berlin day
// (1797120000 - 1797116400), and an unknown zone gives the Berlin value. Because 13 December is a
// Sunday, the Sunday-started week begins at the same moment as the day.
TEST_F(CustodyRecurrenceRuleTest, SpotsNameTheUnitPeriodInTheRulesZone) {
    const Date date = berlin(2026, 12, 13, 15);  // a Sunday
    struct Case {
        Unit unit;
        const char* zone;
        std::optional<QString> spot;
    } cases[] = {
        {Unit::none, "Europe/Berlin", std::nullopt},
        {Unit::days, "Europe/Berlin", "1797116400"},          // 13 Dec 00:00 +01:00
        {Unit::months, "Europe/Berlin", "1796079600"},        // 1 Dec 00:00 +01:00
        {Unit::years, "Europe/Berlin", "1767222000"},         // 1 Jan 2026 00:00 +01:00
        // Weeks start on Sunday whatever the machine's first weekday (Monday here).
        {Unit::weeks, "Europe/Berlin", "1797116400"},
        {Unit::weeksOfMonth, "Europe/Berlin", "1797116400"},
        {Unit::days, "UTC", "1797120000"},
        {Unit::days, "Nowhere/Land", "1797116400"},
    };
    for (const Case& c : cases) {
        Rule value = rule(c.unit, 1, utc(2027, 1, 1));
        value.timeZoneIdentifier = c.zone;
        EXPECT_EQ(value.spot(date), c.spot) << codeOf(c.unit).toStdString() << " " << c.zone;
    }
    // The rule's own first weekday plays no part in the spot.
    Rule weekly = rule(Unit::weeks, 1, utc(2027, 1, 1));
    weekly.firstWeekday = 2;
    EXPECT_EQ(weekly.spot(berlin(2026, 12, 19, 23, 59)), "1797116400");
    environment.setFirstWeekday(7);
    EXPECT_EQ(Rule(weekly).spot(berlin(2026, 12, 19, 23, 59)), "1797116400");

    LogCapture capture;
    // A NaN date cannot be placed in a calendar period, so spot logs one line and returns nullopt.
    EXPECT_EQ(weekly.spot(Date(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ(capture.text(), "Error in CustodyRecurrenceRule.spot: unable to generate date\n");
}

}  // namespace
