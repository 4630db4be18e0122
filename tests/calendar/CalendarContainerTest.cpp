/*
 * Exercises CalendarContainer on a month page. The fixture builds the March 2026 page from its
 * span and assigns the entries directly; most tests then call finalizeLayout with a preset layout
 * and inspect what it leaves on entries and days. The checks cover each entry's bar interval, row
 * (barIndex), bar-and-label stretch and label placement, plus each day's occurrences, holiday and
 * birthday lists, and tooltips. Three seeded tests generate hundreds of entries, recompute rows,
 * label stretches and day pieces by direct rules over the finalized calendarEntries in order, and
 * compare.
 */
#include "calendar/CalendarContainer.h"

#include "CalendarTestSupport.h"
#include "support/LogCapture.h"

#include "core/DateHelpers.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>

namespace {

using namespace calendartest;
using foundation::ScopedEnvironment;
using Type = CalendarEntry::EntryType;
using Placement = CalendarEntry::LabelPlacement;

// Seconds in an hour; dates are shifted by adding seconds.
constexpr double hour = 3600;

// March 2026 in a Monday-first grid: 23 February to 5 April, content on all days.
class CalendarContainerTest : public ::testing::Test {
protected:
    // Entries are assigned without any layout; a test runs finalizeLayout itself when it needs
    // one.
    std::shared_ptr<CalendarContainer> container(const std::vector<CalendarEntryPtr>& entries) {
        auto page = CalendarContainer::initFromSpan(monthSpan(2026, 3));
        page->calendarEntries = entries;
        return page;
    }
    // Linear search for the day starting exactly at start; nullptr when no grid day does.
    static CalendarDayPtr dayOf(const CalendarContainer& page, Date start) {
        for (const CalendarDayPtr& day : page.calendarDays) {
            if (day->dateInterval.start() == start) {
                return day;
            }
        }
        return nullptr;
    }

    // Held by the fixture so it lasts through each test.
    ScopedEnvironment environment;
    // Most tests use this layout; preset3 is passed where a different bars layout or tooltip
    // behaviour is wanted.
    CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
};

TEST_F(CalendarContainerTest, ShortBarsWidenTowardsTheMinimumWithinTheirDays) {
    const auto page = container({});
    const struct {
        Type type;
        Date start, end;
        Date barStart, barEnd;
    } cases[] = {
        {Type::call, berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 13), berlin(2026, 3, 4, 9, 30),
         berlin(2026, 3, 4, 15, 30)},
        // The earlier side stops at midnight; the later side does not make up for it.
        {Type::call, berlin(2026, 3, 4, 1), berlin(2026, 3, 4, 2), berlin(2026, 3, 4),
         berlin(2026, 3, 4, 4, 30)},
        {Type::memo, berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 9),
         berlin(2026, 3, 4, 15)},
        {Type::memo, berlin(2026, 3, 4), berlin(2026, 3, 4), berlin(2026, 3, 4),
         berlin(2026, 3, 4, 3)},
        {Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18), berlin(2026, 3, 4, 8),
         berlin(2026, 3, 4, 18)},
        // Cut to the content range.
        {Type::care, berlin(2026, 2, 1), berlin(2026, 2, 24), berlin(2026, 2, 23),
         berlin(2026, 2, 24)},
    };
    // With a 6-hour minimum, a 1-hour call at 12:00 grows by 2.5 hours on each side, to
    // 9:30–15:30. From 1:00 the early side stops at midnight while the end still moves only to
    // 4:30, leaving 4.5 hours. A zero-length memo becomes 9:00–15:00 at noon and 0:00–3:00 at
    // midnight. The 10-hour care bar stays as it is. A stay from 1 February is cut to the grid's
    // 23 February and flagged as beginning before the content.
    for (const auto& c : cases) {
        const auto item = entry(c.type, c.start, c.end);
        item->setBarInterval(6 * hour, page->span.contentDateInterval, page->calendarDays);
        ASSERT_TRUE(item->barInterval);
        EXPECT_EQ(*item->barInterval, DateInterval(c.barStart, c.barEnd));
        EXPECT_EQ(item->beginsBeforeContentDateInterval, c.start < berlin(2026, 2, 23));
    }
}

TEST_F(CalendarContainerTest, BarIntervalFailuresLeaveTheBarAbsent) {
    const auto page = container({});
    const auto outside = entry(Type::care, berlin(2027, 1, 1), berlin(2027, 1, 2));
    const auto noDays = entry(Type::call, berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 13));
    LogCapture log;
    // A year after the page, so no part lies in the content interval.
    outside->setBarInterval(hour, page->span.contentDateInterval, page->calendarDays);
    // An empty day list leaves nothing for the bar to match.
    noDays->setBarInterval(6 * hour, page->span.contentDateInterval, {});
    EXPECT_FALSE(outside->barInterval);
    EXPECT_FALSE(noDays->barInterval);
    EXPECT_TRUE(log.contains("contentDateInterval does not contain part of entry dateInterval"));
    EXPECT_TRUE(log.contains("No calendarDays matching entry barInterval"));

    // Without a bar interval no candidate stretch comes back, and the failure is logged.
    EXPECT_TRUE(
        noDays->possibleBarAndLabelIntervals({}, layout.barsLayout, page->calendarDays).empty());
    EXPECT_TRUE(
        log.contains("Error in <CalendarContainer.cpp> "
                     "possibleBarAndLabelIntervals(alignedFor:layout:days:)"));
    EXPECT_TRUE(log.contains("No barInterval"));
}

TEST_F(CalendarContainerTest, WeekendBarOccursOnThreeDaysAcrossTheRowBreak) {
    // Saturday noon to Monday noon. In a Monday-first grid Sunday ends a row, so the bar falls on
    // three days spread over two rows.
    const auto care = entry(Type::care, berlin(2026, 3, 7, 12), berlin(2026, 3, 9, 12));
    const auto page = container({care});
    page->finalizeLayout(layout);

    std::vector<CalendarEntryOccurence> occurrences;
    for (const CalendarDayPtr& day : page->calendarDays) {
        occurrences.insert(occurrences.end(), day->occurrences.begin(), day->occurrences.end());
    }
    // The pieces are Saturday 12:00–24:00, all of Sunday, and Monday 0:00–12:00.
    ASSERT_EQ(occurrences.size(), 3u);
    EXPECT_EQ(occurrences[0].occurrenceInterval,
              DateInterval(berlin(2026, 3, 7, 12), berlin(2026, 3, 8)));
    EXPECT_EQ(occurrences[2].occurrenceInterval,
              DateInterval(berlin(2026, 3, 9), berlin(2026, 3, 9, 12)));
    EXPECT_TRUE(occurrences[0].isBarStart());
    EXPECT_FALSE(occurrences[1].isBarStart() || occurrences[1].isLast());
    EXPECT_TRUE(occurrences[2].isLast());
}

// Device calendars end an all-day event at the next midnight; the bar keeps
// to the event's own days and never reaches the day of that midnight.
TEST_F(CalendarContainerTest, AllDayDeviceEventsStayOnTheirOwnDays) {
    const struct {
        Date start, end;
        std::vector<int> days;
    } cases[] = {
        {berlin(2026, 3, 3), berlin(2026, 3, 4), {3}},
        {berlin(2026, 3, 3), berlin(2026, 3, 6), {3, 4, 5}},
        // Over the change to summer time (29 March in Berlin).
        {berlin(2026, 3, 29), berlin(2026, 3, 30), {29}},
    };
    for (const auto& c : cases) {
        // Built through the constructor so that the device-event type and the boolean argument,
        // here true, can be set.
        const auto holiday = std::make_shared<CalendarEntry>(
            std::any(), Type::deviceEvent, CustodyEventStatus::actual, QStringLiteral("Holiday"),
            DateInterval(c.start, c.end), true, QList<QColor>{}, QString(),
            CalendarEntry::SelectionStyle::none, BarLabelStyle::title, 0);
        const auto page = container({holiday});
        page->finalizeLayout(layout);
        std::vector<int> days;
        for (const CalendarDayPtr& day : page->calendarDays) {
            if (!day->occurrences.empty()) {
                // The loop variable hides the free day function, hence the global qualifier; its
                // value is the day of the month.
                days.push_back(*::day(day->dateInterval.start()));
            }
        }
        // 3 to 4 March yields only the 3rd, 3 to 6 March yields the 3rd to the 5th, and the day
        // after the clock change is also left out.
        EXPECT_EQ(days, c.days);
    }
}

TEST_F(CalendarContainerTest, RowsAreSharedOnlyByStretchesThatDoNotOverlap) {
    // Equal lengths are placed in descending title order: Z, Y, X, then the shorter W.
    const auto z =
        entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 12), "Z", BarLabelStyle::none);
    const auto y =
        entry(Type::care, berlin(2026, 3, 4, 11), berlin(2026, 3, 4, 15), "Y", BarLabelStyle::none);
    const auto x =
        entry(Type::care, berlin(2026, 3, 4, 14), berlin(2026, 3, 4, 18), "X", BarLabelStyle::none);
    const auto touching =
        entry(Type::call, berlin(2026, 3, 4, 18), berlin(2026, 3, 4, 20), "W", BarLabelStyle::none);
    const auto page = container({touching, x, z, y});
    page->finalizeLayout(layout);

    // Z, Y and X last 4 hours each and W lasts 2. Z takes row 0. Y overlaps Z from 11:00 to 12:00
    // and takes row 1. X overlaps only Y, so it goes back to row 0. W starts just as X ends, which
    // counts as no overlap, so it also shares row 0, giving 2 rows in all.
    EXPECT_EQ(page->calendarEntries, (std::vector<CalendarEntryPtr>{z, y, x, touching}));
    EXPECT_EQ(z->barIndex, 0);
    EXPECT_EQ(y->barIndex, 1);
    EXPECT_EQ(x->barIndex, 0);
    EXPECT_EQ(touching->barIndex, 0);
    EXPECT_EQ(page->barIndexesCount, 2);
    // Without a label the stretch is the bar.
    EXPECT_EQ(z->barAndLabelInterval, z->barInterval);
}

TEST_F(CalendarContainerTest, ShortBarTakesTheLongestLabelStretchInItsDay) {
    const struct {
        Date start;
        Date stretchStart, stretchEnd;
        Placement placement;
    } cases[] = {
        {berlin(2026, 3, 4, 11), berlin(2026, 3, 4, 11), berlin(2026, 3, 5), Placement::after},
        {berlin(2026, 3, 4, 12, 30), berlin(2026, 3, 4), berlin(2026, 3, 4, 13, 30),
         Placement::before},
        // Equally long both ways: after.
        {berlin(2026, 3, 4, 11, 30), berlin(2026, 3, 4, 11, 30), berlin(2026, 3, 5),
         Placement::after},
    };
    for (const auto& c : cases) {
        // Each candidate stretch runs from the bar to the day's edge. At 11:00 there are 13 hours
        // after the call (to midnight) against 12 before (midnight to 12:00), so after. At 12:30
        // there are 11.5 after against 13.5 before, so before. At 11:30 both sides are 12.5 and
        // after wins.
        const auto call = entry(Type::call, c.start, c.start + hour, "Call");
        container({call})->finalizeLayout(layout);
        EXPECT_EQ(call->barAndLabelInterval, DateInterval(c.stretchStart, c.stretchEnd));
        EXPECT_EQ(call->labelPlacement(), c.placement);
        // The title asked for without arguments equals the one formatted with the layout's bar
        // label formatter.
        EXPECT_EQ(call->barLabelTitle(), call->barLabelTitle(*layout.barLabelDateFormatter));
    }
    // A long bar in a continuing cell carries its label inside.
    const auto care = entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 5, 8));
    container({care})->finalizeLayout(layout);
    EXPECT_EQ(care->labelPlacement(), Placement::inside);
}

TEST_F(CalendarContainerTest, LabelAfterARowCrossingBarIsDrawnFromItsLastDay) {
    // Sunday 22:00 to Monday 02:00: the Sunday cell ends the grid row, so the
    // label goes after the bar, in Monday's cell of the next row.
    const auto call = entry(Type::call, berlin(2026, 3, 8, 22), berlin(2026, 3, 9, 2), "Call");
    const auto page = container({call});
    page->finalizeLayout(layout);

    ASSERT_EQ(call->labelPlacement(), Placement::after);
    const auto sunday = dayOf(*page, berlin(2026, 3, 8));
    const auto monday = dayOf(*page, berlin(2026, 3, 9));
    ASSERT_EQ(sunday->occurrences.size(), 1u);
    ASSERT_EQ(monday->occurrences.size(), 1u);
    // Only Monday's piece carries the label.
    EXPECT_FALSE(sunday->occurrences[0].carriesBarLabel());
    EXPECT_TRUE(monday->occurrences[0].carriesBarLabel());
    const auto label = call->outerLabelInterval();
    ASSERT_TRUE(label);
    // The label begins where Monday's piece of the bar ends, at 2:00, and stays within Monday.
    EXPECT_EQ(label->start(), monday->occurrences[0].occurrenceInterval.end());
    EXPECT_LE(label->end(), monday->dateInterval.end());
}

TEST_F(CalendarContainerTest, LayoutIsRedoneOnlyForANewBarsLayoutAndStartsAfresh) {
    const auto care = entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18));
    const auto page = container({care});
    const auto day = dayOf(*page, berlin(2026, 3, 4));

    CalendarLayout withoutTooltips = layout;
    withoutTooltips.usesTooltips = false;
    // The first pass lays out without tooltips.
    page->finalizeLayout(withoutTooltips);
    ASSERT_EQ(day->occurrences.size(), 1u);
    page->finalizeLayout(layout);  // only the tooltips differ: nothing is laid out
    // Tooltips stay absent and the occurrence is not added twice, yet the stored finalized layout
    // becomes the new one.
    EXPECT_FALSE(care->tooltip());
    EXPECT_EQ(day->occurrences.size(), 1u);
    EXPECT_TRUE(page->finalizedLayout->usesTooltips);

    // preset3 has a different bars layout, so the layout is redone. The single occurrence shows
    // the old pieces were cleared first, and the stored layout now has font size 6.
    page->finalizeLayout(CalendarLayout::initForPreset(CalendarLayoutPreset::preset3));
    EXPECT_EQ(day->occurrences.size(), 1u);
    EXPECT_EQ(page->finalizedLayout->barsLayout.fontSize, 6);
}

TEST_F(CalendarContainerTest, HolidaysAndBirthdaysAreNoBars) {
    const auto holiday = entry(Type::fixedPublicHoliday, berlin(2026, 3, 4), berlin(2026, 3, 5));
    const auto birthday = entry(Type::birthday, berlin(2026, 3, 4), berlin(2026, 3, 5));
    const auto page = container({holiday, birthday});
    page->finalizeLayout(layout);
    // Neither kind gets a bar or a row; each is listed with its day instead.
    EXPECT_EQ(page->barIndexesCount, 0);
    EXPECT_FALSE(holiday->barIndex || holiday->barInterval || holiday->barLabelTitle());
    const auto day = dayOf(*page, berlin(2026, 3, 4));
    EXPECT_EQ(day->holidays, std::vector<CalendarEntryPtr>{holiday});
    EXPECT_EQ(day->birthdays, std::vector<CalendarEntryPtr>{birthday});
    // The holiday ends at midnight on 5 March, which gives that day no occurrence.
    EXPECT_TRUE(dayOf(*page, berlin(2026, 3, 5))->occurrences.empty());
}

TEST_F(CalendarContainerTest, TooltipsOnlyForContentEntriesOfATooltipLayout) {
    const auto inside =
        entry(Type::fixedPublicHoliday, berlin(2026, 3, 4), berlin(2026, 3, 5), "Inside");
    const auto outside =
        entry(Type::fixedPublicHoliday, berlin(2027, 3, 4), berlin(2027, 3, 5), "Outside");
    const auto page = container({inside, outside});
    page->finalizeLayout(layout);
    // The tooltip is the title followed by the kind in parentheses, and only the entry on the page
    // gets one.
    EXPECT_EQ(inside->tooltip(), "Inside (public holiday)");
    EXPECT_FALSE(outside->tooltip());

    const auto quiet = entry(Type::fixedPublicHoliday, berlin(2026, 3, 4), berlin(2026, 3, 5));
    container({quiet})->finalizeLayout(
        CalendarLayout::initForPreset(CalendarLayoutPreset::preset3));
    // preset3 gives no tooltip, even to an entry on the page.
    EXPECT_FALSE(quiet->tooltip());
}

// Many bars over one another: whole-page stays, long stays an hour or so
// apart, and a seeded mix of lengths, kinds and labels. Every bar takes the
// lowest row that no earlier bar whose stretch overlaps its own holds.
TEST_F(CalendarContainerTest, OverlappingBarsTakeTheLowestRowTheirCollisionsLeaveFree) {
    std::vector<CalendarEntryPtr> entries;
    // Numbers are zero-padded to four digits, as in "Page 0007".
    const auto title = [](const char* family, size_t n) {
        return QStringLiteral("%1 %2").arg(QLatin1String(family)).arg(n, 4, 10, QLatin1Char('0'));
    };
    // 60 stays from 1 February to 1 May cover the whole page.
    for (size_t n = 0; n < 60; ++n) {
        entries.push_back(entry(Type::care, berlin(2026, 2, 1), berlin(2026, 5, 1),
                                title("Page", n), BarLabelStyle::none));
    }
    // 80 stays of 30 days each start 7 hours apart, the last one 553 hours after the first, so
    // every stay overlaps all the others.
    for (size_t n = 0; n < 80; ++n) {
        const Date start = berlin(2026, 2, 20) + double(n) * 7 * hour;
        entries.push_back(entry(Type::care, start, start + 30 * 24 * hour, title("Long", n),
                                BarLabelStyle::none));
    }
    std::mt19937 random(20260315);
    const Type types[] = {Type::care, Type::care, Type::call, Type::memo, Type::expense};
    const double lengths[] = {0, 0.5 * hour, 2 * hour, 9 * hour, 24 * hour, 72 * hour, 288 * hour};
    for (size_t n = 0; n < 240; ++n) {
        // On a half-hour grid, so that ends meet and stretches repeat.
        const Date start = berlin(2026, 2, 20) + double(random() % (46 * 48)) * 0.5 * hour;
        const double length = lengths[random() % std::size(lengths)];
        const BarLabelStyle label = random() % 4 == 0 ? BarLabelStyle::title : BarLabelStyle::none;
        entries.push_back(entry(types[random() % std::size(types)], start, start + length,
                                title("Mixed", n % 50), label, int(random() % 2)));
    }
    const auto page = container(entries);
    page->finalizeLayout(layout);

    std::vector<CalendarEntryPtr> earlier;
    int rows = 0;
    // Each bar's row is derived again in finalized order, from the bars already seen.
    for (const CalendarEntryPtr& bar : page->calendarEntries) {
        if (!bar->barIndex) {
            continue;
        }
        SCOPED_TRACE(bar->title.toStdString());
        std::set<int> taken;
        for (const CalendarEntryPtr& other : earlier) {
            const auto& mine = bar->barAndLabelInterval;
            const auto& theirs = other->barAndLabelInterval;
            // An entry with no stretch collides with every earlier bar. Otherwise two stretches
            // collide only when they overlap for some positive time, so touching ends do not
            // count.
            if (!mine || (theirs && std::max(mine->start(), theirs->start()) <
                                        std::min(mine->end(), theirs->end()))) {
                taken.insert(*other->barIndex);
            }
        }
        int lowest = 0;
        while (taken.contains(lowest)) {
            ++lowest;
        }
        EXPECT_EQ(*bar->barIndex, lowest);
        rows = std::max(rows, *bar->barIndex + 1);
        earlier.push_back(bar);
    }
    // More than 300 of the 380 entries must have a row.
    EXPECT_GT(earlier.size(), 300u);
    EXPECT_EQ(page->barIndexesCount, rows);
    // The 140 page-long and long stays all overlap one another, so they need 140 distinct rows.
    EXPECT_GE(rows, 140);  // every page-long and long stay is over all the others
}


// Labelled bars of many lengths on a half-hour grid (so that stretches
// touch and repeat), some of them on top of one another: every bar takes,
// among its candidate stretches, the one that collides with the fewest
// earlier stretches, the later of equals, as asking each earlier bar would
// find.
TEST_F(CalendarContainerTest, EachLabelTakesTheStretchWithTheFewestCollisions) {
    std::vector<CalendarEntryPtr> entries;
    std::mt19937 random(20261215);
    const double lengths[] = {0, 0.5 * hour, hour, 3 * hour, 9 * hour, 30 * hour, 100 * hour};
    const BarLabelStyle labels[] = {BarLabelStyle::title, BarLabelStyle::title,
                                    BarLabelStyle::none};
    for (size_t n = 0; n < 300; ++n) {
        // 14 × 48 half-hour starts cover two weeks from 2 March.
        const Date start = berlin(2026, 3, 2) + double(random() % (14 * 48)) * 0.5 * hour;
        const double length = lengths[random() % std::size(lengths)];
        entries.push_back(entry(Type::care, start, start + length,
                                QStringLiteral("Bar %1").arg(n % 40),
                                labels[random() % std::size(labels)], int(random() % 3)));
    }
    const auto page = container(entries);
    page->finalizeLayout(layout);

    std::vector<CalendarEntryPtr> earlier;
    size_t beside = 0;
    for (const CalendarEntryPtr& bar : page->calendarEntries) {
        if (!bar->barIndex) {
            continue;
        }
        if (bar->barLabelStyle != BarLabelStyle::none) {
            SCOPED_TRACE(bar->title.toStdString());
            // Candidates are computed against the bars already placed, in the order the layout met
            // them.
            std::vector<DateInterval> candidates =
                bar->possibleBarAndLabelIntervals(earlier, layout.barsLayout, page->calendarDays);
            // A label with no candidate falls back to the bare bar.
            if (candidates.empty()) {
                candidates.push_back(*bar->barInterval);
            }
            // Shortest first, keeping the original order among equal lengths.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const DateInterval& a, const DateInterval& b) {
                                 return a.duration() < b.duration();
                             });
            std::optional<DateInterval> best;
            size_t fewest = std::numeric_limits<size_t>::max();
            for (const DateInterval& candidate : candidates) {
                size_t count = 0;
                for (const CalendarEntryPtr& other : earlier) {
                    const auto& theirs = other->barAndLabelInterval;
                    count += theirs && std::max(theirs->start(), candidate.start()) <
                                           std::min(theirs->end(), candidate.end());
                }
                // With <=, a later candidate with an equal count replaces the earlier one, so ties
                // go to the last after the sort.
                if (count <= fewest) {
                    best = candidate;
                    fewest = count;
                }
            }
            EXPECT_EQ(bar->barAndLabelInterval, best);
            // Counts labels placed before or after their bar.
            beside += bar->labelPlacement() != Placement::inside;
        }
        earlier.push_back(bar);
    }
    EXPECT_GT(earlier.size(), 250u);
    EXPECT_GT(beside, 20u);  // labels before and after bars were weighed too
}

// Entries before, on and after the page, of no length, of hours, days and
// weeks, with bars and without: every day holds the pieces that asking each
// day in turn finds, in the entries' order, a bar's pieces ending with its
// last one.
TEST_F(CalendarContainerTest, EveryDayHoldsThePiecesThatAskingEachDayFinds) {
    std::vector<CalendarEntryPtr> entries;
    std::mt19937 random(20261216);
    const double lengths[] = {0, 0.25 * hour, 2 * hour, 24 * hour, 50 * hour, 400 * hour};
    const Type types[] = {Type::care, Type::call, Type::memo, Type::fixedPublicHoliday,
                          Type::birthday};
    for (size_t n = 0; n < 160; ++n) {
        // From a week before the grid to a week after it, on a quarter-hour grid.
        const Date start = berlin(2026, 2, 16) + double(random() % (56 * 96)) * 0.25 * hour;
        entries.push_back(entry(types[random() % std::size(types)], start,
                                start + lengths[random() % std::size(lengths)],
                                QStringLiteral("Entry %1").arg(n),
                                random() % 2 ? BarLabelStyle::title : BarLabelStyle::none));
    }
    const auto page = container(entries);
    page->finalizeLayout(layout);

    // Only an intersection of positive length counts; meeting at a single instant gives no piece.
    const auto common = [](const DateInterval& a, const DateInterval& b) {
        std::optional<DateInterval> part = a.intersection(b);
        return part && part->duration() > 0 ? part : std::nullopt;
    };
    std::vector<std::vector<CalendarEntryOccurence>> expected(page->calendarDays.size());
    size_t pieces = 0;
    // Expected pieces are built entry by entry, so each day's list follows the entries' finalized
    // order.
    for (const CalendarEntryPtr& item : page->calendarEntries) {
        for (size_t index = 0; index < page->calendarDays.size(); ++index) {
            const CalendarDayPtr& day = page->calendarDays[index];
            // Days that cannot show content get no pieces.
            if (!day->canShowContent) {
                continue;
            }
            if (item->barInterval) {
                // Where the bar covers the day, the piece is cut from the bar; after the bar's
                // last piece, no later day gets a piece of this entry.
                if (const auto part = common(*item->barInterval, day->dateInterval)) {
                    expected[index].push_back({item, *part});
                    ++pieces;
                    if (expected[index].back().isLast()) {
                        break;
                    }
                    continue;
                }
            }
            // Days the bar does not reach, and entries without a bar, take the piece from the
            // entry's own interval.
            if (const auto part = common(item->dateInterval, day->dateInterval)) {
                expected[index].push_back({item, *part});
                ++pieces;
            }
        }
    }
    EXPECT_GT(pieces, 300u);
    for (size_t index = 0; index < page->calendarDays.size(); ++index) {
        // The whole list is compared for each day, order included.
        EXPECT_TRUE(page->calendarDays[index]->occurrences == expected[index]) << "day " << index;
    }
}

}  // namespace
