#include "ui/Pasteboard.h"

#include "core/UniformType.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace pasteboard {

namespace {

QString pdfFormat() { return formatForType(UniformType::pdf); }

QList<QUrl> localFiles(const QMimeData* contents) {
    QList<QUrl> files;
    if (!contents || !contents->hasUrls()) {
        return files;
    }
    for (const QUrl& url : contents->urls()) {
        if (url.isLocalFile()) {
            files.append(url);
        }
    }
    return files;
}

bool isImageFile(const QUrl& url) {
    const QString path = url.toLocalFile();
    // Probing opens the file: only a regular one, so a copied FIFO never
    // makes a menu wait for a writer.
    return QFileInfo(path).isFile() && !QImageReader::imageFormat(path).isEmpty();
}

bool isPDFFile(const QUrl& url) {
    return UniformType::identifierForFile(url.toLocalFile()) == UniformType::pdf;
}

}  // namespace

QString formatForType(const QString& uniformTypeIdentifier) {
    return UniformType::preferredMIMEType(uniformTypeIdentifier).value_or(uniformTypeIdentifier);
}

std::unique_ptr<QMimeData> itemForBlob(const BlobItem& item) {
    auto contents = std::make_unique<QMimeData>();
    contents->setData(formatForType(item.uniformTypeIdentifier), item.data);
    return contents;
}

void copyBlobItem(const BlobItem& item) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(itemForBlob(item).release());
}

bool canReadImages(const QMimeData* contents) {
    if (!contents) {
        return false;
    }
    const QList<QUrl> files = localFiles(contents);
    return contents->hasImage() || std::any_of(files.cbegin(), files.cend(), isImageFile);
}

QList<QImage> readImages(const QMimeData* contents, const PictureBox& box, QStringList* refusals) {
    QList<QImage> images;
    for (const QUrl& url : localFiles(contents)) {
        PictureReading reading = readPictureFile(url.toLocalFile(), box);
        if (!reading.isRefused()) {
            images.append(std::move(reading.image));
        } else if (refusals) {
            refusals->append(pictureRefusalText(reading));
        }
    }
    if (images.isEmpty() && contents && contents->hasImage()) {
        const QImage image = qvariant_cast<QImage>(contents->imageData());
        if (!image.isNull()) {
            images.append(image);
        }
    }
    if (images.isEmpty()) {
        QApplication::beep();
    }
    return images;
}

bool canReadPDFDocuments(const QMimeData* contents) {
    if (!contents) {
        return false;
    }
    const QList<QUrl> files = localFiles(contents);
    return contents->hasFormat(pdfFormat()) || std::any_of(files.cbegin(), files.cend(), isPDFFile);
}

std::vector<BlobItem> readPDFDocuments(const QMimeData* contents) {
    std::vector<BlobItem> items;
    for (const QUrl& url : localFiles(contents)) {
        if (!isPDFFile(url)) {
            continue;
        }
        if (std::optional<BlobItem> item = BlobItem::initWithURL(url, true)) {
            items.push_back(std::move(*item));
        }
    }
    if (contents && contents->hasFormat(pdfFormat())) {
        items.push_back(BlobItem::initWithData(contents->data(pdfFormat()), UniformType::pdf,
                                               BlobItem::Purpose::document, QString(), true));
    }
    return items;
}

}  // namespace pasteboard
