#pragma once

// Durations as texts over ICU's measure formats: "2 days", "1 hour,
// 30 minutes" (full units, English). Units left at zero are dropped; when
// every unit is zero the smallest allowed one shows ("0 minutes").

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"

#include <QString>

#include <optional>

namespace foundation {

class DateComponentsFormatter {
public:
    enum class UnitsStyle {
        full,         // "1 hour, 30 minutes"
        abbreviated,  // "1h 30m"
        shortStyle,   // "1 hr, 30 min"
    };

    // Full units; years, months, days, hours, minutes and seconds allowed; the
    // environment's calendar (whose locale names the units).
    DateComponentsFormatter();

    UnitsStyle unitsStyle() const { return m_unitsStyle; }
    void setUnitsStyle(UnitsStyle style) { m_unitsStyle = style; }
    // Of year, month, weekOfMonth (weeks), day, hour, minute, second.
    CalendarComponentSet allowedUnits() const { return m_allowedUnits; }
    void setAllowedUnits(CalendarComponentSet units) { m_allowedUnits = units; }
    // At most this many units, largest first; 0 means no limit.
    int maximumUnitCount() const { return m_maximumUnitCount; }
    void setMaximumUnitCount(int count) { m_maximumUnitCount = count < 0 ? 0 : count; }
    const Calendar& calendar() const { return m_calendar; }
    void setCalendar(const Calendar& calendar) { m_calendar = calendar; }

    // The allowed fields of the components, as given.
    std::optional<QString> string(const DateComponents& components) const;
    // Seconds spread over the allowed fixed-length units (weeks, days, hours,
    // minutes, seconds), largest first; the rest below the smallest is cut.
    std::optional<QString> string(double timeInterval) const;
    // The calendar's differences in the allowed units (days are wall-clock days).
    std::optional<QString> string(Date start, Date end) const;

private:
    UnitsStyle m_unitsStyle = UnitsStyle::full;
    CalendarComponentSet m_allowedUnits;
    int m_maximumUnitCount = 0;
    Calendar m_calendar;
};

}  // namespace foundation
