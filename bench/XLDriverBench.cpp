// The XL driver's photograph and text beside what a user would run instead, in the same run:
// - a 24-bit photograph of 1,200 x 900 pixels with raster mode 512 on a colour page goes
//   through the driver (the JPEG test's sampling, one JPEG block, the stream into a channel
//   that counts the job's bytes) beside the same pipeline with the JPEG stage alone (what the
//   raster stages' JPEG benchmark measures) and beside libjpeg-turbo called directly.
//   x_jpeg_stage is the driver's time over the stage's: what the driver's test and framing add
//   (aim: under 1.05). bytes_per_image is the size of the job's image.
// - a page of 60 lines of 80 characters in a downloaded TrueType font of the system's fonts:
//   the first page downloads the font's tables and each character once, later pages select
//   and draw (the time is a page's, with its bytes_per_page), beside FreeType loading the
//   same characters' outlines (x_freetype: sending the page over loading its glyphs).
#include "bench/DriverOutput.h"
#include "bench/PeerTimer.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/ttftfile.h"
#include "graphics/GBitmap.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/raster/GJpegCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/xl/GQuillet.h"
#include "tests/fonts/TextFontTestSupport.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

KV_REGISTER_CLASS(TestWidthSource);
KV_REGISTER_CLASS(TestTextFontBody);
KV_REGISTER_CLASS(TestTextFont);

namespace {

// A channel that counts what it is handed, as a port that takes every byte at once.
using bench::CountingChannel;

using bench::Send;

// A driver in the first page of an A4 job at 600 dpi, speaking protocol 2.1, in colour, with
// raster mode 512.
struct PageDriver {
    PageDriver() {
        channel.Open(KvWString("Bench"));
        auto* configuration = new GConfiguration(keys::kConfiguration);
        configuration->AddChild(new GValueAttribute(2, 561));
        configuration->AddChild(new GValueAttribute(1, 562));
        driver.SetConfiguration(configuration);
        auto* document = new GState(246);
        document->AddChild(new GValueAttribute(0, 296));
        document->AddChild(new GValueAttribute(512, 297));
        auto* start =
            new GDocumentStart(KvWString("Bench"), KvWString("LPT1:"), nullptr, document, 0);
        start->SetOutputChannel(&channel);
        Send(driver, start);
        NewPage();
    }
    void NewPage() {
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259,
                                  0, "", ""));
        Send(driver, new GPageStart(page, 0));
    }
    void EndPage() { Send(driver, new GPageEnd(nullptr, 0)); }

    CountingChannel channel;
    GQuillet driver{101};
};

// Smooth gradients with a little noise, as a photograph gives them.
std::vector<BYTE> Photograph(int32_t width, int32_t height) {
    std::vector<BYTE> image(size_t(width) * 3 * size_t(height));
    uint32_t state = 7;
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = image.data() + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double fx = double(x) / width, fy = double(y) / height;
            const int noise = int(state % 9) - 4;
            row[3 * x] = BYTE(std::clamp(int(40 + 180 * fx) + noise, 0, 255));
            row[3 * x + 1] = BYTE(std::clamp(int(60 + 150 * fy) + noise, 0, 255));
            row[3 * x + 2] =
                BYTE(std::clamp(int(128 + 100 * std::sin(12.0 * fx + 8.0 * fy)) + noise, 0, 255));
        }
    }
    return image;
}

void BM_XLJpegPhotograph(benchmark::State& state) {
    const int32_t width = 1200, height = 900;
    std::vector<BYTE> image = Photograph(width, height);
    const GBitmap bitmap(0, image.data(), DWORD(image.size()), 1,
                         {0, 0, SHORT(width), SHORT(height)}, 24, 1, 0, 0, nullptr, 0, 0, 0, 0, 0,
                         0, 0, 0);
    const GShortRect source{0, 0, SHORT(width), SHORT(height)};
    const GShortRect dest{600, 600, SHORT(600 + width), SHORT(600 + height)};
    PageDriver page;
    PeerTimer timer(state);
    size_t imageBytes = 0;
    WORD answer = 0;
    for (auto _ : state) {
        timer.ours([&] {
            answer = page.driver.SendImage(bitmap, source, dest, false, 0);
            page.driver.FlushStream();
        });
        imageBytes = page.channel.bytes;
        page.channel.bytes = 0;
        timer.peer("jpeg_stage", [&] {
            GShortRect placed = dest;
            GScanlinePipeline pipeline(source, &placed, nullptr, bitmap, 3, 0, nullptr,
                                       std::make_unique<GJpegCompressionFilter>(1, 0), 0, nullptr);
            if (!pipeline.Open())
                return;
            std::vector<BYTE> row(std::max<DWORD>(pipeline.RowBufferSize(), 1));
            WORD index = 0;
            DWORD count = 0;
            BYTE repeat = 1, covered = 1;
            pipeline.ReadRow(row.data(), &index, &count, &repeat, &covered);
            benchmark::DoNotOptimize(count);
        });
        timer.peer("libjpeg", [&] {
            jpeg_compress_struct info;
            jpeg_error_mgr errors;
            info.err = jpeg_std_error(&errors);
            jpeg_create_compress(&info);
            unsigned char* out = nullptr;
            unsigned long size = 0;
            jpeg_mem_dest(&info, &out, &size);
            info.image_width = JDIMENSION(width);
            info.image_height = JDIMENSION(height);
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, 95, TRUE);
            jpeg_start_compress(&info, TRUE);
            while (info.next_scanline < info.image_height) {
                JSAMPROW row = image.data() + size_t(info.next_scanline) * size_t(width) * 3;
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
            jpeg_destroy_compress(&info);
            std::free(out);
        });
    }
    timer.report();
    if (answer != 0)
        state.SkipWithError("the image was not sent");
    state.counters["bytes_per_image"] = double(imageBytes);
}
BENCHMARK(BM_XLJpegPhotograph)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Text in a downloaded TrueType font ------------------------------------------------------

KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

// A text font of the test fonts whose outlines come from the TrueType file.
class OutlineFont : public TestTextFont {
public:
    OutlineFont(GTextFontBody* body, GTTFontFile* file)
        : TestTextFont(body, nullptr, 2), file_(file) {}
    GTTFontFile* TrueTypeFile() const override { return file_; }

private:
    GTTFontFile* file_;
};

void BM_XLTrueTypeText(benchmark::State& state) {
    const bool firstPage = state.range(0) == 0;
    GTTFontFile file(nullptr, new GTTMappedFontBody(1, Wide(TARN_FONT_DEJAVUSANS)));
    GTextMetrics metrics;
    metrics.height = 50;
    metrics.long4 = 2;
    metrics.firstChar = 0x20;
    metrics.lastChar = 0x7E;
    GTextAngleBlock angles;
    angles.value2 = 2; // outline data
    std::vector<std::u16string> lines;
    for (int line = 0; line < 60; ++line) {
        std::u16string text;
        for (int i = 0; i < 80; ++i)
            text.push_back(char16_t(0x21 + (line * 7 + i * 13) % 94));
        lines.push_back(text);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, TARN_FONT_DEJAVUSANS, 0, &face)) {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 50);

    PeerTimer timer(state);
    size_t pageBytes = 0;
    for (auto _ : state) {
        // A new font each time: its first page downloads it.
        PageDriver page;
        auto* body = new TestTextFontBody(metrics, "Sans", new TestWidthSource, angles);
        std::vector<std::unique_ptr<GTextStringGraphic>> graphics;
        for (size_t n = 0; n < lines.size(); ++n) {
            std::vector<GShortPoint> positions;
            for (size_t i = 0; i < lines[n].size(); ++i)
                positions.push_back({SHORT(200 + 50 * i), SHORT(300 + 100 * n)});
            graphics.push_back(std::make_unique<GTextStringGraphic>(
                new OutlineFont(body, &file), reinterpret_cast<const WCHAR*>(lines[n].data()), 0,
                16, positions.data(), ULONG(lines[n].size()), nullptr));
        }
        if (!firstPage) {
            for (auto& graphic : graphics)
                page.driver.VisitTextStringGraphic(graphic.get());
            page.EndPage();
            page.NewPage();
            page.driver.FlushStream();
            page.channel.bytes = 0;
        }
        timer.ours([&] {
            for (auto& graphic : graphics)
                page.driver.VisitTextStringGraphic(graphic.get());
            page.driver.FlushStream();
        });
        pageBytes = page.channel.bytes;
        timer.peer("freetype", [&] {
            for (const std::u16string& line : lines)
                for (char16_t c : line)
                    FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_SCALE);
        });
    }
    timer.report();
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.counters["bytes_per_page"] = double(pageBytes);
    state.SetLabel(firstPage ? "first page" : "later page");
}
BENCHMARK(BM_XLTrueTypeText)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
