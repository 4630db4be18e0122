#pragma once

// The built-in public and regional holidays of a region, read from the
// "holidays" property list shipped with the application: per region, lists
// of precalculated dates (movable feasts) and rules (a fixed month day, or
// the n-th or last weekday of a month plus an offset in days). A store is
// made for one region, never changes, and answers the holiday entries of a
// date interval; safe to use from any thread.
//
// The file is a dictionary with the sections "precalculated" and
// "ruleBased", each a dictionary from region code to an array of
// definitions. Bad definitions are reported with one line each and skipped;
// a missing file, section or region gives an empty store silently.

#include "calendar/CalendarEntry.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/PlistValue.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct PrecalculatedDateHolidayDefinition {
    QString identifier;
    QString title;
    QString comment;
    CalendarEntry::EntryType entryType = CalendarEntry::EntryType::fixedPublicHoliday;
    // Starts of days in the reading calendar, in file order.
    std::vector<foundation::Date> occurrences;

    static std::optional<PrecalculatedDateHolidayDefinition> init(
        const foundation::PlistValue& dictionary, const foundation::Calendar& calendar);
};

struct RuleBasedDateHolidayDefinition {
    QString identifier;
    QString title;
    QString comment;
    CalendarEntry::EntryType entryType = CalendarEntry::EntryType::fixedPublicHoliday;
    int month = 1;
    std::optional<int> monthDayNumber;
    // 1 = Sunday ... 7 = Saturday.
    std::optional<int> weekday;
    // 1, 2, ... for the n-th such weekday of the month, -1 for the last.
    std::optional<int> weekdayOrdinal;
    // Days added to the n-th weekday.
    std::optional<int> offset;

    // "weekdaySymbol" is read as the English short weekday name ("Sun" ...
    // "Sat") whatever the user's locale, since the file is written in it.
    static std::optional<RuleBasedDateHolidayDefinition> init(
        const foundation::PlistValue& dictionary);
    // The rule's day in the year, or absent (with a line where the rule
    // cannot be evaluated).
    std::optional<foundation::Date> occurrenceDate(int year,
                                                   const foundation::Calendar& calendar) const;
};

class InternalHolidayStore {
public:
    using PrecalculatedDateHolidayDefinition = ::PrecalculatedDateHolidayDefinition;
    using RuleBasedDateHolidayDefinition = ::RuleBasedDateHolidayDefinition;

    // The packaged file.
    static QString defaultDataFilePath() { return QStringLiteral(":/calendar/holidays.plist"); }

    // Callers pass the locale's region code, or "US" when it has none.
    static std::shared_ptr<InternalHolidayStore> initForRegionCode(
        const QString& regionCode, const QString& dataFilePath = defaultDataFilePath());
    virtual ~InternalHolidayStore() = default;

    // The current calendar when the store was made; used for reading only.
    foundation::Calendar calendar;
    std::vector<PrecalculatedDateHolidayDefinition> fixedDatesDefinitions;
    std::vector<RuleBasedDateHolidayDefinition> ruleBasedDatesDefinitions;

    // One entry per holiday whose day starts in [start, end), computed in
    // the calendar, sorted by entry ordering.
    virtual std::vector<CalendarEntryPtr> holidayEntries(
        const foundation::DateInterval& interval, const foundation::Calendar& calendar) const;

    // The raw definitions of the region's section; absent when the file, the
    // section or the region is missing.
    static std::optional<foundation::PlistArray> precalculatedDefinitions(
        const QString& regionCode, const QString& dataFilePath = defaultDataFilePath());
    static std::optional<foundation::PlistArray> ruleBasedDefinitions(
        const QString& regionCode, const QString& dataFilePath = defaultDataFilePath());

    // The "BuiltInCalendarOff" entry of "tovquel.internalHolidayStoreSettings";
    // a change posts "tovquel.internalHolidayStoreDidChangeNotification".
    static bool isBuiltInCalendarOn();
    static void setBuiltInCalendarOn(bool on);
    static QString changeNotificationName() {
        return QStringLiteral("tovquel.internalHolidayStoreDidChangeNotification");
    }

    // "2026-04-05": midnight of that day in the calendar; absent with
    // "Error in Date.init: Invalid plistDateString" when unreadable.
    static std::optional<foundation::Date> dateFromPlistDateString(
        const QString& text, const foundation::Calendar& calendar);

protected:
    InternalHolidayStore() = default;
};
