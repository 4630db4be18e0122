#include "devicecalendars/DeviceEventStore.h"

#include "core/PersistentUserSettings.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "devicecalendars/CalSyncSettings.h"
#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "platform/foundation/DateTestSupport.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <future>

using devicecalendar::AuthorizationStatus;
using devicecalendar::EventStore;
using foundation::DateInterval;
using foundation::testing::utc;

namespace {

class DeviceEventStoreTest : public DeviceCalendarFixture {
public:
    void SetUp() override {
        DeviceCalendarFixture::SetUp();
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        foundation::UserDefaults::standard().set(foundation::PlistValue(root),
                                                 "tovquel.deviceCalendarsRootPath");
        DeviceEventStore::resetSharedForTesting();
    }
    void TearDown() override {
        DeviceEventStore::resetSharedForTesting();
        EventStore::setAccessPrompt({});
        EventStore::setAccessSettingsOpener({});
        foundation::UserDefaults::resetStandardForTesting();
        DeviceCalendarFixture::TearDown();
    }

    static void grantAccess() {
        EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);
    }

    void addEvent(const QString& calendar, const QString& uid, const QString& url = {}) {
        QStringList lines{"BEGIN:VEVENT", "UID:" + uid, "DTSTART:20261214T120000Z",
                          "SUMMARY:" + uid};
        if (!url.isEmpty()) {
            lines << "URL:" + url;
        }
        lines << "END:VEVENT";
        writeFile(root + '/' + calendar + '/' + uid + ".ics", calendarText(lines));
    }

    static QStringList titles(const std::vector<DeviceEvent>& events) {
        QStringList result;
        for (const auto& event : events) {
            result.append(event.title);
        }
        return result;
    }

    static QStringList calendarIdentifiers(DeviceEventStore& store) {
        QStringList result;
        for (const auto& calendar : store.calendars()) {
            result.append(calendar->calendarIdentifier);
        }
        return result;
    }

    static QStringList deselected() {
        return SettingsStore::standard().stringArrayInDictionary(
            settingskeys::deselectedCalendarIdentifiers.entry,
            settingskeys::deviceEventStoreSettings);
    }

    // Runs the main queue's work until the condition holds, at most five seconds.
    static bool processUntil(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(5000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }

    const DateInterval december{utc(2026, 12, 1), utc(2027, 1, 1)};
};

TEST_F(DeviceEventStoreTest, WithoutAccessEverythingIsEmptyAndNothingChanges) {
    makeCalendar("cal", "Holidays");
    addEvent("cal", "a");
    SettingsStore::standard().setStringArrayInDictionary(
        {"gone"}, settingskeys::deselectedCalendarIdentifiers.entry,
        settingskeys::deviceEventStoreSettings);
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();
    EXPECT_FALSE(store.eventStore());
    EXPECT_TRUE(store.calendars().empty());
    EXPECT_TRUE(store.deviceEvents(DeviceEventStoreDirectQuery{december}).empty());
    EXPECT_EQ(deselected(), QStringList{"gone"});

    std::promise<size_t> delivered;
    store.registerRequest({"Reader", december, {}, [&](const std::vector<DeviceEvent>& events) {
                               delivered.set_value(events.size());
                           }});
    auto result = delivered.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), 0u);
}

TEST_F(DeviceEventStoreTest, HolidayCalendarsAreDetectedByTitle) {
    grantAccess();
    makeCalendar("a/us", "US Holidays");
    makeCalendar("a/pl", "ŚWIĘTA w Polsce");
    makeCalendar("a/plain", "Swieta bez znakow");
    makeCalendar("a/birthdays", "Holiday birthdays");
    writeFile(root + "/a/birthdays/type", "birthdays");
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();
    EXPECT_TRUE(store.autodetectsHolidays());
    const QStringList detected{"a/pl", "a/us"};
    EXPECT_EQ(store.holidaysCalendarIdentifiers(), detected);

    // Chosen by hand while detection is on: detected again at once.
    store.setHolidaysCalendarIdentifiers({"a/plain"});
    EXPECT_EQ(store.holidaysCalendarIdentifiers(), detected);

    // Off keeps the list and lets the user choose; gone calendars drop out.
    store.setAutodetectsHolidays(false);
    EXPECT_EQ(store.holidaysCalendarIdentifiers(), detected);
    store.setHolidaysCalendarIdentifiers({"a/plain", "a/birthdays", "missing"});
    EXPECT_EQ(store.holidaysCalendarIdentifiers(), QStringList{"a/plain"});

    store.setAutodetectsHolidays(true);
    EXPECT_EQ(store.holidaysCalendarIdentifiers(), detected);
}

TEST_F(DeviceEventStoreTest, CalendarsSortByTitleAndHiddenOnesArePruned) {
    grantAccess();
    makeCalendar("x/b", "Same");
    makeCalendar("x/a", "same");
    makeCalendar("x/c", "Ärzte");
    makeCalendar("y/a", "Same");
    SettingsStore::standard().setStringArrayInDictionary(
        {"x/c", "gone"}, settingskeys::deselectedCalendarIdentifiers.entry,
        settingskeys::deviceEventStoreSettings);
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();
    EXPECT_EQ(calendarIdentifiers(store), (QStringList{"x/c", "x/a", "x/b", "y/a"}));
    EXPECT_EQ(deselected(), QStringList{"x/c"});
}

TEST_F(DeviceEventStoreTest, ReadsHideCalendarsAndExportedEvents) {
    grantAccess();
    makeCalendar("a/one", "One");
    makeCalendar("a/two", "Two");
    makeCalendar("a/three", "Three");
    addEvent("a/one", "first");
    addEvent("a/one", "exported", "corvinta2://show?ceid=E&csrid=R");
    addEvent("a/two", "second");
    addEvent("a/three", "third");
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();
    SettingsStore::standard().setStringArrayInDictionary(
        {"a/two"}, settingskeys::deselectedCalendarIdentifiers.entry,
        settingskeys::deviceEventStoreSettings);

    const DeviceEventStoreRequest request{"Reader", december, {"a/three"}, {}};
    EXPECT_EQ(titles(store.deviceEvents(request)), QStringList{"first"});
    EXPECT_EQ(titles(store.deviceEvents(DeviceEventStoreDirectQuery{december})),
              (QStringList{"first", "third", "second"}));

    saveUserSettings(CalSyncVisibilitySettings{true});
    EXPECT_EQ(titles(store.deviceEvents(request)), (QStringList{"exported", "first"}));
    saveUserSettings(CalSyncVisibilitySettings{false});
    EXPECT_EQ(titles(store.deviceEvents(request)), QStringList{"first"});
}

TEST_F(DeviceEventStoreTest, RegisteredRequestsRunAgainAfterChanges) {
    grantAccess();
    makeCalendar("cal", "Calendar");
    addEvent("cal", "first");
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();

    std::mutex mutex;
    std::vector<QStringList> deliveries;
    const auto reader = [&](const QString& identifier) {
        return DeviceEventStoreRequest{
            identifier, december, {}, [&](const std::vector<DeviceEvent>& events) {
                std::lock_guard lock(mutex);
                deliveries.push_back(titles(events));
            }};
    };
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return deliveries.size();
    };
    const auto last = [&] {
        std::lock_guard lock(mutex);
        return deliveries.back();
    };
    store.registerRequest(reader("Reader"));
    ASSERT_TRUE(processUntil([&] { return count() == 1; }));

    int posts = 0;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        DeviceEventStore::didChangeNotification(), [&](const auto&) { ++posts; });
    addEvent("cal", "second");
    store.handleEventStoreChange();
    // The folder watch may see the new file too and cancel the run queued
    // here; a cancelled run delivers nothing, so wait for the run that reads.
    ASSERT_TRUE(processUntil(
        [&] { return count() >= 2 && last() == QStringList{"first", "second"}; }))
        << "last delivery: " << last().join(u',').toStdString();
    EXPECT_GE(posts, 1);

    // Another program's change reaches the store through the folder watch.
    addEvent("cal", "third");
    EXPECT_TRUE(processUntil([&] { return last().size() == 3; }));
    EXPECT_GE(posts, 2);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);

    store.unregisterRequest("Reader");
    EXPECT_FALSE(store.isRequestRegistered("Reader"));
    LogCapture log;
    store.registerRequest({"Silent", december, {}, {}});
    EXPECT_TRUE(log.contains("No completionHandler\n"));
    EXPECT_TRUE(log.contains("registerRequest(_:) [#"));
    EXPECT_TRUE(log.contains("No operation"));
    EXPECT_TRUE(store.isRequestRegistered("Silent"));
}

TEST_F(DeviceEventStoreTest, ShowingExportedEventsRunsTheRequestsAgain) {
    grantAccess();
    makeCalendar("cal", "Calendar");
    addEvent("cal", "exported", "corvinta2://show?ceid=E&csrid=R");
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();
    std::mutex mutex;
    std::vector<size_t> deliveries;
    store.registerRequest({"Reader", december, {}, [&](const std::vector<DeviceEvent>& events) {
                               std::lock_guard lock(mutex);
                               deliveries.push_back(events.size());
                           }});
    const auto delivered = [&] {
        std::lock_guard lock(mutex);
        return deliveries;
    };
    ASSERT_TRUE(processUntil([&] { return delivered().size() == 1; }));
    int posts = 0;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        DeviceEventStore::didChangeNotification(), [&](const auto&) { ++posts; });
    // The export pane stores the choice, which posts its change.
    saveUserSettings(CalSyncVisibilitySettings{true});
    ASSERT_TRUE(processUntil([&] { return delivered().size() == 2; }));
    EXPECT_EQ(delivered(), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(posts, 1);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DeviceEventStoreTest, AccessIsAskedOrItsSettingsShown) {
    makeCalendar("cal", "Calendar");
    addEvent("cal", "first");
    int shown = 0;
    EventStore::setAccessSettingsOpener([&shown] {
        ++shown;
        return true;
    });
    EventStore::setAccessPrompt([] { return true; });
    DeviceEventStore& store = DeviceEventStore::shared();
    store.requestAccess();
    ASSERT_TRUE(processUntil([&] { return store.eventStore() != nullptr; }));
    EXPECT_EQ(titles(store.deviceEvents(DeviceEventStoreDirectQuery{december})),
              QStringList{"first"});

    LogCapture log;
    store.requestAccess();
    EXPECT_TRUE(log.contains("requestAccess() [#"));
    EXPECT_TRUE(log.contains("eventStore is already initialized"));
    EXPECT_EQ(shown, 0);

    DeviceEventStore::resetSharedForTesting();
    EventStore::setAuthorizationStatus(AuthorizationStatus::denied);
    DeviceEventStore::shared().requestAccess();
    EXPECT_EQ(shown, 1);
}

TEST_F(DeviceEventStoreTest, DirectQueriesRunOnAnyThread) {
    grantAccess();
    makeCalendar("cal", "Calendar");
    for (int i = 0; i < 10; ++i) {
        addEvent("cal", QString("e%1").arg(i));
    }
    DeviceEventStore& store = DeviceEventStore::shared();
    store.validateUserSettingsInitializingEventStoreIfRequired();
    auto background = std::async(std::launch::async, [&] {
        size_t total = 0;
        for (int i = 0; i < 5; ++i) {
            total += store.deviceEvents(DeviceEventStoreDirectQuery{december}).size();
        }
        return total;
    });
    size_t total = 0;
    for (int i = 0; i < 5; ++i) {
        total += store.deviceEvents(DeviceEventStoreDirectQuery{december}).size();
        store.calendars();
    }
    EXPECT_EQ(total, 50u);
    EXPECT_EQ(background.get(), 50u);
}

}  // namespace
