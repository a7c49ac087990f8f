// The VQL 5 driver's images: raster start and end, compression by colour mode and row size,
// transfer blocks (decoded back into the pipeline's rows), palettes, pattern downloads, the
// raster graphic's mapping and clip list, and the images that cannot be drawn.
#include "tests/output/vql/Vql5eTestSupport.h"

#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GShortRectList.h"
#include "graphics/GTransformAttribute.h"
#include "model/ModelKeys.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "persist/GLzwCodec.h"
#include "tests/output/raster/RasterTestBitmaps.h"
#include "tests/output/raster/RowDecoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace vqltest;
using raster_test::Bytes;

namespace {

// A driver whose builder's output-mode test answers as the test says.
class RasterDriver : public Driver {
public:
    BOOL OutputModeTest(LONG) const override { return outputMode; }
    BOOL outputMode = 0;
};

struct RasterJob {
    RecordingChannel recording;
    RasterDriver driver;

    explicit RasterJob(LONG colourMode, LONG modeWord = 0) {
        driver.SetConfiguration(CapabilityConfiguration({1, 2}));
        driver.ReadCapabilities();
        driver.SetModeWords(modeWord, modeWord);
        recording.Open(KvWString("Report"));
        auto* start = new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr,
                                         DocumentSettings({}, 600, 600), 0);
        start->SetOutputChannel(&recording);
        Send(start);
        Send(new GPageStart(PageSettings({}, MediaWithOrigin(100)), 0));
        driver.SetColourMode(colourMode);
        Mark();
    }
    WORD Send(GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        return error ? WORD(error->GetErrorId()) : WORD(0);
    }
    void Mark() {
        driver.FlushRecord();
        mark = recording.bytes.size();
    }
    // The escapes since the mark, as the reader finds them.
    std::vector<VqlItem> Items() {
        driver.FlushRecord();
        const std::string bytes = recording.bytes;
        const VqlJob job = VqlReader::Read(driver.IsInVector() ? bytes + "\x1B%0A" : bytes);
        EXPECT_TRUE(job.ok()) << job.error << " at " << job.errorOffset;
        std::vector<VqlItem> items;
        for (const VqlItem& item : job.items)
            if (item.offset >= mark && item.offset < bytes.size())
                items.push_back(item);
        return items;
    }
    Texts SinceMark() {
        Texts texts;
        for (const VqlItem& item : Items())
            texts.push_back(item.Text());
        return texts;
    }
    size_t mark = 0;
};

// Pixel data whose rows differ from each other and within themselves.
std::vector<BYTE> Pixels(size_t rowBytes, size_t rows, unsigned seed = 7) {
    std::vector<BYTE> data(rowBytes * rows);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE((i / 7 + (i / rowBytes) * seed + (i % 5 == 0 ? 3 : 0)) & 0xFF);
    return data;
}

// The rows a pipeline built as the driver builds it delivers unencoded.
std::vector<Bytes> PipelineRows(const GBitmap& bitmap, GShortRect source, GShortRect dest,
                                LONG colourMode, LONG policy, LONG force,
                                const GDitherMatrix* matrix) {
    GScanlinePipeline pipeline(source, &dest, nullptr, bitmap, colourMode, policy, matrix,
                               std::make_unique<GUncompressedRowFilter>(1, 0), force, {});
    std::vector<Bytes> rows;
    GShortRect bounds;
    pipeline.GetBounds(bounds);
    Bytes row(pipeline.RowBufferSize());
    size_t covered = 0;
    while (covered < size_t(bounds.bottom - bounds.top)) {
        WORD index = 0;
        DWORD count = 0;
        BYTE repeat = 1;
        BYTE rowsCovered = 1;
        if (pipeline.ReadRow(row.data(), &index, &count, &repeat, &rowsCovered) != 0)
            break;
        for (int r = 0; r < repeat; ++r) {
            rows.emplace_back(row.begin(), row.begin() + count);
            covered += rowsCovered;
        }
    }
    return rows;
}

std::vector<const VqlItem*> Transfers(const std::vector<VqlItem>& items) {
    std::vector<const VqlItem*> transfers;
    for (const VqlItem& item : items)
        if (item.kind == VqlItem::kEscape && item.name == "*b" && item.groups.back().letter == 'W')
            transfers.push_back(&item);
    return transfers;
}

size_t IndexOf(const Texts& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return i;
    return texts.size();
}

// The rows the transfers of a raster stand for, decoded by the compression its escape names.
std::vector<Bytes> DecodedRows(const std::vector<VqlItem>& items, size_t rowBytes) {
    std::string method;
    for (const VqlItem& item : items)
        if (item.kind == VqlItem::kEscape && item.name == "*b" && item.groups.back().letter == 'M')
            method = item.groups.back().value;
    std::vector<Bytes> rows;
    raster_test::AdaptiveDecoder adaptive(rowBytes);
    Bytes seed(rowBytes, 0);
    for (const VqlItem* transfer : Transfers(items)) {
        const auto* data = reinterpret_cast<const uint8_t*>(transfer->data.data());
        std::string why;
        if (method == "5") {
            adaptive.Reset();
            EXPECT_TRUE(adaptive.Decode(data, transfer->data.size(), rows, &why)) << why;
        } else if (method == "3") {
            EXPECT_TRUE(raster_test::DecodeDeltaRow(data, transfer->data.size(), seed, &why))
                << why;
            rows.push_back(seed);
        } else {
            Bytes row;
            EXPECT_TRUE(raster_test::DecodeRunLength(data, transfer->data.size(), row, &why))
                << why;
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace

TEST(GVql5eRaster, ColourRasterUnscaledGoesOutInAdaptiveBlocksThatDecodeToThePipelineRows) {
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = Pixels(1800, 600);
    const GBitmap bitmap = raster_test::BitmapOver(data, 600, 600, 24);
    ASSERT_EQ(
        job.driver.DrawRaster(bitmap, nullptr, {0, 0, 600, 600}, {1000, 2000, 1600, 2600}, 0, 0, 0),
        0);
    const std::vector<VqlItem> items = job.Items();
    const Texts texts = job.SinceMark();
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(Texts(texts.begin(), texts.begin() + 6),
              (Texts{"ESC&p3S", "ESC*p900x2000Y", "ESC*r0F", "ESC*t720.0h720.0V", "ESC*r600s600t3A",
                     "ESC*b5M"}));
    EXPECT_EQ(texts.back(), "ESC*rC");

    // Each transfer is one block of adaptive rows, decoded from a zero seed.
    const std::vector<Bytes> expected = PipelineRows(
        bitmap, {0, 0, 600, 600}, {1000, 2000, 1600, 2600}, 3, 0, 0, job.driver.GetDitherMatrix());
    ASSERT_EQ(expected.size(), 600u);
    raster_test::AdaptiveDecoder decoder(1800);
    std::vector<Bytes> rows;
    const auto transfers = Transfers(items);
    EXPECT_GT(transfers.size(), 1u);
    for (const VqlItem* transfer : transfers) {
        EXPECT_LT(transfer->data.size(), GVql5e::kTransferLimit);
        decoder.Reset();
        std::string why;
        ASSERT_TRUE(decoder.Decode(reinterpret_cast<const uint8_t*>(transfer->data.data()),
                                   transfer->data.size(), rows, &why))
            << why;
    }
    EXPECT_EQ(rows, expected);

    // The presentation goes with the first raster only.
    job.Mark();
    job.driver.DrawRaster(bitmap, nullptr, {0, 0, 600, 600}, {1000, 2000, 1600, 2600}, 0, 0, 0);
    EXPECT_EQ(IndexOf(job.SinceMark(), "ESC*r0F"), job.SinceMark().size());
}

TEST(GVql5eRaster, ASmallerRasterAfterALargerOneCarriesOnlyItsOwnRows) {
    // The transfer block outlives a raster: what a larger image left in it must not reach the
    // next one, whether the next closes a block that is nearly empty or one of a few rows.
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> large = Pixels(1800, 600, 11);
    const GBitmap first = raster_test::BitmapOver(large, 600, 600, 24);
    ASSERT_EQ(
        job.driver.DrawRaster(first, nullptr, {0, 0, 600, 600}, {1000, 2000, 1600, 2600}, 0, 0, 0),
        0);
    for (const SHORT rows : {SHORT(1), SHORT(3), SHORT(40)}) {
        SCOPED_TRACE(rows);
        std::vector<BYTE> small = Pixels(60, size_t(rows), 3);
        const GBitmap second = raster_test::BitmapOver(small, 20, rows, 24);
        const GShortRect dest{1000, 2000, 1020, SHORT(2000 + rows)};
        job.Mark();
        ASSERT_EQ(job.driver.DrawRaster(second, nullptr, {0, 0, 20, rows}, dest, 0, 0, 0), 0);
        const std::vector<VqlItem> items = job.Items();
        const auto transfers = Transfers(items);
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(DecodedRows(items, 60), PipelineRows(second, {0, 0, 20, rows}, dest, 3, 0, 0,
                                                       job.driver.GetDitherMatrix()));
    }
}

TEST(GVql5eRaster, AdaptiveBlocksLeaveTheSameWayWhateverTheRecordAlreadyHolds) {
    // However full the record is when a raster starts, the job gets the same bytes after
    // what it held, in full records of 8,192 bytes; for the blocks of full rows as for a
    // short last block, whose header is shorter.
    std::string reference;
    for (const uint32_t held : {0u, 1u, 3000u, 5000u, 6000u, 6200u, 6400u, 8000u, 8183u, 8191u}) {
        SCOPED_TRACE(held);
        RasterJob job(GVql5e::kColourMode);
        std::vector<BYTE> data = Pixels(1800, 25, 5);
        const GBitmap bitmap = raster_test::BitmapOver(data, 600, 25, 24);
        const std::string filler(held, 'x');
        OutputRecordWrite(job.driver.GetRecord(), filler.data(), held);
        ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 600, 25}, {1000, 2000, 1600, 2025},
                                        0, 0, 0),
                  0);
        job.driver.FlushRecord();
        const std::vector<std::string>& writes = job.recording.blocks;
        ASSERT_GT(writes.size(), 3u);
        for (size_t i = 1; i + 1 < writes.size(); ++i)
            EXPECT_EQ(writes[i].size(), 8192u) << i;
        const std::string sent = job.recording.bytes.substr(job.mark);
        ASSERT_EQ(sent.substr(0, held), filler);
        if (reference.empty())
            reference = sent.substr(held);
        EXPECT_EQ(sent.substr(held), reference);
    }
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = Pixels(1800, 25, 5);
    job.driver.DrawRaster(raster_test::BitmapOver(data, 600, 25, 24), nullptr, {0, 0, 600, 25},
                          {1000, 2000, 1600, 2025}, 0, 0, 0);
    const std::vector<VqlItem> items = job.Items();
    const auto transfers = Transfers(items);
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_GE(transfers.front()->data.size(), 10000u);
    EXPECT_LT(transfers.back()->data.size(), 10000u);
    EXPECT_EQ(DecodedRows(items, 1800),
              PipelineRows(raster_test::BitmapOver(data, 600, 25, 24), {0, 0, 600, 25},
                           {1000, 2000, 1600, 2025}, 3, 0, 0, job.driver.GetDitherMatrix()));
}

TEST(GVql5eRaster, ManyBlocksInARowLeaveInFullRecordsAndTheSameBytesEachTime) {
    // Nearly a megabyte of blocks, drawn twice without a flush between and each time behind
    // a few bytes that the record holds: full records of 8,192 bytes all along, the same
    // bytes for both drawings, and rows that decode to the pipeline's.
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = Pixels(1800, 600, 13);
    const GBitmap bitmap = raster_test::BitmapOver(data, 600, 600, 24);
    const auto sentSoFar = [&job] {
        return job.recording.bytes.size() + size_t(8192 - job.driver.GetRecord()->bytesFree);
    };
    size_t starts[2];
    size_t ends[2];
    for (int i = 0; i < 2; ++i) {
        OutputRecordWrite(job.driver.GetRecord(), "filler", 6);
        starts[i] = sentSoFar();
        ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 600, 600}, {1000, 2000, 1600, 2600},
                                        0, 0, 0),
                  0);
        ends[i] = sentSoFar();
        ASSERT_GT(ends[i] - starts[i], 900000u);
    }
    job.driver.FlushRecord();
    std::string drawings[2];
    for (int i = 0; i < 2; ++i)
        drawings[i] = job.recording.bytes.substr(starts[i], ends[i] - starts[i]);
    // From the compression escape on; the set-up before it goes with the first raster only.
    std::string transfers[2];
    for (int i = 0; i < 2; ++i) {
        const size_t at = drawings[i].find("\x1B*b5M");
        ASSERT_LT(at, 64u);
        transfers[i] = drawings[i].substr(at);
    }
    EXPECT_EQ(transfers[0].size(), transfers[1].size());
    EXPECT_TRUE(transfers[0] == transfers[1]);
    const std::vector<std::string>& writes = job.recording.blocks;
    ASSERT_GT(writes.size(), 200u);
    for (size_t i = 1; i + 1 < writes.size(); ++i)
        ASSERT_EQ(writes[i].size(), 8192u) << i;
    const std::vector<Bytes> once = PipelineRows(bitmap, {0, 0, 600, 600}, {1000, 2000, 1600, 2600},
                                                 3, 0, 0, job.driver.GetDitherMatrix());
    ASSERT_EQ(once.size(), 600u);
    std::vector<Bytes> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    const std::vector<Bytes> rows = DecodedRows(job.Items(), 1800);
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_TRUE(rows == expected);
}

TEST(GVql5eRaster, PipelineTakesTheColourModeAndPolicyOfTheDriversMode) {
    const GRGBColor black(0, 0, 0, 255);
    const GRGBColor white(255, 255, 255, 255);
    struct Case {
        const char* name;
        LONG colourMode;
        BYTE bits;
        LONG invert;
        LONG pipelineMode; // what the pipeline is to be built with
        LONG policy;
        LONG otherMode;   // a mode and policy whose rows differ, so that the case tells
        LONG otherPolicy; // them apart
    };
    const std::vector<Case> cases = {
        {"colour", GVql5e::kColourMode, 24, 0, 3, 0, 0, 0},
        {"gray", GVql5e::kGrayMode, 24, 0, 0, 0, 3, 0},
        // Inverting the palette (mode 1) and inverting the bits (mode 4) print the same
        // dithered 1-bit rows: nothing to tell apart there.
        {"monochrome", GVql5e::kMonochromeMode, 1, 0, 1, 1, -1, 0},
        {"monochrome inverted", GVql5e::kMonochromeMode, 1, 1, 4, 1, -1, 0},
        {"monochrome 4-bit", GVql5e::kMonochromeMode, 4, 0, 1, 1, 1, 0},
        {"monochrome 4-bit inverted", GVql5e::kMonochromeMode, 4, 1, 4, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterJob job(c.colourMode);
        const SHORT width = 24;
        const SHORT height = 6;
        std::vector<BYTE> data = Pixels((size_t(width) * c.bits + 7) / 8, height);
        const GBitmap bitmap = raster_test::BitmapOver(
            data, width, height, c.bits,
            c.bits == 24
                ? nullptr
                : raster_test::PaletteOf({black, white, {90, 90, 90, 255}, {200, 200, 200, 255}}));
        const GShortRect source{0, 0, width, height};
        ASSERT_EQ(
            job.driver.DrawRaster(bitmap, nullptr, source, {300, 300, 324, 306}, 0, 0, c.invert),
            0);
        // Monochrome rasters are always forced, gray and colour ones without a clip never.
        const LONG force = c.colourMode == GVql5e::kMonochromeMode ? 1 : 0;
        const std::vector<Bytes> expected = PipelineRows(
            bitmap, source, source, c.pipelineMode, c.policy, force, job.driver.GetDitherMatrix());
        ASSERT_EQ(expected.size(), size_t(height));
        EXPECT_EQ(DecodedRows(job.Items(), expected.front().size()), expected);
        if (c.otherMode >= 0) {
            EXPECT_NE(PipelineRows(bitmap, source, source, c.otherMode, c.otherPolicy, force,
                                   job.driver.GetDitherMatrix()),
                      expected);
        }
    }
}

TEST(GVql5eRaster, StartAndCompressionFollowColourModeRowSizeClipAndOutputMode) {
    struct Case {
        const char* name;
        LONG colourMode;
        BYTE bits;
        SHORT width;
        bool clipCuts;
        BOOL outputMode;
        Texts start; // the escapes from the raster start to the compression
    };
    const std::vector<Case> cases = {
        {"colour, adaptive",
         GVql5e::kColourMode,
         24,
         16,
         false,
         0,
         {"ESC*t19.2h6.0V", "ESC*r16s5t3A", "ESC*b5M"}},
        {"gray, adaptive",
         GVql5e::kGrayMode,
         24,
         16,
         false,
         0,
         {"ESC*t19.2h6.0V", "ESC*r16s5t3A", "ESC*b5M"}},
        {"colour, clip forces", GVql5e::kColourMode, 24, 16, true, 0, {"ESC*r8s5t1A", "ESC*b5M"}},
        {"colour, output mode",
         GVql5e::kColourMode,
         24,
         16,
         false,
         1,
         {"ESC*t19.2h6.0V", "ESC*r16s5t3A", "ESC*b3M"}},
        {"1-bit, output mode",
         GVql5e::kColourMode,
         1,
         16,
         false,
         1,
         {"ESC*t19.2h6.0V", "ESC*r16s5t3A", "ESC*b2M"}},
        {"colour, wide rows",
         GVql5e::kColourMode,
         24,
         3613,
         false,
         0,
         {"ESC*t4335.6h6.0V", "ESC*r3613s5t3A", "ESC*b3M"}},
        {"monochrome", GVql5e::kMonochromeMode, 1, 16, false, 0, {"ESC*r16s1A", "ESC*b2M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterJob job(c.colourMode);
        job.driver.outputMode = c.outputMode;
        std::vector<BYTE> data = Pixels((size_t(c.width) * c.bits + 7) / 8, 5);
        const GBitmap bitmap = raster_test::BitmapOver(
            data, c.width, 5, c.bits,
            c.bits == 1 ? raster_test::PaletteOf({{0, 0, 0, 255}, {255, 255, 255, 255}}) : nullptr);
        const GClipToSingleRectangle clip({200, 0, 208, 100}, 0, 0, 0);
        ASSERT_EQ(job.driver.DrawRaster(bitmap, c.clipCuts ? &clip : nullptr, {0, 0, c.width, 5},
                                        {200, 10, SHORT(200 + c.width), 15}, 0, 0, 0),
                  0);
        const Texts texts = job.SinceMark();
        const size_t at = IndexOf(texts, c.start.front());
        ASSERT_LT(at, texts.size());
        EXPECT_EQ(Texts(texts.begin() + at, texts.begin() + at + c.start.size()), c.start);
        EXPECT_EQ(texts.back(), "ESC*rC");
    }
}

// The compression follows the output mode of the job's builder: deltas in mode 3, adaptive
// blocks otherwise.
TEST(GVql5eRaster, TheJobsOutputModeChoosesTheCompression) {
    for (const SHORT mode : {SHORT(0), SHORT(3)}) {
        SCOPED_TRACE(mode);
        TestJobBuilder builder(mode);
        Job job;
        job.builder = &builder;
        ASSERT_EQ(job.Start(DocumentSettings({{296, 0}}, 600, 600)), 0);
        ASSERT_EQ(job.StartPage(PageSettings({}, MediaWithOrigin(0))), 0);
        job.Mark();
        std::vector<BYTE> data = Pixels(16 * 3, 5);
        const GBitmap bitmap = raster_test::BitmapOver(data, 16, 5, 24, nullptr);
        ASSERT_EQ(
            job.driver.DrawRaster(bitmap, nullptr, {0, 0, 16, 5}, {200, 10, 216, 15}, 0, 0, 0), 0);
        const Texts texts = job.SinceMark();
        EXPECT_LT(IndexOf(texts, mode == 3 ? "ESC*b3M" : "ESC*b5M"), texts.size());
    }
}

TEST(GVql5eRaster, RepeatedRowsUnderRunLengthGoAsIdenticalTransfers) {
    RasterJob job(GVql5e::kMonochromeMode);
    std::vector<BYTE> data = {0xF0, 0x0F, 0x3C, 0xC3};
    const GBitmap bitmap = raster_test::BitmapOver(
        data, 16, 2, 1, raster_test::PaletteOf({{0, 0, 0, 255}, {255, 255, 255, 255}}));
    ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 16, 2}, {100, 100, 116, 106}, 0, 0, 0),
              0);
    const std::vector<VqlItem> items = job.Items();
    const auto transfers = Transfers(items);
    ASSERT_EQ(transfers.size(), 6u);
    EXPECT_EQ(transfers[0]->data, transfers[1]->data);
    EXPECT_EQ(transfers[1]->data, transfers[2]->data);
    EXPECT_EQ(transfers[3]->data, transfers[4]->data);
    EXPECT_EQ(transfers[4]->data, transfers[5]->data);
    Bytes row;
    ASSERT_TRUE(
        raster_test::DecodeRunLength(reinterpret_cast<const uint8_t*>(transfers[0]->data.data()),
                                     transfers[0]->data.size(), row, nullptr));
    EXPECT_EQ(row.size(), 2u);
}

TEST(GVql5eRaster, RowTooLargeForABlockGoesAsATransferOfItsOwn) {
    // 10,000 pixels of 24 bits: a delta row of up to 33,750 bytes, above the block's limit.
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = Pixels(30000, 3);
    const GBitmap bitmap = raster_test::BitmapOver(data, 10000, 3, 24);
    ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 10000, 3}, {0, 0, 10000, 3}, 0, 0, 0),
              0);
    const std::vector<VqlItem> items = job.Items();
    const auto transfers = Transfers(items);
    ASSERT_EQ(transfers.size(), 3u);
    const std::vector<Bytes> expected = PipelineRows(bitmap, {0, 0, 10000, 3}, {0, 0, 10000, 3}, 3,
                                                     0, 0, job.driver.GetDitherMatrix());
    Bytes seed(30000, 0);
    for (size_t i = 0; i < transfers.size(); ++i) {
        std::string why;
        ASSERT_TRUE(
            raster_test::DecodeDeltaRow(reinterpret_cast<const uint8_t*>(transfers[i]->data.data()),
                                        transfers[i]->data.size(), seed, &why))
            << why;
        EXPECT_EQ(seed, expected[i]);
    }
}

TEST(GVql5eRaster, PaletteEntriesGoOncePerPaletteAndModel) {
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = {0x01, 0x10, 0x11, 0x00};
    const GBitmap bitmap = raster_test::BitmapOver(
        data, 4, 2, 4, raster_test::PaletteOf({{10, 20, 30, 255}, {40, 50, 60, 255}}));
    ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 4, 2}, {0, 0, 4, 2}, 0, 0, 0), 0);
    Texts entries;
    const Texts texts = job.SinceMark();
    for (const std::string& text : texts)
        if (text.rfind("ESC*v", 0) == 0)
            entries.push_back(text);
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries[0], "ESC*v10a20b30c0I");
    EXPECT_EQ(entries[1], "ESC*v40a50b60c1I");
    for (size_t i = 2; i < 16; ++i)
        EXPECT_EQ(entries[i], "ESC*v0a0b0c" + std::to_string(i) + "I");
    EXPECT_LT(IndexOf(texts, "ESC&p5S"), texts.size());

    job.Mark();
    ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 4, 2}, {0, 0, 4, 2}, 0, 0, 0), 0);
    for (const std::string& text : job.SinceMark())
        EXPECT_NE(text.rfind("ESC*v", 0), 0u) << text;
}

TEST(GVql5eRaster, PaletteEntriesGoAgainWhenTheColoursChangeButNotForAnEqualPalette) {
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = {0x01, 0x10, 0x11, 0x00};
    auto entriesOf = [&](const GBitmap& bitmap) {
        job.Mark();
        EXPECT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 4, 2}, {0, 0, 4, 2}, 0, 0, 0), 0);
        Texts entries;
        for (const std::string& text : job.SinceMark())
            if (text.rfind("ESC*v", 0) == 0)
                entries.push_back(text);
        return entries;
    };
    auto bitmapOf = [&](std::initializer_list<GRGBColor> colours) {
        return raster_test::BitmapOver(data, 4, 2, 4, raster_test::PaletteOf(colours));
    };
    {
        const GBitmap bitmap = bitmapOf({{10, 20, 30, 255}, {40, 50, 60, 255}});
        EXPECT_EQ(entriesOf(bitmap).size(), 16u);
        // The same palette changed where it is.
        auto* entry = static_cast<GRGBColor*>(bitmap.GetPalette()->GetEntry(1));
        entry->SetGreen(51);
        const Texts changed = entriesOf(bitmap);
        ASSERT_EQ(changed.size(), 16u);
        EXPECT_EQ(changed[1], "ESC*v40a51b60c1I");
        EXPECT_TRUE(entriesOf(bitmap).empty());
    }
    // Another palette object of the same colours, then one of other colours, which may well
    // take the place of the one before.
    EXPECT_TRUE(entriesOf(bitmapOf({{10, 20, 30, 255}, {40, 51, 60, 255}})).empty());
    const Texts other = entriesOf(bitmapOf({{10, 20, 30, 255}, {40, 50, 60, 255}}));
    ASSERT_EQ(other.size(), 16u);
    EXPECT_EQ(other[1], "ESC*v40a50b60c1I");
}

TEST(GVql5eRaster, PrintModelsByDepthAndPatternAndGrayEntries) {
    const GRGBColor red(255, 0, 0, 255);
    const BYTE gray = GGrayConversion::GrayByLuminance(255, 0, 0);
    struct Case {
        LONG colourMode;
        bool withPalette;
        BYTE bits;
        LONG asPattern;
        const char* model;
        const char* firstEntry;
        size_t entries;
    };
    const std::string grayEntry = "ESC*v" + std::to_string(gray) + "a" + std::to_string(gray) +
                                  "b" + std::to_string(gray) + "c0I";
    const std::vector<Case> cases = {
        {GVql5e::kColourMode, true, 1, 0, "ESC&p4S", "ESC*v255a0b0c0I", 2},
        {GVql5e::kColourMode, true, 4, 0, "ESC&p5S", "ESC*v255a0b0c0I", 16},
        {GVql5e::kColourMode, true, 8, 0, "ESC&p6S", "ESC*v255a0b0c0I", 256},
        {GVql5e::kColourMode, true, 1, 1, "ESC&p7S", "ESC*v255a0b0c0I", 2},
        {GVql5e::kColourMode, true, 4, 1, "ESC&p8S", "ESC*v255a0b0c0I", 16},
        {GVql5e::kColourMode, true, 8, 1, "ESC&p9S", "ESC*v255a0b0c0I", 256},
        {GVql5e::kColourMode, false, 24, 0, "ESC&p3S", nullptr, 0},
        {GVql5e::kColourMode, false, 24, 1, "ESC&p2S", nullptr, 0},
        {GVql5e::kGrayMode, true, 4, 0, "ESC&p5S", grayEntry.c_str(), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " bits " + std::to_string(c.bits));
        RasterJob job(c.colourMode);
        std::unique_ptr<GPaletteTable> palette(
            c.withPalette ? raster_test::PaletteOf({red, {0, 0, 255, 255}}) : nullptr);
        // The palette goes out whole or not at all.
        EXPECT_EQ(job.driver.SelectRasterPalette(palette.get(), c.bits, c.asPattern),
                  c.withPalette ? 1 : 0);
        const Texts texts = job.SinceMark();
        EXPECT_LT(IndexOf(texts, c.model), texts.size());
        size_t entries = 0;
        for (const std::string& text : texts)
            entries += text.rfind("ESC*v", 0) == 0 ? 1 : 0;
        EXPECT_EQ(entries, c.entries);
        if (c.firstEntry) {
            EXPECT_LT(IndexOf(texts, c.firstEntry), texts.size());
        }
    }

    // An 8-bit raster without a palette: a ramp of 256 grays.
    RasterJob job(GVql5e::kColourMode);
    EXPECT_EQ(job.driver.SelectRasterPalette(nullptr, 8, 0), 1);
    const Texts texts = job.SinceMark();
    EXPECT_LT(IndexOf(texts, "ESC*v128a128b128c128I"), texts.size());
    EXPECT_LT(IndexOf(texts, "ESC*v255a255b255c255I"), texts.size());
}

TEST(GVql5eRaster, PatternDownloadsCarryTheirHeaderAndRows) {
    {
        RasterJob job(GVql5e::kMonochromeMode);
        std::vector<BYTE> data = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
        const GBitmap bitmap = raster_test::BitmapOver(
            data, 8, 8, 1, raster_test::PaletteOf({{255, 255, 255, 255}, {0, 0, 0, 255}}));
        ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 8, 8}, {0, 0, 8, 8}, 1, 1, 0), 0);
        job.driver.FlushRecord();
        const std::string bytes = job.recording.bytes.substr(job.mark);
        const std::string header = std::string("\x1B*c1G\x1B*c20W\x14\x00\x01\x00\x00\x08\x00\x08"
                                               "\x02\x58\x02\x58",
                                               23);
        ASSERT_GE(bytes.size(), header.size() + 8);
        EXPECT_EQ(bytes.substr(0, header.size()), header);
        // The eight rows of one byte each, as the monochrome pipeline delivers them.
        std::string rows;
        for (const Bytes& row : PipelineRows(bitmap, {0, 0, 8, 8}, {0, 0, 8, 8}, 1, 1, 1,
                                             job.driver.GetDitherMatrix()))
            rows += std::string(row.begin(), row.end());
        ASSERT_EQ(rows.size(), 8u);
        EXPECT_EQ(bytes.substr(header.size(), 8), rows);
        EXPECT_EQ(bytes.substr(header.size() + 8), "\x1B*rC");
    }
    {
        RasterJob job(GVql5e::kColourMode);
        std::vector<BYTE> data = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
        const GBitmap bitmap = raster_test::BitmapOver(
            data, 4, 3, 4, raster_test::PaletteOf({{255, 0, 0, 255}, {0, 0, 255, 255}}));
        ASSERT_EQ(job.driver.DrawRaster(bitmap, nullptr, {0, 0, 4, 3}, {0, 0, 4, 3}, 1, 2, 0), 0);
        const std::vector<VqlItem> items = job.Items();
        const VqlItem* download = nullptr;
        for (const VqlItem& item : items)
            if (item.name == "*c" && item.groups.back().letter == 'W')
                download = &item;
        ASSERT_NE(download, nullptr);
        // Two bytes a row, three rows, and the eight bytes of the header.
        EXPECT_EQ(download->data.substr(0, 8), std::string("\x01\x00\x04\x00\x00\x03\x00\x04", 8));
        EXPECT_EQ(download->data.size(), 14u);
        EXPECT_EQ(download->data.substr(8), std::string(data.begin(), data.end()));
    }
}

TEST(GVql5eRaster, LzwDataIsDrawnDecodedOrNotAtAll) {
    std::vector<BYTE> pixels = Pixels(48, 4);
    std::istringstream input(std::string(pixels.begin(), pixels.end()));
    std::ostringstream coded;
    GLzwCodec codec;
    ASSERT_TRUE(codec.Encode(input, coded));
    const DWORD size = DWORD(pixels.size());
    std::string good = std::string{char(size), char(size >> 8), 0, 0} + coded.str();

    auto draw = [](std::string& bytes, Texts* texts) {
        RasterJob job(GVql5e::kColourMode);
        const GBitmap bitmap(0, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 1,
                             GShortRect{0, 0, 16, 4}, 24, 1, 0, 3, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
        const WORD answer =
            job.driver.DrawRaster(bitmap, nullptr, {0, 0, 16, 4}, {0, 0, 16, 4}, 0, 0, 0);
        *texts = job.SinceMark();
        return answer;
    };
    Texts texts;
    EXPECT_EQ(draw(good, &texts), 0);
    EXPECT_LT(IndexOf(texts, "ESC*b5M"), texts.size());

    std::string bad = good.substr(0, 4) + std::string(20, '\xFF');
    EXPECT_EQ(draw(bad, &texts), GVql5e::kRasterNotDrawn);
    EXPECT_TRUE(texts.empty());
}

TEST(GVql5eRaster, LzwDataKeepTheRowLayoutOfTheirBitmap) {
    // Five rows of three pixels, nine bytes each with no padding, stored bottom row first:
    // every byte of a row holds its row number, so the top row drawn shows which row was read.
    std::vector<BYTE> pixels;
    for (BYTE row = 1; row <= 5; ++row)
        pixels.insert(pixels.end(), 9, BYTE(row * 40));
    std::istringstream input(std::string(pixels.begin(), pixels.end()));
    std::ostringstream code;
    GLzwCodec codec;
    ASSERT_TRUE(codec.Encode(input, code));
    std::string coded = std::string{char(pixels.size()), 0, 0, 0} + code.str();
    const auto bitmap = [](BYTE* data, size_t size, LONG compression, SHORT height) {
        return GBitmap(0, data, DWORD(size), 1, GShortRect{0, 0, 3, height}, 24, 1, 0, compression,
                       nullptr, 1, 0, 0, 0, 0, 0, 0, 0);
    };
    const auto draw = [](const GBitmap& drawn, SHORT height, std::vector<Bytes>* rows) {
        RasterJob job(GVql5e::kColourMode);
        const WORD answer = job.driver.DrawRaster(drawn, nullptr, {0, 0, 3, height},
                                                  {300, 300, 303, SHORT(300 + height)}, 0, 0, 0);
        *rows = DecodedRows(job.Items(), 9);
        return answer;
    };
    std::vector<Bytes> plain;
    ASSERT_EQ(draw(bitmap(pixels.data(), pixels.size(), 0, 5), 5, &plain), 0);
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain.front(), Bytes(9, 200)) << "the top row is the last one stored";
    EXPECT_EQ(plain.back(), Bytes(9, 40));
    std::vector<Bytes> decoded;
    ASSERT_EQ(draw(bitmap(reinterpret_cast<BYTE*>(coded.data()), coded.size(), 3, 5), 5, &decoded),
              0);
    EXPECT_EQ(decoded, plain) << "decoded, the image is the one that was coded";

    // Pixels for five rows under a rectangle of six are no image: nothing is read past them.
    std::vector<Bytes> none;
    EXPECT_EQ(draw(bitmap(reinterpret_cast<BYTE*>(coded.data()), coded.size(), 3, 6), 6, &none),
              GVql5e::kRasterNotDrawn);
    EXPECT_TRUE(none.empty());
}

TEST(GVql5eRaster, RasterGraphicIsDrawnOncePerClipRectangleAndNotWhereTheCutIsEmpty) {
    RasterJob job(GVql5e::kColourMode);
    std::vector<BYTE> data = Pixels(30, 10);
    const GBitmap bitmap = raster_test::BitmapOver(data, 10, 10, 24);
    auto* graphic = new GPreScaledRasterGraphic(bitmap, nullptr, {0, 0, 10, 10},
                                                {200, 200, 210, 210}, GBitmap());
    auto count = [&](const char* escape) {
        size_t n = 0;
        for (const std::string& text : job.SinceMark())
            n += text == escape ? 1 : 0;
        return n;
    };
    EXPECT_EQ(job.Send(graphic), 0);
    EXPECT_EQ(count("ESC*rC"), 1u);

    // Two rectangles over the image: two rasters, each cut to its rectangle.
    job.Mark();
    GShortRectList rects;
    rects.Append({200, 200, 205, 210});
    rects.Append({205, 200, 210, 210});
    auto* bundle = new GGraphicBundle;
    bundle->SetClip(new GClipToRectangle(rects, 0, 1, 0));
    EXPECT_EQ(job.Send(new GPreScaledRasterGraphic(bitmap, bundle, {0, 0, 10, 10},
                                                   {200, 200, 210, 210}, GBitmap())),
              0);
    EXPECT_EQ(count("ESC*rC"), 2u);

    // Outside the printable area: nothing.
    job.Mark();
    EXPECT_EQ(job.Send(new GPreScaledRasterGraphic(bitmap, nullptr, {0, 0, 10, 10},
                                                   {-50, -50, -40, -40}, GBitmap())),
              0);
    EXPECT_EQ(count("ESC*rC"), 0u);
}

TEST(GVql5eRaster, PatternDownloadFactorFitsThePatternIntoATransfer) {
    struct Case {
        const char* name;
        LONG colourMode;
        WORD resolution;
        SHORT size;
        BYTE bits;
        bool firstTest;
        const char* download; // the "*c...W" escape
    };
    const std::vector<Case> cases = {
        // 600 dpi: factor 2; an 8 x 8 4-bit pattern becomes 16 x 16.
        {"factor 2", GVql5e::kColourMode, 600, 8, 4, false, "ESC*c136W[136]"},
        {"first test", GVql5e::kColourMode, 600, 8, 4, true, "ESC*c40W[40]"},
        // 200 dpi would give 0: the factor is at least 1.
        {"low resolution", GVql5e::kColourMode, 200, 8, 4, false, "ESC*c40W[40]"},
        // Monochrome: 600 / 150 = 4.
        {"monochrome", GVql5e::kMonochromeMode, 600, 8, 1, false, "ESC*c140W[140]"},
        // 100 x 100 at 4 bits: factor 2 gives 20,008 bytes, 3 would not fit... 600 gives 2.
        {"large", GVql5e::kColourMode, 600, 100, 4, false, "ESC*c20008W[20008]"},
        // 200 x 200 at 4 bits: factor 2 gives 80,008 bytes; 1 gives 20,008.
        {"lowered", GVql5e::kColourMode, 600, 200, 4, false, "ESC*c20008W[20008]"},
        // 300 x 300 at 4 bits never fits: the dither pattern of its average colour.
        {"dithered", GVql5e::kColourMode, 600, 300, 4, false, "ESC*c13W[13]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingChannel recording;
        RasterDriver driver;
        driver.SetConfiguration(CapabilityConfiguration({1, 2}));
        driver.ReadCapabilities();
        recording.Open(KvWString("Report"));
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr,
                               DocumentSettings({}, SHORT(c.resolution), SHORT(c.resolution)), 0);
        start->SetOutputChannel(&recording);
        const GCountedPtr held(start);
        driver.Process(start);
        driver.SetColourMode(c.colourMode);
        driver.FlushRecord();
        const size_t mark = recording.bytes.size();
        std::vector<BYTE> data = Pixels((size_t(c.size) * c.bits + 7) / 8, size_t(c.size));
        const GBitmap bitmap = raster_test::BitmapOver(
            data, c.size, c.size, c.bits,
            c.bits == 24 ? nullptr : raster_test::PaletteOf({{255, 0, 0, 255}, {0, 0, 255, 255}}));
        BYTE model = 0;
        EXPECT_EQ(driver.DownloadPatternBitmap(bitmap, c.firstTest, false, 3, &model), 1);
        driver.FlushRecord();
        const VqlJob job = VqlReader::Read(recording.bytes);
        ASSERT_TRUE(job.ok()) << job.error;
        Texts texts;
        for (const VqlItem& item : job.items)
            if (item.offset >= mark)
                texts.push_back(item.Text());
        EXPECT_LT(IndexOf(texts, "ESC*c3G"), texts.size());
        EXPECT_LT(IndexOf(texts, c.download), texts.size());
    }
}

TEST(GVql5eRaster, RasterGraphicIsScaledThroughTheTransformOrOnlyShiftedWhenPreScaled) {
    // A 10 x 10 image over the page area (100, 100, 110, 110), under a transform that
    // doubles and moves by (10, 20): scaled it covers (210, 220, 230, 240), pre-scaled
    // (110, 120, 120, 130). The printable origin x of 100 comes off the cursor.
    std::vector<BYTE> data = Pixels(30, 10);
    const GBitmap bitmap = raster_test::BitmapOver(data, 10, 10, 24);
    struct Case {
        const char* name;
        bool preScaled;
        Texts start;
    };
    const std::vector<Case> cases = {
        {"scaled", false, {"ESC*p110x220Y", "ESC*r0F", "ESC*t24.0h24.0V", "ESC*r10s10t3A"}},
        {"pre-scaled", true, {"ESC*p10x120Y", "ESC*r0F", "ESC*t12.0h12.0V", "ESC*r10s10t3A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterJob job(GVql5e::kColourMode);
        job.driver.GetStateSection(keys::kGraphicBundle)
            ->AddChild(new GTransformAttribute(0, {10, 20}, {2.0f, 2.0f}));
        job.Mark();
        GCommand* graphic =
            c.preScaled ? static_cast<GCommand*>(new GPreScaledRasterGraphic(
                              bitmap, nullptr, {0, 0, 10, 10}, {100, 100, 110, 110}, GBitmap()))
                        : new GRasterGraphic(bitmap, nullptr, {0, 0, 10, 10}, {100, 100, 110, 110},
                                             GBitmap());
        EXPECT_EQ(job.Send(graphic), 0);
        const Texts texts = job.SinceMark();
        const size_t at = IndexOf(texts, c.start.front());
        ASSERT_LT(at, texts.size());
        ASSERT_LE(at + c.start.size(), texts.size());
        EXPECT_EQ(Texts(texts.begin() + at, texts.begin() + at + c.start.size()), c.start);
    }

    // Corners far outside 16 bits are limited, and the cut to the printable area and the clip
    // leaves the part of the image inside both.
    RasterJob job(GVql5e::kColourMode);
    job.driver.GetStateSection(keys::kGraphicBundle)
        ->AddChild(new GTransformAttribute(0, {0, 0}, {4000.0f, 4000.0f}));
    job.Mark();
    auto* bundle = new GGraphicBundle;
    bundle->SetClip(new GClipToSingleRectangle({-500, 100, 150, 150}, 0, 0, 0));
    EXPECT_EQ(
        job.Send(new GRasterGraphic(bitmap, bundle, {0, 0, 10, 10}, {0, 0, 10, 10}, GBitmap())), 0);
    const Texts texts = job.SinceMark();
    // One source pixel covers 3,276 dots: the rows are cut to the 50 x 50 dots left.
    const size_t at = IndexOf(texts, "ESC*p0x100Y");
    ASSERT_LT(at + 3, texts.size());
    EXPECT_EQ(Texts(texts.begin() + at, texts.begin() + at + 4),
              (Texts{"ESC*p0x100Y", "ESC*r0F", "ESC*r50s50t1A", "ESC*b5M"}));
    EXPECT_EQ(texts.back(), "ESC*rC");
}

TEST(GVql5eRaster, ACutThroughAPixelAtThePrintablesRightOrBottomEdgeKeepsTheImagesPixels) {
    // A 10 x 10 image enlarged seven times; the printable area runs from (100, 100) to
    // (4860, 6916). Where the cut through a source pixel lies at the printable area's right
    // or bottom edge, the image goes at its own whole pixels (start "3A") and may reach past
    // that edge by less than a pixel; at the left edge, or at a clip's edge, the rows are
    // cut to the dots the printer shows (start "1A").
    std::vector<BYTE> data = Pixels(30, 10);
    const GBitmap bitmap = raster_test::BitmapOver(data, 10, 10, 24);
    struct Case {
        const char* name;
        GShortRect page;
        const GShortRect* clip;
        Texts start;
    };
    const GShortRect clipInside{0, 0, 4857, 7000};
    const std::vector<Case> cases = {
        // 4,851 to 4,921 cut at 4,860: one pixel and two dots; two pixels go, 14 dots.
        {"right edge", {4851, 700, 4921, 770}, nullptr, {"ESC*t16.7h84.0V", "ESC*r2s10t3A"}},
        // 6,910 to 6,980 cut at 6,916: six dots of the first row; one row goes, 7 dots.
        {"bottom edge", {700, 6910, 770, 6980}, nullptr, {"ESC*t84.0h8.3V", "ESC*r10s1t3A"}},
        // 95 to 165 cut at 100: the 65 dots left of 70.
        {"left edge", {95, 700, 165, 770}, nullptr, {"ESC*r65s70t1A"}},
        // A clip three dots inside the same right edge: the 6 dots inside it.
        {"clip's edge", {4851, 700, 4921, 770}, &clipInside, {"ESC*r6s70t1A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterJob job(GVql5e::kColourMode);
        GGraphicBundle* bundle = nullptr;
        if (c.clip) {
            bundle = new GGraphicBundle;
            bundle->SetClip(new GClipToSingleRectangle(*c.clip, 0, 0, 0));
        }
        EXPECT_EQ(job.Send(new GRasterGraphic(bitmap, bundle, {0, 0, 10, 10}, c.page, GBitmap())),
                  0);
        const std::vector<VqlItem> items = job.Items();
        Texts texts;
        for (const VqlItem& item : items)
            texts.push_back(item.Text());
        const size_t at = IndexOf(texts, c.start.front());
        ASSERT_LT(at, texts.size()) << ::testing::PrintToString(texts);
        ASSERT_LE(at + c.start.size(), texts.size());
        EXPECT_EQ(Texts(texts.begin() + long(at), texts.begin() + long(at + c.start.size())),
                  c.start);
        EXPECT_EQ(texts.back(), "ESC*rC");
        EXPECT_FALSE(Transfers(items).empty());
    }
}

// A monochrome picture is scaled to the printer's dots and dithered: reaching past the
// printable area's right and bottom edges (a 16-bit destination reaches 120 times a page), it
// is made and sent only up to them, the same rows as a picture that ends there.
TEST(GVql5eRaster, AMonochromePictureReachingPastThePrintableAreaGoesOnlyUpToItsEdges) {
    std::vector<BYTE> data = {128};
    const GBitmap bitmap = raster_test::BitmapOver(data, 1, 1, 8);
    // The printable area runs from (100, 100) to (4860, 6916).
    const GShortRect toTheEdges{200, 200, 4860, 6916};
    const GShortRect farPast{200, 200, 32000, 32000};
    std::vector<Texts> sent;
    for (const GShortRect& page : {toTheEdges, farPast}) {
        RasterJob job(GVql5e::kMonochromeMode);
        EXPECT_EQ(job.Send(new GRasterGraphic(bitmap, nullptr, {0, 0, 1, 1}, page, GBitmap())), 0);
        sent.push_back(job.SinceMark());
    }
    // 4,660 dots across, one transfer for each of the 6,716 rows down to the bottom edge.
    ASSERT_LT(IndexOf(sent[0], "ESC*r4660s1A"), sent[0].size());
    EXPECT_EQ(std::count(sent[0].begin(), sent[0].end(), "ESC*b12W[12]"), 6716);
    EXPECT_EQ(sent[1].size(), sent[0].size());
    EXPECT_TRUE(sent[1] == sent[0]) << "the same escapes and rows";
}
