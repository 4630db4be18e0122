/*
 * Turns one zone's batch of cloud records into inserts, updates and purges in the store's view
 * context. importContentRecords refuses the batch as a whole on a missing context, an unknown
 * scope, more than one zone, a zone already marked incompatible, or a record from a newer
 * application version. It then builds one ExistingContentObjects for the content records and runs
 * importRecord on each one in order. importRecord weighs change tags, pending uploads and
 * modification dates to pick the winning version. The context is saved once at the end, and rolled
 * back if that save fails.
 */
#include "sync/CloudKitStoreImport.h"

#include "core/AppVersion.h"
#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "database/CloudSyncable.h"
#include "database/StoreModel.h"
#include "sync/ContentRecord.h"
#include "sync/SyncableRecordRules.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <map>
#include <set>

namespace {

// Tag for every log line of this file; the function-local static builds the string once, on first
// use.
const QString& function() {
    static const QString name = QStringLiteral("importContentRecords(_:databaseScope:)");
    return name;
}

// Linear search over the model's syncable classes: the first class whose record kind matches wins.
// Null means the kind is unsupported, which importRecord logs and ExistingContentObjects skips
// without a word.
const CloudSyncableClass* syncableClassOf(const objectstore::ManagedObjectModel& model,
                                          RecordKind kind) {
    for (const CloudSyncableClass* syncableClass : StoreModel::cloudSyncableClasses(model)) {
        if (syncableClass->recordKind() == kind) {
            return syncableClass;
        }
    }
    return nullptr;
}

// Text for the multi-zone error, e.g. "{a, b}" for two zones, in the set's sorted order.
QString zonesDescription(const std::set<cloud::RecordZoneID>& zoneIDs) {
    QStringList descriptions;
    for (const auto& zoneID : zoneIDs) {
        descriptions << zoneID.description();
    }
    return QStringLiteral("{") + descriptions.join(QStringLiteral(", ")) + QStringLiteral("}");
}

void logUnableToImport(const cloud::Record& record) {
    LOG_ERROR(QStringLiteral("Unable to import record: ") + record.description(), function());
}

// The record's payload for a new or replaced object, with the record's
// change tag; none, logged, when either is missing or the payload is refused.
std::optional<foundation::PlistDictionary> importablePayload(
    const cloud::Record& record, const CloudSyncableClass& syncableClass,
    PrereadPayloads& preread) {
    std::optional<foundation::PlistDictionary> payload;
    // A record without a change tag gets no payload and is logged as unreadable. The sources are
    // tried in this order: a decoded preread plist (moved out of the hash entry), then preread
    // bytes, then the record's own asset file.
    if (record.recordChangeTag()) {
        const auto read = preread.find(record.recordID().recordName);
        if (read == preread.end()) {
            payload = ContentRecord::payload(record, syncableClass);
        } else if (read->decoded) {
            payload = ContentRecord::payload(record, std::move(*read->decoded), syncableClass);
        } else {
            payload = ContentRecord::payload(record, read->bytes, syncableClass);
        }
    }
    if (!payload) {
        logUnableToImport(record);
    }
    return payload;
}

// importContentRecords lets only the private and shared scopes through, so any scope that is not
// shared ends up as owned.
RecordAccessLevel accessLevelFor(cloud::DatabaseScope scope) {
    return scope == cloud::DatabaseScope::sharedScope ? RecordAccessLevel::sharedReadOnly
                                                      : RecordAccessLevel::owned;
}

// Missing or non-finite dates print "(no date)"; the rest print as UTC ISO text with milliseconds.
QString dateText(const std::optional<foundation::Date>& date) {
    if (!date || !date->isFinite()) {
        return QStringLiteral("(no date)");
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(date->udate()), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

// One line for each version that meeting edits set aside, naming the
// version kept and the version lost, so that a user who misses an edit can
// find it.
void logConflict(const cloud::Record& record, const CloudSyncable& object, bool cloudWins) {
    // The cloud side is dated by the record's modification-date field and the local side by the
    // object's last modification; cloudWins only sets which of the two is "kept".
    const QString cloud = QStringLiteral("the cloud version of ") +
                          dateText(record.date(ContentRecord::modificationDateKey()));
    const QString local =
        QStringLiteral("the local version of ") + dateText(object.lastModificationDate());
    LOG_WARNING(QStringLiteral("Two versions of record ") + record.recordID().recordName +
                    QStringLiteral(": kept ") + (cloudWins ? cloud : local) +
                    QStringLiteral(", dropped ") + (cloudWins ? local : cloud),
                function());
}

// Imports one record; true when it changed the context.
bool importRecord(const cloud::Record& record, cloud::DatabaseScope scope,
                  objectstore::ManagedObjectContext& context, const ImportRule& rule,
                  PrereadPayloads& preread, const ExistingContentObjects& existing) {
    // A record whose identity cannot be read is skipped without a log line here.
    const auto identity = ContentRecord::identity(record);
    if (!identity) {
        return false;
    }
    const CloudSyncableClass* syncableClass = syncableClassOf(context.model(), identity->kind);
    if (!syncableClass) {
        LOG_ERROR(QStringLiteral("Unsupported import of record: ") + record.description(),
                  function());
        return false;
    }
    const bool deleteUponImport = ContentRecord::deleteUponImport(record);
    const auto object = existing.find(*syncableClass, identity->identifier, context);
    if (!object) {
        if (deleteUponImport) {
            return false;  // nothing to delete
        }
        const auto payload = importablePayload(record, *syncableClass, preread);
        if (!payload) {
            return false;
        }
        // True only when insertNew hands back an object, so a refused insert leaves the batch
        // unsaved if nothing else changed.
        return syncableClass->insertNew(*payload, record.recordChangeTag(), context,
                                        sharingUserName(record, scope),
                                        accessLevelFor(scope)) != nullptr;
    }

    if (!isUpdatable(*object, record, scope)) {
        LOG_WARNING(
            QStringLiteral("Warning: Import not permited for record ") + record.description(),
            function());
        return false;
    }
    const RecordNeed need = object->uploadNeed();
    // A pending upload of its own is a waiting create or update; virtual spots never count as
    // pending.
    const bool pending =
        (need == RecordNeed::create || need == RecordNeed::update) && !object->isVirtualSpot();
    const bool differs = record.recordChangeTag() != object->changeTag();
    const auto date = record.date(ContentRecord::modificationDateKey());
    // The cloud version loses here. A pending object keeps the record's system fields for its own
    // upload. A warning is added only for a concurrent edit: with lastCorrectSyncDate at 10:00, a
    // record modified at 10:05 with a different tag gets "kept the local version". If the metadata
    // cannot be saved, only the error is logged.
    if (!shouldImport(*object, record)) {
        if (pending && !ContentRecord::saveRecordMetadata(*object, record)) {
            LOG_ERROR(QStringLiteral("Unable to persist cloudRecord metadata)"), function());
        } else if (pending && differs && date && rule.lastCorrectSyncDate &&
                   *date > *rule.lastCorrectSyncDate) {
            logConflict(record, *object, false);
        }
        return false;
    }
    // Recovery after a full private-zone reread: this applies only to an owned object with no
    // upload of its own whose tag differs. When the server's date is older than the local
    // modification, the local content is kept and marked for update. A missing, equal or newer
    // date falls through to a normal import.
    if (rule.keepNewerLocalContent && need == RecordNeed::none && differs &&
        !object->isVirtualSpot() && scope == cloud::DatabaseScope::privateScope) {
        if (date && *date < object->lastModificationDate()) {
            // The server holds an older version than the one this machine
            // uploaded (a server brought back from a backup): send the local
            // one again over it.
            if (!ContentRecord::saveRecordMetadata(*object, record)) {
                LOG_ERROR(QStringLiteral("Unable to persist cloudRecord metadata)"), function());
                return false;
            }
            logConflict(record, *object, false);
            object->setUploadNeed(RecordNeed::update);
            // True so that the batch's save persists the new upload need and the metadata.
            return true;
        }
    }
    // A cloud version replacing a pending local edit is always logged, without the date test used
    // above.
    if (pending && differs) {
        logConflict(record, *object, true);
    }
    // The stored system fields are dropped before the purge or the update; update then records the
    // new change tag.
    ContentRecord::removeRecordMetadata(*object);
    if (deleteUponImport) {
        syncableClass->purge(*object, context);
        return true;
    }
    const auto payload = importablePayload(record, *syncableClass, preread);
    if (!payload) {
        return false;
    }
    object->update(*payload, record.recordChangeTag());
    return true;
}

}  // namespace

// Groups the identifiers by class, skipping unsupported kinds. For each class it keeps the
// prepared batch alive, type-erased in m_batches, and records which identifiers have stored rows.
// If the storedTexts question fails, the class gets no m_stored entry.
ExistingContentObjects::ExistingContentObjects(const std::vector<const cloud::Record*>& records,
                                               objectstore::ManagedObjectContext& context) {
    std::map<const CloudSyncableClass*, std::vector<objectstore::Value>> identifiers;
    for (const cloud::Record* record : records) {
        // The import itself logs a name it does not support, once a record.
        const auto identity = ContentRecord::identity(record->recordID().recordName);
        if (!identity) {
            continue;
        }
        if (const CloudSyncableClass* syncableClass =
                syncableClassOf(context.model(), identity->kind)) {
            identifiers[syncableClass].emplace_back(identity->identifier);
        }
    }
    for (auto& [syncableClass, values] : identifiers) {
        if (auto batch = syncableClass->prepareBatch(values, context)) {
            m_batches.push_back(std::move(batch));
        }
        if (auto stored = storedTexts(syncableClass->entityName(), syncableClass->identifierKey(),
                                      values, context)) {
            m_stored.emplace(syncableClass, std::move(*stored));
        }
    }
}

// With no stored set for the class, or with an identifier that has a stored row, this is the
// ordinary lookup. Otherwise only the context's unsaved objects can hold the identifier, so it
// asks for those alone.
std::shared_ptr<CloudSyncable> ExistingContentObjects::find(
    const CloudSyncableClass& syncableClass, const QString& identifier,
    objectstore::ManagedObjectContext& context) const {
    const auto stored = m_stored.find(&syncableClass);
    if (stored == m_stored.end() || stored->second.contains(identifier)) {
        return syncableClass.existingObject(identifier, context);
    }
    const objectstore::FetchRequest request(
        syncableClass.entityName(),
        objectstore::Key(syncableClass.identifierKey()) == objectstore::Value(identifier));
    const auto unsaved = context.fetchUnsaved(request);
    if (unsaved && unsaved->empty()) {
        return nullptr;
    }
    if (!unsaved || unsaved->size() > 1) {
        // The lookup itself says what went wrong.
        return syncableClass.existingObject(identifier, context);
    }
    // Exactly one unsaved match; the cast yields null if that object is not CloudSyncable.
    return std::dynamic_pointer_cast<CloudSyncable>(unsaved->front());
}

bool importContentRecords(CloudKitStore& store, const std::vector<cloud::Record>& records,
                          cloud::DatabaseScope databaseScope, const ImportRule& rule,
                          PrereadPayloads preread) {
    objectstore::ManagedObjectContext* context =
        store.persistentContainer() ? store.persistentContainer()->viewContext() : nullptr;
    if (!context) {
        LOG_ERROR(QStringLiteral("Unable to get managedObjectContext"), function());
        return false;
    }
    // Checked before the empty test, so an empty batch with a bad scope still fails.
    if (databaseScope != cloud::DatabaseScope::privateScope &&
        databaseScope != cloud::DatabaseScope::sharedScope) {
        LOG_ERROR(QStringLiteral("Invalid database scope"), function());
        return false;
    }
    if (records.empty()) {
        return true;
    }
    std::set<cloud::RecordZoneID> zoneIDs;
    for (const auto& record : records) {
        zoneIDs.insert(record.recordID().zoneID);
    }
    // One zone per batch, since the incompatibility mark and the caller's change token are both
    // per zone; records from two zones refuse the whole batch.
    if (zoneIDs.size() != 1) {
        LOG_ERROR(QStringLiteral("Number of zones <> 1: ") + zonesDescription(zoneIDs), function());
        return false;
    }
    const cloud::RecordZoneID& zoneID = *zoneIDs.begin();
    // Once a zone is marked, each later batch of that zone is refused here before any record is
    // looked at.
    if (store.incompatibleElementByZoneID.contains(zoneID)) {
        return false;
    }

    std::vector<const cloud::Record*> contentRecords;
    for (const auto& record : records) {
        // Only content records are imported; a batch without any counts as handled.
        if (record.recordType() == ContentRecord::recordType()) {
            contentRecords.push_back(&record);
        }
    }
    if (contentRecords.empty()) {
        return true;
    }
    const QString version = appVersion();
    // Each distinct version string is compared only once. A record without a version passes.
    QSet<QString> compatibleVersions;  // a batch's records mostly share one
    for (const cloud::Record* record : contentRecords) {
        const auto recordVersion = record->text(ContentRecord::appVersionKey());
        if (!recordVersion || compatibleVersions.contains(*recordVersion)) {
            continue;
        }
        // The running application is older than the record's writer, e.g. 2.3 against 2.4. Nothing
        // has been imported yet, so refusing leaves the context untouched.
        if (strings::isLowerVersion(version, *recordVersion)) {
            store.incompatibleElementByZoneID[zoneID] =
                CloudKitStore::IncompatibleElement::newerVersionContentRecord;
            return false;
        }
        compatibleVersions.insert(*recordVersion);
    }

    // The braces end ExistingContentObjects, and its prepared batches, before the save.
    bool changed = false;
    {
        // What it learnt of the store holds until the save.
        const ExistingContentObjects existing(contentRecords, *context);
        for (const cloud::Record* record : contentRecords) {
            // importRecord comes first in the expression so it runs for every record even after
            // changed is already true.
            changed =
                importRecord(*record, databaseScope, *context, rule, preread, existing) || changed;
        }
    }
    // An unchanged batch returns true without a save.
    if (changed && !store.savePersistentContentChangesPostingNotification(false)) {
        // Reporting the batch as taken in would let the zone's token move past
        // records that were never stored: drop them, and have them fetched
        // again.
        context->rollback();
        LOG_ERROR(QStringLiteral("Unable to save imported records"), function());
        return false;
    }
    return true;
}

// Only content records carry a payload file. It is removed only when the asset names a path that
// exists as a regular file, and the result of the removal is ignored.
void removeDownloadedPayloadFile(const cloud::Record& record) {
    if (record.recordType() != ContentRecord::recordType()) {
        return;
    }
    const auto asset = record.asset(ContentRecord::payloadKey());
    if (asset && !asset->fileURL.isEmpty() && QFileInfo(asset->fileURL).isFile()) {
        QFile::remove(asset->fileURL);
    }
}

// Each record is handled on its own; records that are not content records or have no file are
// passed over.
void removeDownloadedPayloadFiles(const std::vector<cloud::Record>& records) {
    for (const cloud::Record& record : records) {
        removeDownloadedPayloadFile(record);
    }
}
