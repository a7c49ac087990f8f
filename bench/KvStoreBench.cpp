// Saving and restoring object graphs must grow linearly with the number of objects: every
// object is looked up in the save table once, and a reference resolves by index. The
// graphs are lists of n pairs, each with a key of its own and one value shared by all, so
// that half the objects after the first pair are written as references.
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvSlistCollectables.h"
#include "kv/kvstore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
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

void BM_SaveGraph(benchmark::State& state) {
    Graph graph(state.range(0) / 2);
    for (auto _ : state) {
        std::ostringstream data;
        KvBinaryOutputStream out(data);
        graph.list().saveGraphToStream(out);
        benchmark::DoNotOptimize(data.tellp());
    }
    state.SetComplexityN(graph.objects());
    state.SetItemsProcessed(state.iterations() * graph.objects());
}

void BM_RestoreGraph(benchmark::State& state) {
    Graph graph(state.range(0) / 2);
    const std::string bytes = saved(graph);
    for (auto _ : state) {
        std::istringstream data(bytes);
        KvBinaryInputStream in(data);
        KvCollectable* restored = nullptr;
        KvRestoreObjectFromStream(in, restored);
        state.PauseTiming();
        deleteRestored(restored);
        state.ResumeTiming();
    }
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

BENCHMARK(BM_SaveGraph)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);
BENCHMARK(BM_RestoreGraph)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);
BENCHMARK(BM_GraphStoredByteCount)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);
