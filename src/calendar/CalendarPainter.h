#pragma once

// Draws one laid-out calendar page into a QPainter (a widget, an image, a
// PDF page): the weekday row, the day cells with their column indicator,
// day number, birthday mark and holiday box, the entries' bars with their
// labels, and the current-time indicator. While drawing it records in a
// DrawingMap what it drew where (each cell's day, its holiday box, then its
// bars and outside labels), for tooltips, context menus and clicks.
//
//   CalendarPainter::draw(*container, layout, destination);
//   container->drawingMap.elementsContainingPoint(click);  // day, then bars
//
// Units are points with y pointing down; every edge is snapped to device
// pixels of the destination's pixel ratio. Everything outside the
// destination's visible rect is skipped, but every bar is still recorded.
// A painter serves one pass.

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarLayout.h"

#include "core/text/AttributedText.h"

#include <QHash>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class CalendarCellComplicationsPainter {
public:
    CalendarCellComplicationsPainter(const DrawingDestination& drawingDestination,
                                     const CalendarLayout& layout);
    virtual ~CalendarCellComplicationsPainter() = default;

    DrawingDestination drawingDestination;
    CalendarLayout layout;

    // The cell's element (rect, day) and, when drawn, its holiday box
    // (box, holiday entry); nothing for a day that cannot show content.
    virtual std::vector<DrawingElement> drawComplications(const CalendarDayPtr& day,
                                                          const QRectF& rect);
};

class CalendarPainter {
public:
    // The container must be laid out for the layout already.
    static std::unique_ptr<CalendarPainter> initFromContainer(
        const DrawingDestination& drawingDestination, const CalendarLayout& layout,
        const CalendarContainer& container);
    virtual ~CalendarPainter() = default;

    // One whole pass: lays the container out for the layout, draws the
    // weekdays and the cells, and stores the map as the container's.
    static void draw(CalendarContainer& container, const CalendarLayout& layout,
                     const DrawingDestination& drawingDestination);

    // The grid rows of the span; absent (with a line) for a layout without
    // days in a row.
    static std::optional<int> numberOfRows(const CalendarSpan& span, const CalendarLayout& layout);
    // The page height at the width for layouts of a fixed cell aspect;
    // absent (with a line) otherwise.
    static std::optional<qreal> expectedHeight(const CalendarSpan& span,
                                               const CalendarLayout& layout, qreal width);

    DrawingDestination drawingDestination;
    CalendarLayout layout;
    CalendarSpan span;
    std::vector<CalendarDayPtr> calendarDays;
    QRectF weekdaysRect;
    QRectF daysRect;
    qreal columnWidth = 0;
    int barIndexesCount = 0;
    std::unique_ptr<CalendarCellComplicationsPainter> cellComplicationsPainter;
    struct PendingText {
        text::AttributedText text;
        QRectF rect;
    };
    // Inside labels of bars that go on into later cells of the row.
    QHash<const CalendarEntry*, PendingText> pendingMultidayTextsByEntry;
    DrawingMap drawingMap;

    virtual void drawWeekdays();
    virtual void drawCells();
    virtual void drawColumnIndicator(int column, bool canShowContent, const QRectF& rect);
    virtual void drawBars(const QRectF& rect, const CalendarDayPtr& day);
    virtual void drawCurrentTimeIndicator(const QRectF& rect, const CalendarDay& day);

protected:
    CalendarPainter(const DrawingDestination& drawingDestination, const CalendarLayout& layout,
                    const CalendarContainer& container);

private:
    void drawLabel(const text::AttributedText& text, const QRectF& rect) const;
    qreal snap(qreal value) const;
};

// The calendar's text as the text engine draws it.
text::AttributedText engineText(const AttributedText& text);
