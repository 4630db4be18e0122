#include "platform/authentication/OwnerAuthenticator.h"

#include "platform/authentication/PolkitTypes.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>

namespace authentication {

namespace {

// Lets the desktop's authentication agent ask the user.
constexpr uint allowUserInteraction = 1;

OwnerAuthenticationResult resultOfError(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return OwnerAuthenticationResult::failure;
        case QDBusError::ServiceUnknown:
        case QDBusError::Disconnected:
            return OwnerAuthenticationResult::unavailable;
        default:
            break;
    }
    if (error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return OwnerAuthenticationResult::unavailable;
    }
    // polkit answers an action it does not know (our policy file is not
    // installed) with its own error.
    if (error.name().startsWith(QStringLiteral("org.freedesktop.PolicyKit1.Error")) &&
        error.message().contains(QStringLiteral("not registered"))) {
        return OwnerAuthenticationResult::unavailable;
    }
    return OwnerAuthenticationResult::failure;
}

std::shared_ptr<OwnerAuthenticator>& sharedSlot() {
    static std::shared_ptr<OwnerAuthenticator> slot;
    return slot;
}

}  // namespace

PolkitOwnerAuthenticator::PolkitOwnerAuthenticator(std::optional<QDBusConnection> bus,
                                                   int timeoutMilliseconds)
    : m_bus(bus ? *bus : QDBusConnection::systemBus()),
      m_timeout(timeoutMilliseconds),
      m_context(std::make_unique<QObject>()) {
    registerPolkitTypes();
}

PolkitOwnerAuthenticator::~PolkitOwnerAuthenticator() = default;

void PolkitOwnerAuthenticator::authenticateOwner(
    const QString& reason, std::function<void(OwnerAuthenticationResult)> completion) {
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(
            m_context.get(), [completion] { completion(OwnerAuthenticationResult::unavailable); },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("CheckAuthorization"));
    const PolkitSubject subject{QStringLiteral("system-bus-name"),
                                {{QStringLiteral("name"), m_bus.baseService()}}};
    QMap<QString, QString> details;
    // The agent shows it as the reason of its question.
    details.insert(QStringLiteral("polkit.message"), reason);
    call << QVariant::fromValue(subject) << actionId() << QVariant::fromValue(details)
         << allowUserInteraction << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeout), m_context.get());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_context.get(),
        [watcher, completion](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (reply.type() == QDBusMessage::ErrorMessage) {
                completion(resultOfError(watcher->error()));
                return;
            }
            const QList<QVariant> arguments = reply.arguments();
            PolkitAuthorizationResult answer;
            if (arguments.isEmpty() || !arguments.front().canConvert<QDBusArgument>()) {
                completion(OwnerAuthenticationResult::failure);
                return;
            }
            arguments.front().value<QDBusArgument>() >> answer;
            if (answer.isAuthorized) {
                completion(OwnerAuthenticationResult::success);
            } else if (answer.isChallenge) {
                // Not authorised but only a challenge away: no agent could ask.
                completion(OwnerAuthenticationResult::unavailable);
            } else {
                completion(OwnerAuthenticationResult::failure);
            }
        });
}

OwnerAuthenticator& sharedOwnerAuthenticator() {
    std::shared_ptr<OwnerAuthenticator>& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<PolkitOwnerAuthenticator>();
    }
    return *slot;
}

void setSharedOwnerAuthenticatorForTesting(std::shared_ptr<OwnerAuthenticator> authenticator) {
    sharedSlot() = std::move(authenticator);
}

}  // namespace authentication
