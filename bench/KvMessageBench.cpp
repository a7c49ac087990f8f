#include "kv/KvMessage.h"

#include <benchmark/benchmark.h>

// What a raise costs before the handler runs: formatting the catalogued text.
static void BM_FormatIndexMessage(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        KvFormattedMessage message(KvToolsMessages::IndexErr(), ++i, 3u);
        benchmark::DoNotOptimize(message.text());
    }
}
BENCHMARK(BM_FormatIndexMessage);
