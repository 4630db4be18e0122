/*
 * Checks the free functions that paint calendar bars and pie slices. fillBar stacks its colours in
 * horizontal stripes and, from the status, picks a solid fill, a hatch, or a hatch with
 * strikethrough stripes. setPatternFillColor rejects a colour without components, and
 * fillPieSlices splits a disc among its colours. Each test draws into a fresh transparent image
 * through painted, then counts or samples the pixels. Tests that change the "BarStrikethrough"
 * named colour rely on the fixture resetting NamedColors afterwards.
 */
#include "calendar/BarPatternFill.h"

#include "support/LogCapture.h"

#include "core/NamedColors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QColor blue(0, 0, 255);
const QColor green(0, 255, 0);
const QColor red(255, 0, 0);

QImage painted(QSize size, const std::function<void(QPainter&)>& draw) {
    // The image starts fully transparent, so any pixel with alpha was put there by draw.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// How many pixels of the row (or of the whole image) have the colour,
// ignoring alpha and antialiasing fringes.
int countNear(const QImage& image, QRgb rgb, int row = -1) {
    // The default row of -1 counts the whole image; a row outside the image counts nothing.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (row >= 0 && y != row) {
            continue;
        }
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            const QColor wanted = QColor::fromRgb(rgb);
            // A pixel matches when it is nearly opaque (alpha above 200) and each channel is
            // within 39 of the wanted one, so blended edge pixels of stripes and hatches are left
            // out.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - wanted.red()) < 40 &&
                std::abs(pixel.green() - wanted.green()) < 40 &&
                std::abs(pixel.blue() - wanted.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

class BarPatternFillTest : public ::testing::Test {
protected:
    // Tests insert and remove the "BarStrikethrough" colour; resetting here keeps those changes
    // from reaching later tests.
    void TearDown() override { NamedColors::reset(); }
};

TEST_F(BarPatternFillTest, ColoursAreStackedInEqualStripesFirstOnTop) {
    const QImage image = painted(QSize(30, 12), [](QPainter& painter) {
        fillBar(painter, {red, green, blue}, CustodyEventStatus::actual, QRectF(0, 0, 30, 12));
    });
    const struct {
        int row;
        QColor color;
    } rows[] = {{0, red}, {3, red}, {4, green}, {7, green}, {8, blue}, {11, blue}};
    // With 12 rows and three colours each stripe is 4 rows high: red on rows 0 to 3, green on 4 to
    // 7, blue on 8 to 11. The first and last row of each stripe must be filled across all 30
    // columns.
    for (const auto& row : rows) {
        EXPECT_EQ(countNear(image, row.color.rgb(), row.row), 30) << row.row;
    }
}

TEST_F(BarPatternFillTest, LeavesThePaintersPenAndBrushAsTheyWere) {
    const QPen pen(green, 3);
    const QBrush brush(blue, Qt::Dense4Pattern);
    // Each status goes through a different fill, and each must hand back the pen and brush set
    // just before the call.
    for (const CustodyEventStatus status :
         {CustodyEventStatus::actual, CustodyEventStatus::planned, CustodyEventStatus::canceled}) {
        painted(QSize(30, 12), [&](QPainter& painter) {
            painter.setPen(pen);
            painter.setBrush(brush);
            fillBar(painter, {red, green}, status, QRectF(0, 0, 30, 12));
            EXPECT_EQ(painter.pen(), pen);
            EXPECT_EQ(painter.brush(), brush);
        });
    }
}

TEST_F(BarPatternFillTest, StatusChoosesSolidHatchOrHatchWithStripes) {
    // Green stripes set the strikethrough apart from the blue fill.
    NamedColors::insert(QStringLiteral("BarStrikethrough"), green, green);
    const auto bar = [](CustodyEventStatus status) {
        return painted(QSize(40, 40), [status](QPainter& painter) {
            fillBar(painter, {blue}, status, QRectF(0, 0, 40, 40));
        });
    };
    const QImage actual = bar(CustodyEventStatus::actual);
    const QImage planned = bar(CustodyEventStatus::planned);
    const QImage canceled = bar(CustodyEventStatus::canceled);

    // A solid fill covers all 40 × 40 = 1600 pixels.
    EXPECT_EQ(countNear(actual, blue.rgb()), 1600);
    // A hatch leaves gaps between its lines.
    const int hatched = countNear(planned, blue.rgb());
    EXPECT_GT(hatched, 100);
    EXPECT_LT(hatched, 1400);
    EXPECT_EQ(countNear(planned, green.rgb()), 0);
    // virtualSpot must draw exactly like planned, and unscheduled exactly like actual, pixel for
    // pixel.
    EXPECT_EQ(bar(CustodyEventStatus::virtualSpot), planned);
    EXPECT_EQ(bar(CustodyEventStatus::unscheduled), actual);
    // The strikethrough stripes lie over the hatch.
    EXPECT_GT(countNear(canceled, green.rgb()), 100);
    EXPECT_GT(countNear(canceled, blue.rgb()), 0);
}

TEST_F(BarPatternFillTest, StrikethroughTakesTheStripeAlphaAndFallsBackToRed) {
    // With the named colour gone, the stripes must fall back to red.
    NamedColors::remove(QStringLiteral("BarStrikethrough"));
    const QImage image = painted(QSize(40, 40), [](QPainter& painter) {
        fillBar(painter, {blue}, CustodyEventStatus::canceled, QRectF(0, 0, 40, 40));
    });
    EXPECT_GT(countNear(image, red.rgb()), 100);

    NamedColors::insert(QStringLiteral("BarStrikethrough"), green, green);
    QColor faint = blue;
    faint.setAlphaF(0.5f);
    const QImage half = painted(QSize(40, 40), [&](QPainter& painter) {
        fillBar(painter, {faint}, CustodyEventStatus::canceled, QRectF(0, 0, 40, 40));
    });
    int maximumAlpha = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            maximumAlpha = std::max(maximumAlpha, qAlpha(half.pixel(x, y)));
        }
    }
    // Two half-transparent layers at most: never opaque.
    EXPECT_GT(maximumAlpha, 100);
    // The stripes take the fill's half alpha, so two layers reach about 255 × (1 − 0.5 × 0.5) ≈
    // 191, below 230. An opaque stripe would reach 255.
    EXPECT_LT(maximumAlpha, 230);
}

TEST_F(BarPatternFillTest, EmptyColoursAndInvalidColoursDrawNothingNew) {
    const QImage empty = painted(QSize(10, 10), [](QPainter& painter) {
        fillBar(painter, {}, CustodyEventStatus::actual, QRectF(0, 0, 10, 10));
        fillPieSlices(painter, {}, QRectF(0, 0, 10, 10), 5);
    });
    // No nearly opaque dark pixel and a transparent centre show that neither call drew anything
    // for an empty colour list.
    EXPECT_EQ(countNear(empty, Qt::black), 0);
    EXPECT_EQ(qAlpha(empty.pixel(5, 5)), 0);

    LogCapture log;
    painted(QSize(10, 10), [](QPainter& painter) {
        painter.setBrush(green);
        // An invalid QColor has no components, so the call only logs and leaves the green brush in
        // place.
        setPatternFillColor(painter, PatternShape::ShapeStyle::planned, QColor());
        EXPECT_EQ(painter.brush().color(), green);
    });
    EXPECT_EQ(log.text(), "Error in CGContext.setPatternFillColor: No rgbaComponents\n");
}

TEST_F(BarPatternFillTest, PieSlicesDivideTheLimitedCircle) {
    // 40 x 10 with a maximum radius of 20: a disc of radius 5 around (20, 5).
    const QImage one = painted(QSize(40, 10), [](QPainter& painter) {
        fillPieSlices(painter, {red}, QRectF(0, 0, 40, 10), 20);
    });
    // (17, 2) lies about 4.24 from the centre, inside radius 5; (12, 5) and (28, 5) lie 8 away,
    // outside.
    EXPECT_EQ(QColor(one.pixel(20, 5)), red);
    EXPECT_EQ(QColor(one.pixel(17, 2)), red);
    EXPECT_EQ(qAlpha(one.pixel(12, 5)), 0);
    EXPECT_EQ(qAlpha(one.pixel(28, 5)), 0);

    // Four quarters from angle 0, turning from the x axis towards the y axis.
    const QImage four = painted(QSize(40, 40), [](QPainter& painter) {
        fillPieSlices(painter, {red, green, blue, Qt::black}, QRectF(0, 0, 40, 40), 100);
    });
    // With y pointing down, the first quarter runs from the positive x axis to the positive y
    // axis, the lower right. The rest follow clockwise on screen: lower left, upper left, upper
    // right. The limit of 100 exceeds the box, so the disc has radius 20, and each sample, about
    // 14 from the centre, lies inside it.
    EXPECT_EQ(QColor(four.pixel(30, 30)), red);
    EXPECT_EQ(QColor(four.pixel(10, 30)), green);
    EXPECT_EQ(QColor(four.pixel(10, 10)), blue);
    EXPECT_EQ(QColor(four.pixel(30, 10)), QColor(Qt::black));
}

}  // namespace
