#include "kv/KvBTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Inserting n numbers in random order, then taking them all out again.
static void BM_BTreeAddTake(benchmark::State& state) {
    auto numbers = shuffledNumbers(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        KvBTree tree;
        for (auto& number : numbers)
            tree.add(number.get());
        for (auto& number : numbers)
            benchmark::DoNotOptimize(tree.take(number.get()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_BTreeAddTake)->Arg(1000)->Arg(100000);

// Looking numbers up at random in a tree of n.
static void BM_BTreeLookup(benchmark::State& state) {
    auto numbers = shuffledNumbers(static_cast<size_t>(state.range(0)));
    KvBTree tree;
    for (auto& number : numbers)
        tree.add(number.get());
    std::mt19937 random(9);
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.lookup(numbers[random() % numbers.size()].get()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BTreeLookup)->Arg(1000)->Arg(100000);
