/*
 * Keeps the cloud account's connection fields in the settings dictionary and its password in a
 * keyring entry named after its user, host, port and database. KeyringSecretStore tries the Secret
 * Service first, and runs a QtKeychain job in a nested event loop only when none answers. load
 * rebuilds the account from the settings alone, loadWithPassword adds the keyring password, and
 * save writes the password before any setting.
 */
#include "sync/CloudAccountSettings.h"

#include "core/SettingsKeys.h"
#include "sync/SecretServiceKeyring.h"

#include "platform/foundation/Log.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Every entry of this store, in either keyring, lives under this service name.
const QString keyringService = QStringLiteral("tovquel.corvinta2.cloud");

// Runs a keyring job to its end; true without an error.
bool finish(QKeychain::Job& job) {
    // The caller is blocked while other events keep being processed, so queued work may run before
    // this returns.
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself once finished.
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

}  // namespace

std::optional<QString> KeyringSecretStore::readPassword(const QString& account) {
    // A Secret Service that answers decides the result alone, with no fallback to QtKeychain even
    // when it finds nothing.
    if (SecretServiceKeyring secrets(keyringService); secrets.isAvailable()) {
        return secrets.readPassword(account);
    }
    QKeychain::ReadPasswordJob job(keyringService);
    job.setKey(account);
    // Any job error, a missing entry included, reads as no password.
    if (!finish(job)) {
        return std::nullopt;
    }
    return job.textData();
}

bool KeyringSecretStore::writePassword(const QString& account, const QString& password) {
    if (SecretServiceKeyring secrets(keyringService); secrets.isAvailable()) {
        return secrets.writePassword(account, password);
    }
    QKeychain::WritePasswordJob job(keyringService);
    job.setKey(account);
    job.setTextData(password);
    if (!finish(job)) {
        // Only the keyring's error text is logged, never the password.
        LOG_ERROR(u"No Secret Service on the session bus, and the other keyring answered: "_s +
                      job.errorString(),
                  QStringLiteral("writePassword(_:for:)"));
        return false;
    }
    return true;
}

bool KeyringSecretStore::removePassword(const QString& account) {
    if (SecretServiceKeyring secrets(keyringService); secrets.isAvailable()) {
        return secrets.removePassword(account);
    }
    QKeychain::DeletePasswordJob job(keyringService);
    job.setKey(account);
    return finish(job);
}

// Example: user "u", host "h", port 5432 and database "d" give "u@h:5432/d"; changing any of the
// four fields names another entry, so the old password is no longer found.
QString CloudAccountSettings::keyringAccountName(const cloud::CloudAccount& account) {
    return QStringLiteral("%1@%2:%3/%4")
        .arg(account.userName, account.host)
        .arg(account.port)
        .arg(account.database);
}

QString CloudAccountSettings::defaultAssetFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/CloudAssets");
}

std::optional<cloud::CloudAccount> CloudAccountSettings::load(const SettingsStore& settings) {
    const QString dictionary = settingskeys::cloudAccountSettings;
    const auto server =
        settings.stringInDictionary(settingskeys::cloudAccountServerEntry, dictionary);
    const auto user =
        settings.stringInDictionary(settingskeys::cloudAccountUserNameEntry, dictionary);
    // Without a non-empty server and user name, no account counts as saved.
    if (!server || !user || server->isEmpty() || user->isEmpty()) {
        return std::nullopt;
    }
    cloud::CloudAccount account;
    account.host = *server;
    account.userName = *user;
    account.database =
        settings.stringInDictionary(settingskeys::cloudAccountDatabaseEntry, dictionary)
            .value_or(QString());
    bool isNumber = false;
    const int port = settings.stringInDictionary(settingskeys::cloudAccountPortEntry, dictionary)
                         .value_or(QString())
                         .toInt(&isNumber);
    // A missing, non-numeric or out-of-range port falls back to 5432: "abc", "0" and "70000" all
    // give 5432, while "5433" stays.
    account.port = isNumber && port > 0 && port < 65536 ? port : 5432;
    account.assetFolder = defaultAssetFolder();
    return account;
}

std::optional<cloud::CloudAccount> CloudAccountSettings::loadWithPassword(
    const SettingsStore& settings, SecretStore& secrets) {
    std::optional<cloud::CloudAccount> account = load(settings);
    if (account) {
        account->password = secrets.readPassword(keyringAccountName(*account)).value_or(QString());
    }
    return account;
}

bool CloudAccountSettings::save(const cloud::CloudAccount& account, const SettingsStore& settings,
                                SecretStore& secrets) {
    // The password goes first, so a refused one leaves the settings untouched.
    if (!secrets.writePassword(keyringAccountName(account), account.password)) {
        return false;
    }
    const QString dictionary = settingskeys::cloudAccountSettings;
    settings.setStringInDictionary(account.host, settingskeys::cloudAccountServerEntry, dictionary);
    settings.setStringInDictionary(QString::number(account.port),
                                   settingskeys::cloudAccountPortEntry, dictionary);
    settings.setStringInDictionary(account.database, settingskeys::cloudAccountDatabaseEntry,
                                   dictionary);
    settings.setStringInDictionary(account.userName, settingskeys::cloudAccountUserNameEntry,
                                   dictionary);
    return true;
}
