#pragma once

#include "app/preferences/PreferencesServices.h"

#include <QWidget>

class CalendarsPrefsViewController : public QWidget {
    Q_OBJECT
public:
    explicit CalendarsPrefsViewController(PreferencesServices services, QWidget* parent = nullptr)
        : QWidget(parent), m_services(std::move(services)) {}
    QSize sizeHint() const override { return {600, 320}; }

private:
    PreferencesServices m_services;
};
