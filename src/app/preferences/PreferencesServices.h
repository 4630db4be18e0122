#pragma once

// What the preference panes reach outside their window: the sync-account
// and sharing dialogs, the desktop's link handler, the beep, the owner's
// authentication, the notification permission and the device calendars.
// The application hands in the real ones (standardPreferencesServices);
// tests record.

#include "platform/authentication/OwnerAuthenticator.h"
#include "platform/devicecalendar/Calendar.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class KeyringSecretStore;

using DeviceCalendarPointer = std::shared_ptr<const devicecalendar::Calendar>;

struct PreferencesServices {
    // "SIGN IN...": the sync-account dialog, window-modal on the parent.
    std::function<void(QWidget* parent)> presentAccountDialog;
    // The journal's sharing dialog below the anchor; false when nothing shows.
    std::function<bool(QWidget* parent, QWidget* anchor)> presentSharing;
    // The application's own links (the store page).
    std::function<bool(const QUrl& url)> openURL;
    std::function<void()> beep;
    // Null: the application's polkit authenticator.
    std::shared_ptr<authentication::OwnerAuthenticator> authenticator;
    // Asks for permission to show notifications (badge, sound, alert); the
    // desktop's notification service asks nothing, so this grants at once.
    std::function<void()> requestNotificationAuthorization;

    // The device calendars (sorted by title; none without access), whether
    // access is granted, and the access request. Null: the device event store.
    std::function<std::vector<DeviceCalendarPointer>()> calendars;
    std::function<bool()> calendarAccessGranted;
    std::function<void()> requestCalendarAccess;

    // The account's full name (the GECOS field up to its first comma).
    std::function<QString()> fullUserName;

    // Fills what is unset with the application's defaults that need no
    // account (beep, authenticator, notifications, calendars).
    PreferencesServices completed() const;
};

// The running application's services: the account dialog keeps its password
// in the keyring.
PreferencesServices standardPreferencesServices(KeyringSecretStore& keyring);
