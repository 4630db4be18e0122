/*
 * Builds attachment items from bytes, local files and stored dictionaries, and renders their
 * pictures and thumbnails. Each creation path gives the item a fresh upper-case UUID. With
 * usePDFTitle set, it may also replace the title with the PDF's own title, read through
 * PdfContents, which keeps the bytes, the buffer and the document together. Stored items
 * round-trip through the five-entry dictionary that BlobContainer's stored form is made of.
 * Picture paths decode the bytes with their orientation applied. Document thumbnails render the
 * first PDF page onto white at the largest screen pixel ratio, which is kept so other threads can
 * use it.
 */
#include "core/BlobItem.h"

#include "core/ImageScaling.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "core/UniformType.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>

namespace {

using foundation::PlistDictionary;
using foundation::PlistValue;

// A PDF document opened from bytes in memory. The buffer must outlive the
// document, hence one object holding both (destroyed in reverse order).
class PdfContents {
public:
    // Members are built in declaration order, so m_bytes exists before m_buffer points at it, and
    // the buffer is opened before the document loads. A failed open leaves the document unloaded,
    // which isOpen reports as not ready.
    explicit PdfContents(const QByteArray& data) : m_bytes(data), m_buffer(&m_bytes) {
        if (m_buffer.open(QIODevice::ReadOnly)) {
            m_document.load(&m_buffer);
        }
    }
    // Both status and error must agree, so a document that reached a status but also reported an
    // error still counts as not open.
    bool isOpen() const {
        return m_document.status() == QPdfDocument::Status::Ready &&
               m_document.error() == QPdfDocument::Error::None;
    }
    QPdfDocument& document() { return m_document; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

// The picture in the bytes, turned upright as its orientation tag says.
QImage decodedImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    // Without auto-transform, a photo tagged as rotated would come back sideways, and thumbnails
    // would take their aspect ratio from the unrotated size.
    reader.setAutoTransform(true);
    // A failed read gives a null image, which callers treat as no picture.
    return reader.read();
}

bool hasPositiveSize(const QImage& image) {
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

// The largest device pixel ratio of all screens, 1.0 when there is none.
// Screens are read on the application's thread only; other threads use the
// value seen there last.
qreal renderScale() {
    // One value shared by all threads, atomic so a background read never races the store made on
    // the application's thread. It starts at 1.0, so threads that run before any screen is seen
    // render at standard density.
    static std::atomic<double> lastKnown{1.0};
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A non-GUI application instance casts to null, so nothing is read and the last known value
    // stays.
    if (application && QThread::currentThread() == application->thread()) {
        qreal scale = 0;
        for (const QScreen* screen : QGuiApplication::screens()) {
            scale = std::max(scale, screen->devicePixelRatio());
        }
        // With no screens the maximum stays 0, so 1.0 is stored instead. For example, screens at
        // 1.0 and 2.0 store 2.0.
        lastKnown = scale > 0 ? scale : 1.0;
    }
    return lastKnown;
}

// The file's name without its last extension ("Contract.v2.pdf" gives
// "Contract.v2"); a name whose only dot leads it keeps it (".profile").
QString nameWithoutExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The test is dot > 0, not dot >= 0: for ".profile" lastIndexOf gives 0, and cutting there
    // would leave an empty name. A name without a dot gives -1 and stays whole.
    return dot > 0 ? name.left(dot) : name;
}

// The text safe as one file-name component: no separators of any system,
// and never "." or "..".
QString safeFileNameComponent(const QString& text) {
    QString name = strings::fileNameSanitized(text);
    // Backslashes are replaced after sanitizing, so the name stays one component on systems that
    // use either separator.
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        // fill keeps the length, so "." becomes "_" and ".." becomes "__"; neither then names the
        // current or parent folder.
        name.fill(QLatin1Char('_'));
    }
    return name;
}

QString unableToRenderPdf() {
    return QStringLiteral("Error in BlobItem.thumbnailImage: Unable to render PDF document");
}

std::optional<QImage> documentThumbnail(const QByteArray& data, qreal targetLength,
                                        bool lengthIsHeight) {
    // pdf lives until the function returns, so the page is rendered while its document and bytes
    // still exist.
    PdfContents pdf(data);
    if (!pdf.isOpen() || pdf.document().pageCount() < 1) {
        printLine(unableToRenderPdf());
        return std::nullopt;
    }
    const QSizeF pageSize = pdf.document().pagePointSize(0);
    // The condition is negated so that NaN sizes fail as well as zero or negative ones.
    if (!(pageSize.width() > 0 && pageSize.height() > 0)) {
        printLine(
            QStringLiteral("Error in BlobItem.thumbnailImage: Invalid PDF document page size"));
        return std::nullopt;
    }
    const qreal scale = renderScale();
    const QSizeF target = scaledKeepingAspectRatio(lengthIsHeight, targetLength, pageSize);
    // The thumbnail's own image answers whether the size can be had at all
    // and gives the pixel size to render the page at.
    QImage thumbnail = scaledToFill(QImage(), target, scale);
    if (thumbnail.isNull()) {
        return std::nullopt;
    }
    // The page is rendered at the thumbnail's pixel size rather than its point size, so it stays
    // sharp at the render scale.
    const QImage page = pdf.document().render(0, thumbnail.size());
    if (page.isNull()) {
        printLine(unableToRenderPdf());
        return std::nullopt;
    }
    // Pages without a background of their own show on white paper.
    thumbnail.fill(Qt::white);
    QPainter painter(&thumbnail);
    painter.drawImage(QRectF(QPointF(0, 0), target), page);
    // Painting is ended before the image is returned, so the painter is no longer active on it
    // when it is moved out.
    painter.end();
    return thumbnail;
}

}  // namespace

bool BlobItem::isImagePurpose(Purpose purpose) {
    return std::find(imagePurposes.begin(), imagePurposes.end(), purpose) != imagePurposes.end();
}

QString BlobItem::newIdentifier() {
    // QUuid writes lower-case hex, hence toUpper to match the stored identifier form.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

BlobItem BlobItem::initWithData(const QByteArray& data, const QString& uniformTypeIdentifier,
                                Purpose purpose, const QString& title, bool usePDFTitle) {
    // The given title stays unless a non-empty PDF title is found. pdfDocumentTitle answers absent
    // for every non-PDF type, so usePDFTitle has no effect on other types.
    BlobItem item{newIdentifier(), data, uniformTypeIdentifier, purpose, title};
    if (usePDFTitle) {
        if (auto pdfTitle = pdfDocumentTitle(data, uniformTypeIdentifier);
            pdfTitle && !pdfTitle->isEmpty()) {
            item.title = *pdfTitle;
        }
    }
    return item;
}

std::optional<BlobItem> BlobItem::initWithURL(const QUrl& url, bool usePDFTitle) {
    // A URL that is not a local file leaves path empty, which the check below turns into the
    // no-data failure without touching the file system.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    QFile file(path);
    std::optional<QByteArray> data;
    // A directory is refused before opening, so it never yields contents.
    if (!path.isEmpty() && !QFileInfo(path).isDir() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        // If the read reports an error, the partial bytes are dropped instead of becoming the
        // item's contents.
        if (file.error() == QFileDevice::NoError) {
            data = std::move(bytes);
        }
    }
    if (!data) {
        printLine(QStringLiteral("Error in BlobItem.init(url:...): No valid data"));
        return std::nullopt;
    }
    const QString type = UniformType::identifierForFile(path);
    QString title = nameWithoutExtension(path);
    if (usePDFTitle) {
        if (auto pdfTitle = pdfDocumentTitle(*data, type); pdfTitle && !pdfTitle->isEmpty()) {
            title = *pdfTitle;
        }
    }
    // A file always becomes a document item, whatever its type.
    return BlobItem{newIdentifier(), std::move(*data), type, Purpose::document, title};
}

std::optional<BlobItem> BlobItem::initFromDictionary(const PlistDictionary& entries) {
    // The lookup yields a pointer into entries, or null when the key is missing; it is valid only
    // while entries lives.
    const auto entry = [&entries](const char* key) -> const PlistValue* {
        const auto found = entries.find(QString::fromLatin1(key));
        return found == entries.end() ? nullptr : &found->second;
    };
    // Starts as generic with an empty title; only the optional entries below change those.
    BlobItem item;
    const PlistValue* identifier = entry("identifier");
    if (!identifier || !identifier->isText()) {
        printLine(QStringLiteral("Error initializing blobItem: no identifier"));
        return std::nullopt;
    }
    item.identifier = *identifier->toText();
    const PlistValue* data = entry("data");
    if (!data || !data->isData()) {
        printLine(QStringLiteral("Error initializing blobItem: no data"));
        return std::nullopt;
    }
    item.data = *data->toData();
    const PlistValue* type = entry("uniformTypeIdentifier");
    if (!type || !type->isText()) {
        printLine(QStringLiteral("Error initializing blobItem: no uniformTypeIdentifier"));
        return std::nullopt;
    }
    item.uniformTypeIdentifier = *type->toText();
    if (const PlistValue* purpose = entry("purpose"); purpose && purpose->isText()) {
        // An unknown purpose code falls back to generic instead of rejecting the whole item; a
        // purpose that is not a text leaves it generic as well.
        item.purpose = fromCode<Purpose>(*purpose->toText()).value_or(Purpose::generic);
    }
    if (const PlistValue* title = entry("title"); title && title->isText()) {
        item.title = *title->toText();
    }
    return item;
}

PlistDictionary BlobItem::serializedDictionary() const {
    // All five keys are written even when the title is empty, so initFromDictionary reads back an
    // equal item. The purpose goes out as its stored code.
    return {
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("data"), data},
        {QStringLiteral("uniformTypeIdentifier"), uniformTypeIdentifier},
        {QStringLiteral("purpose"), codeOf(purpose)},
        {QStringLiteral("title"), title},
    };
}

std::optional<QString> BlobItem::pdfDocumentTitle(const QByteArray& data,
                                                  const QString& uniformTypeIdentifier) {
    // Only the exact PDF type identifier opens a document; every other type answers absent at
    // once.
    if (uniformTypeIdentifier != UniformType::pdf) {
        return std::nullopt;
    }
    PdfContents pdf(data);
    if (!pdf.isOpen()) {
        return std::nullopt;
    }
    const QVariant title = pdf.document().metaData(QPdfDocument::MetaDataField::Title);
    // A title that is not a text, or one that is empty, counts as none.
    if (title.typeId() != QMetaType::QString || title.toString().isEmpty()) {
        return std::nullopt;
    }
    // A zero character would make the title impossible to store.
    return title.toString().remove(QChar(u'\0'));
}

QString BlobItem::defaultFilename() const {
    // The title comes first. An empty result, from an empty title or one that sanitizes to
    // nothing, falls back to the identifier.
    QString base = safeFileNameComponent(title);
    if (base.isEmpty()) {
        base = safeFileNameComponent(identifier);
    }
    const std::optional<QString> extension =
        UniformType::preferredFilenameExtension(uniformTypeIdentifier);
    // A type with no known extension still exports under the bare base name, with a line, instead
    // of failing.
    if (!extension) {
        printLine(QStringLiteral("Error in BlobItem.defaultFilename: No path extension"));
        return base;
    }
    // Like the platform, no extension is appended to an empty name.
    if (base.isEmpty()) {
        return base;
    }
    return base + QLatin1Char('.') + *extension;
}

std::optional<QImage> BlobItem::image() const {
    if (!isImagePurpose(purpose)) {
        return std::nullopt;
    }
    QImage picture = decodedImage(data);
    // A failed decode answers absent silently; only a decoded picture without a positive size
    // prints the size line.
    if (picture.isNull()) {
        return std::nullopt;
    }
    if (!hasPositiveSize(picture)) {
        printLine(QStringLiteral("Error in BlobItem.image: Invalid image size"));
        return std::nullopt;
    }
    return picture;
}

std::optional<QImage> BlobItem::thumbnailImage(qreal targetLength, bool lengthIsHeight) const {
    if (isImagePurpose(purpose)) {
        const QImage picture = decodedImage(data);
        // Unlike image(), a failed decode prints a line here.
        if (!hasPositiveSize(picture)) {
            printLine(QStringLiteral("Error in BlobItem.thumbnailImage: Unable to render image"));
            return std::nullopt;
        }
        // The device-independent size is used, so a picture that carries its own pixel ratio keeps
        // its size in points.
        const QSizeF target = scaledKeepingAspectRatio(lengthIsHeight, targetLength,
                                                       picture.deviceIndependentSize());
        QImage thumbnail = scaledToFill(picture, target, renderScale());
        if (thumbnail.isNull()) {
            return std::nullopt;
        }
        if (purpose == Purpose::portraitPhoto) {
            return circularImage(thumbnail);
        }
        return thumbnail;
    }
    // Every document item takes the PDF path. Contents that are not a PDF fail to open there and
    // print the render line.
    if (purpose == Purpose::document) {
        return documentThumbnail(data, targetLength, lengthIsHeight);
    }
    return std::nullopt;
}
