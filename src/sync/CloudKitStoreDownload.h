#pragma once

// The download stage of the synchronisation pass: it fetches, by record ID,
// the current server records of objects that wait to update their record
// but have no record metadata on disk, at most 50 per run, and hands them
// to the record import, which either takes the server's content or keeps
// the record's system fields for the coming upload. A record that no longer
// exists on the server turns the object's update into a create.
//
// A run after which none of its objects settled (their metadata could not
// be written, their record was refused) does not ask for another run: the
// same objects would be selected again for ever. They are logged and left
// for the next pass. Main thread, except the operation itself.

#include "database/CloudKitStore.h"
#include "database/CloudSyncable.h"
#include "sync/SyncStageChange.h"

#include "platform/cloud/Record.h"
#include "platform/cloud/RecordZoneID.h"
#include "platform/objectstore/ManagedObjectID.h"

#include <functional>
#include <map>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
}

// One object of a batch.
class DownloadContainerItem {
public:
    // Settles one record's fetch error for the object: an unknown item (11)
    // drops the record metadata and turns `update` into `create`. True when
    // settled.
    bool recoverError(const cloud::RecordID& recordID, const cloud::CloudError& error,
                      objectstore::ManagedObjectContext& context) const;

    cloud::RecordID cloudRecordID;
    objectstore::ManagedObjectID managedObjectID;
};

class DownloadContainer {
public:
    static constexpr int itemsLimit = 50;

    using ImportRecordsBlock = std::function<bool(const std::map<cloud::RecordID, cloud::Record>&)>;

    // Adds the class's objects that need a record download
    // (fillDownloadContainer), up to the batch limit across classes.
    void fill(const CloudSyncableClass& syncableClass, objectstore::ManagedObjectContext& context,
              const cloud::RecordZoneID& zoneID);

    std::vector<cloud::RecordID> recordIDs() const;

    // Applies the operation's result: settles the per-record errors, imports
    // the delivered records and completes the stage.
    void completeFetchRecords(const std::map<cloud::RecordID, cloud::Record>& records,
                              const cloud::OptionalError& error,
                              objectstore::ManagedObjectContext& context,
                              const StageCompletionHandler& completionHandler);

    std::map<cloud::RecordID, DownloadContainerItem> items;
    bool reachedItemsLimit = false;
    ImportRecordsBlock importRecordsBlock;
};

// The stage run (downloadPrivateContentRecords(completionHandler:)).
void downloadPrivateContentRecords(CloudKitStore& store, StageCompletionHandler completionHandler);
