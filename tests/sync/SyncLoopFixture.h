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
#include "platform/foundation/NotificationCenter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>

#include <chrono>
#include <future>
#include <optional>
#include <utility>

// Runs the event loop until the condition holds (or 10 s pass).
inline bool pumpEventsUntil(const std::function<bool()>& condition,
                            std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Counts the ends of one store's passes (and share operations): the
// store's change notifications that find it unlocked after one that found
// it locked. A request for a pass is carried out later on the main queue,
// and may itself wait for a cloud answer: right after asking, the store is
// still unlocked, so waiting for "unlocked" may see the moment before the
// pass begins. Note count() once the request is made and wait for a pass
// that ends after it.
class PassEnds {
public:
    explicit PassEnds(const CloudKitStore& store)
        : m_store(store), m_sawLocked(store.isLockedForSyncLoop()) {
        m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(), [this](const foundation::Notification&) {
                if (m_store.isLockedForSyncLoop()) {
                    m_sawLocked = true;
                } else if (std::exchange(m_sawLocked, false)) {
                    ++m_count;
                }
            });
    }
    ~PassEnds() { foundation::NotificationCenter::defaultCenter().removeObserver(m_observer); }
    PassEnds(const PassEnds&) = delete;
    PassEnds& operator=(const PassEnds&) = delete;

    int count() const { return m_count; }
    // Runs the event loop until a pass ends after the one counted as noted
    // (a request made while a pass runs is served by that pass).
    bool waitForEndAfter(int noted) {
        return pumpEventsUntil([&] { return m_count > noted; });
    }

private:
    const CloudKitStore& m_store;
    bool m_sawLocked;
    int m_count = 0;
    foundation::NotificationCenter::ObserverToken m_observer = 0;
};

// Runs the action in a turn of the main thread in which no pass or share
// operation holds the store (the share operations refuse a store in a
// pass, and a push may start one at any time); false when none came.
inline bool whenQuiet(const CloudKitStore& store, const std::function<void()>& action) {
    return pumpEventsUntil([&] {
        if (store.isLockedForSyncLoop()) {
            return false;
        }
        action();
        return true;
    });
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

    // One whole pass (or the end of the one running, which serves the
    // request); false when it never ended.
    bool runPass(std::optional<CloudKitStore::UserDecision> decision = std::nullopt) {
        PassEnds ends(store());
        store().startStoreSync(decision);
        return ends.waitForEndAfter(0);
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
        PassEnds ends(*store);
        store->startStoreSync();
        return ends.waitForEndAfter(0);
    }
    std::optional<CustodyEvent> event(const QString& identifier) {
        return store->persistentContainer() ? store->event(identifier, false) : std::nullopt;
    }

    // The inviter's loop invites the user, whose store accepts; true once the
    // pass that accepting asks for has ended on the invited side.
    static bool share(const std::shared_ptr<SyncLoop>& inviterLoop, const QString& invitee,
                      CloudKitStore& inviteeStore) {
        PrivateSharing sharing(inviterLoop);
        std::optional<QString> token;
        const bool invited = whenQuiet(inviterLoop->store(), [&] {
            sharing.invite(
                invitee, "Corvinta",
                [&](const std::optional<QString>& answer, const cloud::OptionalError& error) {
                    EXPECT_FALSE(error);
                    token = answer;
                });
        });
        if (!invited || !pumpEventsUntil([&] { return token.has_value(); }) || token->isEmpty()) {
            return false;
        }
        return acceptAndSync(inviteeStore, *token);
    }

    // The invited side accepts the token; true once the pass that accepting
    // asks for (turning sync on first when it was off) has ended.
    static bool acceptAndSync(CloudKitStore& inviteeStore, const QString& token) {
        PassEnds ends(inviteeStore);
        std::optional<int> endsWhenAccepted;
        PrivateSharing::acceptInvitation(inviteeStore, token,
                                         [&](const cloud::OptionalError& error) {
                                             EXPECT_FALSE(error);
                                             endsWhenAccepted = ends.count();
                                         });
        return pumpEventsUntil([&] { return endsWhenAccepted.has_value(); }) &&
               ends.waitForEndAfter(*endsWhenAccepted);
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
