// The persistent object tree: look-ups by key over a settings-sized tree, the way every
// setting is found, and the retain and release of counted references that every composite
// copy, removal and look-up by reference pays.
#include "bench/BenchSettingsTree.h"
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

void BM_FindByKey(benchmark::State& state) {
    static const BenchSettingsTree<MPersistentComposite> tree(
        [](uint32_t key) -> MPersistentObject* { return new BenchLeaf(key); });
    FindByKeyIn(state, tree);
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
            if (!children.Append(object))
                state.SkipWithError("the vector did not grow");
        children.Clear(GCountedPtrVector::kEmptiedCapacity);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects.size()));
}
BENCHMARK(BM_CountedPtrVectorFillAndClear);

} // namespace
