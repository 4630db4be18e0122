/*
 * Forks a child that loops upload, re-marking and download against its own in-memory server until
 * a timer kills it at a random moment. The parent then reopens the same store folder and checks
 * that no saved title was lost. It also checks that download and upload against the fixture's
 * server settle with nothing left waiting. Helpers sign the store in to a container, run a stage
 * until it stops asking to run again, and map every event's identifier to its title.
 */
#include "CloudSyncStagesFixture.h"
#include "support/ForkedChild.h"

#include "sync/CloudKitStoreDownload.h"
#include "sync/CloudKitStoreUpload.h"

#include <sys/time.h>

#include <cstring>
#include <random>

using cloud::testing::MemoryCloudServer;

namespace {

class SyncStagesCrashTest : public CloudSyncStagesFixture {
protected:
    void signIn(const std::shared_ptr<cloud::CloudContainer>& container) {
        store().setCloudContainer(container);
        store().privateMasterZone = cloud::RecordZone{CloudKitStoreSync::zoneID()};
        store().privateMasterRecord = cloud::Record("MasterRecord", masterID());
    }
    // Runs the stage until it no longer asks to run again.
    template <typename Stage>
    StageChange runToEnd(Stage stage) {
        StageResult result;
        do {
            result = run(stage);
        } while (result.change == StageChange::noChange);
        return result.change;
    }
    // These are static and capture no state, so runToEnd can take them as stages in both the
    // parent and the child.
    static void upload(StageCompletionHandler done) {
        uploadContentRecords(store(), std::move(done), 0.0);
    }
    static void download(StageCompletionHandler done) {
        downloadPrivateContentRecords(store(), std::move(done));
    }
    // Missing identifiers and titles become empty strings, and events that share an identifier
    // collapse into one entry.
    std::map<QString, QString> titles() {
        std::map<QString, QString> result;
        const auto objects = context().fetch(EventManagedObject::fetchRequest()).value();
        for (const auto& object : objects) {
            const auto& event = static_cast<const EventManagedObject&>(*object);
            result[event.rawEventIdentifier().value_or("")] = event.rawTitle().value_or("");
        }
        return result;
    }
};

}  // namespace

// A child uploading, marking for upload again and downloading is killed at
// a random moment; the store then opens with everything the user saved,
// and the next download and upload leave nothing waiting and no payload
// file behind. CORVINTA_CRASH_RUNS sets the number of runs (6 by default).
TEST_F(SyncStagesCrashTest, KillsAtRandomMomentsOfUploadsAndDownloadsLoseNothing) {
    const int runs = qEnvironmentVariableIsSet("CORVINTA_CRASH_RUNS")
                         ? qEnvironmentVariableIntValue("CORVINTA_CRASH_RUNS")
                         : 6;
    // The seed goes into every failure message. Each delay is drawn in the parent before forking,
    // and the child only reads it.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    int killed = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        // Each run gets its own folder, so files from a killed child never reach the next run.
        const QString storeFolder = folder.filePath(QStringLiteral("run-%1").arg(run));
        ASSERT_TRUE(QDir().mkpath(storeFolder));
        CloudKitStore::resetSharedForTesting(storeFolder);
        ASSERT_NO_FATAL_FAILURE(loadStore());
        for (int i = 0; i < 60; ++i) {
            // The item number is padded to two digits, so run 2, item 7 is U2-07.
            auto event = waitingEvent(QStringLiteral("U%1-%2").arg(run).arg(i, 2, 10, QChar('0')));
            event->setRawTitle(QStringLiteral("title %1").arg(i));
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        const auto saved = titles();

        const int delayMicroseconds = std::uniform_int_distribution<int>(0, 1500000)(random);
        const pid_t child = startChild([&] {
            CloudKitStore::resetSharedForTesting(storeFolder);
            store().startStoreSync();
            QCoreApplication::processEvents();
            // Exit code 3 means the store did not load. The parent then sees no SIGKILL and
            // reports that code.
            if (!store().persistentContainer()) {
                return 3;
            }
            auto childServer = std::make_shared<MemoryCloudServer>();
            childServer->addUser("_me");
            std::shared_ptr<cloud::CloudContainer> childCloud =
                childServer->container("_me", storeFolder + "/assets");
            makeZone(*childCloud);
            signIn(childCloud);
            // SIGALRM is the only way out of the loop below, and its handler turns it into
            // SIGKILL, so no cleanup runs.
            std::signal(SIGALRM, [](int) { ::kill(::getpid(), SIGKILL); });
            itimerval timer{};
            timer.it_value.tv_sec = delayMicroseconds / 1000000;
            // An all-zero it_value would disarm the timer, so the microseconds are at least 1. A
            // delay of exactly 1000000 becomes 1 s plus 1 µs.
            timer.it_value.tv_usec = std::max(1, delayMicroseconds % 1000000);
            ::setitimer(ITIMER_REAL, &timer, nullptr);
            for (;;) {
                runToEnd(upload);
                const auto objects = context().fetch(EventManagedObject::fetchRequest()).value();
                for (const auto& object : objects) {
                    static_cast<EventManagedObject&>(*object).markForUpload();
                }
                store().savePersistentContentChangesPostingNotification(false);
                runToEnd(download);
            }
        });
        ASSERT_GT(child, 0) << std::strerror(errno);
        const ChildOutcome outcome = waitForChild(child);
        ASSERT_EQ(outcome.signal, SIGKILL) << "exit code " << outcome.exitCode;
        ++killed;

        CloudKitStore::resetSharedForTesting(storeFolder);
        ASSERT_NO_FATAL_FAILURE(loadStore());
        // Straight after reopening, the store must hold exactly what was saved before forking,
        // whatever the child was doing when it was killed.
        EXPECT_EQ(titles(), saved);
        // Another server: records the child saved, and metadata it kept of
        // them, are unknown here. The next passes settle that.
        signIn(me);
        bool settled = false;
        // This allows up to three download-then-upload rounds, each needing both stages to end
        // forward, to reconcile with a server that has none of the child's records.
        for (int pass = 0; pass < 3 && !settled; ++pass) {
            settled = runToEnd(download) == StageChange::forward &&
                      runToEnd(upload) == StageChange::forward;
        }
        EXPECT_TRUE(settled);
        EXPECT_EQ(count("Event", RecordNeed::create) + count("Event", RecordNeed::update), 0);
        EXPECT_EQ(titles(), saved);
        // No payload file may remain in the upload directory.
        EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());
    }
    EXPECT_EQ(killed, runs);
    std::printf("upload and download crash runs: %d, killed: %d\n", runs, killed);
}
