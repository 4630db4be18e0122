#pragma once

// The upload stage of the synchronisation pass: every object waiting for
// `create` or `update` becomes a "ContentRecord" saved into the user's
// private zone, at most 50 per run in one atomic modify-records operation
// that refuses server records changed since this device last saw them.
// The per-record results are applied to the objects, the view context is
// saved, and the stage asks to run again while batches are full.
//
// Every payload file written for a batch is removed once the batch is over,
// whatever its outcome. Main thread, except the operation itself.
//
// An object whose record cannot be made (its payload does not serialize, or
// is larger than an asset may be) never holds up the others: it is set aside
// in the store's setAsideUploads with its reason, logged once, takes no
// place in the batch, and is tried again once its payload changes.
// "tovquel.cloudKitStoreTransferProgressDidChangeNotification" is posted
// whenever the set-aside objects change.

#include "database/CloudKitStore.h"
#include "database/CloudSyncable.h"
#include "sync/ContentRecord.h"
#include "sync/SyncStageChange.h"

#include "platform/cloud/Record.h"
#include "platform/cloud/RecordZoneID.h"
#include "platform/foundation/PlistValue.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectID.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
}

// One object of a batch.
class UploadContainerItem {
public:
    // The item of the object, or none (printed) when the object cannot be
    // looked up, is not syncable, or waits for `update` without record
    // metadata.
    static std::optional<UploadContainerItem> make(const objectstore::ManagedObjectID& objectID,
                                                   objectstore::ManagedObjectContext& context,
                                                   const cloud::RecordZoneID& zoneID);
    // The same for an object at hand (one just fetched).
    static std::optional<UploadContainerItem> make(const CloudSyncable& object,
                                                   const objectstore::ManagedObjectID& objectID,
                                                   const cloud::RecordZoneID& zoneID);

    // Applies one record's result to the object: the saved record, or the
    // record's error. Always removes the item's payload file. True when the
    // result is handled.
    bool completeUpload(const std::optional<cloud::Record>& savedRecord,
                        const cloud::RecordID& recordID, const cloud::OptionalError& error,
                        objectstore::ManagedObjectContext& context) const;
    // The same without removing the payload file, for a container that
    // removes its batch's files together.
    bool applyResult(const std::optional<cloud::Record>& savedRecord,
                     const cloud::RecordID& recordID, const cloud::OptionalError& error,
                     objectstore::ManagedObjectContext& context) const;
    // The same, removing record metadata files through the batch's lookup
    // of their folder.
    bool applyResult(const std::optional<cloud::Record>& savedRecord,
                     const cloud::RecordID& recordID, const cloud::OptionalError& error,
                     objectstore::ManagedObjectContext& context,
                     ContentRecord::MetadataFolder& metadataFolder) const;

    objectstore::ManagedObjectID managedObjectID;
    // The object the item was made from, when it was made from one at hand.
    // The result is applied to it directly while nothing but the view
    // context has written to the store since it was read (the container
    // drops it otherwise, and the object is looked up again).
    objectstore::ManagedObjectPtr fetchedObject;
    cloud::Record cloudRecord;
    foundation::PlistDictionary payloadAttributesByName;
    // The serialized payload, once the container has admitted the item.
    std::optional<QByteArray> payloadData;
    QString uniquePayloadFilename;
};

class UploadContainer {
public:
    static constexpr int itemsLimit = 50;
    static constexpr double retryDelaySeconds = 3.0;

    // Adds the class's objects waiting for upload (fillUploadContainer), up
    // to the batch limit across classes.
    void fill(const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context,
              const cloud::RecordZoneID& zoneID);

    // Writes the payload files and completes the records with their payload
    // assets and parent. False when a payload does not serialize or cannot be
    // written; then no payload file of the batch is left behind.
    bool prepareForUpload(const cloud::Record& parentRecord);

    // The records to save, in the container's order.
    std::vector<cloud::Record> records() const;

    // Applies the operation's result, saves the view context and completes
    // the stage (a restart after `retryDelay` seconds).
    void completeModifyRecords(const std::vector<cloud::Record>& savedRecords,
                               const cloud::OptionalError& error,
                               objectstore::ManagedObjectContext& context,
                               const StageCompletionHandler& completionHandler,
                               double retryDelay = retryDelaySeconds);

    void removePayloadFiles() const;

    // Serializes the item's payload; false, with the object set aside (when
    // the container keeps set-aside objects), when no record can be made of
    // it, or when it was set aside before and has not changed since.
    bool admit(UploadContainerItem& item);

    std::map<cloud::RecordID, UploadContainerItem> items;
    bool reachedItemsLimit = false;
    // The store's data version before the first fill read anything; none
    // when it could not be had (then every result looks its object up).
    std::optional<std::int64_t> storeVersionBeforeFill;
    bool storeVersionRead = false;
    // The store's set-aside objects; none keeps no record of them.
    std::map<QString, CloudKitStore::SetAsideUpload>* setAside = nullptr;
    // Whether filling changed the set-aside objects.
    bool setAsideChanged = false;
};

// The stage run (uploadContentRecords(completionHandler:)); a restart comes
// after `retryDelay` seconds.
void uploadContentRecords(CloudKitStore& store, StageCompletionHandler completionHandler,
                          double retryDelay = UploadContainer::retryDelaySeconds);
