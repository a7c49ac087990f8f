// The hash collections as the factory makes them (64 buckets), filled with n elements and
// then asked for each, beside std::unordered_map and absl::flat_hash_map keyed by the same
// numbers. The tables grow by themselves, so a look-up reads one short run of slots however
// many elements a table holds; the cost per element still grows with n as the peers' does,
// once the table and the elements outgrow the caches and each look-up misses them.
#include "bench/PeerTimer.h"
#include "kv/KvHashTable.h"
#include "kv/KvSet.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// A number that hashes and compares by its value.
class Number : public KvCollectable {
public:
    explicit Number(int32_t v) : value(v) {}
    uint32_t hashCode() const override { return static_cast<uint32_t>(value) * 2654435761u; }
    bool equals(const KvCollectable* other) const override {
        return static_cast<const Number*>(other)->value == value;
    }
    int32_t value;
};

struct Data {
    explicit Data(size_t n) {
        for (size_t i = 0; i < n; ++i)
            numbers.push_back(std::make_unique<Number>(static_cast<int32_t>(i * 7919)));
        order.resize(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
    }
    std::vector<std::unique_ptr<Number>> numbers;
    std::vector<size_t> order; // the look-ups, in another order than the inserts
};

template <typename Table>
size_t fillAndFind(Table& table, const Data& data) {
    for (const auto& number : data.numbers)
        table.add(number.get());
    size_t found = 0;
    for (size_t i : data.order)
        found += table.lookup(data.numbers[i].get()) != nullptr;
    return found;
}

template <typename Map>
size_t fillAndFindPeer(Map& map, const Data& data) {
    for (const auto& number : data.numbers)
        map.emplace(number->value, number.get());
    size_t found = 0;
    for (size_t i : data.order)
        found += map.find(data.numbers[i]->value) != map.end();
    return found;
}

template <typename Make>
int64_t heapOf(Make make) {
    int64_t before = heapBytes();
    auto made = make();
    return heapBytes() - before;
}

template <typename Table>
void insertAndLookUp(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const Data data(n);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            Table table;
            if (fillAndFind(table, data) != n)
                state.SkipWithError("an element was not found");
        });
        timer.peer("unordered_map", [&] {
            std::unordered_map<int32_t, Number*> map;
            benchmark::DoNotOptimize(fillAndFindPeer(map, data));
        });
        timer.peer("flat_hash_map", [&] {
            absl::flat_hash_map<int32_t, Number*> map;
            benchmark::DoNotOptimize(fillAndFindPeer(map, data));
        });
    }
    timer.report();
    state.SetLabel("grows with n past the caches, as absl");
    auto filled = [&data](auto* container) {
        std::unique_ptr<std::remove_pointer_t<decltype(container)>> owned(container);
        fillAndFindPeer(*owned, data);
        return owned;
    };
    state.counters["bytes_per_item"] = perItem(double(heapOf([&] {
                                                   auto table = std::make_unique<Table>();
                                                   fillAndFind(*table, data);
                                                   return table;
                                               })),
                                               int64_t(n));
    state.counters["unordered_map_bytes_per_item"] =
        perItem(double(heapOf([&] { return filled(new std::unordered_map<int32_t, Number*>); })),
                int64_t(n));
    state.counters["flat_hash_map_bytes_per_item"] =
        perItem(double(heapOf([&] { return filled(new absl::flat_hash_map<int32_t, Number*>); })),
                int64_t(n));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}

void BM_KvSetInsertLookup(benchmark::State& state) { insertAndLookUp<KvSet>(state); }
void BM_KvHashTableInsertLookup(benchmark::State& state) { insertAndLookUp<KvHashTable>(state); }

} // namespace

BENCHMARK(BM_KvSetInsertLookup)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
BENCHMARK(BM_KvHashTableInsertLookup)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
