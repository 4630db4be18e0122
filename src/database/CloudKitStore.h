#pragma once

// The one store object of the application: it owns the local persistent
// container "CoreData.Version1" with its main-thread view context, the change
// token by which every other component learns that the stored content
// changed, and the state of the synchronisation pass.
//
// Every save of user content goes through
// savePersistentContentChangesPostingNotification: only a successful save
// gets a new token and posts "tovquel.cloudKitStoreDidChangeNotification";
// a failed one is answered to the caller and leaves the context's changes
// pending. A pass (startStoreSync) loads the persistent store when it is not
// loaded yet; the cloud stages follow that load once synchronisation exists.
//
// Everything here runs on the main thread, except startStoreSync, which may
// be called from any thread and always carries out its request later on the
// main queue.

#include "platform/foundation/Date.h"
#include "platform/foundation/MainQueue.h"
#include "platform/objectstore/PersistentContainer.h"
#include "platform/objectstore/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CloudKitStore : public std::enable_shared_from_this<CloudKitStore> {
public:
    enum class StoreStatus {
        uninitialized,
        busy,
        idle,
        noAccount,
        restrictedAccount,
        invalidUserName,
        invalidAppVersion,
        failedToStartOver,
        cloudDataLost,
        failedToShare,
    };

    enum class UserDecision { startOver, deleteDeviceData, uploadDeviceData };

    // "tovquel.cloudKitStoreDidChangeNotification"
    static QString didChangeNotification();
    // "tovquel.cloudKitTransferProgressDidChangeNotification"
    static QString transferProgressDidChangeNotification();

    // The store, created on first use.
    static CloudKitStore& shared();
    // Replaces the shared store by a fresh one whose store file lives in the
    // folder (the application support folder when none is given). For tests;
    // references to the old store must not be used afterwards.
    static void resetSharedForTesting(const std::optional<QString>& storeFolder = std::nullopt);

    explicit CloudKitStore(std::optional<QString> storeFolder = std::nullopt);
    ~CloudKitStore();
    CloudKitStore(const CloudKitStore&) = delete;
    CloudKitStore& operator=(const CloudKitStore&) = delete;

    // Called once the persistent store has loaded without error.
    std::function<void()> launchCompletionHandler;

    StoreStatus storeStatus() const { return m_storeStatus; }
    // True while a pass runs.
    bool isLockedForSyncLoop() const { return m_isLockedForSyncLoop; }
    // While it holds a date, editors refuse user-initiated content changes:
    // from the store's creation until the persistent store has loaded.
    std::optional<foundation::Date> userInitiatedContentChangesLockDate() const {
        return m_userInitiatedContentChangesLockDate;
    }
    bool wantsNextTransmittionCycle() const { return m_wantsNextTransmittionCycle; }
    // The error the last pass ended with.
    std::optional<QString> lastSyncError() const { return m_lastSyncError; }
    std::optional<UserDecision> requestedUserDecision() const { return m_requestedUserDecision; }

    // A pass scheduled after a delay by the data-access methods; the
    // application refuses to quit while it is pending.
    const std::shared_ptr<foundation::DispatchWorkItem>& delayedSyncWorkItem() const {
        return m_delayedSyncWorkItem;
    }
    void setDelayedSyncWorkItem(std::shared_ptr<foundation::DispatchWorkItem> item) {
        m_delayedSyncWorkItem = std::move(item);
    }

    // The loaded container; none until a pass has loaded the persistent store.
    objectstore::PersistentContainer* persistentContainer() const {
        return m_persistentContainer.get();
    }
    // A fresh upper-case UUID text after every successful save; "" at first.
    const QString& persistentContentChangeToken() const { return m_persistentContentChangeToken; }

    // The folder of the store file; none without an application data folder.
    std::optional<QString> storeFolder() const;

    // Saves the view context when it has changes or the flag is set, then gives
    // the token a new value and posts the change notification. Without changes
    // and without the flag, it logs "Attempting to save without changes",
    // keeps the token and still posts. False, with nothing posted and the
    // token kept, when there is no view context ("Unable to get
    // managedObjectContext") or the save failed (its changes stay pending).
    bool savePersistentContentChangesPostingNotification(bool forceTokenChange);

    // Requests a pass. While one runs, the request only makes the running
    // pass start over at its end; the decision of such a request is dropped.
    void startStoreSync(std::optional<UserDecision> decision = std::nullopt);

private:
    void beginPass(std::optional<UserDecision> decision);
    // Runs the stages of one pass until its end.
    void runPass();
    // Creates and loads the persistent container when there is none.
    objectstore::Status prepareCoreDataStack();
    void endStoreSync(const std::optional<QString>& error);

    const std::optional<QString> m_storeFolder;
    StoreStatus m_storeStatus = StoreStatus::uninitialized;
    bool m_isLockedForSyncLoop = false;
    std::optional<foundation::Date> m_userInitiatedContentChangesLockDate;
    bool m_wantsNextTransmittionCycle = false;
    std::optional<QString> m_lastSyncError;
    std::optional<UserDecision> m_requestedUserDecision;
    std::shared_ptr<foundation::DispatchWorkItem> m_delayedSyncWorkItem;
    std::unique_ptr<objectstore::PersistentContainer> m_persistentContainer;
    QString m_persistentContentChangeToken;
};
