#include "services/BackgroundServiceStore.h"

#include "calendar/InternalHolidayStore.h"
#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "report/ReportSettings.h"
#include "services/CalendarSettingsMonitor.h"
#include "services/CloudStorageSettings.h"
#include "services/DayChangeMonitor.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>

#include <mutex>

using foundation::OperationQueue;
using foundation::PlistArray;
using foundation::PlistValue;
using foundation::QualityOfService;
using Name = BackgroundServiceStore::OperationName;

namespace {

std::unique_ptr<BackgroundServiceStore>& sharedInstance() {
    static std::unique_ptr<BackgroundServiceStore> instance;
    return instance;
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

BackgroundServiceStore& BackgroundServiceStore::shared() {
    std::lock_guard lock(sharedMutex());
    if (!sharedInstance()) {
        sharedInstance() = std::make_unique<BackgroundServiceStore>();
    }
    return *sharedInstance();
}

void BackgroundServiceStore::resetSharedForTesting() {
    std::unique_ptr<BackgroundServiceStore> old;
    std::lock_guard lock(sharedMutex());
    old.swap(sharedInstance());
}

QString BackgroundServiceStore::rawValue(OperationName name) { return codeOf(name); }

std::optional<BackgroundServiceStore::OperationName> BackgroundServiceStore::operationName(
    const QString& rawValue) {
    return fromCode<OperationName>(rawValue);
}

BackgroundServiceStore::OperationName BackgroundServiceStore::uploadOperationName(
    RenderedDocumentType type, CloudStorageService service) {
    const bool report = type == RenderedDocumentType::report;
    if (service == CloudStorageService::cloudDrive) {
        return report ? Name::uploadCloudDriveReport : Name::uploadCloudDriveSpreadsheet;
    }
    return report ? Name::uploadDropboxReport : Name::uploadDropboxSpreadsheet;
}

QString BackgroundServiceStore::reportDidChangeNotification() {
    return QStringLiteral("tovquel.reportDidChangeNotification");
}
QString BackgroundServiceStore::spreadsheetDidChangeNotification() {
    return QStringLiteral("tovquel.spreadsheetDidChangeNotification");
}
QString BackgroundServiceStore::dueRemindersCountDidChangeNotification() {
    return QStringLiteral("tovquel.dueRemindersCountDidChangeNotification");
}
QString BackgroundServiceStore::ubiquityIdentityDidChangeNotification() {
    return QStringLiteral("NSUbiquityIdentityDidChangeNotification");
}
QString BackgroundServiceStore::dropboxClientDidChangeNotification() {
    return QStringLiteral("tovquel.dropboxClientDidChangeNotification");
}
QString BackgroundServiceStore::calendarDayChangedNotification() {
    return DayChangeMonitor::notificationName();
}

BackgroundServiceStore::BackgroundServiceStore()
    : m_userInteractiveQueue(QStringLiteral("BackgroundServiceStore.userInteractive"),
                             QualityOfService::userInteractive),
      m_mediumPriorityQueue(QStringLiteral("BackgroundServiceStore.medium"),
                            QualityOfService::userInitiated),
      m_lowestPriorityQueue(QStringLiteral("BackgroundServiceStore.lowest"),
                            QualityOfService::background),
      m_statusSettingsQueue(QStringLiteral("BackgroundServiceStore.statusSettings"),
                            QualityOfService::utility) {
    if (const std::optional<QString> support = ApplicationFolders::applicationSupportPath()) {
        usernotifications::UserNotificationCenter::setStoragePath(
            *support + QStringLiteral("/PendingNotificationRequests.plist"));
    }
    observe(CloudKitStore::didChangeNotification(), [this] { handlePersistentContentChange(); });
    observe(DeviceEventStore::didChangeNotification(), [this] { restartReportRendering(); });
    observe(InternalHolidayStore::changeNotificationName(), [this] { restartReportRendering(); });
    observe(ReportSettings::changeNotificationName(), [this] { restartReportRendering(); });
    observe(ubiquityIdentityDidChangeNotification(), [this] {
        onMainQueue([this] { rescheduleUploadOperations(CloudStorageService::cloudDrive); });
    });
    observe(CloudDriveSettings::changeNotificationName(),
            [this] { rescheduleUploadOperations(CloudStorageService::cloudDrive); });
    observe(dropboxClientDidChangeNotification(),
            [this] { rescheduleUploadOperations(CloudStorageService::dropbox); });
    observe(DropboxSettings::changeNotificationName(),
            [this] { rescheduleUploadOperations(CloudStorageService::dropbox); });
    observe(CalendarSettings::changeNotificationName(), [this] {
        restartReportRendering();
        cancelOperations(rawValue(Name::exportCalendarWidgetPayload));
        addExportCalendarWidgetPayloadOperation();
    });
    observe(calendarDayChangedNotification(),
            [this] { onMainQueue([this] { restartCountDueRemindersOperation(); }); });
    observe(settingskeys::notificationSettings.changeNotification, [this] {
        cancelOperations(rawValue(Name::scheduleLocalNotifications));
        addScheduleLocalNotificationsOperation();
    });
    observe(CalSyncSettings::changeNotificationName(), [this] {
        cancelOperations(exportToDeviceEventStoreOperationName());
        addExportToDeviceEventStoreOperation();
    });
}

BackgroundServiceStore::~BackgroundServiceStore() {
    finishStatusSettingsWrites();
    delete m_dayChangeMonitor.data();
    delete m_calendarSettingsMonitor.data();
    for (auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
    for (OperationQueue* queue :
         {&m_userInteractiveQueue, &m_mediumPriorityQueue, &m_lowestPriorityQueue}) {
        queue->cancelAllOperations();
    }
    // The queues' destructors wait for what runs.
}

void BackgroundServiceStore::observe(const QString& name, std::function<void()> handler) {
    m_observers.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        name, [handler = std::move(handler)](const foundation::Notification&) { handler(); }));
}

void BackgroundServiceStore::onMainQueue(std::function<void()> block) {
    std::weak_ptr<int> alive = m_lifetime;
    foundation::MainQueue::async([alive, block = std::move(block)] {
        if (alive.lock()) {
            block();
        }
    });
}

OperationQueue& BackgroundServiceStore::queue(OperationName name) {
    switch (name) {
        case Name::countDueReminders:
        case Name::exportRemindersWidgetPayload:
        case Name::exportCalendarWidgetPayload:
            return m_userInteractiveQueue;
        case Name::renderSpreadsheet:
        case Name::uploadCloudDriveSpreadsheet:
        case Name::uploadDropboxSpreadsheet:
            return m_lowestPriorityQueue;
        case Name::renderReport:
        case Name::uploadCloudDriveReport:
        case Name::uploadDropboxReport:
        case Name::scheduleLocalNotifications:
        case Name::exportToDeviceEventStore:
            break;
    }
    return m_mediumPriorityQueue;
}

void BackgroundServiceStore::cancelOperations(const QString& name, OperationQueue& queue) {
    queue.cancelOperations(name);
}

void BackgroundServiceStore::cancelOperations(const QString& name) {
    for (OperationQueue* queue :
         {&m_userInteractiveQueue, &m_mediumPriorityQueue, &m_lowestPriorityQueue}) {
        cancelOperations(name, *queue);
    }
}

void BackgroundServiceStore::addToSequentialQueue(const QString& name,
                                                  OperationQueue::Block block) {
    const std::optional<OperationName> kind = operationName(name);
    if (!kind) {
        LOG_ERROR(QStringLiteral("No operationName"), QStringLiteral("addToSequentialQueue(_:)"));
        return;
    }
    queue(*kind).addOperation(name, std::move(block));
}

void BackgroundServiceStore::startAllOperations() {
    m_lastPersistentContentChangeToken = CloudKitStore::shared().persistentContentChangeToken();
    for (OperationQueue* queue :
         {&m_userInteractiveQueue, &m_mediumPriorityQueue, &m_lowestPriorityQueue}) {
        queue->cancelAllOperations();
    }
    addRenderReportOperation();
    addRenderSpreadsheetOperation();
    addCountDueRemindersOperation();
    addExportRemindersWidgetPayloadOperation();
    addExportCalendarWidgetPayloadOperation();
    addScheduleLocalNotificationsOperation();
    addExportToDeviceEventStoreOperation();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Delivers what fell due while the application was not running.
        usernotifications::UserNotificationCenter::current().start();
        if (!m_dayChangeMonitor) {
            m_dayChangeMonitor = new DayChangeMonitor(QDBusConnection::systemBus(), application);
        }
        if (!m_calendarSettingsMonitor) {
            m_calendarSettingsMonitor = new CalendarSettingsMonitor(application);
        }
    }
}

void BackgroundServiceStore::handlePersistentContentChange() {
    const QString token = CloudKitStore::shared().persistentContentChangeToken();
    if (m_lastPersistentContentChangeToken == token) {
        return;
    }
    m_lastPersistentContentChangeToken = token;
    resetReport();
    resetSpreadsheet();
    for (Name name : {Name::exportToDeviceEventStore, Name::scheduleLocalNotifications,
                      Name::exportCalendarWidgetPayload, Name::exportRemindersWidgetPayload,
                      Name::countDueReminders}) {
        cancelOperations(rawValue(name));
    }
    cancelUploadOperations({RenderedDocumentType::spreadsheet, RenderedDocumentType::report},
                           {CloudStorageService::cloudDrive, CloudStorageService::dropbox});
    cancelOperations(rawValue(Name::renderSpreadsheet));
    cancelOperations(rawValue(Name::renderReport));
    addRenderReportOperation();
    addRenderSpreadsheetOperation();
    addCountDueRemindersOperation();
    addExportRemindersWidgetPayloadOperation();
    addExportCalendarWidgetPayloadOperation();
    addScheduleLocalNotificationsOperation();
    addExportToDeviceEventStoreOperation();
}

void BackgroundServiceStore::resetReport() {
    m_reportRenderResult = ReportRenderResult{};
    m_reportURL.reset();
    foundation::NotificationCenter::defaultCenter().post(reportDidChangeNotification());
}

void BackgroundServiceStore::resetSpreadsheet() {
    m_spreadsheetURL.reset();
    foundation::NotificationCenter::defaultCenter().post(spreadsheetDidChangeNotification());
}

void BackgroundServiceStore::cancelUploadOperations(
    const std::vector<RenderedDocumentType>& documentTypes,
    const std::vector<CloudStorageService>& services) {
    for (RenderedDocumentType type : documentTypes) {
        for (CloudStorageService service : services) {
            cancelOperations(rawValue(uploadOperationName(type, service)));
        }
    }
}

void BackgroundServiceStore::restartReportRendering() {
    resetReport();
    cancelUploadOperations({RenderedDocumentType::report},
                           {CloudStorageService::cloudDrive, CloudStorageService::dropbox});
    cancelOperations(rawValue(Name::renderReport));
    addRenderReportOperation();
}

void BackgroundServiceStore::rescheduleUploadOperations(CloudStorageService service) {
    cancelUploadOperations({RenderedDocumentType::spreadsheet, RenderedDocumentType::report},
                           {service});
    addUploadDocumentOperation(RenderedDocumentType::report, service);
    addUploadDocumentOperation(RenderedDocumentType::spreadsheet, service);
}

void BackgroundServiceStore::restartCountDueRemindersOperation() {
    cancelOperations(rawValue(Name::countDueReminders));
    addCountDueRemindersOperation();
    restartReportRendering();
    // The calendar widget shows the weeks around today: a new day can move
    // them.
    cancelOperations(rawValue(Name::exportCalendarWidgetPayload));
    addExportCalendarWidgetPayloadOperation();
}

// --- the report operation's timing record

QString BackgroundServiceStore::RenderReportOperationStatus::userDefaultsKey() {
    return settingskeys::renderReportOperationStatus.key;
}

std::optional<PlistValue> BackgroundServiceStore::RenderReportOperationStatus::toPropertyList()
    const {
    foundation::PlistKeyedEncoder fields;
    fields.encodeIfPresent("lastProgressUpdateDate", lastProgressUpdateDate);
    fields.encodeIfPresent("lastCompletionDate", lastCompletionDate);
    return fields.value();
}

std::optional<BackgroundServiceStore::RenderReportOperationStatus>
BackgroundServiceStore::RenderReportOperationStatus::fromPropertyList(const PlistValue& value) {
    foundation::PlistKeyedDecoder fields(value);
    RenderReportOperationStatus status;
    status.lastProgressUpdateDate =
        fields.decodeIfPresent<foundation::Date>("lastProgressUpdateDate");
    status.lastCompletionDate = fields.decodeIfPresent<foundation::Date>("lastCompletionDate");
    return fields.finish(status);
}

namespace {

// The report record that waits for its write, shared by the main thread and
// the status queue.
struct PendingReportStatus {
    std::mutex mutex;
    std::optional<BackgroundServiceStore::RenderReportOperationStatus> record;
    bool writeQueued = false;
};

PendingReportStatus& pendingReportStatus() {
    static PendingReportStatus pending;
    return pending;
}

}  // namespace

BackgroundServiceStore::RenderReportOperationStatus
BackgroundServiceStore::renderReportOperationStatus() {
    PendingReportStatus& pending = pendingReportStatus();
    {
        std::lock_guard lock(pending.mutex);
        if (pending.record) {
            return *pending.record;
        }
    }
    return loadUserSettings<RenderReportOperationStatus>();
}

void BackgroundServiceStore::saveRenderReportOperationStatus(
    const RenderReportOperationStatus& status) {
    PendingReportStatus& pending = pendingReportStatus();
    std::lock_guard lock(pending.mutex);
    pending.record = status;
    if (pending.writeQueued) {
        return;  // the queued write takes the newer record
    }
    pending.writeQueued = true;
    m_statusSettingsQueue.addOperation(QStringLiteral("writeRenderReportOperationStatus"), [] {
        PendingReportStatus& pending = pendingReportStatus();
        std::optional<RenderReportOperationStatus> record;
        {
            std::lock_guard lock(pending.mutex);
            record = pending.record;
            pending.writeQueued = false;
        }
        if (!record) {
            return;
        }
        saveUserSettings(*record);
        std::lock_guard lock(pending.mutex);
        if (!pending.writeQueued && pending.record == record) {
            pending.record.reset();  // the file holds it now
        }
    });
}

void BackgroundServiceStore::finishStatusSettingsWrites() {
    m_statusSettingsQueue.waitUntilAllOperationsAreFinished();
}

// --- the export's deletion requests

std::vector<CalSyncDeletionRequest> BackgroundServiceStore::calSyncDeletionRequests() const {
    std::vector<CalSyncDeletionRequest> requests;
    const std::optional<PlistValue> stored =
        foundation::UserDefaults::standard().object(calSyncDeletionRequestsKey());
    if (!stored) {
        return requests;
    }
    if (!stored->array()) {
        LOG_ERROR(QStringLiteral("Unable to read the pending deletion requests"),
                  QStringLiteral("calSyncDeletionRequests"));
        return requests;
    }
    for (const PlistValue& item : *stored->array()) {
        if (auto request = CalSyncDeletionRequest::fromPropertyList(item)) {
            requests.push_back(std::move(*request));
        } else {
            LOG_ERROR(QStringLiteral("Unable to decode a deletion request; skipping it"),
                      QStringLiteral("calSyncDeletionRequests"));
        }
    }
    return requests;
}

void BackgroundServiceStore::storeDeletionRequests(
    const std::vector<CalSyncDeletionRequest>& requests) {
    PlistArray items;
    for (const CalSyncDeletionRequest& request : requests) {
        if (auto item = request.toPropertyList()) {
            items.push_back(std::move(*item));
        }
    }
    foundation::UserDefaults::standard().set(PlistValue(std::move(items)),
                                             calSyncDeletionRequestsKey());
}

void BackgroundServiceStore::appendCalSyncDeletionRequest(const CalSyncDeletionRequest& request) {
    std::vector<CalSyncDeletionRequest> requests = calSyncDeletionRequests();
    requests.push_back(request);
    storeDeletionRequests(requests);
}

void BackgroundServiceStore::removeHandledDeletionRequests(
    const std::vector<CalSyncDeletionRequest>& handled) {
    onMainQueue([this, handled] {
        if (handled.empty()) {
            return;
        }
        std::vector<CalSyncDeletionRequest> requests = calSyncDeletionRequests();
        std::erase_if(requests, [&handled](const CalSyncDeletionRequest& request) {
            return std::find(handled.begin(), handled.end(), request) != handled.end();
        });
        storeDeletionRequests(requests);
    });
}
