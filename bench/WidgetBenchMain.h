#pragma once

// main() of the benchmarks that draw widgets: the offscreen platform unless
// another is asked for, and a scratch home so that nothing of the user's own
// folders is read or written. Objects of the given types live around the run
// (after the application object exists). The application's own lines go to
// standard error, so that standard output holds the figures alone (as JSON
// with --benchmark_format=json).

#include "platform/foundation/Log.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include <cstdio>
#include <string_view>
#include <tuple>

template <class... AroundTheRun>
int runWidgetBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    logoutput::setWriter(
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
    QApplication application(argc, argv);
    [[maybe_unused]] std::tuple<AroundTheRun...> around;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The object of the given type that the run keeps around (its static
// `current`), or none after the benchmark was told why it is missing (its
// `failure`, or `missing` when there is none at all).
template <class AroundTheRun>
AroundTheRun* currentOrSkip(benchmark::State& state, const char* missing) {
    AroundTheRun* current = AroundTheRun::current;
    if (!current || current->failure) {
        state.SkipWithError(current ? current->failure : missing);
        return nullptr;
    }
    return current;
}
