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
    return std::string{char(stated), char(stated >> 8), char(stated >> 16), char(stated >> 24)} +
           code.str();
}

// A coded bitmap over the bytes: 4-bit pixels, rows of 3 bytes padded to 4, bottom-up.
GBitmap CodedBitmap(std::string& bytes, SHORT height, GPaletteTable* palette = nullptr) {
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
    ASSERT_EQ(decoded.GetDataSize(), pixels.size());
    EXPECT_EQ(std::memcmp(decoded.GetBits(), pixels.data(), pixels.size()), 0);
    ASSERT_NE(decoded.GetPalette(), nullptr);
    EXPECT_EQ(decoded.GetPalette()->GetCount(), 2u);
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
    EXPECT_FALSE(DecodeLzwBitmap(CodedBitmap(whole, 3)).IsEmpty()) << "exactly the rows needed";
}
