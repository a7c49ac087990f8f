// The reducing filter on bursts of filled rectangles that each page ends, beside the same
// rectangles through an element that passes every command on with the element's own handling
// (its body merged into the working state and the changed attributes applied), which any
// filter in the chain costs. The rectangles are made outside the timed part.
//
// BM_ReducingFilterOverlapping: one burst of n rectangles of one colour drawn with the copy
// mix, each overlapping the one before (the filter cuts every pending rectangle the new one
// covers), then a page end. The counter `x_pass_through` is the reducing time over the peer's;
// `ns_per_rect_squared` is the burst's time over n²: the cost grows at most quadratically
// with the burst (the target: at most 4.5 times per doubling of n, 250 -> 500 -> 1,000), so
// this counter must not grow with n.
//
// BM_ReducingFilterRandom: b bursts of 1,000 random rectangles (random place, size, colour
// and mix) each ended by a page end; 100 bursts are 100,000 rectangles. `ms_per_burst` stays
// flat as b grows: the time is linear in the number of bursts.
#include "bench/PeerTimer.h"
#include "filters/GFilter.h"
#include "filters/GReducingFilter.h"
#include "graphics/GBrush.h"
#include "graphics/GColor.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "kv/KvFactory.h"
#include "persist/MChildIterator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr WORD kCopy = 0xF0; // mix 13
constexpr WORD kXor = 0x5A;  // mix 7
constexpr int kBurst = 1000;

class ReducingPeerElement : public GFilter {
    KV_CLASS(ReducingPeerElement, 0x7E73, Trusted);

public:
    DWORD GetWeight() override { return 0; }
};

KV_REGISTER_CLASS(ReducingPeerElement);

GRectangleGraphic* Rectangle(const GShortRect& rect, WORD code, BYTE red, BYTE green, BYTE blue) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GNoPen(0));
    bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(red, green, blue, 0)), 0));
    bundle->SetRasterOperation(new GRasterOperation(code, 2, 0));
    bundle->SetFillMode(new GFillMode(1, 0));
    bundle->SetJoint(new GJoint(1, 0));
    return new GRectangleGraphic(rect, bundle, 0);
}

// n rectangles of 200 x 200, each 7 units right and down of the one before (wrapping within
// the page), then the page end.
std::vector<GCountedPtr> OverlappingBurst(int n) {
    std::vector<GCountedPtr> commands;
    commands.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        const auto x = SHORT((i * 7) % 4000), y = SHORT((i * 7) % 6000);
        commands.emplace_back(
            Rectangle({x, y, SHORT(x + 200), SHORT(y + 200)}, kCopy, 200, 30, 30));
    }
    commands.emplace_back(new GPageEnd);
    return commands;
}

// A burst of random rectangles on a page of 5,000 x 6,600, then the page end.
std::vector<GCountedPtr> RandomBurst(std::mt19937& random) {
    std::uniform_int_distribution<int> place(0, 4800), size(1, 400), colour(0, 3), mix(0, 4);
    const BYTE colours[][3] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {20, 20, 200}};
    std::vector<GCountedPtr> commands;
    commands.reserve(kBurst + 1);
    for (int i = 0; i < kBurst; ++i) {
        const auto x = SHORT(place(random)), y = SHORT(place(random));
        const BYTE* c = colours[colour(random)];
        commands.emplace_back(Rectangle({x, y, SHORT(x + size(random)), SHORT(y + size(random))},
                                        mix(random) == 0 ? kXor : kCopy, c[0], c[1], c[2]));
    }
    commands.emplace_back(new GPageEnd);
    return commands;
}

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

void Pass(GFilter& element, const std::vector<GCountedPtr>& commands, uint64_t& sunk) {
    for (const GCountedPtr& command : commands) {
        const GCountedPtr out = element.Process(AsCommand(command.Get()));
        sunk += Count(out.Get());
    }
}

// Each filter starts its document before the timed part.
template <class Element>
void Start(Element& element) {
    const GCountedPtr start(new GDocumentStart);
    element.Process(static_cast<GCommand*>(start.Get()));
}

void BM_ReducingFilterOverlapping(benchmark::State& state) {
    const int n = int(state.range(0));
    PeerTimer timer(state);
    uint64_t sunk = 0;
    std::vector<double> own;
    for (auto _ : state) {
        const std::vector<GCountedPtr> ours = OverlappingBurst(n);
        const std::vector<GCountedPtr> theirs = OverlappingBurst(n);
        GReducingFilter reducing;
        ReducingPeerElement element;
        Start(reducing);
        Start(element);
        const auto before = std::chrono::steady_clock::now();
        timer.ours([&] { Pass(reducing, ours, sunk); });
        own.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        timer.peer("pass_through", [&] { Pass(element, theirs, sunk); });
    }
    benchmark::DoNotOptimize(sunk);
    timer.report();
    std::nth_element(own.begin(), own.begin() + long(own.size() / 2), own.end());
    state.counters["ns_per_rect_squared"] = own[own.size() / 2] * 1e9 / (double(n) * n);
    state.counters["rectangles"] = n;
}

BENCHMARK(BM_ReducingFilterOverlapping)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReducingFilterRandom(benchmark::State& state) {
    const int bursts = int(state.range(0));
    PeerTimer timer(state);
    uint64_t sunk = 0;
    std::vector<double> own;
    for (auto _ : state) {
        std::mt19937 random(42);
        std::vector<std::vector<GCountedPtr>> ours, theirs;
        for (int b = 0; b < bursts; ++b)
            ours.push_back(RandomBurst(random));
        random.seed(42);
        for (int b = 0; b < bursts; ++b)
            theirs.push_back(RandomBurst(random));
        GReducingFilter reducing;
        ReducingPeerElement element;
        Start(reducing);
        Start(element);
        const auto before = std::chrono::steady_clock::now();
        timer.ours([&] {
            for (const auto& burst : ours)
                Pass(reducing, burst, sunk);
        });
        own.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        timer.peer("pass_through", [&] {
            for (const auto& burst : theirs)
                Pass(element, burst, sunk);
        });
    }
    benchmark::DoNotOptimize(sunk);
    timer.report();
    std::nth_element(own.begin(), own.begin() + long(own.size() / 2), own.end());
    state.counters["ms_per_burst"] = own[own.size() / 2] * 1e3 / bursts;
    state.counters["rectangles"] = double(bursts) * kBurst;
}

BENCHMARK(BM_ReducingFilterRandom)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
