// Model names and texture paths cross as UTF-8; this keeps the codec honest
// against a plain byte copy of the same text.
#include "common/TextConversion.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

std::string SampleText() {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += "Wohnzimmer \xE2\x82\xAC Stuhl \xF0\x9F\x98\x80 ";
    return s;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
    const std::string text = SampleText();
    for (auto _ : state) benchmark::DoNotOptimize(vl::Utf8ToUtf16(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const std::string text = SampleText();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_Utf8ToUtf16);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();
