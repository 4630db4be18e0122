#pragma once

// The folders that the application shares with its helper programs (the
// desktop widgets, the news feed cache), one per group identifier such as
// "group.tovquel.widgetkit": $XDG_DATA_HOME/tovquel/<identifier>, beside the
// application's own data folder. A folder is created on first use.

#include <QString>
#include <QUrl>

#include <optional>

class AppGroupContainer {
public:
    // The group's folder; none when there is no data folder, the identifier
    // is no single file name, or the folder cannot be made.
    static std::optional<QUrl> containerURL(const QString& groupIdentifier);
};
