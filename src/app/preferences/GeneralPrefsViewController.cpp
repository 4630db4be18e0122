#include "app/preferences/GeneralPrefsViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/SettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/NotificationSettings.h"

#include <QCheckBox>
#include <QVBoxLayout>

using AppBadgeType = NotificationSettings::AppBadgeType;

GeneralPrefsViewController::GeneralPrefsViewController(PreferencesServices services,
                                                       QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("GeneralPrefs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_appIconBadgeCheckbox = new QCheckBox(this);
    m_appIconBadgeCheckbox->setObjectName(QStringLiteral("appIconBadgeCheckbox"));
    m_appIconBadgeCheckbox->setText(localized(QStringLiteral("BADGE APP ICON / CHECKBOX")));
    m_appIconBadgeCheckbox->setAccessibleName(m_appIconBadgeCheckbox->text());
    connect(m_appIconBadgeCheckbox, &QCheckBox::clicked, this,
            [this] { handleAppIconBadgeCheckbox(m_appIconBadgeCheckbox); });
    layout->addWidget(m_appIconBadgeCheckbox);
    layout->addStretch();
    updateAppIconBadgeCheckbox();
}

void GeneralPrefsViewController::updateAppIconBadgeCheckbox() {
    if (!m_appIconBadgeCheckbox) {
        LOG_ERROR(QStringLiteral("No appIconBadgeCheckbox"),
                  QStringLiteral("updateAppIconBadgeCheckbox()"));
        return;
    }
    const std::optional<NotificationSettings> settings =
        SettingsStore::standard().codableValue<NotificationSettings>(
            NotificationSettings::userDefaultsKey());
    const bool wanted = settings && settings->appBadgeType == AppBadgeType::pendingEvents;
    if (m_appIconBadgeCheckbox->isChecked() != wanted) {
        m_appIconBadgeCheckbox->setChecked(wanted);
    }
}

void GeneralPrefsViewController::handleAppIconBadgeCheckbox(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"),
                  QStringLiteral("handleAppIconBadgeCheckbox(_:)"));
        return;
    }
    const AppBadgeType value =
        button->isChecked() ? AppBadgeType::pendingEvents : AppBadgeType::blank;
    if (value == AppBadgeType::pendingEvents && m_services.requestNotificationAuthorization) {
        m_services.requestNotificationAuthorization();
    }
    const SettingsStore store = SettingsStore::standard();
    const std::optional<NotificationSettings> stored =
        store.codableValue<NotificationSettings>(NotificationSettings::userDefaultsKey());
    if (stored && stored->appBadgeType == value) {
        return;
    }
    NotificationSettings settings;
    settings.appBadgeType = value;
    store.setCodableValue(settings, NotificationSettings::userDefaultsKey());
    foundation::NotificationCenter::defaultCenter().post(
        NotificationSettings::changeNotificationName());
}
