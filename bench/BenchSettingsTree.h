// The settings-sized tree that the look-up benchmarks walk, in either composite class:
// 2,224 objects four levels below the root (4 sections of 5 groups of 10 composites of 10
// leaves), keyed 1, 2, ... in pre-order, and the look-up by key timed over it.
#pragma once

#include "persist/GCountedPtr.h"
#include "persist/MPersistentObject.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

template <class Composite>
struct BenchSettingsTree {
    static constexpr uint32_t kFanOut[] = {4, 5, 10, 10};

    // makeLeaf(key) makes each leaf of the last level.
    explicit BenchSettingsTree(MPersistentObject* (*leafMaker)(uint32_t key))
        : makeLeaf(leafMaker), root(new Composite(0)) {
        Fill(root.Get(), 0);
    }

    void Fill(MPersistentObject* parent, size_t level) {
        for (uint32_t i = 0; i < kFanOut[level]; ++i) {
            const uint32_t key = ++lastKey;
            if (level + 1 == std::size(kFanOut)) {
                parent->AddChild(makeLeaf(key));
            } else {
                auto* composite = new Composite(key);
                parent->AddChild(composite);
                Fill(composite, level + 1);
            }
        }
    }

    MPersistentObject* (*makeLeaf)(uint32_t key);
    uint32_t lastKey = 0;
    GCountedPtr root;
};

// FindByKey over tree for the key state.range(0) picks: 0 the first section, 1 the middle
// of the tree, 2 the last leaf, 3 no such key.
template <class Tree>
void FindByKeyIn(benchmark::State& state, const Tree& tree) {
    const uint32_t keys[] = {1, tree.lastKey / 2, tree.lastKey, tree.lastKey + 1};
    const uint32_t key = keys[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root->FindByKey(key));
    state.counters["nodes"] = double(tree.root->TreeSize());
}
