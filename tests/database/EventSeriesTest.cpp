// Writing events with their recurring series, through the object operations
// and through the store's data-access methods.

#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "core/CustodyEvent.h"
#include "database/CloudKitStore.h"
#include "database/CustodyEventFromObject.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/PersonManagedObject.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/StoreCoordinator.h"

#include <QCoreApplication>

using foundation::Date;
using objectstore::Key;
using objectstore::Value;
using Outcome = EventManagedObject::WriteOutcome;

namespace {

// Durations are in seconds, the unit the date arithmetic below adds to a `Date`, so one day is
// 86400.
constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date monday(800000000.0 + 7 * hour);  // 2026-05-08 ... an arbitrary morning

// Builds a planned care event that lasts two hours from `start`, with its actual and planned times
// equal. The container is reset so the event carries no attachments unless a test sets them.
CustodyEvent makeEvent(const QString& identifier, Date start = monday) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
    event.status = CustodyEventStatus::planned;
    event.dateFrom = event.plannedDateFrom = start;
    event.dateTo = event.plannedDateTo = start + 2 * hour;
    event.blobContainer.reset();
    return event;
}

// A weekly series whose last repetition is `weeks` - 1 weeks after its start.
CustodyEvent makeWeeklySeries(const QString& identifier, int weeks) {
    // Weekly with step 1. With `weeks` 4 the end is `monday` plus 28 days, and the insert test
    // expects three generated occurrences, none on the start itself. `defaultNotes` is what
    // generated occurrences copy into their own notes.
    CustodyEvent series = makeEvent(identifier);
    series.title = "Weekend";
    series.defaultNotes = "Bring the bike";
    series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    series.recurrenceRule.step = 1;
    series.recurrenceRule.repeatUntilDate = monday + weeks * 7 * day;
    return series;
}

// One plain-text document item with the given contents. The attachment test shows the stored file
// is named after the event, whatever `owner` is passed here.
BlobContainer attachments(const QString& owner, const char* contents) {
    BlobItem item;
    item.identifier = "ITEM";
    item.data = contents;
    item.uniformTypeIdentifier = "public.plain-text";
    item.purpose = BlobItem::Purpose::document;
    return BlobContainer{owner, {item}};
}

// Reads the attachment file stored under `owner`. It gives an empty array when nothing loads, so
// an empty result means no file has been written yet.
QByteArray fileContents(const QString& owner) {
    const auto loaded = BlobContainer::initLoadingFile(owner, true);
    return loaded.items.empty() ? QByteArray() : loaded.items.front().data;
}

// Each test starts with an empty attachment folder, so files from an earlier test cannot satisfy
// `fileContents`.
class EventSeriesTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ApplicationFolders::removeFiles(CustomDirectory::blobContainers);
    }
    // Clears any failing write hook a test installed, so later saves are not refused.
    void TearDown() override { container->setWriteHook({}); }

    // Every object tied to the series by its recurrence identifier, whatever its status. That
    // takes in edited and removed occurrences, but the tests' counts show it never takes in the
    // series object itself.
    std::vector<std::shared_ptr<EventManagedObject>> occurrences(const QString& series) {
        return EventManagedObject::fetchObjects(Key("rawRecurrenceIdentifier") == Value(series),
                                                *context);
    }
    // Keeps only the occurrences with status "VIS". Editing an occurrence turns it into "PLA" and
    // deleting one turns it into "RES", so both drop out of this list.
    std::vector<std::shared_ptr<EventManagedObject>> generated(const QString& series) {
        auto all = occurrences(series);
        std::erase_if(all, [](const auto& object) { return object->rawStatus() != "VIS"; });
        return all;
    }
    std::shared_ptr<EventManagedObject> find(const QString& identifier) {
        return EventManagedObject::fetchObjectWithIdentifier(identifier, *context);
    }
    CustodyEvent stored(const QString& identifier) {
        return custodyEventFromManagedObject(*find(identifier), false);
    }
};

}  // namespace

// Inserting writes the series and expands its rule in the same call, before any save.
TEST_F(EventSeriesTest, InsertingASeriesGeneratesOneOccurrencePerRepetitionDate) {
    const CustodyEvent series = makeWeeklySeries("S", 4);
    ASSERT_EQ(EventManagedObject::insertEvent(series, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));

    // Only the series is queued for upload; its generated occurrences have an empty upload need.
    EXPECT_EQ(find("S")->rawUploadNeed(), "create");
    EXPECT_EQ(find("S")->rawRecurrenceRule(), series.recurrenceRule.rawValue());
    const auto dates = series.recurrenceRule.repetitionDates(series.plannedDateFrom);
    // The generated count below must equal this count of repetition dates, three for a four-week
    // series.
    ASSERT_EQ(dates.size(), 3);
    const auto made = generated("S");
    ASSERT_EQ(made.size(), 3u);
    for (const auto& object : made) {
        const CustodyEvent occurrence = custodyEventFromManagedObject(*object, false);
        EXPECT_EQ(object->rawUploadNeed(), "");
        // An occurrence's identifier is the series identifier followed by its spot, which makes
        // the identifier predictable from the rule.
        EXPECT_EQ(occurrence.identifier, "S" + occurrence.recurrenceSpot);
        EXPECT_EQ(occurrence.notes, "Bring the bike");
        EXPECT_NE(occurrence.plannedDateFrom, series.plannedDateFrom);  // not on the start
        EXPECT_TRUE(dates.contains(occurrence.plannedDateFrom));
        // Occurrences do not store the rule, so they cannot expand further themselves.
        EXPECT_EQ(object->rawRecurrenceRule(), "");
    }
    // Events that do not repeat store the empty rule and generate nothing.
    ASSERT_EQ(EventManagedObject::insertEvent(makeEvent("single"), *context), Outcome::written);
    EXPECT_EQ(find("single")->rawRecurrenceRule(), "");
    EXPECT_TRUE(occurrences("single").empty());
}

// With five weeks there are four repetition dates, hence four generated occurrences.
TEST_F(EventSeriesTest, UpdatingASeriesKeepsEditedAndRemovedOccurrences) {
    CustodyEvent series = makeWeeklySeries("S", 5);
    ASSERT_EQ(EventManagedObject::insertEvent(series, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    auto made = generated("S");
    ASSERT_EQ(made.size(), 4u);

    // Edit one generated occurrence: it is stored as planned and uploaded as an update.
    CustodyEvent edited = custodyEventFromManagedObject(*made[0], false);
    edited.notes = "Bike is broken";
    // Writing an occurrence through `updateEvent` turns it from generated into planned, so later
    // regeneration leaves it alone.
    ASSERT_EQ(EventManagedObject::updateEvent(edited, *context), Outcome::written);
    EXPECT_EQ(find(edited.identifier)->rawStatus(), "PLA");
    EXPECT_EQ(find(edited.identifier)->rawUploadNeed(), "update");
    // Delete another: it stays as a removed marker.
    const CustodyEvent removed = custodyEventFromManagedObject(*made[1], false);
    // Deleting an occurrence keeps the object with status "RES". That marker holds the spot, so
    // regeneration does not bring the occurrence back.
    ASSERT_EQ(EventManagedObject::deleteEvent(removed, *context), Outcome::written);
    EXPECT_EQ(find(removed.identifier)->rawStatus(), "RES");
    ASSERT_TRUE(saveHandlingError(*context));

    series.title = "Long weekend";
    // Updating the series removes its generated occurrences and expands the rule again over the
    // spots still free. Four spots minus the edited one and the removed one leave two.
    ASSERT_EQ(EventManagedObject::updateEvent(series, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(stored(edited.identifier).notes, "Bike is broken");
    EXPECT_EQ(find(removed.identifier)->rawStatus(), "RES");
    const auto remade = generated("S");
    ASSERT_EQ(remade.size(), 2u);
    for (const auto& object : remade) {
        EXPECT_EQ(object->rawTitle(), "Long weekend");
        EXPECT_NE(object->rawEventIdentifier(), edited.identifier);
        EXPECT_NE(object->rawEventIdentifier(), removed.identifier);
    }
    // The two regenerated occurrences plus the edited and removed ones give four.
    EXPECT_EQ(occurrences("S").size(), 4u);

    // Deleting the series takes its generated occurrences only.
    ASSERT_EQ(EventManagedObject::deleteEvent(series, *context), Outcome::written);
    // The edited and removed occurrences survive deleting the series; only the "VIS" ones go.
    EXPECT_TRUE(generated("S").empty());
    EXPECT_EQ(occurrences("S").size(), 2u);
}

TEST_F(EventSeriesTest, ASeriesThatStopsRepeatingLosesItsGeneratedOccurrencesOnly) {
    CustodyEvent series = makeWeeklySeries("S", 5);
    ASSERT_EQ(EventManagedObject::insertEvent(series, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    const auto made = generated("S");
    ASSERT_EQ(made.size(), 4u);
    CustodyEvent edited = custodyEventFromManagedObject(*made[0], false);
    edited.notes = "Bike is broken";
    ASSERT_EQ(EventManagedObject::updateEvent(edited, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));

    // Without a rule nothing is generated, but the generated occurrences of
    // the old rule still go and the edited one stays.
    const CustodyRecurrenceRule weekly = series.recurrenceRule;
    // A default rule is one that does not repeat, and it is stored as the empty string.
    series.recurrenceRule = CustodyRecurrenceRule();
    ASSERT_EQ(EventManagedObject::updateEvent(series, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(find("S")->rawRecurrenceRule(), "");
    EXPECT_TRUE(generated("S").empty());
    // Only the edited occurrence is left under the series.
    ASSERT_EQ(occurrences("S").size(), 1u);
    EXPECT_EQ(stored(edited.identifier).notes, "Bike is broken");

    // Repeating again generates the free spots once more.
    series.recurrenceRule = weekly;
    ASSERT_EQ(EventManagedObject::updateEvent(series, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    // Four spots minus the one held by the edited occurrence give three generated. With the edited
    // one that makes four occurrences.
    EXPECT_EQ(generated("S").size(), 3u);
    EXPECT_EQ(occurrences("S").size(), 4u);
}

TEST_F(EventSeriesTest, AnEventThatIsNotOwnedIsNeverWritten) {
    CustodyEvent shared = makeWeeklySeries("SH", 3);
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    // Inserting is not refused for a shared read-only event, which is how the test sets up a
    // record it does not own.
    ASSERT_EQ(EventManagedObject::insertEvent(shared, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    const auto generatedBefore = generated("SH").size();

    shared.title = "Changed";
    LogCapture log;
    // Updating is refused before anything is touched. The call logs the access-level error and
    // returns `notOwned` instead of `written`.
    EXPECT_EQ(EventManagedObject::updateEvent(shared, *context), Outcome::notOwned);
    EXPECT_TRUE(log.contains("Error in EventManagedObject.updateEvent: wrong access level"));
    EXPECT_EQ(EventManagedObject::deleteEvent(shared, *context), Outcome::notOwned);
    // No pending changes after both refused calls shows nothing was staged, not even occurrence
    // regeneration.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(generated("SH").size(), generatedBefore);

    log.clear();
    // An identifier with no stored object gives `noObject` and a log line, not an insert.
    EXPECT_EQ(EventManagedObject::updateEvent(makeEvent("missing"), *context), Outcome::noObject);
    EXPECT_TRUE(log.contains("No event managedObject"));
}

TEST_F(EventSeriesTest, AttachmentsReachTheirFileOnlyWithASuccessfulSave) {
    CustodyEvent event = makeEvent("A");
    event.blobContainer = attachments("ignored-owner", "first");
    ASSERT_EQ(EventManagedObject::insertEvent(event, *context), Outcome::written);
    // Attachments are held back until the context saves, so the file is still empty here.
    EXPECT_EQ(fileContents("A"), "");  // nothing stored yet
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(fileContents("A"), "first");  // named by the event, not the container

    // A failed save keeps the stored attachments; the retry writes them.
    event.blobContainer = attachments("A", "second");
    ASSERT_EQ(EventManagedObject::updateEvent(event, *context), Outcome::written);
    // The hook returns an error text for every write, which makes the next save fail.
    container->setWriteHook([](const objectstore::ManagedObject&, objectstore::WriteOperation) {
        return std::optional<QString>(QStringLiteral("disk full"));
    });
    EXPECT_FALSE(saveHandlingError(*context));
    // The failed save leaves the earlier file contents in place.
    EXPECT_EQ(fileContents("A"), "first");
    container->setWriteHook({});
    // The pending attachments survived the failed save, so this retry writes "second".
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(fileContents("A"), "second");

    // A rolled-back edit never reaches the file, not even with a later save.
    event.blobContainer = attachments("A", "third");
    ASSERT_EQ(EventManagedObject::updateEvent(event, *context), Outcome::written);
    // Rolling back drops the pending "third" attachments along with the object changes.
    context->rollback();
    EXPECT_EQ(fileContents("A"), "second");
    // The event read back from the store is used to edit only the notes, so this save must not
    // revive the rolled-back attachments.
    CustodyEvent withoutAttachments = stored("A");
    withoutAttachments.notes = "later";
    ASSERT_EQ(EventManagedObject::updateEvent(withoutAttachments, *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(fileContents("A"), "second");
}

// --- Through the store

namespace {

// These tests go through the shared `CloudKitStore`, rebuilt over a temporary folder for each
// test.
class StoreEventWritingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        // The observer counts a pass each time a change notification arrives while the store
        // reports itself busy. The refused-write test uses this count to show no sync work began.
        foundation::NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(), [this](const foundation::Notification&) {
                if (store().storeStatus() == CloudKitStore::StoreStatus::busy) {
                    ++passes;
                }
            });
        // Processing events lets the store finish starting up, so the container exists before the
        // checks. `passes` is then zeroed so startup notifications do not count.
        store().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(store().persistentContainer(), nullptr);
        passes = 0;
    }
    void TearDown() override {
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    CloudKitStore& store() { return CloudKitStore::shared(); }
    objectstore::ManagedObjectContext& context() {
        return *store().persistentContainer()->viewContext();
    }
    // Inserts into the view context without saving. A person not owned gets a sharing user name,
    // which marks it as belonging to someone else.
    CustodyPerson addPerson(const QString& nick, CustodyPersonType type, RecordAccessLevel level) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.nick = nick;
        person.accessLevel = level;
        if (level != RecordAccessLevel::owned) {
            person.sharingUserName = "other";
        }
        PersonManagedObject::insertPerson(person, context());
        return person;
    }

    QTemporaryDir folder;
    int passes = 0;
};

}  // namespace

TEST_F(StoreEventWritingTest, AnOccurrenceMadeElsewhereUpdatesItsStoredObject) {
    const CustodyEvent series = makeWeeklySeries("S", 3);
    // The series is written through the store, which also saves it.
    ASSERT_TRUE(store().updateOrInsertEvent(series, true, 0));
    // The calendar builds the occurrence itself, without a store identity.
    const Date date = series.recurrenceRule.repetitionDates(series.plannedDateFrom).front();
    const QString spot = *series.recurrenceRule.spot(date);
    auto occurrence = *CustodyEvent::initWithRecurringEvent(series, date, spot);
    // An occurrence built by the calendar has no object ID, so the store must find the generated
    // object by identifier.
    ASSERT_FALSE(occurrence.managedObjectID.has_value());
    occurrence.notes = "Moved";
    // The test expects the write to update the one generated object in place rather than insert a
    // second one, and to leave a delayed sync work item pending.
    ASSERT_TRUE(store().updateOrInsertEvent(occurrence, true, 5));

    const auto objects = EventManagedObject::fetchObjects(
        Key("rawEventIdentifier") == Value(occurrence.identifier), context());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->rawNotes(), "Moved");
    // The update turned the generated occurrence into a planned one, so `editedOccurrences` now
    // lists it.
    EXPECT_EQ(objects[0]->rawStatus(), "PLA");
    ASSERT_EQ(store().editedOccurrences(series).size(), 1u);
    EXPECT_EQ(store().editedOccurrences(series)[0].identifier, occurrence.identifier);
    EXPECT_NE(store().delayedSyncWorkItem(), nullptr);

    // A record whose object has gone is not brought back.
    CustodyEvent gone = makeEvent("gone");
    // An object ID that points at no stored object makes the write fail. The event is then not
    // inserted under its identifier either.
    gone.managedObjectID = objectstore::ManagedObjectID("Event", 999, false);
    LogCapture log;
    EXPECT_FALSE(store().updateOrInsertEvent(gone, true, 0));
    EXPECT_TRUE(log.contains("No event managedObject"));
    EXPECT_FALSE(store().event("gone", false).has_value());
}

TEST_F(StoreEventWritingTest, GeneratedOccurrencesAreNotEditedOccurrences) {
    const CustodyEvent series = makeWeeklySeries("S", 3);
    ASSERT_TRUE(store().updateOrInsertEvent(series, false, 0));
    // Occurrences made only by expanding the rule are not counted as edited.
    EXPECT_TRUE(store().editedOccurrences(series).empty());
    EXPECT_EQ(
        store()
            .events(EventScope::planned, std::nullopt, std::nullopt, std::nullopt, std::nullopt)
            .size(),
        3u);
}

TEST_F(StoreEventWritingTest, RefusedWritesAndFailedSavesAreAnswered) {
    CustodyEvent shared = makeEvent("SH");
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    ASSERT_EQ(EventManagedObject::insertEvent(shared, context()), Outcome::written);
    // The shared event is saved first and `passes` is zeroed after the notifications are
    // processed. Only the refused writes below can then raise the count.
    ASSERT_TRUE(store().saveAndScheduleSync(0));
    QCoreApplication::processEvents();
    passes = 0;
    const QString token = store().persistentContentChangeToken();

    // Both store calls answer false for a record not owned. The unchanged token and the zero pass
    // count show that nothing was saved and no sync began.
    EXPECT_FALSE(store().deleteEvent(shared, true));
    EXPECT_FALSE(store().updateOrInsertEvent(shared, true, 0));
    EXPECT_EQ(store().persistentContentChangeToken(), token);
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 0);
    EXPECT_TRUE(store().event("SH", false).has_value());

    store().persistentContainer()->setWriteHook(
        [](const objectstore::ManagedObject&, objectstore::WriteOperation) {
            return std::optional<QString>(QStringLiteral("disk full"));
        });
    // With every write failing, the store reports the failed save as false instead of leaving the
    // insert pending.
    EXPECT_FALSE(store().updateOrInsertEvent(makeEvent("new"), true, 0));
    store().persistentContainer()->setWriteHook({});
}

TEST_F(StoreEventWritingTest, SharedReadOnlyPersonsAreClonedBeforeTheEventNamesThem) {
    const CustodyPerson owned =
        addPerson("Mum", CustodyPersonType::caregiver, RecordAccessLevel::owned);
    const CustodyPerson dad =
        addPerson("Dad", CustodyPersonType::caregiver, RecordAccessLevel::sharedReadOnly);
    const CustodyPerson anna =
        addPerson("Anna", CustodyPersonType::child, RecordAccessLevel::sharedReadOnly);
    const CustodyPerson ben =
        addPerson("Ben", CustodyPersonType::child, RecordAccessLevel::sharedReadOnly);
    ASSERT_TRUE(store().saveAndScheduleSync(0));

    CustodyEvent ownEvent = makeEvent("own");
    ownEvent.caregiver = owned.identifier;
    // An event naming only an owned person adds no person.
    ASSERT_TRUE(store().updateOrInsertEvent(ownEvent, true, 0));
    EXPECT_EQ(PersonManagedObject::fetchAllObjects(context()).size(), 4u);
    EXPECT_EQ(store().event("own", false)->caregiver, owned.identifier);

    CustodyEvent event = makeEvent("E");
    event.caregiver = dad.identifier;
    event.beneficiaries = {anna.identifier, ben.identifier};
    // Naming three shared read-only persons clones each as an owned person, giving seven in all,
    // and the event is stored with the clones' identifiers.
    ASSERT_TRUE(store().updateOrInsertEvent(event, true, 0));
    const auto objects = PersonManagedObject::fetchAllObjects(context());
    ASSERT_EQ(objects.size(), 7u);
    QStringList clones;
    for (const auto& object : objects) {
        // Clones are the owned persons other than the one added as owned.
        if (object->accessLevel() == RecordAccessLevel::owned &&
            object->rawPersonIdentifier() != owned.identifier) {
            clones << object->rawPersonIdentifier().value_or("");
        }
    }
    ASSERT_EQ(clones.size(), 3);
    const CustodyEvent written = *store().event("E", false);
    EXPECT_TRUE(clones.contains(written.caregiver));
    EXPECT_NE(written.caregiver, dad.identifier);
    ASSERT_EQ(written.beneficiaries.size(), 2);
    EXPECT_TRUE(clones.contains(written.beneficiaries[0]));
    EXPECT_TRUE(clones.contains(written.beneficiaries[1]));
    // The beneficiaries are stored in ascending order of identifier.
    EXPECT_LT(written.beneficiaries[0], written.beneficiaries[1]);
}

// The window is measured from the start of the key date's day: 28 days back and 21 days on, with
// both ends included.
TEST_F(StoreEventWritingTest, ExpiringSeriesEndWithinFourWeeksBeforeAndThreeAfter) {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const Date keyDate = monday + 5 * hour;
    const Date start = *calendar.startOfDay(keyDate);
    const Date lower = *calendar.dateByAdding(foundation::CalendarComponent::day, -28, start);
    const Date upper = *calendar.dateByAdding(foundation::CalendarComponent::day, 21, start);
    struct Case {
        const char* identifier;
        Date end;
        bool expiring;
    };
    // Each end either lies on a bound or one second outside it. A series ending exactly at `lower`
    // counts, while one ending a second earlier does not.
    const Case cases[] = {
        {"atLower", lower, true},
        {"beforeLower", lower - 1, false},
        {"atUpper", upper, true},
        {"afterUpper", upper + 1, false},
    };
    for (const Case& row : cases) {
        CustodyEvent series = makeWeeklySeries(row.identifier, 1);
        // Only the end date matters here, so it replaces the end that `makeWeeklySeries` set.
        series.recurrenceRule.repeatUntilDate = row.end;
        ASSERT_TRUE(store().updateOrInsertEvent(series, false, 0));
    }
    // An event that does not repeat is never reported, even though its dates lie inside the
    // window.
    ASSERT_TRUE(store().updateOrInsertEvent(makeEvent("single"), false, 0));
    QStringList expiring;
    for (const CustodyEvent& event : store().expiringRecurringEvents(keyDate)) {
        expiring << event.identifier;
    }
    expiring.sort();
    EXPECT_EQ(expiring, QStringList({"atLower", "atUpper"}));
}

TEST_F(EventSeriesTest, AnOccurrenceWithADamagedStatusIsKeptAndPrintedForEachReading) {
    ASSERT_EQ(EventManagedObject::insertEvent(makeWeeklySeries("S", 4), *context),
              Outcome::written);
    auto made = generated("S");
    ASSERT_EQ(made.size(), 3u);
    // A status text that does not parse is saved as it is. Reading it logs the line below and
    // treats it as permanently deleted.
    made[0]->setRawStatus(QStringLiteral("XYZ"));
    ASSERT_TRUE(saveHandlingError(*context));
    const std::string line =
        "Wrong rawValue for CustodyEventStatus, defaulting to .permanentlyDeleted\n";

    // Read once to remove generated occurrences and once to collect taken spots.
    LogCapture log;
    find("S")->propagateChange(ContentChangeKind::updated);
    // Each of the two readings logs the damaged status once.
    EXPECT_EQ(log.text(), line + line);
    // The damaged occurrence no longer counts as generated, so it is not removed. The two
    // regenerated occurrences and it make three.
    EXPECT_EQ(generated("S").size(), 2u);
    EXPECT_EQ(occurrences("S").size(), 3u);

    log.clear();
    find("S")->propagateChange(ContentChangeKind::deleted);
    // Deleting reads the statuses only once, and only the damaged occurrence remains afterwards.
    EXPECT_EQ(log.text(), line);
    EXPECT_EQ(occurrences("S").size(), 1u);
}
