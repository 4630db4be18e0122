#pragma once

// The cloud account the user set up: server, port, database and user name in
// the settings, the password in the desktop keyring under the account's
// name. Nothing of the password reaches the settings file or a log line.

#include "core/SettingsStore.h"
#include "platform/cloud/CloudAccount.h"

#include <QString>

#include <optional>

// Where passwords are kept. The application's is the desktop keyring;
// tests use one of their own.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> readPassword(const QString& account) = 0;
    virtual bool writePassword(const QString& account, const QString& password) = 0;
    virtual bool removePassword(const QString& account) = 0;
};

// The desktop keyring: the freedesktop Secret Service wherever one answers
// on the session bus (whatever the desktop), else what QtKeychain finds
// (KWallet). Each call waits for the keyring's answer, so call it where
// waiting is fine.
class KeyringSecretStore : public SecretStore {
public:
    std::optional<QString> readPassword(const QString& account) override;
    bool writePassword(const QString& account, const QString& password) override;
    bool removePassword(const QString& account) override;
};

class CloudAccountSettings {
public:
    // The keyring entry of an account: user, server, port and database.
    static QString keyringAccountName(const cloud::CloudAccount& account);

    // Where the service's assets are copied to: "CloudAssets" in the
    // application's cache folder.
    static QString defaultAssetFolder();

    // The account without its password (assets in the default folder);
    // absent until one was saved.
    static std::optional<cloud::CloudAccount> load(const SettingsStore& settings);
    // The saved account with its password from the keyring (empty when the
    // keyring has none).
    static std::optional<cloud::CloudAccount> loadWithPassword(const SettingsStore& settings,
                                                               SecretStore& secrets);
    // Saves the account and puts its password into the keyring; false when
    // the keyring refused it (the settings are then left as they were).
    static bool save(const cloud::CloudAccount& account, const SettingsStore& settings,
                     SecretStore& secrets);
};
