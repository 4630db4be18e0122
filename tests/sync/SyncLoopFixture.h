#pragma once

// The shared store with the sync loop installed, signed in as _me on an
// in-memory cloud server that also knows _ann and _other; delayed work runs
// on a clock the tests advance by hand.

#include "CloudKitStoreSyncFixture.h"
#include "database/RecordNeed.h"
#include "support/cloud/MemoryCloud.h"
#include "sync/NetworkMonitor.h"
#include "sync/PrivateSharing.h"
#include "sync/SyncLoop.h"

#include "platform/foundation/MainQueue.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>

#include <future>

// Runs the event loop until the condition holds (or 10 s pass).
inline bool pumpEventsUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

class OtherParent;

class SyncLoopFixture : public CloudKitStoreSyncFixture {
protected:
    void SetUp() override {
        CloudKitStoreSyncFixture::SetUp();
        foundation::DelayClock::setCurrent(&clock);
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        server = std::make_shared<cloud::testing::MemoryCloudServer>();
        for (const QString& user : {QString("_me"), QString("_ann"), QString("_other")}) {
            server->addUser(user);
        }
        me = server->container("_me", folder.filePath("me-assets"));
        store().setCloudContainer(me);
        installLoop();
    }
    void TearDown() override {
        loop.reset();
        CloudKitStoreSyncFixture::TearDown();
        foundation::DelayClock::setCurrent(nullptr);
    }

    void installLoop() {
        SyncTransferOperations transfers;
        transfers.uploadContentRecords = [this](SyncLoop& running, StageCompletion done) {
            decisionsSeenByUpload.push_back(running.store().requestedUserDecision());
            if (upload) {
                upload(running, std::move(done));
                return;
            }
            done(StageChange::forward, std::nullopt);
        };
        loop = SyncLoop::install(store(), transfers);
        loop->setErrorSound([this] { ++errorSounds; });
    }

    static bool pumpUntil(const std::function<bool()>& condition) {
        return pumpEventsUntil(condition);
    }
    // Lets requests already made start their pass, then waits for its end.
    bool passEnded() {
        QCoreApplication::processEvents();
        return pumpUntil([] { return !store().isLockedForSyncLoop(); });
    }

    // The owner stores a new event the server lacks and runs a pass: the
    // push alone must bring it to the other parent.
    void expectNewEventReachesByPush(OtherParent& other, const QString& identifier);

    // One whole pass; false when it never ended.
    bool runPass(std::optional<CloudKitStore::UserDecision> decision = std::nullopt) {
        store().startStoreSync(decision);
        return passEnded();
    }

    // Loads the local store outside a pass.
    void loadStore() {
        ASSERT_TRUE(store().loadPersistentStoreIfNeeded());
        changeNotifications = 0;
    }

    // The answer of a cloud call made from the test thread.
    template <typename... Results, typename Start>
    static std::tuple<Results...> await(Start start) {
        std::promise<std::tuple<Results...>> promise;
        start([&](const Results&... results) { promise.set_value({results...}); });
        return promise.get_future().get();
    }

    cloud::OptionalError saveRecords(cloud::CloudContainer& container,
                                     std::vector<cloud::Record> records) {
        auto [saved, deleted, error] =
            await<std::vector<cloud::Record>, std::vector<cloud::RecordID>, cloud::OptionalError>(
                [&](auto done) {
                    cloud::ModifyRecordsOperation operation;
                    operation.recordsToSave = std::move(records);
                    operation.savePolicy = cloud::RecordSavePolicy::allKeys;
                    operation.completion = done;
                    container.privateCloudDatabase().modifyRecords(std::move(operation));
                });
        return error;
    }
    cloud::OptionalError createZone(cloud::CloudContainer& container) {
        auto [zones, deleted, error] =
            await<std::vector<cloud::RecordZone>, std::vector<cloud::RecordZoneID>,
                  cloud::OptionalError>([&](auto done) {
                container.privateCloudDatabase().modifyRecordZones(
                    {cloud::RecordZone{CloudKitStoreSync::zoneID()}}, {}, done);
            });
        return error;
    }
    // A planned care event of two hours on 1 January 2026, without an
    // attachment container.
    static CustodyEvent newEvent(const QString& identifier, const QString& title) {
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
        event.status = CustodyEventStatus::planned;
        event.title = title;
        event.dateFrom = event.plannedDateFrom = foundation::Date(788'918'400.0);
        event.dateTo = event.plannedDateTo = event.dateFrom + 7200.0;
        event.blobContainer.reset();
        return event;
    }
    static cloud::Record masterRecord(const QString& identifier, const QString& version = "0.1") {
        cloud::Record master("MasterRecord", {"MASTER", CloudKitStoreSync::zoneID()});
        master.setValue("masterUniqueIdentifier", identifier);
        master.setValue("masterAppVersion", version);
        return master;
    }

    foundation::ManualDelayClock clock;
    std::shared_ptr<cloud::testing::MemoryCloudServer> server;
    std::shared_ptr<cloud::testing::MemoryCloudContainer> me;
    std::shared_ptr<SyncLoop> loop;
    std::vector<std::optional<CloudKitStore::UserDecision>> decisionsSeenByUpload;
    int errorSounds = 0;
    SyncTransferOperations::Operation upload;
};

// The other parent's machine in the same process: a store with its own store
// file and settings and a sync loop of its own, on the given container. Both
// machines use the test's application folders; each side's records are done
// with before the other's pass reads them.
class OtherParent {
public:
    OtherParent(const QTemporaryDir& folder, std::shared_ptr<cloud::CloudContainer> container)
        : defaults(std::make_unique<foundation::UserDefaults>(folder.filePath("ann.plist"))) {
        QDir().mkpath(folder.filePath("ann-store"));
        store = std::make_shared<CloudKitStore>(folder.filePath("ann-store"));
        store->setCloudContainer(std::move(container));
        loop =
            SyncLoop::install(*store, SyncTransferOperations::standard(), SettingsStore(*defaults));
    }
    ~OtherParent() {
        loop.reset();
        store.reset();
    }

    // Lets requests already made start their pass, then waits for its end.
    bool passEnded() {
        QCoreApplication::processEvents();
        return pumpEventsUntil([this] { return !store->isLockedForSyncLoop(); });
    }
    bool runPass() {
        store->startStoreSync();
        return passEnded();
    }
    std::optional<CustodyEvent> event(const QString& identifier) {
        return store->persistentContainer() ? store->event(identifier, false) : std::nullopt;
    }

    // The inviter's loop invites the user, whose store accepts; true once the
    // invited side's pass after accepting has ended.
    static bool share(const std::shared_ptr<SyncLoop>& inviterLoop, const QString& invitee,
                      CloudKitStore& inviteeStore) {
        PrivateSharing sharing(inviterLoop);
        std::optional<QString> token;
        sharing.invite(
            invitee, "Corvinta",
            [&](const std::optional<QString>& answer, const cloud::OptionalError& error) {
                EXPECT_FALSE(error);
                token = answer;
            });
        if (!pumpEventsUntil([&] { return token.has_value(); }) || token->isEmpty()) {
            return false;
        }
        bool accepted = false;
        PrivateSharing::acceptInvitation(inviteeStore, *token,
                                         [&](const cloud::OptionalError& error) {
                                             EXPECT_FALSE(error);
                                             accepted = true;
                                         });
        return pumpEventsUntil([&] { return accepted; }) &&
               pumpEventsUntil([&] { return !inviteeStore.isLockedForSyncLoop(); });
    }

    std::unique_ptr<foundation::UserDefaults> defaults;
    std::shared_ptr<CloudKitStore> store;
    std::shared_ptr<SyncLoop> loop;
};

inline void SyncLoopFixture::expectNewEventReachesByPush(OtherParent& other,
                                                         const QString& identifier) {
    auto event = addEvent(identifier);
    event->setRawChangeTag(std::nullopt);
    event->setUploadNeed(RecordNeed::create);
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return other.event(identifier).has_value(); }));
    ASSERT_TRUE(other.passEnded());
}
