#pragma once

// Asks the device's owner to authenticate before the user's own data is
// removed. The desktop's authentication agent asks for the password, so the
// application never sees it.
//
// The back end is polkit: CheckAuthorization on the system bus's
// "org.freedesktop.PolicyKit1" for our own action "tovquel.corvinta2.delete-
// database" (policy file resources/polkit/tovquel.corvinta2.policy, allow_active
// auth_self), with the flag that lets the agent ask. The answer is handed to
// the main thread.
//
//   canEvaluatePolicy() is false when nothing can ask: no polkit service on
//   the bus, our policy not installed, or no authentication agent; the
//   caller then decides without authentication.
//   evaluatePolicy() answers success only for a granted authorisation;
//   a refusal, a cancel, an error or no answer within the timeout (60 s)
//   answers failure.
//
// Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace authentication {

enum class OwnerAuthenticationResult {
    // The owner authenticated.
    success,
    // Refused, cancelled, failed or unanswered.
    failure,
    // Nothing can ask the owner here (no service, no policy, no agent).
    unavailable,
};

class OwnerAuthenticator {
public:
    virtual ~OwnerAuthenticator() = default;
    // Asks once; the completion runs later on the main thread, exactly once.
    virtual void authenticateOwner(const QString& reason,
                                   std::function<void(OwnerAuthenticationResult)> completion) = 0;
};

class PolkitOwnerAuthenticator : public OwnerAuthenticator {
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.PolicyKit1"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/PolicyKit1/Authority"); }
    static QString interfaceName() {
        return QStringLiteral("org.freedesktop.PolicyKit1.Authority");
    }
    // The action of our policy file.
    static QString actionId() { return QStringLiteral("tovquel.corvinta2.delete-database"); }
    static constexpr int defaultTimeoutMilliseconds = 60 * 1000;

    // On the given bus (the system bus by default).
    explicit PolkitOwnerAuthenticator(std::optional<QDBusConnection> bus = std::nullopt,
                                      int timeoutMilliseconds = defaultTimeoutMilliseconds);
    ~PolkitOwnerAuthenticator() override;

    void authenticateOwner(const QString& reason,
                           std::function<void(OwnerAuthenticationResult)> completion) override;

private:
    QDBusConnection m_bus;
    int m_timeout;
    std::unique_ptr<QObject> m_context;
};

// The application's authenticator, polkit on the system bus until a test
// sets another (null restores it).
OwnerAuthenticator& sharedOwnerAuthenticator();
void setSharedOwnerAuthenticatorForTesting(std::shared_ptr<OwnerAuthenticator> authenticator);

}  // namespace authentication
