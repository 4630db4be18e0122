// The cloud sync pane of an application wired as the real one (the sync
// loop, the saved account, sync turned on for a newly saved account), on the
// in-memory service, from the first start without an account to the saved
// account's first pass.

#include "PreferencesFixture.h"

#include "../../sync/SyncLoopFixture.h"
#include "../account/MemorySecrets.h"
#include "app/account/SyncWiring.h"
#include "app/preferences/CloudSyncViewController.h"

namespace {

using Status = CloudKitStore::StoreStatus;
using namespace Qt::Literals::StringLiterals;

// A keyring that keeps what it is given but does not hand it back yet, as
// one still busy storing it (a read that gives up answers nothing).
struct KeyringStillStoring : MemorySecrets {
    std::optional<QString> readPassword(const QString&) override { return std::nullopt; }
};

class CloudSyncPaneAccountTest : public PreferencesFixture {
protected:
    void SetUp() override {
        PreferencesFixture::SetUp();
        foundation::DelayClock::setCurrent(&clock);
        server->addUser(u"_me"_s);
    }
    void TearDown() override {
        loop.reset();
        PreferencesFixture::TearDown();
        foundation::DelayClock::setCurrent(nullptr);
    }

    // The service signs in only with the account's password.
    SyncWiring::ContainerFactory factory() {
        return [this](const cloud::CloudAccount& account) {
            const QString user = account.password == password ? account.userName : u"_nobody"_s;
            return std::shared_ptr<cloud::CloudContainer>(
                server->container(user, folder.filePath(u"assets"_s)));
        };
    }
    bool runPass() {
        PassEnds ends(store());
        store().startStoreSync();
        return ends.waitForEndAfter(0);
    }

    const QString password = u"secret"_s;
    foundation::ManualDelayClock clock;
    std::shared_ptr<cloud::testing::MemoryCloudServer> server =
        std::make_shared<cloud::testing::MemoryCloudServer>();
    KeyringStillStoring keyring;
    std::shared_ptr<SyncLoop> loop;
};

// Saving the account signs in with the password just saved, whatever the
// keyring answers right then; the pane follows the pass that checks the
// account (the service's first answer comes only after a retry) and shows
// the synchronised journal once it has ended.
TEST_F(CloudSyncPaneAccountTest, TheSavedAccountsPassLeavesNoAccountBehind) {
    loop = SyncWiring::install(store(), keyring, factory());
    CloudSyncViewController pane(services());
    ASSERT_TRUE(runPass());
    ASSERT_EQ(pane.shownState().statusRow, 1);
    EXPECT_TRUE(pane.retryMessageTextField()->text().startsWith(
        localized(u"ICLOUD ACCOUNT IS UNAVAILABLE"_s)));

    cloud::CloudAccount account;
    account.host = u"localhost"_s;
    account.userName = u"_me"_s;
    account.password = password;
    ASSERT_TRUE(CloudAccountSettings::save(account, SettingsStore::standard(), keyring));
    server->failNextCall(cloud::testing::MemoryCall::accountStatus,
                         cloud::CloudError(cloud::CloudErrorCode::networkFailure));
    SyncWiring::accountDidChange(store(), account, factory());
    ASSERT_TRUE(pumpEventsUntil([&] { return clock.pendingCount() == 1; }));
    EXPECT_NE(pane.shownState().statusRow, 1);
    EXPECT_FALSE(pane.syncProgressIndicator()->isHidden());

    clock.advance(SyncLoop::accountStatusRetryDelay);
    ASSERT_TRUE(pumpEventsUntil([&] {
        return CloudKitStoreSync::shared().lastCorrectSyncDate() && !store().isLockedForSyncLoop();
    })) << pane.retryMessageTextField()->text().toStdString();
    EXPECT_EQ(pane.shownState().statusRow, 2);
    EXPECT_TRUE(pane.syncProgressIndicator()->isHidden());
    EXPECT_EQ(pane.turnOnOffButton()->text(), localized(u"TURN OFF ICLOUD SYNC"_s));
    EXPECT_TRUE(pane.linkedUserNameTextField()->text().endsWith(u"ME***ME"_s))
        << pane.linkedUserNameTextField()->text().toStdString();
}

}  // namespace
