/*
 * Exercises the image helpers declared in core/ImageScaling. These cover aspect-ratio arithmetic,
 * fill and fit scaling, circular cropping, flattening onto an opaque background, tinting and JPEG
 * encoding. Most checks share the stripes() fixture, whose layout lets a single pixel colour show
 * which part of the source survived a crop. Failing inputs must come back as null images or empty
 * optionals. Two of those failures must also write an exact error line, which LogCapture collects.
 */
#include "core/ImageScaling.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ImageScaling, ScaledKeepingAspectRatio) {
    struct Case {
        bool lengthIsHeight;
        qreal length;
        QSizeF size;
        QSizeF expected;
    };
    // Each row scales size so that the chosen side equals length and the other side follows the
    // ratio. For 400x200 with length 100 as width, the factor is 100/400 = 0.25, giving 100x50. As
    // height it is 100/200 = 0.5, giving 200x100. A zero side on the input comes back as is, while
    // a zero length yields 0x0.
    const Case cases[] = {
        {false, 100, {400, 200}, {100, 50}},   // landscape, length as width
        {true, 100, {400, 200}, {200, 100}},   // landscape, length as height
        {false, 100, {200, 400}, {100, 200}},  // portrait
        {true, 100, {200, 400}, {50, 100}},
        {false, 100, {0, 300}, {0, 300}},  // a zero side comes back unchanged
        {true, 100, {300, 0}, {300, 0}},
        {true, 0, {300, 150}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledKeepingAspectRatio(c.lengthIsHeight, c.length, c.size), c.expected)
            << c.size.width() << "x" << c.size.height() << " to " << c.length;
    }
}

// Three vertical stripes: green, red twice as wide, green. Filling a square
// of the height cuts off exactly the two green stripes.
QImage stripes() {
    // Format_ARGB32 stores each channel in 8 bits, so the full green and red fills can later
    // compare equal to Qt::green and Qt::red.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    // Red covers x 50 to 149, leaving 50-pixel green stripes at each end. Scaled by 0.4, these
    // become exactly the 20 columns cut from each side of a 40x40 fill.
    painter.fillRect(QRect(50, 0, 100, 100), Qt::red);
    return image;
}

TEST(ImageScaling, ScaledToFillCentresAndCutsBothEndsEqually) {
    // Filling 40x40 scales by max(40/200, 40/100) = 0.4 to 80x40 and drops 20 columns on each
    // side. So even the edge columns 0, 1, 38 and 39 must be red.
    const QImage filled = scaledToFill(stripes(), QSizeF(40, 40));
    ASSERT_EQ(filled.size(), QSize(40, 40));
    for (int x : {0, 1, 20, 38, 39}) {
        for (int y : {0, 20, 39}) {
            EXPECT_EQ(filled.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
        }
    }
    // A wide target scales by the width: the whole width stays visible.
    const QImage wide = scaledToFill(stripes(), QSizeF(80, 20));
    // Here the factor is max(80/200, 20/100) = 0.4, giving 80x40 with 10 rows cut from top and
    // bottom. Columns 2, 40 and 77 map back to source x 5, 100 and 192.5, hence green, red, green.
    ASSERT_EQ(wide.size(), QSize(80, 20));
    EXPECT_EQ(wide.pixelColor(2, 10), QColor(Qt::green));
    EXPECT_EQ(wide.pixelColor(40, 10), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(77, 10), QColor(Qt::green));

    // A device pixel ratio of 2 doubles the pixel size to 80x80, while deviceIndependentSize stays
    // the requested 40x40.
    const QImage sharp = scaledToFill(stripes(), QSizeF(40, 40), 2.0);
    EXPECT_EQ(sharp.size(), QSize(80, 80));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(40, 40));

    // A zero width, a negative height and a 1e9-wide target must all give a null image rather than
    // a crop.
    for (QSizeF empty : {QSizeF(0, 40), QSizeF(40, -1), QSizeF(1e9, 10)}) {
        EXPECT_TRUE(scaledToFill(stripes(), empty).isNull());
    }
}

TEST(ImageScaling, CircularImageIsTransparentOutsideTheCircle) {
    // The circle's side is the shorter source side, 100, and the picture inside it comes from
    // filling that square.
    const QImage circle = circularImage(stripes());
    ASSERT_EQ(circle.size(), QSize(100, 100));
    ASSERT_TRUE(circle.hasAlphaChannel());
    for (QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99),
                          QPoint(10, 10), QPoint(88, 88)}) {
        // With the centre at (50, 50) and radius 50, (10, 10) lies about 56.6 away and (88, 88)
        // about 53.7. Both are therefore outside, like the four corners.
        EXPECT_EQ(circle.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
    // Inside, the picture as scaledToFill draws it: only the red middle stripe.
    for (QPoint inside :
         {QPoint(50, 50), QPoint(50, 2), QPoint(2, 50), QPoint(97, 50), QPoint(20, 20)}) {
        // (20, 20) is about 42.4 from the centre and (50, 2) is 48 from it, so both lie inside.
        // Every inside pixel is red because a 100x100 fill of the stripes keeps only the red
        // middle.
        EXPECT_EQ(circle.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
    }
    // A null source has no shorter side to crop to and must give a null result.
    EXPECT_TRUE(circularImage(QImage()).isNull());
}

TEST(ImageScaling, ScaledToFitTouchesTheTargetOnOneSide) {
    const struct {
        QSize source;
        QSizeF target;
        QSizeF expected;
    } cases[] = {
        {{100, 100}, {640, 1280}, {640, 640}},    // enlarged
        {{2000, 1000}, {640, 1280}, {640, 320}},  // reduced
        {{300, 200}, {100, 100}, {100, qreal(200) / 3}},
    };
    // The expected sizes match scaling by the smaller ratio. 100x100 into 640x1280 takes min(6.4,
    // 12.8) = 6.4, and 2000x1000 takes min(0.32, 1.28) = 0.32. 300x200 into 100x100 takes min(1/3,
    // 0.5), giving 100 by about 66.67.
    for (const auto& entry : cases) {
        QImage source(entry.source, QImage::Format_ARGB32);
        source.fill(Qt::red);
        const QImage fitted = scaledToFit(source, entry.target);
        // A tolerance of half a pixel lets the fractional 66.67 be rounded to a whole pixel count.
        EXPECT_NEAR(fitted.deviceIndependentSize().width(), entry.expected.width(), 0.5);
        EXPECT_NEAR(fitted.deviceIndependentSize().height(), entry.expected.height(), 0.5);
    }
    QImage source(10, 10, QImage::Format_ARGB32);
    // A target with a zero width leaves nothing to fit into and must yield a null image.
    EXPECT_TRUE(scaledToFit(source, QSizeF(0, 10)).isNull());
    // An empty image has nothing to scale and comes back.
    EXPECT_TRUE(scaledToFit(QImage(), QSizeF(10, 10)).isNull());
}

TEST(ImageScaling, OpaqueImageIsWhiteWhereThePictureIsTransparentOrClipped) {
    // The source is transparent everywhere except a blue band over x 10 to 29. Flattening must
    // therefore show white at x 2 and blue inside the band.
    QImage source(40, 20, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    QPainter(&source).fillRect(QRect(10, 0, 20, 20), Qt::blue);
    const std::optional<QImage> plain = opaqueImage(source, false);
    ASSERT_TRUE(plain);
    // The flattened result has no alpha channel; full blue and white still read back as 255 per
    // channel after the 5-bit storage.
    EXPECT_EQ(plain->format(), QImage::Format_RGB555);
    EXPECT_EQ(plain->size(), QSize(40, 20));
    EXPECT_EQ(plain->pixelColor(2, 10), QColor(Qt::white));
    EXPECT_EQ(plain->pixelColor(20, 10).blue(), 255);
    // (10, 0) is the band's top-left pixel, which stays blue when no ellipse is applied.
    EXPECT_EQ(plain->pixelColor(10, 0).blue(), 255);

    const std::optional<QImage> round = opaqueImage(source, true);
    ASSERT_TRUE(round);
    // With true, the picture is clipped to the ellipse inscribed in 40x20. From centre (20, 10)
    // with radii 20 and 10, the point (10, 0) gives 0.25 + 1 = 1.25 > 1, so it turns white while
    // the centre keeps its blue.
    EXPECT_EQ(round->pixelColor(10, 0), QColor(Qt::white));  // outside the ellipse
    EXPECT_EQ(round->pixelColor(20, 10).blue(), 255);

    LogCapture log;
    // A null source makes opaqueImage return nullopt and log exactly this line, followed by an
    // empty line.
    EXPECT_FALSE(opaqueImage(QImage(), true));
    EXPECT_EQ(log.text(),
              "Error in <Image+MainApp> cgImage(transformedFor:) [#181] No cgContext\n\n");
}

TEST(ImageScaling, TintedKeepsAlphaAndJpegDataReadsBack) {
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    // A half-transparent black pixel sits at (1, 1) on an otherwise fully transparent 4x4 image.
    source.setPixelColor(1, 1, QColor(0, 0, 0, 128));
    const QImage recoloured = tinted(source, Qt::red);
    // Tinting keeps each pixel's alpha while taking the tint's colour. The small tolerances on
    // alpha and red absorb rounding around the alpha of 128.
    EXPECT_EQ(recoloured.pixelColor(0, 0).alpha(), 0);
    const QColor tintedPixel = recoloured.pixelColor(1, 1);
    EXPECT_NEAR(tintedPixel.alpha(), 128, 1);
    EXPECT_NEAR(tintedPixel.red(), 255, 2);
    EXPECT_EQ(tintedPixel.green(), 0);

    // A named colour as the asked appearance shows it; an unknown name tints nothing.
    NamedColors::insert(u"Test.tint"_s, Qt::red, Qt::blue);
    // Test.tint is registered with red and blue. Under Appearance::dark, the pixel's blue channel
    // must equal the red channel that the plain red tint produced, so the blue colour applies.
    EXPECT_EQ(tintedForAppearance(source, u"Test.tint"_s, Appearance::dark).pixelColor(1, 1).blue(),
              tintedPixel.red());
    // reset removes the registered name, so the next call meets an unknown name and must return
    // the source unchanged.
    NamedColors::reset();
    EXPECT_EQ(tintedForAppearance(source, u"Test.tint"_s), source);

    // The JPEG bytes must decode back to the 200x100 size; pixel colours are not compared, since
    // JPEG does not keep them exactly.
    const std::optional<QByteArray> jpeg = jpegData(stripes());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), QSize(200, 100));
    LogCapture log;
    // A null image has nothing to encode, so jpegData returns nullopt and logs exactly one error
    // line, followed by an empty line.
    EXPECT_FALSE(jpegData(QImage()));
    EXPECT_EQ(log.text(), "Error in <OSDependentImage> jpegData() [#163] No cgImage\n\n");
}

}  // namespace
