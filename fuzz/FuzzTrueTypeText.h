// What the font download fuzz targets share: a reader over the input, the TrueType file and
// text they build from it, and a text font over that file that may also hand out glyph
// bitmaps. Each target is a program of its own and includes this once.
//
// Input after the target's own flags byte: a mask byte choosing which of the target's eight
// tables to replace, then per chosen table a length byte and that many bytes, then glyph
// records (a count byte, at most 8, and per glyph a length byte and its bytes), and last the
// text's characters (16-bit little-endian, at most 64; "ABC" when there are none).
#pragma once

#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontBody.h"
#include "fonts/GTextFontSource.h"
#include "graphics/GByteBlock.h"
#include "kv/KvFactory.h"
#include "tests/fonts/TrueTypeFontWriter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace fuzztext {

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

// Writes the font of the input's tables and glyphs to path and returns the input's text.
inline std::u16string ReadFontAndText(Input& in, const char* const (&tables)[8],
                                      const std::string& path) {
    const uint8_t mask = in.Byte();
    ttwriter::Font font;
    for (int i = 0; i < 8; ++i) {
        if (!(mask & (1 << i)))
            continue;
        std::string bytes = in.Bytes(in.Byte());
        if (bytes.empty())
            bytes = std::string(1, '\0');
        if (std::string(tables[i]) == "cmap")
            font.cmap = bytes;
        else
            font.tables[tables[i]] = bytes;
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
    return text;
}

// A text font over the written file; its glyph bitmaps are cells of 0 to 4 rows of 0x5A.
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

} // namespace fuzztext
