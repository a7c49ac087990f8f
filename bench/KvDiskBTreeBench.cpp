// The on-disk B-tree as the record store uses it (16-character text keys, order 10, 10
// cache buffers) beside LMDB and an SQLite table keyed by the same texts: n keys inserted
// in random order into a new file (opening and closing included), and n look-ups at random
// in a file of n keys.
#include "bench/PeerStores.h"
#include "bench/PeerTimer.h"
#include "kv/KvDiskBTree.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Directory {
    explicit Directory(const std::string& path)
        : file(path.c_str()), tree(&file, 10, 0, 16, 0, ~0u, 0, 10, 10) {}
    KvFileAllocator file;
    KvDiskBTree tree;
};

// n distinct texts of 16 characters, in random order.
std::vector<std::string> shuffledKeys(size_t n) {
    std::vector<std::string> keys;
    char text[17];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(i * 0x9E3779B97F4A7C15ull));
        keys.emplace_back(text);
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    return keys;
}

void insertOurs(const std::string& path, const std::vector<std::string>& keys) {
    Directory directory(path);
    for (uint32_t i = 0; i < keys.size(); ++i)
        directory.tree.insertEntry(keys[i].c_str(), i);
}

void insertSqlite(const std::string& path, const std::vector<std::string>& keys) {
    SqliteTable table(path, true);
    table.begin();
    for (uint32_t i = 0; i < keys.size(); ++i)
        table.put(keys[i], &i, sizeof i);
    table.commit();
}

void insertLmdb(const std::string& path, const std::vector<std::string>& keys) {
    LmdbTable table(path);
    table.begin(false);
    for (uint32_t i = 0; i < keys.size(); ++i)
        table.put(keys[i].data(), keys[i].size(), &i, sizeof i);
    table.commit();
}

void BM_DiskBTreeInsert(benchmark::State& state) {
    const std::vector<std::string> keys = shuffledKeys(static_cast<size_t>(state.range(0)));
    PeerTimer timer(state);
    int64_t calls = 0;
    for (auto _ : state) {
        TempDir dir;
        int64_t before = ioCalls();
        timer.ours([&] { insertOurs(dir.file("tree.bin"), keys); });
        calls = ioCalls() - before;
        timer.peer("lmdb", [&] { insertLmdb(dir.file("tree.mdb"), keys); });
        timer.peer("sqlite", [&] { insertSqlite(dir.file("tree.db"), keys); });
        state.counters["file_bytes_per_item"] =
            perItem(double(std::filesystem::file_size(dir.file("tree.bin"))), int64_t(keys.size()));
    }
    timer.report();
    state.counters["io_calls_per_item"] = perItem(double(calls), int64_t(keys.size()));
    // The cost per insertion grows with n as LMDB's does: each one descends more levels,
    // through pages that no longer stay in the caches.
    state.SetLabel("grows with n, as LMDB");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_DiskBTreeInsert)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

void BM_DiskBTreeFind(benchmark::State& state) {
    const std::vector<std::string> keys = shuffledKeys(static_cast<size_t>(state.range(0)));
    std::vector<std::string> sought = keys;
    std::shuffle(sought.begin(), sought.end(), std::mt19937(5));
    TempDir dir;
    insertOurs(dir.file("tree.bin"), keys);
    insertLmdb(dir.file("tree.mdb"), keys);
    insertSqlite(dir.file("tree.db"), keys);
    Directory directory(dir.file("tree.bin"));
    LmdbTable lmdb(dir.file("tree.mdb"));
    SqliteTable sqlite(dir.file("tree.db"), true);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            KvCString found;
            uint32_t value, hits = 0;
            for (const std::string& key : sought)
                hits += directory.tree.findEntry(key.c_str(), found, value);
            if (hits != sought.size())
                state.SkipWithError("a key was not found");
        });
        timer.peer("lmdb", [&] {
            lmdb.begin(true);
            uint32_t value, hits = 0;
            for (const std::string& key : sought)
                hits += lmdb.get(key.data(), key.size(), &value, sizeof value);
            lmdb.commit();
            benchmark::DoNotOptimize(hits);
        });
        timer.peer("sqlite", [&] {
            // One read transaction, as LMDB's: the file is not locked for each look-up.
            sqlite.begin();
            uint32_t value, hits = 0;
            for (const std::string& key : sought)
                hits += sqlite.get(key, &value, sizeof value);
            sqlite.commit();
            benchmark::DoNotOptimize(hits);
        });
    }
    timer.report();
    // The cost per look-up grows with n as LMDB's does: more levels, and pages that no
    // longer stay in the caches.
    state.SetLabel("grows with n, as LMDB");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_DiskBTreeFind)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

} // namespace
