/*
 * Renders the custody spreadsheet and the PDF report in background operations and publishes the
 * results. Each add method gets a block from its make method and queues it on the sequential
 * queue. The make method first checks the container and the rendered-reports folder, then captures
 * a new background context and any settings. The block renders into a randomly named file in that
 * folder. Its completion is forwarded to the main queue, where a handle method moves the file to a
 * localized fixed name, stores its URL, queues uploads to cloud drive and Dropbox, and posts a
 * change notification. Report rendering also sends one progress update first and keeps progress
 * and completion dates in a saved status.
 */
#include "services/BackgroundServiceStore.h"

#include "core/ApplicationFolders.h"
#include "core/CalendarSettings.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "database/CloudKitStore.h"
#include "report/ReportRenderer.h"
#include "spreadsheet/CustodySpreadsheetContainer.h"

#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QFileInfo>
#include <QUuid>

using foundation::CancellationFlag;
using foundation::OperationQueue;

namespace {

// Gives each error's case name for log messages. A value outside the listed cases falls through to
// an empty string.
QString caseName(SpreadsheetRenderError error) {
    switch (error) {
        case SpreadsheetRenderError::cancelled:
            return QStringLiteral("cancelled");
        case SpreadsheetRenderError::noPersistentStore:
            return QStringLiteral("noPersistentStore");
        case SpreadsheetRenderError::emptyContainer:
            return QStringLiteral("emptyContainer");
        case SpreadsheetRenderError::invalidDestination:
            return QStringLiteral("invalidDestination");
        case SpreadsheetRenderError::writeFailed:
            return QStringLiteral("writeFailed");
    }
    return {};
}

// Used only for logging. handleReportRenderCompletion never logs cancelled, pageLimitReached or
// setupRequired.
QString caseName(ReportRenderError error) {
    switch (error) {
        case ReportRenderError::cancelled:
            return QStringLiteral("cancelled");
        case ReportRenderError::pageLimitReached:
            return QStringLiteral("pageLimitReached");
        case ReportRenderError::setupRequired:
            return QStringLiteral("setupRequired");
        case ReportRenderError::unableToCreateCGContext:
            return QStringLiteral("unableToCreateCGContext");
        case ReportRenderError::fileManagerFailure:
            return QStringLiteral("fileManagerFailure");
        case ReportRenderError::noPersistentStore:
            return QStringLiteral("noPersistentStore");
        case ReportRenderError::unableToSplitContent:
            return QStringLiteral("unableToSplitContent");
    }
    return {};
}

// A new file in the folder under a random name.
QUrl randomFileURL(const QUrl& folder, const QString& extension) {
    // For example, a folder at /x and extension pdf give /x/ followed by an upper-case UUID
    // without braces and then .pdf. Rendering therefore never writes straight to the published
    // name.
    return QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                               QLatin1Char('.') + extension);
}

// The "RenderedReports" folder, made when missing; none when it cannot be
// made or something else stands in its place.
std::optional<QUrl> renderedReportsFolder() {
    std::optional<QUrl> folder =
        ApplicationFolders::customDirectoryURL(CustomDirectory::renderedReports);
    // isDir is false for a missing path too, so a folder that the lookup did not create also leads
    // to none.
    if (folder && !QFileInfo(folder->toLocalFile()).isDir()) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace

QString BackgroundServiceStore::fileExtension(RenderedDocumentType type) {
    // Only report maps to pdf. Every other document type gets xlsx.
    return type == RenderedDocumentType::report ? QStringLiteral("pdf") : QStringLiteral("xlsx");
}

QString BackgroundServiceStore::renderedDocumentFileName(RenderedDocumentType type) {
    const QString key = type == RenderedDocumentType::report ? QStringLiteral("REPORT")
                                                             : QStringLiteral("SPREADSHEET");
    // If the translation of REPORT is some word W, the name is W.pdf. It is used only when it
    // stays a single path component.
    const QString localized = ::localized(key) + QLatin1Char('.') + fileExtension(type);
    // A translation is no path: it must name one file in the folder.
    if (ApplicationFolders::isSingleComponent(localized)) {
        return localized;
    }
    LOG_ERROR(QStringLiteral("Invalid localized filename: ") + localized,
              QStringLiteral("renderedDocumentFileName(_:)"));
    // The fallback uses the untranslated key, for example REPORT.pdf or SPREADSHEET.xlsx.
    return key + QLatin1Char('.') + fileExtension(type);
}

std::optional<QUrl> BackgroundServiceStore::publishRenderedFile(const std::optional<QUrl>& file,
                                                                RenderedDocumentType type) {
    if (!file) {
        return std::nullopt;
    }
    // Moves or copies the rendered file to the fixed document name inside renderedReports. With no
    // input file, no copy is attempted and none is returned.
    return ApplicationFolders::moveOrCopyFile(*file, CustomDirectory::renderedReports,
                                              renderedDocumentFileName(type), false);
}

// --- the spreadsheet

void BackgroundServiceStore::addRenderSpreadsheetOperation() {
    // The completion touches this store only if its lifetime token can still be locked.
    std::weak_ptr<int> alive = m_lifetime;
    std::optional<OperationQueue::Block> operation = makeRenderSpreadsheetOperation(
        [this, alive](const std::optional<SpreadsheetRenderError>& error,
                      const std::optional<QUrl>& file) {
            if (alive.lock()) {
                // The result is handed to the main queue, where m_spreadsheetURL is changed and
                // the notification is posted.
                onMainQueue(
                    [this, error, file] { handleSpreadsheetRenderCompletion(error, file); });
            }
        },
        CloudKitStore::shared().persistentContainer());
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"),
                  QStringLiteral("addRenderSpreadsheetOperation()"));
        return;
    }
    addToSequentialQueue(rawValue(OperationName::renderSpreadsheet), std::move(*operation));
}

std::optional<OperationQueue::Block> BackgroundServiceStore::makeRenderSpreadsheetOperation(
    SpreadsheetCompletion completion, const objectstore::PersistentContainer* container) {
    if (!container || !container->isLoaded()) {
        return std::nullopt;
    }
    // The folder is checked when the operation is made, so a missing folder yields no operation
    // rather than a failed render.
    const std::optional<QUrl> folder = renderedReportsFolder();
    if (!folder) {
        return std::nullopt;
    }
    std::shared_ptr<objectstore::ManagedObjectContext> context = container->newBackgroundContext();
    if (!context) {
        return std::nullopt;
    }
    return [context, folder = *folder,
            completion = std::move(completion)](const CancellationFlag& cancellation) {
        if (cancellation.isCancelled()) {
            // A run cancelled before it starts reports cancelled with no file and never opens the
            // context.
            completion(SpreadsheetRenderError::cancelled, std::nullopt);
            return;
        }
        context->performAndWait([&] {
            const CustodySpreadsheetContainer workbook =
                CustodySpreadsheetContainer::initFromContext(*context);
            SpreadsheetRenderer renderer;
            // The renderer is given the cancellation flag so it can observe a cancel while
            // rendering.
            renderer.observedOperation = cancellation;
            const QUrl destination = randomFileURL(folder, QStringLiteral("xlsx"));
            // The destination is passed even when render returns an error.
            // handleSpreadsheetRenderCompletion ignores the file whenever an error is set.
            completion(renderer.render(workbook, destination), destination);
        });
    };
}

void BackgroundServiceStore::handleSpreadsheetRenderCompletion(
    const std::optional<SpreadsheetRenderError>& error, const std::optional<QUrl>& file) {
    const QString function = QStringLiteral("addRenderSpreadsheetOperation()");
    // Any error, or a failed move, clears m_spreadsheetURL. Uploads are queued only after the file
    // is published.
    if (error) {
        LOG_ERROR(caseName(*error), function);
        m_spreadsheetURL.reset();
    } else if (const std::optional<QUrl> published =
                   publishRenderedFile(file, RenderedDocumentType::spreadsheet)) {
        m_spreadsheetURL = published;
        addUploadDocumentOperation(RenderedDocumentType::spreadsheet,
                                   CloudStorageService::cloudDrive);
        addUploadDocumentOperation(RenderedDocumentType::spreadsheet, CloudStorageService::dropbox);
    } else {
        LOG_ERROR(QStringLiteral("Unable to move spreadsheet file"), function);
        m_spreadsheetURL.reset();
    }
    // The notification is posted on every outcome, including errors.
    foundation::NotificationCenter::defaultCenter().post(spreadsheetDidChangeNotification());
}

// --- the report

void BackgroundServiceStore::addRenderReportOperation() {
    std::weak_ptr<int> alive = m_lifetime;
    std::optional<OperationQueue::Block> operation = makeRenderReportOperation(
        [this, alive](const ReportRenderResult& result) {
            if (alive.lock()) {
                onMainQueue([this, result] { handleReportRenderProgress(result); });
            }
        },
        [this, alive](const ReportRenderResult& result, const std::optional<QUrl>& file) {
            if (alive.lock()) {
                onMainQueue([this, result, file] { handleReportRenderCompletion(result, file); });
            }
        },
        CloudKitStore::shared().persistentContainer());
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"), QStringLiteral("addRenderReportOperation()"));
        return;
    }
    addToSequentialQueue(rawValue(OperationName::renderReport), std::move(*operation));
}

std::optional<OperationQueue::Block> BackgroundServiceStore::makeRenderReportOperation(
    std::function<void(const ReportRenderResult&)> progress, ReportCompletion completion,
    const objectstore::PersistentContainer* container) {
    if (!container || !container->isLoaded()) {
        return std::nullopt;
    }
    const std::optional<QUrl> folder = renderedReportsFolder();
    if (!folder) {
        return std::nullopt;
    }
    std::shared_ptr<objectstore::ManagedObjectContext> context = container->newBackgroundContext();
    if (!context) {
        return std::nullopt;
    }
    const CalendarSettings calendarSettings = loadUserSettings<CalendarSettings>();
    const ReportSettings settings = loadUserSettings<ReportSettings>();
    return [context, folder = *folder, calendarSettings, settings, progress = std::move(progress),
            completion = std::move(completion)](const CancellationFlag& cancellation) {
        if (cancellation.isCancelled()) {
            // Cancelled before it starts: completion reports cancelled with no file, and no
            // progress update is sent.
            completion(ReportRenderResult{false, 0, ReportRenderError::cancelled}, std::nullopt);
            return;
        }
        // One progress update is sent before rendering, with no error. handleReportRenderProgress
        // stamps the progress date and clears the last completion date.
        progress(ReportRenderResult{true, 0, std::nullopt});
        context->performAndWait([&] {
            ReportRenderer renderer(context.get(), calendarSettings.gregorianCalendar(), settings,
                                    cancellation);
            const QUrl destination = randomFileURL(folder, QStringLiteral("pdf"));
            // The renderer writes to the local path of the random file. The file URL is passed
            // along whatever the result, and it is published only when there is no error.
            completion(renderer.renderReport(destination.toLocalFile()), destination);
        });
    };
}

void BackgroundServiceStore::handleReportRenderProgress(const ReportRenderResult& result) {
    m_reportRenderResult = result;
    RenderReportOperationStatus status = renderReportOperationStatus();
    status.lastProgressUpdateDate = foundation::now();
    // Clearing the completion date marks a render as under way until handleReportRenderCompletion
    // sets a new one.
    status.lastCompletionDate.reset();
    saveRenderReportOperationStatus(status);
    foundation::NotificationCenter::defaultCenter().post(reportDidChangeNotification());
}

void BackgroundServiceStore::handleReportRenderCompletion(const ReportRenderResult& result,
                                                          const std::optional<QUrl>& file) {
    const QString function = QStringLiteral("addRenderReportOperation()");
    m_reportRenderResult = result;
    RenderReportOperationStatus status = renderReportOperationStatus();
    // The completion date is saved for every outcome, including cancel and errors, before the file
    // is published.
    status.lastCompletionDate = foundation::now();
    saveRenderReportOperationStatus(status);
    if (!result.error) {
        if (const std::optional<QUrl> published =
                publishRenderedFile(file, RenderedDocumentType::report)) {
            m_reportURL = published;
            addUploadDocumentOperation(RenderedDocumentType::report,
                                       CloudStorageService::cloudDrive);
            addUploadDocumentOperation(RenderedDocumentType::report, CloudStorageService::dropbox);
        } else {
            LOG_ERROR(QStringLiteral("Unable to move report file"), function);
            // A failed move replaces the successful result with fileManagerFailure, so the stored
            // result shows an error.
            m_reportRenderResult =
                ReportRenderResult{false, 0, ReportRenderError::fileManagerFailure};
            m_reportURL.reset();
        }
    } else {
        switch (*result.error) {
            // These three outcomes are not logged. Every other error is logged by its case name,
            // and the report URL is cleared in every error case.
            case ReportRenderError::cancelled:
            case ReportRenderError::pageLimitReached:
            case ReportRenderError::setupRequired:
                break;
            default:
                LOG_ERROR(caseName(*result.error), function);
        }
        m_reportURL.reset();
    }
    foundation::NotificationCenter::defaultCenter().post(reportDidChangeNotification());
}
