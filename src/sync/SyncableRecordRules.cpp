/*
 * Implements the header's rules as pure reads of the object and the record. isUpdatable builds on
 * sharingUserName, and shouldImport checks its cases in a fixed order, so a virtual spot imports
 * even when the change tags match.
 */
#include "sync/SyncableRecordRules.h"

#include "sync/ContentRecord.h"

QString sharingUserName(const cloud::Record& record, cloud::DatabaseScope scope) {
    if (scope == cloud::DatabaseScope::privateScope) {
        return QString();
    }
    if (const auto& creator = record.creatorUserRecordName()) {
        return *creator;
    }
    return record.recordID().zoneID.ownerName;
}

bool needsRecordDownload(const CloudSyncable& object) {
    // Only an object waiting for update needs the download, and even then not when
    // ContentRecord::archivedRecord can give its record.
    return object.uploadNeed() == RecordNeed::update && !ContentRecord::archivedRecord(object);
}

bool isUpdatable(const CloudSyncable& object, const cloud::Record& record,
                 cloud::DatabaseScope scope) {
    if (scope == cloud::DatabaseScope::privateScope &&
        object.rawAccessLevel() == codeOf(RecordAccessLevel::sharedReadOnly)) {
        return false;
    }
    return sharingUserName(record, scope) == object.rawSharingUserName().value_or(QString());
}

bool shouldImport(const CloudSyncable& object, const cloud::Record& record) {
    if (object.isVirtualSpot()) {
        return true;
    }
    if (record.recordChangeTag() == object.changeTag()) {
        return false;
    }
    if (object.uploadNeed() == RecordNeed::none) {
        return true;
    }
    // A record without this date never replaces an object that has a pending upload.
    const auto date = record.date(ContentRecord::modificationDateKey());
    return date && *date > object.lastModificationDate();
}
