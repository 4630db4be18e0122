// The diary: months, the order of rows at one instant, day columns and what
// it lists.

#include "TimelineFixture.h"

#include "support/LogCapture.h"

#include <QScrollBar>

using berlintime::berlin;
using foundation::Date;
using namespace Qt::Literals::StringLiterals;

namespace {

class DiaryViewControllerTest : public TimelineFixture {};

TEST_F(DiaryViewControllerTest, AnEventOverAMonthEndIsShownInBothMonths) {
    addEvent(u"stay"_s, CustodyEventStatus::actual, berlin(2024, 3, 31, 20), berlin(2024, 4, 1, 9));
    addEvent(u"march"_s, CustodyEventStatus::actual, berlin(2024, 3, 12, 9),
             berlin(2024, 3, 12, 10));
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
    EXPECT_TRUE(diary->rowActions(1, RowActionEdge::trailing).empty());
}

TEST_F(DiaryViewControllerTest, AtOneInstantSingleDayRowsThenStartsThenEnds) {
    const Date instant = berlin(2024, 5, 14, 10);
    addEvent(u"ending"_s, CustodyEventStatus::actual, berlin(2024, 5, 13, 10), instant);
    addEvent(u"starting"_s, CustodyEventStatus::actual, instant, berlin(2024, 5, 15, 10));
    addEvent(u"single"_s, CustodyEventStatus::actual, instant, instant + 3600);
    auto diary = make<DiaryViewController>();
    EXPECT_EQ(rowTexts(*diary),
              (QStringList{u"# May 2024"_s, u"starting/end"_s, u"single/single"_s,
                           u"starting/start"_s, u"ending/end"_s, u"ending/start"_s}));

    TimelineRowContext single{instant, instant, {}, TimelineCellStyle::singleDayEvent};
    TimelineRowContext start = single;
    start.cellStyle = TimelineCellStyle::multidayEventStart;
    TimelineRowContext end = single;
    end.cellStyle = TimelineCellStyle::multidayEventEnd;
    EXPECT_TRUE(DiaryViewController::isOrderedBefore(single, start));
    EXPECT_TRUE(DiaryViewController::isOrderedBefore(start, end));
    EXPECT_TRUE(DiaryViewController::isOrderedBefore(single, end));
    EXPECT_FALSE(DiaryViewController::isOrderedBefore(end, start));
    EXPECT_FALSE(DiaryViewController::isOrderedBefore(single, single));
}

TEST_F(DiaryViewControllerTest, OnlyTheFirstRowOfADayShowsTheDay) {
    for (int hour : {9, 12, 15}) {
        addEvent(u"d"_s + QString::number(hour), CustodyEventStatus::actual,
                 berlin(2024, 5, 14, hour), berlin(2024, 5, 14, hour + 1));
    }
    addEvent(u"other"_s, CustodyEventStatus::actual, berlin(2024, 5, 13, 9),
             berlin(2024, 5, 13, 10));
    auto diary = make<DiaryViewController>();
    ASSERT_EQ(rowTexts(*diary), (QStringList{u"# May 2024"_s, u"d15/single"_s, u"d12/single"_s,
                                             u"d9/single"_s, u"other/single"_s}));
    EXPECT_EQ(dayStyle(*diary, 1), CalendarDayStyle::weekday);
    EXPECT_EQ(dayStyle(*diary, 2), CalendarDayStyle::none);
    EXPECT_EQ(dayStyle(*diary, 3), CalendarDayStyle::none);
    EXPECT_EQ(dayStyle(*diary, 4), CalendarDayStyle::weekday);
    LogCapture log;
    EXPECT_EQ(diary->calendarDayStyle(-1, {}), CalendarDayStyle::none);
    EXPECT_NE(log.entries().find("calendarDayStyle(for:rowContext:) [#] No madeForRow index"),
              std::string::npos);
}

TEST_F(DiaryViewControllerTest, AnEventMarkedDoneJoinsAfterTheNotification) {
    const Date now = foundation::now();
    addEvent(u"plan"_s, CustodyEventStatus::planned, now + 3600, now + 7200);
    auto diary = make<DiaryViewController>();
    auto reminders = make<RemindersViewController>();
    EXPECT_EQ(diary->model()->rowCount(), 0);
    EXPECT_FALSE(diary->messageTextField()->isHidden());
    reminders->commitMarkAsActual(u"plan"_s, RemindersViewController::doneSyncDelay);
    EXPECT_EQ(rowTexts(*diary), (QStringList{u"# December 2026"_s, u"plan/single"_s}));
    EXPECT_EQ(reminders->model()->rowCount(), 0);
    ASSERT_NE(store().delayedSyncWorkItem(), nullptr);
    store().delayedSyncWorkItem()->cancel();
}

TEST_F(DiaryViewControllerTest, ReloadingKeepsTheScrollPositionByRow) {
    for (int day = 1; day <= 28; ++day) {
        addEvent(u"e"_s + QString::number(day), CustodyEventStatus::actual, berlin(2024, 2, day, 9),
                 berlin(2024, 2, day, 10));
    }
    auto diary = make<DiaryViewController>();
    diary->resize(400, 400);
    diary->show();
    QCoreApplication::processEvents();
    diary->listView()->scrollTo(diary->model()->index(20), QAbstractItemView::PositionAtTop);
    const int before = diary->listView()->indexAt(QPoint(1, 1)).row();
    ASSERT_GT(before, 0);
    addEvent(u"new"_s, CustodyEventStatus::actual, berlin(2024, 1, 2, 9), berlin(2024, 1, 2, 10));
    EXPECT_EQ(diary->listView()->indexAt(QPoint(1, 1)).row(), before);
}

// At the details pane's default width, with a vertical scroll bar, every row
// fits the list: no sideways scrolling and nothing cut ("3 day(s").
TEST_F(DiaryViewControllerTest, RowsFitTheListWidthWithoutSidewaysScrolling) {
    addEvent(u"stay"_s, CustodyEventStatus::actual, berlin(2024, 2, 2, 9), berlin(2024, 2, 5, 9));
    for (int day = 6; day <= 28; ++day) {
        addEvent(u"e"_s + QString::number(day), CustodyEventStatus::actual, berlin(2024, 2, day, 9),
                 berlin(2024, 2, day, 10));
    }
    auto diary = make<DiaryViewController>();
    for (const int width : {340, 300, 520}) {
        SCOPED_TRACE(width);
        diary->resize(width, 400);
        diary->show();
        QCoreApplication::processEvents();
        QListView* list = diary->listView();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        for (int row = 0; row < diary->model()->rowCount(); ++row) {
            EXPECT_LE(list->visualRect(diary->model()->index(row)).right(),
                      list->viewport()->width())
                << row;
        }
    }
}

}  // namespace
