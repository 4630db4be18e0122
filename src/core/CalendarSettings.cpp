/*
 * Implements the calendar settings record's keys, its property-list coding and the calendar it
 * yields, together with the free week-start helpers and the weekday menu. gregorianCalendar copies
 * the current calendar's settings before it applies the record's first weekday. The week helpers
 * work on whatever calendar they are given.
 */
#include "core/CalendarSettings.h"

#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "platform/foundation/PropertyListCoding.h"

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using Component = foundation::CalendarComponent;

QString CalendarSettings::userDefaultsKey() { return settingskeys::calendarSettings.key; }

QString CalendarSettings::changeNotificationName() {
    return settingskeys::calendarSettings.changeNotification;
}

std::optional<foundation::PlistValue> CalendarSettings::toPropertyList() const {
    foundation::PlistKeyedEncoder fields;
    // An absent setting leaves the key out, so the default record encodes as an empty dictionary.
    fields.encodeIfPresent("firstWeekday", firstWeekday);
    return fields.value();
}

std::optional<CalendarSettings> CalendarSettings::fromPropertyList(
    const foundation::PlistValue& value) {
    foundation::PlistKeyedDecoder fields(value);
    CalendarSettings settings;
    settings.firstWeekday = fields.decodeIfPresent<FirstWeekday>("firstWeekday");
    // finish answers the record only when every decode succeeded, so an unknown weekday code makes
    // the whole record absent.
    return fields.finish(settings);
}

Calendar CalendarSettings::gregorianCalendar() const {
    const Calendar current = Calendar::current();
    Calendar calendar(Calendar::Identifier::gregorian, current.timeZone(), current.locale());
    // The current first weekday is copied first, so a record holding system or no setting, which
    // the checks below leave alone, keeps it.
    calendar.setFirstWeekday(current.firstWeekday());
    calendar.setMinimumDaysInFirstWeek(current.minimumDaysInFirstWeek());
    if (firstWeekday == FirstWeekday::sunday) {
        calendar.setFirstWeekday(1);
    } else if (firstWeekday == FirstWeekday::monday) {
        calendar.setFirstWeekday(2);
    }
    return calendar;
}

std::optional<Date> startOfWeek(const Calendar& calendar, Date date) {
    DateComponents parts = calendar.dateComponents(
        {Component::era, Component::year, Component::month, Component::weekOfMonth}, date);
    // Without a year, a month and a week of month, the parts cannot name a week; era may be
    // missing.
    if (!parts.year || !parts.month || !parts.weekOfMonth) {
        return std::nullopt;
    }
    // Setting the weekday to the calendar's first weekday, within the same week of month, selects
    // that week's first day.
    parts.weekday = calendar.firstWeekday();
    return calendar.date(parts);
}

std::optional<Date> firstWeekStartInMonth(const Calendar& calendar, Date date) {
    DateComponents parts =
        calendar.dateComponents({Component::era, Component::year, Component::month}, date);
    if (!parts.year || !parts.month) {
        return std::nullopt;
    }
    parts.weekday = calendar.firstWeekday();
    // Ordinal 1 picks the first occurrence of that weekday in the month, for example the month's
    // first Monday with Monday first.
    parts.weekdayOrdinal = 1;
    return calendar.date(parts);
}

MenuModel weekdaysMenu(const Calendar& calendar, const MenuItem::Handler& handler,
                       const QString& action) {
    MenuModel menu;
    menu.autoenablesItems = false;
    const QStringList names = calendar.standaloneWeekdaySymbols();
    // Always seven items. If the calendar gives fewer names, the later items are untitled rather
    // than left out.
    for (int index = 0; index < 7; ++index) {
        MenuItem& item = menu.addItem(index < names.size() ? names.at(index) : QString(),
                                      QVariant::fromValue(index + 1), action);
        item.handler = handler;
    }
    return menu;
}

std::optional<qsizetype> weekdayMenuItem(std::int64_t weekday, const MenuModel& menu) {
    for (qsizetype index = 0; index < menu.count(); ++index) {
        const std::optional<qint64> value = menu.items.at(index).representedInteger();
        if (!value) {
            printLine(QStringLiteral("Unsupported representedObject class"));
            // A non-integer item is reported and skipped, so it cannot hide a match that comes
            // after it.
            continue;
        }
        if (*value == weekday) {
            return index;
        }
    }
    return std::nullopt;
}
