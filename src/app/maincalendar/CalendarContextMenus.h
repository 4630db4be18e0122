#pragma once

// The month calendar's context menus, as toolkit-neutral MenuModels (src/ui
// turns them into QMenus), and what their items do.
//
// Under a custody event bar: "OPEN" and a "STATUS" submenu ("PLANNED",
// "ACTUAL", "CANCELED") whose items are checked and enabled each time the
// submenu is about to show, from the copy of the event the menu carries, and
// checked again against the stored event when one is chosen. Under a device
// event bar: "OPEN" and, for an event of at least five minutes that is
// neither from a social network nor exported by us, "IMPORT AS PARENTING
// TIME". Beside the bars: "ADD EVENT" and the day's birthdays. A built-in
// holiday, or a point outside every cell, has no menu.
//
// Status changes are refused for events an open editor holds unsaved, for
// events that are not the user's own, for events that are not in the store
// (a generated occurrence of a series open in an editor) and while a pass
// transfers records. Birthday links open only when they are http, https,
// mailto or this application's own.

#include "app/maincalendar/CalendarActionServices.h"

#include "calendar/CalendarLayout.h"

#include "core/CustodyEvent.h"
#include "core/MenuModel.h"
#include "devicecalendars/DeviceEvent.h"

#include "platform/foundation/Date.h"

#include <memory>
#include <optional>
#include <vector>

class CalendarContextMenus {
public:
    // A device event shorter than this (seconds) cannot be imported.
    static constexpr double minimumImportDuration = 300.0;
    static constexpr int statusChangeSyncDelay = 5;

    explicit CalendarContextMenus(CalendarActionServices services);

    const CalendarActionServices& services() const { return *m_services; }

    // The menu for the elements under the point (in map order): the first
    // calendar entry's menu, else the day menu when a date is pointed at.
    std::optional<MenuModel> menu(const std::vector<DrawingElement>& elements,
                                  const std::optional<foundation::Date>& pointedDate) const;

    MenuModel custodyEventMenu(const CustodyEvent& event) const;
    MenuModel deviceEventMenu(const DeviceEvent& event) const;
    // "ADD EVENT", and the birthdays of the first day cell under the point.
    MenuModel emptyDayMenu(const std::vector<DrawingElement>& elements) const;

    // Sets a STATUS item's state and enabling from the event it carries; other
    // items keep theirs.
    void validateMenuItem(MenuItem& item) const;
    bool canChangeStatus(const CustodyEvent& event, CustodyEventStatus status) const;
    // Re-reads the stored event, checks the change again and writes it.
    bool commitStatusChange(const CustodyEvent& event, CustodyEventStatus status) const;

    void handleMenuItemCustodyEventOpen(const MenuItem& sender) const;
    void handleMenuItemCustodyEventStatus(const MenuItem& sender, CustodyEventStatus status) const;
    void handleMenuItemDeviceEventOpen(const MenuItem& sender) const;
    void handleMenuItemDeviceEventImport(const MenuItem& sender) const;
    void handleMenuItemBirthdayOpen(const MenuItem& sender) const;
    // The "ADD EVENT" items: a new event of the chosen type at the pointed
    // time, in the editor.
    void handleCreateCustodyEvent(const MenuItem& sender) const;
    // The same for the toolbar, which forgets the pointed time first.
    void createCustodyEvent(CustodyEventType type) const;

private:
    // Handlers hold the services, not the object: a menu may outlive it.
    std::shared_ptr<const CalendarActionServices> m_services;
    explicit CalendarContextMenus(std::shared_ptr<const CalendarActionServices> services);
    MenuItem::Handler handler(void (CalendarContextMenus::*member)(const MenuItem&) const) const;
};
