#pragma once

// The session bus that the desktop services (notifications, the launcher
// badge, the widgets' reload signal) are reached on. Tests point it at a
// private bus of their own.

#include <QDBusConnection>

#include <optional>

namespace usernotifications {

QDBusConnection sessionBus();
// None restores the user's session bus.
void setSessionBusForTesting(const std::optional<QDBusConnection>& bus);

}  // namespace usernotifications
