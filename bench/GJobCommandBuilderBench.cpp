// The job command builder as a job meets it: a document of pages of 100 rectangles, each
// page started, its rectangles submitted with the builder's graphic bundle and the page
// ended, into an element that counts and passes every command on; beside the same commands
// made directly (a page start of the page section's copy, the rectangles on one bundle a
// page, the page end) and processed by the same element. x_direct is the builder's time
// over the direct road's, ns_per_command the builder's own, which stays flat from 1,000 to
// 10,000 pages when the builder is linear in the page count.
#include "filters/GFilter.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"

#include "bench/PeerTimer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kGraphicsPerPage = 100;

// Counts what reaches it and passes it on.
class CountingElement : public GFilter {
    KV_CLASS(CountingElement, 0x7E6A, Trusted);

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

class CountingPeripheral : public GJobPeripheral {
public:
    GCountedPtr Process(GCommand* command) override { return element.Process(command); }
    void Reset() override {}
    BOOL QueryJobMode() override { return 0; }
    GScale GetScale(GState*, GState*, uint32_t) override { return GScale(); }
    bool OutputDriverIsClassId(KvClassId) override { return false; }
    KvClassId OutputDriverClassId() override { return 0; }
    MPersistentObject* GetConfiguration() override { return nullptr; }
    CountingElement element;
};

class BenchBuilder : public GJobCommandBuilder {
public:
    BenchBuilder() {
        auto* document = new GState(362);
        document->AddChild(new GValueAttribute(0, 265));
        document->AddChild(new GValueAttribute(0, 253));
        settings.AddChild(document);
        auto* page = new GState(363);
        page->AddChild(new GValueAttribute(1, 257));
        settings.AddChild(page);
        auto* job = new GState(364);
        job->AddChild(new GValueAttribute(2, 258));
        job->AddChild(new GValueAttribute(1, 291));
        settings.AddChild(job);
    }
    DWORD GetObjectId() const override { return 1; }
    GState* GetJobSettings() override { return &settings; }
    GJobPeripheral* GetJobPeripheral() override { return &peripheral; }

    GState settings{360};
    CountingPeripheral peripheral;
};

GRectangleGraphic* Rectangle(int i, GGraphicBundle* bundle) {
    return new GRectangleGraphic(GShortRect{SHORT(i), SHORT(i), SHORT(i + 10), SHORT(i + 10)},
                                 bundle, 0);
}

void BM_JobCommandBuilderPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    PeerTimer timer(state);
    uint64_t commands = 0;
    for (auto _ : state) {
        BenchBuilder builder;
        timer.ours([&] {
            builder.Setup();
            builder.RequestDocument(KvWString(u"Bench"), KvWString(u"LPT1:"));
            builder.StartJob();
            for (int page = 0; page < pages; ++page) {
                builder.RequestPageStart();
                for (int i = 0; i < kGraphicsPerPage; ++i)
                    builder.Submit(Rectangle(i, builder.GetGraphicBundle()));
                builder.Submit(builder.MakePageEnd());
            }
            builder.Submit(builder.MakeDocumentEnd());
        });
        commands += builder.peripheral.element.count;

        BenchBuilder direct;
        GState* section = MClassCast<GState>(direct.settings.FindByKey(363));
        timer.peer("direct", [&] {
            CountingElement& element = direct.peripheral.element;
            const GCountedPtr start(new GDocumentStart(KvWString(u"Bench"), KvWString(u"LPT1:"),
                                                       &direct, new GState(246), 0));
            element.Process(AsCommand(start.Get()));
            for (int page = 0; page < pages; ++page) {
                auto* body = static_cast<GState*>(section->CloneTree());
                body->SetKey(256);
                body->AddChild(new GValueAttribute(2, 258));
                const GCountedPtr pageStart(new GPageStart(body, 0));
                element.Process(AsCommand(pageStart.Get()));
                const GCountedPtr bundle(new GGraphicBundle());
                for (int i = 0; i < kGraphicsPerPage; ++i) {
                    const GCountedPtr graphic(
                        Rectangle(i, static_cast<GGraphicBundle*>(bundle.Get())));
                    element.Process(AsCommand(graphic.Get()));
                }
                auto* endBody = new GState(256);
                endBody->AddChild(new GValueAttribute(1, 257));
                const GCountedPtr pageEnd(new GPageEnd(endBody, 0));
                element.Process(AsCommand(pageEnd.Get()));
            }
            const GCountedPtr end(new GDocumentEnd(0));
            element.Process(AsCommand(end.Get()));
        });
    }
    timer.report();
    state.SetItemsProcessed(int64_t(commands));
    const double iterations = double(state.iterations());
    state.counters["commands_per_run"] = iterations > 0 ? double(commands) / iterations : 0;
}

BENCHMARK(BM_JobCommandBuilderPages)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
