#pragma once

// Sends the application's log entries to standard error, so that standard
// output carries the benchmark's report alone (for --benchmark_format=json).

#include "platform/foundation/Log.h"

#include <cstdio>
#include <string_view>

inline void logToStandardError() {
    logoutput::setWriter([](std::string_view entry) {
        std::fwrite(entry.data(), 1, entry.size(), stderr);
        std::fflush(stderr);
    });
}
