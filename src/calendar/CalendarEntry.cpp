/*
 * Builds calendar entries from custody and device events, maps entry type codes, and answers where
 * a bar's label goes and how entries sort. The tooltip is built lazily: setTooltip with a
 * formatter only stores it, and the first tooltip() read builds the text once and drops the
 * formatter. The entry ordering (sort index, type code, start, title) is the one entryPrecedes,
 * the occurrence ordering and the days' sorted birthday and holiday lists all use. Occurrence
 * queries compare a piece's interval with its entry's bar to find the bar's first and last piece.
 */
#include "calendar/CalendarEntry.h"

#include "core/CustodyEvent.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "devicecalendars/DeviceEvent.h"

#include <QStringView>

#include <utility>

using foundation::DateInterval;

namespace {

// The notes of a device event without illegal characters, trimmed of
// whitespace and line breaks at both ends; inner line breaks stay.
QString cleanedComment(const QString& notes) {
    // Works on UCS-4 code points, so a character outside the basic plane is tested and kept whole
    // rather than as two surrogate halves.
    QList<char32_t> kept;
    for (char32_t codePoint : QStringView(notes).toUcs4()) {
        if (!strings::isIllegalCharacter(codePoint)) {
            kept.append(codePoint);
        }
    }
    // Trims by index over the kept code points; for example, "  a\nb \n" becomes "a\nb", and an
    // all-blank note becomes empty.
    qsizetype first = 0;
    qsizetype last = kept.size();
    while (first < last && strings::isWhitespaceOrNewline(kept[first])) {
        ++first;
    }
    while (last > first && strings::isWhitespaceOrNewline(kept[last - 1])) {
        --last;
    }
    return QString::fromUcs4(kept.constData() + first, last - first);
}

}  // namespace

QString title(BarLabelStyle style) {
    switch (style) {
        case BarLabelStyle::none:
            return localized(QStringLiteral("NONE"));
        case BarLabelStyle::title:
            return localized(QStringLiteral("TITLE"));
        case BarLabelStyle::titleAndDeviation:
            return localized(QStringLiteral("TITLE AND DEVIATION"));
        case BarLabelStyle::titleAndPrimaryValue:
            return localized(QStringLiteral("TITLE AND PRIMARY VALUE"));
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::optional<CalendarEntry::EntryType> CalendarEntry::entryTypeFromCode(std::int64_t code) {
    // Codes 0 through 9 are exactly the EntryType values, so 10 or -1 answers nullopt instead of
    // an enum value with no name.
    if (code < 0 || code > 9) {
        return std::nullopt;
    }
    return static_cast<EntryType>(code);
}

bool CalendarEntry::isHolidayType(EntryType type) {
    return type == EntryType::deviceHoliday || type == EntryType::fixedPublicHoliday ||
           type == EntryType::fixedRegionalHoliday || type == EntryType::fixedNotPublicHoliday;
}

CalendarEntry::CalendarEntry(std::any context, EntryType entryType, CustodyEventStatus status,
                             QString title, DateInterval dateInterval, bool isAllDay,
                             QList<QColor> contentColors, QString comment,
                             SelectionStyle selectionStyle, BarLabelStyle barLabelStyle,
                             int sortIndex)
    : context(std::move(context)),
      entryType(entryType),
      status(status),
      title(std::move(title)),
      dateInterval(dateInterval),
      isAllDay(isAllDay),
      contentColors(std::move(contentColors)),
      comment(std::move(comment)),
      selectionStyle(selectionStyle),
      sortIndex(sortIndex),
      barLabelStyle(barLabelStyle) {}

CalendarEntryPtr CalendarEntry::initFromCustodyEvent(const CustodyEvent& event,
                                                     QList<QColor> contentColors,
                                                     SelectionStyle selectionStyle,
                                                     BarLabelStyle barLabelStyle, int sortIndex) {
    // An event type with underlying value 0 becomes care (5), and one with 3 becomes memo (8); the
    // +5 relies on the custody kinds lining up with care through deviceEvent.
    const auto type = static_cast<EntryType>(static_cast<int>(event.type) + 5);
    // Custody entries are never all-day, and the event itself becomes the context that the text
    // code later casts back.
    return std::make_shared<CalendarEntry>(event, type, event.status, event.title,
                                           event.dateInterval(), false, std::move(contentColors),
                                           event.notes, selectionStyle, barLabelStyle, sortIndex);
}

CalendarEntryPtr CalendarEntry::initFromDeviceEvent(const DeviceEvent& event,
                                                    SelectionStyle selectionStyle,
                                                    BarLabelStyle barLabelStyle, int sortIndex) {
    EntryType type = EntryType::deviceEvent;
    // Birthday is tested first, so an event flagged as both birthday and holiday becomes a
    // birthday.
    if (event.isBirthday) {
        type = EntryType::birthday;
    } else if (event.isHoliday) {
        type = EntryType::deviceHoliday;
    }
    return std::make_shared<CalendarEntry>(
        event, type, CustodyEventStatus::actual, strings::singleLineSanitized(event.title),
        event.dateInterval, event.isAllDay, QList<QColor>{event.color}, cleanedComment(event.notes),
        selectionStyle, barLabelStyle, sortIndex);
}

const std::optional<QString>& CalendarEntry::tooltip() const {
    // The formatter is exchanged out before the text is built, so each later read returns the
    // stored text. The mutable fields let this const getter cache it.
    if (m_tooltipFormatter) {
        const std::shared_ptr<const foundation::DateFormatter> formatter =
            std::exchange(m_tooltipFormatter, nullptr);
        m_tooltip = tooltip(*formatter);
    }
    return m_tooltip;
}

void CalendarEntry::setTooltip(std::optional<QString> tooltip) {
    // Dropping a pending formatter keeps a later read from replacing this text.
    m_tooltipFormatter.reset();
    m_tooltip = std::move(tooltip);
}

void CalendarEntry::setTooltip(std::shared_ptr<const foundation::DateFormatter> timeFormatter) {
    // Leaves m_tooltip as it is; the old text is replaced on the next read.
    m_tooltipFormatter = std::move(timeFormatter);
}

CalendarEntry::LabelPlacement CalendarEntry::labelPlacement() const {
    // Before the layout has set both intervals, there is no placement.
    if (!barInterval || !barAndLabelInterval) {
        return LabelPlacement::none;
    }
    // For example, with a bar from 9:00 to 11:00, a stretch from 8:00 to 11:00 is before, one from
    // 9:00 to 13:00 is after, and an equal one is inside.
    if (*barAndLabelInterval == *barInterval) {
        return LabelPlacement::inside;
    }
    if (barAndLabelInterval->start() < barInterval->start()) {
        return LabelPlacement::before;
    }
    if (barAndLabelInterval->end() > barInterval->end()) {
        return LabelPlacement::after;
    }
    // A stretch unequal to the bar that does not reach past either end of it.
    return LabelPlacement::none;
}

std::optional<DateInterval> CalendarEntry::outerLabelInterval() const {
    switch (labelPlacement()) {
        case LabelPlacement::before:
            // Both optionals are present here, because labelPlacement answers before or after only
            // when they are.
            return DateInterval(barAndLabelInterval->start(), barInterval->start());
        case LabelPlacement::after:
            return DateInterval(barInterval->end(), barAndLabelInterval->end());
        case LabelPlacement::none:
        case LabelPlacement::inside:
            break;
    }
    return std::nullopt;
}

bool operator<(const CalendarEntry& a, const CalendarEntry& b) {
    // For example, with equal sort indexes, a birthday (4) precedes a care entry (5) whatever
    // their starts are.
    if (a.sortIndex != b.sortIndex) {
        return a.sortIndex < b.sortIndex;
    }
    if (a.entryType != b.entryType) {
        return CalendarEntry::codeOf(a.entryType) < CalendarEntry::codeOf(b.entryType);
    }
    // On equal starts the title decides, so "Ann" precedes "Bob".
    if (a.dateInterval.start() == b.dateInterval.start()) {
        return a.title < b.title;
    }
    return a.dateInterval.start() < b.dateInterval.start();
}

// A strict weak ordering, as std::upper_bound and sorting need.
bool entryPrecedes(const CalendarEntryPtr& a, const CalendarEntryPtr& b) { return *a < *b; }

bool CalendarEntryOccurence::isBarStart() const {
    // A piece of an entry without a bar is never a bar start.
    if (!entry->barInterval) {
        printLine(
            QStringLiteral("Error in CalendarEntryOccurence.isBarStart: Entry has no barInterval"));
        return false;
    }
    return entry->barInterval->start() == occurrenceInterval.start();
}

bool CalendarEntryOccurence::isLast() const {
    if (!entry->barInterval) {
        printLine(
            QStringLiteral("Error in CalendarEntryOccurence.isLast: Entry has no barInterval"));
        return false;
    }
    return entry->barInterval->end() == occurrenceInterval.end();
}

bool CalendarEntryOccurence::carriesBarLabel() const {
    // A label after the bar is drawn from the bar's last piece; every other label is drawn from
    // its first piece.
    switch (entry->labelPlacement()) {
        case CalendarEntry::LabelPlacement::none:
            return false;
        case CalendarEntry::LabelPlacement::inside:
        case CalendarEntry::LabelPlacement::before:
            return isBarStart();
        case CalendarEntry::LabelPlacement::after:
            return isLast();
    }
    return false;
}

bool operator<(const CalendarEntryOccurence& a, const CalendarEntryOccurence& b) {
    // Pieces of the same entry object compare by interval, so a multi-day bar's pieces keep day
    // order.
    if (a.entry == b.entry) {
        return a.occurrenceInterval < b.occurrenceInterval;
    }
    return *a.entry < *b.entry;
}
