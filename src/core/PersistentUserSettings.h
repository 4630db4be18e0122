#pragma once

// A settings record kept whole under one fixed key of the user defaults.
//
// A conforming record is a codable value type (toPropertyList /
// fromPropertyList, each stored field under its own name) whose default
// constructor gives its defaults, and which names its key:
//
//     static QString userDefaultsKey();
//
// and, when it has one, its change notification:
//
//     static QString changeNotificationName();
//
// loadUserSettings<T>() reads the record or, when there is none or it cannot
// be read, its defaults; saveUserSettings() writes it and then posts its
// change notification on the default centre, with no sender.

#include "core/SettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListCoding.h"

#include <concepts>

template <class T>
concept PersistentUserSettings =
    foundation::PropertyListCodable<T> && std::default_initializable<T> && requires {
        { T::userDefaultsKey() } -> std::convertible_to<QString>;
    };

template <class T>
concept HasSettingsChangeNotification = requires {
    { T::changeNotificationName() } -> std::convertible_to<QString>;
};

template <PersistentUserSettings T>
T loadUserSettings(const SettingsStore& store = SettingsStore::standard()) {
    return store.codableValue<T>(T::userDefaultsKey()).value_or(T{});
}

template <PersistentUserSettings T>
void saveUserSettings(const T& settings, const SettingsStore& store = SettingsStore::standard(),
                      foundation::NotificationCenter& center =
                          foundation::NotificationCenter::defaultCenter()) {
    store.setCodableValue(settings, T::userDefaultsKey());
    if constexpr (HasSettingsChangeNotification<T>) {
        const QString name = T::changeNotificationName();
        if (!name.isEmpty()) {
            center.post(name);
        }
    }
}
