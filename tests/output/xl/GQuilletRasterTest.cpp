/*
 * Tests how the XL driver sends raster images and brush or pen patterns. Each test builds a
 * PageJob, which configures the driver, starts the job and a page, and sets the mark. It then
 * draws a GRasterGraphic or sets a pattern, and reads only the bytes written since the mark as XL
 * operators. Operator codes and attribute values are checked, and block data are decoded back with
 * the run-length and delta-row decoders or with libjpeg. The cases cover the compression choice,
 * palettes, clipping, the JPEG sampling test, pattern sizes and LZW-coded bitmaps.
 */
#include "output/xl/GQuillet.h"

#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GRasterGraphic.h"
#include "model/ModelKeys.h"
#include "persist/GLzwCodec.h"
#include "tests/output/raster/RasterTestBitmaps.h"
#include "tests/output/raster/RowDecoders.h"
#include "tests/output/xl/QuilletTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using namespace xltest;
using raster_test::BitmapOver;
using raster_test::DecodeDeltaRow;
using raster_test::DecodeRunLength;
using raster_test::PaletteOf;

// A job inside its first page, in colour or in grey, the mark set.
struct PageJob : Job {
    // The printer speaks protocol 2.1 unless told otherwise.
    explicit PageJob(bool colour, Values more = {}, SHORT minor = 1) {
        // Both configuration values must be in place before Start, since the driver is configured
        // before the job begins.
        driver.GetConfiguration()->AddChild(new GValueAttribute(2, 561));
        driver.GetConfiguration()->AddChild(new GValueAttribute(minor, 562));
        // Setting 296 is 0 on a colour page and 1 on a grey one; extra settings follow it, so
        // {{297, 512}, {299, 3}} adds two more.
        std::vector<std::pair<uint32_t, SHORT>> values = {{296, SHORT(colour ? 0 : 1)}};
        values.insert(values.end(), more.begin(), more.end());
        auto* settings = new GState(246);
        for (const auto& [key, value] : values)
            settings->AddChild(new GValueAttribute(value, key));
        // The order matters: the job header, then the page, then the mark, so that SinceMark holds
        // only what the test itself draws.
        Start(settings);
        StartPage();
        Mark();
    }
};

// Smooth gradients with a little noise, blue first as 24-bit rows are stored.
std::vector<BYTE> Photograph(int width, int height) {
    // The fixed seed gives the same pixels on every run, so the JPEG sampling results repeat.
    std::mt19937 random(12345);
    std::vector<BYTE> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            // The noise runs from -4 to 4.
            const int noise = int(random() % 9) - 4;
            pixels.push_back(
                BYTE(std::clamp(int(128 + 100 * std::sin(6 * fx + 4 * fy)) + noise, 0, 255)));
            pixels.push_back(BYTE(std::clamp(int(60 + 150 * fy) + noise, 0, 255)));
            pixels.push_back(BYTE(std::clamp(int(40 + 180 * fx) + noise, 0, 255)));
        }
    return pixels;
}

// Black and white stripes a pixel wide: every neighbour differs by 255.
std::vector<BYTE> Stripes(int width, int height) {
    std::vector<BYTE> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), 3, BYTE(x % 2 ? 255 : 0));
    return pixels;
}

// DecodeJpeg returns this with ok false and both sizes 0 when decoding fails.
struct JpegSize {
    bool ok = false;
    int width = 0;
    int height = 0;
};

// The manager comes first, so the err pointer libjpeg passes to the error handler can be cast back
// to the whole struct and reach the jump buffer.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp in
// DecodeJpeg.
[[noreturn]] void JpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Decodes the whole stream; its size when it decodes.
JpegSize DecodeJpeg(const std::vector<uint8_t>& data) {
    JpegSize out;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    // setjmp returns 0 on the way in and non-zero after any libjpeg error, such as a stream that
    // is truncated or is not a JPEG; the decoder is then destroyed and a failed result returned.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return JpegSize{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // A single row buffer is reused for every scanline. The rows are read only so that errors
    // anywhere in the data are raised, not just errors in the header.
    std::vector<BYTE> row(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = row.data();
        jpeg_read_scanlines(&info, &line, 1);
    }
    // The size is taken before finishing, once all scanlines have decoded.
    out = {true, int(info.output_width), int(info.output_height)};
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

TEST(GQuilletRaster, CompressionByModeProtocolAndColour) {
    // Each case maps raster mode, protocol 2.1 or not, colour or grey, and the JPEG test result to
    // a compression code. Mode 512 gives 2 in colour on 2.1 when the test passes, 3 when it fails
    // or on grey, and 1 on an older protocol. Modes 0 and 3 give 0.
    const struct {
        WORD mode;
        bool protocol21;
        bool colour;
        bool jpegPasses;
        BYTE code;
    } cases[] = {
        {4, true, true, true, 3},    {1, true, true, true, 1},    {2, true, false, false, 1},
        {8, true, true, true, 5},    {16, true, false, false, 5}, {8, false, true, true, 1},
        {16, false, true, true, 1},  {4, false, true, true, 1},   {512, true, true, true, 2},
        {512, true, false, true, 3}, {512, true, true, false, 3}, {512, false, true, true, 1},
        {0, true, true, true, 0},    {0, false, true, true, 0},   {3, true, true, true, 0},
    };
    // Streaming the inputs names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(GQuillet::CompressionFor(c.mode, c.protocol21, c.colour, c.jpegPasses), c.code)
            << c.mode << " " << c.protocol21 << " " << c.colour << " " << c.jpegPasses;
}

TEST(GQuilletRaster, OneBitImageWithAPaletteInColour) {
    PageJob job(true);
    // An 8 x 2 image, 1 bit a pixel, red and blue.
    std::vector<BYTE> pixels = {0xF0, 0x0F};
    GBitmap bitmap = BitmapOver(pixels, 8, 2, 1,
                                PaletteOf({GRGBColor(255, 0, 0, 255), GRGBColor(0, 0, 255, 255)}));
    GRasterGraphic graphic(bitmap, GShortRect{0, 0, 8, 2}, GShortRect{100, 200, 108, 202},
                           GBitmap(), nullptr, 0);
    // A return of 0 means the image was drawn.
    ASSERT_EQ(job.driver.VisitRasterGraphic(&graphic), 0);
    const Bytes bytes = job.SinceMark();
    // The colour space with the 6-byte palette first, byte for byte.
    const Bytes space = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC1, 0x06,
                         0x00, 255,  0,    0,    0,    0,    255,  0xF8, 0x06, 0x6A};
    // The prefix is checked byte for byte first; the rest is then checked as parsed operators.
    ASSERT_GE(bytes.size(), space.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(space.size())), space);

    const XlStreamContents read = ReadXlFragment(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x6A, 0x6B, 0xB0, 0xB1, 0xB2}));
    // The cursor goes to the destination's left and top, 100 and 200.
    EXPECT_EQ(read.operators[1].value(0x4C).number(0), 100);
    EXPECT_EQ(read.operators[1].value(0x4C).number(1), 200);
    const XlOperator& begin = read.operators[2];
    // The begin-image attributes must appear in this order.
    EXPECT_EQ(begin.ids(), (std::vector<uint8_t>{0x64, 0x62, 0x6C, 0x6B, 0x67}));
    EXPECT_EQ(begin.value(0x64).number(), 1) << "indexed through the palette";
    EXPECT_EQ(begin.value(0x62).number(), 0) << "1 bit";
    EXPECT_EQ(begin.value(0x6C).number(), 8);
    EXPECT_EQ(begin.value(0x6B).number(), 2);
    // Raster mode 1 by default: run length, rows padded to 32 bits, which decode back.
    const XlOperator& block = read.operators[3];
    // The block starts at row 0, holds both rows, and uses compression 1, the run-length code.
    EXPECT_EQ(block.value(0x6D).number(), 0);
    EXPECT_EQ(block.value(0x63).number(), 2);
    EXPECT_EQ(block.value(0x65).number(), 1);
    Bytes rows;
    std::string why;
    ASSERT_TRUE(DecodeRunLength(block.data.data(), block.data.size(), rows, &why)) << why;
    // Each 1-byte row is padded out to 4 bytes.
    EXPECT_EQ(rows, (Bytes{0xF0, 0, 0, 0, 0x0F, 0, 0, 0}));

    // Without a palette, the plain colour space and mapping 0; in grey one byte an entry.
    job.Mark();
    std::vector<BYTE> rgb(3 * 4 * 2, 0x80);
    GRasterGraphic plain(BitmapOver(rgb, 4, 2, 24), GShortRect{0, 0, 4, 2}, GShortRect{0, 0, 4, 2},
                         GBitmap(), nullptr, 0);
    job.driver.VisitRasterGraphic(&plain);
    const Bytes plainBytes = job.SinceMark();
    // With no palette, the colour space operator is followed directly by 0x6A.
    EXPECT_EQ(Bytes(plainBytes.begin(), plainBytes.begin() + 5),
              (Bytes{0xC0, 0x02, 0xF8, 0x03, 0x6A}));

    // A separate job is needed, since the colour setting is given only when a PageJob is built.
    PageJob grey(false);
    GBitmap again = BitmapOver(pixels, 8, 2, 1,
                               PaletteOf({GRGBColor(0, 0, 0, 255), GRGBColor(255, 255, 255, 255)}));
    GRasterGraphic greyGraphic(again, GShortRect{0, 0, 8, 2}, GShortRect{0, 0, 8, 2}, GBitmap(),
                               nullptr, 0);
    grey.driver.VisitRasterGraphic(&greyGraphic);
    const Bytes greyBytes = grey.SinceMark();
    // The black and white palette entries go out as the single grey bytes 0 and 255.
    EXPECT_EQ(Bytes(greyBytes.begin(), greyBytes.begin() + 16),
              (Bytes{0xC0, 0x01, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC1, 0x02, 0x00, 0, 255,
                     0xF8, 0x06}));
}

TEST(GQuilletRaster, AnImageClippedAwaySendsNothing) {
    PageJob job(true);
    std::vector<BYTE> rgb(3 * 4 * 4, 0x80);
    GRasterGraphic graphic(BitmapOver(rgb, 4, 4, 24), GShortRect{0, 0, 4, 4},
                           GShortRect{10, 10, 14, 14}, GBitmap(), nullptr, 0);
    // The clip lives in the graphic bundle section under kClip, so the section must exist.
    GState* section = job.driver.GetStateSection(keys::kGraphicBundle);
    ASSERT_NE(section, nullptr);
    section->AddChild(
        new GClipToSingleRectangle(GShortRect{100, 100, 200, 200}, 0, 0, keys::kClip));
    // A fully clipped image still returns 0, as if it had been drawn.
    EXPECT_EQ(job.driver.VisitRasterGraphic(&graphic), 0);
    EXPECT_TRUE(job.SinceMark().empty()) << "not even the cursor";

    // A clip that keeps part of it: only the rows and columns inside go.
    delete section->RemoveChildByKey(keys::kClip);
    // The image spans 10 to 14 both ways. The clip keeps x from 12 to 14, 2 columns, and y from 10
    // to 13, 3 rows.
    section->AddChild(new GClipToSingleRectangle(GShortRect{12, 0, 200, 13}, 0, 0, keys::kClip));
    job.Mark();
    EXPECT_EQ(job.driver.VisitRasterGraphic(&graphic), 0);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x6A, 0x6B, 0xB0, 0xB1, 0xB2}));
    // The cursor moves to the first column kept, 12.
    EXPECT_EQ(read.operators[1].value(0x4C).number(0), 12);
    EXPECT_EQ(read.operators[2].value(0x67).number(0), 2);
    EXPECT_EQ(read.operators[2].value(0x67).number(1), 3);
}

TEST(GQuilletRaster, APhotographGoesAsOneJpegBlockInColourAndDeltaRowInGrey) {
    constexpr int kSide = 300;
    std::vector<BYTE> photo = Photograph(kSide, kSide);
    const GBitmap bitmap = BitmapOver(photo, kSide, kSide, 24);
    const GShortRect area{0, 0, kSide, kSide};

    // Setting 297 at 512 selects raster mode 512 (asserted next), and 299 at 3 lets the JPEG test
    // pass without sampling.
    PageJob colour(true, {{297, 512}, {299, 3}});
    ASSERT_EQ(colour.driver.GetRasterModeWord(), 512);
    GRasterGraphic graphic(bitmap, area, area, GBitmap(), nullptr, 0);
    ASSERT_EQ(colour.driver.VisitRasterGraphic(&graphic), 0);
    XlStreamContents read = colour.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x6A, 0x6B, 0xB0, 0xB1, 0xB2}));
    const XlOperator& block = read.operators[3];
    EXPECT_EQ(block.value(0x6D).number(), 0);
    // One block carries all 300 rows, compressed with code 2.
    EXPECT_EQ(block.value(0x63).number(), kSide);
    EXPECT_EQ(block.value(0x65).number(), 2);
    // Decoding the data with libjpeg proves they form a full 300 by 300 JPEG.
    const JpegSize size = DecodeJpeg(block.data);
    EXPECT_TRUE(size.ok);
    EXPECT_EQ(size.width, kSide);
    EXPECT_EQ(size.height, kSide);

    // The same picture on a grey page: delta-row blocks, each row behind its length.
    PageJob grey(false, {{297, 512}, {299, 3}});
    GRasterGraphic again(bitmap, area, area, GBitmap(), nullptr, 0);
    ASSERT_EQ(grey.driver.VisitRasterGraphic(&again), 0);
    read = grey.ReadSinceMark();
    ASSERT_GE(read.operators.size(), 5u);
    ASSERT_EQ(read.operators[2].value(0x62).number(), 0) << "grey pages are dithered to 1 bit";
    // At 1 bit a pixel, 300 pixels need (300 + 7) / 8 = 38 bytes a row.
    constexpr size_t kRowBytes = (kSide + 7) / 8;
    int rows = 0;
    int decoded = 0;
    // Each decoded row becomes the seed for the next, so rows must be decoded in order, across
    // block boundaries too.
    Bytes seed(kRowBytes, 0);
    for (const XlOperator& op : read.operators)
        if (op.code == 0xB1) {
            EXPECT_EQ(op.value(0x65).number(), 3);
            // Each block starts at the row where the one before it ended.
            EXPECT_EQ(op.value(0x6D).number(), rows);
            rows += int(op.value(0x63).number());
            // Each row: its 16-bit length, low byte first, then its delta against the last.
            for (size_t at = 0; at + 2 <= op.data.size();) {
                // The length is 16 bits, low byte first.
                const size_t length = size_t(op.data[at]) | size_t(op.data[at + 1]) << 8;
                // A length running past the block's data ends the test.
                ASSERT_LE(at + 2 + length, op.data.size());
                std::string why;
                ASSERT_TRUE(DecodeDeltaRow(op.data.data() + at + 2, length, seed, &why)) << why;
                at += 2 + length;
                ++decoded;
            }
            // The running count of decoded rows must match the running count the blocks declare.
            EXPECT_EQ(decoded, rows) << "the rows a block says it holds";
        }
    EXPECT_EQ(rows, kSide);
    EXPECT_NE(seed, Bytes(kRowBytes, 0)) << "the last row is the picture's, not blank";
    // The image ends with the end-image operator.
    EXPECT_EQ(read.operators.back().code, 0xB2);
}

TEST(GQuilletRaster, TheJpegTestRefusesSharpEdgesAndSmallImages) {
    PageJob job(true, {{297, 512}, {299, 3}});
    std::vector<BYTE> photo = Photograph(100, 100);
    std::vector<BYTE> stripes = Stripes(100, 100);
    const GShortRect area{0, 0, 100, 100};
    // setting 299 is 3 here (not 0), which passes without sampling; a second driver samples.
    EXPECT_TRUE(job.driver.JpegTestPasses(BitmapOver(stripes, 100, 100, 24), area, area));

    // This driver leaves setting 299 unset, so the JPEG test samples rows.
    Job sampling;
    auto* settings = new GState(246);
    settings->AddChild(new GValueAttribute(0, 296));
    settings->AddChild(new GValueAttribute(512, 297));
    sampling.Start(settings);
    // Setting 299 absent: the value is 0 and rows are sampled.
    ASSERT_EQ(sampling.driver.GetCompressionChoice(), 0);
    // The smooth photograph passes, while the stripes, whose neighbours differ by 255, do not.
    EXPECT_TRUE(sampling.driver.JpegTestPasses(BitmapOver(photo, 100, 100, 24), area, area));
    EXPECT_FALSE(sampling.driver.JpegTestPasses(BitmapOver(stripes, 100, 100, 24), area, area));
    // Too small on either side, or width plus height not above 100.
    EXPECT_FALSE(sampling.driver.JpegTestPasses(BitmapOver(photo, 100, 100, 24), area,
                                                GShortRect{0, 0, 40, 100}));
    std::vector<BYTE> small = Photograph(50, 50);
    // A 50 by 50 source sums to exactly 100, so it is refused.
    EXPECT_FALSE(sampling.driver.JpegTestPasses(BitmapOver(small, 50, 50, 24),
                                                GShortRect{0, 0, 50, 50}, area));
}

TEST(GQuilletRaster, PatternDownloadEnlargesBySixHundredDots) {
    PageJob job(true);
    // The 600 dot resolution is what the pattern's enlarged size below is based on.
    ASSERT_EQ(job.driver.GetYResolution(), 600);
    // An 8 x 16 pattern, 8 bits a pixel with a palette.
    std::vector<BYTE> cells(8 * 16, 1);
    GBitmap pattern =
        BitmapOver(cells, 8, 16, 8, PaletteOf({GRGBColor(0, 0, 0, 255), GRGBColor(9, 9, 9, 255)}));
    // With the first flag set, the 8 by 16 pattern is declared 32 by 32, while its data stay 128
    // bytes, one byte a pixel.
    job.driver.SetBrushPattern(pattern, true, false);
    XlStreamContents read = job.ReadSinceMark();
    // The pattern is opened, sent and closed, and 0x63 then selects it for the brush.
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x6A, 0x6B, 0xB3, 0xB4, 0xB5, 0x63}));
    const XlOperator& begin = read.operators[2];
    EXPECT_EQ(begin.value(0x67).number(0), 32);
    EXPECT_EQ(begin.value(0x67).number(1), 32);
    EXPECT_EQ(begin.value(0x69).number(), 1);
    EXPECT_EQ(begin.value(0x68).number(), 0);
    EXPECT_EQ(read.operators[3].value(0x65).number(), 0) << "patterns go uncompressed";
    EXPECT_EQ(read.operators[3].data.size(), 16u * 8u);
    EXPECT_EQ(read.operators[5].value(0x08).number(), 1) << "the brush takes pattern 1";
    EXPECT_EQ(job.driver.GetBrushKind(), GQuillet::kPattern);

    // Without the first flag and with the pattern's own test set, its own size.
    job.Mark();
    // With the first flag clear and the second set, the pattern keeps its own width of 8, and the
    // pen kind is kOwnPattern.
    job.driver.SetPenPattern(pattern, false, true);
    read = job.ReadSinceMark();
    ASSERT_GE(read.operators.size(), 3u);
    EXPECT_EQ(read.operators[2].value(0x67).number(0), 8);
    EXPECT_EQ(job.driver.GetPenKind(), GQuillet::kOwnPattern);
}

TEST(GQuilletRaster, LzwDataIsDrawnDecodedOrNotAtAll) {
    // 16 by 4 pixels at 3 bytes each make 192 bytes; i * 7 wraps within a byte.
    std::vector<BYTE> pixels(16 * 4 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = BYTE(i * 7);
    std::istringstream input(std::string(pixels.begin(), pixels.end()));
    std::ostringstream coded;
    GLzwCodec codec;
    ASSERT_TRUE(codec.Encode(input, coded));
    const DWORD size = DWORD(pixels.size());
    // A 4-byte little-endian length goes before the LZW code; 192 fits in the low byte.
    std::string good = std::string{char(size), char(size >> 8), 0, 0} + coded.str();
    // The bad data keep the good length header but replace the code with 20 bytes of 0xFF.
    std::string bad = good.substr(0, 4) + std::string(20, '\xFF');

    auto draw = [](std::string& bytes, XlStreamContents* read) {
        PageJob job(true);
        // The value 3 sits in the argument position that the later bitmap helper names
        // compression.
        const GBitmap bitmap(0, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 1,
                             GShortRect{0, 0, 16, 4}, 24, 1, 0, 3, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
        GRasterGraphic graphic(bitmap, GShortRect{0, 0, 16, 4}, GShortRect{0, 0, 16, 4}, GBitmap(),
                               nullptr, 0);
        const WORD answer = job.driver.VisitRasterGraphic(&graphic);
        *read = ReadXlFragment(job.SinceMark());
        return answer;
    };
    XlStreamContents read;
    EXPECT_EQ(draw(good, &read), 0);
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x6A, 0x6B, 0xB0, 0xB1, 0xB2}));
    Bytes rows;
    std::string why;
    ASSERT_TRUE(
        DecodeRunLength(read.operators[3].data.data(), read.operators[3].data.size(), rows, &why))
        << why;
    // The first row as it was coded, red first as the printer takes it.
    for (size_t i = 0; i < 48; i += 3) {
        EXPECT_EQ(rows[i], pixels[i + 2]);
        EXPECT_EQ(rows[i + 1], pixels[i + 1]);
        EXPECT_EQ(rows[i + 2], pixels[i]);
    }

    // Code that does not decode is reported as kRasterNotDrawn.
    EXPECT_EQ(draw(bad, &read), GQuillet::kRasterNotDrawn);
    EXPECT_TRUE(read.operators.empty()) << "never the code as pixels";
}

TEST(GQuilletRaster, LzwDataKeepTheRowLayoutOfTheirBitmap) {
    // Five rows of three pixels, nine bytes each with no padding, stored bottom row first:
    // every byte of a row holds its row number, so the first row sent shows which row was read.
    std::vector<BYTE> pixels;
    for (BYTE row = 1; row <= 5; ++row)
        pixels.insert(pixels.end(), 9, BYTE(row * 40));
    std::istringstream input(std::string(pixels.begin(), pixels.end()));
    std::ostringstream code;
    GLzwCodec codec;
    ASSERT_TRUE(codec.Encode(input, code));
    // The 45-byte length fits in the first header byte.
    std::string coded = std::string{char(pixels.size()), 0, 0, 0} + code.str();
    const auto bitmap = [](BYTE* data, size_t size, LONG compression, SHORT height) {
        return GBitmap(0, data, DWORD(size), 1, GShortRect{0, 0, 3, height}, 24, 1, 0, compression,
                       nullptr, 1, 0, 0, 0, 0, 0, 0, 0);
    };
    const auto draw = [](const GBitmap& drawn, SHORT height, XlStreamContents* read) {
        PageJob job(true);
        GRasterGraphic graphic(drawn, GShortRect{0, 0, 3, height},
                               GShortRect{300, 300, 303, SHORT(300 + height)}, GBitmap(), nullptr,
                               0);
        const WORD answer = job.driver.VisitRasterGraphic(&graphic);
        *read = ReadXlFragment(job.SinceMark());
        return answer;
    };
    XlStreamContents plain;
    // The uncompressed bitmap, compression 0, gives the reference output.
    ASSERT_EQ(draw(bitmap(pixels.data(), pixels.size(), 0, 5), 5, &plain), 0);
    ASSERT_EQ(plain.codes(), (std::vector<uint8_t>{0x6A, 0x6B, 0xB0, 0xB1, 0xB2}));
    Bytes rows;
    std::string why;
    ASSERT_TRUE(
        DecodeRunLength(plain.operators[3].data.data(), plain.operators[3].data.size(), rows, &why))
        << why;
    // Rows padded to 12 bytes, the top one first.
    ASSERT_EQ(rows.size(), 60u);
    // The first row sent holds 200, the fifth row stored.
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 9), Bytes(9, 200)) << "the last row stored";
    // Offset 48, four padded rows in, is the last row sent, which holds 40.
    EXPECT_EQ(Bytes(rows.begin() + 48, rows.begin() + 57), Bytes(9, 40));

    XlStreamContents decoded;
    ASSERT_EQ(draw(bitmap(reinterpret_cast<BYTE*>(coded.data()), coded.size(), 3, 5), 5, &decoded),
              0);
    ASSERT_EQ(decoded.codes(), plain.codes());
    // The LZW bitmap must yield the same block data, byte for byte, as the plain one.
    for (size_t i = 0; i < plain.operators.size(); ++i)
        EXPECT_EQ(decoded.operators[i].data, plain.operators[i].data) << "operator " << i;

    // Pixels for five rows under a rectangle of six are no image: nothing is read past them.
    XlStreamContents none;
    // A height of 6 needs 54 bytes, but only 45 decode, so nothing is drawn.
    EXPECT_EQ(draw(bitmap(reinterpret_cast<BYTE*>(coded.data()), coded.size(), 3, 6), 6, &none),
              GQuillet::kRasterNotDrawn);
    EXPECT_TRUE(none.operators.empty());
}

} // namespace
