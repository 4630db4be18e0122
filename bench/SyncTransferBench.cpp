// The first sync of a journal of 10,000 events to a local PostgreSQL server:
// the upload stage run until every event has its record (200 batches of 50),
// and the first change fetch of an empty second store, which imports them
// all. Each has its floor measured in the same process against the same
// cluster:
// - RawLibpqUpload: the rows the sync stored, inserted by a raw libpq loop
//   in the same batches (one transaction of 50 inserts each). Aim: the
//   upload within 2 times its time.
// - RawLibpqDownload: the same rows read by raw libpq in the same pages
//   (200 rows, in change order), and the event rows the import stores
//   inserted by raw SQLite into an empty store of the same schema, one
//   transaction a page. Aim: the download within 4 times its time (the
//   download also writes an attachment file per event, made durable before
//   its page is committed).
// Each sync figure carries its ratio to the floor ("ratio") beside the aim
// ("aim"); a summary goes to standard error, the JSON report alone to
// standard output.
//
// The program starts its own throwaway cluster with the cloud tests' script,
// and runs in a scratch HOME and XDG folders of its own.

#include "core/ApplicationFolders.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/StoreModel.h"
#include "sync/CloudKitStoreFetchChanges.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/CloudKitStoreUpload.h"

#include "platform/cloud/PostgresCloud.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include "platform/objectstore/PersistentContainer.h"

#include "LogToStandardError.h"
#include "PgCluster.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

// 10,000 events; SYNC_BENCH_EVENTS sets fewer for a run under a profiler.
const int eventCount = [] {
    bool ok = false;
    const int events = qEnvironmentVariableIntValue("SYNC_BENCH_EVENTS", &ok);
    return ok && events > 0 ? events : 10000;
}();
constexpr int uploadBatch = 50;    // records a modify operation carries
constexpr int downloadPage = 200;  // records the service reads a page
constexpr double day = 86400.0;
constexpr double uploadAimRatio = 2.0;
constexpr double downloadAimRatio = 4.0;

// The cluster, with a plain table of the record columns for the raw loop.
struct Cluster : benchcloud::PgCluster {
    Cluster() : PgCluster(QStringLiteral("benchsync")) {
        if (!ready) return;
        cloud::PgConnection connection(admin);
        ready = !connection.run(
                    "CREATE TABLE public.raw_records (owner name, zone_name text, record_name "
                    "text, record_type text, parent_name text, share_root text, fields bytea, "
                    "assets bytea, PRIMARY KEY (owner, zone_name, record_name))") &&
                !connection.run("GRANT USAGE ON SCHEMA public TO benchsync") &&
                !connection.run("GRANT ALL ON public.raw_records TO benchsync");
    }
};

Cluster& cluster() {
    static Cluster instance;
    return instance;
}

// A raw libpq connection as the parent.
PGconn* connectRaw(const cloud::CloudAccount& account) {
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                    .arg(account.host)
                                    .arg(account.port)
                                    .arg(account.database, account.userName, account.password)
                                    .toUtf8();
    PGconn* connection = PQconnectdb(conninfo.constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        PQfinish(connection);
        return nullptr;
    }
    return connection;
}

// The mean measured time of the floors, in milliseconds, once they ran.
double rawUploadMilliseconds = 0;
double rawDownloadMilliseconds = 0;

// Puts the ratio to the floor and the aim beside the figure, and a line on
// standard error.
void reportRatio(benchmark::State& state, const char* name, double milliseconds, double floor,
                 const char* floorName, double aimRatio) {
    state.counters["ms"] = milliseconds;
    state.counters["aim"] = aimRatio;
    if (floor <= 0) {
        std::fprintf(stderr, "%s: %.1f ms (run %s too for the ratio; aim <= %.1fx)\n", name,
                     milliseconds, floorName, aimRatio);
        return;
    }
    state.counters["ratio"] = milliseconds / floor;
    std::fprintf(stderr, "%s: %.1f ms = %.2fx %s %.1f ms (aim <= %.1fx)\n", name, milliseconds,
                 milliseconds / floor, floorName, floor, aimRatio);
}

CloudKitStore& store() { return CloudKitStore::shared(); }
objectstore::ManagedObjectContext& context() {
    return *store().persistentContainer()->viewContext();
}

// A fresh shared store in its own folder, loaded, on the cluster's service,
// with the application folders of the store's records emptied: a first sync
// meets no attachment files of an earlier run.
bool openStore(const QTemporaryDir& folder, const std::shared_ptr<cloud::CloudContainer>& cloud) {
    foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
    foundation::NotificationCenter::resetDefaultForTesting();
    CloudKitStore::resetSharedForTesting(folder.path());
    ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
    ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
    ApplicationFolders::removeFiles(CustomDirectory::blobContainers);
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

// Runs the stage and the main queue until its completion was called. The
// loop sleeps until an event comes, as the application's does: a loop that
// polls would take a core from the transfer it waits for.
template <typename Stage>
StageChange run(Stage stage) {
    auto change = std::make_shared<std::optional<StageChange>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    stage([change, waiting](StageChange result, const cloud::OptionalError&) {
        *change = result;
        if (waiting) waiting->quit();
    });
    if (!*change) {
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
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

// The rows of the user's zone as the sync stored them, in the order it
// stored them.
struct StoredRow {
    QByteArray zone, name, type, parent, fields, assets;
};

std::vector<StoredRow> storedRows(PGconn* connection) {
    std::vector<StoredRow> rows;
    const QByteArray zone = CloudKitStoreSync::zoneID().zoneName.toUtf8();
    const char* values[] = {zone.constData()};
    PGresult* result = PQexecParams(connection,
                                    "SELECT zone_name, record_name, record_type, parent_name, "
                                    "fields, assets FROM cloud.records WHERE owner = current_user "
                                    "AND zone_name = $1 AND record_type = 'ContentRecord' "
                                    "ORDER BY change_seq",
                                    1, nullptr, values, nullptr, nullptr, 1);
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        const auto bytes = [&](int row, int column) {
            return QByteArray(PQgetvalue(result, row, column), PQgetlength(result, row, column));
        };
        for (int row = 0; row < PQntuples(result); ++row) {
            rows.push_back(StoredRow{bytes(row, 0), bytes(row, 1), bytes(row, 2), bytes(row, 3),
                                     bytes(row, 4), bytes(row, 5)});
        }
    }
    PQclear(result);
    return rows;
}

// The journal uploaded by the sync into the user's zone; false on failure.
bool uploadJournal(const std::shared_ptr<cloud::CloudContainer>& cloud,
                   const QTemporaryDir& folder) {
    return resetZone(cloud->privateCloudDatabase()) && openStore(folder, cloud) &&
           addWaitingEvents() && uploadAll();
}

void RawLibpqUpload(benchmark::State& state) {
    Cluster& server = cluster();
    if (!server.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    auto cloud = std::make_shared<cloud::PostgresCloudContainer>(server.parent);
    PGconn* connection = connectRaw(server.parent);
    std::vector<StoredRow> rows;
    {
        QTemporaryDir folder;
        if (uploadJournal(cloud, folder) && connection) {
            rows = storedRows(connection);
        }
        CloudKitStore::resetSharedForTesting();
    }
    if (rows.size() != static_cast<size_t>(eventCount)) {
        state.SkipWithError("the journal could not be uploaded");
        PQfinish(connection);
        return;
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PQclear(PQexec(connection, "TRUNCATE public.raw_records"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        for (size_t first = 0; first < rows.size(); first += uploadBatch) {
            PQclear(PQexec(connection, "BEGIN"));
            for (size_t index = first; index < std::min(rows.size(), first + uploadBatch);
                 ++index) {
                const StoredRow& row = rows[index];
                const char* values[] = {row.zone.constData(),   row.name.constData(),
                                        row.type.constData(),   row.parent.constData(),
                                        row.fields.constData(), row.assets.constData()};
                const int lengths[] = {0, 0, 0, 0, int(row.fields.size()), int(row.assets.size())};
                const int formats[] = {0, 0, 0, 0, 1, 1};
                PGresult* result = PQexecParams(
                    connection,
                    "INSERT INTO public.raw_records VALUES (current_user, $1, $2, $3, $4, NULL, "
                    "$5, $6) ON CONFLICT DO NOTHING RETURNING record_name",
                    6, nullptr, values, lengths, formats, 0);
                if (PQresultStatus(result) != PGRES_TUPLES_OK) {
                    state.SkipWithError(PQerrorMessage(connection));
                }
                PQclear(result);
            }
            PQclear(PQexec(connection, "COMMIT"));
        }
        total += double(timer.nsecsElapsed()) / 1e6;
    }
    PQfinish(connection);
    rawUploadMilliseconds = total / double(state.iterations());
    state.counters["ms"] = rawUploadMilliseconds;
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void FirstUpload(benchmark::State& state) {
    Cluster& server = cluster();
    if (!server.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    auto cloud = std::make_shared<cloud::PostgresCloudContainer>(server.parent);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        if (!resetZone(cloud->privateCloudDatabase()) || !openStore(folder, cloud) ||
            !addWaitingEvents()) {
            state.SkipWithError("the journal could not be prepared");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!uploadAll()) {
            state.SkipWithError("the upload failed");
            return;
        }
        total += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        CloudKitStore::resetSharedForTesting();
        folder.remove();  // not part of the sync
        state.ResumeTiming();
    }
    reportRatio(state, "FirstUpload", total / double(state.iterations()), rawUploadMilliseconds,
                "RawLibpqUpload", uploadAimRatio);
    state.SetItemsProcessed(state.iterations() * eventCount);
}

// One SQLite value of a stored row.
struct Cell {
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

// The columns and the event rows of a store file, as stored.
struct StoredEvents {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

StoredEvents storedEvents(const QString& storeFile) {
    StoredEvents events;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storeFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return events;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM \"Event\" ORDER BY Z_PK", -1, &statement, nullptr);
    // The row identifier is the new store's own.
    for (int column = 1; statement && column < sqlite3_column_count(statement); ++column) {
        events.columns.emplace_back(sqlite3_column_name(statement, column));
    }
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int column = 1; column < sqlite3_column_count(statement); ++column) {
            Cell cell;
            cell.type = sqlite3_column_type(statement, column);
            if (cell.type == SQLITE_INTEGER) {
                cell.integer = sqlite3_column_int64(statement, column);
            } else if (cell.type == SQLITE_FLOAT) {
                cell.real = sqlite3_column_double(statement, column);
            } else if (cell.type != SQLITE_NULL) {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
                cell.bytes.assign(data ? data : "",
                                  static_cast<size_t>(sqlite3_column_bytes(statement, column)));
            }
            row.push_back(std::move(cell));
        }
        events.rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return events;
}

void bindCell(sqlite3_stmt* statement, int index, const Cell& cell) {
    switch (cell.type) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(statement, index, cell.integer);
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(statement, index, cell.real);
            break;
        case SQLITE_TEXT:
            sqlite3_bind_text(statement, index, cell.bytes.data(), int(cell.bytes.size()),
                              SQLITE_STATIC);
            break;
        case SQLITE_BLOB:
            sqlite3_bind_blob(statement, index, cell.bytes.data(), int(cell.bytes.size()),
                              SQLITE_STATIC);
            break;
        default:
            sqlite3_bind_null(statement, index);
    }
}

void RawLibpqDownload(benchmark::State& state) {
    Cluster& server = cluster();
    if (!server.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    auto cloud = std::make_shared<cloud::PostgresCloudContainer>(server.parent);
    StoredEvents events;
    {
        QTemporaryDir source;
        if (uploadJournal(cloud, source)) {
            const QString file = store().persistentContainer()->storeFileName();
            CloudKitStore::resetSharedForTesting();
            events = storedEvents(QDir(source.path()).filePath(file));
        }
        CloudKitStore::resetSharedForTesting();
    }
    PGconn* connection = connectRaw(server.parent);
    if (events.rows.size() != static_cast<size_t>(eventCount) || !connection) {
        state.SkipWithError("the journal could not be uploaded");
        PQfinish(connection);
        return;
    }
    std::string insert = "INSERT INTO \"Event\" (";
    for (size_t column = 0; column < events.columns.size(); ++column) {
        insert += (column ? ", \"" : "\"") + events.columns[column] + "\"";
    }
    insert += ") VALUES (?";
    for (size_t column = 1; column < events.columns.size(); ++column) insert += ", ?";
    insert += ")";
    const char* const page =
        "SELECT record_type, change_tag::text, creator, extract(epoch FROM created_at)::float8, "
        "extract(epoch FROM modified_at)::float8, parent_name, share_root, fields, assets, "
        "change_seq, record_name FROM cloud.records WHERE owner = current_user AND zone_name = $1 "
        "AND change_seq > $2 ORDER BY change_seq LIMIT 200";
    const QByteArray zone = CloudKitStoreSync::zoneID().zoneName.toUtf8();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("store.sqlite"));
        {
            objectstore::PersistentContainer empty(StoreModel::containerName(),
                                                   StoreModel::shared());
            if (!empty.loadPersistentStore(file)) {
                state.SkipWithError("the empty store did not load");
                break;
            }
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        std::string since = "0";
        size_t next = 0;
        std::vector<QByteArray> read;
        for (;;) {
            const char* values[] = {zone.constData(), since.c_str()};
            PGresult* result =
                PQexecParams(connection, page, 2, nullptr, values, nullptr, nullptr, 0);
            const int count = PQntuples(result);
            read.clear();
            for (int row = 0; row < count; ++row) {
                read.emplace_back(PQgetvalue(result, row, 7), PQgetlength(result, row, 7));
                read.emplace_back(PQgetvalue(result, row, 8), PQgetlength(result, row, 8));
            }
            if (count > 0) since = PQgetvalue(result, count - 1, 9);
            PQclear(result);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int row = 0; row < count && next < events.rows.size(); ++row, ++next) {
                const std::vector<Cell>& cells = events.rows[next];
                for (size_t column = 0; column < cells.size(); ++column) {
                    bindCell(statement, int(column) + 1, cells[column]);
                }
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (count < downloadPage) break;
        }
        total += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (next != events.rows.size()) {
            state.SkipWithError("the raw download did not bring every row");
        }
        state.ResumeTiming();
    }
    PQfinish(connection);
    rawDownloadMilliseconds =
        total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = rawDownloadMilliseconds;
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void FirstDownload(benchmark::State& state) {
    Cluster& server = cluster();
    if (!server.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    auto cloud = std::make_shared<cloud::PostgresCloudContainer>(server.parent);
    QTemporaryDir source;
    if (!uploadJournal(cloud, source)) {
        state.SkipWithError("the journal could not be uploaded");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        if (!openStore(folder, cloud)) {
            state.SkipWithError("the second store did not load");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const StageChange change = run([](StageCompletionHandler done) {
            fetchPrivateDatabaseChanges(store(), std::move(done));
        });
        total += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (change != StageChange::forward || eventTotal() != eventCount) {
            state.SkipWithError("the download did not bring every event");
            return;
        }
        CloudKitStore::resetSharedForTesting();
        folder.remove();  // not part of the sync
        state.ResumeTiming();
    }
    reportRatio(state, "FirstDownload", total / double(state.iterations()), rawDownloadMilliseconds,
                "RawLibpqDownload", downloadAimRatio);
    state.SetItemsProcessed(state.iterations() * eventCount);
}

}  // namespace

// Each floor runs before its sync figure, which reads it for the ratio.
BENCHMARK(RawLibpqUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(FirstUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(RawLibpqDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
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
    logToStandardError();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
