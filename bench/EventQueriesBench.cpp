// The journal's writing and queries at the size of a long-used journal: ten
// years of daily care events plus five weekly series of the longest length
// allowed, with their generated occurrences. Measures inserting the whole journal (one save), updating one
// series (its occurrences deleted and made again, one save), the period
// queries of one month and one year as the calendars and the report ask
// them (records read without attachments), and the editor's title proposals.
// A month must come back well within one repaint of the calendar.

#include "core/CustodyEvent.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/StoreModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include "TemporaryStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

using foundation::Date;
using foundation::DateInterval;

constexpr int journalDays = 3650;
constexpr int seriesCount = 5;
constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date firstDay(536'457'600.0 + 8 * hour);  // 2018-01-01 08:00 UTC

QString dailyIdentifier(int n) {
    return QStringLiteral("DAY-%1").arg(n, 6, 10, QLatin1Char('0'));
}
QString seriesIdentifier(int n) {
    return QStringLiteral("SERIES-%1").arg(n);
}

CustodyEvent dailyEvent(int n) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, dailyIdentifier(n));
    event.status = n % 7 == 0 ? CustodyEventStatus::planned : CustodyEventStatus::actual;
    event.title = QStringLiteral("Care %1").arg(n % 40);
    event.notes = QStringLiteral("Notes of the day");
    event.caregiver = QStringLiteral("CAREGIVER-%1").arg(n % 2);
    event.beneficiaries = {QStringLiteral("CHILD-1"), QStringLiteral("CHILD-2")};
    event.dateFrom = event.plannedDateFrom = firstDay + n * day;
    event.dateTo = event.plannedDateTo = event.dateFrom + 10 * hour;
    event.blobContainer.reset();
    return event;
}

CustodyEvent weeklySeries(int n, const QString& title) {
    CustodyEvent series = CustodyEvent::initNew(CustodyEventType::care, seriesIdentifier(n));
    series.status = CustodyEventStatus::planned;
    series.title = title;
    series.caregiver = QStringLiteral("CAREGIVER-%1").arg(n % 2);
    series.beneficiaries = {QStringLiteral("CHILD-1")};
    series.dateFrom = series.plannedDateFrom = firstDay + n * day + 10 * hour;
    series.dateTo = series.plannedDateTo = series.dateFrom + 3 * hour;
    series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    series.recurrenceRule.step = 1;
    // As long as a series may be: 432 repetitions (8.3 years).
    series.recurrenceRule.repeatUntilDate = series.plannedDateFrom + 432 * 7 * day;
    series.blobContainer.reset();
    return series;
}

struct Journal : TemporaryStore {
    Journal() {
        for (int n = 0; n < journalDays; ++n) {
            EventManagedObject::insertEvent(dailyEvent(n), *context);
        }
        for (int n = 0; n < seriesCount; ++n) {
            EventManagedObject::insertEvent(weeklySeries(n, QStringLiteral("Weekly")), *context);
        }
        if (!saveHandlingError(*context)) {
            std::abort();
        }
    }
};

Journal& sharedJournal() {
    static Journal journal;
    return journal;
}

void InsertJournal(benchmark::State& state) {
    for (auto _ : state) {
        Journal journal;
        benchmark::DoNotOptimize(journal.context);
    }
    state.counters["events"] = static_cast<double>(
        EventManagedObject::countObjects(objectstore::Predicate(), *sharedJournal().context));
}

void UpdateSeries(benchmark::State& state) {
    Journal& journal = sharedJournal();
    int round = 0;
    for (auto _ : state) {
        const CustodyEvent series = weeklySeries(2, QStringLiteral("Weekly %1").arg(++round));
        EventManagedObject::updateEvent(series, *journal.context);
        if (!saveHandlingError(*journal.context)) {
            state.SkipWithError("save failed");
        }
    }
}

void FetchPeriod(benchmark::State& state, EventScope scope, double days) {
    Journal& journal = sharedJournal();
    const DateInterval period(firstDay + 1800 * day, firstDay + (1800 + days) * day);
    size_t count = 0;
    for (auto _ : state) {
        const auto events = EventManagedObject::custodyEvents(
            scope, period, std::nullopt, std::nullopt, std::nullopt, *journal.context);
        count = events.size();
        benchmark::DoNotOptimize(events.data());
    }
    state.counters["events"] = static_cast<double>(count);
}

void FetchMonthAll(benchmark::State& state) {
    FetchPeriod(state, EventScope::all, 31);
}
void FetchMonthPlanned(benchmark::State& state) {
    FetchPeriod(state, EventScope::planned, 31);
}
void FetchYearAll(benchmark::State& state) {
    FetchPeriod(state, EventScope::all, 365);
}
void FetchYearScheduled(benchmark::State& state) {
    FetchPeriod(state, EventScope::scheduled, 365);
}

void DistinctTitles(benchmark::State& state) {
    Journal& journal = sharedJournal();
    qsizetype count = 0;
    for (auto _ : state) {
        const QStringList titles =
            EventManagedObject::distinctTitles(CustodyEventType::care, *journal.context);
        count = titles.size();
        benchmark::DoNotOptimize(titles.constData());
    }
    state.counters["titles"] = static_cast<double>(count);
}

}  // namespace

BENCHMARK(InsertJournal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UpdateSeries)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FetchMonthAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(FetchMonthPlanned)->Unit(benchmark::kMicrosecond);
BENCHMARK(FetchYearAll)->Unit(benchmark::kMillisecond);
BENCHMARK(FetchYearScheduled)->Unit(benchmark::kMillisecond);
BENCHMARK(DistinctTitles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Attachment files and settings go to a scratch home, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
