/*
 * These tests cover how PersonManagedObject reads and writes custody persons. custodyPersons
 * merges objects with the same type and the same nick (case matters) into one CustodyPerson. Its
 * counterpartIdentifiers list every copy, one copy is chosen as the primary, and the result is
 * ordered by type and then nick. Other tests cover grouping by sharing user, fallbacks on damaged
 * attributes, photo files written on save, updates that reach only owned duplicates, deletion with
 * tombstones, and warnings about duplicate identifiers.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "database/ObjectPayload.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace Qt::StringLiterals;
using foundation::Date;

namespace {

// Keeps the order of the input, so expected lists can check sorting.
QStringList identifiers(const std::vector<CustodyPerson>& persons) {
    QStringList list;
    for (const CustodyPerson& person : persons) {
        list.append(person.identifier);
    }
    return list;
}

bool attachmentFileExists(const QString& identifier) {
    // Dereferences the optional support path directly, so this helper relies on that path
    // existing.
    return QFile::exists(*ApplicationFolders::applicationSupportPath() + u"/BlobContainers/"_s +
                         identifier);
}

BlobItem photo(const QString& identifier) {
    return BlobItem{identifier, "jpeg bytes", u"public.jpeg"_s, BlobItem::Purpose::portraitPhoto,
                    u"Portrait"_s};
}

class PersonObjectsTest : public StoreFixture {
public:
    std::shared_ptr<PersonManagedObject> person(
        const QString& identifier, const QString& type, const QString& nick,
        const std::optional<QString>& accessLevel = u"owned"_s, const QString& sharingUser = {},
        std::optional<Date> modified = std::nullopt) {
        // The modification date is set only when one is given, so an absent date can be tested.
        // The upload need is cleared, making the object look already uploaded.
        auto object = insertPerson(identifier, accessLevel);
        object->setRawType(type);
        object->setRawNick(nick);
        object->setRawSharingUserName(sharingUser);
        if (modified) {
            object->setRawLastModificationDate(modified);
        }
        object->setRawUploadNeed(QString());
        return object;
    }
};

TEST_F(PersonObjectsTest, PrimaryScopeMergesCopiesOfOnePersonAndOrdersByTypeThenNick) {
    person(u"A-OWN"_s, u"child"_s, u"Anna"_s, u"owned"_s, {}, Date(100));
    person(u"0-SHARED"_s, u"child"_s, u"Anna"_s, u"sharedReadOnly"_s, u"_bob"_s, Date(900));
    person(u"LOWER"_s, u"child"_s, u"anna"_s);
    person(u"C-ANNA"_s, u"caregiver"_s, u"Anna"_s);
    person(u"MUM"_s, u"caregiver"_s, u"Mum"_s);
    person(u"BEN"_s, u"child"_s, u"Ben"_s, u"sharedReadOnly"_s, u"_bob"_s);
    // Never listed: identifier-only copies, tombstones, deleted objects.
    person(u"ZED"_s, u"child"_s, u"Zed"_s, u"sharedIdentifierOnly"_s);
    person(u"TOMB"_s, u"child"_s, u"Tom"_s)->setRawPermanentlyDeleted(true);
    auto gone = person(u"GONE"_s, u"child"_s, u"Gone"_s);
    ASSERT_TRUE(saveHandlingError(*context));
    // Deleted after the save, so it is a stored object with a pending deletion. It is excluded as
    // well.
    context->deleteObject(gone);

    const auto persons = PersonManagedObject::custodyPersons(PersonScope::primary, *context);
    EXPECT_EQ(identifiers(persons),
              (QStringList{u"C-ANNA"_s, u"MUM"_s, u"A-OWN"_s, u"BEN"_s, u"LOWER"_s}));
    ASSERT_EQ(persons.size(), 5u);
    // Anna's primary copy is the owned A-OWN, even though the shared copy was modified later.
    const CustodyPerson& anna = persons[2];
    EXPECT_EQ(anna.counterpartIdentifiers, (QStringList{u"0-SHARED"_s, u"A-OWN"_s}));
    EXPECT_EQ(anna.accessLevel, RecordAccessLevel::owned);
    // The listed object ID is permanent because the objects were saved.
    EXPECT_TRUE(anna.managedObjectID && !anna.managedObjectID->isTemporaryID());
    EXPECT_EQ(persons[0].counterpartIdentifiers, QStringList{u"C-ANNA"_s});
    EXPECT_EQ(persons[3].sharingUserName, u"_bob"_s);

    // An event naming either copy has Anna the child as beneficiary, but
    // neither the caregiver Anna nor the child anna.
    EXPECT_TRUE(anna.hasCommonIdentifiers({u"0-SHARED"_s}));
    EXPECT_FALSE(persons[0].hasCommonIdentifiers({u"0-SHARED"_s, u"A-OWN"_s}));
    EXPECT_FALSE(persons[4].hasCommonIdentifiers({u"0-SHARED"_s, u"A-OWN"_s}));
}

TEST_F(PersonObjectsTest, PrimaryObjectAmongSharedCopies) {
    struct Case {
        const char* what;
        std::optional<Date> firstModified, secondModified;
        QString firstUser, secondUser;
        QString expected;
    };
    const Case cases[] = {
        {"later modification wins", Date(200), Date(100), u"_ann"_s, u"_zoe"_s, u"P1"_s},
        {"absent date is the distant past", Date(-1e9), std::nullopt, u"_ann"_s, u"_zoe"_s,
         u"P1"_s},
        {"then greater sharing user", Date(100), Date(100), u"_ann"_s, u"_zoe"_s, u"P2"_s},
        {"then greater identifier", Date(100), Date(100), u"_ann"_s, u"_ann"_s, u"P2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        person(u"P1"_s, u"child"_s, u"Anna"_s, u"sharedReadOnly"_s, c.firstUser, c.firstModified);
        person(u"P2"_s, u"child"_s, u"Anna"_s, u"sharedReadOnly"_s, c.secondUser, c.secondModified);
        const auto persons = PersonManagedObject::custodyPersons(PersonScope::primary, *context);
        ASSERT_EQ(persons.size(), 1u);
        EXPECT_EQ(persons[0].identifier, c.expected);
        EXPECT_EQ(persons[0].counterpartIdentifiers, (QStringList{u"P1"_s, u"P2"_s}));
        // Discards both insertions, so the next case starts from an empty context.
        context->rollback();
    }
}

TEST_F(PersonObjectsTest, AllScopeAndGroupsBySharingUser) {
    person(u"B"_s, u"child"_s, u"Anna"_s, u"sharedReadOnly"_s, u"_bob"_s);
    person(u"A"_s, u"child"_s, u"Anna"_s);
    person(u"M"_s, u"caregiver"_s, u"Mum"_s);
    person(u""_s, u"caregiver"_s, u"Dad"_s);  // damaged: no identifier

    const auto all = PersonManagedObject::custodyPersons(PersonScope::all, *context);
    // In the all scope, every copy is listed on its own, yet each still carries the counterparts
    // of the whole merged person.
    EXPECT_EQ(identifiers(all), (QStringList{u"B"_s, u"A"_s, u"M"_s, u""_s}));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].counterpartIdentifiers, (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(all[1].counterpartIdentifiers, (QStringList{u"A"_s, u"B"_s}));
    // A person without an identifier is not the caregiver of an event that
    // names none.
    EXPECT_EQ(all[3].counterpartIdentifiers, QStringList());
    // An empty identifier never matches, not even an empty one.
    EXPECT_FALSE(all[3].hasCommonIdentifiers({u""_s}));

    const auto byUser = PersonManagedObject::primaryPersonsBySharingUserName(*context);
    ASSERT_EQ(byUser.size(), 2u);
    // Each group holds the primary persons among that sharing user's objects only. In the
    // empty-user group, A has no shared counterpart, and the caregivers Dad and Mum come before
    // the child Anna.
    EXPECT_EQ(identifiers(byUser.at(u""_s)), (QStringList{u""_s, u"M"_s, u"A"_s}));
    EXPECT_EQ(identifiers(byUser.at(u"_bob"_s)), QStringList{u"B"_s});
    EXPECT_EQ(byUser.at(u""_s)[2].counterpartIdentifiers, QStringList{u"A"_s});
}

TEST_F(PersonObjectsTest, ReadingFallsBackOnDamagedAttributes) {
    // Type "parent" is unknown, and the access level is absent. Together with the cleared
    // attributes below, every read must fall back to a default.
    auto object = person(u"P-DAMAGED"_s, u"parent"_s, u"X"_s, std::nullopt);
    object->setRawColorEncoded(std::nullopt);
    object->setRawName(std::nullopt);
    object->setRawSharingUserName(std::nullopt);

    LogCapture log;
    const CustodyPerson read = object->custodyPerson({u"P-DAMAGED"_s});
    EXPECT_EQ(read.type, CustodyPersonType::caregiver);
    EXPECT_EQ(read.accessLevel, RecordAccessLevel::sharedIdentifierOnly);
    EXPECT_EQ(read.name, u""_s);
    EXPECT_EQ(read.sharingUserName, u""_s);
    EXPECT_EQ(read.colorEncoded, ColorEncoded());
    EXPECT_TRUE(read.blobContainer.items.empty());
    // The empty attachment container still records whose it is.
    EXPECT_EQ(read.blobContainer.parentIdentifier, u"P-DAMAGED"_s);
    const std::string text = log.text();
    EXPECT_NE(text.find("Wrong rawValue for CustodyPersonType, defaulting to .caregiver\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Wrong accessLevel, returning .sharedIdentifierOnly."),
              text.rfind("Wrong accessLevel, returning .sharedIdentifierOnly."));
    EXPECT_NE(text.find("Wrong accessLevel"), std::string::npos);
}

TEST_F(PersonObjectsTest, InsertedPersonReadsBackWithItsPhoto) {
    CustodyPerson anna = CustodyPerson::initNew(CustodyPersonType::child);
    anna.nick = u"Anna"_s;
    anna.name = u"Anna Lind"_s;
    anna.colorEncoded.index = 4;
    anna.blobContainer.items = {photo(u"PH1"_s)};

    auto object = PersonManagedObject::insertPerson(anna, *context);
    ASSERT_TRUE(object);
    // A new person is owned, waits for a "create" upload and has no change tag yet.
    EXPECT_EQ(object->rawUploadNeed(), u"create"_s);
    EXPECT_EQ(object->rawChangeTag(), std::nullopt);
    EXPECT_EQ(object->rawType(), u"child"_s);
    EXPECT_EQ(object->rawAccessLevel(), u"owned"_s);
    EXPECT_EQ(object->rawSharingUserName(), u""_s);
    // The photo file is written by the save that stores the person.
    EXPECT_FALSE(attachmentFileExists(anna.identifier));
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_TRUE(attachmentFileExists(anna.identifier));

    const auto persons = PersonManagedObject::custodyPersons(PersonScope::primary, *context);
    ASSERT_EQ(persons.size(), 1u);
    EXPECT_EQ(persons[0].identifier, anna.identifier);
    EXPECT_EQ(persons[0].counterpartIdentifiers, QStringList{anna.identifier});
    EXPECT_TRUE(persons[0].hasEqualEditableProperties(anna));
    EXPECT_EQ(persons[0].blobContainer, anna.blobContainer);

    // The same record inserted again edits its object instead of storing it
    // twice; a record without an identifier is refused.
    anna.name = u"Anna Maria Lind"_s;
    LogCapture log;
    // Inserting the same identifier returns the existing object and edits it. The upload need
    // stays "create" because the object was never uploaded.
    EXPECT_EQ(PersonManagedObject::insertPerson(anna, *context), object);
    EXPECT_EQ(PersonManagedObject::fetchAllObjects(*context).size(), 1u);
    EXPECT_EQ(object->rawName(), u"Anna Maria Lind"_s);
    EXPECT_EQ(object->rawUploadNeed(), u"create"_s);

    CustodyPerson nameless = anna;
    nameless.identifier.clear();
    // A record with an empty identifier is refused, logged and not stored.
    EXPECT_FALSE(PersonManagedObject::insertPerson(nameless, *context));
    EXPECT_EQ(PersonManagedObject::fetchAllObjects(*context).size(), 1u);
    EXPECT_TRUE(log.contains("Error in PersonManagedObject.insertPerson: Empty identifier\n"));
}

TEST_F(PersonObjectsTest, UpdateRewritesEveryOwnedDuplicateButNoSharedCopy) {
    auto mine = person(u"P-MINE"_s, u"child"_s, u"Anna"_s, u"owned"_s, {}, Date(300));
    auto otherDevice = person(u"P-DEV2"_s, u"child"_s, u"Anna"_s, u"owned"_s, {}, Date(200));
    otherDevice->setRawUploadNeed(u"create"_s);
    otherDevice->setRawChangeTag(u"tag"_s);
    auto shared =
        person(u"P-SHARED"_s, u"child"_s, u"Anna"_s, u"sharedReadOnly"_s, u"_bob"_s, Date(100));
    auto ben = person(u"P-BEN"_s, u"child"_s, u"Ben"_s);
    ASSERT_TRUE(saveHandlingError(*context));

    const CustodyPerson unmodified =
        PersonManagedObject::custodyPersons(PersonScope::primary, *context)[0];
    ASSERT_EQ(unmodified.identifier, u"P-MINE"_s);
    CustodyPerson edited = unmodified;
    edited.nick = u"Annie"_s;
    edited.colorEncoded.index = 1;

    LogCapture log;
    CustodyPerson stranger = edited;
    stranger.identifier = u"P-BEN"_s;
    // An edit that changes the identifier is refused. So is an edit to a person whose object is
    // not owned, because fetching the unmodified person fails.
    EXPECT_FALSE(PersonManagedObject::updatePerson(unmodified, stranger, *context));
    CustodyPerson unknown = unmodified;
    unknown.identifier = u"P-SHARED"_s;  // not owned
    EXPECT_FALSE(PersonManagedObject::updatePerson(unknown, unknown, *context));
    EXPECT_EQ(log.text(), "Nonmatching person identifiers\nUnable to fetch unmodifiedPerson\n");
    EXPECT_FALSE(context->hasChanges());

    // Both owned copies of Anna are rewritten and lose their change tags. P-MINE now needs an
    // "update" upload, while P-DEV2 keeps "create" because it was never uploaded. The shared copy
    // and Ben stay unchanged.
    ASSERT_TRUE(PersonManagedObject::updatePerson(unmodified, edited, *context));
    for (const auto& object : {mine, otherDevice}) {
        EXPECT_EQ(object->rawNick(), u"Annie"_s);
        EXPECT_EQ(object->rawColorEncoded(), edited.colorEncoded.rawValue());
        EXPECT_EQ(object->rawChangeTag(), std::nullopt);
    }
    EXPECT_EQ(mine->rawUploadNeed(), u"update"_s);
    EXPECT_EQ(otherDevice->rawUploadNeed(), u"create"_s);
    EXPECT_EQ(shared->rawNick(), u"Anna"_s);
    EXPECT_FALSE(shared->hasChanges());
    EXPECT_FALSE(ben->hasChanges());
}

TEST_F(PersonObjectsTest, DeleteRemovesNewObjectsAndLeavesTombstonesOfUploadedOnes) {
    CustodyPerson fresh = CustodyPerson::initNew(CustodyPersonType::caregiver);
    fresh.nick = u"Dad"_s;
    fresh.blobContainer.items = {photo(u"PH2"_s)};
    auto created = PersonManagedObject::insertPerson(fresh, *context);
    CustodyPerson uploaded = fresh;
    // Same type and nick as fresh, so both objects merge into one person with two counterparts.
    uploaded.identifier = CustodyPerson::initNew(CustodyPersonType::caregiver).identifier;
    auto synced = PersonManagedObject::insertPerson(uploaded, *context);
    synced->setRawUploadNeed(QString());
    synced->setRawChangeTag(u"tag"_s);
    ASSERT_TRUE(saveHandlingError(*context));
    ASSERT_TRUE(attachmentFileExists(fresh.identifier));
    ASSERT_TRUE(attachmentFileExists(uploaded.identifier));

    // Deleting the person reaches both copies. The never-uploaded one is removed outright, and the
    // uploaded one becomes a tombstone. Both photo files go when the save succeeds.
    ASSERT_TRUE(PersonManagedObject::deletePerson(fresh, *context));
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_FALSE(attachmentFileExists(fresh.identifier));
    EXPECT_FALSE(attachmentFileExists(uploaded.identifier));
    EXPECT_FALSE(PersonManagedObject::fetchObjectWithIdentifier(fresh.identifier, *context));

    auto tombstone = PersonManagedObject::fetchObjectWithIdentifier(uploaded.identifier, *context);
    ASSERT_TRUE(tombstone);
    EXPECT_EQ(tombstone->rawPermanentlyDeleted(), true);
    EXPECT_EQ(tombstone->rawNick(), u""_s);
    EXPECT_EQ(tombstone->rawName(), u""_s);
    EXPECT_EQ(tombstone->rawColorEncoded(), u""_s);
    EXPECT_EQ(tombstone->rawUploadNeed(), u"update"_s);
    EXPECT_EQ(tombstone->rawChangeTag(), std::nullopt);
    // A tombstone is emptied, marked for an "update" upload and excluded from the primary list.
    EXPECT_TRUE(tombstone->deleteUponImport());
    EXPECT_TRUE(PersonManagedObject::custodyPersons(PersonScope::primary, *context).empty());

    LogCapture log;
    // fresh's object is gone, so a second deletion finds nothing to fetch.
    EXPECT_FALSE(PersonManagedObject::deletePerson(fresh, *context));
    EXPECT_EQ(log.text(), "Unable to fetch unmodifiedPerson\n");

    // Editing a tombstone warns, then revives it.
    log.clear();
    // Editing a tombstone logs a warning, clears the deleted flag and writes the new values.
    tombstone->setEditableProperties(uploaded);
    EXPECT_EQ(log.entries(),
              "<PersonManagedObject+Extension>: setEditableProperties(from:) [#] "
              "WARNING: Editing record that has been marked as deleted\n\n");
    EXPECT_EQ(tombstone->rawPermanentlyDeleted(), false);
    EXPECT_EQ(tombstone->rawNick(), u"Dad"_s);
}

TEST_F(PersonObjectsTest, LookupByIdentifierWarnsAboutDuplicates) {
    auto first = person(u"DUP"_s, u"child"_s, u"A"_s);
    // Two objects share one identifier. The lookup still returns an object but warns about the
    // duplicate, and an unknown identifier returns nothing.
    person(u"DUP"_s, u"child"_s, u"B"_s);
    ASSERT_TRUE(saveHandlingError(*context));
    LogCapture log;
    EXPECT_TRUE(PersonManagedObject::fetchObjectWithIdentifier(u"DUP"_s, *context));
    EXPECT_EQ(log.text(), "Warning! Fetched more than one object for personIdentifier: DUP\n");
    EXPECT_FALSE(PersonManagedObject::fetchObjectWithIdentifier(u"NONE"_s, *context));
}

}  // namespace
