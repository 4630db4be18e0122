#pragma once

// The pop-up menu that picks device calendars: one submenu per account,
// ordered by the account's title, one checkable item per calendar (in the
// order given) with the calendar's colour. In single selection a click
// checks that calendar alone (the export rule editor); in multiple
// selection it toggles it (the report's calendar chapter). The menu keeps
// its check marks and tells its delegate about every click, after the
// marks changed.
//
//   auto picker = CalendarPickerMenu::initWithCalendars(store.calendars(), chosen, true);
//   picker->pickerDelegate = editor;               // held weakly
//   QMenu* menu = makeMenu(picker->menu);          // items call back into the picker
//
// Each item stands for its calendar's identifier (`representedObject`).

#include "core/MenuModel.h"

#include "platform/devicecalendar/Calendar.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CalendarPickerMenu;

class CalendarPickerMenuDelegate {
public:
    virtual ~CalendarPickerMenuDelegate() = default;
    virtual void calendarPickerMenu(CalendarPickerMenu& menu,
                                    const devicecalendar::Calendar& didClickCalendar) = 0;
};

class CalendarPickerMenu : public std::enable_shared_from_this<CalendarPickerMenu> {
public:
    using CalendarPointer = std::shared_ptr<const devicecalendar::Calendar>;

    // The items of the identifiers start checked.
    static std::shared_ptr<CalendarPickerMenu> initWithCalendars(
        const std::vector<CalendarPointer>& calendars, const QStringList& selectedIdentifiers,
        bool allowsMultipleSelection);

    std::vector<CalendarPointer> calendars;
    bool allowsMultipleSelection = false;
    std::weak_ptr<CalendarPickerMenuDelegate> pickerDelegate;
    // Titled with "CALENDARS"; what the interface layer shows.
    MenuModel menu;

    // The action of every calendar item; `sender` is the chosen item (or
    // whatever the interface passes).
    void handleMenuItemCalendar(const MenuItem* sender);
    // Checks exactly the calendar of the identifier; an unknown identifier
    // clears every check mark.
    void selectCalendar(const QString& withIdentifier);

    // The calendar of an item, or null when the item stands for none.
    CalendarPointer calendarOf(const MenuItem& item) const;

private:
    CalendarPickerMenu() = default;
    void build(const QStringList& selectedIdentifiers);
    MenuItem* itemOf(const QString& identifier);
};
