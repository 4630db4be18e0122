#pragma once

// The application's badge on docks and task managers: the launcher-entry
// signal `com.canonical.Unity.LauncherEntry` `Update` with the application's
// desktop file ("application://corvinta2.desktop") and the properties
// "count" (64-bit) and "count-visible". An empty label hides the count.

#include <QString>

namespace usernotifications {

class DockTile {
public:
    static QString applicationURI() { return QStringLiteral("application://corvinta2.desktop"); }
    static QString objectPath() { return QStringLiteral("/com/tovquel/corvinta2/LauncherEntry"); }

    // Sends the label: a decimal count shows it, anything else hides it.
    // Answers whether the signal was sent.
    static bool setBadgeLabel(const QString& label);
};

}  // namespace usernotifications
