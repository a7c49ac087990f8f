// The persistent object tree: look-ups by key over a settings-sized tree, the way every
// setting is found, and the retain and release of counted references that every composite
// copy, removal and look-up by reference pays.
#include "persist/GCountedPtr.h"
#include "persist/GCountedPtrVector.h"
#include "persist/MPersistentComposite.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

class BenchLeaf : public MPersistentObject {
public:
    using MPersistentObject::MPersistentObject;
    BenchLeaf* createSameKind() const override { return new BenchLeaf; }
    BenchLeaf* duplicate() const override { return new BenchLeaf(*this); }
    KvClassId classId() const override { return 0x7F10; }
};

// A tree of 2,224 objects four levels below the root (4 sections of 5 groups of 10
// composites of 10 leaves), keyed 1, 2, ... in pre-order.
struct SettingsTree {
    static constexpr uint32_t kFanOut[] = {4, 5, 10, 10};

    SettingsTree() : root(new MPersistentComposite(0)) { Fill(root.Get(), 0); }

    void Fill(MPersistentObject* parent, size_t level) {
        for (uint32_t i = 0; i < kFanOut[level]; ++i) {
            const uint32_t key = ++lastKey;
            if (level + 1 == std::size(kFanOut)) {
                parent->AddChild(new BenchLeaf(key));
            } else {
                auto* composite = new MPersistentComposite(key);
                parent->AddChild(composite);
                Fill(composite, level + 1);
            }
        }
    }

    uint32_t lastKey = 0;
    GCountedPtr root;
};

void BM_FindByKey(benchmark::State& state) {
    static const SettingsTree tree;
    // 0: the first section; 1: the middle of the tree; 2: the last leaf; 3: no such key.
    const uint32_t keys[] = {1, tree.lastKey / 2, tree.lastKey, tree.lastKey + 1};
    const uint32_t key = keys[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root->FindByKey(key));
    state.counters["nodes"] = double(tree.root->TreeSize());
}
BENCHMARK(BM_FindByKey)->DenseRange(0, 3);

void BM_CountedPtrRetainRelease(benchmark::State& state) {
    GCountedPtr held(new BenchLeaf(1));
    for (auto _ : state) {
        GCountedPtr copy(held);
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_CountedPtrRetainRelease);

// A composite's children: 2,000 appends (growing by 64), then all released.
void BM_CountedPtrVectorFillAndClear(benchmark::State& state) {
    std::vector<GCountedPtr> objects;
    for (uint32_t key = 0; key < 2000; ++key)
        objects.emplace_back(new BenchLeaf(key));
    for (auto _ : state) {
        GCountedPtrVector children(10);
        for (const GCountedPtr& object : objects)
            children.Append(object);
        children.Clear(GCountedPtrVector::kEmptiedCapacity);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects.size()));
}
BENCHMARK(BM_CountedPtrVectorFillAndClear);

} // namespace
