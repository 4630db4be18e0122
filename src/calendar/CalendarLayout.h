#pragma once

// Every drawing parameter of one calendar page, made from a numbered preset
// (0 the main calendar, 3 the report's calendar pages), the records the
// painters fill while drawing (DrawingDestination, DrawingMap), and the small
// operations that turn layout values into drawable text and colours.
//
// Text styles are toolkit-neutral values (font, paragraph, colours); the
// painter turns them into Qt text options.

#include "calendar/CalendarDay.h"
#include "calendar/CalendarEntry.h"
#include "core/EdgeInsets.h"

#include "core/TextAttributes.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <any>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

struct ParagraphStyle {
    enum class LineBreakMode { wordWrapping, clipping, truncatingTail };
    // Qt::AlignLeft, Qt::AlignRight, ...; Qt::AlignAbsolute off means the
    // natural alignment of the text's direction for left.
    Qt::Alignment alignment = Qt::AlignLeft;
    LineBreakMode lineBreakMode = LineBreakMode::wordWrapping;
    std::optional<qreal> maximumLineHeight;
    bool operator==(const ParagraphStyle&) const = default;
};

// The attributes of a run of text: paragraph, font, colours, strikethrough.
struct TextStyle {
    ParagraphStyle paragraphStyle;
    QFont font;
    TextAttributes attributes;
    bool operator==(const TextStyle&) const = default;
};

struct AttributedText {
    QString string;
    TextStyle style;
    bool operator==(const AttributedText&) const = default;
};

// Bar geometry, fonts and colours; a container lays its bars out again only
// when this record differs from the last one.
struct BarsLayout {
    EdgeInsets rectInsets;
    // Absent: the system font with weight.
    std::optional<QString> fontName;
    qreal fontSize = 10;
    QColor regularTextColor;
    QColor grayTextColor;
    QColor whiteTextColor;
    qreal maxHeight = 30;
    // Seconds.
    double minimumBarDuration = 3600;
    double minimumInnerLabelDuration = 28800;
    EdgeInsets labelInsets;
    qreal fillAlpha = 0.6;
    qreal multipleBarsSpacerHeight = 2;
    bool operator==(const BarsLayout&) const = default;
};

struct ColumnIndicatorLayout {
    // border: one-pixel grid lines; background: a top line per cell and every
    // second column filled.
    enum class Style { border, background };
    Style style = Style::border;
    QColor strokeColor;
    QColor fillColor;
};

struct CurrentTimeIndicatorLayout {
    enum class Style { none, axis, border };
    Style style = Style::none;
    QColor color;
};

struct HolidayIndicatorLayout {
    qreal topMargin = 0;
    qreal height = 0;
    TextStyle textAttributes;
    // The horizontal space on each side of the text, the vertical offset of
    // the text from the top of the box.
    qreal horizontalTextIndent = 1;
    qreal verticalTextIndent = 0;
    bool truncatesTitleToInitials = false;
};

struct BirthdayIndicatorLayout {
    QSizeF size;
    // For days inside the scope, and the faint one for days outside it.
    QImage image;
    QImage weakImage;
};

// Where and how one drawing pass draws.
struct DrawingDestination {
    QRectF rect;
    // Everything outside it is skipped.
    QRectF visibleRect;
    QPainter* graphicsContext = nullptr;
    // Device pixels per point.
    qreal pixelRatio = 1;
    // The view's zoom; 1 in the report.
    qreal magnification = 1;
    // Labels drawn again and again (a view on screen) may be drawn from
    // pictures of their pixels kept across paints.
    bool keepsTextPictures = false;
};

struct DrawingElement {
    QRectF rect;
    // The CalendarDayPtr of a day cell, the CalendarEntryPtr of a bar, an
    // outside label or a holiday box.
    std::any representedObject;
};

// What the last drawing pass put where, in drawing order.
struct DrawingMap {
    std::vector<DrawingElement> elements;

    // The elements whose rect holds the point (left and top edges in, right
    // and bottom edges out), in map order.
    std::vector<DrawingElement> elementsContainingPoint(const QPointF& point) const;
};

enum class CalendarLayoutPreset { preset0 = 0, preset1, preset2, preset3, preset4 };

struct CalendarLayout {
    // The "now" of the current-time indicator; absent: the clock's.
    std::optional<foundation::Date> fixedCurrentDate;
    qreal topMargin = 10;
    qreal weekdaysRectHeight = 30;
    EdgeInsets insets;
    TextStyle dayNumberTextAttributes;
    int numberOfDaysInRow = 7;
    qreal prefferedMinimumWidth = 200;
    // Cell height / cell width; when set the page height follows the width.
    std::optional<qreal> fixedCellAspectRatioHW;
    ColumnIndicatorLayout columnIndicatorLayout;
    BirthdayIndicatorLayout birthdayIndicatorLayout;
    HolidayIndicatorLayout holidayIndicatorLayout;
    CurrentTimeIndicatorLayout currentTimeIndicatorLayout;
    std::vector<CalendarEntry::EntryType> entryTypesDrawnAsBars;
    BarsLayout barsLayout;
    bool usesTooltips = false;
    // Short times, no date.
    std::shared_ptr<foundation::DateFormatter> barLabelDateFormatter;

    static CalendarLayout initForPreset(CalendarLayoutPreset preset);

    // The day of the month, light grey outside the scope, red on days off.
    AttributedText dayNumberAttributedText(const CalendarDay& day) const;
    // The entry's label at a font that fits the height; absent without a
    // label title (with a line) or below a 2-point font (silently).
    std::optional<AttributedText> barLabelAttributedText(const CalendarEntry& entry,
                                                         Qt::Alignment alignment, bool onFill,
                                                         const DrawingDestination& destination,
                                                         qreal height) const;
    // One fill colour per content colour (red without any), with the alpha of
    // the entry's selection and scope.
    QList<QColor> barFillColors(const CalendarEntry& entry, bool isOutsideScope) const;
};

// The text and colour of a holiday's box.
QString holidayIndicatorTitle(const CalendarEntry& entry, bool truncatesToInitials);
QColor holidayIndicatorColor(const CalendarEntry& entry, bool isOutsideScope);
