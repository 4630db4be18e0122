#pragma once

// The one way in which cloud content enters the local store: the records
// that one zone delivered (through change fetching or a download batch)
// become new, changed or deleted objects of the store's view context.
//
// Per record the cloud version wins only when shouldImport holds; an object
// with an upload of its own keeps its content and keeps the record's system
// fields for that upload instead. A record that cannot be read is skipped
// with a logged line, and the rest of the batch goes on. Content written by
// a newer version of the application marks its zone incompatible and
// refuses the batch, and every later one of that zone, before anything of
// it is imported. The context is saved once for the batch, and only when
// something changed.
//
// True when the batch was handled (the caller may advance the zone's change
// token); false when it was refused as a whole and nothing changed locally,
// or when the batch's save failed. Main thread only.

#include "database/CloudKitStore.h"

#include "platform/cloud/CloudDatabase.h"
#include "platform/cloud/Record.h"

#include <vector>

bool importContentRecords(CloudKitStore& store, const std::vector<cloud::Record>& records,
                          cloud::DatabaseScope databaseScope);

// Removes the payload file a content record handed over by the service
// carries (the service's copy, written for this one delivery), once the
// record has been imported or refused: a later fetch brings a new copy.
void removeDownloadedPayloadFile(const cloud::Record& record);
void removeDownloadedPayloadFiles(const std::vector<cloud::Record>& records);
