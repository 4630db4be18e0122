// The calendar pane as a user drives it: the navigation strip by keyboard,
// the names assistive technology reads, and real presses on the painted page.

#include "MainCalendarFakes.h"

#include "app/maincalendar/MainCalendarPane.h"

#include "core/BerlinTime.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using berlintime::berlin;
using foundation::Date;

class MainCalendarPaneTest : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    MemoryJournal store;
    RecordingDeviceRequests deviceRequests;
    int beeps = 0;
    std::unique_ptr<MainCalendarViewController> controller;
    MainCalendarPane* pane = nullptr;

    void SetUp() override {
        MainCalendarServices services;
        services.store = &store;
        services.deviceEvents = &deviceRequests;
        services.settings = SettingsStore(defaults);
        services.beep = [this] { ++beeps; };
        controller = std::make_unique<MainCalendarViewController>(std::move(services));
        pane = static_cast<MainCalendarPane*>(controller->calendarPane());
        pane->resize(1000, 720);
        controller->setKeyDate(berlin(2024, 9, 15));
    }

    static void key(QWidget* widget, int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier,
                        code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier,
                          code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
};

TEST_F(MainCalendarPaneTest, ControlsAndTheCalendarHaveAccessibleNames) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             pane->monthControl(), pane->yearControl(), pane->todayPushButton(),
             pane->monthTextField(), pane->yearTextField(), pane->calendarView()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    for (NavigationSegmentedControl* control : {pane->monthControl(), pane->yearControl()}) {
        EXPECT_NE(control->segmentButton(0)->accessibleName(),
                  control->segmentButton(1)->accessibleName());
    }
    EXPECT_EQ(pane->todayPushButton()->text(), QStringLiteral("Today"));
    EXPECT_EQ(pane->monthTextField()->text(), QStringLiteral("September"));
    EXPECT_EQ(pane->yearTextField()->text(), QStringLiteral("2024"));
    EXPECT_TRUE(
        pane->calendarView()->accessibleDescription().contains(QStringLiteral("September 2024")));
}

TEST_F(MainCalendarPaneTest, EveryMonthTitleFitsThePaneAtItsMinimumWidth) {
    pane->show();
    for (int month = 1; month <= 12; ++month) {
        controller->setKeyDate(berlin(2026, month, 15));
        QApplication::processEvents();  // the new title's layout request
        pane->resize(pane->minimumSizeHint().width(), 720);
        QApplication::processEvents();
        for (QLabel* title : {pane->monthTextField(), pane->yearTextField()}) {
            SCOPED_TRACE(title->text().toStdString());
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
        }
        EXPECT_LE(pane->yearTextField()->geometry().right(),
                  pane->monthControl()->geometry().left());
    }
}

TEST_F(MainCalendarPaneTest, TabAndSpaceWorkTheNavigationStrip) {
    pane->show();
    QApplication::setActiveWindow(pane);
    QPushButton* previousMonth = pane->monthControl()->segmentButton(0);
    previousMonth->setFocus();
    key(previousMonth, Qt::Key_Space);
    EXPECT_EQ(controller->keyDate(), berlin(2024, 8, 1));

    struct Step {
        const char* name;
        QWidget* focus;
        Date keyDate;
    };
    const Step steps[] = {
        {"next month", pane->monthControl()->segmentButton(1), berlin(2024, 9, 1)},
        {"today", pane->todayPushButton(), berlin(2026, 12, 13)},
        {"previous year", pane->yearControl()->segmentButton(0), berlin(2025, 12, 1)},
        {"next year", pane->yearControl()->segmentButton(1), berlin(2026, 12, 1)},
    };
    for (const Step& step : steps) {
        key(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), step.focus) << step.name;
        key(step.focus, Qt::Key_Space);
        EXPECT_EQ(controller->keyDate(), step.keyDate) << step.name;
    }
    key(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pane->calendarView());
    pane->hide();
}

TEST_F(MainCalendarPaneTest, APressOnAnEmptyDayWritesThePointedTimeBeforeTheMenu) {
    CalendarView* view = pane->calendarView();
    (void)view->grab();
    std::optional<QRectF> cell;
    for (const DrawingElement& element : view->calendarContainer()->drawingMap.elements) {
        const auto* day = std::any_cast<CalendarDayPtr>(&element.representedObject);
        if (day && (*day)->dateInterval.start() == berlin(2024, 9, 10)) {
            cell = element.rect;
        }
    }
    ASSERT_TRUE(cell);
    const QPointF point(cell->left() + cell->width() * 0.75, cell->bottom() - 4);
    QMouseEvent press(QEvent::MouseButtonPress, point, view->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    ASSERT_TRUE(controller->lastPointedDate());
    EXPECT_NEAR(*controller->lastPointedDate() - berlin(2024, 9, 10, 18), 0, 60);

    controller->createCustodyEventFromToolbar(CustodyEventType::call);
    EXPECT_EQ(controller->lastPointedDate(), std::nullopt);
}

}  // namespace
