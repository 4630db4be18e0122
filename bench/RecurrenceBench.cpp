// Repetition dates of the longest valid series (two years, the default end
// of a new rule) and the night and gap counts over a year of events.

#include "core/CustodyRecurrenceRule.h"
#include "core/DateIntervalHelpers.h"
#include "platform/foundation/Environment.h"

#include <benchmark/benchmark.h>

#include <QList>

namespace {

using foundation::Date;
using foundation::DateInterval;

// 2026-01-05 09:00 in Berlin (a Monday), two years of series.
const Date kStart = Date::fromTimeIntervalSince1970(1767600000.0);
const Date kUntil = Date::fromTimeIntervalSince1970(1767600000.0 + 730 * 86400.0);

CustodyRecurrenceRule makeRule(CustodyRecurrenceRule::RuleUnit unit) {
    CustodyRecurrenceRule rule;
    rule.unit = unit;
    rule.step = unit == CustodyRecurrenceRule::RuleUnit::weeksOfMonth ? 0 : 1;
    rule.repeatUntilDate = kUntil;
    rule.firstWeekday = 2;
    rule.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    return rule;
}

void BM_WeeklyRepetitionDates(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    const CustodyRecurrenceRule rule = makeRule(CustodyRecurrenceRule::RuleUnit::weeks);
    for (auto _ : state) {
        const QList<Date> dates = rule.repetitionDates(kStart);
        benchmark::DoNotOptimize(dates.size());
    }
    state.counters["dates"] = static_cast<double>(rule.repetitionDates(kStart).size());
}
BENCHMARK(BM_WeeklyRepetitionDates)->Unit(benchmark::kMicrosecond);

void BM_WeeksOfMonthRepetitionDates(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    CustodyRecurrenceRule rule = makeRule(CustodyRecurrenceRule::RuleUnit::weeksOfMonth);
    // First, third and last week of every month.
    rule.excludedWeeksOfMonth.positions = {CustodyRecurrenceRule::WeekPosition::second,
                                           CustodyRecurrenceRule::WeekPosition::fourth,
                                           CustodyRecurrenceRule::WeekPosition::fifth,
                                           CustodyRecurrenceRule::WeekPosition::secondToLast};
    for (auto _ : state) {
        const QList<Date> dates = rule.repetitionDates(kStart);
        benchmark::DoNotOptimize(dates.size());
    }
    state.counters["dates"] = static_cast<double>(rule.repetitionDates(kStart).size());
}
BENCHMARK(BM_WeeksOfMonthRepetitionDates)->Unit(benchmark::kMicrosecond);

// A year of alternating weekend stays (Friday 17:00 to Monday 08:00) and
// weekday afternoons: about 150 events.
QList<DateInterval> yearOfEvents() {
    QList<DateInterval> events;
    const Date friday = Date::fromTimeIntervalSince1970(1767974400.0);  // 2026-01-09 17:00 +01
    for (int week = 0; week < 52; ++week) {
        const Date base = friday + week * 7 * 86400.0;
        if (week % 2 == 0) {
            events.append(DateInterval(base, base + 63 * 3600.0));
        }
        for (int day = 1; day <= 3; day += 2) {
            const Date afternoon = base + (day * 86400.0) - 2 * 3600.0;
            events.append(DateInterval(afternoon, afternoon + 3 * 3600.0));
        }
    }
    return events;
}

void BM_NightsOverAYear(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    const QList<DateInterval> events = yearOfEvents();
    for (auto _ : state) {
        int total = 0;
        for (const DateInterval& event : events) {
            total += nights(event);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_NightsOverAYear)->Unit(benchmark::kMicrosecond);

void BM_GapsOverAYear(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    const QList<DateInterval> events = yearOfEvents();
    const DateInterval year(Date::fromTimeIntervalSince1970(1767222000.0),
                            Date::fromTimeIntervalSince1970(1798758000.0));
    for (auto _ : state) {
        const QList<DateInterval> uncovered = gaps(year, events);
        benchmark::DoNotOptimize(uncovered.size());
    }
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_GapsOverAYear)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
