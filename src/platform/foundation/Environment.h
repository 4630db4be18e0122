#pragma once

// The one place that answers "now" and the user's time zone, locale and
// calendar. The process supplies the defaults (the system clock; TZ and LANG
// through ICU's defaults); tests pin them with ScopedEnvironment. Reads are
// thread-safe and cheap (the current calendar is built once per change).

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <QString>

#include <optional>

namespace foundation {

struct EnvironmentValues {
    // A fixed "now"; absent means the system clock.
    std::optional<Date> now;
    TimeZone timeZone;
    Locale locale;
    // Overrides of the locale's week rules; absent keeps the locale's.
    std::optional<int> firstWeekday;
    std::optional<int> minimumDaysInFirstWeek;
};

class Environment {
public:
    static Date now();
    static TimeZone timeZone();
    static Locale locale();
    // Gregorian, in the current time zone and locale, with the locale's week
    // rules unless overridden.
    static Calendar calendar();

    static EnvironmentValues values();
    static void setValues(const EnvironmentValues& values);
    // What the process gives: system clock, ICU's default zone and locale.
    static EnvironmentValues processDefaults();
    static void resetToProcessDefaults() { setValues(processDefaults()); }
};

// "Now" from the environment.
inline Date now() { return Environment::now(); }

// What a test pins by default; change single fields with designated
// initialisers: ScopedEnvironment env({.timeZone = "America/New_York"}).
struct EnvironmentPins {
    // 2026-12-13 11:00:00 UTC, a Sunday (12:00 in Berlin).
    Date now = Date(818852400.0);
    QString timeZone = QStringLiteral("Europe/Berlin");
    QString locale = QStringLiteral("en_US");
    std::optional<int> firstWeekday = 2;
    std::optional<int> minimumDaysInFirstWeek = std::nullopt;
};

// Pins the environment for its lifetime and restores the previous values on
// destruction. Scopes nest; they are meant for tests, one thread at a time.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const EnvironmentPins& pins = {});
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void setNow(Date now);
    void advance(double seconds);
    void setTimeZone(const TimeZone& timeZone);
    void setLocale(const Locale& locale);
    void setFirstWeekday(std::optional<int> weekday);
    void setMinimumDaysInFirstWeek(std::optional<int> days);

private:
    EnvironmentValues m_previous;
};

}  // namespace foundation
