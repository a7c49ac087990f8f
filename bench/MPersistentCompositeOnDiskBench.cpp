// The on-disk store: storing small objects one by one and taking them back, each in a
// region of its own filed in the directory, against the floor of writing the same object
// graphs one after another to a plain file and reading them back in order.
#include "kv/KvBinaryFile.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "kv/kvstore.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A small spooled object: the object base and two words.
class SpooledLeaf : public MPersistentObject {
    KV_CLASS(SpooledLeaf, 0x7F11, Trusted);

public:
    static constexpr uint32_t kVersion = 1;

    SpooledLeaf() = default;
    explicit SpooledLeaf(uint32_t key) : MPersistentObject(key), x(key), y(~key) {}
    uint32_t storedByteCount() const override {
        return MFieldWriter::CountOf(*this, &SpooledLeaf::Save);
    }
    void readFieldsFromStream(KvVirtualInputStream& stream) override { Restore(stream); }
    void readFieldsFromFile(KvBinaryFile& file) override { Restore(file); }
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override { Save(stream); }
    void writeFieldsToFile(KvBinaryFile& file) const override { Save(file); }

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

} // namespace

// Stores n objects in a new temporary store, then takes each back in the order stored.
static void BM_StoreAddAndTake(benchmark::State& state) {
    const std::vector<GCountedPtr> objects = Objects(static_cast<size_t>(state.range(0)));
    TempDir dir;
    const KvWString name(dir.file("spool.spl").c_str());
    for (auto _ : state) {
        MPersistentCompositeOnDisk store(name, MPersistentCompositeOnDisk::kDeleteFile, 0);
        for (const GCountedPtr& object : objects)
            store.AddChildRef(object);
        GCountedPtr out;
        for (const GCountedPtr& object : objects) {
            store.LoadEqualRef(out, object.Get());
            benchmark::DoNotOptimize(out.Get());
        }
        if (store.IsBad() || store.ChildCount() != 0)
            state.SkipWithError("the store lost objects");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StoreAddAndTake)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same object graphs written one after another to one file, then read back in order.
static void BM_SequentialGraphs(benchmark::State& state) {
    const std::vector<GCountedPtr> objects = Objects(static_cast<size_t>(state.range(0)));
    TempDir dir;
    const std::string name = dir.file("graphs.bin");
    for (auto _ : state) {
        KvBinaryFile file(name.c_str(), "wb+");
        for (const GCountedPtr& object : objects)
            KvSaveObjectToFile(file, object.Get());
        file.moveTo(0);
        for (size_t i = 0; i < objects.size(); ++i) {
            KvCollectable* restored = nullptr;
            KvRestoreObjectFromFile(file, restored);
            std::unique_ptr<KvCollectable> owned(restored);
            benchmark::DoNotOptimize(owned.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SequentialGraphs)->Arg(100000)->Unit(benchmark::kMillisecond);
