/*
 * Tests how BackgroundServiceStore exports custody events into device calendars and handles
 * deletion requests. The fixture stores a caregiver, a child and one care event titled "Weekend",
 * and makes two calendars. The "acc/old" calendar already holds an event whose URL carries the
 * event and rule identifiers. run() builds the export operation with the given deletion requests,
 * runs it once against a cancellation flag, and returns the requests that its callback reported as
 * handled. A second fixture uses the shared CloudKitStore so that the export can be driven through
 * the medium-priority queue.
 */
#include "services/BackgroundServiceStore.h"

#include "core/BerlinTime.h"
#include "core/CustodyEvent.h"
#include "core/PersistentUserSettings.h"
#include "database/CloudKitStore.h"
#include "database/StoreFixture.h"
#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

using berlintime::berlin;
using devicecalendar::AuthorizationStatus;
using devicecalendar::EventStore;
using foundation::CancellationFlag;
using foundation::DateInterval;

namespace {

class BackgroundServiceStoreCalSyncTest : public StoreFixture {
public:
    // StoreFixture::SetUp comes first so the context exists before the person and the event are
    // stored. User defaults are redirected to a file in the test folder, and calendar access
    // starts as granted.
    void SetUp() override {
        StoreFixture::SetUp();
        calendars.SetUp();
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);
        calendars.makeCalendar("acc/kids", "Kids");
        calendars.makeCalendar("acc/old", "Old");
        storePerson("DAD", "caregiver", "Dad");
        storePerson("ANN", "child", "Ann");
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, "E1");
        event.title = "Weekend";
        event.caregiver = "DAD";
        event.beneficiaries = {"ANN"};
        event.dateFrom = event.plannedDateFrom = berlin(2026, 12, 5, 10);
        event.dateTo = event.plannedDateTo = berlin(2026, 12, 6, 18);
        EventManagedObject::insertEvent(event, *context);
        // The event has to be saved so that the export operation, which gets only the container,
        // can find it.
        ASSERT_TRUE(context->save());
        // What a rule that used to write into "acc/old" left there.
        DeviceCalendarFixture::writeFile(
            calendars.root + "/acc/old/old.ics",
            DeviceCalendarFixture::calendarText(
                {"BEGIN:VEVENT", "UID:old", "DTSTART:20261205T090000Z", "SUMMARY:Old export",
                 "URL:corvinta2://show?ceid=E1&csrid=RULE-1", "END:VEVENT"}));
    }
    // Authorization, the commit-failure switch and the shared store are static, so they are reset
    // here. Otherwise one test's state would leak into the next.
    void TearDown() override {
        BackgroundServiceStore::resetSharedForTesting();
        EventStore::setCommitFailsForTesting(false);
        foundation::UserDefaults::resetStandardForTesting();
        calendars.TearDown();
        StoreFixture::TearDown();
    }

    void storePerson(const QString& identifier, const QString& type, const QString& nick) {
        auto person = insertPerson(identifier);
        person->setRawType(type);
        person->setRawNick(nick);
    }

    // Matches the stored event: the same caregiver and child, care events only, and an interval
    // covering December. The title component alone makes the exported title "Weekend".
    CalSyncExportRule rule(const QString& calendar) {
        CalSyncExportRule result;
        result.identifier = "RULE-1";
        result.dateInterval = DateInterval(berlin(2026, 12, 1), berlin(2027, 1, 1));
        result.calendarIdentifier = calendar;
        result.caregiver = "DAD";
        result.beneficiaries = QStringList{"ANN"};
        result.custodyEventTypes = std::vector<CustodyEventType>{CustodyEventType::care};
        result.titleComponents = std::vector<CalSyncExportRule::TitleComponent>{
            CalSyncExportRule::TitleComponent::title};
        return result;
    }

    // Runs one export operation to its end; answers the requests it reports.
    std::optional<std::vector<CalSyncDeletionRequest>> run(
        const std::vector<CalSyncDeletionRequest>& requests, bool cancelled = false) {
        // Stays empty unless the operation calls its callback. Failures still call it with an
        // empty list, so the tests compare against an empty vector.
        std::optional<std::vector<CalSyncDeletionRequest>> reported;
        auto operation = BackgroundServiceStore::makeExportToDeviceEventStoreOperation(
            requests, [&](const auto& handled) { reported = handled; }, container.get(),
            calendars.root);
        if (!operation) {
            ADD_FAILURE() << "no operation";
            return std::nullopt;
        }
        CancellationFlag flag;
        // The flag is cancelled before the operation starts, so it sees the cancellation at once.
        if (cancelled) {
            flag.cancel();
        }
        (*operation)(flag);
        return reported;
    }

    // A new EventStore reads the calendar files from disk, so it sees only what a commit actually
    // wrote.
    QStringList titlesIn(const QString& calendar) {
        EventStore store(calendars.root);
        QStringList titles;
        for (const auto& event : store.events(berlin(2026, 1, 1), berlin(2028, 1, 1),
                                              {store.calendarWithIdentifier(calendar)})) {
            titles.append(*event->title);
        }
        return titles;
    }

    // DeviceCalendarFixture is a gtest fixture, and gtest's TestBody is pure virtual. Defining it
    // empty lets the fixture be held as a member.
    class Calendars : public DeviceCalendarFixture {
        void TestBody() override {}
    } calendars;
    foundation::ScopedEnvironment environment;
};

TEST_F(BackgroundServiceStoreCalSyncTest, ARunRemovesOldExportsExportsTheRulesAndCommits) {
    saveUserSettings(CalSyncSettings{std::vector<CalSyncExportRule>{rule("acc/kids")}});
    const CalSyncDeletionRequest request{rule("acc/old")};
    // The duplicate request is reported twice, just as it was passed in.
    const auto reported = run({request, request});
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, (std::vector<CalSyncDeletionRequest>{request, request}));
    EXPECT_TRUE(titlesIn("acc/old").isEmpty());
    EXPECT_EQ(titlesIn("acc/kids"), QStringList{"Weekend"});
}

TEST_F(BackgroundServiceStoreCalSyncTest, NothingIsReportedWithoutAccessAfterCancelOrFailedCommit) {
    saveUserSettings(CalSyncSettings{std::vector<CalSyncExportRule>{rule("acc/kids")}});
    const CalSyncDeletionRequest request{rule("acc/old")};

    // Three runs: access denied, cancelled, and a failed commit. Each reports an empty list and
    // leaves both calendars as they were.
    EventStore::setAuthorizationStatus(AuthorizationStatus::denied);
    EXPECT_EQ(run({request}), std::vector<CalSyncDeletionRequest>{});
    EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);

    EXPECT_EQ(run({request}, true), std::vector<CalSyncDeletionRequest>{});

    EventStore::setCommitFailsForTesting(true);
    LogCapture log;
    EXPECT_EQ(run({request}), std::vector<CalSyncDeletionRequest>{});
    EXPECT_TRUE(log.contains("The calendar files could not be written.\n"));
    EventStore::setCommitFailsForTesting(false);

    EXPECT_EQ(titlesIn("acc/old"), QStringList{"Old export"});
    EXPECT_TRUE(titlesIn("acc/kids").isEmpty());
}

// The rule pointing at a missing calendar is logged as incomplete, and the next rule is still
// exported. The request for that calendar counts as handled.
TEST_F(BackgroundServiceStoreCalSyncTest, IncompleteRulesAreReportedAndTheRunGoesOn) {
    CalSyncExportRule broken = rule("acc/gone");
    broken.identifier = "RULE-0";
    saveUserSettings(CalSyncSettings{std::vector<CalSyncExportRule>{broken, rule("acc/kids")}});
    // A request whose calendar is gone has nothing left to remove.
    const CalSyncDeletionRequest gone{rule("acc/gone")};
    LogCapture log;
    EXPECT_EQ(run({gone}), std::vector<CalSyncDeletionRequest>{gone});
    EXPECT_TRUE(
        log.contains("Failed to export rule (incompleteRule): CalSyncExportRule(identifier: "
                     "\"RULE-0\", dateInterval: "));
    EXPECT_TRUE(log.contains("calendarIdentifier: Optional(\"acc/gone\")"));
    EXPECT_EQ(titlesIn("acc/kids"), QStringList{"Weekend"});
}

TEST_F(BackgroundServiceStoreCalSyncTest, PendingRequestsOutliveTheStoreUntilHandled) {
    const CalSyncDeletionRequest first{rule("acc/old")};
    const CalSyncDeletionRequest second{rule("acc/kids")};
    // The same request is appended twice and both copies are kept, even after the shared store is
    // reset.
    BackgroundServiceStore::shared().appendCalSyncDeletionRequest(first);
    BackgroundServiceStore::shared().appendCalSyncDeletionRequest(first);
    BackgroundServiceStore::resetSharedForTesting();

    BackgroundServiceStore& store = BackgroundServiceStore::shared();
    EXPECT_EQ(store.calSyncDeletionRequests(), (std::vector<CalSyncDeletionRequest>{first, first}));
    // Removing "first" takes out both of its copies, while "second" stays. processEvents runs
    // before the check so that any queued work has finished.
    store.removeHandledDeletionRequests({first});
    // Appended while the export ran: stays.
    store.appendCalSyncDeletionRequest(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(store.calSyncDeletionRequests(), std::vector<CalSyncDeletionRequest>{second});
}

TEST_F(BackgroundServiceStoreCalSyncTest, NoOperationWithoutALoadedStore) {
    // Neither a null container nor an unloaded one gives an operation. The queued variant then
    // only logs and adds no work.
    EXPECT_FALSE(BackgroundServiceStore::makeExportToDeviceEventStoreOperation({}, {}, nullptr));
    objectstore::PersistentContainer unloaded("x", StoreModel::shared());
    EXPECT_FALSE(BackgroundServiceStore::makeExportToDeviceEventStoreOperation({}, {}, &unloaded));

    LogCapture log;
    BackgroundServiceStore::shared().addExportToDeviceEventStoreOperation();
    EXPECT_TRUE(log.contains("addExportToDeviceEventStoreOperation() [#"));
    EXPECT_TRUE(log.contains("No operation"));
    EXPECT_EQ(BackgroundServiceStore::shared().mediumPriorityQueue().operationCount(), 0);
}

class BackgroundServiceStoreQueueTest : public ::testing::Test {
public:
    // The device-calendar root path is stored in user defaults under the key the store reads.
    // Store sync starts, and one round of processEvents must leave a loaded persistent container.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        calendars.SetUp();
        calendars.makeCalendar("acc/old", "Old");
        DeviceCalendarFixture::writeFile(
            calendars.root + "/acc/old/old.ics",
            DeviceCalendarFixture::calendarText(
                {"BEGIN:VEVENT", "UID:old", "DTSTART:20261205T090000Z", "SUMMARY:Old export",
                 "URL:corvinta2://show?ceid=E1&csrid=RULE-1", "END:VEVENT"}));
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        foundation::UserDefaults::standard().set(foundation::PlistValue(calendars.root),
                                                 "tovquel.deviceCalendarsRootPath");
        EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);
        CloudKitStore::resetSharedForTesting(folder.path());
        CloudKitStore::shared().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(CloudKitStore::shared().persistentContainer(), nullptr);
    }
    void TearDown() override {
        BackgroundServiceStore::resetSharedForTesting();
        CloudKitStore::resetSharedForTesting();
        foundation::UserDefaults::resetStandardForTesting();
        calendars.TearDown();
    }

    QTemporaryDir folder;
    class Calendars : public DeviceCalendarFixture {
        void TestBody() override {}
    } calendars;
    foundation::ScopedEnvironment environment;
};

// Saving empty settings posts a rules change, which queues an export. Waiting for the queue and
// then processing events lets the run finish and clear the handled request. With no rules left, no
// calendar holds any event.
TEST_F(BackgroundServiceStoreQueueTest, ARulesChangeQueuesTheExportWhichClearsHandledRequests) {
    BackgroundServiceStore& store = BackgroundServiceStore::shared();
    CalSyncExportRule old;
    old.identifier = "RULE-1";
    old.dateInterval = DateInterval(berlin(2026, 12, 1), berlin(2027, 1, 1));
    old.calendarIdentifier = "acc/old";
    store.appendCalSyncDeletionRequest({old});

    // The rule editor saves the rules and so posts their change.
    saveUserSettings(CalSyncSettings{});
    store.mediumPriorityQueue().waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.calSyncDeletionRequests().empty());
    EventStore reader(calendars.root);
    EXPECT_TRUE(reader.events(berlin(2026, 1, 1), berlin(2028, 1, 1), reader.calendars()).empty());
}

}  // namespace
