/*
 * Checks the background operations that write a widget payload into the shared group folder and
 * then ask the widget center to reload one widget kind. Around each test the fixture empties that
 * folder, sets the clock to a Thursday with Monday as the first weekday, and records reload
 * signals on a private session bus. exportAndReload runs one operation, waits for a recorded
 * signal and then drains the recorder, so each call answers only the reloads it caused. A last
 * test checks that a day change queues the calendar export behind a held reminder count.
 */
#include "RemindersFixture.h"

#include "ServicesFixture.h"
#include "services/DayChangeMonitor.h"
#include "support/PrivateSessionBus.h"

#include "core/AppGroupContainer.h"
#include "core/ApplicationFolders.h"

#include "platform/usernotifications/WidgetCenter.h"

#include <QDir>
#include <QFileInfo>

using berlintime::berlin;
using Name = BackgroundServiceStore::OperationName;

namespace {

class WidgetPayloadExportTest : public RemindersFixture {
public:
    void SetUp() override {
        RemindersFixture::SetUp();
        // Emptied before and after each test, so a payload left by another test can neither
        // satisfy load() nor the file check in the cancelled case.
        QDir(groupPath()).removeRecursively();
        // Reload signals arrive over this bus; if it were down, exportAndReload would wait for a
        // signal that never comes.
        ASSERT_TRUE(bus.isUp());
        // This clock and the Monday first weekday fix the span of weeks the calendar payload
        // covers; the first test expects 29 April to 19 August from them.
        environment.setNow(berlin(2024, 5, 16, 9));  // a Thursday
        saveUserSettings(CalendarSettings{CalendarSettings::FirstWeekday::monday});
    }
    void TearDown() override {
        QDir(groupPath()).removeRecursively();
        RemindersFixture::TearDown();
    }
    // QFileInfo::path() gives the parent of the application support folder, so the group folder
    // sits beside it rather than inside it.
    static QString groupPath() {
        return QFileInfo(*ApplicationFolders::applicationSupportPath()).path() +
               "/group.tovquel.widgetkit";
    }
    // Sorted so the expectations hold whatever order the payload stores its events in.
    static QStringList identifiers(const std::vector<WidgetEventPayload>& events) {
        QStringList result;
        for (const WidgetEventPayload& event : events) {
            result << event.identifier;
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    // Runs the export and answers the widget kinds asked to reload.
    QStringList exportAndReload(const std::optional<foundation::OperationQueue::Block>& operation,
                                bool cancelled = false) {
        // The wait ends on the first recorded signal; clearing the recorder afterwards keeps these
        // signals out of the next call's answer.
        run(operation, cancelled);
        PrivateSessionBus::waitFor([&] { return !reloads.received.empty(); });
        QStringList kinds;
        for (const auto& arguments : reloads.received) {
            // The first signal argument is the widget kind; the tests expect it to match the kind
            // of payload exported.
            kinds << arguments.value(0).toString();
        }
        reloads.received.clear();
        return kinds;
    }

    // Declared before reloads, so the bus is constructed first and its connection exists when the
    // recorder subscribes.
    PrivateSessionBus bus;
    SignalRecorder reloads{bus.serviceConnection(),
                           usernotifications::WidgetCenter::interfaceName(),
                           usernotifications::WidgetCenter::signalName()};
};

TEST_F(WidgetPayloadExportTest, TheCalendarPayloadHoldsTheEventsOfItsWeeks) {
    // The weeks run from Monday 29 April to Monday 19 August 2024.
    storeEvent("ENDS-BEFORE", berlin(2024, 4, 28, 22));  // ends 23:00 on the 28th
    // TOUCHES-START ends exactly at the first week's start and is expected in the payload, while
    // AT-END starts exactly at the end and is not: the start bound counts and the end bound does
    // not.
    storeEvent("TOUCHES-START", berlin(2024, 4, 28, 23));
    storeEvent("AT-END", berlin(2024, 8, 19));
    storeEvent("INSIDE", berlin(2024, 6, 1), CustodyEventStatus::actual);
    // On the same day as INSIDE but with the removed status; the expected identifiers leave it
    // out.
    storeEvent("REMOVED", berlin(2024, 6, 1), CustodyEventStatus::removedSpot);
    EXPECT_EQ(
        exportAndReload(BackgroundServiceStore::makeExportCalendarWidgetPayloadOperation(
            [] { BackgroundServiceStore::reloadCalendarWidgetTimelines(); }, container.get())),
        QStringList{"tovquel.calendar-widget"});

    const std::optional<CalendarWidgetPayload> payload = CalendarWidgetPayload::load();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->dateInterval.start(), berlin(2024, 4, 29));
    EXPECT_EQ(payload->dateInterval.end(), berlin(2024, 8, 19));
    EXPECT_EQ(payload->calendarSettings.firstWeekday, CalendarSettings::FirstWeekday::monday);
    EXPECT_EQ(identifiers(payload->events), QStringList({"INSIDE", "TOUCHES-START"}));
    ASSERT_EQ(payload->persons.size(), 2u);
    EXPECT_EQ(payload->persons[0].identifier, "DAD");
    EXPECT_EQ(payload->events[0].caregiver, "DAD");
}

TEST_F(WidgetPayloadExportTest, TheRemindersPayloadHoldsEveryPlannedEvent) {
    // Only planned and virtual-spot events are expected, whatever their dates: 2020 and 2030 both
    // stay, while the four other statuses on the test day are dropped.
    storeEvent("PLANNED", berlin(2020, 1, 1));
    storeEvent("SPOT", berlin(2030, 1, 1), CustodyEventStatus::virtualSpot);
    for (CustodyEventStatus status :
         {CustodyEventStatus::canceled, CustodyEventStatus::actual, CustodyEventStatus::unscheduled,
          CustodyEventStatus::removedSpot}) {
        // The numeric status value keeps each identifier distinct.
        storeEvent(QString("OTHER-%1").arg(int(status)), berlin(2024, 5, 16), status);
    }
    EXPECT_EQ(
        exportAndReload(BackgroundServiceStore::makeExportRemindersWidgetPayloadOperation(
            [] { BackgroundServiceStore::reloadRemindersWidgetTimelines(); }, container.get())),
        QStringList{"tovquel.reminders-widget"});
    const std::optional<RemindersWidgetPayload> payload = RemindersWidgetPayload::load();
    ASSERT_TRUE(payload);
    EXPECT_EQ(identifiers(payload->events), QStringList({"PLANNED", "SPOT"}));
}

TEST_F(WidgetPayloadExportTest, ACancelledExportWritesNothingButStillAsksForAReload) {
    EXPECT_EQ(exportAndReload(BackgroundServiceStore::makeExportCalendarWidgetPayloadOperation(
                                  [] { BackgroundServiceStore::reloadCalendarWidgetTimelines(); },
                                  container.get()),
                              true),
              QStringList{"tovquel.calendar-widget"});
    // Passing true for cancelled still yields the reload signal, but no calendar file appears in
    // the group folder.
    EXPECT_FALSE(QFileInfo::exists(groupPath() + "/calendar.plist"));
}

class WidgetRefreshTest : public ServicesFixture {};

TEST_F(WidgetRefreshTest, ANewDayRedoesTheCalendarPayload) {
    loadStore();
    // Held, the reminder count stays on the queue, so the export added by the day change can be
    // seen listed after it.
    hold(Name::countDueReminders);
    foundation::NotificationCenter::defaultCenter().post(DayChangeMonitor::notificationName());
    // Lets pending events run before the queue is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(store().userInteractiveQueue().operationNames(),
              QStringList({"countDueReminders", "exportCalendarWidgetPayload"}));
}

}  // namespace
