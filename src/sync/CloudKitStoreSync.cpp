/*
 * Implements CloudKitStoreSync, a handle that reads and writes one CloudKitStore's fields and a
 * single settings dictionary. It turns synchronisation on and off, purges and resets synced
 * content, and leaves obtained shares. Every purge and reset follows the same order. First it
 * walks the synced classes on the view context through forEachSyncableClass. Then it clears the
 * settings entries and store fields for the zones involved. Last, it ends in one save through
 * saveWithoutForcingTokenChange. Permission checks test the sync-loop lock, the turned-off flag
 * and the store status before any of this runs.
 */
#include "sync/CloudKitStoreSync.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "database/CloudSyncable.h"
#include "database/StoreModel.h"
#include "sync/NetworkMonitor.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <algorithm>

using foundation::PlistDictionary;
using foundation::PlistValue;
using StoreStatus = CloudKitStore::StoreStatus;
using UserDecision = CloudKitStore::UserDecision;

namespace {

// Every entry read or written in this file lives inside this one settings dictionary, so each
// accessor passes it as the dictionary key.
const QString settingsKey = settingskeys::cloudKitStoreSettings;
// An entry name defined only here, stored in the same dictionary as the shared setting keys.
const QString previousLinkedUserNameEntry = QStringLiteral("PreviousLinkedUserName");

// The two spellings the store's entries have always used.
QString noContainerMessage() { return QStringLiteral("No persistenContainer"); }
// Each caller of forEachSyncableClass picks one of these two texts for the line logged when there
// is no view context.
QString noPersistentContainerMessage() { return QStringLiteral("No persistentContainer"); }

// Linear search of a short brace list: isOneOf(idle, {idle, invalidUserName}) is true, and an
// empty list always gives false.
bool isOneOf(StoreStatus status, std::initializer_list<StoreStatus> statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

}  // namespace

QString CloudKitStoreSync::containerIdentifier() {
    return QStringLiteral("iCloud.tovquel.DrovanelZr03");
}

QString CloudKitStoreSync::privateZoneName() {
    return QStringLiteral("DrovanelZr03.Zone.Version1");
}

// Pairs the fixed private zone name with an owner, so the signed-in user's zone and each sharing
// user's zone differ only by ownerName; removeZoneSyncState relies on this to find a sharing
// owner's token and incompatibility entry.
cloud::RecordZoneID CloudKitStoreSync::zoneID(const QString& ownerName) {
    return cloud::RecordZoneID{privateZoneName(), ownerName};
}

// Only noAccount and restrictedAccount produce text: the localized issue, one space, then the
// localized advice. Every other status gives none.
std::optional<QString> CloudKitStoreSync::accountIssueMessage(StoreStatus status) {
    QString issue;
    if (status == StoreStatus::noAccount) {
        issue = localized(QStringLiteral("ICLOUD ACCOUNT IS UNAVAILABLE"));
    } else if (status == StoreStatus::restrictedAccount) {
        issue = localized(QStringLiteral("ICLOUD ACCOUNT IS RESTRICTED"));
    } else {
        return std::nullopt;
    }
    return issue + QLatin1Char(' ') +
           localized(
               QStringLiteral("MAKE SURE THAT ICLOUD DRIVE IS TURNED ON IN SYSTEM PREFERENCES"));
}

// Relies on the enumerators' declaration order: every status declared at or after invalidUserName
// counts as an error. Reordering the enumeration changes the answer.
bool CloudKitStoreSync::isErrorStatus(StoreStatus status) {
    return static_cast<int>(status) >= static_cast<int>(StoreStatus::invalidUserName);
}

// --- settings

bool CloudKitStoreSync::synchronizationTurnedOff() const {
    return m_settings.boolInDictionary(settingskeys::synchronizationTurnedOff.entry, settingsKey);
}

void CloudKitStoreSync::setSynchronizationTurnedOff(bool turnedOff) const {
    m_settings.setBoolInDictionary(turnedOff, settingskeys::synchronizationTurnedOff.entry,
                                   settingsKey);
}

std::optional<QString> CloudKitStoreSync::linkedUserName() const {
    auto name = m_settings.stringInDictionary(settingskeys::linkedUserName.entry, settingsKey);
    // An empty stored string reads as no link, which is how turnOffSynchronization unlinks: it
    // stores an empty name rather than removing the entry.
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void CloudKitStoreSync::setLinkedUserName(const QString& userName) const {
    m_settings.setStringInDictionary(userName, settingskeys::linkedUserName.entry, settingsKey);
}

// Unlike the user names, a missing entry gives an empty string rather than none; the resets clear
// it by storing an empty string.
QString CloudKitStoreSync::linkedMasterRecordUniqueIdentifier() const {
    return m_settings
        .stringInDictionary(settingskeys::linkedMasterRecordUniqueIdentifier.entry, settingsKey)
        .value_or(QString());
}

void CloudKitStoreSync::setLinkedMasterRecordUniqueIdentifier(const QString& identifier) const {
    m_settings.setStringInDictionary(
        identifier, settingskeys::linkedMasterRecordUniqueIdentifier.entry, settingsKey);
}

std::optional<QString> CloudKitStoreSync::previousLinkedUserName() const {
    auto name = m_settings.stringInDictionary(previousLinkedUserNameEntry, settingsKey);
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void CloudKitStoreSync::setPreviousLinkedUserName(const QString& userName) const {
    m_settings.setStringInDictionary(userName, previousLinkedUserNameEntry, settingsKey);
}

// Rebuilds a plain map from the stored plist dictionary. A missing entry or a value that is not a
// dictionary gives an empty map.
std::map<QString, QString> CloudKitStoreSync::linkedShareRecordUniqueIdentifiersByUserName() const {
    std::map<QString, QString> identifiers;
    const auto stored = m_settings.objectInDictionary(
        settingskeys::linkedShareRecordUniqueIdentifiersByUserNameEntry, settingsKey);
    if (const PlistDictionary* entries = stored ? stored->dictionary() : nullptr) {
        for (const auto& [userName, value] : *entries) {
            if (const auto identifier = value.toText()) {
                identifiers.emplace(userName, *identifier);
            }
        }
    }
    return identifiers;
}

// Replaces the whole stored dictionary; an empty map stores an empty dictionary rather than
// removing the entry.
void CloudKitStoreSync::setLinkedShareRecordUniqueIdentifiersByUserName(
    const std::map<QString, QString>& identifiers) const {
    PlistDictionary entries;
    for (const auto& [userName, identifier] : identifiers) {
        entries.emplace(userName, PlistValue(identifier));
    }
    m_settings.setObjectInDictionary(
        PlistValue(std::move(entries)),
        settingskeys::linkedShareRecordUniqueIdentifiersByUserNameEntry, settingsKey);
}

std::optional<foundation::Date> CloudKitStoreSync::lastCorrectSyncDate() const {
    const auto stored =
        m_settings.objectInDictionary(settingskeys::lastCorrectSyncDateEntry, settingsKey);
    // None both when the entry is missing and when toDate yields none for the stored value.
    return stored ? stored->toDate() : std::nullopt;
}

void CloudKitStoreSync::setLastCorrectSyncDate(const std::optional<foundation::Date>& date) const {
    m_settings.setObjectInDictionary(
        date ? std::optional<PlistValue>(PlistValue(*date)) : std::nullopt,
        settingskeys::lastCorrectSyncDateEntry, settingsKey);
}

// --- state

bool CloudKitStoreSync::hasNetworkSyncError() const {
    // Reads the error the store kept from its last pass; with no error both this and the quota
    // check answer false.
    const auto& error = m_store->lastSyncError();
    return error && error->isNetworkError();
}

bool CloudKitStoreSync::hasQuotaExceededSyncError() const {
    const auto& error = m_store->lastSyncError();
    return error && error->code() == cloud::CloudErrorCode::quotaExceeded;
}

// The view context is looked up before any class is visited. Without a container or context, the
// operation never runs, the message is logged under the given function name, and false is
// returned. Callers that ignore the result then return their initial values, such as 0 or false.
bool CloudKitStoreSync::forEachSyncableClass(
    const std::function<void(const CloudSyncableClass&, objectstore::ManagedObjectContext&)>&
        operation,
    const QString& missingContainerMessage, const QString& function) const {
    auto* container = m_store->persistentContainer();
    auto* context = container ? container->viewContext() : nullptr;
    if (!context) {
        LOG_ERROR(missingContainerMessage, function);
        return false;
    }
    for (const CloudSyncableClass* syncableClass :
         StoreModel::cloudSyncableClasses(container->model())) {
        operation(*syncableClass, *context);
    }
    return true;
}

std::int64_t CloudKitStoreSync::uploadableObjectsCount() const {
    std::int64_t count = 0;
    forEachSyncableClass(
        [&](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            // A class whose count is unavailable adds 0, so the total undercounts rather than
            // failing.
            count += syncableClass.uploadableObjectsCount(context).value_or(0);
        },
        noContainerMessage(), QStringLiteral("uploadableObjectsCount"));
    return count;
}

bool CloudKitStoreSync::hasOwnedContent() const {
    bool found = false;
    forEachSyncableClass(
        [&](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            // Once a class answers true, the remaining classes are not queried, though the loop
            // still visits them.
            found = found || syncableClass.hasOwnedObjects(context);
        },
        noContainerMessage(), QStringLiteral("hasOwnedContent"));
    return found;
}

// --- turning synchronisation on and off

void CloudKitStoreSync::turnOffSynchronization(StoreStatus status) {
    // Only the first call while synchronisation is on purges and unlinks; later calls find the
    // flag set and only update the status. The purge runs before the flags change. The current
    // linked user is copied into previousLinkedUserName before the link is cleared to an empty
    // name.
    if (!synchronizationTurnedOff()) {
        purgeObtainedContentAndResetAllSyncedProperties();
        m_store->pendingShareMetadataByShareRecordID.clear();
        m_store->privateMasterRecord.reset();
        m_store->privateMasterZone.reset();
        if (const auto userName = linkedUserName()) {
            setPreviousLinkedUserName(*userName);
        }
        setLinkedUserName(QString());
        setSynchronizationTurnedOff(true);
        setLastCorrectSyncDate(std::nullopt);
    }
    m_store->setStoreStatus(status);
}

bool CloudKitStoreSync::handleTurnOnSynchronization() {
    // Three refusals in one test: a running pass, synchronisation already on, or a status other
    // than idle, invalidUserName or invalidAppVersion. The flag is cleared before the pass is
    // requested.
    if (m_store->isLockedForSyncLoop() || !synchronizationTurnedOff() ||
        !isOneOf(m_store->storeStatus(), {StoreStatus::idle, StoreStatus::invalidUserName,
                                          StoreStatus::invalidAppVersion})) {
        LOG_ERROR(QStringLiteral("Not permitted"),
                  QStringLiteral("handleTurnOnSynchronization(_:)"));
        return false;
    }
    setSynchronizationTurnedOff(false);
    m_store->startStoreSync();
    return true;
}

bool CloudKitStoreSync::handleTurnOffSynchronization() {
    if (m_store->isLockedForSyncLoop()) {
        LOG_ERROR(QStringLiteral("Not permitted"),
                  QStringLiteral("handleTurnOffSynchronization(_:)"));
        return false;
    }
    // The error is cleared before the status changes, so listeners of the posted notification see
    // no error left from an earlier pass.
    m_store->setLastSyncError(std::nullopt);
    turnOffSynchronization(StoreStatus::idle);
    postDidChange();
    return true;
}

bool CloudKitStoreSync::handlePurgeOwnedContent() {
    static const QString function = QStringLiteral("handlePurgeOwnedContent(_:)");
    // Refused while a pass runs or while synchronisation is on.
    if (m_store->isLockedForSyncLoop() || !synchronizationTurnedOff()) {
        LOG_ERROR(QStringLiteral("Not permitted"), function);
        return false;
    }
    // Even without a container the save below is still attempted, and its result alone decides the
    // answer.
    forEachSyncableClass(
        [](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            syncableClass.purgeOwnedObjects(context);
        },
        noContainerMessage(), function);
    if (saveWithoutForcingTokenChange()) {
        return true;
    }
    // Nothing was removed: the deletions must not stay pending in the view
    // context, where windows would show them and a later save would carry
    // them out.
    if (objectstore::PersistentContainer* container = m_store->persistentContainer()) {
        container->viewContext()->rollback();
    }
    return false;
}

// --- purges and resets

bool CloudKitStoreSync::purgeOwnedContentAndSyncedProperties() {
    // The three private-zone resets differ only in what they do to the objects. Each then clears
    // the private zone's change token, the linked master record identifier, the private share
    // record and the private zone's incompatibility entry, and saves. These settings writes happen
    // whether or not the save succeeds.
    forEachSyncableClass(
        [](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            syncableClass.purgeOwnedObjects(context);
        },
        noPersistentContainerMessage(), QStringLiteral("purgeOwnedContentAndSyncedProperties()"));
    m_settings.setServerChangeToken(std::nullopt, zoneID());
    setLinkedMasterRecordUniqueIdentifier(QString());
    m_store->privateShareRecord.reset();
    m_store->incompatibleElementByZoneID.erase(zoneID());
    return saveWithoutForcingTokenChange();
}

bool CloudKitStoreSync::purgeOwnedContentKeepingPendingEdits() {
    using objectstore::Predicate;
    // Owned objects whose upload need is neither create nor update. Objects still waiting to be
    // uploaded fall outside this predicate and survive the purge.
    const Predicate uploaded = CloudSyncableClass::ownedObjectsPredicate() &&
                               !Predicate::in(CloudSyncableManagedObject::uploadNeedKey(),
                                              {QStringLiteral("create"), QStringLiteral("update")});
    forEachSyncableClass(
        [&](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            syncableClass.purgeObjects(uploaded, context);
            // For each class, the sync-state reset runs after that class's purge.
            syncableClass.resetOwnedObjectsSyncState(context);
        },
        noPersistentContainerMessage(), QStringLiteral("purgeOwnedContentKeepingPendingEdits()"));
    m_settings.setServerChangeToken(std::nullopt, zoneID());
    setLinkedMasterRecordUniqueIdentifier(QString());
    m_store->privateShareRecord.reset();
    m_store->incompatibleElementByZoneID.erase(zoneID());
    return saveWithoutForcingTokenChange();
}

bool CloudKitStoreSync::resetOwnedContentSyncState() {
    forEachSyncableClass(
        [](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            syncableClass.resetOwnedObjectsSyncState(context);
        },
        noPersistentContainerMessage(), QStringLiteral("resetOwnedContentSyncState()"));
    m_settings.setServerChangeToken(std::nullopt, zoneID());
    setLinkedMasterRecordUniqueIdentifier(QString());
    m_store->privateShareRecord.reset();
    m_store->incompatibleElementByZoneID.erase(zoneID());
    return saveWithoutForcingTokenChange();
}

bool CloudKitStoreSync::purgeObtainedContentAndResetAllSyncedProperties() {
    const QString function = QStringLiteral("purgeObtainedContentAndResetAllSyncedProperties()");
    // The second walk runs only if the first found a view context, so a missing container is
    // logged once. Unlike the zone-specific resets, this one forgets every server change token,
    // every linked share identifier, every obtained share record and every incompatibility entry.
    const bool hasContainer = forEachSyncableClass(
        [](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            syncableClass.purgeObtainedObjects(context);
        },
        noPersistentContainerMessage(), function);
    if (hasContainer) {
        forEachSyncableClass(
            [](const CloudSyncableClass& syncableClass,
               objectstore::ManagedObjectContext& context) {
                syncableClass.resetOwnedObjectsSyncState(context);
            },
            noPersistentContainerMessage(), function);
    }
    m_settings.removeAllServerChangeTokens();
    setLinkedMasterRecordUniqueIdentifier(QString());
    setLinkedShareRecordUniqueIdentifiersByUserName({});
    m_store->privateShareRecord.reset();
    m_store->obtainedShareRecordsByUserName.clear();
    m_store->incompatibleElementByZoneID.clear();
    return saveWithoutForcingTokenChange();
}

bool CloudKitStoreSync::purgeObtainedContentAndSyncedProperties(const QStringList& lostUserNames) {
    // Returns before any walk or save, so an empty list touches neither the settings nor the
    // store.
    if (lostUserNames.isEmpty()) {
        return true;
    }
    forEachSyncableClass(
        [&](const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context) {
            syncableClass.purgeObjectsOfSharingUsers(lostUserNames, context);
        },
        noContainerMessage(),
        QStringLiteral("purgeObtainedContentAndSyncedProperties(forLostUserNames:)"));
    // Each lost owner's sync state is cleared after the objects are purged and before the single
    // save.
    for (const QString& userName : lostUserNames) {
        removeZoneSyncState(userName);
    }
    return saveWithoutForcingTokenChange();
}

// Clears one sharing owner's change token, linked share identifier, obtained share record and
// incompatibility entry, all keyed by that owner's zone. The identifier map is written back only
// when it held that owner.
void CloudKitStoreSync::removeZoneSyncState(const QString& ownerName) const {
    m_settings.setServerChangeToken(std::nullopt, zoneID(ownerName));
    auto identifiers = linkedShareRecordUniqueIdentifiersByUserName();
    if (identifiers.erase(ownerName) > 0) {
        setLinkedShareRecordUniqueIdentifiersByUserName(identifiers);
    }
    m_store->obtainedShareRecordsByUserName.erase(ownerName);
    m_store->incompatibleElementByZoneID.erase(zoneID(ownerName));
}

bool CloudKitStoreSync::saveWithoutForcingTokenChange() const {
    // The single save every purge ends with; its boolean is what those purges return.
    return m_store->savePersistentContentChangesPostingNotification(false);
}

void CloudKitStoreSync::postDidChange() const {
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
}

// --- checks

bool CloudKitStoreSync::canPresentPrivateMasterSharingService() const {
    if (m_store->isLockedForSyncLoop() || synchronizationTurnedOff()) {
        return false;
    }
    // The sharing service also needs an idle, failedToStartOver or failedToShare status and a
    // private master record that has been set.
    return isOneOf(m_store->storeStatus(), {StoreStatus::idle, StoreStatus::failedToStartOver,
                                            StoreStatus::failedToShare}) &&
           m_store->privateMasterRecord.has_value();
}

bool CloudKitStoreSync::canHandleRemoveObtainedShare(const cloud::Record& share) const {
    if (m_store->isLockedForSyncLoop() || synchronizationTurnedOff() ||
        !isOneOf(m_store->storeStatus(), {StoreStatus::idle, StoreStatus::invalidAppVersion})) {
        return false;
    }
    // The linked user must appear among the share's participants by user record name. A missing
    // linked user or a record without share data refuses too, and only this refusal is logged.
    const auto userName = linkedUserName();
    const auto& data = share.share();
    const bool isParticipant = userName && data &&
                               std::any_of(data->participants.begin(), data->participants.end(),
                                           [&](const cloud::ShareParticipant& participant) {
                                               return participant.userRecordName == *userName;
                                           });
    if (!isParticipant) {
        LOG_ERROR(QStringLiteral("No currentUserParticipant"),
                  QStringLiteral("canHandleRemoveObtainedShare(_:)"));
        return false;
    }
    return true;
}

bool CloudKitStoreSync::canExecuteUserDecision(UserDecision decision) const {
    // An incompatibility entry for the private zone blocks every decision. startOver needs an idle
    // or failedToStartOver status and no private share record. Deleting or uploading device data
    // needs the cloudDataLost status and some owned content to act on.
    if (m_store->isLockedForSyncLoop() || synchronizationTurnedOff() ||
        m_store->incompatibleElementByZoneID.contains(zoneID())) {
        return false;
    }
    switch (decision) {
        case UserDecision::startOver:
            return isOneOf(m_store->storeStatus(),
                           {StoreStatus::idle, StoreStatus::failedToStartOver}) &&
                   !m_store->privateShareRecord.has_value();
        case UserDecision::deleteDeviceData:
        case UserDecision::uploadDeviceData:
            return m_store->storeStatus() == StoreStatus::cloudDataLost && hasOwnedContent();
    }
    // Reached only when the decision holds a value other than the listed enumerators.
    return false;
}

// --- network changes

void CloudKitStoreSync::registerObservers(CloudKitStore& store) {
    // The observer holds only a weak pointer, so it never keeps the store alive, and notifications
    // arriving after the store is gone are ignored. A fresh handle with the standard settings is
    // built for each notification.
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    store.keepObservation(foundation::NotificationCenter::defaultCenter().addObserver(
        NetworkMonitor::networkStatusDidChangeNotification(),
        [weakStore](const foundation::Notification&) {
            if (const auto strong = weakStore.lock()) {
                CloudKitStoreSync(*strong).handleNetworkStatusDidChange();
            }
        }));
}

void CloudKitStoreSync::handleNetworkStatusDidChange() {
    if (shouldSyncAfterNetworkStatusChange()) {
        m_store->startStoreSync();
    }
}

bool CloudKitStoreSync::shouldSyncAfterNetworkStatusChange() const {
    // Gathers every input into NetworkSyncFacts and leaves the decision to the free function of
    // the same name, reached through the global scope rather than this member. The clock is read
    // here, so the decision depends only on the facts.
    NetworkSyncFacts facts;
    facts.isConnectedToNetwork = NetworkMonitor::shared().isConnectedToNetwork();
    facts.storeIsIdle = m_store->storeStatus() == StoreStatus::idle;
    facts.hasNetworkSyncError = hasNetworkSyncError();
    facts.hasPendingSyncRequest = m_store->wantsNextTransmittionCycle();
    facts.lastCorrectSyncDate = lastCorrectSyncDate();
    facts.now = foundation::Environment::now();
    return ::shouldSyncAfterNetworkStatusChange(facts);
}

// --- leaving an obtained share

void CloudKitStoreSync::handleRemoveObtainedShare(const cloud::Record& share) {
    if (!canHandleRemoveObtainedShare(share)) {
        LOG_ERROR(QStringLiteral("Not permitted"), QStringLiteral("handleRemoveObtainedShare(_:)"));
        return;
    }
    // The lock, the cleared error, the busy status and the notification all come before the remote
    // request, so the permission checks refuse while it is in flight.
    m_store->setLockedForSyncLoop(true);
    m_store->setLastSyncError(std::nullopt);
    m_store->setStoreStatus(StoreStatus::busy);
    postDidChange();

    // The completion may run after this handle is gone, so it captures the owner name, a copy of
    // the settings and a weak store pointer, never this.
    const QString ownerName = share.recordID().zoneID.ownerName;
    const std::weak_ptr<CloudKitStore> weakStore = m_store->weak_from_this();
    const SettingsStore settings = m_settings;
    auto finish = [weakStore, settings, ownerName](cloud::OptionalError error) {
        // Hops to the main queue, and does nothing if the store is gone by then. The store is
        // unlocked and set idle whether or not the deletion failed. The owner's content is purged
        // only on success, with the settings this call was made with.
        foundation::MainQueue::async([weakStore, settings, ownerName, error] {
            const auto store = weakStore.lock();
            if (!store) {
                return;
            }
            store->setStoreStatus(StoreStatus::idle);
            store->setLastSyncError(error);
            store->setLockedForSyncLoop(false);
            foundation::NotificationCenter::defaultCenter().post(
                CloudKitStore::didChangeNotification());
            if (error) {
                LOG_ERROR(QStringLiteral("Failed"),
                          QStringLiteral("handleRemoveObtainedShare(_:)"));
                return;
            }
            CloudKitStoreSync(*store, settings)
                .purgeObtainedContentAndSyncedProperties({ownerName});
        });
    };

    const auto& container = m_store->cloudContainer();
    // Without a cloud container the same finish path reports an internal error, so the lock and
    // the busy status are still undone.
    if (!container) {
        finish(cloud::CloudError(cloud::CloudErrorCode::internalError,
                                 QStringLiteral("No cloudContainer")));
        return;
    }
    cloud::ModifyRecordsOperation operation;
    operation.recordIDsToDelete = {share.recordID()};
    operation.completion = [finish](const std::vector<cloud::Record>&,
                                    const std::vector<cloud::RecordID>&,
                                    const cloud::OptionalError& error) {
        // Each per-record error is printed, but finish receives the whole error, so any error,
        // partial or not, skips the purge.
        if (error) {
            for (const auto& [recordID, recordError] : error->partialErrorsByItemID()) {
                printLine(QStringLiteral("CloudKit error: ") + recordError.localizedDescription());
            }
        }
        finish(error);
    };
    container->sharedCloudDatabase().modifyRecords(std::move(operation));
}

// Flattens the store's set-aside map into pairs sorted by record name, then by reason, so the
// listing stays stable whatever the map's key order.
std::vector<std::pair<QString, QString>> CloudKitStoreSync::setAsideUploads() const {
    std::vector<std::pair<QString, QString>> result;
    for (const auto& [key, upload] : m_store->setAsideUploads) {
        result.emplace_back(upload.recordName, upload.reason);
    }
    std::sort(result.begin(), result.end());
    return result;
}
