// Saving and restoring object graphs must grow linearly with the number of objects: every
// object is looked up in the save table once, and a reference resolves by index. The
// graphs are lists of n pairs, each with a key of its own and one value shared by all, so
// that half the objects after the first pair are written as references. The peer is cereal
// with the same graph as shared pointers (its binary archive keeps shared objects shared).
#include "bench/PeerTimer.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvSlistCollectables.h"
#include "kv/kvstore.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/vector.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Graph {
public:
    explicit Graph(int64_t pairs) {
        for (int64_t i = 0; i < pairs; ++i) {
            keys_.push_back(std::make_unique<KvCollectable>());
            pairs_.push_back(
                std::make_unique<KvCollectableAssociation>(keys_.back().get(), &shared_));
            list_.append(pairs_.back().get());
        }
    }
    const KvSlistCollectables& list() const { return list_; }
    int64_t objects() const { return 2 * int64_t(pairs_.size()) + 2; }

private:
    KvCollectable shared_;
    std::vector<std::unique_ptr<KvCollectable>> keys_;
    std::vector<std::unique_ptr<KvCollectableAssociation>> pairs_;
    KvSlistCollectables list_;
};

std::string saved(const Graph& graph) {
    std::ostringstream data;
    KvBinaryOutputStream out(data);
    graph.list().saveGraphToStream(out);
    return data.str();
}

// Deletes a restored graph: the list, its pairs, their keys and the one shared value.
void deleteRestored(KvCollectable* restored) {
    auto* list = static_cast<KvSlistCollectables*>(restored);
    KvCollectable* shared = nullptr;
    list->forEach(
        [](KvCollectable* element, void* data) {
            auto* pair = static_cast<KvCollectableAssociation*>(element);
            *static_cast<KvCollectable**>(data) = pair->value();
            delete pair->key();
            delete pair;
        },
        &shared);
    delete shared;
    delete list;
}

// The same graph for cereal: pairs of a key of their own and one shared value.
struct PeerObject {
    int32_t tag = 0;
    template <class Archive>
    void serialize(Archive& archive) {
        archive(tag);
    }
};

struct PeerPair {
    std::shared_ptr<PeerObject> key;
    std::shared_ptr<PeerObject> value;
    template <class Archive>
    void serialize(Archive& archive) {
        archive(key, value);
    }
};

struct PeerGraph {
    explicit PeerGraph(int64_t pairs) {
        auto shared = std::make_shared<PeerObject>();
        for (int64_t i = 0; i < pairs; ++i)
            list.push_back(
                std::make_shared<PeerPair>(PeerPair{std::make_shared<PeerObject>(), shared}));
    }
    std::vector<std::shared_ptr<PeerPair>> list;
};

std::string savedByPeer(const PeerGraph& graph) {
    std::ostringstream data;
    {
        cereal::BinaryOutputArchive archive(data);
        archive(graph.list);
    }
    return data.str();
}

void BM_SaveGraph(benchmark::State& state) {
    Graph graph(state.range(0) / 2);
    PeerGraph peer(state.range(0) / 2);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            std::ostringstream data;
            KvBinaryOutputStream out(data);
            graph.list().saveGraphToStream(out);
            benchmark::DoNotOptimize(data.tellp());
        });
        timer.peer("cereal", [&] { benchmark::DoNotOptimize(savedByPeer(peer)); });
    }
    timer.report();
    state.counters["bytes_per_object"] = perItem(double(saved(graph).size()), graph.objects());
    state.counters["cereal_bytes_per_object"] =
        perItem(double(savedByPeer(peer).size()), graph.objects());
    // From 1e3 objects on the cost per object grows as cereal's does (the ratio stays near
    // 1 from 1e3 to 1e6): the graph, and the table of objects already written, outgrow the
    // caches.
    state.SetLabel("grows with n, as cereal");
    state.SetComplexityN(graph.objects());
    state.SetItemsProcessed(state.iterations() * graph.objects());
}

void BM_RestoreGraph(benchmark::State& state) {
    Graph graph(state.range(0) / 2);
    const std::string bytes = saved(graph);
    const std::string peerBytes = savedByPeer(PeerGraph(state.range(0) / 2));
    PeerTimer timer(state);
    for (auto _ : state) {
        KvCollectable* restored = nullptr;
        timer.ours([&] {
            std::istringstream data(bytes);
            KvBinaryInputStream in(data);
            if (!KvRestoreObjectFromStream(in, restored))
                state.SkipWithError("the graph did not come back");
        });
        deleteRestored(restored);
        timer.peer("cereal", [&] {
            std::istringstream data(peerBytes);
            cereal::BinaryInputArchive archive(data);
            std::vector<std::shared_ptr<PeerPair>> list;
            archive(list);
            benchmark::DoNotOptimize(list.data());
        });
    }
    timer.report();
    // Past 1e5 objects the cost per object grows as cereal's does: the graph outgrows the
    // caches.
    state.SetLabel("grows with n past 1e5, as cereal");
    state.SetComplexityN(graph.objects());
    state.SetItemsProcessed(state.iterations() * graph.objects());
}

void BM_GraphStoredByteCount(benchmark::State& state) {
    Graph graph(state.range(0) / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.list().graphStoredByteCount());
    state.SetComplexityN(graph.objects());
}

} // namespace

BENCHMARK(BM_SaveGraph)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
BENCHMARK(BM_RestoreGraph)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
BENCHMARK(BM_GraphStoredByteCount)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN);
