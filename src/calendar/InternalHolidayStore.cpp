/*
 * Loads a region's holiday definitions from a property-list data file and turns them into
 * whole-day calendar entries. initForRegionCode reads the region's "precalculated" and "ruleBased"
 * arrays, parsing each dictionary into a definition and dropping any that fail; holidayEntries
 * then builds entries for the requested interval, from each precalculated date that falls in it
 * and from each rule in each year it touches, and keeps only entries that start inside it. A data
 * file that is a ":/" resource is parsed once and shared across stores behind a mutex. Problems
 * are reported through printLine and only the bad item is skipped. The store also reads and writes
 * the built-in calendar setting and posts a notification when it changes.
 */
#include "calendar/InternalHolidayStore.h"

#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateInterval;
using foundation::PlistArray;
using foundation::PlistValue;
using EntryType = CalendarEntry::EntryType;

namespace {

// The data file as a dictionary; absent when missing or unreadable.
std::optional<PlistValue> readDataFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened counts as missing.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::optional<PlistValue> value = foundation::PropertyListSerialization::decode(file.readAll());
    // A file whose top level is not a dictionary is treated like a missing one.
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return value;
}

// The data file as above. A file built into the program (a ":/" resource)
// never changes: it is read once and kept for every later store, on any
// thread (the calendar and the report each make one at start).
std::shared_ptr<const std::optional<PlistValue>> loadDataFile(const QString& path) {
    // Other paths are read again on every call, so each new store sees the file as it is now.
    if (!path.startsWith(QStringLiteral(":/"))) {
        return std::make_shared<const std::optional<PlistValue>>(readDataFile(path));
    }
    // The mutex guards the hash, since stores can be made on several threads.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const std::optional<PlistValue>>> files;
    std::lock_guard lock(mutex);
    auto found = files.find(path);
    // A failed read is cached too, as an empty optional, so a broken resource is read only once.
    if (found == files.end()) {
        found = files.insert(path,
                             std::make_shared<const std::optional<PlistValue>>(readDataFile(path)));
    }
    return found.value();
}

std::optional<PlistArray> regionDefinitions(const QString& path, const QString& section,
                                            const QString& regionCode) {
    const std::shared_ptr<const std::optional<PlistValue>> file = loadDataFile(path);
    if (!*file) {
        return std::nullopt;
    }
    const PlistValue* sectionValue = (*file)->value(section);
    // A missing section or region, or a region value that is not an array, gives no definitions.
    const PlistValue* region = sectionValue ? sectionValue->value(regionCode) : nullptr;
    if (!region || !region->array()) {
        return std::nullopt;
    }
    return *region->array();
}

std::optional<QString> textEntry(const PlistValue& dictionary, const char* key) {
    const PlistValue* value = dictionary.value(QLatin1String(key));
    return value ? value->toText() : std::nullopt;
}

std::optional<int> integerEntry(const PlistValue& dictionary, const char* key) {
    const PlistValue* value = dictionary.value(QLatin1String(key));
    // Values that are not integers are not converted: the key counts as absent.
    if (!value || !value->isInteger()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> number = value->toInteger();
    // Numbers outside the int range are rejected rather than truncated.
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

std::optional<EntryType> holidayType(const PlistValue& dictionary) {
    const std::optional<QString> code = textEntry(dictionary, "holidayType");
    if (!code) {
        return std::nullopt;
    }
    // Only these three codes are accepted; any other code is printed and yields no type, which
    // makes readCommonFields drop the definition.
    if (*code == QLatin1String("PUB")) {
        return EntryType::fixedPublicHoliday;
    }
    if (*code == QLatin1String("REG")) {
        return EntryType::fixedRegionalHoliday;
    }
    if (*code == QLatin1String("NPU")) {
        return EntryType::fixedNotPublicHoliday;
    }
    printLine(QStringLiteral("Unsupported holidayType: ") + *code);
    return std::nullopt;
}

// The identifier, title, comment and type every definition has; prints the
// first missing one with the definition's type name.
template <typename Definition>
bool readCommonFields(Definition& definition, const PlistValue& dictionary, const QString& type) {
    // Prints the message and returns false, so each failed check ends the read in one line.
    const auto fail = [&](const char* what) {
        printLine(QStringLiteral("Error in ") + type + QStringLiteral(".init: ") +
                  QLatin1String(what));
        return false;
    };
    const auto identifier = textEntry(dictionary, "identifier");
    if (!identifier) {
        return fail("No identifier");
    }
    const auto title = textEntry(dictionary, "title");
    if (!title) {
        return fail("No title");
    }
    const auto comment = textEntry(dictionary, "comment");
    if (!comment) {
        return fail("No comment");
    }
    const auto type_ = holidayType(dictionary);
    if (!type_) {
        return fail("No holidayType");
    }
    // The fields are assigned only after all four have been read, so a failed read leaves the
    // definition unchanged.
    definition.identifier = *identifier;
    definition.title = *title;
    definition.comment = *comment;
    definition.entryType = *type_;
    return true;
}

// Whether the date lies in that year and month (and on that day, when one is
// given): the calendar carries values past a month's end over into the next
// month, which would move a holiday to another day or year.
bool isIn(const Calendar& calendar, Date date, std::int64_t year, std::int64_t month,
          std::optional<std::int64_t> day = std::nullopt) {
    using C = Calendar::Component;
    const DateComponents parts = calendar.dateComponents({C::year, C::month, C::day}, date);
    return parts.year == year && parts.month == month && (!day || parts.day == day);
}

// That day's midnight; absent for a day the month does not have.
std::optional<Date> dateOf(const Calendar& calendar, std::int64_t year, std::int64_t month,
                           std::int64_t day) {
    DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    const std::optional<Date> date = calendar.date(components);
    // For month 2, day 30 in a year whose February has 28 days, the calendar carries over to day 2
    // of month 3; isIn sees month 3 and the result is absent.
    if (!date || !isIn(calendar, *date, year, month, day)) {
        return std::nullopt;
    }
    return date;
}

std::optional<int> yearOf(const Calendar& calendar, Date date) {
    const auto year = calendar.component(Calendar::Component::year, date);
    // The calendar's year component narrowed to int; absent when the calendar gives none.
    return year ? std::optional<int>(static_cast<int>(*year)) : std::nullopt;
}

// The n-th weekday of the month; absent when the month has no such day (a
// fifth Monday in a month with four), rather than a day of a later month.
std::optional<Date> weekdayAnchor(const Calendar& calendar, int year, int month, int weekday,
                                  int ordinal) {
    DateComponents components;
    components.year = year;
    components.month = month;
    components.weekday = weekday;
    components.weekdayOrdinal = ordinal;
    const std::optional<Date> date = calendar.date(components);
    // Only the year and month are compared here, since the day of the match is not known
    // beforehand.
    if (!date || !isIn(calendar, *date, year, month)) {
        return std::nullopt;
    }
    return date;
}

const char* const rulePrefix = "Error in RuleBasedDateHolidayDefinition.occurrenceDate: ";

std::optional<Date> failRule(const char* what) {
    printLine(QLatin1String(rulePrefix) + QLatin1String(what));
    return std::nullopt;
}

std::optional<Date> nthWeekdayWithOffset(const Calendar& calendar, int year, int month, int weekday,
                                         int ordinal, int offset) {
    // Only positive ordinals are handled here; occurrenceDate deals with -1 on its own.
    if (ordinal < 1) {
        printLine(QStringLiteral(
            "Error in RuleBasedDateHolidayDefinition: Invalid positiveWeekdayOrdinal"));
        return std::nullopt;
    }
    const std::optional<Date> anchor = weekdayAnchor(calendar, year, month, weekday, ordinal);
    if (!anchor) {
        printLine(
            QStringLiteral("Error in RuleBasedDateHolidayDefinition: No date for weekdayOrdinal"));
        return std::nullopt;
    }
    if (offset == 0) {
        return anchor;
    }
    // Moves a date by offset days on the calendar.
    const auto shifted = [&](Date date) {
        return calendar.dateByAdding(Calendar::Component::day, offset, date);
    };
    // The shifted day counts only when it stays in the requested year.
    if (const auto candidate = shifted(*anchor);
        candidate && yearOf(calendar, *candidate) == year) {
        return candidate;
    }
    // A shift can carry a neighbouring year's anchor into this year: with a positive offset, an
    // anchor late in month 12 of year − 1 plus five days lands in month 1 of year. So the same
    // rule is tried in the previous year for a positive offset, or in the next year for a negative
    // one.
    const int neighbour = offset > 0 ? year - 1 : year + 1;
    if (const auto other = weekdayAnchor(calendar, neighbour, month, weekday, ordinal)) {
        if (const auto candidate = shifted(*other);
            candidate && yearOf(calendar, *candidate) == year) {
            return candidate;
        }
    }
    // Neither this year's anchor nor the neighbouring year's lands in the year.
    return failRule(offset > 0 ? "No date for weekdayOrdinal plus positive offset"
                               : "No date for weekdayOrdinal plus negative offset");
}

QColor holidayColor(EntryType type) {
    // Each of the three holiday types has its own colour; any other type is printed and drawn red.
    switch (type) {
        case EntryType::fixedPublicHoliday:
            return QColor::fromRgbF(1, 0, 1);
        case EntryType::fixedRegionalHoliday:
            return QColor::fromRgbF(0.6f, 0.4f, 0.2f);
        case EntryType::fixedNotPublicHoliday:
            return QColor::fromRgbF(1, 0.5f, 0);
        default:
            break;
    }
    printLine(QStringLiteral("Unsupported entryType"));
    return QColor(Qt::red);
}

template <typename Definition>
CalendarEntryPtr holidayEntry(const Definition& definition, Date date, const Calendar& calendar,
                              BarLabelStyle barLabelStyle, int sortIndex) {
    // The entry spans its day from midnight to the next midnight; if the next day cannot be
    // computed, start plus 86400 is used.
    const Date start = calendar.startOfDay(date).value_or(date);
    const Date end = startOfNextDay(start, calendar).value_or(start + 86400);
    return std::make_shared<CalendarEntry>(
        definition, definition.entryType, CustodyEventStatus::actual, definition.title,
        DateInterval(start, end), true, QList<QColor>{holidayColor(definition.entryType)},
        definition.comment, CalendarEntry::SelectionStyle::none, barLabelStyle, sortIndex);
}

}  // namespace

// --- definitions

std::optional<PrecalculatedDateHolidayDefinition> PrecalculatedDateHolidayDefinition::init(
    const PlistValue& dictionary, const Calendar& calendar) {
    const QString type = QStringLiteral("PrecalculatedDateHolidayDefinition");
    PrecalculatedDateHolidayDefinition definition;
    if (!readCommonFields(definition, dictionary, type)) {
        return std::nullopt;
    }
    // Each date string that fails to parse is skipped alone (the parser prints why); the
    // definition fails only when no date is left.
    const PlistValue* dates = dictionary.value(QStringLiteral("dates"));
    if (dates) {
        if (const std::optional<QStringList> texts = dates->toStringList()) {
            for (const QString& text : *texts) {
                if (auto date = InternalHolidayStore::dateFromPlistDateString(text, calendar)) {
                    definition.occurrences.push_back(*date);
                }
            }
        }
    }
    if (definition.occurrences.empty()) {
        printLine(QStringLiteral("Error in PrecalculatedDateHolidayDefinition.init: No dates"));
        return std::nullopt;
    }
    return definition;
}

std::optional<RuleBasedDateHolidayDefinition> RuleBasedDateHolidayDefinition::init(
    const PlistValue& dictionary) {
    RuleBasedDateHolidayDefinition definition;
    if (!readCommonFields(definition, dictionary,
                          QStringLiteral("RuleBasedDateHolidayDefinition"))) {
        return std::nullopt;
    }
    // The month is the only required rule field; monthDayNumber, weekdayOrdinal and offset stay
    // empty when missing or not integers.
    const std::optional<int> month = integerEntry(dictionary, "month");
    if (!month) {
        printLine(QStringLiteral("Error in RuleBasedDateHolidayDefinition.init: No month"));
        return std::nullopt;
    }
    definition.month = *month;
    definition.monthDayNumber = integerEntry(dictionary, "monthDayNumber");
    definition.weekdayOrdinal = integerEntry(dictionary, "weekdayOrdinal");
    definition.offset = integerEntry(dictionary, "offset");
    // The file names weekdays in English, so every user locale reads them.
    static const std::array<QLatin1String, 7> symbols{
        QLatin1String("Sun"), QLatin1String("Mon"), QLatin1String("Tue"), QLatin1String("Wed"),
        QLatin1String("Thu"), QLatin1String("Fri"), QLatin1String("Sat")};
    // The weekday is the symbol's position plus one: "Sun" gives 1, "Sat" gives 7; an unknown
    // symbol leaves the weekday unset.
    if (const auto symbol = textEntry(dictionary, "weekdaySymbol")) {
        const auto found = std::find(symbols.begin(), symbols.end(), *symbol);
        if (found != symbols.end()) {
            definition.weekday = static_cast<int>(found - symbols.begin()) + 1;
        }
    }
    return definition;
}

std::optional<Date> RuleBasedDateHolidayDefinition::occurrenceDate(int year,
                                                                   const Calendar& calendar) const {
    // A day number takes precedence over a weekday ordinal; the weekday then only filters, giving
    // no date, and no message, in years where that day falls on another weekday.
    if (monthDayNumber) {
        const std::optional<Date> date = dateOf(calendar, year, month, *monthDayNumber);
        if (!date) {
            return failRule("Unable to determine date from month and monthDayNumber");
        }
        if (weekday && calendar.component(Calendar::Component::weekday, *date) != *weekday) {
            return std::nullopt;
        }
        return date;
    }
    if (!weekday || !weekdayOrdinal) {
        return failRule("Unable to determine date");
    }
    // Positive ordinals go through nthWeekdayWithOffset, with no offset when none is given.
    if (*weekdayOrdinal >= 1) {
        const auto date = nthWeekdayWithOffset(calendar, year, month, *weekday, *weekdayOrdinal,
                                               offset.value_or(0));
        if (!date) {
            return failRule("Unable to determine date from weekday and weekdayOrdinal");
        }
        return date;
    }
    // An ordinal of -1 means the month's last day with that weekday; the offset is not applied
    // here.
    if (*weekdayOrdinal == -1) {
        const std::optional<Date> first = dateOf(calendar, year, month, 1);
        if (!first) {
            return failRule("Invalid month number");
        }
        const std::optional<Date> next = startOfNextMonth(*first, calendar);
        // The nearest earlier day with the weekday: at most a week back.
        for (int back = 1; next && back <= 7; ++back) {
            const auto day = calendar.dateByAdding(Calendar::Component::day, -back, *next);
            if (day && calendar.component(Calendar::Component::weekday, *day) == *weekday) {
                return day;
            }
        }
        return failRule("Unable to get last occurrence of weekday in month");
    }
    // Reached for an ordinal of zero or below -1.
    return failRule("Invalid weekdayOrdinal");
}

CalendarEntryPtr CalendarEntry::initFromPrecalculatedHoliday(
    const PrecalculatedDateHolidayDefinition& definition, Date date, const Calendar& calendar,
    BarLabelStyle barLabelStyle, int sortIndex) {
    // The date must be exactly one of the definition's occurrences.
    if (std::find(definition.occurrences.begin(), definition.occurrences.end(), date) ==
        definition.occurrences.end()) {
        printLine(QStringLiteral("Error in CalendarEntry.init: Invalid occurrence date"));
        return nullptr;
    }
    return holidayEntry(definition, date, calendar, barLabelStyle, sortIndex);
}

CalendarEntryPtr CalendarEntry::initFromRuleBasedHoliday(
    const RuleBasedDateHolidayDefinition& definition, int year, const Calendar& calendar,
    BarLabelStyle barLabelStyle, int sortIndex) {
    // A year in which the rule gives no date yields no entry.
    const std::optional<Date> date = definition.occurrenceDate(year, calendar);
    if (!date) {
        return nullptr;
    }
    return holidayEntry(definition, *date, calendar, barLabelStyle, sortIndex);
}

// --- store

std::shared_ptr<InternalHolidayStore> InternalHolidayStore::initForRegionCode(
    const QString& regionCode, const QString& dataFilePath) {
    std::shared_ptr<InternalHolidayStore> store(new InternalHolidayStore());
    // The store's calendar is the one the precalculated date strings are parsed with.
    store->calendar = Calendar::current();
    // Definitions that fail to parse are skipped; the rest keep the file's order.
    if (auto definitions = precalculatedDefinitions(regionCode, dataFilePath)) {
        for (const PlistValue& dictionary : *definitions) {
            if (auto definition =
                    PrecalculatedDateHolidayDefinition::init(dictionary, store->calendar)) {
                store->fixedDatesDefinitions.push_back(std::move(*definition));
            }
        }
    }
    if (auto definitions = ruleBasedDefinitions(regionCode, dataFilePath)) {
        for (const PlistValue& dictionary : *definitions) {
            if (auto definition = RuleBasedDateHolidayDefinition::init(dictionary)) {
                store->ruleBasedDatesDefinitions.push_back(std::move(*definition));
            }
        }
    }
    return store;
}

std::vector<CalendarEntryPtr> InternalHolidayStore::holidayEntries(const DateInterval& interval,
                                                                   const Calendar& calendar) const {
    const Date start = interval.start();
    const Date end = interval.end();
    // Keeps entries that exist and start in the half-open interval from start to end.
    const auto starts = [&](const CalendarEntryPtr& entry) {
        return entry && entry->dateInterval.start() >= start && entry->dateInterval.start() < end;
    };
    std::vector<CalendarEntryPtr> entries;
    for (const PrecalculatedDateHolidayDefinition& definition : fixedDatesDefinitions) {
        for (const Date date : definition.occurrences) {
            // The test includes end, but the starts check then drops any entry that begins exactly
            // at end.
            if (date >= start && date <= end) {
                CalendarEntryPtr entry = CalendarEntry::initFromPrecalculatedHoliday(
                    definition, date, calendar, BarLabelStyle::none, 0);
                if (starts(entry)) {
                    entries.push_back(std::move(entry));
                }
            }
        }
    }
    // Each rule is tried once for every year from the start's year through the end's year, so an
    // interval that crosses into a new year tries both years.
    const std::optional<int> firstYear = yearOf(calendar, start);
    const std::optional<int> lastYear = yearOf(calendar, end);
    if (firstYear && lastYear) {
        for (const RuleBasedDateHolidayDefinition& definition : ruleBasedDatesDefinitions) {
            for (int year = *firstYear; year <= *lastYear; ++year) {
                CalendarEntryPtr entry = CalendarEntry::initFromRuleBasedHoliday(
                    definition, year, calendar, BarLabelStyle::none, 0);
                if (starts(entry)) {
                    entries.push_back(std::move(entry));
                }
            }
        }
    }
    // The stable sort keeps entries that compare equal in insertion order: precalculated ones
    // before rule-based ones, each in definition order.
    std::stable_sort(entries.begin(), entries.end(), entryPrecedes);
    return entries;
}

std::optional<PlistArray> InternalHolidayStore::precalculatedDefinitions(
    const QString& regionCode, const QString& dataFilePath) {
    return regionDefinitions(dataFilePath, QStringLiteral("precalculated"), regionCode);
}

std::optional<PlistArray> InternalHolidayStore::ruleBasedDefinitions(const QString& regionCode,
                                                                     const QString& dataFilePath) {
    return regionDefinitions(dataFilePath, QStringLiteral("ruleBased"), regionCode);
}

bool InternalHolidayStore::isBuiltInCalendarOn() {
    // The stored setting is the inverse flag, off, so on is its negation.
    return !SettingsStore::standard().boolInDictionary(settingskeys::builtInCalendarOff.entry,
                                                       settingskeys::builtInCalendarOff.dictionary);
}

void InternalHolidayStore::setBuiltInCalendarOn(bool on) {
    // An unchanged value writes nothing and posts no notification.
    if (isBuiltInCalendarOn() == on) {
        return;
    }
    SettingsStore::standard().setBoolInDictionary(!on, settingskeys::builtInCalendarOff.entry,
                                                  settingskeys::builtInCalendarOff.dictionary);
    // Posted after the write, so listeners that call isBuiltInCalendarOn see the new value.
    foundation::NotificationCenter::defaultCenter().post(changeNotificationName());
}

std::optional<Date> InternalHolidayStore::dateFromPlistDateString(const QString& text,
                                                                  const Calendar& calendar) {
    const auto fail = [] {
        printLine(QStringLiteral("Error in Date.init: Invalid plistDateString"));
        return std::nullopt;
    };
    // The text must have at least three dash-separated fields; any fields after the third are
    // ignored.
    const QStringList fields = text.split(QLatin1Char('-'));
    if (fields.size() < 3) {
        return fail();
    }
    // Qt's number reading skips blanks around a number; a field with blanks
    // is no decimal integer.
    for (qsizetype i = 0; i < 3; ++i) {
        // A field such as " 5" is rejected here, since Qt's number parsing would otherwise accept
        // it.
        if (fields[i].trimmed().size() != fields[i].size()) {
            return fail();
        }
    }
    bool yearOk = false;
    bool monthOk = false;
    bool dayOk = false;
    const qlonglong year = fields[0].toLongLong(&yearOk, 10);
    const int month = fields[1].toInt(&monthOk, 10);
    const int day = fields[2].toInt(&dayOk, 10);
    // These checks bound the ranges only; dateOf then rejects a day that the month does not have.
    if (!yearOk || !monthOk || !dayOk || month < 1 || month > 12 || day < 1 || day > 31) {
        return fail();
    }
    const std::optional<Date> date = dateOf(calendar, year, month, day);
    if (!date) {
        return fail();
    }
    return date;
}
