#pragma once

// Marks the measured section of a benchmark for callgrind: run with
// `valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no` and
// only the section is instrumented and counted (the setup, such as writing a
// ten-year journal, runs at full speed). Without valgrind these do nothing.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
inline void beginMeasuredSection() {
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
}
inline void endMeasuredSection() {
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
}
#else
inline void beginMeasuredSection() {}
inline void endMeasuredSection() {}
#endif
