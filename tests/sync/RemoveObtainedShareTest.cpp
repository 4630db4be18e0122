/*
 * Exercises handleRemoveObtainedShare for a store running as _me that has accepted _ann's share.
 * SetUp builds a fresh in-memory server with both users and has _ann create the zone, master
 * record and share through her container directly. _me then accepts an invitation, and the
 * accepted share record is kept in share. The store is then loaded with one event attributed to
 * _ann and one of its own, seeded with the obtained share and set idle. The tests check that a
 * successful removal purges _ann's content and _me's shared zones, that a failed one keeps
 * everything, and which participants and store statuses permit leaving.
 */
#include "CloudKitStoreSyncFixture.h"
#include "support/LogCapture.h"
#include "support/cloud/MemoryCloud.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <future>

using cloud::testing::MemoryCall;
using cloud::testing::MemoryCloudServer;

namespace {

// _ann shares her master record with _me, who has accepted the share; the
// store runs as _me.
class RemoveObtainedShareTest : public CloudKitStoreSyncFixture {
protected:
    void SetUp() override {
        CloudKitStoreSyncFixture::SetUp();
        server = std::make_shared<MemoryCloudServer>();
        server->addUser("_ann");
        server->addUser("_me");
        ann = server->container("_ann", folder.filePath("ann-assets"));
        me = server->container("_me", folder.filePath("me-assets"));
        // The share is built before the store is given _me's container; only the containers are
        // used for it.
        ASSERT_NO_FATAL_FAILURE(shareWithMe());
        store().setCloudContainer(me);
        sync().setLinkedUserName("_me");
        loadStore();
        // ANN, added with _ann, is the content leaving should remove; OWN must survive.
        addEvent("ANN", "_ann");
        addEvent("OWN");
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        // The obtained share is keyed by its owner's name. The counter is zeroed so the tests
        // count only notifications caused by the removal.
        store().obtainedShareRecordsByUserName["_ann"] = *share;
        store().setStoreStatus(CloudKitStore::StoreStatus::idle);
        changeNotifications = 0;
    }

    // start receives a callback that fulfils the promise with its results. get() blocks this
    // thread until that happens, so the callback must be invoked without this thread pumping
    // events.
    template <typename... Results, typename Start>
    static std::tuple<Results...> await(Start start) {
        std::promise<std::tuple<Results...>> promise;
        start([&](const Results&... results) { promise.set_value({results...}); });
        return promise.get_future().get();
    }

    void shareWithMe() {
        // The zone uses the default zone ID and is created in _ann's private database.
        const cloud::RecordZoneID zone = CloudKitStoreSync::zoneID();
        auto [zones, deleted, zoneError] =
            await<std::vector<cloud::RecordZone>, std::vector<cloud::RecordZoneID>,
                  cloud::OptionalError>([&](auto done) {
                ann->privateCloudDatabase().modifyRecordZones({cloud::RecordZone{zone}}, {}, done);
            });
        ASSERT_FALSE(zoneError);
        const cloud::Record master("MasterRecord", {"MASTER", zone});
        const cloud::RecordID shareID{"MasterShare.Version2", zone};
        auto [saved, none, saveError] =
            await<std::vector<cloud::Record>, std::vector<cloud::RecordID>, cloud::OptionalError>(
                [&](auto done) {
                    cloud::ModifyRecordsOperation operation;
                    operation.recordsToSave = {
                        master, cloud::Record::makeShare(master.recordID(), shareID)};
                    operation.completion = done;
                    ann->privateCloudDatabase().modifyRecords(std::move(operation));
                });
        ASSERT_FALSE(saveError) << saveError->localizedDescription().toStdString();
        auto [token, inviteError] = await<std::optional<QString>, cloud::OptionalError>(
            [&](auto done) { ann->createShareInvitation(shareID, "_me", 3600, done); });
        ASSERT_TRUE(token);
        auto [metadata, metadataError] =
            await<std::optional<cloud::ShareMetadata>, cloud::OptionalError>(
                [&](auto done) { me->fetchShareMetadata(*token, done); });
        ASSERT_TRUE(metadata);
        std::promise<cloud::OptionalError> accepted;
        // The per-share callback keeps the accepted record in share. The final callback's error is
        // awaited, and both must indicate success.
        me->acceptShares(
            {*metadata},
            [&](const cloud::ShareMetadata&, const std::optional<cloud::Record>& record,
                const cloud::OptionalError&) { share = record; },
            [&](const cloud::OptionalError& error) { accepted.set_value(error); });
        ASSERT_FALSE(accepted.get_future().get());
        ASSERT_TRUE(share);
    }

    // Runs the main queue until the store is unlocked again.
    void waitUntilUnlocked() {
        // Pumps the main queue for up to 10 seconds, waking at least every 50 milliseconds, then
        // fails if the store is still locked.
        QDeadlineTimer deadline(10000);
        while (store().isLockedForSyncLoop() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        ASSERT_FALSE(store().isLockedForSyncLoop());
    }

    std::shared_ptr<MemoryCloudServer> server;
    std::shared_ptr<cloud::CloudContainer> ann;
    std::shared_ptr<cloud::CloudContainer> me;
    std::optional<cloud::Record> share;
};

}  // namespace

TEST_F(RemoveObtainedShareTest, LeavingAShareRemovesItsOwnersContent) {
    ASSERT_TRUE(sync().canHandleRemoveObtainedShare(*share));
    // The lock is taken synchronously: right after the call, the store is locked and busy, and
    // exactly one change notification has been posted.
    sync().handleRemoveObtainedShare(*share);
    EXPECT_TRUE(store().isLockedForSyncLoop());
    EXPECT_EQ(store().storeStatus(), CloudKitStore::StoreStatus::busy);
    EXPECT_EQ(changeNotifications, 1);
    ASSERT_NO_FATAL_FAILURE(waitUntilUnlocked());

    EXPECT_EQ(store().storeStatus(), CloudKitStore::StoreStatus::idle);
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(eventIdentifiers(), QStringList{"OWN"});
    EXPECT_FALSE(store().obtainedShareRecordsByUserName.contains("_ann"));
    EXPECT_EQ(changeNotifications, 3);  // locked, unlocked, purged

    // _me's shared database lists no zones afterwards, so the share was also left on the server.
    auto [zones, error] = await<std::optional<std::map<cloud::RecordZoneID, cloud::RecordZone>>,
                                cloud::OptionalError>(
        [&](auto done) { me->sharedCloudDatabase().fetchAllRecordZones(done); });
    ASSERT_TRUE(zones);
    EXPECT_TRUE(zones->empty());
}

TEST_F(RemoveObtainedShareTest, AFailedRemovalKeepsTheContent) {
    // Only the next modifyRecords fails. The removal then ends unlocked and idle with a network
    // sync error set, while both events and the obtained share stay.
    server->failNextCall(MemoryCall::modifyRecords,
                         cloud::CloudError(cloud::CloudErrorCode::networkFailure));
    LogCapture log;
    sync().handleRemoveObtainedShare(*share);
    ASSERT_NO_FATAL_FAILURE(waitUntilUnlocked());
    EXPECT_TRUE(log.contains("] Failed\n"));
    EXPECT_TRUE(sync().hasNetworkSyncError());
    EXPECT_EQ(store().storeStatus(), CloudKitStore::StoreStatus::idle);
    EXPECT_EQ(eventIdentifiers(), (QStringList{"ANN", "OWN"}));
    EXPECT_TRUE(store().obtainedShareRecordsByUserName.contains("_ann"));
}

TEST_F(RemoveObtainedShareTest, OnlyAParticipantMayLeaveAndOnlyWhenIdle) {
    cloud::Record stranger = *share;
    // Without participants, _me is not a participant. The call logs both reasons and returns
    // without locking the store.
    stranger.mutableShare()->participants.clear();
    {
        LogCapture log;
        sync().handleRemoveObtainedShare(stranger);
        EXPECT_TRUE(log.contains("] No currentUserParticipant\n"));
        EXPECT_TRUE(log.contains("] Not permitted\n"));
        EXPECT_FALSE(store().isLockedForSyncLoop());
    }
    // idle and invalidAppVersion both permit leaving. cloudDataLost does not, and neither does
    // turned-off synchronization while idle. These checks change no content.
    for (auto status :
         {CloudKitStore::StoreStatus::idle, CloudKitStore::StoreStatus::invalidAppVersion}) {
        store().setStoreStatus(status);
        EXPECT_TRUE(sync().canHandleRemoveObtainedShare(*share));
    }
    store().setStoreStatus(CloudKitStore::StoreStatus::cloudDataLost);
    EXPECT_FALSE(sync().canHandleRemoveObtainedShare(*share));
    store().setStoreStatus(CloudKitStore::StoreStatus::idle);
    sync().setSynchronizationTurnedOff(true);
    EXPECT_FALSE(sync().canHandleRemoveObtainedShare(*share));
    EXPECT_EQ(eventIdentifiers(), (QStringList{"ANN", "OWN"}));
}
