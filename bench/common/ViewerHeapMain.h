#pragma once
// The main of a benchmark that stands in for the viewer: it runs again with the
// viewer's heap settings (platform/thread/ThreadPlatform.h), as the extension
// starts the viewer, before any benchmark.

#include "platform/thread/ThreadPlatform.h"

#include <benchmark/benchmark.h>

#define VL_BENCHMARK_MAIN_WITH_VIEWER_HEAP()                            \
    int main(int argc, char** argv) {                                  \
        vl::platform::RunWithViewerHeap(argv);                         \
        benchmark::Initialize(&argc, argv);                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                           \
        benchmark::Shutdown();                                         \
        return 0;                                                      \
    }
