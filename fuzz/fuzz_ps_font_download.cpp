// The font data PostScript font download reads, from any bytes: native glyph outlines into
// Type 1 charstrings, cmap tables and composite glyphs of Type 42 fonts, loca offsets into
// glyf pieces, tables into an sfnt image, and TrueType glyphs into native outlines; composite
// glyphs through the fonts' one reader of component records. Nothing may read or write out
// of bounds; a malformed outline makes no entry, every piece lies inside the glyf table, and
// every converted glyph makes a charstring.
//
// Input: a selector byte, then the data the selected reader takes.
#include "fonts/TrueTypeTables.h"
#include "output/postscript/GPSFontEncoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    switch (selector % 6) {
    case 0: {
        std::string entry;
        if (BuildType1CharString(rest, length, 0, 0, 500, 0x41, entry) &&
            entry.compare(0, 5, "/G41 ") != 0)
            std::abort();
        break;
    }
    case 1:
        for (uint32_t ch : {0u, 32u, 65u, 0x20ACu, 0xFFFFu, 0x10000u})
            (void)CmapGlyphIndex(rest, length, ch);
        break;
    case 2: {
        // The shared reader of component records: each record it reads lies inside the bytes
        // and moves on, and the download's list of components is what it reads.
        const std::vector<uint16_t> listed = CompositeComponents(rest, length);
        const truetype::Bytes glyph(rest, uint32_t(std::min<size_t>(length, UINT32_MAX)));
        std::vector<uint16_t> read;
        uint64_t at = 10;
        truetype::Component component;
        const bool composite = length >= 10 && (rest[0] & 0x80) != 0;
        for (bool more = composite; more;) {
            const uint64_t before = at;
            if (!truetype::ReadComponent(glyph, at, component))
                break;
            if (at <= before || at > length || component.glyph > 0xFFFF)
                std::abort();
            read.push_back(uint16_t(component.glyph));
            more = component.more;
        }
        if (read != listed)
            std::abort();
        break;
    }
    case 3: {
        std::vector<uint32_t> loca(length / 4);
        for (size_t i = 0; i < loca.size(); ++i)
            loca[i] = uint32_t(rest[4 * i]) << 24 | uint32_t(rest[4 * i + 1]) << 16 |
                      uint32_t(rest[4 * i + 2]) << 8 | rest[4 * i + 3];
        if (loca.size() < 2)
            break;
        const uint32_t glyfLength = loca.back();
        const auto pieces = CutGlyfPieces(loca.data(), loca.size() - 1, glyfLength);
        for (const auto& [start, end] : pieces)
            if (start > end || end > glyfLength)
                std::abort();
        break;
    }
    case 5: {
        // A TrueType glyph, whose components are glyphs cut from the same bytes, into native
        // outline records; whatever the conversion makes, the Type 1 conversion must take.
        struct Bytes {
            const uint8_t* data;
            size_t length;
        } bytes{rest, length};
        const auto glyphOf = [](void* datum, uint16_t glyph) -> std::pair<const uint8_t*, size_t> {
            const auto& b = *static_cast<const Bytes*>(datum);
            if (b.length == 0)
                return {nullptr, 0};
            const size_t start = glyph == 0 ? 0 : glyph % b.length;
            return {b.data + start, b.length - start};
        };
        std::vector<uint8_t> outline;
        int16_t xMin = 0;
        if (TrueTypeGlyphOutline(glyphOf, &bytes, 0, outline, xMin) && !outline.empty()) {
            std::string entry;
            if (!BuildType1CharString(outline.data(), outline.size(), xMin, 0, 500, 0x41, entry))
                std::abort();
        }
        break;
    }
    default: {
        // Up to eleven tables of the carried tags, their lengths from the input.
        std::vector<SfntTableData> tables;
        size_t at = 0;
        for (const char* tag : kType42TableOrder) {
            if (at + 2 > length)
                break;
            const size_t n = size_t(rest[at] << 8 | rest[at + 1]) % 4096;
            at += 2;
            const size_t take = std::min(n, length - at);
            SfntTableData t{};
            for (int k = 0; k < 5; ++k)
                t.tag[k] = tag[k];
            t.data = rest + at;
            t.length = take;
            tables.push_back(t);
            at += take;
        }
        std::vector<uint8_t> image;
        std::vector<size_t> strings;
        if (BuildSfntImage(tables.data(), tables.size(), rest, length, image, strings))
            for (size_t start : strings)
                if (start >= image.size() && start != 0)
                    std::abort();
        break;
    }
    }
    return 0;
}
