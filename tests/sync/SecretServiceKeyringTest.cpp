// The keyring through the freedesktop Secret Service, on a private bus with a
// service of the test's own and no desktop name set: passwords go there,
// whatever the desktop.

#include "sync/CloudAccountSettings.h"
#include "sync/SecretServiceKeyring.h"

#include "support/FakeSecretService.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SecretServiceKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION"}) {
            m_saved.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        ASSERT_TRUE(bus.isUp());
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (!value.isEmpty()) {
                qputenv(name, value);
            }
        }
    }

    PrivateSessionBus bus;

private:
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(SecretServiceKeyringTest, TheDesktopKeyringKeepsEachAccountsPasswordInTheSecretService) {
    FakeSecretService service(bus.serviceConnection());
    KeyringSecretStore keyring;
    EXPECT_FALSE(keyring.readPassword(u"anna@db:5432/j"_s));
    ASSERT_TRUE(keyring.writePassword(u"anna@db:5432/j"_s, u"first ü"_s));
    ASSERT_TRUE(keyring.writePassword(u"ben@db:5432/j"_s, u"other"_s));
    ASSERT_TRUE(keyring.writePassword(u"anna@db:5432/j"_s, u"second"_s));  // replaces
    ASSERT_EQ(service.items.size(), 2u);
    EXPECT_EQ(service.items.begin()->second.attributes.value(u"service"_s),
              u"tovquel.corvinta2.cloud"_s);
    EXPECT_EQ(keyring.readPassword(u"anna@db:5432/j"_s), u"second"_s);
    EXPECT_EQ(keyring.readPassword(u"ben@db:5432/j"_s), u"other"_s);

    EXPECT_TRUE(keyring.removePassword(u"anna@db:5432/j"_s));
    EXPECT_FALSE(keyring.readPassword(u"anna@db:5432/j"_s));
    EXPECT_EQ(service.items.size(), 1u);
    EXPECT_EQ(service.openSessions, 0);  // every session closed
}

TEST_F(SecretServiceKeyringTest, ALockedKeyringOpensThroughItsPromptOrRefuses) {
    FakeSecretService service(bus.serviceConnection());
    SecretServiceKeyring keyring(u"tovquel.corvinta2.cloud"_s);
    ASSERT_TRUE(keyring.isAvailable());

    service.locked = true;
    service.dismissPrompts = true;  // the user cancels the unlock prompt
    EXPECT_FALSE(keyring.writePassword(u"a"_s, u"pw"_s));
    EXPECT_TRUE(service.items.empty());
    EXPECT_EQ(service.prompts, 1);

    service.dismissPrompts = false;  // and then types the keyring's password
    EXPECT_TRUE(keyring.writePassword(u"a"_s, u"pw"_s));
    EXPECT_EQ(service.prompts, 2);
    service.locked = true;
    EXPECT_EQ(keyring.readPassword(u"a"_s), u"pw"_s);
    EXPECT_EQ(service.prompts, 3);
}

TEST_F(SecretServiceKeyringTest, WithoutABusThereIsNoSecretService) {
    SecretServiceKeyring keyring(u"tovquel.corvinta2.cloud"_s,
                                 QDBusConnection(u"corvinta-test-no-bus"_s));
    EXPECT_FALSE(keyring.isAvailable());
    EXPECT_FALSE(keyring.writePassword(u"a"_s, u"pw"_s));
    EXPECT_FALSE(keyring.readPassword(u"a"_s));
}

}  // namespace
