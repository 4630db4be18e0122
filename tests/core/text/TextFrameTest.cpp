/*
 * Tests text layout and drawing: font lookup by name with a bundled fallback, runs of attributed
 * text, wrapping and truncation in TextFrame, and drawInRect with its reuse of laid-out frames and
 * kept pictures. Most tests build text with styled, lay it out at a width and compare line counts
 * and sizes with defaultLineHeight, or render into images and compare pixels. Several tests check
 * drawInRect against drawing a TextFrame by hand, so both paths must keep choosing the same lines.
 * The last test reads a written PDF for link annotations.
 */
#include "core/text/AttributedText.h"
#include "core/text/GraphicsContext.h"
#include "core/text/TextFonts.h"
#include "core/text/TextFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace text;

namespace {

// Builds attributes with the named font at the given size in points and an optional paragraph
// style for alignment and line breaking. Everything else keeps its default.
TextRunAttributes styled(qreal size, std::optional<ParagraphStyle> paragraph = {}) {
    TextRunAttributes attributes;
    attributes.font = fontNamed(QStringLiteral("Helvetica Neue"), size);
    attributes.paragraphStyle = paragraph;
    return attributes;
}

// At size 10 this text wraps to more than three lines at 100 points.
const QString words = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the children watch from the garden");

TEST(TextFonts, AliasAndFallback) {
    // A name with a weight suffix maps to the sans family at medium weight. The font it resolves
    // to is the bundled one checked below.
    const QFont medium = fontNamed(QStringLiteral("HelveticaNeue-Medium"), 9);
    EXPECT_EQ(medium.family(), sansFamily());
    EXPECT_EQ(medium.weight(), QFont::Medium);
    EXPECT_EQ(medium.pointSizeF(), 9);
    EXPECT_EQ(QFontInfo(medium).family(), "Liberation Sans");
    // Built in, whatever the machine has installed.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/fonts/LiberationSans-Regular.ttf")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/fonts/LiberationSans-Bold.ttf")));

    // For an unknown family the size is kept, the weight is normal and another family is chosen.
    const QFont missing = fontNamed(QStringLiteral("No Such Font Family"), 8);
    EXPECT_EQ(missing.pointSizeF(), 8);
    EXPECT_EQ(missing.weight(), QFont::Normal);
    EXPECT_NE(missing.family(), "No Such Font Family");
}

TEST(AttributedText, RunsAppendAndCut) {
    TextRunAttributes red;
    red.foregroundColor = QColor(Qt::red);
    AttributedText text(QStringLiteral("ab"));
    text.append(QStringLiteral("cd"));
    text.append(QStringLiteral("ef"), red);
    // Appending without attributes extends the first run to "abcd". Appending with red starts a
    // second run at offset 4 with length 2.
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs().at(1), (AttributedText::Run{4, 2, red}));

    // mid(3, 2) gives "de", where d keeps the default attributes and e is red. A start past the
    // end gives empty text, and a negative index gives the defaults.
    const AttributedText middle = text.mid(3, 2);
    EXPECT_EQ(middle.string(), "de");
    EXPECT_EQ(middle.attributesAt(1), red);
    EXPECT_EQ(middle.attributesAt(0), TextRunAttributes{});
    EXPECT_EQ(text.mid(10).string(), "");
    EXPECT_EQ(text.attributesAt(-1), TextRunAttributes{});

    TextRunAttributes merged = red;
    TextAttributes strike;
    strike.strikethroughStyle = TextAttributes::strikethroughSingle;
    strike.foregroundColor = QColor(Qt::black);
    // Fields set in the merged attributes override the existing ones, so black replaces red and
    // strikethrough is added.
    merged.merge(strike);
    EXPECT_EQ(merged.foregroundColor, QColor(Qt::black));
    EXPECT_EQ(merged.strikethroughStyle, 1);
}

TEST(TextFrame, MeasuresInPoints) {
    const AttributedText line(QStringLiteral("Hello"), styled(10));
    // Width 0 does not wrap: "Hello" stays on one line, which is wider than 15 points.
    const TextFrame frame(line, 0);
    EXPECT_EQ(frame.lineCount(), 1);
    EXPECT_DOUBLE_EQ(frame.usedSize().height(), defaultLineHeight(*styled(10).font));
    // DejaVu Sans is about 1.16 em tall: points at 72 dpi, not pixels at 96.
    EXPECT_NEAR(frame.usedSize().height(), 11.6, 0.8);
    EXPECT_GT(frame.usedSize().width(), 15);

    // A line break in the text gives two lines, although 200 points would hold both.
    const TextFrame twoLines(AttributedText(QStringLiteral("a\nb"), styled(10)), 200);
    EXPECT_EQ(twoLines.lineCount(), 2);
}

TEST(TextFrame, WrapsToTheWidth) {
    const AttributedText text(words, styled(10));
    const TextFrame frame(text, 100);
    EXPECT_GT(frame.lineCount(), 3);
    EXPECT_LE(frame.usedSize().width(), 100);
    // The height is exactly the line count times the default line height, so wrapped lines add no
    // spacing.
    EXPECT_DOUBLE_EQ(frame.usedSize().height(),
                     frame.lineCount() * defaultLineHeight(*styled(10).font));
}

TEST(TextFrame, TruncatesAtGraphemes) {
    struct Case {
        const char* name;
        LineBreakMode mode;
    };
    // "é" written as e + combining acute: never cut between the two.
    const QString accented = QString(QStringLiteral("e\u0301")).repeated(60);
    // In every mode the text must fit one 60-point line with an ellipsis (U+2026). The e and its
    // combining acute stay paired: their counts are equal and no accent starts the line.
    for (const Case& c :
         {Case{"tail", LineBreakMode::truncatingTail}, Case{"head", LineBreakMode::truncatingHead},
          Case{"middle", LineBreakMode::truncatingMiddle}}) {
        SCOPED_TRACE(c.name);
        const AttributedText text(accented,
                                  styled(10, ParagraphStyle{TextAlignment::left, c.mode}));
        const TextFrame frame(text, 60);
        const QString shown = frame.displayedText().string();
        EXPECT_EQ(frame.lineCount(), 1);
        EXPECT_LE(frame.usedSize().width(), 60);
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_EQ(shown.count(QLatin1Char('e')), shown.count(QChar(0x0301)));
        EXPECT_FALSE(shown.startsWith(QChar(0x0301)));
    }
    const AttributedText fits(
        QStringLiteral("ab"),
        styled(10, ParagraphStyle{TextAlignment::center, LineBreakMode::truncatingMiddle}));
    // Text that fits comes back unchanged, attributes included.
    EXPECT_EQ(TextFrame(fits, 60).displayedText(), fits);
}

TEST(TextFrame, LastVisibleLineEndsInEllipsis) {
    const AttributedText text(words, styled(10));
    // The fourth argument caps the layout at two lines, and the second line is cut with an
    // ellipsis. At 1000 points the text needs no cut and comes back unchanged.
    const TextFrame frame(text, 100, nullptr, 2);
    EXPECT_EQ(frame.lineCount(), 2);
    EXPECT_TRUE(frame.displayedText().string().endsWith(QChar(0x2026)));
    EXPECT_DOUBLE_EQ(frame.usedSize().height(), 2 * defaultLineHeight(*styled(10).font));
    EXPECT_EQ(TextFrame(text, 1000, nullptr, 2).displayedText(), text);
}

TEST(TextFrame, DrawInRectKeepsTheLinesThatFit) {
    const AttributedText text(words, styled(10));
    const qreal line = defaultLineHeight(*styled(10).font);
    const qreal allLines = TextFrame(text, 100).usedSize().height();
    // The text must need more than three lines so that the rect heights below give different
    // results.
    ASSERT_GT(allLines, 3 * line);
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A rect keeps only whole lines that fit its height: 2.5 lines draw 2 and 1.9 lines draw 1,
    // while half a line still draws one. Height 0 sets no limit and draws every line. A width of 0
    // or below draws nothing.
    const struct {
        QRectF rect;
        qreal height;
    } cases[] = {
        {QRectF(0, 0, 100, 2.5 * line), 2 * line},
        {QRectF(0, 0, 100, 0.5 * line), line},
        {QRectF(0, 0, 100, 1.9 * line), line},
        {QRectF(0, 0, 100, 0), allLines},
        {QRectF(0, 0, 0, 50), 0},
        {QRectF(0, 0, -5, 50), 0},
    };
    for (const auto& row : cases) {
        EXPECT_DOUBLE_EQ(drawInRect(painter, text, row.rect).height(), row.height)
            << row.rect.height();
    }
    // A very long text in a small rect is cut to its first line.
    const AttributedText longText(QString(100'000, QLatin1Char('w')), styled(10));
    const QSizeF drawn = drawInRect(painter, longText, QRectF(0, 0, 60, line));
    EXPECT_DOUBLE_EQ(drawn.height(), line);
    EXPECT_LE(drawn.width(), 60);
}

// A rect draws the lines of the text that fit its height: the same lines as
// laying the text out with room for one line more than the height holds in
// the font and keeping those that fit, also where glyphs of another font
// make a line taller.
TEST(TextFrame, DrawInRectDrawsTheLinesALongerLayoutWouldKeep) {
    const qreal line = defaultLineHeight(*styled(10).font);
    const QString texts[] = {
        words,
        QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 and some words "
                       "\u65E5\u672C\u8A9E"),
        QStringLiteral("Party \U0001F600 tonight \U0001F389 with \u0627\u0644\u0639\u0631\u0628"
                       "\u064A\u0629 friends"),
    };
    const auto image = [] {
        QImage picture(160, 60, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        return picture;
    };
    for (const QString& string : texts) {
        const AttributedText text(string, styled(10));
        for (const qreal width : {60.0, 100.0}) {
            for (const qreal lines : {0.5, 1.0, 1.5, 1.9, 2.0, 2.5}) {
                SCOPED_TRACE(string.left(8).toStdString() + " " + std::to_string(width) + " " +
                             std::to_string(lines));
                const qreal height = lines * line;
                // This is one line more than the height holds, at least two. For 1.9 lines
                // int(1.9) is 1, giving 2; for 0.5 it is max(1, 0) + 1 = 2.
                const int limit = std::max(1, int(height / line)) + 1;
                auto frame = std::make_unique<TextFrame>(text, width, nullptr, limit);
                // Glyphs from another font can make real lines taller than the default line. When
                // fewer lines fit than were laid out, the text is laid out again with only the
                // fitting count.
                if (frame->lineCount() > 1 &&
                    frame->lineCountFitting(height) < frame->lineCount()) {
                    frame = std::make_unique<TextFrame>(text, width, nullptr,
                                                        frame->lineCountFitting(height));
                }
                QImage expected = image();
                {
                    QPainter painter(&expected);
                    frame->draw(painter, QPointF(2, 2));
                }
                QImage actual = image();
                QPainter painter(&actual);
                // drawInRect must report the same size and produce the same pixels as the frame
                // drawn at the rect's corner.
                EXPECT_EQ(drawInRect(painter, text, QRectF(2, 2, width, height)),
                          frame->usedSize());
                painter.end();
                EXPECT_EQ(actual, expected);
            }
        }
    }
}

// Texts drawn again come from laid-out frames kept for reuse: a reused frame
// draws what a fresh one draws, where it is asked to, and a text that differs
// in any attribute gets its own frame.
TEST(TextFrame, DrawInRectReusesOnlyTheSameText) {
    // Each call draws into a fresh white image, so results can be compared image by image.
    const auto drawn = [](const AttributedText& text, QPointF origin) {
        QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawInRect(painter, text, QRectF(origin, QSizeF(120, 14)));
        return image;
    };
    TextRunAttributes blue = styled(10);
    blue.foregroundColor = QColor(Qt::blue);
    TextRunAttributes red = blue;
    red.foregroundColor = QColor(Qt::red);
    const AttributedText text(QStringLiteral("Pick up at school"), blue);
    const QImage first = drawn(text, QPointF(0, 0));
    EXPECT_EQ(drawn(text, QPointF(0, 0)), first);
    // Drawn again at an offset of whole pixels, the area must match the first drawing exactly.
    EXPECT_EQ(drawn(text, QPointF(20, 10)).copy(20, 10, 140, 30), first.copy(0, 0, 140, 30))
        << "moved by whole pixels";
    // The same string in red must not reuse the blue frame, so some pixel must come out strongly
    // red.
    const QImage other = drawn(AttributedText(text.string(), red), QPointF(0, 0));
    bool reddish = false;
    for (int y = 0; y < other.height() && !reddish; ++y) {
        for (int x = 0; x < other.width() && !reddish; ++x) {
            const QColor color = other.pixelColor(x, y);
            reddish = color.red() > 200 && color.blue() < 60;
        }
    }
    EXPECT_TRUE(reddish);
    // A different font size also needs its own layout, which shows in a larger natural width.
    EXPECT_GT(naturalWidth(AttributedText(text.string(), styled(14))),
              naturalWidth(AttributedText(text.string(), styled(10))));
}

// A screen's texts drawn again come from kept pictures of their pixels where
// the painter allows it: on every painter and for every text each drawing,
// the first, the one that keeps the picture and one from it, at another
// place, matches what drawInRect draws to one unit per channel; a picture
// kept for one colour, pixel ratio or place serves no other.
TEST(TextFrame, KeptPicturesDrawWhatDrawInRectDraws) {
    const QString school = QStringLiteral("Pick up at school");
    const struct {
        const char* name;
        qreal ratio;
        QPointF corner;
        qreal turn;
        QColor color;
        bool strike;
        QString text;
        QSizeF size;
    } cases[] = {
        {"ratio 1", 1, {3, 4}, 0, Qt::blue, false, school, {120, 14}},
        {"ratio 2", 2, {3.5, 4}, 0, Qt::blue, false, school, {120, 14}},
        {"translucent", 1, {3, 4}, 0, QColor(200, 0, 0, 120), false, school, {120, 14}},
        {"two lines, the last cut", 1, {2, 3}, 0, Qt::black, false, words, {90, 30}},
        {"marks above and below",
         2,
         {1, 1},
         0,
         Qt::darkGreen,
         false,
         QStringLiteral("\u00C5\u00C9\u00CE gjpqy \u00C7 \u0101\u0332"),
         {150, 16}},
        {"between device pixels", 1, {3.25, 4.5}, 0, Qt::blue, false, school, {120, 14}},
        {"ratio 1.5", 1.5, {2, 2}, 0, Qt::blue, false, school, {120, 14}},
        {"turned", 1, {30, 4}, 10, Qt::blue, false, school, {120, 14}},
        {"strikethrough", 1, {3, 4}, 0, Qt::blue, true, school, {120, 14}},
    };
    // Every case is drawn at three places in turn. This checks that a picture kept at one place
    // yields a correct drawing at another.
    const QPointF moves[] = {{0, 0}, {17, 9}, {0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextRunAttributes attributes = styled(10);
        attributes.foregroundColor = c.color;
        if (c.strike) {
            attributes.strikethroughStyle = 1;
        }
        const AttributedText text(c.text, attributes);
        // Renders at the case's pixel ratio and rotation onto a cream background, with either
        // plain drawInRect or the keeping variant. It reports the returned size through size.
        const auto drawn = [&](bool keeping, QPointF corner, QSizeF& size) {
            QImage image(QSize(200, 80) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(250, 240, 200));
            QPainter painter(&image);
            painter.rotate(c.turn);
            const QRectF rect(corner, c.size);
            size = keeping ? drawInRectKeepingPicture(painter, text, rect)
                           : drawInRect(painter, text, rect);
            return image;
        };
        for (const QPointF& move : moves) {
            QSizeF expectedSize;
            QSizeF size;
            const QImage expected = drawn(false, c.corner + move, expectedSize);
            // The keeping variant is called for the same text at each move. Later calls can draw
            // from a kept picture, yet each must match plain drawInRect.
            const QImage actual = drawn(true, c.corner + move, size);
            EXPECT_EQ(size, expectedSize);
            ASSERT_EQ(actual.size(), expected.size());
            int largest = 0;
            int inked = 0;
            for (int y = 0; y < actual.height(); ++y) {
                for (int x = 0; x < actual.width(); ++x) {
                    const QRgb a = actual.pixel(x, y);
                    const QRgb e = expected.pixel(x, y);
                    // The largest difference in any channel over all pixels may be at most 1.
                    largest = std::max(
                        {largest, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                         std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
                    // Counts the pixels the plain drawing changed from the background, so a case
                    // that draws almost nothing cannot pass.
                    inked += e != qRgb(250, 240, 200);
                }
            }
            EXPECT_LE(largest, 1) << "moved by " << move.x() << ", " << move.y();
            EXPECT_GT(inked, 50);
        }
    }
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A zero-width rect draws nothing and reports a zero size.
    EXPECT_EQ(
        drawInRectKeepingPicture(painter, AttributedText(school, styled(10)), QRectF(0, 0, 0, 14)),
        QSizeF(0, 0));
}

TEST(TextFrame, DrawsBackgroundsAndGlyphs) {
    QImage image(200, 40, QImage::Format_ARGB32);
    // 2835 dots per metre is 72 dots per inch, so one point maps to one pixel.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    TextRunAttributes attributes = styled(12);
    attributes.backgroundColor = QColor(Qt::red);
    attributes.foregroundColor = QColor(Qt::blue);
    {
        QPainter painter(&image);
        // The scope makes the painter the current graphics context and clears it when it ends,
        // which is checked after the block.
        ScopedGraphicsContext scope(&painter);
        ASSERT_EQ(currentGraphicsContext(), &painter);
        TextFrame(AttributedText(QStringLiteral("Hello"), attributes), 0, &image)
            .draw(*currentGraphicsContext(), QPointF(5, 5));
    }
    EXPECT_EQ(currentGraphicsContext(), nullptr);
    int red = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // The red background must cover more than 50 exactly red pixels. Blue glyph pixels are
            // counted loosely because of antialiasing.
            red += color == QColor(Qt::red);
            blue += color.blue() > 200 && color.red() < 60;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 5);
    // This corner lies outside the frame drawn at (5, 5), so it stays white.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

TEST(TextFrame, DrawingLeavesThePaintersPenAndBrushAsTheyWere) {
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    TextRunAttributes attributes = styled(12);
    attributes.backgroundColor = QColor(Qt::red);
    attributes.foregroundColor = QColor(Qt::blue);
    QPainter painter(&image);
    const QPen pen(QColor(Qt::green), 3);
    const QBrush brush(QColor(Qt::yellow), Qt::Dense4Pattern);
    painter.setPen(pen);
    painter.setBrush(brush);
    TextFrame(AttributedText(QStringLiteral("Hello"), attributes), 0, &image)
        .draw(painter, QPointF(5, 5));
    // Drawing backgrounds and glyphs must leave the caller's pen and brush exactly as they were
    // set.
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), brush);
}

TEST(TextFrame, LinkedRunsBecomePdfLinkAnnotations) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("links.pdf"));
    {
        QPdfWriter writer(path);
        // At 72 dpi one point is one device unit, so the layout in points maps directly onto the
        // page.
        writer.setResolution(72);
        QPainter painter(&writer);
        const auto linked = [](const QString& address) {
            TextRunAttributes attributes = styled(12);
            attributes.link = QUrl(address);
            return attributes;
        };
        AttributedText text(QStringLiteral("see "), styled(12));
        text.append(QStringLiteral("here"), linked(QStringLiteral("https://example.org")));
        text.append(QStringLiteral(" and "), styled(12));
        // Brackets and backslashes would end or escape the string the
        // address is written into.
        text.append(QStringLiteral("there"),
                    linked(QStringLiteral("https://example.org/a)b(\\c/\u00e4")));
        TextFrame(text, 0, &writer).draw(painter, QPointF(20, 20));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // There must be exactly two link annotations, one for each linked run.
    EXPECT_EQ(pdf.count("/Subtype /Link"), 2);
    EXPECT_TRUE(pdf.contains("/URI (https://example.org)\n"));
    // The brackets, the backslash and the non-ASCII letter are percent-encoded, the letter as its
    // two UTF-8 bytes C3 A4. The written string therefore holds none of them.
    EXPECT_TRUE(pdf.contains("/URI (https://example.org/a%29b%28%5Cc/%C3%A4)\n"));
}

}  // namespace
