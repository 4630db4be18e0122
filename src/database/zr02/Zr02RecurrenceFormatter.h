#pragma once

// One recurrence rule of the earlier product generation, read from and
// written to its stored rule string:
//
//   mode 0 (no repetition)  ""
//   mode 1 (fixed date)     "DATE-<seconds since 1970>"
//   mode 2 (repeating)      "<WEEK|MONTH|YEAR>-<step>-<end, seconds since 1970>[-<options>]"
//
// Seconds are written as whole numbers (the fraction dropped toward zero) and
// read with a fraction; options are option keys joined by "," and written
// sorted. Numbers are read leniently from their leading digits, as the earlier
// generation did ("12abc" is 12, "" is 0). Weekly rules of step 1 may skip
// weeks by their position in the month (see shouldCollectWeeklyRepetitionWithDate).
//
// Problems are printed as "Error in <method> <failure>" lines and never stop
// an operation. Values are plain data; use one formatter from one thread.

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>

// The platform's calendar unit codes used by the rules.
enum class Zr02CalendarUnit : std::uint64_t {
    year = 4,
    month = 8,
    weekOfYear = 8192,
};

class Zr02RecurrenceFormatter {
public:
    enum Mode : std::int64_t { modeNoRepetition = 0, modeFixedDate = 1, modeRepeating = 2 };

    Zr02RecurrenceFormatter() = default;
    // A formatter holding the parsed rule (see setRecurrenceRule).
    explicit Zr02RecurrenceFormatter(const std::optional<QString>& rule);

    // The seven option keys, first to fifth, second to last, last.
    static QStringList skipWeekdayOccurrenceInMonthOptionKeys();

    // Parses a rule string; absent text is reported and changes nothing.
    void setRecurrenceRule(const std::optional<QString>& rule);
    // The rule string of the current values.
    QString recurrenceRule() const;

    void disableRecurrence();
    // Mode 1; an absent (or non-finite) date is reported and still sets mode 1.
    void setRecurrenceWithFixedDate(const std::optional<foundation::Date>& date);
    // Mode 2 with those values; the options are kept.
    void setRecurrenceWithUnit(Zr02CalendarUnit unit, std::int64_t step,
                               const std::optional<foundation::Date>& repeatUntilDate);

    // True for a weekly rule of step 1 with at least one skip option.
    bool shouldEvaluateSkipWeekdayOccurrenceInMonthOptions() const;
    // Whether one date of a weekly series is kept, by its positions in its
    // month in the environment's calendar: the ordinal position (days 1-7
    // first ... 29 and later fifth), second to last (7 to 13 days before the
    // month's last day) and last (fewer than 7). A date is dropped only when
    // the options skip every position it holds. No date answers false.
    bool shouldCollectWeeklyRepetitionWithDate(const std::optional<foundation::Date>& date) const;

    // --- Values

    std::set<QString>& recurrenceOptions() { return m_recurrenceOptions; }
    const std::set<QString>& recurrenceOptions() const { return m_recurrenceOptions; }

    std::int64_t recurrenceMode() const { return m_recurrenceMode; }
    void setRecurrenceMode(std::int64_t mode) { m_recurrenceMode = mode; }
    Zr02CalendarUnit calendarUnit() const { return m_calendarUnit; }
    void setCalendarUnit(Zr02CalendarUnit unit) { m_calendarUnit = unit; }
    std::int64_t step() const { return m_step; }
    void setStep(std::int64_t step) { m_step = step; }
    std::optional<foundation::Date> fixedDate() const { return m_fixedDate; }
    void setFixedDate(const std::optional<foundation::Date>& date) { m_fixedDate = date; }
    std::optional<foundation::Date> repeatUntilDate() const { return m_repeatUntilDate; }
    void setRepeatUntilDate(const std::optional<foundation::Date>& date) {
        m_repeatUntilDate = date;
    }

    // Carried with the rule; nothing here reads them.
    std::optional<foundation::Date> date() const { return m_date; }
    void setDate(const std::optional<foundation::Date>& date) { m_date = date; }
    std::int64_t duration() const { return m_duration; }
    void setDuration(std::int64_t duration) { m_duration = duration; }
    foundation::DateFormatter& dateFormatter();

private:
    std::set<QString> m_recurrenceOptions;
    std::int64_t m_recurrenceMode = modeNoRepetition;
    Zr02CalendarUnit m_calendarUnit{};  // no unit until one is set
    std::int64_t m_step = 0;
    std::optional<foundation::Date> m_fixedDate;
    std::optional<foundation::Date> m_repeatUntilDate;
    std::optional<foundation::Date> m_date;
    std::int64_t m_duration = 0;
    std::optional<foundation::DateFormatter> m_dateFormatter;
};
