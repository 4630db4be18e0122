/*
 * Uploads a rendered report or spreadsheet to a cloud storage service from the sequential queue.
 * The document's location is picked on the caller's thread from the store's render results and
 * fixed into the block. The block then runs either the cloud-drive upload or the second service's
 * upload and logs any error code. Each upload is quietly skipped when it is cancelled, turned off
 * in the user's settings, or has no document.
 */
#include "services/BackgroundServiceStore.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "services/CloudStorageSettings.h"

#include <QFile>
#include <QUuid>

using foundation::CancellationFlag;
using foundation::OperationQueue;

// A spreadsheet is returned as stored. A report is returned only when its render gave no error and
// at least one page, so a report of 0 pages yields nullopt.
std::optional<QUrl> BackgroundServiceStore::uploadableDocument(RenderedDocumentType type) const {
    if (type == RenderedDocumentType::spreadsheet) {
        return m_spreadsheetURL;
    }
    if (m_reportRenderResult.error || m_reportRenderResult.pageCount <= 0) {
        return std::nullopt;
    }
    return m_reportURL;
}

void BackgroundServiceStore::addUploadDocumentOperation(RenderedDocumentType type,
                                                        CloudStorageService service) {
    // The document is read here, on the main thread that owns it, not by
    // the operation's thread.
    addToSequentialQueue(rawValue(uploadOperationName(type, service)),
                         makeUploadDocumentOperation(type, service, uploadableDocument(type)));
}

OperationQueue::Block BackgroundServiceStore::makeUploadDocumentOperation(
    RenderedDocumentType type, CloudStorageService service, std::optional<QUrl> document) {
    // type, service and document are captured by value, so the block keeps no reference to the
    // store.
    return [type, service, document](const CancellationFlag& cancellation) {
        const QString function = QStringLiteral("addUploadDocumentOperation(_:service:)");
        // Errors only reach the log; nothing in the store changes. The log
        // writes whole entries from any thread.
        if (service == CloudStorageService::cloudDrive) {
            if (const auto error = runCloudDriveUpload(type, document, cancellation)) {
                LOG_ERROR(codeOf(*error), function);
            }
        } else if (const auto error = runDropboxUpload(type, document, cancellation)) {
            LOG_ERROR(codeOf(*error), function);
        }
    };
}

// Returns nullopt both on success and when the upload is skipped; only a missing documents folder
// or a failed move is reported. The document is first moved into the upload folder under a random
// .dat name, then into the documents folder under settings.fileName(type).
std::optional<BackgroundServiceStore::CloudDriveUploadError>
BackgroundServiceStore::runCloudDriveUpload(RenderedDocumentType type,
                                            const std::optional<QUrl>& document,
                                            const CancellationFlag& cancellation) {
    if (cancellation.isCancelled()) {
        return std::nullopt;
    }
    const CloudDriveSettings settings = loadUserSettings<CloudDriveSettings>();
    if (!settings.uploadOn(type) || !document || !ApplicationFolders::cloudDriveRoot()) {
        return std::nullopt;
    }
    if (!ApplicationFolders::customDirectoryURL(CustomDirectory::documents)) {
        return CloudDriveUploadError::noCloudDriveRootURL;
    }
    // A fresh random name keeps staged copies from colliding with each other.
    const std::optional<QUrl> staged = ApplicationFolders::moveOrCopyFile(
        *document, CustomDirectory::cloudDriveFilesUpload,
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".dat"),
        true);
    if (!staged) {
        return CloudDriveUploadError::failedToCreateTemporaryFile;
    }
    // A cancellation after staging reports no error.
    if (cancellation.isCancelled()) {
        return std::nullopt;
    }
    // The copy replaces the destination only once it is complete there.
    if (!ApplicationFolders::moveOrCopyFile(*staged, CustomDirectory::documents,
                                            settings.fileName(type), false)) {
        return CloudDriveUploadError::failedToReplaceCloudDriveItem;
    }
    return std::nullopt;
}

std::optional<BackgroundServiceStore::DropboxUploadError> BackgroundServiceStore::runDropboxUpload(
    RenderedDocumentType type, const std::optional<QUrl>& document,
    const CancellationFlag& cancellation) {
    if (cancellation.isCancelled()) {
        return std::nullopt;
    }
    const DropboxSettings settings = loadUserSettings<DropboxSettings>();
    if (!settings.uploadOn(type) || !document) {
        return std::nullopt;
    }
    // The file is read in full as a check. A failure to open, a read error or a short read (for
    // example 100 of 120 bytes) all give noData.
    QFile file(document->toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return DropboxUploadError::noData;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || data.size() != file.size()) {
        return DropboxUploadError::noData;
    }
    // No client for the second service exists: nothing is sent.
    return DropboxUploadError::notImplemented;
}
