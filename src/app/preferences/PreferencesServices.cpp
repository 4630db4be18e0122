#include "app/preferences/PreferencesServices.h"

#include "app/account/CloudAccountDialog.h"
#include "app/account/SharePresenter.h"
#include "app/account/SyncWiring.h"
#include "app/preferences/DatabasePrefsViewController.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/cloud/PostgresCloud.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>

PreferencesServices PreferencesServices::completed() const {
    PreferencesServices services = *this;
    if (!services.beep) {
        services.beep = [] { QApplication::beep(); };
    }
    if (!services.requestNotificationAuthorization) {
        // The desktop's notification service asks no permission: granted.
        services.requestNotificationAuthorization = [] {};
    }
    if (!services.calendars) {
        services.calendars = [] { return DeviceEventStore::shared().calendars(); };
    }
    if (!services.calendarAccessGranted) {
        services.calendarAccessGranted = [] {
            return devicecalendar::EventStore::authorizationStatus() ==
                   devicecalendar::AuthorizationStatus::fullAccess;
        };
    }
    if (!services.requestCalendarAccess) {
        services.requestCalendarAccess = [] { DeviceEventStore::shared().requestAccess(); };
    }
    if (!services.fullUserName) {
        services.fullUserName = [] { return ::fullUserName(); };
    }
    if (!services.openURL) {
        services.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    return services;
}

PreferencesServices standardPreferencesServices(KeyringSecretStore& keyring) {
    PreferencesServices services;
    services.presentAccountDialog = [&keyring](QWidget* parent) {
        // Window-modal on the preferences window; saving reconnects the store.
        auto* dialog = new CloudAccountDialog(
            SettingsStore::standard(), keyring,
            [](const cloud::CloudAccount& account) {
                return std::make_unique<cloud::PostgresCloudContainer>(account);
            },
            parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog] {
            SyncWiring::accountDidChange(CloudKitStore::shared(), dialog->savedAccount());
        });
        dialog->open();
    };
    services.presentSharing = [](QWidget* parent, QWidget* anchor) {
        return SharePresenter::presentPrivateMasterSharingService(parent, anchor);
    };
    return services.completed();
}
