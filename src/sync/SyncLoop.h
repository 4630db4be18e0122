#pragma once

// The synchronisation pass: a fixed table of stages run one after another on
// the main thread, each reporting exactly once what it asks for next. Cloud
// operations complete on the container's worker and are handed to the main
// queue before they touch the store; delays go through MainQueue::asyncAfter
// (its clock is replaceable in tests).
//
// install() makes the loop the store's pass engine: startStoreSync locks the
// store and the loop takes over at `initial` until endStoreSync unlocks it.
// The stages that fetch changes, download and upload call the transfer
// operations given at install time; a missing one moves straight on.

#include "core/SettingsStore.h"
#include "database/CloudKitStore.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/SyncStageChange.h"

#include "platform/cloud/CloudDatabase.h"
#include "platform/cloud/CloudError.h"
#include "platform/foundation/PlistValue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SyncLoop;

enum class SyncStage {
    initial,
    prepareCoreDataStack,
    getAccountStatus,
    checkIfTurnedOff,
    checkUserName,
    endEarlyIfFoundPrivateIncompatibleElement,
    pregetPrivateSharingRecordIfNeeded,
    executeUserDecision,
    checkNetworkConnection,
    getPrivateMasterZone,
    getPrivateMasterRecord,
    setupPrivateSubscription,
    setupSharedSubscription,
    acceptPendingShares,
    getPrivateSharingRecord,
    getObtainedSharingRecords,
    lockContentChanges,
    fetchPrivateDatabaseChanges,
    endLateIfFoundPrivateIncompatibleElement,
    fetchSharedDatabaseChanges,
    downloadPrivateContentRecords,
    uploadContentRecords,
    signalErrorIfFoundAnyIncompatibleElement,
    goIdle,
    end,
};

// Called once per stage, on the main thread.
using StageCompletion = StageCompletionHandler;

// The stages whose work lives with the record transfer. Each gets the loop
// (for the store, the settings and restartAfter) and the stage completion.
struct SyncTransferOperations {
    using Operation = std::function<void(SyncLoop&, StageCompletion)>;
    Operation fetchPrivateDatabaseChanges;
    Operation fetchSharedDatabaseChanges;
    Operation downloadPrivateContentRecords;
    Operation uploadContentRecords;

    // Change fetching, download and upload of the content records.
    static SyncTransferOperations standard();
};

class SyncLoop : public std::enable_shared_from_this<SyncLoop> {
public:
    // Restarts one pass may ask for (restartAfter or a stage's `restart`)
    // before it ends with the error instead.
    static constexpr int maxRestartsPerPass = 5;
    // The account status is asked again this often, this far apart.
    static constexpr int accountStatusRetries = 2;
    static constexpr double accountStatusRetryDelay = 3.0;

    // The loop of the store, made its pass engine.
    static std::shared_ptr<SyncLoop> install(
        CloudKitStore& store, SyncTransferOperations transfers = SyncTransferOperations::standard(),
        SettingsStore settings = SettingsStore::standard());

    SyncLoop(CloudKitStore& store, SyncTransferOperations transfers, SettingsStore settings);

    static QString stageName(SyncStage stage);

    CloudKitStore& store() const { return *m_store; }
    CloudKitStoreSync sync() const { return CloudKitStoreSync(*m_store, m_settings); }
    const SettingsStore& settings() const { return m_settings; }

    // Runs the stage, or ends the pass: at once with an error, and with
    // "Invalid stage change" logged without a stage. Main thread.
    void continueSyncLoop(std::optional<SyncStage> stage, const cloud::OptionalError& error);
    // The completion of the stage: turns its report into the next step.
    StageCompletion continueSyncLoopAfterStage(SyncStage stage);
    // Ends the pass and unlocks the store. Main thread.
    void endStoreSync(const cloud::OptionalError& error);

    // Called when a pass ends with an error or in one of the error statuses;
    // the application plays its error sound with it.
    void setErrorSound(std::function<void()> play) { m_errorSound = std::move(play); }

    // A new run from `initial` after the delay, for a stage that resolved a
    // refusal (cause) and wants the records read again. Past
    // maxRestartsPerPass the pass ends with the cause instead.
    void restartAfter(double seconds, const cloud::CloudError& cause);

    // The subscription identifier of a database scope; none, with "Unsupported
    // database scope" printed, for the public one.
    static std::optional<QString> subscriptionID(cloud::DatabaseScope scope);
    // Whether a push's user info is a database notification of one of the two
    // subscriptions; "Unable to interpret userInfo" when it is no database
    // notification.
    static bool supportsRemoteNotification(const foundation::PlistDictionary& userInfo);
    // Makes the container's pushes of the two subscriptions request a pass.
    static void observeRemoteNotifications(CloudKitStore& store);

    // The share operations run outside a pass, for the sharing dialog.
    using ShareCompletion =
        std::function<void(const std::optional<cloud::Record>& share, const cloud::OptionalError&)>;
    // Creates and saves the share of the master record, open to invited
    // users only (no public access).
    void syncNewShareRecord(const QString& title, const std::optional<QByteArray>& thumbnailData,
                            ShareCompletion completion);
    // Fetches the master record and its share again.
    void refetchExistingPrivateMasterShareRecords(
        std::function<void(const cloud::OptionalError&)> completion);

private:
    struct StageEntry;
    static const StageEntry& entry(SyncStage stage);

    // Runs the block on the main queue while the store lives.
    void onMain(std::function<void(SyncLoop&)> block);
    bool hasRetriesLeft(int& count);

    void initial(StageCompletion done);
    void prepareCoreDataStack(StageCompletion done);
    void getAccountStatus(StageCompletion done);
    void askAccountStatus(int retriesLeft, StageCompletion done);
    void checkIfTurnedOff(StageCompletion done);
    void checkUserName(StageCompletion done);
    void endIfFoundPrivateIncompatibleElement(StageCompletion done);
    void pregetPrivateSharingRecordIfNeeded(StageCompletion done);
    void executeUserDecision(StageCompletion done);
    void startOver(StageCompletion done);
    void checkNetworkConnection(StageCompletion done);
    void getPrivateMasterZone(StageCompletion done);
    void getPrivateMasterRecord(StageCompletion done);
    void handleFetchedMasterRecord(const std::optional<cloud::Record>& record,
                                   StageCompletion done);
    void createMasterRecord(StageCompletion done);
    void setupPrivateSubscription(StageCompletion done);
    void setupSharedSubscription(StageCompletion done);
    void setupSubscription(cloud::DatabaseScope scope, StageCompletion done);
    void acceptPendingShares(StageCompletion done);
    void getPrivateSharingRecord(StageCompletion done);
    void getObtainedSharingRecords(StageCompletion done);
    void fetchObtainedShares(const QStringList& owners, StageCompletion done);
    void lockContentChanges(StageCompletion done);
    void fetchPrivateDatabaseChanges(StageCompletion done);
    void fetchSharedDatabaseChanges(StageCompletion done);
    void downloadPrivateContentRecords(StageCompletion done);
    void uploadContentRecords(StageCompletion done);
    void signalErrorIfFoundAnyIncompatibleElement(StageCompletion done);
    void goIdle(StageCompletion done);
    void endStage(StageCompletion done);

    void runTransfer(const SyncTransferOperations::Operation& operation, StageCompletion done);
    // Whether the owned content waits for the user's decision: it was
    // synchronised with another account than the one signed in now.
    bool ownedContentBelongsToAnotherUser(const QString& userName) const;
    void purgeOwner(const QString& ownerName);

    CloudKitStore* m_store;
    std::weak_ptr<CloudKitStore> m_weakStore;
    SyncTransferOperations m_transfers;
    SettingsStore m_settings;
    std::function<void()> m_errorSound;
    int m_restartsThisPass = 0;
    std::optional<cloud::CloudError> m_lastRestartCause;
};
