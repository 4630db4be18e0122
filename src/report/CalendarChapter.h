#pragma once

// The "CUSTODY CALENDAR" chapter: per sub-span (a child, and a month when
// the period is long) a calendar page with the custody events as bars (as
// scheduled, as they happened, or both), the chosen device calendars' events
// and the holidays, and under it the table of care time, time share,
// nights, night share and call time per caregiver and child.
//
// Care autofill: the time of the report period that no care event covers
// for a child is filled with "PARENTING TIME" of the caregiver the report
// settings name, once for the schedule and once for the actual record. The
// filled events live only inside the chapter and are never stored.
//
// Everything is fetched once when the chapter is made: the store twice, the
// device calendars once (a direct query, safe on the rendering thread).

#include "report/ReportChapter.h"

#include "calendar/CalendarEntry.h"
#include "calendar/InternalHolidayStore.h"

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include "devicecalendars/DeviceEvent.h"

#include "platform/foundation/DateInterval.h"
#include "platform/foundation/NumberFormatter.h"

#include <QList>

#include <memory>
#include <optional>
#include <vector>

struct CalendarLayout;
class RenderableCalendarContainer;

class CalendarChapter : public ReportChapter {
public:
    static constexpr SplitType defaultSplitType = SplitType::child;
    static const std::vector<SplitType>& offeredSplitTypes();
    static const std::vector<CustodyEventType>& supportedEventTypes();
    static constexpr StatusBasedLayout defaultLayout = StatusBasedLayout::actual;
    static const std::vector<CalendarEntry::EntryType>& contentEntryTypes();

    CalendarChapter(ReportRenderContext context, ReportSpan span);
    // The same with the fetched lists given (the schedule already taken as
    // scheduled); autofill and type filters are applied as when fetching.
    CalendarChapter(ReportRenderContext context, ReportSpan span,
                    std::vector<CustodyEvent> schedule, std::vector<CustodyEvent> actual,
                    std::vector<DeviceEvent> deviceEvents);

    const std::vector<CustodyEvent>& custodyEventsAsScheduled() const { return m_scheduled; }
    const std::vector<CustodyEvent>& custodyEvents() const { return m_actual; }
    const std::vector<DeviceEvent>& deviceEvents() const { return m_deviceEvents; }
    const foundation::DateInterval& fetchInterval() const { return m_fetchInterval; }
    const std::optional<CustodyPerson>& autofillCaregiver() const { return m_autofillCaregiver; }

    QList<ReportSpan> subspans() const override;
    std::optional<QString> chapterTitle(const ReportSpan& subspan) const override;
    QList<ReportSection> sections(const ReportSpan& subspan) const override;

    virtual bool isSplitByCaregiver() const;
    virtual std::optional<ReportRow> makeTableRow(const CustodyPerson& caregiver,
                                                  const CustodyPerson& child,
                                                  const foundation::DateInterval& interval,
                                                  const std::vector<CustodyEvent>& events,
                                                  bool asScheduled) const;
    virtual BarLabelStyle barLabelStyle(const CustodyEvent& event, StatusBasedLayout layout) const;
    virtual std::shared_ptr<RenderableCalendarContainer> makeCalendarContainer(
        const ReportSpan& subspan) const;

    ReportSection calendarSection(std::shared_ptr<RenderableCalendarContainer> calendar) const;
    std::optional<ReportSection> tableSection(const ReportSpan& subspan) const;

    // The layout, split types and event types the settings ask for.
    StatusBasedLayout layout() const;
    std::vector<SplitType> splitTypes() const;
    std::vector<CustodyEventType> eventTypes() const;

    // The filled events of every child, in child order, each child's in
    // time order; planned when filling the schedule, else actual.
    static std::vector<CustodyEvent> autofillCareEvents(
        const std::vector<CustodyEvent>& events, bool asScheduled, const CustodyPerson& caregiver,
        const std::vector<CustodyPerson>& children, const foundation::DateInterval& fetchInterval);

    // The intervals the list's care events cover for the child, in list order.
    static QList<foundation::DateInterval> coveredCareIntervals(
        const std::vector<CustodyEvent>& events, const CustodyPerson& child, bool asScheduled,
        const CustodyPerson& caregiver);
    // One event's covered interval: care naming the child; in the schedule a
    // planned or virtual-spot event, in the actual record every status but a
    // canceled event of the autofill caregiver. Any other status in the
    // schedule prints "Error in CalendarChapter.autofillCareEvents: Invalid
    // status" and covers nothing.
    static std::optional<foundation::DateInterval> coveredCareInterval(
        const CustodyEvent& event, const CustodyPerson& child, bool asScheduled,
        const CustodyPerson& caregiver);

    static std::vector<CustodyEvent> makeAutofillEvents(const QList<foundation::DateInterval>& gaps,
                                                        const CustodyPerson& caregiver,
                                                        const CustodyPerson& child,
                                                        CustodyEventStatus status);
    static CustodyEvent makeAutofillEvent(const foundation::DateInterval& gap,
                                          const CustodyPerson& caregiver,
                                          const CustodyPerson& child, CustodyEventStatus status);

private:
    // The positions of a list's events ordered by the start of their actual
    // or planned dates, so that a page of a long period looks only at the
    // events near it instead of at all of them.
    class EventsByDate {
    public:
        EventsByDate() = default;
        EventsByDate(const std::vector<CustodyEvent>& events, bool planned);
        // In ascending order, the positions of every event whose dates may
        // overlap the interval (some that do not may be among them).
        std::vector<std::size_t> candidates(const foundation::DateInterval& interval) const;

    private:
        std::vector<std::pair<double, std::size_t>> m_starts;
        std::vector<std::size_t> m_unordered;
        double m_longest = 0;
    };

    void build(std::vector<CustodyEvent> schedule, std::vector<CustodyEvent> actual, bool fetched);

    std::vector<CustodyEvent> m_scheduled;
    std::vector<CustodyEvent> m_actual;
    std::vector<DeviceEvent> m_deviceEvents;
    std::shared_ptr<InternalHolidayStore> m_internalHolidayStore;
    foundation::DateInterval m_fetchInterval;
    std::optional<CustodyPerson> m_autofillCaregiver;
    EventsByDate m_scheduledByPlannedDate;
    EventsByDate m_scheduledByDate;
    EventsByDate m_actualByDate;
    // The calendar layout of the pages, made once (it never changes).
    mutable std::shared_ptr<const CalendarLayout> m_pageLayout;
    // The table's percentages, with two and one fraction digits.
    foundation::NumberFormatter m_timeshareFormatter;
    foundation::NumberFormatter m_nightshareFormatter;
};
