/*
 * One loop, periodIntervals, splits an interval into calendar months or weeks by moving a cursor
 * from each period's end to the next. It refuses intervals at or past the sentinels so the loop
 * stays bounded. roundedToAllWeeks widens an interval through that weekly split. gaps sweeps the
 * sorted end points of the clipped intervals with a depth counter. The counts and texts read day,
 * hour and minute differences from the current calendar, and countText fills the localized plural
 * keys.
 */
#include "core/DateIntervalHelpers.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/DateFormatter.h"

#include <algorithm>
#include <vector>

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;
using foundation::DateFormatter;
using foundation::DateInterval;
using Component = foundation::CalendarComponent;

namespace {

enum class Period { month, week };

// These checks are all that bound the loop in periodIntervals. Both ends are tested against both
// sentinels, so an interval lying wholly past either one is refused whatever the order of its
// ends.
bool isInfinite(const DateInterval& interval) {
    const Date start = interval.start();
    const Date end = interval.end();
    // Dates at or beyond the sentinels count as infinite too: a damaged date
    // far in the future must not make millions of periods.
    return !start.isFinite() || !end.isFinite() || start <= Date::distantPast() ||
           end >= Date::distantFuture() || start >= Date::distantFuture() ||
           end <= Date::distantPast();
}

QList<DateInterval> periodIntervals(const DateInterval& interval, bool clipping,
                                    const Calendar& calendar, Period period) {
    if (isInfinite(interval)) {
        printLine(period == Period::month
                      ? QStringLiteral("Error on DateInterval.monthlyIntervals: Infinite interval")
                      : QStringLiteral("Error on DateInterval.weeklyIntervals: Infinite interval"));
        return {};
    }
    QList<DateInterval> periods;
    // The cursor starts at the interval's start, so the first period is the one holding that
    // start. A start on Mar 15 gives March first.
    Date cursor = interval.start();
    while (cursor < interval.end()) {
        std::optional<Date> periodStart;
        std::optional<Date> periodEnd;
        if (period == Period::month) {
            periodStart = startOfMonth(cursor, calendar);
            // Both ends are derived from the cursor. A cursor on Mar 15 gives [Mar 1, Apr 1), and
            // the next cursor, Apr 1, is its own month's start.
            periodEnd = startOfNextMonth(cursor, calendar);
        } else {
            const auto week = calendar.dateInterval(Component::weekOfYear, cursor);
            // Falling back to the cursor matches the fallback inside startOfWeekAddingWeeks, so
            // the period's start and end come from the same base.
            periodStart = week ? week->start() : cursor;
            periodEnd = startOfWeekAddingWeeks(cursor, calendar, 1);
        }
        // Requiring the end to lie after the cursor makes every pass advance.
        if (!periodStart || !periodEnd || !(*periodEnd > cursor)) {
            // The calendar answers for every date between the sentinels; stop
            // rather than loop should it ever not.
            break;
        }
        const DateInterval whole(*periodStart, *periodEnd);
        if (clipping) {
            // Clipping trims only the periods that stick out, so the first becomes [Mar 15, Apr
            // 1). If intersection is absent, the whole period is kept.
            periods.append(whole.intersection(interval).value_or(whole));
        } else {
            periods.append(whole);
        }
        cursor = *periodEnd;
    }
    return periods;
}

QString countText(const char* key, std::int64_t count) {
    return localizedStringWithFormat(localized(QString::fromLatin1(key)), {count});
}

}  // namespace

QList<DateInterval> monthlyIntervals(const DateInterval& interval, bool clipping,
                                     const Calendar& calendar) {
    return periodIntervals(interval, clipping, calendar, Period::month);
}

QList<DateInterval> weeklyIntervals(const DateInterval& interval, bool clipping,
                                    const Calendar& calendar) {
    return periodIntervals(interval, clipping, calendar, Period::week);
}

DateInterval roundedToAllWeeks(const DateInterval& interval, bool clipping,
                               const Calendar& calendar) {
    // The same clipping flag is passed on. With clipping, the first and last weeks are cut to the
    // interval, so the result equals the interval whenever any week exists.
    const QList<DateInterval> weeks = weeklyIntervals(interval, clipping, calendar);
    if (weeks.isEmpty()) {
        printLine(QStringLiteral("Error in DateInterval.roundedToAllWeeks: No weekly intervals"));
        return interval;
    }
    // Without clipping and with Monday as first weekday, a Wednesday-to-next-Tuesday interval
    // gives two weeks. It widens from that Monday to the Monday two weeks later.
    return DateInterval(weeks.first().start(), weeks.last().end());
}

QList<DateInterval> gaps(const DateInterval& interval, const QList<DateInterval>& intervals) {
    using Type = DateIntervalComponent::DateType;
    std::vector<DateIntervalComponent> components;
    // Only the parts inside the interval are recorded, as a start point and an end point each. An
    // interval that misses entirely adds nothing.
    components.reserve(static_cast<size_t>(intervals.size()) * 2);
    for (const DateInterval& other : intervals) {
        if (const auto common = other.intersection(interval)) {
            components.push_back({common->start(), Type::start});
            components.push_back({common->end(), Type::end});
        }
    }
    // stable_sort keeps list order among equal dates, so an end and a start at the same date may
    // come in either order. Touching intervals still leave no gap, because a gap needs depth 0 and
    // a date after the cursor.
    std::stable_sort(components.begin(), components.end(),
                     [](const DateIntervalComponent& a, const DateIntervalComponent& b) {
                         return a.date < b.date;
                     });
    QList<DateInterval> result;
    Date cursor = interval.start();
    int depth = 0;
    // Example: interval [0, 10) with [2, 4) and [3, 6) gives the points s2, s3, e4, e6. s2 at
    // depth 0 emits [0, 2), e4 leaves depth 1, e6 moves the cursor to 6, and the tail adds [6,
    // 10).
    for (const DateIntervalComponent& component : components) {
        if (component.type == Type::start) {
            if (depth == 0 && component.date > cursor) {
                result.append(DateInterval(cursor, component.date));
            }
            ++depth;
        } else {
            --depth;
            if (depth == 0) {
                cursor = component.date;
            }
        }
    }
    // With no covering intervals, this tail is the whole interval. A zero-length interval gives
    // nothing, since end > cursor fails.
    if (depth == 0 && interval.end() > cursor) {
        result.append(DateInterval(cursor, interval.end()));
    }
    return result;
}

// Both ends move to the start of their day before the difference is taken. So 23:00 to 01:00 the
// next day counts 1, while 00:30 to 23:30 counts 0.
int nights(const DateInterval& interval) {
    const Calendar calendar = Calendar::current();
    const auto from = calendar.startOfDay(interval.start());
    const auto to = calendar.startOfDay(interval.end());
    if (!from || !to) {
        return 0;
    }
    return static_cast<int>(calendar.dateComponents({Component::day}, *from, *to).day.value_or(0));
}

int minutes(const DateInterval& interval) {
    const DateComponents difference =
        Calendar::current().dateComponents({Component::minute}, interval.start(), interval.end());
    return static_cast<int>(difference.minute.value_or(0));
}

std::optional<QString> hoursAndMinutesText(const DateInterval& interval) {
    const DateComponents difference = Calendar::current().dateComponents(
        {Component::hour, Component::minute}, interval.start(), interval.end());
    // Asking for hours and minutes together makes the minute the remainder below the hour, so 150
    // minutes give 2 and 30.
    const std::int64_t hours = difference.hour.value_or(0);
    const std::int64_t minuteCount = difference.minute.value_or(0);
    QString text;
    // Hours or minutes below 1, negatives included, fail these tests and leave the text empty.
    if (hours >= 1) {
        text = QString::number(hours) + u'h';
        if (minuteCount >= 1) {
            text += u' ' + QString::number(minuteCount) + u'\'';
        }
    } else if (minuteCount >= 1) {
        text = QString::number(minuteCount) + u'\'';
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString hoursAndMinutesTextOrZero(const DateInterval& interval) {
    return hoursAndMinutesText(interval).value_or(QStringLiteral("0'"));
}

std::optional<QString> nightsOrDurationText(const DateInterval& interval) {
    const int count = nights(interval);
    if (count >= 1) {
        // Nights win over the duration, so 22:00 to 06:00 the next day shows 1 with the night
        // symbol, not 8h.
        return QString::number(count) + u' ' + localized(QStringLiteral("NIGHT SYMBOL"));
    }
    return hoursAndMinutesText(interval);
}

std::optional<QString> durationTextWithNights(const DateInterval& interval) {
    const std::optional<QString> duration = hoursAndMinutesText(interval);
    if (!duration) {
        return std::nullopt;
    }
    const int count = nights(interval);
    if (count >= 1) {
        return *duration + QStringLiteral(" (") + countText("%d NIGHT(S)", count) + u')';
    }
    return duration;
}

std::optional<QString> daysOrDurationText(const DateInterval& interval) {
    const int count = nights(interval);
    if (count >= 1) {
        // Adding 1 counts both end days, so Monday to Wednesday is two nights and three days.
        return countText("%d DAY(S)", std::int64_t{count} + 1);
    }
    return hoursAndMinutesText(interval);
}

QString intervalText(const DateInterval& interval, bool dateOnly) {
    DateFormatter formatter;
    formatter.setFormattingContext(DateFormatter::Context::standalone);
    formatter.setDateStyle(DateFormatter::Style::mediumStyle);
    formatter.setTimeStyle(dateOnly ? DateFormatter::Style::noStyle
                                    : DateFormatter::Style::shortStyle);
    const QString startText = formatter.string(interval.start());
    if (interval.start() == interval.end()) {
        return startText;
    }
    // On one day the end drops its date, leaving only its time. With dateOnly both styles are
    // none, and an empty end text leaves the start alone.
    const bool sameDay = Calendar::current().isDate(interval.end(), interval.start());
    formatter.setDateStyle(sameDay ? DateFormatter::Style::noStyle
                                   : DateFormatter::Style::mediumStyle);
    const QString endText = formatter.string(interval.end());
    if (endText.isEmpty() || endText == startText) {
        return startText;
    }
    return startText + QStringLiteral(" - ") + endText;
}

QString dueText(const DateComponents& components) {
    // Nonzero months decide before days are read, so months -2 with day 5 reads as two months ago.
    const std::int64_t months = components.month.value_or(0);
    auto relative = [](std::int64_t count, const char* unitKey) {
        // The sign picks the template and the absolute value fills the plural key. Thus -3 days
        // gives the "[INTERVAL] AGO" text with three days in place of [INTERVAL].
        const QString template_ =
            localized(count >= 0 ? QStringLiteral("IN [INTERVAL]") : QStringLiteral("[INTERVAL] AGO"));
        const QString amount = countText(unitKey, count >= 0 ? count : -count);
        return replacingPlaceholders(template_, {{QStringLiteral("[INTERVAL]"), amount}});
    };
    if (months != 0) {
        return relative(months, "%d MONTH(S)");
    }
    const std::int64_t days = components.day.value_or(0);
    // Only 0, 1 and -1 have their own words. An absent day counts as 0 and reads TODAY.
    switch (days) {
        case 0: return localized(QStringLiteral("TODAY"));
        case 1: return localized(QStringLiteral("TOMORROW"));
        case -1: return localized(QStringLiteral("YESTERDAY"));
        default: return relative(days, "%d DAY(S)");
    }
}
