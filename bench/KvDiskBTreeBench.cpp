#include "kv/KvDiskBTree.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The record store's directory: 16-byte text keys, order 10, 10 cache buffers.
struct Directory {
    Directory() : file(dir.file("tree.bin").c_str()), tree(&file, 10, 0, 16, 0, ~0u, 0, 10, 10) {}
    TempDir dir;
    KvFileAllocator file;
    KvDiskBTree tree;
};

std::vector<std::string> shuffledKeys(size_t n) {
    std::vector<std::string> keys;
    char text[16];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%zx", i * 2654435761u % 0x100000000u);
        keys.emplace_back(text);
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    return keys;
}

} // namespace

// Inserting n keys in random order into a fresh tree on a temporary file.
static void BM_DiskBTreeInsert(benchmark::State& state) {
    std::vector<std::string> keys = shuffledKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto directory = std::make_unique<Directory>();
        state.ResumeTiming();
        for (uint32_t i = 0; i < keys.size(); ++i)
            directory->tree.insertEntry(keys[i].c_str(), i);
        state.PauseTiming();
        directory.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DiskBTreeInsert)->Arg(1000)->Arg(10000);

// Finding keys at random in a tree of n entries.
static void BM_DiskBTreeFind(benchmark::State& state) {
    std::vector<std::string> keys = shuffledKeys(static_cast<size_t>(state.range(0)));
    Directory directory;
    for (uint32_t i = 0; i < keys.size(); ++i)
        directory.tree.insertEntry(keys[i].c_str(), i);
    std::mt19937 random(5);
    KvCString found;
    uint32_t value;
    for (auto _ : state) {
        const std::string& key = keys[random() % keys.size()];
        benchmark::DoNotOptimize(directory.tree.findEntry(key.c_str(), found, value));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DiskBTreeFind)->Arg(1000)->Arg(10000);
