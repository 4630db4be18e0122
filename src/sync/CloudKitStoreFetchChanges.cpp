#include "sync/CloudKitStoreFetchChanges.h"

#include "platform/foundation/Log.h"
#include "database/CloudSyncable.h"
#include "database/StoreModel.h"
#include "sync/CloudKitStoreImport.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/ContentRecord.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QFile>
#include <QStringList>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// What a save of the import takes in at most: pages the main queue has not
// reached yet are imported together up to this many records, with one flush
// and one transaction instead of one per page.
constexpr std::size_t recordsPerImport = 600;

// Payload bytes held in memory at most, read (and decoded) as their records
// arrived and not imported yet; past it, a record's file is left for the
// import to read.
constexpr qint64 heldPayloadBytes = 32 * 1024 * 1024;

// The records of one zone taken out for one import, with the payloads read
// as they arrived.
struct ZoneRecords {
    std::vector<cloud::Record> records;
    PrereadPayloads preread;
    qint64 heldBytes = 0;  // of preread, counted against heldPayloadBytes
};

// The records whose payload was not read ahead: their files are still there
// once the import has read them (the others were removed as they were read).
std::vector<const cloud::Record*> unreadPayloads(const ZoneRecords& zone) {
    std::vector<const cloud::Record*> unread;
    for (const cloud::Record& record : zone.records) {
        if (!zone.preread.contains(record.recordID().recordName)) {
            unread.push_back(&record);
        }
    }
    return unread;
}

void removePayloadFiles(const std::vector<const cloud::Record*>& records) {
    for (const cloud::Record* record : records) {
        removeDownloadedPayloadFile(*record);
    }
}

// The records reported changed and not yet handed to the import; shared by
// the callbacks of one operation.
//
// A content record's payload comes in memory while the bytes held stay
// under the bound; past it, and from a service that hands files only, as a
// scratch file, read as the record arrives, on the operation's thread while
// the file is still in the cache, and removed at once: a scratch copy that
// lives that short never reaches the disk, whereas one that waits for the
// import is written out by the flush that makes the import's attachment
// files durable, and costs a block release when removed. Its property list
// is decoded there too, off the main queue.
class ChangedRecords {
public:
    // Whether the service may hand an asset's bytes in memory.
    bool takesInMemory(const QString& recordType, const QString& key) {
        if (recordType != ContentRecord::recordType() || key != ContentRecord::payloadKey()) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        return m_heldBytes < heldPayloadBytes;
    }
    void put(const cloud::Record& record) {
        std::vector<std::vector<cloud::Record>> spent;  // freed on leaving, unlocked
        {
            std::lock_guard lock(m_mutex);
            spent.swap(m_spent);
            // The same delivery reported again: its file was read already.
            const auto earlier = m_records.find(record.recordID());
            if (earlier != m_records.end() && earlier->second.payload &&
                earlier->second.record.asset(ContentRecord::payloadKey()) ==
                    record.asset(ContentRecord::payloadKey())) {
                earlier->second.record = record;
                return;
            }
        }
        std::optional<PrereadPayload> payload = readAhead(record);
        std::lock_guard lock(m_mutex);
        if (payload) {
            m_heldBytes += payload->bytes.size();
        }
        const auto [entry, inserted] =
            m_records.try_emplace(record.recordID(), Entry{record, std::nullopt});
        if (!inserted) {
            // The later report wins; the earlier one's file is not read.
            if (entry->second.payload) {
                m_heldBytes -= entry->second.payload->bytes.size();
            } else if (entry->second.record.asset(ContentRecord::payloadKey()) !=
                       record.asset(ContentRecord::payloadKey())) {
                removeDownloadedPayloadFile(entry->second.record);
            }
            entry->second.record = record;
        }
        entry->second.payload = std::move(payload);
    }
    // Takes the zone's records out, in map order.
    ZoneRecords take(const cloud::RecordZoneID& zoneID) {
        std::lock_guard lock(m_mutex);
        ZoneRecords taken;
        for (auto it = m_records.begin(); it != m_records.end();) {
            if (it->first.zoneID == zoneID) {
                if (it->second.payload) {
                    taken.heldBytes += it->second.payload->bytes.size();
                    taken.preread.emplace(it->first.recordName, std::move(*it->second.payload));
                }
                taken.records.push_back(std::move(it->second.record));
                it = m_records.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }
    // Takes every record left out.
    ZoneRecords takeAll() {
        std::lock_guard lock(m_mutex);
        ZoneRecords taken;
        for (auto& [recordID, entry] : m_records) {
            if (entry.payload) {
                taken.heldBytes += entry.payload->bytes.size();
                taken.preread.emplace(recordID.recordName, std::move(*entry.payload));
            }
            taken.records.push_back(std::move(entry.record));
        }
        m_records.clear();
        return taken;
    }
    // Payload bytes taken out that are no longer held.
    void release(qint64 bytes) {
        std::lock_guard lock(m_mutex);
        m_heldBytes -= bytes;
    }
    // Records the import is done with, freed by the operation's thread with
    // its next record: they were made there, and the main queue freeing
    // them would wait for that thread's allocations.
    void discard(std::vector<cloud::Record> records) {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(records));
    }
    // A description of what is left; none when empty.
    std::optional<QString> remainingDescription() {
        std::lock_guard lock(m_mutex);
        if (m_records.empty()) {
            return std::nullopt;
        }
        QStringList descriptions;
        for (const auto& [recordID, entry] : m_records) {
            descriptions << recordID.description() + QStringLiteral(": ") +
                                entry.record.description();
        }
        return QStringLiteral("[") + descriptions.join(QStringLiteral(", ")) + QStringLiteral("]");
    }

private:
    struct Entry {
        cloud::Record record;
        std::optional<PrereadPayload> payload;
    };

    // The payload's bytes and their property list, a file removed; none (the
    // file left) for another record, past the bound or when the file cannot
    // be read. Bytes handed in memory are held whatever the bound.
    std::optional<PrereadPayload> readAhead(const cloud::Record& record) {
        if (record.recordType() != ContentRecord::recordType()) {
            return std::nullopt;
        }
        const auto asset = record.asset(ContentRecord::payloadKey());
        const bool inMemory = asset && asset->isInMemory();
        if (!asset || (asset->fileURL.isEmpty() && !inMemory)) {
            return std::nullopt;
        }
        if (!inMemory) {
            std::lock_guard lock(m_mutex);
            if (m_heldBytes >= heldPayloadBytes) {
                return std::nullopt;
            }
        }
        auto bytes = cloud::CloudLimits::readAssetFile(*asset);
        if (!std::holds_alternative<QByteArray>(bytes)) {
            return std::nullopt;  // the import reads the asset again and says why
        }
        if (!inMemory) {
            QFile::remove(asset->fileURL);
        }
        PrereadPayload payload{std::get<QByteArray>(std::move(bytes)), std::nullopt};
        // A payload that does not decode is decoded again by the import,
        // which says why it refuses it; so is one that ran out of memory, which
        // must not end the operation with the page's other records.
        try {
            payload.decoded = foundation::PropertyListSerialization::decode(payload.bytes);
        } catch (const std::exception&) {
            payload.decoded.reset();
        }
        return payload;
    }

    std::mutex m_mutex;
    std::map<cloud::RecordID, Entry> m_records;
    qint64 m_heldBytes = 0;
    std::vector<std::vector<cloud::Record>> m_spent;
};

// One delivery of a zone's records and the change token that follows it.
struct ZonePage {
    cloud::RecordZoneID zoneID;
    ZoneRecords zone;
    std::optional<cloud::ServerChangeToken> token;
    bool tokenExpired = false;
    ImportRule rule;
};

// The deliveries waiting for the main queue, in order. The import takes the
// next ones of one zone together, so that a main queue that falls behind the
// operation stores several pages with one save.
class PendingPages {
public:
    void push(ZonePage page) {
        std::lock_guard lock(m_mutex);
        m_pages.push_back(std::move(page));
    }
    // The next page merged with those after it of the same zone, up to the
    // record bound (a later report of a record replaces an earlier one);
    // none when nothing waits.
    std::optional<ZonePage> take() {
        std::lock_guard lock(m_mutex);
        if (m_pages.empty()) {
            return std::nullopt;
        }
        ZonePage merged = std::move(m_pages.front());
        m_pages.pop_front();
        while (!m_pages.empty() && m_pages.front().zoneID == merged.zoneID &&
               merged.zone.records.size() + m_pages.front().zone.records.size() <=
                   recordsPerImport) {
            ZonePage next = std::move(m_pages.front());
            m_pages.pop_front();
            append(merged.zone, std::move(next.zone));
            merged.token = std::move(next.token);
            merged.tokenExpired = merged.tokenExpired || next.tokenExpired;
        }
        return merged;
    }

private:
    static void append(ZoneRecords& into, ZoneRecords&& later) {
        std::map<cloud::RecordID, std::size_t> positions;
        for (std::size_t index = 0; index < into.records.size(); ++index) {
            positions.emplace(into.records[index].recordID(), index);
        }
        for (cloud::Record& record : later.records) {
            const QString& name = record.recordID().recordName;
            const auto found = positions.find(record.recordID());
            if (found == positions.end()) {
                positions.emplace(record.recordID(), into.records.size());
                into.records.push_back(std::move(record));
            } else {
                // As in ChangedRecords::put: the later report wins, and the
                // payload of the same file, read before, still serves it.
                cloud::Record& earlier = into.records[found->second];
                const bool sameFile = earlier.asset(ContentRecord::payloadKey()) ==
                                      record.asset(ContentRecord::payloadKey());
                if (!sameFile || later.preread.contains(name)) {
                    if (!into.preread.remove(name) && !sameFile) {
                        removeDownloadedPayloadFile(earlier);
                    }
                }
                earlier = std::move(record);
            }
        }
        for (auto it = later.preread.begin(); it != later.preread.end(); ++it) {
            into.preread[it.key()] = std::move(it.value());
        }
        into.heldBytes += later.heldBytes;
    }

    std::mutex m_mutex;
    std::deque<ZonePage> m_pages;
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

// Queues a zone's records for the main queue, which imports them and moves
// the zone's token on when they were taken in; an expired token is removed
// whatever the import did.
void importZone(const std::weak_ptr<CloudKitStore>& weakStore, const SettingsStore& settings,
                cloud::DatabaseScope scope, const std::shared_ptr<ChangedRecords>& changed,
                const std::shared_ptr<PendingPages>& pending, ZonePage page) {
    pending->push(std::move(page));
    foundation::MainQueue::async([=] {
        std::optional<ZonePage> next = pending->take();
        if (!next) {
            return;  // an earlier turn took this page with its own
        }
        const auto store = weakStore.lock();
        if (!store) {
            return;
        }
        const auto unread = unreadPayloads(next->zone);
        const bool imported = importContentRecords(*store, next->zone.records, scope, next->rule,
                                                   std::move(next->zone.preread));
        removePayloadFiles(unread);
        changed->release(next->zone.heldBytes);
        changed->discard(std::move(next->zone.records));
        if (imported) {
            settings.setServerChangeToken(next->token, next->zoneID);
        }
        if (next->tokenExpired) {
            settings.setServerChangeToken(std::nullopt, next->zoneID);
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
        // Every record delivered is told, as the upload and the download
        // tell theirs.
        foundation::MainQueue::async([] {
            foundation::NotificationCenter::defaultCenter().post(
                CloudKitStore::transferProgressDidChangeNotification());
        });
    };
    operation.takesAssetInMemory = [changed](const QString& recordType, const QString& key,
                                             qint64) {
        return changed->takesInMemory(recordType, key);
    };
    operation.recordWithIDWasDeleted = [](const cloud::RecordID&, const QString&) {};
    auto pending = std::make_shared<PendingPages>();
    operation.recordZoneChangeTokensUpdated =
        [weakStore, settings, scope, changed, pending, ruleFor](
            const cloud::RecordZoneID& zoneID, const std::optional<cloud::ServerChangeToken>& token,
            const std::optional<QByteArray>&) {
            importZone(weakStore, settings, scope, changed, pending,
                       ZonePage{zoneID, changed->take(zoneID), token, false, ruleFor(zoneID)});
        };
    operation.recordZoneFetchCompletion = [weakStore, settings, scope, changed, pending, ruleFor](
                                              const cloud::RecordZoneID& zoneID,
                                              const std::optional<cloud::ServerChangeToken>& token,
                                              const std::optional<QByteArray>&, bool,
                                              const cloud::OptionalError& error) {
        const bool expired = error && error->code() == cloud::CloudErrorCode::changeTokenExpired;
        importZone(weakStore, settings, scope, changed, pending,
                   ZonePage{zoneID, changed->take(zoneID), token, expired, ruleFor(zoneID)});
    };
    operation.completion = [weakStore, changed, listed,
                            completionHandler](const cloud::OptionalError& error) {
        foundation::MainQueue::async([weakStore, changed, listed, completionHandler, error] {
            if (const auto remaining = changed->remainingDescription()) {
                LOG_ERROR(QStringLiteral("Found remaining records: ") + *remaining,
                          QStringLiteral("fetchDatabaseChanges(_:zoneIDs:completionHandler:)"));
                const ZoneRecords left = changed->takeAll();
                removePayloadFiles(unreadPayloads(left));
                changed->release(left.heldBytes);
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
