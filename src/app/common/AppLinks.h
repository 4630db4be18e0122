#pragma once

// The application's links and support address. Each is a setting (entries of
// the dictionary "tovquel.appLinks"); a missing or empty entry takes its
// default from the one table in AppLinks.cpp. The user guide shipped with
// the program is the support page; its sections are anchored by the help
// topics' web-page identifiers, and its "download" section stands for the
// download page and the desktop store page.

#include "core/SettingsStore.h"

#include <QString>
#include <QUrl>

enum class AppLink { downloadPage, supportPage, phoneAppStore, desktopAppStore };

// The link's address: the setting, else its default.
QUrl appLinkURL(AppLink link, const SettingsStore& store = SettingsStore::standard());
// The support mail recipient.
QString supportEmailAddress(const SettingsStore& store = SettingsStore::standard());

// The support page with "#" and a help topic's web-page identifier.
QUrl supportPageURL(const QString& webpageId,
                    const SettingsStore& store = SettingsStore::standard());

// The user guide installed with the program (found in the XDG data folders,
// else beside the build's resources).
QUrl userGuideURL();
