#pragma once

// Operations on date intervals shared by the report, the calendar engine,
// the timelines and the event texts: cutting an interval into calendar
// months or weeks, widening it to whole weeks, the parts a set of intervals
// leaves uncovered, night and minute counts, and the short texts of a length,
// a range and a due day.
//
// Texts are string-table keys ("%d NIGHT(S)", "TOMORROW") looked up at each
// call and filled with the environment's number formatting.

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DateInterval.h"

#include <QList>
#include <QString>

#include <optional>

// One end point of an interval, used while finding uncovered parts.
struct DateIntervalComponent {
    enum class DateType { start, end };

    foundation::Date date;
    DateType type = DateType::start;

    bool operator==(const DateIntervalComponent&) const = default;
};

// --- Splitting (with the calendar given)

// The calendar months the interval touches, each from the first instant of
// its month to the first instant of the next, in time order; with `clipping`
// each is cut to the interval. An interval that ends exactly at a month's
// start gives no further empty month; a zero-length interval gives none.
// An interval that reaches the distant past or future (or beyond, or is not
// finite) gives none and prints
// "Error on DateInterval.monthlyIntervals: Infinite interval".
QList<foundation::DateInterval> monthlyIntervals(const foundation::DateInterval& interval,
                                                 bool clipping,
                                                 const foundation::Calendar& calendar);

// The same with calendar weeks (the calendar's first weekday starts a week);
// the message reads "Error on DateInterval.weeklyIntervals: Infinite interval".
QList<foundation::DateInterval> weeklyIntervals(const foundation::DateInterval& interval,
                                                bool clipping,
                                                const foundation::Calendar& calendar);

// From the start of the first weekly interval to the end of the last. Without
// weekly intervals: prints "Error in DateInterval.roundedToAllWeeks: No weekly
// intervals" and answers the interval unchanged.
foundation::DateInterval roundedToAllWeeks(const foundation::DateInterval& interval,
                                           bool clipping, const foundation::Calendar& calendar);

// --- Uncovered parts

// The parts of the interval that none of the given intervals covers, in time
// order, each of positive length. Touching intervals merge and leave no gap
// between them; a zero-length interval inside an uncovered part cuts it in
// two adjacent gaps.
QList<foundation::DateInterval> gaps(const foundation::DateInterval& interval,
                                     const QList<foundation::DateInterval>& intervals);

// --- Counts (current calendar)

// The midnights crossed: days from the start of the start's day to the start
// of the end's day (0 when the calendar cannot tell).
int nights(const foundation::DateInterval& interval);
// Whole minutes from start to end (0 when the calendar cannot tell).
int minutes(const foundation::DateInterval& interval);

// --- Texts (current calendar and locale)

// "2h 30'", "2h", "45'"; absent below one minute.
std::optional<QString> hoursAndMinutesText(const foundation::DateInterval& interval);
// The same, "0'" when absent.
QString hoursAndMinutesTextOrZero(const foundation::DateInterval& interval);
// "3 " + "NIGHT SYMBOL" when at least one night is crossed, else the hours
// and minutes.
std::optional<QString> nightsOrDurationText(const foundation::DateInterval& interval);
// The hours and minutes, then " (" + "%d NIGHT(S)" + ")" when nights are
// crossed; absent when the hours-and-minutes text is.
std::optional<QString> durationTextWithNights(const foundation::DateInterval& interval);
// "%d DAY(S)" with the days counted inclusively when midnight is crossed,
// else the hours and minutes.
std::optional<QString> daysOrDurationText(const foundation::DateInterval& interval);
// Start and end in the medium date style with short times (no times with
// `dateOnly`), joined by " - "; a range within one day shows its date once.
QString intervalText(const foundation::DateInterval& interval, bool dateOnly);

// The due text of month and day differences from the start of today to the
// start of the due day: "TODAY", "TOMORROW", "YESTERDAY", "IN [INTERVAL]" or
// "[INTERVAL] AGO" with "%d MONTH(S)" or "%d DAY(S)". Months, when not zero,
// decide alone.
QString dueText(const foundation::DateComponents& components);
