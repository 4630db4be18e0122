/*
 * Checks how due reminders are counted, announced and shown on the launcher badge. count() runs
 * the store's count operation once on the test thread against the fixture's loaded container.
 * handleDueRemindersCount is driven directly to see when the change notification is posted.
 * setDockBadge and clearDockBadge are watched as launcher entry Update signals on a private
 * session bus.
 */
#include "RemindersFixture.h"

#include "platform/usernotifications/DockTile.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <sqlite3.h>

using berlintime::berlin;

namespace {

class DueRemindersTest : public RemindersFixture {
public:
    std::optional<std::int64_t> count() {
        // Starts at -1, not empty, so a callback that never runs can be told apart from one that
        // reports no count.
        std::optional<std::int64_t> result = -1;
        run(BackgroundServiceStore::makeCountDueRemindersOperation(
            [&](std::optional<std::int64_t> counted) { result = counted; }, container.get()));
        return result;
    }
};

TEST_F(DueRemindersTest, PlannedEventsStartingBeforeTomorrowAreDue) {
    // Now is Sunday 13 December 2026, 12:00 in Berlin.
    storeEvent("LAST-MINUTE", berlin(2026, 12, 13, 23, 59));
    storeEvent("TOMORROW", berlin(2026, 12, 14, 0, 0));
    storeEvent("SPOT", berlin(2026, 12, 13, 8), CustodyEventStatus::virtualSpot);
    storeEvent("OVERDUE", berlin(2025, 1, 1, 8));
    for (CustodyEventStatus status : {CustodyEventStatus::canceled, CustodyEventStatus::actual,
                                      CustodyEventStatus::unscheduled}) {
        // The status's integer value keeps each identifier distinct.
        storeEvent(QString("OLD-%1").arg(int(status)), berlin(2024, 1, 1), status);
    }
    // Of the seven events, LAST-MINUTE, SPOT and OVERDUE are due, so a virtual spot counts like a
    // planned event. TOMORROW starts exactly at the next midnight and is left out. The canceled,
    // actual and unscheduled ones are left out however old they are.
    EXPECT_EQ(count(), 3);
    // A cancelled run still calls back, with an empty count, so the result moves from -1 to
    // nullopt.
    EXPECT_EQ(std::optional<std::int64_t>(), [&] {
        std::optional<std::int64_t> result = -1;
        run(BackgroundServiceStore::makeCountDueRemindersOperation(
                [&](std::optional<std::int64_t> counted) { result = counted; }, container.get()),
            true);
        return result;
    }());
}

TEST_F(DueRemindersTest, OnlyANewCountIsAnnouncedAndAFailedCountKeepsTheLastOne) {
    BackgroundServiceStore store;
    int posts = 0;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        BackgroundServiceStore::dueRemindersCountDidChangeNotification(),
        [&](const foundation::Notification&) { ++posts; });
    // A count of 0 posts nothing, while 2 posts once and is kept.
    store.handleDueRemindersCount(0);
    EXPECT_EQ(posts, 0);
    store.handleDueRemindersCount(2);
    EXPECT_EQ(store.dueRemindersCount(), 2);
    EXPECT_EQ(posts, 1);

    // The store's table is gone: the count fails, is logged and is no count.
    sqlite3* handle = nullptr;
    // Opens the fixture's database file directly and renames the event table so that the count's
    // query fails; the handle is closed before counting.
    ASSERT_EQ(sqlite3_open(folder.filePath("store.sqlite").toUtf8().constData(), &handle),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(handle, "ALTER TABLE \"Event\" RENAME TO \"Gone\"", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(handle);
    LogCapture log;
    const std::optional<std::int64_t> failed = count();
    EXPECT_FALSE(failed);
    EXPECT_TRUE(log.contains("runCountDueReminders [#"));
    EXPECT_TRUE(log.contains("Unable to count the due reminders"));
    // An empty count leaves the stored 2 in place and posts nothing.
    store.handleDueRemindersCount(failed);
    EXPECT_EQ(store.dueRemindersCount(), 2);
    EXPECT_EQ(posts, 1);
    // The observer's block refers to the local counter, so it is removed before the test returns.
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DueRemindersTest, TheLauncherBadgeShowsACountOfOneOrMoreOnly) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    SignalRecorder launcher(bus.serviceConnection(), "com.canonical.Unity.LauncherEntry", "Update");
    BackgroundServiceStore::setDockBadge(4);
    BackgroundServiceStore::setDockBadge(0);
    BackgroundServiceStore::clearDockBadge();
    // Signals arrive asynchronously over the bus, so the test waits for all three before reading
    // them.
    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return launcher.received.size() == 3; }));
    const std::pair<qint64, bool> expected[] = {{4, true}, {0, false}, {0, false}};
    for (size_t index = 0; index < 3; ++index) {
        // Argument 1 of each Update signal is the properties map. A positive count is sent
        // visible, while 0 and a cleared badge both send count 0 hidden.
        const QVariantMap properties = qdbus_cast<QVariantMap>(launcher.received[index][1]);
        EXPECT_EQ(properties.value("count").toLongLong(), expected[index].first) << index;
        EXPECT_EQ(properties.value("count-visible").toBool(), expected[index].second) << index;
    }
}

}  // namespace
