#include "database/StoreFixture.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "database/ObjectPayload.h"
#include "sync/ContentRecord.h"
#include "sync/SyncableRecordRules.h"

#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

const cloud::RecordZoneID zone{QStringLiteral("DrovanelZr03.Zone.Version1"),
                               cloud::currentUserDefaultName()};

class ContentRecordTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
        ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
    }

    static QString metadataFolder() {
        return ApplicationFolders::customDirectoryURL(CustomDirectory::contentRecordMetadata)
            ->toLocalFile();
    }

    // A record as the service hands it out: saved once, with its payload in
    // an asset file holding the bytes.
    cloud::Record received(const QString& recordName, const QByteArray& payloadBytes) {
        cloud::Record record(ContentRecord::recordType(), cloud::RecordID{recordName, zone});
        record.setSystemFields(QStringLiteral("tag-1"), QStringLiteral("_owner"), {}, {});
        const QString path = folder.filePath(QStringLiteral("asset-%1").arg(++m_assets));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(payloadBytes);
        record.setValue(ContentRecord::payloadKey(), cloud::Asset{path});
        return record;
    }

    static QByteArray binary(const PlistDictionary& payload) {
        return *ContentRecord::serializedPayload(payload);
    }

private:
    int m_assets = 0;
};

}  // namespace

TEST(ContentRecordIdentityTest, OnlyNamesWhoseIdentifierIsOneSafeFileNameAreAccepted) {
    struct Case {
        const char* recordName;
        std::optional<RecordIdentity> expected;
    };
    const Case cases[] = {
        {"EVE.E1", RecordIdentity{RecordKind::event, "E1"}},
        {"PER.E1", RecordIdentity{RecordKind::person, "E1"}},
        {"EVE.x.y z", RecordIdentity{RecordKind::event, "x.y z"}},
        {"EVE.", std::nullopt},
        {"EVE", std::nullopt},
        {"MASTER", std::nullopt},
        {"eve.E1", std::nullopt},
        {"EVE.../etc", std::nullopt},
        {"EVE.a/b", std::nullopt},
        {"PER.a\\b", std::nullopt},
        {"PER..", std::nullopt},
        {"PER...", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentRecord::identity(QString::fromUtf8(c.recordName)), c.expected)
            << c.recordName;
    }
    EXPECT_EQ(ContentRecord::identity(QStringLiteral("EVE.a") + QChar(u'\0')), std::nullopt);

    LogCapture log;
    const cloud::Record record(ContentRecord::recordType(),
                               cloud::RecordID{QStringLiteral("EVE.../x"), zone});
    EXPECT_EQ(ContentRecord::identity(record), std::nullopt);
    EXPECT_TRUE(log.contains("Unsupported import of record: <Record: <RecordID: EVE.../x:"));
}

TEST_F(ContentRecordTest, NewRecordsCarryTheFourFieldsOfTheirObject) {
    auto event = insertEvent("X");
    event->setRawLastModificationDate(foundation::Date(1000));
    auto tombstone = insertEvent("T", "");
    auto person = insertPerson("X");
    auto deletedPerson = insertPerson("D");
    deletedPerson->setRawPermanentlyDeleted(true);

    struct Case {
        const CloudSyncable* object;
        const char* recordName;
        const char* version;
        foundation::Date date;
        std::int64_t deleteUponImport;
    };
    const Case cases[] = {
        {event.get(), "EVE.X", "2.7.5.1", foundation::Date(1000), 0},
        {tombstone.get(), "EVE.T", "2.7.5.1", foundation::Date::distantPast(), 1},
        {person.get(), "PER.X", "2.1.7.2", foundation::Date::distantPast(), 0},
        {deletedPerson.get(), "PER.D", "2.1.7.2", foundation::Date::distantPast(), 1},
    };
    for (const Case& c : cases) {
        const cloud::Record record = ContentRecord::newCloudRecord(*c.object, zone);
        EXPECT_EQ(record.recordType(), "ContentRecord");
        EXPECT_EQ(record.recordID(), (cloud::RecordID{c.recordName, zone}));
        EXPECT_EQ(record.text("ContentAppVersion"), c.version) << c.recordName;
        EXPECT_EQ(record.date("ContentModificationDate"), c.date) << c.recordName;
        EXPECT_EQ(record.integer("ContentDeleteUponImport"), c.deleteUponImport) << c.recordName;
        EXPECT_EQ(ContentRecord::deleteUponImport(record), c.deleteUponImport == 1);
        EXPECT_EQ(record.value("ContentPayload"), nullptr);
    }
}

TEST_F(ContentRecordTest, RecordMetadataKeepsTheSystemFieldsOfTheObjectsOwnRecord) {
    auto event = insertEvent("E1");
    event->setRawUploadNeed(QStringLiteral("update"));
    EXPECT_TRUE(needsRecordDownload(*event));

    cloud::Record server = ContentRecord::newCloudRecord(*event, zone);
    server.setSystemFields(QStringLiteral("tag-9"), QStringLiteral("_me"), {}, {});
    ASSERT_TRUE(ContentRecord::saveRecordMetadata(*event, server));
    EXPECT_TRUE(QFileInfo::exists(QDir(metadataFolder()).filePath("EVE.E1")));
    const auto archived = ContentRecord::archivedRecord(*event);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->recordID(), server.recordID());
    EXPECT_EQ(archived->recordChangeTag(), "tag-9");
    EXPECT_TRUE(archived->fields().empty());  // no payload until the next upload sets it
    EXPECT_FALSE(needsRecordDownload(*event));
    for (const char* need : {"", "create"}) {
        event->setRawUploadNeed(QString::fromLatin1(need));
        ContentRecord::removeRecordMetadata(*event);
        EXPECT_FALSE(needsRecordDownload(*event)) << need;
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(metadataFolder()).filePath("EVE.E1")));
}

TEST_F(ContentRecordTest, MetadataThatDoesNotNameTheObjectsRecordIsUnreadable) {
    auto event = insertEvent("E1");
    event->setRawUploadNeed(QStringLiteral("update"));
    cloud::Record other(ContentRecord::recordType(), cloud::RecordID{"EVE.E2", zone});
    other.setSystemFields(QStringLiteral("tag"), {}, {}, {});
    struct Case {
        const char* name;
        QByteArray contents;
        bool unarchives;
    };
    const Case cases[] = {
        {"damaged", QByteArray("not an archive"), false},
        {"another record", other.archivedSystemFields(), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ApplicationFolders::createFile(CustomDirectory::contentRecordMetadata, "EVE.E1",
                                                   c.contents));
        LogCapture log;
        EXPECT_EQ(ContentRecord::archivedRecord(*event), std::nullopt) << c.name;
        EXPECT_EQ(log.contains("Unable to unarchive record\n"), !c.unarchives) << c.name;
        EXPECT_TRUE(log.contains("Unable to unarchive record from oersisted metadata\n")) << c.name;
        EXPECT_TRUE(needsRecordDownload(*event)) << c.name;
    }
}

TEST_F(ContentRecordTest, MetadataIsNeverWrittenOutsideItsFolder) {
    cloud::Record record(ContentRecord::recordType(), cloud::RecordID{"EVE.x", zone});
    record.setSystemFields(QStringLiteral("tag"), {}, {}, {});
    LogCapture log;
    for (const char* name : {"EVE.../../escape", "..", "a/b", ""}) {
        EXPECT_FALSE(ContentRecord::archiveRecordSystemFields(record, QString::fromLatin1(name)))
            << name;
    }
    EXPECT_TRUE(
        QDir(metadataFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(metadataFolder()).filePath("../escape")));
}

TEST_F(ContentRecordTest, EveryUploadWritesItsPayloadToAFreshBinaryFile) {
    auto person = insertPerson("P1");
    person->setRawNick(QStringLiteral("Ann"));
    const PlistDictionary payload = person->payloadAttributesByName();
    const auto first = ContentRecord::createPayloadFile(payload);
    const auto second = ContentRecord::createPayloadFile(payload);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(*first, first->toUpper());
    EXPECT_EQ(first->size(), 36);

    QFile file(*ContentRecord::payloadFilePath(*first));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("bplist00"));
    EXPECT_EQ(foundation::PropertyListSerialization::decode(bytes), PlistValue(payload));

    ContentRecord::removePayloadFile(*first);
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    EXPECT_EQ(ContentRecord::payloadFilePath(QStringLiteral("../x")), std::nullopt);
}

TEST_F(ContentRecordTest, AReceivedPayloadIsReadBackAsWritten) {
    auto event = insertEvent("E1");
    event->setRawTitle(QStringLiteral("Swim"));
    const PlistDictionary written = event->payloadAttributesByName();
    LogCapture log;
    const auto read = ContentRecord::payload(received("EVE.E1", binary(written)),
                                             EventManagedObject::syncableClassInstance());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, written);
    EXPECT_EQ(log.text(), "");

    // Keys of other versions are left for the payload's application to skip.
    PlistDictionary newer = written;
    newer.emplace("rawSomethingNew", PlistValue(QStringLiteral("x")));
    EXPECT_TRUE(ContentRecord::payload(received("EVE.E1", binary(newer)),
                                       EventManagedObject::syncableClassInstance()));
}

TEST_F(ContentRecordTest, ABadPayloadIsRefusedWithALoggedLine) {
    const auto& events = EventManagedObject::syncableClassInstance();
    const PlistDictionary valid{{"rawEventIdentifier", "E1"}, {"rawTitle", "Swim"}};

    QByteArray deep;
    for (int level = 0; level < 10000; ++level) {
        deep += "<array>";
    }
    for (int level = 0; level < 10000; ++level) {
        deep += "</array>";
    }
    PlistDictionary wrongType = valid;
    wrongType["rawTitle"] = PlistValue(std::int64_t{7});
    PlistDictionary otherIdentifier = valid;
    otherIdentifier["rawEventIdentifier"] = PlistValue(QStringLiteral("E2"));
    PlistDictionary noIdentifier = valid;
    noIdentifier.erase("rawEventIdentifier");
    PlistDictionary badAttachments = valid;
    badAttachments["blobContainerData"] = PlistValue(QStringLiteral("text"));

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* line;
    };
    const Case cases[] = {
        {"not a property list", QByteArray("garbage"), "Unable to deserialize properties"},
        {"not a dictionary",
         *foundation::PropertyListSerialization::encode(
             PlistValue(foundation::PlistArray{PlistValue(QStringLiteral("E1"))})),
         "Unable to deserialize properties"},
        {"nested 10,000 levels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + deep + "</plist>",
         "Unable to deserialize properties"},
        {"wrong type", binary(wrongType),
         "Invalid payload of record EVE.E1: wrong type for rawTitle"},
        {"identifier of another object", binary(otherIdentifier),
         "Invalid payload of record EVE.E1: identifier differs"},
        {"no identifier", binary(noIdentifier), "identifier differs"},
        {"attachments that are no container", binary(badAttachments),
         "unreadable blobContainerData"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(ContentRecord::payload(received("EVE.E1", c.bytes), events), std::nullopt)
            << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name << ": " << log.text();
    }

    // A person's record never fills an event.
    {
        LogCapture log;
        EXPECT_EQ(ContentRecord::payload(received("PER.E1", binary(valid)), events), std::nullopt);
        EXPECT_TRUE(log.contains("Invalid payload of record PER.E1: not a record of Event"));
    }

    // A payload larger than any asset the service stores is not read at all.
    cloud::Record large = received("EVE.E1", QByteArray());
    QFile file(large.asset("ContentPayload")->fileURL);
    ASSERT_TRUE(file.resize(100 * 1024 * 1024));
    LogCapture log;
    EXPECT_EQ(ContentRecord::payload(large, events), std::nullopt);
    EXPECT_TRUE(log.contains("Unable to deserialize properties"));

    // Without an asset or a file there is nothing to read.
    cloud::Record noAsset(ContentRecord::recordType(), cloud::RecordID{"EVE.E1", zone});
    EXPECT_EQ(ContentRecord::payload(noAsset, events), std::nullopt);
    noAsset.setValue("ContentPayload", cloud::Asset{folder.filePath("missing")});
    EXPECT_EQ(ContentRecord::payload(noAsset, events), std::nullopt);
}

namespace {

// Texts a user or a peer can put in a field that a property list's text
// cannot hold as they are, and their neighbours.
QString unusualText(const QString& field) {
    const char16_t units[] = {
        0x0000,          // NUL
        0xD83D,          // lone high surrogate
        u'x',   0xDE00,  // lone low surrogate
        0xDE00, 0xD83D,  // a pair in the wrong order
        0xD83D, 0xDE00,  // a real pair (an emoji)
        0x0001, 0x0007, 0x0008, 0x000B, 0x000C, 0x001B, 0x001F, 0x007F, 0x0085,
        0xFEFF,                                // byte order mark
        0xFFFE, 0xFFFF,                        // noncharacters
        0xFDD0,                                // the payload's own escape mark
        0xFDD0, u'0',   u'0',   u'4',   u'1',  // the mark followed by hex digits
    };
    return field + QStringLiteral(":") +
           QString(reinterpret_cast<const QChar*>(units), std::size(units)) +
           QStringLiteral("\r\n\t end") + QChar(0xD83D);
}

}  // namespace

TEST(ContentRecordTextTest, OnlyWhatAPropertyListCannotHoldIsEncodedAndEverythingRoundTrips) {
    struct Case {
        QString text;
        QString encoded;
    };
    const QChar mark(0xFDD0);
    const Case cases[] = {
        {QStringLiteral("plain text, Grüße \U0001F600\r\n\t\x01"),
         QStringLiteral("plain text, Grüße \U0001F600\r\n\t\x01")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
         QStringLiteral("a") + mark + QStringLiteral("0000b")},
        {QString(QChar(0xD83D)), mark + QStringLiteral("D83D")},
        {QString(QChar(0xDE00)) + QChar(0xD83D),
         mark + QStringLiteral("DE00") + mark + QStringLiteral("D83D")},
        {QString(mark), mark + QStringLiteral("FDD0")},
        {mark + QStringLiteral("0041"), mark + QStringLiteral("FDD00041")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentRecord::encodedPayloadText(c.text), c.encoded);
        EXPECT_EQ(ContentRecord::decodedPayloadText(c.encoded), c.text);
    }
    // A mark without four hex digits behind it, as an older peer may send it.
    for (const QString& text :
         {mark + QStringLiteral("zz"), mark + QStringLiteral("00"), QStringLiteral("x") + mark}) {
        EXPECT_EQ(ContentRecord::decodedPayloadText(text), text);
    }
    // A payload of ordinary texts is written exactly as before.
    const PlistDictionary plain{{"rawTitle", PlistValue(QStringLiteral("Swim \U0001F600"))}};
    EXPECT_EQ(ContentRecord::serializedPayload(plain),
              foundation::PropertyListSerialization::encode(PlistValue(plain)));
}

TEST_F(ContentRecordTest, EveryTextFieldOfEventsAndPersonsTravelsWithEveryCharacter) {
    auto event = insertEvent("E1");
    auto person = insertPerson("P1");
    struct Case {
        std::shared_ptr<objectstore::ManagedObject> object;
        const CloudSyncableClass& syncableClass;
        QString recordName;
    };
    const Case cases[] = {
        {event, EventManagedObject::syncableClassInstance(), "EVE.E1"},
        {person, PersonManagedObject::syncableClassInstance(), "PER.P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordName.toStdString());
        QStringList fields;
        for (const auto& attribute : c.object->entity().attributes()) {
            if (attribute.type == objectstore::AttributeType::text &&
                payload::isPayloadElement(attribute) &&
                attribute.name != c.syncableClass.identifierKey()) {
                ASSERT_TRUE(c.object->setValue(attribute.name,
                                               objectstore::Value(unusualText(attribute.name))));
                fields.append(attribute.name);
            }
        }
        ASSERT_GE(fields.size(), 4);
        const PlistDictionary written =
            dynamic_cast<const CloudSyncable&>(*c.object).payloadAttributesByName();
        const auto bytes = ContentRecord::serializedPayload(written);
        ASSERT_TRUE(bytes);
        LogCapture log;
        const auto read = ContentRecord::payload(received(c.recordName, *bytes), c.syncableClass);
        ASSERT_TRUE(read);
        EXPECT_EQ(log.text(), "");
        for (const QString& field : fields) {
            EXPECT_EQ(read->at(field).toText(), unusualText(field)) << field.toStdString();
        }
        EXPECT_EQ(*read, written);
    }
}
