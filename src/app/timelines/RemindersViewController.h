#pragma once

// The reminders tab: every planned event (and every occurrence of a
// repeating series), one row each, by planned start, under "OVERDUE",
// "TODAY", "NEXT 7 DAYS", "NEXT 30 DAYS" and "LATER" by the whole days from
// today's start to the start of its day. The selected row offers "DONE"
// (a button on its trailing edge and its context menu), which stores the
// event as actual with a sync pass 5 seconds later.

#include "app/timelines/TimelineViewController.h"

class RemindersViewController : public TimelineViewController {
    Q_OBJECT
public:
    enum class Group { overdue, today, nextWeek, nextMonth, later };

    explicit RemindersViewController(TimelineServices services, QWidget* parent = nullptr);

    DetailsContentMode timelineContent() const override { return DetailsContentMode::reminders; }

    // "tovquel remindersSearchFieldRecents"
    std::optional<QString> searchRecentsAutosaveName() const override;
    void fetchCustodyContent() override;
    // weekday from 6 days back to 5 days ahead, monthYear otherwise; none for
    // a later row of the same day.
    CalendarDayStyle calendarDayStyle(int row, const TimelineRowContext& context) const override;
    std::vector<TimelineItem> newTableItems() override;
    // One "DONE" on the trailing edge of a row whose event can be marked.
    std::vector<TimelineRowAction> rowActions(int row, RowActionEdge edge) override;

    // The group of a day distance d.
    static Group group(std::int64_t days);
    // The header key of the group ("OVERDUE" ...).
    static QString headerKey(Group group);
    // The sync delay of DONE, in seconds.
    static constexpr int doneSyncDelay = 5;

protected:
    void invalidateDerivedRows() override { m_sortedRows.clear(); }

private:
    struct SortedRow {
        std::size_t eventIndex;
        Group group;
        std::shared_ptr<const TimelineRowContext> context;
    };
    // Every fetched event's row by planned start with its group; made once
    // per fetch or day change.
    std::vector<SortedRow> m_sortedRows;
};
