// Hands a content record as the service delivers it from the other parent to
// the record import of a loaded store, then reads what was imported as the
// windows do (the custody event or person, its recurrence dates, texts and
// attachments) and the record's metadata file as the next upload does.
//
// Input: parts separated by the line "--8<--" (see FuzzSupport.h):
//   0  the record name ("EVE.<identifier>" or "PER.<identifier>")
//   1  the record's fields as the service stores them: a property-list
//      dictionary of texts, dates, integers, reals and data; a dictionary
//      value stands for an asset holding part 2
//   2  the asset's bytes (the payload file)
//   3  archived system fields: the record metadata file, whose change tag,
//      creator and dates the record carries when they decode
//   4  "shared" to import from the shared database
// Every input starts from a store holding only the event "KEPT", so that a
// find repeats alone; no record of another name may change that event.

#include "FuzzSupport.h"

#include "core/ApplicationFolders.h"
#include "core/CustodyEvent.h"
#include "database/CloudKitStore.h"
#include "database/CustodyEventFromObject.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "sync/CloudKitStoreImport.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/ContentRecord.h"

#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

using foundation::PlistValue;

namespace {

QString scratch;

objectstore::ManagedObjectContext& context() {
    return *CloudKitStore::shared().persistentContainer()->viewContext();
}

// The record as the service's reader builds it from a stored row.
std::optional<cloud::Record> recordFrom(const QByteArrayList& parts) {
    const QString name = QString::fromUtf8(parts[0]);
    cloud::Record record(ContentRecord::recordType(), {name, CloudKitStoreSync::zoneID()});
    if (const auto archived = cloud::Record::fromArchivedSystemFields(parts[3])) {
        record.setSystemFields(archived->recordChangeTag(), archived->creatorUserRecordName(),
                               archived->creationDate(), archived->modificationDate());
    } else {
        record.setSystemFields(QStringLiteral("srv-1"), QStringLiteral("_other"), {}, {});
    }
    const auto fields = foundation::PropertyListSerialization::decode(parts[1]);
    if (!fields || !fields->dictionary()) {
        return std::nullopt;
    }
    for (const auto& [key, value] : *fields->dictionary()) {
        switch (value.kind()) {
            case PlistValue::Kind::text:
                record.setValue(key, *value.toText());
                break;
            case PlistValue::Kind::date:
                record.setValue(key, *value.toDate());
                break;
            case PlistValue::Kind::integer:
                record.setValue(key, *value.toInteger());
                break;
            case PlistValue::Kind::real:
                record.setValue(key, *value.toReal());
                break;
            case PlistValue::Kind::data:
                record.setValue(key, *value.toData());
                break;
            case PlistValue::Kind::dictionary:
                // An asset: the service marks it and keeps its bytes apart.
                if (!value.value(QStringLiteral("$asset"))) {
                    break;
                }
                if (const auto path = cloud::CloudLimits::writeAssetCopy(scratch, parts[2])) {
                    record.setValue(key, cloud::Asset{*path});
                }
                break;
            default:
                break;
        }
    }
    return record;
}

void readEvent(const EventManagedObject& object) {
    const CustodyEvent event = custodyEventFromManagedObject(object, true);
    event.isValid();
    event.dueText();
    event.titleWithPrimaryValue();
    event.knownLocations();
    event.structuredLocation();
    event.showURL(QStringLiteral("RULE"));
    event.plainTextSummary({});
    event.recurrenceRule.ruleDescription();
    event.recurrenceRule.repetitionDates(event.plannedDateFrom,
                                         CustodyRecurrenceRule::CapLine::silent);
    event.recurrenceRule.spot(event.plannedDateFrom);
    event.toPropertyList();
    CustodyEvent::initDuplicating(event);
}

void readPerson(const PersonManagedObject& object) {
    const CustodyPerson person = object.custodyPerson({}, true);
    person.toPropertyList();
}

const QString keptIdentifier = QStringLiteral("KEPT");
const QString keptTitle = QStringLiteral("kept as it is");

// Empties the store and the folders an import writes, and stores one event of
// the user's own that no record of another name may change.
void reset() {
    for (const QString& entity :
         {EventManagedObject::entityName(), PersonManagedObject::entityName()}) {
        if (auto objects = context().fetch(objectstore::FetchRequest(entity))) {
            for (const auto& object : objects.value()) {
                context().deleteObject(object);
            }
        }
    }
    auto kept = std::dynamic_pointer_cast<EventManagedObject>(
        context().insertNewObject(EventManagedObject::entityName()));
    kept->setRawEventIdentifier(keptIdentifier);
    kept->setRawStatus(QStringLiteral("PLA"));
    kept->setRawTitle(keptTitle);
    kept->setRawSharingUserName(QString());
    kept->setRawAccessLevel(QStringLiteral("owned"));
    kept->setRawUploadNeed(QString());
    kept->setRawChangeTag(QStringLiteral("tag-kept"));
    if (!context().save()) {
        fuzzsupport::fail("the emptied store did not save");
    }
    CloudKitStore::shared().incompatibleElementByZoneID.clear();
    for (CustomDirectory folder :
         {CustomDirectory::contentRecordMetadata, CustomDirectory::blobContainers,
          CustomDirectory::cloudPayloadUpload}) {
        ApplicationFolders::removeFiles(folder);
    }
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::silenceLogs();
    const QString folder = fuzzsupport::usePrivateFolders();
    fuzzsupport::pinEnvironment();
    // Never destroyed: at exit Qt's thread storage is gone before the
    // application object's destructor would run.
    new QCoreApplication(*argc, *argv);
    scratch = folder + QStringLiteral("/assets");
    foundation::UserDefaults::resetStandardForTesting(folder + QStringLiteral("/defaults.plist"));
    CloudKitStore::resetSharedForTesting(folder + QStringLiteral("/store"));
    CloudKitStore::shared().startStoreSync();
    QCoreApplication::processEvents();
    if (!CloudKitStore::shared().persistentContainer()) {
        fuzzsupport::fail("the store did not load");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayList parts = fuzzsupport::splitParts(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), 5);
    reset();
    const std::optional<cloud::Record> record = recordFrom(parts);
    if (!record) {
        return 0;
    }
    ContentRecord::recordFromArchivedSystemFields(parts[3]);
    const cloud::DatabaseScope scope = parts[4].trimmed() == "shared"
                                           ? cloud::DatabaseScope::sharedScope
                                           : cloud::DatabaseScope::privateScope;
    importContentRecords(CloudKitStore::shared(), {*record}, scope);

    const auto identity = ContentRecord::identity(record->recordID().recordName);
    if (!identity) {
        return 0;
    }
    std::shared_ptr<CloudSyncable> object;
    if (identity->kind == RecordKind::event) {
        auto event = EventManagedObject::fetchObjectWithIdentifier(identity->identifier, context());
        if (event) {
            readEvent(*event);
        }
        object = event;
    } else {
        auto person =
            PersonManagedObject::fetchObjectWithIdentifier(identity->identifier, context());
        if (person) {
            readPerson(*person);
        }
        object = person;
    }
    if (object) {
        // The metadata file of the object's record, as a later upload reads it.
        ApplicationFolders::createFile(CustomDirectory::contentRecordMetadata,
                                       record->recordID().recordName, parts[3]);
        ContentRecord::archivedRecord(*object);
    }
    // A second delivery of the same record updates the object in place.
    importContentRecords(CloudKitStore::shared(), {*record}, scope);
    removeDownloadedPayloadFile(*record);

    if (identity->identifier != keptIdentifier) {
        const auto kept = EventManagedObject::fetchObjectWithIdentifier(keptIdentifier, context());
        if (!kept || kept->rawTitle() != keptTitle || kept->isDeleted()) {
            fuzzsupport::fail("a record changed an event of another name");
        }
    }
    return 0;
}
