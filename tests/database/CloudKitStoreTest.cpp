#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using foundation::NotificationCenter;

namespace {

class CloudKitStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(),
            [this](const foundation::Notification&) { ++changeNotifications; });
    }
    void TearDown() override {
        CloudKitStore::resetSharedForTesting();
        NotificationCenter::resetDefaultForTesting();
    }

    CloudKitStore& store() { return CloudKitStore::shared(); }

    // Requests a pass and lets the main queue run it.
    void runPass() {
        store().startStoreSync();
        QCoreApplication::processEvents();
    }

    void loadStore() {
        runPass();
        ASSERT_NE(store().persistentContainer(), nullptr);
        changeNotifications = 0;
    }

    QTemporaryDir folder;
    int changeNotifications = 0;
};

bool isUpperCaseUuid(const QString& text) {
    static const QRegularExpression pattern(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    return pattern.match(text).hasMatch();
}

}  // namespace

TEST_F(CloudKitStoreTest, SavingBeforeTheStoreHasLoadedPostsNothing) {
    LogCapture log;
    EXPECT_FALSE(store().savePersistentContentChangesPostingNotification(true));
    EXPECT_TRUE(log.contains("Unable to get managedObjectContext"));
    EXPECT_EQ(changeNotifications, 0);
    EXPECT_EQ(store().persistentContentChangeToken(), "");
    EXPECT_TRUE(store().userInitiatedContentChangesLockDate().has_value());
}

TEST_F(CloudKitStoreTest, APassLoadsTheStoreInItsFolderAndEndsIdle) {
    int launches = 0;
    store().launchCompletionHandler = [&] { ++launches; };
    store().startStoreSync();
    EXPECT_FALSE(store().isLockedForSyncLoop());  // carried out later, on the main queue
    QCoreApplication::processEvents();

    ASSERT_NE(store().persistentContainer(), nullptr);
    EXPECT_TRUE(QFile::exists(folder.filePath("CoreData.Version1.sqlite")));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(store().storeStatus(), CloudKitStore::StoreStatus::idle);
    EXPECT_FALSE(store().isLockedForSyncLoop());
    EXPECT_FALSE(store().userInitiatedContentChangesLockDate().has_value());
    EXPECT_FALSE(store().lastSyncError().has_value());
    EXPECT_TRUE(isUpperCaseUuid(store().persistentContentChangeToken()));
    // Pass begins, forced save after loading, pass ends.
    EXPECT_EQ(changeNotifications, 3);

    // A second pass keeps the loaded container and launches nothing again.
    auto* container = store().persistentContainer();
    runPass();
    EXPECT_EQ(store().persistentContainer(), container);
    EXPECT_EQ(launches, 1);
}

TEST_F(CloudKitStoreTest, EverySuccessfulSaveGetsANewTokenAndIsAnnounced) {
    loadStore();
    auto* context = store().persistentContainer()->viewContext();
    const QString first = store().persistentContentChangeToken();

    context->insertNewObject(EventManagedObject::entityName());
    EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    const QString second = store().persistentContentChangeToken();
    EXPECT_TRUE(isUpperCaseUuid(second));
    EXPECT_NE(second, first);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(changeNotifications, 1);

    LogCapture log;
    EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    EXPECT_TRUE(log.contains("Attempting to save without changes"));
    EXPECT_EQ(store().persistentContentChangeToken(), second);
    EXPECT_EQ(changeNotifications, 2);

    EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    EXPECT_NE(store().persistentContentChangeToken(), second);
    EXPECT_EQ(changeNotifications, 3);
}

TEST_F(CloudKitStoreTest, AFailedSaveIsReportedWithoutTokenOrNotification) {
    loadStore();
    auto* container = store().persistentContainer();
    auto* context = container->viewContext();
    const QString token = store().persistentContentChangeToken();
    auto event = std::dynamic_pointer_cast<EventManagedObject>(
        context->insertNewObject(EventManagedObject::entityName()));
    event->setRawEventIdentifier(QStringLiteral("E1"));
    container->setWriteHook([](const objectstore::ManagedObject&, objectstore::WriteOperation) {
        return std::optional<QString>(QStringLiteral("disk I/O error"));
    });

    for (bool force : {false, true}) {
        LogCapture log;
        EXPECT_FALSE(store().savePersistentContentChangesPostingNotification(force));
        EXPECT_TRUE(log.contains("disk I/O error"));
        EXPECT_EQ(store().persistentContentChangeToken(), token);
        EXPECT_EQ(changeNotifications, 0);
        EXPECT_TRUE(context->hasChanges());
    }

    container->setWriteHook({});
    EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    EXPECT_NE(store().persistentContentChangeToken(), token);
    EXPECT_EQ(changeNotifications, 1);
    EXPECT_NE(EventManagedObject::fetchObjectWithIdentifier("E1", *context), nullptr);
}

TEST_F(CloudKitStoreTest, AStoreThatCannotLoadEndsThePassWithItsErrorAndIsTriedAgain) {
    // A file where the store's folder should be.
    const QString blocked = folder.filePath("blocked");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CloudKitStore::resetSharedForTesting(blocked);
    int launches = 0;
    store().launchCompletionHandler = [&] { ++launches; };
    LogCapture log;
    runPass();
    EXPECT_EQ(store().persistentContainer(), nullptr);
    EXPECT_TRUE(store().lastSyncError().has_value());
    EXPECT_EQ(store().storeStatus(), CloudKitStore::StoreStatus::idle);
    EXPECT_FALSE(store().isLockedForSyncLoop());
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(store().persistentContentChangeToken(), "");

    ASSERT_TRUE(QFile::remove(blocked));
    runPass();
    EXPECT_NE(store().persistentContainer(), nullptr);
    EXPECT_FALSE(store().lastSyncError().has_value());
    EXPECT_EQ(launches, 1);
}

TEST(CloudKitStoreSharedTest, TheDefaultStoreLivesInTheApplicationSupportFolder) {
    CloudKitStore::resetSharedForTesting();
    EXPECT_EQ(CloudKitStore::shared().storeFolder(), ApplicationFolders::applicationSupportPath());
    EXPECT_EQ(&CloudKitStore::shared(), &CloudKitStore::shared());
    EXPECT_EQ(CloudKitStore::shared().storeStatus(), CloudKitStore::StoreStatus::uninitialized);
}

TEST(CloudKitStoreSharedTest, APendingRequestDoesNotOutliveAReset) {
    CloudKitStore::resetSharedForTesting();
    CloudKitStore::shared().startStoreSync();
    QTemporaryDir folder;
    CloudKitStore::resetSharedForTesting(folder.path());
    QCoreApplication::processEvents();
    EXPECT_EQ(CloudKitStore::shared().persistentContainer(), nullptr);
    EXPECT_EQ(CloudKitStore::shared().storeStatus(), CloudKitStore::StoreStatus::uninitialized);
    CloudKitStore::resetSharedForTesting();
}

namespace {

constexpr char exitOrderChild[] = "CORVINTA_EXIT_ORDER_CHILD";

// The body of the test below, in a process of its own: the shared store is
// made before the default notification centre, keeps an observation of it,
// and the process ends through the ordinary exit handlers.
TEST(CloudKitStoreExitTest, DISABLED_ChildMakesTheStoreBeforeTheCentreAndExits) {
    if (!qEnvironmentVariableIsSet(exitOrderChild)) {
        GTEST_SKIP();
    }
    CloudKitStore& store = CloudKitStore::shared();
    store.keepObservation(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("tovquel.exitOrder"), [](const foundation::Notification&) {}));
    std::exit(0);
}

TEST(CloudKitStoreExitTest, AStoreMadeBeforeTheNotificationCentreEndsCleanlyAtExit) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(exitOrderChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CloudKitStoreExitTest.DISABLED_*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

}  // namespace
