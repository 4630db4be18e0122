#pragma once

// The user's calendar settings record (which weekday starts a week), the
// Gregorian calendar built from it, the calendar operations that the
// recurrence rule's date maths uses, and the weekday pop-up menu.
//
// The record is kept whole in the user defaults under
// "tovquel.calendarSettings"; the application reads it but never writes it,
// so the system's first weekday applies unless a stored record says
// otherwise. Its property-list form is a dictionary with the one optional key
// "firstWeekday" holding the code; an unknown code makes the record
// undecodable, and readers then use the default record:
//
//     const CalendarSettings settings = loadUserSettings<CalendarSettings>();

#include "core/MenuModel.h"
#include "core/PersistentUserSettings.h"
#include "core/StoredCode.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PlistValue.h"

#include <QString>

#include <cstdint>
#include <optional>

class CalendarSettings {
public:
    enum class FirstWeekday { system, sunday, monday };

    // Absent means the same as `system`.
    std::optional<FirstWeekday> firstWeekday;

    // "tovquel.calendarSettings" and
    // "tovquel.firstWeekdaySettingsDidChangeNotification".
    static QString userDefaultsKey();
    static QString changeNotificationName();

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CalendarSettings> fromPropertyList(const foundation::PlistValue& value);

    // A Gregorian calendar with the current calendar's locale, time zone,
    // first weekday and minimum days in the first week, then the first
    // weekday of the record (sunday 1, monday 2; system keeps the current).
    foundation::Calendar gregorianCalendar() const;

    bool operator==(const CalendarSettings&) const = default;
};

template <>
struct StoredCodes<CalendarSettings::FirstWeekday> {
    using T = CalendarSettings::FirstWeekday;
    static constexpr std::string_view typeName = "CalendarSettings.FirstWeekday";
    static constexpr CodeEntry<T> entries[] = {
        {T::system, "SYS", "system"},
        {T::sunday, "SUN", "sunday"},
        {T::monday, "MON", "monday"},
    };
};

// The code as a property-list text; an unknown code does not decode.
template <>
struct foundation::PlistCoding<CalendarSettings::FirstWeekday> {
    static std::optional<PlistValue> encode(CalendarSettings::FirstWeekday field) {
        return PlistValue(codeOf(field));
    }
    static std::optional<CalendarSettings::FirstWeekday> decode(const PlistValue& value) {
        const std::optional<QString> code = value.toText();
        return code ? fromCode<CalendarSettings::FirstWeekday>(*code) : std::nullopt;
    }
};

// --- Calendar operations (each answers absent where the calendar cannot)
//
// The start of a month, of the next month and of the next day are the date
// helpers startOfMonth, startOfNextMonth and startOfNextDay (DateHelpers.h).

// 00:00 of the first day of the week, in the month's week numbering, that
// holds the date (from its year, month and week of month, with the weekday
// set to the calendar's first weekday). A week belongs to the month of its
// first day: the week holding Wednesday 1 October 2025 starts on Monday
// 29 September with Monday first.
std::optional<foundation::Date> startOfWeek(const foundation::Calendar& calendar,
                                            foundation::Date date);

// 00:00 of the first day of the date's month that is the calendar's first
// weekday.
std::optional<foundation::Date> firstWeekStartInMonth(const foundation::Calendar& calendar,
                                                      foundation::Date date);

// Seven items, Sunday first whatever the calendar's first weekday, titled
// with the calendar's stand-alone weekday names and representing 1 (Sunday)
// ... 7 (Saturday) as integers; automatic enabling off.
MenuModel weekdaysMenu(const foundation::Calendar& calendar,
                       const MenuItem::Handler& handler = {}, const QString& action = {});

// The index of the first item representing the weekday number. Items that
// represent no integer print "Unsupported representedObject class" and are
// skipped.
std::optional<qsizetype> weekdayMenuItem(std::int64_t weekday, const MenuModel& menu);
