// Photos and PDF documents: fitting, limits, unreadable and oversized files,
// preview files and the export folder.

#include "EditorModelFixture.h"

#include "core/ApplicationFolders.h"
#include "core/Localization.h"

#include "support/HostilePictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <sys/stat.h>

using namespace editorfixture;
using I = EditorItemIdentifier;
using T = CustodyEventType;

namespace {

// Writes a solid PNG of the given size. A failed save only marks the test as failed, and the path
// is returned all the same, so the caller still passes it on.
QString writeImage(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Writes the bytes as given, whatever the file's extension, so a name such as broken.png can hold
// text that is not an image. A failed open is recorded as a test failure, and the path is still
// returned.
QString writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// Runs addPhotoFiles to its end; the reasons of the files refused.
QStringList addPhotoFiles(CustodyEventEditorModel& model, const QStringList& paths) {
    // The lambdas capture these locals by reference, so both connections are dropped before
    // returning; a later signal would otherwise write to a dead stack frame.
    QStringList reasons;
    bool read = false;
    QObject::connect(&model, &CustodyEventEditorModel::attachmentsRefused, &model,
                     [&](const QStringList& refused) { reasons << refused; });
    const auto done = QObject::connect(&model, &CustodyEventEditorModel::photoFilesRead, &model,
                                       [&] { read = true; });
    model.addPhotoFiles(paths);
    // Reading ends asynchronously, so this pumps the event loop until photoFilesRead fires, for up
    // to 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read; }, 30000));
    // Drops every attachmentsRefused connection that has the model as its context, which includes
    // the lambda above; photoFilesRead is cut through its own handle.
    QObject::disconnect(&model, &CustodyEventEditorModel::attachmentsRefused, &model, nullptr);
    QObject::disconnect(done);
    return reasons;
}

QByteArray pdfWithTitle(const QString& title) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the painter first and then the writer, which finishes the PDF
        // in the buffer; reading buffer.data() inside the scope would give an incomplete document.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        QPainter painter(&writer);
        painter.drawText(100, 100, title);
    }
    return buffer.data();
}

}  // namespace

// A 4000x3000 photo is fitted to 640x480. A 600x900 portrait gets height 640 and width 600*640/900
// = 426.7. The unreadable file is dropped, so two items remain from three paths.
TEST_F(EditorModelTest, PhotosAreFittedAndAddedInOneStep) {
    auto model = open(newEvent(T::care));
    const QString unreadable = writeFile(folder.filePath("broken.png"), "not an image");
    addPhotoFiles(*model, {writeImage(folder.filePath("a.png"), {4000, 3000}), unreadable,
                           writeImage(folder.filePath("b.png"), {600, 900})});
    // The whole batch of files is one undo step, whatever number of files it held.
    ASSERT_EQ(model->undoStack()->count(), 1);
    EXPECT_EQ(model->undoStack()->undoText(), localized("ADD PHOTOS"));
    const std::vector<BlobItem> items = model->custodyEvent().blobContainer->items;
    ASSERT_EQ(items.size(), 2u);
    QImage first;
    first.loadFromData(items[0].data);
    EXPECT_EQ(first.size(), QSize(640, 480));
    QImage second;
    second.loadFromData(items[1].data);
    EXPECT_EQ(second.height(), 640);
    // 426.7 may round to 426 or 427, hence the tolerance of one pixel.
    EXPECT_NEAR(second.width(), 427, 1);
    // addPhotos takes decoded images and adds them before it returns; a 300x200 image is not
    // enlarged.
    model->addPhotos({QImage(QSize(300, 200), QImage::Format_RGB32)});
    QImage small;
    small.loadFromData(model->custodyEvent().blobContainer->items.back().data);
    EXPECT_EQ(small.size(), QSize(300, 200));
    // One undo reverses addPhotos and the next reverses the whole file batch, which leaves the
    // container empty.
    model->undoStack()->undo();
    model->undoStack()->undo();
    EXPECT_TRUE(model->custodyEvent().blobContainer->items.empty());
}

// Large pictures are read one at a time off the main thread, scaled while
// reading; hostile ones are refused with a beep and a reason each.
TEST_F(EditorModelTest, PhotoFilesAreReadInTheBackgroundAndHostileOnesAreRefused) {
    namespace hp = hostilepictures;
    auto model = open(newEvent(T::care));
    // A FIFO bearing a picture's name is not a regular file; it is checked for, and reading it
    // would block.
    const QString fifo = folder.filePath("portrait.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QStringList paths;
    // Each 3000x3000 picture is fitted to 640x640.
    for (int index = 0; index < 3; ++index) {
        paths << writeFile(folder.filePath(QStringLiteral("large%1.png").arg(index)),
                           hp::largePng(3000, 3000));
    }
    // Of these four, only poster.svgz is accepted: the bomb and a PNG declaring 60000x60000 are
    // refused as too large.
    paths << fifo << writeFile(folder.filePath("bomb.svgz"), hp::svgzBomb())
          << writeFile(folder.filePath("huge.png"), hp::pngDeclaring(60000, 60000, 1024 * 1024))
          << writeFile(folder.filePath("poster.svgz"), hp::gzip(hp::drawing(20000, 10000)));
    bool read = false;
    QStringList reasons;
    QObject::connect(model.get(), &CustodyEventEditorModel::photoFilesRead, model.get(),
                     [&] { read = true; });
    QObject::connect(model.get(), &CustodyEventEditorModel::attachmentsRefused, model.get(),
                     [&](const QStringList& refused) { reasons << refused; });
    LogCapture log;
    model->addPhotoFiles(paths);
    // The call returns at once: the window goes on while the files are read.
    EXPECT_TRUE(model->isReadingPhotoFiles());
    EXPECT_TRUE(model->custodyEvent().blobContainer->items.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 60000));
    EXPECT_FALSE(model->isReadingPhotoFiles());

    ASSERT_EQ(model->undoStack()->count(), 1);
    const std::vector<BlobItem> items = model->custodyEvent().blobContainer->items;
    // Four items: the three large pictures plus the poster. The FIFO, the bomb and huge.png are
    // refused.
    ASSERT_EQ(items.size(), 4u);
    for (size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(QImage::fromData(items[index].data).size(), QSize(640, 640));
    }
    // The drawing is rendered at the size it is shown, not at 20000 pixels.
    EXPECT_EQ(QImage::fromData(items[3].data).size(), QSize(640, 320));
    EXPECT_EQ(beeps, 3);
    ASSERT_EQ(reasons.size(), 3);
    // Reasons arrive in the order of the paths: portrait.png, then bomb.svgz, then huge.png.
    EXPECT_EQ(reasons[0],
              localized("[FILE] IS NOT A FILE THAT CAN BE READ").replace("[FILE]", "portrait.png"));
    EXPECT_EQ(reasons[1],
              localized("[FILE] IS TOO LARGE A PICTURE").replace("[FILE]", "bomb.svgz"));
    EXPECT_EQ(reasons[2], localized("[FILE] IS TOO LARGE A PICTURE").replace("[FILE]", "huge.png"));
    // The log keeps the technical cause, while the user sees the localized reason.
    EXPECT_TRUE(log.contains("Not a regular file: portrait.png"));
    EXPECT_TRUE(log.contains("Unable to load image: bomb.svgz"));
}

// A PDF keeps the title stored in it. One without a title falls back to the file's base name,
// "plain". Text in a .pdf, a FIFO and a file over the size limit are each refused.
TEST_F(EditorModelTest, DocumentsKeepTheirTitleAndOddFilesAreRefused) {
    auto model = open(newEvent(T::care));
    LogCapture log;
    const QString fifo = folder.filePath("pipe.pdf");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString large = folder.filePath("large.pdf");
    {
        // The file is closed at the end of the scope, before addDocumentFiles reads it.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes the file one byte over the limit without writing data. That is the smallest
        // size that must be refused.
        ASSERT_TRUE(file.resize(CustodyEventEditorModel::maximumReadFileSize + 1));
    }
    QStringList reasons;
    QObject::connect(model.get(), &CustodyEventEditorModel::attachmentsRefused, model.get(),
                     [&](const QStringList& refused) { reasons << refused; });
    // Reasons and items are checked right after this call with no waiting, so documents are added
    // before it returns.
    model->addDocumentFiles({writeFile(folder.filePath("report.pdf"), pdfWithTitle("Court Report")),
                             writeFile(folder.filePath("fake.pdf"), "hello"), fifo, large,
                             writeFile(folder.filePath("plain.pdf"), pdfWithTitle(QString()))});
    // Every refused file is named to the user with its reason, once.
    ASSERT_EQ(reasons.size(), 3);
    EXPECT_TRUE(reasons[0].contains("fake.pdf") && reasons[1].contains("pipe.pdf") &&
                reasons[2].contains("large.pdf"));
    const std::vector<BlobItem> items = model->custodyEvent().blobContainer->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, QStringLiteral("Court Report"));
    EXPECT_EQ(items[1].title, QStringLiteral("plain"));
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(log.contains("Not a PDF document"));
    EXPECT_TRUE(log.contains("Not a regular file"));
    EXPECT_TRUE(log.contains("File too large"));
    // Over the size limit the add rows are gone.
    model->addDocuments({BlobItem::initWithData(QByteArray(5242880, 'x'), "com.adobe.pdf",
                                                BlobItem::Purpose::document, "Big", false)});
    // After the big blob joins the two documents, neither add row is offered.
    EXPECT_FALSE(row(*model, I::addDocument));
    EXPECT_FALSE(row(*model, I::addImage));
    // Removing takes every item of that identifier, and only those.
    model->removeBlobItem(items[0]);
    // Three items were present (Court Report, plain, Big); removing the first leaves two.
    EXPECT_EQ(model->custodyEvent().blobContainer->items.size(), 2u);
    EXPECT_EQ(model->undoStack()->undoText(), localized("REMOVE PDF DOCUMENT"));
}

TEST_F(EditorModelTest, PreviewAndExportFilesStayInsideTheirFolders) {
    // Both documents carry the title "Same", but their bytes differ by the appended '1' or '2', so
    // each needs a separate preview file.
    CustodyEvent event = newEvent(T::care);
    const BlobItem first = BlobItem::initWithData(pdfWithTitle("Same").append('1'), "com.adobe.pdf",
                                                  BlobItem::Purpose::document, "Same", false);
    const BlobItem second =
        BlobItem::initWithData(pdfWithTitle("Same").append('2'), "com.adobe.pdf",
                               BlobItem::Purpose::document, "Same", false);
    BlobItem dots = BlobItem::initWithData(pdfWithTitle("x"), "com.adobe.pdf",
                                           BlobItem::Purpose::document, "..", false);
    BlobItem longTitle = BlobItem::initWithData(
        pdfWithTitle("x"), "com.adobe.pdf", BlobItem::Purpose::document, QString(300, u'ä'), false);
    event.blobContainer->items = {first, second, dots, longTitle};
    auto model = open(event);

    // Two attachments with one title get files of their own.
    const std::optional<QString> one = model->previewFile(first);
    const std::optional<QString> two = model->previewFile(second);
    // Equal titles still give different paths.
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);
    QFile firstFile(*one);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstFile.readAll(), first.data);
    const std::optional<QString> cut = model->previewFile(longTitle);
    ASSERT_TRUE(cut);
    // The name is cut to at most 255 UTF-8 bytes and keeps its ".pdf" extension.
    EXPECT_LE(QFileInfo(*cut).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(cut->endsWith(".pdf"));

    // An export never names a folder outside its own, and closing removes
    // both exports.
    const QString root =
        ApplicationFolders::customDirectoryURL(CustomDirectory::activityControllerItems)
            ->toLocalFile();
    // A folder beside the export subdirectory must survive the cleanup on close.
    const QString sibling = QDir(root).filePath("keep");
    ASSERT_TRUE(QDir().mkpath(sibling));
    const EditorExportData exported = model->exportData();
    // Four files, one per attachment including the ".." title. Each lies under the model's own
    // subdirectory and is a regular file.
    EXPECT_EQ(exported.files.size(), 4u);
    for (const QString& path : exported.files) {
        EXPECT_TRUE(
            path.startsWith(QDir(root).filePath(model->temporaryActivityItemsSubdirectory())));
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
    model->exportData();
    // Two exports of four files leave eight folders, so a second export does not clear the first.
    EXPECT_EQ(QDir(QDir(root).filePath(model->temporaryActivityItemsSubdirectory()))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              8);
    // Closing removes the whole export subdirectory and the preview files, and leaves the sibling
    // folder alone.
    model->windowWillClose();
    EXPECT_FALSE(QDir(QDir(root).filePath(model->temporaryActivityItemsSubdirectory())).exists());
    EXPECT_TRUE(QDir(sibling).exists());
    EXPECT_FALSE(QFileInfo::exists(*one));
}
