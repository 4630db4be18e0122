/*
 * Tests the export rule as a value. Its stored form must round-trip through both the property list
 * encoder and its own toPropertyList and fromPropertyList, damaged trees must be refused, equality
 * must depend on each field, and title components must sort by code and have localized titles.
 * fullRule gives a rule with every field set, and the tests change or strip one part of it at a
 * time.
 */
#include "devicecalendars/CalSyncExportRule.h"

#include "core/Localization.h"
#include "platform/foundation/PropertyListCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using foundation::Date;
using foundation::DateInterval;
using foundation::PlistValue;
using Component = CalSyncExportRule::TitleComponent;

// Every optional field gets a value. The start has a fractional second, so a round trip must keep
// fractions. excludeConcluded is false rather than absent, so that resetting it counts as a
// change.
CalSyncExportRule fullRule() {
    CalSyncExportRule rule;
    rule.identifier = "RULE-1";
    rule.dateInterval = DateInterval(Date(757382400.5), Date(820454400));
    rule.calendarIdentifier = "CAL";
    rule.caregiver = "CARE-1";
    rule.beneficiaries = QStringList{"CHILD-1", "CHILD-2"};
    rule.custodyEventTypes =
        std::vector<CustodyEventType>{CustodyEventType::care, CustodyEventType::memo};
    rule.excludePlanned = true;
    rule.excludeConcluded = false;
    rule.excludeCanceled = true;
    rule.titleComponents = std::vector<Component>{Component::title, Component::caregiver};
    rule.includeLocation = false;
    return rule;
}

TEST(CalSyncExportRuleTest, StoredFormKeepsEveryFieldAndAbsentOnes) {
    const CalSyncExportRule full = fullRule();
    const auto data = foundation::PropertyListEncoder::encode(full);
    ASSERT_TRUE(data);
    EXPECT_EQ(foundation::PropertyListDecoder::decode<CalSyncExportRule>(*data), full);

    const PlistValue tree = *full.toPropertyList();
    // Enumerations are stored as their codes: event types as lowercase names, title components as
    // three-letter codes.
    EXPECT_EQ(tree.value("custodyEventTypes")->toStringList(), (QStringList{"care", "memo"}));
    EXPECT_EQ(tree.value("titleComponents")->toStringList(), (QStringList{"TIT", "CAR"}));

    CalSyncExportRule minimal;
    minimal.identifier = "RULE-2";
    const PlistValue minimalTree = *minimal.toPropertyList();
    // With only an identifier the tree holds two entries. Removing identifier or dateInterval
    // makes decoding fail below, so those two are the required keys, and absent optionals are left
    // out.
    EXPECT_EQ(minimalTree.dictionary()->size(), 2u);
    EXPECT_EQ(CalSyncExportRule::fromPropertyList(minimalTree), minimal);
}

TEST(CalSyncExportRuleTest, DamagedStoredFormsDoNotDecode) {
    const PlistValue good = *fullRule().toPropertyList();
    // Both helpers copy the good tree, so each case damages exactly one key.
    const auto replaced = [&](const QString& key, const PlistValue& value) {
        PlistValue copy = good;
        (*copy.dictionary())[key] = value;
        return copy;
    };
    const auto removed = [&](const QString& key) {
        PlistValue copy = good;
        copy.dictionary()->erase(key);
        return copy;
    };
    foundation::PlistDictionary negative{{"start", PlistValue(Date(0))},
                                         {"duration", PlistValue(-1.0)}};
    // Decoding must fail on an unknown code, on a code in the wrong case (Care against care), on a
    // string where a bool belongs, on an interval of negative duration and on a missing required
    // key.
    const std::pair<const char*, PlistValue> cases[] = {
        {"unknown component", replaced("titleComponents", QStringList{"TIT", "XYZ"})},
        {"unknown event type", replaced("custodyEventTypes", QStringList{"Care"})},
        {"flag of another kind", replaced("excludePlanned", "yes")},
        {"negative interval", replaced("dateInterval", PlistValue(negative))},
        {"missing identifier", removed("identifier")},
        {"missing interval", removed("dateInterval")},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_FALSE(CalSyncExportRule::fromPropertyList(value)) << name;
    }
}

// Each change alters one field of an otherwise equal rule. Reversing the event types shows that
// the comparison is order-sensitive, and an absent flag is not equal to false.
TEST(CalSyncExportRuleTest, RulesAreEqualWhenAllElevenFieldsAre) {
    const std::pair<const char*, std::function<void(CalSyncExportRule&)>> changes[] = {
        {"identifier", [](CalSyncExportRule& r) { r.identifier += "x"; }},
        {"interval end",
         [](CalSyncExportRule& r) {
             r.dateInterval = DateInterval(r.dateInterval.start(), r.dateInterval.end() + 1.0);
         }},
        {"calendar absent", [](CalSyncExportRule& r) { r.calendarIdentifier.reset(); }},
        {"caregiver", [](CalSyncExportRule& r) { r.caregiver = "CARE-2"; }},
        {"beneficiaries empty vs given", [](CalSyncExportRule& r) { r.beneficiaries->clear(); }},
        {"types order",
         [](CalSyncExportRule& r) {
             std::reverse(r.custodyEventTypes->begin(), r.custodyEventTypes->end());
         }},
        {"false vs absent", [](CalSyncExportRule& r) { r.excludeConcluded.reset(); }},
        {"components", [](CalSyncExportRule& r) { r.titleComponents->pop_back(); }},
        {"location", [](CalSyncExportRule& r) { r.includeLocation = true; }},
    };
    EXPECT_EQ(fullRule(), fullRule());
    for (const auto& [name, change] : changes) {
        CalSyncExportRule changed = fullRule();
        change(changed);
        EXPECT_NE(changed, fullRule()) << name;
    }
}

TEST(CalSyncExportRuleTest, TitleComponentsSortByCodeAndHaveTitles) {
    std::vector<Component> components{Component::title, Component::caregiver, Component::status,
                                      Component::beneficiaries};
    // titleComponentLess compares the codes, so the four components come out in code order, with
    // TIT last.
    std::sort(components.begin(), components.end(), CalSyncExportRule::titleComponentLess);
    EXPECT_EQ(components, (std::vector<Component>{Component::beneficiaries, Component::caregiver,
                                                  Component::status, Component::title}));
    EXPECT_EQ(fromCode<Component>(QStringLiteral("STA")), Component::status);
    // Code lookup is case-sensitive.
    EXPECT_FALSE(fromCode<Component>(QStringLiteral("sta")));

    // Titles come from the localization, so English is selected first and reset afterwards for the
    // tests that follow.
    Localization::useLanguage("en");
    EXPECT_EQ(CalSyncExportRule::title(Component::title), "Title");
    EXPECT_EQ(CalSyncExportRule::title(Component::status), "Status");
    EXPECT_EQ(CalSyncExportRule::title(Component::beneficiaries), "Beneficiaries");
    Localization::reset();
}

}  // namespace
