/*
 * Keeps the process-wide time, time zone, locale and week-rule overrides in one lazily created
 * state guarded by a shared mutex, and serves copies to readers. The state starts from
 * processDefaults(), and setValues replaces the values together with the calendar derived from
 * them. ScopedEnvironment saves the current values, pins new ones, and restores the saved ones
 * when destroyed, so nested scopes must end in reverse order of creation. Each of its setters
 * reads the current values, changes one field and writes them all back.
 */
#include "platform/foundation/Environment.h"

#include "platform/foundation/IcuText.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unicode/timezone.h>

namespace foundation {

namespace {

// Builds the Gregorian calendar for the values and applies the week-rule overrides only when they
// are present.
Calendar calendarFor(const EnvironmentValues& values) {
    Calendar calendar(Calendar::Identifier::gregorian, values.timeZone, values.locale);
    if (values.firstWeekday) {
        calendar.setFirstWeekday(*values.firstWeekday);
    }
    if (values.minimumDaysInFirstWeek) {
        calendar.setMinimumDaysInFirstWeek(*values.minimumDaysInFirstWeek);
    }
    return calendar;
}

// calendar holds a value once the constructor has run; caching it lets reads copy it instead of
// building one per call.
struct State {
    std::shared_mutex mutex;
    EnvironmentValues values;
    std::optional<Calendar> calendar;

    // values is declared before calendar, so the calendar is built from the already initialised
    // defaults.
    State() : values(Environment::processDefaults()), calendar(calendarFor(values)) {}
};

State& state() {
    // The function-local static is created on first use with thread-safe initialisation, so ICU
    // defaults are read only when first needed.
    static State instance;
    return instance;
}

Date systemNow() {
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return Date::fromTimeIntervalSince1970(seconds);
}

}  // namespace

Date Environment::now() {
    State& s = state();
    std::shared_lock lock(s.mutex);
    // A pinned time wins; otherwise the system clock is read.
    return s.values.now ? *s.values.now : systemNow();
}

TimeZone Environment::timeZone() {
    State& s = state();
    std::shared_lock lock(s.mutex);
    return s.values.timeZone;
}

Locale Environment::locale() {
    State& s = state();
    std::shared_lock lock(s.mutex);
    return s.values.locale;
}

Calendar Environment::calendar() {
    State& s = state();
    std::shared_lock lock(s.mutex);
    return *s.calendar;
}

EnvironmentValues Environment::values() {
    State& s = state();
    std::shared_lock lock(s.mutex);
    return s.values;
}

void Environment::setValues(const EnvironmentValues& values) {
    // The calendar is built before taking the exclusive lock, so readers are blocked only for the
    // two assignments.
    Calendar calendar = calendarFor(values);
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.values = values;
    s.calendar = std::move(calendar);
}

EnvironmentValues Environment::processDefaults() {
    EnvironmentValues values;
    // If ICU yields no default zone, the default-constructed zone stays; an unknown zone
    // identifier falls back to GMT.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (zone) {
        icu::UnicodeString id;
        zone->getID(id);
        values.timeZone = TimeZone::withIdentifier(icutext::fromIcu(id)).value_or(TimeZone::gmt());
    }
    const char* name = icu::Locale::getDefault().getName();
    // A missing or empty ICU locale name falls back to en_US.
    values.locale = Locale(QString::fromLatin1(name != nullptr && *name != '\0' ? name : "en_US"));
    return values;
}

ScopedEnvironment::ScopedEnvironment(const EnvironmentPins& pins)
    : m_previous(Environment::values()) {
    EnvironmentValues values;
    values.now = pins.now;
    // An unknown zone name in the pins falls back to GMT.
    values.timeZone = TimeZone::withIdentifier(pins.timeZone).value_or(TimeZone::gmt());
    values.locale = Locale(pins.locale);
    values.firstWeekday = pins.firstWeekday;
    values.minimumDaysInFirstWeek = pins.minimumDaysInFirstWeek;
    Environment::setValues(values);
}

ScopedEnvironment::~ScopedEnvironment() { Environment::setValues(m_previous); }

void ScopedEnvironment::setNow(Date now) {
    EnvironmentValues values = Environment::values();
    values.now = now;
    Environment::setValues(values);
}

// Without a pinned time, this pins the current system time plus the given seconds.
void ScopedEnvironment::advance(double seconds) { setNow(Environment::now() + seconds); }

void ScopedEnvironment::setTimeZone(const TimeZone& timeZone) {
    EnvironmentValues values = Environment::values();
    values.timeZone = timeZone;
    Environment::setValues(values);
}

void ScopedEnvironment::setLocale(const Locale& locale) {
    EnvironmentValues values = Environment::values();
    values.locale = locale;
    Environment::setValues(values);
}

void ScopedEnvironment::setFirstWeekday(std::optional<int> weekday) {
    EnvironmentValues values = Environment::values();
    values.firstWeekday = weekday;
    Environment::setValues(values);
}

void ScopedEnvironment::setMinimumDaysInFirstWeek(std::optional<int> days) {
    EnvironmentValues values = Environment::values();
    values.minimumDaysInFirstWeek = days;
    Environment::setValues(values);
}

}  // namespace foundation
