#include "widgets/calendar/CalendarWidgetImages.h"

#include "calendar/CalendarPainter.h"
#include "calendar/InternalHolidayStore.h"
#include "core/ApplicationFolders.h"
#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"
#include "widgets/calendar/PngWriter.h"
#include "widgets/shared/WidgetAppearance.h"

#include "platform/foundation/Environment.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using foundation::Calendar;
using foundation::Date;
using foundation::DateInterval;

namespace calendarwidget {

namespace {

QColor white(qreal level, qreal alpha) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QFont systemFont(qreal size, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

// 72 dots per inch: a point of the layout is one pixel at scale 1.
constexpr int dotsPerMeterAt72Dpi = 2835;

}  // namespace

HolidayIndicatorLayout widgetHolidayIndicatorLayout() {
    HolidayIndicatorLayout layout;
    layout.topMargin = 1;
    layout.height = 10;
    layout.textAttributes.paragraphStyle.alignment = Qt::AlignHCenter;
    layout.textAttributes.paragraphStyle.lineBreakMode =
        ParagraphStyle::LineBreakMode::truncatingTail;
    layout.textAttributes.attributes.foregroundColor = QColor(Qt::white);
    layout.textAttributes.font = systemFont(8, QFont::Bold);
    layout.horizontalTextIndent = 1;
    layout.verticalTextIndent = 0;
    layout.truncatesTitleToInitials = true;
    return layout;
}

BarsLayout widgetBarsLayout() {
    BarsLayout layout;
    layout.rectInsets = {16, 0, 2, 0};
    layout.fontName = std::nullopt;
    layout.fontSize = 10;
    layout.regularTextColor = QColor(Qt::white);
    layout.grayTextColor = widgetappearance::systemGray();
    layout.whiteTextColor = QColor(Qt::white);
    layout.maxHeight = 14;
    layout.minimumBarDuration = 10800;
    layout.minimumInnerLabelDuration = 28800;
    layout.labelInsets = {1, 3, 1, 3};
    layout.fillAlpha = 0.8;
    layout.multipleBarsSpacerHeight = 2;
    return layout;
}

CalendarLayout widgetPreset() {
    // The small screen preset carries the birthday images; every value the
    // widget's layout names is set here.
    CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset4);
    layout.fixedCurrentDate = std::nullopt;
    layout.topMargin = 4;
    layout.weekdaysRectHeight = 20;
    layout.insets = {2, 2, 2, 2};
    layout.dayNumberTextAttributes = {};
    layout.dayNumberTextAttributes.paragraphStyle.alignment = Qt::AlignHCenter;
    layout.dayNumberTextAttributes.paragraphStyle.lineBreakMode =
        ParagraphStyle::LineBreakMode::clipping;
    layout.dayNumberTextAttributes.attributes.foregroundColor = QColor(Qt::white);
    layout.dayNumberTextAttributes.font = systemFont(10, QFont::Normal);
    layout.numberOfDaysInRow = 7;
    layout.prefferedMinimumWidth = 200;
    layout.fixedCellAspectRatioHW = std::nullopt;
    layout.columnIndicatorLayout = {ColumnIndicatorLayout::Style::background, white(0.5, 0.5),
                                    white(0.5, 0.1)};
    layout.birthdayIndicatorLayout.size = QSizeF(6.875, 10);
    layout.holidayIndicatorLayout = widgetHolidayIndicatorLayout();
    layout.currentTimeIndicatorLayout = {CurrentTimeIndicatorLayout::Style::border,
                                         widgetappearance::systemRed()};
    using EntryType = CalendarEntry::EntryType;
    layout.entryTypesDrawnAsBars = {EntryType::deviceEvent, EntryType::care, EntryType::call,
                                    EntryType::expense, EntryType::memo};
    layout.barsLayout = widgetBarsLayout();
    layout.usesTooltips = false;
    layout.barLabelDateFormatter = std::make_shared<foundation::DateFormatter>();
    layout.barLabelDateFormatter->setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    layout.barLabelDateFormatter->setDateStyle(foundation::DateFormatter::Style::noStyle);
    return layout;
}

std::shared_ptr<CalendarContainer> calendarContainer(Date date, const Calendar& calendar,
                                                     qint64 spanMode) {
    DateInterval scope;
    CalendarSpanMode mode = CalendarSpanMode::fixed4Weeks;
    if (spanMode == 2) {
        mode = CalendarSpanMode::fixed6Weeks;
        const Date monthStart = startOfMonth(date, calendar).value_or(date);
        scope =
            DateInterval(monthStart, startOfNextMonth(monthStart, calendar).value_or(monthStart));
    } else {
        const std::optional<DateInterval> week =
            calendar.dateInterval(Calendar::Component::weekOfYear, date);
        const Date weekStart = week ? week->start() : date;
        const Date start = startOfPreviousWeek(weekStart, calendar).value_or(weekStart);
        scope = DateInterval(
            start,
            calendar.dateByAdding(Calendar::Component::weekOfYear, 4, start).value_or(start));
    }
    return CalendarContainer::initFromSpan(CalendarSpan(calendar, mode, scope, true));
}

DateInterval dateInterval(const WidgetEventPayload& event) {
    if (event.dateTo < event.dateFrom) {
        printLine(QStringLiteral("Error in WidgetEventPayload.dateInterval: Invalid dates"));
        return DateInterval(event.dateFrom, event.dateFrom);
    }
    return DateInterval(event.dateFrom, event.dateTo);
}

std::vector<ColorEncoded> barColors(const WidgetEventPayload& event, bool byChild,
                                    const std::vector<WidgetPersonPayload>& persons) {
    std::vector<ColorEncoded> colors;
    if (byChild) {
        for (const WidgetPersonPayload& person : persons) {
            if (event.beneficiaries.contains(person.identifier)) {
                colors.push_back(person.colorEncoded);
            }
        }
        return colors;
    }
    for (const WidgetPersonPayload& person : persons) {
        if (person.identifier == event.caregiver) {
            colors.push_back(person.colorEncoded);
            break;
        }
    }
    return colors;
}

CalendarEntryPtr calendarEntry(const WidgetEventPayload& event, const DateInterval& interval,
                               const std::vector<WidgetPersonPayload>& persons, bool byChild) {
    QList<QColor> colors;
    for (const ColorEncoded& color : barColors(event, byChild, persons)) {
        colors.append(widgetappearance::paletteColor(color));
    }
    const auto type = static_cast<CalendarEntry::EntryType>(static_cast<int>(event.type) + 5);
    return std::make_shared<CalendarEntry>(
        event, type, event.status, event.title, interval, false, std::move(colors), event.notes,
        CalendarEntry::SelectionStyle::none, BarLabelStyle::none, 0);
}

CalendarEntryPtr careEntry(const WidgetEventPayload& event, const CalendarContainer& container,
                           const CalendarWidgetPayload& payload,
                           const CalendarWidgetConfigurationIntent& configuration) {
    if (event.type != CustodyEventType::care) {
        return nullptr;
    }
    const DateInterval interval = dateInterval(event);
    if (!interval.intersects(container.span.calendarDateInterval)) {
        return nullptr;
    }
    return calendarEntry(event, interval, payload.persons, configuration.colorsByChild());
}

std::optional<ScaledImageContainer> calendarImage(qreal scale, const QSizeF& size,
                                                  CalendarContainer& container,
                                                  const CalendarLayout& layout) {
    const double pixelWidth = std::trunc(size.width() * scale);
    const double pixelHeight = std::trunc(size.height() * scale);
    // Beyond 32,767 pixels a side no raster image is made.
    if (!(pixelWidth >= 1 && pixelHeight >= 1 && pixelWidth <= 32767 && pixelHeight <= 32767)) {
        printLine(QStringLiteral("No cgContext"));
        return std::nullopt;
    }
    QImage image(int(pixelWidth), int(pixelHeight), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        printLine(QStringLiteral("No cgContext"));
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace::SRgb);
    image.setDotsPerMeterX(dotsPerMeterAt72Dpi);
    image.setDotsPerMeterY(dotsPerMeterAt72Dpi);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        painter.scale(scale, scale);
        const QRectF rect(0, 0, size.width(), size.height());
        const DrawingDestination destination{rect, rect, &painter, scale, 1};
        container.finalizeLayout(layout);
        const std::unique_ptr<CalendarPainter> calendarPainter =
            CalendarPainter::initFromContainer(destination, layout, container);
        calendarPainter->drawingMap.elements.clear();
        calendarPainter->drawWeekdays();
        calendarPainter->drawCells();
        container.drawingMap = std::move(calendarPainter->drawingMap);
    }
    std::optional<QByteArray> data = PngWriter::encode(image);
    if (!data) {
        printLine(QStringLiteral("Convertion failed"));
        return std::nullopt;
    }
    return ScaledImageContainer{scale, std::move(*data)};
}

std::vector<ScaledImageContainer> calendarImages(const std::vector<qreal>& scales,
                                                 const QSizeF& size, CalendarContainer& container,
                                                 const CalendarLayout& layout) {
    std::vector<ScaledImageContainer> images;
    for (const qreal scale : scales) {
        if (std::optional<ScaledImageContainer> image =
                calendarImage(scale, size, container, layout)) {
            images.push_back(std::move(*image));
        }
    }
    return images;
}

QSizeF imageSize(const QSizeF& displaySize) {
    return QSizeF(std::max<qreal>(0, displaySize.width() - 32),
                  std::max<qreal>(0, displaySize.height() - 32));
}

CalendarWidgetTimelineEntry timelineEntry(Date date,
                                          const CalendarWidgetConfigurationIntent& configuration,
                                          const CalendarWidgetPayload& payload,
                                          const widgetkit::TimelineProviderContext& context) {
    const Calendar calendar = payload.calendarSettings.gregorianCalendar();
    const std::shared_ptr<CalendarContainer> container =
        calendarContainer(date, calendar, configuration.spanMode());

    const std::shared_ptr<InternalHolidayStore> holidays = InternalHolidayStore::initForRegionCode(
        regionCodeOrDefault(foundation::Environment::locale()));
    if (holidays) {
        for (CalendarEntryPtr& holiday :
             holidays->holidayEntries(container->span.calendarDateInterval, Calendar::current())) {
            container->calendarEntries.push_back(std::move(holiday));
        }
    }
    container->finalizedLayout.reset();

    for (const WidgetEventPayload& event : payload.events) {
        if (CalendarEntryPtr entry = careEntry(event, *container, payload, configuration)) {
            container->calendarEntries.push_back(std::move(entry));
        }
    }
    container->finalizedLayout.reset();

    CalendarLayout layout = widgetPreset();
    layout.fixedCurrentDate = date;

    std::vector<qreal> scales = context.displayScales;
    if (scales.empty()) {
        scales = {2.0};
    }
    CalendarWidgetTimelineEntry entry;
    entry.date = date;
    entry.calendarImageContainers =
        calendarImages(scales, imageSize(context.displaySize), *container, layout);
    entry.configuration = configuration;
    return entry;
}

}  // namespace calendarwidget
