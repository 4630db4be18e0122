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
#include "database/CloudSyncable.h"

#include "platform/cloud/CloudDatabase.h"
#include "platform/cloud/Record.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/PlistValue.h"
#include "platform/objectstore/Value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
}

// How the import treats what the caller knows of the records.
struct ImportRule {
    // The whole private zone is being read again to find what the server
    // lacks (after its change token expired, as when the server came back
    // from an older backup): an owned object without an upload of its own
    // keeps its content when it is newer than the server's, and is sent
    // again over it.
    bool keepNewerLocalContent = false;
    // For records that changed on the server since this machine's last
    // complete pass (change fetching): its end. A record edited after it
    // that meets a local edit waiting for upload is a concurrent edit.
    std::optional<foundation::Date> lastCorrectSyncDate;
};

// When two edits of one object meet, the version set aside is named in the
// warning "Two versions of record <name>: kept the <cloud|local> version of
// <date>, dropped the <local|cloud> version of <date>": always when the
// cloud's version replaces a local edit, and when a local edit wins over a
// concurrent one (see ImportRule).
//
// Payloads that the caller already read from the records' asset files (by
// record name) are taken instead of the files; a record without one has its
// file read.
struct PrereadPayload {
    QByteArray bytes;
    // The property list of the bytes, when the caller decoded it.
    std::optional<foundation::PlistValue> decoded;
};
using PrereadPayloads = QHash<QString, PrereadPayload>;
// What each content record of a page finds as its existing object, with
// the store asked once per class, before the page is imported, which of
// the page's identifiers have a stored row (no save may come in between).
// The object for an identifier without one can only be among the context's
// unsaved work: one inserted by an earlier record of the page, or one whose
// identifier was changed. Other identifiers, and every identifier of a class
// whose question failed, are looked up one by one. Each class's batch is
// prepared (CloudSyncableClass::prepareBatch) for as long as this lives.
class ExistingContentObjects {
public:
    ExistingContentObjects(const std::vector<const cloud::Record*>& records,
                           objectstore::ManagedObjectContext& context);

    // What the class's existingObject answers for the identifier.
    std::shared_ptr<CloudSyncable> find(const CloudSyncableClass& syncableClass,
                                        const QString& identifier,
                                        objectstore::ManagedObjectContext& context) const;

private:
    std::map<const CloudSyncableClass*, QSet<QString>> m_stored;
    std::vector<std::shared_ptr<void>> m_batches;
};

bool importContentRecords(CloudKitStore& store, const std::vector<cloud::Record>& records,
                          cloud::DatabaseScope databaseScope, const ImportRule& rule = {},
                          PrereadPayloads preread = {});

// Removes the payload file a content record handed over by the service
// carries (the service's copy, written for this one delivery), once the
// record has been imported or refused: a later fetch brings a new copy.
void removeDownloadedPayloadFile(const cloud::Record& record);
void removeDownloadedPayloadFiles(const std::vector<cloud::Record>& records);
