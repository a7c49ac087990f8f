#include "bench/PeerTimer.h"
#include "kv/KvBTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// A number ordered by its value.
class Number : public KvCollectable {
public:
    explicit Number(int32_t v) : value(v) {}
    int compareWith(const KvCollectable* other) const override {
        int32_t v = static_cast<const Number*>(other)->value;
        return value < v ? -1 : value > v ? 1 : 0;
    }
    int32_t value;
};

std::vector<std::unique_ptr<Number>> shuffledNumbers(size_t n) {
    std::vector<std::unique_ptr<Number>> numbers;
    for (size_t i = 0; i < n; ++i)
        numbers.push_back(std::make_unique<Number>(static_cast<int32_t>(i)));
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    return numbers;
}

} // namespace

// Inserting n numbers in random order, then taking them all out again, beside a std::map
// keyed by the same numbers.
static void BM_BTreeAddTake(benchmark::State& state) {
    auto numbers = shuffledNumbers(static_cast<size_t>(state.range(0)));
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            KvBTree tree;
            for (auto& number : numbers)
                tree.add(number.get());
            for (auto& number : numbers)
                benchmark::DoNotOptimize(tree.take(number.get()));
        });
        timer.peer("std_map", [&] {
            std::map<int32_t, Number*> map;
            for (auto& number : numbers)
                map.emplace(number->value, number.get());
            for (auto& number : numbers)
                benchmark::DoNotOptimize(map.erase(number->value));
        });
    }
    timer.report();
    // The cost per item grows with n as the peer's does: a level more every so often and a
    // cache miss on each level once the tree outgrows the caches.
    state.SetLabel("grows with n, as std::map");
    int64_t before = heapBytes();
    {
        KvBTree tree;
        for (auto& number : numbers)
            tree.add(number.get());
        state.counters["bytes_per_item"] =
            perItem(double(heapBytes() - before), int64_t(numbers.size()));
    }
    before = heapBytes();
    {
        std::map<int32_t, Number*> map;
        for (auto& number : numbers)
            map.emplace(number->value, number.get());
        state.counters["std_map_bytes_per_item"] =
            perItem(double(heapBytes() - before), int64_t(numbers.size()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_BTreeAddTake)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

// Looking each number up, in random order, in a tree of n.
static void BM_BTreeLookup(benchmark::State& state) {
    auto numbers = shuffledNumbers(static_cast<size_t>(state.range(0)));
    KvBTree tree;
    std::map<int32_t, Number*> map;
    for (auto& number : numbers) {
        tree.add(number.get());
        map.emplace(number->value, number.get());
    }
    std::vector<Number*> sought;
    for (auto& number : numbers)
        sought.push_back(number.get());
    std::shuffle(sought.begin(), sought.end(), std::mt19937(9));
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            for (Number* number : sought)
                benchmark::DoNotOptimize(tree.lookup(number));
        });
        timer.peer("std_map", [&] {
            for (Number* number : sought)
                benchmark::DoNotOptimize(map.find(number->value));
        });
    }
    timer.report();
    // The cost per item grows with n as the peer's does: a level more every so often and a
    // cache miss on each level once the tree outgrows the caches.
    state.SetLabel("grows with n, as std::map");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sought.size()));
}
BENCHMARK(BM_BTreeLookup)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
