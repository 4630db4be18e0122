#include "platform/foundation/Calendar.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/IcuText.h"

#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>

namespace foundation {

namespace {

// About 190,000 years either way of the reference date: far beyond any date
// in use, well inside what ICU computes.
constexpr double kMaxSeconds = 6.0e12;

bool usable(Date date) {
    return date.isFinite() && std::abs(date.timeIntervalSinceReferenceDate()) < kMaxSeconds;
}

// A date as whole ICU milliseconds plus the rest in seconds, so that no
// calculation drops the fraction of a millisecond.
struct SplitTime {
    UDate millis;
    double rest;
};

SplitTime split(Date date) {
    const double millis = date.udate();
    const double whole = std::floor(millis);
    return {whole, (millis - whole) / 1000.0};
}

std::optional<Date> toDate(UDate millis, UErrorCode status, double rest = 0.0) {
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const Date date = Date::fromUDate(millis) + rest;
    return usable(date) ? std::optional<Date>(date) : std::nullopt;
}

// The largest magnitude accepted for a component value, in setting and in
// adding; beyond it no date in the usable range can result.
std::int64_t limitOf(CalendarComponent component) {
    using C = CalendarComponent;
    switch (component) {
        case C::era: return 2;
        case C::year:
        case C::yearForWeekOfYear: return 200'000;
        case C::month: return 2'400'000;
        case C::weekOfMonth:
        case C::weekOfYear:
        case C::weekdayOrdinal: return 10'400'000;
        case C::day:
        case C::weekday: return 73'000'000;
        case C::hour: return 1'750'000'000;
        case C::minute:
        case C::second: return std::numeric_limits<int32_t>::max();
        case C::nanosecond:
        case C::timeZone: return std::numeric_limits<std::int64_t>::max();
    }
    return 0;
}

bool fits(const std::optional<std::int64_t>& value, CalendarComponent component) {
    if (!value) {
        return true;
    }
    const std::int64_t limit = limitOf(component);
    return *value >= -limit && *value <= limit;
}

bool allFit(const DateComponents& components) {
    using C = CalendarComponent;
    for (C component :
         {C::era, C::year, C::month, C::day, C::hour, C::minute, C::second, C::nanosecond,
          C::weekday, C::weekdayOrdinal, C::weekOfMonth, C::weekOfYear, C::yearForWeekOfYear}) {
        if (!fits(components.value(component), component)) {
            return false;
        }
    }
    return true;
}

// The local wall-clock fields of an instant.
struct Local {
    int32_t extendedYear = 0;
    int32_t month0 = 0;  // 0 = January
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
    int32_t weekday = 0;
};

std::optional<Local> localFields(icu::Calendar& cal, UDate millis) {
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(millis, status);
    Local local;
    local.extendedYear = cal.get(UCAL_EXTENDED_YEAR, status);
    local.month0 = cal.get(UCAL_MONTH, status);
    local.day = cal.get(UCAL_DATE, status);
    local.hour = cal.get(UCAL_HOUR_OF_DAY, status);
    local.minute = cal.get(UCAL_MINUTE, status);
    local.second = cal.get(UCAL_SECOND, status);
    local.millisecond = cal.get(UCAL_MILLISECOND, status);
    local.weekday = cal.get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return local;
}

// The instant of a local wall time; fields out of range carry over
// (day 0 is the last day of the month before). Skipped and repeated wall
// times resolve by the calendar's options.
std::optional<Date> fromLocal(icu::Calendar& cal, int32_t extendedYear, int32_t month0, int32_t day,
                              int32_t hour = 0, int32_t minute = 0, int32_t second = 0) {
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, extendedYear);
    cal.set(UCAL_MONTH, month0);
    cal.set(UCAL_DATE, day);
    cal.set(UCAL_HOUR_OF_DAY, hour);
    cal.set(UCAL_MINUTE, minute);
    cal.set(UCAL_SECOND, second);
    cal.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = cal.getTime(status);
    return toDate(millis, status);
}

QStringList toList(const icu::UnicodeString* symbols, int32_t count, int32_t first = 0) {
    QStringList list;
    if (symbols == nullptr) {
        return list;
    }
    for (int32_t i = first; i < count; ++i) {
        list.append(icutext::fromIcu(symbols[i]));
    }
    return list;
}

}  // namespace

namespace {

// The answers for days and for single components, kept by the exact dates
// asked. Each answer costs ICU a calendar's clone and a few field
// computations (some 10,000 instructions), and a report or a calendar page
// asks about the same events' dates again and again. Bounded: emptied when
// full.
class DayAnswers {
public:
    template <class Compute>
    std::optional<DateInterval> interval(Date date, Compute compute) {
        const std::uint64_t key = bits(date);
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_intervals.find(key);
            if (found != m_intervals.end()) return found->second;
        }
        std::optional<DateInterval> answer = compute();
        std::lock_guard lock(m_mutex);
        if (m_intervals.size() >= maxEntries) m_intervals.clear();
        m_intervals.emplace(key, answer);
        return answer;
    }

    template <class Compute>
    DateComponents days(Date start, Date end, Compute compute) {
        const std::pair<std::uint64_t, std::uint64_t> key{bits(start), bits(end)};
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_days.find(key);
            if (found != m_days.end()) return found->second;
        }
        DateComponents answer = compute();
        std::lock_guard lock(m_mutex);
        if (m_days.size() >= maxEntries) m_days.clear();
        m_days.emplace(key, answer);
        return answer;
    }

    // One component of a date.
    template <class Compute>
    std::optional<std::int64_t> component(int component, Date date, Compute compute) {
        const std::pair<std::uint64_t, std::uint64_t> key{bits(date),
                                                          static_cast<std::uint64_t>(component)};
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_components.find(key);
            if (found != m_components.end()) return found->second;
        }
        const std::optional<std::int64_t> answer = compute();
        std::lock_guard lock(m_mutex);
        if (m_components.size() >= maxEntries) m_components.clear();
        m_components.emplace(key, answer);
        return answer;
    }

private:
    static constexpr size_t maxEntries = 65536;
    static std::uint64_t bits(Date date) {
        return std::bit_cast<std::uint64_t>(date.timeIntervalSinceReferenceDate());
    }
    struct PairHash {
        size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
            return std::hash<std::uint64_t>()(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
        }
    };
    std::mutex m_mutex;
    std::unordered_map<std::uint64_t, std::optional<DateInterval>> m_intervals;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, DateComponents, PairHash> m_days;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::optional<std::int64_t>,
                       PairHash>
        m_components;
};

}  // namespace

struct Calendar::Shared {
    std::unique_ptr<icu::Calendar> prototype;
    icu::Locale symbolLocale;
    mutable std::once_flag symbolsOnce;
    mutable std::unique_ptr<icu::DateFormatSymbols> symbols;
    mutable DayAnswers dayAnswers;

    // Made on first use and shared by all copies of this calendar.
    const icu::DateFormatSymbols* dateFormatSymbols() const {
        std::call_once(symbolsOnce, [this] {
            UErrorCode status = U_ZERO_ERROR;
            auto made = std::make_unique<icu::DateFormatSymbols>(symbolLocale, status);
            if (U_SUCCESS(status)) {
                symbols = std::move(made);
            }
        });
        return symbols.get();
    }
};

Calendar::Calendar(Identifier identifier)
    : m_identifier(identifier), m_timeZone(TimeZone::current()), m_locale(Locale::current()) {
    m_firstWeekday = identifier == Identifier::iso8601 ? 2 : 1;
    m_minimumDaysInFirstWeek = identifier == Identifier::iso8601 ? 4 : 1;
    rebuild();
}

Calendar::Calendar(Identifier identifier, const TimeZone& timeZone, const Locale& locale)
    : m_identifier(identifier), m_timeZone(timeZone), m_locale(locale) {
    if (identifier == Identifier::iso8601) {
        m_firstWeekday = 2;
        m_minimumDaysInFirstWeek = 4;
    } else {
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar probe(icutext::gregorianLocale(locale), status);
        if (U_SUCCESS(status)) {
            const int first = probe.getFirstDayOfWeek(status);
            if (U_SUCCESS(status) && first >= 1 && first <= 7) {
                m_firstWeekday = first;
            }
            const int days = probe.getMinimalDaysInFirstWeek();
            if (days >= 1 && days <= 7) {
                m_minimumDaysInFirstWeek = days;
            }
        }
    }
    rebuild();
}

Calendar Calendar::current() { return Environment::calendar(); }

Calendar Calendar::gregorian(const std::optional<TimeZone>& timeZone) {
    Calendar calendar(Identifier::gregorian);
    if (timeZone) {
        calendar.setTimeZone(*timeZone);
    }
    return calendar;
}

void Calendar::setTimeZone(const TimeZone& timeZone) {
    m_timeZone = timeZone;
    rebuild();
}

void Calendar::setLocale(const Locale& locale) {
    m_locale = locale;
    rebuild();
}

void Calendar::setFirstWeekday(int weekday) {
    if (weekday >= 1 && weekday <= 7 && weekday != m_firstWeekday) {
        m_firstWeekday = weekday;
        rebuild();
    }
}

void Calendar::setMinimumDaysInFirstWeek(int days) {
    if (days >= 1 && days <= 7 && days != m_minimumDaysInFirstWeek) {
        m_minimumDaysInFirstWeek = days;
        rebuild();
    }
}

void Calendar::rebuild() {
    auto shared = std::make_shared<Shared>();
    shared->symbolLocale = icutext::gregorianLocale(m_locale);
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(m_timeZone.icuTimeZone(),
                                                        shared->symbolLocale, status);
    if (U_SUCCESS(status)) {
        cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(m_firstWeekday));
        cal->setMinimalDaysInFirstWeek(static_cast<uint8_t>(m_minimumDaysInFirstWeek));
        cal->setLenient(true);
        // A skipped wall time is read with the offset before the change,
        // which moves it forward by the gap; a repeated one means the first.
        cal->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        shared->prototype = std::move(cal);
    }
    m_shared = std::move(shared);
}

std::unique_ptr<icu::Calendar> Calendar::makeIcuCalendar() const {
    if (!m_shared || !m_shared->prototype) {
        return nullptr;
    }
    return std::unique_ptr<icu::Calendar>(m_shared->prototype->clone());
}

bool Calendar::operator==(const Calendar& other) const {
    return m_identifier == other.m_identifier && m_timeZone == other.m_timeZone &&
           m_locale == other.m_locale && m_firstWeekday == other.m_firstWeekday &&
           m_minimumDaysInFirstWeek == other.m_minimumDaysInFirstWeek;
}

// --- Components

DateComponents Calendar::dateComponents(ComponentSet components, Date date) const {
    DateComponents out;
    auto cal = makeIcuCalendar();
    if (!cal || !usable(date)) {
        return out;
    }
    const SplitTime time = split(date);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(time.millis, status);
    if (U_FAILURE(status)) {
        return out;
    }
    auto field = [&](UCalendarDateFields icuField, int offset = 0) -> std::optional<std::int64_t> {
        UErrorCode fieldStatus = U_ZERO_ERROR;
        const int32_t value = cal->get(icuField, fieldStatus);
        if (U_FAILURE(fieldStatus)) {
            return std::nullopt;
        }
        return std::int64_t{value} + offset;
    };
    using C = Component;
    if (components.contains(C::era)) out.era = field(UCAL_ERA);
    if (components.contains(C::year)) out.year = field(UCAL_YEAR);
    if (components.contains(C::month)) out.month = field(UCAL_MONTH, 1);
    if (components.contains(C::day)) out.day = field(UCAL_DATE);
    if (components.contains(C::hour)) out.hour = field(UCAL_HOUR_OF_DAY);
    if (components.contains(C::minute)) out.minute = field(UCAL_MINUTE);
    if (components.contains(C::second)) out.second = field(UCAL_SECOND);
    if (components.contains(C::weekday)) out.weekday = field(UCAL_DAY_OF_WEEK);
    if (components.contains(C::weekdayOrdinal))
        out.weekdayOrdinal = field(UCAL_DAY_OF_WEEK_IN_MONTH);
    if (components.contains(C::weekOfMonth)) out.weekOfMonth = field(UCAL_WEEK_OF_MONTH);
    if (components.contains(C::weekOfYear)) out.weekOfYear = field(UCAL_WEEK_OF_YEAR);
    if (components.contains(C::yearForWeekOfYear)) out.yearForWeekOfYear = field(UCAL_YEAR_WOY);
    if (components.contains(C::nanosecond)) {
        if (auto millis = field(UCAL_MILLISECOND)) {
            const std::int64_t nanos = *millis * 1'000'000 + std::llround(time.rest * 1e9);
            out.nanosecond = std::min<std::int64_t>(nanos, 999'999'999);
        }
    }
    if (components.contains(C::timeZone)) out.timeZone = m_timeZone;
    return out;
}

std::optional<std::int64_t> Calendar::component(Component component, Date date) const {
    if (m_shared && component != Component::timeZone) {
        return m_shared->dayAnswers.component(static_cast<int>(component), date, [&] {
            return dateComponents(ComponentSet{component}, date).value(component);
        });
    }
    return dateComponents(ComponentSet{component}, date).value(component);
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    auto cal = makeIcuCalendar();
    if (!cal || !allFit(components)) {
        return std::nullopt;
    }
    auto i32 = [](std::int64_t value) { return static_cast<int32_t>(value); };
    if (components.timeZone) {
        cal->setTimeZone(components.timeZone->icuTimeZone());
    }
    cal->clear();
    // Defaults first, so that every field given below is newer and wins
    // ICU's resolution of conflicting fields.
    cal->set(UCAL_ERA, i32(components.era.value_or(1)));
    cal->set(UCAL_YEAR, i32(components.year.value_or(1)));
    cal->set(UCAL_MONTH, i32(components.month.value_or(1) - 1));
    cal->set(UCAL_DATE, i32(components.day.value_or(1)));
    cal->set(UCAL_HOUR_OF_DAY, i32(components.hour.value_or(0)));
    cal->set(UCAL_MINUTE, i32(components.minute.value_or(0)));
    cal->set(UCAL_SECOND, i32(components.second.value_or(0)));
    cal->set(UCAL_MILLISECOND, 0);
    const bool weekGiven =
        components.weekOfYear || components.weekOfMonth || components.weekdayOrdinal;
    if (components.yearForWeekOfYear) {
        cal->set(UCAL_YEAR_WOY, i32(*components.yearForWeekOfYear));
    }
    if (components.weekOfYear) {
        cal->set(UCAL_WEEK_OF_YEAR, i32(*components.weekOfYear));
    }
    if (components.weekOfMonth) {
        cal->set(UCAL_WEEK_OF_MONTH, i32(*components.weekOfMonth));
    }
    if (components.weekdayOrdinal) {
        cal->set(UCAL_DAY_OF_WEEK_IN_MONTH, i32(*components.weekdayOrdinal));
    }
    if (components.weekday) {
        cal->set(UCAL_DAY_OF_WEEK, i32(*components.weekday));
    } else if (weekGiven) {
        cal->set(UCAL_DAY_OF_WEEK, m_firstWeekday);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = cal->getTime(status);
    const double nanos = static_cast<double>(components.nanosecond.value_or(0));
    return toDate(millis, status, nanos / 1e9);
}

DateComponents Calendar::dateComponents(ComponentSet components, Date start, Date end) const {
    if (components == ComponentSet{Component::day} && m_shared) {
        return m_shared->dayAnswers.days(start, end,
                                         [&] { return componentsBetween(components, start, end); });
    }
    return componentsBetween(components, start, end);
}

DateComponents Calendar::componentsBetween(ComponentSet components, Date start, Date end) const {
    DateComponents out;
    auto cal = makeIcuCalendar();
    if (!cal || !usable(start) || !usable(end)) {
        return out;
    }
    const SplitTime from = split(start);
    const SplitTime to = split(end);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(from.millis, status);
    if (U_FAILURE(status)) {
        return out;
    }
    using C = Component;
    // Calendar units, largest first: each difference moves the calendar on,
    // so the next unit counts what is left.
    auto difference = [&](UCalendarDateFields field) -> std::optional<std::int64_t> {
        UErrorCode fieldStatus = U_ZERO_ERROR;
        const int32_t value = cal->fieldDifference(to.millis, field, fieldStatus);
        if (U_FAILURE(fieldStatus)) {
            return std::nullopt;
        }
        return value;
    };
    if (components.contains(C::era) && !(out.era = difference(UCAL_ERA))) return {};
    if (components.contains(C::year) && !(out.year = difference(UCAL_YEAR))) return {};
    if (components.contains(C::month) && !(out.month = difference(UCAL_MONTH))) return {};
    if (components.contains(C::weekOfYear) || components.contains(C::weekOfMonth)) {
        const auto weeks = difference(UCAL_WEEK_OF_YEAR);
        if (!weeks) return {};
        if (components.contains(C::weekOfYear)) out.weekOfYear = weeks;
        if (components.contains(C::weekOfMonth)) out.weekOfMonth = weeks;
    }
    if (components.contains(C::day) && !(out.day = difference(UCAL_DATE))) return {};
    // Hours and smaller are elapsed time.
    UErrorCode timeStatus = U_ZERO_ERROR;
    const UDate reached = cal->getTime(timeStatus);
    if (U_FAILURE(timeStatus)) {
        return {};
    }
    double remaining = (to.millis - reached) + (to.rest - from.rest) * 1000.0;
    auto take = [&](double unitMillis) {
        const double count = std::trunc(remaining / unitMillis);
        remaining -= count * unitMillis;
        return static_cast<std::int64_t>(count);
    };
    if (components.contains(C::hour)) out.hour = take(3'600'000.0);
    if (components.contains(C::minute)) out.minute = take(60'000.0);
    if (components.contains(C::second)) out.second = take(1'000.0);
    if (components.contains(C::nanosecond)) out.nanosecond = std::llround(remaining * 1e6);
    return out;
}

// --- Arithmetic

std::optional<Date> Calendar::dateByAdding(const DateComponents& components, Date date,
                                           bool wrappingComponents) const {
    auto cal = makeIcuCalendar();
    if (!cal || !usable(date) || !allFit(components)) {
        return std::nullopt;
    }
    const SplitTime time = split(date);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(time.millis, status);
    struct Step {
        std::optional<std::int64_t> value;
        UCalendarDateFields field;
    };
    const Step steps[] = {
        {components.era, UCAL_ERA},
        {components.year, UCAL_YEAR},
        {components.yearForWeekOfYear, UCAL_YEAR_WOY},
        {components.month, UCAL_MONTH},
        {components.weekOfYear, UCAL_WEEK_OF_YEAR},
        {components.weekOfMonth, UCAL_WEEK_OF_MONTH},
        {components.weekdayOrdinal, UCAL_DAY_OF_WEEK_IN_MONTH},
        {components.day, UCAL_DATE},
        {components.weekday, UCAL_DAY_OF_WEEK},
        {components.hour, UCAL_HOUR_OF_DAY},
        {components.minute, UCAL_MINUTE},
        {components.second, UCAL_SECOND},
    };
    for (const Step& step : steps) {
        if (!step.value || *step.value == 0 || U_FAILURE(status)) {
            continue;
        }
        const auto amount = static_cast<int32_t>(*step.value);
        if (wrappingComponents) {
            cal->roll(step.field, amount, status);
        } else {
            cal->add(step.field, amount, status);
        }
    }
    const UDate millis = cal->getTime(status);
    const double nanos = static_cast<double>(components.nanosecond.value_or(0));
    return toDate(millis, status, time.rest + nanos / 1e9);
}

std::optional<Date> Calendar::dateByAdding(Component component, std::int64_t value, Date date,
                                           bool wrappingComponents) const {
    if (component == Component::timeZone) {
        return std::nullopt;
    }
    DateComponents components;
    components.setValue(value, component);
    return dateByAdding(components, date, wrappingComponents);
}

std::optional<Date> Calendar::dateBySetting(Component component, std::int64_t value,
                                            Date date) const {
    const auto currentValue = this->component(component, date);
    if (!currentValue) {
        return std::nullopt;
    }
    if (*currentValue == value) {
        return date;
    }
    auto cal = makeIcuCalendar();
    if (!cal) {
        return std::nullopt;
    }
    const SplitTime time = split(date);
    const auto local = localFields(*cal, time.millis);
    if (!local) {
        return std::nullopt;
    }
    const double startOfMinute = time.millis - local->second * 1000.0 - local->millisecond;
    const double startOfHour = startOfMinute - local->minute * 60'000.0;
    std::optional<Date> result;
    using C = Component;
    switch (component) {
        case C::year:
            // Only forwards: an earlier year never comes next.
            if (value > *currentValue && value <= limitOf(C::year)) {
                const int32_t extended =
                    local->extendedYear + static_cast<int32_t>(value - *currentValue);
                result = fromLocal(*cal, extended, 0, 1);
            }
            break;
        case C::month:
            if (value >= 1 && value <= 12) {
                const int32_t month0 = static_cast<int32_t>(value - 1);
                result = fromLocal(*cal, local->extendedYear + (month0 > local->month0 ? 0 : 1),
                                   month0, 1);
            }
            break;
        case C::day:
            if (value >= 1 && value <= 31) {
                // The next month, from this one on, that has that day.
                for (int32_t months = (value > local->day ? 0 : 1); months <= 12; ++months) {
                    auto first = fromLocal(*cal, local->extendedYear, local->month0 + months, 1);
                    auto days = first ? range(C::day, C::month, *first) : std::nullopt;
                    if (days && value < days->upperBound) {
                        result = fromLocal(*cal, local->extendedYear, local->month0 + months,
                                           static_cast<int32_t>(value));
                        break;
                    }
                }
            }
            break;
        case C::weekday:
            if (value >= 1 && value <= 7) {
                const int32_t ahead = static_cast<int32_t>((value - local->weekday + 7) % 7);
                result = fromLocal(*cal, local->extendedYear, local->month0, local->day + ahead);
            }
            break;
        case C::hour:
            if (value >= 0 && value <= 23) {
                const int32_t hour = static_cast<int32_t>(value);
                result = fromLocal(*cal, local->extendedYear, local->month0,
                                   local->day + (hour > local->hour ? 0 : 1), hour);
            }
            break;
        case C::minute:
            if (value >= 0 && value <= 59) {
                const double minute = static_cast<double>(value);
                result = toDate(
                    startOfHour + minute * 60'000.0 + (value > local->minute ? 0.0 : 3'600'000.0),
                    U_ZERO_ERROR);
            }
            break;
        case C::second:
            if (value >= 0 && value <= 59) {
                const double second = static_cast<double>(value);
                result = toDate(
                    startOfMinute + second * 1000.0 + (value > local->second ? 0.0 : 60'000.0),
                    U_ZERO_ERROR);
            }
            break;
        default: break;
    }
    // The result must lie after the date; a day whose wall times shift could
    // otherwise give a time at or before it.
    if (result && *result <= date) {
        return std::nullopt;
    }
    return result;
}

std::optional<Date> Calendar::dateBySettingHour(int hour, int minute, int second, Date date) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    auto cal = makeIcuCalendar();
    if (!cal || !usable(date)) {
        return std::nullopt;
    }
    const auto local = localFields(*cal, split(date).millis);
    if (!local) {
        return std::nullopt;
    }
    return fromLocal(*cal, local->extendedYear, local->month0, local->day, hour, minute, second);
}

// --- Periods

std::optional<Date> Calendar::startOfDay(Date date) const {
    const auto interval = dateInterval(Component::day, date);
    return interval ? std::optional<Date>(interval->start()) : std::nullopt;
}

std::optional<DateInterval> Calendar::dateInterval(Component component, Date date) const {
    if (component == Component::day && m_shared) {
        return m_shared->dayAnswers.interval(date, [&] { return intervalOf(component, date); });
    }
    return intervalOf(component, date);
}

std::optional<DateInterval> Calendar::intervalOf(Component component, Date date) const {
    auto cal = makeIcuCalendar();
    if (!cal || !usable(date)) {
        return std::nullopt;
    }
    const SplitTime time = split(date);
    const auto local = localFields(*cal, time.millis);
    if (!local) {
        return std::nullopt;
    }
    std::optional<Date> start;
    std::optional<Date> end;
    const int32_t year = local->extendedYear;
    const int32_t month0 = local->month0;
    const int32_t day = local->day;
    auto fixedLength = [&](double startMillis, double lengthMillis) {
        start = toDate(startMillis, U_ZERO_ERROR);
        end = toDate(startMillis + lengthMillis, U_ZERO_ERROR);
    };
    using C = Component;
    switch (component) {
        case C::year:
            start = fromLocal(*cal, year, 0, 1);
            end = fromLocal(*cal, year + 1, 0, 1);
            break;
        case C::month:
            start = fromLocal(*cal, year, month0, 1);
            end = fromLocal(*cal, year, month0 + 1, 1);
            break;
        case C::day:
        case C::weekday:
            start = fromLocal(*cal, year, month0, day);
            end = fromLocal(*cal, year, month0, day + 1);
            break;
        case C::weekOfYear:
        case C::weekOfMonth: {
            const int32_t back = (local->weekday - m_firstWeekday + 7) % 7;
            start = fromLocal(*cal, year, month0, day - back);
            end = fromLocal(*cal, year, month0, day - back + 7);
            break;
        }
        case C::yearForWeekOfYear: {
            UErrorCode status = U_ZERO_ERROR;
            cal->setTime(time.millis, status);
            const int32_t weekYear = cal->get(UCAL_YEAR_WOY, status);
            if (U_FAILURE(status)) {
                return std::nullopt;
            }
            auto firstWeekStart = [&](int32_t of) {
                cal->clear();
                cal->set(UCAL_YEAR_WOY, of);
                cal->set(UCAL_WEEK_OF_YEAR, 1);
                cal->set(UCAL_DAY_OF_WEEK, m_firstWeekday);
                UErrorCode weekStatus = U_ZERO_ERROR;
                const UDate millis = cal->getTime(weekStatus);
                return toDate(millis, weekStatus);
            };
            start = firstWeekStart(weekYear);
            end = firstWeekStart(weekYear + 1);
            break;
        }
        case C::hour:
            fixedLength(time.millis - local->minute * 60'000.0 - local->second * 1000.0 -
                            local->millisecond,
                        3'600'000.0);
            break;
        case C::minute:
            fixedLength(time.millis - local->second * 1000.0 - local->millisecond, 60'000.0);
            break;
        case C::second: fixedLength(time.millis - local->millisecond, 1000.0); break;
        default: return std::nullopt;
    }
    if (!start || !end || *end < *start) {
        return std::nullopt;
    }
    return DateInterval(*start, *end);
}

std::optional<Calendar::Range> Calendar::range(Component smaller, Component larger,
                                               Date date) const {
    using C = Component;
    auto cal = makeIcuCalendar();
    if (!cal || !usable(date)) {
        return std::nullopt;
    }
    if (smaller == C::day && larger == C::month) {
        UErrorCode status = U_ZERO_ERROR;
        cal->setTime(split(date).millis, status);
        const int32_t first = cal->getActualMinimum(UCAL_DATE, status);
        const int32_t last = cal->getActualMaximum(UCAL_DATE, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return Range{first, std::int64_t{last} + 1};
    }
    if (smaller == C::month && larger == C::year) return Range{1, 13};
    if (smaller == C::weekday && (larger == C::weekOfYear || larger == C::weekOfMonth)) {
        return Range{1, 8};
    }
    if (smaller == C::hour && larger == C::day) return Range{0, 24};
    if (smaller == C::minute && larger == C::hour) return Range{0, 60};
    if (smaller == C::second && larger == C::minute) return Range{0, 60};
    return std::nullopt;
}

bool Calendar::isDate(Date date, Date inSameDayAs) const {
    const ComponentSet day{Component::era, Component::year, Component::month, Component::day};
    const DateComponents first = dateComponents(day, date);
    return first.day.has_value() && first == dateComponents(day, inSameDayAs);
}

bool Calendar::isDateInWeekend(Date date) const {
    auto cal = makeIcuCalendar();
    if (!cal || !usable(date)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool weekend = cal->isWeekend(split(date).millis, status);
    return U_SUCCESS(status) && weekend;
}

// --- Names

namespace {

using Symbols = icu::DateFormatSymbols;

QStringList months(const Symbols* symbols, Symbols::DtContextType context,
                   Symbols::DtWidthType width) {
    if (symbols == nullptr) {
        return {};
    }
    int32_t count = 0;
    const icu::UnicodeString* names = symbols->getMonths(count, context, width);
    return toList(names, count);
}

QStringList weekdays(const Symbols* symbols, Symbols::DtContextType context,
                     Symbols::DtWidthType width) {
    if (symbols == nullptr) {
        return {};
    }
    int32_t count = 0;
    const icu::UnicodeString* names = symbols->getWeekdays(count, context, width);
    // Entry 0 is unused; 1 is Sunday.
    return toList(names, count, 1);
}

}  // namespace

QStringList Calendar::monthSymbols() const {
    return months(m_shared->dateFormatSymbols(), Symbols::FORMAT, Symbols::WIDE);
}
QStringList Calendar::shortMonthSymbols() const {
    return months(m_shared->dateFormatSymbols(), Symbols::FORMAT, Symbols::ABBREVIATED);
}
QStringList Calendar::veryShortMonthSymbols() const {
    return months(m_shared->dateFormatSymbols(), Symbols::FORMAT, Symbols::NARROW);
}
QStringList Calendar::standaloneMonthSymbols() const {
    return months(m_shared->dateFormatSymbols(), Symbols::STANDALONE, Symbols::WIDE);
}
QStringList Calendar::shortStandaloneMonthSymbols() const {
    return months(m_shared->dateFormatSymbols(), Symbols::STANDALONE, Symbols::ABBREVIATED);
}
QStringList Calendar::veryShortStandaloneMonthSymbols() const {
    return months(m_shared->dateFormatSymbols(), Symbols::STANDALONE, Symbols::NARROW);
}
QStringList Calendar::weekdaySymbols() const {
    return weekdays(m_shared->dateFormatSymbols(), Symbols::FORMAT, Symbols::WIDE);
}
QStringList Calendar::shortWeekdaySymbols() const {
    return weekdays(m_shared->dateFormatSymbols(), Symbols::FORMAT, Symbols::ABBREVIATED);
}
QStringList Calendar::veryShortWeekdaySymbols() const {
    return weekdays(m_shared->dateFormatSymbols(), Symbols::FORMAT, Symbols::NARROW);
}
QStringList Calendar::standaloneWeekdaySymbols() const {
    return weekdays(m_shared->dateFormatSymbols(), Symbols::STANDALONE, Symbols::WIDE);
}
QStringList Calendar::shortStandaloneWeekdaySymbols() const {
    return weekdays(m_shared->dateFormatSymbols(), Symbols::STANDALONE, Symbols::ABBREVIATED);
}
QStringList Calendar::veryShortStandaloneWeekdaySymbols() const {
    return weekdays(m_shared->dateFormatSymbols(), Symbols::STANDALONE, Symbols::NARROW);
}

QString Calendar::amSymbol() const {
    const Symbols* symbols = m_shared->dateFormatSymbols();
    int32_t count = 0;
    const icu::UnicodeString* names = symbols ? symbols->getAmPmStrings(count) : nullptr;
    return count >= 1 ? icutext::fromIcu(names[0]) : QString();
}

QString Calendar::pmSymbol() const {
    const Symbols* symbols = m_shared->dateFormatSymbols();
    int32_t count = 0;
    const icu::UnicodeString* names = symbols ? symbols->getAmPmStrings(count) : nullptr;
    return count >= 2 ? icutext::fromIcu(names[1]) : QString();
}

}  // namespace foundation
