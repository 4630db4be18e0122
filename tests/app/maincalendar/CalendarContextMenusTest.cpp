#include "app/maincalendar/CalendarContextMenus.h"

#include "MainCalendarFakes.h"

#include "app/maincalendar/CalendarActionsFixture.h"

#include "core/BerlinTime.h"
#include "database/CloudKitStore.h"
#include "support/LogCapture.h"
#include "ui/MenuModelMenu.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace calendarfixture;
using berlintime::berlin;
using foundation::Date;
using Status = CustodyEventStatus;

namespace {

struct StatusItems {
    bool plannedOn, plannedEnabled, actualOn, actualEnabled, canceledOn, canceledEnabled;
    bool operator==(const StatusItems&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StatusItems& items) {
    return out << "planned " << items.plannedOn << items.plannedEnabled << ", actual "
               << items.actualOn << items.actualEnabled << ", canceled " << items.canceledOn
               << items.canceledEnabled;
}

const MenuModel& statusSubmenu(const MenuModel& menu) { return *menu.items.at(2).submenu(); }

// The three STATUS items as they show once validated.
StatusItems validatedStatusItems(const MenuModel& menu) {
    const MenuModel& status = statusSubmenu(menu);
    std::vector<MenuItem> items(status.items.begin(), status.items.end());
    for (MenuItem& item : items) {
        status.validateItem(item);
    }
    const auto on = [](const MenuItem& item) { return item.state == MenuItem::State::on; };
    return {on(items[0]),     items[0].enabled, on(items[1]),
            items[1].enabled, on(items[2]),     items[2].enabled};
}

QStringList titles(const MenuModel& menu) {
    QStringList titles;
    for (const MenuItem& item : menu.items) {
        titles.append(item.isSeparator() ? QStringLiteral("-") : item.title);
    }
    return titles;
}

}  // namespace

TEST(CalendarContextMenusTest, StatusItemsFollowTheEventAndTheRule) {
    Recorders recorders;
    const CalendarContextMenus menus(recorders.services());
    CustodyEvent shared = storedEvent("S");
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    CustodyEvent generated = storedEvent("G", Status::virtualSpot);
    generated.managedObjectID.reset();
    recorders.unsaved.events.insert("E", storedEvent("E"));

    struct Case {
        const char* name;
        CustodyEvent event;
        bool locked;
        StatusItems items;
    };
    const Case cases[] = {
        {"planned", storedEvent("P"), false, {true, false, false, true, false, true}},
        {"canceled",
         storedEvent("C", Status::canceled),
         false,
         {false, true, false, true, true, false}},
        {"actual",
         storedEvent("A", Status::actual),
         false,
         {false, true, true, false, false, true}},
        {"unscheduled",
         storedEvent("U", Status::unscheduled),
         false,
         {false, true, true, false, false, false}},
        {"a stored virtual spot",
         storedEvent("V", Status::virtualSpot),
         false,
         {true, false, false, true, false, true}},
        {"shared read-only", shared, false, {true, false, false, false, false, false}},
        {"open in an editor", storedEvent("E"), false, {true, false, false, false, false, false}},
        {"store locked", storedEvent("P"), true, {true, false, false, false, false, false}},
        {"a generated occurrence is not in the store",
         generated,
         false,
         {true, false, false, false, false, false}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        recorders.locked = false;
        const MenuModel menu = menus.custodyEventMenu(row.event);
        EXPECT_EQ(titles(menu), (QStringList{"Open", "-", "Status"}));
        EXPECT_EQ(titles(statusSubmenu(menu)), (QStringList{"Planned", "Actual", "Canceled"}));
        // The state comes from the moment the submenu shows.
        recorders.locked = row.locked;
        EXPECT_EQ(validatedStatusItems(menu), row.items);
    }
}

TEST(CalendarContextMenusTest, StatusSubmenuIsValidatedWhenItShows) {
    Recorders recorders;
    const CalendarContextMenus menus(recorders.services());
    std::unique_ptr<QMenu> menu(makeMenu(menus.custodyEventMenu(storedEvent("P"))));
    QMenu* status = menu->actions().at(2)->menu();
    ASSERT_NE(status, nullptr);
    const auto enabled = [status] {
        QList<bool> flags;
        for (QAction* action : status->actions()) {
            flags.append(action->isEnabled());
        }
        return flags;
    };
    EXPECT_EQ(enabled(), (QList<bool>{false, true, true}));
    EXPECT_TRUE(status->actions().at(0)->isChecked());
    recorders.locked = true;
    emit status->aboutToShow();
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
    EXPECT_TRUE(status->actions().at(0)->isChecked());
    EXPECT_FALSE(status->actions().at(1)->isChecked());
}

// The status change against a real store: checked again when chosen, then
// written aligned, with a pass five seconds later.
TEST(CalendarContextMenusTest, ChosenStatusIsCheckedAgainAndStored) {
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    CloudKitStore* opened = openSharedStore(folder.path());
    ASSERT_NE(opened, nullptr);
    CloudKitStore& store = *opened;
    foundation::ManualDelayClock clock;
    foundation::DelayClock::setCurrent(&clock);

    CustodyEvent planned = CustodyEvent::initNew(CustodyEventType::care, "P");
    planned.status = Status::planned;
    planned.plannedDateFrom = berlin(2026, 12, 20, 10);
    planned.plannedDateTo = berlin(2026, 12, 20, 12);
    planned.alignRelatedProperties();
    ASSERT_TRUE(store.updateOrInsertEvent(planned, false, 0));
    ASSERT_TRUE(store.savePersistentContentChangesPostingNotification(false));
    const std::optional<CustodyEvent> onPage = store.event("P", false);
    ASSERT_TRUE(onPage);

    Recorders recorders;
    CalendarActionServices services = recorders.services();
    services.useStore(store);
    const CalendarContextMenus menus(services);
    const MenuModel menu = menus.custodyEventMenu(*onPage);
    const qsizetype canceled = 2;
    ASSERT_TRUE(statusSubmenu(menu).items[canceled].enabled);

    // A pass that began after the menu opened refuses the change.
    store.setUserInitiatedContentChangesLockDate(foundation::now());
    {
        LogCapture log;
        EXPECT_TRUE(statusSubmenu(menu).trigger(canceled));
        EXPECT_EQ(log.entries(),
                  "Error in <CalendarContextMenus.cpp> "
                  "commitStatusChange(of:toStatus:) [#] Changes not permited\n\n");
    }
    EXPECT_EQ(store.event("P", false)->status, Status::planned);
    EXPECT_EQ(clock.pendingCount(), 0u);

    store.setUserInitiatedContentChangesLockDate(std::nullopt);
    // Actual dates of the stored event that the alignment must bring back.
    CustodyEvent drifted = *store.event("P", false);
    drifted.dateTo = drifted.dateTo + 600.0;
    ASSERT_TRUE(store.updateOrInsertEvent(drifted, false, 0));
    EXPECT_TRUE(statusSubmenu(menu).trigger(canceled));
    const CustodyEvent stored = *store.event("P", false);
    EXPECT_EQ(stored.status, Status::canceled);
    EXPECT_EQ(stored.dateTo, stored.plannedDateTo);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(4.9);
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(0.1);
    EXPECT_EQ(clock.pendingCount(), 0u);

    foundation::DelayClock::setCurrent(nullptr);
    CloudKitStore::resetSharedForTesting();
    foundation::NotificationCenter::resetDefaultForTesting();
}

TEST(CalendarContextMenusTest, DeviceEventMenuOffersImportOnlyForLongOwnEvents) {
    Recorders recorders;
    const CalendarContextMenus menus(recorders.services());
    DeviceEvent social = deviceEvent("Party");
    social.isFacebookEvent = true;
    DeviceEvent exported = deviceEvent("Visit");
    exported.isCalSyncExportedEvent = true;
    struct Case {
        const char* name;
        DeviceEvent event;
        QStringList titles;
    };
    const Case cases[] = {
        {"299 seconds", deviceEvent("Short", 299), {"Open", "-"}},
        {"300 seconds", deviceEvent("Long", 300), {"Open", "-", "Import as Parenting Time"}},
        {"social network", social, {"Open", "-"}},
        {"our own export", exported, {"Open", "-"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titles(menus.deviceEventMenu(row.event)), row.titles);
    }
}

TEST(CalendarContextMenusTest, MenuFollowsTheFirstEntryElseTheDay) {
    foundation::ScopedEnvironment environment;
    Recorders recorders;
    const CalendarContextMenus menus(recorders.services());
    const CalendarDayPtr plainDay = day(Date(0), Date(86400));
    const CalendarDayPtr birthdays = day(Date(86400), Date(172800));
    DeviceEvent anna = deviceEvent("Anna & <b>Ben</b>");
    anna.isBirthday = true;
    DeviceEvent carl = deviceEvent("Carl");
    carl.isBirthday = true;
    birthdays->birthdays = {entry(anna), entry(carl)};
    const Date pointed(43200);

    EXPECT_FALSE(menus.menu({}, std::nullopt));
    EXPECT_FALSE(menus.menu({element(plainDay)}, std::nullopt));
    EXPECT_FALSE(menus.menu({element(plainDay), element(holidayEntry())}, pointed));
    EXPECT_EQ(titles(*menus.menu({element(plainDay), element(entry(storedEvent("A")))}, pointed)),
              (QStringList{"Open", "-", "Status"}));
    EXPECT_EQ(titles(*menus.menu({element(entry(deviceEvent("X")))}, std::nullopt)),
              (QStringList{"Open", "-", "Import as Parenting Time"}));

    const MenuModel plain = *menus.menu({element(plainDay)}, pointed);
    EXPECT_EQ(titles(plain), QStringList{"Add Event"});
    EXPECT_EQ(titles(*plain.items[0].submenu()),
              (QStringList{"Parenting Time", "Call", "Expense", "Memo"}));
    // Only the first day cell under the point counts.
    const MenuModel withBirthdays = *menus.menu({element(birthdays), element(plainDay)}, pointed);
    EXPECT_EQ(titles(withBirthdays), (QStringList{"Add Event", "-", "Birthdays"}));
    EXPECT_EQ(titles(*withBirthdays.items[2].submenu()),
              (QStringList{"Anna && <b>Ben</b>", "Carl"}));
}

TEST(CalendarContextMenusTest, BirthdayLinksOpenOnlyKnownKinds) {
    foundation::ScopedEnvironment environment;
    Recorders recorders;
    const CalendarContextMenus menus(recorders.services());
    struct Case {
        QString link;
        bool opens;
        std::string log;
    };
    const Case cases[] = {
        {"https://example.org/anna", true, ""},       {"mailto:anna@example.org", true, ""},
        {"corvinta2://calendar", true, ""},           {"file:///etc/passwd", false, "file"},
        {"javascript:alert(1)", false, "javascript"}, {"", false, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.link.toStdString());
        DeviceEvent birthday = deviceEvent("Anna");
        birthday.isBirthday = true;
        if (!row.link.isEmpty()) {
            birthday.url = QUrl(row.link);
        }
        const CalendarDayPtr cell = day(Date(0), Date(86400));
        cell->birthdays = {entry(birthday)};
        const MenuModel menu = *menus.menu({element(cell)}, Date(100));
        recorders.opener.opened.clear();
        LogCapture log;
        EXPECT_TRUE(menu.items[2].submenu()->trigger(0));
        EXPECT_EQ(recorders.opener.opened.size(), row.opens ? 1u : 0u);
        EXPECT_EQ(log.entries(), row.log.empty()
                                     ? std::string()
                                     : "Error in <CalendarContextMenus.cpp> "
                                       "handleMenuItemBirthdayOpen(_:) [#] Refused to open a "
                                       "link of scheme \"" +
                                           row.log + "\"\n\n");
    }
}

TEST(CalendarContextMenusTest, ItemsOpenImportAndCreateInTheEditor) {
    foundation::ScopedEnvironment environment;
    Recorders recorders;
    recorders.persons = {CustodyPerson::initNew(CustodyPersonType::caregiver),
                         CustodyPerson::initNew(CustodyPersonType::child)};
    const CalendarContextMenus menus(recorders.services());

    // "OPEN" reads the stored event with its attachments.
    CustodyEvent withAttachments = storedEvent("A");
    withAttachments.title = "Stored";
    recorders.stored.emplace("A", withAttachments);
    EXPECT_TRUE(menus.custodyEventMenu(storedEvent("A")).trigger(0));
    EXPECT_EQ(recorders.reads.back(), (std::pair<QString, bool>{"A", true}));
    EXPECT_EQ(recorders.editor.presented.back().title, "Stored");

    // The import is a new, unsaved care event with the default persons.
    EXPECT_TRUE(menus.deviceEventMenu(deviceEvent("Weekend at Dad's")).trigger(2));
    const CustodyEvent imported = recorders.editor.presented.back();
    EXPECT_EQ(imported.type, CustodyEventType::care);
    EXPECT_EQ(imported.title, "Weekend at Dad's");
    EXPECT_FALSE(imported.managedObjectID);
    EXPECT_EQ(imported.caregiver, recorders.persons[0].identifier);
    EXPECT_EQ(imported.beneficiaries, QStringList{recorders.persons[1].identifier});
    EXPECT_TRUE(recorders.written.empty());

    // "ADD EVENT" starts at the pointed time.
    recorders.pointedDate = berlin(2026, 12, 20, 9, 2);
    const MenuModel day = menus.emptyDayMenu({});
    EXPECT_TRUE(day.items[0].submenu()->trigger(1));
    EXPECT_EQ(recorders.editor.presented.back().type, CustodyEventType::call);
    EXPECT_EQ(recorders.editor.presented.back().dateFrom, berlin(2026, 12, 20, 9));

    // Device events open in the viewer; failures beep.
    recorders.viewer.answer = false;
    EXPECT_TRUE(menus.deviceEventMenu(deviceEvent("Dentist")).trigger(0));
    EXPECT_EQ(recorders.viewer.presented.back().title, "Dentist");
    EXPECT_EQ(recorders.beeps, 1);

    // Items whose subject is of the wrong kind log and do nothing.
    LogCapture log;
    MenuItem wrong = day.items[0].submenu()->items[0];
    wrong.representedObject = 1;
    wrong.handler(wrong);
    EXPECT_EQ(log.entries(),
              "Error in <CalendarContextMenus.cpp> handleCreateCustodyEvent(_:) "
              "[#] No custodyEventType\n\n");
}
