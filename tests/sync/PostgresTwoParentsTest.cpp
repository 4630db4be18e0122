// The two parents on the cloud tests' PostgreSQL cluster: two login roles,
// each with a store of its own (own store file and settings); the shared
// store is the owner's.

#include "SyncLoopFixture.h"
#include "platform/cloud/CloudBackend.h"
#include "sync/PrivateSharing.h"

#include "core/ApplicationFolders.h"
#include "database/RecordNeed.h"

#include <gtest/gtest.h>

namespace cloudtest {
std::unique_ptr<CloudBackend> makePostgresBackend();
}

namespace {

class PostgresTwoParents : public SyncLoopFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SyncLoopFixture::SetUp());
        ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
        ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
        backend = cloudtest::makePostgresBackend();
        ASSERT_TRUE(backend);
        owner = backend->newUser();
        participant = backend->newUser();
        store().setCloudContainer(std::shared_ptr<cloud::CloudContainer>(
            backend->container(owner, folder.filePath("o"))));
        loop = SyncLoop::install(store());
        SyncLoop::observeRemoteNotifications(store());

        ann = std::make_unique<OtherParent>(
            folder, std::shared_ptr<cloud::CloudContainer>(
                        backend->container(participant, folder.filePath("p"))));
        SyncLoop::observeRemoteNotifications(*ann->store);
        // Pushes count once both listeners listen.
        for (CloudKitStore* machine : {&store(), ann->store.get()}) {
            auto* postgres =
                dynamic_cast<cloud::PostgresCloudContainer*>(machine->cloudContainer().get());
            ASSERT_TRUE(postgres && postgres->waitUntilListening(std::chrono::seconds(60)));
        }
    }
    void TearDown() override {
        ann.reset();
        SyncLoopFixture::TearDown();
    }

    std::unique_ptr<cloudtest::CloudBackend> backend;
    QString owner;
    QString participant;
    std::unique_ptr<OtherParent> ann;
};

TEST_F(PostgresTwoParents, TheParticipantSeesTheOwnersEditsByPushReadOnlyUntilRemoved) {
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();

    // The owner invites; the other parent accepts the token.
    ASSERT_TRUE(OtherParent::share(loop, participant, *ann->store));
    ASSERT_FALSE(ann->store->lastSyncError())
        << ann->store->lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(ann->store->obtainedShareRecordsByUserName.contains(owner));

    // The owner writes an event; the push alone brings it to the other parent.
    ASSERT_NO_FATAL_FAILURE(expectNewEventReachesByPush(*ann, "E1"));

    // The participant cannot change it: refused by the store and by the server.
    EXPECT_FALSE(ann->store->updateOrInsertEvent(*ann->event("E1"), false, 0));
    cloud::Record forged("ContentRecord", {"EVE.E1", CloudKitStoreSync::zoneID(owner)});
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
    EXPECT_TRUE(saved.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->partialErrorsByItemID().at(forged.recordID()).code(),
              cloud::CloudErrorCode::permissionFailure);

    // The owner takes the other parent off the share: a push tells her
    // application, whose next pass removes what she obtained.
    bool removed = false;
    PrivateSharing sharing(loop);
    ASSERT_TRUE(whenQuiet(store(), [&] {
        sharing.removeParticipant(participant, [&](const cloud::OptionalError& removal) {
            EXPECT_FALSE(removal);
            removed = true;
        });
    }));
    ASSERT_TRUE(pumpUntil([&] { return removed; }));
    EXPECT_TRUE(sharing.participants().empty());
    ASSERT_TRUE(pumpUntil([&] { return !ann->event("E1").has_value(); }));
    ASSERT_TRUE(ann->passEnded());
    EXPECT_FALSE(ann->store->obtainedShareRecordsByUserName.contains(owner));
}

}  // namespace
