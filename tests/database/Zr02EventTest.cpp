/*
 * Tests Zr02Event's two static functions. eventStatusWithEnabled turns an "enabled" text into a
 * status code. upgradePropertiesToCurrentVersion fills an event dictionary with every current key
 * and derives the planned fields from older ones. The upgrade cases compare the whole resulting
 * dictionary and the exact log text, so a key added or a message logged that a case does not
 * expect fails the test.
 */
#include "database/zr02/Zr02Event.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using foundation::Date;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

const Date start(1000.0);  // 1000 s after 2001-01-01, 978308200 s after 1970

// The keys every upgraded event has, with their defaults.
PlistDictionary defaults() {
    // Even an empty event gets all of these keys.
    return {
        {"amount", 0.0},
        {"payeeIdentifier", ""},
        {"spawnDate", Date::distantPast()},
        {"recurrenceIdentifier", ""},
        {"recurrenceSpot", ""},
        {"recurrenceRule", ""},
        {"alertRules", ""},
        {"defaultAlertRules", ""},
        {"plannedAmount", 0.0},
        {"plannedAmountText", ""},
        {"unplanned", ""},
        {"deviationReasonType", ""},
    };
}

// Works on a copy of base; each change either adds a key or overwrites one.
PlistDictionary with(PlistDictionary base, const PlistDictionary& changes) {
    for (const auto& [key, value] : changes) {
        base.insert_or_assign(key, value);
    }
    return base;
}

}  // namespace

TEST(Zr02Event, StatusCodesOfTheEnabledText) {
    // Only the exact upper-case words are recognised: "yes" and "NO" give 2, the same code as an
    // absent or empty text.
    const std::pair<std::optional<QString>, int> cases[] = {
        {std::nullopt, 2}, {"", 2},       {"YES", 1}, {"PLANNED", 0},
        {"DELETED", 3},    {"HIDDEN", 4}, {"yes", 2}, {"NO", 2},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(Zr02Event::eventStatusWithEnabled(text), code)
            << text.value_or("(absent)").toStdString();
    }
}

TEST(Zr02Event, UpgradesFillMissingKeysInOrder) {
    struct Case {
        const char* name;
        PlistDictionary event;
        PlistDictionary expected;
        std::vector<std::string> logs;
    };
    // The empty event logs four errors, in this order, and gains no date fields. For the old
    // dialogue: "EV-ZASW" becomes "EV-DIAL"; spawnDate gives "DATE-" plus seconds since 1970;
    // spawnInfo is copied to alertRules; date is copied to plannedDateFrom; plannedDateTo takes
    // "endsBy date" (start + 30) over endDate (start + 60); and both amounts are copied. An
    // "endsBy date" that is not a date is passed over for endDate. Keys already present, such as
    // an integer plannedAmount, are not replaced. For an event that is not a round, a non-date
    // date of 5 is still copied into both planned dates. A round whose date is not a date gets
    // plannedDateFrom but no plannedDateTo, and logs an error.
    const Case cases[] = {
        {"empty event",
         {},
         defaults(),
         {"Error in upgradePropertiesToCurrentVersion: spawnInfo value is nil",
          "Error in upgradePropertiesToCurrentVersion: date value is nil",
          "Error in upgradePropertiesToCurrentVersion: Unable to determine default plannedDateTo",
          "Error in upgradePropertiesToCurrentVersion: amountText value is nil"}},
        {"old dialogue with spawn date, end dates and amounts",
         {{"type", "EV-ZASW"},
          {"spawnDate", start},
          {"spawnInfo", "AL-1H"},
          {"date", start},
          {"endDate", start + 60.0},
          {"endsBy date", start + 30.0},
          {"amount", 12.5},
          {"amountText", "12,50"}},
         with(defaults(), {{"type", "EV-DIAL"},
                           {"spawnDate", start},
                           {"recurrenceRule", "DATE-978308200"},
                           {"spawnInfo", "AL-1H"},
                           {"alertRules", "AL-1H"},
                           {"date", start},
                           {"plannedDateFrom", start},
                           {"endDate", start + 60.0},
                           {"endsBy date", start + 30.0},
                           {"plannedDateTo", start + 30.0},
                           {"amount", 12.5},
                           {"plannedAmount", 12.5},
                           {"amountText", "12,50"},
                           {"plannedAmountText", "12,50"}}),
         {}},
        {"end date of another kind falls through to the next",
         {{"date", start},
          {"endsBy date", "soon"},
          {"endDate", start + 60.0},
          {"spawnInfo", ""},
          {"amountText", ""}},
         with(defaults(), {{"date", start},
                           {"plannedDateFrom", start},
                           {"endsBy date", "soon"},
                           {"endDate", start + 60.0},
                           {"plannedDateTo", start + 60.0},
                           {"spawnInfo", ""},
                           {"amountText", ""}}),
         {}},
        {"values present are kept",
         with(defaults(), {{"recurrenceRule", "WEEK-1-90"},
                           {"plannedDateFrom", start},
                           {"plannedDateTo", start},
                           {"plannedAmount", 3},
                           {"unplanned", "YES"}}),
         with(defaults(), {{"recurrenceRule", "WEEK-1-90"},
                           {"plannedDateFrom", start},
                           {"plannedDateTo", start},
                           {"plannedAmount", 3},
                           {"unplanned", "YES"}}),
         {}},
        {"spawn date of another kind gives no rule",
         {{"spawnDate", "yesterday"}, {"spawnInfo", ""}, {"amountText", ""}, {"date", 5}},
         with(defaults(), {{"spawnDate", "yesterday"},
                           {"spawnInfo", ""},
                           {"amountText", ""},
                           {"date", 5},
                           {"plannedDateFrom", 5},
                           {"plannedDateTo", 5}}),
         {}},
        {"round whose start is no date",
         {{"type", "EV-ROND"}, {"date", "noon"}, {"spawnInfo", ""}, {"amountText", ""}},
         with(defaults(), {{"type", "EV-ROND"},
                           {"date", "noon"},
                           {"plannedDateFrom", "noon"},
                           {"spawnInfo", ""},
                           {"amountText", ""}}),
         {"Error in upgradePropertiesToCurrentVersion: Unable to determine default plannedDateTo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(Zr02Event::upgradePropertiesToCurrentVersion(c.event), c.expected);
        std::string expectedLog;
        for (const std::string& line : c.logs) {
            expectedLog += line + "\n";
        }
        // Each expected line ends in a newline, and the whole log must match exactly.
        EXPECT_EQ(log.text(), expectedLog);
    }
}

// For a round, plannedDateTo is the start plus 7200 s. endDate and "endsBy date" get that same end
// only when the status code is 2 or 0 (absent, "other" or "PLANNED"); codes 1, 3 and 4 ("YES",
// "DELETED", "HIDDEN") leave them unset.
TEST(Zr02Event, RoundsEndTwoHoursAfterTheStartAndOpenOnesGetTheEndDates) {
    const Date end = start + 7200.0;
    for (const auto& [enabled, setsEndDates] :
         std::vector<std::pair<std::optional<QString>, bool>>{{std::nullopt, true},
                                                              {"PLANNED", true},
                                                              {"other", true},
                                                              {"YES", false},
                                                              {"DELETED", false},
                                                              {"HIDDEN", false}}) {
        SCOPED_TRACE(enabled.value_or("(absent)").toStdString());
        PlistDictionary event{{"type", "EV-ROND"}, {"date", start}};
        // The key is added only when a text is given, so the absent case tests an event with no
        // "enabled" key at all.
        if (enabled) {
            event["enabled"] = *enabled;
        }
        const PlistDictionary upgraded = Zr02Event::upgradePropertiesToCurrentVersion(event);
        EXPECT_EQ(upgraded.at("plannedDateFrom"), PlistValue(start));
        EXPECT_EQ(upgraded.at("plannedDateTo"), PlistValue(end));
        EXPECT_EQ(upgraded.contains("endDate"), setsEndDates);
        EXPECT_EQ(upgraded.contains("endsBy date"), setsEndDates);
        if (setsEndDates) {
            EXPECT_EQ(upgraded.at("endDate"), PlistValue(end));
            EXPECT_EQ(upgraded.at("endsBy date"), PlistValue(end));
        }
    }
}
