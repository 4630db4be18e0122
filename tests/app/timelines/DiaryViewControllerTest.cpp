// The diary: months, the order of rows at one instant, day columns and what
// it lists.

#include "TimelineFixture.h"

#include "support/LogCapture.h"

#include <QScrollBar>

#include <functional>

using berlintime::berlin;
using foundation::Date;
using namespace Qt::Literals::StringLiterals;

namespace {

// Tests how the diary view controller from TimelineFixture turns stored events into list rows,
// which rowTexts renders as "title/kind" strings or "# Month Year" headers, newest first. Each
// test adds events through the fixture or the store, builds the controller with make, then checks
// rows, day styles, ordering, layout or fetch counters. Changes made after the controller exists
// reach it through the store's change notifications, so the expected rows show what the controller
// re-read. Tests that leave a delayed sync work item in the store cancel it before they end.
class DiaryViewControllerTest : public TimelineFixture {};

// A row belongs to the month of the edge it shows, not of the event, so an event crossing a month
// end gives one row under each month.
TEST_F(DiaryViewControllerTest, AnEventOverAMonthEndIsShownInBothMonths) {
    // From 31 March 20:00 to 1 April 9:00, this event crosses the month boundary and yields an end
    // row and a start row.
    addEvent(u"stay"_s, CustodyEventStatus::actual, berlin(2024, 3, 31, 20), berlin(2024, 4, 1, 9));
    addEvent(u"march"_s, CustodyEventStatus::actual, berlin(2024, 3, 12, 9),
             berlin(2024, 3, 12, 10));
    // An unscheduled event is still listed, unlike the planned one below.
    addEvent(u"january"_s, CustodyEventStatus::unscheduled, berlin(2024, 1, 3, 9),
             berlin(2024, 1, 3, 10));
    addEvent(u"planned"_s, CustodyEventStatus::planned, berlin(2024, 3, 20, 9),
             berlin(2024, 3, 20, 10));
    auto diary = make<DiaryViewController>();
    // No header for February, which has no rows; planned events never show.
    EXPECT_EQ(rowTexts(*diary),
              (QStringList{u"# April 2024"_s, u"stay/end"_s, u"# March 2024"_s, u"stay/start"_s,
                           u"march/single"_s, u"# January 2024"_s, u"january/single"_s}));
    EXPECT_EQ(diary->searchRecentsAutosaveName(), u"tovquel diarySearchFieldRecents"_s);
    // Row 1 is the "stay/end" row right under the April header, and it offers no trailing actions.
    EXPECT_TRUE(diary->rowActions(1, RowActionEdge::trailing).empty());
}

TEST_F(DiaryViewControllerTest, AtOneInstantSingleDayRowsThenStartsThenEnds) {
    const Date instant = berlin(2024, 5, 14, 10);
    addEvent(u"ending"_s, CustodyEventStatus::actual, berlin(2024, 5, 13, 10), instant);
    addEvent(u"starting"_s, CustodyEventStatus::actual, instant, berlin(2024, 5, 15, 10));
    addEvent(u"single"_s, CustodyEventStatus::actual, instant, instant + 3600);
    auto diary = make<DiaryViewController>();
    // Newest first: starting's end on the 15th leads, then at the shared 10:00 instant the single
    // row, starting's start and ending's end, and ending's start on the 13th comes last.
    EXPECT_EQ(rowTexts(*diary),
              (QStringList{u"# May 2024"_s, u"starting/end"_s, u"single/single"_s,
                           u"starting/start"_s, u"ending/end"_s, u"ending/start"_s}));

    // These three contexts differ only in cell style, so isOrderedBefore must break the tie by
    // style alone: single, then start, then end.
    TimelineRowContext single{instant, instant, {}, TimelineCellStyle::singleDayEvent};
    TimelineRowContext start = single;
    start.cellStyle = TimelineCellStyle::multidayEventStart;
    TimelineRowContext end = single;
    end.cellStyle = TimelineCellStyle::multidayEventEnd;
    EXPECT_TRUE(DiaryViewController::isOrderedBefore(single, start));
    EXPECT_TRUE(DiaryViewController::isOrderedBefore(start, end));
    EXPECT_TRUE(DiaryViewController::isOrderedBefore(single, end));
    EXPECT_FALSE(DiaryViewController::isOrderedBefore(end, start));
    // The order is strict, so an element is not ordered before itself.
    EXPECT_FALSE(DiaryViewController::isOrderedBefore(single, single));
}

TEST_F(DiaryViewControllerTest, OnlyTheFirstRowOfADayShowsTheDay) {
    // Three one-hour events on the 14th at 9, 12 and 15 give three rows on one day, listed newest
    // first.
    for (int hour : {9, 12, 15}) {
        addEvent(u"d"_s + QString::number(hour), CustodyEventStatus::actual,
                 berlin(2024, 5, 14, hour), berlin(2024, 5, 14, hour + 1));
    }
    addEvent(u"other"_s, CustodyEventStatus::actual, berlin(2024, 5, 13, 9),
             berlin(2024, 5, 13, 10));
    auto diary = make<DiaryViewController>();
    ASSERT_EQ(rowTexts(*diary), (QStringList{u"# May 2024"_s, u"d15/single"_s, u"d12/single"_s,
                                             u"d9/single"_s, u"other/single"_s}));
    // Row 1 is the first row of the 14th and shows the day, and rows 2 and 3 share that day and
    // show none. Row 4 starts the 13th and shows the day again.
    EXPECT_EQ(dayStyle(*diary, 1), CalendarDayStyle::weekday);
    EXPECT_EQ(dayStyle(*diary, 2), CalendarDayStyle::none);
    EXPECT_EQ(dayStyle(*diary, 3), CalendarDayStyle::none);
    EXPECT_EQ(dayStyle(*diary, 4), CalendarDayStyle::weekday);
    // LogCapture collects log output while it lives, so the warning from the bad row below can be
    // looked up.
    LogCapture log;
    // A negative row has no row context; the call returns none and logs instead of failing.
    EXPECT_EQ(diary->calendarDayStyle(-1, {}), CalendarDayStyle::none);
    EXPECT_NE(log.entries().find("calendarDayStyle(for:rowContext:) [#] No madeForRow index"),
              std::string::npos);
}

TEST_F(DiaryViewControllerTest, AnEventMarkedDoneJoinsAfterTheNotification) {
    const Date now = foundation::now();
    // The event lies an hour ahead and is planned, so the diary starts with no rows and shows its
    // message field.
    addEvent(u"plan"_s, CustodyEventStatus::planned, now + 3600, now + 7200);
    auto diary = make<DiaryViewController>();
    auto reminders = make<RemindersViewController>();
    EXPECT_EQ(diary->model()->rowCount(), 0);
    EXPECT_FALSE(diary->messageTextField()->isHidden());
    // Marking the event actual through the reminders controller moves it: the diary lists it and
    // the reminders list drops it.
    reminders->commitMarkAsActual(u"plan"_s, RemindersViewController::doneSyncDelay);
    EXPECT_EQ(rowTexts(*diary), (QStringList{u"# December 2026"_s, u"plan/single"_s}));
    EXPECT_EQ(reminders->model()->rowCount(), 0);
    // Marking done leaves a delayed sync scheduled, and the test cancels it.
    ASSERT_NE(store().delayedSyncWorkItem(), nullptr);
    store().delayedSyncWorkItem()->cancel();
}

TEST_F(DiaryViewControllerTest, ReloadingKeepsTheScrollPositionByRow) {
    // Twenty-eight daily rows plus a header are enough to scroll the list.
    for (int day = 1; day <= 28; ++day) {
        addEvent(u"e"_s + QString::number(day), CustodyEventStatus::actual, berlin(2024, 2, day, 9),
                 berlin(2024, 2, day, 10));
    }
    auto diary = make<DiaryViewController>();
    diary->resize(400, 400);
    // Showing the widget and processing events lays the list out, so indexAt reports real rows.
    diary->show();
    QCoreApplication::processEvents();
    diary->listView()->scrollTo(diary->model()->index(20), QAbstractItemView::PositionAtTop);
    const int before = diary->listView()->indexAt(QPoint(1, 1)).row();
    // A row above zero at the top confirms the scroll took effect.
    ASSERT_GT(before, 0);
    // The January event sorts after every February row, so the rows above the top row keep their
    // indexes and the top row must stay the same.
    addEvent(u"new"_s, CustodyEventStatus::actual, berlin(2024, 1, 2, 9), berlin(2024, 1, 2, 10));
    EXPECT_EQ(diary->listView()->indexAt(QPoint(1, 1)).row(), before);
}

// At the details pane's default width, with a vertical scroll bar, every row
// fits the list: no sideways scrolling and nothing cut ("3 day(s").
TEST_F(DiaryViewControllerTest, RowsFitTheListWidthWithoutSidewaysScrolling) {
    // A multi-day stay gives a wider row text than the single-hour events.
    addEvent(u"stay"_s, CustodyEventStatus::actual, berlin(2024, 2, 2, 9), berlin(2024, 2, 5, 9));
    for (int day = 6; day <= 28; ++day) {
        addEvent(u"e"_s + QString::number(day), CustodyEventStatus::actual, berlin(2024, 2, day, 9),
                 berlin(2024, 2, day, 10));
    }
    auto diary = make<DiaryViewController>();
    // Each width is checked on the same controller, with layout redone after each resize.
    for (const int width : {340, 300, 520}) {
        SCOPED_TRACE(width);
        diary->resize(width, 400);
        diary->show();
        QCoreApplication::processEvents();
        QListView* list = diary->listView();
        // Enough rows must force the vertical scroll bar, since its width is taken from the
        // viewport.
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        // A maximum of zero means there is no horizontal scroll range at all.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        // Each row's right edge must lie within the viewport, or its text would be cut.
        for (int row = 0; row < diary->model()->rowCount(); ++row) {
            EXPECT_LE(list->visualRect(diary->model()->index(row)).right(),
                      list->viewport()->width())
                << row;
        }
    }
}

// After a save of a few events the diary reads only those again, yet lists
// what a full fetch lists: the same rows in the same order under the same
// month headers, searched or not; other changes fetch everything again.
TEST_F(DiaryViewControllerTest, ASaveOfEventsListsWhatAFullFetchLists) {
    // Builds a care event whose planned dates equal its actual dates, then aligns related
    // properties after the status is set.
    const auto care = [](const QString& identifier, const QString& title, Date from, Date to,
                         CustodyEventStatus status = CustodyEventStatus::actual) {
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
        event.title = title;
        event.status = status;
        event.plannedDateFrom = event.dateFrom = from;
        event.plannedDateTo = event.dateTo = to;
        event.alignRelatedProperties();
        return event;
    };
    const Date instant = berlin(2024, 4, 10, 9);
    // March holds A and B, C spans into April, D and E share one April instant, and P is planned
    // and so unlisted.
    for (const CustodyEvent& event :
         {care(u"A"_s, u"Walk"_s, berlin(2024, 3, 4, 9), berlin(2024, 3, 4, 17)),
          care(u"B"_s, u"Stay"_s, berlin(2024, 3, 8, 20), berlin(2024, 3, 9, 9)),
          care(u"C"_s, u"Walk home"_s, berlin(2024, 3, 31, 20), berlin(2024, 4, 1, 9)),
          care(u"D"_s, u"Zoo"_s, instant, instant + 3600),
          care(u"E"_s, u"Walk again"_s, instant, instant + 7200),
          care(u"P"_s, u"Walk planned"_s, berlin(2024, 3, 20, 9), berlin(2024, 3, 20, 10),
               CustodyEventStatus::planned)}) {
        ASSERT_TRUE(store().updateOrInsertEvent(event, false, 0));
    }
    // The events are saved and the notification posted before the diary exists, so its first fetch
    // already sees them.
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    auto diary = make<DiaryViewController>();
    // The search stays on during each change, so partial reads are checked against a filtered
    // list.
    diary->searchField()->setText(u"walk"_s);

    const auto stored = [this](const QString& identifier) {
        // Dereferences the looked-up event, so the identifier must exist in the store.
        return *store().event(identifier, false);
    };
    const auto save = [this](const CustodyEvent& event) {
        EXPECT_TRUE(store().updateOrInsertEvent(event, true, 0));
    };
    const auto moved = [&](const QString& identifier, Date from, Date to) {
        CustodyEvent event = stored(identifier);
        event.plannedDateFrom = event.dateFrom = from;
        event.plannedDateTo = event.dateTo = to;
        save(event);
    };
    // Each case names a change, runs it, and says whether the diary should read only the changed
    // events or fetch everything.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool readsOnlyTheChanged;
    };
    const Case cases[] = {
        {"a title edited out of the search",
         [&] {
             CustodyEvent event = stored(u"A"_s);
             event.title = u"Edited"_s;
             save(event);
         },
         true},
        {"an event moved to another month",
         [&] { moved(u"A"_s, berlin(2024, 5, 2, 9), berlin(2024, 5, 2, 10)); }, true},
        {"an event moved to an instant of later rows",
         [&] { moved(u"A"_s, instant, instant + 1800); }, true},
        {"an event made to span a month end",
         [&] { moved(u"D"_s, berlin(2024, 4, 30, 20), berlin(2024, 5, 1, 9)); }, true},
        {"an event inserted at an instant of others",
         [&] { save(care(u"F"_s, u"Walk new"_s, instant, instant + 600)); }, true},
        {"an event deleted", [&] { EXPECT_TRUE(store().deleteEvent(stored(u"B"_s), true)); }, true},
        {"a planned event done",
         [&] {
             CustodyEvent event = stored(u"P"_s);
             event.status = CustodyEventStatus::actual;
             event.alignRelatedProperties();
             save(event);
         },
         true},
        {"a done event planned again, the last of its month",
         [&] {
             CustodyEvent event = stored(u"C"_s);
             event.status = CustodyEventStatus::planned;
             event.alignRelatedProperties();
             save(event);
         },
         true},
        {"a person added", [&] { addPerson(u"ANNA"_s, CustodyPersonType::child); }, false},
    };
    // The cases run in order on one store, so each change builds on the ones before it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto fullFetches = diary->fullFetchCount();
        const auto fetches = diary->fetchCount();
        test.change();
        // Every change costs exactly one fetch, partial or full.
        EXPECT_EQ(diary->fetchCount(), fetches + 1);
        // The full fetch count stays the same only when the case expects a partial read.
        EXPECT_EQ(diary->fullFetchCount() == fullFetches, test.readsOnlyTheChanged);
        // The diary records the store's latest change token, so the next change can be compared
        // against it.
        EXPECT_EQ(diary->lastPersistentContentChangeToken(),
                  store().persistentContentChangeToken());

        // A fresh controller always fetches everything and serves as the reference list.
        DiaryViewController full(services());
        full.searchField()->setText(u"walk"_s);
        EXPECT_EQ(rowTexts(*diary), rowTexts(full));
        diary->searchField()->clear();
        full.searchField()->clear();
        EXPECT_EQ(rowTexts(*diary), rowTexts(full));
        // Guards against both lists being empty and so trivially equal.
        EXPECT_FALSE(rowTexts(full).isEmpty());
        // The search is restored so the next case starts searched again.
        diary->searchField()->setText(u"walk"_s);
    }
    if (store().delayedSyncWorkItem()) {
        store().delayedSyncWorkItem()->cancel();
    }
}

// An edit that keeps the rows in place changes only those rows; a row that
// then asks for another height is laid out again.
TEST_F(DiaryViewControllerTest, AnEditedRowKeepsItsPlaceAndGetsItsHeight) {
    addEvent(u"a"_s, CustodyEventStatus::actual, berlin(2024, 5, 14, 9), berlin(2024, 5, 14, 10));
    // Event a on the 14th comes before b on the 13th, so a's row is followed by another row.
    addEvent(u"b"_s, CustodyEventStatus::actual, berlin(2024, 5, 13, 9), berlin(2024, 5, 13, 10));
    auto diary = make<DiaryViewController>();
    diary->resize(420, 700);
    diary->show();
    QCoreApplication::processEvents();
    const int row = rowOf(*diary, u"a"_s);
    QListView* list = diary->listView();
    const QModelIndex index = diary->model()->index(row);
    const QModelIndex next = diary->model()->index(row + 1);
    // The gap between the two row tops is a's row height.
    const int before = list->visualRect(next).top() - list->visualRect(index).top();
    ASSERT_GT(before, 0);

    CustodyEvent event = *store().event(u"a"_s, false);
    event.title = u"Edited"_s;
    ASSERT_TRUE(store().updateOrInsertEvent(event, true, 0));
    // A title edit keeps the row in place, so only that row is replaced and its height stays the
    // same.
    EXPECT_EQ(diary->model()->rowsReplacedInPlace(), std::vector<int>{row});
    EXPECT_EQ(list->visualRect(next).top() - list->visualRect(index).top(), before);

    // Five lines of notes make the row ask for more height.
    event.notes = u"One\nTwo\nThree\nFour\nFive"_s;
    ASSERT_TRUE(store().updateOrInsertEvent(event, true, 0));
    EXPECT_EQ(diary->model()->rowsReplacedInPlace(), std::vector<int>{row});
    EXPECT_EQ(rowOf(*diary, u"a"_s), row);
    // The next row moved down by the row's new height.
    const int after = list->visualRect(next).top() - list->visualRect(index).top();
    EXPECT_GT(after, before);
    // The new gap equals the height the list view hints for the row, so the layout was redone.
    EXPECT_EQ(after, diary->listView()->hintedRowHeight(index));
    // The saves may leave a delayed sync scheduled, and it is cancelled if present.
    if (store().delayedSyncWorkItem()) {
        store().delayedSyncWorkItem()->cancel();
    }
}

}  // namespace
