/*
 * Parses and writes the earlier generation's recurrence rule strings, and decides which dates of a
 * weekly series to keep. setRecurrenceRule splits the string on '-' and reads its numbers
 * leniently with leadingInteger and leadingReal. It stores the mode, unit, step, end date and
 * options through setRecurrenceWithFixedDate and setRecurrenceWithUnit. recurrenceRule writes
 * those members back with wholeSecondsSince1970 and decimal. The skip-option checks read the same
 * option set and step; errors are printed and leave the formatter in a defined mode.
 */
#include "database/zr02/Zr02RecurrenceFormatter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Environment.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using foundation::Date;

namespace {

void printError(const char* method, const QString& failure) {
    printLine(QStringLiteral("Error in ") + QLatin1String(method) + u' ' + failure);
}

// The text without surrounding blanks, as UTF-8.
std::string numberText(const QString& text) { return text.trimmed().toStdString(); }

// A whole number from the text's leading digits (with an optional sign); 0
// when there are none, the nearest bound when it does not fit.
std::int64_t leadingInteger(const QString& text) {
    const std::string bytes = numberText(text);
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    bool negative = false;
    // Integer from_chars takes no '+', and the digits are read unsigned, so the sign is handled by
    // hand. For example, "12abc" gives 12, "-7" gives -7 and "abc" gives 0.
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    std::uint64_t magnitude = 0;
    const auto [stop, error] = std::from_chars(begin, end, magnitude);
    if (stop == begin) {
        return 0;
    }
    constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Magnitudes above the int64 maximum clamp to the bound of their sign. "-9223372036854775808"
    // therefore yields the minimum exactly, and negating any smaller magnitude stays in range.
    if (error == std::errc::result_out_of_range || magnitude > maximum) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

// A decimal number (fraction and exponent allowed) from the text's leading
// characters; 0 when there is none or it is not finite.
double leadingReal(const QString& text) {
    const std::string bytes = numberText(text);
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    // Floating-point from_chars takes no leading '+'.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    // Only plain decimal numbers: from_chars would also take "inf" and "nan".
    const char* first = begin != end && *begin == '-' ? begin + 1 : begin;
    if (first == end || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) {
        return 0.0;
    }
    double value = 0.0;
    // The general format accepts fixed and exponent forms but not hex. "1.5e3" gives 1500 and
    // "86400.75xyz" gives 86400.75, while "1e999" is out of range and gives 0.
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (stop == begin || error != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

// Whole seconds since 1970, the fraction dropped toward zero. A missing date,
// or one that no whole number can hold, counts as 0.
std::int64_t wholeSecondsSince1970(const std::optional<Date>& date) {
    if (!date || !date->isFinite()) {
        return 0;
    }
    // trunc rounds toward zero, so 12.9 gives 12 and -12.9 gives -12.
    const double seconds = std::trunc(date->timeIntervalSince1970());
    // The bound lies just inside the int64 range (about ±9.22e18), so the cast below always fits.
    constexpr double bound = 9.2e18;
    if (!(seconds > -bound && seconds < bound)) {
        return 0;
    }
    return static_cast<std::int64_t>(seconds);
}

QString decimal(std::int64_t value) {
    // 24 characters hold any int64 including its sign, so to_chars has room for every value.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// An exact, case-sensitive match of the three words that recurrenceRule writes.
std::optional<Zr02CalendarUnit> unitFromWord(const QString& word) {
    if (word == QLatin1String("WEEK")) {
        return Zr02CalendarUnit::weekOfYear;
    }
    if (word == QLatin1String("MONTH")) {
        return Zr02CalendarUnit::month;
    }
    if (word == QLatin1String("YEAR")) {
        return Zr02CalendarUnit::year;
    }
    return std::nullopt;
}

}  // namespace

Zr02RecurrenceFormatter::Zr02RecurrenceFormatter(const std::optional<QString>& rule) {
    setRecurrenceRule(rule);
}

QStringList Zr02RecurrenceFormatter::skipWeekdayOccurrenceInMonthOptionKeys() {
    return {
        QStringLiteral("SkipFirstWeekdayOccurrenceInMonth"),
        QStringLiteral("SkipSecondWeekdayOccurrenceInMonth"),
        QStringLiteral("SkipThirdWeekdayOccurrenceInMonth"),
        QStringLiteral("SkipFourthWeekdayOccurrenceInMonth"),
        QStringLiteral("SkipFifthWeekdayOccurrenceInMonth"),
        QStringLiteral("SkipSecondToLastWeekdayOccurrenceInMonth"),
        QStringLiteral("SkipLastWeekdayOccurrenceInMonth"),
    };
}

void Zr02RecurrenceFormatter::setRecurrenceRule(const std::optional<QString>& rule) {
    // Absent text keeps every member unchanged.
    if (!rule) {
        printError("setRecurrenceRule:", QStringLiteral("repetitionInfo must not be nil"));
        return;
    }
    // "DATE-86400.5" sets a fixed date. "WEEK-2-604800-a,b" sets a weekly rule, step 2, until
    // 604800 seconds, with options {a, b}. "" or "X" has fewer than two parts, so it only switches
    // to no repetition and keeps the other members.
    const QStringList parts = rule->split(u'-');
    if (parts.size() < 2) {
        m_recurrenceMode = modeNoRepetition;
        return;
    }
    // The DATE branch keeps the earlier options, unit and step; only the repeating branch replaces
    // the options.
    if (parts[0] == QLatin1String("DATE")) {
        setRecurrenceWithFixedDate(Date::fromTimeIntervalSince1970(leadingReal(parts[1])));
        return;
    }
    if (parts.size() < 3) {
        m_recurrenceMode = modeNoRepetition;
        return;
    }
    const std::int64_t step = leadingInteger(parts[1]);
    const Date until = Date::fromTimeIntervalSince1970(leadingReal(parts[2]));
    const std::optional<Zr02CalendarUnit> unit = unitFromWord(parts[0]);
    // An unknown unit word leaves the unit, step, end date and options as they were.
    if (!unit) {
        printError("setRecurrenceRule:",
                   QStringLiteral("Unrecognized recurrence unit: ") + parts[0]);
        m_recurrenceMode = modeNoRepetition;
        return;
    }
    setRecurrenceWithUnit(*unit, step, until);
    m_recurrenceOptions.clear();
    if (parts.size() > 3) {
        // Every comma-separated piece is stored, an empty one included, and duplicates collapse in
        // the set. Parts after the fourth are ignored.
        for (const QString& option : parts[3].split(u',')) {
            m_recurrenceOptions.insert(option);
        }
    }
}

QString Zr02RecurrenceFormatter::recurrenceRule() const {
    // The mode is a plain int64 that setRecurrenceMode can set to any value, so a default branch
    // is needed.
    switch (m_recurrenceMode) {
        case modeNoRepetition: return QString();
        case modeFixedDate:
            // A missing fixed date is written as "DATE-0".
            return QStringLiteral("DATE-") + decimal(wholeSecondsSince1970(m_fixedDate));
        case modeRepeating: break;
        default:
            printError("recurrenceRule", QStringLiteral("Unrecognized recurrence mode: ") +
                                             decimal(m_recurrenceMode));
            return QString();
    }
    QString unit;
    switch (m_calendarUnit) {
        case Zr02CalendarUnit::weekOfYear: unit = QStringLiteral("WEEK"); break;
        case Zr02CalendarUnit::month: unit = QStringLiteral("MONTH"); break;
        case Zr02CalendarUnit::year: unit = QStringLiteral("YEAR"); break;
        // m_calendarUnit starts at zero, which matches no unit, so a repeating rule whose unit was
        // never set is written as WEEK.
        default:
            printError("recurrenceRule", QStringLiteral("Unrecognized calendarUnit"));
            unit = QStringLiteral("WEEK");
            break;
    }
    QString rule =
        unit + u'-' + decimal(m_step) + u'-' + decimal(wholeSecondsSince1970(m_repeatUntilDate));
    if (!m_recurrenceOptions.empty()) {
        // The set is ordered by QString's comparison of UTF-16 code units.
        QStringList options(m_recurrenceOptions.begin(), m_recurrenceOptions.end());
        rule += u'-' + options.join(u',');
    }
    return rule;
}

void Zr02RecurrenceFormatter::disableRecurrence() { m_recurrenceMode = modeNoRepetition; }

void Zr02RecurrenceFormatter::setRecurrenceWithFixedDate(const std::optional<Date>& date) {
    if (!date || !date->isFinite()) {
        printError("setRecurrenceWithFixedDate:", QStringLiteral("Date must not be nil"));
        m_fixedDate.reset();
    } else {
        m_fixedDate = date;
    }
    m_recurrenceMode = modeFixedDate;
}

void Zr02RecurrenceFormatter::setRecurrenceWithUnit(Zr02CalendarUnit unit, std::int64_t step,
                                                    const std::optional<Date>& repeatUntilDate) {
    m_recurrenceMode = modeRepeating;
    m_calendarUnit = unit;
    m_step = step;
    m_repeatUntilDate = repeatUntilDate;
}

bool Zr02RecurrenceFormatter::shouldEvaluateSkipWeekdayOccurrenceInMonthOptions() const {
    // Only weekly rules with a step of exactly 1 use the skip options.
    if (m_calendarUnit != Zr02CalendarUnit::weekOfYear || m_step != 1) {
        return false;
    }
    for (const QString& key : skipWeekdayOccurrenceInMonthOptionKeys()) {
        if (m_recurrenceOptions.contains(key)) {
            return true;
        }
    }
    return false;
}

bool Zr02RecurrenceFormatter::shouldCollectWeeklyRepetitionWithDate(
    const std::optional<Date>& date) const {
    const auto noDate = [] {
        printError("shouldCollectWeeklyRepetitionWithDate:",
                   QStringLiteral("repetitionDate must not be nil"));
        return false;
    };
    if (!date || !date->isFinite()) {
        return noDate();
    }
    const foundation::Calendar calendar = foundation::Environment::calendar();
    using Component = foundation::CalendarComponent;
    const std::optional<std::int64_t> day = calendar.component(Component::day, *date);
    const auto daysInMonth = calendar.range(Component::day, Component::month, *date);
    if (!day || !daysInMonth) {
        return noDate();
    }
    // Counts the days after this one in its month: day 20 of a 30-day month gives 10.
    const std::int64_t daysToEnd = daysInMonth->count() - *day;
    const QStringList keys = skipWeekdayOccurrenceInMonthOptionKeys();

    QStringList held;
    // The ordinal slot is (day - 1) / 7: days 1 to 7 give first, and days 29 to 31 give 28 / 7 =
    // 4, the fifth. Day 20 of a 30-day month holds third and, with 10 days left, second to last.
    // That day is dropped only if both of those are skipped.
    held.append(keys[static_cast<qsizetype>(std::clamp<std::int64_t>((*day - 1) / 7, 0, 4))]);
    if (daysToEnd >= 7 && daysToEnd <= 13) {
        held.append(keys[5]);
    } else if (daysToEnd < 7) {
        held.append(keys[6]);
    }
    for (const QString& key : held) {
        if (!m_recurrenceOptions.contains(key)) {
            return true;
        }
    }
    return false;
}

foundation::DateFormatter& Zr02RecurrenceFormatter::dateFormatter() {
    // The formatter is created on first use and then reused, which is why this method is not
    // const.
    if (!m_dateFormatter) {
        m_dateFormatter.emplace();
    }
    return *m_dateFormatter;
}
