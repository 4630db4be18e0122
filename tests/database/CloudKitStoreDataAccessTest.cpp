#include "support/LogCapture.h"

#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreCoordinator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using foundation::NotificationCenter;

namespace {

class CloudKitStoreDataAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        // A pass announces itself by setting the store busy; count the passes
        // through the notifications posted while the store is busy.
        NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(), [this](const foundation::Notification&) {
                if (store().storeStatus() == CloudKitStore::StoreStatus::busy) {
                    ++passes;
                }
            });
    }
    void TearDown() override {
        CloudKitStore::resetSharedForTesting();
        NotificationCenter::resetDefaultForTesting();
    }

    CloudKitStore& store() { return CloudKitStore::shared(); }
    objectstore::ManagedObjectContext& context() {
        return *store().persistentContainer()->viewContext();
    }

    void loadStore() {
        store().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(store().persistentContainer(), nullptr);
        passes = 0;
    }

    void addEvent(const QString& identifier, const QString& status) {
        auto event =
            std::dynamic_pointer_cast<EventManagedObject>(context().insertNewObject("Event"));
        event->setRawEventIdentifier(identifier);
        event->setRawStatus(status);
        event->setRawAccessLevel(QStringLiteral("owned"));
    }

    // Runs what the main queue holds now (not the timers still waiting).
    static void runQueuedWork() { QCoreApplication::processEvents(); }

    QTemporaryDir folder;
    int passes = 0;
};

}  // namespace

TEST_F(CloudKitStoreDataAccessTest, BeforeTheStoreHasLoadedNothingIsReadOrWritten) {
    const CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, "E");
    const CustodyPerson person = CustodyPerson::initNew(CustodyPersonType::child);
    struct Case {
        const char* function;
        std::function<bool()> answersNothing;
    };
    const Case cases[] = {
        {"event(withIdentifier:shouldLoadBlobContainer:)",
         [&] { return !store().event("E", true); }},
        {"events(withScope:interval:caregiver:beneficiary:eventType:)",
         [&] { return store().events(EventScope::all, {}, {}, {}, {}).empty(); }},
        {"custodyEventCount(withScope:interval:)",
         [&] { return store().custodyEventCount(EventScope::all, std::nullopt) == 0; }},
        {"custodyEventCount(for:matchingSharingUserName:)",
         [&] { return store().custodyEventCount(person, true) == 0; }},
        {"expiringRecurringEvents(keyDate:)",
         [&] { return store().expiringRecurringEvents(foundation::Date()).empty(); }},
        {"editedOccurrences(of:)", [&] { return store().editedOccurrences(event).empty(); }},
        {"persons(withScope:)", [&] { return store().persons(PersonScope::primary).empty(); }},
        {"persons(withScope:)", [&] { return store().primaryPersonsWithoutAttachments().empty(); }},
        {"primaryPersonsBySharingUserName()",
         [&] { return store().primaryPersonsBySharingUserName().empty(); }},
        {"updateOrInsertEvent(_:saveAndSync:syncDelay:)",
         [&] { return !store().updateOrInsertEvent(event, true, 0); }},
        {"deleteEvent(_:saveAndSync:)", [&] { return !store().deleteEvent(event, true); }},
        {"updateOrInsertPerson(_:unmodifiedCustodyPerson:saveAndSync:)",
         [&] { return !store().updateOrInsertPerson(person, std::nullopt, true); }},
        {"deletePerson(_:saveAndSync:)", [&] { return !store().deletePerson(person, true); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.function);
        LogCapture log;
        EXPECT_TRUE(row.answersNothing());
        EXPECT_EQ(log.entries(), std::string("Error in <CloudKitStore+CoreData> ") + row.function +
                                     " [#] Unable to get persistent context\n\n");
    }
    EXPECT_FALSE(store().saveAndScheduleSync(0));
    EXPECT_EQ(store().delayedSyncWorkItem(), nullptr);
    EXPECT_EQ(store().persistentContentChangeToken(), "");
}

TEST_F(CloudKitStoreDataAccessTest, CountsFollowTheScope) {
    loadStore();
    addEvent("a", "PLA");
    addEvent("b", "VIS");
    addEvent("c", "ACT");
    addEvent("d", "RES");
    EXPECT_EQ(store().custodyEventCount(EventScope::all, std::nullopt), 3);
    EXPECT_EQ(store().custodyEventCount(EventScope::planned, std::nullopt), 2);
    EXPECT_EQ(store().custodyEventCount(EventScope::actual, std::nullopt), 1);
}

TEST_F(CloudKitStoreDataAccessTest, DelayedSavesEndInOnePassAfterTheLastOfThem) {
    loadStore();
    addEvent("a", "PLA");
    const QString tokenBefore = store().persistentContentChangeToken();
    ASSERT_TRUE(store().saveAndScheduleSync(5));
    EXPECT_NE(store().persistentContentChangeToken(), tokenBefore);
    const auto first = store().delayedSyncWorkItem();
    ASSERT_NE(first, nullptr);

    addEvent("b", "PLA");
    ASSERT_TRUE(store().saveAndScheduleSync(5));
    const auto second = store().delayedSyncWorkItem();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isCancelled());
    runQueuedWork();
    EXPECT_EQ(passes, 0);

    // The timer's moment: the pending item runs, clears itself and starts a pass.
    first->perform();  // cancelled: nothing
    runQueuedWork();
    EXPECT_EQ(passes, 0);
    second->perform();
    EXPECT_EQ(store().delayedSyncWorkItem(), nullptr);
    runQueuedWork();
    EXPECT_EQ(passes, 1);
}

TEST_F(CloudKitStoreDataAccessTest, TheDelayedPassComesTheDelayAfterTheLastSave) {
    foundation::ManualDelayClock clock;
    foundation::DelayClock::setCurrent(&clock);
    loadStore();
    addEvent("a", "PLA");
    ASSERT_TRUE(store().saveAndScheduleSync(5));
    runQueuedWork();
    clock.advance(4);
    addEvent("b", "PLA");
    ASSERT_TRUE(store().saveAndScheduleSync(5));
    runQueuedWork();
    clock.advance(4.9);
    runQueuedWork();
    EXPECT_EQ(passes, 0);
    EXPECT_NE(store().delayedSyncWorkItem(), nullptr);
    clock.advance(0.1);
    runQueuedWork();
    runQueuedWork();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(store().delayedSyncWorkItem(), nullptr);
    foundation::DelayClock::setCurrent(nullptr);
}

TEST_F(CloudKitStoreDataAccessTest, ASaveWithoutDelayCancelsThePendingPassAndStartsOne) {
    loadStore();
    addEvent("a", "PLA");
    ASSERT_TRUE(store().saveAndScheduleSync(5));
    const auto pending = store().delayedSyncWorkItem();
    for (int delay : {0, -3}) {
        SCOPED_TRACE(delay);
        passes = 0;
        addEvent(QString::number(delay), "PLA");
        ASSERT_TRUE(store().saveAndScheduleSync(delay));
        EXPECT_TRUE(pending->isCancelled());
        EXPECT_EQ(store().delayedSyncWorkItem(), nullptr);
        runQueuedWork();
        EXPECT_EQ(passes, 1);
    }
}

TEST_F(CloudKitStoreDataAccessTest, AFailedSaveIsAnsweredAndAsksForNoPass) {
    loadStore();
    addEvent("a", "PLA");
    ASSERT_TRUE(store().saveAndScheduleSync(5));
    const auto pending = store().delayedSyncWorkItem();

    store().persistentContainer()->setWriteHook(
        [](const objectstore::ManagedObject&, objectstore::WriteOperation) {
            return std::optional<QString>(QStringLiteral("disk full"));
        });
    addEvent("b", "PLA");
    LogCapture log;
    EXPECT_FALSE(store().saveAndScheduleSync(0));
    runQueuedWork();
    EXPECT_EQ(passes, 0);
    // The earlier pass still comes; the failed changes wait in the context.
    EXPECT_EQ(store().delayedSyncWorkItem(), pending);
    EXPECT_FALSE(pending->isCancelled());
    EXPECT_TRUE(context().hasChanges());
    store().persistentContainer()->setWriteHook({});
}

TEST_F(CloudKitStoreDataAccessTest, PersonsAreWrittenThroughTheStoreAndRefusalsAreNotSaved) {
    loadStore();
    CustodyPerson anna = CustodyPerson::initNew(CustodyPersonType::child);
    anna.nick = "Anna";
    ASSERT_TRUE(store().updateOrInsertPerson(anna, std::nullopt, true));
    EXPECT_FALSE(context().hasChanges());
    runQueuedWork();
    EXPECT_EQ(passes, 1);

    auto listed = store().persons(PersonScope::primary);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].nick, "Anna");
    EXPECT_EQ(store().primaryPersonsBySharingUserName().count(""), 1u);

    // An edit needs the unmodified copy.
    CustodyPerson edited = listed[0];
    edited.nick = "Anne";
    const QString token = store().persistentContentChangeToken();
    LogCapture log;
    EXPECT_FALSE(store().updateOrInsertPerson(edited, std::nullopt, true));
    EXPECT_EQ(log.entries(),
              "Error in <CloudKitStore+CoreData> "
              "updateOrInsertPerson(_:unmodifiedCustodyPerson:saveAndSync:) [#] "
              "Invalid agruments\n\n");
    ASSERT_TRUE(store().updateOrInsertPerson(edited, listed[0], true));
    EXPECT_EQ(store().persons(PersonScope::primary)[0].nick, "Anne");

    // A person the store does not hold is refused: no save, no pass.
    runQueuedWork();
    passes = 0;
    const QString savedToken = store().persistentContentChangeToken();
    EXPECT_NE(savedToken, token);
    EXPECT_FALSE(store().deletePerson(CustodyPerson::initNew(CustodyPersonType::child), true));
    EXPECT_EQ(store().persistentContentChangeToken(), savedToken);
    runQueuedWork();
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(store().custodyEventCount(listed[0], false), 0);
}

TEST_F(CloudKitStoreDataAccessTest,
       ThePersonsWithoutAttachmentsAreThePrimaryPersonsWithEmptyFiles) {
    foundation::ScopedEnvironment environment;
    loadStore();
    for (const auto& [nick, type] :
         {std::pair{"Bea", CustodyPersonType::child}, std::pair{"Anna", CustodyPersonType::child},
          std::pair{"Carl", CustodyPersonType::caregiver}}) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.nick = nick;
        person.colorEncoded.index = 4;
        ASSERT_TRUE(store().updateOrInsertPerson(person, std::nullopt, false));
    }
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    std::vector<CustodyPerson> full = store().persons(PersonScope::primary);
    ASSERT_EQ(full.size(), 3u);
    const BlobContainer stored{
        full[1].identifier,
        {BlobItem{"I1", "bytes", "public.data", BlobItem::Purpose::document, "t"}}};
    ASSERT_TRUE(stored.saveAsFile());
    full = store().persons(PersonScope::primary);
    ASSERT_EQ(full[1].blobContainer, stored);

    const std::vector<CustodyPerson> light = store().primaryPersonsWithoutAttachments();
    ASSERT_EQ(light.size(), full.size());
    for (size_t index = 0; index < full.size(); ++index) {
        SCOPED_TRACE(full[index].nick.toStdString());
        EXPECT_EQ(light[index].blobContainer, (BlobContainer{full[index].identifier, {}}));
        CustodyPerson expected = full[index];
        expected.blobContainer = light[index].blobContainer;
        EXPECT_EQ(light[index], expected);
    }
    BlobContainer::removeFile(full[1].identifier);
}

// A save that changed only events names them to a reader that last saw the
// token before it, so that the reader reads only those again; after any
// other change, or asked with an older token, the store names nothing and
// readers read everything again.
TEST_F(CloudKitStoreDataAccessTest, ASaveOfEventsOnlyNamesThemToReadersOfTheTokenBefore) {
    loadStore();
    addEvent("A", "PLA");
    addEvent("B", "PLA");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    const QString firstToken = store().persistentContentChangeToken();
    const auto event = [this](const QString& identifier) {
        return EventManagedObject::fetchObjectWithIdentifier(identifier, context());
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::optional<QStringList> named;
        bool forced = false;
    };
    const Case cases[] = {
        {"an event edited", [&] { event("A")->setRawTitle(QStringLiteral("Edited")); }, {{"A"}}},
        {"one inserted, one deleted",
         [&] {
             addEvent("C", "PLA");
             context().deleteObject(event("B"));
         },
         {{"B", "C"}}},
        {"an identifier changed",
         [&] { event("A")->setRawEventIdentifier(QStringLiteral("A2")); },
         {{"A", "A2"}}},
        {"a person added",
         [&] {
             std::dynamic_pointer_cast<PersonManagedObject>(context().insertNewObject("Person"))
                 ->setRawPersonIdentifier(QStringLiteral("P"));
         },
         std::nullopt},
        {"another context wrote since the last save",
         [&] {
             auto other = store().persistentContainer()->newBackgroundContext();
             other->performAndWait([&other] {
                 EventManagedObject::fetchObjectWithIdentifier(QStringLiteral("C"), *other)
                     ->setRawTitle(QStringLiteral("Elsewhere"));
                 ASSERT_TRUE(other->save());
             });
             event("A2")->setRawTitle(QStringLiteral("Again"));
         },
         std::nullopt},
        {"the edit after it", [&] { event("A2")->setRawTitle(QStringLiteral("More")); }, {{"A2"}}},
        {"a forced token change", [] {}, std::nullopt, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString before = store().persistentContentChangeToken();
        test.change();
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(test.forced));
        std::optional<QStringList> named = store().eventIdentifiersChangedSince(before);
        if (named) {
            named->sort();
        }
        EXPECT_EQ(named, test.named);
    }
    EXPECT_EQ(store().eventIdentifiersChangedSince(firstToken), std::nullopt);
}

// The calendar's read of a period, month after month (later, earlier, a
// jump), lists what the full query lists in the same order, also after a
// moved event (unsaved, then saved), a save from another context and a
// write by another connection to the file.
TEST_F(CloudKitStoreDataAccessTest, TheCalendarsPeriodsListWhatTheFullQueryLists) {
    loadStore();
    const foundation::Date base(800'000'000.0);
    const double day = 86400.0;
    const auto add = [&](objectstore::ManagedObjectContext& into, const QString& identifier,
                         double fromDay, double toDay) {
        auto event = std::dynamic_pointer_cast<EventManagedObject>(into.insertNewObject("Event"));
        event->setRawEventIdentifier(identifier);
        event->setRawStatus(QStringLiteral("ACT"));
        event->setRawAccessLevel(QStringLiteral("owned"));
        event->setRawDateFrom(base + fromDay * day);
        event->setRawDateTo(base + toDay * day);
        event->setRawPlannedDateFrom(base + fromDay * day);
        event->setRawPlannedDateTo(base + toDay * day);
    };
    for (int index = 0; index < 240; ++index) {
        add(context(), QStringLiteral("day %1").arg(index), index * 0.75, index * 0.75 + 0.1);
    }
    add(context(), QStringLiteral("from long before"), -400, 50);
    add(context(), QStringLiteral("across everything"), -400, 400);
    ASSERT_TRUE(context().save());

    const auto period = [&](double fromDay) {
        return foundation::DateInterval(base + fromDay * day, base + (fromDay + 42) * day);
    };
    const auto check = [&](double fromDay, const char* when) {
        const auto describe = [](const std::vector<CustodyEvent>& events) {
            QStringList lines;
            for (const CustodyEvent& event : events) {
                lines << event.identifier + QLatin1Char(' ') +
                             QString::number(event.dateFrom.timeIntervalSinceReferenceDate()) +
                             QLatin1Char(' ') +
                             QString::number(event.dateTo.timeIntervalSinceReferenceDate());
            }
            return lines;
        };
        const QStringList kept = describe(store().calendarEvents(period(fromDay)));
        const QStringList full = describe(store().events(EventScope::all, period(fromDay),
                                                         std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(kept, full) << when << ", from day " << fromDay;
        EXPECT_FALSE(full.isEmpty()) << when;
    };
    for (const double fromDay : {0.0, 28.0, 63.0, 91.0, 63.0, 35.0, 0.0, 150.0, 120.0}) {
        check(fromDay, "stepping");
    }

    // Each change below comes after a read the next one could take events
    // from: a stale answer would miss or misdate the changed event.
    const auto move = [&](const QString& identifier, double fromDay, double toDay) {
        auto event = EventManagedObject::fetchObjectWithIdentifier(identifier, context());
        ASSERT_NE(event, nullptr);
        event->setRawDateFrom(base + fromDay * day);
        event->setRawDateTo(base + toDay * day);
    };
    check(150.0, "before a move");
    move(QStringLiteral("day 200"), -300, 150.1);
    ASSERT_TRUE(context().save());
    check(122.0, "moved and saved");
    move(QStringLiteral("day 190"), 10, 400);
    check(150.0, "moved, unsaved");
    check(178.0, "moved, unsaved");
    ASSERT_TRUE(context().save());
    check(150.0, "moved and saved");

    check(66.0, "before a save of another context");
    auto background = store().persistentContainer()->newBackgroundContext();
    background->performAndWait([&] {
        add(*background, QStringLiteral("from another context"), -900, 130);
        ASSERT_TRUE(background->save());
    });
    check(94.0, "after a save of another context");

    check(66.0, "before a write of another connection");
    auto other =
        objectstore::SqliteDatabase::open(store().persistentContainer()->storePath(), false, 1000);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.value()
                    ->execute(QStringLiteral("UPDATE \"Event\" SET \"rawDateTo\" = %1 WHERE "
                                             "\"rawEventIdentifier\" = 'day 10'")
                                  .arg(base.timeIntervalSinceReferenceDate() + 100 * day, 0, 'f'))
                    .ok());
    check(94.0, "after a write of another connection");
}

namespace {

// The editor's proposals are kept between its questions while the store
// holds what it held; every kind of write in between must show in the next
// answer (a stale answer would miss the written title or amount).
TEST_F(CloudKitStoreDataAccessTest, TheEditorsProposalsFollowEveryWrite) {
    loadStore();
    const auto add = [](objectstore::ManagedObjectContext& into, const QString& title,
                        const char* amount) {
        auto event = std::dynamic_pointer_cast<EventManagedObject>(into.insertNewObject("Event"));
        event->setRawEventIdentifier(title + QLatin1String(amount));
        event->setRawStatus(QStringLiteral("ACT"));
        event->setRawAccessLevel(QStringLiteral("owned"));
        event->setRawType(codeOf(CustodyEventType::expense));
        event->setRawTitle(title);
        event->setRawAmount(*foundation::Decimal::parse(amount));
        return event;
    };
    add(context(), QStringLiteral("Books"), "12.5");
    add(context(), QStringLiteral("Shoes"), "40");
    ASSERT_TRUE(context().save());

    CustodyEvent asked = CustodyEvent::initNew(CustodyEventType::expense, QStringLiteral("ASKED"));
    asked.title = QStringLiteral("Books");
    const auto check = [&](const char* when) {
        QStringList titles = EventManagedObject::distinctTitles(asked, context());
        titles.sort();
        titles.removeDuplicates();
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(store().proposedTitles(asked), titles) << when;
            for (const bool matching : {false, true}) {
                EXPECT_EQ(store().proposedAmounts(asked, matching),
                          EventManagedObject::distinctAmounts(asked, matching, context()))
                    << when << (matching ? ", matching the title" : "");
            }
        }
    };
    check("stored");
    add(context(), QStringLiteral("Bus"), "2.2");
    check("unsaved");
    ASSERT_TRUE(context().save());
    check("saved");
    add(context(), QStringLiteral("Books"), "9");
    ASSERT_TRUE(context().save());
    check("another amount of the title, saved");

    auto background = store().persistentContainer()->newBackgroundContext();
    background->performAndWait([&] {
        add(*background, QStringLiteral("Books"), "15");
        add(*background, QStringLiteral("Glasses"), "80");
        ASSERT_TRUE(background->save());
    });
    check("saved by another context");

    auto other =
        objectstore::SqliteDatabase::open(store().persistentContainer()->storePath(), false, 1000);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.value()
                    ->execute(QStringLiteral("UPDATE \"Event\" SET \"rawTitle\" = 'Books' WHERE "
                                             "\"rawTitle\" = 'Shoes'"))
                    .ok());
    check("written by another connection");
    EXPECT_EQ(
        store().proposedTitles(asked),
        QStringList({QStringLiteral("Books"), QStringLiteral("Bus"), QStringLiteral("Glasses")}));
}

}  // namespace
