/*
 * Tests the sync settings and the smaller stored types around export rules. Reading settings skips
 * an undecodable rule with a log entry, and updateOrInsertExportRule either replaces or appends.
 * Deletion requests and visibility settings must round-trip, isComplete needs every part of a
 * rule, and defaultDateInterval spans two calendar years in Berlin time. The rule helper builds
 * one complete rule for the calendar acc/cal during 2026.
 */
#include "devicecalendars/CalSyncSettings.h"

#include "core/CustodyPersonFixture.h"
#include "platform/foundation/DateTestSupport.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using foundation::DateInterval;
using foundation::PlistValue;
using foundation::testing::utc;
using personfixture::stored;

namespace {

CalSyncExportRule rule(const QString& identifier) {
    CalSyncExportRule result;
    result.identifier = identifier;
    result.dateInterval = DateInterval(utc(2026, 1, 1), utc(2027, 1, 1));
    result.calendarIdentifier = "acc/cal";
    result.caregiver = "DAD";
    result.beneficiaries = QStringList{"ANN"};
    result.custodyEventTypes = std::vector<CustodyEventType>{CustodyEventType::care};
    result.titleComponents =
        std::vector<CalSyncExportRule::TitleComponent>{CalSyncExportRule::TitleComponent::title};
    return result;
}

TEST(CalSyncSettingsTest, ARuleThatCannotBeReadIsSkippedAndTheOthersSurvive) {
    CalSyncSettings settings;
    settings.exportRules = std::vector<CalSyncExportRule>{rule("R1"), rule("R2"), rule("R3")};
    PlistValue tree = *settings.toPropertyList();
    // The second rule gets a component code that no component has, so it alone fails to decode.
    PlistValue& damaged = (*tree.dictionary())["exportRules"].array()->at(1);
    (*damaged.dictionary())["titleComponents"] = PlistValue(QStringList{"NEW"});

    LogCapture log;
    const auto read = CalSyncSettings::fromPropertyList(tree);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->exportRules);
    // Only the damaged rule is lost, and the remaining two keep their order.
    ASSERT_EQ(read->exportRules->size(), 2u);
    EXPECT_EQ(read->exportRules->at(0).identifier, "R1");
    EXPECT_EQ(read->exportRules->at(1).identifier, "R3");
    EXPECT_TRUE(log.contains("CalSyncSettings.init(from:) [#"));
    EXPECT_TRUE(log.contains("Unable to decode an export rule; skipping it"));

    // Default settings survive a round trip, and a bare string in place of a dictionary is
    // refused.
    EXPECT_EQ(CalSyncSettings::fromPropertyList(*CalSyncSettings{}.toPropertyList()),
              CalSyncSettings{});
    EXPECT_FALSE(CalSyncSettings::fromPropertyList(PlistValue(QString("x"))));
}

TEST(CalSyncSettingsTest, UpdateOrInsertReplacesTheFirstRuleWithTheIdentifier) {
    CalSyncExportRule changed = rule("R1");
    changed.includeLocation = true;
    std::vector<CalSyncExportRule> rules{rule("R1"), rule("R2"), rule("R1")};
    // Only the first rule with identifier R1 is replaced. The later R1 and the order stay, and an
    // unknown identifier is appended at the end.
    CalSyncSettings::updateOrInsertExportRule(rules, changed);
    EXPECT_EQ(rules, (std::vector<CalSyncExportRule>{changed, rule("R2"), rule("R1")}));
    CalSyncSettings::updateOrInsertExportRule(rules, rule("R9"));
    EXPECT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules.back(), rule("R9"));
}

TEST(CalSyncSettingsTest, DeletionRequestsAndVisibilityKeepTheirStoredForm) {
    const CalSyncDeletionRequest request{rule("R1")};
    EXPECT_EQ(CalSyncDeletionRequest::fromPropertyList(*request.toPropertyList()), request);
    for (const std::optional<bool> shown : {std::optional<bool>(), std::optional<bool>(true)}) {
        const CalSyncVisibilitySettings settings{shown};
        const PlistValue tree = *settings.toPropertyList();
        // An absent value is left out of the tree, so the tree holds no entry then and one entry
        // when the value is set.
        EXPECT_EQ(tree.dictionary()->size(), shown ? 1u : 0u);
        EXPECT_EQ(CalSyncVisibilitySettings::fromPropertyList(tree), settings);
    }
}

TEST(CalSyncExportRuleCompletenessTest, EveryPartIsNeeded) {
    auto calendar = std::make_shared<devicecalendar::Calendar>();
    calendar->calendarIdentifier = "acc/cal";
    const std::vector<std::shared_ptr<const devicecalendar::Calendar>> calendars{calendar};
    const std::vector<CustodyPerson> persons{
        stored("DAD", "Dad", "", {"DAD", "DAD-SHARED"}, RecordAccessLevel::owned,
               CustodyPersonType::caregiver),
        stored("ANN", "Ann", "", {"ANN"})};
    using Change = std::function<void(CalSyncExportRule&)>;
    // Each row breaks one requirement: a known calendar, a known caregiver, children, event types,
    // at least one status not excluded, or title components.
    const std::pair<const char*, Change> rows[] = {
        {"other calendar", [](CalSyncExportRule& r) { r.calendarIdentifier = "acc/other"; }},
        {"no calendar", [](CalSyncExportRule& r) { r.calendarIdentifier.reset(); }},
        {"unknown caregiver", [](CalSyncExportRule& r) { r.caregiver = "MUM"; }},
        {"no children", [](CalSyncExportRule& r) { r.beneficiaries = QStringList{}; }},
        {"no types", [](CalSyncExportRule& r) { r.custodyEventTypes->clear(); }},
        {"all excluded",
         [](CalSyncExportRule& r) {
             r.excludePlanned = r.excludeConcluded = r.excludeCanceled = true;
         }},
        {"no components", [](CalSyncExportRule& r) { r.titleComponents.reset(); }},
    };
    CalSyncExportRule complete = rule("R1");
    // DAD-SHARED is one of Dad's identifiers, so a caregiver is matched by any identifier the
    // person carries.
    complete.caregiver = "DAD-SHARED";
    // Planned and canceled events are excluded, but concluded ones remain, and that is enough.
    complete.excludePlanned = complete.excludeCanceled = true;
    EXPECT_TRUE(complete.isComplete(calendars, persons));
    for (const auto& [name, change] : rows) {
        CalSyncExportRule incomplete = complete;
        change(incomplete);
        EXPECT_FALSE(incomplete.isComplete(calendars, persons)) << name;
    }
}

TEST(CalSyncExportRuleCompletenessTest, DefaultIntervalCoversThisAndNextYear) {
    foundation::ScopedEnvironment environment;
    // 31 December 2025 23:30 in Berlin.
    EXPECT_EQ(CalSyncExportRule::defaultDateInterval(utc(2025, 12, 31, 22, 30)),
              DateInterval(utc(2024, 12, 31, 23), utc(2026, 12, 31, 23)));
}

}  // namespace
