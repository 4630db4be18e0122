#pragma once

// The cloud record of a synced object (an event or a person): one record of
// type "ContentRecord" named by the object's record identity ("EVE." or
// "PER." followed by the identifier), with four fields:
//
//   "ContentPayload"          asset: the payload file (below)
//   "ContentAppVersion"       text: the class's content version
//   "ContentModificationDate" date: the object's last modification date
//   "ContentDeleteUponImport" integer: 1 for the marker of a local deletion
//
// The payload is the object's payload dictionary (ObjectPayload.h) as a
// binary property list, written for each upload attempt to a fresh file in
// "CloudPayloadUpload". The record's system fields are kept, between a
// download and the upload that follows it, in a metadata file named by the
// record name in "ContentRecordMetadata".
//
// Records come from other machines: a record name is only accepted when its
// identifier can name a file on its own (one path component), and a payload
// only when it is a property-list dictionary of bounded size and depth whose
// known attributes have the attribute's type and whose identifier is the
// record name's. Refusals are logged; nothing is changed by them.
//
// Main thread only, like the store's view context.

#include "database/CloudSyncable.h"

#include "platform/cloud/Record.h"
#include "platform/foundation/PlistValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

class ContentRecord {
public:
    static QString recordType();           // "ContentRecord"
    static QString payloadKey();           // "ContentPayload"
    static QString appVersionKey();        // "ContentAppVersion"
    static QString modificationDateKey();  // "ContentModificationDate"
    static QString deleteUponImportKey();  // "ContentDeleteUponImport"

    // The kind and identifier a record name stands for; none for a name of 4
    // characters or fewer, another prefix, or an identifier that is not one
    // safe path component.
    static std::optional<RecordIdentity> identity(const QString& recordName);
    // The same for a received record, logging "Unsupported import of record: "
    // and the record when it is refused.
    static std::optional<RecordIdentity> identity(const cloud::Record& record);

    // A new record for the object in the zone, with its content fields set
    // (for objects waiting for `create`).
    static cloud::Record newCloudRecord(const CloudSyncable& object,
                                        const cloud::RecordZoneID& zoneID);
    // Sets "ContentAppVersion", "ContentModificationDate" and
    // "ContentDeleteUponImport" from the object.
    static void setContentFields(const CloudSyncable& object, cloud::Record& record);
    // Whether the record's "ContentDeleteUponImport" is a number of 1 or more.
    static bool deleteUponImport(const cloud::Record& record);

    // --- record metadata

    // The record rebuilt from archived system fields; none, with the line
    // "Unable to unarchive record", when the data holds none.
    static std::optional<cloud::Record> recordFromArchivedSystemFields(const QByteArray& data);
    // The record rebuilt from the object's metadata file; none without a file,
    // and none with "Unable to unarchive record from oersisted metadata" for a
    // file that does not hold the system fields of the object's record.
    static std::optional<cloud::Record> archivedRecord(const CloudSyncable& object);
    // Writes the record's system fields as the metadata file of that name;
    // true when written. A name that is not one path component writes nothing.
    static bool archiveRecordSystemFields(const cloud::Record& record, const QString& recordName);
    // The record's system fields as the object's own metadata file.
    static bool saveRecordMetadata(const CloudSyncable& object, const cloud::Record& record);
    static void removeRecordMetadata(const CloudSyncable& object);

    // Removes the metadata files of many objects, the folder looked up once:
    // one unlink a file, where a missing file is nothing to remove. Whatever
    // else the unlink meets is left to removeRecordMetadata, which says why.
    class MetadataFolder {
    public:
        void removeRecordMetadata(const CloudSyncable& object);

    private:
        std::optional<QString> m_path;  // with a trailing "/"
        bool m_lookedUp = false;
    };

    // --- payload

    // The payload as a binary property list, its texts encoded (below); none
    // when it does not serialize.
    static std::optional<QByteArray> serializedPayload(const foundation::PlistDictionary& payload);
    // The same for a payload dictionary held as a value, which is copied only
    // when one of its texts needs encoding.
    static std::optional<QByteArray> serializedPayload(const foundation::PlistValue& payload);

    // Texts travel with every UTF-16 code unit a user or a peer put in them.
    // A binary property list's texts end at U+0000 and hold no unpaired
    // surrogate, so those units, and the mark itself, are written as the
    // mark U+FDD0 (a noncharacter, never typed) followed by the unit's four
    // upper-case hex digits; every other character is written as it is.
    // Decoding turns each mark with four hex digits back into its unit and
    // leaves any other mark alone.
    static QString encodedPayloadText(const QString& text);
    static QString decodedPayloadText(const QString& text);
    // Writes the payload to a fresh file in "CloudPayloadUpload"; the file's
    // name (an upper-case UUID), or none when it could not be written.
    static std::optional<QString> createPayloadFile(const foundation::PlistDictionary& payload);
    // The path of a payload file, for the record's asset.
    static std::optional<QString> payloadFilePath(const QString& uniquePayloadFilename);
    static void removePayloadFile(const QString& uniquePayloadFilename);

    // The payload a received record carries for an object of the class, read
    // from its asset file and checked as described above; none with a logged
    // line when the record has no readable asset or the payload is refused.
    static std::optional<foundation::PlistDictionary> payload(
        const cloud::Record& record, const CloudSyncableClass& syncableClass);
    // The same for payload bytes already read from the record's asset file,
    // and for the property list already decoded from them.
    static std::optional<foundation::PlistDictionary> payload(
        const cloud::Record& record, const QByteArray& bytes,
        const CloudSyncableClass& syncableClass);
    static std::optional<foundation::PlistDictionary> payload(
        const cloud::Record& record, foundation::PlistValue decoded,
        const CloudSyncableClass& syncableClass);
};
