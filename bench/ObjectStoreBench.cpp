// The object store against a raw SQLite loop doing the same work: inserting
// 20,000 event-like objects in one save, fetching one month by a period
// predicate, and fetching one object by its identifier. Compare the pairs
// (Store/Raw) to read the store's overhead as a ratio; the program writes
// each ratio beside its aim (at most 1.25) to standard error.

#include "platform/objectstore/PersistentContainer.h"

#include "RawSqlite.h"
#include "StoreRatios.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace objectstore;
using foundation::Date;
using foundation::Decimal;

constexpr int eventCount = 20000;
constexpr double day = 86400.0;
const Date firstDay(725'846'400.0);  // 2024-01-01 00:00 UTC

struct Column {
    const char* name;
    AttributeType type;
    bool indexed;
};

const Column columns[] = {
    {"rawEventIdentifier", AttributeType::text, true},
    {"rawTitle", AttributeType::text, false},
    {"rawNotes", AttributeType::text, false},
    {"rawStatus", AttributeType::text, false},
    {"rawType", AttributeType::text, false},
    {"rawAccessLevel", AttributeType::text, false},
    {"rawCaregiver", AttributeType::text, false},
    {"rawBeneficiariesEncoded", AttributeType::text, false},
    {"rawDateFrom", AttributeType::date, true},
    {"rawDateTo", AttributeType::date, true},
    {"rawPlannedDateFrom", AttributeType::date, true},
    {"rawPlannedDateTo", AttributeType::date, true},
    {"rawAmount", AttributeType::decimal, false},
    {"rawPlannedAmount", AttributeType::decimal, false},
    {"rawBeneficiariesCount", AttributeType::integer64, false},
    {"rawStarred", AttributeType::boolean, false},
};
constexpr int columnCount = static_cast<int>(std::size(columns));

std::shared_ptr<ManagedObjectModel> eventModel() {
    auto model = std::make_shared<ManagedObjectModel>();
    EntityDescription& event = model->addEntity(QStringLiteral("Event"));
    for (const Column& column : columns) {
        event.addAttribute(QString::fromLatin1(column.name), column.type, false).indexed =
            column.indexed;
    }
    return model;
}

// The values of event n: a 5-hour event every ~2.6 hours over 600 days.
std::vector<Value> eventValues(int n) {
    const Date start = firstDay + (n * 600.0 * day / eventCount);
    const Date end = start + 5 * 3600.0;
    return {QStringLiteral("EV-%1").arg(n, 8, 10, QLatin1Char('0')),
            QStringLiteral("Event title %1").arg(n % 50),
            QStringLiteral("Some notes about the event"),
            n % 10 == 0 ? QStringLiteral("CAN") : QStringLiteral("PLA"),
            QStringLiteral("care"),
            QStringLiteral("owned"),
            QStringLiteral("CAREGIVER-1"),
            QStringLiteral("CHILD-1 CHILD-2"),
            start,
            end,
            start,
            end,
            Decimal(static_cast<long long>(n % 100), -1),
            Decimal(static_cast<long long>(n % 100), -1),
            2,
            n % 7 == 0};
}

Predicate monthPredicate(Date from, Date to) {
    return Key(QStringLiteral("rawDateFrom")) < to && Key(QStringLiteral("rawDateTo")) >= from &&
           !Key(QStringLiteral("rawStatus")).in({"RES", ""}) &&
           Key(QStringLiteral("rawAccessLevel")).in({"owned", "sharedReadOnly"});
}

const Date monthFrom = firstDay + 200 * day;
const Date monthTo = monthFrom + 30 * day;

// ---- the store ---------------------------------------------------------

struct Store {
    QTemporaryDir folder;
    std::unique_ptr<PersistentContainer> container;
    Store() {
        container = std::make_unique<PersistentContainer>(QStringLiteral("CoreData.Version1"),
                                                          eventModel());
        if (!container->loadPersistentStore(folder.filePath(QStringLiteral("bench.sqlite")))) {
            std::abort();
        }
    }
    ManagedObjectContext& context() { return *container->viewContext(); }
    void fill() {
        // Attribute names made once, as code with literal names does.
        std::vector<QString> names;
        for (const Column& column : columns) {
            names.push_back(QString::fromLatin1(column.name));
        }
        for (int n = 0; n < eventCount; ++n) {
            ManagedObjectPtr event = context().insertNewObject(QStringLiteral("Event"));
            const std::vector<Value> values = eventValues(n);
            for (int index = 0; index < columnCount; ++index) {
                event->setValue(names[static_cast<size_t>(index)], values[index]);
            }
        }
        if (!context().save()) {
            std::abort();
        }
    }
};

void StoreInsert20000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        store->fill();
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void StoreFetchMonth(benchmark::State& state) {
    Store store;
    store.fill();
    FetchRequest request(QStringLiteral("Event"), monthPredicate(monthFrom, monthTo));
    size_t found = 0;
    for (auto _ : state) {
        Result<std::vector<ManagedObjectPtr>> events = store.context().fetch(request);
        found = events->size();
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = static_cast<double>(found);
}

void StoreFetchByIdentifier(benchmark::State& state) {
    Store store;
    store.fill();
    int n = 0;
    for (auto _ : state) {
        const QString identifier =
            QStringLiteral("EV-%1").arg((n++ * 7919) % eventCount, 8, 10, QLatin1Char('0'));
        FetchRequest request(QStringLiteral("Event"),
                             Key(QStringLiteral("rawEventIdentifier")) == identifier);
        Result<std::vector<ManagedObjectPtr>> events = store.context().fetch(request);
        if (events->size() != 1) {
            std::abort();
        }
        benchmark::DoNotOptimize(events);
    }
}

// ---- the same work as a raw SQLite loop --------------------------------

// What the raw loop reads back per row, in the same value types.
struct RawEvent {
    std::int64_t row = 0;
    std::vector<Value> values;
};

struct Raw {
    QTemporaryDir folder;
    sqlite3* db = nullptr;
    Raw() {
        sqlite3_open(folder.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        std::string create = "CREATE TABLE Event (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const Column& column : columns) {
            create += std::string(", ") + column.name;
        }
        create += ")";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        for (const Column& column : columns) {
            if (column.indexed) {
                const std::string index = std::string("CREATE INDEX ") + column.name +
                                          "_index ON Event(" + column.name + ")";
                sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr);
            }
        }
    }
    ~Raw() { sqlite3_close(db); }

    void fill() {
        std::string sql = "INSERT INTO Event (";
        std::string parameters;
        for (int index = 0; index < columnCount; ++index) {
            sql += std::string(index ? ", " : "") + columns[index].name;
            parameters += index ? ", ?" : "?";
        }
        sql += ") VALUES (" + parameters + ")";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int n = 0; n < eventCount; ++n) {
            const std::vector<Value> values = eventValues(n);
            for (int index = 0; index < columnCount; ++index) {
                rawsqlite::bindValue(statement, index + 1, values[index]);
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(statement);
    }

    static RawEvent read(sqlite3_stmt* statement) {
        RawEvent event;
        event.row = sqlite3_column_int64(statement, 0);
        event.values.reserve(columnCount);
        for (int index = 0; index < columnCount; ++index) {
            event.values.push_back(
                rawsqlite::columnValue(statement, index + 1, columns[index].type));
        }
        return event;
    }

    static std::string selectAll() {
        std::string sql = "SELECT Z_PK";
        for (const Column& column : columns) {
            sql += std::string(", ") + column.name;
        }
        return sql + " FROM Event";
    }
};

void RawInsert20000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto raw = std::make_unique<Raw>();
        state.ResumeTiming();
        raw->fill();
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void RawFetchMonth(benchmark::State& state) {
    Raw raw;
    raw.fill();
    const std::string sql = Raw::selectAll() +
                            " WHERE rawDateFrom < ? AND rawDateTo >= ? AND rawStatus NOT IN (?, ?)"
                            " AND rawAccessLevel IN (?, ?)";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.db, sql.c_str(), -1, &statement, nullptr);
    size_t found = 0;
    for (auto _ : state) {
        sqlite3_bind_double(statement, 1, monthTo.timeIntervalSinceReferenceDate());
        sqlite3_bind_double(statement, 2, monthFrom.timeIntervalSinceReferenceDate());
        sqlite3_bind_text(statement, 3, "RES", -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 4, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(statement, 5, "owned", -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 6, "sharedReadOnly", -1, SQLITE_STATIC);
        std::vector<RawEvent> events;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            events.push_back(Raw::read(statement));
        }
        sqlite3_reset(statement);
        found = events.size();
        benchmark::DoNotOptimize(events);
    }
    sqlite3_finalize(statement);
    state.counters["events"] = static_cast<double>(found);
}

void RawFetchByIdentifier(benchmark::State& state) {
    Raw raw;
    raw.fill();
    const std::string sql = Raw::selectAll() + " WHERE rawEventIdentifier = ?";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.db, sql.c_str(), -1, &statement, nullptr);
    int n = 0;
    for (auto _ : state) {
        const QByteArray identifier = QStringLiteral("EV-%1")
                                          .arg((n++ * 7919) % eventCount, 8, 10, QLatin1Char('0'))
                                          .toUtf8();
        sqlite3_bind_text(statement, 1, identifier.constData(), static_cast<int>(identifier.size()),
                          SQLITE_TRANSIENT);
        std::vector<RawEvent> events;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            events.push_back(Raw::read(statement));
        }
        sqlite3_reset(statement);
        if (events.size() != 1) {
            std::abort();
        }
        benchmark::DoNotOptimize(events);
    }
    sqlite3_finalize(statement);
}

}  // namespace

BENCHMARK(StoreInsert20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RawInsert20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StoreFetchMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawFetchMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreFetchByIdentifier)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawFetchByIdentifier)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return storeratios::run(
        argc, argv,
        {{"insert", "StoreInsert20000", "RawInsert20000", 1.25},
         {"month fetch", "StoreFetchMonth", "RawFetchMonth", 1.25},
         {"fetch by identifier", "StoreFetchByIdentifier", "RawFetchByIdentifier", 1.25}});
}
