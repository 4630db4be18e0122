/*
 * Converts the calendar-export settings to and from property lists and keeps an export rule list
 * keyed by rule identifier. Each type takes its storage key and change notification name from the
 * shared settings key table. Writing stores only the optional fields that are present. Reading
 * rejects a value of the wrong shape, except that export rules that cannot be decoded are dropped
 * one at a time.
 */
#include "devicecalendars/CalSyncSettings.h"

#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"

#include "platform/foundation/PropertyListCoding.h"

#include <algorithm>

using foundation::PlistArray;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

QString CalSyncSettings::userDefaultsKey() { return settingskeys::calSyncSettings.key; }

QString CalSyncSettings::changeNotificationName() {
    return settingskeys::calSyncSettings.changeNotification;
}

std::optional<PlistValue> CalSyncSettings::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("exportRules", exportRules);
    return fields.value();
}

std::optional<CalSyncSettings> CalSyncSettings::fromPropertyList(const PlistValue& value) {
    // Anything other than a dictionary makes the whole value unreadable, unlike a missing key
    // below.
    if (!value.dictionary()) {
        return std::nullopt;
    }
    CalSyncSettings settings;
    const PlistValue* rules = value.value(QStringLiteral("exportRules"));
    if (!rules) {
        // A missing key leaves exportRules absent rather than an empty list.
        return settings;
    }
    if (!rules->array()) {
        return std::nullopt;
    }
    // One damaged rule (an unknown code written by a newer version, say)
    // must not take the others with it.
    settings.exportRules.emplace();
    for (const PlistValue& item : *rules->array()) {
        if (std::optional<CalSyncExportRule> rule = CalSyncExportRule::fromPropertyList(item)) {
            // Example: an array of three items whose second fails to decode gives two rules, in
            // their stored order, and one logged line; an empty array gives a present, empty list.
            settings.exportRules->push_back(std::move(*rule));
        } else {
            LOG_ERROR(QStringLiteral("Unable to decode an export rule; skipping it"),
                      QStringLiteral("CalSyncSettings.init(from:)"));
        }
    }
    return settings;
}

void CalSyncSettings::updateOrInsertExportRule(std::vector<CalSyncExportRule>& rules,
                                               const CalSyncExportRule& rule) {
    // Only the first rule with a matching identifier is replaced, so later duplicates already in
    // the list stay; e.g. for rules [a, b], a new b overwrites the second entry in place, while a
    // new c is appended as the third.
    const auto found = std::find_if(rules.begin(), rules.end(), [&rule](const auto& item) {
        return item.identifier == rule.identifier;
    });
    if (found != rules.end()) {
        *found = rule;
    } else {
        rules.push_back(rule);
    }
}

QString CalSyncVisibilitySettings::userDefaultsKey() {
    return settingskeys::calSyncVisibilitySettings.key;
}

QString CalSyncVisibilitySettings::changeNotificationName() {
    return settingskeys::calSyncVisibilitySettings.changeNotification;
}

std::optional<PlistValue> CalSyncVisibilitySettings::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("showExportedEvents", showExportedEvents);
    return fields.value();
}

std::optional<CalSyncVisibilitySettings> CalSyncVisibilitySettings::fromPropertyList(
    const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    CalSyncVisibilitySettings settings;
    settings.showExportedEvents = fields.decodeIfPresent<bool>("showExportedEvents");
    // Any decoding problem the decoder recorded makes the whole value unreadable, instead of
    // leaving fields at their defaults.
    if (!fields.ok()) {
        return std::nullopt;
    }
    return settings;
}

std::optional<PlistValue> CalSyncDeletionRequest::toPropertyList() const {
    PlistKeyedEncoder fields;
    // The rule is always written, unlike the optional fields of the other two types.
    fields.encode("exportRule", exportRule);
    return fields.value();
}

std::optional<CalSyncDeletionRequest> CalSyncDeletionRequest::fromPropertyList(
    const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    CalSyncDeletionRequest request;
    request.exportRule = fields.decode<CalSyncExportRule>("exportRule");
    if (!fields.ok()) {
        return std::nullopt;
    }
    return request;
}
