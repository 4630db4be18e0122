#pragma once

// A calendar page as a report cell item: the container painted with the
// layout at the full width of its cell, as high as the layout's cell aspect
// makes it. A page is never divided; it moves whole to the next page.
//
// The calendar types stay out of this header: the calendar's layout types
// and the report table's share names (EdgeInsets, ParagraphStyle), so one
// file cannot hold both.

#include "report/ReportRenderable.h"

#include "calendar/CalendarEntry.h"
#include "calendar/CalendarSpan.h"

#include <memory>
#include <vector>

class CalendarContainer;
struct CalendarLayout;

class RenderableCalendarContainer : public ReportRenderable {
public:
    RenderableCalendarContainer(std::shared_ptr<CalendarContainer> container,
                                std::shared_ptr<const CalendarLayout> layout);
    // A page of the span holding the entries, in the report calendar layout
    // (preset 3).
    static std::shared_ptr<RenderableCalendarContainer> makeReportPage(
        const CalendarSpan& span, std::vector<CalendarEntryPtr> entries);
    // The same with that layout made before (by `reportPageLayout`), shared
    // by the pages.
    static std::shared_ptr<RenderableCalendarContainer> makeReportPage(
        const CalendarSpan& span, std::vector<CalendarEntryPtr> entries,
        std::shared_ptr<const CalendarLayout> layout);
    static std::shared_ptr<const CalendarLayout> reportPageLayout();

    const std::shared_ptr<CalendarContainer>& container() const { return m_container; }
    const CalendarLayout& layout() const { return *m_layout; }
    // The entries the page shows.
    const std::vector<CalendarEntryPtr>& calendarEntries() const;

    bool isEmpty() const override { return false; }
    // (width, the layout's height at the width); the width used for
    // measuring is the layout's preferred minimum width when none is given.
    // An unknown height logs "Unknown height" and counts as 0.
    QSizeF render(QPointF at, qreal width, bool draw) const override;
    Split split(QSizeF availableSize) const override;

private:
    std::optional<qreal> expectedHeight(qreal width) const;

    // Laid out and given its drawing map when drawn.
    std::shared_ptr<CalendarContainer> m_container;
    std::shared_ptr<const CalendarLayout> m_layout;
};
