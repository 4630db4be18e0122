/*
 * Tests CloudKitStoreSync on the fixture's shared store. It covers setting defaults and round
 * trips, status advice and error classes, the network and quota checks on the last error, counts
 * that need a loaded store, and turning sync off and on. It also covers purges of owned and
 * obtained content, failed saves, permission checks for user decisions and network recovery. Most
 * tests check changeNotifications for the number of store change notifications an operation posts,
 * and compare persistentContentChangeToken to see whether content was saved. A pass that an
 * operation requests runs only when QCoreApplication::processEvents is called.
 */
#include "CloudKitStoreSyncFixture.h"
#include "support/LogCapture.h"

#include "core/SettingsKeys.h"
#include "sync/NetworkMonitor.h"

#include <gtest/gtest.h>

using foundation::PlistDictionary;
using foundation::PlistValue;
using StoreStatus = CloudKitStore::StoreStatus;
using UserDecision = CloudKitStore::UserDecision;

namespace {

// The name of the user's own zone owner, as the fixture uses it.
const QString own = cloud::currentUserDefaultName();

}  // namespace

using CloudKitStoreSyncTest = CloudKitStoreSyncFixture;

// Until a setting is written, it reads as its default: off is false, there is no user name or
// date, the master identifier is empty and the share map is empty.
TEST_F(CloudKitStoreSyncTest, SettingsReadTheirDefaultsUntilWrittenAndKeepEachOther) {
    EXPECT_FALSE(sync().synchronizationTurnedOff());
    EXPECT_EQ(sync().linkedUserName(), std::nullopt);
    EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), "");
    EXPECT_TRUE(sync().linkedShareRecordUniqueIdentifiersByUserName().empty());
    EXPECT_EQ(sync().lastCorrectSyncDate(), std::nullopt);

    // Entries of the wrong kind read as their defaults.
    settings().defaults().set(
        PlistValue(PlistDictionary{{"SynchronizationTurnedOff", "yes"},
                                   {"LinkedUserName", PlistValue(std::int64_t{5})},
                                   {"LinkedShareRecordUniqueIdentifiersByUserName", "x"},
                                   {"lastCorrectSyncDate", "today"}}),
        settingskeys::cloudKitStoreSettings);
    EXPECT_FALSE(sync().synchronizationTurnedOff());
    EXPECT_EQ(sync().linkedUserName(), std::nullopt);
    EXPECT_TRUE(sync().linkedShareRecordUniqueIdentifiersByUserName().empty());
    EXPECT_EQ(sync().lastCorrectSyncDate(), std::nullopt);

    // Each setter writes into the same settings dictionary, and each value must read back
    // unchanged.
    sync().setSynchronizationTurnedOff(true);
    sync().setLinkedUserName("_me");
    sync().setLinkedMasterRecordUniqueIdentifier("M-1");
    sync().setLinkedShareRecordUniqueIdentifiersByUserName({{"_ann", "S-A"}});
    sync().setLastCorrectSyncDate(foundation::Date(42.5));
    EXPECT_TRUE(sync().synchronizationTurnedOff());
    EXPECT_EQ(sync().linkedUserName(), "_me");
    EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), "M-1");
    EXPECT_EQ(sync().linkedShareRecordUniqueIdentifiersByUserName(),
              (std::map<QString, QString>{{"_ann", "S-A"}}));
    EXPECT_EQ(sync().lastCorrectSyncDate(), foundation::Date(42.5));

    // Clearing the date removes its key, while an empty user name is stored as an empty string yet
    // reads back as nullopt. The turned-off flag written earlier survives both writes.
    sync().setLastCorrectSyncDate(std::nullopt);
    sync().setLinkedUserName("");
    const auto stored = settings().defaults().dictionary(settingskeys::cloudKitStoreSettings);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains("lastCorrectSyncDate"));
    EXPECT_EQ(stored->at("LinkedUserName"), PlistValue(QString()));
    EXPECT_EQ(sync().linkedUserName(), std::nullopt);
    EXPECT_TRUE(sync().synchronizationTurnedOff());
}

// Only noAccount and restrictedAccount carry advice, and neither counts as an error. The five
// statuses from invalidUserName to failedToShare are errors with no advice.
TEST_F(CloudKitStoreSyncTest, StatusesGiveTheirAdviceAndErrorSound) {
    struct Case {
        StoreStatus status;
        std::optional<QString> advice;
        bool isError;
    };
    // The advice is read in the sync pane of Preferences: it names the pane's
    // account button.
    const QString hint = QStringLiteral(" Choose “Sync Account…” to set up an account.");
    const Case cases[] = {
        {StoreStatus::uninitialized, std::nullopt, false},
        {StoreStatus::busy, std::nullopt, false},
        {StoreStatus::idle, std::nullopt, false},
        {StoreStatus::noAccount, "No cloud sync account is set up." + hint, false},
        {StoreStatus::restrictedAccount, "The cloud sync account may not be used." + hint, false},
        {StoreStatus::invalidUserName, std::nullopt, true},
        {StoreStatus::invalidAppVersion, std::nullopt, true},
        {StoreStatus::failedToStartOver, std::nullopt, true},
        {StoreStatus::cloudDataLost, std::nullopt, true},
        {StoreStatus::failedToShare, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // The status is printed as an int so that a failure names the case.
        EXPECT_EQ(CloudKitStoreSync::accountIssueMessage(c.status), c.advice)
            << static_cast<int>(c.status);
        EXPECT_EQ(CloudKitStoreSync::isErrorStatus(c.status), c.isError)
            << static_cast<int>(c.status);
    }
}

// networkUnavailable and networkFailure count as network errors, quotaExceeded counts as a quota
// error, and internalError or no error counts as neither.
TEST_F(CloudKitStoreSyncTest, TheLastErrorTellsNetworkAndQuotaProblems) {
    struct Case {
        std::optional<cloud::CloudErrorCode> code;
        bool network;
        bool quota;
    };
    const Case cases[] = {
        {std::nullopt, false, false},
        {cloud::CloudErrorCode::networkUnavailable, true, false},
        {cloud::CloudErrorCode::networkFailure, true, false},
        {cloud::CloudErrorCode::quotaExceeded, false, true},
        {cloud::CloudErrorCode::internalError, false, false},
    };
    for (const Case& c : cases) {
        // Each case replaces the last error, so nothing carries over from the case before.
        store().setLastSyncError(c.code ? std::optional(cloud::CloudError(*c.code)) : std::nullopt);
        EXPECT_EQ(sync().hasNetworkSyncError(), c.network);
        EXPECT_EQ(sync().hasQuotaExceededSyncError(), c.quota);
    }
}

// Before loadStore there is no container, so both calls log an error and return 0 or false. The
// expected text must match the logged message character for character.
TEST_F(CloudKitStoreSyncTest, CountsNeedTheLoadedStore) {
    {
        LogCapture log;
        EXPECT_EQ(sync().uploadableObjectsCount(), 0);
        EXPECT_FALSE(sync().hasOwnedContent());
        EXPECT_EQ(log.entries(),
                  "Error in <CloudKitStoreSync.cpp> uploadableObjectsCount [#] No "
                  "persistenContainer\n\n"
                  "Error in <CloudKitStoreSync.cpp> hasOwnedContent [#] No persistenContainer\n\n");
    }
    loadStore();
    EXPECT_FALSE(sync().hasOwnedContent());
    addEvent("E1");
    addEvent("E2", "_ann");
    auto person = std::dynamic_pointer_cast<PersonManagedObject>(
        context().insertNewObject(PersonManagedObject::entityName()));
    person->setRawAccessLevel(QStringLiteral("owned"));
    // Three unsaved objects are present: an owned event, an event of _ann's and an owned person.
    // The count is 2, and owned content is now found.
    EXPECT_EQ(sync().uploadableObjectsCount(), 2);
    EXPECT_TRUE(sync().hasOwnedContent());
}

// The first turn-off removes _ann's and _bob's events. It marks OWN with upload need "update" and
// no change tag, and it forgets every token, linked setting, private record and pending metadata.
// It saves, which changes the content token, and posts one notification.
TEST_F(CloudKitStoreSyncTest, TurningOffPurgesObtainedContentOnlyOnce) {
    loadStore();
    addContentAndSyncState();
    const QString token = store().persistentContentChangeToken();

    sync().turnOffSynchronization(StoreStatus::noAccount);
    EXPECT_EQ(eventIdentifiers(), QStringList{"OWN"});
    const auto ownEvent = EventManagedObject::fetchObjectWithIdentifier("OWN", context());
    EXPECT_EQ(ownEvent->rawUploadNeed(), "update");
    EXPECT_EQ(ownEvent->rawChangeTag(), std::nullopt);
    EXPECT_FALSE(hasToken(own) || hasToken("_ann") || hasToken("_bob"));
    EXPECT_TRUE(sync().synchronizationTurnedOff());
    EXPECT_EQ(sync().linkedUserName(), std::nullopt);
    EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), "");
    EXPECT_TRUE(sync().linkedShareRecordUniqueIdentifiersByUserName().empty());
    EXPECT_EQ(sync().lastCorrectSyncDate(), std::nullopt);
    EXPECT_FALSE(store().privateMasterRecord || store().privateMasterZone ||
                 store().privateShareRecord);
    EXPECT_TRUE(store().obtainedShareRecordsByUserName.empty());
    EXPECT_TRUE(store().incompatibleElementByZoneID.empty());
    EXPECT_TRUE(store().pendingShareMetadataByShareRecordID.empty());
    EXPECT_EQ(store().storeStatus(), StoreStatus::noAccount);
    EXPECT_NE(store().persistentContentChangeToken(), token);
    EXPECT_EQ(changeNotifications, 1);

    // Already off: only the status changes.
    addEvent("CARL", "_carl");
    // _carl's event is saved while sync is already off, to show that a second turn-off does not
    // purge it.
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    changeNotifications = 0;
    // A second turn-off only sets the status: no purge, no save, no notification.
    sync().turnOffSynchronization(StoreStatus::restrictedAccount);
    EXPECT_EQ(eventIdentifiers(), (QStringList{"CARL", "OWN"}));
    EXPECT_EQ(store().storeStatus(), StoreStatus::restrictedAccount);
    EXPECT_EQ(changeNotifications, 0);
}

// Each row gives whether turn-on, turn-off and purge are allowed. For example, "off, no account"
// refuses turn-on but allows the other two, and a locked store refuses all three.
TEST_F(CloudKitStoreSyncTest, UserOperationsAreRefusedWhenNotPermitted) {
    loadStore();
    struct Case {
        const char* name;
        bool locked;
        bool turnedOff;
        StoreStatus status;
        bool turnOn;
        bool turnOff;
        bool purge;
    };
    const Case cases[] = {
        {"off and idle", false, true, StoreStatus::idle, true, true, true},
        {"off, other user", false, true, StoreStatus::invalidUserName, true, true, true},
        {"off, newer version", false, true, StoreStatus::invalidAppVersion, true, true, true},
        {"off, no account", false, true, StoreStatus::noAccount, false, true, true},
        {"off, restricted account", false, true, StoreStatus::restrictedAccount, false, true, true},
        {"off, data lost", false, true, StoreStatus::cloudDataLost, false, true, true},
        {"on and idle", false, false, StoreStatus::idle, false, true, false},
        {"pass running", true, true, StoreStatus::idle, false, false, false},
    };
    for (const Case& c : cases) {
        // Locking for the sync loop makes the store behave as though a pass is running.
        store().setLockedForSyncLoop(c.locked);
        store().setStoreStatus(c.status);
        for (auto [operation, allowed] :
             {std::pair{0, c.turnOn}, std::pair{1, c.turnOff}, std::pair{2, c.purge}}) {
            // The flag is set again before each operation, because an allowed turn-on or turn-off
            // changes it.
            sync().setSynchronizationTurnedOff(c.turnedOff);
            LogCapture log;
            const bool done = operation == 0   ? sync().handleTurnOnSynchronization()
                              : operation == 1 ? sync().handleTurnOffSynchronization()
                                               : sync().handlePurgeOwnedContent();
            EXPECT_EQ(done, allowed) << c.name << " operation " << operation;
            // Every refusal logs "Not permitted", and an allowed operation logs no such line.
            EXPECT_EQ(log.contains("] Not permitted\n"), !allowed) << c.name << " " << operation;
        }
        // A pass requested by an allowed turn-on runs here, so it does not reach the next case.
        QCoreApplication::processEvents();  // lets a requested pass run
    }
}

// Turn-on is allowed from invalidUserName. The requested pass runs only at processEvents, and it
// posts one notification as it begins and one as it ends.
TEST_F(CloudKitStoreSyncTest, TurningOnAsksForAPassAndTurningOffEndsIdle) {
    loadStore();
    sync().setSynchronizationTurnedOff(true);
    store().setStoreStatus(StoreStatus::invalidUserName);
    ASSERT_TRUE(sync().handleTurnOnSynchronization());
    EXPECT_FALSE(sync().synchronizationTurnedOff());
    changeNotifications = 0;
    QCoreApplication::processEvents();
    EXPECT_EQ(changeNotifications, 2);  // the pass began and ended
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);

    // Turning off while the status is noAccount and a network error is pending leaves the store
    // idle with no last error.
    store().setLastSyncError(cloud::CloudError(cloud::CloudErrorCode::networkFailure));
    store().setStoreStatus(StoreStatus::noAccount);
    changeNotifications = 0;
    ASSERT_TRUE(sync().handleTurnOffSynchronization());
    EXPECT_TRUE(sync().synchronizationTurnedOff());
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(changeNotifications, 2);  // the purge's save, then the turn-off
}

// With sync off, purging owned content deletes only OWN. The own zone's token and the linked
// master identifier stay, and one notification follows the save.
TEST_F(CloudKitStoreSyncTest, PurgingOwnedContentWhileOffKeepsObtainedContentAndSettings) {
    loadStore();
    addContentAndSyncState();
    sync().setSynchronizationTurnedOff(true);
    ASSERT_TRUE(sync().handlePurgeOwnedContent());
    EXPECT_EQ(eventIdentifiers(), (QStringList{"ANN", "BOB"}));
    EXPECT_TRUE(hasToken(own));
    EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), "M-1");
    EXPECT_EQ(changeNotifications, 1);
}

// Both operations forget the own zone's token, the master identifier, the private share record and
// the own incompatibility mark. They keep the other zones' tokens, marks and share links, and
// privateMasterRecord stays set.
TEST_F(CloudKitStoreSyncTest, OwnedPurgeAndResetForgetOnlyThePrivateZonesState) {
    for (bool purge : {true, false}) {
        SCOPED_TRACE(purge ? "purge" : "reset");
        // Each pass uses its own store folder, so the reset pass does not see events left by the
        // purge pass. The defaults plist is shared, but addContentAndSyncState writes it again.
        CloudKitStore::resetSharedForTesting(folder.filePath(purge ? "purge" : "reset"));
        loadStore();
        addContentAndSyncState();
        ASSERT_TRUE(purge ? sync().purgeOwnedContentAndSyncedProperties()
                          : sync().resetOwnedContentSyncState());
        // The purge deletes OWN; the reset keeps it, marks it for upload and clears its change
        // tag, and leaves obtained events untouched.
        if (purge) {
            EXPECT_EQ(eventIdentifiers(), (QStringList{"ANN", "BOB"}));
        } else {
            EXPECT_EQ(eventIdentifiers(), (QStringList{"ANN", "BOB", "OWN"}));
            auto event = EventManagedObject::fetchObjectWithIdentifier("OWN", context());
            EXPECT_EQ(event->rawUploadNeed(), "update");
            EXPECT_EQ(event->rawChangeTag(), std::nullopt);
            EXPECT_EQ(
                EventManagedObject::fetchObjectWithIdentifier("ANN", context())->rawChangeTag(),
                "tag-ANN");
        }
        EXPECT_FALSE(hasToken(own));
        EXPECT_TRUE(hasToken("_ann") && hasToken("_bob"));
        EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), "");
        EXPECT_EQ(sync().linkedShareRecordUniqueIdentifiersByUserName().size(), 2u);
        EXPECT_FALSE(store().privateShareRecord);
        EXPECT_TRUE(store().privateMasterRecord);
        EXPECT_FALSE(isIncompatible(own));
        EXPECT_TRUE(isIncompatible("_ann"));
        EXPECT_EQ(changeNotifications, 1);
    }
}

TEST_F(CloudKitStoreSyncTest, LosingSharesPurgesOnlyThoseOwners) {
    loadStore();
    addContentAndSyncState();
    const QString token = store().persistentContentChangeToken();
    // An empty owner list neither saves nor notifies.
    ASSERT_TRUE(sync().purgeObtainedContentAndSyncedProperties({}));
    EXPECT_EQ(changeNotifications, 0);
    EXPECT_EQ(store().persistentContentChangeToken(), token);

    // "_nobody" has no content or settings, and it is passed over without making the call fail.
    // Only _ann's event, token, share link, share record and mark go.
    ASSERT_TRUE(sync().purgeObtainedContentAndSyncedProperties({"_ann", "_nobody"}));
    EXPECT_EQ(eventIdentifiers(), (QStringList{"BOB", "OWN"}));
    EXPECT_FALSE(hasToken("_ann"));
    EXPECT_TRUE(hasToken(own) && hasToken("_bob"));
    EXPECT_EQ(sync().linkedShareRecordUniqueIdentifiersByUserName(),
              (std::map<QString, QString>{{"_bob", "S-B"}}));
    EXPECT_FALSE(store().obtainedShareRecordsByUserName.contains("_ann"));
    EXPECT_TRUE(store().obtainedShareRecordsByUserName.contains("_bob"));
    EXPECT_FALSE(isIncompatible("_ann"));
    EXPECT_TRUE(isIncompatible(own) && isIncompatible("_bob"));
    EXPECT_EQ(changeNotifications, 1);
}

TEST_F(CloudKitStoreSyncTest, AFailedSaveOfAPurgeIsReportedWithoutTokenOrNotification) {
    loadStore();
    addContentAndSyncState();
    const QString token = store().persistentContentChangeToken();
    // The hook fails every write with "disk full", so each save of a purge fails.
    store().persistentContainer()->setWriteHook(
        [](const objectstore::ManagedObject&, objectstore::WriteOperation) {
            return std::optional<QString>(QStringLiteral("disk full"));
        });
    sync().setSynchronizationTurnedOff(true);
    LogCapture log;
    // Each purge returns false and logs the save error. The token stays unchanged and no
    // notification is posted.
    EXPECT_FALSE(sync().purgeOwnedContentAndSyncedProperties());
    EXPECT_FALSE(sync().purgeObtainedContentAndSyncedProperties({"_ann"}));
    EXPECT_FALSE(sync().handlePurgeOwnedContent());
    EXPECT_TRUE(log.contains("disk full"));
    EXPECT_EQ(store().persistentContentChangeToken(), token);
    EXPECT_EQ(changeNotifications, 0);

    // Without a store there is nothing to save either.
    CloudKitStore::resetSharedForTesting(folder.filePath("unloaded"));
    // With the new store not loaded, the call logs and returns false, yet the own token is still
    // cleared.
    EXPECT_FALSE(sync().purgeObtainedContentAndResetAllSyncedProperties());
    EXPECT_TRUE(log.contains("No persistentContainer"));
    EXPECT_FALSE(hasToken(own));  // the settings are forgotten all the same
}

// Each row sets status, lock, turned-off flag, master and share records and an incompatibility
// mark. It then checks whether the sharing service may be shown, whether startOver is allowed, and
// whether the two device-data decisions are allowed, which always agree. For example, "data lost"
// allows only the device-data decisions, while the same status with a newer private master record
// allows none.
TEST_F(CloudKitStoreSyncTest, ChecksAllowWhatTheStatusPermits) {
    loadStore();
    addEvent("OWN");
    const cloud::RecordID masterID{"MASTER", CloudKitStoreSync::zoneID()};
    struct Case {
        const char* name;
        StoreStatus status;
        bool locked = false;
        bool turnedOff = false;
        bool masterRecord = true;
        bool shareRecord = false;
        bool incompatible = false;
        bool present, startOver, deviceData;
    };
    const Case cases[] = {
        {"idle", StoreStatus::idle, false, false, true, false, false, true, true, false},
        {"idle, shared", StoreStatus::idle, false, false, true, true, false, true, false, false},
        {"idle, no master", StoreStatus::idle, false, false, false, false, false, false, true,
         false},
        {"failed to start over", StoreStatus::failedToStartOver, false, false, true, false, false,
         true, true, false},
        {"failed to share", StoreStatus::failedToShare, false, false, true, false, false, true,
         false, false},
        {"data lost", StoreStatus::cloudDataLost, false, false, true, false, false, false, false,
         true},
        {"incompatible", StoreStatus::cloudDataLost, false, false, true, false, true, false, false,
         false},
        {"busy", StoreStatus::busy, false, false, true, false, false, false, false, false},
        {"locked", StoreStatus::idle, true, false, true, false, false, false, false, false},
        {"turned off", StoreStatus::idle, false, true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        store().setStoreStatus(c.status);
        store().setLockedForSyncLoop(c.locked);
        sync().setSynchronizationTurnedOff(c.turnedOff);
        // The three store fields are cleared at the start of each case, so a row's records or
        // marks never leak into the next.
        store().privateMasterRecord.reset();
        if (c.masterRecord) {
            store().privateMasterRecord = cloud::Record("MasterRecord", masterID);
        }
        store().privateShareRecord.reset();
        if (c.shareRecord) {
            store().privateShareRecord =
                cloud::Record::makeShare(masterID, {"MasterShare.Version2", masterID.zoneID});
        }
        store().incompatibleElementByZoneID.clear();
        if (c.incompatible) {
            store().incompatibleElementByZoneID[masterID.zoneID] =
                CloudKitStore::IncompatibleElement::newerPrivateMasterRecord;
        }
        EXPECT_EQ(sync().canPresentPrivateMasterSharingService(), c.present) << c.name;
        EXPECT_EQ(sync().canExecuteUserDecision(UserDecision::startOver), c.startOver) << c.name;
        EXPECT_EQ(sync().canExecuteUserDecision(UserDecision::deleteDeviceData), c.deviceData)
            << c.name;
        EXPECT_EQ(sync().canExecuteUserDecision(UserDecision::uploadDeviceData), c.deviceData)
            << c.name;
    }

    // Device data can only be kept or dropped while there is some.
    store().setLockedForSyncLoop(false);
    sync().setSynchronizationTurnedOff(false);
    store().incompatibleElementByZoneID.clear();
    store().setStoreStatus(StoreStatus::cloudDataLost);
    // Deleting the only owned event, even without saving, leaves no device data, so uploading it
    // is refused while the status would otherwise allow it.
    context().deleteObject(EventManagedObject::fetchObjectWithIdentifier("OWN", context()));
    EXPECT_FALSE(sync().canExecuteUserDecision(UserDecision::uploadDeviceData));
}

TEST_F(CloudKitStoreSyncTest, TheNetworkComingBackAfterANetworkErrorStartsAPass) {
    // Observers are registered before the store loads, and they react to network path updates.
    CloudKitStoreSync::registerObservers(store());
    loadStore();
    // The network error stays set for all cases. Only a satisfied path while idle starts a pass,
    // counted as two notifications.
    store().setLastSyncError(cloud::CloudError(cloud::CloudErrorCode::networkUnavailable));
    struct Case {
        const char* name;
        StoreStatus status;
        NetworkMonitor::PathStatus path;
        int notifications;  // a pass begins and ends
    };
    const Case cases[] = {
        {"offline", StoreStatus::idle, NetworkMonitor::PathStatus::unsatisfied, 0},
        {"busy", StoreStatus::busy, NetworkMonitor::PathStatus::requiresConnection, 0},
        {"back while idle", StoreStatus::idle, NetworkMonitor::PathStatus::satisfied, 2},
    };
    for (const Case& c : cases) {
        store().setStoreStatus(c.status);
        changeNotifications = 0;
        NetworkMonitor::shared().handlePathUpdate(c.path);
        QCoreApplication::processEvents();
        EXPECT_EQ(changeNotifications, c.notifications) << c.name;
    }
    // The observation ends with the store.
    const int observers = foundation::NotificationCenter::defaultCenter().observerCount();
    CloudKitStore::resetSharedForTesting(folder.path());
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(), observers - 1);
}
