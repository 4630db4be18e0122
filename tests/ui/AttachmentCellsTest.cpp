#include "core/CustodyPerson.h"
#include "core/UniformType.h"
#include "support/HostilePictures.h"
#include "support/LogCapture.h"
#include "ui/BlobItemTableViewCell.h"
#include "ui/Pasteboard.h"
#include "ui/PersonTableViewCell.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdf(const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    QPainter(&writer).fillRect(QRect(0, 0, 100, 100), Qt::red);
    return bytes;
}

BlobItem blob(BlobItem::Purpose purpose, const QByteArray& data, const QString& type) {
    return BlobItem{u"A1"_s, data, type, purpose, u"Parenting plan"_s};
}

// --- person row ----------------------------------------------------------

GenericTableItem personRow(const CustodyPerson& person) {
    return GenericTableItem(CellViewIdentifier::person, std::nullopt, u"p"_s,
                            QVariant::fromValue(person));
}

TEST(PersonCell, ShowsThePortraitOrThePlaceholderWithInitials) {
    CustodyPerson person;
    person.nick = u"Annie"_s;
    person.name = u"anna maria smith"_s;
    QObject controller;
    PersonTableViewCell cell;
    cell.configure(&controller, personRow(person));
    EXPECT_EQ(cell.nickTextField->text(), u"Annie"_s);
    EXPECT_EQ(cell.initialsTextField->text(), u"AMS"_s);
    EXPECT_FALSE(cell.initialsTextField->isHidden());
    // The placeholder takes the person's palette colour.
    const QImage placeholder = cell.photoView->pixmap().toImage();
    const QColor centre = placeholder.pixelColor(30, 20);
    EXPECT_EQ(centre.rgb(), person.colorEncoded.color().rgb());

    // Two portraits: the first in container order shows, round.
    person.blobContainer.items = {
        blob(BlobItem::Purpose::document, pdf(u"x"_s), UniformType::pdf),
        blob(BlobItem::Purpose::portraitPhoto, png({300, 200}, Qt::green), UniformType::png),
        blob(BlobItem::Purpose::portraitPhoto, png({300, 200}, Qt::blue), UniformType::png)};
    cell.configure(&controller, personRow(person));
    EXPECT_TRUE(cell.initialsTextField->isHidden());
    EXPECT_TRUE(cell.initialsTextField->text().isEmpty());
    const QImage portrait = cell.photoView->pixmap().toImage();
    EXPECT_EQ(portrait.pixelColor(30, 30), QColor(Qt::green));
    EXPECT_EQ(portrait.pixelColor(1, 1).alpha(), 0);

    // A damaged portrait falls back to the placeholder; blanks give no initials.
    LogCapture log;
    person.name = u"   "_s;
    person.blobContainer.items = {blob(BlobItem::Purpose::portraitPhoto, "junk", UniformType::png)};
    cell.configure(&controller, personRow(person));
    EXPECT_FALSE(cell.initialsTextField->isHidden());
    EXPECT_TRUE(cell.initialsTextField->text().isEmpty());
    EXPECT_TRUE(log.contains("] Error converting blobItem data to image\n"));

    log.clear();
    cell.configure(&controller, GenericTableItem(CellViewIdentifier::person, std::nullopt, u"p"_s,
                                                 u"not a person"_s));
    EXPECT_TRUE(log.contains("configure(for:item:) [#"));
    EXPECT_TRUE(log.contains("] Unsupported context class\n"));
    EXPECT_EQ(cell.nickTextField->text(), u"Annie"_s);
}

TEST(PersonCell, SelectionRecoloursNickAndName) {
    PersonTableViewCell cell;
    cell.setEmphasized(true);
    EXPECT_EQ(cell.nameTextField->foregroundRole(), QPalette::HighlightedText);
    EXPECT_EQ(cell.nickTextField->foregroundRole(), QPalette::HighlightedText);
    cell.setEmphasized(false);
    EXPECT_EQ(cell.nameTextField->foregroundRole(), QPalette::WindowText);
}

// --- attachment row --------------------------------------------------------

class Editor : public QObject,
               public TableViewCellDynamicConfigurator,
               public BlobItemTableViewCellDelegate {
public:
    std::optional<BlobItem> item;
    std::optional<bool> enabled;
    std::vector<QString> requests;

    void configureCell(GenericTableViewCell* cell, const GenericTableItem&) override {
        auto* row = static_cast<BlobItemTableViewCell*>(cell);
        row->blobItem = item;
        row->isEnabled = enabled;
    }
    void blobItemTableViewCellCommitOpen(BlobItemTableViewCell*, const BlobItem& blob) override {
        requests.push_back(u"open "_s + blob.identifier);
    }
    void blobItemTableViewCellCommitRemove(BlobItemTableViewCell*, const BlobItem& blob) override {
        requests.push_back(u"remove "_s + blob.identifier);
    }
};

const GenericTableItem attachmentRow(CellViewIdentifier::blobItem, std::nullopt, u"a"_s);

QStringList titles(QMenu* menu) {
    QStringList result;
    for (QAction* action : menu->actions()) {
        result.append(action->isSeparator() ? u"-"_s : action->text());
    }
    return result;
}

TEST(AttachmentCell, MenuOffersRemoveOnlyOnEditableRows) {
    Editor editor;
    editor.item = blob(BlobItem::Purpose::image, png({120, 60}, Qt::red), UniformType::png);
    BlobItemTableViewCell cell;
    const struct {
        std::optional<bool> enabled;
        QStringList items;
    } cases[] = {
        {std::nullopt, {u"Open"_s, u"Copy"_s, u"Export…"_s, u"-"_s}},
        {false, {u"Open"_s, u"Copy"_s, u"Export…"_s, u"-"_s}},
        {true, {u"Open"_s, u"Copy"_s, u"Export…"_s, u"-"_s, u"Remove"_s}},
    };
    for (const auto& entry : cases) {
        editor.enabled = entry.enabled;
        cell.configure(&editor, attachmentRow);
        std::unique_ptr<QMenu> menu(cell.dynamicMenu(cell.previewImageView));
        EXPECT_EQ(titles(menu.get()), entry.items);
    }
    EXPECT_EQ(cell.previewImageView->menuSource(), &cell);
    EXPECT_EQ(cell.previewImageView->pixmap().width(), 60);
    EXPECT_EQ(cell.previewImageView->pixmap().height(), 30);

    std::unique_ptr<QMenu> menu(cell.dynamicMenu(cell.previewImageView));
    menu->actions().at(0)->trigger();
    menu->actions().at(4)->trigger();
    EXPECT_EQ(editor.requests, (std::vector<QString>{u"open A1"_s, u"remove A1"_s}));
}

TEST(AttachmentCell, RowWithoutAttachmentLogsEveryAction) {
    LogCapture log;
    Editor editor;
    BlobItemTableViewCell cell;
    cell.configure(&editor, attachmentRow);
    cell.handleOpenItem();
    cell.handleCopyItemToClipboard();
    cell.handleExportItemToFile();
    cell.handleRemoveItem();
    const std::string entries = log.entries();
    for (const char* function :
         {"configure(for:item:)", "handleOpenItem(_:)", "handleCopyItemToClipboard(_:)",
          "handleExportItemToFile(_:)", "handleRemoveItem(_:)"}) {
        EXPECT_NE(entries.find(std::string(function) + " [#] No blobItem\n"), std::string::npos)
            << function;
    }
    EXPECT_TRUE(editor.requests.empty());

    log.clear();
    cell.blobItem = blob(BlobItem::Purpose::generic, "x", UniformType::data);
    cell.configurePreviewImage();
    EXPECT_TRUE(log.contains("configurePreviewImage() [#"));
    EXPECT_TRUE(log.contains("] No thumbnailImage\n"));
}

TEST(AttachmentCell, ExportProposesDownloadsAndReplacesFilesAtomically) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Editor editor;
    editor.item = blob(BlobItem::Purpose::document, pdf(u"Plan"_s), UniformType::pdf);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QWidget window;
    auto* cell = new BlobItemTableViewCell(&window);
    cell->configure(&editor, attachmentRow);
    cell->handleExportItemToFile();
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(
        panel->directory().absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absolutePath());
    EXPECT_EQ(panel->selectedFiles().value(0).section(u'/', -1), u"Parenting plan.pdf"_s);

    // Choosing an existing file replaces it with the attachment.
    const QString target = folder.filePath(u"plan.pdf"_s);
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("older contents");
    existing.close();
    emit panel->fileSelected(target);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), editor.item->data);
    EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);

    // A write that fails keeps what was there and tells the user.
    LogCapture log;
    cell->handleExportItemToFile();
    auto* second = window.findChildren<QFileDialog*>().constLast();
    emit second->fileSelected(folder.filePath(u"missing/folder/plan.pdf"_s));
    EXPECT_NE(window.findChild<QMessageBox*>(), nullptr);
    EXPECT_TRUE(log.contains("handleExportItemToFile(_:) [#"));
    EXPECT_TRUE(log.contains("] Unable to export attachment: "));
}

TEST(AttachmentCell, FailedWriteKeepsTheExistingFile) {
    // A file in a folder that takes no new files, whoever runs the test.
    const QString path = u"/proc/version"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QString reason;
    EXPECT_FALSE(BlobItemTableViewCell::writeItem(
        blob(BlobItem::Purpose::document, "new", UniformType::data), path, &reason));
    EXPECT_FALSE(reason.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// --- clipboard -------------------------------------------------------------

TEST(Pasteboard, CopyPutsExactlyOneItemUnderTheAttachmentsType) {
    const BlobItem document = blob(BlobItem::Purpose::document, pdf(u"Plan"_s), UniformType::pdf);
    Editor editor;
    editor.item = document;
    BlobItemTableViewCell cell;
    cell.configure(&editor, attachmentRow);
    QGuiApplication::clipboard()->setText(u"earlier text"_s);
    cell.handleCopyItemToClipboard();
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->formats(), QStringList{u"application/pdf"_s});
    EXPECT_EQ(contents->data(u"application/pdf"_s), document.data);
    EXPECT_FALSE(contents->hasText());
    EXPECT_FALSE(contents->hasUrls());

    // Read back as a document whose title is the PDF's own.
    ASSERT_TRUE(pasteboard::canReadPDFDocuments(contents));
    const std::vector<BlobItem> read = pasteboard::readPDFDocuments(contents);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].title, u"Plan"_s);
    EXPECT_EQ(read[0].purpose, BlobItem::Purpose::document);
    EXPECT_EQ(read[0].data, document.data);
    EXPECT_EQ(pasteboard::formatForType(u"org.example.unknown"_s), u"org.example.unknown"_s);
}

TEST(Pasteboard, ImagesComeFromFilesFirstAndPDFsWithoutTitleGetNone) {
    QTemporaryDir folder;
    const QString file = folder.filePath(u"photo.png"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png({8, 4}, Qt::blue));
    out.close();
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(file)});
    QImage other(3, 3, QImage::Format_ARGB32);
    other.fill(Qt::red);
    both.setImageData(other);
    EXPECT_TRUE(pasteboard::canReadImages(&both));
    const QList<QImage> images = pasteboard::readImages(&both);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].size(), QSize(8, 4));

    // A copied FIFO is neither probed nor read (either would wait for a
    // writer for ever); a copied compressed drawing bomb is refused.
    const QString fifo = folder.filePath(u"pipe.png"_s);
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString bomb =
        hostilepictures::writeFile(folder.filePath(u"bomb.svgz"_s), hostilepictures::svgzBomb());
    QMimeData hostile;
    hostile.setUrls({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(bomb)});
    QStringList refusals;
    EXPECT_TRUE(pasteboard::readImages(&hostile, {}, &refusals).isEmpty());
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_TRUE(refusals[0].contains(u"pipe.png"_s) && refusals[1].contains(u"bomb.svgz"_s));
    hostile.setUrls({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(file)});
    EXPECT_TRUE(pasteboard::canReadImages(&hostile));
    const QList<QImage> scaled = pasteboard::readImages(&hostile, PictureBox{QSize(4, 4), false});
    ASSERT_EQ(scaled.size(), 1);
    EXPECT_EQ(scaled[0].size(), QSize(4, 2));

    QMimeData text;
    text.setText(u"just words"_s);
    EXPECT_FALSE(pasteboard::canReadImages(&text));
    EXPECT_TRUE(pasteboard::readImages(&text).isEmpty());
    EXPECT_FALSE(pasteboard::canReadPDFDocuments(&text));

    QMimeData untitled;
    untitled.setData(u"application/pdf"_s, pdf(QString()));
    const std::vector<BlobItem> read = pasteboard::readPDFDocuments(&untitled);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].title, QString());
}

}  // namespace
