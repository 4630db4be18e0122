/*
 * Stores the launcher badge choice as a property list under the key and change notification taken
 * from settingskeys::notificationSettings.
 */
#include "services/NotificationSettings.h"

#include "core/SettingsKeys.h"

#include "platform/foundation/PropertyListCoding.h"

QString NotificationSettings::userDefaultsKey() { return settingskeys::notificationSettings.key; }

QString NotificationSettings::changeNotificationName() {
    return settingskeys::notificationSettings.changeNotification;
}

std::optional<foundation::PlistValue> NotificationSettings::toPropertyList() const {
    foundation::PlistKeyedEncoder fields;
    // An unset badge type writes no field; reading likewise leaves it none when absent, and the
    // decoder's finish decides whether the settings are returned.
    fields.encodeIfPresent("appBadgeType", appBadgeType);
    return fields.value();
}

std::optional<NotificationSettings> NotificationSettings::fromPropertyList(
    const foundation::PlistValue& value) {
    foundation::PlistKeyedDecoder fields(value);
    NotificationSettings settings;
    settings.appBadgeType = fields.decodeIfPresent<AppBadgeType>("appBadgeType");
    return fields.finish(settings);
}
