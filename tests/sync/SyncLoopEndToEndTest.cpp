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
        ann = std::make_unique<OtherParent>(
            folder, server->container("_ann", folder.filePath("ann-assets")));
    }
    void TearDown() override {
        ann.reset();
        SyncLoopFixture::TearDown();
    }

    std::unique_ptr<OtherParent> ann;
};

TEST_F(SyncLoopEndToEndTest, AnOwnersEditReachesTheParticipantByPushAndStaysReadOnly) {
    ASSERT_TRUE(runPass());
    ASSERT_TRUE(OtherParent::share(loop, "_ann", *ann->store));
    ASSERT_FALSE(ann->store->lastSyncError())
        << ann->store->lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(ann->store->obtainedShareRecordsByUserName.contains("_me"));
    SyncLoop::observeRemoteNotifications(*ann->store);

    // The owner writes an event; the push alone brings it to _ann.
    ASSERT_NO_FATAL_FAILURE(expectNewEventReachesByPush(*ann, "E1"));

    // _ann cannot change it: refused by her store and by the server.
    auto copy = *ann->event("E1");
    EXPECT_FALSE(ann->store->updateOrInsertEvent(copy, false, 0));
    cloud::Record forged("ContentRecord", {"EVE.E1", CloudKitStoreSync::zoneID("_me")});
    auto [saved, deleted, error] =
        await<std::vector<cloud::Record>, std::vector<cloud::RecordID>, cloud::OptionalError>(
            [&](auto done) {
                cloud::ModifyRecordsOperation operation;
                operation.recordsToSave = {forged};
                operation.savePolicy = cloud::RecordSavePolicy::allKeys;
                operation.completion = done;
                ann->store->cloudContainer()->sharedCloudDatabase().modifyRecords(
                    std::move(operation));
            });
    EXPECT_TRUE(error);
    EXPECT_TRUE(saved.empty());
}

}  // namespace
