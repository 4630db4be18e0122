#include "calendar/CalendarPainter.h"

#include "CalendarTestSupport.h"
#include "support/LogCapture.h"

#include "core/NamedColors.h"
#include "platform/foundation/Environment.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace calendartest;
using foundation::ScopedEnvironment;
using Preset = CalendarLayoutPreset;
using Type = CalendarEntry::EntryType;

constexpr double hour = 3600;

// March 2026 on a six-week Monday-first page (23 February to 5 April) in a
// 700 x 340 destination: columns 100 wide, rows 50 high from y 40. 4 March
// is the cell (200, 90, 100, 50); its bars start 30 points down.
class CalendarPainterTest : public ::testing::Test {
protected:
    void TearDown() override { NamedColors::reset(); }

    std::shared_ptr<CalendarContainer> page(const std::vector<CalendarEntryPtr>& entries,
                                            CalendarSpanMode mode = CalendarSpanMode::fixed6Weeks) {
        auto container = CalendarContainer::initFromSpan(monthSpan(2026, 3, mode));
        container->calendarEntries = entries;
        return container;
    }

    // Paints the page into a transparent image of the destination's size
    // and answers the image; the map is the container's.
    QImage paint(CalendarContainer& container, const CalendarLayout& layout,
                 QRectF rect = QRectF(0, 0, 700, 340), qreal pixelRatio = 1) {
        QImage image(std::max(1, int(rect.width())), std::max(1, int(rect.height())),
                     QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        DrawingDestination destination{rect, rect, &painter, pixelRatio, 1};
        CalendarPainter::draw(container, layout, destination);
        return image;
    }

    static std::vector<CalendarEntryPtr> entriesAt(const CalendarContainer& container,
                                                   QPointF point) {
        std::vector<CalendarEntryPtr> found;
        for (const DrawingElement& element : container.drawingMap.elementsContainingPoint(point)) {
            if (const auto* entry = std::any_cast<CalendarEntryPtr>(&element.representedObject)) {
                found.push_back(*entry);
            }
        }
        return found;
    }

    static std::vector<QRectF> rectsOf(const CalendarContainer& container,
                                       const CalendarEntryPtr& entry) {
        std::vector<QRectF> rects;
        for (const DrawingElement& element : container.drawingMap.elements) {
            const auto* drawn = std::any_cast<CalendarEntryPtr>(&element.representedObject);
            if (drawn && *drawn == entry) {
                rects.push_back(element.rect);
            }
        }
        return rects;
    }

    ScopedEnvironment environment;
    CalendarLayout layout = CalendarLayout::initForPreset(Preset::preset0);
};

TEST_F(CalendarPainterTest, RowsAndExpectedHeightFollowTheSpan) {
    const CalendarLayout report = CalendarLayout::initForPreset(Preset::preset3);
    EXPECT_EQ(
        CalendarPainter::numberOfRows(monthSpan(2027, 2, CalendarSpanMode::automatic), report), 4);
    EXPECT_EQ(
        CalendarPainter::numberOfRows(monthSpan(2026, 4, CalendarSpanMode::automatic), report), 5);
    EXPECT_EQ(CalendarPainter::numberOfRows(monthSpan(2026, 3), report), 6);
    // 50 x 1.0 per row + 10 + 16.
    EXPECT_EQ(CalendarPainter::expectedHeight(monthSpan(2026, 4, CalendarSpanMode::automatic),
                                              report, 350),
              276);

    LogCapture log;
    CalendarLayout noDays = report;
    noDays.numberOfDaysInRow = 0;
    EXPECT_FALSE(CalendarPainter::numberOfRows(monthSpan(2026, 3), noDays));
    EXPECT_FALSE(CalendarPainter::expectedHeight(monthSpan(2026, 3), noDays, 350));
    EXPECT_FALSE(CalendarPainter::expectedHeight(monthSpan(2026, 3), layout, 350));
    EXPECT_EQ(log.text(),
              "Error in CalendarPainter.numberOfRows: Invalid number of days in row\n"
              "Error in CalendarPainter.expectedHeight: Invalid number of days in row\n"
              "Error in CalendarPainter.expectedHeight: no fixedCellAspectRatioHW\n");
}

TEST_F(CalendarPainterTest, HitTestAnswersDayThenEntryAndNothingOutside) {
    const auto care = entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18), "Care");
    const auto container = page({care});
    paint(*container, layout);

    const auto inBar = container->drawingMap.elementsContainingPoint(QPointF(250, 125));
    ASSERT_EQ(inBar.size(), 2u);
    const auto* day = std::any_cast<CalendarDayPtr>(&inBar[0].representedObject);
    ASSERT_TRUE(day);
    EXPECT_EQ((*day)->dateInterval.start(), berlin(2026, 3, 4));
    EXPECT_EQ(inBar[0].rect, QRectF(200, 90, 100, 50));
    EXPECT_EQ(entriesAt(*container, QPointF(250, 125)), std::vector<CalendarEntryPtr>{care});
    // 08:00 to 18:00 of a 100-point day, snapped to whole points.
    EXPECT_EQ(rectsOf(*container, care), std::vector<QRectF>{QRectF(233, 120, 42, 15)});

    const auto besideBar = container->drawingMap.elementsContainingPoint(QPointF(280, 125));
    ASSERT_EQ(besideBar.size(), 1u);
    EXPECT_TRUE(std::any_cast<CalendarDayPtr>(&besideBar[0].representedObject));
    for (const QPointF outside :
         {QPointF(-1, 100), QPointF(700, 100), QPointF(50, 20), QPointF(50, 340)}) {
        EXPECT_TRUE(container->drawingMap.elementsContainingPoint(outside).empty()) << outside.x();
    }
}

TEST_F(CalendarPainterTest, BarRowsShareTheCellWithSpacersAndSnapToPixels) {
    std::vector<CalendarEntryPtr> entries;
    for (int n = 0; n < 3; ++n) {
        entries.push_back(entry(Type::care, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 18),
                                QStringLiteral("Care %1").arg(n)));
    }
    const auto container = page(entries);
    // Usable height 15, slot (15 - 4) / 3: bars 3.67 high every 5.67 points;
    // a ratio of 3 keeps those edges.
    paint(*container, layout, QRectF(0, 0, 700, 340), 3);
    std::vector<qreal> tops;
    for (const CalendarEntryPtr& care : entries) {
        const auto rects = rectsOf(*container, care);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_NEAR(rects[0].height(), 11.0 / 3, 1e-9);
        tops.push_back(rects[0].top());
    }
    std::sort(tops.begin(), tops.end());
    EXPECT_NEAR(tops[1] - tops[0], 17.0 / 3, 1e-9);
    EXPECT_NEAR(tops[2] - tops[1], 17.0 / 3, 1e-9);

    // Uneven columns: every edge on a device pixel of the ratio.
    for (const qreal ratio : {1.0, 2.0}) {
        paint(*container, layout, QRectF(0, 0, 703, 347), ratio);
        for (const DrawingElement& element : container->drawingMap.elements) {
            for (const qreal edge : {element.rect.left(), element.rect.right(), element.rect.top(),
                                     element.rect.bottom()}) {
                EXPECT_DOUBLE_EQ(edge * ratio, std::round(edge * ratio)) << ratio;
            }
        }
    }
}

TEST_F(CalendarPainterTest, LabelAfterARowCrossingBarLiesAfterItsLastPiece) {
    // Sunday 8 March 22:00 to Monday 02:00: the bar ends in Monday's cell
    // (0, 140) of the next row, and its label follows it there.
    const auto call =
        entry(Type::call, berlin(2026, 3, 8, 22), berlin(2026, 3, 9, 2), QStringLiteral("Call"));
    const auto container = page({call});
    paint(*container, layout);
    ASSERT_EQ(call->labelPlacement(), CalendarEntry::LabelPlacement::after);

    const auto rects = rectsOf(*container, call);
    ASSERT_EQ(rects.size(), 3u);  // Sunday's piece, Monday's piece, the label
    EXPECT_EQ(rects[0], QRectF(692, 120, 8, 15));
    EXPECT_EQ(rects[1], QRectF(0, 170, 8, 15));
    const QRectF label = rects[2];
    EXPECT_EQ(label.left(), rects[1].right() + 3);
    EXPECT_EQ(label.top(), 171);
    EXPECT_GT(label.width(), 50);
    EXPECT_LE(label.right(), 100);
    EXPECT_EQ(entriesAt(*container, QPointF(50, 175)), std::vector<CalendarEntryPtr>{call});
}

TEST_F(CalendarPainterTest, HolidayBoxIsMappedAfterItsDay) {
    const auto holiday = entry(Type::fixedPublicHoliday, berlin(2026, 3, 4), berlin(2026, 3, 5),
                               QStringLiteral("Feast"));
    holiday->contentColors = {QColor(Qt::darkGreen)};
    const auto container = page({holiday});
    const QImage image = paint(*container, layout);
    const auto rects = rectsOf(*container, holiday);
    ASSERT_EQ(rects.size(), 1u);
    // Below the header's top inset and margin, from its left inset.
    EXPECT_EQ(rects[0].topLeft(), QPointF(208, 98));
    EXPECT_EQ(rects[0].height(), 12);
    EXPECT_EQ(image.pixelColor(rects[0].topLeft().toPoint()), QColor(Qt::darkGreen));
}

TEST_F(CalendarPainterTest, AxisMarksTheFixedNowInItsDay) {
    layout.fixedCurrentDate = berlin(2026, 3, 4, 12);
    const auto container = page({});
    const QImage image = paint(*container, layout);
    const QColor red = *NamedColors::color(NamedColors::redColorName());
    // Half way through the 4 March cell (200 to 300).
    EXPECT_EQ(image.pixelColor(250, 110), red);
    EXPECT_NE(image.pixelColor(249, 110), red);
    EXPECT_NE(image.pixelColor(150, 110), red);
}

TEST_F(CalendarPainterTest, LightAndDarkAppearancesPaintTheirOwnGrid) {
    const auto gridPixel = [this](Appearance appearance) {
        NamedColors::setCurrentAppearance(appearance);
        const CalendarLayout themed = CalendarLayout::initForPreset(Preset::preset0);
        const auto container = page({});
        // The top edge of the 4 March cell.
        return paint(*container, themed).pixelColor(250, 90);
    };
    const QColor light = gridPixel(Appearance::light);
    const QColor dark = gridPixel(Appearance::dark);
    EXPECT_GT(light.alpha(), 0);
    EXPECT_GT(dark.alpha(), 0);
    EXPECT_LT(light.red(), 64);
    EXPECT_GT(dark.red(), 192);
}

TEST_F(CalendarPainterTest, BadPagesArePaintedOrClipped) {
    // An empty page maps its 42 days.
    const auto empty = page({});
    paint(*empty, layout);
    EXPECT_EQ(empty->drawingMap.elements.size(), 42u);

    // Thousands of entries on one day leave no room for bars.
    std::vector<CalendarEntryPtr> crowd;
    for (int n = 0; n < 1000; ++n) {
        crowd.push_back(entry(Type::memo, berlin(2026, 3, 4, 8), berlin(2026, 3, 4, 9)));
    }
    const auto crowded = page(crowd);
    paint(*crowded, layout);
    EXPECT_EQ(crowded->drawingMap.elements.size(), 42u);

    // A very long title is cut to its bar.
    const auto longTitle = entry(Type::care, berlin(2026, 3, 4, 1), berlin(2026, 3, 4, 23),
                                 QString(100'000, QLatin1Char('x')));
    const auto titled = page({longTitle});
    const QImage image = paint(*titled, layout);
    EXPECT_EQ(image.pixelColor(350, 125).alpha(), 0);

    // No pixel ratio: drawn at 1.
    paint(*titled, layout, QRectF(0, 0, 700, 340), 0);
    EXPECT_EQ(rectsOf(*titled, longTitle), std::vector<QRectF>{QRectF(204, 120, 92, 15)});

    // No room at all.
    for (const QRectF rect : {QRectF(0, 0, 0, 0), QRectF(10, 10, -700, -340), QRectF(0, 0, 7, 5)}) {
        const auto small = page({longTitle});
        paint(*small, layout, rect);
        for (const DrawingElement& element : small->drawingMap.elements) {
            EXPECT_FALSE(std::any_cast<CalendarEntryPtr>(&element.representedObject));
        }
    }
}

}  // namespace
