#pragma once

// The diary tab: every concluded event (actual, unscheduled, canceled),
// newest first, under one header per month ("March 2024"). An event within
// one day (or a call) is one row; an event spanning days is a row at its
// start and one at its end, each under its own month.

#include "app/timelines/TimelineViewController.h"

class DiaryViewController : public TimelineViewController {
    Q_OBJECT
public:
    explicit DiaryViewController(TimelineServices services, QWidget* parent = nullptr);

    DetailsContentMode timelineContent() const override { return DetailsContentMode::diary; }

    // "tovquel diarySearchFieldRecents"
    std::optional<QString> searchRecentsAutosaveName() const override;
    void fetchCustodyContent() override;
    // weekday for the first row of a day, none for the later ones.
    CalendarDayStyle calendarDayStyle(int row, const TimelineRowContext& context) const override;
    std::vector<TimelineItem> newTableItems() override;
    std::optional<std::vector<CustodyEvent>> fetchCustodyEvents(
        const QStringList& identifiers) override;

    // Whether row a comes before row b: a later key date first; at the same
    // instant single-day rows, then start rows, then end rows.
    static bool isOrderedBefore(const TimelineRowContext& a, const TimelineRowContext& b);

protected:
    void invalidateDerivedRows() override { m_sortedRows.clear(); }
    // Drops the rows of the changed events and sorts in those of the events
    // read again, where the sort of a full fetch puts them.
    void custodyEventsDidChange(const ChangedEventsPatch& patch) override;

private:
    struct SortedRow {
        std::size_t eventIndex;
        std::shared_ptr<const TimelineRowContext> context;
    };
    // The order of the sorted rows: isOrderedBefore, then the event's place
    // in the fetched list (the stable sort keeps that of equal rows).
    static bool isSortedBefore(const SortedRow& a, const SortedRow& b);
    // The rows of every fetched event, sorted; made once per fetch or day
    // change, so a search keystroke only filters them.
    std::vector<SortedRow> m_sortedRows;
};
