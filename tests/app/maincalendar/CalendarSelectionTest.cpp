#include "app/maincalendar/CalendarSelection.h"

#include "app/maincalendar/CalendarActionsFixture.h"

#include "core/BerlinTime.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

using namespace calendarfixture;
using berlintime::berlin;
using foundation::Date;
using Action = CalendarClickDecision::Action;
using Style = CalendarEntry::SelectionStyle;

TEST(CalendarSelectionTest, EveryPressIsOneDecision) {
    CustodyEvent unsaved = storedEvent("NEW");
    unsaved.managedObjectID.reset();
    CustodyEvent occurrence = unsaved;
    occurrence.status = CustodyEventStatus::virtualSpot;
    const CalendarDayPtr cell = day(Date(0), Date(86400));

    struct Case {
        const char* name;
        std::vector<DrawingElement> elements;
        bool hasSelection;
        Action action;
        QString subject;
    };
    const Case cases[] = {
        {"empty spot, nothing selected", {element(cell)}, false, Action::showMenu, ""},
        {"empty spot with a selection", {element(cell)}, true, Action::clearSelection, ""},
        {"first click selects",
         {element(cell), element(entry(storedEvent("A")))},
         true,
         Action::selectCustodyEvent,
         "A"},
        {"second click opens the stored event",
         {element(entry(storedEvent("A"), Style::selected))},
         true,
         Action::openStoredCustodyEvent,
         "A"},
        {"an unsaved event is selected first",
         {element(entry(unsaved))},
         false,
         Action::selectCustodyEvent,
         "NEW"},
        {"then opened as it is",
         {element(entry(unsaved, Style::selected))},
         true,
         Action::openUnsavedCustodyEvent,
         "NEW"},
        {"a grey occurrence does nothing",
         {element(entry(occurrence))},
         false,
         Action::nothing,
         "NEW"},
        {"a selected grey occurrence neither",
         {element(entry(occurrence, Style::selected))},
         true,
         Action::nothing,
         "NEW"},
        {"a device event is selected",
         {element(entry(deviceEvent("Dentist")))},
         false,
         Action::selectDeviceEvent,
         "Dentist"},
        {"and then shown in the viewer",
         {element(entry(deviceEvent("Dentist"), Style::selected))},
         true,
         Action::openDeviceEvent,
         "Dentist"},
        {"a holiday does nothing", {element(holidayEntry())}, false, Action::nothing, ""},
        {"of overlapping bars the first decides",
         {element(entry(storedEvent("B"))), element(entry(storedEvent("A"), Style::selected))},
         true,
         Action::selectCustodyEvent,
         "B"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const CalendarClickDecision decision =
            CalendarClickDecision::decide(row.elements, row.hasSelection);
        EXPECT_EQ(decision.action, row.action);
        EXPECT_EQ(decision.isConsumed(), row.action != Action::showMenu);
        const QString subject = decision.custodyEvent  ? decision.custodyEvent->identifier
                                : decision.deviceEvent ? decision.deviceEvent->title
                                                       : QString();
        EXPECT_EQ(subject, row.subject);
    }
}

TEST(CalendarSelectionTest, CommitSelectsOrOpensWhatWasDecided) {
    Recorders recorders;
    const CalendarActionServices services = recorders.services();
    CustodyEvent withAttachments = storedEvent("A");
    withAttachments.blobContainer = BlobContainer{};
    recorders.stored.emplace("A", withAttachments);
    const auto decide = [](const CalendarEntryPtr& clicked) {
        return CalendarClickDecision::decide({element(clicked)}, true);
    };

    EXPECT_FALSE(commitCalendarClick(CalendarClickDecision::decide({}, false), services));
    EXPECT_TRUE(commitCalendarClick(CalendarClickDecision::decide({}, true), services));
    EXPECT_TRUE(commitCalendarClick(decide(entry(deviceEvent("Dentist"))), services));
    ASSERT_EQ(recorders.selections.size(), 2u);
    EXPECT_TRUE(recorders.selections[0].empty());
    ASSERT_EQ(recorders.selections[1].size(), 1u);
    EXPECT_EQ(std::any_cast<DeviceEvent>(recorders.selections[1][0]).title, "Dentist");

    // The second click reads the event again, with its attachments.
    CustodyEvent onPage = storedEvent("A");
    onPage.title = "As drawn";
    EXPECT_TRUE(commitCalendarClick(decide(entry(onPage, Style::selected)), services));
    EXPECT_EQ(recorders.reads, (std::vector<std::pair<QString, bool>>{{"A", true}}));
    ASSERT_EQ(recorders.editor.presented.size(), 1u);
    EXPECT_EQ(recorders.editor.presented[0], withAttachments);

    // Gone from the store: logged, consumed, nothing opens.
    {
        LogCapture log;
        EXPECT_TRUE(
            commitCalendarClick(decide(entry(storedEvent("GONE"), Style::selected)), services));
        EXPECT_EQ(log.entries(),
                  "Error in <CalendarSelection.cpp> calendarView(_:commitSelectionOf:"
                  "userActionEvent:) [#] No custodyEvent\n\n");
    }
    EXPECT_EQ(recorders.editor.presented.size(), 1u);

    // Windows that cannot be shown beep.
    recorders.editor.answer = false;
    recorders.viewer.answer = false;
    CustodyEvent unsaved = storedEvent("NEW");
    unsaved.managedObjectID.reset();
    EXPECT_TRUE(commitCalendarClick(decide(entry(unsaved, Style::selected)), services));
    EXPECT_TRUE(
        commitCalendarClick(decide(entry(deviceEvent("Dentist"), Style::selected)), services));
    EXPECT_EQ(recorders.editor.presented.back(), unsaved);
    EXPECT_EQ(recorders.viewer.presented.size(), 1u);
    EXPECT_EQ(recorders.beeps, 2);
}

TEST(CalendarSelectionTest, PointedDateMapsTheCellWidthOntoItsDay) {
    foundation::ScopedEnvironment environment;
    const QRectF cellRect(100, 50, 240, 80);
    const DrawingMap map{
        {element(day(berlin(2024, 3, 30), berlin(2024, 3, 31)), cellRect),
         element(day(berlin(2024, 3, 31), berlin(2024, 4, 1)), cellRect.translated(240, 0)),
         element(day(Date(100), Date(100)), QRectF(0, 200, 10, 10))}};
    struct Case {
        const char* name;
        QPointF point;
        std::optional<Date> date;
        std::string log;
    };
    const Case cases[] = {
        {"middle of a 24-hour day", {220, 60}, berlin(2024, 3, 30, 12), ""},
        {"left edge", {100, 60}, berlin(2024, 3, 30), ""},
        {"middle of the 23-hour day", {460, 60}, berlin(2024, 3, 31, 12, 30), ""},
        {"outside every cell", {10, 10}, std::nullopt, ""},
        {"a day without length", {5, 205}, std::nullopt, "Invalid day duration"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_EQ(pointedDate(map, row.point), row.date);
        EXPECT_EQ(log.entries(), row.log.empty() ? std::string()
                                                 : "Error in <CalendarSelection.cpp> "
                                                   "pointedDate(at:) [#] " +
                                                       row.log + "\n\n");
    }
}
