#pragma once

// Passwords in the freedesktop Secret Service ("org.freedesktop.secrets" on
// the session bus: GNOME Keyring, KeePassXC, KWallet with its Secret Service
// turned on), spoken to directly over D-Bus: one item per account in the
// default collection, found by the attributes "service" and "account". A
// locked collection or item is unlocked through the service's own prompt.
// Every call waits for the service's answer, so call it where waiting is
// fine. Whatever owns that name on the bus is another program: a reply that
// does not have the types of its method, or holds more than a keyring's
// items or secret can, fails the call (logged by its types, never its
// content).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class SecretServiceKeyring {
public:
    // The service named is the keyring's "service" attribute of every item.
    // The bus is the desktop's session bus unless another is given.
    explicit SecretServiceKeyring(QString service,
                                  std::optional<QDBusConnection> bus = std::nullopt);

    // Whether a Secret Service answers on the bus (runs or can be started).
    bool isAvailable() const;

    std::optional<QString> readPassword(const QString& account);
    bool writePassword(const QString& account, const QString& password);
    // True when no item of the account is left.
    bool removePassword(const QString& account);

    // How long a prompt of the service (to unlock the keyring) may take.
    static constexpr int promptTimeoutMilliseconds = 120 * 1000;
    // The most items a search may find in each of its lists (one per account
    // is what this client keeps).
    static constexpr qsizetype maximumItems = 1000;
    // The longest secret read back, in bytes: far above any password.
    static constexpr qsizetype maximumSecretBytes = 1024 * 1024;

private:
    QDBusConnection bus() const;
    std::optional<QString> openSession();
    std::optional<QString> defaultCollection();
    // Unlocks the objects; false when the user dismissed the prompt.
    bool unlock(const QStringList& paths);
    bool completePrompt(const QString& prompt);
    // The account's items: unlocked, then locked.
    std::optional<std::pair<QStringList, QStringList>> searchItems(const QString& account);

    QString m_service;
    std::optional<QDBusConnection> m_bus;
};

// Waits for the Completed signal of one prompt. A signal without the types
// "bv" counts as dismissed.
class SecretServicePromptWaiter : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool dismissed = true;
    // The types of a signal that had others than "bv".
    std::optional<QString> malformed;

public slots:
    void completed(const QDBusMessage& signal);
};
