#include "app/shell/AppLaunchSettings.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "core/StringHelpers.h"

using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

QString AppLaunchSettings::userDefaultsKey() { return settingskeys::appLaunchSettings.key; }

std::optional<PlistValue> AppLaunchSettings::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("minimumAppVersion", minimumAppVersion);
    return fields.value();
}

std::optional<AppLaunchSettings> AppLaunchSettings::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    AppLaunchSettings settings;
    settings.minimumAppVersion = fields.decodeIfPresent<QString>("minimumAppVersion");
    if (!fields.ok()) {
        return std::nullopt;
    }
    return settings;
}

std::vector<AppLaunchResult> checkAppLaunch(bool anotherInstanceIsRunning,
                                            const QString& runningVersion,
                                            const SettingsStore& store) {
    const QString minimum = loadUserSettings<AppLaunchSettings>(store).minimumAppVersion.value_or(
        QString::fromLatin1(AppLaunchSettings::defaultMinimumAppVersion));
    std::vector<AppLaunchResult> results;
    if (anotherInstanceIsRunning) {
        results.push_back(AppLaunchResult::terminateDueToAnotherInstanceIsAlreadyRunning);
    }
    if (strings::isLowerVersion(runningVersion, minimum)) {
        results.push_back(AppLaunchResult::terminateDueToLowerAppVersion);
    } else if (results.empty()) {
        AppLaunchSettings record;
        record.minimumAppVersion =
            QString::fromLatin1(AppLaunchSettings::minimumAppVersionToRecord);
        saveUserSettings(record, store);
    }
    return results;
}

std::optional<QString> lowerAppVersionExplanation(const QString& runningVersion,
                                                  const SettingsStore& store) {
    const std::optional<QString> minimum =
        loadUserSettings<AppLaunchSettings>(store).minimumAppVersion;
    if (!minimum) {
        printLine(QStringLiteral("Error: No minimumAppVersion in AppLaunchSettings user defaults"));
        return std::nullopt;
    }
    QString text = localized(QStringLiteral(
        "DOWNGRADING NOT POSSIBLE [CURRENT_VERSION] [MINIMUM_VERSION] / EXPLANATION"));
    text.replace(QStringLiteral("[CURRENT_VERSION]"), runningVersion);
    text.replace(QStringLiteral("[MINIMUM_VERSION]"), *minimum);
    return text;
}
