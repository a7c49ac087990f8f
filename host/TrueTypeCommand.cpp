// ttf FILE [--glyph N] [--char U+XXXX] [--kind K]: a TrueType font file as the driver's
// reader sees it: its tables with their lengths, the glyph and metric counts, the font box,
// the "cmap" subtable a code kind prefers, and a glyph's metrics and description or the
// glyph of a character. The host reads the file itself (it uses only the platform); every
// offset is checked against its table and every table against the file.
#include "host/Commands.h"
#include "platform/kernel/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Table {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// A checked big-endian view on a range of the file.
struct View {
    const Bytes* file = nullptr;
    uint64_t start = 0;
    uint64_t length = 0;
    bool has(uint64_t at, uint64_t n) const { return at <= length && n <= length - at; }
    bool u16(uint64_t at, uint32_t& v) const {
        if (!has(at, 2))
            return false;
        const Bytes& b = *file;
        v = uint32_t(b[start + at]) << 8 | b[start + at + 1];
        return true;
    }
    bool s16(uint64_t at, int32_t& v) const {
        uint32_t raw = 0;
        if (!u16(at, raw))
            return false;
        v = int32_t(int16_t(uint16_t(raw)));
        return true;
    }
    bool u32(uint64_t at, uint32_t& v) const {
        uint32_t high = 0, low = 0;
        if (!u16(at, high) || !u16(at + 2, low))
            return false;
        v = high << 16 | low;
        return true;
    }
    View sub(uint64_t at, uint64_t n = UINT64_MAX) const {
        if (at > length)
            return View{file, start + length, 0};
        return View{file, start + at, std::min(n, length - at)};
    }
};

struct Font {
    Bytes bytes;
    std::vector<std::pair<std::string, Table>> directory;
    std::map<std::string, View> tables;
    View table(const std::string& tag) const {
        const auto found = tables.find(tag);
        return found != tables.end() ? found->second : View{&bytes, 0, 0};
    }
};

struct Row {
    uint32_t encodings[2];
    int count;
};
Row rowOf(int kind) {
    switch (kind) {
    case 3:
        return {{0, 0}, 1};
    case 17:
        return {{2, 1}, 2};
    case 18:
    case 19:
        return {{3, 1}, 2};
    case 20:
    case 21:
        return {{5, 1}, 2};
    case 22:
        return {{6, 1}, 2};
    case 23:
        return {{4, 1}, 2};
    default:
        return {{1, 0}, 1};
    }
}

struct Subtable {
    bool found = false;
    uint32_t encoding = 0, format = 0, offset = 0;
};

Subtable chooseSubtable(const View& cmap, int kind) {
    const Row row = rowOf(kind);
    auto rank = [&row](uint32_t encoding) {
        for (int i = 0; i < row.count; ++i)
            if (row.encodings[i] == encoding)
                return i;
        return row.count;
    };
    Subtable chosen;
    uint32_t count = 0;
    cmap.u16(2, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t platform = 0, encoding = 0, offset = 0, format = 0;
        if (!cmap.u16(4 + 8 * uint64_t(i), platform) || !cmap.u16(6 + 8 * uint64_t(i), encoding) ||
            !cmap.u32(8 + 8 * uint64_t(i), offset))
            break;
        if (platform != 3 || (chosen.found && rank(encoding) >= rank(chosen.encoding)) ||
            !cmap.u16(offset, format))
            continue;
        chosen = {true, encoding, format, offset};
        if (rank(encoding) == 0)
            break;
    }
    return chosen;
}

uint32_t format4(const View& t, uint32_t code) {
    uint32_t segX2 = 0;
    if (code > 0xFFFF || !t.u16(6, segX2) || segX2 < 2 || !t.has(16 + 3 * uint64_t(segX2), segX2))
        return 0;
    for (uint32_t i = 0; i < segX2 / 2; ++i) {
        uint32_t end = 0, start = 0, delta = 0, range = 0;
        t.u16(14 + 2 * uint64_t(i), end);
        if (end < code)
            continue;
        t.u16(16 + segX2 + 2 * uint64_t(i), start);
        t.u16(16 + 2 * uint64_t(segX2) + 2 * uint64_t{i}, delta);
        const uint64_t rangeAt = 16 + 3 * uint64_t(segX2) + 2 * uint64_t{i};
        t.u16(rangeAt, range);
        if (start > code)
            return 0;
        if (range == 0)
            return (code + delta) & 0xFFFF;
        uint32_t glyph = 0;
        if (!t.u16(rangeAt + range + 2 * uint64_t(code - start), glyph) || glyph == 0)
            return 0;
        return (glyph + delta) & 0xFFFF;
    }
    return 0;
}

uint32_t format2(const View& t, uint32_t code) {
    const uint32_t high = code > 0xFF ? code >> 8 : code;
    uint32_t key = 0;
    if (code > 0xFFFF || !t.u16(6 + 2 * uint64_t(high), key) || (code > 0xFF) != (key != 0))
        return 0;
    const uint32_t low = code & 0xFF;
    const uint64_t at = 518 + uint64_t(key);
    uint32_t first = 0, count = 0, delta = 0, range = 0, glyph = 0;
    if (!t.u16(at, first) || !t.u16(at + 2, count) || !t.u16(at + 4, delta) ||
        !t.u16(at + 6, range) || low < first || low >= first + count ||
        !t.u16(at + 6 + range + 2 * uint64_t(low - first), glyph) || glyph == 0)
        return 0;
    return (glyph + delta) & 0xFFFF;
}

// The code of a wide character in the encoding of a subtable, through the platform's code
// pages (0 when it has none there).
uint32_t fromWide(uint32_t code, uint32_t encoding) {
    const UINT pages[] = {0, 0, 932, 936, 950, 949, 0};
    const UINT page = encoding < 7 ? pages[encoding] : 0;
    if (!page)
        return code;
    const char16_t wide = char16_t(code);
    char out[4] = {};
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide, 1, out, 4, nullptr, &usedDefault);
    if (n <= 0 || n > 2 || usedDefault)
        return 0;
    return n == 1 ? uint8_t(out[0]) : uint32_t(uint8_t(out[0])) << 8 | uint8_t(out[1]);
}

bool readFont(const std::string& path, Font& font) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    font.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        return false;
    const View file{&font.bytes, 0, font.bytes.size()};
    uint32_t version = 0, count = 0;
    if (!file.u32(0, version) || version == 0x74746366 || !file.u16(4, count) ||
        !file.has(12, 16 * uint64_t(count)))
        return true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = 12 + 16 * uint64_t(i);
        std::string tag(font.bytes.begin() + long(at), font.bytes.begin() + long(at + 4));
        Table table;
        file.u32(at + 8, table.offset);
        file.u32(at + 12, table.length);
        font.directory.push_back({tag, table});
        if (file.has(table.offset, table.length) && !font.tables.count(tag))
            font.tables[tag] = file.sub(table.offset, table.length);
    }
    return true;
}

} // namespace

int ttfCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(
            "usage: tarnhost ttf FILE [--glyph N] [--char U+XXXX] [--kind K]\n"
            "\n"
            "A TrueType font file as the driver's font reader sees it: its tables with their\n"
            "lengths, the glyph and metric counts and the character-map subtable that the code\n"
            "kind K (16 unless given) prefers. It uses no store.\n"
            "\n"
            "options:\n"
            "  --glyph N        the metrics of glyph N\n"
            "  --char U+XXXX    the glyph of a character\n"
            "  --kind K         the code kind whose subtable is looked for\n"
            "\n"
            "example:\n"
            "  tarnhost ttf DejaVuSans.ttf --char U+0416\n"
            "\n"
            "exit codes: 0 done, 1 a file that cannot be read or is no TrueType font, 2 bad "
            "usage\n",
            stdout);
        return kExitDone;
    }
    if (a.empty())
        return usageError("ttf", "expects FILE [--glyph N] [--char U+XXXX] [--kind K]");
    long glyphArg = -1, charArg = -1, kind = 16;
    for (size_t i = 1; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        char* end = nullptr;
        if (a[i] == "--glyph" && hasValue) {
            glyphArg = std::strtol(a[++i].c_str(), &end, 0);
        } else if (a[i] == "--char" && hasValue) {
            const std::string& v = a[++i];
            charArg = std::strtol(v.c_str() + (v.rfind("U+", 0) == 0 ? 2 : 0), &end, 16);
        } else if (a[i] == "--kind" && hasValue) {
            kind = std::strtol(a[++i].c_str(), &end, 0);
        } else {
            return usageError("ttf", "unknown option '" + a[i] + "'");
        }
        if (!end || *end || glyphArg > 0xFFFF || charArg > 0xFFFF)
            return usageError("ttf", "'" + a[i] + "' is not a number in range");
    }
    Font font;
    if (!readFont(a[0], font)) {
        std::fprintf(stderr, "tarnhost: cannot read '%s'\n", a[0].c_str());
        return kExitFailed;
    }
    std::printf("file: %s (%zu bytes)\n", a[0].c_str(), font.bytes.size());
    if (font.directory.empty()) {
        std::printf("no table directory (a font collection or a damaged file)\n");
        return kExitFailed;
    }
    std::printf("tables: %zu\n", font.directory.size());
    for (const auto& [tag, table] : font.directory)
        std::printf("  %-4s offset %10u length %10u%s\n", tag.c_str(), table.offset, table.length,
                    font.tables.count(tag) ? "" : "  (outside the file)");
    const View head = font.table("head"), maxp = font.table("maxp"), hhea = font.table("hhea"),
               vhea = font.table("vhea");
    uint32_t glyphs = 0, hMetrics = 0, vMetrics = 0, locaFormat = 0;
    const bool hasGlyphs = maxp.u16(4, glyphs);
    const bool hasH = hhea.u16(34, hMetrics);
    const bool hasV = vhea.u16(34, vMetrics);
    std::printf("glyphs: %s\n", hasGlyphs ? std::to_string(glyphs).c_str() : "(no maxp)");
    std::printf("horizontal metrics: %s\n", hasH ? std::to_string(hMetrics).c_str() : "(no hhea)");
    std::printf("vertical metrics: %s\n", hasV ? std::to_string(vMetrics).c_str() : "none");
    int32_t box[4] = {};
    if (head.u16(50, locaFormat) && head.s16(36, box[0]) && head.s16(38, box[1]) &&
        head.s16(40, box[2]) && head.s16(42, box[3])) {
        std::printf("index to location: %s\n", locaFormat ? "long" : "short");
        std::printf("font box: %d %d %d %d\n", box[0], box[1], box[2], box[3]);
    }
    const View cmap = font.table("cmap");
    const Subtable subtable = chooseSubtable(cmap, int(kind));
    if (subtable.found)
        std::printf("subtable for code kind %ld: platform 3 encoding %u format %u at %u\n", kind,
                    subtable.encoding, subtable.format, subtable.offset);
    else
        std::printf("subtable for code kind %ld: none\n", kind);

    if (charArg >= 0) {
        uint32_t code = uint32_t(charArg);
        if (subtable.found && kind == 16 && subtable.encoding >= 2)
            code = fromWide(code, subtable.encoding);
        const View t = cmap.sub(subtable.offset);
        const uint32_t glyph = !subtable.found        ? 0
                               : subtable.format == 4 ? format4(t, code)
                               : subtable.format == 2 ? format2(t, code)
                                                      : 0;
        std::printf("char U+%04lX: glyph %u\n", charArg, glyph);
        if (glyphArg < 0)
            glyphArg = glyph;
    }
    if (glyphArg >= 0) {
        const uint32_t g = uint32_t(glyphArg);
        const View hmtx = font.table("hmtx"), loca = font.table("loca");
        uint32_t advance = 0;
        int32_t bearing = 0;
        if (hasH && hMetrics > 0 &&
            hmtx.u16(g < hMetrics ? 4 * uint64_t(g) : 4 * uint64_t(hMetrics) - 4, advance) &&
            hmtx.s16(g < hMetrics ? 4 * uint64_t(g) + 2 : 2 * (uint64_t(g) + hMetrics), bearing))
            std::printf("glyph %u: advance %u, side bearing %d\n", g, advance, bearing);
        else
            std::printf("glyph %u: no horizontal metrics\n", g);
        uint32_t first = 0, second = 0;
        bool located = hasGlyphs && g < glyphs;
        if (located && locaFormat == 0) {
            located = loca.u16(2 * uint64_t(g), first) && loca.u16(2 * uint64_t(g) + 2, second);
            first *= 2;
            second *= 2;
        } else if (located) {
            located = loca.u32(4 * uint64_t(g), first) && loca.u32(4 * uint64_t(g) + 4, second);
        }
        const View glyf = font.table("glyf");
        if (!located || (second > first && !glyf.has(first, second - first))) {
            std::printf("  no description (past the glyph count, loca or glyf)\n");
            return kExitFailed;
        }
        const uint32_t length = second > first ? second - first : 0;
        int32_t contours = 0;
        std::printf("  description at %u, %u bytes", first, length);
        if (length >= 10 && glyf.s16(first, contours))
            std::printf(contours < 0 ? ", composite\n" : ", %d contours\n", contours);
        else
            std::printf(", empty\n");
    }
    return kExitDone;
}
