#include "SyncLoopFixture.h"
#include "sync/PrivateSharing.h"

#include "core/ApplicationFolders.h"
#include "core/CustodyEvent.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using foundation::Date;

// Two parents in one process, each sharing the journal with the other: the
// shared store is _me's machine, a second store with its own file and
// settings is _ann's. Both edit while offline, then sync.
class TwoParentsOfflineTest : public SyncLoopFixture {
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
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        ann.reset();
        SyncLoopFixture::TearDown();
    }

    static bool retitle(CloudKitStore& store, const QString& identifier, const QString& title) {
        std::optional<CustodyEvent> event = store.event(identifier, false);
        if (!event) {
            return false;
        }
        event->title = title;
        return store.updateOrInsertEvent(*event, false, 0);
    }

    // Identifier to title and owner of every event the store of that user
    // holds.
    static std::map<QString, std::pair<QString, QString>> journal(CloudKitStore& store,
                                                                  const QString& userName) {
        std::map<QString, std::pair<QString, QString>> events;
        for (const CustodyEvent& event : store.events(EventScope::all, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt)) {
            const bool own = event.accessLevel == RecordAccessLevel::owned;
            events[event.identifier] = {event.title, own ? userName : event.sharingUserName};
        }
        return events;
    }

    std::unique_ptr<OtherParent> ann;
};

}  // namespace

TEST_F(TwoParentsOfflineTest, EditsMadeOfflineOnBothMachinesEndTheSameOnBoth) {
    ASSERT_TRUE(runPass());
    ASSERT_TRUE(OtherParent::share(loop, "_ann", *ann->store));
    ASSERT_TRUE(OtherParent::share(ann->loop, "_me", store()));
    for (const char* identifier : {"ME-EDITED", "ME-DELETED", "ME-KEPT"}) {
        ASSERT_TRUE(store().updateOrInsertEvent(newEvent(identifier, "mine"), false, 0));
    }
    for (const char* identifier : {"ANN-EDITED", "ANN-DELETED"}) {
        ASSERT_TRUE(ann->store->updateOrInsertEvent(newEvent(identifier, "hers"), false, 0));
    }
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_TRUE(ann->store->savePersistentContentChangesPostingNotification(false));
    ASSERT_TRUE(runPass() && ann->runPass() && runPass());
    ASSERT_EQ(journal(store(), "_me").size(), 5u);
    ASSERT_EQ(journal(store(), "_me"), journal(*ann->store, "_ann"));

    // Both machines go offline and edit: each its own events; the other
    // parent's events stay read-only.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    ASSERT_TRUE(retitle(store(), "ME-EDITED", "mine, offline"));
    ASSERT_TRUE(store().deleteEvent(*store().event("ME-DELETED", false), false));
    ASSERT_TRUE(store().updateOrInsertEvent(newEvent("ME-NEW", "mine, new"), false, 0));
    ASSERT_TRUE(retitle(*ann->store, "ANN-EDITED", "hers, offline"));
    ASSERT_TRUE(ann->store->deleteEvent(*ann->store->event("ANN-DELETED", false), false));
    ASSERT_TRUE(ann->store->updateOrInsertEvent(newEvent("ANN-NEW", "hers, new"), false, 0));
    EXPECT_FALSE(retitle(*ann->store, "ME-KEPT", "changed by ann"));
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_TRUE(ann->store->savePersistentContentChangesPostingNotification(false));

    // Passes while offline end at once and take nothing across.
    ASSERT_TRUE(runPass() && ann->runPass());
    for (CloudKitStore* machine : {&store(), ann->store.get()}) {
        ASSERT_TRUE(machine->lastSyncError());
        EXPECT_EQ(machine->lastSyncError()->code(), cloud::CloudErrorCode::networkUnavailable);
    }
    EXPECT_FALSE(journal(store(), "_me").contains("ANN-NEW"));
    EXPECT_FALSE(journal(*ann->store, "_ann").contains("ME-NEW"));

    // Back online, each machine syncs, then the first once more.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
    ASSERT_TRUE(runPass() && ann->runPass() && runPass());
    for (CloudKitStore* machine : {&store(), ann->store.get()}) {
        EXPECT_FALSE(machine->lastSyncError())
            << machine->lastSyncError()->localizedDescription().toStdString();
    }
    const std::map<QString, std::pair<QString, QString>> expected{
        {"ME-EDITED", {"mine, offline", "_me"}}, {"ME-KEPT", {"mine", "_me"}},
        {"ME-NEW", {"mine, new", "_me"}},        {"ANN-EDITED", {"hers, offline", "_ann"}},
        {"ANN-NEW", {"hers, new", "_ann"}},
    };
    EXPECT_EQ(journal(store(), "_me"), expected);
    EXPECT_EQ(journal(*ann->store, "_ann"), expected);
}
