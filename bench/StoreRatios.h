#pragma once

// main() of the store benchmarks: runs the benchmarks with the report the
// command line asks for on standard output (JSON alone with
// --benchmark_format=json), then writes to standard error, for each pair of
// a store benchmark and its raw SQLite loop, the ratio of their CPU times
// (the fastest repetition of each; run with --benchmark_repetitions=5)
// beside the aim.

#include "LogToStandardError.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace storeratios {

struct Aim {
    const char* measure;
    const char* store;  // the benchmark functions' names
    const char* raw;
    double ratio;  // the store's CPU time over the raw loop's, at most
};

// Passes every report on to the display reporter and keeps the fastest CPU
// time of each benchmark function.
class FastestRuns : public benchmark::BenchmarkReporter {
public:
    explicit FastestRuns(benchmark::BenchmarkReporter* display) : m_display(display) {}

    bool ReportContext(const Context& context) override {
        return m_display->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            auto [entry, added] = m_fastest.emplace(run.run_name.function_name,
                                                    std::numeric_limits<double>::infinity());
            entry->second = std::min(entry->second, run.GetAdjustedCPUTime());
        }
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

    // The fastest CPU time of the function, or none when it did not run.
    const double* fastest(const std::string& function) const {
        const auto found = m_fastest.find(function);
        return found == m_fastest.end() ? nullptr : &found->second;
    }

private:
    benchmark::BenchmarkReporter* m_display;
    std::map<std::string, double> m_fastest;
};

inline int run(int argc, char** argv, const std::vector<Aim>& aims) {
    logToStandardError();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::unique_ptr<benchmark::BenchmarkReporter> display(
        benchmark::CreateDefaultDisplayReporter());
    FastestRuns reporter(display.get());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Aim& aim : aims) {
        const double* store = reporter.fastest(aim.store);
        const double* raw = reporter.fastest(aim.raw);
        if (!store || !raw || *raw <= 0) {
            continue;
        }
        const double ratio = *store / *raw;
        std::fprintf(stderr, "%-20s %s / %s = %.2fx CPU time (aim <= %.2fx): %s\n", aim.measure,
                     aim.store, aim.raw, ratio, aim.ratio, ratio <= aim.ratio ? "met" : "not met");
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace storeratios
