#include "app/account/SyncWiring.h"

#include "../../sync/SyncLoopFixture.h"
#include "MemorySecrets.h"

#include "ui/SoundPlayer.h"

#include <QFile>

#include <gtest/gtest.h>

using StoreStatus = CloudKitStore::StoreStatus;

namespace {

class CountingSounds : public SystemSoundService {
public:
    explicit CountingSounds(int& plays) : m_plays(plays) {}
    std::optional<std::uint32_t> createSystemSound(const QUrl&) override { return 1; }
    void playSystemSound(std::uint32_t) override { ++m_plays; }

private:
    int& m_plays;
};

// The shared store wired as the application wires it, with the in-memory
// service in place of the server and a sound player that counts.
class SyncWiringTest : public SyncLoopFixture {
protected:
    void SetUp() override {
        SyncLoopFixture::SetUp();
        QFile sound(folder.filePath(soundResourceName(SoundMotive::syncError) + ".wav"));
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        SoundPlayer::shared().setService(std::make_unique<CountingSounds>(sounds));
        SoundPlayer::shared().setSoundDirectory(folder.path());
    }
    void TearDown() override {
        SoundPlayer::shared().reset();
        SyncLoopFixture::TearDown();
    }

    SyncWiring::ContainerFactory factory() {
        return [this](const cloud::CloudAccount& account) {
            accounts.push_back(account);
            return std::shared_ptr<cloud::CloudContainer>(
                server->container(account.userName, folder.filePath("wired-assets")));
        };
    }
    // The account as the account dialog saves it.
    cloud::CloudAccount saveAccount(const QString& userName) {
        cloud::CloudAccount account;
        account.host = "localhost";
        account.userName = userName;
        account.password = "secret";
        account.assetFolder = CloudAccountSettings::defaultAssetFolder();
        EXPECT_TRUE(CloudAccountSettings::save(account, settings(), secrets));
        return account;
    }

    MemorySecrets secrets;
    std::vector<cloud::CloudAccount> accounts;
    int sounds = 0;
};

TEST_F(SyncWiringTest, WithoutAnAccountSyncStaysOffUntilTheUserSavesOne) {
    loop = SyncWiring::install(store(), secrets, factory());
    EXPECT_FALSE(store().cloudContainer());
    ASSERT_TRUE(runPass());
    EXPECT_EQ(store().storeStatus(), StoreStatus::noAccount);
    EXPECT_TRUE(sync().synchronizationTurnedOff());

    // The first pass finds the account; then sync is turned on and the next
    // pass links the user.
    const cloud::CloudAccount saved = saveAccount("_me");
    SyncWiring::accountDidChange(store(), saved, factory());
    ASSERT_TRUE(
        pumpUntil([] { return sync().linkedUserName() && !store().isLockedForSyncLoop(); }));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].password, "secret");
    EXPECT_FALSE(accounts[0].assetFolder.isEmpty());
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(sync().synchronizationTurnedOff());
    EXPECT_EQ(sync().linkedUserName(), "_me");
    EXPECT_EQ(sounds, 0);

    // Turned off by the user, it stays off when the account is saved again.
    ASSERT_TRUE(sync().handleTurnOffSynchronization());
    SyncWiring::accountDidChange(store(), saved, factory());
    ASSERT_TRUE(passEnded());
    EXPECT_TRUE(sync().synchronizationTurnedOff());
}

TEST_F(SyncWiringTest, PushesStartPassesAndAFailedPassPlaysTheErrorSound) {
    saveAccount("_me");
    loop = SyncWiring::install(store(), secrets, factory());
    // At launch the saved account comes from the settings and the keyring.
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].password, "secret");
    EXPECT_FALSE(accounts[0].assetFolder.isEmpty());
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(store().lastSyncError());

    // Another device of the same user saves the master record again: the
    // push alone brings a pass.
    sync().setLastCorrectSyncDate(std::nullopt);
    const auto otherDevice = server->container("_me", folder.filePath("device-assets"));
    ASSERT_TRUE(store().privateMasterRecord);
    ASSERT_FALSE(saveRecords(*otherDevice, {*store().privateMasterRecord}));
    ASSERT_TRUE(pumpUntil(
        [] { return sync().lastCorrectSyncDate().has_value() && !store().isLockedForSyncLoop(); }));
    EXPECT_EQ(sounds, 0);

    server->failNextCall(cloud::testing::MemoryCall::fetchAllSubscriptions,
                         cloud::CloudError(cloud::CloudErrorCode::permissionFailure));
    ASSERT_TRUE(runPass());
    EXPECT_TRUE(store().lastSyncError());
    EXPECT_EQ(sounds, 1);
}

}  // namespace
