/*
 * Tests BlobItem, one stored attachment with an identifier, data, a type identifier, a purpose and
 * a title. Local helpers build real PNG and two-page PDF bytes with Qt, so title reading and
 * rendering work on genuine files. The tests cover reading a title from PDF metadata, making items
 * from local files, building export file names, decoding images only for image purposes, thumbnail
 * sizes for images and for a PDF's first page, and the UniformType lookup tables.
 */
#include "core/BlobItem.h"
#include "core/UniformType.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

using namespace Qt::Literals::StringLiterals;
using Purpose = BlobItem::Purpose;

// Encodes a solid-colour image of the given pixel size as PNG bytes in memory.
QByteArray png(int width, int height, QColor colour = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PDF of two pages of the size in points: the first red, the second blue.
QByteArray pdf(const QString& title, QSizeF pageSize = {400, 200}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in an inner block, so painting ends and the PDF is finished
        // into the buffer before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
        // Zero margins make the paint area the whole page, so colour fills it edge to edge and
        // thumbnails measure the page itself.
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::red);
        writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue);
    }
    return bytes;
}

// Every item made here has the identifier ID and a null title; only the purpose, data and type
// vary.
BlobItem item(Purpose purpose, const QByteArray& data, const QString& type = u"public.png"_s) {
    return BlobItem{u"ID"_s, data, type, purpose, QString()};
}

TEST(BlobItem, PdfTitleAndItemsMadeFromData) {
    // A title is read only for the PDF type, from readable PDF data with a non-empty title; an
    // empty title, another type or broken bytes all give none.
    EXPECT_EQ(BlobItem::pdfDocumentTitle(pdf(u"Parenting Plan"_s), UniformType::pdf),
              u"Parenting Plan"_s);
    EXPECT_EQ(BlobItem::pdfDocumentTitle(pdf(QString()), UniformType::pdf), std::nullopt);
    EXPECT_EQ(BlobItem::pdfDocumentTitle(pdf(u"Plan"_s), u"public.data"_s), std::nullopt);
    EXPECT_EQ(BlobItem::pdfDocumentTitle("%PDF-1.4 broken", UniformType::pdf), std::nullopt);

    // With usePDFTitle true, the PDF's own title replaces the given one, and the identifier is a
    // 36-character upper-case UUID string.
    const BlobItem titled = BlobItem::initWithData(pdf(u"Plan"_s), UniformType::pdf,
                                                   Purpose::document, u"Given"_s, true);
    EXPECT_EQ(titled.title, u"Plan"_s);
    EXPECT_EQ(titled.identifier.size(), 36);
    EXPECT_EQ(titled.identifier, titled.identifier.toUpper());
    // The given title is kept when the PDF title is not wanted, or when the PDF has none.
    EXPECT_EQ(BlobItem::initWithData(pdf(u"Plan"_s), UniformType::pdf, Purpose::document,
                                     u"Given"_s, false)
                  .title,
              u"Given"_s);
    EXPECT_EQ(BlobItem::initWithData(pdf(QString()), UniformType::pdf, Purpose::document,
                                     u"Given"_s, true)
                  .title,
              u"Given"_s);
}

TEST(BlobItem, ItemsMadeFromFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Writes the data to a named file in the temporary folder and returns its file URL.
    const auto file = [&folder](const QString& name, const QByteArray& data) {
        QFile output(folder.filePath(name));
        EXPECT_TRUE(output.open(QIODevice::WriteOnly));
        output.write(data);
        return QUrl::fromLocalFile(output.fileName());
    };
    struct Case {
        QString name;
        QByteArray data;
        bool usePDFTitle;
        QString title;
        QString type;
    };
    // The title comes from the PDF when asked for and present, otherwise from the file name
    // without its last extension; the type follows that extension regardless of case, and
    // public.data is used for a name whose only dot leads it.
    const Case cases[] = {
        {u"Contract.pdf"_s, pdf(QString()), true, u"Contract"_s, UniformType::pdf},
        {u"Contract v2.pdf"_s, pdf(u"Agreement"_s), true, u"Agreement"_s, UniformType::pdf},
        {u"Scan.pdf"_s, pdf(u"Agreement"_s), false, u"Scan"_s, UniformType::pdf},
        {u"holiday.photo.JPG"_s, "\xFF\xD8\xFF\xE0", true, u"holiday.photo"_s, u"public.jpeg"_s},
        {u"picture.png"_s, png(2, 2), true, u"picture"_s, u"public.png"_s},
        {u".hidden"_s, QByteArray("\x00\x01\x02", 3), true, u".hidden"_s, u"public.data"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::optional<BlobItem> made = BlobItem::initWithURL(file(c.name, c.data),
                                                                   c.usePDFTitle);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->data, c.data);
        EXPECT_EQ(made->title, c.title);
        EXPECT_EQ(made->uniformTypeIdentifier, c.type);
        // Every item made from a file in these cases gets the document purpose.
        EXPECT_EQ(made->purpose, Purpose::document);
    }
    // A nonexistent file, a folder and a non-file URL each give no item and the same single log
    // line.
    for (const QUrl& unreadable : {QUrl::fromLocalFile(folder.filePath(u"missing.pdf"_s)),
                                   QUrl::fromLocalFile(folder.path()),
                                   QUrl(u"https://example.org/a.pdf"_s)}) {
        LogCapture capture;
        EXPECT_FALSE(BlobItem::initWithURL(unreadable, true));
        EXPECT_EQ(capture.text(), "Error in BlobItem.init(url:...): No valid data\n");
    }
}

TEST(BlobItem, ExportFileNames) {
    struct Case {
        QString title;
        QString type;
        QString expected;
        bool noExtensionLine;
    };
    // Colons, slashes and backslashes become underscores and newlines are dropped; a type with no
    // known extension gives the bare name and one log line, and a name made only of dots has each
    // dot replaced.
    const Case cases[] = {
        {u"Contract"_s, u"com.adobe.pdf"_s, u"Contract.pdf"_s, false},
        {u""_s, u"public.jpeg"_s, u"ID-1.jpeg"_s, false},  // the identifier stands in
        {u"School: term 1/2"_s, u"public.png"_s, u"School_ term 1_2.png"_s, false},
        {u"a\\b\nc"_s, u"public.png"_s, u"a_bc.png"_s, false},
        {u"Notes"_s, u"public.data"_s, u"Notes"_s, true},
        {u"Notes"_s, u"com.example.unknown"_s, u"Notes"_s, true},
        {u".."_s, u"com.example.unknown"_s, u"__"_s, true},  // never a path step
        {u"."_s, u"public.png"_s, u"_.png"_s, false},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        const BlobItem named{u"ID-1"_s, "x", c.type, Purpose::document, c.title};
        EXPECT_EQ(named.defaultFilename(), c.expected);
        EXPECT_EQ(capture.text(), c.noExtensionLine
                                      ? "Error in BlobItem.defaultFilename: No path extension\n"
                                      : "");
    }
}

TEST(BlobItem, ImagesOnlyForImagePurposes) {
    // Image and portrait photo purposes decode the data; other purposes and undecodable data give
    // no image and log nothing.
    EXPECT_EQ(item(Purpose::image, png(30, 20)).image()->size(), QSize(30, 20));
    EXPECT_EQ(item(Purpose::portraitPhoto, png(30, 20)).image()->size(), QSize(30, 20));
    LogCapture capture;
    EXPECT_FALSE(item(Purpose::document, png(30, 20)).image());
    EXPECT_FALSE(item(Purpose::image, "not an image").image());
    EXPECT_EQ(capture.text(), "");
}

TEST(BlobItem, ImageThumbnailsKeepTheAspectRatio) {
    struct Case {
        Purpose purpose;
        QSize picture;
        qreal length;
        bool lengthIsHeight;
        QSizeF expected;
    };
    // For the image purpose the length fixes the width, or the height when lengthIsHeight is set,
    // and the other side scales: 200x100 at width 50 gives 50x25, and at height 50 gives 100x50.
    const Case cases[] = {
        {Purpose::image, {200, 100}, 50, false, {50, 25}},
        {Purpose::image, {200, 100}, 50, true, {100, 50}},
        {Purpose::image, {100, 200}, 50, false, {50, 100}},
        {Purpose::image, {100, 200}, 50, true, {25, 50}},
        {Purpose::portraitPhoto, {200, 100}, 50, false, {25, 25}},  // square of the shorter side
    };
    for (const Case& c : cases) {
        const std::optional<QImage> thumbnail =
            item(c.purpose, png(c.picture.width(), c.picture.height()))
                .thumbnailImage(c.length, c.lengthIsHeight);
        ASSERT_TRUE(thumbnail);
        // deviceIndependentSize divides by the device pixel ratio, so the check holds whatever
        // ratio the thumbnail is rendered at.
        EXPECT_EQ(thumbnail->deviceIndependentSize(), c.expected);
    }
    // The portrait thumbnail of an 80 by 80 picture leaves its corner transparent while its centre
    // keeps the picture's colour, so it is not filled edge to edge.
    const QImage portrait = *item(Purpose::portraitPhoto, png(80, 80)).thumbnailImage(40, false);
    EXPECT_EQ(portrait.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(portrait.pixelColor(20, 20), QColor(Qt::red));

    LogCapture capture;
    // A zero length gives no thumbnail silently, while data that cannot be decoded logs one line.
    EXPECT_FALSE(item(Purpose::image, png(20, 10)).thumbnailImage(0, false));
    EXPECT_EQ(capture.text(), "");
    EXPECT_FALSE(item(Purpose::image, "not an image").thumbnailImage(50, false));
    EXPECT_EQ(capture.text(), "Error in BlobItem.thumbnailImage: Unable to render image\n");
}

TEST(BlobItem, DocumentThumbnailShowsTheFirstPage) {
    const BlobItem document = item(Purpose::document, pdf(u"Plan"_s), UniformType::pdf);
    // The 400 by 200 point first page scaled to width 100 gives 100 by 50, and its red centre
    // shows that the first page is drawn, not the blue second one.
    const std::optional<QImage> wide = document.thumbnailImage(100, false);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->deviceIndependentSize(), QSizeF(100, 50));
    EXPECT_EQ(wide->pixelColor(wide->width() / 2, wide->height() / 2), QColor(Qt::red));
    EXPECT_EQ(document.thumbnailImage(100, true)->deviceIndependentSize(), QSizeF(200, 100));

    struct Case {
        BlobItem item;
        std::string line;
    };
    // PNG bytes or empty data under the document purpose log a PDF render error; generic and
    // contact purposes give no thumbnail silently, even with valid PDF data.
    const Case cases[] = {
        {item(Purpose::document, png(20, 20)),
         "Error in BlobItem.thumbnailImage: Unable to render PDF document\n"},
        {item(Purpose::document, QByteArray(), UniformType::pdf),
         "Error in BlobItem.thumbnailImage: Unable to render PDF document\n"},
        {item(Purpose::generic, pdf(u"Plan"_s), UniformType::pdf), ""},
        {item(Purpose::contactItem, "BEGIN:VCARD", UniformType::vCard), ""},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        EXPECT_FALSE(c.item.thumbnailImage(100, false));
        EXPECT_EQ(capture.text(), c.line);
    }
}

// Extension lookup ignores case, as JPG shows; public.data has no extension, and a generic binary
// MIME type maps to no identifier.
TEST(UniformType, TableLookups) {
    EXPECT_EQ(UniformType::preferredFilenameExtension(u"public.jpeg"_s), u"jpeg"_s);
    EXPECT_EQ(UniformType::preferredMIMEType(u"com.adobe.pdf"_s), u"application/pdf"_s);
    EXPECT_EQ(UniformType::preferredFilenameExtension(u"public.data"_s), std::nullopt);
    EXPECT_EQ(UniformType::identifierForFilenameExtension(u"JPG"_s), u"public.jpeg"_s);
    EXPECT_EQ(UniformType::identifierForMIMEType(u"text/x-vcard"_s), u"public.vcard"_s);
    EXPECT_EQ(UniformType::identifierForMIMEType(u"application/octet-stream"_s), std::nullopt);
}

}  // namespace
