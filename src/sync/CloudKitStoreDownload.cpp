/*
 * Collects, across all syncable classes, up to 50 objects that still need their server record,
 * fetches those records from the private database in one operation and settles the result on the
 * main queue. One DownloadContainer is shared by the fill step, the import closure and the
 * operation's completion. Its items map record IDs to object IDs, so that per-record errors find
 * their object. completeFetchRecords recovers unknown-item errors and imports the delivered
 * records. It then ends the stage, moves it forward or asks for it to run again.
 */
#include "sync/CloudKitStoreDownload.h"

#include "platform/foundation/Log.h"
#include "database/ObjectPayload.h"
#include "database/StoreModel.h"
#include "sync/CloudKitStoreImport.h"
#include "sync/ContentRecord.h"
#include "sync/SyncableRecordRules.h"
#include "sync/WaitingObjects.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <memory>

namespace {

const QString& stageFunction() {
    static const QString name = QStringLiteral("downloadPrivateContentRecords(completionHandler:)");
    return name;
}

const QString& recoverFunction() {
    static const QString name = QStringLiteral("recoverError(recordID:error:inContext:)");
    return name;
}

// The raw pointer is valid only while holder keeps the object alive; it is null when the object no
// longer exists or is not syncable.
const CloudSyncable* syncableObject(const objectstore::ManagedObjectID& objectID,
                                    objectstore::ManagedObjectContext& context,
                                    objectstore::ManagedObjectPtr& holder) {
    auto found = context.existingObject(objectID);
    if (!found) {
        return nullptr;
    }
    holder = *found;
    return dynamic_cast<const CloudSyncable*>(holder.get());
}

}  // namespace

bool DownloadContainerItem::recoverError(const cloud::RecordID& recordID,
                                         const cloud::CloudError& error,
                                         objectstore::ManagedObjectContext& context) const {
    Q_UNUSED(recordID);
    // The object is looked up again in this context, since it may be gone since the fill; a
    // missing or non-syncable object leaves the error unsettled.
    const auto found = context.existingObject(managedObjectID);
    if (!found) {
        LOG_ERROR(QStringLiteral("Unable to get managedObject with ID: ") +
                      managedObjectID.uriRepresentation(),
                  recoverFunction());
        return false;
    }
    auto* object = dynamic_cast<CloudSyncable*>(found->get());
    if (!object) {
        LOG_ERROR(QStringLiteral("Invalid managedObject"), recoverFunction());
        return false;
    }
    // Only an unknown item is settled; every other code is logged and reported unsettled, and that
    // ends the stage.
    if (error.code() == cloud::CloudErrorCode::unknownItem) {
        // The record is gone from the server: the next upload makes a new one.
        ContentRecord::removeRecordMetadata(*object);
        // Only a pending update becomes a create; the caller saves these changes.
        if (object->uploadNeed() == RecordNeed::update) {
            object->setUploadNeed(RecordNeed::create);
        }
        return true;
    }
    LOG_ERROR(QStringLiteral("Unrecovered error: ") + error.localizedDescription(),
              recoverFunction());
    return false;
}

void DownloadContainer::fill(const CloudSyncableClass& syncableClass,
                             objectstore::ManagedObjectContext& context,
                             const cloud::RecordZoneID& zoneID) {
    // Every call adds to the same items map, so calling it once per class keeps the limit across
    // all classes together.
    const objectstore::Key need(CloudSyncableManagedObject::uploadNeedKey());
    // Only the objects this batch can still take are read (the batch is the
    // one a fetch of every object waiting for an update would give).
    const objectstore::Status fetched = visitWaitingObjects(
        context,
        objectstore::FetchRequest(syncableClass.entityName(), need == QStringLiteral("update")),
        [this] { return itemsLimit - static_cast<int>(items.size()); },
        [&](const objectstore::ManagedObjectPtr& object) {
            const auto* syncable = dynamic_cast<const CloudSyncable*>(object.get());
            if (!syncable) {
                printLine(QStringLiteral("Error in CloudSyncableManagedObject.fillDownloadContainer: "
                                         "invalid fetch results"));
                return false;
            }
            // Objects that no longer need a download are skipped without counting against the
            // limit.
            if (!needsRecordDownload(*syncable)) {
                return true;
            }
            DownloadContainerItem item;
            item.cloudRecordID = cloud::RecordID{syncable->recordIdentity().recordName(), zoneID};
            item.managedObjectID = object->objectID();
            // Example: with 50 items held, 50 > 49, so the 51st candidate is not added; it marks
            // the batch as full and stops the visit.
            if (items.size() > static_cast<size_t>(itemsLimit - 1)) {
                reachedItemsLimit = true;
                return false;
            }
            items.insert_or_assign(item.cloudRecordID, item);
            return true;
        });
    // A failed fetch is only printed; items added before it are still fetched.
    if (!fetched) {
        printLine(
            QStringLiteral("Error in CloudSyncableManagedObject.fillDownloadContainer fetch: ") +
            fetched.error());
    }
}

std::vector<cloud::RecordID> DownloadContainer::recordIDs() const {
    std::vector<cloud::RecordID> recordIDs;
    recordIDs.reserve(items.size());
    for (const auto& [recordID, item] : items) {
        recordIDs.push_back(item.cloudRecordID);
    }
    return recordIDs;
}

void DownloadContainer::completeFetchRecords(
    const std::map<cloud::RecordID, cloud::Record>& records, const cloud::OptionalError& error,
    objectstore::ManagedObjectContext& context, const StageCompletionHandler& completionHandler) {
    // No error counts as settled; any error other than a partial failure with per-item entries
    // stays unsettled.
    bool errorsSettled = !error;
    if (error && error->code() == cloud::CloudErrorCode::partialFailure &&
        !error->partialErrorsByItemID().empty()) {
        auto remaining = error->partialErrorsByItemID();
        bool removedAny = false;
        // Example: of three per-item errors, two unknown items are recovered and one other error
        // remains, so the stage ends with the original error.
        for (auto it = remaining.begin(); it != remaining.end();) {
            const auto item = items.find(it->first);
            if (item != items.end() && item->second.recoverError(it->first, it->second, context)) {
                it = remaining.erase(it);
                removedAny = true;
            } else {
                ++it;
            }
        }
        if (removedAny) {
            saveHandlingError(context);
        }
        errorsSettled = remaining.empty();
    }
    bool imported = true;
    // Delivered records are imported even when errors remain, so a partial result is taken in
    // before the stage ends.
    if (!records.empty() && importRecordsBlock) {
        imported = importRecordsBlock(records);
    }
    if (!imported || !errorsSettled) {
        // An import failure without any fetch error is reported as an internal cloud error.
        completionHandler(StageChange::end, error ? error : internalCloudError());
        return;
    }
    if (!reachedItemsLimit) {
        completionHandler(StageChange::forward, std::nullopt);
        return;
    }
    // The next run selects the objects that still need a download, in the
    // same order: when none of this run's settled, it would fetch the same
    // records again and again.
    bool settledAny = false;
    std::vector<const DownloadContainerItem*> unsettled;
    for (const auto& [recordID, item] : items) {
        objectstore::ManagedObjectPtr holder;
        // An object that no longer exists counts as settled, as does one that no longer needs a
        // download.
        const CloudSyncable* object = syncableObject(item.managedObjectID, context, holder);
        if (object && needsRecordDownload(*object)) {
            unsettled.push_back(&item);
        } else {
            settledAny = true;
        }
    }
    if (settledAny) {
        // At least one object has left the selection, so another run picks different ones.
        completionHandler(StageChange::noChange, std::nullopt);
        return;
    }
    for (const DownloadContainerItem* item : unsettled) {
        LOG_ERROR(QStringLiteral("Record download did not settle, left for the next pass: ") +
                      item->cloudRecordID.recordName,
                  stageFunction());
    }
    completionHandler(StageChange::forward, std::nullopt);
}

void downloadPrivateContentRecords(CloudKitStore& store, StageCompletionHandler completionHandler) {
    // Failures complete on the main queue, so the handler never runs inside this call.
    const auto fail = [&](const QString& message) {
        LOG_ERROR(message, stageFunction());
        foundation::MainQueue::async(
            [completionHandler] { completionHandler(StageChange::end, internalCloudError()); });
    };
    if (!store.privateMasterZone) {
        fail(QStringLiteral("privateMasterZone == nil"));
        return;
    }
    objectstore::PersistentContainer* persistentContainer = store.persistentContainer();
    objectstore::ManagedObjectContext* context =
        persistentContainer ? persistentContainer->viewContext() : nullptr;
    if (!context) {
        fail(QStringLiteral("No persistentContainer"));
        return;
    }
    if (!store.cloudContainer()) {
        fail(QStringLiteral("No cloudContainer"));
        return;
    }

    auto container = std::make_shared<DownloadContainer>();
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    // Holds the store weakly, so a store gone during the fetch makes the import report failure.
    container->importRecordsBlock =
        [weakStore](const std::map<cloud::RecordID, cloud::Record>& records) {
            const auto strong = weakStore.lock();
            if (!strong) {
                return false;
            }
            std::vector<cloud::Record> list;
            list.reserve(records.size());
            for (const auto& [recordID, record] : records) {
                list.push_back(record);
            }
            const bool imported =
                importContentRecords(*strong, list, cloud::DatabaseScope::privateScope);
            // Downloaded payload files are removed whether or not the import succeeded.
            removeDownloadedPayloadFiles(list);
            return imported;
        };
    for (const CloudSyncableClass* syncableClass :
         StoreModel::cloudSyncableClasses(context->model())) {
        container->fill(*syncableClass, *context, store.privateMasterZone->zoneID);
    }
    auto recordIDs = container->recordIDs();
    if (recordIDs.empty()) {
        foundation::MainQueue::async(
            [completionHandler] { completionHandler(StageChange::forward, std::nullopt); });
        return;
    }

    cloud::FetchRecordsOperation operation;
    operation.recordIDs = std::move(recordIDs);
    // Runs for each record, whatever its outcome, and only posts the progress notification.
    operation.perRecordCompletion = [](const cloud::RecordID&, const std::optional<cloud::Record>&,
                                       const cloud::OptionalError&) {
        foundation::MainQueue::async([] {
            foundation::NotificationCenter::defaultCenter().post(
                CloudKitStore::transferProgressDidChangeNotification());
        });
    };
    operation.completion = [weakStore, container, completionHandler](
                               const std::map<cloud::RecordID, cloud::Record>& records,
                               const cloud::OptionalError& error) {
        foundation::MainQueue::async([weakStore, container, completionHandler, records, error] {
            const auto strong = weakStore.lock();
            objectstore::ManagedObjectContext* context =
                strong && strong->persistentContainer()
                    ? strong->persistentContainer()->viewContext()
                    : nullptr;
            // When the store or its context is gone, the completion handler is never called.
            if (!context) {
                return;  // the store ended with its pass
            }
            container->completeFetchRecords(records, error, *context, completionHandler);
        });
    };
    store.cloudContainer()->privateCloudDatabase().fetchRecords(std::move(operation));
}
