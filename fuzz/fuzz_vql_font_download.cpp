// The VQL 5 driver's TrueType and bitmap soft-font download from fonts with truncated or
// corrupt tables: "head", "hhea", "hmtx", "maxp", "OS/2", "vhea", "vmtx", "cmap" and the
// glyph records (composites among them) replaced by the input. A text in such a font goes
// through the driver on a printer with or without label capability; nothing is read outside
// a table, a malformed glyph goes as an empty one, and the VQL job reader accepts the job,
// every "W" count matching its data.
//
// Input: a flags byte (bit 0 label capability, bit 1 vertical, bit 2 the font also has glyph
// bitmaps, bit 3 a second text), a mask byte choosing which of the eight tables to replace,
// then per chosen table a length byte and that many bytes, then glyph records: a count byte
// (at most 8) and per glyph a length byte and its bytes (a first byte 0xFF starts a
// composite), and last the text's characters (16-bit little-endian, at most 64).
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontBody.h"
#include "fonts/GTextFontSource.h"
#include "graphics/GByteBlock.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GTextStringGraphic.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/vql/GVql5e.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(size_t n) {
        std::string out;
        while (n-- && at_ < size_)
            out.push_back(char(data_[at_++]));
        return out;
    }
    bool Empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class FuzzFont : public GTextFont, public GTextFontSource {
    M_CLASS(FuzzFont, GTextFont, 0x7F62, Trusted);

public:
    FuzzFont() = default;
    FuzzFont(GTextFontBody* body, const GTextFontFace& face, std::shared_ptr<GTTFontFile> file)
        : GTextFont(body, nullptr), face_(face), file_(std::move(file)) {}
    FuzzFont(const FuzzFont& other) = default;

    LONG Kind() const override { return 2; }
    DWORD GlyphBitmap(WORD code, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        cell = {0, 0, 32, LONG(code % 5)};
        const size_t size = size_t(4 * (code % 5));
        if (size == 0) {
            bitmap = nullptr;
            return 0;
        }
        auto* data = new BYTE[size];
        std::memset(data, 0x5A, size);
        bitmap = new GByteBlock(data, uint32_t(size), 1);
        return DWORD(size);
    }
    GTextFontFace Face() const override { return face_; }
    GTTFontFile* TrueTypeFile() const override { return file_.get(); }

private:
    GTextFontFace face_;
    std::shared_ptr<GTTFontFile> file_;
};

KV_REGISTER_CLASS(FuzzFont);

GConfiguration* Configuration(bool label) {
    std::vector<DWORD> bits = {1, 2};
    if (label)
        bits.push_back(0);
    auto* sets = new GConfiguration(112);
    sets->AddChild(new GCapabilities(136, 12, bits.data(), WORD(bits.size())));
    auto* configuration = new GConfiguration(GConfiguration::kKey);
    configuration->AddChild(sets);
    return configuration;
}

WORD Send(GVql5e& driver, GCommand* command) {
    const GCountedPtr held(command);
    driver.Process(command);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempDir dir;
    static const std::string path = dir.file("font.ttf");
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t mask = in.Byte();

    ttwriter::Font font;
    static const char* const kTables[] = {"head", "hhea", "hmtx", "maxp",
                                          "OS/2", "vhea", "vmtx", "cmap"};
    for (int i = 0; i < 8; ++i) {
        if (!(mask & (1 << i)))
            continue;
        std::string bytes = in.Bytes(in.Byte());
        if (bytes.empty())
            bytes = std::string(1, '\0');
        if (std::string(kTables[i]) == "cmap")
            font.cmap = bytes;
        else
            font.tables[kTables[i]] = bytes;
    }
    const uint8_t glyphs = uint8_t(in.Byte() % 9);
    for (uint8_t g = 0; g < glyphs && g < font.glyphs.size(); ++g)
        font.glyphs[g] = in.Bytes(in.Byte());
    std::u16string text;
    while (!in.Empty() && text.size() < 64) {
        const uint8_t low = in.Byte();
        text.push_back(char16_t(low | in.Byte() << 8));
    }
    if (text.empty())
        text = u"ABC";
    ttwriter::WriteFile(path, font.File());

    RecordingChannel channel;
    channel.Open(KvWString("Fuzz"));
    {
        GVql5e driver(101);
        driver.SetConfiguration(Configuration(flags & 1));
        driver.ReadCapabilities();
        auto* settings = new GState(246);
        auto* group = new GAttributeComposite(249);
        group->AddChild(new GValueAttribute(600, 323));
        group->AddChild(new GValueAttribute(600, 324));
        settings->AddChild(group);
        auto* start =
            new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, settings, 0);
        start->SetOutputChannel(&channel);
        Send(driver, start);
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259,
                                  0, "", ""));
        Send(driver, new GPageStart(page, 0));

        GTextMetrics metrics;
        metrics.word1 = metrics.word2 = 600;
        metrics.height = 80;
        metrics.short4 = 20;
        metrics.firstChar = 32;
        metrics.lastChar = 126;
        GTextFontFace face;
        face.technology =
            GTextFontFace::kOutlineData | ((flags & 4) ? GTextFontFace::kBitmapData : 0);
        face.charKind = 4;
        face.height = 100;
        face.cellWidth = face.averageWidth = 50;
        face.fixedPitch = 1;
        face.vertical = (flags & 2) ? 1 : 0;
        auto file = std::make_shared<GTTFontFile>(
            nullptr, new GTTMappedFontBody(1, KvWString(path.c_str())));
        auto* body = new TestTextFontBody(metrics, "Fuzz", new TestWidthSource);
        FuzzFont keeper(body, face, file);
        std::vector<GShortPoint> positions;
        for (size_t i = 0; i < text.size(); ++i)
            positions.push_back({SHORT(1000 + 50 * int(i)), 1000});
        for (int round = 0; round < ((flags & 8) ? 2 : 1); ++round)
            Send(driver, new GTextStringGraphic(new FuzzFont(body, face, file), text.data(), FALSE,
                                                4, positions.data(), ULONG(text.size()), nullptr));
        Send(driver, new GPageEnd(nullptr, 0));
        Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));
        delete keeper.TakeCacheObject();
    }
    const VqlJob job = VqlReader::Read(channel.bytes);
    if (!job.ok()) {
        std::fprintf(stderr, "the reader refused the job: %s at %zu\n", job.error.c_str(),
                     job.errorOffset);
        std::abort();
    }
    return 0;
}
