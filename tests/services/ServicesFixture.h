/*
 * SetUp isolates the defaults, clears rendered reports and the cloud drive root, and resets the
 * shared CloudKitStore onto the temporary folder. It also registers one observer per change
 * notification, each counting into posted under its name. loadStore() starts the store's sync,
 * lets the main queue run and checks that a container exists. Tests reach the shared service store
 * through store(), block a sequential queue with hold(), and call drain() to let queued work
 * finish. TearDown releases every gate before resetting the shared service store.
 */
#pragma once

// The background service store over a loaded local store in a temporary
// folder, with its settings in a temporary file, a counter of the store's
// change notifications and helpers to hold a queue and to run everything
// queued to its end.

#include "services/BackgroundServiceStore.h"

#include "core/ApplicationFolders.h"
#include "database/CloudKitStore.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <vector>

class ServicesFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        QDir(renderedReportsPath()).removeRecursively();
        ApplicationFolders::setCloudDriveRoot(std::nullopt);
        CloudKitStore::resetSharedForTesting(folder.path());
        for (const QString& name : {BackgroundServiceStore::reportDidChangeNotification(),
                                    BackgroundServiceStore::spreadsheetDidChangeNotification()}) {
            // name is captured by value because the loop variable ends with each pass; the block
            // also captures this, so the observers are removed in TearDown.
            observers.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const foundation::Notification&) { ++posted[name]; }));
        }
    }
    void TearDown() override {
        // Releasing first lets held blocks return before the shared store is reset; the gates are
        // cleared only afterwards.
        for (auto& gate : gates) {
            gate->release();
        }
        BackgroundServiceStore::resetSharedForTesting();
        gates.clear();
        for (auto token : observers) {
            foundation::NotificationCenter::defaultCenter().removeObserver(token);
        }
        CloudKitStore::resetSharedForTesting();
        ApplicationFolders::setCloudDriveRoot(std::nullopt);
        ApplicationFolders::setFaultHookForTesting({});
        QDir(renderedReportsPath()).removeRecursively();
        foundation::UserDefaults::resetStandardForTesting();
    }

    static QString renderedReportsPath() {
        return ApplicationFolders::applicationSupportPath().value_or(QString()) +
               QStringLiteral("/RenderedReports");
    }

    void loadStore() {
        CloudKitStore::shared().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(CloudKitStore::shared().persistentContainer(), nullptr);
    }

    BackgroundServiceStore& store() { return BackgroundServiceStore::shared(); }

    // Runs what the queues and the main queue hold until all is done.
    void drain() {
        // Work finished on one queue or on the main queue can add more work, so waiting repeats
        // for up to 20 rounds until all three queues are empty in the same round.
        for (int round = 0; round < 20; ++round) {
            store().userInteractiveQueue().waitUntilAllOperationsAreFinished();
            store().mediumPriorityQueue().waitUntilAllOperationsAreFinished();
            store().lowestPriorityQueue().waitUntilAllOperationsAreFinished();
            QCoreApplication::processEvents();
            if (store().userInteractiveQueue().operationCount() == 0 &&
                store().mediumPriorityQueue().operationCount() == 0 &&
                store().lowestPriorityQueue().operationCount() == 0) {
                return;
            }
        }
        ADD_FAILURE() << "the queues did not settle";
    }

    // An operation that runs on the queue of the name until released; what is
    // queued behind it waits. Returns once it runs.
    class Gate {
        // m_open is declared before opened, so it already exists when opened's initializer takes
        // its future.
        std::promise<void> m_open;
        bool m_released = false;

    public:
        void release() {
            // A promise's value can be set only once, and release may run both in a test and again
            // in TearDown.
            if (!m_released) {
                m_released = true;
                m_open.set_value();
            }
        }
        std::shared_future<void> opened = m_open.get_future().share();
        std::promise<void> started;
    };
    Gate& hold(BackgroundServiceStore::OperationName name) {
        // Held by unique_ptr so the Gate keeps its address as the vector grows, since the queued
        // block refers to it.
        gates.push_back(std::make_unique<Gate>());
        Gate& gate = *gates.back();
        std::shared_future<void> opened = gate.opened;
        // The future is taken before the block is queued, and waiting on it returns once the block
        // occupies the queue.
        std::future<void> running = gate.started.get_future();
        store().addToSequentialQueue(BackgroundServiceStore::rawValue(name),
                                     [&gate, opened](const foundation::CancellationFlag&) {
                                         gate.started.set_value();
                                         opened.wait();
                                     });
        running.wait();
        return gate;
    }

    static QStringList filesIn(const QString& path) {
        return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    foundation::ScopedEnvironment environment;
    std::map<QString, int> posted;
    std::vector<foundation::NotificationCenter::ObserverToken> observers;
    std::vector<std::unique_ptr<Gate>> gates;
};
