/*
 * Tests for GScanlinePipeline, covering both the constructor that builds a chain from a bitmap and
 * the one that links ready-made stages. The checks cover which stages the pipeline puts between
 * the bitmap source and the final row filter, how it rewrites the caller's destination rectangle
 * to the clipped area, and that any failure leaves it not ready, with no buffer and refusing
 * reads. Read-back tests pull rows with ReadRow until enough rows are collected, expanding each
 * read by its repeat count. ChainOf turns the stage list into a short string so a whole chain can
 * be compared in one check.
 */
#include "output/raster/GScanlinePipeline.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GDitherMatrix.h"
#include "output/raster/GBitmapScanlineSource.h"
#include "output/raster/GClipFilter.h"
#include "output/raster/GDitherFilter.h"
#include "output/raster/GJpegCompressionFilter.h"
#include "output/raster/GRectScanlineFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScalingFilter.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "tests/output/raster/RasterTestBitmaps.h"
#include "tests/output/raster/RowDecoders.h"
#include "tests/output/raster/TestRowSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using raster_test::BitmapOver;
using Bytes = std::vector<BYTE>;

// The chain as names, first to last.
std::string ChainOf(const GScanlinePipeline& pipeline) {
    // Each stage is tested against the known types in order and the first match names it; any
    // stage that matches none is reported as "final".
    std::string chain;
    for (const auto& stage : pipeline.Stages()) {
        const GScanlineSource* s = stage.get();
        const char* name = dynamic_cast<const GBitmapScanlineSource*>(s) ? "source"
                           : dynamic_cast<const GScalingFilter*>(s)      ? "scale"
                           : dynamic_cast<const GPassThroughFilter*>(s)  ? "pass"
                           : dynamic_cast<const GClipFilter*>(s)         ? "clip"
                           : dynamic_cast<const GDitherFilter*>(s)       ? "dither"
                                                                         : "final";
        // Names are joined by single spaces with no leading space, e.g. "source scale final".
        chain += chain.empty() ? name : std::string(" ") + name;
    }
    return chain;
}

// Averages the three channels in int arithmetic, so the sum of up to 765 cannot wrap before the
// division; for example, (10, 20, 30) gives 20.
BYTE Gray(BYTE red, BYTE green, BYTE blue) { return BYTE((red + green + blue) / 3); }

// Cutting overlaps the 10 x 10 destination at (100, 100) only up to 105. Exterior differs from
// Cutting only in its second constructor argument. Apart, at 0 to 50, does not meet the
// destination at all.
enum class Clip { None, Cutting, SameAsDest, Exterior, Apart };

// A source of 10 x 10 pixels; the destination at (100, 100) larger (20 x 20), equal or smaller
// (5 x 5); the cutting clip keeps its top-left quarter.
TEST(GScanlinePipelineTest, BuildsTheChainItsPolicyAsks) {
    // policy, clip, force, bits and mode are inputs. chain is the expected stage list, and dest is
    // what the caller's rectangle must read after construction. An Apart clip leaves {0, 0, 0, 0}
    // while the pipeline is still ready.
    struct Case {
        LONG policy;
        SHORT destSide;
        Clip clip;
        LONG force;
        BYTE bits;
        LONG mode;
        const char* chain;
        GShortRect dest;
    } cases[] = {
        {0, 20, Clip::None, 0, 8, 3, "source final", {100, 100, 120, 120}},
        {0, 20, Clip::None, 1, 8, 3, "source scale final", {100, 100, 120, 120}},
        {0, 10, Clip::None, 0, 8, 3, "source final", {100, 100, 110, 110}},
        {0, 10, Clip::None, 1, 8, 3, "source pass final", {100, 100, 110, 110}},
        {0, 10, Clip::Cutting, 0, 8, 3, "source scale clip final", {100, 100, 105, 105}},
        {0, 5, Clip::None, 0, 8, 3, "source scale final", {100, 100, 105, 105}},
        {1, 10, Clip::Cutting, 0, 8, 3, "source pass clip dither final", {100, 100, 105, 105}},
        {1, 20, Clip::None, 0, 8, 3, "source scale dither final", {100, 100, 120, 120}},
        {1, 5, Clip::None, 0, 1, 3, "source scale dither final", {100, 100, 105, 105}},
        {1, 10, Clip::None, 0, 24, 3, "source pass final", {100, 100, 110, 110}},
        {1, 10, Clip::None, 0, 24, 0, "source pass dither final", {100, 100, 110, 110}},
        {2, 20, Clip::None, 0, 8, 3, "source scale dither final", {100, 100, 120, 120}},
        {2, 30, Clip::None, 0, 8, 3, "source final", {100, 100, 130, 130}},
        {2, 30, Clip::None, 0, 24, 3, "source scale final", {100, 100, 130, 130}},
        {3, 5, Clip::Cutting, 1, 8, 3, "source final", {100, 100, 105, 105}},
        {1, 10, Clip::SameAsDest, 0, 8, 3, "source pass dither final", {100, 100, 110, 110}},
        {1, 10, Clip::Exterior, 0, 8, 3, "source pass dither final", {100, 100, 110, 110}},
        {1, 10, Clip::Apart, 0, 8, 3, "source pass dither final", {0, 0, 0, 0}},
        {0, 10, Clip::Apart, 0, 8, 3, "source scale final", {0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        // Uses size_t arithmetic, giving 100 bytes at 8 bits, 300 at 24 bits and 12 at 1 bit (100
        // / 8 truncated), all filled with 0x40.
        Bytes data(size_t(10) * 10 * test.bits / 8, 0x40);
        GBitmap bitmap = BitmapOver(data, 10, 10, test.bits);
        // The destination is square, so a side of 30 gives {100, 100, 130, 130}.
        GShortRect dest{100, 100, SHORT(100 + test.destSide), SHORT(100 + test.destSide)};
        std::unique_ptr<GClipAttribute> clip;
        switch (test.clip) {
        case Clip::None:
            break;
        case Clip::Cutting:
            clip = std::make_unique<GClipToSingleRectangle>(GShortRect{0, 0, 105, 105}, 0, 1, 0);
            break;
        case Clip::SameAsDest:
            clip = std::make_unique<GClipToSingleRectangle>(dest, 0, 1, 0);
            break;
        case Clip::Exterior:
            clip = std::make_unique<GClipToSingleRectangle>(GShortRect{0, 0, 105, 105}, 1, 1, 0);
            break;
        case Clip::Apart:
            clip = std::make_unique<GClipToSingleRectangle>(GShortRect{0, 0, 50, 50}, 0, 1, 0);
            break;
        }
        const std::string label = "policy " + std::to_string(test.policy) + " side " +
                                  std::to_string(test.destSide) + " clip " +
                                  std::to_string(int(test.clip)) + " force " +
                                  std::to_string(test.force) + " bits " + std::to_string(test.bits);
        // dest is passed by pointer because the pipeline may shrink it to the clipped area, which
        // the dest check below reads back.
        GScanlinePipeline pipeline(
            {0, 0, 10, 10}, &dest, clip.get(), bitmap, test.mode, test.policy, nullptr,
            std::make_unique<GUncompressedRowFilter>(1, 0), test.force, Gray);
        // ASSERT stops the whole test at the first unready case; the label names which combination
        // failed.
        ASSERT_TRUE(pipeline.IsReady()) << label;
        EXPECT_EQ(ChainOf(pipeline), test.chain) << label;
        EXPECT_EQ(dest, test.dest) << label;
        // Only the two 24-bit cases with mode 3 are checked here. Their chains contain no dither
        // stage, and the rows keep 24 bits.
        if (test.bits == 24 && test.mode == 3) {
            EXPECT_EQ(pipeline.BitsPerPixel(), 24) << label;
        }
    }
}

// Areas are compared in 64 bits: a 1-bit source of 7,000 x 7,000 pixels (49 Mpx) is larger
// than a destination one column narrower.
TEST(GScanlinePipelineTest, ComparesLargeAreas) {
    // 7,000 one-bit pixels pack into 875 bytes per row.
    Bytes data(size_t(875) * 7000, 0);
    GBitmap bitmap = BitmapOver(data, 7000, 7000, 1);
    // One column less gives 6,999 x 7,000 = 48,993,000 pixels, below the source's 49,000,000, so a
    // scale stage is expected; the equal-size destination below gets none.
    GShortRect smaller{0, 0, 6999, 7000};
    GScanlinePipeline reduced({0, 0, 7000, 7000}, &smaller, nullptr, bitmap, 3, 0, nullptr,
                              std::make_unique<GUncompressedRowFilter>(1, 0), 0, nullptr);
    EXPECT_EQ(ChainOf(reduced), "source scale final");
    GShortRect same{0, 0, 7000, 7000};
    GScanlinePipeline unscaled({0, 0, 7000, 7000}, &same, nullptr, bitmap, 3, 0, nullptr,
                               std::make_unique<GUncompressedRowFilter>(1, 0), 0, nullptr);
    EXPECT_EQ(ChainOf(unscaled), "source final");
}

// Each case breaks one requirement. The pipeline must then be unready, report a zero row buffer
// and refuse reads.
TEST(GScanlinePipelineTest, FailsAsAWholeWithoutASourceOrFinalStage) {
    Bytes data(16, 7);
    GBitmap bitmap = BitmapOver(data, 4, 4, 8);
    struct Case {
        const char* name;
        GShortRect source;
        GShortRect dest;
        GBitmap bitmap;
        LONG force;
        // The final stage is held by unique_ptr, so each Case is moved into the vector and the
        // stage is moved out again in the loop below.
        std::unique_ptr<GScanlineSource> final;
    };
    std::vector<Case> cases;
    cases.push_back({"no final stage", {0, 0, 4, 4}, {0, 0, 4, 4}, bitmap, 0, nullptr});
    // Identical to a working case except that the filter's first argument is 0 instead of 1.
    cases.push_back({"a final stage that refuses (alignment 0)",
                     {0, 0, 4, 4},
                     {0, 0, 4, 4},
                     bitmap,
                     0,
                     std::make_unique<GRunLengthCompressionFilter>(0, 0)});
    cases.push_back({"JPEG of 8-bit rows",
                     {0, 0, 4, 4},
                     {0, 0, 4, 4},
                     bitmap,
                     0,
                     std::make_unique<GJpegCompressionFilter>(1, 0)});
    cases.push_back({"an empty bitmap",
                     {0, 0, 4, 4},
                     {0, 0, 4, 4},
                     GBitmap(),
                     0,
                     std::make_unique<GUncompressedRowFilter>(1, 0)});
    cases.push_back({"a source rectangle beyond the bitmap",
                     {0, 0, 5, 4},
                     {0, 0, 5, 4},
                     bitmap,
                     0,
                     std::make_unique<GUncompressedRowFilter>(1, 0)});
    // Left equals right, so the source is zero pixels wide.
    cases.push_back({"an empty source rectangle",
                     {2, 2, 2, 4},
                     {0, 0, 4, 4},
                     bitmap,
                     0,
                     std::make_unique<GUncompressedRowFilter>(1, 0)});
    // A bottom of -4 gives a negative height, and force is 1.
    cases.push_back({"a destination that cannot be scaled to",
                     {0, 0, 4, 4},
                     {0, 0, 4, -4},
                     bitmap,
                     1,
                     std::make_unique<GUncompressedRowFilter>(1, 0)});
    for (Case& test : cases) {
        GShortRect dest = test.dest;
        GScanlinePipeline pipeline(test.source, &dest, nullptr, test.bitmap, 3, 0, nullptr,
                                   std::move(test.final), test.force, nullptr);
        EXPECT_FALSE(pipeline.IsReady()) << test.name;
        EXPECT_EQ(pipeline.RowBufferSize(), 0u) << test.name;
        Bytes buffer(64);
        // Set to 9 so the count check shows that ReadRow itself wrote the count, rather than the
        // check passing on an untouched zero.
        WORD index = 9;
        DWORD count = 9;
        BYTE repeat = 9, covered = 9;
        EXPECT_EQ(pipeline.ReadRow(buffer.data(), &index, &count, &repeat, &covered),
                  GScanlineSource::kRowRefused)
            << test.name;
        EXPECT_EQ(count, 0u) << test.name;
    }
    // A null destination pointer alone is enough to leave the pipeline unready.
    GScanlinePipeline noDest({0, 0, 4, 4}, nullptr, nullptr, bitmap, 3, 0, nullptr,
                             std::make_unique<GUncompressedRowFilter>(1, 0), 0, nullptr);
    EXPECT_FALSE(noDest.IsReady());
}

// A 4 x 2 grey image enlarged to 8 x 4, its rows cut to the clip (x 102 to 107, rows 101 to
// 103) and sent run-length encoded: decoding what the pipeline delivers gives the image.
TEST(GScanlinePipelineTest, DeliversScaledClippedRowsAndStoresTheGreyFunction) {
    // Source row 0 holds 10 to 40 and row 1 holds 50 to 80; the 8 x 4 destination doubles each
    // pixel both ways.
    Bytes data = {10, 20, 30, 40, 50, 60, 70, 80};
    GBitmap bitmap = BitmapOver(data, 4, 2, 8);
    GShortRect dest{100, 100, 108, 104};
    GClipToSingleRectangle clip({102, 101, 107, 120}, 0, 1, 0);
    GScanlinePipeline pipeline({0, 0, 4, 2}, &dest, &clip, bitmap, 3, 0, nullptr,
                               std::make_unique<GRunLengthCompressionFilter>(1, 0), 1, Gray);
    ASSERT_TRUE(pipeline.IsReady());
    EXPECT_EQ(ChainOf(pipeline), "source scale clip final");
    // The clip bounds only the right side at 107, while the bottom of 120 lies past the
    // destination, so the bottom stays at 104.
    EXPECT_EQ(dest, GShortRect({102, 101, 107, 104}));
    GShortRect bounds;
    EXPECT_EQ(pipeline.GetBounds(bounds), dest);
    EXPECT_EQ(pipeline.BitsPerPixel(), 8);
    // Passing Gray installs a conversion callback on the bitmap's store, which can be seen through
    // the test's own bitmap object.
    EXPECT_TRUE(bitmap.GetStore()->HasConversionCallback());

    Bytes buffer(pipeline.RowBufferSize());
    std::vector<Bytes> rows;
    // One read may stand for several identical rows through repeat. index counts delivered rows
    // from 0, so it must equal the number of rows already collected.
    while (rows.size() < 3) {
        WORD index;
        DWORD count;
        BYTE repeat, covered;
        ASSERT_EQ(pipeline.ReadRow(buffer.data(), &index, &count, &repeat, &covered),
                  GScanlineSource::kRowRead);
        ASSERT_GT(count, 0u);
        ASSERT_EQ(index, rows.size());
        Bytes decoded;
        // The final stage run-length encodes, so count is the encoded length, not the pixel width.
        ASSERT_TRUE(raster_test::DecodeRunLength(buffer.data(), count, decoded, nullptr));
        for (BYTE i = 0; i < repeat; ++i)
            rows.push_back(decoded);
    }
    // Destination columns 102 to 106 are offsets 2 to 6, which halve to source columns 1, 1, 2, 2
    // and 3; destination row 101 halves to source row 0.
    EXPECT_EQ(rows[0], Bytes({20, 20, 30, 30, 40})) << "row 1 of 4: source row 0";
    // Destination rows 102 and 103 both halve to source row 1, which may arrive as one read with
    // repeat 2.
    EXPECT_EQ(rows[1], Bytes({60, 60, 70, 70, 80}));
    EXPECT_EQ(rows[2], Bytes({60, 60, 70, 70, 80}));
}

// A dithered image drawn at its own size goes through the pass-through stage; a clip that
// cuts its top and left must show the pixels under the clip, not the image's first rows.
// Without a palette and a matrix a 1-bit row dithers to itself.
TEST(GScanlinePipelineTest, AnUnscaledImageCutAtTheTopShowsTheRowsUnderTheClip) {
    // One byte per row, with the leftmost pixel in the high bit. Mode 1 and policy 1 make the
    // chain pass, clip, dither and final, because the destination matches the source size.
    Bytes data = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F};
    GBitmap bitmap = BitmapOver(data, 8, 6, 1);
    const struct {
        GShortRect clip;
        std::vector<Bytes> rows;
    } cases[] = {
        {{100, 102, 108, 106}, {{0x24}, {0x18}, {0xF0}, {0x0F}}},
        {{103, 104, 120, 120}, {{0x80}, {0x78}}},
    };
    for (const auto& c : cases) {
        GShortRect dest{100, 100, 108, 106};
        GClipToSingleRectangle clip(c.clip, 0, 1, 0);
        GScanlinePipeline pipeline({0, 0, 8, 6}, &dest, &clip, bitmap, 1, 1, nullptr,
                                   std::make_unique<GUncompressedRowFilter>(1, 0), 0, Gray);
        ASSERT_TRUE(pipeline.IsReady());
        ASSERT_EQ(ChainOf(pipeline), "source pass clip dither final");
        Bytes buffer(pipeline.RowBufferSize());
        std::vector<Bytes> rows;
        while (rows.size() < c.rows.size()) {
            WORD index;
            DWORD count;
            BYTE repeat, covered;
            // The return value is not checked here; a refused read would fail the count check on
            // the next line.
            pipeline.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
            ASSERT_GT(count, 0u);
            EXPECT_EQ(index, rows.size());
            for (BYTE i = 0; i < repeat; ++i)
                rows.emplace_back(buffer.begin(), buffer.begin() + count);
        }
        EXPECT_EQ(rows, c.rows) << "clip from " << c.clip.left << ", " << c.clip.top;
    }
}

TEST(GScanlinePipelineTest, LinksUpToSixStagesAndDropsAMiddleOneThatRefuses) {
    using raster_test::TestRowSource;
    // 2 x 2 pixels at 24 bits gives 6-byte rows. Every byte of the first row is 9 and every byte
    // of the second is 8.
    auto first = std::make_unique<TestRowSource>(GShortRect{0, 0, 2, 2}, 24,
                                                 raster_test::RowsOf({Bytes(6, 9), Bytes(6, 8)}));
    // Null slots are skipped, so the expected three stages are source, pass-through and final.
    GScanlinePipeline pipeline(std::move(first),
                               std::make_unique<GPassThroughFilter>(GShortRect{5, 5, 7, 7}),
                               nullptr, std::make_unique<GDitherFilter>(nullptr, nullptr), nullptr,
                               std::make_unique<GUncompressedRowFilter>(2, 1));
    ASSERT_TRUE(pipeline.IsReady());
    EXPECT_EQ(pipeline.Stages().size(), 3u) << "the dithering stage refuses 24-bit rows";
    // The 6 bytes of a source row plus 2 more.
    EXPECT_EQ(pipeline.RowBufferSize(), 6u + 2);
    Bytes buffer(pipeline.RowBufferSize());
    WORD index;
    DWORD count;
    BYTE repeat, covered;
    pipeline.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
    // Each byte 9 is expected back as 0xF6, its bitwise complement.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), Bytes(6, 0xF6));

    // Without a first stage, a valid final stage is not enough to make the pipeline ready.
    GScanlinePipeline missing(nullptr, nullptr, nullptr, nullptr, nullptr,
                              std::make_unique<GUncompressedRowFilter>(1, 0));
    EXPECT_FALSE(missing.IsReady());
}

} // namespace
