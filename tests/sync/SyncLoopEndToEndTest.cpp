#include "SyncLoopFixture.h"
#include "sync/PrivateSharing.h"

#include "core/ApplicationFolders.h"
#include "database/RecordNeed.h"

#include <gtest/gtest.h>

namespace {

// Two parents in one process: the shared store is _me, the owner; a second
// store with its own store file and settings is _ann, who obtains the share.
// (Both use the test's application folders; each side's records are done
// with before the other's pass reads them.)
class SyncLoopEndToEndTest : public SyncLoopFixture {
protected:
    void SetUp() override {
        SyncLoopFixture::SetUp();
        ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
        ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
        loop = SyncLoop::install(store());
        annDefaults = std::make_unique<foundation::UserDefaults>(folder.filePath("ann.plist"));
        annStore = std::make_shared<CloudKitStore>(folder.filePath("ann-store"));
        QDir().mkpath(folder.filePath("ann-store"));
        annStore->setCloudContainer(std::shared_ptr<cloud::CloudContainer>(
            server->container("_ann", folder.filePath("ann-assets"))));
        annLoop = SyncLoop::install(*annStore, SyncTransferOperations::standard(),
                                    SettingsStore(*annDefaults));
    }
    void TearDown() override {
        annLoop.reset();
        annStore.reset();
        SyncLoopFixture::TearDown();
    }

    bool annPassEnded() {
        QCoreApplication::processEvents();
        return pumpUntil([&] { return !annStore->isLockedForSyncLoop(); });
    }
    std::optional<CustodyEvent> annEvent(const QString& identifier) {
        return annStore->persistentContainer() ? annStore->event(identifier, false) : std::nullopt;
    }

    std::unique_ptr<foundation::UserDefaults> annDefaults;
    std::shared_ptr<CloudKitStore> annStore;
    std::shared_ptr<SyncLoop> annLoop;
};

TEST_F(SyncLoopEndToEndTest, AnOwnersEditReachesTheParticipantByPushAndStaysReadOnly) {
    ASSERT_TRUE(runPass());
    PrivateSharing sharing(loop);
    std::optional<QString> token;
    sharing.invite(
        "_ann", "Corvinta",
        [&](const std::optional<QString>& answer, const cloud::OptionalError&) { token = answer; });
    ASSERT_TRUE(pumpUntil([&] { return token.has_value(); }));

    bool accepted = false;
    PrivateSharing::acceptInvitation(*annStore, *token, [&](const cloud::OptionalError& error) {
        EXPECT_FALSE(error);
        accepted = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return accepted; }));
    ASSERT_TRUE(annPassEnded());
    ASSERT_FALSE(annStore->lastSyncError())
        << annStore->lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(annStore->obtainedShareRecordsByUserName.contains("_me"));
    SyncLoop::observeRemoteNotifications(*annStore);

    // The owner writes an event; the push alone brings it to _ann.
    auto event = addEvent("E1");
    event->setRawChangeTag(std::nullopt);
    event->setUploadNeed(RecordNeed::create);
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return annEvent("E1").has_value(); }));
    ASSERT_TRUE(annPassEnded());

    // _ann cannot change it: refused by her store and by the server.
    auto copy = *annEvent("E1");
    EXPECT_FALSE(annStore->updateOrInsertEvent(copy, false, 0));
    cloud::Record forged("ContentRecord", {"EVE.E1", CloudKitStoreSync::zoneID("_me")});
    auto [saved, deleted, error] =
        await<std::vector<cloud::Record>, std::vector<cloud::RecordID>, cloud::OptionalError>(
            [&](auto done) {
                cloud::ModifyRecordsOperation operation;
                operation.recordsToSave = {forged};
                operation.savePolicy = cloud::RecordSavePolicy::allKeys;
                operation.completion = done;
                annStore->cloudContainer()->sharedCloudDatabase().modifyRecords(
                    std::move(operation));
            });
    EXPECT_TRUE(error);
    EXPECT_TRUE(saved.empty());
}

}  // namespace
