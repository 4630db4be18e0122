// The Event entity of the application's model at work, against a raw SQLite
// loop over a table with the same 35 columns and indexes (the compound ones
// too): inserting 20,000 events through their typed writers in one save,
// fetching one month by the period predicate of the calendar queries and
// reading each event's dates, and fetching one event by its identifier. Compare the pairs
// (Entity/Raw) to read the overhead of the entity layer and the store as a ratio; the program
// writes each ratio beside its aim (at most 1.25) to standard error.

#include "core/RecordAccessLevel.h"
#include "database/EventManagedObject.h"
#include "database/StoreModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include "RawSqlite.h"
#include "StoreRatios.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::AttributeType;
using objectstore::Key;
using objectstore::Predicate;
using objectstore::Value;

constexpr int eventCount = 20000;
constexpr double day = 86400.0;
const Date firstDay(725'846'400.0);  // 2024-01-01 00:00 UTC
const Date monthFrom = firstDay + 200 * day;
const Date monthTo = monthFrom + 30 * day;

QString identifierOf(int n) { return QStringLiteral("EV-%1").arg(n, 8, 10, QLatin1Char('0')); }

// Event n: a 5-hour event every ~2.6 hours over 600 days.
void fillEvent(EventManagedObject& event, int n) {
    const Date start = firstDay + (n * 600.0 * day / eventCount);
    const Date end = start + 5 * 3600.0;
    event.setRawEventIdentifier(identifierOf(n));
    event.setRawTitle(QStringLiteral("Event title %1").arg(n % 50));
    event.setRawNotes(QStringLiteral("Some notes about the event"));
    event.setRawStatus(n % 10 == 0 ? QStringLiteral("CAN") : QStringLiteral("PLA"));
    event.setRawType(QStringLiteral("care"));
    event.setRawAccessLevel(QStringLiteral("owned"));
    event.setRawUploadNeed(QStringLiteral("create"));
    event.setRawCaregiver(QStringLiteral("CAREGIVER-1"));
    event.setBeneficiaries({QStringLiteral("CHILD-2"), QStringLiteral("CHILD-1")});
    event.setRawBeneficiariesCount(2);
    event.setRawDateFrom(start);
    event.setRawDateTo(end);
    event.setRawPlannedDateFrom(start);
    event.setRawPlannedDateTo(end);
    event.setRawAmount(Decimal(static_cast<long long>(n % 100), -1));
    event.setRawPlannedAmount(Decimal(static_cast<long long>(n % 100), -1));
    event.setRawStarred(n % 7 == 0);
    event.setRawLastModificationDate(start);
}

// The period predicate of the calendar's "all" scope.
Predicate monthPredicate() {
    return Key(QStringLiteral("rawDateFrom")) < monthTo &&
           Key(QStringLiteral("rawDateTo")) >= monthFrom &&
           !Key(QStringLiteral("rawStatus")).in({"RES", ""}) &&
           Key(QStringLiteral("rawAccessLevel")).in(readableAccessLevelValues());
}

struct EntityStore {
    QTemporaryDir folder;
    std::unique_ptr<objectstore::PersistentContainer> container;
    EntityStore() {
        container = std::make_unique<objectstore::PersistentContainer>(StoreModel::containerName(),
                                                                       StoreModel::shared());
        if (!container->loadPersistentStore(folder.filePath(QStringLiteral("bench.sqlite")))) {
            std::abort();
        }
    }
    objectstore::ManagedObjectContext& context() { return *container->viewContext(); }
    void fill() {
        for (int n = 0; n < eventCount; ++n) {
            auto event = std::static_pointer_cast<EventManagedObject>(
                context().insertNewObject(EventManagedObject::entityName()));
            fillEvent(*event, n);
        }
        if (!context().save()) {
            std::abort();
        }
    }
};

void EntityInsert20000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<EntityStore>();
        state.ResumeTiming();
        store->fill();
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void EntityFetchMonth(benchmark::State& state) {
    EntityStore store;
    store.fill();
    const objectstore::FetchRequest request(EventManagedObject::entityName(), monthPredicate());
    size_t found = 0;
    for (auto _ : state) {
        const auto events = store.context().fetch(request);
        double seconds = 0;
        for (const auto& object : events.value()) {
            const auto& event = static_cast<const EventManagedObject&>(*object);
            seconds += event.dateTo() - event.dateFrom();
        }
        found = events->size();
        benchmark::DoNotOptimize(seconds);
    }
    state.counters["events"] = static_cast<double>(found);
}

void EntityFetchByIdentifier(benchmark::State& state) {
    EntityStore store;
    store.fill();
    int n = 0;
    for (auto _ : state) {
        const auto event = EventManagedObject::fetchObjectWithIdentifier(
            identifierOf((n++ * 7919) % eventCount), store.context());
        if (!event) {
            std::abort();
        }
        benchmark::DoNotOptimize(event->dateFrom());
    }
}

// ---- the same work as a raw SQLite loop over the same columns ----------

struct Raw {
    QTemporaryDir folder;
    sqlite3* db = nullptr;
    const objectstore::EntityDescription& entity =
        *StoreModel::shared()->entity(EventManagedObject::entityName());

    Raw() {
        sqlite3_open(folder.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        std::string create = "CREATE TABLE Event (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& attribute : entity.attributes()) {
            create += ", " + attribute.name.toStdString();
        }
        sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
        for (const auto& attribute : entity.attributes()) {
            if (attribute.indexed) {
                const std::string name = attribute.name.toStdString();
                const std::string index = "CREATE INDEX " + name + "_i ON Event(" + name + ")";
                sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr);
            }
        }
        for (const QStringList& attributes : entity.compoundIndexes()) {
            const std::string columns = attributes.join(QStringLiteral(", ")).toStdString();
            const std::string name = attributes.join(QStringLiteral("_")).toStdString();
            const std::string index = "CREATE INDEX " + name + "_i ON Event(" + columns + ")";
            sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr);
        }
    }
    ~Raw() { sqlite3_close(db); }

    // The values the entity writes for event n, in column order: the same
    // defaults and the same typed values.
    std::vector<Value> valuesOf(int n) const {
        static const auto scratch = [] {
            // One detached object per run; its values are copied per row.
            return std::make_shared<EntityStore>();
        }();
        auto event = std::static_pointer_cast<EventManagedObject>(
            scratch->context().insertNewObject(EventManagedObject::entityName()));
        fillEvent(*event, n);
        std::vector<Value> values;
        values.reserve(entity.attributes().size());
        for (size_t index = 0; index < entity.attributes().size(); ++index) {
            values.push_back(event->value(static_cast<int>(index)));
        }
        scratch->context().deleteObject(event);
        return values;
    }

    void fill(const std::vector<std::vector<Value>>& rows) {
        std::string sql = "INSERT INTO Event (";
        std::string parameters;
        int index = 0;
        for (const auto& attribute : entity.attributes()) {
            sql += std::string(index ? ", " : "") + attribute.name.toStdString();
            parameters += index++ ? ", ?" : "?";
        }
        sql += ") VALUES (" + parameters + ")";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const auto& values : rows) {
            for (size_t column = 0; column < values.size(); ++column) {
                rawsqlite::bindValue(statement, static_cast<int>(column) + 1, values[column]);
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(statement);
    }

    std::vector<std::vector<Value>> allRows() const {
        std::vector<std::vector<Value>> rows;
        rows.reserve(eventCount);
        for (int n = 0; n < eventCount; ++n) {
            rows.push_back(valuesOf(n));
        }
        return rows;
    }

    // Reads a row back into values of the attributes' types.
    std::vector<Value> read(sqlite3_stmt* statement) const {
        std::vector<Value> values;
        values.reserve(entity.attributes().size());
        int column = 1;
        for (const auto& attribute : entity.attributes()) {
            values.push_back(rawsqlite::columnValue(statement, column++, attribute.type));
        }
        return values;
    }

    std::string selectAll() const {
        std::string sql = "SELECT Z_PK";
        for (const auto& attribute : entity.attributes()) {
            sql += ", " + attribute.name.toStdString();
        }
        return sql + " FROM Event";
    }
};

constexpr int dateFromColumn =
    EventManagedObject::index(EventManagedObject::Attribute::rawDateFrom);
constexpr int dateToColumn = EventManagedObject::index(EventManagedObject::Attribute::rawDateTo);

void RawInsert20000(benchmark::State& state) {
    // The values are made outside the timing: the raw loop only writes.
    const auto rows = Raw().allRows();
    for (auto _ : state) {
        state.PauseTiming();
        auto raw = std::make_unique<Raw>();
        state.ResumeTiming();
        raw->fill(rows);
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void RawFetchMonth(benchmark::State& state) {
    Raw raw;
    raw.fill(raw.allRows());
    const std::string sql = raw.selectAll() +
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
        std::vector<std::vector<Value>> events;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            events.push_back(raw.read(statement));
        }
        sqlite3_reset(statement);
        double seconds = 0;
        for (const auto& values : events) {
            seconds += *values[dateToColumn].date() - *values[dateFromColumn].date();
        }
        found = events.size();
        benchmark::DoNotOptimize(seconds);
    }
    sqlite3_finalize(statement);
    state.counters["events"] = static_cast<double>(found);
}

void RawFetchByIdentifier(benchmark::State& state) {
    Raw raw;
    raw.fill(raw.allRows());
    const std::string sql = raw.selectAll() + " WHERE rawEventIdentifier = ?";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.db, sql.c_str(), -1, &statement, nullptr);
    int n = 0;
    for (auto _ : state) {
        const QByteArray identifier = identifierOf((n++ * 7919) % eventCount).toUtf8();
        sqlite3_bind_text(statement, 1, identifier.constData(), static_cast<int>(identifier.size()),
                          SQLITE_TRANSIENT);
        std::vector<std::vector<Value>> events;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            events.push_back(raw.read(statement));
        }
        sqlite3_reset(statement);
        if (events.size() != 1) {
            std::abort();
        }
        benchmark::DoNotOptimize(events.front()[dateFromColumn]);
    }
    sqlite3_finalize(statement);
}

}  // namespace

BENCHMARK(EntityInsert20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RawInsert20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EntityFetchMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawFetchMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(EntityFetchByIdentifier)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawFetchByIdentifier)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return storeratios::run(
        argc, argv,
        {{"insert", "EntityInsert20000", "RawInsert20000", 1.25},
         {"month fetch", "EntityFetchMonth", "RawFetchMonth", 1.25},
         {"fetch by identifier", "EntityFetchByIdentifier", "RawFetchByIdentifier", 1.25}});
}
