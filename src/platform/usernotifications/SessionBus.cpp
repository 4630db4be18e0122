#include "platform/usernotifications/SessionBus.h"

#include <mutex>

namespace usernotifications {

namespace {

std::mutex g_mutex;
std::optional<QDBusConnection> g_override;

}  // namespace

QDBusConnection sessionBus() {
    std::lock_guard lock(g_mutex);
    return g_override ? *g_override : QDBusConnection::sessionBus();
}

void setSessionBusForTesting(const std::optional<QDBusConnection>& bus) {
    std::lock_guard lock(g_mutex);
    g_override = bus;
}

}  // namespace usernotifications
