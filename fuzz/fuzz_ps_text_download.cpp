// The PostScript driver's font download from fonts with truncated or corrupt tables: "head",
// "hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep", "cmap" and the glyph records (composites
// among them) replaced by the input. A text in such a font goes through the driver as a
// Type 42, Type 1 or Type 3 font, or the face is sent whole; nothing is read or written
// outside a table or a glyph, and a malformed glyph is skipped.
//
// Input: a flags byte (bits 0 and 1 the kind: Type 42, Type 1, Type 3, the whole face; bit 2
// the font also has glyph bitmaps, bit 3 a second text), a mask byte choosing which of the
// eight tables to replace, then per chosen table a length byte and that many bytes, then
// glyph records: a count byte (at most 8) and per glyph a length byte and its bytes, and last
// the text's characters (16-bit little-endian, at most 64).
#include "fonts/GDownloadFace.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontBody.h"
#include "fonts/GTextFontSource.h"
#include "graphics/GByteBlock.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GTextStringGraphic.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/postscript/GPostScript.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstring>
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
    M_CLASS(FuzzFont, GTextFont, 0x7F6A, Trusted);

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

WORD Send(GPostScript& driver, GCommand* command) {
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
    const int kind = flags & 3;

    ttwriter::Font font;
    static const char* const kTables[] = {"head", "hhea", "hmtx", "maxp",
                                          "cvt ", "fpgm", "prep", "cmap"};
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
    GPostScript driver(101);
    driver.SetPrinterFlags(kind == 2 ? 0x40000000 : 0);
    auto* settings = new GState(246);
    settings->AddChild(new GValueAttribute(SHORT(kind == 1 ? 1 : 0), 570));
    auto* start = new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, settings, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);
    auto* page = new GState(256);
    page->AddChild(
        new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0, "", ""));
    Send(driver, new GPageStart(page, 0));

    GTextMetrics metrics;
    metrics.height = 80;
    metrics.firstChar = 32;
    metrics.lastChar = 126;
    metrics.long4 = 16;
    GTextFontFace face;
    face.technology = GTextFontFace::kOutlineData | ((flags & 4) ? GTextFontFace::kBitmapData : 0);
    face.charKind = 16;
    face.height = 80;
    auto file =
        std::make_shared<GTTFontFile>(nullptr, new GTTMappedFontBody(1, KvWString(path.c_str())));
    auto* body = new TestTextFontBody(metrics, "Fuzz", new TestWidthSource);
    FuzzFont keeper(body, face, file);
    if (kind == 3) {
        GDownloadFace download(new FuzzFont(body, face, file), 0);
        download.SetFaceNumber(1);
        (void)driver.VisitDownloadFace(&download);
    }
    std::vector<GShortPoint> positions;
    for (size_t i = 0; i < text.size(); ++i)
        positions.push_back({SHORT(1000 + 50 * int(i)), 1000});
    for (int round = 0; round < ((flags & 8) ? 2 : 1); ++round)
        Send(driver, new GTextStringGraphic(new FuzzFont(body, face, file), text.data(), FALSE, 16,
                                            positions.data(), ULONG(text.size()), nullptr));
    Send(driver, new GPageEnd(nullptr, 0));
    Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));
    delete keeper.TakeCacheObject();
    return 0;
}
