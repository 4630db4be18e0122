/*
 * Tests CalendarSettings, the stored first-weekday choice, and the week helpers built on a
 * Gregorian calendar. ScopedEnvironment fixes the time zone, locale and week rules, so results do
 * not depend on the machine. Expected instants are written with berlintime::berlin, which uses
 * none of the calendar code under test. The tests cover how the record shapes the calendar,
 * reading and writing it in user defaults, where weeks start in a month across daylight-saving
 * changes and a leap day, and the weekday menu.
 */
#include "core/CalendarSettings.h"

#include "core/BerlinTime.h"
#include "core/SettingsStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using berlintime::berlin;
using foundation::Calendar;
using foundation::Date;
using foundation::ScopedEnvironment;
using foundation::TimeZone;
using Weekday = CalendarSettings::FirstWeekday;

// A Berlin Gregorian calendar whose first weekday is numbered 1 for Sunday and 2 for Monday.
Calendar berlinCalendar(int firstWeekday) {
    Calendar calendar = Calendar::gregorian(TimeZone::withIdentifier("Europe/Berlin"));
    calendar.setFirstWeekday(firstWeekday);
    return calendar;
}

TEST(CalendarSettingsTest, GregorianCalendarTakesTheRecordsFirstWeekday) {
    // The environment's first weekday 4 and minimum of 3 days show which values come from the
    // system and which from the record.
    ScopedEnvironment environment({.timeZone = "America/New_York", .locale = "de_DE",
                                   .firstWeekday = 4, .minimumDaysInFirstWeek = 3});
    struct Case {
        std::optional<Weekday> firstWeekday;
        int expected;
    } cases[] = {{std::nullopt, 4}, {Weekday::system, 4}, {Weekday::sunday, 1},
                 {Weekday::monday, 2}};
    for (const Case& c : cases) {
        const Calendar calendar = CalendarSettings{c.firstWeekday}.gregorianCalendar();
        EXPECT_EQ(calendar.identifier(), Calendar::Identifier::gregorian);
        EXPECT_EQ(calendar.firstWeekday(), c.expected);
        EXPECT_EQ(calendar.minimumDaysInFirstWeek(), 3);
        EXPECT_EQ(calendar.timeZone().identifier(), "America/New_York");
        EXPECT_EQ(calendar.locale().identifier(), "de_DE");
    }
    // An empty record equals nullopt but differs from the explicit system choice, so system is
    // kept as a value of its own.
    EXPECT_EQ(CalendarSettings{}, CalendarSettings{std::nullopt});
    EXPECT_NE(CalendarSettings{Weekday::system}, CalendarSettings{});
    EXPECT_EQ(fromCode<Weekday>(u"MON"), Weekday::monday);
    EXPECT_EQ(fromCode<Weekday>(u"TUE"), std::nullopt);
    EXPECT_EQ(codeOf(Weekday::system), "SYS");
}

TEST(CalendarSettingsTest, StoredRecordsAndTheirFallback) {
    using foundation::PlistDictionary;
    using foundation::PlistValue;
    using foundation::PropertyListSerialization;
    QTemporaryDir folder;
    // User defaults live in a plist in a temporary folder, so the test never touches real
    // settings.
    foundation::UserDefaults defaults(folder.filePath("tovquel.plist"));
    const SettingsStore store(defaults);
    ScopedEnvironment environment;  // Monday first
    const QString key = "tovquel.calendarSettings";
    EXPECT_EQ(CalendarSettings::userDefaultsKey(), key);
    EXPECT_EQ(CalendarSettings::changeNotificationName(),
              "tovquel.firstWeekdaySettingsDidChangeNotification");

    // An unknown code and a number in place of a code both fall back to no choice and log one
    // decode error; an absent key is no choice with no log line.
    struct Case {
        const char* name;
        PlistValue stored;
        CalendarSettings expected;
        std::string line;
    } cases[] = {
        {"Sunday", PlistDictionary{{"firstWeekday", "SUN"}}, {Weekday::sunday}, ""},
        {"no key", PlistDictionary{}, {}, ""},
        {"unknown code", PlistDictionary{{"firstWeekday", "TUE"}}, {},
         "Error in UserDefaults.codableValue(forType:, forKey:): Unable to decode\n"},
        {"code of the wrong kind", PlistDictionary{{"firstWeekday", 2}}, {},
         "Error in UserDefaults.codableValue(forType:, forKey:): Unable to decode\n"},
    };
    for (const Case& c : cases) {
        // Each case stores its dictionary under the key as encoded property list bytes, the form
        // loadUserSettings decodes.
        defaults.set(PlistValue(*PropertyListSerialization::encode(c.stored)), key);
        LogCapture capture;
        const auto settings = loadUserSettings<CalendarSettings>(store);
        EXPECT_EQ(settings, c.expected) << c.name;
        EXPECT_EQ(capture.text(), c.line) << c.name;
        // Every fallback keeps the environment's Monday first, so only the Sunday case gives 1.
        EXPECT_EQ(settings.gregorianCalendar().firstWeekday(),
                  settings.firstWeekday == Weekday::sunday ? 1 : 2);
    }
    // Written only when present.
    EXPECT_EQ(CalendarSettings{}.toPropertyList(), PlistValue(PlistDictionary{}));
    EXPECT_EQ(CalendarSettings{Weekday::system}.toPropertyList(),
              PlistValue(PlistDictionary{{"firstWeekday", "SYS"}}));
}

TEST(CalendarSettingsTest, WeekStartsWithinTheMonthsNumbering) {
    // 1 October 2025 is a Wednesday, so with Monday first its week starts on 29 September and the
    // first Monday inside October is the 6th; the 23-hour and 25-hour Sundays still count as
    // single days.
    struct Case {
        const char* name;
        int firstWeekday;
        Date date;
        Date weekStart;
        Date firstWeekStart;
    } cases[] = {
        {"Wednesday 1 October, Monday first", 2, berlin(2025, 10, 1, 10), berlin(2025, 9, 29),
         berlin(2025, 10, 6)},
        {"Wednesday 1 October, Sunday first", 1, berlin(2025, 10, 1, 10), berlin(2025, 9, 28),
         berlin(2025, 10, 5)},
        {"Sunday of 23 hours, Monday first", 2, berlin(2026, 3, 29, 23), berlin(2026, 3, 23),
         berlin(2026, 3, 2)},
        {"Sunday of 23 hours, Sunday first", 1, berlin(2026, 3, 29, 23), berlin(2026, 3, 29),
         berlin(2026, 3, 1)},
        {"Sunday of 25 hours, Monday first", 2, berlin(2026, 10, 25, 12), berlin(2026, 10, 19),
         berlin(2026, 10, 5)},
        {"29 February, Monday first", 2, berlin(2028, 2, 29, 12), berlin(2028, 2, 28),
         berlin(2028, 2, 7)},
        {"Monday 31 August, Monday first", 2, berlin(2026, 8, 31, 7), berlin(2026, 8, 31),
         berlin(2026, 8, 3)},
    };
    for (const Case& c : cases) {
        const Calendar calendar = berlinCalendar(c.firstWeekday);
        EXPECT_EQ(startOfWeek(calendar, c.date), c.weekStart) << c.name;
        EXPECT_EQ(firstWeekStartInMonth(calendar, c.date), c.firstWeekStart) << c.name;
    }
    // A date far beyond the calendar's range gives no week start.
    EXPECT_EQ(startOfWeek(berlinCalendar(2), Date(1e300)), std::nullopt);
}

TEST(CalendarSettingsTest, WeekdayMenuStartsWithSundayWhateverTheFirstWeekday) {
    ScopedEnvironment environment;
    // With Monday first (2), the menu still lists Sunday first, so item order never follows the
    // first weekday.
    const MenuModel menu = weekdaysMenu(berlinCalendar(2), {}, QStringLiteral("pick(_:)"));
    EXPECT_FALSE(menu.autoenablesItems);
    ASSERT_EQ(menu.count(), 7);
    EXPECT_EQ(menu.items.first().title, "Sunday");
    EXPECT_EQ(menu.items.first().representedInteger(), 1);
    EXPECT_EQ(menu.items.last().title, "Saturday");
    EXPECT_EQ(menu.items.last().representedInteger(), 7);
    EXPECT_EQ(menu.items.last().action, "pick(_:)");

    // weekdayMenuItem returns the index of the item whose represented integer matches: Monday (2)
    // is at index 1, and 8 matches nothing.
    EXPECT_EQ(weekdayMenuItem(2, menu), 1);
    EXPECT_EQ(weekdayMenuItem(8, menu), std::nullopt);

    MenuModel mixed = menu;
    // An item whose represented object is the string 2 is put first; it is skipped with a log
    // line, and Monday moves to index 2.
    mixed.items.insert(0, MenuItem(QStringLiteral("text"), QStringLiteral("2")));
    LogCapture capture;
    EXPECT_EQ(weekdayMenuItem(2, mixed), 2);
    EXPECT_EQ(capture.text(), "Unsupported representedObject class\n");
}

}  // namespace
