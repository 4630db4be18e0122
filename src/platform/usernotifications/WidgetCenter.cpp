#include "platform/usernotifications/WidgetCenter.h"

#include "platform/usernotifications/SessionBus.h"

#include <QDBusMessage>

namespace usernotifications {

bool WidgetCenter::reloadTimelines(const QString& kind) {
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), interfaceName(), signalName());
    signal << kind;
    return sessionBus().send(signal);
}

}  // namespace usernotifications
