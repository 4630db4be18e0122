/*
 * Draws a calendar page into a QPainter: a row of weekday names, then a grid of day cells. Each
 * cell gets column shading or grid lines, a header with the day number and its birthday and
 * holiday indicators, entry bars with labels, and a current-time indicator. CalendarPainter::draw
 * finalizes the container's layout, builds a painter from the container's span, days and bar
 * count, draws the weekdays and then the cells row by row, and moves the collected DrawingMap back
 * into the container for hit testing. CalendarCellComplicationsPainter draws each cell's header,
 * while drawBars holds multi-day inside labels in pendingMultidayTextsByEntry until the piece
 * where the bar ends. Coordinates are snapped to device pixels through the destination's pixel
 * ratio, and drawing outside visibleRect is skipped, though map elements for day cells and bars
 * are still recorded.
 */
#include "calendar/CalendarPainter.h"

#include "calendar/BarPatternFill.h"

#include "core/DateIntervalHelpers.h"
#include "platform/foundation/Log.h"
#include "core/text/TextFrame.h"
#include "platform/foundation/Environment.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

using foundation::Date;
using foundation::DateInterval;

namespace {

// Right takes precedence over HCenter, and any other alignment, including justify, becomes left.
text::TextAlignment alignmentOf(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight) {
        return text::TextAlignment::right;
    }
    if (alignment & Qt::AlignHCenter) {
        return text::TextAlignment::center;
    }
    return text::TextAlignment::left;
}

// wordWrapping leaves the switch and is mapped after it, as is any value the switch does not list.
text::LineBreakMode lineBreakModeOf(ParagraphStyle::LineBreakMode mode) {
    switch (mode) {
        case ParagraphStyle::LineBreakMode::clipping:
            return text::LineBreakMode::clipping;
        case ParagraphStyle::LineBreakMode::truncatingTail:
            return text::LineBreakMode::truncatingTail;
        case ParagraphStyle::LineBreakMode::wordWrapping:
            break;
    }
    return text::LineBreakMode::wordWrapping;
}

// Width and height of a rect kept from going below 0.
QRectF nonNegative(qreal x, qreal y, qreal width, qreal height) {
    return QRectF(x, y, std::max<qreal>(0, width), std::max<qreal>(0, height));
}

// Insets that would make the width or height negative yield a zero-size rect at the inset origin,
// not a flipped one.
QRectF inset(const QRectF& rect, const EdgeInsets& insets) {
    return nonNegative(rect.x() + insets.left, rect.y() + insets.top,
                       rect.width() - insets.left - insets.right,
                       rect.height() - insets.top - insets.bottom);
}

// Whether something drawn in the rect shows in the visible rect.
bool meets(const QRectF& rect, const QRectF& visible) { return rect.intersects(visible); }

// Fills the rect. On a raster device, a rect that lies on whole pixel rows
// is filled in bands of at most 64 rows: the same pixels as one fill,
// without the engine handing a taller translucent fill to its worker
// threads, which costs more than the fill itself at the size of a cell.
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color) {
    // The fill is split into bands only on the raster engine, with a transform of at most scale
    // and translation, a positive vertical scale, a top and bottom on whole device rows (within
    // 1e-6), and a height above 64 rows. Anything else gets a single fill.
    const QTransform transform = painter.deviceTransform();
    const QRectF device = transform.mapRect(rect);
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    constexpr int band = 64;
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster ||
        transform.type() > QTransform::TxScale || !(transform.m22() > 0) || !whole(device.top()) ||
        !whole(device.bottom()) || device.height() <= band) {
        painter.fillRect(rect, color);
        return;
    }
    const int bottom = int(std::round(device.bottom()));
    // Each band's device rows are mapped back to user space by inverting y' = m22 * y + dy. For
    // example, device rows 0 to 150 at m22 = 2 and dy = 0 give bands 0–64, 64–128 and 128–150,
    // which are user y 0–32, 32–64 and 64–75.
    for (int top = int(std::round(device.top())); top < bottom; top += band) {
        const int end = std::min(top + band, bottom);
        const qreal from = (top - transform.dy()) / transform.m22();
        const qreal to = (end - transform.dy()) / transform.m22();
        painter.fillRect(QRectF(rect.left(), from, rect.width(), to - from), color);
    }
}

qreal measuredWidth(const text::AttributedText& text) { return text::naturalWidth(text); }

}  // namespace

// Converts a toolkit-neutral text into the text engine's form. Only the alignment and line-break
// mode are taken from the paragraph style.
text::AttributedText engineText(const AttributedText& text) {
    text::TextRunAttributes attributes;
    attributes.font = text.style.font;
    attributes.merge(text.style.attributes);
    attributes.paragraphStyle =
        text::ParagraphStyle{alignmentOf(text.style.paragraphStyle.alignment),
                             lineBreakModeOf(text.style.paragraphStyle.lineBreakMode)};
    return text::AttributedText(text.string, attributes);
}

// --- complications

CalendarCellComplicationsPainter::CalendarCellComplicationsPainter(
    const DrawingDestination& drawingDestination, const CalendarLayout& layout)
    : drawingDestination(drawingDestination), layout(layout) {}

// Returns the map elements for one cell: the day itself whenever it can show content, plus the
// holiday box when one is drawn. A null day, or one that cannot show content, yields no elements.
std::vector<DrawingElement> CalendarCellComplicationsPainter::drawComplications(
    const CalendarDayPtr& day, const QRectF& rect) {
    std::vector<DrawingElement> elements;
    if (!day || !day->canShowContent) {
        return elements;
    }
    // The day is recorded before the visibility check, so cells that are not drawn can still be
    // hit-tested.
    elements.push_back({rect, day});
    QPainter* painter = drawingDestination.graphicsContext;
    if (!painter || !meets(rect, drawingDestination.visibleRect)) {
        return elements;
    }
    // This matches CalendarPainter::snap. The ratio is already positive, because the owning
    // painter fixes it before building this object.
    const qreal p = drawingDestination.pixelRatio;
    const auto snap = [p](qreal v) { return std::round(v * p) / p; };
    const EdgeInsets& insets = layout.insets;
    // The header: the cell inset, above the bars.
    qreal headerX = rect.x() + insets.left;
    const qreal headerY = rect.y() + insets.top;
    const qreal headerWidth = std::max<qreal>(0, rect.width() - insets.left - insets.right);

    // One line, measured and drawn from one layout, placed by its alignment.
    const text::AttributedText number = engineText(layout.dayNumberAttributedText(*day));
    const std::shared_ptr<const text::TextFrame> numberFrame = text::sharedFrame(number, 0);
    const qreal numberWidth = numberFrame->usedSize().width();
    // A day number wider than the header stops the whole header: no number, birthday or holiday is
    // drawn, but the day element is still returned.
    if (headerWidth < numberWidth) {
        return elements;
    }
    const Qt::Alignment alignment = layout.dayNumberTextAttributes.paragraphStyle.alignment;
    const qreal numberX = alignment & Qt::AlignRight     ? headerX + headerWidth - numberWidth
                          : alignment & Qt::AlignHCenter ? headerX + (headerWidth - numberWidth) / 2
                                                         : headerX;
    numberFrame->draw(*painter, QPointF(numberX, headerY));
    // room is the header width left after the rounded number width; for example, header 40 and
    // number 13.4 leave 27. The birthday and holiday boxes are then placed from the header's left
    // edge.
    qreal room = headerWidth - std::round(numberWidth);

    if (!day->birthdays.empty()) {
        const BirthdayIndicatorLayout& birthday = layout.birthdayIndicatorLayout;
        // need includes insets.left as a gap after the image; for preset0 that is 11 + 8 = 19.
        // When it does not fit, the function returns early, so no holiday box is drawn either.
        const qreal need = birthday.size.width() + insets.left;
        if (need > room) {
            return elements;
        }
        const QImage& image = day->isOutsideScope ? birthday.weakImage : birthday.image;
        // A null image draws nothing but still uses up room and shifts the holiday box to the
        // right.
        if (!image.isNull()) {
            painter->drawImage(QRectF(QPointF(headerX, headerY), birthday.size), image);
        }
        room -= need;
        headerX += need;
    }

    if (!day->holidays.empty()) {
        const HolidayIndicatorLayout& holiday = layout.holidayIndicatorLayout;
        const CalendarEntryPtr& entry = day->holidays.front();
        const qreal indent = holiday.horizontalTextIndent;
        // Only the first holiday is shown. Its box appears only when room exceeds the two indents
        // plus the gap, and the text width is limited to room - need, so long titles are cut to
        // fit.
        const qreal need = insets.left + 2 * indent;
        if (need < room) {
            const text::AttributedText title =
                engineText({holidayIndicatorTitle(*entry, holiday.truncatesTitleToInitials),
                            holiday.textAttributes});
            const qreal textWidth = std::min(room - need, measuredWidth(title));
            // The box corners are snapped one by one so the box lines up with device pixels; the
            // text rect uses the unsnapped positions.
            const QRectF box(QPointF(snap(headerX), snap(headerY + holiday.topMargin)),
                             QPointF(snap(headerX + textWidth + 2 * indent),
                                     snap(headerY + holiday.topMargin + holiday.height)));
            painter->fillRect(box, holidayIndicatorColor(*entry, day->isOutsideScope));
            text::drawInRect(
                *painter, title,
                QRectF(headerX + indent, headerY + holiday.topMargin + holiday.verticalTextIndent,
                       textWidth, 0));
            // The map element carries the holiday entry, so a hit on the box resolves to that
            // holiday rather than to the day.
            elements.push_back({box, entry});
        }
    }
    return elements;
}

// --- painter

CalendarPainter::CalendarPainter(const DrawingDestination& drawingDestination,
                                 const CalendarLayout& layout, const CalendarContainer& container)
    : drawingDestination(drawingDestination),
      layout(layout),
      span(container.span),
      calendarDays(container.calendarDays),
      barIndexesCount(container.barIndexesCount) {
    // Snapping divides by the ratio: a destination without one draws at 1.
    if (!(this->drawingDestination.pixelRatio > 0)) {
        // The negated test also replaces a NaN ratio.
        this->drawingDestination.pixelRatio = 1;
    }
    const QRectF& d = drawingDestination.rect;
    // From top to bottom the page holds topMargin, then the weekday row, then the days, which fill
    // the rest down to the destination's bottom. columnWidth is 0 when numberOfDaysInRow is
    // invalid.
    weekdaysRect = QRectF(d.x(), d.y() + layout.topMargin, d.width(), layout.weekdaysRectHeight);
    daysRect = QRectF(d.x(), weekdaysRect.bottom(), d.width(), d.bottom() - weekdaysRect.bottom());
    columnWidth = layout.numberOfDaysInRow >= 1 ? d.width() / layout.numberOfDaysInRow : 0;
    // The complications painter receives this painter's own destination member, with the ratio
    // already fixed, rather than the constructor argument.
    cellComplicationsPainter =
        std::make_unique<CalendarCellComplicationsPainter>(this->drawingDestination, layout);
}

std::unique_ptr<CalendarPainter> CalendarPainter::initFromContainer(
    const DrawingDestination& drawingDestination, const CalendarLayout& layout,
    const CalendarContainer& container) {
    return std::unique_ptr<CalendarPainter>(
        new CalendarPainter(drawingDestination, layout, container));
}

void CalendarPainter::draw(CalendarContainer& container, const CalendarLayout& layout,
                           const DrawingDestination& drawingDestination) {
    // finalizeLayout must run before the painter is built, because the constructor reads the
    // container's span, days and bar count.
    container.finalizeLayout(layout);
    const auto painter = initFromContainer(drawingDestination, layout, container);
    painter->drawingMap.elements.clear();
    painter->drawWeekdays();
    painter->drawCells();
    // The new map replaces the container's previous one entirely, in drawing order: row by row,
    // and within each cell the day, its holiday, then its bars and outside labels.
    container.drawingMap = std::move(painter->drawingMap);
}

std::optional<int> CalendarPainter::numberOfRows(const CalendarSpan& span,
                                                 const CalendarLayout& layout) {
    if (layout.numberOfDaysInRow < 1) {
        printLine(
            QStringLiteral("Error in CalendarPainter.numberOfRows: Invalid number of days in row"));
        return std::nullopt;
    }
    // Integer division: a 35-night span with 7 days per row gives 5 rows.
    return nights(span.calendarDateInterval) / layout.numberOfDaysInRow;
}

std::optional<qreal> CalendarPainter::expectedHeight(const CalendarSpan& span,
                                                     const CalendarLayout& layout, qreal width) {
    if (!layout.fixedCellAspectRatioHW) {
        printLine(
            QStringLiteral("Error in CalendarPainter.expectedHeight: no fixedCellAspectRatioHW"));
        return std::nullopt;
    }
    if (layout.numberOfDaysInRow < 1) {
        printLine(QStringLiteral(
            "Error in CalendarPainter.expectedHeight: Invalid number of days in row"));
        return std::nullopt;
    }
    const std::optional<int> rows = numberOfRows(span, layout);
    if (!rows || *rows < 1) {
        printLine(
            QStringLiteral("Error in CalendarPainter.expectedHeight: Invalid number of rows"));
        return std::nullopt;
    }
    // For example, width 700, 7 days, ratio 1, 5 rows, topMargin 10 and a weekday row of 16 give
    // 100 * 1 * 5 + 10 + 16 = 526.
    return width / layout.numberOfDaysInRow * *layout.fixedCellAspectRatioHW * *rows +
           layout.topMargin + layout.weekdaysRectHeight;
}

// At pixel ratio 2, 10.3 becomes round(20.6) / 2 = 10.5.
qreal CalendarPainter::snap(qreal value) const {
    const qreal p = drawingDestination.pixelRatio;
    return std::round(value * p) / p;
}

void CalendarPainter::drawLabel(const text::AttributedText& text, const QRectF& rect) const {
    QPainter* painter = drawingDestination.graphicsContext;
    if (!painter || !meets(rect, drawingDestination.visibleRect)) {
        return;
    }
    // Destinations that keep text pictures draw through the text engine's picture-keeping path,
    // and all others draw directly.
    if (drawingDestination.keepsTextPictures) {
        text::drawInRectKeepingPicture(*painter, text, rect);
    } else {
        text::drawInRect(*painter, text, rect);
    }
}

void CalendarPainter::drawWeekdays() {
    QPainter* painter = drawingDestination.graphicsContext;
    if (!painter) {
        return;
    }
    const QStringList symbols = span.shortWeekdaySymbols();
    // At most numberOfDaysInRow names are drawn, and fewer when the span gives fewer. Each box's
    // left and right edges are snapped separately, so neighbouring boxes share edges, and the
    // day-number style is reused for the names.
    for (int i = 0; i < layout.numberOfDaysInRow && i < symbols.size(); ++i) {
        const qreal left = snap(weekdaysRect.x() + i * columnWidth);
        const qreal right = snap(weekdaysRect.x() + (i + 1) * columnWidth);
        const QRectF box(left, snap(weekdaysRect.y()), right - left, weekdaysRect.height());
        if (!meets(box, drawingDestination.visibleRect)) {
            continue;
        }
        text::drawInRect(*painter, engineText({symbols[i], layout.dayNumberTextAttributes}),
                         inset(box, layout.insets));
    }
}

void CalendarPainter::drawCells() {
    const std::optional<int> rows = numberOfRows(span, layout);
    if (!rows || *rows < 1) {
        return;
    }
    // The rows split the days rect evenly. Each cell is built from snapped corners, so
    // neighbouring cells meet exactly.
    const qreal rowHeight = daysRect.height() / *rows;
    const int columns = layout.numberOfDaysInRow;
    for (int r = 0; r < *rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // calendarDays is read in row-major order; an index past its end is logged and that
            // cell is skipped.
            const size_t index = size_t(r) * size_t(columns) + size_t(c);
            if (index >= calendarDays.size()) {
                LOG_ERROR(QStringLiteral("Invalid calendarDay index"),
                          QStringLiteral("drawCells()"));
                continue;
            }
            const CalendarDayPtr& day = calendarDays[index];
            const QRectF rect(
                QPointF(snap(daysRect.x() + columnWidth * c), snap(rowHeight * r + daysRect.y())),
                QPointF(snap(daysRect.x() + columnWidth * (c + 1)),
                        snap(rowHeight * (r + 1) + daysRect.y())));
            // The drawing order sets the stacking: the column background or grid first, then the
            // header, the bars, and finally the current-time indicator on top.
            drawColumnIndicator(c, day->canShowContent, rect);
            for (DrawingElement& element : cellComplicationsPainter->drawComplications(day, rect)) {
                drawingMap.elements.push_back(std::move(element));
            }
            drawBars(rect, day);
            drawCurrentTimeIndicator(rect, *day);
        }
    }
}

void CalendarPainter::drawColumnIndicator(int column, bool canShowContent, const QRectF& rect) {
    QPainter* painter = drawingDestination.graphicsContext;
    if (!painter || !meets(rect, drawingDestination.visibleRect)) {
        return;
    }
    const qreal p = drawingDestination.pixelRatio;
    const ColumnIndicatorLayout& indicator = layout.columnIndicatorLayout;
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal maxX = rect.right();
    const qreal maxY = rect.bottom();
    // Half a device pixel is added to the rounded position, so a line one device pixel thick
    // centred there covers exactly one pixel row. For example, at ratio 2 and y 10.3: round(20.6)
    // = 21, and 21.5 / 2 = 10.75.
    const qreal lineY = (std::round(p * y) + 0.5) / p;
    const qreal lineRight = (std::round(p * maxX) + 0.5) / p;
    // Lines along whole pixels drawn as thin filled rects: the same pixels
    // as stroking them with flat caps, and far cheaper.
    const auto horizontal = [&](qreal from, qreal to, qreal width) {
        painter->fillRect(QRectF(from, lineY - width / 2, to - from, width), indicator.strokeColor);
    };
    switch (indicator.style) {
        case ColumnIndicatorLayout::Style::background:
            // Only even columns are filled, and only for days that can show content; the top line
            // is drawn in every cell.
            if (canShowContent && column % 2 == 0) {
                fillInBands(*painter,
                            QRectF(QPointF(snap(x), snap(y)), QPointF(snap(maxX), snap(maxY))),
                            indicator.fillColor);
            }
            // In background style the top line is 1 point thick, which is two device pixels at
            // ratio 2.
            horizontal(snap(x), lineRight, 1.0);
            break;
        case ColumnIndicatorLayout::Style::border: {
            // In border style the lines are one device pixel wide. The top line is extended by
            // half a width to meet the vertical line, which runs down the cell's right edge from
            // just below the top line.
            const qreal width = 1.0 / p;
            horizontal(snap(x), lineRight + width / 2, width);
            fillInBands(*painter,
                        QRectF(lineRight - width / 2, lineY + width / 2, width,
                               snap(maxY) - lineY - width / 2),
                        indicator.strokeColor);
            break;
        }
    }
}

void CalendarPainter::drawBars(const QRectF& rect, const CalendarDayPtr& day) {
    // barIndexesCount is the number of bar rows shared by every cell; each entry's barIndex picks
    // its row.
    const int n = barIndexesCount;
    if (n < 1 || !day) {
        return;
    }
    const BarsLayout& bars = layout.barsLayout;
    const EdgeInsets& r = bars.rectInsets;
    const qreal usableWidth = rect.width() - r.left - r.right;
    if (!(usableWidth > 0)) {
        return;
    }
    const qreal usableHeight = std::max<qreal>(0, rect.height() - r.top - r.bottom);
    if (usableWidth < 3 || usableHeight < 3) {
        return;
    }
    const qreal spacer = bars.multipleBarsSpacerHeight;
    // For example, usable height 60, three rows and spacer 2 give a slot of (60 - 4) / 3 ≈ 18.67.
    // That is below maxHeight 30, so bars are 18.67 high with a pitch of 20.67.
    const qreal slot =
        n >= 2 && spacer > 0 ? (usableHeight - spacer * (n - 1)) / n : usableHeight / n;
    const qreal barHeight = std::min(bars.maxHeight, slot);
    // The negation also rejects a NaN height.
    if (!(barHeight >= 2)) {
        return;
    }
    const qreal pitch = n >= 2 ? barHeight + spacer : barHeight;
    const double duration = day->dateInterval.duration();
    if (!(duration > 0)) {
        LOG_ERROR(QStringLiteral("Invalid day duration"), QStringLiteral("drawBars(in:for:)"));
        return;
    }
    // Time is mapped onto the usable width. For example, an 86400-second day over 100 points is
    // 864 seconds per point, so a piece starting six hours in begins at left + 25.
    const double secondsPerPoint = duration / usableWidth;
    const Date dayStart = day->dateInterval.start();
    const qreal left = rect.x() + r.left;
    QPainter* painter = drawingDestination.graphicsContext;
    const QRectF& visible = drawingDestination.visibleRect;
    const EdgeInsets& labelInsets = bars.labelInsets;

    for (const CalendarEntryOccurence& occurrence : day->occurrences) {
        const CalendarEntryPtr& entry = occurrence.entry;
        if (!entry || !entry->barIndex) {
            continue;
        }
        const DateInterval& piece = occurrence.occurrenceInterval;
        const qreal barX = left + (piece.start() - dayStart) / secondsPerPoint;
        const qreal barY = rect.y() + r.top + pitch * *entry->barIndex;
        const qreal barWidth = piece.duration() / secondsPerPoint;
        const QRectF barRect(QPointF(snap(barX), snap(barY)),
                             QPointF(snap(barX + barWidth), snap(barY + barHeight)));
        if (painter && meets(barRect, visible)) {
            fillBar(*painter, layout.barFillColors(*entry, day->isOutsideScope), entry->status,
                    barRect);
        }
        // Every bar is recorded in the map, whether or not it was drawn.
        drawingMap.elements.push_back({barRect, entry});

        // Entries without a bar interval get a bar but never a label.
        if (!entry->barInterval) {
            continue;
        }
        const bool isBarStart = occurrence.isBarStart();
        if (isBarStart && !entry->barAndLabelInterval) {
            LOG_ERROR(QStringLiteral("Occurrence entry barInterval or barAndLabelInterval is nil"),
                      QStringLiteral("drawBars(in:for:)"));
            continue;
        }
        // When a piece does not end here, an inside label that started earlier is held back and
        // drawn later across every piece of its bar.
        const bool endsHere = occurrence.isLast() || !day->canContinueRight;
        const auto pending = pendingMultidayTextsByEntry.find(entry.get());
        // A held label is drawn in the piece where its bar ends. It spans from the stored rect's
        // left edge to this bar's right edge, uses this bar's height, and is then erased so the
        // entry's next bar starts fresh.
        if (pending != pendingMultidayTextsByEntry.end() && !isBarStart) {
            if (!endsHere) {
                continue;
            }
            const QRectF& stored = pending->rect;
            const qreal x = stored.x() + labelInsets.left;
            const qreal y = stored.y() + labelInsets.top;
            const qreal width = std::max<qreal>(
                0, barRect.right() - stored.x() - labelInsets.left - labelInsets.right);
            const qreal height =
                std::max<qreal>(0, barRect.height() - labelInsets.top - labelInsets.bottom);
            drawLabel(pending->text, QRectF(QPointF(snap(x), snap(y)),
                                            QPointF(snap(x + width), snap(y + height))));
            pendingMultidayTextsByEntry.erase(pending);
            continue;
        }
        // Only the occurrence that carries the label can start a new label.
        if (!occurrence.carriesBarLabel()) {
            continue;
        }
        switch (entry->labelPlacement()) {
            case CalendarEntry::LabelPlacement::inside: {
                const QRectF area = inset(barRect, labelInsets);
                const qreal top = snap(area.y());
                const qreal height = snap(area.height());
                const std::optional<AttributedText> label = layout.barLabelAttributedText(
                    *entry, Qt::AlignLeft, true, drawingDestination, height);
                if (!label) {
                    break;
                }
                // If the bar ends in this piece, the label is drawn at once; otherwise the label
                // and this bar rect are stored under the entry's pointer.
                if (endsHere) {
                    drawLabel(engineText(*label),
                              QRectF(snap(area.x()), top, snap(area.width()), height));
                } else {
                    pendingMultidayTextsByEntry.insert(entry.get(), {engineText(*label), barRect});
                }
                break;
            }
            case CalendarEntry::LabelPlacement::before:
            case CalendarEntry::LabelPlacement::after: {
                // The stretch outside the bar lies in this piece's day: the
                // bar's first day before it, its last day after it.
                const std::optional<DateInterval> outer = entry->outerLabelInterval();
                if (!outer) {
                    break;
                }
                const bool before =
                    entry->labelPlacement() == CalendarEntry::LabelPlacement::before;
                // A label before the bar starts at the outer interval's start; a label after the
                // bar starts right after the bar's right edge. Its width comes from the outer
                // interval's duration, minus the label insets.
                const qreal x =
                    before ? left + (outer->start() - dayStart) / secondsPerPoint + labelInsets.left
                           : barRect.right() + labelInsets.left;
                const qreal width = std::max<qreal>(
                    0, outer->duration() / secondsPerPoint - labelInsets.left - labelInsets.right);
                const qreal y = barRect.y() + labelInsets.top;
                const qreal height =
                    std::max<qreal>(0, barRect.height() - labelInsets.top - labelInsets.bottom);
                const QRectF labelRect(QPointF(snap(x), snap(y)),
                                       QPointF(snap(x + width), snap(y + height)));
                const std::optional<AttributedText> label =
                    layout.barLabelAttributedText(*entry, before ? Qt::AlignRight : Qt::AlignLeft,
                                                  false, drawingDestination, labelRect.height());
                if (!label) {
                    break;
                }
                drawLabel(engineText(*label), labelRect);
                // Outside labels get their own map element; inside labels share the bar's element.
                drawingMap.elements.push_back({labelRect, entry});
                break;
            }
            case CalendarEntry::LabelPlacement::none:
                break;
        }
    }
}

void CalendarPainter::drawCurrentTimeIndicator(const QRectF& rect, const CalendarDay& day) {
    const CurrentTimeIndicatorLayout& indicator = layout.currentTimeIndicatorLayout;
    QPainter* painter = drawingDestination.graphicsContext;
    if (indicator.style == CurrentTimeIndicatorLayout::Style::none || !painter ||
        !meets(rect, drawingDestination.visibleRect)) {
        return;
    }
    // A fixed current date replaces the clock, so tests and reports give a fixed result.
    const Date now = layout.fixedCurrentDate.value_or(foundation::Environment::now());
    // No day of any calendar lasts three days: a day that far from now is
    // not today, and the calendar need not be asked.
    if (std::abs(now - day.dateInterval.start()) >= 3 * 86400.0 ||
        !foundation::Environment::calendar().isDate(day.dateInterval.start(), now)) {
        return;
    }
    // Saving and restoring keeps this pen and brush from affecting later drawing.
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(indicator.color, 1.0, Qt::SolidLine, Qt::FlatCap));
    if (indicator.style == CurrentTimeIndicatorLayout::Style::border) {
        painter->drawRect(rect);
    } else {
        const double offset = now - day.dateInterval.start();
        const double duration = day.dateInterval.duration();
        // A start after now on the same calendar day is logged and nothing is drawn; the same
        // happens for a day shorter than one second.
        if (offset < 0) {
            LOG_ERROR(QStringLiteral("Invalid day date"),
                      QStringLiteral("drawCurrentTimeIndicator(in:for:)"));
        } else if (duration < 1) {
            LOG_ERROR(QStringLiteral("Invalid duration"),
                      QStringLiteral("drawCurrentTimeIndicator(in:for:)"));
        } else {
            const qreal p = drawingDestination.pixelRatio;
            // The line sits at the current time's share of the cell width, centred on a device
            // pixel. For example, noon in a cell at x 100 with width 100 at ratio 1 gives
            // round(150) + 0.5 = 150.5.
            const qreal x =
                (std::round((rect.x() + offset * rect.width() / duration) * p) + 0.5) / p;
            painter->drawLine(QPointF(x, (std::round(rect.top() * p) + 0.5) / p),
                              QPointF(x, (std::round(rect.bottom() * p) + 0.5) / p));
        }
    }
    painter->restore();
}
