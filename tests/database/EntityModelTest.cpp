/*
 * Checks the shared object-store model for the Event and Person entities, and the managed-object
 * classes built on it. The first tests read only the model: each entity's attributes in order with
 * their types and payload marks, the set of indexed attributes, and the two syncable classes with
 * their fixed facts. The remaining tests use StoreFixture to insert objects into its context,
 * write raw values, and read them back through the typed readers. They check the fallback a reader
 * returns for absent or unrecognised text, and the exact lines it logs, as captured by LogCapture.
 * Most tests loop over a table of cases and name the failing row through SCOPED_TRACE or a
 * streamed message.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "database/ObjectPayload.h"

#include "platform/objectstore/ManagedObjectModel.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using objectstore::AttributeType;
using objectstore::Key;
using objectstore::Value;

namespace {

// One row of an entity table: the name and type that expectEntity compares against the attribute
// at the same position in the model.
struct ExpectedAttribute {
    const char* name;
    AttributeType type;
};

// The declared order; the typed accessors read by these positions.
const ExpectedAttribute eventAttributes[] = {
    {"rawAccessLevel", AttributeType::text},
    {"rawAlertRulesEncoded", AttributeType::text},
    {"rawAmount", AttributeType::decimal},
    {"rawBeneficiariesCount", AttributeType::integer64},
    {"rawBeneficiariesEncoded", AttributeType::text},
    {"rawCaregiver", AttributeType::text},
    {"rawCategory", AttributeType::text},
    {"rawChangeTag", AttributeType::text},
    {"rawCurrencyCode", AttributeType::text},
    {"rawDateFrom", AttributeType::date},
    {"rawDateTo", AttributeType::date},
    {"rawDefaultAlertRulesEncoded", AttributeType::text},
    {"rawDefaultNotes", AttributeType::text},
    {"rawDeviationReason", AttributeType::text},
    {"rawEventIdentifier", AttributeType::text},
    {"rawLastModificationDate", AttributeType::date},
    {"rawLocationFromEncoded", AttributeType::text},
    {"rawLocationToEncoded", AttributeType::text},
    {"rawNotes", AttributeType::text},
    {"rawPlannedAmount", AttributeType::decimal},
    {"rawPlannedDateFrom", AttributeType::date},
    {"rawPlannedDateTo", AttributeType::date},
    {"rawPlannedLocationFromEncoded", AttributeType::text},
    {"rawPlannedLocationToEncoded", AttributeType::text},
    {"rawRecurrenceIdentifier", AttributeType::text},
    {"rawRecurrenceRule", AttributeType::text},
    {"rawRecurrenceSpot", AttributeType::text},
    {"rawSharingUserName", AttributeType::text},
    {"rawStarred", AttributeType::boolean},
    {"rawStatus", AttributeType::text},
    {"rawTagsEncoded", AttributeType::text},
    {"rawTitle", AttributeType::text},
    {"rawType", AttributeType::text},
    {"rawUploadNeed", AttributeType::text},
    {"rawURL", AttributeType::text},
};

// Same layout as the event table. Since expectEntity compares by position, the rows must keep the
// model's order, and the row count must equal PersonManagedObject::attributeCount.
const ExpectedAttribute personAttributes[] = {
    {"rawAccessLevel", AttributeType::text},
    {"rawChangeTag", AttributeType::text},
    {"rawColorEncoded", AttributeType::text},
    {"rawLastModificationDate", AttributeType::date},
    {"rawName", AttributeType::text},
    {"rawNick", AttributeType::text},
    {"rawPermanentlyDeleted", AttributeType::boolean},
    {"rawPersonIdentifier", AttributeType::text},
    {"rawSharingUserName", AttributeType::text},
    {"rawType", AttributeType::text},
    {"rawUploadNeed", AttributeType::text},
};

// The bookkeeping attributes that expectEntity expects not to be payload elements. Every other
// attribute of both entities must be a payload element, so a new bookkeeping-only attribute has to
// be added here or the payload checks fail.
const std::set<QString> unmarkedSyncFields{"rawAccessLevel", "rawSharingUserName", "rawUploadNeed",
                                           "rawChangeTag"};

// Looks the entity up by name in the shared model and compares it with the table row by row. N
// comes from the array's size, so the table, the model's attribute list and the class constant
// passed as count must all have the same length.
template <size_t N>
void expectEntity(const QString& name, const ExpectedAttribute (&expected)[N], int count) {
    const auto* entity = StoreModel::shared()->entity(name);
    ASSERT_NE(entity, nullptr);
    // Checked before the loop, so a shorter attribute list stops the test here instead of being
    // indexed past its end at the access below.
    ASSERT_EQ(entity->attributes().size(), N);
    // Compared with the class's own constant as well, so changing the model without updating the
    // managed-object class fails even when the table was updated.
    ASSERT_EQ(static_cast<int>(N), count);
    for (size_t index = 0; index < N; ++index) {
        const auto& attribute = entity->attributes()[index];
        // Each failure inside the loop then names the attribute it happened on.
        SCOPED_TRACE(attribute.name.toStdString());
        EXPECT_EQ(attribute.name, QString::fromLatin1(expected[index].name));
        EXPECT_EQ(attribute.type, expected[index].type);
        // True for the bookkeeping fields, so the payload mark must be its negation. For example,
        // rawChangeTag gives synced true and payload false, while rawTitle gives synced false and
        // payload true.
        const bool synced = unmarkedSyncFields.count(attribute.name) != 0;
        EXPECT_EQ(payload::isPayloadElement(attribute), !synced);
        if (!synced) {
            // Payload attributes are non-optional, with a default a new object holds.
            EXPECT_FALSE(attribute.optional);
            EXPECT_FALSE(attribute.defaultValue.isNull());
        }
    }
}

}  // namespace

// The model is validated first, so a malformed model stops the test before the positional checks
// run.
TEST(StoreModelTest, EntitiesHoldEveryAttributeInDeclaredOrderWithPayloadMarks) {
    ASSERT_TRUE(StoreModel::shared()->validate());
    expectEntity("Event", eventAttributes, EventManagedObject::attributeCount);
    expectEntity("Person", personAttributes, PersonManagedObject::attributeCount);
    EXPECT_EQ(StoreModel::containerName(), "CoreData.Version1");
}

// Collects every indexed attribute of every entity as "Entity.attribute" and compares the whole
// set, so adding an index anywhere, or dropping one, fails the test.
TEST(StoreModelTest, IndexesServeIdentifierSeriesAndPeriodQueries) {
    std::set<QString> indexed;
    for (const auto& entity : StoreModel::shared()->entities()) {
        for (const auto& attribute : entity.attributes()) {
            if (attribute.indexed) {
                indexed.insert(entity.name() + "." + attribute.name);
            }
        }
    }
    // The set covers both identifier lookups, the recurrence fields, the four dates used by period
    // queries, and rawUploadNeed on both entities.
    EXPECT_EQ(indexed,
              (std::set<QString>{"Event.rawEventIdentifier", "Event.rawRecurrenceIdentifier",
                                 "Event.rawRecurrenceRule", "Event.rawDateFrom", "Event.rawDateTo",
                                 "Event.rawPlannedDateFrom", "Event.rawPlannedDateTo",
                                 "Event.rawUploadNeed", "Person.rawPersonIdentifier",
                                 "Person.rawUploadNeed"}));
}

// The classes are indexed by position, so cloudSyncableClasses must return Event before Person.
// Only Event reports that it depends on other content.
TEST(StoreModelTest, SyncableClassesFollowTheModelAndAnswerTheirFixedFacts) {
    const auto classes = StoreModel::cloudSyncableClasses(*StoreModel::shared());
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]->entityName(), "Event");
    EXPECT_TRUE(classes[0]->dependsOnOtherContent());
    EXPECT_EQ(classes[1]->entityName(), "Person");
    EXPECT_FALSE(classes[1]->dependsOnOtherContent());
    // The identifier that names a record travels in its payload.
    for (const auto* syncableClass : classes) {
        // The identifier key is looked up among the entity's attributes. A null result means the
        // key names no attribute; the ASSERT reports the entity name and stops before the
        // dereference below.
        const auto* attribute = StoreModel::shared()
                                    ->entity(syncableClass->entityName())
                                    ->attribute(syncableClass->identifierKey());
        ASSERT_NE(attribute, nullptr) << syncableClass->entityName().toStdString();
        EXPECT_TRUE(payload::isPayloadElement(*attribute));
    }
    EXPECT_EQ(classes[0]->recordKind(), RecordKind::event);
    EXPECT_EQ(classes[1]->recordKind(), RecordKind::person);
    // The record versions are compared as fixed text.
    EXPECT_EQ(EventManagedObject::recordVersion(), "2.7.5.1");
    EXPECT_EQ(PersonManagedObject::recordVersion(), "2.1.7.2");
    // The predicate is compared through its printed description, so a change in how predicates
    // print fails here as well. It selects events whose status is not VIS and whose access level
    // is owned.
    EXPECT_EQ(EventManagedObject::ownedObjectsPredicate().description(),
              "(rawStatus != \"VIS\") AND (rawAccessLevel IN {\"owned\"})");
}

using EventObjectTest = StoreFixture;

// Writes one value of each raw type and saves. The types are a decimal wider than 64 bits with
// nine fraction digits, an integer, a boolean, a fractional date, and text with quotes and a
// percent sign. The values are then read in a separate background context through the identifier
// lookup.
TEST_F(EventObjectTest, RawValuesOfEveryTypeSurviveASaveAndAnotherContext) {
    auto event = insertEvent("E1");
    // 29 significant digits are more than a double holds, so the text comparison in the read block
    // shows the decimal came back without rounding.
    const auto amount = *foundation::Decimal::parse("12345678901234567890.123456789");
    event->setRawAmount(amount);
    event->setRawPlannedAmount(foundation::Decimal(0));
    event->setRawBeneficiariesCount(3);
    event->setRawStarred(true);
    event->setRawDateFrom(foundation::Date(123456.25));
    event->setRawTitle(QStringLiteral("Zoo 'n' 100% \"fun\""));
    event->setRawLastModificationDate(foundation::Date(99.5));
    ASSERT_TRUE(context->save());

    auto background = container->newBackgroundContext();
    // performAndWait returns only after the block has run. An ASSERT inside the block leaves only
    // the lambda, not the test.
    background->performAndWait([&] {
        auto read = EventManagedObject::fetchObjectWithIdentifier("E1", *background);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->rawAmount(), amount);
        EXPECT_EQ(read->rawAmount()->toString(), "12345678901234567890.123456789");
        EXPECT_EQ(read->rawBeneficiariesCount(), 3);
        EXPECT_EQ(read->rawStarred(), true);
        EXPECT_EQ(read->dateFrom(), foundation::Date(123456.25));
        EXPECT_EQ(read->rawTitle(), "Zoo 'n' 100% \"fun\"");
        EXPECT_EQ(read->rawLastModificationDate(), foundation::Date(99.5));
        // rawType and rawChangeTag were not written in this test, so these are the values a newly
        // inserted event holds.
        EXPECT_EQ(read->rawType(), "care");
        EXPECT_EQ(read->rawChangeTag(), std::nullopt);
    });
}

// Stores an empty Value in each of the four date attributes. The date readers then return Date(0),
// the reference date, instead of no value.
TEST_F(EventObjectTest, AbsentDatesReadAsTheReferenceDate) {
    auto event = insertEvent("E1");
    for (auto attribute :
         {EventManagedObject::Attribute::rawDateFrom, EventManagedObject::Attribute::rawDateTo,
          EventManagedObject::Attribute::rawPlannedDateFrom,
          EventManagedObject::Attribute::rawPlannedDateTo}) {
        // Writes by position through setValue, bypassing the typed setters, so the attribute
        // really holds an empty value.
        event->setValue(EventManagedObject::index(attribute), Value());
    }
    EXPECT_EQ(event->dateFrom(), foundation::Date(0));
    EXPECT_EQ(event->dateTo(), foundation::Date(0));
    EXPECT_EQ(event->plannedDateFrom(), foundation::Date(0));
    EXPECT_EQ(event->plannedDateTo(), foundation::Date(0));
}

// setBeneficiaries sorts the list and joins it with single spaces. It keeps duplicates
// ("B","A","B" gives "A B B") and turns an empty list into "". The reader splits on spaces, drops
// empty pieces and returns the names sorted: " Y  X " reads as X, Y.
TEST_F(EventObjectTest, BeneficiaryListsAreStoredSortedAndReadWithoutEmptyPieces) {
    auto event = insertEvent("E1");
    event->setBeneficiaries({"C", "B", "A"});
    EXPECT_EQ(event->rawBeneficiariesEncoded(), "A B C");
    EXPECT_EQ(event->beneficiaries(), (QStringList{"A", "B", "C"}));
    event->setBeneficiaries({"B", "A", "B"});
    EXPECT_EQ(event->rawBeneficiariesEncoded(), "A B B");
    event->setBeneficiaries({});
    EXPECT_EQ(event->rawBeneficiariesEncoded(), "");
    EXPECT_TRUE(event->beneficiaries().isEmpty());

    event->setRawBeneficiariesEncoded(" Y  X ");
    EXPECT_EQ(event->beneficiaries(), (QStringList{"X", "Y"}));
    event->setRawBeneficiariesEncoded(std::nullopt);
    EXPECT_TRUE(event->beneficiaries().isEmpty());
    EXPECT_EQ(event->rawBeneficiariesCount(), 0);
}

// Each row stores raw text, then checks the parsed value and the whole log output. Matching is
// case-sensitive, so "Update" and "Owned" are not recognised. An absent or empty upload need reads
// as none without a log line. An absent access level falls back to sharedIdentifierOnly and logs
// the error line.
TEST_F(EventObjectTest, UploadNeedAndAccessLevelReadWithTheirFallbacks) {
    struct Case {
        std::optional<QString> stored;
        RecordNeed need;
        bool logs;
    };
    const Case needs[] = {{std::nullopt, RecordNeed::none, false},
                          {"", RecordNeed::none, false},
                          {"create", RecordNeed::create, false},
                          {"update", RecordNeed::update, false},
                          {"Update", RecordNeed::none, true}};
    auto event = insertEvent("E1");
    for (const auto& entry : needs) {
        // Created inside the loop, so each row is compared only with the lines its own read
        // produced.
        LogCapture log;
        event->setRawUploadNeed(entry.stored);
        EXPECT_EQ(event->uploadNeed(), entry.need) << entry.stored.value_or("nil").toStdString();
        EXPECT_EQ(log.entries(), entry.logs ? "Error in <CloudSyncableManagedObjectProtocol> "
                                              "uploadNeed [#] Invalid cloudRecordNeed. "
                                              "Defaulting to none.\n\n"
                                            : "");
    }

    struct LevelCase {
        std::optional<QString> stored;
        RecordAccessLevel level;
        bool logs;
    };
    const LevelCase levels[] = {
        {std::nullopt, RecordAccessLevel::sharedIdentifierOnly, true},
        {"owned", RecordAccessLevel::owned, false},
        {"sharedReadOnly", RecordAccessLevel::sharedReadOnly, false},
        {"sharedIdentifierOnly", RecordAccessLevel::sharedIdentifierOnly, false},
        {"Owned", RecordAccessLevel::sharedIdentifierOnly, true}};
    for (const auto& entry : levels) {
        LogCapture log;
        event->setRawAccessLevel(entry.stored);
        EXPECT_EQ(event->accessLevel(), entry.level);
        EXPECT_EQ(log.entries(), entry.logs ? "Error in <CloudSyncableManagedObjectProtocol> "
                                              "accessLevel [#] Wrong accessLevel, returning "
                                              ".sharedIdentifierOnly.\n\n"
                                            : "");
        // The fallback applies only when reading: the raw value stays exactly as it was stored,
        // including null.
        EXPECT_EQ(event->rawAccessLevel(), entry.stored);
    }
}

// Null, empty and unknown statuses all read as deletion markers. PLA and RES do not. Only VIS
// reads as a virtual spot.
TEST_F(EventObjectTest, StatusDecidesDeletionMarkerAndVirtualSpot) {
    struct Case {
        std::optional<QString> status;
        bool deletionMarker;
        bool virtualSpot;
    };
    // Each row is the stored status, then the expected deletion-marker and virtual-spot answers.
    const Case cases[] = {{std::nullopt, true, false}, {"", true, false},     {"XYZ", true, false},
                          {"PLA", false, false},       {"RES", false, false}, {"VIS", false, true}};
    auto event = insertEvent("E1");
    for (const auto& entry : cases) {
        event->setRawStatus(entry.status);
        SCOPED_TRACE(entry.status.value_or("nil").toStdString());
        EXPECT_EQ(event->deleteUponImport(), entry.deletionMarker);
        EXPECT_EQ(event->isVirtualSpot(), entry.virtualSpot);
    }
}

// After markForUpload the change tag is always null. A stored "create" stays create, while empty,
// null and "update" become "update". A VIS event gets "" instead. "Create" is not recognised,
// reads as none with a log line, and becomes "update". Lowercase "vis" is not VIS, so the event
// keeps "create" and the status reader logs its fallback. In the last row both lines appear, the
// status line first.
TEST_F(EventObjectTest, MarkForUploadFollowsTheUploadNeedRules) {
    // Status and upload need are read through their readers, which print
    // their fallback lines for damaged values.
    const std::string statusLine =
        "Wrong rawValue for CustodyEventStatus, defaulting to .permanentlyDeleted\n";
    const std::string needEntry =
        "Error in <CloudSyncableManagedObjectProtocol> uploadNeed [#] Invalid cloudRecordNeed. "
        "Defaulting to none.\n\n";
    struct Case {
        std::optional<QString> status;
        std::optional<QString> need;
        QString expected;
        std::string logged;
    };
    const Case cases[] = {{"PLA", "create", "create", ""},
                          {"PLA", "", "update", ""},
                          {"PLA", std::nullopt, "update", ""},
                          {"PLA", "update", "update", ""},
                          {"VIS", "update", "", ""},
                          {"VIS", "create", "", ""},
                          {"PLA", "Create", "update", needEntry},
                          {"vis", "create", "create", statusLine},
                          {std::nullopt, "bogus", "update", statusLine + needEntry}};
    auto event = insertEvent("E1");
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.status.value_or("nil").toStdString());
        event->setRawStatus(entry.status);
        event->setRawUploadNeed(entry.need);
        event->setRawChangeTag(QStringLiteral("tag"));
        // Started after the setters, so only markForUpload's own output is compared.
        LogCapture log;
        event->markForUpload();
        EXPECT_EQ(event->rawUploadNeed(), entry.expected);
        EXPECT_EQ(event->rawChangeTag(), std::nullopt);
        EXPECT_EQ(log.entries(), entry.logged);
    }

    // Persons have no status, so only the upload-need rules apply. For example, "created" is
    // unrecognised, logs the need line, and becomes "update".
    auto person = insertPerson("P1");
    const std::tuple<std::optional<QString>, QString, std::string> personCases[] = {
        {"create", "create", ""},
        {"", "update", ""},
        {std::nullopt, "update", ""},
        {"created", "update", needEntry}};
    for (const auto& [need, expected, logged] : personCases) {
        person->setRawUploadNeed(need);
        person->setRawChangeTag(QStringLiteral("tag"));
        LogCapture log;
        person->markForUpload();
        EXPECT_EQ(person->rawUploadNeed(), expected);
        EXPECT_EQ(person->rawChangeTag(), std::nullopt);
        EXPECT_EQ(log.entries(), logged);
    }
}

// A record name is the identifier after an "EVE." or "PER." prefix, so an event and a person both
// named "X" stay apart. With a null identifier only "EVE." remains. The kinds compare as 1 for
// events and 0 for persons.
TEST_F(EventObjectTest, RecordIdentitiesNameEventsAndPersonsApart) {
    auto event = insertEvent("X");
    auto person = insertPerson("X");
    EXPECT_EQ(event->recordIdentity().recordName(), "EVE.X");
    EXPECT_EQ(person->recordIdentity().recordName(), "PER.X");
    EXPECT_EQ(static_cast<int>(event->recordIdentity().kind), 1);
    EXPECT_EQ(static_cast<int>(person->recordIdentity().kind), 0);
    event->setRawEventIdentifier(std::nullopt);
    EXPECT_EQ(event->recordIdentity().recordName(), "EVE.");
    // A person's deletion marker follows rawPermanentlyDeleted, not a status.
    EXPECT_FALSE(person->deleteUponImport());
    person->setRawPermanentlyDeleted(true);
    EXPECT_TRUE(person->deleteUponImport());
    EXPECT_FALSE(person->isVirtualSpot());
}

// The stored identifier holds a single quote, a percent sign, an underscore and a double quote,
// and is matched only exactly. "A'B%" finds nothing, although "A'B" is also stored. When two
// events share "DUP", the lookup still returns one of them and logs a single warning line.
TEST_F(EventObjectTest, FetchByIdentifierBindsTheTextAndWarnsAboutDuplicates) {
    insertEvent("A'B%_\"");
    insertEvent("DUP");
    insertEvent("DUP");
    insertEvent("A'B");
    ASSERT_TRUE(context->save());

    auto found = EventManagedObject::fetchObjectWithIdentifier("A'B%_\"", *context);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->rawEventIdentifier(), "A'B%_\"");
    EXPECT_EQ(EventManagedObject::fetchObjectWithIdentifier("A'B%", *context), nullptr);
    // The syncable class's lookup returns null for an identifier nobody has.
    EXPECT_EQ(EventManagedObject::syncableClassInstance().existingObject("missing", *context),
              nullptr);

    LogCapture log;
    EXPECT_NE(EventManagedObject::fetchObjectWithIdentifier("DUP", *context), nullptr);
    EXPECT_EQ(log.text(), "Warning! Fetched more than one object for eventIdentifier: DUP\n");
}

// Status and type text are looked up case-sensitively. A null status falls back to
// permanentlyDeleted. "Care" is not recognised and falls back to care, which is the value it
// seemed to name, so only the logged line shows that a fallback happened.
TEST_F(EventObjectTest, CodesReadThroughTheirTablesWithFallbackLines) {
    // The second argument is the stored status.
    auto event = insertEvent("E1", "ACT");
    event->setRawType(QStringLiteral("expense"));
    {
        LogCapture log;
        EXPECT_EQ(event->status(), CustodyEventStatus::actual);
        EXPECT_EQ(event->type(), CustodyEventType::expense);
        EXPECT_EQ(log.text(), "");
    }
    event->setRawStatus(std::nullopt);
    event->setRawType(QStringLiteral("Care"));
    LogCapture log;
    EXPECT_EQ(event->status(), CustodyEventStatus::permanentlyDeleted);
    EXPECT_EQ(event->type(), CustodyEventType::care);
    EXPECT_TRUE(
        log.contains("Wrong rawValue for CustodyEventStatus, defaulting to "
                     ".permanentlyDeleted\n"));
    EXPECT_TRUE(log.contains("Wrong rawValue for CustodyEventType, defaulting to .care\n"));
}

// A code the reader does not know ("BIT-XXX") is skipped when reading but kept in the raw text
// whenever the tags are written. Raw "BIT-XXX  BIT-CCH " reads as childCondition alone. Setting
// relationship replaces the known code, keeps the unknown one, and sorts the result into "BIT-RCH
// BIT-XXX".
TEST_F(EventObjectTest, TagCodesOfLaterVersionsSurviveEveryWrite) {
    auto event = insertEvent("E1");
    event->setRawTagsEncoded(QStringLiteral("BIT-XXX  BIT-CCH "));
    EXPECT_EQ(event->bestInterestTags(), std::vector{BestInterestTag::childCondition});
    event->setBestInterestTags({BestInterestTag::relationship});
    EXPECT_EQ(event->rawTagsEncoded(), "BIT-RCH BIT-XXX");
    EXPECT_EQ(event->bestInterestTags(), std::vector{BestInterestTag::relationship});

    // Sorted by code, not by declaration: childNeglect ("BIT-ACH") comes first.
    event->setRawTagsEncoded(std::nullopt);
    event->setBestInterestTags({BestInterestTag::childCondition, BestInterestTag::childNeglect});
    EXPECT_EQ(event->rawTagsEncoded(), "BIT-ACH BIT-CCH");
    EXPECT_EQ(event->bestInterestTags(),
              (std::vector{BestInterestTag::childNeglect, BestInterestTag::childCondition}));
    event->setBestInterestTags({});
    // Once the unknown code was cleared by the null above, an empty list writes "".
    EXPECT_EQ(event->rawTagsEncoded(), "");
}
