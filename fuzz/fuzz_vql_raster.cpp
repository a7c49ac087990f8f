// The VQL 5 driver's images over any bitmap: depth, size, palette, LZW-coded or plain data,
// drawn as a raster graphic (scaled or pre-scaled) under any transform, clip list and
// printable area, or downloaded as a pattern. The VQL job reader accepts every job the driver
// writes, and every transfer's data decodes by the compression its raster announced, so that
// no "W" count strays from the bytes behind it.
//
// Input: a flags byte (bits 0-1 the colour mode, bit 2 pre-scaled, bit 3 a palette, bit 4
// LZW-coded data, bit 5 a pattern download too, bit 6 the output-mode test, bit 7 edge to
// edge), a depth selector (1, 4, 8, 24 bits), width and height (16-bit, cut to 1..2,100 and
// 1..64), the bitmap area, the page area, the transform (rotation, offset, scale in
// hundredths), the printable area (size and origin), a clip count (0-4) and its rectangles,
// then the pixel data, repeated to fill the bitmap. Values are little-endian 16-bit.
#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GShortRectList.h"
#include "graphics/GTransformAttribute.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/vql/GVql5e.h"
#include "persist/GLzwCodec.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/raster/RowDecoders.h"
#include "tests/output/vql/VqlReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    SHORT Short() {
        const uint8_t low = Byte();
        return SHORT(uint16_t(low | Byte() << 8));
    }
    GShortRect Rect() { return {Short(), Short(), Short(), Short()}; }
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

class Driver : public GVql5e {
public:
    Driver() : GVql5e(101) {}
    BOOL OutputModeTest(LONG) const override { return outputMode; }
    BOOL outputMode = 0;
};

void Send(GFilter& element, GCommand* command) {
    const GCountedPtr held(command);
    (void)element.Process(command);
}

[[noreturn]] void Fail(const std::string& why, size_t at) {
    std::fprintf(stderr, "%s at %zu\n", why.c_str(), at);
    std::abort();
}

// Every transfer of every raster decodes by the raster's method; a row is never wider than
// four bytes a pixel of the raster's width.
void CheckTransfers(const VqlJob& job) {
    std::string method;
    size_t rowBytes = 0;
    raster_test::Bytes seed;
    for (const VqlItem& item : job.items) {
        if (item.kind != VqlItem::kEscape || item.groups.empty())
            continue;
        const char letter = item.groups.back().letter;
        if (item.name == "*r") {
            for (const VqlGroup& group : item.groups)
                if (group.letter == 's')
                    rowBytes = size_t(std::max(0, std::atoi(group.value.c_str()))) * 4 + 4;
            seed.assign(rowBytes, 0);
        } else if (item.name == "*b" && letter == 'M') {
            method = item.groups.back().value;
        } else if (item.name == "*b" && letter == 'W') {
            const auto* data = reinterpret_cast<const uint8_t*>(item.data.data());
            std::string why;
            bool decoded = true;
            if (method == "5") {
                // Adaptive blocks: each header's length stays within the transfer.
                size_t i = 0;
                while (decoded && i < item.data.size()) {
                    if (item.data.size() - i < 3 || data[i] > 5 || data[i] == 4) {
                        decoded = false;
                        why = "adaptive block header";
                        break;
                    }
                    const size_t length = size_t(data[i + 1]) << 8 | data[i + 2];
                    i += 3;
                    if (data[i - 3] == 5)
                        continue;
                    if (item.data.size() - i < length) {
                        decoded = false;
                        why = "adaptive block past the transfer";
                    }
                    i += length;
                }
            } else if (method == "3") {
                decoded = raster_test::DecodeDeltaRow(data, item.data.size(), seed, &why);
            } else {
                raster_test::Bytes row;
                decoded = raster_test::DecodeRunLength(data, item.data.size(), row, &why) &&
                          row.size() <= rowBytes;
            }
            if (!decoded)
                Fail("a transfer does not decode (" + method + "): " + why, item.offset);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    static const BYTE kDepths[] = {1, 4, 8, 24};
    const BYTE bits = kDepths[in.Byte() % 4];
    const auto width = SHORT(1 + uint16_t(in.Short()) % 2100);
    const auto height = SHORT(1 + uint16_t(in.Short()) % 64);
    const GShortRect bitmapArea = in.Rect();
    const GShortRect pageArea = in.Rect();
    const SHORT rotation = SHORT(uint16_t(in.Short()) % 4 * 90);
    const GShortPoint offset{in.Short(), in.Short()};
    const GScale scale{float(in.Short()) / 100.0f, float(in.Short()) / 100.0f};
    const GShortPair printable{in.Short(), in.Short()};
    const GShortPair origin{in.Short(), in.Short()};
    const int clips = in.Byte() % 5;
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
    if ((flags & 0x08) && bits <= 8) {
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

    Driver driver;
    driver.outputMode = (flags & 0x40) ? 1 : 0;
    auto* sets = new GConfiguration(112);
    const DWORD capabilities[] = {1, 2};
    sets->AddChild(new GCapabilities(136, 12, capabilities, 2));
    auto* configuration = new GConfiguration(keys::kConfiguration);
    configuration->AddChild(sets);
    driver.SetConfiguration(configuration);
    driver.ReadCapabilities();
    driver.SetModeWords(0, 0);

    RecordingChannel channel;
    channel.Open(KvWString("Fuzz"));
    auto* document = new GState(246);
    auto* resolutions = new GAttributeComposite(249);
    resolutions->AddChild(new GValueAttribute(600, 323));
    resolutions->AddChild(new GValueAttribute(600, 324));
    document->AddChild(resolutions);
    if (flags & 0x80)
        document->AddChild(new GValueAttribute(1, 442));
    auto* start = new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, document, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);

    auto* page = new GState(256);
    page->AddChild(
        new GMedia("A4", {4960, 7016}, printable, origin, 0, 9, 600, 600, 259, 0, "", ""));
    page->AddChild(new GTransformAttribute(rotation, offset, scale));
    Send(driver, new GPageStart(page, 0));
    static const LONG kModes[] = {GVql5e::kGrayMode, GVql5e::kColourMode, GVql5e::kMonochromeMode,
                                  7};
    driver.SetColourMode(kModes[flags & 3]);

    auto* bundle = new GGraphicBundle;
    if (clips == 1)
        bundle->SetClip(new GClipToSingleRectangle(rects.Rects()[0], 0, 0, 0));
    else if (clips > 1)
        bundle->SetClip(new GClipToRectangle(rects, 0, 1, 0));
    if (flags & 0x04)
        Send(driver, new GPreScaledRasterGraphic(bitmap, bundle, bitmapArea, pageArea, GBitmap()));
    else
        Send(driver, new GRasterGraphic(bitmap, bundle, bitmapArea, pageArea, GBitmap()));
    if (flags & 0x20) {
        BYTE model = 0;
        (void)driver.DownloadPatternBitmap(bitmap, (flags & 0x40) != 0, true, 5, &model);
    }
    Send(driver, new GPageEnd(nullptr, 0));
    Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));

    const VqlJob job = VqlReader::Read(channel.bytes);
    if (!job.ok())
        Fail("the reader refuses the job: " + job.error, job.errorOffset);
    CheckTransfers(job);
    return 0;
}
