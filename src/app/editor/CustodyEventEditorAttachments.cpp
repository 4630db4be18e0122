// Photos and PDF documents of the edited event, their preview files and the
// export of the event.

#include "app/editor/CustodyEventEditorModel.h"

#include "core/ApplicationFolders.h"
#include "core/ImageScaling.h"
#include "core/Localization.h"
#include "core/PictureReading.h"
#include "core/UniformType.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/BoundedRead.h"
#include "platform/foundation/NumberFormatter.h"
#include "ui/PreviewPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFile = "CustodyEventViewController+BlobContainer";
using I = EditorItemIdentifier;

// The file's bytes when it is a regular file of at most the limit; none, with
// a line, a beep and the reason for the user, otherwise. The file is opened
// without blocking, so a FIFO, a socket or a device is never waited on.
std::optional<QByteArray> readRegularFile(const QString& path, const std::function<void()>& beep,
                                          QStringList& refusals) {
    using Status = foundation::RegularFileRead::Status;
    foundation::RegularFileRead file =
        foundation::readRegularFile(path, CustodyEventEditorModel::maximumReadFileSize);
    const QString name = QFileInfo(path).fileName();
    PictureReading refusal;
    refusal.path = path;
    switch (file.status) {
        case Status::read:
            return std::move(file.data);
        case Status::notRegularFile:
            LOG_ERROR_IN(kFile, u"Not a regular file: "_s + name, u"readFile(at:)"_s);
            refusal.refusal = PictureRefusal::notRegularFile;
            break;
        case Status::tooLarge:
            LOG_ERROR_IN(kFile, u"File too large: "_s + name, u"readFile(at:)"_s);
            refusal.refusal = PictureRefusal::fileTooLarge;
            break;
        case Status::unreadable:
            LOG_ERROR_IN(kFile, u"Unable to read file: "_s + name, u"readFile(at:)"_s);
            refusal.refusal = PictureRefusal::unreadableFile;
            break;
    }
    beep();
    refusals << pictureRefusalText(refusal);
    return std::nullopt;
}

bool isPDFData(const QByteArray& data) { return data.left(1024).contains("%PDF-"); }

}  // namespace

// A file name of at most 255 bytes, cut on a character boundary before its
// extension; never empty, never "." or "..", never holding a separator.
QString editorFileName(const QString& name, const QString& fallback) {
    const QString candidate =
        !ApplicationFolders::isSingleComponent(name) || name.startsWith(u'.') ? fallback : name;
    return fileNameFittingBytes(candidate);
}

static QString fileNameOf(const BlobItem& item) {
    const QString extension =
        UniformType::preferredFilenameExtension(item.uniformTypeIdentifier).value_or(QString());
    const QString fallback = extension.isEmpty() ? u"attachment"_s : u"attachment."_s + extension;
    const QString name = item.defaultFilename();
    return editorFileName(name.isEmpty() ? fallback : name, fallback);
}

// --- Adding and removing

void CustodyEventEditorModel::addPhotos(const std::vector<QImage>& images) {
    if (!m_custodyEvent.blobContainer) {
        LOG_ERROR_IN(kFile, u"No blobContainer"_s, u"addPhotos(_:)"_s);
        return;
    }
    std::vector<BlobItem> added;
    for (const QImage& image : images) {
        QImage fitted = image;
        if (image.width() > maximumPhotoSide || image.height() > maximumPhotoSide) {
            fitted = scaledToFit(image, QSizeF(maximumPhotoSide, maximumPhotoSide));
        }
        const std::optional<QByteArray> jpeg = fitted.isNull() ? std::nullopt : jpegData(fitted);
        if (!jpeg) {
            LOG_ERROR_IN(kFile, u"Unable to get image data"_s, u"addPhotos(_:)"_s);
            continue;
        }
        added.push_back(BlobItem::initWithData(*jpeg, UniformType::jpeg, BlobItem::Purpose::image,
                                               QString(), false));
    }
    if (added.empty()) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.blobContainer->items.insert(changed.blobContainer->items.end(), added.begin(),
                                        added.end());
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"ADD PHOTOS"_s),
                EditorRefreshMode::reloadContent());
    emit scrollToRowRequested(rawValue(I::addImage));
}

void CustodyEventEditorModel::addPhotoFiles(const QStringList& paths) {
    endEditing();
    ++m_photoFileReads;
    const int side = static_cast<int>(maximumPhotoSide);
    readPictureFilesInBackground(
        paths, PictureBox{QSize(side, side), false}, this,
        [this](std::vector<PictureReading> readings) {
            --m_photoFileReads;
            std::vector<QImage> images;
            QStringList refusals;
            for (PictureReading& reading : readings) {
                if (!reading.isRefused()) {
                    images.push_back(std::move(reading.image));
                    continue;
                }
                const QString name = QFileInfo(reading.path).fileName();
                switch (*reading.refusal) {
                    case PictureRefusal::notRegularFile:
                        LOG_ERROR_IN(kFile, u"Not a regular file: "_s + name, u"readFile(at:)"_s);
                        break;
                    case PictureRefusal::fileTooLarge:
                        LOG_ERROR_IN(kFile, u"File too large: "_s + name, u"readFile(at:)"_s);
                        break;
                    case PictureRefusal::unreadableFile:
                        LOG_ERROR_IN(kFile, u"Unable to read file: "_s + name, u"readFile(at:)"_s);
                        break;
                    case PictureRefusal::notPicture:
                    case PictureRefusal::pictureTooLarge:
                        LOG_ERROR_IN(kFile, u"Unable to load image: "_s + name,
                                     u"handlePickPhotoFromFile(_:)"_s);
                        break;
                }
                m_services.beep();
                refusals << pictureRefusalText(reading);
            }
            if (images.empty()) {
                LOG_ERROR_IN(kFile, u"No images"_s, u"handlePickPhotoFromFile(_:)"_s);
            } else {
                addPhotos(images);
            }
            if (!refusals.isEmpty()) {
                emit attachmentsRefused(refusals);
            }
            emit photoFilesRead();
        });
}

void CustodyEventEditorModel::addDocuments(const std::vector<BlobItem>& items) {
    if (!m_custodyEvent.blobContainer || items.empty()) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.blobContainer->items.insert(changed.blobContainer->items.end(), items.begin(),
                                        items.end());
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"ADD PDF DOCUMENTS"_s),
                EditorRefreshMode::reloadContent());
    emit scrollToRowRequested(rawValue(I::addDocument));
}

void CustodyEventEditorModel::addDocumentFiles(const QStringList& paths) {
    endEditing();
    if (paths.isEmpty()) {
        LOG_ERROR_IN(kFile, u"No urls"_s, u"handlePickDocumentFromFile(_:)"_s);
        return;
    }
    std::vector<BlobItem> items;
    QStringList refusals;
    for (const QString& path : paths) {
        const std::optional<QByteArray> data = readRegularFile(path, m_services.beep, refusals);
        if (!data) {
            continue;
        }
        if (!isPDFData(*data)) {
            LOG_ERROR_IN(kFile, u"Not a PDF document: "_s + QFileInfo(path).fileName(),
                         u"handlePickDocumentFromFile(_:)"_s);
            m_services.beep();
            refusals << localized(u"[FILE] IS NOT A PDF DOCUMENT"_s)
                            .replace(u"[FILE]"_s, QFileInfo(path).fileName());
            continue;
        }
        const QString title = BlobItem::pdfDocumentTitle(*data, UniformType::pdf)
                                  .value_or(QFileInfo(path).completeBaseName());
        items.push_back(BlobItem::initWithData(
            *data, UniformType::pdf, BlobItem::Purpose::document,
            title.isEmpty() ? QFileInfo(path).completeBaseName() : title, false));
    }
    addDocuments(items);
    if (!refusals.isEmpty()) {
        emit attachmentsRefused(refusals);
    }
}

void CustodyEventEditorModel::removeBlobItem(const BlobItem& item) {
    if (!m_custodyEvent.blobContainer) {
        return;
    }
    endEditing();
    QString actionName;
    if (item.purpose == BlobItem::Purpose::image) {
        actionName = localized(u"REMOVE PHOTO"_s);
    } else if (item.purpose == BlobItem::Purpose::document) {
        actionName = localized(u"REMOVE PDF DOCUMENT"_s);
    } else {
        LOG_ERROR_IN(kFile, u"Unsupported purpose"_s, u"blobItemTableViewCell(_:commitRemove:)"_s);
    }
    CustodyEvent changed = m_custodyEvent;
    std::erase_if(changed.blobContainer->items,
                  [&item](const BlobItem& kept) { return kept.identifier == item.identifier; });
    changed.alignRelatedProperties();
    if (changed == m_custodyEvent) {
        return;
    }
    changeEvent(m_custodyEvent, changed, actionName, EditorRefreshMode::reloadContent());
    if (item.purpose == BlobItem::Purpose::image) {
        emit scrollToRowRequested(rawValue(I::addImage));
    } else if (item.purpose == BlobItem::Purpose::document) {
        emit scrollToRowRequested(rawValue(I::addDocument));
    }
}

// --- Preview

std::vector<BlobItem> CustodyEventEditorModel::previewBlobItems() const {
    if (!m_custodyEvent.blobContainer) {
        LOG_ERROR_IN(kFile, u"No blobContainer"_s, u"previewBlobItems()"_s);
        return {};
    }
    std::vector<BlobItem> items;
    for (const auto purpose : {BlobItem::Purpose::document, BlobItem::Purpose::image}) {
        for (const BlobItem& item : m_custodyEvent.blobContainer->items) {
            if (item.purpose == purpose) {
                items.push_back(item);
            }
        }
    }
    return items;
}

static std::optional<QString> writeFile(const QString& folder, const QString& name,
                                        const QByteArray& data) {
    if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> CustodyEventEditorModel::previewFile(const BlobItem& item) {
    // One folder per item: two attachments with the same title never share a file.
    const std::optional<QUrl> url = writePreviewFile(item);
    if (!url) {
        LOG_ERROR_IN(kFile, u"Unable to save file"_s, u"previewPanel(_:previewItemAt:)"_s);
        return std::nullopt;
    }
    return url->toLocalFile();
}

void CustodyEventEditorModel::removePreviewFiles() { ::removePreviewFiles(); }

// --- Export

EditorExportData CustodyEventEditorModel::exportData() {
    endEditing();
    EditorExportData data;
    data.text = m_custodyEvent.plainTextSummary(m_designatedPersons) + u"\n\n"_s;
    if (!m_custodyEvent.blobContainer) {
        return data;
    }
    for (const BlobItem& item : m_custodyEvent.blobContainer->items) {
        if (item.purpose != BlobItem::Purpose::document &&
            item.purpose != BlobItem::Purpose::image) {
            continue;
        }
        if (item.purpose == BlobItem::Purpose::image) {
            if (const std::optional<QImage> image = item.image()) {
                data.images.push_back(*image);
                continue;
            }
        }
        if (item.uniformTypeIdentifier == UniformType::pdf) {
            if (const std::optional<QString> path = saveTemporaryActivityItemFile(item)) {
                data.files.push_back(*path);
            } else {
                LOG_ERROR_IN("CustodyEventViewController+Toolbar",
                             u"Unable to save temporary file with PDF document"_s,
                             u"handleExportButtonPress(_:)"_s);
            }
        } else {
            LOG_ERROR_IN("CustodyEventViewController+Toolbar", u"Unsupported blobItem format"_s,
                         u"handleExportButtonPress(_:)"_s);
        }
    }
    return data;
}

std::optional<QString> CustodyEventEditorModel::saveTemporaryActivityItemFile(
    const BlobItem& item) {
    const std::optional<QUrl> root =
        ApplicationFolders::customDirectoryURL(CustomDirectory::activityControllerItems);
    if (!root) {
        LOG_ERROR_IN("CustodyEventViewController+Toolbar",
                     u"No activityControllerItems directory"_s,
                     u"saveTemporaryActivityItemFile(_:)"_s);
        return std::nullopt;
    }
    const QString folder =
        QDir(QDir(root->toLocalFile()).filePath(m_exportSubdirectory))
            .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const std::optional<QString> path = writeFile(folder, fileNameOf(item), item.data);
    if (!path) {
        LOG_ERROR_IN("CustodyEventViewController+Toolbar",
                     u"Unable to save temporary file in: "_s + folder,
                     u"saveTemporaryActivityItemFile(_:)"_s);
    }
    return path;
}

void CustodyEventEditorModel::removeTemporaryActivityItemFiles() {
    const std::optional<QUrl> root =
        ApplicationFolders::customDirectoryURL(CustomDirectory::activityControllerItems);
    if (!root) {
        LOG_ERROR_IN("CustodyEventViewController+Toolbar",
                     u"No activityControllerItems directory"_s,
                     u"removeTemporaryActivityItemFiles()"_s);
        return;
    }
    // Only this editor's own folder, named by its UUID, is ever removed.
    QDir folder(QDir(root->toLocalFile()).filePath(m_exportSubdirectory));
    if (folder.exists() && !folder.removeRecursively()) {
        LOG_ERROR_IN("CustodyEventViewController+Toolbar",
                     u"Unable to remove directory: "_s + folder.path(),
                     u"removeTemporaryActivityItemFiles()"_s);
    }
}

// --- Amount configuration

std::optional<foundation::Decimal> EditorAmountConfiguration::validatedAmount(
    const foundation::Decimal& amount) const {
    if (amount.isNaN()) {
        return std::nullopt;
    }
    const foundation::Decimal rounded =
        amount.rounded(fractionDigits, foundation::Decimal::RoundingMode::bankers);
    if (rounded < minAmount || maxAmount < rounded) {
        return std::nullopt;
    }
    return rounded;
}

QString EditorAmountConfiguration::text(const foundation::Decimal& amount) const {
    if (amount.isNaN()) {
        return QString();
    }
    foundation::NumberFormatter formatter;
    formatter.setNumberStyle(foundation::NumberFormatter::Style::decimal);
    formatter.setMinimumFractionDigits(fractionDigits);
    formatter.setMaximumFractionDigits(fractionDigits);
    formatter.setUsesGroupingSeparator(false);
    return formatter.string(amount);
}
