// Tooltip and bar label texts of calendar entries.

#include "calendar/CalendarEntry.h"

#include "core/CustodyEvent.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"

namespace {

// No-break spaces keep a multiword value on one line when the text wraps.
QString nonBreaking(QString text) { return text.replace(QLatin1Char(' '), QChar(0x00A0)); }

// The title as one line, "UNTITLED" when that is empty.
QString sanitizedTitle(const QString& title) {
    const QString line = strings::singleLineSanitized(title);
    return line.isEmpty() ? localized(QStringLiteral("UNTITLED")) : line;
}

// Nights, or the length, or "0'".
QString lengthText(const foundation::DateInterval& interval) {
    // When there is no nights or duration text, falls back to hours and minutes, or "0'".
    if (auto text = nightsOrDurationText(interval)) {
        return *text;
    }
    return hoursAndMinutesTextOrZero(interval);
}

// A short time without its day-period marker. ICU puts a narrow no-break
// space (or a no-break space) before "AM"/"PM"; both count as the blank.
QString timeWithoutDayPeriod(const QString& time) {
    QString text = time;
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == QChar(0x00A0) || c == QChar(0x202F)) &&
            (text.at(i + 1) == QLatin1Char('A') || text.at(i + 1) == QLatin1Char('P')) &&
            text.at(i + 2) == QLatin1Char('M')) {
            text[i] = QLatin1Char(' ');
        }
    }
    text.remove(QStringLiteral(" AM"));
    text.remove(QStringLiteral(" PM"));
    return text;
}

}  // namespace

QString CalendarEntry::tooltip(const foundation::DateFormatter& timeFormatter) const {
    QString text;
    switch (entryType) {
        case EntryType::fixedPublicHoliday:
        case EntryType::fixedRegionalHoliday: {
            // For these holidays the comment, when present, takes the place of the localized kind
            // in the parentheses. The early return skips the time prefix and the comment appended
            // below.
            const QString kind = entryType == EntryType::fixedPublicHoliday
                                     ? QStringLiteral("PUBLIC / HOLIDAY")
                                     : QStringLiteral("REGIONAL / HOLIDAY");
            return title + QStringLiteral(" (") + (comment.isEmpty() ? localized(kind) : comment) +
                   QLatin1Char(')');
        }
        case EntryType::fixedNotPublicHoliday:
            // With no comment the tooltip is just the title, without parentheses.
            return comment.isEmpty() ? title : title + QStringLiteral(" (") + comment + ')';
        case EntryType::deviceHoliday:
        case EntryType::birthday: {
            // Device holidays and birthdays also return early, with no time prefix.
            const QString t = sanitizedTitle(title);
            return comment.isEmpty() ? t : t + QStringLiteral(". ") + comment;
        }
        case EntryType::care:
        case EntryType::call:
        case EntryType::expense:
        case EntryType::memo: {
            // The pointer form of any_cast answers null instead of throwing when the context holds
            // no CustodyEvent.
            const auto* event = std::any_cast<CustodyEvent>(&context);
            if (!event) {
                LOG_ERROR(QStringLiteral("No custodyEvent"),
                          QStringLiteral("tooltip(timeFormatter:)"));
                return title;
            }
            text = event->titleWithPrimaryValue();
            if (auto deviation =
                    event->deviationText(false, false, true, false, foundation::Decimal(1))) {
                text += QStringLiteral(". ") + nonBreaking(*deviation);
            }
            break;
        }
        case EntryType::deviceEvent:
            text = sanitizedTitle(title);
            // A zero-length device event shows no length.
            if (dateInterval.duration() > 0) {
                text += QStringLiteral(" (") + nonBreaking(lengthText(dateInterval)) + ')';
            }
            break;
    }
    // Only care, call, expense, memo and device events reach this line.
    if (!comment.isEmpty()) {
        text += QStringLiteral(". ") + comment;
    }
    if (isAllDay) {
        return text;
    }
    // A timed entry reads like "start - text", with the start formatted by the given time
    // formatter.
    return timeFormatter.string(dateInterval.start()) + QStringLiteral(" - ") + text;
}

QString CalendarEntry::barLabelTitle(const foundation::DateFormatter& timeFormatter) const {
    if (barLabelStyle == BarLabelStyle::none) {
        return {};
    }
    // Shared kept texts are filled once and then reused; without them, the label is built anew on
    // each call.
    BarLabelTexts* kept = keptBarLabelTexts.get();
    if (kept && !kept->label) {
        kept->label = barLabelWithoutTime();
    }
    const QString label = kept ? *kept->label : barLabelWithoutTime();
    const bool timed = entryType == EntryType::care || entryType == EntryType::call ||
                       entryType == EntryType::memo || entryType == EntryType::deviceEvent;
    // Only a start flag that is false or unset adds a time, and expense or all-day entries never
    // get one. For example, a care entry titled "Pickup" at 9:30 gives "9:30 Pickup".
    if (beginsBeforeContentDateInterval != true && !isAllDay && timed) {
        if (kept && !kept->startTime) {
            kept->startTime = timeWithoutDayPeriod(timeFormatter.string(dateInterval.start()));
        }
        return (kept ? *kept->startTime
                     : timeWithoutDayPeriod(timeFormatter.string(dateInterval.start()))) +
               QLatin1Char(' ') + label;
    }
    return label;
}

QString CalendarEntry::barLabelWithoutTime() const {
    QString label = sanitizedTitle(title);
    const auto* event = std::any_cast<CustodyEvent>(&context);
    switch (barLabelStyle) {
        case BarLabelStyle::none:
            // barLabelTitle returns before calling this for none, so reaching it is logged and
            // answers an empty label.
            LOG_ERROR(QStringLiteral("Unexpected barLabelStyle"),
                      QStringLiteral("barLabelTitle(for:timeFormatter:)"));
            return {};
        case BarLabelStyle::title:
            break;
        case BarLabelStyle::titleAndDeviation:
            if (event) {
                if (auto deviation =
                        event->deviationText(false, false, false, false, foundation::Decimal(1))) {
                    label += QStringLiteral(" (") + nonBreaking(*deviation) + ')';
                }
            }
            break;
        case BarLabelStyle::titleAndPrimaryValue:
            if (event) {
                // With a custody event the primary-value title replaces the plain one; otherwise
                // only a non-custody entry with length gets its length appended.
                label = event->titleWithPrimaryValue();
            } else if (entryType == EntryType::care || entryType == EntryType::call ||
                       entryType == EntryType::expense || entryType == EntryType::memo) {
                // A custody kind without its event keeps the plain title.
            } else if (dateInterval.duration() > 0) {
                label += QStringLiteral(" (") + nonBreaking(lengthText(dateInterval)) + ')';
            }
            break;
    }
    return label;
}
