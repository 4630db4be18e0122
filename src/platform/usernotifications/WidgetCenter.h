#pragma once

// The widgets' reload request: the signal `ReloadTimelines` (one text, the
// widget kind, such as "tovquel.calendar-widget") of the interface
// "com.tovquel.corvinta2.WidgetCenter" at "/com/tovquel/corvinta2/WidgetCenter"
// on the session bus. The widget host listens for it and reads the kind's
// payload again.

#include <QString>

namespace usernotifications {

class WidgetCenter {
public:
    static QString interfaceName() { return QStringLiteral("com.tovquel.corvinta2.WidgetCenter"); }
    static QString objectPath() { return QStringLiteral("/com/tovquel/corvinta2/WidgetCenter"); }
    static QString signalName() { return QStringLiteral("ReloadTimelines"); }

    // Answers whether the signal was sent.
    static bool reloadTimelines(const QString& kind);
};

}  // namespace usernotifications
