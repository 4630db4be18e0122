#include "calendar/CalendarContainer.h"

#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <set>

using foundation::Date;
using foundation::DateInterval;

namespace {

const QString setBarIntervalFunction =
    QStringLiteral("setBarInterval(minimumDuration:contentDateInterval:days:)");
const QString possibleIntervalsFunction =
    QStringLiteral("possibleBarAndLabelIntervals(alignedFor:layout:days:)");

CalendarDayPtr checkedMatch(const CalendarDayPtr& day) {
    if (!day->canShowContent) {
        printLine(QStringLiteral("Error: Returned day can NOT show content"));
    }
    return day;
}

// The common part when it is longer than zero.
std::optional<DateInterval> positiveIntersection(const DateInterval& a, const DateInterval& b) {
    const std::optional<DateInterval> common = a.intersection(b);
    if (common && common->duration() > 0) {
        return common;
    }
    return std::nullopt;
}

}  // namespace

CalendarDayPtr firstDayMatching(const std::vector<CalendarDayPtr>& days,
                                const DateInterval& interval) {
    for (const CalendarDayPtr& day : days) {
        if (isOverlapping(day->dateInterval, interval)) {
            return checkedMatch(day);
        }
    }
    return nullptr;
}

CalendarDayPtr lastDayMatching(const std::vector<CalendarDayPtr>& days,
                               const DateInterval& interval) {
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        if (isOverlapping((*day)->dateInterval, interval)) {
            return checkedMatch(*day);
        }
    }
    return nullptr;
}

// --- entries

void CalendarEntry::setBarInterval(double minimumDuration, const DateInterval& contentDateInterval,
                                   const std::vector<CalendarDayPtr>& days) {
    if (!isOverlapping(contentDateInterval, dateInterval)) {
        LOG_ERROR(QStringLiteral("contentDateInterval does not contain part of entry dateInterval"),
                  setBarIntervalFunction);
        return;
    }
    const std::optional<DateInterval> part = dateInterval.intersection(contentDateInterval);
    if (!part) {
        LOG_ERROR(QStringLiteral("Entry dateInterval does not intersect contentDateInterval"),
                  setBarIntervalFunction);
        return;
    }
    beginsBeforeContentDateInterval = dateInterval.start() < contentDateInterval.start();
    if (part->duration() >= minimumDuration) {
        barInterval = *part;
        return;
    }
    const CalendarDayPtr first = firstDayMatching(days, *part);
    const CalendarDayPtr last = lastDayMatching(days, *part);
    if (!first || !last) {
        LOG_ERROR(QStringLiteral("No calendarDays matching entry barInterval"),
                  setBarIntervalFunction);
        return;
    }
    const double half = (minimumDuration - part->duration()) / 2;
    const Date start = std::max(part->start() - half, first->dateInterval.start());
    const Date end = std::min(part->end() + half, last->dateInterval.end());
    if (!(end > start)) {
        LOG_ERROR(QStringLiteral("Invalid extended dates"), setBarIntervalFunction);
        return;
    }
    barInterval = DateInterval(start, end);
}

std::vector<DateInterval> CalendarEntry::possibleBarAndLabelIntervals(
    const std::vector<CalendarEntryPtr>& placed, const BarsLayout& barsLayout,
    const std::vector<CalendarDayPtr>& days) const {
    if (!barInterval) {
        LOG_ERROR(QStringLiteral("No barInterval"), possibleIntervalsFunction);
        return {};
    }
    const DateInterval bar = *barInterval;
    if (barLabelStyle == BarLabelStyle::none) {
        return {bar};
    }
    const double labelDuration = barsLayout.minimumInnerLabelDuration;

    // Inside the bar: when the bar is long enough and its first cell either
    // continues to the right or holds enough of it.
    if (bar.duration() >= labelDuration) {
        if (const CalendarDayPtr first = firstDayMatching(days, bar)) {
            if (first->canContinueRight) {
                return {bar};
            }
            const auto inFirst = positiveIntersection(bar, first->dateInterval);
            if (inFirst && inFirst->duration() >= labelDuration) {
                return {bar};
            }
        } else {
            LOG_ERROR(QStringLiteral("No calendarDay matching barInterval.start"),
                      possibleIntervalsFunction);
        }
    }

    std::vector<DateInterval> candidates;
    // Before the bar, within its first day.
    if (const CalendarDayPtr first = firstDayMatching(days, bar)) {
        const Date dayStart = first->dateInterval.start();
        const Date labelStart = bar.start() - labelDuration;
        if (!(labelStart < dayStart)) {
            candidates.emplace_back(labelStart, bar.end());
            candidates.emplace_back(dayStart, bar.end());
            for (const CalendarEntryPtr& other : placed) {
                if (!other->barInterval) {
                    continue;
                }
                const Date otherEnd = other->barInterval->end();
                if (otherEnd > dayStart && otherEnd < labelStart) {
                    candidates.emplace_back(otherEnd, bar.end());
                }
            }
        }
    } else {
        LOG_ERROR(QStringLiteral("No calendarDay matching barInterval.start"),
                  possibleIntervalsFunction);
    }
    // After the bar, within its last day.
    const CalendarDayPtr last = lastDayMatching(days, bar);
    if (!last) {
        LOG_ERROR(QStringLiteral("No calendarDay matching barInterval.end"),
                  possibleIntervalsFunction);
        return candidates;
    }
    const Date dayEnd = last->dateInterval.end();
    const Date labelEnd = bar.end() + labelDuration;
    if (!(labelEnd > dayEnd)) {
        candidates.emplace_back(bar.start(), labelEnd);
        candidates.emplace_back(bar.start(), dayEnd);
        for (const CalendarEntryPtr& other : placed) {
            if (!other->barInterval) {
                continue;
            }
            const Date otherStart = other->barInterval->start();
            if (otherStart > labelEnd && otherStart < dayEnd) {
                candidates.emplace_back(bar.start(), otherStart);
            }
        }
    }
    return candidates;
}

std::vector<CalendarEntryPtr> CalendarEntry::setBarAndLabelInterval(
    const std::vector<CalendarEntryPtr>& placed, const BarsLayout& barsLayout,
    const std::vector<CalendarDayPtr>& days) {
    std::vector<DateInterval> candidates = possibleBarAndLabelIntervals(placed, barsLayout, days);
    if (candidates.empty() && barInterval) {
        candidates.push_back(*barInterval);
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const DateInterval& a, const DateInterval& b) { return a.duration() < b.duration(); });
    // The candidate with the fewest collisions, the later one among equals;
    // counted first so that only the chosen one's list is built.
    // Whether the two share more than a moment (as hasIntersection with
    // positive durations only), inline: it runs for every pair of bars.
    const auto collides = [](const CalendarEntryPtr& other, const DateInterval& candidate) {
        const std::optional<DateInterval>& interval = other->barAndLabelInterval;
        return interval && std::max(interval->start(), candidate.start()) <
                               std::min(interval->end(), candidate.end());
    };
    std::optional<DateInterval> chosen;
    size_t fewest = placed.size();
    for (const DateInterval& candidate : candidates) {
        size_t count = 0;
        for (const CalendarEntryPtr& other : placed) {
            if (collides(other, candidate) && ++count > fewest) {
                break;
            }
        }
        if (count <= fewest) {
            chosen = candidate;
            fewest = count;
        }
    }
    if (!chosen) {
        return placed;
    }
    barAndLabelInterval = *chosen;
    std::vector<CalendarEntryPtr> collisions;
    for (const CalendarEntryPtr& other : placed) {
        if (collides(other, *chosen)) {
            collisions.push_back(other);
        }
    }
    return collisions;
}

// --- container

std::shared_ptr<CalendarContainer> CalendarContainer::initFromSpan(const CalendarSpan& span) {
    return std::shared_ptr<CalendarContainer>(new CalendarContainer(span));
}

CalendarContainer::CalendarContainer(const CalendarSpan& span)
    : span(span), calendarDays(span.makeCalendarDays()) {}

void CalendarContainer::finalizeLayout(const CalendarLayout& layout) {
    if (!finalizedLayout || !(finalizedLayout->barsLayout == layout.barsLayout)) {
        barIndexesCount = layoutBarsAndLabels(layout);
        // The days still hold the occurrences of an earlier bar layout.
        for (const CalendarDayPtr& day : calendarDays) {
            day->removeAllEntries();
        }
        layoutOccurrences();
    }
    finalizedLayout = layout;
}

int CalendarContainer::layoutBarsAndLabels(const CalendarLayout& layout) {
    std::stable_sort(calendarEntries.begin(), calendarEntries.end(),
                     [](const CalendarEntryPtr& a, const CalendarEntryPtr& b) {
                         if (a->sortIndex != b->sortIndex) {
                             return a->sortIndex < b->sortIndex;
                         }
                         if (a->dateInterval.duration() != b->dateInterval.duration()) {
                             return a->dateInterval.duration() > b->dateInterval.duration();
                         }
                         return a->title > b->title;
                     });
    assignTooltips(layout);

    std::vector<CalendarEntryPtr> barEntries;
    for (const CalendarEntryPtr& entry : calendarEntries) {
        const bool drawnAsBar =
            std::find(layout.entryTypesDrawnAsBars.begin(), layout.entryTypesDrawnAsBars.end(),
                      entry->entryType) != layout.entryTypesDrawnAsBars.end();
        if (drawnAsBar && isOverlapping(span.contentDateInterval, entry->dateInterval)) {
            barEntries.push_back(entry);
        }
    }
    const foundation::DateFormatter fallbackFormatter;
    const foundation::DateFormatter& formatter =
        layout.barLabelDateFormatter ? *layout.barLabelDateFormatter : fallbackFormatter;
    for (const CalendarEntryPtr& entry : barEntries) {
        entry->setBarInterval(layout.barsLayout.minimumBarDuration, span.contentDateInterval,
                              calendarDays);
        entry->setBarLabelTitle(entry->barLabelTitle(formatter));
    }

    std::vector<CalendarEntryPtr> placed;
    int rows = 0;
    for (const CalendarEntryPtr& entry : barEntries) {
        const std::vector<CalendarEntryPtr> collisions =
            entry->setBarAndLabelInterval(placed, layout.barsLayout, calendarDays);
        std::set<int> used;
        for (const CalendarEntryPtr& other : collisions) {
            if (other->barIndex) {
                used.insert(*other->barIndex);
            }
        }
        int index = 0;
        while (used.contains(index)) {
            ++index;
        }
        entry->barIndex = index;
        rows = std::max(rows, index + 1);
        placed.push_back(entry);
    }
    return rows;
}

void CalendarContainer::layoutOccurrences() {
    for (const CalendarEntryPtr& entry : calendarEntries) {
        for (const CalendarDayPtr& day : calendarDays) {
            if (!day->canShowContent) {
                continue;
            }
            if (entry->barInterval) {
                if (auto part = positiveIntersection(*entry->barInterval, day->dateInterval)) {
                    const CalendarEntryOccurence occurrence{entry, *part};
                    day->assignEntries({occurrence});
                    if (occurrence.isLast()) {
                        break;
                    }
                    continue;
                }
            }
            if (auto part = positiveIntersection(entry->dateInterval, day->dateInterval)) {
                day->assignEntries({CalendarEntryOccurence{entry, *part}});
            }
        }
    }
}

void CalendarContainer::assignTooltips(const CalendarLayout& layout) {
    if (!layout.usesTooltips) {
        return;
    }
    const std::shared_ptr<const foundation::DateFormatter> formatter =
        layout.barLabelDateFormatter ? layout.barLabelDateFormatter
                                     : std::make_shared<const foundation::DateFormatter>();
    for (const CalendarEntryPtr& entry : calendarEntries) {
        if (isOverlapping(span.contentDateInterval, entry->dateInterval)) {
            entry->setTooltip(formatter);
        }
    }
}
