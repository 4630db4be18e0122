// Real presses on the painted calendar: a bar is selected, then opened; a
// press beside the bars clears the selection, the next one offers the day's
// menu, whose "ADD EVENT" starts an event at the pointed time.

#include "MainCalendarFakes.h"

#include "app/maincalendar/MainCalendarPane.h"

#include "core/BerlinTime.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using berlintime::berlin;
using foundation::Date;

CustodyPerson person(const QString& identifier, CustodyPersonType type) {
    CustodyPerson person;
    person.managedObjectID = objectstore::ManagedObjectID(QStringLiteral("Person"), 1, false);
    person.identifier = identifier;
    person.type = type;
    person.nick = identifier;
    person.counterpartIdentifiers = QStringList{identifier};
    return person;
}

// One stored care event, 10 September 2024 09:00 to 13:00.
MemoryJournal oneEventJournal() {
    MemoryJournal journal;
    journal.token.clear();
    journal.storedPersons = {person("MOM", CustodyPersonType::caregiver),
                             person("ANNA", CustodyPersonType::child)};
    journal.storedEvents.push_back([] {
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("E"));
        event.managedObjectID = objectstore::ManagedObjectID(QStringLiteral("Event"), 1, false);
        event.status = CustodyEventStatus::planned;
        event.caregiver = QStringLiteral("MOM");
        event.beneficiaries = {QStringLiteral("ANNA")};
        event.plannedDateFrom = berlin(2024, 9, 10, 9);
        event.plannedDateTo = berlin(2024, 9, 10, 13);
        event.alignRelatedProperties();
        return event;
    }());
    return journal;
}

struct RecordingEditor : CustodyEventPresenter {
    std::vector<CustodyEvent> presented;
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget*) override {
        presented.push_back(event);
        return true;
    }
};

class CalendarClicksTest : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    MemoryJournal store = oneEventJournal();
    RecordingDeviceRequests deviceRequests;
    RecordingEditor editor;
    std::unique_ptr<MainCalendarViewController> controller;
    MainCalendarPane* pane = nullptr;

    void SetUp() override {
        MainCalendarServices services;
        services.store = &store;
        services.deviceEvents = &deviceRequests;
        services.eventEditor = &editor;
        services.settings = SettingsStore(defaults);
        services.beep = [] {};
        controller = std::make_unique<MainCalendarViewController>(std::move(services));
        pane = static_cast<MainCalendarPane*>(controller->calendarPane());
        pane->resize(1000, 720);
        controller->setKeyDate(berlin(2024, 9, 15));
    }

    CalendarView* view() const { return pane->calendarView(); }

    // Paints the page (which rebuilds the map of what lies where) and
    // answers the centre of the first element the test accepts.
    QPointF paintedPoint(const std::function<bool(const DrawingElement&)>& accepts) {
        (void)view()->grab();
        for (const DrawingElement& element : view()->calendarContainer()->drawingMap.elements) {
            if (accepts(element)) {
                return element.rect.center();
            }
        }
        ADD_FAILURE() << "nothing painted there";
        return {};
    }
    QPointF barPoint() {
        return paintedPoint([](const DrawingElement& element) {
            const auto* entry = std::any_cast<CalendarEntryPtr>(&element.representedObject);
            return entry && std::any_cast<CustodyEvent>(&(*entry)->context);
        });
    }
    // The middle of 12 September's cell, beside any bar.
    QPointF emptyPoint() {
        return paintedPoint([](const DrawingElement& element) {
            const auto* day = std::any_cast<CalendarDayPtr>(&element.representedObject);
            return day && (*day)->dateInterval.start() == berlin(2024, 9, 12);
        });
    }
    void press(const QPointF& point) {
        QMouseEvent event(QEvent::MouseButtonPress, point, view()->mapToGlobal(point),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }
};

}  // namespace

TEST_F(CalendarClicksTest, FirstPressSelectsSecondOpensBesideTheBarsTheDayMenu) {
    press(barPoint());
    ASSERT_EQ(controller->selectionContainer().custodyEvents.size(), 1u);
    EXPECT_TRUE(editor.presented.empty());
    EXPECT_EQ(view()->lastActionMenu(), nullptr);

    press(barPoint());
    EXPECT_EQ(store.reads, (std::vector<std::pair<QString, bool>>{{"E", true}}));
    ASSERT_EQ(editor.presented.size(), 1u);
    EXPECT_TRUE(editor.presented[0].blobContainer.has_value());

    // Beside the bars: first the selection goes, then the day's menu comes.
    press(emptyPoint());
    EXPECT_TRUE(controller->selectionContainer().isEmpty());
    EXPECT_EQ(view()->lastActionMenu(), nullptr);
    press(emptyPoint());
    QMenu* menu = view()->lastActionMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Add Event"));
    ASSERT_TRUE(controller->lastPointedDate());
    EXPECT_NEAR(*controller->lastPointedDate() - berlin(2024, 9, 12, 12), 0, 60);

    // "Call" starts at the pointed time, rounded down to five minutes.
    QMenu* types = menu->actions()[0]->menu();
    ASSERT_NE(types, nullptr);
    types->actions()[1]->trigger();
    ASSERT_EQ(editor.presented.size(), 2u);
    EXPECT_EQ(editor.presented[1].type, CustodyEventType::call);
    EXPECT_EQ(editor.presented[1].caregiver, "MOM");
    EXPECT_EQ(
        editor.presented[1].dateFrom,
        foundation::Date(
            std::floor(controller->lastPointedDate()->timeIntervalSinceReferenceDate() / 300) *
            300));
    view()->cancelActionMenuTracking();
}

TEST_F(CalendarClicksTest, RightClickOnABarOffersItsStatus) {
    const QPointF point = barPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point.toPoint(),
                            view()->mapToGlobal(point.toPoint()));
    QApplication::sendEvent(view(), &event);
    QMenu* menu = view()->lastActionMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open"));
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    QMenu* status = menu->actions()[2]->menu();
    ASSERT_NE(status, nullptr);
    emit status->aboutToShow();
    QStringList shown;
    for (QAction* action : status->actions()) {
        shown.append(QStringLiteral("%1 %2 %3")
                         .arg(action->text())
                         .arg(action->isChecked() ? "on" : "off")
                         .arg(action->isEnabled() ? "enabled" : "disabled"));
    }
    EXPECT_EQ(shown,
              (QStringList{"Planned on disabled", "Actual off enabled", "Canceled off enabled"}));
    view()->cancelActionMenuTracking();
}
