#include "platform/usernotifications/DockTile.h"

#include "platform/usernotifications/SessionBus.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace usernotifications {

bool DockTile::setBadgeLabel(const QString& label) {
    bool isNumber = false;
    const qlonglong count = label.toLongLong(&isNumber);
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(isNumber ? count : 0));
    properties.insert(QStringLiteral("count-visible"), isNumber && !label.isEmpty());
    signal << applicationURI() << properties;
    return sessionBus().send(signal);
}

}  // namespace usernotifications
