#include "ServicesFixture.h"

#include "calendar/InternalHolidayStore.h"
#include "core/CalendarSettings.h"
#include "core/PersistentUserSettings.h"
#include "report/ReportSettings.h"
#include "services/CloudStorageSettings.h"
#include "services/DayChangeMonitor.h"

using Name = BackgroundServiceStore::OperationName;

namespace {

class BackgroundServiceStoreTest : public ServicesFixture {};

TEST_F(BackgroundServiceStoreTest, EachNameRunsOnItsQueueAndOtherTextsAreRefused) {
    struct Row {
        const char* name;
        int queue;  // 0 user-interactive, 1 medium, 2 lowest
    };
    const Row rows[] = {
        {"renderReport", 1},
        {"renderSpreadsheet", 2},
        {"uploadCloudDriveSpreadsheet", 2},
        {"uploadCloudDriveReport", 1},
        {"uploadDropboxSpreadsheet", 2},
        {"uploadDropboxReport", 1},
        {"countDueReminders", 0},
        {"scheduleLocalNotifications", 1},
        {"exportRemindersWidgetPayload", 0},
        {"exportCalendarWidgetPayload", 0},
        {"exportToDeviceEventStore", 1},
    };
    std::mutex mutex;
    std::map<QString, int> ranOn;
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        ASSERT_TRUE(BackgroundServiceStore::operationName(name)) << row.name;
        EXPECT_EQ(BackgroundServiceStore::rawValue(*BackgroundServiceStore::operationName(name)),
                  name);
        store().addToSequentialQueue(name, [&, name](const foundation::CancellationFlag&) {
            const int queue = store().userInteractiveQueue().isCurrentQueue()  ? 0
                              : store().mediumPriorityQueue().isCurrentQueue() ? 1
                              : store().lowestPriorityQueue().isCurrentQueue() ? 2
                                                                               : -1;
            std::lock_guard lock(mutex);
            ranOn[name] = queue;
        });
    }
    drain();
    for (const Row& row : rows) {
        EXPECT_EQ(ranOn[QString::fromLatin1(row.name)], row.queue) << row.name;
    }

    for (const char* text : {"", "RenderReport", "renderReport ", "render", "exportToDevice"}) {
        EXPECT_FALSE(BackgroundServiceStore::operationName(QString::fromLatin1(text))) << text;
    }
    LogCapture log;
    bool ran = false;
    store().addToSequentialQueue("renderreport",
                                 [&](const foundation::CancellationFlag&) { ran = true; });
    drain();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.contains("Error in <BackgroundServiceStore.cpp> addToSequentialQueue(_:) [#"));
    EXPECT_TRUE(log.contains("] No operationName\n"));
}

TEST_F(BackgroundServiceStoreTest, CancellingOneServiceLeavesTheOtherServicesUploadsQueued) {
    hold(Name::renderSpreadsheet);
    hold(Name::renderReport);
    for (auto service : {CloudStorageService::cloudDrive, CloudStorageService::dropbox}) {
        store().addUploadDocumentOperation(RenderedDocumentType::spreadsheet, service);
        store().addUploadDocumentOperation(RenderedDocumentType::report, service);
    }
    store().cancelUploadOperations({RenderedDocumentType::spreadsheet},
                                   {CloudStorageService::cloudDrive});
    EXPECT_EQ(store().lowestPriorityQueue().operationNames(),
              QStringList{"uploadDropboxSpreadsheet"});

    store().rescheduleUploadOperations(CloudStorageService::dropbox);
    EXPECT_EQ(store().mediumPriorityQueue().operationNames(),
              (QStringList{"uploadCloudDriveReport", "uploadDropboxReport"}));
    EXPECT_EQ(store().lowestPriorityQueue().operationNames(),
              QStringList{"uploadDropboxSpreadsheet"});

    // Cancelling a name nothing carries changes nothing.
    store().cancelOperations("countDueReminders");
    EXPECT_EQ(store().mediumPriorityQueue().operationNames().size(), 2);
}

TEST_F(BackgroundServiceStoreTest, AContentChangeActsOnlyOnANewToken) {
    loadStore();
    hold(Name::renderSpreadsheet);
    // A fresh store has seen no token: the first change always counts.
    EXPECT_FALSE(store().lastPersistentContentChangeToken());
    store().addUploadDocumentOperation(RenderedDocumentType::spreadsheet,
                                       CloudStorageService::cloudDrive);
    store().handlePersistentContentChange();
    EXPECT_EQ(store().lastPersistentContentChangeToken(),
              CloudKitStore::shared().persistentContentChangeToken());
    EXPECT_EQ(posted[BackgroundServiceStore::reportDidChangeNotification()], 1);
    EXPECT_EQ(posted[BackgroundServiceStore::spreadsheetDidChangeNotification()], 1);
    EXPECT_EQ(store().lowestPriorityQueue().operationNames(), QStringList{"renderSpreadsheet"});

    // The same token again (a notification about the sync state only).
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_EQ(posted[BackgroundServiceStore::reportDidChangeNotification()], 1);
    EXPECT_EQ(store().lowestPriorityQueue().operationNames(), QStringList{"renderSpreadsheet"});

    ASSERT_TRUE(CloudKitStore::shared().savePersistentContentChangesPostingNotification(true));
    EXPECT_EQ(posted[BackgroundServiceStore::spreadsheetDidChangeNotification()], 2);
    EXPECT_EQ(store().lowestPriorityQueue().operationNames(), QStringList{"renderSpreadsheet"});
}

TEST_F(BackgroundServiceStoreTest, SettingsAndDayChangesRestartOnlyWhatDependsOnThem) {
    hold(Name::renderSpreadsheet);
    hold(Name::renderReport);
    hold(Name::countDueReminders);
    const auto queued = [&] {
        return store().userInteractiveQueue().operationNames() +
               store().mediumPriorityQueue().operationNames() +
               store().lowestPriorityQueue().operationNames();
    };
    const auto queueEverything = [&] {
        for (Name name : {Name::countDueReminders, Name::exportCalendarWidgetPayload,
                          Name::uploadCloudDriveReport, Name::uploadDropboxReport,
                          Name::scheduleLocalNotifications, Name::uploadDropboxSpreadsheet}) {
            store().addToSequentialQueue(BackgroundServiceStore::rawValue(name),
                                         [](const foundation::CancellationFlag&) {});
        }
    };
    struct Row {
        const char* what;
        std::function<void()> trigger;
        QStringList left;
        int reportPosts;
    };
    const Row rows[] = {
        {"day change",
         [] {
             foundation::NotificationCenter::defaultCenter().post(
                 DayChangeMonitor::notificationName());
             QCoreApplication::processEvents();
         },
         {"exportCalendarWidgetPayload", "scheduleLocalNotifications", "uploadDropboxSpreadsheet"},
         1},
        {"first weekday",
         [] { saveUserSettings(CalendarSettings{CalendarSettings::FirstWeekday::monday}); },
         {"countDueReminders", "scheduleLocalNotifications", "uploadDropboxSpreadsheet"},
         1},
        {"report settings",
         [] { saveUserSettings(ReportSettings{}); },
         {"countDueReminders", "exportCalendarWidgetPayload", "scheduleLocalNotifications",
          "uploadDropboxSpreadsheet"},
         1},
        {"device calendars",
         [] {
             foundation::NotificationCenter::defaultCenter().post(
                 "tovquel.deviceEventStoreDidChangeNotification");
         },
         {"countDueReminders", "exportCalendarWidgetPayload", "scheduleLocalNotifications",
          "uploadDropboxSpreadsheet"},
         1},
        {"built-in holidays",
         [] { InternalHolidayStore::setBuiltInCalendarOn(false); },
         {"countDueReminders", "exportCalendarWidgetPayload", "scheduleLocalNotifications",
          "uploadDropboxSpreadsheet"},
         1},
        {"cloud-drive account",
         [] {
             foundation::NotificationCenter::defaultCenter().post(
                 "NSUbiquityIdentityDidChangeNotification");
             QCoreApplication::processEvents();
         },
         {"countDueReminders", "exportCalendarWidgetPayload", "uploadDropboxReport",
          "scheduleLocalNotifications", "uploadCloudDriveReport", "uploadDropboxSpreadsheet",
          "uploadCloudDriveSpreadsheet"},
         0},
        {"notification settings",
         [] {
             foundation::NotificationCenter::defaultCenter().post(
                 "tovquel.notificationSettingsDidChangeNotification");
         },
         {"countDueReminders", "exportCalendarWidgetPayload", "uploadCloudDriveReport",
          "uploadDropboxReport", "uploadDropboxSpreadsheet"},
         0},
    };
    for (const Row& row : rows) {
        queueEverything();
        posted.clear();
        row.trigger();
        EXPECT_EQ(queued(), row.left) << row.what;
        EXPECT_EQ(posted[BackgroundServiceStore::reportDidChangeNotification()], row.reportPosts)
            << row.what;
        EXPECT_EQ(posted[BackgroundServiceStore::spreadsheetDidChangeNotification()], 0)
            << row.what;
        for (Name name : {Name::countDueReminders, Name::exportCalendarWidgetPayload,
                          Name::uploadCloudDriveReport, Name::uploadDropboxReport,
                          Name::scheduleLocalNotifications, Name::uploadDropboxSpreadsheet,
                          Name::uploadCloudDriveSpreadsheet}) {
            store().cancelOperations(BackgroundServiceStore::rawValue(name));
        }
    }
}

TEST_F(BackgroundServiceStoreTest, WithoutALoadedStoreNoRenderIsQueued) {
    LogCapture log;
    store().addRenderSpreadsheetOperation();
    EXPECT_TRUE(log.contains("addRenderSpreadsheetOperation() [#"));
    EXPECT_TRUE(log.contains("] No operation\n"));
    EXPECT_EQ(store().lowestPriorityQueue().operationCount(), 0);
    // Uploads need no store.
    store().addUploadDocumentOperation(RenderedDocumentType::report,
                                       CloudStorageService::cloudDrive);
    drain();
}

}  // namespace
