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
// pending (a conflict with another writer discards them instead). A pass (startStoreSync) loads the
// persistent store when it is not loaded yet; the cloud stages follow that load once
// synchronisation exists.
//
// Everything here runs on the main thread, except startStoreSync, which may
// be called from any thread and always carries out its request later on the
// main queue.

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "database/EventScope.h"
#include "database/PersonScope.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"
#include "platform/cloud/RecordZoneID.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/MainQueue.h"
#include "platform/objectstore/ManagedObjectID.h"
#include "platform/objectstore/PersistentContainer.h"
#include "platform/objectstore/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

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

    // What made a zone's content unreadable for this version.
    enum class IncompatibleElement { newerVersionContentRecord, newerPrivateMasterRecord };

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
    // The error the last pass or share operation ended with.
    const std::optional<cloud::CloudError>& lastSyncError() const { return m_lastSyncError; }
    std::optional<UserDecision> requestedUserDecision() const { return m_requestedUserDecision; }
    // A decision asked for while a pass ran: the next pass executes it.
    std::optional<UserDecision> pendingUserDecision() const { return m_pendingUserDecision; }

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
    // The identifiers of the events that changed from `token` to the current
    // token, when that change was one save of the view context that changed
    // events only (no person) and no other writer had written to the store
    // since the save before; otherwise none, and a reader reads everything
    // again. A reader of a few events can then read only those.
    std::optional<QStringList> eventIdentifiersChangedSince(const QString& token) const;

    // --- Cloud state
    //
    // Kept here so that it lives and resets with the store; the sync engine
    // (src/sync) reads and writes it, on the main thread only.

    void setStoreStatus(StoreStatus status) { m_storeStatus = status; }
    void setLockedForSyncLoop(bool locked) { m_isLockedForSyncLoop = locked; }
    void setLastSyncError(std::optional<cloud::CloudError> error) {
        m_lastSyncError = std::move(error);
    }
    void setWantsNextTransmittionCycle(bool wants) { m_wantsNextTransmittionCycle = wants; }
    void setRequestedUserDecision(std::optional<UserDecision> decision) {
        m_requestedUserDecision = decision;
    }
    // The pending decision, which is then no longer pending.
    std::optional<UserDecision> takePendingUserDecision() {
        return std::exchange(m_pendingUserDecision, std::nullopt);
    }
    void setUserInitiatedContentChangesLockDate(std::optional<foundation::Date> date) {
        m_userInitiatedContentChangesLockDate = date;
    }

    // The engine that runs a pass once startStoreSync has locked the store
    // (the cloud half installs it); without one a pass only loads the local
    // store. The engine ends the pass through its own end.
    void setPassEngine(std::function<void(CloudKitStore&)> engine) {
        m_passEngine = std::move(engine);
    }
    // Creates and loads the persistent container when there is none; the
    // first successful load clears the content lock, saves with a forced
    // token and calls launchCompletionHandler.
    objectstore::Status loadPersistentStoreIfNeeded() { return prepareCoreDataStack(); }

    // The cloud service of the signed-in account; none until one is set (sync
    // stays off without an account).
    const std::shared_ptr<cloud::CloudContainer>& cloudContainer() const {
        return m_cloudContainer;
    }
    void setCloudContainer(std::shared_ptr<cloud::CloudContainer> container) {
        m_cloudContainer = std::move(container);
    }
    // The user's own zone "DrovanelZr03.Zone.Version1", its master record
    // "MASTER" and that record's share, once a pass has found them.
    std::optional<cloud::RecordZone> privateMasterZone;
    std::optional<cloud::Record> privateMasterRecord;
    std::optional<cloud::Record> privateShareRecord;
    // Shares obtained from other users, by the owner's user record name.
    std::map<QString, cloud::Record> obtainedShareRecordsByUserName;
    // Zones whose content a newer version of the application wrote.
    std::map<cloud::RecordZoneID, IncompatibleElement> incompatibleElementByZoneID;
    // Shares the user accepted that the next pass still has to accept.
    std::map<cloud::RecordID, cloud::ShareMetadata> pendingShareMetadataByShareRecordID;
    // Objects whose record the upload cannot make (see CloudKitStoreUpload.h),
    // by the object's URI: set aside so that they never hold up the others,
    // and taken again once they change.
    struct SetAsideUpload {
        objectstore::ManagedObjectID objectID;
        QString recordName;
        QString reason;
        // A digest of the payload the object had when it was set aside.
        QByteArray payloadDigest;
    };
    std::map<QString, SetAsideUpload> setAsideUploads;

    // Keeps an observation of the default notification centre that one of the
    // store's halves registered for it; removed when the store ends.
    void keepObservation(std::uint64_t observerToken) { m_observerTokens.push_back(observerToken); }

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
    // pass start over at its end; the decision of such a request is kept
    // (pendingUserDecision) for the next run, which executes it once.
    void startStoreSync(std::optional<UserDecision> decision = std::nullopt);

    // --- Data access (CloudKitStoreCoreData.cpp)
    //
    // The methods through which windows, the report and the services read and
    // write the journal, all on the view context and on the main thread.
    // Before the store has loaded they log "Unable to get persistent context"
    // and answer nothing (0, an empty list, false) without writing.

    // The event of the identifier, with its attachments when asked; none when
    // no object has it.
    std::optional<CustodyEvent> event(const QString& identifier, bool shouldLoadBlobContainer);
    // The events of the period query, without attachments, unsorted.
    std::vector<CustodyEvent> events(EventScope scope,
                                     const std::optional<foundation::DateInterval>& interval,
                                     const std::optional<CustodyPerson>& caregiver,
                                     const std::optional<CustodyPerson>& beneficiary,
                                     std::optional<CustodyEventType> eventType);
    // The events among the identifiers that the period query of the scope
    // lists (without an interval: the scope's query over every date),
    // without attachments, in the store's order.
    std::vector<CustodyEvent> events(EventScope scope,
                                     const std::optional<foundation::DateInterval>& interval,
                                     const QStringList& identifiers);
    // The events of every scope in the period, without attachments, in the
    // store's order: what events(all, interval, ...) lists. While the store
    // holds what it held at the last such call (no save of any context or
    // program since, no unsaved change here, the same current calendar), the
    // events of the part of the period that call covered come from its
    // answer and only the rest is read: a calendar stepping by a month reads
    // the new weeks alone.
    std::vector<CustodyEvent> calendarEvents(const foundation::DateInterval& interval);
    // The repeating series whose rule ends between 28 days before and 21 days
    // after the start of the key date's day (both ends included).
    std::vector<CustodyEvent> expiringRecurringEvents(foundation::Date keyDate);
    // The occurrences of the series that are no longer generated ones: edited,
    // canceled or removed.
    std::vector<CustodyEvent> editedOccurrences(const CustodyEvent& recurringEvent);

    // The number of events of the scope in the interval.
    std::int64_t custodyEventCount(EventScope scope,
                                   const std::optional<foundation::DateInterval>& interval);
    // The number of events naming the person (of every status), optionally
    // only those of the person's share.
    std::int64_t custodyEventCount(const CustodyPerson& person, bool matchingSharingUserName);

    // The readable persons of the scope (callers ask for primary).
    std::vector<CustodyPerson> persons(PersonScope scope);
    // The primary persons without their attachments (empty containers): a
    // lighter read for lists that show no pictures.
    std::vector<CustodyPerson> primaryPersonsWithoutAttachments();
    // The primary persons of each sharing user name ("" for the user's own).
    std::map<QString, std::vector<CustodyPerson>> primaryPersonsBySharingUserName();

    // The editor's proposals for an event: the distinct stored titles of its
    // type in ascending order, and the distinct planned and actual amounts
    // of its type (and, when matching, of exactly its title), smallest first.
    QStringList proposedTitles(const CustodyEvent& event);
    std::vector<foundation::Decimal> proposedAmounts(const CustodyEvent& event, bool matchingTitle);

    // Writes the event: over the stored object of its identifier when there
    // is one, as a new object otherwise (an event with a store identity whose
    // object is gone is not brought back). Shared read-only persons it names
    // are first cloned as owned persons and the event names the clones. With
    // saveAndSync, saved and synced after the delay (saveAndScheduleSync).
    // False when nothing was written (not owned, object gone, no store) or
    // the save failed; a refused write is not saved.
    bool updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync, int syncDelaySeconds);
    // Deletes the event (a deletion marker or, never uploaded, outright);
    // with saveAndSync, saved and synced at once. False, without saving, when
    // the event is not stored or not owned; false when the save failed.
    bool deleteEvent(const CustodyEvent& event, bool saveAndSync);

    // A stored person (one with a store identity) is an edit of the
    // unmodified copy, which it needs ("Invalid agruments" without it); any
    // other is inserted. With saveAndSync, saved and synced at once. False
    // when nothing was written (refused edit or insert, no store) or the save
    // failed; a refused write is not saved.
    bool updateOrInsertPerson(const CustodyPerson& person,
                              const std::optional<CustodyPerson>& unmodifiedPerson,
                              bool saveAndSync);
    // Deletes every owned object of the person; with saveAndSync, saved and
    // synced at once. False as for updateOrInsertPerson.
    bool deletePerson(const CustodyPerson& person, bool saveAndSync);

    // Saves the view context (a new token and the change notification) and
    // asks for a sync pass: at once for a delay below 1 second, otherwise
    // after the delay, replacing any pass still pending, so that a burst of
    // saves ends in one pass the delay after the last of them. A save without
    // delay cancels a pending pass. False when the save failed: then no pass
    // is asked for and a pending one stays.
    bool saveAndScheduleSync(int delaySeconds);
    // The body of the delayed pass: clears the pending item, starts a pass.
    void performDelayedSync();

private:
    // The view context, or none with "Unable to get persistent context"
    // logged for the function.
    objectstore::ManagedObjectContext* dataAccessContext(const QString& function) const;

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
    std::optional<cloud::CloudError> m_lastSyncError;
    std::optional<UserDecision> m_requestedUserDecision;
    std::optional<UserDecision> m_pendingUserDecision;
    std::function<void(CloudKitStore&)> m_passEngine;
    std::shared_ptr<foundation::DispatchWorkItem> m_delayedSyncWorkItem;
    std::unique_ptr<objectstore::PersistentContainer> m_persistentContainer;
    QString m_persistentContentChangeToken;
    // What the last save changed, when only events changed (see
    // eventIdentifiersChangedSince), and the store's data version after the
    // last save, which tells whether another writer wrote since.
    struct EventChange {
        QString fromToken;
        QStringList identifiers;
    };
    std::optional<EventChange> m_lastEventChange;
    // What the view context's store held when an answer was read: the data
    // version (a commit of any other connection changes it) and the count of
    // the context's own saves. None while the context has unsaved changes or
    // the store cannot be asked: then no answer is kept.
    struct StoreStamp {
        std::int64_t dataVersion = 0;
        std::int64_t writingSaves = 0;
        bool operator==(const StoreStamp&) const = default;
    };
    static std::optional<StoreStamp> storeStamp(objectstore::ManagedObjectContext& context);
    // Drops every kept answer (another container, another connection).
    void forgetKeptAnswers();
    // The last answer of calendarEvents and the state of the store it read.
    struct KeptPeriod {
        foundation::DateInterval interval;
        StoreStamp stamp;
        foundation::Calendar calendar;
        std::vector<CustodyEvent> events;
    };
    std::optional<KeptPeriod> m_keptPeriod;
    // The editor's proposals read while the store held what the stamp says
    // (the editor asks again for every row it fills, a ten-year journal's
    // titles and amounts a few tens of milliseconds each time). Titles by
    // event type; amounts by event type, whether matching a title, and it.
    struct KeptProposals {
        StoreStamp stamp;
        std::map<CustodyEventType, QStringList> titles;
        std::map<std::tuple<CustodyEventType, bool, QString>, std::vector<foundation::Decimal>>
            amounts;
    };
    std::optional<KeptProposals> m_keptProposals;
    // The kept proposals, emptied first when the store changed since they
    // were read; none when no answer may be kept now.
    KeptProposals* keptProposals(objectstore::ManagedObjectContext& context);
    std::optional<std::int64_t> m_dataVersionAfterSave;
    std::shared_ptr<cloud::CloudContainer> m_cloudContainer;
    std::vector<std::uint64_t> m_observerTokens;
};
