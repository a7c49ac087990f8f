// The page-settings filters as a job meets them: scale (50 %), fit to size, emulate margins,
// letterhead and Tintara in one chain over pages of 100 rectangles each, into a counting
// sink, beside the same stream through five elements that only pass it on. The commands of
// a page are made before its timing starts (the filters change them, so each run gets its
// own); x_passthrough is the chain's time per command over the pass-through chain's, and
// ns_per_command the chain's own, which stays flat from 1,000 to 10,000 pages when the
// filters are linear in the page count.
#include "filters/GEmulateMarginsFilter.h"
#include "filters/GFitToSizeFilter.h"
#include "filters/GLetterheadFilter.h"
#include "filters/GScalePageFilter.h"
#include "filters/GTintaraFilter.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kGraphicsPerPage = 100;

class BenchBuilder : public GJobCommandBuilder {
public:
    BenchBuilder() {
        auto* pool = new GMediaPool(189);
        pool->AddChild(PrinterLetter());
        configuration.AddChild(pool);
        configuration.AddChild(new GValueAttribute(1, 308));
        configuration.AddChild(new GValueAttribute(0, 339));
    }
    DWORD GetObjectId() const override { return 1; }
    MPersistentObject* GetJobConfiguration() override { return &configuration; }
    static GMedia* PrinterLetter() {
        return new GMedia("letter", {5100, 6600}, {4800, 6200}, {150, 200}, 0, 1, 600, 600, 259, 0,
                          nullptr, "Letterhead");
    }
    GConfiguration configuration{198};
};

GMedia* PageMedia() {
    return new GMedia("a4", {4961, 7016}, {4761, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0, nullptr,
                      "Letterhead");
}

// Counts what reaches the end of the chain.
class CountingSink : public GFilter {
    KV_CLASS(CountingSink, 0x7E60, Trusted);

public:
    GCountedPtr ApplyCommand(GCommand* command) override {
        ++count;
        return GCountedPtr(command);
    }
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return 0; }
    uint64_t count = 0;
};

// Passes every command on as an element does that has nothing to do with it.
class PassThrough : public GFilter {
    KV_CLASS(PassThrough, 0x7E61, Trusted);

public:
    GCountedPtr ApplyCommand(GCommand* command) override { return GCountedPtr(command); }
    DWORD GetWeight() override { return 0; }
};

struct Chain {
    std::vector<std::unique_ptr<GFilter>> elements;
    CountingSink sink;
    void Send(GCommand* command) {
        GCountedPtr current(command);
        for (const auto& element : elements)
            current = element->Process(AsCommand(current.Get()));
        sink.Process(AsCommand(current.Get()));
    }
};

GDocumentStart* DocumentStart(GJobCommandBuilder* builder) {
    auto* settings = new GState(246);
    for (const auto& [key, value] :
         {std::pair<uint32_t, SHORT>{269, 50}, {253, 1}, {270, 1}, {271, 1}, {711, 1}, {710, 0}})
        settings->AddChild(new GValueAttribute(value, key));
    settings->AddChild(PageMedia());
    GMedia* target = BenchBuilder::PrinterLetter();
    target->SetKey(273);
    settings->AddChild(target);
    settings->AddChild(new GTintaraAttribute(295));
    return new GDocumentStart(KvWString(), KvWString(), builder, settings, 0);
}

std::vector<GCountedPtr> PageCommands() {
    std::vector<GCountedPtr> commands;
    auto* settings = new GState(256);
    settings->AddChild(new GValueAttribute(0, 265));
    settings->AddChild(PageMedia());
    commands.emplace_back(new GPageStart(settings, 0));
    for (int i = 0; i < kGraphicsPerPage; ++i) {
        auto* bundle = new GGraphicBundle();
        bundle->AddChild(new GTransformAttribute(0, GShortPoint{SHORT(i), SHORT(i)}, GScale{}));
        commands.emplace_back(new GRectangleGraphic(
            GShortRect{SHORT(i), SHORT(i), SHORT(i + 10), SHORT(i + 10)}, bundle, 0));
    }
    commands.emplace_back(new GPageEnd(0));
    return commands;
}

// The seconds the pages take through the chain, their commands made outside the timing.
double RunPages(Chain& chain, GJobCommandBuilder& builder, int pages) {
    chain.Send(DocumentStart(&builder));
    double seconds = 0;
    for (int page = 0; page < pages; ++page) {
        std::vector<GCountedPtr> commands = PageCommands();
        const auto start = std::chrono::steady_clock::now();
        for (const GCountedPtr& command : commands)
            chain.Send(AsCommand(command.Get()));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    chain.Send(new GDocumentEnd(0));
    return seconds;
}

void BM_PageSettingsFilterChain(benchmark::State& state) {
    const int pages = int(state.range(0));
    double ours = 0;
    double theirs = 0;
    uint64_t commands = 0;
    for (auto _ : state) {
        BenchBuilder builder;
        Chain filters;
        filters.elements.emplace_back(new GScalePageFilter());
        filters.elements.emplace_back(new GFitToSizeFilter());
        filters.elements.emplace_back(new GEmulateMarginsFilter());
        filters.elements.emplace_back(new GLetterheadFilter());
        filters.elements.emplace_back(new GTintaraFilter());
        const double own = RunPages(filters, builder, pages);
        Chain passing;
        for (int i = 0; i < 5; ++i)
            passing.elements.emplace_back(new PassThrough());
        theirs += RunPages(passing, builder, pages);
        ours += own;
        commands += filters.sink.count;
        state.SetIterationTime(own);
    }
    state.SetItemsProcessed(int64_t(commands));
    state.counters["x_passthrough"] = theirs > 0 ? ours / theirs : 0;
    state.counters["ns_per_command"] = commands ? ours * 1e9 / double(commands) : 0;
}

BENCHMARK(BM_PageSettingsFilterChain)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
