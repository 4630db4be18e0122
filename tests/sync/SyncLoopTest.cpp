/*
 * Drives the sync loop through whole passes against the fixture's in-memory cloud server and
 * checks what each pass leaves behind: store status, last error, linked user and master record,
 * and the decisions the fixture's upload stub recorded. Failures are injected with failNextCall,
 * and account status and network state are set before a pass. Delayed retries run only when the
 * test advances the manual clock. ZonelessDatabase and ZonelessContainer wrap a real container so
 * that only the shared database's zone listing answers with neither zones nor an error, while
 * every other call passes through unchanged. SyncLoopTest adds two lookups that read the server
 * directly, outside any pass.
 */
#include "SyncLoopFixture.h"
#include "support/LogCapture.h"
#include "sync/ContentRecord.h"
#include "sync/PrivateSharing.h"

#include "core/AppVersion.h"

#include <QFile>

#include <gtest/gtest.h>

using cloud::CloudError;
using cloud::CloudErrorCode;
using cloud::testing::MemoryCall;
using StoreStatus = CloudKitStore::StoreStatus;
using UserDecision = CloudKitStore::UserDecision;

namespace {

// A shared database whose zone listing comes back without a dictionary.
class ZonelessDatabase : public cloud::CloudDatabase {
public:
    // Keeps a reference, not a copy, so the wrapped database must outlive this object;
    // ZonelessContainer ensures this by holding the owning container.
    explicit ZonelessDatabase(cloud::CloudDatabase& inner) : m_inner(inner) {}
    cloud::DatabaseScope databaseScope() const override { return m_inner.databaseScope(); }
    void fetchAllRecordZones(
        std::function<void(const std::optional<std::map<cloud::RecordZoneID, cloud::RecordZone>>&,
                           const cloud::OptionalError&)>
            completion) override {
        // Answers at once, on the caller's stack, with neither a zone map nor an error. The last
        // test expects a pass to treat this as an internal error and purge nothing.
        completion(std::nullopt, std::nullopt);
    }
    void modifyRecordZones(
        std::vector<cloud::RecordZone> save, std::vector<cloud::RecordZoneID> remove,
        std::function<void(const std::vector<cloud::RecordZone>&,
                           const std::vector<cloud::RecordZoneID>&, const cloud::OptionalError&)>
            completion) override {
        // The remaining methods forward unchanged, so zone saves, record reads and writes, and
        // subscriptions behave as they do on the wrapped database.
        m_inner.modifyRecordZones(std::move(save), std::move(remove), std::move(completion));
    }
    void fetchRecords(cloud::FetchRecordsOperation operation) override {
        m_inner.fetchRecords(std::move(operation));
    }
    void modifyRecords(cloud::ModifyRecordsOperation operation) override {
        m_inner.modifyRecords(std::move(operation));
    }
    void fetchRecordZoneChanges(cloud::FetchRecordZoneChangesOperation operation) override {
        m_inner.fetchRecordZoneChanges(std::move(operation));
    }
    void fetchAllSubscriptions(
        std::function<void(const std::optional<std::map<QString, cloud::DatabaseSubscription>>&,
                           const cloud::OptionalError&)>
            completion) override {
        m_inner.fetchAllSubscriptions(std::move(completion));
    }
    void modifySubscriptions(
        std::vector<cloud::DatabaseSubscription> save, std::vector<QString> remove,
        std::function<void(const std::vector<cloud::DatabaseSubscription>&,
                           const std::vector<QString>&, const cloud::OptionalError&)>
            completion) override {
        m_inner.modifySubscriptions(std::move(save), std::move(remove), std::move(completion));
    }

private:
    cloud::CloudDatabase& m_inner;
};

// A container that behaves like the given one in every call except sharedCloudDatabase, which
// returns the zoneless wrapper around the given container's shared database.
class ZonelessContainer : public cloud::CloudContainer {
public:
    // m_inner is declared before m_shared, so it is set before m_shared is built from it;
    // reversing those members would build the wrapper from an empty pointer.
    explicit ZonelessContainer(std::shared_ptr<cloud::CloudContainer> inner)
        : m_inner(std::move(inner)), m_shared(m_inner->sharedCloudDatabase()) {}
    QString containerIdentifier() const override { return m_inner->containerIdentifier(); }
    void accountStatus(std::function<void(cloud::AccountStatus, const cloud::OptionalError&)>
                           completion) override {
        m_inner->accountStatus(std::move(completion));
    }
    void fetchUserRecordID(
        std::function<void(const std::optional<cloud::RecordID>&, const cloud::OptionalError&)>
            completion) override {
        m_inner->fetchUserRecordID(std::move(completion));
    }
    cloud::CloudDatabase& privateCloudDatabase() override {
        return m_inner->privateCloudDatabase();
    }
    // Only this accessor differs, so private database calls still see the real zones.
    cloud::CloudDatabase& sharedCloudDatabase() override { return m_shared; }
    void createShareInvitation(
        const cloud::RecordID& shareRecordID, const QString& participant, int seconds,
        std::function<void(const std::optional<QString>&, const cloud::OptionalError&)> completion)
        override {
        m_inner->createShareInvitation(shareRecordID, participant, seconds, std::move(completion));
    }
    void removeShareParticipant(
        const cloud::RecordID& shareRecordID, const QString& participant,
        std::function<void(const std::optional<cloud::Record>&, const cloud::OptionalError&)>
            completion) override {
        m_inner->removeShareParticipant(shareRecordID, participant, std::move(completion));
    }
    void fetchShareMetadata(
        const QString& token,
        std::function<void(const std::optional<cloud::ShareMetadata>&, const cloud::OptionalError&)>
            completion) override {
        m_inner->fetchShareMetadata(token, std::move(completion));
    }
    void acceptShares(
        std::vector<cloud::ShareMetadata> metadatas,
        std::function<void(const cloud::ShareMetadata&, const std::optional<cloud::Record>&,
                           const cloud::OptionalError&)>
            perShare,
        std::function<void(const cloud::OptionalError&)> completion) override {
        m_inner->acceptShares(std::move(metadatas), std::move(perShare), std::move(completion));
    }
    // Pushes still reach the store through the wrapped container.
    void setNotificationHandler(
        std::function<void(const foundation::PlistDictionary&)> handler) override {
        m_inner->setNotificationHandler(std::move(handler));
    }

private:
    std::shared_ptr<cloud::CloudContainer> m_inner;
    // Wraps a database owned by m_inner; the shared pointer keeps that container alive for as long
    // as this object lives.
    ZonelessDatabase m_shared;
};

class SyncLoopTest : public SyncLoopFixture {
protected:
    // Reads the subscriptions straight from the server; a failed fetch gives an empty map, so a
    // contains() check then fails rather than crashing.
    std::map<QString, cloud::DatabaseSubscription> subscriptions(cloud::CloudDatabase& database) {
        auto [found, error] =
            await<std::optional<std::map<QString, cloud::DatabaseSubscription>>,
                  cloud::OptionalError>([&](auto done) { database.fetchAllSubscriptions(done); });
        return found.value_or(std::map<QString, cloud::DatabaseSubscription>{});
    }
    // Fetches the record named MASTER in the owner's private zone. Any error is ignored, and an
    // absent record gives nullopt, which tests use to show that no master record was made.
    std::optional<cloud::Record> fetchMaster() {
        auto [records, error] =
            await<std::map<cloud::RecordID, cloud::Record>, cloud::OptionalError>([&](auto done) {
                cloud::FetchRecordsOperation operation;
                operation.recordIDs = {{"MASTER", CloudKitStoreSync::zoneID()}};
                operation.completion = done;
                me->privateCloudDatabase().fetchRecords(std::move(operation));
            });
        if (records.empty()) {
            return std::nullopt;
        }
        return records.begin()->second;
    }
};

TEST_F(SyncLoopTest, AFirstPassLinksTheUserAndCreatesZoneMasterRecordAndSubscriptions) {
    // The first pass links _me, writes a master record with the app version and the identifier the
    // settings keep, and saves both database subscriptions.
    ASSERT_TRUE(runPass());
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(sync().linkedUserName(), QString("_me"));
    const auto master = fetchMaster();
    ASSERT_TRUE(master);
    EXPECT_EQ(master->text("masterAppVersion"), QString("0.1"));
    const QString identifier = sync().linkedMasterRecordUniqueIdentifier();
    EXPECT_FALSE(identifier.isEmpty());
    EXPECT_EQ(master->text("masterUniqueIdentifier"), identifier);
    EXPECT_TRUE(
        subscriptions(me->privateCloudDatabase()).contains("PrivateDatabaseSubscription.Version1"));
    EXPECT_TRUE(
        subscriptions(me->sharedCloudDatabase()).contains("SharedDatabaseSubscription.Version1"));
    EXPECT_TRUE(sync().lastCorrectSyncDate());
    EXPECT_EQ(store().userInitiatedContentChangesLockDate(), std::nullopt);

    // The next pass finds all of it: the same master record, and no
    // subscription is saved again (a save would fail here).
    server->failNextCall(MemoryCall::modifySubscriptions,
                         CloudError(CloudErrorCode::permissionFailure), 2);
    // A second zone save would also fail once; together with the two subscription saves armed
    // above, any repeat of the first pass's setup would set lastSyncError.
    server->failNextCall(MemoryCall::modifyRecordZones,
                         CloudError(CloudErrorCode::permissionFailure));
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), identifier);
    // The stub records one decision per upload, so two passes give two entries.
    EXPECT_EQ(decisionsSeenByUpload.size(), 2u);
}

TEST_F(SyncLoopTest, RequestsDuringAPassGiveExactlyOneRerun) {
    // Requests are carried out in order: the first starts the pass, the
    // others find it running.
    store().startStoreSync();
    // Three more requests, made while the first is queued or running, collapse into one rerun:
    // upload runs twice, not four times, and no further cycle is left wanted.
    for (int request = 0; request < 3; ++request) {
        store().startStoreSync();
    }
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(decisionsSeenByUpload.size(), 2u);
    EXPECT_FALSE(store().wantsNextTransmittionCycle());
}

// A decision runs once: the re-run of a pass executes only a decision asked
// for during the pass, never the first one again.
TEST_F(SyncLoopTest, EachUserDecisionRunsInExactlyOneRun) {
    using Seen = std::vector<std::optional<UserDecision>>;
    // The decision passed to the first request, the one passed to the request made meanwhile, and
    // the decisions the upload stub must see, in order.
    struct Case {
        const char* name;
        std::optional<UserDecision> first;
        std::optional<UserDecision> during;
        Seen seen;
    };
    const std::vector<Case> cases{
        {"first decision not repeated",
         UserDecision::uploadDeviceData,
         std::nullopt,
         {UserDecision::uploadDeviceData, std::nullopt}},
        {"decision during the pass kept for the re-run",
         std::nullopt,
         UserDecision::uploadDeviceData,
         {std::nullopt, UserDecision::uploadDeviceData}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that each case checks only its own two runs.
        decisionsSeenByUpload.clear();
        store().startStoreSync(c.first);
        store().startStoreSync(c.during);
        ASSERT_TRUE(passEnded());
        // The first case sees uploadDeviceData and then nothing, so the rerun does not repeat it;
        // the second sees nothing and then the decision asked for during the pass.
        EXPECT_EQ(decisionsSeenByUpload, c.seen);
        EXPECT_FALSE(store().pendingUserDecision());
    }
}

TEST_F(SyncLoopTest, APassEndingInAnErrorKeepsARequestMadeMeanwhile) {
    ASSERT_TRUE(runPass());
    // Fails the next subscription fetch once, so the pass started below ends in permissionFailure.
    server->failNextCall(MemoryCall::fetchAllSubscriptions,
                         CloudError(CloudErrorCode::permissionFailure));
    store().startStoreSync();
    // Made while the failing pass is queued or running; its decision must survive the error.
    store().startStoreSync(UserDecision::uploadDeviceData);
    ASSERT_TRUE(passEnded());
    ASSERT_TRUE(store().lastSyncError());
    EXPECT_EQ(store().lastSyncError()->code(), CloudErrorCode::permissionFailure);
    // The kept request shows as a wanted cycle with its decision pending, and a change in network
    // status is to start a pass.
    EXPECT_TRUE(store().wantsNextTransmittionCycle());
    EXPECT_EQ(store().pendingUserDecision(), UserDecision::uploadDeviceData);
    EXPECT_TRUE(sync().shouldSyncAfterNetworkStatusChange());

    decisionsSeenByUpload.clear();
    // The next pass carries out the kept decision once and clears the request.
    ASSERT_TRUE(runPass());
    EXPECT_EQ(decisionsSeenByUpload,
              (std::vector<std::optional<UserDecision>>{UserDecision::uploadDeviceData}));
    EXPECT_FALSE(store().wantsNextTransmittionCycle());
}

TEST_F(SyncLoopTest, AnUndeterminedAccountIsAskedAgainTwiceThreeSecondsApart) {
    // The account status cannot be determined, so the pass asks again after a delay on the manual
    // clock.
    server->setAccountStatus("_me", cloud::AccountStatus::couldNotDetermine);
    store().startStoreSync();
    for (int retry = 0; retry < 2; ++retry) {
        // Each retry is one delayed item: at 2.9 s it has not run, and at 3.0 s it is due. Two
        // such retries happen before the pass gives up.
        ASSERT_TRUE(pumpUntil([&] { return clock.pendingCount() == 1; }));
        clock.advance(2.9);
        QCoreApplication::processEvents();
        EXPECT_EQ(clock.pendingCount(), 1u);
        clock.advance(0.1);
    }
    // After the second retry the pass ends with an error, no delay left pending, and the upload
    // stage never reached.
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(store().lastSyncError());
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_TRUE(decisionsSeenByUpload.empty());
}

TEST_F(SyncLoopTest, AccountAndUserChecksEndThePassWithTheirStatus) {
    // Account status and linked user to set, then the status, turned-off flag and error-sound
    // count the pass must leave.
    struct Case {
        const char* name;
        cloud::AccountStatus account;
        QString linkedUser;
        StoreStatus status;
        bool turnedOff;
        int errorSounds;
    };
    const std::vector<Case> cases{
        {"restricted account", cloud::AccountStatus::restricted, "", StoreStatus::restrictedAccount,
         true, 0},
        {"no account", cloud::AccountStatus::noAccount, "", StoreStatus::noAccount, true, 0},
        {"another user", cloud::AccountStatus::available, "_other", StoreStatus::invalidUserName,
         true, 1},
        {"the linked user", cloud::AccountStatus::available, "_me", StoreStatus::idle, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned back on for each case, because earlier cases turn sync off.
        sync().setSynchronizationTurnedOff(false);
        sync().setLinkedUserName(c.linkedUser);
        // A linked user of _other differs from the signed-in _me and gives invalidUserName; _me
        // matches and the pass ends idle.
        server->setAccountStatus("_me", c.account);
        errorSounds = 0;
        ASSERT_TRUE(runPass());
        EXPECT_EQ(store().storeStatus(), c.status);
        // Each case ends on its status alone, and none leaves a sync error.
        EXPECT_FALSE(store().lastSyncError());
        EXPECT_EQ(sync().synchronizationTurnedOff(), c.turnedOff);
        // Only the case with another user plays the error sound, and it plays once.
        EXPECT_EQ(errorSounds, c.errorSounds);
    }
}

TEST_F(SyncLoopTest, ATurnedOffSyncOnlyLoadsAndChecksTheAccount) {
    // With sync turned off, the pass still loads the store and checks the account, but it links
    // nobody and writes no master record.
    sync().setSynchronizationTurnedOff(true);
    ASSERT_TRUE(runPass());
    EXPECT_NE(store().persistentContainer(), nullptr);
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(sync().linkedUserName());
    EXPECT_FALSE(fetchMaster());
}

TEST_F(SyncLoopTest, ANewerMasterRecordMarksThePrivateZoneIncompatible) {
    // A zone and a master record of version 999.1 are on the server before the first pass.
    ASSERT_FALSE(createZone(*me));
    ASSERT_FALSE(saveRecords(*me, {masterRecord("M-NEW", "999.1")}));
    ASSERT_TRUE(runPass());
    EXPECT_EQ(store().storeStatus(), StoreStatus::invalidAppVersion);
    EXPECT_FALSE(store().lastSyncError());
    // The signed-in user's default name is marked incompatible, and the linked master identifier
    // is cleared.
    EXPECT_TRUE(isIncompatible(cloud::currentUserDefaultName()));
    EXPECT_TRUE(sync().linkedMasterRecordUniqueIdentifier().isEmpty());
    // The mark stays: a second pass stops at the same status, and the upload stage runs in neither
    // pass.
    ASSERT_TRUE(runPass());
    EXPECT_EQ(store().storeStatus(), StoreStatus::invalidAppVersion);
    EXPECT_TRUE(decisionsSeenByUpload.empty());
}

TEST_F(SyncLoopTest, ALostMasterRecordWithNothingOwnedIsCreatedAgain) {
    // The zone exists without a master record while the settings still name M-GONE. With no local
    // content, the pass makes a fresh master record under a new identifier.
    ASSERT_FALSE(createZone(*me));
    sync().setLinkedUserName("_me");
    sync().setLinkedMasterRecordUniqueIdentifier("M-GONE");
    ASSERT_TRUE(runPass());
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(store().lastSyncError());
    const auto master = fetchMaster();
    ASSERT_TRUE(master);
    EXPECT_NE(sync().linkedMasterRecordUniqueIdentifier(), QString("M-GONE"));
    EXPECT_EQ(master->text("masterUniqueIdentifier"), sync().linkedMasterRecordUniqueIdentifier());
}

TEST_F(SyncLoopTest, ALostMasterRecordWithOwnedContentIsReportedAsLostData) {
    // The same lost master as above, but with a locally saved event the pass stops at
    // cloudDataLost, keeps the event and creates nothing on the server.
    ASSERT_FALSE(createZone(*me));
    loadStore();
    addEvent("OWN");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    sync().setLinkedUserName("_me");
    sync().setLinkedMasterRecordUniqueIdentifier("M-GONE");
    ASSERT_TRUE(runPass());
    EXPECT_EQ(store().storeStatus(), StoreStatus::cloudDataLost);
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(eventIdentifiers(), QStringList{"OWN"});
    EXPECT_FALSE(fetchMaster());
}

TEST_F(SyncLoopTest, AMasterRecordReplacedElsewhereKeepsEditsNeverUploaded) {
    ASSERT_TRUE(runPass());
    addEvent("SYNCED");
    // PENDING is marked for creation on upload; SYNCED is added without that mark.
    addEvent("PENDING")->setRawUploadNeed("create");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    // The server's master record is replaced by one with identifier M-REPLACED and the default
    // version 0.1.
    ASSERT_FALSE(saveRecords(*me, {masterRecord("M-REPLACED")}));
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_EQ(sync().linkedMasterRecordUniqueIdentifier(), QString("M-REPLACED"));
    // The pass follows the new master: the event not marked for upload is dropped, and the one
    // still to be created is kept as the single uploadable object.
    EXPECT_EQ(eventIdentifiers(), QStringList{"PENDING"});
    EXPECT_EQ(sync().uploadableObjectsCount(), 1);
}

TEST_F(SyncLoopTest, AnotherAccountNeverReceivesTheJournalWithoutTheUsersDecision) {
    loadStore();
    addEvent("OWN");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    // The store is linked to _other while _me is signed in, so the first pass stops at
    // invalidUserName.
    sync().setLinkedUserName("_other");
    ASSERT_TRUE(runPass());
    ASSERT_EQ(store().storeStatus(), StoreStatus::invalidUserName);

    // Turning sync on requests a pass. That pass unlinks the user and stops at cloudDataLost
    // instead of uploading, with no master record and no upload run, and it leaves
    // uploadDeviceData open as a decision.
    ASSERT_TRUE(sync().handleTurnOnSynchronization());
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(store().storeStatus(), StoreStatus::cloudDataLost);
    EXPECT_FALSE(sync().linkedUserName());
    EXPECT_FALSE(fetchMaster());
    EXPECT_TRUE(decisionsSeenByUpload.empty());
    EXPECT_TRUE(sync().canExecuteUserDecision(UserDecision::uploadDeviceData));

    // Only that decision links _me, creates the master record and runs the upload once, keeping
    // the local event.
    ASSERT_TRUE(runPass(UserDecision::uploadDeviceData));
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_EQ(sync().linkedUserName(), QString("_me"));
    EXPECT_TRUE(fetchMaster());
    EXPECT_EQ(eventIdentifiers(), QStringList{"OWN"});
    EXPECT_EQ(decisionsSeenByUpload.size(), 1u);
}

TEST_F(SyncLoopTest, TheSameAccountSigningInAgainNeedsNoDecision) {
    loadStore();
    addEvent("OWN");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    sync().setLinkedUserName("_me");
    // With _me both linked and signed in, turning sync off and on again ends idle, and no decision
    // is needed.
    ASSERT_TRUE(sync().handleTurnOffSynchronization());
    ASSERT_TRUE(sync().handleTurnOnSynchronization());
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_EQ(sync().linkedUserName(), QString("_me"));
}

TEST_F(SyncLoopTest, StartingOverWhileSharedIsRefused) {
    ASSERT_TRUE(runPass());
    // A copy of the master record stored by the first pass, saved again below together with a
    // share that points at it.
    const cloud::Record master = *store().privateMasterRecord;
    cloud::Record share = cloud::Record::makeShare(
        master.recordID(), {"MasterShare.Version2", CloudKitStoreSync::zoneID()});
    // Saving the master and the share together puts the master under a share, and starting over is
    // then refused.
    ASSERT_FALSE(saveRecords(*me, {master, share}));
    LogCapture log;
    // The LogCapture started before this pass catches the refusal message.
    ASSERT_TRUE(runPass(UserDecision::startOver));
    EXPECT_EQ(store().storeStatus(), StoreStatus::failedToStartOver);
    ASSERT_TRUE(store().lastSyncError());
    EXPECT_EQ(store().lastSyncError()->code(), CloudErrorCode::alreadyShared);
    EXPECT_TRUE(log.contains("Starting over is not allowed if data is already shared"));
}

TEST_F(SyncLoopTest, StartingOverReplacesTheMasterRecord) {
    ASSERT_TRUE(runPass());
    const QString before = sync().linkedMasterRecordUniqueIdentifier();
    addEvent("OWN");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    // Starting over with a local event on hand replaces the master record and clears the local
    // events.
    ASSERT_TRUE(runPass(UserDecision::startOver));
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_NE(sync().linkedMasterRecordUniqueIdentifier(), before);
    EXPECT_TRUE(eventIdentifiers().isEmpty());
}

// A record whose refusal never clears must not keep the pass (and with it
// saves and quitting) locked for ever.
TEST_F(SyncLoopTest, RestartsOfOnePassAreBounded) {
    // The behaviour of the upload stage, and the error code the bounded pass must end with.
    struct Case {
        const char* name;
        SyncTransferOperations::Operation upload;
        CloudErrorCode endsWith;
    };
    const std::vector<Case> cases{
        {"restart with its cause",
         [](SyncLoop& running, StageCompletion) {
             // Asks the loop itself to restart after 3 s with a cause, and never calls done.
             running.restartAfter(3, CloudError(CloudErrorCode::serverRecordChanged));
         },
         CloudErrorCode::serverRecordChanged},
        {"restart reported by the stage",
         [](SyncLoop&, StageCompletion done) {
             // Reports a restart through done 3 s later on the main queue, with no cause of its
             // own.
             foundation::MainQueue::asyncAfter(
                 3, [done] { done(StageChange::restart, std::nullopt); });
         },
         CloudErrorCode::internalError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decisionsSeenByUpload.clear();
        // The fixture's upload stub forwards to this operation for the whole case.
        upload = c.upload;
        store().startStoreSync();
        // Each restart is one pending delay while the store stays locked. N advances of 3 s give N
        // + 1 upload runs, the first run plus one per restart; with a bound of 2 that is 3 runs.
        for (int restart = 0; restart < SyncLoop::maxRestartsPerPass; ++restart) {
            ASSERT_TRUE(pumpUntil([&] { return clock.pendingCount() == 1; }));
            EXPECT_TRUE(store().isLockedForSyncLoop());
            clock.advance(3);
        }
        if (c.endsWith == CloudErrorCode::internalError) {
            // The stage's own last restart is still due.
            ASSERT_TRUE(pumpUntil([&] { return clock.pendingCount() == 1; }));
            clock.advance(3);
        }
        ASSERT_TRUE(passEnded());
        EXPECT_EQ(decisionsSeenByUpload.size(), std::size_t(SyncLoop::maxRestartsPerPass + 1));
        ASSERT_TRUE(store().lastSyncError());
        // The pass ends with the restart's own cause, or with internalError when the stage gave
        // none.
        EXPECT_EQ(store().lastSyncError()->code(), c.endsWith);
        // The content-changes lock is released even though the pass ended at its restart bound.
        EXPECT_EQ(store().userInitiatedContentChangesLockDate(), std::nullopt);
    }
}

TEST_F(SyncLoopTest, TheNetworkCheckEndsThePassWhenOffline) {
    // The process-wide monitor is set offline; the check ends the pass with networkUnavailable,
    // and no master record reaches the server.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    ASSERT_TRUE(runPass());
    ASSERT_TRUE(store().lastSyncError());
    EXPECT_EQ(store().lastSyncError()->code(), CloudErrorCode::networkUnavailable);
    EXPECT_EQ(errorSounds, 1);
    EXPECT_FALSE(fetchMaster());
    // Set back to online, since the monitor is shared by everything in the process.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
}

TEST_F(SyncLoopTest, AFailedShareAcceptanceStaysPending) {
    const cloud::RecordID shareID{"MasterShare.Version2", CloudKitStoreSync::zoneID("_ann")};
    // A pending invitation from _ann carrying the token bogus-token; accepting it in the pass
    // fails.
    store().pendingShareMetadataByShareRecordID[shareID] =
        cloud::ShareMetadata{shareID, {"MASTER", shareID.zoneID}, "_ann", "_me", "bogus-token"};
    ASSERT_TRUE(runPass());
    // The failure sets the error, but the invitation stays pending for the next pass.
    EXPECT_TRUE(store().lastSyncError());
    ASSERT_EQ(PrivateSharing::pendingInvitations(store()).size(), 1u);

    // Until the user gives it up.
    ASSERT_TRUE(PrivateSharing::removePendingInvitation(store(), shareID));
    // With it removed, the next pass has nothing to accept and ends without an error.
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_TRUE(PrivateSharing::pendingInvitations(store()).empty());
}

TEST_F(SyncLoopTest, AWithdrawnObtainedShareIsPurged) {
    loadStore();
    // A local event in _ann's zone and a link to share S-A from _ann, while the server holds no
    // zone shared by _ann.
    addEvent("ANN", "_ann");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    sync().setLinkedShareRecordUniqueIdentifiersByUserName({{"_ann", "S-A"}});
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(store().lastSyncError());
    // With no share from _ann on the server, the pass drops her content and the link.
    EXPECT_TRUE(eventIdentifiers().isEmpty());
    EXPECT_TRUE(sync().linkedShareRecordUniqueIdentifiersByUserName().empty());
}

TEST_F(SyncLoopTest, AZoneListingWithoutDictionaryPurgesNothingShared) {
    loadStore();
    addEvent("ANN", "_ann");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    sync().setLinkedShareRecordUniqueIdentifiersByUserName({{"_ann", "S-A"}});
    // The same setup as above, but the shared zone listing comes back with neither zones nor an
    // error.
    store().setCloudContainer(std::make_shared<ZonelessContainer>(me));
    LogCapture log;
    ASSERT_TRUE(runPass());
    ASSERT_TRUE(store().lastSyncError());
    EXPECT_EQ(store().lastSyncError()->code(), CloudErrorCode::internalError);
    EXPECT_TRUE(log.contains("Warning: Unable to get zones, recordZoneByID dictionary is invalid"));
    // An unreadable listing must not count as every share being gone, so the event and the link
    // both stay.
    EXPECT_EQ(eventIdentifiers(), QStringList{"ANN"});
    EXPECT_EQ(sync().linkedShareRecordUniqueIdentifiersByUserName().size(), 1u);
}

TEST_F(SyncLoopTest, OnlyPushesOfTheTwoSubscriptionsStartAPass) {
    // Builds the payload a push carries for a given subscription identifier and scope.
    const auto userInfo = [](const QString& id, cloud::DatabaseScope scope) {
        return cloud::DatabaseNotification{id, scope}.userInfo();
    };
    EXPECT_TRUE(SyncLoop::supportsRemoteNotification(
        userInfo("PrivateDatabaseSubscription.Version1", cloud::DatabaseScope::privateScope)));
    EXPECT_TRUE(SyncLoop::supportsRemoteNotification(
        userInfo("SharedDatabaseSubscription.Version1", cloud::DatabaseScope::sharedScope)));
    {
        LogCapture log;
        // A subscription identifier the loop does not know is refused without any log line.
        EXPECT_FALSE(SyncLoop::supportsRemoteNotification(
            userInfo("PrivateDatabaseSubscription.Version2", cloud::DatabaseScope::privateScope)));
        EXPECT_TRUE(log.text().empty());
        // A database notification without a subscription identifier, or an
        // empty one: no pass, no message.
        auto withoutIdentifier =
            userInfo("PrivateDatabaseSubscription.Version1", cloud::DatabaseScope::privateScope);
        // Erasing the key leaves a database notification without a subscription identifier.
        withoutIdentifier.erase("subscriptionID");
        EXPECT_FALSE(SyncLoop::supportsRemoteNotification(withoutIdentifier));
        EXPECT_FALSE(
            SyncLoop::supportsRemoteNotification(userInfo("", cloud::DatabaseScope::sharedScope)));
        EXPECT_EQ(log.text(), "");
        // A payload that is not a database notification at all is refused and logged.
        EXPECT_FALSE(SyncLoop::supportsRemoteNotification({{"aps", QString("alert")}}));
        EXPECT_TRUE(log.contains("Unable to interpret userInfo"));
    }

    // A change made on another device of the same user reaches this one as
    // a push, which starts a pass.
    ASSERT_TRUE(runPass());
    // From here on, pushes to this store start passes.
    SyncLoop::observeRemoteNotifications(store());
    // A second container of the same user saves a record; the push that follows starts a pass,
    // whose upload is the second one recorded.
    auto otherDevice = server->container("_me", folder.filePath("other-assets"));
    cloud::Record record("ContentRecord", {"EVE.X", CloudKitStoreSync::zoneID()});
    ASSERT_FALSE(saveRecords(*otherDevice, {record}));
    EXPECT_TRUE(pumpUntil([&] { return decisionsSeenByUpload.size() == 2; }));
    EXPECT_TRUE(passEnded());
}

TEST_F(SyncLoopTest, SigningOutDuringAPassEndsItWithAnError) {
    // Held callbacks keep the pass waiting on its first cloud answer, so the container can be
    // removed while the pass is in flight.
    server->holdCallbacks();
    store().startStoreSync();
    // Several turns of the event loop let the queued request start the pass and send its first
    // call.
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    server->waitForHeldCallbacks(1);  // the account status
    // Removing the container signs out. Once the held answer is released, the pass finds no
    // container and ends with internalError, with the user unlinked.
    store().setCloudContainer(nullptr);
    server->releaseCallbacks();
    ASSERT_TRUE(passEnded());
    ASSERT_TRUE(store().lastSyncError());
    EXPECT_EQ(store().lastSyncError()->code(), CloudErrorCode::internalError);
    EXPECT_FALSE(sync().linkedUserName());
}

TEST_F(SyncLoopTest, AStageWithoutAStageChangeEndsThePass) {
    LogCapture log;
    // The store is locked by hand, as a running pass would lock it, and then continued with both
    // arguments empty: the loop logs the invalid change and unlocks.
    store().setLockedForSyncLoop(true);
    loop->continueSyncLoop(std::nullopt, std::nullopt);
    EXPECT_FALSE(store().isLockedForSyncLoop());
    EXPECT_TRUE(log.contains("Invalid stage change"));
}

// The transfer progress is told when the pass locks content changes, once
// for every record the change fetch delivers, and when the pass ends; a
// record whose name no class takes is logged once.
TEST_F(SyncLoopTest, APassTellsEachFetchedRecordAndLogsAnUnsupportedNameOnce) {
    // Replaces the fixture's loop with one on the store's own transfer stages, so no decisions are
    // recorded in this test.
    loop = SyncLoop::install(store());  // with the store's own transfer stages
    ASSERT_TRUE(runPass());
    // A record as another device of the user saves it: events and persons
    // with their payload, other names without one.
    int assets = 0;
    // The four characters after the prefix become the identifier; EVE. gives an empty identifier
    // and so gets no payload, like any other name.
    const auto record = [&](const QString& recordName) {
        cloud::Record result(ContentRecord::recordType(),
                             {recordName, CloudKitStoreSync::zoneID()});
        result.setValue(ContentRecord::appVersionKey(), appVersion());
        result.setValue(ContentRecord::modificationDateKey(), foundation::Date(5000));
        result.setValue(ContentRecord::deleteUponImportKey(), std::int64_t{0});
        const QString identifier = recordName.mid(4);
        foundation::PlistDictionary payload{{"rawLastModificationDate", foundation::Date(5000)}};
        if (recordName.startsWith("EVE.") && !identifier.isEmpty()) {
            payload.emplace("rawEventIdentifier", identifier);
            payload.emplace("rawStatus", "PLA");
            payload.emplace("rawTitle", "fetched");
        } else if (recordName.startsWith("PER.")) {
            payload.emplace("rawPersonIdentifier", identifier);
        } else {
            return result;
        }
        // Each payload is written to its own numbered file in the test folder and attached to the
        // record as an asset.
        const QString path = folder.filePath(QStringLiteral("payload-%1").arg(++assets));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*ContentRecord::serializedPayload(payload));
        result.setValue(ContentRecord::payloadKey(), cloud::Asset{path});
        return result;
    };
    struct Case {
        const char* name;
        QStringList recordNames;
        int progress;  // lock, one a record, end
        int unsupportedLines;
        QStringList events;  // after the pass
    };
    // progress is two plus one for each record delivered, supported or not, so four records give
    // 6. In the last case EVE. and XYZ.2 are the two unsupported names. events accumulate, because
    // the store keeps what earlier cases imported.
    const Case cases[] = {
        {"one changed record", {"EVE.A"}, 3, 0, {"A"}},
        {"two records in one page", {"EVE.B", "PER.C"}, 4, 0, {"A", "B"}},
        {"an unsupported record name", {"XYZ.1"}, 3, 1, {"A", "B"}},
        {"unsupported names among supported ones",
         {"EVE.D", "XYZ.2", "EVE.", "EVE.E"},
         6,
         2,
         {"A", "B", "D", "E"}},
    };
    // Counted for as long as the centre keeps the observer.
    const auto progress = std::make_shared<int>(0);
    // Counts every transfer-progress notification for the rest of the process, since the observer
    // is never removed.
    foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::transferProgressDidChangeNotification(),
        [progress](const foundation::Notification&) { ++*progress; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cloud::Record> records;
        for (const QString& recordName : c.recordNames) {
            records.push_back(record(recordName));
        }
        // Saved through the owner's own container; the pass then fetches them as changes.
        ASSERT_FALSE(saveRecords(*me, records));
        *progress = 0;
        LogCapture log;
        ASSERT_TRUE(runPass());
        EXPECT_FALSE(store().lastSyncError());
        EXPECT_EQ(*progress, c.progress);
        const std::string text = log.text();
        int unsupportedLines = 0;
        // Counts the log lines that mark an unsupported import; searching again from one past each
        // hit finds every later one.
        for (auto at = text.find("] Unsupported import of record: <Record: ");
             at != std::string::npos;
             at = text.find("] Unsupported import of record: <Record: ", at + 1)) {
            ++unsupportedLines;
        }
        EXPECT_EQ(unsupportedLines, c.unsupportedLines) << text;
        EXPECT_EQ(eventIdentifiers(), c.events);
    }
}

}  // namespace
