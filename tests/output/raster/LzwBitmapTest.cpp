/*
 * Tests DecodeLzwBitmap on bitmaps whose data are a 4-byte little-endian count of pixel bytes
 * followed by GLzwCodec output. A decoded bitmap must come back uncompressed, keep the coded
 * bitmap's layout and palette, and hold exactly the pixel bytes that were coded. Reading its rows
 * through GetScanLines must give the same bytes as a bitmap built directly over the uncompressed
 * pixels. Data that cannot give every row must decode to an empty bitmap.
 */
#include "output/raster/LzwBitmap.h"

#include "graphics/GColor.h"
#include "graphics/GPaletteTable.h"
#include "persist/GLzwCodec.h"
#include "tests/output/raster/RasterTestBitmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The stated size (little-endian) followed by the code of the pixels.
std::string Coded(const std::string& pixels, DWORD stated) {
    std::istringstream input(pixels);
    std::ostringstream code;
    GLzwCodec codec;
    EXPECT_TRUE(codec.Encode(input, code));
    // The stated size can be chosen apart from the pixels, so a count that disagrees with the code
    // can be tested.
    return std::string{char(stated), char(stated >> 8), char(stated >> 16), char(stated >> 24)} +
           code.str();
}

// A coded bitmap over the bytes: 4-bit pixels, rows of 3 bytes padded to 4, bottom-up.
GBitmap CodedBitmap(std::string& bytes, SHORT height, GPaletteTable* palette = nullptr) {
    // This bitmap is 6 pixels wide at 4 bits, 3 bytes a row, which row alignment 4 pads to 4; the
    // argument after the component order is 3 here and 0 for the plain bitmaps of the next test.
    return GBitmap(0, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 4,
                   GShortRect{0, 0, 6, height}, 4, 1, 0, 3, palette, 1, 0, 0, 0, 0, 0, 0, 0);
}

} // namespace

TEST(LzwBitmap, DecodedPixelsKeepTheLayoutTheCoderFound) {
    // Three rows of three bytes, each padded with a fourth.
    const std::string pixels = "\x12\x34\x56-\x78\x9A\xBC-\xDE\xF0\x11-";
    std::string bytes = Coded(pixels, DWORD(pixels.size()));
    const GBitmap decoded = DecodeLzwBitmap(CodedBitmap(
        bytes, 3, raster_test::PaletteOf({GRGBColor(0, 0, 0, 255), GRGBColor(9, 8, 7, 255)})));
    ASSERT_FALSE(decoded.IsEmpty());
    EXPECT_FALSE(decoded.IsCompressed());
    EXPECT_EQ(decoded.GetRowAlignment(), 4);
    EXPECT_EQ(decoded.IsBottomUp(), 1);
    EXPECT_EQ(decoded.GetBitsPerPixel(), 4);
    GShortRect rect;
    decoded.GetRectangle(rect);
    EXPECT_EQ(rect, (GShortRect{0, 0, 6, 3}));
    // All 12 pixel bytes come back, padding included, and nothing more.
    ASSERT_EQ(decoded.GetDataSize(), pixels.size());
    EXPECT_EQ(std::memcmp(decoded.GetBits(), pixels.data(), pixels.size()), 0);
    ASSERT_NE(decoded.GetPalette(), nullptr);
    EXPECT_EQ(decoded.GetPalette()->GetCount(), 2u);
}

// Coded pixels of every layout read back as the same pixels stored plainly would: the
// sample depth, planes, component order and colour masks are part of where a pixel's
// channels lie, so a decoded bitmap that dropped them would print other colours (or none).
TEST(LzwBitmap, DecodedPixelsReadAsThePlainPixelsOfTheirLayout) {
    struct Case {
        const char* name;
        BYTE bitsPerSample;
        BYTE samplesPerPixel;
        LONG componentOrder;
        LONG masksGiven;
        DWORD masks[3];
        std::string pixels; // two rows of two pixels, each row padded to 4 bytes
    } cases[] = {
        {"24 bits, red first",
         24,
         1,
         1,
         0,
         {},
         std::string("\x0A\x14\x1E\xC8\x64\x32--\x01\x02\x03\x04\x05\x06--", 16)},
        {"32 bits",
         32,
         1,
         0,
         0,
         {},
         std::string("\x0A\x14\x1E\x28\xC8\x64\x32\x00\x01\x02\x03\x04\x05\x06\x07\x08", 16)},
        {"16 bits, 5-6-5 masks",
         16,
         1,
         0,
         1,
         {0xF800, 0x07E0, 0x001F},
         std::string("\xFF\xFF\x1F\xF8\xE0\x07\x1F\x00", 8)},
        {"8 bits in three planes",
         8,
         3,
         0,
         0,
         {},
         std::string("\x0A\x14--\x1E\x28--\x32\x3C--\x01\x02--\x03\x04--\x05\x06--", 24)},
    };
    for (Case& c : cases) {
        std::string plainBytes = c.pixels;
        // The same bytes stored without coding give the expected result for each case.
        GBitmap plain(0, reinterpret_cast<BYTE*>(plainBytes.data()), DWORD(plainBytes.size()), 4,
                      GShortRect{0, 0, 2, 2}, c.bitsPerSample, c.samplesPerPixel, c.componentOrder,
                      0, nullptr, 0, c.masksGiven, c.masks[0], c.masks[1], c.masks[2], 0, 0, 0);
        std::string bytes = Coded(c.pixels, DWORD(c.pixels.size()));
        const GBitmap coded(0, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 4,
                            GShortRect{0, 0, 2, 2}, c.bitsPerSample, c.samplesPerPixel,
                            c.componentOrder, 3, nullptr, 0, c.masksGiven, c.masks[0], c.masks[1],
                            c.masks[2], 0, 0, 0);
        GBitmap decoded = DecodeLzwBitmap(coded);
        ASSERT_FALSE(decoded.IsEmpty()) << c.name;
        EXPECT_EQ(decoded.GetBitsPerPixel(), plain.GetBitsPerPixel()) << c.name;
        // Grey rows go through the job's conversion, which weighs red and blue apart.
        const auto luminance = [](BYTE r, BYTE g, BYTE b) {
            // The weights 76, 151 and 28 differ, so grey from a bitmap whose red and blue were
            // swapped would differ too.
            return BYTE((76u * r + 151u * g + 28u * b + 255u) >> 8);
        };
        plain.SetConversionCallback(luminance);
        decoded.SetConversionCallback(luminance);
        for (SHORT y = 0; y < 2; ++y) {
            for (const LONG request : {LONG(0), LONG(2), LONG(3)}) {
                // Both buffers start at zero, so bytes a request does not write compare equal as
                // well.
                BYTE want[6] = {};
                BYTE got[6] = {};
                // Requests 0, 2 and 3 are compared on each row, as far as the plain bitmap can
                // answer them.
                const DWORD wanted = plain.GetScanLines(want, 0, 2, y, request);
                EXPECT_EQ(decoded.GetScanLines(got, 0, 2, y, request), wanted)
                    << c.name << ", row " << y << ", request " << request;
                EXPECT_EQ(std::memcmp(got, want, sizeof want), 0)
                    << c.name << ", row " << y << ", request " << request;
            }
        }
    }
}

TEST(LzwBitmap, DataThatDoNotGiveEveryRowAreNoBitmap) {
    const std::string pixels(12, '\x5A');
    const struct {
        const char* name;
        std::string bytes;
        SHORT height;
    } cases[] = {
        {"no stated size", std::string("\x0C\x00\x00", 3), 3},
        {"a stated size of 0", Coded(pixels, 0), 3},
        {"more stated than the code gives", Coded(pixels, 13), 3},
        {"code that does not decode", std::string("\x0C\x00\x00\x00", 4) + std::string(20, '\xFF'),
         3},
        {"fewer pixels than the rows need", Coded(pixels, 12), 4},
    };
    for (auto c : cases)
        EXPECT_TRUE(DecodeLzwBitmap(CodedBitmap(c.bytes, c.height)).IsEmpty()) << c.name;
    std::string whole = Coded(pixels, 12);
    // Twelve bytes are exactly three padded rows of 4, so this one decodes.
    EXPECT_FALSE(DecodeLzwBitmap(CodedBitmap(whole, 3)).IsEmpty()) << "exactly the rows needed";
}
