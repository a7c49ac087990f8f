// Pages of 100 rectangle graphics (each with a bundle holding a transform and a clip to the
// page) through the n-up filter at four pages per sheet, into a sink that counts what comes
// out; beside it, in the same run, the same stream through an element that passes every
// command on with the element's own handling (its body merged into the working state and
// the changed attributes applied), which any filter in the chain costs. The counter
// `x_pass_through` is the n-up time over the peer's (the target is at most 3), and
// `allocations_per_graphic` the heap allocations of the n-up pass per graphic (at most 5);
// both grow linearly with the page count (250, 1,000, 10,000 pages).
#include "bench/AllocationCounter.h"
#include "bench/PeerTimer.h"
#include "filters/GNupFilter.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GAttributeComposite.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kGraphicsPerPage = 100;

class BenchBuilder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 1; }
};

// The element every filter is: it merges what passes and hands it on.
class PassThroughElement : public GFilter {
    KV_CLASS(PassThroughElement, 0x7E71, Trusted);

public:
    DWORD GetWeight() override { return 0; }
};

KV_REGISTER_CLASS(PassThroughElement);

GMedia Letter() {
    return GMedia("Letter", {5100, 6600}, {4860, 6360}, {120, 120}, 0, 2, 600, 600, 259, 0, "",
                  "Plain");
}

GState* DocumentSettings() {
    auto* state = new GState(246);
    auto* layout = new GAttributeComposite(329);
    layout->AddChild(new GValueAttribute(4, 266));
    layout->AddChild(new GValueAttribute(0, 267));
    layout->AddChild(new GValueAttribute(0, 268));
    state->AddChild(layout);
    state->AddChild(new GMedia(Letter()));
    state->AddChild(new GValueAttribute(0, 265));
    return state;
}

// One page: its start, its graphics and its end, made fresh (the filter changes them).
std::vector<GCountedPtr> MakePage(int page) {
    std::vector<GCountedPtr> commands;
    commands.reserve(kGraphicsPerPage + 2);
    auto* state = new GState(256);
    state->AddChild(new GValueAttribute(0, 265));
    state->AddChild(new GMedia(Letter()));
    commands.emplace_back(new GPageStart(state, 0));
    for (int i = 0; i < kGraphicsPerPage; ++i) {
        auto* bundle = new GGraphicBundle;
        bundle->AddChild(
            new GTransformAttribute(0, {SHORT(i), SHORT(page % 100)}, {1.0f, 1.0f}, 0));
        bundle->SetClip(new GClipToPage);
        const auto x = SHORT(i * 40);
        commands.emplace_back(new GRectangleGraphic({x, 10, SHORT(x + 30), 40}, bundle, 0));
    }
    commands.emplace_back(new GPageEnd(0));
    return commands;
}

// The sink: counts every command, composites opened.
uint64_t Count(MPersistentObject* object) {
    auto* command = AsCommand(object);
    if (!command)
        return 0;
    if (command->classId() != GCommandComposite::kClassId)
        return 1;
    uint64_t count = 0;
    const std::unique_ptr<MChildIterator> members(command->NewChildIterator());
    while (members && members->Advance())
        count += Count(members->Current());
    return count;
}

double Seconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

// Runs a document of the pages through the element; answers the time spent in the element
// (the pages are made outside it) and adds the allocations made inside it.
template <class Element>
double RunDocument(Element& element, BenchBuilder& builder, int pages, uint64_t& allocations,
                   uint64_t& sunk) {
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    auto pass = [&](GCommand* command) {
        const uint64_t before = AllocationsOfThisThread();
        const auto start = Clock::now();
        const GCountedPtr out = element.Process(command);
        sunk += Count(out.Get());
        spent += Clock::now() - start;
        allocations += AllocationsOfThisThread() - before;
    };
    pass(new GDocumentStart(KvWString("bench"), KvWString("dev"), &builder, DocumentSettings(), 0));
    for (int page = 0; page < pages; ++page)
        for (const GCountedPtr& command : MakePage(page))
            pass(static_cast<GCommand*>(command.Get()));
    pass(new GDocumentEnd(0));
    return Seconds(spent);
}

void BM_NupFilter(benchmark::State& state) {
    const int pages = int(state.range(0));
    std::vector<double> ours, peers;
    uint64_t allocations = 0;
    uint64_t graphics = 0;
    uint64_t sunk = 0;
    for (auto _ : state) {
        BenchBuilder builder;
        GNupFilter nup(KvCString("nup"), nullptr, nullptr, 1101, &builder);
        uint64_t own = 0;
        ours.push_back(RunDocument(nup, builder, pages, own, sunk));
        allocations += own;
        graphics += uint64_t(pages) * kGraphicsPerPage;
        PassThroughElement element;
        uint64_t ignored = 0;
        peers.push_back(RunDocument(element, builder, pages, ignored, sunk));
        state.SetIterationTime(ours.back());
    }
    benchmark::DoNotOptimize(sunk);
    auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["x_pass_through"] = median(ours) / median(peers);
    state.counters["allocations_per_graphic"] = perItem(double(allocations), int64_t(graphics));
    state.counters["commands"] = double(uint64_t(pages) * (kGraphicsPerPage + 2));
}

BENCHMARK(BM_NupFilter)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
