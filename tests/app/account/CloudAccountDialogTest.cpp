#include "app/account/CloudAccountDialog.h"

#include "MemorySecrets.h"

#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "platform/foundation/UserDefaults.h"
#include "support/cloud/MemoryCloud.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

namespace {

// Runs the event loop until the dialog shows a status (with a guard against
// a status that never comes).
bool waitForStatus(CloudAccountDialog& dialog) {
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&dialog, &CloudAccountDialog::statusShown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return shown;
}

class CloudAccountDialogTest : public ::testing::Test {
protected:
    void SetUp() override { server->addUser("anna"); }

    CloudAccountDialog::ContainerFactory factory() {
        return
            [this](const cloud::CloudAccount& account) -> std::unique_ptr<cloud::CloudContainer> {
                return server->container(account.userName, folder.path());
            };
    }
    void fill(CloudAccountDialog& dialog, const QString& user) {
        const auto edit = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
        edit("server")->setText("sync.example.org");
        edit("database")->setText("corvinta_cloud");
        edit("userName")->setText(user);
        edit("password")->setText("pa55word");
        dialog.findChild<QSpinBox*>("port")->setValue(6543);
    }

    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath("settings.plist")};
    MemorySecrets secrets;
    std::shared_ptr<cloud::testing::MemoryCloudServer> server =
        std::make_shared<cloud::testing::MemoryCloudServer>();
};

TEST_F(CloudAccountDialogTest, TestsTheConnectionAndShowsTheAccountStatus) {
    for (const auto& [user, status] : {std::pair{"anna", cloud::AccountStatus::available},
                                       {"stranger", cloud::AccountStatus::noAccount}}) {
        SCOPED_TRACE(user);
        CloudAccountDialog dialog(SettingsStore(defaults), secrets, factory());
        fill(dialog, user);
        dialog.testConnection();
        ASSERT_TRUE(waitForStatus(dialog));
        EXPECT_EQ(dialog.statusText(), CloudAccountDialog::statusText(status));
    }
}

TEST_F(CloudAccountDialogTest, AsksForTheServerAndTheUserNameBeforeTestingTheConnection) {
    struct Case {
        const char* server;
        const char* user;
        const char* key;
        const char* focused;
    };
    for (const Case& c : {Case{"", "", "ENTER THE SERVER AND THE USER NAME FIRST", "server"},
                          Case{"", "anna", "ENTER THE SERVER FIRST", "server"},
                          Case{"sync.example.org", " ", "ENTER THE USER NAME FIRST", "userName"}}) {
        SCOPED_TRACE(c.key);
        int containers = 0;
        CloudAccountDialog dialog(SettingsStore(defaults), secrets,
                                  [&](const cloud::CloudAccount& account) {
                                      ++containers;
                                      return factory()(account);
                                  });
        dialog.show();
        dialog.activateWindow();
        dialog.findChild<QLineEdit*>("server")->setText(c.server);
        dialog.findChild<QLineEdit*>("userName")->setText(c.user);
        dialog.testConnection();
        EXPECT_EQ(dialog.statusText(), localized(c.key));
        EXPECT_EQ(containers, 0);  // nobody was asked
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>(c.focused));
    }
}

TEST_F(CloudAccountDialogTest, SharingWithoutAnAccountSaysWhyItCannotBeUsed) {
    // No store is installed: nothing can be shared yet.
    CloudAccountDialog dialog(SettingsStore(defaults), secrets, factory());
    auto* share = dialog.findChild<QPushButton*>("shareJournal");
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isEnabled());
    EXPECT_EQ(share->toolTip(), localized("SHARING NEEDS A SAVED ACCOUNT THAT HAS SYNCHRONISED"));
}

// A keyring that refuses the password (none runs): the dialog stays with
// everything typed, nothing is saved, and the message says what is needed.
TEST_F(CloudAccountDialogTest, AKeyringThatRefusesKeepsTheDialogWithWhatWasTyped) {
    struct RefusingSecrets : MemorySecrets {
        bool writePassword(const QString&, const QString&) override {
            QCoreApplication::processEvents();  // as a keyring's answer would
            return false;
        }
    } refusing;
    CloudAccountDialog dialog(SettingsStore(defaults), refusing, factory());
    dialog.show();
    fill(dialog, "anna");
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Save)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("server")->text(), "sync.example.org");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("userName")->text(), "anna");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("password")->text(), "pa55word");
    EXPECT_EQ(dialog.findChild<QSpinBox*>("port")->value(), 6543);
    EXPECT_FALSE(CloudAccountSettings::load(SettingsStore(defaults)));
    EXPECT_FALSE(dialog.savedAccount());
    EXPECT_EQ(dialog.statusText(), localized("UNABLE TO SAVE PASSWORD"));
    EXPECT_TRUE(dialog.statusText().contains("Secret Service"))
        << dialog.statusText().toStdString();
}

TEST_F(CloudAccountDialogTest, SavesTheAccountAndShowsItAgain) {
    {
        CloudAccountDialog dialog(SettingsStore(defaults), secrets, factory());
        fill(dialog, "anna");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // What the store signs in with next, password included.
        ASSERT_TRUE(dialog.savedAccount());
        EXPECT_EQ(dialog.savedAccount()->userName, "anna");
        EXPECT_EQ(dialog.savedAccount()->password, "pa55word");
    }
    EXPECT_EQ(secrets.passwords.at("anna@sync.example.org:6543/corvinta_cloud"), "pa55word");
    CloudAccountDialog again(SettingsStore(defaults), secrets, factory());
    const cloud::CloudAccount shown = again.account();
    EXPECT_EQ(shown.host, "sync.example.org");
    EXPECT_EQ(shown.port, 6543);
    EXPECT_EQ(shown.userName, "anna");
    EXPECT_EQ(shown.password, "pa55word");
}

// Clearing the server and the user name saves no account: the store is
// left without a service, not signed in to a nameless one.
TEST_F(CloudAccountDialogTest, ClearedFieldsSaveNoAccount) {
    {
        CloudAccountDialog dialog(SettingsStore(defaults), secrets, factory());
        fill(dialog, "anna");
        dialog.accept();
        ASSERT_TRUE(dialog.savedAccount());
    }
    CloudAccountDialog cleared(SettingsStore(defaults), secrets, factory());
    cleared.findChild<QLineEdit*>("server")->clear();
    cleared.findChild<QLineEdit*>("userName")->clear();
    cleared.accept();
    EXPECT_EQ(cleared.result(), QDialog::Accepted);
    EXPECT_FALSE(cleared.savedAccount());
    EXPECT_FALSE(CloudAccountSettings::load(SettingsStore(defaults)));
}

// The account a running pass talks to is not exchanged under it: Save says
// to try again and keeps what was typed; after the pass it saves.
TEST_F(CloudAccountDialogTest, SavingWaitsForARunningPass) {
    CloudKitStore::resetSharedForTesting(folder.filePath("store"));
    CloudKitStore::shared().setLockedForSyncLoop(true);
    CloudAccountDialog dialog(SettingsStore(defaults), secrets, factory());
    fill(dialog, "anna");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.statusText(), localized("TRY AGAIN WHEN SYNCHRONISATION HAS ENDED"));
    EXPECT_EQ(dialog.account().userName, "anna");
    EXPECT_TRUE(secrets.passwords.empty());

    CloudKitStore::shared().setLockedForSyncLoop(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    CloudKitStore::resetSharedForTesting();
}

}  // namespace
