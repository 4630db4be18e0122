// The first sync of a journal of 10,000 events to a local PostgreSQL server:
// the upload stage run until every event has its record (200 batches of 50),
// and the first change fetch of an empty second store, which imports them
// all. Compare with CloudUploadBench's RawLibpq figure (the same rows
// written by a raw libpq loop) to read the sync engine's overhead.
//
// The program starts its own throwaway cluster with the cloud tests' script,
// and runs in a scratch HOME and XDG folders of its own.

#include "core/ApplicationFolders.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "sync/CloudKitStoreFetchChanges.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/CloudKitStoreUpload.h"

#include "platform/cloud/PostgresCloud.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include "PgCluster.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <future>
#include <memory>

namespace {

constexpr int eventCount = 10000;
constexpr double day = 86400.0;

benchcloud::PgCluster& cluster() {
    static benchcloud::PgCluster instance(QStringLiteral("benchsync"));
    return instance;
}

CloudKitStore& store() { return CloudKitStore::shared(); }
objectstore::ManagedObjectContext& context() {
    return *store().persistentContainer()->viewContext();
}

// A fresh shared store in its own folder, loaded, on the cluster's service.
bool openStore(const QTemporaryDir& folder, const std::shared_ptr<cloud::CloudContainer>& cloud) {
    foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
    foundation::NotificationCenter::resetDefaultForTesting();
    CloudKitStore::resetSharedForTesting(folder.path());
    ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
    ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
    store().startStoreSync();
    QCoreApplication::processEvents();
    if (!store().persistentContainer()) return false;
    store().setCloudContainer(cloud);
    const cloud::RecordID masterID{QStringLiteral("MASTER"), CloudKitStoreSync::zoneID()};
    store().privateMasterZone = cloud::RecordZone{CloudKitStoreSync::zoneID()};
    store().privateMasterRecord = cloud::Record(QStringLiteral("MasterRecord"), masterID);
    return true;
}

// The user's zone, emptied, with its master record.
bool resetZone(cloud::CloudDatabase& database) {
    const cloud::RecordZoneID zone = CloudKitStoreSync::zoneID();
    std::promise<cloud::OptionalError> removed;
    database.modifyRecordZones(
        {}, {zone}, [&](const auto&, const auto&, const auto& error) { removed.set_value(error); });
    removed.get_future().get();
    std::promise<cloud::OptionalError> created;
    database.modifyRecordZones(
        {cloud::RecordZone{zone}}, {},
        [&](const auto&, const auto&, const auto& error) { created.set_value(error); });
    if (created.get_future().get()) return false;
    std::promise<cloud::OptionalError> saved;
    cloud::ModifyRecordsOperation operation;
    operation.recordsToSave = {
        cloud::Record(QStringLiteral("MasterRecord"), {QStringLiteral("MASTER"), zone})};
    operation.completion = [&](const auto&, const auto&, const auto& error) {
        saved.set_value(error);
    };
    database.modifyRecords(std::move(operation));
    return !saved.get_future().get();
}

// 10,000 owned events waiting for their first upload.
bool addWaitingEvents() {
    const foundation::Date first(725'846'400.0);  // 2024-01-01 00:00 UTC
    for (int n = 0; n < eventCount; ++n) {
        auto event = std::dynamic_pointer_cast<EventManagedObject>(
            context().insertNewObject(EventManagedObject::entityName()));
        const foundation::Date start = first + n * 600.0 * day / eventCount;
        event->setRawEventIdentifier(QStringLiteral("EV-%1").arg(n, 8, 10, QLatin1Char('0')));
        event->setRawTitle(QStringLiteral("Event title %1").arg(n % 50));
        event->setRawNotes(QStringLiteral("Some notes about the event"));
        event->setRawStatus(QStringLiteral("PLA"));
        event->setRawType(QStringLiteral("care"));
        event->setRawAccessLevel(QStringLiteral("owned"));
        event->setRawSharingUserName(QString());
        event->setRawDateFrom(start);
        event->setRawDateTo(start + 5 * 3600.0);
        event->setRawPlannedDateFrom(start);
        event->setRawPlannedDateTo(start + 5 * 3600.0);
        event->setRawLastModificationDate(start);
        event->setRawUploadNeed(QString());
        event->setRawChangeTag(std::nullopt);
        event->setUploadNeed(RecordNeed::create);
    }
    return store().savePersistentContentChangesPostingNotification(false);
}

// Runs the stage and the main queue until its completion was called.
template <typename Stage>
StageChange run(Stage stage) {
    auto change = std::make_shared<std::optional<StageChange>>();
    stage([change](StageChange result, const cloud::OptionalError&) { *change = result; });
    QDeadlineTimer deadline(600000);
    while (!*change && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return change->value_or(StageChange::end);
}

// Uploads until the stage stops asking for another run; false on failure.
bool uploadAll() {
    StageChange change;
    do {
        change = run([](StageCompletionHandler done) {
            uploadContentRecords(store(), std::move(done), 0.0);
        });
    } while (change == StageChange::noChange);
    return change == StageChange::forward;
}

std::int64_t eventTotal() {
    return context().count(EventManagedObject::fetchRequest()).valueOr(-1);
}

void FirstUpload(benchmark::State& state) {
    benchcloud::PgCluster& server = cluster();
    if (!server.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    auto cloud = std::make_shared<cloud::PostgresCloudContainer>(server.parent);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        if (!resetZone(cloud->privateCloudDatabase()) || !openStore(folder, cloud) ||
            !addWaitingEvents()) {
            state.SkipWithError("the journal could not be prepared");
            return;
        }
        state.ResumeTiming();
        if (!uploadAll()) {
            state.SkipWithError("the upload failed");
            return;
        }
        state.PauseTiming();
        CloudKitStore::resetSharedForTesting();
        folder.remove();  // not part of the sync
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void FirstDownload(benchmark::State& state) {
    benchcloud::PgCluster& server = cluster();
    if (!server.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    auto cloud = std::make_shared<cloud::PostgresCloudContainer>(server.parent);
    QTemporaryDir source;
    if (!resetZone(cloud->privateCloudDatabase()) || !openStore(source, cloud) ||
        !addWaitingEvents() || !uploadAll()) {
        state.SkipWithError("the journal could not be uploaded");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        if (!openStore(folder, cloud)) {
            state.SkipWithError("the second store did not load");
            return;
        }
        state.ResumeTiming();
        const StageChange change = run([](StageCompletionHandler done) {
            fetchPrivateDatabaseChanges(store(), std::move(done));
        });
        state.PauseTiming();
        if (change != StageChange::forward || eventTotal() != eventCount) {
            state.SkipWithError("the download did not bring every event");
            return;
        }
        CloudKitStore::resetSharedForTesting();
        folder.remove();  // not part of the sync
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

}  // namespace

BENCHMARK(FirstUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(FirstDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
    // Settings, folders and the store of this run stay in a scratch folder.
    QTemporaryDir scratch;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = scratch.filePath(QString::fromLatin1(variable));
        QDir().mkpath(dir);
        qputenv(variable, dir.toLocal8Bit());
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
