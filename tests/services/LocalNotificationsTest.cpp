/*
 * Checks how the schedule-local-notifications operation turns stored events' alert rules and the
 * badge setting into pending requests in the fixture's in-memory notification center. schedule()
 * runs the operation's block once and expects exactly one completion call, whether cancelled or
 * not. pending() then reads what was left, and triggers() reduces the requests to their trigger
 * dates in order. The badge is watched as launcher entry Update signals on a private session bus,
 * and notificationContent is also called directly to check the texts.
 */
#include "RemindersFixture.h"

#include "database/CloudKitStore.h"
#include "services/NotificationSettings.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>

using berlintime::berlin;
using foundation::Date;
using usernotifications::NotificationRequest;
using usernotifications::UserNotificationCenter;

namespace {

class LocalNotificationsTest : public RemindersFixture {
public:
    void schedule(bool cancelled = false) {
        int completions = 0;
        run(BackgroundServiceStore::makeScheduleLocalNotificationsOperation([&] { ++completions; },
                                                                            container.get()),
            cancelled);
        EXPECT_EQ(completions, 1);
    }
    static std::vector<Date> triggers(const std::vector<NotificationRequest>& requests) {
        std::vector<Date> dates;
        for (const NotificationRequest& request : requests) {
            // A request without a trigger date yields a default Date rather than being skipped, so
            // positions still line up with the requests.
            dates.push_back(request.trigger.triggerDate().value_or(Date()));
        }
        return dates;
    }
    // A pending request made from no stored event, used to see whether a run removes what was
    // already scheduled.
    static NotificationRequest placeholder() {
        NotificationRequest request;
        request.identifier = "EARLIER-RUN";
        request.trigger.dateComponents = {.year = 2027, .month = 1, .day = 1};
        return request;
    }
};

TEST_F(LocalNotificationsTest, OnlyRulesStillAheadAreScheduledWithTheEventsTexts) {
    environment.setNow(berlin(2026, 12, 14, 9, 45));
    CustodyEvent expense = storeEvent(
        "E1", berlin(2026, 12, 14, 10, 30), CustodyEventStatus::planned,
        {AlertRule::none, AlertRule::onTime, AlertRule::hoursBefore1}, CustodyEventType::expense);
    // At 9:45 the one-hour-before alert at 9:30 has passed and AlertRule::none gives nothing, so
    // only the on-time alert at 10:30 remains.
    schedule();

    const std::vector<NotificationRequest> requests = pending();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(triggers(requests), std::vector<Date>{berlin(2026, 12, 14, 10, 30)});
    const usernotifications::NotificationContent& content = requests[0].content;
    // An expense's title carries its amount with two decimals, 0.00 when none is set; the subtitle
    // pairs the caregiver's nick with the beneficiary's.
    EXPECT_EQ(content.title, "Dentist (0.00)");
    EXPECT_EQ(content.subtitle, "Dad: Ann");
    EXPECT_EQ(content.body, QString::fromUtf8("On Mon, 12/14/26 at 10:30\u202FAM"));
    EXPECT_EQ(content.sound, "xylophone_affirm");
    EXPECT_EQ(*content.userInfo.at("url").toText(), "corvinta2://show?ceid=E1");
    // No badge is set on an alert request.
    EXPECT_FALSE(content.badge);

    expense.amount = foundation::Decimal::parse("45").value();
    EXPECT_EQ(BackgroundServiceStore::notificationContent(expense, {}).title, "Dentist (45.00)");
    // A care event's body reads From rather than On, and its notes follow a full stop with line
    // breaks turned into spaces. Notes that are only whitespace are dropped together with their
    // separator.
    expense.type = CustodyEventType::care;
    expense.notes = "Bring\nshoes";
    EXPECT_EQ(BackgroundServiceStore::notificationContent(expense, {}).body,
              QString::fromUtf8("From Mon, 12/14/26 at 10:30\u202FAM. Bring shoes"));
    expense.notes = " \n ";
    EXPECT_EQ(BackgroundServiceStore::notificationContent(expense, {}).body,
              QString::fromUtf8("From Mon, 12/14/26 at 10:30\u202FAM"));
}

TEST_F(LocalNotificationsTest, SeventyAlertsGiveTheSixtyFourEarliest) {
    // Events are stored from the latest to the earliest, so the store's order is not the trigger
    // order. The 70 hourly alerts leave the 64 earliest, from 8:00 to 63 hours later, sorted.
    for (int index = 69; index >= 0; --index) {
        storeEvent(QString("E%1").arg(index),
                   berlin(2027, 1, 1, 8).addingTimeInterval(index * 3600.0),
                   CustodyEventStatus::planned, {AlertRule::onTime});
    }
    schedule();
    const std::vector<Date> dates = triggers(pending());
    ASSERT_EQ(dates.size(), 64u);
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    EXPECT_EQ(dates.front(), berlin(2027, 1, 1, 8));
    EXPECT_EQ(dates.back(), berlin(2027, 1, 1, 8).addingTimeInterval(63 * 3600.0));
}

TEST_F(LocalNotificationsTest, PendingEventsModeSetsTheBadgeNowAndAtEachLaterDay) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    SignalRecorder launcher(bus.serviceConnection(), "com.canonical.Unity.LauncherEntry", "Update");
    // The pending-events badge counts events due before the end of each day. At Sunday 12:00,
    // TODAY and OVERDUE give 2. At Monday's midnight MON makes 3, and at Tuesday's midnight the
    // three TUE events make 6.
    saveUserSettings(NotificationSettings{NotificationSettings::AppBadgeType::pendingEvents});
    // Now is Sunday 13 December, 12:00.
    storeEvent("TODAY", berlin(2026, 12, 13, 18));
    storeEvent("OVERDUE", berlin(2026, 12, 1, 9));
    storeEvent("MON", berlin(2026, 12, 14, 9));
    for (int index = 0; index < 3; ++index) {
        storeEvent(QString("TUE%1").arg(index), berlin(2026, 12, 15, 9 + index));
    }
    schedule();

    const std::vector<NotificationRequest> requests = pending();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(triggers(requests), std::vector<Date>({berlin(2026, 12, 14), berlin(2026, 12, 15)}));
    EXPECT_EQ(requests[0].content.badge, 3);
    EXPECT_EQ(requests[1].content.badge, 6);
    // These events have no alert rules, so both requests carry only a badge and are not shown.
    EXPECT_FALSE(requests[0].content.isShown());
    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return !launcher.received.empty(); }));
    EXPECT_EQ(qdbus_cast<QVariantMap>(launcher.received[0][1]).value("count").toLongLong(), 2);
}

TEST_F(LocalNotificationsTest, TheBadgeIsClearedInBlankModeOrWithNothingDue) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    SignalRecorder launcher(bus.serviceConnection(), "com.canonical.Unity.LauncherEntry", "Update");
    storeEvent("TUE", berlin(2026, 12, 15, 9));
    const std::optional<NotificationSettings::AppBadgeType> modes[] = {
        std::nullopt, NotificationSettings::AppBadgeType::pendingEvents};
    for (const auto& mode : modes) {
        saveUserSettings(NotificationSettings{mode});
        // Cleared before each run so that index 0 is this run's signal.
        launcher.received.clear();
        schedule();
        ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return !launcher.received.empty(); }));
        // Blank mode clears the badge. In pending-events mode the only event lies ahead, so the
        // count is sent hidden.
        EXPECT_FALSE(
            qdbus_cast<QVariantMap>(launcher.received[0][1]).value("count-visible").toBool());
        // Only the pending-events mode raises the badge on later days.
        EXPECT_EQ(pending().size(), mode ? 1u : 0u);
    }
}

TEST_F(LocalNotificationsTest, ARunWithoutStoreOrCancelledKeepsWhatIsScheduled) {
    // Added before the runs; each of the three cases below must leave it pending.
    UserNotificationCenter::current().add(placeholder());
    int completions = 0;
    // With no container the completion is still called once and nothing is removed.
    BackgroundServiceStore::scheduleLocalNotifications(
        foundation::CancellationFlag(), [&] { ++completions; }, nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(pending().size(), 1u);

    schedule(true);
    EXPECT_EQ(pending().size(), 1u);

    // Without a loaded store the operation is not made at all.
    CloudKitStore::resetSharedForTesting(folder.path());
    BackgroundServiceStore store;
    LogCapture log;
    store.addScheduleLocalNotificationsOperation();
    EXPECT_TRUE(log.contains("addScheduleLocalNotificationsOperation() [#"));
    EXPECT_EQ(pending().size(), 1u);
    CloudKitStore::resetSharedForTesting();
}

TEST_F(LocalNotificationsTest, AReminderInsideTheCurrentMinuteIsNeverScheduledIntoThePast) {
    // Now sits 30 seconds into the minute. SOON's on-time alert at 10:00:45 keeps its seconds,
    // since rounding it down to 10:00:00 would put it before now.
    environment.setNow(berlin(2027, 1, 1, 10, 0, 30));
    storeEvent("SOON", berlin(2027, 1, 1, 10, 0, 45), CustodyEventStatus::planned,
               {AlertRule::onTime});
    storeEvent("LATER", berlin(2027, 1, 1, 11, 0, 20), CustodyEventStatus::planned,
               {AlertRule::onTime});
    schedule();
    // The later one is due at the start of its minute, as always.
    EXPECT_EQ(triggers(pending()),
              std::vector<Date>({berlin(2027, 1, 1, 10, 0, 45), berlin(2027, 1, 1, 11)}));
}

}  // namespace
