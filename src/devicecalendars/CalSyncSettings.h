#pragma once

// The settings of the calendar export: the export rules, whether exported
// events show in the application's own calendar, and the deletion requests
// of removed or re-targeted rules.
//
// Stored forms:
//   CalSyncSettings              "tovquel.calSyncSettings", key "exportRules"
//                                (a list of rules) only when present. A rule
//                                that cannot be decoded is left out with a
//                                logged line; the others are read.
//   CalSyncVisibilitySettings    "tovquel.calSyncVisibilitySettings", key
//                                "showExportedEvents" only when present.
//   CalSyncDeletionRequest       a dictionary with the key "exportRule".

#include "core/PersistentUserSettings.h"
#include "devicecalendars/CalSyncExportRule.h"

#include "platform/foundation/PlistValue.h"

#include <QString>

#include <optional>
#include <vector>

struct CalSyncSettings {
    // Absent and empty both mean no rules.
    std::optional<std::vector<CalSyncExportRule>> exportRules;

    bool operator==(const CalSyncSettings&) const = default;

    static QString userDefaultsKey();
    // "tovquel.calSyncSettingsDidChangeNotification": posted by whoever
    // changes the rules.
    static QString changeNotificationName();

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CalSyncSettings> fromPropertyList(const foundation::PlistValue& value);

    // Replaces the first rule with the rule's identifier, else appends it.
    static void updateOrInsertExportRule(std::vector<CalSyncExportRule>& rules,
                                         const CalSyncExportRule& rule);
};

struct CalSyncVisibilitySettings {
    // Absent counts as false: exported events are hidden.
    std::optional<bool> showExportedEvents;

    bool operator==(const CalSyncVisibilitySettings&) const = default;

    static QString userDefaultsKey();
    static QString changeNotificationName();

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CalSyncVisibilitySettings> fromPropertyList(
        const foundation::PlistValue& value);
};

// The rule, as it was, whose exported events are to be removed.
struct CalSyncDeletionRequest {
    CalSyncExportRule exportRule;

    bool operator==(const CalSyncDeletionRequest&) const = default;

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CalSyncDeletionRequest> fromPropertyList(
        const foundation::PlistValue& value);
};
