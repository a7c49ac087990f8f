/*
 * Tests the raster row stages: a bitmap reader, a scaler, a clipper, a ditherer and a pass-through
 * stage. Each stage is given its upstream with SetSource, must then succeed at Open, and is
 * drained through ReadRow, which reports a row's bytes, its index, its repeat count, a covered
 * byte and a status. A TestRowSource supplies prepared rows and counts how often it is read and
 * skipped, so the tests can see which stage does the work. Open returning false is how each stage
 * refuses sizes, depths or clips it does not handle.
 */
#include "graphics/GClipAttribute.h"
#include "graphics/GDitherMatrix.h"
#include "output/raster/GBitmapScanlineSource.h"
#include "output/raster/GClipFilter.h"
#include "output/raster/GDitherFilter.h"
#include "output/raster/GRectScanlineFilter.h"
#include "output/raster/GScalingFilter.h"
#include "tests/output/raster/RasterTestBitmaps.h"
#include "tests/output/raster/TestRowSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using raster_test::BitmapOver;
using raster_test::PaletteOf;
using raster_test::RowsOf;
using raster_test::TestRowSource;
using Bytes = std::vector<BYTE>;

// One row as ReadRow delivered it, with the values written through its out parameters kept beside
// the copied bytes.
struct Row {
    Bytes bytes;
    WORD index = 0;
    BYTE repeat = 0;
    BYTE covered = 0;
    DWORD status = 0;
};

// Reads up to count rows from an opened stage (stopping at the first of no bytes).
std::vector<Row> ReadRows(GScanlineSource& stage, size_t count) {
    std::vector<Row> rows;
    // The buffer is 16 bytes larger than the stage claims to need and filled with 0xEE, so a stage
    // writing past its stated size still stays inside the vector.
    Bytes buffer(stage.RowBufferSize() + 16, 0xEE);
    for (size_t i = 0; i < count; ++i) {
        Row row;
        DWORD bytes = 0;
        row.status = stage.ReadRow(buffer.data(), &row.index, &bytes, &row.repeat, &row.covered);
        // A row of zero bytes ends the read; the status of that last call is kept nowhere.
        if (bytes == 0)
            break;
        EXPECT_LE(bytes, stage.RowBufferSize());
        row.bytes.assign(buffer.begin(), buffer.begin() + bytes);
        rows.push_back(row);
    }
    return rows;
}

// --- Scaling ----------------------------------------------------------------------------------

TEST(GScalingFilterTest, ScalesRowsAcrossByReplicationAndDecimation) {
    const Bytes eight = {0, 1, 2, 3, 4, 5, 6, 7};
    const Bytes three = {0, 1, 2};
    Bytes out(16, 0xEE);
    // Three pixels to eight: pixel 0 goes out twice and pixels 1 and 2 three times each, and the
    // return value counts bytes (8 at 8 bits).
    EXPECT_EQ(GScalingFilter::ScalePacked(three.data(), 3, out.data(), 8, 8), 8u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes({0, 0, 1, 1, 1, 2, 2, 2}));
    // Eight to three takes every third pixel at 8 bits: 0, 3, 6.
    EXPECT_EQ(GScalingFilter::ScalePacked(eight.data(), 8, out.data(), 3, 8), 3u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Bytes({0, 3, 6}));

    // Each index i becomes a 3-byte pixel 10i, 10i+1, 10i+2, so a pixel that was torn apart or
    // shifted by a byte would show.
    const auto pixels24 = [](const Bytes& indices) {
        Bytes row;
        for (BYTE i : indices)
            row.insert(row.end(), {BYTE(10 * i), BYTE(10 * i + 1), BYTE(10 * i + 2)});
        return row;
    };
    Bytes wide(8 * 3);
    // The count returned for 24-bit rows is bytes, 8 pixels × 3 = 24.
    EXPECT_EQ(GScalingFilter::Scale24(pixels24(three).data(), 3, wide.data(), 8), 24u);
    EXPECT_EQ(wide, pixels24({0, 0, 0, 1, 1, 1, 2, 2}));
    // Eight to three at 24 bits picks pixels 0, 1 and 3, not the 0, 3, 6 of the packed path, and
    // returns 9 bytes.
    EXPECT_EQ(GScalingFilter::Scale24(pixels24(eight).data(), 8, wide.data(), 3), 9u);
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 9), pixels24({0, 1, 3}));

    // 1 bit: pixels 1 0 1 (101xxxxx) to 8 pixels: 1 1 0 0 0 1 1 1.
    const Bytes bits = {0xA0};
    out.assign(4, 0xEE);
    // 0xC7 is 11000111, the eight pixels in the comment above.
    EXPECT_EQ(GScalingFilter::ScalePacked(bits.data(), 3, out.data(), 8, 1), 1u);
    EXPECT_EQ(out[0], 0xC7);
    // ... to 5 pixels: 1 0 0 1 1 (the step of 5/3 gives the first pixel once), the last
    // byte's low bits 0.
    out.assign(4, 0xEE);
    EXPECT_EQ(GScalingFilter::ScalePacked(bits.data(), 3, out.data(), 5, 1), 1u);
    // 0x98 is 10011000: five pixels and three zero bits filling the byte.
    EXPECT_EQ(out[0], 0x98);
    // 4 bits, high nibble first: 1 2 3 to 5 pixels: 1 2 2 3 3, the last low nibble 0.
    const Bytes nibbles = {0x12, 0x30};
    out.assign(4, 0xEE);
    // Five 4-bit pixels fill two and a half bytes, so three bytes come back.
    EXPECT_EQ(GScalingFilter::ScalePacked(nibbles.data(), 3, out.data(), 5, 4), 3u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Bytes({0x12, 0x23, 0x30}));
}

// Every size from 1 to 40 pixels to every other: the row is written whole, its pixels in order
// taken from the source, first pixel first, and nothing written beyond it.
TEST(GScalingFilterTest, EverySizeFillsItsRowInOrder) {
    for (int32_t src = 1; src <= 40; ++src) {
        Bytes in(size_t(src) * 3);
        // in[i] = i / 3 gives each 24-bit pixel its own index in all three bytes; the packed call
        // reads the same buffer as 8-bit pixels.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = BYTE(i / 3);
        for (int32_t dst = 1; dst <= 40; ++dst) {
            // Three spare bytes of 0xEE after the row; only the first is checked, as the point
            // where an overrun would start.
            Bytes out(size_t(dst) * 3 + 3, 0xEE);
            ASSERT_EQ(GScalingFilter::Scale24(in.data(), src, out.data(), dst), DWORD(dst) * 3);
            ASSERT_EQ(out[size_t(dst) * 3], 0xEE) << src << " to " << dst;
            Bytes packed(size_t(dst) + 1, 0xEE);
            ASSERT_EQ(GScalingFilter::ScalePacked(in.data(), src, packed.data(), dst, 8),
                      DWORD(dst));
            for (int32_t x = 0; x < dst; ++x) {
                // Every output pixel must name a source pixel (at most src - 1) and never go back
                // to an earlier one; together with out[0] == 0 this is what "in order, first pixel
                // first" means.
                ASSERT_LE(out[size_t(x) * 3], src - 1);
                if (x > 0) {
                    ASSERT_GE(out[size_t(x) * 3], out[size_t(x - 1) * 3]) << src << " to " << dst;
                }
            }
            ASSERT_EQ(out[0], 0);
            // Only the guard byte of the packed result is checked; its pixels are not compared.
            ASSERT_EQ(packed[size_t(dst)], 0xEE);
        }
    }
}

TEST(GScalingFilterTest, RepeatsRowsWhenEnlargingAndSkipsThemWhenReducing) {
    const auto rowsUpTo = [](int count) {
        std::vector<Bytes> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({BYTE(i)});
        return rows;
    };
    {
        // Three source rows stretched to eight go out as three rows repeated 3, 3 and 2 times,
        // starting at destination rows 0, 3 and 6 (3 + 3 + 2 = 8).
        TestRowSource source({0, 0, 1, 3}, 8, RowsOf(rowsUpTo(3)));
        GScalingFilter scaling({0, 0, 1, 8});
        scaling.SetSource(&source);
        ASSERT_TRUE(scaling.Open());
        const std::vector<Row> rows = ReadRows(scaling, 3);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(std::vector<int>({rows[0].repeat, rows[1].repeat, rows[2].repeat}),
                  std::vector<int>({3, 3, 2}));
        EXPECT_EQ(std::vector<int>({rows[0].index, rows[1].index, rows[2].index}),
                  std::vector<int>({0, 3, 6}));
    }
    {
        // Ten rows reduced to four: a step of 2.5 lands on 0, 2.5, 5 and 7.5, and rows 0, 2, 5 and
        // 7 are taken, each once.
        TestRowSource source({0, 0, 1, 10}, 8, RowsOf(rowsUpTo(10)));
        GScalingFilter scaling({0, 0, 1, 4});
        scaling.SetSource(&source);
        ASSERT_TRUE(scaling.Open());
        const std::vector<Row> rows = ReadRows(scaling, 4);
        ASSERT_EQ(rows.size(), 4u);
        std::vector<int> taken;
        for (const Row& row : rows) {
            taken.push_back(row.bytes[0]);
            EXPECT_EQ(row.repeat, 1);
        }
        EXPECT_EQ(taken, std::vector<int>({0, 2, 5, 7}));
    }
}

TEST(GScalingFilterTest, DeliversTheLastRowAgainOnceTheSourceRunsDry) {
    // The source has two rows and is asked for two, but four are read; the rows after the source's
    // end repeat its last row.
    TestRowSource source({0, 0, 4, 2}, 8, RowsOf({{1, 2, 3, 4}, {5, 6, 7, 8}}));
    GScalingFilter scaling({0, 0, 4, 2});
    scaling.SetSource(&source);
    ASSERT_TRUE(scaling.Open());
    const std::vector<Row> rows = ReadRows(scaling, 4);
    ASSERT_EQ(rows.size(), 4u);
    // rows[0] is not compared here.
    EXPECT_EQ(rows[1].bytes, Bytes({5, 6, 7, 8}));
    EXPECT_EQ(rows[2].bytes, Bytes({5, 6, 7, 8}));
    EXPECT_EQ(rows[3].bytes, Bytes({5, 6, 7, 8}));

    // A source that never delivers gives no row to repeat.
    TestRowSource dry({0, 0, 4, 2}, 8, {});
    // Even a wider destination cannot make up a row from nothing: no row is delivered at all.
    GScalingFilter nothing({0, 0, 8, 4});
    nothing.SetSource(&dry);
    ASSERT_TRUE(nothing.Open());
    EXPECT_TRUE(ReadRows(nothing, 2).empty());
}

// A repeat count is a byte: an enlargement of a row to 600 goes out as 255, 255 and 90.
TEST(GScalingFilterTest, SplitsRepeatsBeyond255) {
    TestRowSource source({0, 0, 2, 1}, 8, RowsOf({{7, 9}}));
    GScalingFilter scaling({0, 0, 2, 600});
    scaling.SetSource(&source);
    ASSERT_TRUE(scaling.Open());
    // 255 + 255 + 90 = 600; each chunk's index is where the one before ended.
    const std::vector<Row> rows = ReadRows(scaling, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::vector<int>({rows[0].repeat, rows[1].repeat, rows[2].repeat}),
              std::vector<int>({255, 255, 90}));
    EXPECT_EQ(std::vector<int>({rows[0].index, rows[1].index, rows[2].index}),
              std::vector<int>({0, 255, 510}));
    for (const Row& row : rows)
        EXPECT_EQ(row.bytes, Bytes({7, 9}));
    // The single source row is fetched once and sent out three times, not read again per chunk.
    EXPECT_EQ(source.reads, 1);
}

TEST(GScalingFilterTest, SkipRowsCountsDestinationRows) {
    // 3 rows to 8: rows 0-2 from source row 0, 3-5 from 1, 6-7 from 2. Skipping 4 lands in the
    // middle of source row 1.
    TestRowSource source({0, 0, 1, 3}, 8, RowsOf({{0}, {1}, {2}}));
    GScalingFilter scaling({0, 0, 1, 8});
    scaling.SetSource(&source);
    ASSERT_TRUE(scaling.Open());
    // Four destination rows cover all of source row 0 (rows 0 to 2) and the first of row 1's three
    // rows, so the source is skipped once and row 1 comes next with 2 repeats left.
    scaling.SkipRows(4);
    EXPECT_EQ(source.skipped, 1);
    const std::vector<Row> rows = ReadRows(scaling, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes[0], 1);
    EXPECT_EQ(rows[0].repeat, 2);
    // The index stays in destination rows: the first row delivered after the skip is row 4.
    EXPECT_EQ(rows[0].index, 4);
    EXPECT_EQ(rows[1].bytes[0], 2);
    EXPECT_EQ(rows[1].repeat, 2);

    // 10 rows to 4 (rows 0, 2, 5, 7): skipping 2 destination rows passes 5 source rows.
    std::vector<Bytes> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({BYTE(i)});
    TestRowSource reduced({0, 0, 1, 10}, 8, RowsOf(ten));
    GScalingFilter reducing({0, 0, 1, 4});
    reducing.SetSource(&reduced);
    ASSERT_TRUE(reducing.Open());
    // The first two destination rows come from source rows 0 and 2, so the next one taken is 5:
    // rows 0 to 4 are passed over.
    reducing.SkipRows(2);
    const std::vector<Row> rest = ReadRows(reducing, 2);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].bytes[0], 5);
    EXPECT_EQ(rest[1].bytes[0], 7);
    // Again the index counts destination rows, 2 after skipping 2.
    EXPECT_EQ(rest[0].index, 2);
}

TEST(GScalingFilterTest, RefusesWhatItCannotScale) {
    TestRowSource sixteen({0, 0, 4, 2}, 16, {});
    GScalingFilter across({0, 0, 8, 2});
    across.SetSource(&sixteen);
    // 16-bit rows are refused only when the width changes; with equal width (4 to 4) rows are only
    // repeated or left out, which the next stage accepts.
    EXPECT_FALSE(across.Open()) << "16-bit rows scaled across";
    GScalingFilter down({0, 0, 4, 1});
    down.SetSource(&sixteen);
    EXPECT_TRUE(down.Open()) << "16-bit rows are only repeated or left out";
    TestRowSource eight({0, 0, 4, 2}, 8, {});
    for (const GShortRect& dest :
         {GShortRect{0, 0, 0, 2}, GShortRect{0, 0, 4, 0}, GShortRect{5, 5, 1, 1}}) {
        GScalingFilter empty(dest);
        empty.SetSource(&eight);
        EXPECT_FALSE(empty.Open());
    }
    GScalingFilter orphan({0, 0, 4, 4});
    // A stage without a source cannot open.
    EXPECT_FALSE(orphan.Open());
}

// --- Bitmap source ----------------------------------------------------------------------------

BYTE TestGray(BYTE red, BYTE green, BYTE blue) { return BYTE((red + green + blue) / 3); }

TEST(GBitmapScanlineSourceTest, GreyModesTurn24BitPixelsToBytes) {
    // Two pixels a row, stored blue, green, red.
    Bytes data = {30, 60, 90, 0, 0, 0, 3, 6, 9, 255, 255, 255};
    struct Case {
        LONG mode;
        BYTE bits;
        Bytes firstRow;
    } cases[] = {
        {0, 8, {60, 0}},
        {1, 8, {195, 255}},
        {4, 8, {195, 255}},
        {2, 24, {30, 60, 90, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        GBitmap bitmap = BitmapOver(data, 2, 2, 24);
        bitmap.SetConversionCallback(TestGray);
        GBitmapScanlineSource source(test.mode, {0, 0, 2, 2}, bitmap);
        ASSERT_TRUE(source.Open());
        EXPECT_EQ(source.BitsPerPixel(), test.bits) << "mode " << test.mode;
        // No grey or 24-bit row here carries a palette.
        EXPECT_EQ(source.GetPalette(), nullptr);
        const std::vector<Row> rows = ReadRows(source, 3);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].bytes, test.firstRow) << "mode " << test.mode;
        EXPECT_EQ(rows[1].index, 1);
    }
}

TEST(GBitmapScanlineSourceTest, Mode4ComplementsRowsAndMode1ThePalette) {
    // Eight 1-bit pixels a row: 0xA5 and 0x0F.
    Bytes data = {0xA5, 0x0F};
    GBitmap bitmap = BitmapOver(data, 8, 2, 1,
                                PaletteOf({GRGBColor(255, 255, 255, 255), GRGBColor(0, 0, 0, 255),
                                           GRGBColor(10, 20, 30, 0)}));
    // Mode 4 complements the bits (0xA5 to 0x5A, 0x0F to 0xF0) and hands on the bitmap's own
    // palette.
    GBitmapScanlineSource four(4, {0, 0, 8, 2}, bitmap);
    ASSERT_TRUE(four.Open());
    std::vector<Row> rows = ReadRows(four, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, Bytes({0x5A}));
    EXPECT_EQ(rows[1].bytes, Bytes({0xF0}));
    EXPECT_EQ(four.GetPalette(), bitmap.GetPalette());

    // Mode 1 leaves the bits alone and gives a new palette instead, with every channel
    // complemented (10, 20, 30 becomes 245, 235, 225).
    GBitmapScanlineSource one(1, {0, 0, 8, 2}, bitmap);
    ASSERT_TRUE(one.Open());
    rows = ReadRows(one, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, Bytes({0xA5}));
    const GPaletteTable* inverted = one.GetPalette();
    ASSERT_NE(inverted, nullptr);
    ASSERT_NE(inverted, bitmap.GetPalette());
    ASSERT_EQ(inverted->GetCount(), 3u);
    const BYTE expected[3][3] = {{0, 0, 0}, {255, 255, 255}, {245, 235, 225}};
    for (uint32_t i = 0; i < 3; ++i) {
        GRGBColor colour;
        inverted->GetEntry(i)->CopyTo(colour);
        EXPECT_EQ(colour.GetRed(), expected[i][0]);
        EXPECT_EQ(colour.GetGreen(), expected[i][1]);
        EXPECT_EQ(colour.GetBlue(), expected[i][2]);
        // The fourth byte is 255 in every entry, even for the third colour, which had 0.
        EXPECT_EQ(colour.GetFourthByte(), 255);
    }
}

TEST(GBitmapScanlineSourceTest, ReadsItsRectangleAndSkipsRows) {
    // A 6 × 5 bitmap of 8-bit pixels numbered 0 to 29 in storage order.
    Bytes data(6 * 5);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i);
    GBitmap bitmap = BitmapOver(data, 6, 5, 8);
    // The rectangle covers columns 1 to 3 and rows 1 to 4, so a row is 3 bytes.
    GBitmapScanlineSource source(3, {1, 1, 4, 5}, bitmap);
    ASSERT_TRUE(source.Open());
    EXPECT_EQ(source.RowBufferSize(), 3u);
    // Skipping 2 of the rectangle's 4 rows leaves its rows at bitmap rows 3 and 4: 3 × 6 + 1 = 19
    // gives 19, 20, 21 and the next 25, 26, 27.
    source.SkipRows(2);
    const std::vector<Row> rows = ReadRows(source, 5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, Bytes({19, 20, 21}));
    // Indexes count from the rectangle's top, so the first row read after the skip has index 2.
    EXPECT_EQ(rows[0].index, 2);
    EXPECT_EQ(rows[1].bytes, Bytes({25, 26, 27}));
    // Skipping past the end leaves nothing to read rather than failing.
    source.SkipRows(9);
    EXPECT_TRUE(ReadRows(source, 1).empty());
}

TEST(GBitmapScanlineSourceTest, RefusesWhatItCannotRead) {
    Bytes data(4 * 4 * 3);
    GBitmap bitmap = BitmapOver(data, 4, 4, 24);
    // Zero width, zero height, a negative left, a right or bottom beyond the 4 × 4 bitmap, and an
    // inverted rectangle.
    const GShortRect bad[] = {{0, 0, 0, 4}, {0, 0, 4, 0}, {-1, 0, 4, 4},
                              {0, 0, 5, 4}, {0, 0, 4, 5}, {3, 3, 1, 1}};
    for (const GShortRect& rect : bad) {
        GBitmapScanlineSource source(2, rect, bitmap);
        EXPECT_FALSE(source.Open())
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
    GBitmapScanlineSource noCallback(0, {0, 0, 4, 4}, bitmap);
    // Mode 0 makes grey rows and needs the conversion callback, which this bitmap was never given.
    EXPECT_FALSE(noCallback.Open()) << "grey rows without a conversion";
    GBitmapScanlineSource empty(2, {0, 0, 1, 1}, GBitmap());
    EXPECT_FALSE(empty.Open());
}

// --- Clipping ---------------------------------------------------------------------------------

TEST(GClipFilterTest, ShiftsRowsToTheClipAndMasksItsEnd) {
    // 1-bit rows of 24 pixels at x = 100; the clip keeps x = 103 to 113 (10 pixels) and rows
    // 51 and 52.
    const Bytes row0 = {0b10110111, 0b01101100, 0b11111111};
    const Bytes row1 = {0b00011000, 0b00111100, 0b00000000};
    const Bytes row2 = {0xFF, 0xFF, 0xFF};
    // The source rectangle starts at y = 50, so clip rows 51 and 52 are source rows 1 and 2.
    TestRowSource source({100, 50, 124, 54}, 1, RowsOf({row0, row1, row2, row1}));
    // The clip's left edge at x = 103 is 3 pixels into the source row, not on a byte boundary, so
    // bits must be shifted.
    GClipToSingleRectangle clip({103, 51, 113, 53}, 0, 1, 0);
    GClipFilter filter(&clip);
    filter.SetSource(&source);
    ASSERT_TRUE(filter.Open());
    GShortRect bounds;
    EXPECT_EQ(filter.GetBounds(bounds), GShortRect({103, 51, 113, 53}));
    EXPECT_EQ(filter.RowBufferSize(), 4u);
    const std::vector<Row> rows = ReadRows(filter, 4);
    ASSERT_EQ(rows.size(), 3u) << "rows below the clip are still delivered";
    // Source row 0 lies above the clip and is skipped at the source rather than read.
    EXPECT_EQ(source.skipped, 1);
    // Pixels 3 to 12 of row 1: 11000001 11 -> C1 C0.
    EXPECT_EQ(rows[0].bytes, Bytes({0xC1, 0xC0}));
    EXPECT_EQ(rows[0].index, 0);
    // Row 2's ten kept pixels are all set; the six bits after them in the second byte are cleared
    // to give 0xC0.
    EXPECT_EQ(rows[1].bytes, Bytes({0xFF, 0xC0}));
    // The fourth source row, below the clip, still comes out, with index 2 counted from the clip's
    // top.
    EXPECT_EQ(rows[2].index, 2);

    // Whole bytes of 8-bit rows move without a shift.
    TestRowSource bytes({0, 0, 6, 1}, 8, RowsOf({{1, 2, 3, 4, 5, 6}}));
    // Only x = 2 and 3 are kept; the clip's vertical span reaches past the one source row and cuts
    // nothing.
    GClipToSingleRectangle middle({2, -5, 4, 5}, 0, 1, 0);
    GClipFilter cut(&middle);
    cut.SetSource(&bytes);
    ASSERT_TRUE(cut.Open());
    const std::vector<Row> cutRows = ReadRows(cut, 1);
    ASSERT_EQ(cutRows.size(), 1u);
    EXPECT_EQ(cutRows[0].bytes, Bytes({3, 4}));
}

TEST(GClipFilterTest, LimitsRepeatsToTheClipHeight) {
    // Rows 0 and 1 above the clip, row 2 standing for rows 2 to 6, row 7 below the clip's
    // rows 2 to 4.
    TestRowSource source({0, 0, 8, 8}, 8,
                         {{Bytes(8, 1), 1}, {Bytes(8, 2), 1}, {Bytes(8, 3), 5}, {Bytes(8, 4), 1}});
    // The clip keeps rows 2 to 4, three rows.
    GClipToSingleRectangle clip({0, 2, 8, 5}, 0, 1, 0);
    GClipFilter filter(&clip);
    filter.SetSource(&source);
    ASSERT_TRUE(filter.Open());
    const std::vector<Row> rows = ReadRows(filter, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, Bytes(8, 3));
    EXPECT_EQ(rows[0].index, 0);
    // The repeat of 5 starting at row 2 is cut to the clip's 3 rows.
    EXPECT_EQ(rows[0].repeat, 3);
    EXPECT_EQ(rows[1].index, 5);
    // Source row 7 is delivered at index 5 (7 - 2) and keeps its own repeat of 1.
    EXPECT_EQ(rows[1].repeat, 1) << "a row below the clip";
}

TEST(GClipFilterTest, StaysOutWhereItWouldNotCut) {
    TestRowSource source({0, 0, 10, 10}, 8, {});
    // Every clip below is one the filter declines to open for: one equal to or larger than the
    // source, one beside it, the one named exterior (built with 1 as its second argument), a list
    // of two rectangles, the page clip and a null clip.
    GClipToSingleRectangle same({0, 0, 10, 10}, 0, 1, 0);
    GClipToSingleRectangle larger({-5, -5, 20, 20}, 0, 1, 0);
    GClipToSingleRectangle apart({20, 20, 30, 30}, 0, 1, 0);
    GClipToSingleRectangle exterior({2, 2, 5, 5}, 1, 1, 0);
    GShortRectList two;
    two.Append({0, 0, 2, 2});
    two.Append({4, 4, 6, 6});
    GClipToRectangle several(two, 0, 1, 0);
    GClipToPage page;
    for (const GClipAttribute* clip : std::initializer_list<const GClipAttribute*>{
             &same, &larger, &apart, &exterior, &several, &page, nullptr}) {
        GClipFilter filter(clip);
        filter.SetSource(&source);
        EXPECT_FALSE(filter.Open());
    }
}

// --- Dithering --------------------------------------------------------------------------------

TEST(GDitherFilterTest, AOneBitRowThroughItsPaletteGivesTheInverseOfItsBits) {
    // Palette (white, black): a set bit is black, grey 0, below 128: output 0.
    std::unique_ptr<GPaletteTable> palette(
        PaletteOf({GRGBColor(255, 255, 255, 255), GRGBColor(0, 0, 0, 255)}));
    // Twelve 1-bit pixels, 101100100111; the last four bits of the second byte are not pixels.
    TestRowSource source({0, 0, 12, 1}, 1, RowsOf({{0b10110010, 0b01110000}}), palette.get());
    // Every threshold is 128, so the matrix only separates grey 0 from grey 255.
    const Bytes cells(16, 128);
    GDitherMatrix matrix(4, 4, cells.data(), 600, 0);
    GDitherFilter filter(&matrix,
                         [](BYTE r, BYTE, BYTE) { return r == 255 ? BYTE(255) : BYTE(0); });
    filter.SetSource(&source);
    ASSERT_TRUE(filter.Open());
    EXPECT_EQ(filter.BitsPerPixel(), 1);
    EXPECT_EQ(filter.RowBufferSize(), 2u);
    const std::vector<Row> rows = ReadRows(filter, 1);
    ASSERT_EQ(rows.size(), 1u);
    // Each set source bit (black) becomes 0 and each clear bit (white) 1; the four padding bits
    // stay 0.
    EXPECT_EQ(rows[0].bytes, Bytes({0b01001101, 0b10000000}));
    const GPaletteTable* out = filter.GetPalette();
    ASSERT_NE(out, nullptr);
    GRGBColor first, second;
    out->GetEntry(0)->CopyTo(first);
    out->GetEntry(1)->CopyTo(second);
    EXPECT_EQ(first.GetRed(), 0);
    // The output palette maps bit 0 to red 0 and bit 1 to red 255, so a set output bit is a grey
    // that reached the threshold.
    EXPECT_EQ(second.GetRed(), 255);
}

TEST(GDitherFilterTest, DithersARepeatedRowOncePerDestinationRow) {
    // A matrix of 2 rows: thresholds 100 then 200. Grey 150 passes the first only; the next
    // source row, grey 250, passes both, though its first row meets the matrix's second row,
    // which the row before was dithered against already.
    const Bytes cells = {100, 200};
    GDitherMatrix matrix(1, 2, cells.data(), 600, 0);
    // One source row of grey 150 repeated 3 times, then grey 250 repeated 2 times.
    TestRowSource source({0, 0, 8, 5}, 8, {{Bytes(8, 150), 3}, {Bytes(8, 250), 2}});
    GDitherFilter filter(&matrix, nullptr);
    filter.SetSource(&source);
    ASSERT_TRUE(filter.Open());
    const std::vector<Row> rows = ReadRows(filter, 5);
    ASSERT_EQ(rows.size(), 5u);
    // Each source row is read once; only its dithering is repeated.
    EXPECT_EQ(source.reads, 2);
    EXPECT_EQ(rows[0].bytes, Bytes({0xFF}));
    // Row 1 meets the matrix's second row, 200, and grey 150 falls short of it; row 2 wraps back
    // to 100 and passes again.
    EXPECT_EQ(rows[1].bytes, Bytes({0x00}));
    EXPECT_EQ(rows[2].bytes, Bytes({0xFF}));
    EXPECT_EQ(rows[3].bytes, Bytes({0xFF}));
    EXPECT_EQ(rows[4].bytes, Bytes({0xFF}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[size_t(i)].index, i);
        // Repeats are spread out: every delivered row stands for itself alone, indexed 0 to 4.
        EXPECT_EQ(rows[size_t(i)].repeat, 1);
    }
}

// The matrix is tiled from the page's origin: a row starting at x = -3 (or 5) takes the
// thresholds of columns 5, 6, 7, 0, ... of an 8-wide matrix; widths up to 255 are indexed
// whole.
TEST(GDitherFilterTest, TilesWideMatricesFromThePageOrigin) {
    for (int32_t width : {8, 255}) {
        Bytes cells(static_cast<size_t>(width), 0);
        for (int32_t i = 0; i < width; ++i)
            cells[size_t(i)] = BYTE(i % 2 ? 255 : 0); // odd columns never pass
        GDitherMatrix matrix(BYTE(width), 1, cells.data(), 600, 0);
        // -259 wraps on a 255-wide matrix to column 251 ((-259 % 255) + 255 = -4 + 255); on an
        // 8-wide one -3 gives column 5.
        for (SHORT left : {SHORT(-3), SHORT(5), SHORT(-259)}) {
            const SHORT count = 300;
            TestRowSource source({left, 0, SHORT(left + count), 1}, 8,
                                 RowsOf({Bytes(size_t(count), 128)}));
            GDitherFilter filter(&matrix, nullptr);
            filter.SetSource(&source);
            ASSERT_TRUE(filter.Open());
            const std::vector<Row> rows = ReadRows(filter, 1);
            ASSERT_EQ(rows.size(), 1u);
            for (int32_t x = 0; x < count; ++x) {
                // The page column of pixel x, brought into 0 to width - 1 even when left + x is
                // negative.
                const int32_t column = (((left + x) % width) + width) % width;
                const bool set = rows[0].bytes[size_t(x / 8)] & (0x80 >> (x % 8));
                ASSERT_EQ(set, column % 2 == 0)
                    << "width " << width << " left " << left << " x " << x;
            }
        }
    }
}

TEST(GDitherFilterTest, WithoutAMatrixAPlainThreshold) {
    TestRowSource source({0, 0, 4, 1}, 8, RowsOf({{127, 128, 0, 255}}));
    GDitherFilter filter(nullptr, nullptr);
    filter.SetSource(&source);
    ASSERT_TRUE(filter.Open());
    const std::vector<Row> rows = ReadRows(filter, 1);
    ASSERT_EQ(rows.size(), 1u);
    // Without a matrix a pixel is set when its grey reaches 128: 127 and 0 give 0, 128 and 255
    // give 1.
    EXPECT_EQ(rows[0].bytes, Bytes({0b01010000}));

    // 1- and 4-bit pixels without a palette are levels of grey wherever they sit in a byte.
    TestRowSource bits({0, 0, 8, 1}, 1, RowsOf({{0b01010101}}));
    GDitherFilter plain(nullptr, nullptr);
    plain.SetSource(&bits);
    ASSERT_TRUE(plain.Open());
    EXPECT_EQ(ReadRows(plain, 1).at(0).bytes, Bytes({0b01010101}));
    // The nibbles 7, F, 0, 8 give 0, 1, 0, 1: on the 4-bit scale, 7 falls below the threshold and
    // 8 reaches it.
    TestRowSource nibbles({0, 0, 4, 1}, 4, RowsOf({{0x7F, 0x08}}));
    GDitherFilter levels(nullptr, nullptr);
    levels.SetSource(&nibbles);
    ASSERT_TRUE(levels.Open());
    EXPECT_EQ(ReadRows(levels, 1).at(0).bytes, Bytes({0b01010000}));
}

TEST(GDitherFilterTest, RefusesOtherDepths) {
    // 1-, 4- and 8-bit rows open, as the tests above show; 2, 16, 24 and 32 bits do not.
    for (BYTE bits : {BYTE(2), BYTE(16), BYTE(24), BYTE(32)}) {
        TestRowSource source({0, 0, 4, 1}, bits, {});
        GDitherFilter filter(nullptr, nullptr);
        filter.SetSource(&source);
        EXPECT_FALSE(filter.Open()) << int(bits);
    }
}

// --- Stages that pass rows on --------------------------------------------------------------

// The pass-through stage stands in for the scaling one and skips at its source as that does
// at equal sizes; the dither stage leaves the row position alone.
TEST(GScanlineStagesTest, ThePassThroughStageSkipsAtItsSourceAndTheDitherStageDoesNot) {
    TestRowSource source({0, 0, 8, 4}, 8, RowsOf({Bytes(8, 1), Bytes(8, 2)}));
    // The pass-through stage reports its own rectangle, 10 to 18 by 10 to 14, not the source's 0
    // to 8 by 0 to 4.
    GPassThroughFilter pass({10, 10, 18, 14});
    pass.SetSource(&source);
    ASSERT_TRUE(pass.Open());
    GDitherFilter dither(nullptr, nullptr);
    dither.SetSource(&pass);
    ASSERT_TRUE(dither.Open());
    // A skip given to the dither stage does not reach the source.
    dither.SkipRows(1);
    EXPECT_EQ(source.skipped, 0);
    pass.SkipRows(1);
    EXPECT_EQ(source.skipped, 1);
    GShortRect bounds;
    EXPECT_EQ(pass.GetBounds(bounds), GShortRect({10, 10, 18, 14}));
    EXPECT_EQ(pass.RowBufferSize(), source.RowBufferSize());
    // The row after the skipped one holds grey 2, below the plain threshold of 128, so all eight
    // output bits are clear.
    EXPECT_EQ(ReadRows(dither, 1).at(0).bytes, Bytes({0x00}));
}

} // namespace
