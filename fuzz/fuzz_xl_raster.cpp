// The XL driver's images over any bitmap: depth, size, palette, LZW-coded or plain data,
// drawn as a raster graphic under any transform, clip and printable area, with every raster
// mode word on a colour or a grey page and either protocol, or downloaded as a pattern. No
// read may stray outside the bitmap, nothing may end the process, and the test reader must
// accept the job the driver writes, every image block as long as it says.
//
// Input: a flags byte (bit 0 grey, bits 1-3 the raster mode word of 0, 1, 2, 4, 8, 16, 512
// and 7, bit 4 LZW-coded data, bit 5 a pattern download too, bit 6 protocol 2.0, bit 7
// setting 299 absent so that the JPEG test samples), a depth selector (1, 4, 8, 24 bits) with
// a palette in bit 2, width and height (16-bit, cut to 1..1,200 and 1..64), the bitmap area,
// the page area, the transform (rotation, scale in hundredths), the printable area, a clip
// count (0-3) and its rectangles, then the pixel data, repeated to fill the bitmap. Values
// are little-endian 16-bit.
#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GShortRectList.h"
#include "graphics/GTransformAttribute.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/xl/GQuillet.h"
#include "persist/GLzwCodec.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/xl/stream/XlReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    SHORT Short() {
        const uint8_t low = Byte();
        return SHORT(uint16_t(low | Byte() << 8));
    }
    GShortRect Rect() {
        const SHORT left = Short();
        const SHORT top = Short();
        const SHORT right = Short();
        return {left, top, right, Short()};
    }
    std::string Rest() {
        const size_t from = std::min(at_, size_);
        at_ = size_;
        return std::string(reinterpret_cast<const char*>(data_) + from, size_ - from);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Send(GFilter& element, GCommand* command) {
    const GCountedPtr held(command);
    (void)element.Process(command);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t depth = in.Byte();
    static const BYTE kDepths[] = {1, 4, 8, 24};
    const BYTE bits = kDepths[depth % 4];
    const auto width = SHORT(1 + uint16_t(in.Short()) % 1200);
    const auto height = SHORT(1 + uint16_t(in.Short()) % 64);
    const GShortRect bitmapArea = in.Rect();
    const GShortRect pageArea = in.Rect();
    const SHORT rotation = SHORT(uint16_t(in.Short()) % 4 * 90);
    const SHORT scaleX = in.Short();
    const GScale scale{float(scaleX) / 100.0f, float(in.Short()) / 100.0f};
    const SHORT printableX = in.Short();
    const GShortPair printable{printableX, in.Short()};
    const int clips = in.Byte() % 4;
    GShortRectList rects;
    for (int i = 0; i < clips; ++i)
        rects.Append(in.Rect());

    const size_t rowBytes = (size_t(width) * bits + 7) / 8;
    std::vector<BYTE> pixels(rowBytes * size_t(height), 0);
    const std::string rest = in.Rest();
    for (size_t i = 0; !rest.empty() && i < pixels.size(); ++i)
        pixels[i] = BYTE(rest[i % rest.size()]);
    std::vector<BYTE> stored = pixels;
    DWORD compression = 0;
    if (flags & 0x10) {
        // The decoded size, then the code stream; a cut stream must not be drawn.
        std::istringstream source(std::string(pixels.begin(), pixels.end()));
        std::ostringstream coded;
        GLzwCodec codec;
        if (!codec.Encode(source, coded))
            __builtin_trap(); // an encoder that fails on bytes in memory
        std::string bytes = coded.str();
        if (!rest.empty() && (rest[0] & 1))
            bytes.resize(bytes.size() / 2);
        const auto decoded = DWORD(pixels.size());
        stored = {BYTE(decoded), BYTE(decoded >> 8), BYTE(decoded >> 16), BYTE(decoded >> 24)};
        stored.insert(stored.end(), bytes.begin(), bytes.end());
        compression = 3;
    }
    GPaletteTable* palette = nullptr;
    if ((depth & 0x04) && bits <= 8) {
        std::vector<GRGBColor> colours;
        for (int i = 0; i < 1 << std::min<int>(bits, 4); ++i)
            colours.emplace_back(BYTE(i * 37), BYTE(255 - i * 17), BYTE(i * 91), 255);
        std::vector<const GColor*> entries;
        for (const GRGBColor& colour : colours)
            entries.push_back(&colour);
        palette = new GPaletteTable(entries);
    }
    const GBitmap bitmap(0, stored.data(), DWORD(stored.size()), 1, GShortRect{0, 0, width, height},
                         bits, 1, 0, compression, palette, 0, 0, 0, 0, 0, 0, 0, 0);

    RecordingChannel channel;
    channel.Open(KvWString("Fuzz"));
    {
        GQuillet driver(101);
        auto* configuration = new GConfiguration(keys::kConfiguration);
        if (!(flags & 0x40)) {
            configuration->AddChild(new GValueAttribute(2, 561));
            configuration->AddChild(new GValueAttribute(1, 562));
        }
        driver.SetConfiguration(configuration);
        static const SHORT kModes[] = {0, 1, 2, 4, 8, 16, 512, 7};
        auto* document = new GState(246);
        document->AddChild(new GValueAttribute(SHORT(flags & 1), 296));
        document->AddChild(new GValueAttribute(kModes[(flags >> 1) & 7], 297));
        if (!(flags & 0x80))
            document->AddChild(new GValueAttribute(3, 299));
        auto* start =
            new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, document, 0);
        start->SetOutputChannel(&channel);
        Send(driver, start);

        auto* page = new GState(256);
        page->AddChild(
            new GMedia("A4", {4960, 7016}, printable, {100, 100}, 0, 9, 600, 600, 259, 0, "", ""));
        Send(driver, new GPageStart(page, 0));
        if (GState* section = driver.GetStateSection(keys::kGraphicBundle))
            section->AddChild(new GTransformAttribute(rotation, {0, 0}, scale));

        auto* bundle = new GGraphicBundle;
        if (clips == 1)
            bundle->SetClip(new GClipToSingleRectangle(rects.Rects()[0], 0, 0, 0));
        else if (clips > 1)
            bundle->SetClip(new GClipToRectangle(rects, 0, 1, 0));
        Send(driver, new GRasterGraphic(bitmap, bundle, bitmapArea, pageArea, GBitmap()));
        if (flags & 0x20)
            (void)driver.DownloadPattern(bitmap, (depth & 0x08) != 0, (depth & 0x10) != 0, 1);
        Send(driver, new GPageEnd(nullptr, 0));
        Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));
    }
    const std::vector<uint8_t> job(channel.bytes.begin(), channel.bytes.end());
    const XlStreamContents read = ReadXlStream(job);
    if (!read.ok) {
        std::fprintf(stderr, "fuzz_xl_raster: the reader refused the job: %s\n",
                     read.error.c_str());
        __builtin_trap();
    }
    return 0;
}
