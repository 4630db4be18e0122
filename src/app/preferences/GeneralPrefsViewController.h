#pragma once

// The general pane: one checkbox deciding whether the application's icon
// carries a badge counting pending events ("tovquel.notificationSettings").
// The stored record is the only truth; the box is set from it when the pane
// is made.

#include "app/preferences/PreferencesServices.h"

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

class GeneralPrefsViewController : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPrefsViewController(PreferencesServices services, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {480, 120}; }

    QCheckBox* appIconBadgeCheckbox() const { return m_appIconBadgeCheckbox; }
    void updateAppIconBadgeCheckbox();
    void handleAppIconBadgeCheckbox(QObject* sender);

private:
    PreferencesServices m_services;
    QPointer<QCheckBox> m_appIconBadgeCheckbox;
};
