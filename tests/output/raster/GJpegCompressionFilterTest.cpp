/*
 * Compresses a generated 24-bit picture with GJpegCompressionFilter and checks the stream from
 * outside: its start and end markers and its first frame header are read by hand, libjpeg decodes
 * it in memory for size and PSNR, and the djpeg tool must read it without complaint. A stage gets
 * its source with SetSource, is opened, and is then read once with ReadRow; the compressed bytes
 * come from GetOutput and GetOutputCount, not from the row buffer. Further tests cover repeated
 * rows, a short source, a width past JPEG's limit, rows of other depths, and a stage at the end of
 * a GScanlinePipeline.
 */
#include "output/raster/GJpegCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "tests/output/raster/RasterTestBitmaps.h"
#include "tests/output/raster/TestRowSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

using raster_test::TestRowSource;
using Bytes = std::vector<BYTE>;

constexpr int kWidth = 192;
constexpr int kHeight = 128;
// Measured once on the fixture below at quality 95 (42.6 dB), less a margin for other
// library builds.
constexpr double kMinimumPsnr = 41.0;

// Smooth gradients in each channel with a little noise: the kind of picture JPEG is for.
std::vector<Bytes> Photograph(int width, int height) {
    // A fixed seed gives the same picture on every run, which the measured kMinimumPsnr relies on.
    std::mt19937 random(12345);
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            // random() % 9 is 0 to 8, so the noise is -4 to 4. The clamps keep each channel in
            // 0..255: green at y = 0 is 60 plus noise, and blue at the sine's peak is 228 plus
            // noise.
            const int noise = int(random() % 9) - 4;
            row.push_back(BYTE(std::clamp(int(40 + 180 * fx) + noise, 0, 255)));
            row.push_back(BYTE(std::clamp(int(60 + 150 * fy) + noise, 0, 255)));
            row.push_back(
                BYTE(std::clamp(int(128 + 100 * std::sin(6.0 * fx + 4.0 * fy)) + noise, 0, 255)));
        }
        rows.push_back(row);
    }
    return rows;
}

// ok is false by default, so the default Decoded that a decode error returns has no size and no
// pixels.
struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes pixels;
};

struct DecodeErrors {
    // The manager is the first member, so the pointer libjpeg keeps in info->err also points at
    // the whole DecodeErrors, and DecodeError casts it back to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process; this one jumps back to the setjmp in Decode, so a
// bad stream becomes a failed result.
[[noreturn]] void DecodeError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<DecodeErrors*>(info->err)->jump, 1);
}

Decoded Decode(const BYTE* data, size_t size) {
    Decoded out;
    jpeg_decompress_struct info{};
    DecodeErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = DecodeError;
    // setjmp returns 0 on the first pass and 1 only when DecodeError jumps here; the decompressor
    // is then destroyed and an empty result with ok false is returned.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Decoded{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.components = info.output_components;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * size_t(out.components));
    // Scanlines are read one at a time into their place in pixels. Scanline s starts at s × width
    // × components, so scanline 2 of a 192-pixel RGB image starts at byte 1,152.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() +
                       size_t(info.output_scanline) * size_t(out.width) * size_t(out.components);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

// Computes 10 · log10(255² / MSE) over every source byte, taking the decoded pixels to have the
// rows' layout; an MSE of 3.5, for instance, gives about 42.7 dB. Identical images have an MSE of
// 0, which would divide by zero, so they score 99.
double Psnr(const std::vector<Bytes>& rows, const Decoded& decoded) {
    double sum = 0;
    size_t count = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t i = 0; i < rows[y].size(); ++i) {
            const double d = double(rows[y][i]) - decoded.pixels[y * rows[y].size() + i];
            sum += d * d;
            ++count;
        }
    }
    const double mse = sum / double(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct Compressed {
    DWORD status = 0;
    DWORD count = 0;
    WORD index = 0;
    BYTE repeat = 0;
    BYTE covered = 0;
    Bytes stream;
};

// RowBufferSize is 0 for this stage, so a single byte stands in for the row buffer. The stream is
// copied out of GetOutput right after the read, so a later read cannot change what the test
// inspects.
Compressed CompressWith(GJpegCompressionFilter& stage) {
    Compressed out;
    BYTE unused = 0;
    out.status = stage.ReadRow(&unused, &out.index, &out.count, &out.repeat, &out.covered);
    out.stream.assign(stage.GetOutput(), stage.GetOutput() + stage.GetOutputCount());
    return out;
}

// The first frame header and what it says: marker, height, width, components.
struct Frame {
    int marker = 0;
    int height = 0;
    int width = 0;
    int components = 0;
};

// Walks the marker segments after the two-byte start marker until it reaches a start-of-frame
// marker. Each segment's length counts its own two bytes, so the next marker is at i + 2 + length.
// In a frame header the height is at i + 5 and 6, the width at i + 7 and 8, and the component
// count at i + 9, which the loop bound keeps inside the stream. A non-0xFF byte where a marker
// belongs, or running out of stream, gives an all-zero Frame.
Frame FirstFrame(const Bytes& stream) {
    for (size_t i = 2; i + 9 < stream.size();) {
        if (stream[i] != 0xFF)
            return {};
        const int marker = stream[i + 1];
        const size_t length = size_t(stream[i + 2]) << 8 | stream[i + 3];
        // The range 0xC0 to 0xCF holds the start-of-frame markers and also 0xC4 (Huffman tables),
        // 0xC8 (reserved) and 0xCC (arithmetic conditioning), which are excluded.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {marker, stream[i + 5] << 8 | stream[i + 6], stream[i + 7] << 8 | stream[i + 8],
                    stream[i + 9]};
        i += 2 + length;
    }
    return {};
}

TEST(GJpegCompressionFilterTest, CompressesTheImageIntoOneBaselineStream) {
    const std::vector<Bytes> rows = Photograph(kWidth, kHeight);
    // The bounds start at (10, 20), so the checks below show that the size and row count come from
    // the extent, 192 by 128, and not from the position.
    TestRowSource source({10, 20, SHORT(10 + kWidth), SHORT(20 + kHeight)}, 24,
                         raster_test::RowsOf(rows));
    GJpegCompressionFilter stage(1, 0);
    stage.SetSource(&source);
    ASSERT_TRUE(stage.Open());
    EXPECT_EQ(stage.RowBufferSize(), 0u);
    EXPECT_EQ(stage.GetPalette(), nullptr);
    const Compressed compressed = CompressWith(stage);
    // A single read delivers the whole stream: covered and index both equal the 128 rows, and
    // afterwards the stage is complete and no longer compressing.
    EXPECT_EQ(compressed.status, GScanlineSource::kRowRead);
    ASSERT_GT(compressed.count, 0u);
    EXPECT_EQ(compressed.count, stage.GetOutputCount());
    EXPECT_EQ(compressed.covered, 128);
    EXPECT_EQ(compressed.index, kHeight);
    EXPECT_TRUE(stage.IsComplete());
    EXPECT_FALSE(stage.IsCompressing());

    const Bytes& stream = compressed.stream;
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0xD8);
    EXPECT_EQ(stream[stream.size() - 2], 0xFF);
    EXPECT_EQ(stream[stream.size() - 1], 0xD9);
    const Frame frame = FirstFrame(stream);
    EXPECT_EQ(frame.marker, 0xC0) << "a baseline frame";
    EXPECT_EQ(frame.width, kWidth);
    EXPECT_EQ(frame.height, kHeight);
    EXPECT_EQ(frame.components, 3);

    const Decoded decoded = Decode(stream.data(), stream.size());
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.components, 3);
    EXPECT_GE(Psnr(rows, decoded), kMinimumPsnr);

    // The library's own tool reads it without a word.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarn_jpeg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream file(dir / "image.jpg", std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    // djpeg's error output goes to a log, so an empty log after a zero exit status means it
    // printed no error and no warning.
    const std::string command = "djpeg -outfile " + (dir / "image.ppm").string() + " " +
                                (dir / "image.jpg").string() + " 2>" + (dir / "djpeg.log").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << "djpeg (libjpeg-turbo-progs) missing or failed";
    EXPECT_EQ(std::filesystem::file_size(dir / "djpeg.log"), 0u);
    std::filesystem::remove_all(dir);

    // The stage compresses one image: a further read delivers nothing.
    const Compressed again = CompressWith(stage);
    EXPECT_EQ(again.count, 0u);
    EXPECT_EQ(again.status, GScanlineSource::kRowRead);
}

TEST(GJpegCompressionFilterTest, WritesARepeatedRowForEachRowItStandsFor) {
    // Two source rows stand for eight: 200 repeated 3 times and 50 repeated 5 times. The decoded
    // image is therefore 8 rows high, and its last row, which starts at byte 7 × 8 × 3 = 168, is
    // near 50.
    std::vector<TestRowSource::Row> rows = {{Bytes(8 * 3, 200), 3}, {Bytes(8 * 3, 50), 5}};
    TestRowSource source({0, 0, 8, 8}, 24, rows);
    GJpegCompressionFilter stage(1, 0);
    stage.SetSource(&source);
    ASSERT_TRUE(stage.Open());
    const Compressed compressed = CompressWith(stage);
    ASSERT_GT(compressed.count, 0u);
    const Decoded decoded = Decode(compressed.stream.data(), compressed.stream.size());
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.height, 8);
    EXPECT_NEAR(decoded.pixels[0], 200, 3);
    EXPECT_NEAR(decoded.pixels[7 * 8 * 3], 50, 3);
}

TEST(GJpegCompressionFilterTest, FailsCleanlyAndLeavesNoCompressor) {
    // A source that stops before its height.
    std::vector<Bytes> rows = Photograph(16, 10);
    // The bounds ask for 16 rows but only 10 exist. The read is refused and nothing is output, the
    // stage is neither compressing nor complete, and a second read is refused too.
    TestRowSource shortSource({0, 0, 16, 16}, 24, raster_test::RowsOf(rows));
    GJpegCompressionFilter stage(1, 0);
    stage.SetSource(&shortSource);
    ASSERT_TRUE(stage.Open());
    const Compressed compressed = CompressWith(stage);
    EXPECT_EQ(compressed.status, GScanlineSource::kRowRefused);
    EXPECT_EQ(compressed.count, 0u);
    EXPECT_EQ(stage.GetOutputCount(), 0u);
    EXPECT_FALSE(stage.IsCompressing());
    EXPECT_FALSE(stage.IsComplete());
    EXPECT_EQ(CompressWith(stage).status, GScanlineSource::kRowRefused);

    // An image wider than JPEG allows (65,500) is the library's error.
    TestRowSource wide({-32768, 0, 32767, 1}, 24, raster_test::RowsOf({Bytes(size_t(65535) * 3)}));
    GJpegCompressionFilter tooWide(1, 0);
    tooWide.SetSource(&wide);
    ASSERT_TRUE(tooWide.Open());
    const Compressed failed = CompressWith(tooWide);
    EXPECT_EQ(failed.status, GScanlineSource::kRowRefused);
    EXPECT_EQ(failed.count, 0u);
    EXPECT_FALSE(tooWide.IsCompressing());

    // Rows that are not 24-bit are no RGB input.
    for (BYTE bits : {BYTE(1), BYTE(8), BYTE(32)}) {
        TestRowSource other({0, 0, 4, 4}, bits, {});
        GJpegCompressionFilter refused(1, 0);
        refused.SetSource(&other);
        EXPECT_FALSE(refused.Open()) << int(bits);
    }
}

// Through a pipeline: a 24-bit bitmap enlarged 3 times gives a stream of the destination's size.
TEST(GJpegCompressionFilterTest, CompressesWhatAPipelineDelivers) {
    const std::vector<Bytes> rows = Photograph(20, 10);
    Bytes data;
    for (const Bytes& row : rows)
        data.insert(data.end(), row.begin(), row.end());
    GBitmap bitmap = raster_test::BitmapOver(data, 20, 10, 24);
    GShortRect dest{0, 0, 60, 30};
    auto final = std::make_unique<GJpegCompressionFilter>(1, 0);
    // The raw pointer is taken before the pipeline takes ownership, so the stage's output can
    // still be read after the pipeline's ReadRow.
    GJpegCompressionFilter* stage = final.get();
    GScanlinePipeline pipeline({0, 0, 20, 10}, &dest, nullptr, bitmap, 3, 0, nullptr,
                               std::move(final), 1, nullptr);
    ASSERT_TRUE(pipeline.IsReady());
    BYTE unused = 0;
    WORD index;
    DWORD count;
    BYTE repeat, covered;
    EXPECT_EQ(pipeline.ReadRow(&unused, &index, &count, &repeat, &covered),
              GScanlineSource::kRowRead);
    ASSERT_GT(count, 0u);
    // The count the pipeline reports serves here as the length of the stage's output.
    const Decoded decoded = Decode(stage->GetOutput(), count);
    ASSERT_TRUE(decoded.ok);
    // The 60 by 30 destination is the 20 by 10 source enlarged three times in each direction.
    EXPECT_EQ(decoded.width, 60);
    EXPECT_EQ(decoded.height, 30);
}

} // namespace
