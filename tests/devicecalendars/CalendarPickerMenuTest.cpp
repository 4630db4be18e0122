#include "devicecalendars/CalendarPickerMenu.h"

#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using devicecalendar::Calendar;
using State = MenuItem::State;

std::shared_ptr<const Calendar> calendar(const QString& identifier, const QString& account,
                                         const QString& folder = {}) {
    auto made = std::make_shared<Calendar>();
    made->calendarIdentifier = identifier;
    made->title = identifier.section(QLatin1Char('/'), -1);
    made->sourceTitle = account;
    made->color = QColor(Qt::blue);
    made->folderPath = folder;
    return made;
}

struct Recorder : CalendarPickerMenuDelegate {
    void calendarPickerMenu(CalendarPickerMenu& menu, const Calendar& clicked) override {
        // The marks are already updated.
        clicks.append(clicked.calendarIdentifier);
        statesSeen.append(menu.menu.items[0].submenu()->items[0].state);
    }
    QStringList clicks;
    QList<State> statesSeen;
};

class CalendarPickerMenuTest : public ::testing::Test {
protected:
    // Two accounts, "Work" listed first but ordered after "Home".
    std::vector<std::shared_ptr<const Calendar>> calendars{calendar("Work/Team", "Work"),
                                                           calendar("Home/Family", "Home"),
                                                           calendar("Home/School", "Home")};

    static const MenuItem& item(const CalendarPickerMenu& picker, int account, int index) {
        return picker.menu.items[account].submenu()->items[index];
    }
    static QList<State> states(const CalendarPickerMenu& picker) {
        QList<State> all;
        for (const MenuItem& account : picker.menu.items) {
            for (const MenuItem& entry : account.submenu()->items) {
                all.append(entry.state);
            }
        }
        return all;
    }

    foundation::ScopedEnvironment environment;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(CalendarPickerMenuTest, OneSubmenuPerAccountInTitleOrder) {
    const auto picker = CalendarPickerMenu::initWithCalendars(calendars, {"Work/Team"}, true);
    EXPECT_EQ(picker->menu.title, "Calendars");
    ASSERT_EQ(picker->menu.count(), 2);
    EXPECT_EQ(picker->menu.items[0].title, "Home");
    EXPECT_EQ(picker->menu.items[1].title, "Work");
    ASSERT_EQ(picker->menu.items[0].submenu()->count(), 2);
    const MenuItem& family = item(*picker, 0, 0);
    EXPECT_EQ(family.title, "Family");
    EXPECT_EQ(family.representedText(), "Home/Family");
    EXPECT_EQ(family.imageName, "MenuItem_Calendar");
    EXPECT_EQ(family.swatchColor, QColor(Qt::blue));
    EXPECT_EQ(item(*picker, 0, 1).title, "School");
    EXPECT_EQ(states(*picker), (QList<State>{State::off, State::off, State::on}));

    // Two accounts of one title stay apart; no calendars: no items.
    const auto twins = CalendarPickerMenu::initWithCalendars(
        {calendar("a/One", "Mail", "/cal/a/One"), calendar("b/Two", "Mail", "/cal/b/Two")}, {},
        false);
    EXPECT_EQ(twins->menu.count(), 2);
    EXPECT_TRUE(CalendarPickerMenu::initWithCalendars({}, {}, false)->menu.isEmpty());
}

TEST_F(CalendarPickerMenuTest, SingleSelectionChecksOneAndAlwaysTells) {
    const auto picker = CalendarPickerMenu::initWithCalendars(calendars, {"Home/School"}, false);
    picker->pickerDelegate = recorder;
    // Through the item's handler, as the menu of the interface calls it.
    item(*picker, 0, 0).handler(item(*picker, 0, 0));
    EXPECT_EQ(states(*picker), (QList<State>{State::on, State::off, State::off}));
    picker->handleMenuItemCalendar(&item(*picker, 0, 0));
    EXPECT_EQ(states(*picker), (QList<State>{State::on, State::off, State::off}));
    EXPECT_EQ(recorder->clicks, (QStringList{"Home/Family", "Home/Family"}));
    EXPECT_EQ(recorder->statesSeen, (QList<State>{State::on, State::on}));

    picker->selectCalendar("Work/Team");
    EXPECT_EQ(states(*picker), (QList<State>{State::off, State::off, State::on}));
    picker->selectCalendar("Nowhere");
    EXPECT_EQ(states(*picker), (QList<State>{State::off, State::off, State::off}));
}

TEST_F(CalendarPickerMenuTest, MultipleSelectionTogglesAndMixedBecomesOn) {
    const auto picker =
        CalendarPickerMenu::initWithCalendars(calendars, {"Home/Family", "Work/Team"}, true);
    picker->pickerDelegate = recorder;
    picker->handleMenuItemCalendar(&item(*picker, 0, 0));
    picker->handleMenuItemCalendar(&item(*picker, 0, 1));
    EXPECT_EQ(states(*picker), (QList<State>{State::off, State::on, State::on}));
    picker->menu.items[0].submenu()->items[0].state = State::mixed;
    picker->handleMenuItemCalendar(&item(*picker, 0, 0));
    EXPECT_EQ(item(*picker, 0, 0).state, State::on);
    EXPECT_EQ(recorder->clicks.size(), 3);
}

TEST_F(CalendarPickerMenuTest, BadSendersAndDisabledItemsChangeNothing) {
    const auto picker = CalendarPickerMenu::initWithCalendars(calendars, {}, true);
    picker->pickerDelegate = recorder;
    picker->menu.items[0].submenu()->items[0].enabled = false;
    LogCapture log;
    picker->handleMenuItemCalendar(&item(*picker, 0, 0));
    picker->handleMenuItemCalendar(nullptr);
    picker->handleMenuItemCalendar(&picker->menu.items[0]);  // an account: no calendar
    EXPECT_EQ(log.entries(),
              "Error in <CalendarPickerMenu.cpp> handleMenuItemCalendar(_:) [#] Unsupported sender "
              "class\n\n"
              "Error in <CalendarPickerMenu.cpp> handleMenuItemCalendar(_:) [#] No calendar\n\n");
    EXPECT_EQ(states(*picker), (QList<State>{State::off, State::off, State::off}));
    EXPECT_TRUE(recorder->clicks.isEmpty());

    // A delegate that is gone is not called.
    recorder.reset();
    picker->handleMenuItemCalendar(&item(*picker, 0, 1));
    EXPECT_EQ(item(*picker, 0, 1).state, State::on);
}

}  // namespace
