#pragma once

// The launch checks that run before any data is opened: one instance per
// user, and no build older than the one that last used the journal.
//
// Stored form: "tovquel.appLaunchSettings", key "minimumAppVersion" only when
// present. A record that cannot be read counts as absent (minimum "0.1").

#include "core/PersistentUserSettings.h"
#include "core/SettingsStore.h"

#include <QString>

#include <optional>
#include <vector>

enum class AppLaunchResult {
    terminateDueToLowerAppVersion,
    terminateDueToAnotherInstanceIsAlreadyRunning,
};

struct AppLaunchSettings {
    std::optional<QString> minimumAppVersion;

    bool operator==(const AppLaunchSettings&) const = default;

    static QString userDefaultsKey();

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<AppLaunchSettings> fromPropertyList(const foundation::PlistValue& value);

    // Written after every start that passed both checks.
    static constexpr const char* minimumAppVersionToRecord = "2.7.5.1";
    // Assumed when nothing is recorded.
    static constexpr const char* defaultMinimumAppVersion = "0.1";
};

// Runs both checks. `anotherInstanceIsRunning` is the instance guard's
// answer. An empty result lets the start go on; only then is the minimum
// version recorded. The single-instance result comes first.
std::vector<AppLaunchResult> checkAppLaunch(bool anotherInstanceIsRunning,
                                            const QString& runningVersion,
                                            const SettingsStore& store = SettingsStore::standard());

// The downgrade alert's informative text, or absent (with its printed line)
// when no minimum is recorded.
std::optional<QString> lowerAppVersionExplanation(
    const QString& runningVersion, const SettingsStore& store = SettingsStore::standard());
