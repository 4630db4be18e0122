/*
 * Builds and sends one upload batch of waiting synced objects to the private zone, then applies
 * the service's answer back to those objects. uploadContentRecords checks the store's zone,
 * record, context and cloud container, and drops stale set-aside entries. An UploadContainer then
 * fills itself class by class, and admit keeps out payloads that cannot be sent until they change.
 * Each payload is written to a scratch file as an asset, and all records go out in one atomic
 * modify operation. completeModifyRecords applies errors and saved records through
 * UploadContainerItem::applyResult, saves, removes files and tells the caller how the stage moves.
 */
#include "sync/CloudKitStoreUpload.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "database/ObjectPayload.h"
#include "database/StoreModel.h"
#include "sync/CloudKitStoreImport.h"
#include "sync/ContentRecord.h"
#include "sync/WaitingObjects.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

// Function names used only as log labels, each built once on first use.
const QString& stageFunction() {
    static const QString name = QStringLiteral("uploadContentRecords(completionHandler:)");
    return name;
}

const QString& prepareFunction() {
    static const QString name = QStringLiteral("prepareForUpload(withParentRecord:)");
    return name;
}

const QString& completeFunction() {
    static const QString name =
        QStringLiteral("completeUpload(savedRecord:recordID:error:inContext:)");
    return name;
}

// The completion is always deferred to the main queue, so callers never receive it synchronously,
// even on early failures.
void completeAsync(const StageCompletionHandler& completionHandler, StageChange change,
                   cloud::OptionalError error) {
    foundation::MainQueue::async([completionHandler, change, error = std::move(error)] {
        completionHandler(change, error);
    });
}

// Feeds a value into the hash with its kind byte first, and a count before every variable-length
// part. So an array of two texts and one text made of both hash differently. Numbers are added as
// their in-memory bytes.
void hashValue(QCryptographicHash& hash, const foundation::PlistValue& value) {
    const auto kind = static_cast<char>(value.kind());
    hash.addData(QByteArrayView(&kind, 1));
    const auto addNumber = [&hash](auto number) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
    };
    const auto addText = [&hash, &addNumber](const QString& text) {
        addNumber(text.size());
        // Text is hashed as UTF-16 code units, preceded by its length in code units.
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()),
                                    text.size() * qsizetype(sizeof(char16_t))));
    };
    switch (value.kind()) {
        case foundation::PlistValue::Kind::boolean:
            addNumber(*value.toBool());
            break;
        case foundation::PlistValue::Kind::integer:
            addNumber(*value.toInteger());
            break;
        case foundation::PlistValue::Kind::real:
            addNumber(*value.toReal());
            break;
        case foundation::PlistValue::Kind::text:
            addText(*value.toText());
            break;
        case foundation::PlistValue::Kind::data: {
            const QByteArray data = *value.toData();
            addNumber(data.size());
            hash.addData(data);
            break;
        }
        case foundation::PlistValue::Kind::date:
            addNumber(value.toDate()->timeIntervalSinceReferenceDate());
            break;
        case foundation::PlistValue::Kind::array:
            addNumber(value.array()->size());
            for (const auto& item : *value.array()) {
                hashValue(hash, item);
            }
            break;
        case foundation::PlistValue::Kind::dictionary:
            addNumber(value.dictionary()->size());
            for (const auto& [key, item] : *value.dictionary()) {
                addText(key);
                hashValue(hash, item);
            }
            break;
    }
}

// SHA-256 over the whole payload; admit compares it with the digest stored when an object was set
// aside, to tell whether the object has changed since.
QByteArray payloadDigest(const foundation::PlistDictionary& payload) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hashValue(hash, foundation::PlistValue(payload));
    return hash.result();
}

// Posted asynchronously on the main queue, both from per-record save callbacks and when set-aside
// entries change.
void postTransferProgress() {
    foundation::MainQueue::async([] {
        foundation::NotificationCenter::defaultCenter().post(
            CloudKitStore::transferProgressDidChangeNotification());
    });
}

}  // namespace

std::optional<UploadContainerItem> UploadContainerItem::make(
    const objectstore::ManagedObjectID& objectID, objectstore::ManagedObjectContext& context,
    const cloud::RecordZoneID& zoneID) {
    // A missing object, or one that is not CloudSyncable, gives none after printing a line.
    const auto found = context.existingObject(objectID);
    if (!found) {
        printLine(QStringLiteral("Unable to get managedObject with ID: ") +
                  objectID.uriRepresentation());
        return std::nullopt;
    }
    const auto* object = dynamic_cast<const CloudSyncable*>(found->get());
    if (!object) {
        printLine(QStringLiteral("Invalid managedObject"));
        return std::nullopt;
    }
    return make(*object, objectID, zoneID);
}

std::optional<UploadContainerItem> UploadContainerItem::make(
    const CloudSyncable& object, const objectstore::ManagedObjectID& objectID,
    const cloud::RecordZoneID& zoneID) {
    UploadContainerItem item;
    // A fresh uppercase UUID per item names its payload file, so files of different items never
    // share a name.
    item.uniquePayloadFilename = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    item.managedObjectID = objectID;
    // A create builds a new record in the zone. Any other need starts from the archived record
    // metadata with its content fields refreshed, and fails when none is archived.
    if (object.uploadNeed() == RecordNeed::create) {
        item.cloudRecord = ContentRecord::newCloudRecord(object, zoneID);
    } else {
        auto record = ContentRecord::archivedRecord(object);
        if (!record) {
            printLine(QStringLiteral("Unable to get record metadata"));
            return std::nullopt;
        }
        ContentRecord::setContentFields(object, *record);
        item.cloudRecord = std::move(*record);
    }
    item.payloadAttributesByName = object.payloadAttributesByName();
    return item;
}

bool UploadContainerItem::completeUpload(const std::optional<cloud::Record>& savedRecord,
                                         const cloud::RecordID& recordID,
                                         const cloud::OptionalError& error,
                                         objectstore::ManagedObjectContext& context) const {
    // The payload file goes before the result is applied, so it is removed even when applying
    // fails.
    ContentRecord::removePayloadFile(uniquePayloadFilename);
    return applyResult(savedRecord, recordID, error, context);
}

bool UploadContainerItem::applyResult(const std::optional<cloud::Record>& savedRecord,
                                      const cloud::RecordID& recordID,
                                      const cloud::OptionalError& error,
                                      objectstore::ManagedObjectContext& context) const {
    // A metadata folder of its own for a single result; completeModifyRecords shares one across
    // the whole batch instead.
    ContentRecord::MetadataFolder metadataFolder;
    return applyResult(savedRecord, recordID, error, context, metadataFolder);
}

bool UploadContainerItem::applyResult(const std::optional<cloud::Record>& savedRecord,
                                      const cloud::RecordID& recordID,
                                      const cloud::OptionalError& error,
                                      objectstore::ManagedObjectContext& context,
                                      ContentRecord::MetadataFolder& metadataFolder) const {
    Q_UNUSED(recordID);
    objectstore::ManagedObjectPtr found;
    // The object kept from the fetch is reused only if it belongs to this context;
    // completeModifyRecords clears it when the store changed meanwhile, which forces this lookup.
    if (fetchedObject && fetchedObject->managedObjectContext() == &context) {
        found = fetchedObject;
    } else {
        auto lookedUp = context.existingObject(managedObjectID);
        if (!lookedUp) {
            LOG_ERROR(QStringLiteral("Unable to get managedObject with ID: ") +
                          managedObjectID.uriRepresentation(),
                      completeFunction());
            return false;
        }
        found = std::move(*lookedUp);
    }
    auto* object = dynamic_cast<CloudSyncable*>(found.get());
    if (!object) {
        LOG_ERROR(QStringLiteral("Invalid managedObject"), completeFunction());
        return false;
    }
    if (error) {
        if (error->code() == cloud::CloudErrorCode::serverRecordChanged) {
            // The record exists on the server already: the next pass fetches it.
            if (object->uploadNeed() == RecordNeed::create) {
                object->setUploadNeed(RecordNeed::update);
            } else if (object->uploadNeed() == RecordNeed::update) {
                // The metadata the refused record was built from is stale: were
                // it kept (its newer version could not be written over it), the
                // pass would send the same record and restart for ever. Without
                // it the object's record is downloaded first.
                metadataFolder.removeRecordMetadata(*object);
            }
            return true;
        }
        if (error->code() == cloud::CloudErrorCode::unknownItem &&
            object->uploadNeed() == RecordNeed::update) {
            // The record the metadata names is gone from the server: sending
            // an update of it again would fail in every pass, so the next
            // upload makes a new record, as after a download that finds none.
            metadataFolder.removeRecordMetadata(*object);
            object->setUploadNeed(RecordNeed::create);
            return true;
        }
        // Any other error, and unknownItem on a create, is left unsettled: false makes the batch
        // end with the error.
        LOG_ERROR(QStringLiteral("Unrecovered error: ") + error->localizedDescription(),
                  completeFunction());
        return false;
    }
    // Success drops the archived metadata. An object that only marked a deletion is itself deleted
    // with its attachment file. Any other object takes the saved record's change tag and needs no
    // upload.
    if (savedRecord) {
        metadataFolder.removeRecordMetadata(*object);
        if (object->deleteUponImport()) {
            // The deletion has reached the cloud: the marker goes, with its file.
            CloudSyncableClass::removeAttachmentFile(*object);
            context.deleteObject(found);
        } else {
            object->setChangeTag(savedRecord->recordChangeTag());
            object->setUploadNeed(RecordNeed::none);
        }
        return true;
    }
    // Neither an error nor a saved record leaves nothing to apply.
    LOG_ERROR(QStringLiteral("Invalid arguments"), completeFunction());
    return false;
}

void UploadContainer::fill(const CloudSyncableClass& syncableClass,
                           objectstore::ManagedObjectContext& context,
                           const cloud::RecordZoneID& zoneID) {
    // Only objects whose upload need is one of the uploadable values are fetched.
    const objectstore::Key need(CloudSyncableManagedObject::uploadNeedKey());
    if (!storeVersionRead) {
        // Read before any object: a commit of another writer after it
        // makes the results look their objects up again.
        storeVersionRead = true;
        storeVersionBeforeFill = context.storeDataVersion();
    }
    // Only the waiting objects this batch can still take are read (the
    // batch is the one a fetch of every waiting object would give).
    const objectstore::Status fetched = visitWaitingObjects(
        context,
        objectstore::FetchRequest(syncableClass.entityName(),
                                  need.in(uploadableRecordNeedValues())),
        [this] { return itemsLimit - static_cast<int>(items.size()); },
        [&](const objectstore::ManagedObjectPtr& object) {
            const auto* syncable = dynamic_cast<const CloudSyncable*>(object.get());
            if (!syncable) {
                printLine(
                    QStringLiteral("Error in CloudSyncableManagedObject.fillUploadContainer: "
                                   "invalid fetch results"));
                // Returning false stops the visit; returning true moves on to the next object.
                return false;
            }
            // The object as fetched: looking it up again by its identifier
            // would read its row a second time.
            auto item = UploadContainerItem::make(*syncable, object->objectID(), zoneID);
            if (!item) {
                printLine(QStringLiteral("Unable to instantiate container item managedObject: ") +
                          object->objectID().uriRepresentation());
                // An object whose item cannot be built is skipped, not treated as a failure of the
                // batch.
                return true;
            }
            if (!admit(*item)) {
                return true;
            }
            // With itemsLimit 400 and 399 items held, 399 > 399 is false and the item goes in. At
            // 400 held, the next admitted object trips the check: the limit is flagged and the
            // visit stops. That object waits for a later batch, and completeModifyRecords answers
            // noChange rather than forward.
            if (items.size() > static_cast<size_t>(itemsLimit - 1)) {
                reachedItemsLimit = true;
                return false;
            }
            item->fetchedObject = object;
            const cloud::RecordID recordID = item->cloudRecord.recordID();
            // Keyed by record ID, so completion can match saved records and per-record errors back
            // to their items; an item with the same record ID replaces the earlier one.
            items.insert_or_assign(recordID, std::move(*item));
            return true;
        });
    if (!fetched) {
        printLine(
            QStringLiteral("Error in CloudSyncableManagedObject.fillUploadContainer fetch: ") +
            fetched.error());
    }
}

// Answers whether the item joins the batch. A set-aside object with an unchanged digest stays out,
// and a changed one is tried again. An item that fails serialization or exceeds the asset size
// limit is recorded as set aside with its digest, so later fills skip it until its payload
// changes.
bool UploadContainer::admit(UploadContainerItem& item) {
    // The key and the digest only matter for objects set aside, before or
    // now: most batches have none, and skip both.
    std::optional<QString> key;
    const auto keyOf = [&]() -> const QString& {
        if (!key) key = item.managedObjectID.uriRepresentation();
        return *key;
    };
    std::optional<QByteArray> digest;
    const auto digestOf = [&]() -> const QByteArray& {
        if (!digest) digest = payloadDigest(item.payloadAttributesByName);
        return *digest;
    };
    if (setAside && !setAside->empty()) {
        const auto found = setAside->find(keyOf());
        if (found != setAside->end()) {
            if (found->second.payloadDigest == digestOf()) {
                return false;
            }
            // Changed since: tried again.
            setAside->erase(found);
            setAsideChanged = true;
        }
    }
    // The dictionary is lent to the serialization, spared a copy, and
    // taken back.
    foundation::PlistValue lent(std::move(item.payloadAttributesByName));
    // Serialized once here and kept in payloadData, so prepareForUpload need not serialize
    // admitted items again.
    auto data = ContentRecord::serializedPayload(lent);
    item.payloadAttributesByName = std::move(*lent.dictionary());
    std::optional<QString> reason;
    if (!data) {
        reason = QStringLiteral("Unable to get payloadData");
    } else if (data->size() > cloud::CloudLimits::maxAssetBytes) {
        reason = QStringLiteral("Payload larger than an asset may be");
    }
    if (!reason) {
        item.payloadData = std::move(*data);
        return true;
    }
    const QString recordName = item.cloudRecord.recordID().recordName;
    LOG_ERROR(QStringLiteral("Set aside from upload until it changes: ") + recordName +
                  QStringLiteral(": ") + *reason,
              prepareFunction());
    // Without a set-aside map the item is still refused, but nothing records it, so the next fill
    // tries it again.
    if (setAside) {
        (*setAside)[keyOf()] =
            CloudKitStore::SetAsideUpload{item.managedObjectID, recordName, *reason, digestOf()};
        setAsideChanged = true;
    }
    return false;
}

// Every item needs both a written scratch file and a path inside the upload folder. On the first
// failure all of the batch's files are removed and the preparation fails, so no partial batch is
// sent.
bool UploadContainer::prepareForUpload(const cloud::Record& parentRecord) {
    // The folder is looked up once for the batch, not once a file.
    std::optional<QString> folder;
    if (!items.empty()) {
        if (const auto url =
                ApplicationFolders::customDirectoryURL(CustomDirectory::cloudPayloadUpload)) {
            folder = url->toLocalFile() + QLatin1Char('/');
        }
    }
    for (auto& [recordID, item] : items) {
        // Uses the data admit serialized, and serializes again only for an item that lacks it.
        const auto data = item.payloadData
                              ? item.payloadData
                              : ContentRecord::serializedPayload(item.payloadAttributesByName);
        if (!data) {
            LOG_ERROR(QStringLiteral("Unable to get payloadData"), prepareFunction());
            removePayloadFiles();
            return false;
        }
        const auto written = ApplicationFolders::createScratchFile(
            CustomDirectory::cloudPayloadUpload, item.uniquePayloadFilename, *data);
        const auto path =
            folder && ApplicationFolders::isSingleComponent(item.uniquePayloadFilename)
                ? std::optional<QString>(*folder + item.uniquePayloadFilename)
                : std::nullopt;
        if (!written || !path) {
            LOG_ERROR(QStringLiteral("Unable to get asset URL"), prepareFunction());
            removePayloadFiles();
            return false;
        }
        // The record's payload becomes an asset naming the scratch file, and the record is
        // parented to the given record.
        item.cloudRecord.setValue(ContentRecord::payloadKey(), cloud::Asset{*path});
        item.cloudRecord.setParent(parentRecord);
    }
    return true;
}

std::vector<cloud::Record> UploadContainer::records() const {
    std::vector<cloud::Record> records;
    records.reserve(items.size());
    for (const auto& [recordID, item] : items) {
        records.push_back(item.cloudRecord);
    }
    return records;
}

// Without the folder, each file goes through the generic removal. Otherwise files are removed
// directly by path, and only a file that still exists after a failed removal is handed to the
// generic removal. An already missing file counts as removed.
void UploadContainer::removePayloadFiles() const {
    if (items.empty()) {
        return;
    }
    // The folder is looked up once for the batch, not once a file.
    const auto folder = ApplicationFolders::customDirectoryURL(CustomDirectory::cloudPayloadUpload);
    if (!folder) {
        for (const auto& [recordID, item] : items) {
            ContentRecord::removePayloadFile(item.uniquePayloadFilename);
        }
        return;
    }
    const QString path = folder->toLocalFile() + QLatin1Char('/');
    for (const auto& [recordID, item] : items) {
        const QString& name = item.uniquePayloadFilename;
        if (!ApplicationFolders::isSingleComponent(name)) {
            ContentRecord::removePayloadFile(name);  // refused there, with its line
            continue;
        }
        QFile file(path + name);
        if (!file.remove() && file.exists()) {
            // Left to the generic removal, which says why.
            ContentRecord::removePayloadFile(name);
        }
    }
}

void UploadContainer::completeModifyRecords(const std::vector<cloud::Record>& savedRecords,
                                            const cloud::OptionalError& error,
                                            objectstore::ManagedObjectContext& context,
                                            const StageCompletionHandler& completionHandler,
                                            double retryDelay) {
    // While nothing but this context wrote to the store since the batch was
    // read, the objects read then are what the store holds (this context's
    // own changes are made to those very objects); otherwise each is looked
    // up again.
    const bool storeUnchanged =
        storeVersionBeforeFill && context.storeDataVersion() == storeVersionBeforeFill;
    if (!storeUnchanged) {
        for (auto& [recordID, item] : items) {
            item.fetchedObject.reset();
        }
    }
    ContentRecord::MetadataFolder metadataFolder;
    bool errorsSettled = !error;
    // Per-record errors are applied one by one, and the ones applyResult settles are dropped. The
    // error counts as settled only when none remain. A top-level error that is not a partial
    // failure, or a partial failure without entries, stays unsettled.
    if (error && error->code() == cloud::CloudErrorCode::partialFailure &&
        !error->partialErrorsByItemID().empty()) {
        auto remaining = error->partialErrorsByItemID();
        for (auto it = remaining.begin(); it != remaining.end();) {
            const auto item = items.find(it->first);
            if (item != items.end() && item->second.applyResult(std::nullopt, it->first, it->second,
                                                                context, metadataFolder)) {
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
        errorsSettled = remaining.empty();
    }
    bool recordsApplied = true;
    // Saved records whose payload asset is not the file this batch sent.
    std::vector<cloud::Record> payloadCopies;
    // Saved records matching a batch item are applied. A record whose returned payload value
    // differs from the asset sent, or that matches no item, is collected so its payload copy gets
    // removed.
    for (const auto& record : savedRecords) {
        const auto item = items.find(record.recordID());
        if (item != items.end() &&
            !item->second.applyResult(record, record.recordID(), std::nullopt, context,
                                      metadataFolder)) {
            recordsApplied = false;
        }
        const cloud::RecordValue* sent =
            item != items.end() ? item->second.cloudRecord.value(ContentRecord::payloadKey())
                                : nullptr;
        const cloud::RecordValue* answered = record.value(ContentRecord::payloadKey());
        if (answered && !(sent && *sent == *answered)) {
            payloadCopies.push_back(record);
        }
    }
    // Saved before the files are removed; its outcome does not feed into the answer below.
    saveHandlingError(context);
    // The batch's payload files go at once (those of records the service
    // answered nothing for too), and any copy of a payload the service
    // handed back with a saved record.
    removePayloadFiles();
    removeDownloadedPayloadFiles(payloadCopies);

    // Without an error, the stage moves forward, or answers noChange when the batch hit its item
    // limit. A result that failed to apply ends the stage with an internal error. A fully settled
    // error restarts the stage after retryDelay; anything else ends it with the error.
    if (!error) {
        if (recordsApplied) {
            completionHandler(reachedItemsLimit ? StageChange::noChange : StageChange::forward,
                              std::nullopt);
        } else {
            completionHandler(StageChange::end, internalCloudError());
        }
    } else if (errorsSettled && recordsApplied) {
        foundation::MainQueue::asyncAfter(retryDelay, [completionHandler] {
            completionHandler(StageChange::restart, std::nullopt);
        });
    } else {
        completionHandler(StageChange::end, error);
    }
}

void uploadContentRecords(CloudKitStore& store, StageCompletionHandler completionHandler,
                          double retryDelay) {
    // Each early failure logs under the stage's label, then completes asynchronously with end and
    // an internal error.
    const auto fail = [&](const QString& message) {
        LOG_ERROR(message, stageFunction());
        completeAsync(completionHandler, StageChange::end, internalCloudError());
    };
    if (!store.privateMasterZone) {
        fail(QStringLiteral("privateMasterZone == nil"));
        return;
    }
    if (!store.privateMasterRecord) {
        fail(QStringLiteral("privateMasterRecord == nil"));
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

    // Payload files live only while their batch is in flight, and no batch is
    // now: what is left there was cut off by a crash.
    ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);

    // Objects set aside that no longer wait (gone, or their change came in
    // from elsewhere) are no longer held back.
    bool setAsideChanged = false;
    // An entry stays only while its object exists and still needs a create or an update.
    for (auto it = store.setAsideUploads.begin(); it != store.setAsideUploads.end();) {
        const auto found = context->existingObject(it->second.objectID);
        const auto* object = found ? dynamic_cast<const CloudSyncable*>(found->get()) : nullptr;
        if (object && (object->uploadNeed() == RecordNeed::create ||
                       object->uploadNeed() == RecordNeed::update)) {
            ++it;
        } else {
            it = store.setAsideUploads.erase(it);
            setAsideChanged = true;
        }
    }

    // Shared so that the operation's completion keeps the container alive until the service
    // answers, after this function has returned.
    auto container = std::make_shared<UploadContainer>();
    container->setAside = &store.setAsideUploads;
    auto classes = StoreModel::cloudSyncableClasses(context->model());
    // The stable sort moves classes that do not depend on other content ahead of those that do,
    // keeping the model's order within each group. The batch fills with independent objects first.
    std::stable_sort(classes.begin(), classes.end(), [](const auto* a, const auto* b) {
        return !a->dependsOnOtherContent() && b->dependsOnOtherContent();
    });
    for (const CloudSyncableClass* syncableClass : classes) {
        container->fill(*syncableClass, *context, store.privateMasterZone->zoneID);
    }
    // The container keeps no pointer into the store past filling.
    container->setAside = nullptr;
    // Progress is posted when either the stale-entry sweep or admit changed the set-aside map.
    if (setAsideChanged || container->setAsideChanged) {
        postTransferProgress();
    }
    if (!container->prepareForUpload(*store.privateMasterRecord)) {
        fail(QStringLiteral("Error preparing upload"));
        return;
    }
    auto records = container->records();
    // With nothing to send, the stage moves forward without a request, still asynchronously.
    if (records.empty()) {
        completeAsync(completionHandler, StageChange::forward, std::nullopt);
        return;
    }

    cloud::ModifyRecordsOperation operation;
    operation.recordsToSave = std::move(records);
    // The save refuses records changed on the server, which come back as serverRecordChanged for
    // applyResult to settle; atomic makes the batch succeed or fail as a whole.
    operation.savePolicy = cloud::RecordSavePolicy::ifServerRecordUnchanged;
    operation.atomic = true;
    operation.perRecordSaveCompletion = [](const cloud::RecordID&,
                                           const std::optional<cloud::Record>&,
                                           const cloud::OptionalError&) { postTransferProgress(); };
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    operation.completion = [weakStore, container, completionHandler, retryDelay](
                               const std::vector<cloud::Record>& savedRecords,
                               const std::vector<cloud::RecordID>&,
                               const cloud::OptionalError& error) {
        foundation::MainQueue::async(
            [weakStore, container, completionHandler, savedRecords, error, retryDelay] {
                const auto strong = weakStore.lock();
                objectstore::ManagedObjectContext* context =
                    strong && strong->persistentContainer()
                        ? strong->persistentContainer()->viewContext()
                        : nullptr;
                // If the store or its context is gone, only the payload files are removed, and the
                // completion handler is never called.
                if (!context) {
                    // The store ended with its pass: nothing is left to apply.
                    container->removePayloadFiles();
                    return;
                }
                container->completeModifyRecords(savedRecords, error, *context, completionHandler,
                                                 retryDelay);
            });
    };
    store.cloudContainer()->privateCloudDatabase().modifyRecords(std::move(operation));
}
