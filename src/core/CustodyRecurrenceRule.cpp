/*
 * Reads, writes and expands a custody recurrence rule: a unit, a step, an end date, excluded week
 * positions, a first weekday and a time-zone identifier. fromRawValue and fromPropertyList read
 * the two stored forms, and normalize brings a rule into the allowed step range and gives it a
 * default end. repetitionDates walks the series from a start date up to the start of the end's
 * day, capped at maximumRepetitionCount. repetitionDatesWithin, repetitionInterval and
 * hasRepetitionInInterval build on that walk. They use calendars from a small per-thread cache,
 * keyed by the rule's zone and weekday and by the current zone and locale.
 */
#include "core/CustodyRecurrenceRule.h"

#include "core/StoredNumber.h"

#include "core/CalendarSettings.h"
#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"
#include "core/QueryString.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/TimeZone.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateInterval;
using foundation::TimeZone;
using Component = foundation::CalendarComponent;
using RuleUnit = CustodyRecurrenceRule::RuleUnit;
using WeekPosition = CustodyRecurrenceRule::WeekPosition;

namespace {

// Printed, followed by the whole text, when the dictionary is empty or when unit, step or end
// cannot all be read.
const QString invalidQueryStringLine =
    QStringLiteral("Error in RecurrenceRule initializer: Invalid queryString: ");
// Printed wherever a series cannot be produced, stops repeating itself, or is cut at the count
// limit with the line asked for.
const QString unableToGenerateLine =
    QStringLiteral("Error in CustodyRecurrenceRule.repetitionDates: unable to generate date");

// A finite number of seconds.
std::optional<double> parseSeconds(const QString& text) {
    const std::optional<double> value = storedReal(text);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// An unknown identifier falls back to the current calendar's zone, so the rule is expanded in
// local time.
TimeZone ruleTimeZone(const QString& identifier) {
    if (auto zone = TimeZone::withIdentifier(identifier)) {
        return *zone;
    }
    return Calendar::current().timeZone();
}

// The Gregorian calendar in the zone of the identifier (else the current
// one) with the first weekday. Making one builds ICU calendars up to three
// times, and a page of a series asks for several: the last few made on this
// thread are kept, each for the environment's locale it was made in and the
// current calendar's zone (the zone of a rule without a known one).
Calendar keptRuleCalendar(const QString& timeZoneIdentifier, int firstWeekday) {
    // Each entry also records the zone and locale current when it was made. After either changes,
    // older entries no longer match and are eventually overwritten.
    struct Kept {
        QString timeZoneIdentifier;
        int firstWeekday = 1;
        TimeZone currentZone;
        foundation::Locale currentLocale;
        Calendar calendar;
    };
    constexpr size_t keptCount = 4;
    // thread_local gives each thread its own entries and replacement cursor.
    thread_local std::vector<Kept> kept;
    thread_local size_t nextReplaced = 0;
    const TimeZone currentZone = Calendar::current().timeZone();
    const foundation::Locale currentLocale = foundation::Locale::current();
    for (const Kept& entry : kept) {
        if (entry.firstWeekday == firstWeekday && entry.timeZoneIdentifier == timeZoneIdentifier &&
            entry.currentZone == currentZone && entry.currentLocale == currentLocale) {
            return entry.calendar;
        }
    }
    Calendar calendar = Calendar::gregorian(ruleTimeZone(timeZoneIdentifier));
    calendar.setFirstWeekday(firstWeekday);
    Kept entry{timeZoneIdentifier, firstWeekday, currentZone, currentLocale, calendar};
    // Fills up to four entries, then overwrites them in turn, regardless of how often each is
    // used. The fifth distinct calendar replaces entry 0, the sixth entry 1, and so on.
    if (kept.size() < keptCount) {
        kept.push_back(std::move(entry));
    } else {
        kept[nextReplaced] = std::move(entry);
        nextReplaced = (nextReplaced + 1) % keptCount;
    }
    return calendar;
}

// The Gregorian calendar in the rule's zone; with the rule's first weekday
// when asked for and within 1 ... 7.
Calendar ruleCalendar(const CustodyRecurrenceRule& rule, bool withFirstWeekday) {
    // A stored weekday outside 1…7, such as 0 or 9, falls back to 1, which is Sunday in the
    // Gregorian calendar.
    const bool ownWeekday = withFirstWeekday && rule.firstWeekday >= 1 && rule.firstWeekday <= 7;
    return keptRuleCalendar(rule.timeZoneIdentifier,
                            ownWeekday ? static_cast<int>(rule.firstWeekday) : 1);
}

// True when a × b fits in 64 bits, with the result written to `product`. The callers treat false
// as the end of the series.
bool multiplied(std::int64_t a, std::int64_t b, std::int64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

// Positions of the week that starts at `weekStart` within its month.
bool weekMatches(const Calendar& calendar, Date weekStart,
                 const CustodyRecurrenceRule::WeeksOfMonth& included) {
    // Positions are counted two ways. The first is weeks since the first week starting in the
    // month (0 is first … 4 is fifth). The second is weeks until the first week starting in the
    // next month (1 is last, 2 is second-to-last). A week may match either way; in a month with
    // five week starts, the fifth is both fifth and last.
    const auto firstInMonth = firstWeekStartInMonth(calendar, weekStart);
    const auto nextMonth = startOfNextMonth(weekStart, calendar);
    if (!firstInMonth || !nextMonth) {
        return false;
    }
    const auto firstInNextMonth = firstWeekStartInMonth(calendar, *nextMonth);
    if (!firstInNextMonth) {
        return false;
    }
    const auto fromStart =
        calendar.dateComponents({Component::weekOfMonth}, *firstInMonth, weekStart).weekOfMonth;
    const auto toEnd =
        calendar.dateComponents({Component::weekOfMonth}, weekStart, *firstInNextMonth)
            .weekOfMonth;
    static constexpr std::array<WeekPosition, 5> fromStartPositions = {
        WeekPosition::first, WeekPosition::second, WeekPosition::third, WeekPosition::fourth,
        WeekPosition::fifth};
    // A fromStart value outside 0…4 names no position and is skipped, rather than used as an index
    // past the array.
    if (fromStart && *fromStart >= 0 && *fromStart <= 4 &&
        included.contains(fromStartPositions[static_cast<size_t>(*fromStart)])) {
        return true;
    }
    if (toEnd == 2 && included.contains(WeekPosition::secondToLast)) {
        return true;
    }
    return toEnd == 1 && included.contains(WeekPosition::last);
}

}  // namespace

// --- Week positions

const std::vector<WeekPosition>& CustodyRecurrenceRule::WeeksOfMonth::allPositions() {
    // Built once on first use and shared by every later call.
    static const std::vector<WeekPosition> positions = allCases<WeekPosition>();
    return positions;
}

// Concatenates one code per position and sorts the characters, so the text does not depend on the
// set's iteration order.
QString CustodyRecurrenceRule::WeeksOfMonth::rawValue() const {
    QString codes;
    for (const WeekPosition position : positions) {
        codes += codeOf(position);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Searches the text for each position's code instead of splitting it, so order and extra
// characters do not matter. An empty text gives no positions.
CustodyRecurrenceRule::WeeksOfMonth CustodyRecurrenceRule::WeeksOfMonth::fromRawValue(
    const QString& text) {
    WeeksOfMonth weeks;
    for (const WeekPosition position : allPositions()) {
        if (text.contains(codeOf(position))) {
            weeks.positions.insert(position);
        }
    }
    return weeks;
}

// --- Rule

CustodyRecurrenceRule::CustodyRecurrenceRule() {
    // fromRawValue starts from these local defaults, so a stored text without a readable
    // firstWeekday or a known zone keeps them.
    const Calendar current = Calendar::current();
    firstWeekday = current.firstWeekday();
    timeZoneIdentifier = current.timeZone().identifier();
}

// The largest step that normalize allows for each unit. Units without a step get 0.
std::int64_t CustodyRecurrenceRule::maximumStep(RuleUnit unit) {
    switch (unit) {
        case RuleUnit::days: return 20;
        case RuleUnit::weeks: return 9;
        case RuleUnit::months: return 11;
        case RuleUnit::years: return 3;
        case RuleUnit::none:
        case RuleUnit::weeksOfMonth: return 0;
    }
    return 0;
}

// Unit, step and end are taken only together. If any of them is missing or unreadable, all three
// keep the rule's defaults and the invalid line is printed. Excluded weeks, first weekday and zone
// are read on their own either way.
CustodyRecurrenceRule CustodyRecurrenceRule::fromRawValue(const std::optional<QString>& text) {
    CustodyRecurrenceRule rule;
    if (!text || text->isEmpty()) {
        return rule;
    }
    const std::optional<QueryDictionary> dictionary = queryDictionary(*text);
    if (!dictionary) {
        printLine(QStringLiteral("Error in RecurrenceRule initializer: No dictionary"));
        return rule;
    }
    // An empty dictionary prints the invalid line and stops there, so the local defaults stay.
    if (dictionary->isEmpty()) {
        printLine(invalidQueryStringLine + *text);
        return rule;
    }

    const auto unitText = dictionary->constFind(QStringLiteral("unit"));
    const auto stepText = dictionary->constFind(QStringLiteral("step"));
    const auto untilText = dictionary->constFind(QStringLiteral("repeatUntilDate"));
    const std::optional<RuleUnit> unit =
        unitText != dictionary->cend() ? fromCode<RuleUnit>(*unitText) : std::nullopt;
    const std::optional<std::int64_t> step =
        stepText != dictionary->cend() ? storedInteger(*stepText) : std::nullopt;
    const std::optional<double> until =
        untilText != dictionary->cend() ? parseSeconds(*untilText) : std::nullopt;
    if (unit && step && until) {
        rule.unit = *unit;
        rule.step = *step;
        rule.repeatUntilDate = Date::fromTimeIntervalSince1970(*until);
    } else {
        printLine(invalidQueryStringLine + *text);
    }

    const auto excluded = dictionary->constFind(QStringLiteral("excludedWeeksOfMonth"));
    if (excluded != dictionary->cend()) {
        rule.excludedWeeksOfMonth = WeeksOfMonth::fromRawValue(*excluded);
    }
    const auto weekday = dictionary->constFind(QStringLiteral("firstWeekday"));
    if (weekday != dictionary->cend()) {
        // An unreadable weekday keeps the current calendar's. Its range is not checked here;
        // ruleCalendar checks it when the calendar is built.
        if (auto value = storedInteger(*weekday)) {
            rule.firstWeekday = *value;
        }
    }
    const auto zone = dictionary->constFind(QStringLiteral("timeZoneIdentifier"));
    // A zone is taken only when the platform knows it; otherwise the local zone is kept.
    if (zone != dictionary->cend() && TimeZone::withIdentifier(*zone)) {
        rule.timeZoneIdentifier = *zone;
    }
    return rule;
}

// Unit none writes the empty text, which fromRawValue reads back as a default rule.
QString CustodyRecurrenceRule::rawValue() const {
    if (unit == RuleUnit::none) {
        return {};
    }
    // A rule made in code may hold a non-finite end; it is written as "no
    // end" so that the text can be read back.
    const Date until = repeatUntilDate.isFinite() ? repeatUntilDate : Date::distantPast();
    // All six keys are always written, with the excluded weeks possibly as an empty text and the
    // end in whole seconds since 1970.
    const QueryDictionary dictionary{
        {QStringLiteral("unit"), codeOf(unit)},
        {QStringLiteral("step"), storedText(step)},
        {QStringLiteral("repeatUntilDate"), storedFixedText(until.timeIntervalSince1970(), 0)},
        {QStringLiteral("excludedWeeksOfMonth"), excludedWeeksOfMonth.rawValue()},
        {QStringLiteral("firstWeekday"), storedText(firstWeekday)},
        {QStringLiteral("timeZoneIdentifier"), timeZoneIdentifier},
    };
    const std::optional<QString> text = queryString(dictionary);
    if (!text) {
        printLine(QStringLiteral("Error in RecurrenceRule.rawValue: Unable to build queryString"));
        return {};
    }
    return *text;
}

// Unlike rawValue, a rule with unit none is encoded too, and the end is encoded as a date rather
// than as seconds.
std::optional<foundation::PlistValue> CustodyRecurrenceRule::toPropertyList() const {
    foundation::PlistKeyedEncoder fields;
    fields.encode("unit", codeOf(unit));
    fields.encode("step", step);
    fields.encode("repeatUntilDate", repeatUntilDate);
    fields.encode("excludedWeeksOfMonth", excludedWeeksOfMonth.rawValue());
    fields.encode("firstWeekday", firstWeekday);
    fields.encode("timeZoneIdentifier", timeZoneIdentifier);
    return fields.value();
}

std::optional<CustodyRecurrenceRule> CustodyRecurrenceRule::fromPropertyList(
    const foundation::PlistValue& value) {
    foundation::PlistKeyedDecoder fields(value);
    CustodyRecurrenceRule rule;
    // Every field is decoded before fields.ok() is checked. An unknown unit code fails the whole
    // rule, just as a field that cannot be decoded does.
    const std::optional<RuleUnit> unit = fromCode<RuleUnit>(fields.decode<QString>("unit"));
    rule.step = fields.decode<std::int64_t>("step");
    rule.repeatUntilDate = fields.decode<Date>("repeatUntilDate");
    rule.excludedWeeksOfMonth =
        WeeksOfMonth::fromRawValue(fields.decode<QString>("excludedWeeksOfMonth"));
    rule.firstWeekday = fields.decode<std::int64_t>("firstWeekday");
    rule.timeZoneIdentifier = fields.decode<QString>("timeZoneIdentifier");
    if (!unit || !fields.ok()) {
        return std::nullopt;
    }
    rule.unit = *unit;
    return rule;
}

// Unit none clears everything and returns before the end-date step, so its end stays distantPast.
// For the other units, distantPast means no end and is replaced by the start of the year after
// next in the current calendar; normalizing during year N gives the start of N + 2.
void CustodyRecurrenceRule::normalize() {
    switch (unit) {
        case RuleUnit::none:
            step = 0;
            repeatUntilDate = Date::distantPast();
            excludedWeeksOfMonth = {};
            return;
        case RuleUnit::weeksOfMonth:
            step = 0;
            break;
        // For example, days with step 0 becomes 1 and with 30 becomes 20; weeks with 12 becomes 9.
        case RuleUnit::days:
        case RuleUnit::weeks:
        case RuleUnit::months:
        case RuleUnit::years:
            // Steps below 1 only come from damaged or foreign records.
            step = std::clamp<std::int64_t>(step, 1, maximumStep(unit));
            break;
    }
    if (repeatUntilDate == Date::distantPast()) {
        const Calendar current = Calendar::current();
        const auto nextYear = startOfNextYear(foundation::now(), current);
        const auto yearAfterNext = nextYear ? startOfNextYear(*nextYear, current) : std::nullopt;
        if (yearAfterNext) {
            repeatUntilDate = *yearAfterNext;
        }
    }
}

// weeksOfMonth shares the week-of-year period with weeks. The text is the period's start in whole
// seconds, so every date within one period gives the same text.
std::optional<QString> CustodyRecurrenceRule::spot(Date date) const {
    Component component = Component::day;
    switch (unit) {
        case RuleUnit::none: return std::nullopt;
        case RuleUnit::days: component = Component::day; break;
        case RuleUnit::weeks:
        case RuleUnit::weeksOfMonth: component = Component::weekOfYear; break;
        case RuleUnit::months: component = Component::month; break;
        case RuleUnit::years: component = Component::year; break;
    }
    // Sunday first on every machine: the spot names a synced occurrence.
    const Calendar calendar = keptRuleCalendar(timeZoneIdentifier, 1);
    const std::optional<DateInterval> period = calendar.dateInterval(component, date);
    const QString text =
        period ? storedFixedText(period->start().timeIntervalSince1970(), 0) : QString();
    if (text.isEmpty()) {
        printLine(QStringLiteral("Error in CustodyRecurrenceRule.spot: unable to generate date"));
        return std::nullopt;
    }
    return text;
}

// --- Dates

namespace {

// The start of the day a series ends on, once the checks every series makes
// first have passed; none when it makes no dates (with the line written where
// its end cannot be used). Ends beyond the sentinels (damaged records) are
// held at them; the count limit ends such a series.
std::optional<Date> seriesEndLimit(Date start, Date repeatUntilDate) {
    if (std::isnan(repeatUntilDate.timeIntervalSinceReferenceDate())) {
        printLine(unableToGenerateLine);
        return std::nullopt;
    }
    // The end's day is found in the current calendar, not in the rule's zone.
    const Date until = std::clamp(repeatUntilDate, Date::distantPast(), Date::distantFuture());
    const std::optional<Date> endLimit = Calendar::current().startOfDay(until);
    if (!endLimit) {
        printLine(unableToGenerateLine);
        return std::nullopt;
    }
    // A start at or after midnight of the end's day makes no dates, and prints no line. A rule
    // that ends on the start's own day therefore yields nothing.
    if (!(start < *endLimit)) {
        return std::nullopt;
    }
    return endLimit;
}

}  // namespace

QList<Date> CustodyRecurrenceRule::repetitionDates(Date start, CapLine capLine) const {
    if (unit == RuleUnit::none) {
        return {};
    }
    const std::optional<Date> endLimit = seriesEndLimit(start, repeatUntilDate);
    if (!endLimit) {
        return {};
    }
    const Calendar calendar = ruleCalendar(*this, true);

    // The included positions are the complement of the excluded ones. Excluding every position
    // leaves none and ends with a warning.
    WeeksOfMonth included;
    if (unit == RuleUnit::weeksOfMonth) {
        for (const WeekPosition position : WeeksOfMonth::allPositions()) {
            if (!excludedWeeksOfMonth.contains(position)) {
                included.positions.insert(position);
            }
        }
        if (included.positions.empty()) {
            printLine(
                QStringLiteral("Warning in CustodyRecurrenceRule.repetitionDates: no positions"));
            return {};
        }
    } else if (step < 1) {
        // A step of 0 leaves the date where it is; a negative one would walk
        // away from the end. Neither makes a series.
        printLine(unableToGenerateLine);
        return {};
    }

    const DateComponents startParts = calendar.dateComponents(
        {Component::day, Component::hour, Component::minute}, start);
    // The start's day of the month, used by the months unit to land on the same day each time. A
    // missing day part defaults to 1, and missing hour and minute below default to 0.
    const std::int64_t startDay = startParts.day.value_or(1);

    QList<Date> dates;
    Date current = start;
    std::int64_t index = 0;  // repetitions (days, weeks) or weeks walked so far
    // Each pass computes one next date. A date at or after endLimit ends the loop without being
    // added.
    while (current < *endLimit) {
        const Date previous = current;
        std::optional<Date> next;
        switch (unit) {
            case RuleUnit::none: return dates;
            case RuleUnit::days:
            case RuleUnit::weeks: {
                // Counted from the start, so a time skipped by a clock change
                // in one repetition does not shift the following ones.
                std::int64_t amount = 0;
                // If (index + 1) × step overflows, next stays empty and the series ends. For weeks
                // with step 2, the third date is the start plus 6 weeks.
                if (multiplied(index + 1, step, amount)) {
                    next = calendar.dateByAdding(
                        unit == RuleUnit::days ? Component::day : Component::weekOfYear, amount,
                        start);
                }
                ++index;
                break;
            }
            // Years are added to the previous date rather than to the start, so any adjustment the
            // calendar makes in one step carries into the next.
            case RuleUnit::years:
                next = calendar.dateByAdding(Component::year, step, current);
                break;
            case RuleUnit::months: {
                // Months land on the start's day, clamped to each month's length. A series from
                // the 31st gives the 30th in a 30-day month and the 28th or 29th in February, then
                // the 31st again where it exists, because startDay is kept rather than the
                // previous date's day.
                const auto monthStart = startOfMonthAddingMonths(current, calendar, step);
                const auto days =
                    monthStart ? calendar.range(Component::day, Component::month, *monthStart)
                               : std::nullopt;
                if (monthStart && days) {
                    const std::int64_t day = std::min(startDay, days->count());
                    const auto dayStart =
                        calendar.dateByAdding(Component::day, day - 1, *monthStart);
                    // The start's wall-clock time on that day, also on a day
                    // of 23 or 25 hours.
                    if (dayStart) {
                        next = calendar.dateBySettingHour(
                            static_cast<int>(startParts.hour.value_or(0)),
                            static_cast<int>(startParts.minute.value_or(0)), 0, *dayStart);
                    }
                }
                break;
            }
            case RuleUnit::weeksOfMonth: {
                // Week by week until a week whose position is included; a
                // week of every month matches, so the walk is short.
                constexpr int weeksWithoutMatch = 60;
                // index counts weeks from the start across all passes, so each walk resumes after
                // the previous match. The walk also stops once it reaches endLimit, and after 60
                // weeks without a match next is cleared, which ends the series.
                for (int walked = 0; walked < weeksWithoutMatch; ++walked) {
                    ++index;
                    next = calendar.dateByAdding(Component::weekOfMonth, index, start);
                    if (!next) {
                        break;
                    }
                    const auto weekStart = startOfWeek(calendar, *next);
                    if ((weekStart && weekMatches(calendar, *weekStart, included)) ||
                        !(*next < *endLimit)) {
                        break;
                    }
                    if (walked + 1 == weeksWithoutMatch) {
                        next.reset();
                    }
                }
                break;
            }
        }
        if (!next) {
            // The calendar cannot go further: the series ends here.
            break;
        }
        current = *next;
        // A calendar that returns the same date again would loop forever; this check stops the
        // walk with the line.
        if (current == previous) {
            printLine(unableToGenerateLine);
            return dates;
        }
        if (current < *endLimit) {
            dates.append(current);
            // The check comes after the append, so a capped series returns maximumRepetitionCount
            // + 1 dates.
            if (dates.size() > maximumRepetitionCount) {
                if (capLine == CapLine::written) {
                    printLine(unableToGenerateLine);
                }
                return dates;
            }
        }
    }
    return dates;
}

QList<Date> CustodyRecurrenceRule::repetitionDatesWithin(Date start, Date earliest, Date latest,
                                                         CapLine capLine) const {
    // Both bounds are inclusive: a date equal to earliest or latest is kept.
    const auto outside = [&](Date date) { return date < earliest || latest < date; };
    // The other units have no direct formula for the n-th date, so their whole series is built and
    // then filtered.
    if (unit != RuleUnit::days && unit != RuleUnit::weeks) {
        QList<Date> dates = repetitionDates(start, capLine);
        dates.removeIf(outside);
        return dates;
    }
    // The same checks, in the same order, as the whole series makes.
    const std::optional<Date> endLimit = seriesEndLimit(start, repeatUntilDate);
    if (!endLimit) {
        return {};
    }
    if (step < 1) {
        printLine(unableToGenerateLine);
        return {};
    }
    const Calendar calendar = ruleCalendar(*this, true);
    const Component component = unit == RuleUnit::days ? Component::day : Component::weekOfYear;
    // The n-th date of the series (n from 1), counted from the start as the
    // whole series counts it.
    const auto dateAt = [&](std::int64_t n) -> std::optional<Date> {
        std::int64_t amount = 0;
        if (!multiplied(n, step, amount)) {
            return std::nullopt;
        }
        return calendar.dateByAdding(component, amount, start);
    };
    // The cap line is written exactly when the whole series would write it. That happens when the
    // (maximumRepetitionCount + 1)-th date still falls before the end.
    constexpr std::int64_t last = maximumRepetitionCount + 1;
    const std::optional<Date> lastDate = dateAt(last);
    const bool capped = lastDate && *lastDate < *endLimit;

    // A first date a little before the window (a wall-clock day or week is
    // not always as long), then back while the one before is still in it.
    std::int64_t n = 1;
    // The estimate divides the elapsed time by a nominal period and steps back one more. For step
    // 2 days with earliest 10.5 days after the start: floor(5.25) − 1 = 4, so n starts at 4 (day
    // 8). The loop goes back only while the date before is still at or after earliest; here day 6
    // is not, so n stays 4.
    if (start < earliest) {
        const double period =
            static_cast<double>(step) * (unit == RuleUnit::days ? 86400.0 : 7 * 86400.0);
        const double estimate = std::floor((earliest - start) / period) - 1;
        n = static_cast<std::int64_t>(std::clamp(estimate, 1.0, static_cast<double>(last)));
        while (n > 1) {
            const std::optional<Date> before = dateAt(n - 1);
            if (!before || *before < earliest) {
                break;
            }
            --n;
        }
    }
    QList<Date> dates;
    // Dates before earliest are skipped. The walk stops at the first date past latest or at or
    // after endLimit, and n never passes `last`, so no more dates come than the capped series
    // would give.
    for (; n <= last; ++n) {
        const std::optional<Date> date = dateAt(n);
        if (!date || !(*date < *endLimit) || latest < *date) {
            break;
        }
        if (!(*date < earliest)) {
            dates.append(*date);
        }
    }
    if (capped && capLine == CapLine::written) {
        printLine(unableToGenerateLine);
    }
    return dates;
}

// The event's length is measured as days, hours and minutes in the rule's zone and then added to
// the date, so a one-day event keeps its wall-clock end across a clock change. If measuring or
// adding fails, the plain duration in seconds is used.
DateInterval CustodyRecurrenceRule::repetitionInterval(const DateInterval& eventInterval,
                                                       Date date) const {
    const Calendar calendar = ruleCalendar(*this, false);
    const DateComponents length = calendar.dateComponents(
        {Component::day, Component::hour, Component::minute}, eventInterval.start(),
        eventInterval.end());
    if (length.day && length.hour && length.minute) {
        DateComponents adding;
        adding.day = length.day;
        adding.hour = length.hour;
        adding.minute = length.minute;
        if (auto end = calendar.dateByAdding(adding, date)) {
            return DateInterval(date, *end);
        }
    }
    return DateInterval::withDuration(date, eventInterval.duration());
}

// Expands a copy of the rule from the interval's start, with its end moved to the day after the
// interval ends. Repetitions never include the start itself, so the first repetition must fall
// before the interval's end.
bool CustodyRecurrenceRule::hasRepetitionInInterval(const DateInterval& interval) const {
    if (unit == RuleUnit::none) {
        return false;
    }
    const Calendar calendar = ruleCalendar(*this, false);
    const std::optional<Date> dayAfterEnd = startOfNextDay(interval.end(), calendar);
    if (!dayAfterEnd) {
        return false;
    }
    CustodyRecurrenceRule copy = *this;
    copy.repeatUntilDate = *dayAfterEnd;
    // Only the first date matters: an interval long enough to reach the cap
    // is no damage worth a line.
    const QList<Date> dates = copy.repetitionDates(interval.start(), CapLine::silent);
    return !dates.isEmpty() && dates.first() < interval.end();
}
