#pragma once

// What the launcher badge shows, kept under "tovquel.notificationSettings";
// the preferences write it and post
// "tovquel.notificationSettingsDidChangeNotification". No record, no field
// or an unknown code all mean the blank badge.

#include "core/PersistentUserSettings.h"
#include "core/StoredCode.h"

#include "platform/foundation/PlistValue.h"

#include <QString>

#include <optional>

struct NotificationSettings {
    enum class AppBadgeType { blank, pendingEvents };
    static constexpr AppBadgeType defaultAppBadgeType = AppBadgeType::blank;

    std::optional<AppBadgeType> appBadgeType;

    static QString userDefaultsKey();
    static QString changeNotificationName();

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<NotificationSettings> fromPropertyList(
        const foundation::PlistValue& value);
    bool operator==(const NotificationSettings&) const = default;
};

template <>
struct StoredCodes<NotificationSettings::AppBadgeType> {
    using T = NotificationSettings::AppBadgeType;
    static constexpr std::string_view typeName = "NotificationSettings.AppBadgeType";
    static constexpr CodeEntry<T> entries[] = {
        {T::blank, "", "blank"},
        {T::pendingEvents, "PEN", "pendingEvents"},
    };
};
