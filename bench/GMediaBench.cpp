// The paper model's hot roads: a media found in a printer's pool by id, rotation and
// resolution (every capability answer, page start and media filter), the walk over the
// media that fit a window, and a custom size made into media with the printer's margins
// (every page of a custom-size job).
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// 40 paper sizes, each for four rotations at three resolutions: 480 media, ids 1 to 40.
struct PrinterPool {
    static constexpr WORD kSizes = 40;
    static constexpr LONG kRotations[] = {0, 90, 180, 270};
    static constexpr WORD kResolutions[] = {300, 600, 1200};

    PrinterPool() : held(new GMediaPool(keys::kMediaPool)) {
        auto* pool = static_cast<GMediaPool*>(held.Get());
        for (WORD id = 1; id <= kSizes; ++id) {
            for (WORD resolution : kResolutions) {
                for (LONG rotation : kRotations) {
                    const auto width = SHORT(id * resolution / 20);
                    const auto height = SHORT(id * resolution / 15);
                    const GShortPair paper =
                        rotation % 180 ? GShortPair{height, width} : GShortPair{width, height};
                    pool->AddChild(new GMedia("size", paper, paper, {0, 0}, rotation, id,
                                              resolution, resolution, keys::kMediaEntry, 0, nullptr,
                                              nullptr));
                }
            }
        }
    }
    GMediaPool* Pool() const { return static_cast<GMediaPool*>(held.Get()); }

    GCountedPtr held;
};

void BM_MediaPoolFindMedia(benchmark::State& state) {
    static const PrinterPool printer;
    // 0: the first entry; 1: the middle of the pool; 2: the last entry; 3: no such id.
    const WORD ids[] = {1, PrinterPool::kSizes / 2, PrinterPool::kSizes, PrinterPool::kSizes + 1};
    const WORD id = ids[state.range(0)];
    const LONG rotation = state.range(0) == 0 ? 0 : 270;
    const WORD resolution = state.range(0) == 0 ? 300 : 1200;
    for (auto _ : state)
        benchmark::DoNotOptimize(printer.Pool()->FindMedia(id, rotation, resolution));
}
BENCHMARK(BM_MediaPoolFindMedia)->DenseRange(0, 3);

void BM_MediaPoolIterateWindow(benchmark::State& state) {
    static const PrinterPool printer;
    for (auto _ : state) {
        GMediaIterator* media = printer.Pool()->CreateMediaIterator(0, 600, {0, 0}, {600, 800});
        uint32_t found = 0;
        while (media->Advance())
            ++found;
        delete media;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MediaPoolIterateWindow);

void BM_CustomSizeMakeMedia(benchmark::State& state) {
    GConfiguration configuration(keys::kConfiguration);
    auto* margins = new GMarginPool;
    GMarginEntry entry{};
    for (ULONG& value : entry.values)
        value = 4230;
    margins->AddEntry(&entry);
    // The pool sits after the other descriptions of a printer's configuration.
    for (uint32_t key = 1; key <= 30; ++key)
        configuration.AddChild(new GConfiguration(key));
    configuration.AddChild(margins);
    const GCustomMediaSize size(0x4000, "Custom", GCustomMediaSize::kThousandthsOfAMillimetre,
                                210000, 297000, 0x40000019);
    for (auto _ : state)
        delete GCustomMediaSize::MakeMedia(size, &configuration, 600, 600, 90);
}
BENCHMARK(BM_CustomSizeMakeMedia);

} // namespace
