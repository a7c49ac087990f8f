#include "kv/KvFileAllocator.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

// Random reserve and release on a temporary file: half the operations give back a region
// chosen at random, so the free list and its ring of blocks stay busy.
static void BM_FileAllocatorRandomReserveRelease(benchmark::State& state) {
    TempDir dir;
    std::string path = dir.file("heap.bin");
    KvFileAllocator file(path.c_str());
    std::mt19937 random(1);
    std::vector<uint32_t> live;
    for (auto _ : state) {
        if (live.empty() || random() % 2 == 0) {
            live.push_back(file.reserveSpace(random() % 256));
        } else {
            size_t i = random() % live.size();
            file.releaseSpace(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
    }
    state.counters["live"] = static_cast<double>(live.size());
    state.counters["end"] = static_cast<double>(file.endOfSpace());
}
BENCHMARK(BM_FileAllocatorRandomReserveRelease);
