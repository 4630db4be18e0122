/*
 * Checks that a cloud account's connection details round-trip through a settings plist while its
 * password goes only to a secret store. It also checks that a refused password write leaves no
 * account saved. Each test gets a fresh temporary folder, a plist-backed defaults object wrapped
 * by a settings store, and an in-memory secret store whose contents and refusal the tests control.
 */
#include "sync/CloudAccountSettings.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace {

// In-memory SecretStore keyed by account string; the map is public so a test can check exactly
// which keys were written.
class MemorySecrets : public SecretStore {
public:
    std::optional<QString> readPassword(const QString& account) override {
        const auto found = passwords.find(account);
        return found == passwords.end() ? std::nullopt : std::optional(found->second);
    }
    bool writePassword(const QString& account, const QString& password) override {
        // With refuse set, every write fails and leaves the map unchanged, standing in for a
        // keyring that rejects the password.
        if (refuse) return false;
        passwords[account] = password;
        return true;
    }
    // Returns true only when the account was present, so removing an unknown account reports
    // false.
    bool removePassword(const QString& account) override { return passwords.erase(account) > 0; }

    std::map<QString, QString> passwords;
    bool refuse = false;
};

class CloudAccountSettingsTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: the temporary folder must exist before path is
    // taken from it, and defaults before settings wraps it.
    QTemporaryDir folder;
    QString path = folder.filePath("settings.plist");
    foundation::UserDefaults defaults{path};
    SettingsStore settings{defaults};
    MemorySecrets secrets;

    static cloud::CloudAccount account() {
        cloud::CloudAccount made;
        made.host = QStringLiteral("sync.example.org");
        made.port = 6543;
        made.database = QStringLiteral("corvinta_cloud");
        made.userName = QStringLiteral("anna");
        made.password = QStringLiteral("s3cret-Pa55");
        return made;
    }
};

TEST_F(CloudAccountSettingsTest, KeepsThePasswordInTheKeyringOnly) {
    EXPECT_FALSE(CloudAccountSettings::load(settings));
    ASSERT_TRUE(CloudAccountSettings::save(account(), settings, secrets));

    const auto loaded = CloudAccountSettings::loadWithPassword(settings, secrets);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->host, "sync.example.org");
    EXPECT_EQ(loaded->port, 6543);
    EXPECT_EQ(loaded->database, "corvinta_cloud");
    EXPECT_EQ(loaded->userName, "anna");
    EXPECT_EQ(loaded->password, "s3cret-Pa55");
    // A plain load never fills in the password, even after a save; only loadWithPassword reads it
    // back from the secret store.
    EXPECT_TRUE(CloudAccountSettings::load(settings)->password.isEmpty());
    // Exactly one keyring entry exists, keyed as user@host:port/database from the saved account.
    EXPECT_EQ(secrets.passwords.count("anna@sync.example.org:6543/corvinta_cloud"), 1u);

    // The raw plist bytes hold the host but no part of the password.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("sync.example.org"));
    EXPECT_FALSE(stored.contains("s3cret"));
}

TEST_F(CloudAccountSettingsTest, AKeyringThatRefusesLeavesTheSettingsAlone) {
    // Save is all or nothing: when the password cannot be stored, load still finds no account
    // afterwards.
    secrets.refuse = true;
    EXPECT_FALSE(CloudAccountSettings::save(account(), settings, secrets));
    EXPECT_FALSE(CloudAccountSettings::load(settings));
}

}  // namespace
