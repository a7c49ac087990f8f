/*
 * Tests GBitmap and the reference-counted GBitmapImp store its copies share. The largest part
 * checks GetScanLines: it converts a span of one row, for each depth, plane count, mask set, order
 * and layout, into the requested byte order, and scanLine checks that nothing lands past the count
 * it answers. Other tests cover run-length data decoded when the store is built, construction
 * limits, sharing, the indexed copy into an 8-bit or 1-bit palette bitmap, and the stored form's
 * exact bytes, round trips and refusal of damaged input. makeBitmap copies every data list into
 * bytes the bitmap owns.
 */
#include "graphics/GBitmap.h"
#include "graphics/GBitmapImp.h"
#include "graphics/GColor.h"
#include "graphics/GPaletteTable.h"
#include "kv/KvMemoryFile.h"
#include "kv/KvStreamFile.h"
#include "tests/graphics/BitmapTestSupport.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The nil object, where no palette is.
const std::string kNil = le16(0xFFFF) + le32(0);

// A rectangle from the origin, so its right and bottom equal the width and height; the span and
// row arguments of GetScanLines count from the rectangle's corner.
GShortRect wide(SHORT width, SHORT height = 1) { return {0, 0, width, height}; }

// --- Conversion of spans -----------------------------------------------------------------

struct SpanCase {
    // Shown through SCOPED_TRACE so that a failing case can be found.
    const char* name;
    BitmapShape shape;
    // Copied by makeBitmap, so the case's own vector is never referenced by the bitmap.
    Bytes data;
    // The span is left inclusive and right exclusive, so a right of 1 asks for the single pixel 0.
    SHORT left;
    SHORT right;
    SHORT y;
    // In these cases, 2 gives blue, green, red under order 0, and 3 gives red, green, blue; order
    // 1 swaps both. Requests 0, 1 and 4 go through a conversion callback.
    LONG request;
    Bytes expected;
};

TEST(GBitmapScanLines, ConvertEveryDepthAndLayout) {
    // Worked cases: 0x7FFF under the default 5-5-5 masks has 31 in each component, and 31 * 8 =
    // 248. "1-bit from bit 3" reads bits 3 to 11 of 0001 1111 1000 0000, which are 111111000,
    // packed from the high bit as 0xFC 0x00. "4-bit from an odd nibble" takes nibbles 2, 3, 4 and
    // pads the last byte with 0, giving 0x23 0x40. With three 8-bit planes of two bytes each,
    // pixel 0 is (1, 3, 5) and pixel 1 is (2, 4, 6).
    const SpanCase cases[] = {
        {"16-bit default masks: 5 bits scale by 8",
         {wide(1), 16},
         {0xFF, 0x7F},
         0,
         1,
         0,
         2,
         {248, 248, 248}},
        {"16-bit default masks: red only", {wide(1), 16}, {0x00, 0x7C}, 0, 1, 0, 2, {0, 0, 248}},
        {"16-bit default masks swapped", {wide(1), 16}, {0x00, 0x7C}, 0, 1, 0, 3, {248, 0, 0}},
        {"32-bit default masks, order 0, request 2",
         {wide(1), 32},
         {10, 20, 30, 40},
         0,
         1,
         0,
         2,
         {10, 20, 30}},
        {"32-bit default masks, order 0, request 3",
         {wide(1), 32},
         {10, 20, 30, 40},
         0,
         1,
         0,
         3,
         {30, 20, 10}},
        {"32-bit, order 1 swaps request 2",
         {wide(1), 32, 1, 1},
         {10, 20, 30, 40},
         0,
         1,
         0,
         2,
         {30, 20, 10}},
        {"32-bit, order 1 and request 3 swap twice",
         {wide(1), 32, 1, 1},
         {10, 20, 30, 40},
         0,
         1,
         0,
         3,
         {10, 20, 30}},
        {"24-bit copied", {wide(2), 24}, {1, 2, 3, 4, 5, 6}, 0, 2, 0, 2, {1, 2, 3, 4, 5, 6}},
        {"24-bit swapped", {wide(2), 24}, {1, 2, 3, 4, 5, 6}, 0, 2, 0, 3, {3, 2, 1, 6, 5, 4}},
        {"24-bit swapped, four at a time and the rest",
         {wide(7), 24},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
         1,
         7,
         0,
         3,
         {6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16, 21, 20, 19}},
        {"32-bit rows of several pixels",
         {wide(3), 32},
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0},
         0,
         3,
         0,
         3,
         {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"24-bit from the second pixel", {wide(2), 24}, {1, 2, 3, 4, 5, 6}, 1, 2, 0, 2, {4, 5, 6}},
        {"8-bit bytes", {wide(4), 8}, {1, 2, 3, 4}, 1, 3, 0, 2, {2, 3}},
        {"8-bit three planes in plane order",
         {wide(2), 8, 3},
         {1, 2, 3, 4, 5, 6},
         0,
         2,
         0,
         2,
         {1, 3, 5, 2, 4, 6}},
        {"8-bit three planes swapped",
         {wide(2), 8, 3},
         {1, 2, 3, 4, 5, 6},
         0,
         2,
         0,
         3,
         {5, 3, 1, 6, 4, 2}},
        {"8-bit three planes give triplets for a callback request",
         {wide(2), 8, 3},
         {1, 2, 3, 4, 5, 6},
         1,
         2,
         0,
         0,
         {2, 4, 6}},
        {"8-bit three planes with padded rows",
         {wide(2), 8, 3, 0, 0, 0, 4},
         {1, 2, 0, 0, 3, 4, 0, 0, 5, 6},
         1,
         2,
         0,
         2,
         {2, 4, 6}},
        // Planes 101, 011, 110: pixels 5, 3, 6; the odd pixel's partner nibble is 7.
        {"1-bit three planes as nibbles",
         {wide(3), 1, 3},
         {0xA0, 0x60, 0xC0},
         0,
         3,
         0,
         2,
         {0x53, 0x67}},
        {"1-bit three planes swapped",
         {wide(3), 1, 3},
         {0xA0, 0x60, 0xC0},
         0,
         3,
         0,
         3,
         {0x56, 0x37}},
        {"1-bit three planes from an odd pixel",
         {wide(3), 1, 3},
         {0xA0, 0x60, 0xC0},
         1,
         3,
         0,
         2,
         {0x36}},
        {"1-bit three planes, one pixel", {wide(3), 1, 3}, {0xA0, 0x60, 0xC0}, 2, 3, 0, 2, {0x67}},
        {"1-bit from bit 3", {wide(16), 1}, {0x1F, 0x80}, 3, 12, 0, 2, {0xFC, 0x00}},
        {"1-bit whole bytes", {wide(16), 1}, {0x1F, 0x80}, 0, 16, 0, 2, {0x1F, 0x80}},
        {"1-bit last bits of the row",
         {wide(10), 1, 1, 0, 0, 0, 4},
         {0x00, 0xC0, 0xFF, 0xFF},
         8,
         10,
         0,
         2,
         {0xC0}},
        {"4-bit from an odd nibble", {wide(6), 4}, {0x12, 0x34, 0x56}, 1, 4, 0, 2, {0x23, 0x40}},
        {"4-bit from an odd nibble, even count",
         {wide(6), 4},
         {0x12, 0x34, 0x56},
         1,
         5,
         0,
         2,
         {0x23, 0x45}},
        {"4-bit to the row's last nibble",
         {wide(6), 4},
         {0x12, 0x34, 0x56},
         3,
         6,
         0,
         2,
         {0x45, 0x60}},
        {"4-bit from an even nibble", {wide(6), 4}, {0x12, 0x34, 0x56}, 2, 6, 0, 2, {0x34, 0x56}},
        // 5-6-5: counts below 8 multiply by 255 / (2^n - 1), i.e. 8 and 4.
        {"16-bit given masks below 8 bits",
         {wide(1), 16, 1, 0, 0, 0, 1, 1, 0xF800, 0x07E0, 0x1F},
         {0xFF, 0xFF},
         0,
         1,
         0,
         2,
         {248, 252, 248}},
        {"32-bit given masks of 8 bits",
         {wide(1), 32, 1, 0, 0, 0, 1, 1, 0xFF, 0xFF00, 0xFF0000},
         {10, 20, 30, 40},
         0,
         1,
         0,
         2,
         {30, 20, 10}},
        // 10 bits divide by 1023 / 255 = 4: red 1023 -> 255, green 512 -> 128.
        {"32-bit given masks above 8 bits",
         {wide(1), 32, 1, 0, 0, 0, 1, 1, 0x3FF00000, 0x000FFC00, 0x3FF},
         {0x00, 0x00, 0xF8, 0x3F},
         0,
         1,
         0,
         2,
         {0, 128, 255}},
        // 32 bits divide by 16,843,009 without overflow: 0x80000000 -> 127.
        {"32-bit mask of all 32 bits",
         {wide(2), 32, 1, 0, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80},
         0,
         2,
         0,
         2,
         {0, 0, 255, 0, 0, 127}},
        {"a mask without bits gives 0",
         {wide(1), 16, 1, 0, 0, 0, 1, 1, 0, 0x03E0, 0x10000},
         {0xFF, 0x7F},
         0,
         1,
         0,
         2,
         {0, 248, 0}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap bitmap = makeBitmap(c.shape, c.data);
        ASSERT_FALSE(bitmap.IsEmpty());
        // scanLine also fails the case if any byte past the answered count was written.
        EXPECT_EQ(scanLine(bitmap, c.left, c.right, c.y, c.request), c.expected);
    }
}

TEST(GBitmapScanLines, LongSpansConvertAsSinglePixels) {
    // Long spans go several pixels at a time where the machine allows; each pixel must come out
    // as it does alone, from aligned and unaligned starts.
    Bytes values16;
    // Every 16-bit value appears once, little-endian, so the 256 rows of 512 bytes hold all 65,536
    // pixel values.
    for (uint32_t v = 0; v < 65536; ++v)
        values16.insert(values16.end(), {BYTE(v), BYTE(v >> 8)});
    Bytes values32;
    // The top byte of a multiplied counter gives varied bytes. 4 * 65,536 bytes fill 256 x 256
    // pixels of 32 bits, and 24-bit pixels use the first three quarters.
    for (uint32_t v = 0; v < 4 * 65536; ++v)
        values32.push_back(BYTE(v * 2654435761u >> 24));
    struct LongCase {
        const char* name;
        BitmapShape shape;
        const Bytes* data;
    };
    const LongCase cases[] = {
        {"16-bit default masks", {wide(256, 256), 16}, &values16},
        {"16-bit 5-6-5, order 1",
         {wide(256, 256), 16, 1, 1, 0, 0, 1, 1, 0xF800, 0x07E0, 0x1F},
         &values16},
        {"16-bit scattered masks",
         {wide(256, 256), 16, 1, 0, 0, 0, 1, 1, 0xA5A5, 0x0FF0, 0x8001},
         &values16},
        {"16-bit counts above 8",
         {wide(256, 256), 16, 1, 0, 0, 0, 1, 1, 0xFFFF, 0x3FF, 0},
         &values16},
        {"32-bit default masks", {wide(256, 256), 32}, &values32},
        {"32-bit byte masks, order 1",
         {wide(256, 256), 32, 1, 1, 0, 0, 1, 1, 0xFF000000, 0xFF, 0xFF00},
         &values32},
        {"32-bit masks of 7 bits",
         {wide(256, 256), 32, 1, 0, 0, 0, 1, 1, 0x7F, 0x7F00, 0x7F0000},
         &values32},
        {"24-bit", {wide(256, 256), 24}, &values32},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap bitmap = makeBitmap(c.shape, *c.data);
        // Rows 0, 51, 102, 153, 204 and 255: six rows that include the first and the last.
        for (SHORT y = 0; y < 256; y += 51) {
            for (LONG request : {2, 3}) {
                // Starting at pixel 3 makes the long span begin off any multi-pixel boundary that
                // pixel 0 would give.
                for (SHORT left : {SHORT(0), SHORT(3)}) {
                    Bytes alone;
                    for (SHORT x = left; x < 256; ++x) {
                        const Bytes pixel = scanLine(bitmap, x, SHORT(x + 1), y, request);
                        alone.insert(alone.end(), pixel.begin(), pixel.end());
                    }
                    // ASSERT stops at the first failing row, since any later rows would repeat the
                    // same difference.
                    ASSERT_EQ(scanLine(bitmap, left, 256, y, request), alone)
                        << "row " << y << ", request " << request << ", from " << left;
                }
            }
        }
    }
}

TEST(GBitmapScanLines, DepthAndRowBytesFollowTheOutput) {
    // Each entry is stored bits, planes and the output depth. Three 1-bit planes give 4-bit
    // nibbles, three 8-bit planes give 24 bits, and 16 and 32 bits both give 24.
    const std::tuple<BYTE, BYTE, BYTE> depths[] = {{1, 1, 1},   {1, 3, 4},  {4, 1, 4},
                                                   {8, 1, 8},   {8, 3, 24}, {16, 1, 24},
                                                   {24, 1, 24}, {32, 1, 24}};
    for (auto [bits, planes, depth] : depths) {
        SCOPED_TRACE(testing::Message() << int(bits) << " x " << int(planes));
        const GBitmap bitmap = makeBitmap({wide(9), bits, planes}, Bytes(200, 0));
        EXPECT_EQ(bitmap.GetBitsPerPixel(), depth);
        // The span 2..7 is 5 pixels, so depth 24 needs (120 + 7) / 8 = 15 bytes and depth 4 needs
        // (20 + 7) / 8 = 3.
        EXPECT_EQ(bitmap.GetRowBytes(2, 7), (depth * 5u + 7) / 8);
        // Stored rows use the depth of one plane.
        EXPECT_EQ(bitmap.GetStore()->GetStoredRowBytes(), (9u * bits + 7) / 8);
    }
    // Five 8-bit pixels padded to a multiple of 4 make an aligned row of 8 bytes.
    const GBitmap aligned = makeBitmap({wide(5), 8, 1, 0, 0, 0, 4}, Bytes(8, 0));
    EXPECT_EQ(aligned.GetStore()->GetAlignedRowBytes(), 8u);
}

TEST(GBitmapScanLines, CallbackModeHandsEachPixelOverInTheOrderOfItsDepth) {
    struct CallbackCase {
        const char* name;
        BitmapShape shape;
        Bytes data;
        std::array<BYTE, 3> given;
    };
    // The triple handed over depends on depth and order. 16 and 24 bits follow the order flag, but
    // 32 bits always give red, green, blue, whatever the order.
    const CallbackCase cases[] = {
        {"16-bit, order 1: red, green, blue", {wide(1), 16, 1, 1}, {0x00, 0x7C}, {248, 0, 0}},
        {"16-bit, order 0: blue, green, red", {wide(1), 16, 1, 0}, {0x00, 0x7C}, {0, 0, 248}},
        {"24-bit, order 1: as stored", {wide(1), 24, 1, 1}, {1, 2, 3}, {1, 2, 3}},
        {"24-bit, order 0: reversed", {wide(1), 24, 1, 0}, {1, 2, 3}, {3, 2, 1}},
        {"32-bit, order 0: red, green, blue", {wide(1), 32, 1, 0}, {10, 20, 30, 40}, {30, 20, 10}},
        {"32-bit, order 1: red, green, blue", {wide(1), 32, 1, 1}, {10, 20, 30, 40}, {30, 20, 10}},
    };
    for (const CallbackCase& c : cases) {
        // Requests 0, 1 and 4 all take the callback path, so each must give the same single call.
        for (LONG request : {0, 1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", request " << request);
            GBitmap bitmap = makeBitmap(c.shape, c.data);
            std::vector<std::array<BYTE, 3>> calls;
            bitmap.SetConversionCallback([&calls](BYTE first, BYTE second, BYTE third) {
                calls.push_back({first, second, third});
                return BYTE(0x42);
            });
            // The callback's answer is the only byte written for the pixel.
            EXPECT_EQ(scanLine(bitmap, 0, 1, 0, request), Bytes{0x42});
            EXPECT_EQ(calls, (std::vector<std::array<BYTE, 3>>{c.given}));
        }
    }
    // One byte per pixel: the answer is the pixel count.
    GBitmap row = makeBitmap({wide(5), 24}, Bytes(15, 9));
    row.SetConversionCallback([](BYTE a, BYTE, BYTE) { return a; });
    // Four pixels of the span 1..5 give four bytes, each the callback's first argument, 9.
    EXPECT_EQ(scanLine(row, 1, 5, 0, 1), Bytes(4, 9));
    // Without a callback nothing is converted.
    EXPECT_EQ(scanLine(makeBitmap({wide(5), 24}, Bytes(15, 9)), 0, 5, 0, 0), Bytes{});
}

TEST(GBitmapScanLines, RequestsOutsideTheBitmapOrItsDataWriteNothing) {
    const GBitmap bitmap = makeBitmap({{3, 4, 7, 6}, 8}, Bytes(8, 1));
    // The bitmap's rectangle starts at (3, 4) but is 4 wide and 2 high, so spans and rows count
    // from its corner. Each entry is a row outside 0..1, a span reaching outside 0..4, or an empty
    // or reversed span.
    const std::tuple<SHORT, SHORT, SHORT> outside[] = {
        {0, 4, -1}, {0, 4, 2}, {-1, 4, 0}, {0, 5, 0}, {2, 2, 0}, {3, 1, 0}, {0, 4, 32767}};
    for (auto [left, right, y] : outside) {
        SCOPED_TRACE(testing::Message() << left << ".." << right << " row " << y);
        EXPECT_EQ(scanLine(bitmap, left, right, y, 2), Bytes{});
    }
    // A span and row inside the rectangle do read, so the cases above fail only because of where
    // they lie.
    EXPECT_EQ(scanLine(bitmap, 0, 4, 1, 2), Bytes(4, 1));

    // Data short of its rows: the rows it holds whole are read, the others are not.
    const GBitmap shortData = makeBitmap({wide(4, 3), 8, 1, 0, 0, 0, 4}, Bytes(9, 5));
    EXPECT_EQ(scanLine(shortData, 0, 4, 1, 2), Bytes(4, 5));
    EXPECT_EQ(scanLine(shortData, 0, 4, 2, 2), Bytes{});
    // The last row needs only its row bytes, not its padding.
    const GBitmap unpaddedEnd = makeBitmap({wide(3, 2), 8, 1, 0, 0, 0, 4}, Bytes(7, 5));
    EXPECT_EQ(scanLine(unpaddedEnd, 0, 3, 1, 2), Bytes(3, 5));
    // Three planes need all three.
    const GBitmap planar = makeBitmap({wide(2), 8, 3}, Bytes(5, 5));
    EXPECT_EQ(scanLine(planar, 0, 2, 0, 2), Bytes{});
    // No data at all.
    EXPECT_EQ(scanLine(makeBitmap({wide(2), 8}, {}), 0, 2, 0, 2), Bytes{});

    // Depths and layouts without a conversion.
    for (auto [bits, planes] :
         {std::pair<BYTE, BYTE>{0, 1}, {2, 1}, {12, 1}, {40, 1}, {8, 2}, {16, 3}, {8, 0}}) {
        SCOPED_TRACE(testing::Message() << int(bits) << " x " << int(planes));
        EXPECT_EQ(scanLine(makeBitmap({wide(2), bits, planes}, Bytes(64, 1)), 0, 2, 0, 2), Bytes{});
    }
}

TEST(GBitmapScanLines, BottomUpRowsCountFromTheTop) {
    // Three rows of two pixels, marked 1, 2 and 3 in the order stored.
    const Bytes rows = {1, 1, 2, 2, 3, 3};
    // The second rectangle has a non-zero top, so row numbers are shown to be relative to the
    // rectangle and not absolute.
    for (GShortRect rect : {GShortRect{0, 0, 2, 3}, GShortRect{5, 10, 7, 13}}) {
        SCOPED_TRACE(testing::Message() << "top " << rect.top);
        const GBitmap topDown = makeBitmap({rect, 8}, rows);
        const GBitmap bottomUp = makeBitmap({rect, 8, 1, 0, 0, 1}, rows);
        EXPECT_EQ(scanLine(topDown, 0, 2, 0, 2), (Bytes{1, 1}));
        // Bottom-up, row 0 is the last stored row.
        EXPECT_EQ(scanLine(bottomUp, 0, 2, 0, 2), (Bytes{3, 3}));
        EXPECT_EQ(scanLine(bottomUp, 0, 2, 2, 2), (Bytes{1, 1}));
        // Row 3 is past the three rows in either layout.
        EXPECT_EQ(scanLine(bottomUp, 0, 2, 3, 2), Bytes{});
    }
}

TEST(GBitmapScanLines, BandedRowsStartAtTheirBandsIncrement) {
    // Two rows per band, bands 65,536 bytes apart; rows of 2 bytes padded to 4.
    Bytes data(2 * 65536 + 4, 0);
    for (int band = 0; band < 3; ++band) {
        // The size check skips the row that would lie past the data, so the third band's second
        // row is never written.
        for (int row = 0; row < 2 && band * 65536 + row * 4 + 2 <= int(data.size()); ++row) {
            data[band * 65536 + row * 4] = BYTE(band * 2 + row + 1);
            data[band * 65536 + row * 4 + 1] = BYTE(band * 2 + row + 1);
        }
    }
    // Alignment 4, band increment 1 and 2 rows per band. Row y starts at (y / 2) * 65,536 + (y %
    // 2) * 4, and each filled row holds y + 1.
    const GBitmap banded = makeBitmap({wide(2, 6), 8, 1, 0, 0, 0, 4, 0, 0, 0, 0, 1, 2}, data);
    EXPECT_TRUE(banded.HasBands());
    for (SHORT y = 0; y < 5; ++y)
        EXPECT_EQ(scanLine(banded, 0, 2, y, 2), Bytes(2, BYTE(y + 1))) << y;
    // Row 5 would start at 131,076: the end of the data.
    EXPECT_EQ(scanLine(banded, 0, 2, 5, 2), Bytes{});
    // Bottom-up bands address from the last row.
    const GBitmap bottomUp = makeBitmap({wide(2, 5), 8, 1, 0, 0, 1, 4, 0, 0, 0, 0, 1, 2}, data);
    // Five rows bottom-up put row 0 at stored row 4, the first row of the third band, which holds
    // 5.
    EXPECT_EQ(scanLine(bottomUp, 0, 2, 0, 2), Bytes(2, 5));
    // Bands without rows address nothing.
    EXPECT_EQ(
        scanLine(makeBitmap({wide(2, 2), 8, 1, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0}, data), 0, 2, 0, 2),
        Bytes{});
}

// --- Run-length data ---------------------------------------------------------------------

struct RunCase {
    const char* name;
    LONG compression;
    SHORT width;
    SHORT height;
    Bytes stream;
    // Only the pixel bytes of each row, without padding.
    std::vector<Bytes> rows; // as GetScanLines gives them
};

// The store decodes run-length data at construction: afterwards it is no longer compressed, and
// its data holds height + 1 rows of plain row bytes. A 4 x 2 8-bit case, for example, gives 3 * 4
// = 12 bytes.
TEST(GBitmapRuns, DecodeWhenTheStoreIsMade) {
    // Traced: {3, 5, 0, 0, 0, 1} is three pixels of 5, then 0 0 ends the line and 0 1 ends the
    // bitmap. In the first delta case, one 7 leaves x at 1; then 0 2 with 2 and 1 moves 2 right
    // and 1 down, to (3, 1), where 9 is put. Literal runs of odd length are followed by one pad
    // byte, which is skipped.
    const RunCase cases[] = {
        {"8-bit run, end of line, end of bitmap",
         2,
         4,
         2,
         {3, 5, 0, 0, 0, 1},
         {{5, 5, 5, 0}, {0, 0, 0, 0}}},
        {"4-bit run alternates the nibbles", 1, 4, 1, {4, 0x12}, {{0x12, 0x12}}},
        {"a run wraps into the next row", 2, 4, 2, {6, 3}, {{3, 3, 3, 3}, {3, 3, 0, 0}}},
        {"end of line at the start of a row does nothing",
         2,
         2,
         2,
         {0, 0, 1, 6, 0, 0, 1, 7},
         {{6, 0}, {7, 0}}},
        {"delta moves down, then right",
         2,
         4,
         3,
         {1, 7, 0, 2, 2, 1, 1, 9},
         {{7, 0, 0, 0}, {0, 0, 0, 9}, {0, 0, 0, 0}}},
        {"delta across the row end", 2, 3, 2, {0, 2, 4, 0, 1, 9}, {{0, 0, 0}, {0, 9, 0}}},
        {"8-bit literal run with its pad byte",
         2,
         4,
         1,
         {0, 3, 1, 2, 3, 0xEE, 1, 4},
         {{1, 2, 3, 4}}},
        {"8-bit literal run of an even count", 2, 4, 1, {0, 4, 1, 2, 3, 4}, {{1, 2, 3, 4}}},
        {"4-bit literal run with its pad byte",
         1,
         6,
         1,
         {0, 5, 0x12, 0x34, 0x50, 0xEE, 1, 0x60},
         {{0x12, 0x34, 0x56}}},
        {"an odd final byte ends it", 2, 4, 1, {2, 5, 7}, {{5, 5, 0, 0}}},
        {"a delta cut short ends it", 2, 4, 1, {1, 5, 0, 2, 3}, {{5, 0, 0, 0}}},
        {"a literal run cut short keeps what is whole", 2, 4, 1, {0, 4, 1, 2}, {{1, 2, 0, 0}}},
        {"a 4-bit literal run cut short", 1, 6, 1, {0, 6, 0x12, 0x34}, {{0x12, 0x34, 0x00}}},
        {"a run past the last row is dropped", 2, 2, 1, {255, 1}, {{1, 1}}},
        {"a delta past the last row ends it", 2, 2, 1, {0, 2, 0, 9, 2, 1}, {{0, 0}}},
        {"nothing to decode", 2, 3, 1, {}, {{0, 0, 0}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compression 1 holds 4-bit pixels and 2 holds 8-bit pixels; the cases use no other
        // values.
        const BYTE bits = c.compression == 1 ? 4 : 8;
        const GBitmap bitmap =
            makeBitmap({wide(c.width, c.height), bits, 1, 0, c.compression}, c.stream);
        ASSERT_FALSE(bitmap.IsEmpty());
        EXPECT_FALSE(bitmap.IsCompressed());
        const DWORD rowBytes = (DWORD(c.width) * bits + 7) / 8;
        EXPECT_EQ(bitmap.GetDataSize(), DWORD(c.height + 1) * rowBytes);
        for (SHORT y = 0; y < c.height; ++y)
            EXPECT_EQ(scanLine(bitmap, 0, c.width, y, 2), c.rows[size_t(y)]) << "row " << y;
    }
}

TEST(GBitmapRuns, DecodedRowsKeepTheirAlignment) {
    // Alignment 4 and bottom-up: the stream's two runs fill stored rows 0 and 1 with 1s and 2s.
    // The padded rows give (2 + 1) * 4 = 12 bytes.
    const GBitmap bitmap = makeBitmap({wide(3, 2), 8, 1, 0, 2, 1, 4}, {3, 1, 3, 2});
    EXPECT_EQ(bitmap.GetDataSize(), 12u);
    EXPECT_EQ(Bytes(bitmap.GetBits(), bitmap.GetBits() + 12),
              (Bytes{1, 1, 1, 0, 2, 2, 2, 0, 0, 0, 0, 0}));
    // Stored bottom-up: row 0 of the stream is the bottom row.
    EXPECT_EQ(scanLine(bitmap, 0, 3, 0, 2), Bytes(3, 2));
}

// --- Construction ------------------------------------------------------------------------

TEST(GBitmap, RectanglesRunningBackwardsMakeAnEmptyBitmap) {
    // A right left of the left or a bottom above the top makes the bitmap empty, even with a
    // palette given.
    for (GShortRect rect : {GShortRect{5, 0, 4, 1}, GShortRect{0, 5, 1, 4}}) {
        const GBitmap bitmap = makeBitmap({rect, 8}, Bytes(4, 0), new GPaletteTable);
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.GetDataSize(), 0u);
        EXPECT_EQ(scanLine(bitmap, 0, 1, 0, 2), Bytes{});
    }
    // An empty rectangle is a bitmap without pixels.
    const GBitmap none = makeBitmap({wide(0, 0), 8}, {});
    EXPECT_FALSE(none.IsEmpty());
    EXPECT_EQ(none.GetRowBytes(0, 0), 0u);
    // Sizes beyond 32 bits: a row of 65,535 pixels of 32 bits fits, but the 65,536 rows that
    // run-length data decodes into do not.
    const GBitmap huge = makeBitmap({{-32768, -32768, 32767, 32767}, 32, 1, 0, 2, 0, 255}, {0, 1});
    // Alignment 255 over a 65,535-pixel square, with one row more for the decode, goes beyond 32
    // bits, so the bitmap is empty.
    EXPECT_TRUE(huge.IsEmpty());
}

TEST(GBitmap, MasksOfSixteenAndThirtyTwoBitPixels) {
    struct MaskCase {
        BitmapShape shape;
        // Each component is the mask as kept, its number of bits within the pixel, and its shift.
        std::array<GBitmapImp::Component, 3> components;
    };
    // 0x1FF00 in a 16-bit pixel counts only 0xFF00: 8 bits at shift 8, with the mask kept whole. A
    // 32-bit mask 0x80000000 is one bit at shift 31.
    const MaskCase cases[] = {
        {{wide(1), 16}, {{{0x7C00, 5, 10}, {0x03E0, 5, 5}, {0x001F, 5, 0}}}},
        {{wide(1), 32}, {{{0xFF0000, 8, 16}, {0x00FF00, 8, 8}, {0x0000FF, 8, 0}}}},
        {{wide(1), 16, 1, 0, 0, 0, 1, 1, 0xF800, 0x07E0, 0x001F},
         {{{0xF800, 5, 11}, {0x07E0, 6, 5}, {0x001F, 5, 0}}}},
        // Only the bits within the sample count; a mask without any gives 0 and 0.
        {{wide(1), 16, 1, 0, 0, 0, 1, 1, 0x30000, 0x1FF00, 0x80000000},
         {{{0x30000, 0, 0}, {0x1FF00, 8, 8}, {0x80000000, 0, 0}}}},
        {{wide(1), 32, 1, 0, 0, 0, 1, 1, 0x80000000, 0xFFFFFFFF, 0},
         {{{0x80000000, 1, 31}, {0xFFFFFFFF, 32, 0}, {0, 0, 0}}}},
        // Other depths keep the masks given and take no shifts.
        {{wide(1), 8, 1, 0, 0, 0, 1, 1, 0xF0, 0x0F, 0x3},
         {{{0xF0, 0, 0}, {0x0F, 0, 0}, {3, 0, 0}}}},
    };
    for (const MaskCase& c : cases) {
        const GBitmap bitmap = makeBitmap(c.shape, Bytes(4, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bitmap.GetStore()->GetComponent(i), c.components[size_t(i)]) << i;
        // The accessors answer the mask as kept, not only its bits within the pixel.
        EXPECT_EQ(bitmap.GetRedMask(), c.components[0].mask);
        EXPECT_EQ(bitmap.GetBlueMask(), c.components[2].mask);
    }
}

TEST(GBitmap, CopiesShareOneStore) {
    GBitmap first = makeBitmap({wide(2), 8}, {1, 2}, new GPaletteTable);
    GBitmapImp* store = first.GetStore();
    // makeBitmap gives a store that only this handle uses.
    EXPECT_EQ(store->GetUseCount(), 1);
    {
        GBitmap second(first);
        EXPECT_EQ(second.GetStore(), store);
        EXPECT_EQ(store->GetUseCount(), 2);
        GBitmap third;
        third = second;
        EXPECT_EQ(store->GetUseCount(), 3);
        const GBitmap& alias = third;
        // Assigning a handle to itself leaves the count at 3.
        third = alias;
        EXPECT_EQ(store->GetUseCount(), 3);
        // A change through one handle is seen through all.
        second.SetPalette(nullptr);
        EXPECT_EQ(first.GetPalette(), nullptr);
        EXPECT_TRUE(third.IsSameContents(&first));
    }
    // Leaving the scope released two handles, and the third's assignment did not add a use.
    EXPECT_EQ(store->GetUseCount(), 1);
    first = GBitmap();
    // Assigning a default GBitmap leaves the first handle empty.
    EXPECT_TRUE(first.IsEmpty());
}

TEST(GBitmap, OwnDataCopiesBorrowedBytes) {
    Bytes borrowed = {1, 2, 3, 4};
    // A first argument of 0 makes the bitmap use the caller's bytes as they are. makeBitmap passes
    // 1 with an array it allocated.
    GBitmap bitmap(0, borrowed.data(), 4, 1, wide(4), 8, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(bitmap.GetBits(), borrowed.data());
    // OwnData copies the borrowed bytes, so the later overwrite of the vector cannot reach the
    // pixels.
    EXPECT_TRUE(bitmap.OwnData());
    EXPECT_NE(bitmap.GetBits(), borrowed.data());
    borrowed.assign(4, 0);
    EXPECT_EQ(scanLine(bitmap, 0, 4, 0, 2), (Bytes{1, 2, 3, 4}));
    // One row more than the height: (1 + 1) * 4 bytes for a 4 x 1 8-bit bitmap.
    EXPECT_EQ(bitmap.GetDecodedSize(), 4u);
}

TEST(GBitmap, ContentsCompareStoresFieldByField) {
    const GBitmap a = makeBitmap({wide(2), 8}, {1, 2});
    EXPECT_TRUE(a.IsSameContents(&a));
    EXPECT_TRUE(makeBitmap({wide(2), 8}, {1, 2}).IsSameContents(&a));
    EXPECT_FALSE(makeBitmap({wide(2), 8}, {1, 3}).IsSameContents(&a));
    // Same data and width, but a rectangle moved by one pixel, differs.
    EXPECT_FALSE(makeBitmap({{1, 0, 3, 1}, 8}, {1, 2}).IsSameContents(&a));
    EXPECT_FALSE(makeBitmap({wide(2), 8, 1, 1}, {1, 2}).IsSameContents(&a));
    // An empty handle differs from a full one, but two empty handles are the same.
    EXPECT_FALSE(GBitmap().IsSameContents(&a));
    EXPECT_TRUE(GBitmap().IsSameContents(std::make_unique<GBitmap>().get()));
    // The decoded-size cache takes part.
    const GBitmap asked = makeBitmap({wide(2), 8}, {1, 2});
    // Asking for the decoded size fills a cache in the store, and that cache alone makes the two
    // differ.
    asked.GetDecodedSize();
    EXPECT_FALSE(asked.IsSameContents(&a));
    // Palettes are compared when both have one.
    const GBitmap withPalette = makeBitmap({wide(2), 8}, {1, 2}, new GPaletteTable);
    // Only one side has a palette, so palettes are not compared and the two match.
    EXPECT_TRUE(withPalette.IsSameContents(&a));
    const GRGBColor red(255, 0, 0, 255);
    const GColor* entries[] = {&red};
    EXPECT_FALSE(
        makeBitmap({wide(2), 8}, {1, 2}, new GPaletteTable(entries)).IsSameContents(&withPalette));
}

// --- The indexed copy --------------------------------------------------------------------

// A 24-bit bitmap whose pixels have the given colours (each one red value, green and blue 0).
GBitmap reds(SHORT width, SHORT height, const std::vector<BYTE>& redValues) {
    // 24-bit pixels without padding, since the row alignment is the default 1.
    Bytes data;
    for (BYTE red : redValues) {
        data.insert(data.end(), {0, 0, red}); // blue, green, red
    }
    return makeBitmap({wide(width, height), 24}, data);
}

TEST(GBitmapIndexedCopy, BelowEightBitsIsAShare) {
    const GBitmap bits = makeBitmap({wide(8), 1}, {0x55});
    GBitmap out;
    // The call returns its argument, and below 8 bits the result shares the source's store.
    EXPECT_EQ(&bits.MakeIndexedCopy(out), &out);
    EXPECT_EQ(out.GetStore(), bits.GetStore());
}

TEST(GBitmapIndexedCopy, TooManyColoursOrPixelsGiveThePlainCopy) {
    std::vector<BYTE> many;
    for (int i = 0; i < 257; ++i)
        many.push_back(BYTE(i));
    // 257 pixels, but the repeated 0 leaves 256 distinct colours, the most an 8-bit index holds.
    many.back() = 0; // 256 colours: still indexed
    GBitmap out;
    reds(257, 1, many).MakeIndexedCopy(out);
    EXPECT_EQ(out.GetBitsPerPixel(), 8);
    EXPECT_EQ(out.GetPalette()->GetCount(), 256u);

    // 257 distinct 32-bit colours cannot be indexed, so the copy just shares the source.
    const GBitmap tooMany = makeBitmap({wide(257), 32}, [] {
        Bytes data;
        for (int i = 0; i < 257; ++i)
            data.insert(data.end(), {BYTE(i), BYTE(i >> 8), 0, 0});
        return data;
    }());
    tooMany.MakeIndexedCopy(out);
    EXPECT_EQ(out.GetStore(), tooMany.GetStore());

    // 32,768 pixels are too many even with one colour, while 32,767 below are indexed, so the
    // pixel limit lies between the two.
    const GBitmap large = reds(128, 256, std::vector<BYTE>(128 * 256, 0));
    large.MakeIndexedCopy(out);
    EXPECT_EQ(out.GetStore(), large.GetStore());
    const GBitmap largest = reds(32767, 1, std::vector<BYTE>(32767, 0));
    largest.MakeIndexedCopy(out);
    EXPECT_NE(out.GetStore(), largest.GetStore());
}

TEST(GBitmapIndexedCopy, ColoursBecomeIndicesInTheOrderMet) {
    // Colours 30, 10, 30, 20 are met in that order and become indices 0, 1, 0, 2, with palette 30,
    // 10, 20.
    const GBitmap source = reds(2, 2, {30, 10, 30, 20});
    GBitmap out;
    source.MakeIndexedCopy(out);
    ASSERT_FALSE(out.IsEmpty());
    GShortRect rect;
    EXPECT_EQ(out.GetRectangle(rect), wide(2, 2));
    EXPECT_EQ(out.GetBitsPerPixel(), 8);
    EXPECT_EQ(out.GetRowAlignment(), 1);
    EXPECT_EQ(out.GetStore()->GetComponentOrder(), 1);
    EXPECT_EQ(Bytes(out.GetBits(), out.GetBits() + out.GetDataSize()), (Bytes{0, 1, 0, 2}));
    const GPaletteTable* palette = out.GetPalette();
    ASSERT_EQ(palette->GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const GRGBColor expected(BYTE(i == 0 ? 30 : i * 10), 0, 0, 255);
        EXPECT_TRUE(palette->GetEntry(i)->IsSameContents(&expected)) << i;
    }
    // The source is untouched, also when the copy goes into the source itself.
    GBitmap self = source;
    // self shares the source's store, so the copy must build a new store; the source still shows
    // 24 bits afterwards.
    self.MakeIndexedCopy(self);
    EXPECT_EQ(self.GetBitsPerPixel(), 8);
    EXPECT_EQ(source.GetBitsPerPixel(), 24);
}

TEST(GBitmapIndexedCopy, TwoColoursBecomeBits) {
    // A bottom-up source of 9 x 2: the top row is its second stored row.
    Bytes data;
    for (int i = 0; i < 9; ++i)
        data.insert(data.end(), {0, 0, BYTE(i % 2 ? 7 : 3)});
    for (int i = 0; i < 9; ++i)
        data.insert(data.end(), {0, 0, 3});
    // Bottom-up: the stored first row of alternating 3 and 7 is the bottom, and the row of all 3
    // is the top.
    const GBitmap source = makeBitmap({wide(9, 2), 24, 1, 0, 0, 1}, data);
    GBitmap out;
    source.MakeIndexedCopy(out);
    EXPECT_EQ(out.GetBitsPerPixel(), 1);
    // Output is top-down with 2 bytes per row for 9 pixels. The top row is all index 0: 0x00 0x00.
    // The bottom row alternates 0 and 1: 01010101 then 0, so 0x55 0x00. Colour 3 is met first, on
    // the top row, and gets index 0.
    EXPECT_EQ(Bytes(out.GetBits(), out.GetBits() + out.GetDataSize()),
              (Bytes{0x00, 0x00, 0x55, 0x00}));
    ASSERT_EQ(out.GetPalette()->GetCount(), 2u);
    const GRGBColor first(3, 0, 0, 255);
    EXPECT_TRUE(out.GetPalette()->GetEntry(0)->IsSameContents(&first));

    // An 8-bit bitmap with a palette of two goes to bits too, with a copy of its palette.
    const GBitmap indexed = makeBitmap({wide(3), 8}, {0, 1, 5}, new GPaletteTable);
    indexed.MakeIndexedCopy(out);
    EXPECT_EQ(out.GetBitsPerPixel(), 1);
    // Values 0, 1, 5 come out as bits 0, 1, 1, packed from the high bit as 0x60.
    EXPECT_EQ(out.GetBits()[0], 0x60);
    // The palette is copied, not shared: a different object with the same contents.
    EXPECT_NE(out.GetPalette(), indexed.GetPalette());
    EXPECT_TRUE(out.GetPalette()->IsSameContents(indexed.GetPalette()));
    // Without a palette it stays as it is.
    const GBitmap plain = makeBitmap({wide(3), 8}, {0, 1, 5});
    plain.MakeIndexedCopy(out);
    EXPECT_EQ(out.GetStore(), plain.GetStore());
}

// --- Stored form -------------------------------------------------------------------------

TEST(GBitmapImpStoredForm, HoldsEveryFieldAndTheDecodedData) {
    const GBitmap bitmap = makeBitmap(
        {{-1, 2, 3, 4}, 16, 1, 1, 0, 1, 2, 1, 0xF800, 0x07E0, 0x1F, 0, 0}, Bytes(16, 0xAB));
    const GBitmapImp& store = *bitmap.GetStore();
    // The fields after the object base's 12 bytes: rectangle, depth, layout, masks with their
    // counts and shifts, then the nil object where no palette is, then the 16 data bytes.
    const std::string own = le32(1) + le32(16) + le16(0xFFFF) + le16(2) + le16(3) + le16(4) +
                            "\x10\x01" + le32(1) + le32(0) + le32(1) + "\x02" + le16(0) + le32(0) +
                            le16(0) + le32(0) + le32(0) + le32(8) + le32(8) + le32(1) +
                            le32(0xF800) + "\x0B\x05" + le32(0x07E0) + "\x05\x06" + le32(0x1F) +
                            std::string("\x00\x05", 2) + kNil + std::string(16, '\xAB');
    // The first 12 bytes of the store's own saved fields are the object base's part, which the
    // expected bytes do not repeat.
    const std::string base =
        fieldsOnFile(static_cast<const MPersistentObject&>(store)).substr(0, 12);
    expectStoredForm(store, base, own);
    // 12 bytes of object base, 81 of fields, 16 of data and 6 of the nil palette reference.
    EXPECT_EQ(store.storedByteCount(), 12u + 81 + 16 + 6);

    const GBitmap decoded = makeBitmap({wide(4, 1), 8, 1, 0, 2}, {4, 7});
    // Run-length data is stored decoded: a 4 x 1 8-bit bitmap holds (1 + 1) * 4 = 8 bytes.
    EXPECT_EQ(decoded.GetStore()->storedByteCount(), 12u + 81 + 8 + 6);
    std::unique_ptr<GBitmapImp> back = roundTrip(*decoded.GetStore());
    ASSERT_NE(back, nullptr);
    // A restored store holds plain data of its own.
    EXPECT_EQ(back->GetCompression(), 0);
    EXPECT_EQ(back->OwnsData(), 1);
}

TEST(GBitmapStoredForm, RoundTripsWithAndWithoutAStore) {
    GPaletteTable* palette = new GPaletteTable;
    const GBitmap bitmap = makeBitmap({wide(3, 2), 24, 1, 0, 0, 1, 4}, Bytes(24, 6), palette);
    expectCountsMatchSaves(bitmap);
    expectRoundTrips(bitmap);
    expectCountsMatchSaves(GBitmap());
    expectRoundTrips(GBitmap());
    // A compression the store does not know is kept as given: never read, stored as it is.
    const GBitmap unknown = makeBitmap({wide(2), 8, 1, 0, 3}, {1, 2});
    EXPECT_TRUE(unknown.IsCompressed());
    // The size still follows the plain formula: 2 rows of 2 bytes, though the data is never read.
    EXPECT_EQ(unknown.GetDecodedSize(), 4u);
    EXPECT_EQ(scanLine(unknown, 0, 2, 0, 2), Bytes{});
    expectRoundTrips(*unknown.GetStore());
}

// A bitmap of a spooled page holds megabytes: where the input is known to hold them (a file,
// the memory a store read) they go straight into the block the bitmap keeps, which may be one
// a bitmap before it gave back; elsewhere they come in runs. Every road gives the same pixels.
TEST(GBitmapStoredForm, LargeDataComesBackWholeOnEveryRoad) {
    constexpr SHORT kWidth = 640;
    constexpr SHORT kHeight = 480;
    // 307,200 bytes of varied values, so any misplaced run of bytes shows up.
    Bytes pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = BYTE(i * 31 + i / 640);
    const GBitmap bitmap = makeBitmap({wide(kWidth, kHeight), 8}, pixels);
    const std::string saved = savedToFile(bitmap.GetStore());
    const auto expectPixels = [&](KvCollectable* restored, const char* road) {
        SCOPED_TRACE(road);
        std::unique_ptr<GBitmapImp> store(dynamic_cast<GBitmapImp*>(restored));
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->GetDataSize(), pixels.size());
        EXPECT_EQ(Bytes(store->GetBits(), store->GetBits() + pixels.size()), pixels);
    };
    // Twice from a file: the second restore may take the block the first one gave back.
    for (const char* road : {"file", "file again"}) {
        KvCollectable* restored = nullptr;
        ASSERT_TRUE(restoredFromFile(saved, restored));
        expectPixels(restored, road);
    }
    {
        KvMemoryFile file(saved.data(), saved.size());
        KvCollectable* restored = nullptr;
        ASSERT_TRUE(KvRestoreObjectFromFile(file, restored));
        expectPixels(restored, "memory");
    }
    {
        std::stringbuf bytes(saved);
        KvStreamFile file(bytes, "rb");
        KvCollectable* restored = nullptr;
        ASSERT_TRUE(KvRestoreObjectFromFile(file, restored));
        expectPixels(restored, "stream buffer");
    }
    // Cut short, the store is refused on every road, whatever its stated size.
    const std::string cut = saved.substr(0, saved.size() - 1);
    KvMemoryFile file(cut.data(), cut.size());
    KvCollectable* restored = nullptr;
    EXPECT_FALSE(KvRestoreObjectFromFile(file, restored));
    // Deleted in case the failed restore still left an object behind.
    delete restored;
}

// A stored store whose fields are changed by `change` before it is saved again.
std::string storedWith(const std::function<void(std::string&)>& change) {
    // Four 8-bit pixels padded to 4, two rows: the 8 data bytes exactly fill the rows.
    const GBitmap bitmap = makeBitmap({wide(4, 2), 8, 1, 0, 0, 0, 4}, Bytes(8, 1));
    std::string bytes = fieldsOnFile(*bitmap.GetStore());
    change(bytes);
    return bytes;
}

TEST(GBitmapImpStoredForm, RefusesStoresThatDoNotHoldTheirRows) {
    // Offsets into the fields after the 12 bytes of the object base.
    constexpr size_t kDataSize = 12 + 8;
    // Changing the compression to 2 declares run-length data, which a stored store does not
    // accept.
    constexpr size_t kCompression = 12 + 26;
    constexpr size_t kRowBytes = 12 + 55;
    const std::pair<const char*, std::function<void(std::string&)>> damages[] = {
        {"data short of the rows",
         [](std::string& b) {
             // A stated size of 7 with one byte removed no longer holds the second row.
             b.replace(kDataSize, 4, le32(7));
             b.erase(b.size() - 1);
         }},
        {"run-length data", [](std::string& b) { b.replace(kCompression, 4, le32(2)); }},
        {"row bytes not of the rectangle",
         [](std::string& b) { b.replace(kRowBytes, 4, le32(5)); }},
        {"a data size beyond the input",
         [](std::string& b) { b.replace(kDataSize, 4, le32(~0u)); }},
        {"cut short", [](std::string& b) { b.erase(b.size() - 3); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        GBitmap target = makeBitmap({wide(1), 8}, {9});
        GBitmapImp* store = target.GetStore();
        withFile(storedWith(damage),
                 [store](KvBinaryFile& file) { store->readFieldsFromFile(file); });
        // A refused read leaves the target store as it was: one byte, the pixel 9.
        EXPECT_EQ(store->GetDataSize(), 1u);
        EXPECT_EQ(scanLine(target, 0, 1, 0, 2), Bytes{9});
    }
    GBitmap target = makeBitmap({wide(1), 8}, {9});
    GBitmapImp* store = target.GetStore();
    // The undamaged fields do replace the target's, so row 1 of the 4 x 2 bitmap then reads four
    // 1s.
    withFile(storedWith([](std::string&) {}),
             [store](KvBinaryFile& file) { store->readFieldsFromFile(file); });
    EXPECT_EQ(scanLine(target, 0, 4, 1, 2), Bytes(4, 1));
}

} // namespace
