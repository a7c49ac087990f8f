// The on-disk record store beside the stores a user would pick instead for the same
// objects: an SQLite table with the key as its primary key, and LMDB. Each stores n small
// objects (a key, a serial number and two words: 16 bytes) in one batch, looks each up by
// key, and takes each out again; the objects come back as objects of the same class.
#include "bench/PeerStores.h"
#include "bench/PeerTimer.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "kv/kvstore.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A small spooled object: the object base and two words.
class SpooledLeaf : public MPersistentObject {
    KV_CLASS(SpooledLeaf, 0x7F11, Trusted);
    M_STORED_FORM(SpooledLeaf);

public:
    static constexpr uint32_t kVersion = 1;

    SpooledLeaf() = default;
    explicit SpooledLeaf(uint32_t key) : MPersistentObject(key), x(key), y(~key) {}

    ULONG x = 0;
    ULONG y = 0;

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(x).PutULong(y);
    }
    void Restore(MFieldReader in) {
        if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
            in.GetULong(x) && in.GetULong(y);
    }
};

KV_REGISTER_CLASS(SpooledLeaf);

std::vector<GCountedPtr> Objects(size_t n) {
    std::vector<GCountedPtr> objects;
    objects.reserve(n);
    for (size_t i = 0; i < n; ++i)
        objects.emplace_back(new SpooledLeaf(static_cast<uint32_t>(i)));
    return objects;
}

// What the peers keep of an object.
struct Row {
    uint32_t serial, x, y;
};

Row rowOf(const SpooledLeaf& leaf) { return {leaf.SerialNumber(), leaf.x, leaf.y}; }

GCountedPtr leafOf(uint32_t key, const Row& row) {
    auto* leaf = new SpooledLeaf(key);
    leaf->SetSerialNumber(row.serial);
    leaf->x = row.x;
    leaf->y = row.y;
    return GCountedPtr(leaf);
}

const SpooledLeaf& leaf(const GCountedPtr& object) {
    return static_cast<const SpooledLeaf&>(*object.Get());
}

void addSqlite(SqliteTable& table, const std::vector<GCountedPtr>& objects) {
    table.begin();
    for (const GCountedPtr& object : objects) {
        const Row row = rowOf(leaf(object));
        table.put(object->Key(), &row, sizeof row);
    }
    table.commit();
}

void addLmdb(LmdbTable& table, const std::vector<GCountedPtr>& objects) {
    table.begin(false);
    for (const GCountedPtr& object : objects) {
        const Row row = rowOf(leaf(object));
        const uint32_t key = object->Key();
        table.put(&key, sizeof key, &row, sizeof row);
    }
    table.commit();
}

// The keys in the order of the look-ups: another order than the adds.
std::vector<uint32_t> shuffled(size_t n) {
    std::vector<uint32_t> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = static_cast<uint32_t>(i);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(13));
    return keys;
}

} // namespace

// Stores n objects in a new store and closes it (the index saved, the file written).
static void BM_StoreAdd(benchmark::State& state) {
    const std::vector<GCountedPtr> objects = Objects(static_cast<size_t>(state.range(0)));
    const auto n = static_cast<int64_t>(objects.size());
    PeerTimer timer(state);
    int64_t calls = 0;
    for (auto _ : state) {
        TempDir dir;
        const KvWString name(dir.file("spool.spl").c_str());
        const int64_t before = ioCalls();
        timer.ours([&] {
            MPersistentCompositeOnDisk store(name, 0, 0);
            for (const GCountedPtr& object : objects)
                store.AddChildRef(object);
            if (store.IsBad() || store.ChildCount() != objects.size())
                state.SkipWithError("the store lost objects");
        });
        calls = ioCalls() - before;
        timer.peer("sqlite", [&] {
            SqliteTable table(dir.file("spool.db"), false);
            addSqlite(table, objects);
        });
        timer.peer("lmdb", [&] {
            LmdbTable table(dir.file("spool.mdb"));
            addLmdb(table, objects);
        });
        state.counters["file_bytes_per_item"] =
            perItem(double(std::filesystem::file_size(dir.file("spool.spl"))), n);
    }
    timer.report();
    state.counters["io_calls_per_item"] = perItem(double(calls), n);
    // What an open store keeps in memory for its objects.
    TempDir dir;
    const int64_t before = heapBytes();
    {
        MPersistentCompositeOnDisk store(KvWString(dir.file("spool.spl").c_str()), 0, 0);
        for (const GCountedPtr& object : objects)
            store.AddChildRef(object);
        state.counters["bytes_per_item"] = perItem(double(heapBytes() - before), n);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StoreAdd)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

// Reads a copy of each object by its key, in random order, from a store of n.
static void BM_StoreFindByKey(benchmark::State& state) {
    const std::vector<GCountedPtr> objects = Objects(static_cast<size_t>(state.range(0)));
    const std::vector<uint32_t> keys = shuffled(objects.size());
    TempDir dir;
    MPersistentCompositeOnDisk store(KvWString(dir.file("spool.spl").c_str()),
                                     MPersistentCompositeOnDisk::kDeleteFile, 0);
    for (const GCountedPtr& object : objects)
        store.AddChildRef(object);
    SqliteTable sqlite(dir.file("spool.db"), false);
    addSqlite(sqlite, objects);
    LmdbTable lmdb(dir.file("spool.mdb"));
    addLmdb(lmdb, objects);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GCountedPtr out;
            size_t found = 0;
            for (uint32_t key : keys)
                found += store.FindByKeyRef(out, key) ? 1 : 0;
            if (found != keys.size())
                state.SkipWithError("an object was not found");
        });
        timer.peer("sqlite", [&] {
            sqlite.begin();
            Row row{};
            for (uint32_t key : keys) {
                if (sqlite.get(key, &row, sizeof row))
                    benchmark::DoNotOptimize(leafOf(key, row));
            }
            sqlite.commit();
        });
        timer.peer("lmdb", [&] {
            lmdb.begin(true);
            Row row{};
            for (uint32_t key : keys) {
                if (lmdb.get(&key, sizeof key, &row, sizeof row))
                    benchmark::DoNotOptimize(leafOf(key, row));
            }
            lmdb.commit();
        });
    }
    timer.report();
    // Each find reaches the object's record, its slot in the lookup index, the directory's
    // nodes and its region, all over memory: past the caches the cost per find grows with
    // n as SQLite's does, and more than LMDB's, whose look-up reads a few pages of one
    // mapping.
    state.SetLabel("grows with n as SQLite, more than LMDB");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_StoreFindByKey)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

// Takes every object out of a store of n, each by itself (LoadEqualRef) or by its key
// (LoadByKeyRef), in random order.
static void takeAll(benchmark::State& state, bool byKey) {
    const std::vector<GCountedPtr> objects = Objects(static_cast<size_t>(state.range(0)));
    const std::vector<uint32_t> keys = shuffled(objects.size());
    PeerTimer timer(state);
    for (auto _ : state) {
        TempDir dir;
        MPersistentCompositeOnDisk store(KvWString(dir.file("spool.spl").c_str()),
                                         MPersistentCompositeOnDisk::kDeleteFile, 0);
        for (const GCountedPtr& object : objects)
            store.AddChildRef(object);
        SqliteTable sqlite(dir.file("spool.db"), false);
        addSqlite(sqlite, objects);
        LmdbTable lmdb(dir.file("spool.mdb"));
        addLmdb(lmdb, objects);
        timer.ours([&] {
            GCountedPtr out;
            for (uint32_t key : keys) {
                if (byKey)
                    store.LoadByKeyRef(out, key);
                else
                    store.LoadEqualRef(out, objects[key].Get());
                benchmark::DoNotOptimize(out.Get());
            }
            if (store.ChildCount() != 0)
                state.SkipWithError("objects were left");
        });
        timer.peer("sqlite", [&] {
            sqlite.begin();
            Row row{};
            for (uint32_t key : keys) {
                if (sqlite.get(key, &row, sizeof row) && sqlite.erase(key))
                    benchmark::DoNotOptimize(leafOf(key, row));
            }
            sqlite.commit();
        });
        timer.peer("lmdb", [&] {
            lmdb.begin(false);
            Row row{};
            for (uint32_t key : keys) {
                if (lmdb.get(&key, sizeof key, &row, sizeof row) && lmdb.erase(&key, sizeof key))
                    benchmark::DoNotOptimize(leafOf(key, row));
            }
            lmdb.commit();
        });
    }
    timer.report();
    // A take is a find with the directory's removal and the region's release: it grows
    // with n as the find does.
    state.SetLabel("grows with n as SQLite, more than LMDB");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

static void BM_StoreLoadEqual(benchmark::State& state) { takeAll(state, false); }
static void BM_StoreLoadByKey(benchmark::State& state) { takeAll(state, true); }
BENCHMARK(BM_StoreLoadEqual)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
BENCHMARK(BM_StoreLoadByKey)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
