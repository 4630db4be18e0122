/*
 * Unit tests for CalendarLayout check the values each preset sets, grid and day-number colours,
 * bar label text and fill colours, holiday indicators and hit testing on a DrawingMap. Layouts are
 * built with CalendarLayout::initForPreset and take colours from the NamedColors registry. A test
 * that removes a registered colour therefore relies on TearDown resetting NamedColors and
 * NamedImages before the next test. Entries come from the shared entry() helper and are changed in
 * place between assertions to step through selection styles, statuses and label titles.
 */
#include "calendar/CalendarLayout.h"

#include "CalendarTestSupport.h"
#include "support/LogCapture.h"

#include "core/NamedColors.h"
#include "core/NamedImages.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace calendartest;
using foundation::ScopedEnvironment;
using Preset = CalendarLayoutPreset;
using Selection = CalendarEntry::SelectionStyle;
using Type = CalendarEntry::EntryType;

class CalendarLayoutTest : public ::testing::Test {
protected:
    // Restores the colour and image registries, which tests may change, so every test starts from
    // the registered defaults.
    void TearDown() override {
        NamedColors::reset();
        NamedImages::reset();
    }
    ScopedEnvironment environment;
};

TEST_F(CalendarLayoutTest, PresetsHoldTheirNumbers) {
    // One row per preset with its expected values. Only preset3 has a fixed cell aspect ratio, of
    // 1, and no current-time indicator. Only preset4 marks the current time with a border.
    const struct {
        Preset preset;
        qreal weekdaysRectHeight;
        std::optional<qreal> aspect;
        bool tooltips;
        CurrentTimeIndicatorLayout::Style timeStyle;
        double minimumBarDuration;
        qreal fillAlpha;
        bool truncates;
        QSizeF birthdaySize;
    } cases[] = {
        {Preset::preset0,
         30,
         std::nullopt,
         true,
         CurrentTimeIndicatorLayout::Style::axis,
         3600,
         0.6,
         false,
         {11, 16}},
        {Preset::preset1,
         20,
         std::nullopt,
         false,
         CurrentTimeIndicatorLayout::Style::axis,
         10800,
         0.8,
         true,
         {6.875, 10}},
        {Preset::preset2,
         30,
         std::nullopt,
         false,
         CurrentTimeIndicatorLayout::Style::axis,
         3600,
         0.6,
         false,
         {11, 16}},
        {Preset::preset3,
         16,
         1.0,
         false,
         CurrentTimeIndicatorLayout::Style::none,
         3600,
         0.5,
         false,
         {5.5, 8}},
        {Preset::preset4,
         20,
         std::nullopt,
         false,
         CurrentTimeIndicatorLayout::Style::border,
         10800,
         0.8,
         true,
         {6.875, 10}},
    };
    for (const auto& c : cases) {
        const CalendarLayout layout = CalendarLayout::initForPreset(c.preset);
        // Tags each failure with the preset number, because every row runs the same assertions.
        SCOPED_TRACE(static_cast<int>(c.preset));
        EXPECT_EQ(layout.weekdaysRectHeight, c.weekdaysRectHeight);
        EXPECT_EQ(layout.fixedCellAspectRatioHW, c.aspect);
        EXPECT_EQ(layout.usesTooltips, c.tooltips);
        EXPECT_EQ(layout.currentTimeIndicatorLayout.style, c.timeStyle);
        EXPECT_EQ(layout.barsLayout.minimumBarDuration, c.minimumBarDuration);
        EXPECT_EQ(layout.barsLayout.fillAlpha, c.fillAlpha);
        EXPECT_EQ(layout.holidayIndicatorLayout.truncatesTitleToInitials, c.truncates);
        EXPECT_EQ(layout.birthdayIndicatorLayout.size, c.birthdaySize);
        // Every preset carries a birthday image, and every preset draws the same five entry types
        // as bars.
        EXPECT_FALSE(layout.birthdayIndicatorLayout.image.isNull());
        EXPECT_EQ(layout.entryTypesDrawnAsBars,
                  (std::vector<Type>{Type::deviceEvent, Type::care, Type::call, Type::expense,
                                     Type::memo}));
    }
    // The report preset uses black day numbers, a named bar font and a short-style time formatter
    // for bar labels.
    const CalendarLayout report = CalendarLayout::initForPreset(Preset::preset3);
    EXPECT_EQ(report.dayNumberTextAttributes.attributes.foregroundColor, QColor(Qt::black));
    EXPECT_EQ(report.barsLayout.fontName, "Helvetica Neue");
    EXPECT_EQ(report.barLabelDateFormatter->timeStyle(),
              foundation::DateFormatter::Style::shortStyle);
}

TEST_F(CalendarLayoutTest, ScreenGridColoursComeFromTheRegistryWithAFallback) {
    // The stroke colour differs by appearance, and preset0 is expected to take the light variant
    // here.
    const QColor stroke = *NamedColors::color("CalendarStroke_Screen", Appearance::light);
    EXPECT_NE(stroke, *NamedColors::color("CalendarStroke_Screen", Appearance::dark));
    EXPECT_EQ(CalendarLayout::initForPreset(Preset::preset0).columnIndicatorLayout.strokeColor,
              stroke);
    // With the name removed, the layout falls back to a fixed light grey; TearDown's reset puts
    // the name back for later tests.
    NamedColors::remove("CalendarStroke_Screen");
    EXPECT_EQ(CalendarLayout::initForPreset(Preset::preset1).columnIndicatorLayout.strokeColor,
              QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1.0f));
}

TEST_F(CalendarLayoutTest, DayNumberColourByScopeAndDayOff) {
    const CalendarLayout layout = CalendarLayout::initForPreset(Preset::preset0);
    // One Sunday; the three days differ only in the four flags passed to CalendarDay.
    const DateInterval sunday(berlin(2026, 12, 6), berlin(2026, 12, 7));
    const CalendarDay dayOff(sunday, true, true, false, false);
    const CalendarDay outside(sunday, true, false, true, false);
    const CalendarDay plain(sunday, false, true, false, false);
    // dayOff draws its number in the registry red. outside differs from dayOff in the second and
    // third flags and gets two-thirds grey instead. plain differs only in the first flag and keeps
    // the layout's default colour.
    EXPECT_EQ(layout.dayNumberAttributedText(dayOff).string, "6");
    EXPECT_EQ(layout.dayNumberAttributedText(dayOff).style.attributes.foregroundColor,
              NamedColors::color(NamedColors::redColorName()));
    EXPECT_EQ(layout.dayNumberAttributedText(outside).style.attributes.foregroundColor,
              QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f));
    EXPECT_EQ(layout.dayNumberAttributedText(plain).style.attributes.foregroundColor,
              layout.dayNumberTextAttributes.attributes.foregroundColor);
}

TEST_F(CalendarLayoutTest, BarLabelSizeColourAndStrikethrough) {
    const CalendarLayout screen = CalendarLayout::initForPreset(Preset::preset0);
    const CalendarLayout report = CalendarLayout::initForPreset(Preset::preset3);
    auto item = entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18));
    // The newline in the title becomes a space in the label. The canceled status strikes the label
    // through on screen but not on the report preset.
    item->setBarLabelTitle(QString("8:00 Visit\nnext"));
    item->status = CustodyEventStatus::canceled;
    DrawingDestination zoomed;
    // At magnification 4 the label font is expected at 3.75 points, and the maximum line height
    // equals the height passed in, 10.
    zoomed.magnification = 4;

    const auto label = screen.barLabelAttributedText(*item, Qt::AlignLeft, false, zoomed, 10);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->string, "8:00 Visit next");
    EXPECT_EQ(label->style.font.pointSizeF(), 3.75);
    EXPECT_EQ(label->style.attributes.strikethroughStyle, TextAttributes::strikethroughSingle);
    EXPECT_EQ(label->style.paragraphStyle.maximumLineHeight, 10);
    EXPECT_FALSE(report.barLabelAttributedText(*item, Qt::AlignLeft, false, {}, 10)
                     ->style.attributes.strikethroughStyle);
    // A height of 2 gives no label at all.
    EXPECT_FALSE(screen.barLabelAttributedText(*item, Qt::AlignLeft, false, {}, 2));

    // With the last flag true, a selected entry gets white text and a disabled one the bars
    // layout's gray text colour.
    item->selectionStyle = Selection::selected;
    EXPECT_EQ(screen.barLabelAttributedText(*item, Qt::AlignLeft, true, {}, 10)
                  ->style.attributes.foregroundColor,
              QColor(Qt::white));
    item->selectionStyle = Selection::disabled;
    EXPECT_EQ(screen.barLabelAttributedText(*item, Qt::AlignLeft, true, {}, 10)
                  ->style.attributes.foregroundColor,
              screen.barsLayout.grayTextColor);

    LogCapture log;
    // A missing bar label title yields no label and exactly one error line.
    item->setBarLabelTitle(std::nullopt);
    EXPECT_FALSE(screen.barLabelAttributedText(*item, Qt::AlignLeft, true, {}, 10));
    EXPECT_EQ(log.text(),
              "Error in CalendarLayout.barLabelAttributedText: No entry.barLabelTitle\n");
}

TEST_F(CalendarLayoutTest, BarFillAlphaBySelectionAndScope) {
    const CalendarLayout layout = CalendarLayout::initForPreset(Preset::preset0);
    auto item = entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18));
    const struct {
        Selection selection;
        bool outside;
        float alpha;
    } cases[] = {
        {Selection::none, false, 0.6f},     {Selection::none, true, 0.2f},
        {Selection::disabled, false, 0.3f}, {Selection::disabled, true, 0.1f},
        {Selection::selected, true, 1.0f},
    };
    item->contentColors = {QColor(Qt::green), QColor(Qt::blue)};
    for (const auto& c : cases) {
        item->selectionStyle = c.selection;
        const QList<QColor> fills = layout.barFillColors(*item, c.outside);
        ASSERT_EQ(fills.size(), 2);
        EXPECT_NEAR(fills[0].alphaF(), c.alpha, 0.01);
        // rgb() leaves alpha out, so the second fill is checked for its colour only.
        EXPECT_EQ(fills[1].rgb(), QColor(Qt::blue).rgb());
    }
    // With no content colours, the layout returns a single fill in the registry red.
    item->contentColors.clear();
    item->selectionStyle = Selection::none;
    const QList<QColor> red = layout.barFillColors(*item, false);
    ASSERT_EQ(red.size(), 1);
    EXPECT_EQ(red[0].rgb(), NamedColors::color(NamedColors::redColorName())->rgb());
}

TEST_F(CalendarLayoutTest, HolidayIndicatorTitleAndColour) {
    auto holiday =
        entry(Type::fixedPublicHoliday, berlin(2026, 5, 1), berlin(2026, 5, 2), "Labour Day");
    // Initials of the title's words; the parenthesised "(observed)" adds none, giving CD.
    EXPECT_EQ(holidayIndicatorTitle(*holiday, true), "LD");
    EXPECT_EQ(holidayIndicatorTitle(*holiday, false), "Labour Day");
    holiday->title = "Christmas Day (observed)";
    EXPECT_EQ(holidayIndicatorTitle(*holiday, true), "CD");

    holiday->contentColors = {QColor(Qt::magenta)};
    // With the flag true the content colour comes back at alpha 0.3. Without the flag it is
    // unchanged, and with no content colour it is the registry red.
    EXPECT_NEAR(holidayIndicatorColor(*holiday, true).alphaF(), 0.3, 0.01);
    EXPECT_EQ(holidayIndicatorColor(*holiday, false), QColor(Qt::magenta));
    holiday->contentColors.clear();
    EXPECT_EQ(holidayIndicatorColor(*holiday, false),
              NamedColors::color(NamedColors::redColorName()));
}

TEST_F(CalendarLayoutTest, HitTestFindsElementsInMapOrder) {
    const auto bar = entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18));
    DrawingMap map;
    // Hits come back in map order, so the day is listed before the bar drawn on it.
    map.elements = {{QRectF(0, 0, 100, 100), std::string("day")},
                    {QRectF(10, 30, 50, 10), bar},
                    {QRectF(200, 0, 100, 100), std::string("other day")}};
    // (10, 35) lies inside the day and on the bar's left edge, which counts as inside.
    const auto hits = map.elementsContainingPoint(QPointF(10, 35));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(hits[0].representedObject), "day");
    EXPECT_EQ(std::any_cast<CalendarEntryPtr>(hits[1].representedObject), bar);
    EXPECT_EQ(map.elementsContainingPoint(QPointF(100, 50)).size(), 0u);  // right edge is out
}

}  // namespace
