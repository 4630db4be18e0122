// The widgets as the host's --render mode draws them, on the platform the
// test runs on (a real X server under Xvfb in CTest), left for a reviewer in
// <build>/test-output/widgets. The four-week calendar is checked with PIL.

#include "core/BerlinTime.h"
#include "support/Screenshots.h"
#include "widgets/WidgetTestSupport.h"

#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

using berlintime::berlin;
using foundation::Date;

namespace {

using namespace widgettest;

// Runs the host; answers its exit code (-1 when it did not finish).
int render(const QStringList& arguments, const QString& output) {
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(CORVINTA_WIDGETS_PROGRAM),
               QStringList{arguments}
                   << QStringLiteral("--at") << QStringLiteral("2024-05-15T10:00:00+02:00")
                   << QStringLiteral("--plugins") << QStringLiteral(CORVINTA_WIDGET_PLUGIN_DIR)
                   << QStringLiteral("--out") << output);
    if (!host.waitForFinished(120000)) {
        host.kill();
        host.waitForFinished();
        return -1;
    }
    const QByteArray printed = host.readAll();
    if (host.exitCode() != 0) {
        std::cerr << printed.toStdString();
    }
    return host.exitCode();
}

void saveCalendarPayload() {
    CalendarWidgetPayload payload;
    payload.calendarSettings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    payload.dateInterval = foundation::DateInterval(berlin(2024, 4, 29), berlin(2024, 8, 19));
    payload.persons = family();
    // Dad (blue) Tuesday to Friday of this week, Mum (green) over the weekend,
    // and the weeks around them alternating.
    payload.events = {
        event("1", CustodyEventType::care, berlin(2024, 5, 14), berlin(2024, 5, 17), "C1"),
        event("2", CustodyEventType::care, berlin(2024, 5, 17), berlin(2024, 5, 20), "C2"),
        event("3", CustodyEventType::care, berlin(2024, 5, 6, 18), berlin(2024, 5, 10, 18), "C2"),
        event("4", CustodyEventType::care, berlin(2024, 5, 20), berlin(2024, 5, 24, 12), "C1",
              {"B1", "B2"}),
        event("5", CustodyEventType::care, berlin(2024, 5, 27), berlin(2024, 6, 2), "C2", {"B2"}),
        event("6", CustodyEventType::call, berlin(2024, 5, 21, 18), berlin(2024, 5, 21, 19)),
    };
    payload.saveToAppGroup();
}

void saveRemindersPayload(bool withEvents) {
    RemindersWidgetPayload payload;
    payload.persons = family();
    if (withEvents) {
        WidgetEventPayload dentist = event("D", CustodyEventType::expense, berlin(2024, 5, 14, 9),
                                           berlin(2024, 5, 14, 10), "C1", {"B1"});
        dentist.title = "Dentist";
        dentist.dueAmountText = "125.00";
        WidgetEventPayload handover = event("H", CustodyEventType::care, berlin(2024, 5, 15, 17),
                                            berlin(2024, 5, 19, 17), "C2", {"B1", "B2"});
        handover.title = "Weekend with Mum";
        WidgetEventPayload call = event("C", CustodyEventType::call, berlin(2024, 5, 16, 19),
                                        berlin(2024, 5, 16, 19, 30), "C1", {"B2"});
        call.title = "Evening call";
        WidgetEventPayload school = event("S", CustodyEventType::memo, berlin(2024, 5, 21, 8),
                                          berlin(2024, 5, 21, 9), "C1", {"B1", "B2", "C1"});
        school.title = "Parents' evening at school, bring the signed forms and the reading log";
        WidgetEventPayload trip = event("T", CustodyEventType::expense, berlin(2024, 6, 28, 7),
                                        berlin(2024, 6, 28, 7), "C2", {"B1"});
        trip.title = "Summer camp";
        trip.dueAmountText = "245.00";
        payload.events = {dentist, handover, call, school, trip};
        for (WidgetEventPayload& each : payload.events) {
            each.actionURL = QUrl("corvinta2://event/" + each.identifier);
        }
    }
    payload.saveToAppGroup();
}

TEST(WidgetScreenshots, RenderedByTheHost) {
    clearGroup();
    const QString folder = testscreenshots::outputFolder(QStringLiteral("widgets"));
    saveCalendarPayload();
    saveRemindersPayload(true);
    struct Shot {
        const char* name;
        QStringList arguments;
    };
    const QString calendar = QStringLiteral("tovquel.calendar-widget");
    const QString reminders = QStringLiteral("tovquel.reminders-widget");
    const Shot shots[] = {
        {"calendar-four-weeks", {"--render", calendar, "--family", "systemLarge", "--scale", "2"}},
        {"calendar-month",
         {"--render", calendar, "--family", "systemLarge", "--scale", "2", "--config", "spanMode=2",
          "--config", "barColorsRole=2"}},
        {"reminders-small-13",
         {"--render", reminders, "--family", "systemSmall", "--scale", "2", "--generation", "13"}},
        {"reminders-small-14",
         {"--render", reminders, "--family", "systemSmall", "--scale", "2", "--generation", "14"}},
        {"reminders-small-14-vibrant",
         {"--render", reminders, "--family", "systemSmall", "--scale", "2", "--mode", "vibrant"}},
        {"reminders-large",
         {"--render", reminders, "--family", "systemLarge", "--size", "364x350", "--scale", "2"}},
        {"reminders-extra-large",
         {"--render", reminders, "--family", "systemExtraLarge", "--scale", "1"}},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        EXPECT_EQ(render(shot.arguments, folder + "/" + shot.name + ".png"), 0);
    }
    saveRemindersPayload(false);
    EXPECT_EQ(render({"--render", reminders, "--family", "systemLarge", "--scale", "2"},
                     folder + "/reminders-large-empty.png"),
              0);

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(CORVINTA_WIDGETS_PNG_CHECK), folder + "/calendar-four-weeks.png"});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    clearGroup();
    std::cout << "Widget screenshots (" << QGuiApplication::platformName().toStdString() << ") in "
              << folder.toStdString() << std::endl;
}

}  // namespace
