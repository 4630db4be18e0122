#pragma once

// The cloud half of the store's interface: the settings dictionary
// "tovquel.cloudKitStoreSettings", turning synchronisation on and off, the
// purges and resets of synced content, leaving a share obtained from another
// user, and the checks that tell the preference panes and the main window
// what is allowed now. A cheap handle on one CloudKitStore, whose fields it
// reads and writes; everything runs on the main thread.
//
// Purges, resets and the store-wide counts walk the synced classes of the
// store's model and always work on the view context. Each purge ends with one
// save through savePersistentContentChangesPostingNotification(false): it
// answers false when that save failed (no new token, no notification, the
// deletions stay pending in the context) or there is no store to save.

#include "core/SettingsStore.h"
#include "database/CloudKitStore.h"
#include "database/CloudSyncable.h"

#include "platform/cloud/Record.h"
#include "platform/cloud/RecordZoneID.h"
#include "platform/foundation/Date.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class CloudKitStoreSync {
public:
    using StoreStatus = CloudKitStore::StoreStatus;
    using UserDecision = CloudKitStore::UserDecision;

    explicit CloudKitStoreSync(CloudKitStore& store,
                               SettingsStore settings = SettingsStore::standard())
        : m_store(&store), m_settings(settings) {}
    // The handle on the shared store.
    static CloudKitStoreSync shared() { return CloudKitStoreSync(CloudKitStore::shared()); }

    CloudKitStore& store() const { return *m_store; }

    static QString containerIdentifier();  // "iCloud.tovquel.DrovanelZr03"
    static QString privateZoneName();      // "DrovanelZr03.Zone.Version1"
    // The zone of that name owned by the given user (the signed-in user by
    // default).
    static cloud::RecordZoneID zoneID(const QString& ownerName = cloud::currentUserDefaultName());

    // The advice shown for the two account statuses, none for the others.
    static std::optional<QString> accountIssueMessage(StoreStatus status);
    // invalidUserName to failedToShare: a pass ending in one plays the error
    // sound.
    static bool isErrorStatus(StoreStatus status);

    // --- settings

    bool synchronizationTurnedOff() const;
    void setSynchronizationTurnedOff(bool turnedOff) const;
    // None when empty.
    std::optional<QString> linkedUserName() const;
    void setLinkedUserName(const QString& userName) const;
    QString linkedMasterRecordUniqueIdentifier() const;
    void setLinkedMasterRecordUniqueIdentifier(const QString& identifier) const;
    // Entries that are not texts are left out.
    std::map<QString, QString> linkedShareRecordUniqueIdentifiersByUserName() const;
    void setLinkedShareRecordUniqueIdentifiersByUserName(
        const std::map<QString, QString>& identifiers) const;
    // The user the owned content was last synchronised with, kept when
    // synchronisation is turned off so that another account never receives
    // it without the user's decision; none when empty.
    std::optional<QString> previousLinkedUserName() const;
    void setPreviousLinkedUserName(const QString& userName) const;
    std::optional<foundation::Date> lastCorrectSyncDate() const;
    // None removes the entry.
    void setLastCorrectSyncDate(const std::optional<foundation::Date>& date) const;

    // --- state

    // The last error is network failure (4) or network unavailable (3).
    bool hasNetworkSyncError() const;
    // The last error is quota exceeded (25).
    bool hasQuotaExceededSyncError() const;
    // The objects waiting to be synced, over every synced class; 0 with "No
    // persistenContainer" before the store has loaded.
    std::int64_t uploadableObjectsCount() const;
    // Whether any synced class holds owned objects; false with "No
    // persistenContainer" before the store has loaded.
    bool hasOwnedContent() const;
    // The objects the upload set aside until they change, because no record
    // can be made of them (CloudKitStoreUpload.h), for the sync status: the
    // record name and the reason of each, in record-name order. Their change
    // is posted as transferProgressDidChangeNotification.
    std::vector<std::pair<QString, QString>> setAsideUploads() const;

    // --- turning synchronisation on and off

    // The first time: purges the obtained content and every sync state,
    // forgets pending share acceptances and the private zone and record,
    // unlinks the user, turns synchronisation off and removes the last correct
    // sync date. Always: sets the status.
    void turnOffSynchronization(StoreStatus status);
    // Allowed while no pass runs, synchronisation is off and the status is
    // idle, invalidUserName or invalidAppVersion: turns it on and asks for a
    // pass. Otherwise "Not permitted" is logged; the answer says which.
    bool handleTurnOnSynchronization();
    // Allowed while no pass runs: turns synchronisation off (status idle).
    bool handleTurnOffSynchronization();
    // Allowed while no pass runs and synchronisation is off: deletes the
    // owned content; false when refused or the save failed, which leaves
    // the view context as stored (the deletions are rolled back).
    bool handlePurgeOwnedContent();

    // --- purges and resets (callers check the lock)

    // Deletes the owned content and forgets the private zone's sync state.
    bool purgeOwnedContentAndSyncedProperties();
    // For a master record replaced elsewhere: deletes the owned content that
    // the old master record already held, keeps the edits never uploaded and
    // marks them for upload into the new one; forgets the private zone's sync
    // state.
    bool purgeOwnedContentKeepingPendingEdits();
    // Marks the owned content for upload again and forgets the private zone's
    // sync state.
    bool resetOwnedContentSyncState();
    // Deletes all obtained content, marks the owned content for upload and
    // forgets every sync state.
    bool purgeObtainedContentAndResetAllSyncedProperties();
    // Deletes what these owners shared and forgets their shares; an empty
    // list does nothing (no save, no notification) and answers true.
    bool purgeObtainedContentAndSyncedProperties(const QStringList& lostUserNames);

    // --- checks (all false while a pass runs or synchronisation is off)

    bool canPresentPrivateMasterSharingService() const;
    // The share must name the linked user as a participant.
    bool canHandleRemoveObtainedShare(const cloud::Record& share) const;
    bool canExecuteUserDecision(UserDecision decision) const;

    // --- network changes

    // Makes the store start a pass when the network monitor reports a change
    // and shouldSyncAfterNetworkStatusChange holds; the observation ends with
    // the store. Called once, right after the store is created.
    static void registerObservers(CloudKitStore& store);
    void handleNetworkStatusDidChange();
    // Connected, idle, and the last pass ended with a network error or the
    // last correct one more than 60 seconds ago.
    bool shouldSyncAfterNetworkStatusChange() const;

    // Leaves a share obtained from another user: deletes it from the shared
    // database with the store locked; when that succeeds, the owner's content
    // and sync state are purged. Refused ("Not permitted") when not allowed.
    void handleRemoveObtainedShare(const cloud::Record& share);

private:
    // Runs the operation on every synced class with the view context; false,
    // with "No persistenContainer" (or the given text), without one.
    bool forEachSyncableClass(
        const std::function<void(const CloudSyncableClass&, objectstore::ManagedObjectContext&)>&
            operation,
        const QString& missingContainerMessage, const QString& function) const;
    bool saveWithoutForcingTokenChange() const;
    void removeZoneSyncState(const QString& ownerName) const;
    void postDidChange() const;

    CloudKitStore* m_store;
    SettingsStore m_settings;
};
