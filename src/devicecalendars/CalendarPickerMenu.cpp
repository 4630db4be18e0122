/*
 * Builds a two-level menu model from device calendars and keeps its check marks in step with
 * clicks. Calendars are grouped into one submenu per account, and each item carries its calendar
 * identifier as represented text. An item's handler reaches the picker through a weak pointer and
 * calls handleMenuItemCalendar, which finds the calendar and the menu's own copy of the item by
 * that identifier, updates the marks, then tells the delegate. The picker must be owned by a
 * shared pointer before build runs.
 */
#include "devicecalendars/CalendarPickerMenu.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "devicecalendars/DeviceEventStore.h"

#include <QFileInfo>

using devicecalendar::Calendar;

std::shared_ptr<CalendarPickerMenu> CalendarPickerMenu::initWithCalendars(
    const std::vector<CalendarPointer>& calendars, const QStringList& selectedIdentifiers,
    bool allowsMultipleSelection) {
    std::shared_ptr<CalendarPickerMenu> picker(new CalendarPickerMenu());
    picker->calendars = calendars;
    picker->allowsMultipleSelection = allowsMultipleSelection;
    // build runs only after the shared pointer owns the picker, since weak_from_this in build
    // would otherwise yield an empty pointer and every item's handler would do nothing.
    picker->build(selectedIdentifiers);
    return picker;
}

void CalendarPickerMenu::build(const QStringList& selectedIdentifiers) {
    menu = MenuModel(localized(QStringLiteral("CALENDARS")));
    menu.autoenablesItems = false;
    // Groups by account (the folder that holds the calendar's folder, so two
    // accounts of one title stay apart), in the calendars' order within each.
    QStringList sources;
    QStringList sourceTitles;
    std::vector<std::vector<CalendarPointer>> groups;
    for (const CalendarPointer& calendar : calendars) {
        if (!calendar) {
            continue;
        }
        // A calendar at folderPath "/data/acct/work" groups under "/data/acct"; one without a
        // folder path groups by its account title instead.
        const QString source = calendar->folderPath.isEmpty()
                                   ? calendar->sourceTitle
                                   : QFileInfo(calendar->folderPath).absolutePath();
        // The linear search keeps accounts in first-seen order, which the sort below keeps for
        // equal titles.
        const qsizetype index = sources.indexOf(source);
        if (index >= 0) {
            groups[size_t(index)].push_back(calendar);
        } else {
            sources.append(source);
            sourceTitles.append(calendar->sourceTitle);
            groups.push_back({calendar});
        }
    }
    const std::weak_ptr<CalendarPickerMenu> weakSelf = weak_from_this();
    // Accounts are ordered by title in the locale's collation; two accounts with equal titles stay
    // in first-seen order.
    for (const size_t group : localizedOrder(sourceTitles)) {
        MenuModel submenu(sourceTitles[qsizetype(group)]);
        submenu.autoenablesItems = false;
        for (const CalendarPointer& calendar : groups[group]) {
            MenuItem& item = submenu.addItem(calendar->title, calendar->calendarIdentifier,
                                             QStringLiteral("handleMenuItemCalendar(_:)"));
            // A calendar without a colour gets neither the image nor a swatch.
            if (calendar->color) {
                item.imageName = QStringLiteral("MenuItem_Calendar");
                item.swatchColor = calendar->color;
            }
            item.state = selectedIdentifiers.contains(calendar->calendarIdentifier)
                             ? MenuItem::State::on
                             : MenuItem::State::off;
            // The weak capture keeps the menu's items from keeping the picker alive; a click after
            // the picker is gone does nothing.
            item.handler = [weakSelf](const MenuItem& chosen) {
                if (const auto self = weakSelf.lock()) {
                    self->handleMenuItemCalendar(&chosen);
                }
            };
        }
        MenuItem& account = menu.addItem(sourceTitles[qsizetype(group)]);
        account.setSubmenu(submenu);
    }
}

CalendarPickerMenu::CalendarPointer CalendarPickerMenu::calendarOf(const MenuItem& item) const {
    const std::optional<QString> identifier = item.representedText();
    if (!identifier) {
        return nullptr;
    }
    for (const CalendarPointer& calendar : calendars) {
        // The first calendar with the identifier wins; null entries are skipped.
        if (calendar && calendar->calendarIdentifier == *identifier) {
            return calendar;
        }
    }
    return nullptr;
}

MenuItem* CalendarPickerMenu::itemOf(const QString& identifier) {
    // Only submenu items of top-level entries are searched, matching the shape build produces.
    for (MenuItem& account : menu.items) {
        if (!account.hasSubmenu()) {
            continue;
        }
        for (MenuItem& item : account.submenu()->items) {
            if (item.representedText() == identifier) {
                return &item;
            }
        }
    }
    return nullptr;
}

void CalendarPickerMenu::handleMenuItemCalendar(const MenuItem* sender) {
    const QString function = QStringLiteral("handleMenuItemCalendar(_:)");
    if (!sender || sender->isSeparator()) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"), function);
        return;
    }
    const CalendarPointer calendar = calendarOf(*sender);
    if (!calendar) {
        LOG_ERROR(QStringLiteral("No calendar"), function);
        return;
    }
    // The interface hands over a copy: the menu's own item holds the state.
    MenuItem* item = itemOf(calendar->calendarIdentifier);
    // A disabled item or sender ends the click silently: no state change and no delegate call.
    if (!item || !item->enabled || !sender->enabled) {
        return;
    }
    if (allowsMultipleSelection) {
        item->state =
            item->state == MenuItem::State::on ? MenuItem::State::off : MenuItem::State::on;
    } else {
        selectCalendar(calendar->calendarIdentifier);
    }
    // An expired delegate is skipped without logging.
    if (const auto delegate = pickerDelegate.lock()) {
        delegate->calendarPickerMenu(*this, *calendar);
    }
}

void CalendarPickerMenu::selectCalendar(const QString& withIdentifier) {
    for (MenuItem& account : menu.items) {
        if (!account.hasSubmenu()) {
            continue;
        }
        for (MenuItem& item : account.submenu()->items) {
            // Items whose identifier matches no calendar keep their mark unchanged.
            if (const CalendarPointer calendar = calendarOf(item)) {
                item.state = calendar->calendarIdentifier == withIdentifier ? MenuItem::State::on
                                                                            : MenuItem::State::off;
            }
        }
    }
}
