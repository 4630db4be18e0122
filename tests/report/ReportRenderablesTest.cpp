/*
 * Tests the report's drawable pieces on a page from PageFixture: text styles and attributed text,
 * RenderableText measuring and splitting at a page break, RenderableImageCollection's row layout,
 * splitting and drawing, and RenderablePersonDrawing's disc, square, initials and photo styles.
 * Sizes come from size(width), page breaks from split(room), which gives a head and a tail and
 * says whether anything fits, and pixels are read from finishedPage() after render. Resetting the
 * fixture's m_scope removes the graphics context. After that, the tests expect zero sizes and
 * messages in m_log.
 */
#include "report/RenderableImageCollection.h"
#include "report/RenderablePersonDrawing.h"
#include "report/ReportText.h"

#include "report/PageFixture.h"
#include "report/ReportFixture.h"

#include "core/text/TextFrame.h"

#include <QBuffer>

using text::AttributedText;
using text::ParagraphStyle;
using text::TextRunAttributes;

namespace {

// A single default paragraph style is shared so tests can compare it with the style found in the
// built text.
const ParagraphStyle plain;

AttributedText bodyText(const QString& string) {
    // Body text in style8, with no event status and no extra attributes.
    return reportText(ReportTextStyle::style8, plain, std::nullopt, std::nullopt, string);
}

QString words(int count) {
    // Builds "word0 word1 …" up to count words, separated by single spaces.
    QStringList list;
    for (int index = 0; index < count; ++index) {
        list.append(QStringLiteral("word%1").arg(index));
    }
    return list.join(' ');
}

QImage filled(int width, int height, Qt::GlobalColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(ReportTextStyles, FontsColoursAndMerging) {
    const TextRunAttributes heading = reportTextAttributes(ReportTextStyle::style11);
    // style11 is the kerned, medium-weight, 9-point black heading style. style10 has no kern, and
    // style0 is white.
    EXPECT_EQ(heading.kern, 1.0f);
    EXPECT_EQ(heading.foregroundColor, QColor(Qt::black));
    EXPECT_EQ(heading.font->weight(), QFont::Medium);
    EXPECT_EQ(heading.font->pointSizeF(), 9);
    EXPECT_FALSE(reportTextAttributes(ReportTextStyle::style10).kern);
    EXPECT_EQ(reportTextAttributes(ReportTextStyle::style0).foregroundColor, QColor(Qt::white));
    EXPECT_EQ(reportFont(ReportTextStyle::style3).pointSizeF(), 15);

    const AttributedText canceled =
        reportText(ReportTextStyle::style1, plain, CustodyEventStatus::canceled, std::nullopt, "x");
    // A canceled status adds strikethrough style 1 and keeps the text black, while the paragraph
    // style passes through unchanged.
    EXPECT_EQ(canceled.attributesAt(0).foregroundColor, QColor(Qt::black));
    EXPECT_EQ(canceled.attributesAt(0).strikethroughStyle, 1);
    EXPECT_EQ(canceled.attributesAt(0).paragraphStyle, plain);

    TextRunAttributes extra;
    extra.foregroundColor = QColor(Qt::red);
    // Extra attributes are merged over the style, so their red replaces the style's colour.
    const AttributedText red =
        reportText(ReportTextStyle::style1, plain, CustodyEventStatus::planned, extra, "x");
    EXPECT_EQ(red.attributesAt(0).foregroundColor, QColor(Qt::red));
}

using ReportTextTest = PageFixture;

TEST_F(ReportTextTest, MeasuresAndNeedsAContext) {
    const AttributedText text = bodyText(words(40));
    const QSizeF size = RenderableText(text).size(200);
    EXPECT_LE(size.width(), 200);
    // At width 200, forty words wrap to more than three body lines.
    EXPECT_GT(size.height(), 3 * text::defaultLineHeight(reportFont(ReportTextStyle::style8)));

    m_scope.reset();
    // Without a graphics context, measuring gives an empty size and logs the error instead of
    // throwing.
    EXPECT_EQ(RenderableText(text).size(200), QSizeF(0, 0));
    EXPECT_TRUE(
        m_log.contains("Error in <ReportText.cpp> render(with:verticalAlignment:draw:) [#"));
    EXPECT_TRUE(m_log.contains("Current graphics context is nil\n"));
}

TEST_F(ReportTextTest, SplitsAtAPageBreakWithEllipses) {
    TextRunAttributes red = reportTextAttributes(ReportTextStyle::style8);
    red.foregroundColor = QColor(Qt::red);
    AttributedText text = bodyText(words(60));
    // The red tail lets the test check that attributes carry over to the part after the split.
    text.append(QStringLiteral(" tail words in red"), red);
    const RenderableText item(text);
    const qreal lineHeight = text::defaultLineHeight(reportFont(ReportTextStyle::style8));
    // The room is three and a half lines, so the head has to stop at a whole line inside it.
    const qreal room = 3.5 * lineHeight;

    const auto parts = item.split(QSizeF(150, room));
    ASSERT_TRUE(parts.fits());
    const auto& head = dynamic_cast<const RenderableText&>(*parts.head).text();
    const auto& tail = dynamic_cast<const RenderableText&>(*parts.tail).text();
    EXPECT_TRUE(head.string().endsWith("..."));
    EXPECT_TRUE(tail.string().startsWith("..."));
    EXPECT_LE(parts.head->size(150).height(), room);
    // Dropping the three-dot ellipsis from each side and joining the parts gives back the original
    // string, so no characters are lost or repeated at the break.
    EXPECT_EQ(head.string().chopped(3) + tail.string().mid(3), text.string());
    // The tail's first character has the attributes of the original character at the split point,
    // which is the head's length minus its ellipsis.
    EXPECT_EQ(tail.attributesAt(0), text.attributesAt(head.length() - 3));

    // A text that just fits is placed whole.
    const qreal whole = item.size(150).height();
    // A room exactly as tall as the whole text gives an unsplit head and an empty tail.
    const auto all = item.split(QSizeF(150, whole));
    ASSERT_TRUE(all.fits());
    EXPECT_EQ(dynamic_cast<const RenderableText&>(*all.head).text(), text);
    EXPECT_TRUE(all.tail->isEmpty());

    // Fewer than two lines never start a text at the end of a page.
    EXPECT_FALSE(item.split(QSizeF(150, 2 * lineHeight)).fits());
    // Empty text fits even in a 1-point room, while text without font attributes never fits.
    EXPECT_TRUE(RenderableText(AttributedText()).split(QSizeF(150, 1)).fits());
    EXPECT_FALSE(RenderableText(AttributedText("no font")).split(QSizeF(150, 100)).fits());
}

// A megabyte of text splits in a bounded number of layouts.
TEST_F(ReportTextTest, SplitsAMegabyteText) {
    // 1 << 17 gives 131072 words, cut to the first 1 << 20 = 1048576 characters.
    const AttributedText text = bodyText(words(1 << 17).left(1 << 20));
    const auto parts = RenderableText(text).split(QSizeF(532, 700));
    ASSERT_TRUE(parts.fits());
    EXPECT_LE(parts.head->size(532).height(), 700);
    // The head holds more than 1000 characters, so the split fills the page instead of giving up
    // with a tiny head.
    EXPECT_GT(dynamic_cast<const RenderableText&>(*parts.head).text().length(), 1000);
}

using ImageCollectionTest = PageFixture;

TEST_F(ImageCollectionTest, LaysImagesOutInRows) {
    const auto collection = RenderableImageCollection::make(
        {filled(400, 300, Qt::red), filled(400, 300, Qt::blue), filled(400, 300, Qt::green)});
    // The 400×300 images are drawn at 100×75. Width 0 lays them all in one row: 3·100 plus two
    // 10-point gaps gives 320.
    EXPECT_EQ(collection->size(0), QSizeF(320, 75));
    // A later row starts at the unrounded origin.
    EXPECT_EQ(collection->size(210), QSizeF(210.5, 155));
    const auto pair =
        RenderableImageCollection::make({filled(400, 300, Qt::red), filled(400, 300, Qt::blue)});
    EXPECT_EQ(pair->size(210), QSizeF(210, 75));
    // At width 209 the pair no longer fits in one row, so it wraps to the same two-row height of
    // 155.
    EXPECT_EQ(pair->size(209).height(), 155);
    const auto elements = collection->drawingElements(QPointF(10.4, 20.6), 210);
    ASSERT_EQ(elements.size(), 3);
    // The first row starts at 10.5 and 120.5, which are 110 apart. The wrapped third image keeps
    // the unrounded x of 10.4 and sits 80 points lower.
    EXPECT_EQ(elements[0].rect, QRectF(10.5, 21.5, 100, 75));
    EXPECT_EQ(elements[1].rect, QRectF(120.5, 21.5, 100, 75));
    EXPECT_EQ(elements[2].rect, QRectF(10.4, 101.5, 100, 75));

    // A room of 100 holds the 75-point first row but not the second, so the head keeps two images
    // and the tail one. A room of 50 holds no row at all.
    const auto parts = collection->split(QSizeF(210, 100));
    ASSERT_TRUE(parts.fits());
    EXPECT_EQ(dynamic_cast<const RenderableImageCollection&>(*parts.head).images().size(), 2);
    EXPECT_EQ(dynamic_cast<const RenderableImageCollection&>(*parts.tail).images().size(), 1);
    EXPECT_FALSE(collection->split(QSizeF(210, 50)).fits());

    // Rendering at width 0 puts all three images in one row, so x 50 falls in the first image and
    // x 160 in the second.
    collection->render(QPointF(0, 0), 0, true);
    const QImage& page = finishedPage();
    EXPECT_EQ(page.pixelColor(50, 40), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(160, 40), QColor(Qt::blue));
}

TEST_F(ImageCollectionTest, BadImagesAreSkippedOrLogged) {
    const auto wide =
        RenderableImageCollection::make({filled(2000, 40, Qt::red), filled(40, 40, Qt::blue)});
    // The 2000-wide image is dropped with a log message, and only the 40×40 one remains, scaled by
    // the same quarter to 10×10.
    EXPECT_EQ(wide->size(100), QSizeF(10, 10));
    EXPECT_TRUE(m_log.contains("drawingElements(origin:width:) "));
    EXPECT_TRUE(m_log.contains("Too wide image ignored\n"));

    m_log.clear();
    const auto broken = RenderableImageCollection::make({QImage(), filled(40, 40, Qt::blue)});
    // A null QImage is skipped at render with a log message, and render returns the size of the
    // remaining image.
    EXPECT_EQ(broken->render(QPointF(0, 0), 100, true), QSizeF(10, 10));
    EXPECT_TRUE(m_log.contains("No cgImage\n"));

    m_scope.reset();
    EXPECT_EQ(broken->size(100), QSizeF(0, 0));
    EXPECT_TRUE(m_log.contains("Current graphics context is nil)\n"));
}

class PersonDrawingTest : public PageFixture {
protected:
    static QColor pixel(const QImage& page, int x, int y) { return page.pixelColor(x, y); }
    // A stored caregiver "A" from the report fixture. Tests change its name or blobs as needed.
    CustodyPerson m_person = reportfixture::caregiver("A");
};

TEST_F(PersonDrawingTest, DrawsDiscSquareAndInitials) {
    using Style = RenderablePersonDrawing::DrawingStyle;
    m_person.name = QStringLiteral("Anna Berg");
    const QColor colour = m_person.colorEncoded.color();
    const RenderablePersonDrawing disc(m_person, 30, Style::circleWithInitials);
    // A drawing is a fixed 30×30 square whatever width is passed, and it never fits a split.
    EXPECT_EQ(disc.size(0), QSizeF(30, 30));
    EXPECT_FALSE(disc.split(QSizeF(100, 100)).fits());
    disc.render(QPointF(0, 0), 0, true);
    // The three styles are rendered side by side at x 0, 100 and 200, so each can be read from the
    // same page.
    RenderablePersonDrawing(m_person, 30, Style::squareLight).render(QPointF(100, 0), 0, true);
    RenderablePersonDrawing(m_person, 30, Style::square).render(QPointF(200, 0), 0, true);
    const QImage& page = finishedPage();

    // A pixel near the corner lies outside the disc and stays white, while x 4 on the middle row
    // lies inside the disc.
    EXPECT_EQ(pixel(page, 2, 2), QColor(Qt::white));  // outside the disc
    EXPECT_EQ(pixel(page, 4, 15), colour);
    int whiteInside = 0;
    // Counts near-white pixels (lightness above 230) in the 16×16 centre, where the initials are
    // drawn over the disc.
    for (int x = 8; x < 24; ++x) {
        for (int y = 8; y < 24; ++y) {
            whiteInside += pixel(page, x, y).lightness() > 230;
        }
    }
    EXPECT_GT(whiteInside, 5);  // the initials
    const QColor light = pixel(page, 115, 15);
    // The light square mixes 30% of the colour with 70% white, checked on the red channel within
    // 0.02.
    EXPECT_NEAR(light.redF(), 0.3 * colour.redF() + 0.7, 0.02);
    EXPECT_EQ(pixel(page, 215, 15), colour);
}

TEST_F(PersonDrawingTest, PhotoReplacesDiscAndInitials) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // An 80×80 green PNG is stored as the person's portrait-photo blob.
    filled(80, 80, Qt::green).save(&buffer, "PNG");
    m_person.name = QStringLiteral("Anna Berg");
    m_person.blobContainer.items.push_back(BlobItem::initWithData(
        png, QStringLiteral("public.png"), BlobItem::Purpose::portraitPhoto, {}, false));
    RenderablePersonDrawing(m_person, 30,
                            RenderablePersonDrawing::DrawingStyle::circleWithPhotoOrInitials)
        .render(QPointF(0, 0), 0, true);
    const QImage& page = finishedPage();
    // A row through the middle is all green, so the photo covers the disc and the initials. The
    // corner pixel stays white.
    for (int x = 8; x < 24; ++x) {
        EXPECT_EQ(pixel(page, x, 15), QColor(Qt::green));
    }
    EXPECT_EQ(pixel(page, 1, 1), QColor(Qt::white));
}

TEST_F(PersonDrawingTest, AnUndecodablePhotoGivesTheDisc) {
    m_person.blobContainer.items.push_back(
        BlobItem::initWithData(QByteArray("not an image"), QStringLiteral("public.png"),
                               BlobItem::Purpose::portraitPhoto, {}, false));
    RenderablePersonDrawing(m_person, 30,
                            RenderablePersonDrawing::DrawingStyle::circleWithPhotoOrInitials)
        .render(QPointF(0, 0), 0, true);
    // Bytes that do not decode as an image fall back to the person's coloured disc.
    EXPECT_EQ(pixel(finishedPage(), 4, 15), m_person.colorEncoded.color());
}

TEST_F(PersonDrawingTest, NeedsAContext) {
    m_scope.reset();
    // Without a graphics context, the drawing's size is empty and the missing context is logged.
    EXPECT_EQ(RenderablePersonDrawing(m_person, 10, RenderablePersonDrawing::DrawingStyle::circle)
                  .size(0),
              QSizeF(0, 0));
    EXPECT_TRUE(m_log.contains("No current graphics context\n"));
}

}  // namespace
