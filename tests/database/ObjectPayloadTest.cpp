/*
 * These tests cover how an event becomes a payload dictionary through payloadAttributesByName, and
 * how a payload is written back through safelySetValuesForKeys and insertNew. They check which
 * attributes travel and that values survive a binary property-list round trip. They also check
 * that each value not fitting its attribute is refused, counted and logged without touching the
 * object. Attachments travel as data under blobContainerData and reach a file only when the save
 * that stores the receiving object succeeds. A container write hook makes saves fail.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "core/BlobContainer.h"
#include "database/ObjectPayload.h"

#include "platform/foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using foundation::Date;
using foundation::Decimal;
using foundation::PlistDictionary;
using foundation::PlistValue;
using objectstore::Value;

using ObjectPayloadTest = StoreFixture;

namespace {

// Sets edge values for the payload: 0.1, which a binary double cannot hold exactly; a 31-digit
// decimal beyond double precision; a fractional date; and sync fields that must stay out of the
// payload.
std::shared_ptr<EventManagedObject> fullEvent(StoreFixture& fixture) {
    auto event = fixture.insertEvent("E1", "ACT");
    event->setRawTitle(QStringLiteral("Handover"));
    event->setRawAmount(*Decimal::parse("0.1"));
    event->setRawPlannedAmount(*Decimal::parse("123456789012345678901234567890.5"));
    event->setRawDateFrom(Date(1000.5));
    event->setRawStarred(true);
    event->setRawBeneficiariesCount(2);
    event->setRawSharingUserName(QStringLiteral(""));
    event->setRawUploadNeed(QStringLiteral("create"));
    event->setRawChangeTag(QStringLiteral("tag"));
    return event;
}

}  // namespace

TEST_F(ObjectPayloadTest, PayloadHoldsEveryMarkedAttributeAndNoSyncField) {
    auto event = fullEvent(*this);
    const PlistDictionary payload = event->payloadAttributesByName();
    // 35 attributes less the four sync fields, and the attachments.
    EXPECT_EQ(payload.size(), 32u);
    // The attachments are carried as raw data under their own key, next to the attributes.
    EXPECT_TRUE(payload.at("blobContainerData").isData());
    for (const char* key :
         {"rawAccessLevel", "rawSharingUserName", "rawUploadNeed", "rawChangeTag"}) {
        EXPECT_EQ(payload.count(key), 0u) << key;
    }
    EXPECT_EQ(payload.at("rawTitle"), PlistValue("Handover"));
    EXPECT_EQ(payload.at("rawStarred"), PlistValue(true));
    EXPECT_EQ(payload.at("rawBeneficiariesCount"), PlistValue(2));
    EXPECT_EQ(payload.at("rawDateFrom"), PlistValue(Date(1000.5)));
    // Decimals travel as exact text.
    EXPECT_EQ(payload.at("rawPlannedAmount"), PlistValue("123456789012345678901234567890.5"));
    // A last-modification date that was never set appears as Date::distantPast and is not left
    // out.
    EXPECT_EQ(payload.at("rawLastModificationDate"), PlistValue(Date::distantPast()));

    // An absent marked value is left out with a log line.
    LogCapture log;
    event->setRawNotes(std::nullopt);
    EXPECT_EQ(event->payloadAttributesByName().count("rawNotes"), 0u);
    // rfind with start position 0 tests that the log begins with this prefix; the attribute name
    // that follows is not checked.
    EXPECT_EQ(log.entries().rfind("Error in <NSManagedObject+Extension> payloadAttributesByName "
                                  "[#] Unable to get value for attribute: ",
                                  0),
              0u);
}

TEST_F(ObjectPayloadTest, PayloadSurvivesBinaryPropertyListsIntoAnotherObject) {
    auto source = fullEvent(*this);
    const auto bytes = foundation::PropertyListSerialization::encode(
        PlistValue(source->payloadAttributesByName()));
    ASSERT_TRUE(bytes);
    const auto decoded = foundation::PropertyListSerialization::decode(*bytes);
    ASSERT_TRUE(decoded && decoded->dictionary());

    // The target has a different status and a read-only shared access level, so the test can see
    // which of its own fields the payload overwrites.
    auto target = insertEvent("other", "PLA", QStringLiteral("sharedReadOnly"));
    LogCapture log;
    // The return value counts the refused pairs, so 0 means every key in the payload was accepted.
    EXPECT_EQ(safelySetValuesForKeys(*target, *decoded->dictionary()), 0);
    EXPECT_EQ(log.text(), "");
    const auto& attributes = target->entity().attributes();
    for (size_t index = 0; index < attributes.size(); ++index) {
        const QString& name = attributes[index].name;
        // Attributes outside the payload, such as the sync fields, are skipped here and checked
        // separately below.
        if (!payload::isPayloadElement(attributes[index])) {
            continue;
        }
        EXPECT_EQ(target->value(name), source->value(name)) << name.toStdString();
    }
    EXPECT_EQ(target->rawPlannedAmount()->toString(), "123456789012345678901234567890.5");
    // The payload carries no sync fields, so the target keeps its own access level and its unset
    // upload need.
    EXPECT_EQ(target->rawAccessLevel(), "sharedReadOnly");
    EXPECT_EQ(target->rawUploadNeed(), std::nullopt);
}

TEST_F(ObjectPayloadTest, ValuesThatDoNotFitTheirAttributeAreRefusedAndLogged) {
    struct Case {
        const char* key;
        PlistValue value;
        const char* logged;  // the entry's "key:value" part
    };
    // Each entry is either of the wrong type, text that is not exact in the attribute's format, a
    // number out of range, a level not accepted from a payload, or a key the entity does not know.
    const Case refused[] = {
        {"rawTitle", PlistValue(7), "rawTitle:7"},
        {"rawDateFrom", PlistValue("2024-01-01"), "rawDateFrom:2024-01-01"},
        {"rawAmount", PlistValue("12,5"), "rawAmount:12,5"},
        {"rawAmount", PlistValue("NaN"), "rawAmount:NaN"},
        {"rawStarred", PlistValue(2), "rawStarred:2"},
        {"rawBeneficiariesCount", PlistValue(1.5), "rawBeneficiariesCount:1.5"},
        {"rawBeneficiariesCount", PlistValue(true), "rawBeneficiariesCount:true"},
        {"rawNotes", PlistValue(foundation::PlistArray{PlistValue("x")}), "rawNotes:<array of 1>"},
        {"rawAccessLevel", PlistValue("owned"), "rawAccessLevel:owned"},
        {"rawUnknownLater", PlistValue("x"), "rawUnknownLater:x"},
        {"blobContainerData", PlistValue("not data"), "blobContainerData:not data"},
    };
    // Saving first makes the hasChanges check at the end prove that none of the refused pairs
    // changed the object.
    auto event = insertEvent("E1", "PLA", QStringLiteral("sharedReadOnly"));
    event->setRawTitle(QStringLiteral("kept"));
    ASSERT_TRUE(context->save());
    for (const auto& entry : refused) {
        LogCapture log;
        // Each call offers a single pair, so the refusal count must be exactly 1.
        EXPECT_EQ(safelySetValuesForKeys(*event, PlistDictionary{{entry.key, entry.value}}), 1)
            << entry.key;
        // Texts are shown as they are, without quotes.
        EXPECT_EQ(log.entries(), std::string("Error in <NSManagedObject+Extension> "
                                             "safelySetValuesForKeys(_:) [#] "
                                             "Invalid key-value pair: ") +
                                     entry.logged + "\n\n");
    }
    EXPECT_FALSE(context->hasChanges());
    // Even the valid level "owned" is refused, so the access level cannot be changed through a
    // payload.
    EXPECT_EQ(event->rawAccessLevel(), "sharedReadOnly");
}

TEST_F(ObjectPayloadTest, LenientFormsOfNumbersAreAcceptedWhereExact) {
    auto event = insertEvent("E1");
    // An integer and the exactly representable double 2.25 are accepted as decimals, and 1 is
    // accepted as a boolean. Compare with 1.5 and 2, which are refused above. The unknown key is
    // the only refusal, so the count is 1.
    const PlistDictionary payload{{"rawAmount", PlistValue(12)},
                                  {"rawPlannedAmount", PlistValue(2.25)},
                                  {"rawStarred", PlistValue(1)},
                                  {"rawTitle", "ok"},
                                  {"rawLaterAttribute", "skipped"}};
    LogCapture log;
    EXPECT_EQ(safelySetValuesForKeys(*event, payload), 1);
    EXPECT_EQ(event->rawAmount(), Decimal(12));
    EXPECT_EQ(event->rawPlannedAmount(), *Decimal::parse("2.25"));
    EXPECT_EQ(event->rawStarred(), true);
    EXPECT_EQ(event->rawTitle(), "ok");
    EXPECT_TRUE(log.contains("Invalid key-value pair: rawLaterAttribute:skipped\n\n"));
}

TEST_F(ObjectPayloadTest, FailedSaveIsLoggedAnsweredAndKeepsTheChanges) {
    auto event = insertEvent("E1");
    container->setWriteHook([](const objectstore::ManagedObject&, objectstore::WriteOperation) {
        return std::optional<QString>(QStringLiteral("disk full"));
    });
    LogCapture log;
    // The save fails through the hook. The failure is logged and answered with false, and the
    // insertion stays pending.
    const auto status = saveHandlingError(*context);
    EXPECT_FALSE(status);
    EXPECT_EQ(log.entries().rfind(
                  "Error in <NSManagedObjectContext+Extension> saveHandlingError() [#] ", 0),
              0u);
    EXPECT_TRUE(log.contains("disk full"));
    EXPECT_TRUE(event->isInserted());
    container->setWriteHook({});
    // Once the hook is cleared, a second save stores the same pending insertion.
    EXPECT_TRUE(saveHandlingError(*context));
    EXPECT_FALSE(event->isInserted());
}

TEST_F(ObjectPayloadTest, AttachmentsTravelInThePayloadToTheNewOwnersFile) {
    const BlobContainer attachments{
        "PAY-E1",
        {BlobItem::initWithData("contents", "public.data", BlobItem::Purpose::generic, "notes",
                                false)}};
    ASSERT_TRUE(attachments.saveAsFile());
    auto source = insertEvent("PAY-E1");
    PlistDictionary payload = source->payloadAttributesByName();
    ASSERT_TRUE(payload.at("blobContainerData").isData());

    // Renaming the identifier makes the payload describe a new object with its own attachment file
    // name.
    payload["rawEventIdentifier"] = PlistValue("PAY-E2");
    const auto& events = EventManagedObject::syncableClassInstance();
    // Inserts the payload as a new object with a change tag, an empty sharing user name and owned
    // access.
    auto copy = events.insertNew(payload, QStringLiteral("tag"), *context, QStringLiteral(""),
                                 RecordAccessLevel::owned);
    ASSERT_NE(copy, nullptr);
    // The file is written by the save that stores the copy.
    EXPECT_FALSE(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, "PAY-E2"));
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(BlobContainer::initLoadingFile("PAY-E2", true).items, attachments.items);

    // Purging the copy removes its file, once saved, and leaves the other.
    events.purge(*copy, *context);
    EXPECT_TRUE(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, "PAY-E2"));
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_FALSE(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, "PAY-E2"));
    // The source's file is a different name and is left alone.
    EXPECT_TRUE(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, "PAY-E1"));
}

TEST_F(ObjectPayloadTest, AFailedSaveOfReceivedContentTouchesNoAttachmentFile) {
    const BlobContainer attachments{
        "PAY-E5",
        {BlobItem::initWithData("contents", "public.data", BlobItem::Purpose::generic, "notes",
                                false)}};
    ASSERT_TRUE(attachments.saveAsFile());
    auto kept = insertEvent("PAY-E5");
    ASSERT_TRUE(saveHandlingError(*context));
    PlistDictionary payload = kept->payloadAttributesByName();
    payload["rawEventIdentifier"] = PlistValue("PAY-E6");
    const auto& events = EventManagedObject::syncableClassInstance();
    container->setWriteHook([](const objectstore::ManagedObject&, objectstore::WriteOperation) {
        return std::optional<QString>(QStringLiteral("disk full"));
    });

    // A received new object and the purge of a stored one, in one failed save.
    ASSERT_NE(events.insertNew(payload, QStringLiteral("tag"), *context, QStringLiteral(""),
                               RecordAccessLevel::owned),
              nullptr);
    events.purge(*kept, *context);
    EXPECT_FALSE(saveHandlingError(*context));
    // Rolling back discards both changes, so the following clean save has nothing to write or
    // remove.
    context->rollback();
    container->setWriteHook({});
    ASSERT_TRUE(saveHandlingError(*context));

    EXPECT_FALSE(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, "PAY-E6"));
    EXPECT_EQ(BlobContainer::initLoadingFile("PAY-E5", true).items, attachments.items);
    const auto folder = ApplicationFolders::customDirectoryURL(CustomDirectory::blobContainers);
    ASSERT_TRUE(folder);
    // The patterns catch any file named after PAY-E6 and any hidden file beginning with .PAY-E5.
    // Neither a partly written file nor a staged one may remain.
    EXPECT_EQ(
        QDir(folder->toLocalFile()).entryList({"*PAY-E6*", ".PAY-E5*"}, QDir::Files | QDir::Hidden),
        QStringList());
}

TEST_F(ObjectPayloadTest, AnIdentifierFromOutsideNeverNamesAFileElsewhere) {
    const auto folder = ApplicationFolders::customDirectoryURL(CustomDirectory::blobContainers);
    ASSERT_TRUE(folder);
    // The path one level above the blob-container folder that the identifier "../escaped" would
    // point to.
    const QString outside = QDir(folder->toLocalFile()).filePath("../escaped");
    auto event = insertEvent("PAY-E3");
    PlistDictionary payload = event->payloadAttributesByName();
    payload["rawEventIdentifier"] = PlistValue("../escaped");

    LogCapture log;
    auto target = insertEvent("PAY-E4");
    // Saving the attachments under that identifier fails and is logged. Setting the other values
    // goes on.
    safelySetValuesForKeys(*target, payload);
    EXPECT_NE(log.entries().find("Error in <NSManagedObject+Extension> safelySetValuesForKeys(_:) "
                                 "[#] Error saving blob container to a file\n\n"),
              std::string::npos)
        << log.entries();
    EXPECT_FALSE(QFile::exists(outside));
    // The attributes stay set.
    EXPECT_EQ(target->rawEventIdentifier(), "../escaped");
}
