// The first upload of 10,000 content records, in batches of 50, to a local
// PostgreSQL server: through the cloud record service, and through a raw
// libpq loop inserting the same rows in the same batches. Compare the pair
// (Service/RawLibpq) to read the service's overhead as a ratio.
//
// The program starts its own throwaway cluster with the cloud tests' script.

#include "platform/cloud/PostgresCloud.h"
#include "platform/cloud/PostgresConnection.h"

#include "PgCluster.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <future>
#include <map>

namespace {

using namespace cloud;

constexpr int recordCount = 10000;
constexpr int batchSize = 50;
const QString zone = QStringLiteral("Bench.Zone");

struct Server : benchcloud::PgCluster {
    QString payloadFile;

    Server() : PgCluster(QStringLiteral("benchparent")) {
        if (!ready) return;
        PgConnection connection(admin);
        ready =
            !connection.run(
                "CREATE TABLE public.raw_records (owner name, zone_name text, record_name text, "
                "record_type text, parent_name text, fields bytea, assets bytea, "
                "PRIMARY KEY (owner, zone_name, record_name))") &&
            !connection.run("GRANT USAGE ON SCHEMA public TO benchparent") &&
            !connection.run("GRANT ALL ON public.raw_records TO benchparent");
        payloadFile = state.filePath("payload");
        QFile payload(payloadFile);
        payload.open(QIODevice::WriteOnly);
        payload.write(QByteArray(600, 'p'));
    }
};

Server& server() {
    static Server instance;
    return instance;
}

Record contentRecord(int index, const Server& s) {
    Record record(QStringLiteral("ContentRecord"),
                  RecordID{QStringLiteral("EVE.%1").arg(index), RecordZoneID{zone}});
    record.setParent(RecordID{QStringLiteral("MASTER"), RecordZoneID{zone}});
    record.setValue(QStringLiteral("ContentAppVersion"), QStringLiteral("2.7.5.1"));
    record.setValue(QStringLiteral("ContentModificationDate"),
                    foundation::Date(800000000.0 + index));
    record.setValue(QStringLiteral("ContentDeleteUponImport"), std::int64_t(0));
    record.setValue(QStringLiteral("ContentPayload"), Asset{s.payloadFile});
    return record;
}

template <class... T>
struct Reply {
    std::promise<std::tuple<T...>> promise;
    std::function<void(const T&...)> callback() {
        return [this](const T&... values) { promise.set_value(std::make_tuple(values...)); };
    }
    std::tuple<T...> get() { return promise.get_future().get(); }
};
using ZonesReply = Reply<std::vector<RecordZone>, std::vector<RecordZoneID>, OptionalError>;

void resetZone(CloudDatabase& database) {
    ZonesReply removed;
    database.modifyRecordZones({}, {RecordZoneID{zone}}, removed.callback());
    removed.get();
    ZonesReply created;
    database.modifyRecordZones({RecordZone{RecordZoneID{zone}}}, {}, created.callback());
    created.get();
}

void Service(benchmark::State& state) {
    Server& s = server();
    if (!s.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    PostgresCloudContainer cloud(s.parent);
    CloudDatabase& database = cloud.privateCloudDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        resetZone(database);
        state.ResumeTiming();
        for (int first = 0; first < recordCount; first += batchSize) {
            ModifyRecordsOperation operation;
            for (int index = first; index < first + batchSize; ++index) {
                operation.recordsToSave.push_back(contentRecord(index, s));
            }
            Reply<std::vector<Record>, std::vector<RecordID>, OptionalError> saved;
            operation.completion = saved.callback();
            database.modifyRecords(operation);
            const OptionalError error = std::get<2>(saved.get());
            if (error) {
                state.SkipWithError(error->localizedDescription().toStdString().c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

void RawLibpq(benchmark::State& state) {
    Server& s = server();
    if (!s.ready) {
        state.SkipWithError("the PostgreSQL cluster did not start");
        return;
    }
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                    .arg(s.parent.host)
                                    .arg(s.parent.port)
                                    .arg(s.parent.database, s.parent.userName, s.parent.password)
                                    .toUtf8();
    PGconn* connection = PQconnectdb(conninfo.constData());
    // The same bytes the service stores: encoded fields and the payload.
    QFile payload(s.payloadFile);
    payload.open(QIODevice::ReadOnly);
    const QByteArray assets = payload.readAll();
    const QByteArray fields(120, 'f');
    for (auto _ : state) {
        state.PauseTiming();
        PQclear(PQexec(connection, "TRUNCATE public.raw_records"));
        state.ResumeTiming();
        for (int first = 0; first < recordCount; first += batchSize) {
            PQclear(PQexec(connection, "BEGIN"));
            for (int index = first; index < first + batchSize; ++index) {
                const QByteArray name = "EVE." + QByteArray::number(index);
                const char* values[] = {"Bench.Zone", name.constData(),   "ContentRecord",
                                        "MASTER",     fields.constData(), assets.constData()};
                const int lengths[] = {0, 0, 0, 0, int(fields.size()), int(assets.size())};
                const int formats[] = {0, 0, 0, 0, 1, 1};
                PGresult* result = PQexecParams(
                    connection,
                    "INSERT INTO public.raw_records VALUES (current_user, $1, $2, $3, $4, $5, $6) "
                    "ON CONFLICT DO NOTHING RETURNING record_name",
                    6, nullptr, values, lengths, formats, 0);
                if (PQresultStatus(result) != PGRES_TUPLES_OK) {
                    state.SkipWithError(PQerrorMessage(connection));
                }
                PQclear(result);
            }
            PQclear(PQexec(connection, "COMMIT"));
        }
    }
    PQfinish(connection);
    state.SetItemsProcessed(state.iterations() * recordCount);
}

BENCHMARK(Service)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawLibpq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
