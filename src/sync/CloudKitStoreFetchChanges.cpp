#include "sync/CloudKitStoreFetchChanges.h"

#include "platform/foundation/Log.h"
#include "database/CloudSyncable.h"
#include "database/StoreModel.h"
#include "sync/CloudKitStoreImport.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/ContentRecord.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// The records reported changed and not yet handed to the import; shared by
// the callbacks of one operation.
class ChangedRecords {
public:
    void put(const cloud::Record& record) {
        std::lock_guard lock(m_mutex);
        const auto [entry, inserted] = m_records.try_emplace(record.recordID(), record);
        if (!inserted) {
            // The later report wins; the earlier one's file is not read.
            if (entry->second.asset(ContentRecord::payloadKey()) !=
                record.asset(ContentRecord::payloadKey())) {
                removeDownloadedPayloadFile(entry->second);
            }
            entry->second = record;
        }
    }
    // Takes the zone's records out, in map order.
    std::vector<cloud::Record> take(const cloud::RecordZoneID& zoneID) {
        std::lock_guard lock(m_mutex);
        std::vector<cloud::Record> taken;
        for (auto it = m_records.begin(); it != m_records.end();) {
            if (it->first.zoneID == zoneID) {
                taken.push_back(std::move(it->second));
                it = m_records.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }
    // Takes every record left out.
    std::vector<cloud::Record> takeAll() {
        std::lock_guard lock(m_mutex);
        std::vector<cloud::Record> taken;
        for (auto& [recordID, record] : m_records) {
            taken.push_back(std::move(record));
        }
        m_records.clear();
        return taken;
    }
    // A description of what is left; none when empty.
    std::optional<QString> remainingDescription() {
        std::lock_guard lock(m_mutex);
        if (m_records.empty()) {
            return std::nullopt;
        }
        QStringList descriptions;
        for (const auto& [recordID, record] : m_records) {
            descriptions << recordID.description() + QStringLiteral(": ") + record.description();
        }
        return QStringLiteral("[") + descriptions.join(QStringLiteral(", ")) + QStringLiteral("]");
    }

private:
    std::mutex m_mutex;
    std::map<cloud::RecordID, cloud::Record> m_records;
};

// The names of the records a zone read from its beginning delivered: when
// the whole zone has arrived, they are all the server holds of it.
class ListedRecords {
public:
    explicit ListedRecords(std::set<cloud::RecordZoneID> zoneIDs) : m_zoneIDs(std::move(zoneIDs)) {}
    bool lists(const cloud::RecordZoneID& zoneID) const { return m_zoneIDs.count(zoneID) > 0; }
    bool empty() const { return m_zoneIDs.empty(); }
    void put(const cloud::RecordID& recordID) {
        if (lists(recordID.zoneID)) {
            std::lock_guard lock(m_mutex);
            m_names.insert(recordID.recordName);
        }
    }
    std::set<QString> names() {
        std::lock_guard lock(m_mutex);
        return m_names;
    }

private:
    const std::set<cloud::RecordZoneID> m_zoneIDs;
    std::mutex m_mutex;
    std::set<QString> m_names;
};

// After the private zone was read from its beginning (a first fetch, or one
// after the server's change token expired, as when the server was brought
// back from an older backup): every owned object whose record the server
// does not hold is sent again as a new record.
void uploadWhatTheServerLacks(CloudKitStore& store, const std::set<QString>& listed) {
    objectstore::ManagedObjectContext* context =
        store.persistentContainer() ? store.persistentContainer()->viewContext() : nullptr;
    if (!context) {
        return;
    }
    int missing = 0;
    for (const CloudSyncableClass* syncableClass :
         StoreModel::cloudSyncableClasses(context->model())) {
        const auto objects = context->fetch(objectstore::FetchRequest(
            syncableClass->entityName(), CloudSyncableClass::ownedObjectsPredicate()));
        if (!objects) {
            continue;
        }
        for (const auto& object : *objects) {
            auto* syncable = dynamic_cast<CloudSyncable*>(object.get());
            if (!syncable || syncable->isVirtualSpot() ||
                syncable->uploadNeed() == RecordNeed::create ||
                listed.count(syncable->recordIdentity().recordName())) {
                continue;
            }
            ContentRecord::removeRecordMetadata(*syncable);
            syncable->setChangeTag(std::nullopt);
            syncable->setUploadNeed(RecordNeed::create);
            ++missing;
        }
    }
    if (missing > 0) {
        LOG_WARNING(
            QStringLiteral("The server lacks %1 records, uploading them again").arg(missing),
            QStringLiteral("fetchDatabaseChanges(_:zoneIDs:completionHandler:)"));
        store.savePersistentContentChangesPostingNotification(false);
    }
}

// Imports a zone's records on the main queue and moves its token on when
// they were taken in; an expired token is removed whatever the import did.
void importZone(const std::weak_ptr<CloudKitStore>& weakStore, const SettingsStore& settings,
                cloud::DatabaseScope scope, const cloud::RecordZoneID& zoneID,
                std::vector<cloud::Record> records,
                const std::optional<cloud::ServerChangeToken>& token, bool tokenExpired,
                const ImportRule& rule) {
    foundation::MainQueue::async([=, records = std::move(records)] {
        const auto store = weakStore.lock();
        if (!store) {
            return;
        }
        const bool imported = importContentRecords(*store, records, scope, rule);
        removeDownloadedPayloadFiles(records);
        if (imported) {
            settings.setServerChangeToken(token, zoneID);
        }
        if (tokenExpired) {
            settings.setServerChangeToken(std::nullopt, zoneID);
        }
    });
}

}  // namespace

void fetchPrivateDatabaseChanges(CloudKitStore& store, StageCompletionHandler completionHandler,
                                 SettingsStore settings) {
    if (!store.privateMasterZone || !store.cloudContainer()) {
        foundation::MainQueue::async(
            [completionHandler] { completionHandler(StageChange::end, internalCloudError()); });
        return;
    }
    fetchDatabaseChanges(store, store.cloudContainer()->privateCloudDatabase(),
                         {store.privateMasterZone->zoneID}, std::move(completionHandler), settings);
}

void fetchSharedDatabaseChanges(CloudKitStore& store, StageCompletionHandler completionHandler,
                                SettingsStore settings) {
    std::vector<cloud::RecordZoneID> zoneIDs;
    for (const auto& [userName, identifier] :
         CloudKitStoreSync(store, settings).linkedShareRecordUniqueIdentifiersByUserName()) {
        zoneIDs.push_back(CloudKitStoreSync::zoneID(userName));
    }
    if (zoneIDs.empty()) {
        foundation::MainQueue::async(
            [completionHandler] { completionHandler(StageChange::forward, std::nullopt); });
        return;
    }
    if (!store.cloudContainer()) {
        foundation::MainQueue::async(
            [completionHandler] { completionHandler(StageChange::end, internalCloudError()); });
        return;
    }
    fetchDatabaseChanges(store, store.cloudContainer()->sharedCloudDatabase(), zoneIDs,
                         std::move(completionHandler), settings);
}

void fetchDatabaseChanges(CloudKitStore& store, cloud::CloudDatabase& database,
                          const std::vector<cloud::RecordZoneID>& zoneIDs,
                          StageCompletionHandler completionHandler, SettingsStore settings) {
    if (zoneIDs.empty()) {
        foundation::MainQueue::async(
            [completionHandler] { completionHandler(StageChange::forward, std::nullopt); });
        return;
    }
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    const cloud::DatabaseScope scope = database.databaseScope();
    auto changed = std::make_shared<ChangedRecords>();

    cloud::FetchRecordZoneChangesOperation operation;
    operation.recordZoneIDs = zoneIDs;
    std::set<cloud::RecordZoneID> readWhole;
    for (const auto& zoneID : zoneIDs) {
        operation.previousServerChangeTokens[zoneID] = settings.serverChangeToken(zoneID);
        if (scope == cloud::DatabaseScope::privateScope &&
            !operation.previousServerChangeTokens[zoneID]) {
            readWhole.insert(zoneID);
        }
    }
    auto listed = std::make_shared<ListedRecords>(std::move(readWhole));
    const std::optional<foundation::Date> lastSync =
        CloudKitStoreSync(store, settings).lastCorrectSyncDate();
    const auto ruleFor = [listed, lastSync](const cloud::RecordZoneID& zoneID) {
        return ImportRule{listed->lists(zoneID), lastSync};
    };
    operation.recordWasChanged = [changed, listed](const cloud::Record& record) {
        listed->put(record.recordID());
        changed->put(record);
        foundation::MainQueue::async([] {
            foundation::NotificationCenter::defaultCenter().post(
                CloudKitStore::transferProgressDidChangeNotification());
        });
    };
    operation.recordWithIDWasDeleted = [](const cloud::RecordID&, const QString&) {};
    operation.recordZoneChangeTokensUpdated =
        [weakStore, settings, scope, changed, ruleFor](
            const cloud::RecordZoneID& zoneID, const std::optional<cloud::ServerChangeToken>& token,
            const std::optional<QByteArray>&) {
            importZone(weakStore, settings, scope, zoneID, changed->take(zoneID), token, false,
                       ruleFor(zoneID));
        };
    operation.recordZoneFetchCompletion = [weakStore, settings, scope, changed, ruleFor](
                                              const cloud::RecordZoneID& zoneID,
                                              const std::optional<cloud::ServerChangeToken>& token,
                                              const std::optional<QByteArray>&, bool,
                                              const cloud::OptionalError& error) {
        const bool expired = error && error->code() == cloud::CloudErrorCode::changeTokenExpired;
        importZone(weakStore, settings, scope, zoneID, changed->take(zoneID), token, expired,
                   ruleFor(zoneID));
    };
    operation.completion = [weakStore, changed, listed,
                            completionHandler](const cloud::OptionalError& error) {
        foundation::MainQueue::async([weakStore, changed, listed, completionHandler, error] {
            if (const auto remaining = changed->remainingDescription()) {
                LOG_ERROR(QStringLiteral("Found remaining records: ") + *remaining,
                          QStringLiteral("fetchDatabaseChanges(_:zoneIDs:completionHandler:)"));
                removeDownloadedPayloadFiles(changed->takeAll());
            }
            const auto store = weakStore.lock();
            if (!error && !listed->empty() && store) {
                uploadWhatTheServerLacks(*store, listed->names());
            }
            if (error) {
                completionHandler(StageChange::end, error);
            } else {
                completionHandler(StageChange::forward, std::nullopt);
            }
        });
    };
    database.fetchRecordZoneChanges(std::move(operation));
}
