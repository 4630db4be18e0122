/*
 * Tests how cloud-syncable managed objects are created, updated, counted, purged and reset by
 * their syncable class, using the store fixture's view context. Inserts and updates take sync
 * fields (access level, sharing user, upload need, change tag) only from the caller's arguments.
 * Any such field in the payload is refused and logged. Counts and purges are checked against
 * unsaved and saved objects. Purges go by owner, by the sharing user, or by the given context. The
 * captured log checks that refused keys are reported.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "database/CloudSyncable.h"

#include <gtest/gtest.h>

#include <algorithm>

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// Returns the identifiers of all event objects in the context, sorted so comparisons do not depend
// on fetch order; an object with no identifier gives an empty string, which sorts first.
QStringList eventIdentifiers(objectstore::ManagedObjectContext& context) {
    QStringList identifiers;
    const auto objects = context.fetch(EventManagedObject::fetchRequest());
    for (const auto& object : objects.value()) {
        identifiers << static_cast<EventManagedObject&>(*object).rawEventIdentifier().value_or("");
    }
    identifiers.sort();
    return identifiers;
}

}  // namespace

using CloudSyncableTest = StoreFixture;

TEST_F(CloudSyncableTest, InsertNewSetsSyncFieldsAroundThePayload) {
    // A hostile payload tries to set every sync field itself.
    const PlistDictionary payload{{"rawEventIdentifier", "E1"}, {"rawStatus", "PLA"},
                                  {"rawTitle", "Swim"},         {"rawAccessLevel", "owned"},
                                  {"rawSharingUserName", ""},   {"rawUploadNeed", "create"},
                                  {"rawChangeTag", "forged"}};
    // Captures log lines from here on so the refused payload keys can be checked below.
    LogCapture log;
    const auto& eventClass = EventManagedObject::syncableClassInstance();
    // The access level and sharing user name come from these arguments and the change tag from
    // "tag-7"; the payload's own values for those keys must lose.
    auto object = eventClass.insertNew(payload, QStringLiteral("tag-7"), *context,
                                       QStringLiteral("_other"), RecordAccessLevel::sharedReadOnly);
    ASSERT_NE(object, nullptr);
    auto* event = dynamic_cast<EventManagedObject*>(object.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->rawEventIdentifier(), "E1");
    EXPECT_EQ(event->rawTitle(), "Swim");
    EXPECT_EQ(event->rawAccessLevel(), "sharedReadOnly");
    EXPECT_EQ(event->rawSharingUserName(), "_other");
    // The upload need is expected empty even though the payload asked for "create".
    EXPECT_EQ(event->rawUploadNeed(), "");
    EXPECT_EQ(event->rawChangeTag(), "tag-7");
    // Each of the four sync keys must have its own "Invalid key-value pair" line, so one refused
    // key cannot hide another.
    for (const char* key :
         {"rawAccessLevel", "rawSharingUserName", "rawUploadNeed", "rawChangeTag"}) {
        EXPECT_TRUE(log.contains(std::string("Invalid key-value pair: ") + key + ":")) << key;
    }
    EXPECT_TRUE(context->save());
    // After the save the class finds the same object by its identifier, so insertNew registered it
    // under "E1".
    EXPECT_EQ(eventClass.existingObject("E1", *context).get(), object.get());
}

TEST_F(CloudSyncableTest, UpdateAppliesPayloadAndClearsTheUploadNeed) {
    auto person = insertPerson("P1");
    person->setRawUploadNeed(QStringLiteral("update"));
    // update applies the payload, takes the change tag from its second argument and resets the
    // upload need to empty, dropping the earlier "update".
    person->update(PlistDictionary{{"rawNick", "Ann"}}, QStringLiteral("tag-2"));
    EXPECT_EQ(person->rawNick(), "Ann");
    EXPECT_EQ(person->rawUploadNeed(), "");
    EXPECT_EQ(person->changeTag(), "tag-2");
}

TEST_F(CloudSyncableTest, AnImportedPayloadNeverSetsTheSyncFields) {
    // The event starts shared read-only with the sharing user "_ann"; those values must survive an
    // update whose payload tries to reset them.
    auto event = insertEvent("E1", "PLA", QStringLiteral("sharedReadOnly"));
    event->setRawSharingUserName(QStringLiteral("_ann"));
    const PlistDictionary payload{{"rawTitle", "Swim"},
                                  {"rawAccessLevel", "owned"},
                                  {"rawSharingUserName", ""},
                                  {"rawUploadNeed", "create"},
                                  {"rawChangeTag", "forged"}};
    LogCapture log;
    event->update(payload, QStringLiteral("tag-3"));
    EXPECT_EQ(event->rawTitle(), "Swim");
    EXPECT_EQ(event->rawAccessLevel(), "sharedReadOnly");
    EXPECT_EQ(event->rawSharingUserName(), "_ann");
    EXPECT_EQ(event->rawUploadNeed(), "");
    // Only the change tag passed to update is kept; the payload's "forged" tag is refused and
    // logged like the other sync keys.
    EXPECT_EQ(event->rawChangeTag(), "tag-3");
    for (const char* key :
         {"rawAccessLevel", "rawSharingUserName", "rawUploadNeed", "rawChangeTag"}) {
        EXPECT_TRUE(log.contains(std::string("Invalid key-value pair: ") + key + ":")) << key;
    }
}

TEST_F(CloudSyncableTest, CountsCoverOwnedObjectsExceptVirtualSpots) {
    // Expected uploadable events: E1 and E4 (owned, one of them a deletion marker). E2 with status
    // VIS is left out, and shared E3 is not owned, which gives 2.
    insertEvent("E1", "PLA");
    insertEvent("E2", "VIS");
    insertEvent("E3", "PLA", QStringLiteral("sharedReadOnly"));
    insertEvent("E4", "", QStringLiteral("owned"));  // a deletion marker is uploaded too
    insertPerson("P1");
    // Of the two persons only P1 counts, since P2 is shared read-only.
    insertPerson("P2", QStringLiteral("sharedReadOnly"));
    // Counts see unsaved objects as well as saved ones.
    const auto& events = EventManagedObject::syncableClassInstance();
    const auto& persons = PersonManagedObject::syncableClassInstance();
    EXPECT_EQ(events.uploadableObjectsCount(*context), 2);
    EXPECT_EQ(persons.uploadableObjectsCount(*context), 1);
    ASSERT_TRUE(context->save());
    // The count stays at 2 after the save, so saved and unsaved objects are counted alike.
    EXPECT_EQ(events.uploadableObjectsCount(*context), 2);
    EXPECT_TRUE(events.hasOwnedObjects(*context));

    // Purging owned objects removes E1, E2 and E4, which are owned whatever their status, and
    // leaves only the shared E3.
    events.purgeOwnedObjects(*context);
    EXPECT_EQ(eventIdentifiers(*context), QStringList{"E3"});
    EXPECT_FALSE(events.hasOwnedObjects(*context));
}

TEST_F(CloudSyncableTest, PurgesOfObtainedObjectsKeepTheUsersOwn) {
    auto own = insertEvent("OWN");
    // OWN has an empty sharing user name and OWN-NIL has none set; both count as the user's own
    // and must survive every purge below.
    own->setRawSharingUserName(QStringLiteral(""));
    auto ownAbsent = insertEvent("OWN-NIL");
    auto ann = insertEvent("ANN", "PLA", QStringLiteral("sharedReadOnly"));
    ann->setRawSharingUserName(QStringLiteral("_ann"));
    auto bob = insertEvent("BOB", "PLA", QStringLiteral("sharedReadOnly"));
    // The name holds a quote and a percent sign; it must match only itself, so BOB alone goes and
    // ANN stays.
    bob->setRawSharingUserName(QStringLiteral("_bob'%"));
    ASSERT_TRUE(context->save());
    const auto& events = EventManagedObject::syncableClassInstance();

    // An empty list of users must purge nothing and leave the context without changes.
    events.purgeObjectsOfSharingUsers({}, *context);
    EXPECT_FALSE(context->hasChanges());
    // A listed user with no objects ("_nobody") is ignored without error.
    events.purgeObjectsOfSharingUsers({"_bob'%", "_nobody"}, *context);
    EXPECT_EQ(eventIdentifiers(*context), (QStringList{"ANN", "OWN", "OWN-NIL"}));
    // Purging obtained objects removes the remaining shared event ANN but keeps both own events.
    events.purgeObtainedObjects(*context);
    EXPECT_EQ(eventIdentifiers(*context), (QStringList{"OWN", "OWN-NIL"}));
}

TEST_F(CloudSyncableTest, ResettingOwnedSyncStateLeavesSharedObjectsAlone) {
    auto owned = insertEvent("E1");
    owned->setRawUploadNeed(QStringLiteral(""));
    owned->setRawChangeTag(QStringLiteral("t1"));
    auto created = insertEvent("E2");
    created->setRawUploadNeed(QStringLiteral("create"));
    auto spot = insertEvent("E3", "VIS");
    spot->setRawUploadNeed(QStringLiteral("update"));
    auto shared = insertEvent("E4", "PLA", QStringLiteral("sharedReadOnly"));
    shared->setRawUploadNeed(QStringLiteral(""));
    shared->setRawChangeTag(QStringLiteral("t4"));
    ASSERT_TRUE(context->save());

    // Expected effects: an uploaded owned object (empty need) gets "update" and loses its change
    // tag, while a pending "create" is kept. The VIS event's need is cleared, and the shared event
    // keeps its empty need and its tag.
    EventManagedObject::syncableClassInstance().resetOwnedObjectsSyncState(*context);
    EXPECT_EQ(owned->rawUploadNeed(), "update");
    EXPECT_EQ(owned->rawChangeTag(), std::nullopt);
    EXPECT_EQ(created->rawUploadNeed(), "create");
    EXPECT_EQ(spot->rawUploadNeed(), "");
    EXPECT_EQ(shared->rawUploadNeed(), "");
    EXPECT_EQ(shared->rawChangeTag(), "t4");
}

TEST_F(CloudSyncableTest, PurgeDeletesOnlyObjectsOfTheGivenContext) {
    auto event = insertEvent("E1");
    ASSERT_TRUE(context->save());
    // A second context over the same store, used to show that purge refuses an object from another
    // context.
    auto other = container->newBackgroundContext();
    const auto& events = EventManagedObject::syncableClassInstance();
    {
        LogCapture log;
        // Given a context the object does not belong to, purge logs an error and leaves the object
        // undeleted.
        events.purge(*event, *other);
        EXPECT_TRUE(log.contains("Error in CloudSyncableManagedObject.purge"));
        EXPECT_FALSE(event->isDeleted());
    }
    events.purge(*event, *context);
    EXPECT_TRUE(event->isDeleted());
    ASSERT_TRUE(context->save());
    // Once the deletion is saved the class no longer finds "E1".
    EXPECT_EQ(events.existingObject("E1", *context), nullptr);
}

TEST_F(CloudSyncableTest, LastModificationDateDefaultsToTheDistantPast) {
    auto person = insertPerson("P1");
    EXPECT_EQ(person->lastModificationDate(), foundation::Date::distantPast());
    // Both an unset date and an explicit nullopt read back as the distant past, never as an empty
    // optional.
    person->setRawLastModificationDate(std::nullopt);
    EXPECT_EQ(person->lastModificationDate(), foundation::Date::distantPast());
    person->setRawLastModificationDate(foundation::Date(5));
    EXPECT_EQ(person->lastModificationDate(), foundation::Date(5));
}
