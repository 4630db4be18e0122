#pragma once

// The background work of the application: three serial operation queues of
// falling priority, the named operations queued on them, and the latest
// results they produced (the rendered report and spreadsheet).
//
// An operation's name alone decides its queue (OperationName). Triggers
// cancel the stale operations of the kinds they affect by name and queue
// fresh ones: a new persistent content change token, a change of the device
// calendars, of the holidays, of the report, calendar, export, cloud-drive or
// second-service settings, and a day change (DayChangeMonitor).
//
// The report and the spreadsheet are rendered into "RenderedReports" under a
// random name and then, on the main thread, moved over the fixed localised
// name ("REPORT.pdf", "SPREADSHEET.xlsx"); a move replaces the old file only
// once the new one is complete. A successful render queues its uploads
// (BackgroundServiceStoreUploads.cpp).
//
// The device-calendar export's pending deletion requests (rules whose
// exported events are to be removed) are kept in the settings
// ("tovquel.calSyncDeletionRequests") until an export has removed their events
// and committed, so a failed or cancelled run, or quitting, loses none.
//
// Everything here belongs to the main thread, except the operations' blocks;
// completions reach the main thread through the main queue.

#include "core/PersistentUserSettings.h"
#include "core/StoredCode.h"
#include "devicecalendars/CalSyncSettings.h"
#include "report/ReportEnumerations.h"
#include "report/ReportRenderTypes.h"
#include "spreadsheet/SpreadsheetRenderer.h"

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "payloads/WidgetPayload.h"
#include "platform/usernotifications/UserNotificationCenter.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
class PersistentContainer;
}  // namespace objectstore

class CalendarSettingsMonitor;
class DayChangeMonitor;

// The destinations of document uploads.
enum class CloudStorageService { cloudDrive, dropbox };

class BackgroundServiceStore {
public:
    // The eleven kinds of work; the raw value (StoredCodes below) is the name
    // of every operation of the kind.
    enum class OperationName {
        renderReport,
        renderSpreadsheet,
        uploadCloudDriveSpreadsheet,
        uploadCloudDriveReport,
        uploadDropboxSpreadsheet,
        uploadDropboxReport,
        countDueReminders,
        scheduleLocalNotifications,
        exportRemindersWidgetPayload,
        exportCalendarWidgetPayload,
        exportToDeviceEventStore,
    };

    enum class CloudDriveUploadError {
        noCloudDriveRootURL,
        failedToCreateTemporaryFile,
        failedToReplaceCloudDriveItem
    };
    enum class DropboxUploadError { noData, notImplemented, uploadFailed, invalidRequest };

    // When the latest report render started and ended; kept under
    // "tovquel.backgroundServiceStore.renderReportOperationStatus".
    struct RenderReportOperationStatus {
        std::optional<foundation::Date> lastProgressUpdateDate;
        std::optional<foundation::Date> lastCompletionDate;

        static QString userDefaultsKey();
        std::optional<foundation::PlistValue> toPropertyList() const;
        static std::optional<RenderReportOperationStatus> fromPropertyList(
            const foundation::PlistValue& value);
        bool operator==(const RenderReportOperationStatus&) const = default;
    };

    using DeletionRequestsCompletion =
        std::function<void(const std::vector<CalSyncDeletionRequest>& handled)>;
    using SpreadsheetCompletion = std::function<void(
        const std::optional<SpreadsheetRenderError>& error, const std::optional<QUrl>& file)>;

    static BackgroundServiceStore& shared();
    // Replaces the shared store by a new one (for tests).
    static void resetSharedForTesting();

    // The raw value of a kind, and the kind of an exact raw value.
    static QString rawValue(OperationName name);
    static std::optional<OperationName> operationName(const QString& rawValue);
    static OperationName uploadOperationName(RenderedDocumentType type,
                                             CloudStorageService service);

    static QString exportToDeviceEventStoreOperationName() {
        return rawValue(OperationName::exportToDeviceEventStore);
    }
    static QString calSyncDeletionRequestsKey() {
        return QStringLiteral("tovquel.calSyncDeletionRequests");
    }

    // Posted on the main thread with no sender.
    static QString reportDidChangeNotification();
    static QString spreadsheetDidChangeNotification();
    static QString dueRemindersCountDidChangeNotification();
    // Observed names of other subsystems and of the platform.
    static QString ubiquityIdentityDidChangeNotification();
    static QString dropboxClientDidChangeNotification();
    static QString calendarDayChangedNotification();

    BackgroundServiceStore();
    ~BackgroundServiceStore();
    BackgroundServiceStore(const BackgroundServiceStore&) = delete;
    BackgroundServiceStore& operator=(const BackgroundServiceStore&) = delete;

    foundation::OperationQueue& userInteractiveQueue() { return m_userInteractiveQueue; }
    foundation::OperationQueue& mediumPriorityQueue() { return m_mediumPriorityQueue; }
    foundation::OperationQueue& lowestPriorityQueue() { return m_lowestPriorityQueue; }
    foundation::OperationQueue& queue(OperationName name);

    // --- results, read on the main thread
    const ReportRenderResult& reportRenderResult() const { return m_reportRenderResult; }
    const std::optional<QUrl>& reportURL() const { return m_reportURL; }
    const std::optional<QUrl>& spreadsheetURL() const { return m_spreadsheetURL; }
    std::int64_t dueRemindersCount() const { return m_dueRemindersCount; }
    const std::optional<QString>& lastPersistentContentChangeToken() const {
        return m_lastPersistentContentChangeToken;
    }
    // The latest record, also while its write is still under way.
    static RenderReportOperationStatus renderReportOperationStatus();
    // Keeps the record: written whole (and synced to disk) on a queue of its
    // own, so the main thread never waits for the disk; a record that is
    // replaced before its write began is not written at all.
    void saveRenderReportOperationStatus(const RenderReportOperationStatus& status);
    // Waits until every kept record is on disk.
    void finishStatusSettingsWrites();

    // --- queues

    // Cancels every operation of the name in one queue, or in all three
    // (user-interactive, medium, lowest). Operations added later are not
    // touched; a waiting one never runs, a running one sees its flag.
    void cancelOperations(const QString& name, foundation::OperationQueue& queue);
    void cancelOperations(const QString& name);
    // Queues the operation on the queue its name selects; a name that is no
    // OperationName logs "No operationName" and queues nothing.
    void addToSequentialQueue(const QString& name, foundation::OperationQueue::Block block);

    // --- compound actions

    // Launch: remembers the current token, cancels everything and queues the
    // full refresh; starts watching for day changes and calendar settings.
    void startAllOperations();
    // A save of the journal: on a new token, resets both documents, cancels
    // every kind and queues the refresh again.
    void handlePersistentContentChange();
    // Not in progress, no page, no error; no URL; posts the report's change.
    void resetReport();
    // No URL; posts the spreadsheet's change.
    void resetSpreadsheet();
    void cancelUploadOperations(const std::vector<RenderedDocumentType>& documentTypes,
                                const std::vector<CloudStorageService>& services);
    void restartReportRendering();
    void rescheduleUploadOperations(CloudStorageService service);
    // The day changed: counts the due reminders again, renders the report and
    // refreshes the calendar widget's weeks.
    void restartCountDueRemindersOperation();

    // --- the report and the spreadsheet (BackgroundServiceStoreDocuments.cpp)

    void addRenderReportOperation();
    void addRenderSpreadsheetOperation();
    using ReportCompletion =
        std::function<void(const ReportRenderResult& result, const std::optional<QUrl>& file)>;
    // The report operation's block, or none without a loaded store or
    // without the "RenderedReports" folder. The calendar and report settings
    // are read here, so later edits do not reach a queued render. The
    // progress handler gets "in progress" once the render starts; the
    // completion gets the result and the file written under a random name;
    // both on the operation's thread.
    static std::optional<foundation::OperationQueue::Block> makeRenderReportOperation(
        std::function<void(const ReportRenderResult&)> progress, ReportCompletion completion,
        const objectstore::PersistentContainer* container);
    // The spreadsheet operation's block, or none without a loaded store or
    // without the "RenderedReports" folder. The completion gets the error
    // and the file written under a random name, on the operation's thread.
    static std::optional<foundation::OperationQueue::Block> makeRenderSpreadsheetOperation(
        SpreadsheetCompletion completion, const objectstore::PersistentContainer* container);
    // On the main thread: moves the file over "SPREADSHEET.xlsx" (localised),
    // publishes it and queues its uploads; posts the spreadsheet's change.
    void handleSpreadsheetRenderCompletion(const std::optional<SpreadsheetRenderError>& error,
                                           const std::optional<QUrl>& file);
    void handleReportRenderProgress(const ReportRenderResult& result);
    // On the main thread: records the result and the completion date, moves
    // the file over "REPORT.pdf" (localised) when there is no error and
    // queues its uploads; posts the report's change.
    void handleReportRenderCompletion(const ReportRenderResult& result,
                                      const std::optional<QUrl>& file);

    // The fixed name of a rendered document in "RenderedReports": the
    // localised "REPORT" or "SPREADSHEET" with its extension, or the key
    // itself when the localised text is no single file name.
    static QString renderedDocumentFileName(RenderedDocumentType type);
    static QString fileExtension(RenderedDocumentType type);

    // --- uploads (BackgroundServiceStoreUploads.cpp)

    // Queues one upload of the document as the store holds it now (the URL,
    // and for the report its result, are taken here, on the main thread).
    void addUploadDocumentOperation(RenderedDocumentType type, CloudStorageService service);
    // The document an upload of the type would send now: the spreadsheet's
    // URL; the report's only when it rendered without error and with pages.
    std::optional<QUrl> uploadableDocument(RenderedDocumentType type) const;
    static foundation::OperationQueue::Block makeUploadDocumentOperation(
        RenderedDocumentType type, CloudStorageService service, std::optional<QUrl> document);
    // The bodies, on the operation's thread.
    static std::optional<CloudDriveUploadError> runCloudDriveUpload(
        RenderedDocumentType type, const std::optional<QUrl>& document,
        const foundation::CancellationFlag& cancellation);
    static std::optional<DropboxUploadError> runDropboxUpload(
        RenderedDocumentType type, const std::optional<QUrl>& document,
        const foundation::CancellationFlag& cancellation);

    // --- the calendar export (BackgroundServiceStoreCalSync.cpp)

    std::vector<CalSyncDeletionRequest> calSyncDeletionRequests() const;
    void appendCalSyncDeletionRequest(const CalSyncDeletionRequest& request);
    // Removes, on the main queue, every pending request equal to a handled
    // one; requests added meanwhile stay.
    void removeHandledDeletionRequests(const std::vector<CalSyncDeletionRequest>& handled);
    // Cancels the running or waiting export and queues a new one with the
    // pending deletion requests; logs "No operation" when none can be made.
    void addExportToDeviceEventStoreOperation();
    // The export operation's block, or none without a loaded store. It first
    // removes what the deletion requests name, then exports every rule and
    // commits once; the completion gets the requests carried out, or none
    // when the run was cancelled, had no access or could not commit.
    static std::optional<foundation::OperationQueue::Block> makeExportToDeviceEventStoreOperation(
        const std::vector<CalSyncDeletionRequest>& deletionRequests,
        DeletionRequestsCompletion completion, const objectstore::PersistentContainer* container,
        std::optional<QString> calendarsRootPath = std::nullopt);

    // --- due reminders, the launcher badge and local notifications
    //     (BackgroundServiceStoreReminders.cpp)

    using CountCompletion = std::function<void(std::optional<std::int64_t> count)>;
    using Completion = std::function<void()>;

    // One notification prepared for the notification centre.
    struct CalendarNotificationContext {
        QString identifier;
        foundation::Date triggerDate;
        usernotifications::NotificationContent content;

        // Due at the start of the trigger date's minute; when that minute has
        // already begun, at the trigger date itself, so a reminder that is
        // still ahead never lands in the past.
        usernotifications::NotificationRequest notificationRequest(foundation::Date now) const;
    };

    static constexpr int maximumNotificationRequests = 64;

    void addCountDueRemindersOperation();
    // The count of planned events starting before tomorrow; the completion
    // gets none when cancelled or when counting fails (logged).
    static std::optional<foundation::OperationQueue::Block> makeCountDueRemindersOperation(
        CountCompletion completion, const objectstore::PersistentContainer* container);
    // On the main thread: a new count is stored and announced; none keeps
    // the last known count.
    void handleDueRemindersCount(std::optional<std::int64_t> count);
    // The launcher badge: the count when at least 1, else empty.
    static void setDockBadge(std::int64_t count);
    static void clearDockBadge();

    void addScheduleLocalNotificationsOperation();
    static std::optional<foundation::OperationQueue::Block> makeScheduleLocalNotificationsOperation(
        Completion completion, const objectstore::PersistentContainer* container);
    // The operation's body. Without a context (no store) nothing is removed
    // or scheduled; otherwise all notifications of the application are
    // replaced by the earliest 64 of this run.
    static void scheduleLocalNotifications(
        const foundation::CancellationFlag& cancellation, const Completion& completion,
        const std::shared_ptr<objectstore::ManagedObjectContext>& context);
    // The alert of an event (title, subtitle, body, sound, "url"; no badge).
    static usernotifications::NotificationContent notificationContent(
        const CustodyEvent& event, const std::vector<CustodyPerson>& persons);

    // --- widget payloads (BackgroundServiceStoreWidgets.cpp)

    static QString calendarWidgetKind() { return QStringLiteral("tovquel.calendar-widget"); }
    static QString remindersWidgetKind() { return QStringLiteral("tovquel.reminders-widget"); }

    void addExportCalendarWidgetPayloadOperation();
    void addExportRemindersWidgetPayloadOperation();
    // Write the payload file, then run the completion on every path.
    static std::optional<foundation::OperationQueue::Block>
    makeExportCalendarWidgetPayloadOperation(Completion completion,
                                             const objectstore::PersistentContainer* container);
    static std::optional<foundation::OperationQueue::Block>
    makeExportRemindersWidgetPayloadOperation(Completion completion,
                                              const objectstore::PersistentContainer* container);
    static CalendarWidgetPayload calendarWidgetPayload(objectstore::ManagedObjectContext& context,
                                                       const CalendarSettings& calendarSettings);
    static RemindersWidgetPayload remindersWidgetPayload(
        objectstore::ManagedObjectContext& context);
    // Ask the widgets, from the main queue, to read their payload again.
    static void reloadCalendarWidgetTimelines();
    static void reloadRemindersWidgetTimelines();

private:
    void storeDeletionRequests(const std::vector<CalSyncDeletionRequest>& requests);
    void observe(const QString& name, std::function<void()> handler);
    // Runs the block on the main queue unless the store is gone by then.
    void onMainQueue(std::function<void()> block);
    // Moves a rendered file over its fixed name; its URL, or none.
    static std::optional<QUrl> publishRenderedFile(const std::optional<QUrl>& file,
                                                   RenderedDocumentType type);

    foundation::OperationQueue m_userInteractiveQueue;
    foundation::OperationQueue m_mediumPriorityQueue;
    foundation::OperationQueue m_lowestPriorityQueue;
    foundation::OperationQueue m_statusSettingsQueue;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
    std::optional<QString> m_lastPersistentContentChangeToken;
    ReportRenderResult m_reportRenderResult;
    std::optional<QUrl> m_reportURL;
    std::optional<QUrl> m_spreadsheetURL;
    std::int64_t m_dueRemindersCount = 0;
    // Children of the application object, which may end before the store.
    QPointer<DayChangeMonitor> m_dayChangeMonitor;
    QPointer<CalendarSettingsMonitor> m_calendarSettingsMonitor;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

template <>
struct StoredCodes<BackgroundServiceStore::OperationName> {
    using T = BackgroundServiceStore::OperationName;
    static constexpr std::string_view typeName = "BackgroundServiceStore.OperationName";
    static constexpr CodeEntry<T> entries[] = {
        {T::renderReport, "renderReport", "renderReport"},
        {T::renderSpreadsheet, "renderSpreadsheet", "renderSpreadsheet"},
        {T::uploadCloudDriveSpreadsheet, "uploadCloudDriveSpreadsheet",
         "uploadCloudDriveSpreadsheet"},
        {T::uploadCloudDriveReport, "uploadCloudDriveReport", "uploadCloudDriveReport"},
        {T::uploadDropboxSpreadsheet, "uploadDropboxSpreadsheet", "uploadDropboxSpreadsheet"},
        {T::uploadDropboxReport, "uploadDropboxReport", "uploadDropboxReport"},
        {T::countDueReminders, "countDueReminders", "countDueReminders"},
        {T::scheduleLocalNotifications, "scheduleLocalNotifications", "scheduleLocalNotifications"},
        {T::exportRemindersWidgetPayload, "exportRemindersWidgetPayload",
         "exportRemindersWidgetPayload"},
        {T::exportCalendarWidgetPayload, "exportCalendarWidgetPayload",
         "exportCalendarWidgetPayload"},
        {T::exportToDeviceEventStore, "exportToDeviceEventStore", "exportToDeviceEventStore"},
    };
};

template <>
struct StoredCodes<BackgroundServiceStore::CloudDriveUploadError> {
    using T = BackgroundServiceStore::CloudDriveUploadError;
    static constexpr std::string_view typeName = "BackgroundServiceStore.CloudDriveUploadError";
    static constexpr CodeEntry<T> entries[] = {
        {T::noCloudDriveRootURL, "noCloudDriveRootURL", "noCloudDriveRootURL"},
        {T::failedToCreateTemporaryFile, "failedToCreateTemporaryFile",
         "failedToCreateTemporaryFile"},
        {T::failedToReplaceCloudDriveItem, "failedToReplaceCloudDriveItem",
         "failedToReplaceCloudDriveItem"},
    };
};

template <>
struct StoredCodes<BackgroundServiceStore::DropboxUploadError> {
    using T = BackgroundServiceStore::DropboxUploadError;
    static constexpr std::string_view typeName = "BackgroundServiceStore.DropboxUploadError";
    static constexpr CodeEntry<T> entries[] = {
        {T::noData, "noData", "noData"},
        {T::notImplemented, "notImplemented", "notImplemented"},
        {T::uploadFailed, "uploadFailed", "uploadFailed"},
        {T::invalidRequest, "invalidRequest", "invalidRequest"},
    };
};
