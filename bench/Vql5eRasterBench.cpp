// The VQL 5 driver's images on a page beside the scan-line pipeline alone, in the same run:
// the images a report page carries (a 24-bit photograph of 1,200 x 900 pixels placed at its
// size, the same photograph enlarged to 2,400 x 1,800 dots, an 8-bit palette chart of
// 800 x 600 and a 1-bit scan of 2,400 x 300 on a monochrome printer) each go through
// DrawRaster into a channel that counts the job's bytes, and through a pipeline built with the same
// stages whose rows are read and dropped. x_pipeline is the driver's time over the pipeline's:
// what the driver's framing, palettes and transfer blocks add (aim: under 1.10).
// bytes_per_image is the size of the job's image.
#include "bench/DriverOutput.h"
#include "bench/PeerTimer.h"
#include "graphics/GBitmap.h"
#include "graphics/GColor.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaletteTable.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/raster/GAdaptiveCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/vql/GVql5e.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Image {
    SHORT width;
    SHORT height;
    BYTE bits;
    SHORT destWidth;
    SHORT destHeight;
    LONG colourMode;
};

const Image kImages[] = {
    {1200, 900, 24, 1200, 900, GVql5e::kColourMode},
    {1200, 900, 24, 2400, 1800, GVql5e::kColourMode},
    {800, 600, 8, 800, 600, GVql5e::kColourMode},
    {2400, 300, 1, 2400, 300, GVql5e::kMonochromeMode},
};

// Pixels as a photograph or a chart gives them: smooth gradients with a little noise.
std::vector<BYTE> PixelsOf(const Image& image) {
    const size_t rowBytes = (size_t(image.width) * image.bits + 7) / 8;
    std::vector<BYTE> data(rowBytes * size_t(image.height));
    uint32_t state = 2463534242u;
    for (size_t y = 0; y < size_t(image.height); ++y)
        for (size_t x = 0; x < rowBytes; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double wave = 96.0 * std::sin(double(x) / 97.0) * std::cos(double(y) / 61.0);
            data[y * rowBytes + x] = BYTE(int(128.0 + wave) + int(state & 3));
        }
    return data;
}

GPaletteTable* PaletteOf(BYTE bits) {
    if (bits > 8)
        return nullptr;
    std::vector<GRGBColor> colours;
    for (int i = 0; i < (1 << bits); ++i)
        colours.emplace_back(BYTE(i), BYTE(255 - i), BYTE(i * 7), 255);
    std::vector<const GColor*> entries;
    for (const GRGBColor& colour : colours)
        entries.push_back(&colour);
    return new GPaletteTable(entries);
}

// A channel that counts what it is handed, as a port that takes every byte at once.
using bench::CountingChannel;

class Driver : public GVql5e {
public:
    Driver() : GVql5e(101) {}
};

using bench::Send;

void BM_Vql5eRaster(benchmark::State& state) {
    const Image& image = kImages[state.range(0)];
    std::vector<BYTE> pixels = PixelsOf(image);
    const GBitmap bitmap(0, pixels.data(), DWORD(pixels.size()), 1,
                         GShortRect{0, 0, image.width, image.height}, image.bits, 1, 0, 0,
                         PaletteOf(image.bits), 0, 0, 0, 0, 0, 0, 0, 0);
    const GShortRect source{0, 0, image.width, image.height};
    const GShortRect dest{600, 600, SHORT(600 + image.destWidth), SHORT(600 + image.destHeight)};

    CountingChannel channel;
    channel.Open(KvWString("Bench"));
    Driver driver;
    driver.SetConfiguration(new GConfiguration(keys::kConfiguration));
    driver.ReadCapabilities();
    driver.SetModeWords(0, 0);
    auto* document = new GState(246);
    auto* resolutions = new GAttributeComposite(249);
    resolutions->AddChild(new GValueAttribute(600, 323));
    resolutions->AddChild(new GValueAttribute(600, 324));
    document->AddChild(resolutions);
    auto* start = new GDocumentStart(KvWString("Bench"), KvWString("LPT1:"), nullptr, document, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);
    auto* page = new GState(256);
    page->AddChild(
        new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0, "", ""));
    Send(driver, new GPageStart(page, 0));
    driver.SetColourMode(image.colourMode);
    const bool monochrome = image.colourMode == GVql5e::kMonochromeMode;

    PeerTimer timer(state);
    size_t imageBytes = 0;
    for (auto _ : state) {
        timer.ours([&] {
            driver.DrawRaster(bitmap, nullptr, source, dest, 0, 0, 0);
            driver.FlushRecord();
        });
        imageBytes = channel.bytes;
        channel.bytes = 0;
        timer.peer("pipeline", [&] {
            GShortRect pipelineDest = dest;
            std::unique_ptr<GScanlineSource> last;
            if (monochrome)
                last = std::make_unique<GRunLengthCompressionFilter>(1, 0);
            else
                last = std::make_unique<GAdaptiveCompressionFilter>(1, 0);
            GScanlinePipeline pipeline(source, &pipelineDest, nullptr, bitmap, monochrome ? 1 : 3,
                                       monochrome ? 1 : 0, driver.GetDitherMatrix(),
                                       std::move(last), monochrome ? 1 : 0, {});
            if (!pipeline.Open())
                return;
            GShortRect bounds;
            pipeline.GetBounds(bounds);
            std::vector<BYTE> row(pipeline.RowBufferSize());
            int32_t covered = 0;
            while (covered < bounds.bottom - bounds.top) {
                WORD index = 0;
                DWORD count = 0;
                BYTE repeat = 1;
                BYTE rows = 1;
                if (pipeline.ReadRow(row.data(), &index, &count, &repeat, &rows) != 0)
                    break;
                covered += std::max<int32_t>(repeat, 1) * std::max<int32_t>(rows, 1);
                benchmark::DoNotOptimize(row.data());
            }
        });
    }
    timer.report();
    state.counters["bytes_per_image"] = double(imageBytes);
    state.SetLabel(std::to_string(image.width) + "x" + std::to_string(image.height) + "x" +
                   std::to_string(image.bits) + " to " + std::to_string(image.destWidth) + "x" +
                   std::to_string(image.destHeight));
}

} // namespace

BENCHMARK(BM_Vql5eRaster)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
