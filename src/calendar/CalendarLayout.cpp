/*
 * Builds the drawing parameters of a calendar page from one of five numbered presets, and turns
 * those parameters together with a day or an entry into drawable text, fill colours and holiday
 * box content. initForPreset picks most per-preset values by indexing five-element constant arrays
 * with the preset's integer value, and the rest through switches. It treats preset3 as the report
 * variant, with a fixed cell aspect ratio, black text and a named font. While drawing each cell,
 * the painters call dayNumberAttributedText, barLabelAttributedText, barFillColors and the two
 * holiday helpers, which read the layout without changing it. Colours come from the named-colour
 * catalogue with built-in fallbacks, so a missing catalogue entry still yields a usable colour.
 */
#include "calendar/CalendarLayout.h"

#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"
#include "core/NamedColors.h"
#include "core/NamedImages.h"
#include "core/StringHelpers.h"
#include "core/text/TextFonts.h"

#include <QFontDatabase>

#include <array>
#include <cmath>

using Preset = CalendarLayoutPreset;
using EntryType = CalendarEntry::EntryType;

namespace {

// A grey of the given level on all three channels; for example, white(0.5, 0.5) is a
// half-transparent middle grey.
QColor white(qreal level, qreal alpha) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The catalogue's label colour, or black when the catalogue has none.
QColor textColor() {
    return NamedColors::color(NamedColors::labelColorName()).value_or(QColor(Qt::black));
}

QColor redColor() {
    return NamedColors::color(NamedColors::redColorName()).value_or(QColor(Qt::red));
}

QColor lightGrayColor() { return white(2.0 / 3.0, 1.0); }

QColor grayColor() { return white(0.5, 1.0); }

QColor systemGrayColor() { return QColor(142, 142, 147); }

// Looks the raw name up in the colour catalogue and falls back to the given colour when it is
// absent.
QColor namedOr(const char* name, const QColor& fallback) {
    return NamedColors::color(QLatin1String(name)).value_or(fallback);
}

// A default-constructed QFont with only its size and weight set, so the family stays the
// application default.
QFont systemFont(qreal size, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

// The font of the name at the size (the shared sans alias for "Helvetica
// Neue"), or the system font of that size with the fallback weight when no
// such font is installed.
QFont namedFont(const QString& family, qreal size, QFont::Weight fallbackWeight,
                QFont::Weight weight = QFont::Normal) {
    // The shared sans alias is accepted without asking the font database, but any other family
    // must be installed. When it is not, the fallback weight is used on the system font instead of
    // the requested weight.
    if (family != text::sansFamily() && !QFontDatabase::hasFamily(family)) {
        return systemFont(size, fallbackWeight);
    }
    QFont font = text::fontNamed(family, size);
    font.setWeight(weight);
    return font;
}

// std::round rounds halfway cases away from zero, so 22.5 becomes 23 and -22.5 becomes -23.
qreal roundedAwayFromZero(qreal value) { return std::round(value); }

// Tints the birthday indicator red at the given alpha. A missing image is logged and yields a null
// QImage, and the cell painter draws nothing for a null image.
QImage birthdayImage(qreal alpha) {
    const std::optional<QImage> image = NamedImages::image(NamedImages::birthdayIndicatorName());
    if (!image) {
        LOG_ERROR(QStringLiteral("No image Indicator_Birthday"), QStringLiteral("init(preset:)"));
        return {};
    }
    QColor color = redColor();
    color.setAlphaF(float(alpha));
    return tinted(*image, color);
}

// An invalid colour is returned unchanged instead of being given an alpha, so it stays invalid.
QColor withAlpha(const QColor& color, qreal alpha) {
    if (!color.isValid()) {
        return color;
    }
    QColor copy = color;
    copy.setAlphaF(float(alpha));
    return copy;
}

}  // namespace

// A linear scan over every element. Because the bounds are half-open, a point on the shared edge
// of two adjacent cells matches only the right or lower one. normalized() makes a rect with
// negative width or height test like its positive-size equivalent.
std::vector<DrawingElement> DrawingMap::elementsContainingPoint(const QPointF& point) const {
    std::vector<DrawingElement> found;
    for (const DrawingElement& element : elements) {
        const QRectF rect = element.rect.normalized();
        if (point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
            point.y() < rect.bottom()) {
            found.push_back(element);
        }
    }
    return found;
}

CalendarLayout CalendarLayout::initForPreset(Preset preset) {
    // Every per-preset table below is indexed by this integer, so preset must be one of the five
    // enumerators.
    const int index = static_cast<int>(preset);
    const bool report = preset == Preset::preset3;
    CalendarLayout layout;
    layout.numberOfDaysInRow = 7;
    layout.prefferedMinimumWidth = 200;
    layout.entryTypesDrawnAsBars = {EntryType::deviceEvent, EntryType::care, EntryType::call,
                                    EntryType::expense, EntryType::memo};
    // The formatter is held through a shared_ptr, so copies of this layout point to the same
    // formatter object, and reconfiguring it affects every copy.
    layout.barLabelDateFormatter = std::make_shared<foundation::DateFormatter>();
    layout.barLabelDateFormatter->setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    layout.barLabelDateFormatter->setDateStyle(foundation::DateFormatter::Style::noStyle);

    // Each table lists its values in enumerator order, preset0 through preset4.
    constexpr std::array<qreal, 5> topMargins{10, 10, 10, 10, 4};
    constexpr std::array<qreal, 5> dayNumberSizes{15, 10, 15, 8, 10};
    layout.topMargin = topMargins[index];
    const qreal dayNumberSize = dayNumberSizes[index];
    // The header row is twice the day number size: 15 * 2 = 30 for preset0, and 8 * 2 = 16 for
    // preset3.
    layout.weekdaysRectHeight = roundedAwayFromZero(dayNumberSize * 2);
    // Only preset0 and preset2 get the larger insets; every other preset gets 2 on each side.
    layout.insets = (preset == Preset::preset0 || preset == Preset::preset2)
                        ? EdgeInsets{5, 8, 5, 8}
                        : EdgeInsets{2, 2, 2, 2};
    if (report) {
        // An aspect ratio of 1.0 makes the report's cells square. CalendarPainter::expectedHeight
        // returns nothing unless this value is set.
        layout.fixedCellAspectRatioHW = 1.0;
    }
    layout.usesTooltips = preset == Preset::preset0;
    constexpr std::array timeStyles{
        CurrentTimeIndicatorLayout::Style::axis, CurrentTimeIndicatorLayout::Style::axis,
        CurrentTimeIndicatorLayout::Style::axis, CurrentTimeIndicatorLayout::Style::none,
        CurrentTimeIndicatorLayout::Style::border};
    // preset3 gets style none, so the report draws no current-time indicator. preset4 outlines
    // today's cell, and the other presets draw a vertical line at the current time of day.
    layout.currentTimeIndicatorLayout = {timeStyles[index], redColor()};

    TextStyle& dayNumber = layout.dayNumberTextAttributes;
    dayNumber.paragraphStyle.alignment = Qt::AlignRight;
    dayNumber.paragraphStyle.lineBreakMode = ParagraphStyle::LineBreakMode::clipping;
    // The report always uses black and an 8-point named font, so its dayNumberSizes entry is used
    // only for weekdaysRectHeight.
    dayNumber.attributes.foregroundColor = report ? QColor(Qt::black) : textColor();
    dayNumber.font = report ? namedFont(QStringLiteral("Helvetica Neue"), 8, QFont::Normal)
                            : systemFont(dayNumberSize, QFont::Normal);

    // This switch and the holiday switch below list every enumerator without a default. A new
    // preset needs a case in each switch and a sixth element in every table.
    switch (preset) {
        case Preset::preset0:
            // preset0 alone draws grid lines. Its fallbacks are half-transparent middle grey for
            // both stroke and fill.
            layout.columnIndicatorLayout = {ColumnIndicatorLayout::Style::border,
                                            namedOr("CalendarStroke_Screen", white(0.5, 0.5)),
                                            namedOr("CalendarFill_Screen", white(0.5, 0.5))};
            break;
        case Preset::preset1:
        case Preset::preset2:
            layout.columnIndicatorLayout = {ColumnIndicatorLayout::Style::background,
                                            namedOr("CalendarStroke_Screen", white(0.94, 1.0)),
                                            namedOr("CalendarFill_Screen", white(0.98, 1.0))};
            break;
        case Preset::preset3:
            // The report ignores the catalogue and always uses these fixed greys.
            layout.columnIndicatorLayout = {ColumnIndicatorLayout::Style::background,
                                            lightGrayColor(), white(0.98, 1.0)};
            break;
        case Preset::preset4:
            layout.columnIndicatorLayout = {ColumnIndicatorLayout::Style::background,
                                            white(0.5, 0.5), white(0.5, 0.1)};
            break;
    }

    constexpr std::array<QSizeF, 5> birthdaySizes{QSizeF(11, 16), QSizeF(6.875, 10), QSizeF(11, 16),
                                                  QSizeF(5.5, 8), QSizeF(6.875, 10)};
    // Both images are tinted once here: the full-strength one for days inside the scope, and the
    // 0.25-alpha one for days outside it.
    layout.birthdayIndicatorLayout = {birthdaySizes[index], birthdayImage(1.0),
                                      birthdayImage(0.25)};

    HolidayIndicatorLayout& holiday = layout.holidayIndicatorLayout;
    switch (preset) {
        case Preset::preset0:
        case Preset::preset2:
            holiday.topMargin = 3;
            holiday.height = 12;
            holiday.truncatesTitleToInitials = false;
            holiday.textAttributes.font = systemFont(8, QFont::Bold);
            break;
        case Preset::preset1:
        case Preset::preset4:
            holiday.topMargin = 1;
            holiday.height = 10;
            // Only preset1 and preset4 shorten holiday titles to initials.
            holiday.truncatesTitleToInitials = true;
            holiday.textAttributes.font = systemFont(8, QFont::Bold);
            break;
        case Preset::preset3:
            holiday.topMargin = 1;
            holiday.height = 8;
            holiday.truncatesTitleToInitials = false;
            // When the named font is installed it is used at Medium weight; Bold applies only on
            // the system-font fallback.
            holiday.textAttributes.font =
                namedFont(QStringLiteral("Helvetica Neue"), 6, QFont::Bold, QFont::Medium);
            break;
    }
    holiday.horizontalTextIndent = 1;
    holiday.verticalTextIndent = 0;
    holiday.textAttributes.paragraphStyle.alignment = Qt::AlignRight;
    holiday.textAttributes.paragraphStyle.lineBreakMode =
        ParagraphStyle::LineBreakMode::truncatingTail;
    holiday.textAttributes.attributes.foregroundColor = QColor(Qt::white);

    BarsLayout& bars = layout.barsLayout;
    // The top inset pushes the bars down from the cell top, where the cell painter draws the day
    // number and indicators from insets.top.
    constexpr std::array<EdgeInsets, 5> rectInsets{EdgeInsets{30, 0, 5, 0}, EdgeInsets{16, 0, 2, 0},
                                                   EdgeInsets{30, 0, 5, 0}, EdgeInsets{14, 0, 2, 0},
                                                   EdgeInsets{16, 0, 2, 0}};
    constexpr std::array<qreal, 5> maxHeights{30, 15, 40, 30, 14};
    // Values are in seconds: one hour for presets 0, 2 and 3, and three hours for presets 1 and 4.
    constexpr std::array<double, 5> minimumBarDurations{3600, 10800, 3600, 3600, 10800};
    constexpr std::array<qreal, 5> fillAlphas{0.6, 0.8, 0.6, 0.5, 0.8};
    bars.rectInsets = rectInsets[index];
    bars.fontName =
        report ? std::optional<QString>(QStringLiteral("Helvetica Neue")) : std::nullopt;
    // This value is only an upper bound; barLabelAttributedText may pick a smaller size to fit the
    // bar height.
    bars.fontSize = report ? 6 : 10;
    bars.regularTextColor = report ? QColor(Qt::black) : textColor();
    bars.grayTextColor = report ? grayColor() : systemGrayColor();
    bars.whiteTextColor = QColor(Qt::white);
    bars.maxHeight = maxHeights[index];
    bars.minimumBarDuration = minimumBarDurations[index];
    bars.minimumInnerLabelDuration = 28800;
    bars.labelInsets = {1, 3, 1, 3};
    // barFillColors uses this as the default alpha and overrides it for selected, disabled or
    // outside-scope entries.
    bars.fillAlpha = fillAlphas[index];
    bars.multipleBarsSpacerHeight = 2;
    return layout;
}

AttributedText CalendarLayout::dayNumberAttributedText(const CalendarDay& day) const {
    // The method starts from the layout's style and replaces only the colour. Outside-scope is
    // checked first, so a day off outside the scope is light grey, not red.
    TextStyle style = dayNumberTextAttributes;
    if (day.isOutsideScope) {
        style.attributes.foregroundColor = lightGrayColor();
    } else if (day.isDayOff) {
        style.attributes.foregroundColor = redColor();
    }
    // If no day of the month can be taken from the start date, the result is an empty string.
    const std::optional<int> number = ::day(day.dateInterval.start());
    return {number ? QString::number(*number) : QString(), style};
}

std::optional<AttributedText> CalendarLayout::barLabelAttributedText(
    const CalendarEntry& entry, Qt::Alignment alignment, bool onFill,
    const DrawingDestination& destination, qreal height) const {
    if (!entry.barLabelTitle()) {
        printLine(QStringLiteral(
            "Error in CalendarLayout.barLabelAttributedText: No entry.barLabelTitle"));
        return std::nullopt;
    }
    // Magnification below 1 counts as 1; above it, the font shrinks with the square root. For
    // example, height 16 at magnification 4 gives scale 2 and 0.75 * 16 / 2 = 6, which is below
    // the cap of 10, so the size is 6.
    const qreal scale = destination.magnification < 1 ? 1.0 : std::sqrt(destination.magnification);
    const qreal fontSize = std::min(0.75 * height / scale, barsLayout.fontSize);
    // Written as a negation so that a NaN size also returns nothing.
    if (!(fontSize >= 2)) {
        return std::nullopt;
    }
    using Selection = CalendarEntry::SelectionStyle;
    TextStyle style;
    style.paragraphStyle.alignment = alignment;
    style.paragraphStyle.maximumLineHeight = height;
    style.paragraphStyle.lineBreakMode = ParagraphStyle::LineBreakMode::wordWrapping;
    // White text is used only for selected entries drawn on the bar's fill. A selected label
    // placed outside the bar (onFill false) uses the regular colour.
    if (onFill && entry.selectionStyle == Selection::selected) {
        style.attributes.foregroundColor = barsLayout.whiteTextColor;
    } else if (entry.selectionStyle == Selection::disabled) {
        style.attributes.foregroundColor = barsLayout.grayTextColor;
    } else {
        style.attributes.foregroundColor = barsLayout.regularTextColor;
    }
    // With a named font (the report), the weight is always Normal and a canceled status gets no
    // strikethrough. Only the system-font branch bolds selected entries and strikes through
    // canceled ones.
    if (barsLayout.fontName) {
        style.font = namedFont(*barsLayout.fontName, fontSize, QFont::Normal);
    } else {
        style.font = systemFont(
            fontSize, entry.selectionStyle == Selection::selected ? QFont::Bold : QFont::Normal);
        if (entry.status == CustodyEventStatus::canceled) {
            style.attributes.strikethroughStyle = TextAttributes::strikethroughSingle;
        }
    }
    return AttributedText{strings::singleLineSanitized(*entry.barLabelTitle()), style};
}

QList<QColor> CalendarLayout::barFillColors(const CalendarEntry& entry, bool isOutsideScope) const {
    using Selection = CalendarEntry::SelectionStyle;
    // Selected entries are fully opaque whatever their scope. Outside the scope, disabled entries
    // get 0.1 and others 0.2. Inside the scope, disabled entries get 0.3, and everything else uses
    // the preset's fillAlpha, for example 0.6 for preset0.
    qreal alpha = barsLayout.fillAlpha;
    if (entry.selectionStyle == Selection::selected) {
        alpha = 1.0;
    } else if (isOutsideScope) {
        alpha = entry.selectionStyle == Selection::disabled ? 0.1 : 0.2;
    } else if (entry.selectionStyle == Selection::disabled) {
        alpha = 0.3;
    }
    const QList<QColor> colors =
        entry.contentColors.isEmpty() ? QList<QColor>{redColor()} : entry.contentColors;
    QList<QColor> fills;
    fills.reserve(colors.size());
    for (const QColor& color : colors) {
        fills.append(withAlpha(color, alpha));
    }
    return fills;
}

// Returns the full title unless truncating. When truncating, it returns the initials, or an empty
// string when there are none, with every occurrence of the four opening bracket characters
// removed.
QString holidayIndicatorTitle(const CalendarEntry& entry, bool truncatesToInitials) {
    if (!truncatesToInitials) {
        return entry.title;
    }
    QString text = strings::initials(entry.title).value_or(QString());
    for (const QChar bracket : {u'(', u'[', u'{', u'<'}) {
        text.remove(bracket);
    }
    return text;
}

QColor holidayIndicatorColor(const CalendarEntry& entry, bool isOutsideScope) {
    // Only the first content colour is used. Without any, the result is full red even outside the
    // scope; otherwise the alpha is 0.3 outside the scope and 1.0 inside it.
    if (entry.contentColors.isEmpty()) {
        return redColor();
    }
    return withAlpha(entry.contentColors.first(), isOutsideScope ? 0.3 : 1.0);
}
