/*
 * Turns syncable objects into "ContentRecord" cloud records and back. For upload, the content
 * fields are set on a record and the payload dictionary is serialized as a binary property list,
 * after escaping text units the encoding cannot carry, then written to a uniquely named scratch
 * file. A record's system fields are archived to a metadata file named by its record name, so
 * later updates can start from them. On import, a payload arrives as an asset, as raw bytes or as
 * a decoded value, and passes down a chain of overloads. That chain checks in turn the record
 * name's kind, the size, the decoding, the unescaping of texts, the identifier and the attribute
 * types. Record names and payload file names are accepted only as single path components, so their
 * files stay inside their folders.
 */
#include "sync/ContentRecord.h"

#include "core/ApplicationFolders.h"
#include "core/BlobContainer.h"
#include "platform/foundation/Log.h"
#include "database/ObjectPayload.h"
#include "database/StoreModel.h"

#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/objectstore/ManagedObjectModel.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// A record name is a four-character kind prefix followed by the object's identifier; identity()
// splits the name at this length.
constexpr qsizetype prefixLength = 4;

// The noncharacter U+FDD0 marks an escape and is followed by four uppercase hex digits giving the
// replaced UTF-16 unit. The mark is itself escaped, so a literal U+FDD0 in a text survives the
// round trip.
constexpr char16_t textEscapeMark = 0xFDD0;

// True for the units a serialized text cannot carry as they stand: NUL, the escape mark, and
// surrogates without their partner. A high surrogate in last place, or one followed by anything
// but a low surrogate, is lone. A low surrogate in first place, or one not preceded by a high
// surrogate, is lone. begin and end bound these neighbour lookups.
bool needsEscape(const QChar* unit, const QChar* begin, const QChar* end) {
    if (unit->unicode() == 0 || unit->unicode() == textEscapeMark) {
        return true;
    }
    if (unit->isHighSurrogate()) {
        return unit + 1 == end || !(unit + 1)->isLowSurrogate();
    }
    if (unit->isLowSurrogate()) {
        return unit == begin || !(unit - 1)->isHighSurrogate();
    }
    return false;
}

// Accepts only digits and uppercase A–F, which is what encodedPayloadText writes. A lowercase 'a'
// gives -1, so a mark followed by lowercase hex is kept as literal text.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Applies the text conversion to every text of the value, at any depth.
void convertTexts(PlistValue& value, QString (*convert)(const QString&)) {
    // The convert functions return their argument unchanged when nothing needs converting, so a
    // result that still shares its data leaves the value untouched. Dictionary keys are never
    // converted, only their values.
    if (const QString* text = value.text()) {
        // Most texts need no conversion and come back as they were: the
        // value then stays as it is.
        QString converted = convert(*text);
        if (!converted.isSharedWith(*text)) {
            value = PlistValue(converted);
        }
    } else if (auto* array = value.array()) {
        for (PlistValue& item : *array) {
            convertTexts(item, convert);
        }
    } else if (auto* dictionary = value.dictionary()) {
        for (auto& [key, item] : *dictionary) {
            convertTexts(item, convert);
        }
    }
}

// A quick test that lets encodedPayloadText skip building a new string and lets serializedPayload
// skip copying the whole payload.
bool textNeedsEncoding(const QString& text) {
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    return std::any_of(begin, end,
                       [&](const QChar& unit) { return needsEscape(&unit, begin, end); });
}

// Walks arrays and dictionary values recursively and stops at the first text that needs escapes.
// Keys are not inspected, matching convertTexts.
bool holdsTextToEncode(const PlistValue& value) {
    if (const auto text = value.toText()) {
        return textNeedsEncoding(*text);
    }
    if (const auto* array = value.array()) {
        return std::any_of(array->begin(), array->end(), holdsTextToEncode);
    }
    if (const auto* dictionary = value.dictionary()) {
        return std::any_of(dictionary->begin(), dictionary->end(),
                           [](const auto& entry) { return holdsTextToEncode(entry.second); });
    }
    return false;
}

// The function name reported with every payload read error.
QString readFunction() { return QStringLiteral("deserializedPayloadAttributes(fromData:)"); }

// Only logs the record name with the reason; each caller still returns none itself.
void refusePayload(const cloud::Record& record, const QString& reason) {
    LOG_ERROR(QStringLiteral("Invalid payload of record ") + record.recordID().recordName +
                  QStringLiteral(": ") + reason,
              readFunction());
}

}  // namespace

QString ContentRecord::recordType() { return QStringLiteral("ContentRecord"); }
QString ContentRecord::payloadKey() { return QStringLiteral("ContentPayload"); }
QString ContentRecord::appVersionKey() { return QStringLiteral("ContentAppVersion"); }
QString ContentRecord::modificationDateKey() { return QStringLiteral("ContentModificationDate"); }
QString ContentRecord::deleteUponImportKey() { return QStringLiteral("ContentDeleteUponImport"); }

// A name of four characters or fewer gives none, because no identifier would remain. The prefix is
// compared with the event and person prefixes, built from identities with empty identifiers; any
// other prefix gives none.
std::optional<RecordIdentity> ContentRecord::identity(const QString& recordName) {
    if (recordName.size() <= prefixLength) {
        return std::nullopt;
    }
    const QString prefix = recordName.left(prefixLength);
    RecordIdentity identity;
    identity.identifier = recordName.mid(prefixLength);
    if (prefix == RecordIdentity{RecordKind::event, {}}.recordNamePrefix()) {
        identity.kind = RecordKind::event;
    } else if (prefix == RecordIdentity{RecordKind::person, {}}.recordNamePrefix()) {
        identity.kind = RecordKind::person;
    } else {
        return std::nullopt;
    }
    // The identifier names the attachment file, the record name the metadata
    // file: both must stay inside their folders.
    if (!ApplicationFolders::isSingleComponent(identity.identifier)) {
        return std::nullopt;
    }
    return identity;
}

// Works like the name overload, but when the name is not a content record name it logs the whole
// record description under the import function's name.
std::optional<RecordIdentity> ContentRecord::identity(const cloud::Record& record) {
    auto found = identity(record.recordID().recordName);
    if (!found) {
        LOG_ERROR(QStringLiteral("Unsupported import of record: ") + record.description(),
                  QStringLiteral("importContentRecords(_:databaseScope:)"));
    }
    return found;
}

cloud::Record ContentRecord::newCloudRecord(const CloudSyncable& object,
                                            const cloud::RecordZoneID& zoneID) {
    cloud::Record record(recordType(),
                         cloud::RecordID{object.recordIdentity().recordName(), zoneID});
    setContentFields(object, record);
    return record;
}

void ContentRecord::setContentFields(const CloudSyncable& object, cloud::Record& record) {
    record.setValue(appVersionKey(), object.contentAppVersion());
    record.setValue(modificationDateKey(), object.lastModificationDate());
    // The flag is stored as the integer 1 or 0, which deleteUponImport(record) reads back.
    record.setValue(deleteUponImportKey(), std::int64_t{object.deleteUponImport() ? 1 : 0});
}

bool ContentRecord::deleteUponImport(const cloud::Record& record) {
    // A missing or non-integer field gives false. Any value of 1 or more counts as set, so 2 is
    // true as well.
    const auto flag = record.integer(deleteUponImportKey());
    return flag && *flag >= 1;
}

// Restores a record from its archived system fields; a failure is printed and gives none.
std::optional<cloud::Record> ContentRecord::recordFromArchivedSystemFields(const QByteArray& data) {
    auto record = cloud::Record::fromArchivedSystemFields(data);
    if (!record) {
        printLine(QStringLiteral("Unable to unarchive record"));
    }
    return record;
}

// Reads the metadata file named by the object's record name. A name that is not a single path
// component, a missing file or undecodable data gives none.
std::optional<cloud::Record> ContentRecord::archivedRecord(const CloudSyncable& object) {
    const QString recordName = object.recordIdentity().recordName();
    if (!ApplicationFolders::isSingleComponent(recordName)) {
        return std::nullopt;
    }
    const auto data =
        ApplicationFolders::readDataFile(CustomDirectory::contentRecordMetadata, recordName);
    if (!data) {
        return std::nullopt;
    }
    auto record = recordFromArchivedSystemFields(*data);
    // A file holding another record's fields would aim the upload elsewhere.
    if (!record || record->recordType() != recordType() ||
        record->recordID().recordName != recordName) {
        printLine(QStringLiteral("Unable to unarchive record from oersisted metadata"));
        return std::nullopt;
    }
    return record;
}

// Only the system fields are archived, not the content values. An empty archive counts as a
// failure, so no empty metadata file is written; the result tells whether the file was created.
bool ContentRecord::archiveRecordSystemFields(const cloud::Record& record,
                                              const QString& recordName) {
    const QByteArray archive = record.archivedSystemFields();
    if (archive.isEmpty()) {
        return false;
    }
    return ApplicationFolders::createFile(CustomDirectory::contentRecordMetadata, recordName,
                                          archive)
        .has_value();
}

// Keys the metadata file by the object's record name, the same name archivedRecord reads.
bool ContentRecord::saveRecordMetadata(const CloudSyncable& object, const cloud::Record& record) {
    return archiveRecordSystemFields(record, object.recordIdentity().recordName());
}

// A name with more than one path component is ignored rather than removed.
void ContentRecord::removeRecordMetadata(const CloudSyncable& object) {
    const QString recordName = object.recordIdentity().recordName();
    if (ApplicationFolders::isSingleComponent(recordName)) {
        ApplicationFolders::removeFile(CustomDirectory::contentRecordMetadata, recordName);
    }
}

// Meant for removing many files: the folder is looked up on the first call only and its path kept,
// so later calls unlink directly. If that lookup finds no folder, m_lookedUp still becomes true
// and every call falls back to ApplicationFolders::removeFile.
void ContentRecord::MetadataFolder::removeRecordMetadata(const CloudSyncable& object) {
    const QString recordName = object.recordIdentity().recordName();
    if (!ApplicationFolders::isSingleComponent(recordName)) {
        return;
    }
    if (!m_lookedUp) {
        m_lookedUp = true;
        if (const auto folder =
                ApplicationFolders::customDirectoryURL(CustomDirectory::contentRecordMetadata)) {
            m_path = folder->toLocalFile() + QLatin1Char('/');
        }
    }
    if (m_path) {
        // encodeName converts the path to the local file system encoding that unlink expects.
        const QByteArray path = QFile::encodeName(*m_path + recordName);
        // A file that is already gone (ENOENT) counts as removed. Any other unlink failure falls
        // through to the general removal.
        if (::unlink(path.constData()) == 0 || errno == ENOENT) {
            return;
        }
    }
    ApplicationFolders::removeFile(CustomDirectory::contentRecordMetadata, recordName);
}

// Example: "a", NUL, "b" becomes "a", U+FDD0, "0000", "b", and a lone high surrogate 0xD83D
// becomes U+FDD0 followed by "D83D". A text that needs nothing is returned as the same shared
// string, which convertTexts relies on.
QString ContentRecord::encodedPayloadText(const QString& text) {
    if (!textNeedsEncoding(text)) {
        return text;
    }
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    QString result;
    // Each escape grows the text by four units, so this leaves room for two escapes before the
    // string reallocates.
    result.reserve(text.size() + 8);
    for (const QChar* unit = begin; unit != end; ++unit) {
        if (needsEscape(unit, begin, end)) {
            result.append(QChar(textEscapeMark));
            result.append(
                QStringLiteral("%1").arg(unit->unicode(), 4, 16, QLatin1Char('0')).toUpper());
        } else {
            result.append(*unit);
        }
    }
    return result;
}

// Reverses encodedPayloadText: the mark followed by four uppercase hex digits becomes that single
// unit. Example: U+FDD0 then "0041" gives "A".
QString ContentRecord::decodedPayloadText(const QString& text) {
    if (!text.contains(QChar(textEscapeMark))) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test i + 4 < size makes sure the four digit positions i+1 to i+4 exist; a mark too
        // close to the end is copied as it is.
        if (text[i].unicode() == textEscapeMark && i + 4 < text.size()) {
            int unit = 0;
            for (qsizetype j = 1; j <= 4 && unit >= 0; ++j) {
                const int digit = hexDigit(text[i + j]);
                // The first character that is not a hex digit sets unit to -1, which ends the loop
                // and leaves the mark as a plain character.
                unit = digit < 0 ? -1 : unit * 16 + digit;
            }
            if (unit >= 0) {
                result.append(QChar(static_cast<char16_t>(unit)));
                // Skips the four digits; the loop's ++i then moves past the last of them.
                i += 4;
                continue;
            }
        }
        result.append(text[i]);
    }
    return result;
}

// Wraps the dictionary as a value so that both overloads share the same text check.
std::optional<QByteArray> ContentRecord::serializedPayload(const PlistDictionary& payload) {
    return serializedPayload(PlistValue(payload));
}

std::optional<QByteArray> ContentRecord::serializedPayload(const PlistValue& payload) {
    // Most payloads hold no text to encode: they are written as they stand.
    if (!holdsTextToEncode(payload)) {
        return foundation::PropertyListSerialization::encode(payload,
                                                             foundation::PlistFormat::binary);
    }
    // Only this copy is escaped; the caller's payload keeps its original texts.
    PlistValue encoded(payload);
    convertTexts(encoded, &ContentRecord::encodedPayloadText);
    return foundation::PropertyListSerialization::encode(encoded, foundation::PlistFormat::binary);
}

// The file name is a fresh uppercase UUID without braces, so each batch file gets its own name.
// The name is returned rather than a path, and payloadFilePath and removePayloadFile resolve it
// later. A serialization or write failure gives none.
std::optional<QString> ContentRecord::createPayloadFile(const PlistDictionary& payload) {
    const auto data = serializedPayload(payload);
    if (!data) {
        return std::nullopt;
    }
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!ApplicationFolders::createScratchFile(CustomDirectory::cloudPayloadUpload, name, *data)) {
        return std::nullopt;
    }
    return name;
}

// Rejects names that are not a single component, so the path cannot leave the upload folder. It
// also gives none when the folder cannot be found.
std::optional<QString> ContentRecord::payloadFilePath(const QString& uniquePayloadFilename) {
    if (!ApplicationFolders::isSingleComponent(uniquePayloadFilename)) {
        return std::nullopt;
    }
    const auto folder = ApplicationFolders::customDirectoryURL(CustomDirectory::cloudPayloadUpload);
    if (!folder) {
        return std::nullopt;
    }
    return QDir(folder->toLocalFile()).filePath(uniquePayloadFilename);
}

void ContentRecord::removePayloadFile(const QString& uniquePayloadFilename) {
    ApplicationFolders::removeFile(CustomDirectory::cloudPayloadUpload, uniquePayloadFilename);
}

// The first step of the import chain: the identity, then the asset, then bytes, decoding and
// validation through the other overloads. Each overload repeats the identity check because it can
// also be called on its own.
std::optional<PlistDictionary> ContentRecord::payload(const cloud::Record& record,
                                                      const CloudSyncableClass& syncableClass) {
    const auto recordIdentity = identity(record.recordID().recordName);
    if (!recordIdentity || recordIdentity->kind != syncableClass.recordKind()) {
        refusePayload(record, QStringLiteral("not a record of ") + syncableClass.entityName());
        return std::nullopt;
    }
    const auto asset = record.asset(payloadKey());
    // A record with no payload asset, or with an asset that has neither a file nor data in memory,
    // gives none without logging.
    if (!asset || (asset->fileURL.isEmpty() && !asset->isInMemory())) {
        return std::nullopt;
    }
    // The size is checked before anything is read.
    const auto bytes = cloud::CloudLimits::readAssetFile(*asset);
    // readAssetFile yields either the bytes or a CloudError, and the error's description is
    // logged.
    if (const auto* error = std::get_if<cloud::CloudError>(&bytes)) {
        LOG_ERROR(QStringLiteral("Unable to deserialize properties"), readFunction());
        refusePayload(record, error->localizedDescription());
        return std::nullopt;
    }
    return payload(record, std::get<QByteArray>(bytes), syncableClass);
}

std::optional<PlistDictionary> ContentRecord::payload(const cloud::Record& record,
                                                      const QByteArray& bytes,
                                                      const CloudSyncableClass& syncableClass) {
    const auto recordIdentity = identity(record.recordID().recordName);
    if (!recordIdentity || recordIdentity->kind != syncableClass.recordKind()) {
        refusePayload(record, QStringLiteral("not a record of ") + syncableClass.entityName());
        return std::nullopt;
    }
    // Refuses bytes larger than an asset may be, logging the same limit-exceeded wording an asset
    // read would give.
    if (bytes.size() > cloud::CloudLimits::maxAssetBytes) {
        LOG_ERROR(QStringLiteral("Unable to deserialize properties"), readFunction());
        refusePayload(record, cloud::CloudError(cloud::CloudErrorCode::limitExceeded,
                                                QStringLiteral("Asset file too large"))
                                  .localizedDescription());
        return std::nullopt;
    }
    // Nesting and size are bounded by the reader; a payload that still runs
    // out of memory is refused like a damaged one.
    std::optional<PlistValue> decoded;
    try {
        decoded = foundation::PropertyListSerialization::decode(bytes);
    } catch (const std::exception&) {
        decoded.reset();
    }
    if (!decoded) {
        LOG_ERROR(QStringLiteral("Unable to deserialize properties"), readFunction());
        return std::nullopt;
    }
    return payload(record, std::move(*decoded), syncableClass);
}

std::optional<PlistDictionary> ContentRecord::payload(const cloud::Record& record,
                                                      PlistValue decoded,
                                                      const CloudSyncableClass& syncableClass) {
    const auto recordIdentity = identity(record.recordID().recordName);
    if (!recordIdentity || recordIdentity->kind != syncableClass.recordKind()) {
        refusePayload(record, QStringLiteral("not a record of ") + syncableClass.entityName());
        return std::nullopt;
    }
    // dictionary points into decoded. convertTexts replaces only text values inside it and never
    // the root, which is known to be a dictionary, so the pointer stays valid.
    PlistDictionary* dictionary = decoded.dictionary();
    if (!dictionary) {
        LOG_ERROR(QStringLiteral("Unable to deserialize properties"), readFunction());
        return std::nullopt;
    }
    // Unescaping happens before the identifier is compared, so an identifier holding escaped units
    // still matches the identifier from its record name.
    convertTexts(decoded, &ContentRecord::decodedPayloadText);

    const auto* entity = StoreModel::shared()->entity(syncableClass.entityName());
    // A class whose entity the model lacks gives none without logging.
    if (!entity) {
        return std::nullopt;
    }
    // Example: for a record name made of a kind prefix plus "X", the identifier key must hold the
    // text "X". A missing key, a value that is not text, or "Y" refuses the payload.
    const auto identifier = dictionary->find(syncableClass.identifierKey());
    if (identifier == dictionary->end() ||
        identifier->second.toText() != std::optional<QString>(recordIdentity->identifier)) {
        refusePayload(record, QStringLiteral("identifier differs from the record name's"));
        return std::nullopt;
    }
    for (const auto& [key, value] : *dictionary) {
        // The blob container data must be data that BlobContainer can read into items; anything
        // else refuses the whole payload.
        if (key == QLatin1String(payload::blobContainerDataKey)) {
            const auto data = value.toData();
            if (!data || !BlobContainer::itemsFromSerializedData(*data)) {
                refusePayload(record, QStringLiteral("unreadable ") + key);
                return std::nullopt;
            }
            continue;
        }
        // Keys of other versions, and of attributes a payload never sets,
        // are left to the payload's application, which skips them.
        const auto* attribute = entity->attribute(key);
        // Only attributes that are payload elements are type-checked, and attributeValue must be
        // able to convert the value to the attribute's type.
        if (attribute && payload::isPayloadElement(*attribute) &&
            !payload::attributeValue(value, attribute->type)) {
            refusePayload(record, QStringLiteral("wrong type for ") + key);
            return std::nullopt;
        }
    }
    // The validated and unescaped dictionary is moved out of decoded.
    return std::move(*dictionary);
}
