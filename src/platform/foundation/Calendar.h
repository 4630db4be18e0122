#pragma once

// A Gregorian calendar over ICU: breaks dates into components and back, and
// does wall-clock arithmetic in its time zone. Values are cheap to copy (the
// ICU calendar is shared, immutable, and cloned for each computation) and safe
// to use from several threads.
//
// Semantics follow the platform's calendar:
// - adding days, weeks, months or years keeps the wall-clock time across
//   daylight-saving changes; months and years pin the day to the end of a
//   shorter month (31 Jan + 1 month = 28/29 Feb); nothing wraps unless asked;
// - adding hours, minutes and seconds adds elapsed time;
// - a wall time skipped by a daylight-saving change moves forward by the
//   length of the gap (02:30 on a spring-forward night gives 03:30); a wall
//   time that occurs twice means its first occurrence;
// - non-finite dates, dates and values beyond about 200,000 years, and
//   component values out of range answer absent, never crash.

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace foundation {

class Calendar {
public:
    enum class Identifier { gregorian, iso8601 };
    using Component = CalendarComponent;
    using ComponentSet = CalendarComponentSet;

    // A half-open range of component values: lowerBound ..< upperBound.
    struct Range {
        std::int64_t lowerBound = 0;
        std::int64_t upperBound = 0;
        std::int64_t count() const { return upperBound - lowerBound; }
        bool operator==(const Range&) const = default;
    };

    // A calendar made from its identifier alone: the environment's time zone
    // and locale (for names), and the identifier's own week rules, which do
    // not follow the locale: Sunday first and one day in the first week for
    // Gregorian, Monday first and four days for ISO 8601.
    explicit Calendar(Identifier identifier = Identifier::gregorian);
    // A calendar whose week rules come from the locale's region (en_US:
    // Sunday, 1 day; de_DE: Monday, 4 days); ISO 8601 keeps Monday, 4 days.
    Calendar(Identifier identifier, const TimeZone& timeZone, const Locale& locale);

    // The environment's calendar (see Environment.h).
    static Calendar current();
    // Calendar(Identifier::gregorian), in the given time zone if one is given.
    static Calendar gregorian(const std::optional<TimeZone>& timeZone = std::nullopt);

    Identifier identifier() const { return m_identifier; }
    const TimeZone& timeZone() const { return m_timeZone; }
    const Locale& locale() const { return m_locale; }
    // 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const { return m_firstWeekday; }
    int minimumDaysInFirstWeek() const { return m_minimumDaysInFirstWeek; }

    void setTimeZone(const TimeZone& timeZone);
    // Changes the names and the weekend, not the week rules.
    void setLocale(const Locale& locale);
    // Values outside 1 ... 7 are ignored.
    void setFirstWeekday(int weekday);
    void setMinimumDaysInFirstWeek(int days);

    // --- Breaking dates up and putting them together

    DateComponents dateComponents(ComponentSet components, Date date) const;
    std::optional<std::int64_t> component(Component component, Date date) const;
    // Missing fields default to year 1, January, day 1, 00:00:00. Week fields
    // (weekOfYear with yearForWeekOfYear, weekOfMonth, weekdayOrdinal) take
    // precedence over the day of the month; a week without a weekday means the
    // week's first day. The components' own time zone is used when present.
    std::optional<Date> date(const DateComponents& components) const;
    // Differences from `start` to `end`, from the largest requested unit to
    // the smallest; days count wall-clock days (a 23-hour day is one day).
    // Fields are absent when the dates cannot be computed.
    DateComponents dateComponents(ComponentSet components, Date start, Date end) const;

    // --- Arithmetic

    std::optional<Date> dateByAdding(const DateComponents& components, Date date,
                                     bool wrappingComponents = false) const;
    std::optional<Date> dateByAdding(Component component, std::int64_t value, Date date,
                                     bool wrappingComponents = false) const;
    // The next date after `date` (or `date` itself when it already has the
    // value) whose component has that value, lower components at their start:
    // setting the hour to 12 on 10:37 gives 12:00:00 the same day, on 14:00 the
    // next day. Supports era-free units: year, month, day, hour, minute, second,
    // weekday; others answer absent.
    std::optional<Date> dateBySetting(Component component, std::int64_t value, Date date) const;
    // That wall time on the date's day (a skipped time moves forward).
    std::optional<Date> dateBySettingHour(int hour, int minute, int second, Date date) const;

    // --- Periods

    std::optional<Date> startOfDay(Date date) const;
    // The period of the unit that holds the date: day (also weekday), week
    // (weekOfYear and weekOfMonth alike: seven days from the first weekday),
    // month, year, yearForWeekOfYear, hour, minute, second.
    std::optional<DateInterval> dateInterval(Component component, Date date) const;
    // day in month, month in year, weekday in week, hour in day, minute in
    // hour, second in minute; absent for other pairs.
    std::optional<Range> range(Component smaller, Component larger, Date date) const;

    bool isDate(Date date, Date inSameDayAs) const;
    bool isDateInWeekend(Date date) const;

    // --- Names (of the calendar's locale)

    QStringList monthSymbols() const;
    QStringList shortMonthSymbols() const;
    QStringList veryShortMonthSymbols() const;
    QStringList standaloneMonthSymbols() const;
    QStringList shortStandaloneMonthSymbols() const;
    QStringList veryShortStandaloneMonthSymbols() const;
    // Sunday first, whatever the first weekday.
    QStringList weekdaySymbols() const;
    QStringList shortWeekdaySymbols() const;
    QStringList veryShortWeekdaySymbols() const;
    QStringList standaloneWeekdaySymbols() const;
    QStringList shortStandaloneWeekdaySymbols() const;
    QStringList veryShortStandaloneWeekdaySymbols() const;
    QString amSymbol() const;
    QString pmSymbol() const;

    // A fresh ICU calendar with this calendar's settings (for formatters);
    // null only when ICU could not make one.
    std::unique_ptr<icu::Calendar> makeIcuCalendar() const;

    bool operator==(const Calendar& other) const;

private:
    struct Shared;

    void rebuild();
    // The answers of dateComponents and dateInterval, which keep some of
    // them (see DayAnswers).
    DateComponents componentsBetween(ComponentSet components, Date start, Date end) const;
    std::optional<DateInterval> intervalOf(Component component, Date date) const;

    Identifier m_identifier = Identifier::gregorian;
    TimeZone m_timeZone;
    Locale m_locale;
    int m_firstWeekday = 1;
    int m_minimumDaysInFirstWeek = 1;
    std::shared_ptr<const Shared> m_shared;
};

}  // namespace foundation
