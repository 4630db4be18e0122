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

#include "platform/foundation/Date.h"
#include "platform/foundation/PlistValue.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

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
bool importContentRecords(CloudKitStore& store, const std::vector<cloud::Record>& records,
                          cloud::DatabaseScope databaseScope, const ImportRule& rule = {},
                          PrereadPayloads preread = {});

// Removes the payload file a content record handed over by the service
// carries (the service's copy, written for this one delivery), once the
// record has been imported or refused: a later fetch brings a new copy.
void removeDownloadedPayloadFile(const cloud::Record& record);
void removeDownloadedPayloadFiles(const std::vector<cloud::Record>& records);
