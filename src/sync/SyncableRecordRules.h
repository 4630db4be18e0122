#pragma once

// The rules by which a received record may change a synced object, and the
// record helpers they use. All of them read; none changes the object.

#include "database/CloudSyncable.h"

#include "platform/cloud/CloudDatabase.h"
#include "platform/cloud/Record.h"

#include <QString>

// The user whose zone the record came from: "" for the private database,
// otherwise the record's creator, or without one the zone's owner.
QString sharingUserName(const cloud::Record& record, cloud::DatabaseScope scope);

// An object waiting for `update` whose record metadata cannot be read: its
// current server record has to be fetched before it can be uploaded.
bool needsRecordDownload(const CloudSyncable& object);

// Whether the record may change the object: only when it comes from the
// zone the object belongs to, that is when the record's sharing user name
// for the scope equals the object's (absent counting as ""). A record of the
// private database never changes an object held read-only from a share.
bool isUpdatable(const CloudSyncable& object, const cloud::Record& record,
                 cloud::DatabaseScope scope);

// Whether the record's content replaces the object's, in this order:
// a virtual spot always takes it; a record with the object's own change tag
// never (two absent tags count as equal); an object with nothing to upload
// takes any other version, so that machines whose clocks differ still end
// alike; an object with a pending upload only a record whose
// "ContentModificationDate" is later than its own (equal dates keep it).
bool shouldImport(const CloudSyncable& object, const cloud::Record& record);
