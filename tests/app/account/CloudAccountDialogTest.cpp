#include "app/account/CloudAccountDialog.h"

#include "MemorySecrets.h"

#include "platform/foundation/UserDefaults.h"
#include "support/cloud/MemoryCloud.h"

#include <gtest/gtest.h>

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

TEST_F(CloudAccountDialogTest, SavesTheAccountAndShowsItAgain) {
    {
        CloudAccountDialog dialog(SettingsStore(defaults), secrets, factory());
        fill(dialog, "anna");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(secrets.passwords.at("anna@sync.example.org:6543/corvinta_cloud"), "pa55word");
    CloudAccountDialog again(SettingsStore(defaults), secrets, factory());
    const cloud::CloudAccount shown = again.account();
    EXPECT_EQ(shown.host, "sync.example.org");
    EXPECT_EQ(shown.port, 6543);
    EXPECT_EQ(shown.userName, "anna");
    EXPECT_EQ(shown.password, "pa55word");
}

}  // namespace
