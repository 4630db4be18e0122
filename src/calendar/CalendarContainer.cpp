#include "calendar/CalendarContainer.h"

#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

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

// The bar rows of a page as they fill up: for each row the stretches placed
// in it (no two of one row overlap) and, over the rows, a binary tree whose
// every node keeps a stretch that each of its rows covers (an intersection of
// the rows' longest runs of touching stretches). The lowest row free for a
// new stretch is then found without asking every placed stretch: a run of
// rows that all cover part of the new stretch is passed over at one node, so
// bars that overlap one another by the thousand cost about log(rows) each.
class BarRows {
public:
    explicit BarRows(size_t placements) {
        while (m_leaves < placements + 1) {
            m_leaves *= 2;
        }
        m_rows.resize(m_leaves);
        m_common.assign(2 * m_leaves, Span{});
    }

    // One more than the highest row placed in.
    int count() const { return m_count; }

    // The lowest row holding no stretch that shares more than a moment with
    // the given one (the rows of all placed stretches it collides with left
    // out).
    int firstFree(const DateInterval& interval) const {
        const Span wanted{interval.start().timeIntervalSinceReferenceDate(),
                          interval.end().timeIntervalSinceReferenceDate()};
        if (!wanted.positive()) {
            return 0;
        }
        return find(1, 0, m_leaves, wanted);
    }

    // Records the stretch in the row; none, or one of no length, blocks
    // nothing.
    void place(int row, const std::optional<DateInterval>& interval) {
        m_count = std::max(m_count, row + 1);
        if (!interval || row < 0 || size_t(row) >= m_leaves) {
            return;
        }
        const double start = interval->start().timeIntervalSinceReferenceDate();
        const double end = interval->end().timeIntervalSinceReferenceDate();
        if (!(start < end)) {
            return;
        }
        Row& target = m_rows[size_t(row)];
        target.stretches.emplace(start, end);
        // Join the run ending where the stretch starts and the one starting
        // where it ends.
        Span run{start, end};
        auto before = target.runs.upper_bound(start);
        if (before != target.runs.begin() && std::prev(before)->second == start) {
            --before;
            run.start = before->first;
            target.runs.erase(before);
        }
        if (const auto after = target.runs.find(end); after != target.runs.end()) {
            run.end = after->second;
            target.runs.erase(after);
        }
        target.runs.emplace(run.start, run.end);
        if (!target.longest.positive() ||
            run.end - run.start > target.longest.end - target.longest.start) {
            target.longest = run;
            size_t node = m_leaves + size_t(row);
            m_common[node] = run;
            for (node /= 2; node >= 1; node /= 2) {
                m_common[node] = m_common[2 * node].intersected(m_common[2 * node + 1]);
            }
        }
    }

private:
    // Seconds since the reference date; empty unless start < end.
    struct Span {
        double start = std::numeric_limits<double>::infinity();
        double end = -std::numeric_limits<double>::infinity();
        bool positive() const { return start < end; }
        Span intersected(const Span& other) const {
            return {std::max(start, other.start), std::min(end, other.end)};
        }
        bool overlaps(const Span& other) const {
            return std::max(start, other.start) < std::min(end, other.end);
        }
    };
    struct Row {
        std::map<double, double> stretches;  // start to end
        std::map<double, double> runs;       // touching stretches joined
        Span longest;
    };

    bool rowIsFree(size_t row, const Span& wanted) const {
        // The stretch starting last before the wanted one ends is the only
        // one that can reach into it: the others end before it starts.
        const std::map<double, double>& stretches = m_rows[row].stretches;
        auto last = stretches.lower_bound(wanted.end);
        if (last == stretches.begin()) {
            return true;
        }
        --last;
        return !(last->second > wanted.start);
    }

    // The lowest free row of the node's rows [first, last), or -1.
    int find(size_t node, size_t first, size_t last, const Span& wanted) const {
        if (first >= size_t(m_count)) {
            return int(first);  // every row before it is taken
        }
        if (m_common[node].overlaps(wanted)) {
            return -1;
        }
        if (last - first == 1) {
            return rowIsFree(first, wanted) ? int(first) : -1;
        }
        const size_t middle = first + (last - first) / 2;
        const int row = find(2 * node, first, middle, wanted);
        return row >= 0 ? row : find(2 * node + 1, middle, last, wanted);
    }

    size_t m_leaves = 1;
    std::vector<Row> m_rows;
    std::vector<Span> m_common;
    int m_count = 0;
};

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
    // The placed bars in their order on the page.
    const auto endsBetween = [&placed](Date after, Date before,
                                       const std::function<void(Date)>& each) {
        for (const CalendarEntryPtr& other : placed) {
            if (other->barInterval) {
                const Date end = other->barInterval->end();
                if (end > after && end < before) {
                    each(end);
                }
            }
        }
    };
    const auto startsBetween = [&placed](Date after, Date before,
                                         const std::function<void(Date)>& each) {
        for (const CalendarEntryPtr& other : placed) {
            if (other->barInterval) {
                const Date start = other->barInterval->start();
                if (start > after && start < before) {
                    each(start);
                }
            }
        }
    };
    return candidateStretches(barsLayout, days, endsBetween, startsBetween);
}

std::vector<DateInterval> CalendarEntry::candidateStretches(
    const BarsLayout& barsLayout, const std::vector<CalendarDayPtr>& days,
    const PlacedDates& placedEndsBetween, const PlacedDates& placedStartsBetween) const {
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

    // Candidates of one side and equal length are equal stretches, so the
    // order in which the placed bars are met does not change the pick.
    std::vector<DateInterval> candidates;
    // Before the bar, within its first day: from the day's start, from the
    // end of any placed bar in between, or just long enough.
    if (const CalendarDayPtr first = firstDayMatching(days, bar)) {
        const Date dayStart = first->dateInterval.start();
        const Date labelStart = bar.start() - labelDuration;
        if (!(labelStart < dayStart)) {
            candidates.emplace_back(labelStart, bar.end());
            candidates.emplace_back(dayStart, bar.end());
            placedEndsBetween(dayStart, labelStart,
                              [&](Date otherEnd) { candidates.emplace_back(otherEnd, bar.end()); });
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
        placedStartsBetween(labelEnd, dayEnd, [&](Date otherStart) {
            candidates.emplace_back(bar.start(), otherStart);
        });
    }
    return candidates;
}

namespace {

void insertSorted(std::vector<double>& values, double value) {
    values.insert(std::upper_bound(values.begin(), values.end(), value), value);
}

// Each value strictly between the two, in order.
void forEachBetween(const std::vector<double>& values, Date after, Date before,
                    const std::function<void(Date)>& each) {
    const double from = after.timeIntervalSinceReferenceDate();
    const double to = before.timeIntervalSinceReferenceDate();
    if (!(from < to)) {
        return;
    }
    for (auto value = std::upper_bound(values.begin(), values.end(), from);
         value != values.end() && *value < to; ++value) {
        each(Date(*value));
    }
}

}  // namespace

void PlacedBars::add(const CalendarEntry& entry) {
    // Dates that are no number compare with nothing: they stay out.
    if (const std::optional<DateInterval>& bar = entry.barInterval) {
        const double start = bar->start().timeIntervalSinceReferenceDate();
        const double end = bar->end().timeIntervalSinceReferenceDate();
        if (!std::isnan(start)) {
            insertSorted(m_barStarts, start);
        }
        if (!std::isnan(end)) {
            insertSorted(m_barEnds, end);
        }
    }
    if (const std::optional<DateInterval>& stretch = entry.barAndLabelInterval) {
        const double start = stretch->start().timeIntervalSinceReferenceDate();
        const double end = stretch->end().timeIntervalSinceReferenceDate();
        if (start < end) {
            insertSorted(m_stretchStarts, start);
            insertSorted(m_stretchEnds, end);
        }
    }
}

size_t PlacedBars::collisions(const DateInterval& stretch) const {
    const double start = stretch.start().timeIntervalSinceReferenceDate();
    const double end = stretch.end().timeIntervalSinceReferenceDate();
    if (!(start < end)) {
        return 0;
    }
    // Every placed stretch that does not collide either starts at or after
    // the end or ends at or before the start; both at once cannot be, as
    // each has a length.
    const auto startingAfter =
        size_t(m_stretchStarts.end() -
               std::lower_bound(m_stretchStarts.begin(), m_stretchStarts.end(), end));
    const auto endingBefore =
        size_t(std::upper_bound(m_stretchEnds.begin(), m_stretchEnds.end(), start) -
               m_stretchEnds.begin());
    return m_stretchStarts.size() - startingAfter - endingBefore;
}

void PlacedBars::forEachBarEndBetween(Date after, Date before,
                                      const std::function<void(Date)>& each) const {
    forEachBetween(m_barEnds, after, before, each);
}

void PlacedBars::forEachBarStartBetween(Date after, Date before,
                                        const std::function<void(Date)>& each) const {
    forEachBetween(m_barStarts, after, before, each);
}

std::vector<CalendarEntryPtr> CalendarEntry::setBarAndLabelInterval(
    const std::vector<CalendarEntryPtr>& placed, const BarsLayout& barsLayout,
    const std::vector<CalendarDayPtr>& days) {
    PlacedBars gathered;
    for (const CalendarEntryPtr& other : placed) {
        gathered.add(*other);
    }
    if (!chooseBarAndLabelInterval(gathered, barsLayout, days)) {
        return placed;
    }
    // Whether the two share more than a moment (as hasIntersection with
    // positive durations only).
    const DateInterval& chosen = *barAndLabelInterval;
    std::vector<CalendarEntryPtr> collisions;
    for (const CalendarEntryPtr& other : placed) {
        const std::optional<DateInterval>& interval = other->barAndLabelInterval;
        if (interval &&
            std::max(interval->start(), chosen.start()) < std::min(interval->end(), chosen.end())) {
            collisions.push_back(other);
        }
    }
    return collisions;
}

bool CalendarEntry::chooseBarAndLabelInterval(const PlacedBars& placed,
                                              const BarsLayout& barsLayout,
                                              const std::vector<CalendarDayPtr>& days) {
    std::vector<DateInterval> candidates = candidateStretches(
        barsLayout, days,
        [&placed](Date after, Date before, const std::function<void(Date)>& each) {
            placed.forEachBarEndBetween(after, before, each);
        },
        [&placed](Date after, Date before, const std::function<void(Date)>& each) {
            placed.forEachBarStartBetween(after, before, each);
        });
    if (candidates.empty() && barInterval) {
        candidates.push_back(*barInterval);
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const DateInterval& a, const DateInterval& b) { return a.duration() < b.duration(); });
    // The candidate with the fewest collisions, the later one among equals.
    std::optional<DateInterval> chosen;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (const DateInterval& candidate : candidates) {
        const size_t count = placed.collisions(candidate);
        if (count <= fewest) {
            chosen = candidate;
            fewest = count;
        }
    }
    if (!chosen) {
        return false;
    }
    barAndLabelInterval = *chosen;
    return true;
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

    PlacedBars placedBars;
    BarRows rows(barEntries.size());
    for (const CalendarEntryPtr& entry : barEntries) {
        int index = 0;
        if (entry->barLabelStyle == BarLabelStyle::none) {
            // Without a label the bar is the only stretch there is to weigh:
            // it collides with the placed stretches it overlaps, and the
            // entry takes the lowest row none of them holds. Without a bar
            // there is no stretch, and every placed entry counts as a
            // collision.
            if (entry->barInterval) {
                entry->barAndLabelInterval = entry->barInterval;
                index = rows.firstFree(*entry->barInterval);
            } else {
                entry->possibleBarAndLabelIntervals({}, layout.barsLayout, calendarDays);
                index = rows.count();
            }
        } else {
            // The lowest row none of the placed stretches it collides with
            // holds; without a stretch every placed entry counts as a
            // collision, and the rows they hold run from 0 without a gap.
            index = entry->chooseBarAndLabelInterval(placedBars, layout.barsLayout, calendarDays)
                        ? rows.firstFree(*entry->barAndLabelInterval)
                        : rows.count();
        }
        entry->barIndex = index;
        rows.place(index, entry->barAndLabelInterval);
        placedBars.add(*entry);
    }
    return rows.count();
}

void CalendarContainer::layoutOccurrences() {
    // Gathered per day and handed over once a day, in the entries' order, as
    // one call per piece would: a crowded page cuts hundreds of thousands.
    std::vector<std::vector<CalendarEntryOccurence>> pieces(calendarDays.size());
    // Days one after another (as a span makes them) let each entry start at
    // the first day that ends after it starts and stop at the first day
    // that starts at or after its end: no day outside shares a part longer
    // than zero with it.
    const bool consecutive =
        std::adjacent_find(calendarDays.cbegin(), calendarDays.cend(),
                           [](const CalendarDayPtr& day, const CalendarDayPtr& next) {
                               return !(next->dateInterval.start() >= day->dateInterval.end() &&
                                        next->dateInterval.end() >= day->dateInterval.end());
                           }) == calendarDays.cend();
    for (const CalendarEntryPtr& entry : calendarEntries) {
        size_t first = 0;
        std::optional<Date> end;
        if (consecutive) {
            Date start = entry->dateInterval.start();
            end = entry->dateInterval.end();
            if (entry->barInterval) {
                start = std::min(start, entry->barInterval->start());
                end = std::max(*end, entry->barInterval->end());
            }
            first = size_t(std::partition_point(calendarDays.cbegin(), calendarDays.cend(),
                                                [&](const CalendarDayPtr& day) {
                                                    return day->dateInterval.end() <= start;
                                                }) -
                           calendarDays.cbegin());
        }
        for (size_t index = first; index < calendarDays.size(); ++index) {
            const CalendarDayPtr& day = calendarDays[index];
            if (end && day->dateInterval.start() >= *end) {
                break;
            }
            if (!day->canShowContent) {
                continue;
            }
            if (entry->barInterval) {
                if (auto part = positiveIntersection(*entry->barInterval, day->dateInterval)) {
                    pieces[index].push_back(CalendarEntryOccurence{entry, *part});
                    if (pieces[index].back().isLast()) {
                        break;
                    }
                    continue;
                }
            }
            if (auto part = positiveIntersection(entry->dateInterval, day->dateInterval)) {
                pieces[index].push_back(CalendarEntryOccurence{entry, *part});
            }
        }
    }
    for (size_t index = 0; index < calendarDays.size(); ++index) {
        if (!pieces[index].empty()) {
            calendarDays[index]->assignEntries(std::move(pieces[index]));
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
