#pragma once

// The shared store with the sync loop installed, signed in as _me on an
// in-memory cloud server that also knows _ann and _other; delayed work runs
// on a clock the tests advance by hand.

#include "CloudKitStoreSyncFixture.h"
#include "support/cloud/MemoryCloud.h"
#include "sync/NetworkMonitor.h"
#include "sync/SyncLoop.h"

#include "platform/foundation/MainQueue.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <future>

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

    // Runs the event loop until the condition holds (or 10 s pass).
    static bool pumpUntil(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            10);
        }
        return true;
    }
    // Lets requests already made start their pass, then waits for its end.
    bool passEnded() {
        QCoreApplication::processEvents();
        return pumpUntil([] { return !store().isLockedForSyncLoop(); });
    }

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
