/*
 * Builds what the PostScript driver sends for downloaded fonts and reads the TrueType data those
 * fonts come from. It chooses encoding vectors by character kind, and writes Type 1 charstrings
 * with their number encoding and encryption. It groups glyph entries into size-limited hex eexec
 * blocks, and lays out Type 42 sfnt images in strings of at most 65,535 bytes. On the TrueType
 * side it looks characters up in cmap formats 0 and 4 and expands glyf outlines, including nested
 * composites, within depth and work limits. TrueTypeGlyphOutline writes contours in the layout
 * that BuildType1CharString reads, and Type1GlyphBlock gathers the resulting entries under the
 * /DDL font that Type1SubFontDefinition names.
 */
#include "output/postscript/GPSFontEncoding.h"

#include "fonts/TrueTypeTables.h"
#include "output/SymbolSets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// These kinds give symbol set 0 so that EncodingVectorOf chooses by kind; for example kind 54
// gives set 0, which in turn gives vector 5.
WORD EncodingSymbolSetOfKind(LONG kind) {
    // Kind 21 and the wide kinds 53 to 55 choose their vectors by kind alone.
    if (kind == 21 || (kind >= 53 && kind <= 55))
        return 0;
    return SymbolSetOfKind(kind);
}

LONG NormaliseCharKind(LONG kind) { return kind == 1 || (kind >= 16 && kind <= 23) ? 2 : kind; }

bool IsConvertibleKind(LONG kind) {
    return (kind >= 4 && kind <= 9) || kind == 12 || kind == 14 || kind == 15;
}

int EncodingVectorOf(WORD symbolSet, LONG kind) {
    switch (symbolSet) {
    case 293:
        return 1;
    case 180:
        return 2;
    case 620:
        return 3;
    case 621:
        return 4;
    default:
        return kind >= 53 && kind <= 55 ? 5 : 0;
    }
}

// Writes a Type 1 charstring integer into out, which must have room for 5 bytes, and returns the
// byte count. For example 0 gives 139; 200 gives 247 92 (200 - 108 = 92); -200 gives 251 92; and
// 5000 gives 255 followed by its four bytes, high byte first.
size_t EncodeType1Number(int32_t value, uint8_t* out) {
    if (value >= -107 && value <= 107) {
        out[0] = uint8_t(value + 139);
        return 1;
    }
    if (value >= 108 && value <= 1131) {
        const int32_t v = value - 108;
        out[0] = uint8_t(v / 256 + 247);
        out[1] = uint8_t(v % 256);
        return 2;
    }
    if (value >= -1131 && value <= -108) {
        const int32_t v = -value - 108;
        out[0] = uint8_t(v / 256 + 251);
        out[1] = uint8_t(v % 256);
        return 2;
    }
    const auto bits = uint32_t(value);
    out[0] = 255;
    out[1] = uint8_t(bits >> 24);
    out[2] = uint8_t(bits >> 16);
    out[3] = uint8_t(bits >> 8);
    out[4] = uint8_t(bits);
    return 5;
}

namespace {

// Each byte's key depends on the byte before, so the loop is one chain of dependent steps.
// The key is carried in the top half of a 32-bit word, key << 16. The next key,
// ((c + key) * 52845 + 22719) mod 65536, shifted the same way is c * (52845 << 16) +
// (key << 16) * 52845 + (22719 << 16) mod 2^32: the key's product runs beside the cipher
// byte's, and the key's high byte is the word's top byte, one shift away. What is left on
// the chain from one byte to the next is a shift, an xor, a multiplication and an addition.
constexpr uint32_t kKeyFactor = 52845u;
constexpr uint32_t kCipherFactor = 52845u << 16;
constexpr uint32_t kKeyTerm = 22719u << 16;

template <typename Put>
void EncryptRun(uint16_t key, const uint8_t* data, size_t count, Put put) {
    // The key sits in the top 16 bits, so (k >> 24) is its high byte. That byte is xored with the
    // plain byte to give the cipher byte, and the cipher byte then feeds the next key.
    uint32_t k = uint32_t(key) << 16;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = (k >> 24) ^ data[i];
        // Unsigned wrap-around at 2^32 performs the mod-65536 step on the top half, and the low
        // half stays zero because every term has zero low bits.
        k = c * kCipherFactor + (k * kKeyFactor + kKeyTerm);
        put(i, c);
    }
}

} // namespace

// Encrypts count bytes and appends them to out: as two uppercase hex digits per byte for the eexec
// key, and as raw bytes, the same count as the input, for any other key. The key restarts at each
// call, so every charstring or section is encrypted from its own start.
void Type1Encrypt(uint16_t key, const uint8_t* data, size_t count, std::string& out) {
    static const auto kPairs = [] {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::array<char, 512> pairs{};
        for (size_t b = 0; b < 256; ++b) {
            pairs[2 * b] = kHex[b >> 4];
            pairs[2 * b + 1] = kHex[b & 15];
        }
        return pairs;
    }();
    const size_t start = out.size();
    if (key == Type1Cipher::kEexecKey) {
        out.resize(start + 2 * count);
        char* to = out.data() + start;
        EncryptRun(key, data, count, [to](size_t i, uint32_t c) {
            std::memcpy(to + 2 * i, &kPairs[2 * size_t{c}], 2);
        });
    } else {
        out.resize(start + count);
        char* to = out.data() + start;
        EncryptRun(key, data, count, [to](size_t i, uint32_t c) { to[i] = char(c); });
    }
}

// Sums the data as big-endian 32-bit words modulo 2^32, padding the last word with zero bytes; for
// example the bytes 00 00 00 01 02 sum to 1 + 0x02000000.
uint32_t TrueTypeChecksum(const uint8_t* data, size_t count) {
    uint32_t sum = 0;
    for (size_t at = 0; at < count; at += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (at + k < count ? data[at + k] : 0u);
        sum += word;
    }
    return sum;
}

// Computes the sfnt directory search fields from the largest power of two not above the table
// count. For 10 tables the power is 8, entrySelector is 3, searchRange is 8 * 16 = 128 and
// rangeShift is 160 - 128 = 32.
SfntSearch SfntSearchOf(uint16_t tables) {
    uint16_t power = 1;
    uint16_t log = 0;
    while (tables > 0 && uint32_t(power) * 2 <= tables) {
        power = uint16_t(power * 2);
        ++log;
    }
    const auto range = uint16_t(power * 16);
    return {range, log, uint16_t(tables * 16 - range)};
}

namespace {

// Sixty-four zeros and CR LF; eight of these lines make the 512 zeros that end an eexec section.
constexpr char kZeroLine[] = "0000000000000000000000000000000000000000000000000000000000000000\r\n";

// The last line is shorter when the hex length is not a multiple of 64, because append clamps the
// count at the end of the string.
void AppendHexLines(const std::string& hex, std::string& out) {
    for (size_t at = 0; at < hex.size(); at += 64) {
        out.append(hex, at, 64);
        out += "\r\n";
    }
}

void AppendNumber(int32_t value, std::string& out) {
    uint8_t bytes[5];
    const size_t n = EncodeType1Number(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), n);
}

// The cleartext of an eexec section: its encryption in hexadecimal lines, the zeros that
// end it and the cleartomark that drops what they leave.
std::string EexecSection(const std::string& plain) {
    std::string hex;
    Type1Encrypt(Type1Cipher::kEexecKey, reinterpret_cast<const uint8_t*>(plain.data()),
                 plain.size(), hex);
    std::string out;
    AppendHexLines(hex, out);
    for (int i = 0; i < 8; ++i)
        out += kZeroLine;
    return out + "cleartomark\r\n";
}

// The reads are little-endian and do not check bounds, so callers test Has before reading.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool Has(size_t n) const { return size_t(end - at) >= n; }
    uint32_t U32() {
        const uint32_t v =
            uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return v;
    }
    uint16_t U16() {
        const auto v = uint16_t(at[0] | at[1] << 8);
        at += 2;
        return v;
    }
    // A 16.16 point's integer parts.
    void Point(int32_t& x, int32_t& y) {
        U16();
        x = int16_t(U16());
        U16();
        y = int16_t(U16());
    }
};

struct CharString {
    std::string bytes;
    int32_t x = 0;
    int32_t y = 0;

    // Emits a move or line to the new point as a step from the current point, using the
    // one-argument command when one step is zero: dx 0 gives dy and the vertical command, dy 0
    // gives dx and the horizontal command, and otherwise both steps are written. A zero move takes
    // the vertical form with 0.
    void To(int32_t nx, int32_t ny, uint8_t vertical, uint8_t horizontal, uint8_t both) {
        const int32_t dx = nx - x, dy = ny - y;
        if (dx == 0) {
            AppendNumber(dy, bytes);
            bytes += char(vertical);
        } else if (dy == 0) {
            AppendNumber(dx, bytes);
            bytes += char(horizontal);
        } else {
            AppendNumber(dx, bytes);
            AppendNumber(dy, bytes);
            bytes += char(both);
        }
        x = nx;
        y = ny;
    }
    // Writes rrcurveto (command 8), with each control point and the end point given as a step from
    // the point before it.
    void Curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
        AppendNumber(x1 - x, bytes);
        AppendNumber(y1 - y, bytes);
        AppendNumber(x2 - x1, bytes);
        AppendNumber(y2 - y1, bytes);
        AppendNumber(x3 - x2, bytes);
        AppendNumber(y3 - y2, bytes);
        bytes += char(8);
        x = x3;
        y = y3;
    }
    void Quadratic(int32_t qx, int32_t qy, int32_t ex, int32_t ey) {
        // Raises a quadratic with control point q to a cubic, placing the controls at one third
        // and two thirds and truncating by integer division. For example, from (0,0) with q
        // (30,60) to (90,0) the controls are (20,40) and (50,40).
        Curve((x + 2 * qx) / 3, (y + 2 * qy) / 3, (2 * qx + ex) / 3, (2 * qy + ey) / 3, ex, ey);
    }
};

constexpr uint16_t kLineRecord = 1;
constexpr uint16_t kQuadraticRecord = 2;
constexpr uint16_t kCubicBit = 0x80;

} // namespace

// Returns the eexec-encrypted hex, without line breaks, of a private dictionary whose CharStrings
// holds only .notdef, ending with closefile; this is the header text that Type1SubFontDefinition
// lays out in lines.
std::string Type1PrivateHeaderHex() {
    std::string plain(reinterpret_cast<const char*>(kType1LeadBytes), 4);
    plain += "dup/Private 8 dict dup begin/RD{string currentfile exch readstring pop}def/ND{\r\n"
             "def}def/NP{put}def/BlueValues[-250 0 2200 2200]def/MinFeature{16 16}def\r\n"
             "/password 5839 def/Subrs 43 array def 2 index/CharStrings 256 dict dup begin\r\n"
             "/.notdef 8 RD ";
    // An empty glyph: 0 0 hsbw endchar.
    const uint8_t notdef[8] = {kType1LeadBytes[0],
                               kType1LeadBytes[1],
                               kType1LeadBytes[2],
                               kType1LeadBytes[3],
                               139,
                               139,
                               13,
                               14};
    // Charstring encryption keeps the byte count, so the 8 written before RD stays correct.
    Type1Encrypt(Type1Cipher::kCharstringKey, notdef, sizeof notdef, plain);
    plain += " ND end end put put dup/FontName get exch definefont pop mark currentfile\r\n"
             "closefile ";
    std::string hex;
    Type1Encrypt(Type1Cipher::kEexecKey, reinterpret_cast<const uint8_t*>(plain.data()),
                 plain.size(), hex);
    return hex;
}

// With a header, the output begins with a DefineNewType1Font line (units, sub-font, font id), the
// header in 64-character lines and the 512 zeros; cleartomark always follows. The final line makes
// /F from /DDL, with each number in three digits; font id 7 and sub-font 2 give /F007002
// /DDL007002.
std::string Type1SubFontDefinition(int units, int subFont, int fontId, const std::string& header) {
    std::string out;
    char line[96];
    if (!header.empty()) {
        std::snprintf(line, sizeof line, "\r\n\r\n%d %d %d DefineNewType1Font\r\n", units, subFont,
                      fontId);
        out += line;
        AppendHexLines(header, out);
        for (int i = 0; i < 8; ++i)
            out += kZeroLine;
    }
    out += "cleartomark\r\n";
    std::snprintf(line, sizeof line, "/F%03d%03d /DDL%03d%03d t1mF \r\n", fontId, subFont, fontId,
                  subFont);
    return out + line;
}

// Turns contour records into an encrypted entry "/Gxx n RD ... ND ", where xx is the code in hex,
// so code 65 gives /G41. It fails on null or empty input, a contour shorter than its 16-byte
// header or longer than the data left, a short curve record, or an unknown record type; entry is
// set only on success.
bool BuildType1CharString(const uint8_t* outline, size_t size, int32_t sideBearingX,
                          int32_t sideBearingY, int32_t advance, uint8_t code, std::string& entry) {
    if (outline == nullptr || size == 0)
        return false;
    CharString cs;
    cs.bytes.assign(reinterpret_cast<const char*>(kType1LeadBytes), 4);
    // After the lead bytes come sbx, sby, wx and 0, then sbw (12 7).
    AppendNumber(sideBearingX, cs.bytes);
    AppendNumber(sideBearingY, cs.bytes);
    AppendNumber(advance, cs.bytes);
    AppendNumber(0, cs.bytes);
    cs.bytes += char(12);
    cs.bytes += char(7);
    // sbw leaves the current point at the side bearing.
    cs.x = sideBearingX;
    cs.y = sideBearingY;
    Reader all{outline, outline + size};
    while (all.at < all.end) {
        if (!all.Has(16))
            return false;
        const uint8_t* contourStart = all.at;
        const uint32_t contourBytes = all.U32();
        // A contour's byte count includes its 16-byte header and must fit within the data that is
        // left.
        if (contourBytes < 16 || !Reader{contourStart, all.end}.Has(contourBytes))
            return false;
        all.U32(); // the polygon type
        int32_t sx, sy;
        all.Point(sx, sy);
        // Each contour opens with a move (4, 22 or 21) from where the previous contour ended.
        cs.To(sx, sy, 4, 22, 21);
        Reader curves{all.at, contourStart + contourBytes};
        while (curves.at < curves.end) {
            if (!curves.Has(4))
                return false;
            const uint16_t type = curves.U16();
            const uint16_t count = curves.U16();
            if (!curves.Has(size_t(count) * 8))
                return false;
            std::vector<std::pair<int32_t, int32_t>> points(count);
            for (auto& [px, py] : points)
                curves.Point(px, py);
            if (type & kCubicBit) {
                // Cubic points are taken three at a time, and a leftover one or two points are
                // dropped.
                for (size_t i = 0; i + 3 <= points.size(); i += 3)
                    cs.Curve(points[i].first, points[i].second, points[i + 1].first,
                             points[i + 1].second, points[i + 2].first, points[i + 2].second);
            } else if (type == kLineRecord) {
                // Line points use vlineto 7, hlineto 6 or rlineto 5.
                for (const auto& [px, py] : points)
                    cs.To(px, py, 7, 6, 5);
            } else if (type == kQuadraticRecord) {
                // Between two control points lies their midpoint, on the curve; the last
                // point is on the curve.
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    const auto [qx, qy] = points[i];
                    // With control points P and Q and end R, P curves to the midpoint of P and Q,
                    // then Q curves to R; >> 1 rounds a negative sum toward minus infinity.
                    const bool last = i + 2 == points.size();
                    const int32_t ex = last ? points[i + 1].first : (qx + points[i + 1].first) >> 1;
                    const int32_t ey =
                        last ? points[i + 1].second : (qy + points[i + 1].second) >> 1;
                    cs.Quadratic(qx, qy, ex, ey);
                }
            } else {
                return false;
            }
        }
        // Closepath (9) ends each contour, and all.at then jumps past the contour's full byte
        // count whatever its records consumed.
        cs.bytes += char(9);
        all.at = contourStart + contourBytes;
    }
    // Endchar (14) ends the glyph; the length of the encrypted charstring becomes the RD count.
    cs.bytes += char(14);
    std::string encrypted;
    Type1Encrypt(Type1Cipher::kCharstringKey, reinterpret_cast<const uint8_t*>(cs.bytes.data()),
                 cs.bytes.size(), encrypted);
    char head[32];
    std::snprintf(head, sizeof head, "/G%02X %d RD ", code, int(encrypted.size()));
    entry = head + encrypted + " ND ";
    return true;
}

// Appends an entry to the open block and returns the block it had to close first, or an empty
// string. A block closes when the entry plus the closing text would exceed kLimit, but an empty
// block takes any entry however long. A new block opens with the lead bytes and a findfont of /DDL
// that enters the font's Private and CharStrings dictionaries.
std::string Type1GlyphBlock::Add(const std::string& entry) {
    std::string sent;
    constexpr size_t kTail = sizeof "end end mark currentfile closefile " - 1;
    if (!plain_.empty() && plain_.size() + entry.size() + kTail > kLimit)
        sent = Section();
    if (plain_.empty()) {
        plain_.assign(reinterpret_cast<const char*>(kType1LeadBytes), 4);
        char head[96];
        std::snprintf(head, sizeof head,
                      "/DDL%03d%03d findfont dup /Private get begin /CharStrings get begin",
                      fontId_, subFont_);
        plain_ += head;
    }
    plain_ += entry;
    return sent;
}

// Closes the open block if there is one; an empty block sends nothing.
std::string Type1GlyphBlock::Finish() { return plain_.empty() ? std::string() : Section(); }

// Closes both dictionaries, sends the block as a hex eexec section after currentfile eexec, and
// empties it for the next Add.
std::string Type1GlyphBlock::Section() {
    plain_ += "end end mark currentfile closefile ";
    std::string out = "currentfile eexec\r\n" + EexecSection(plain_);
    plain_.clear();
    return out;
}

namespace {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

constexpr size_t kStringLimit = 65535;

} // namespace

// Lays out an sfnt image from the tables named in kType42TableOrder that are present in tables, in
// that order, with glyf always included. The image holds a 12-byte header, a 16-byte directory
// entry per table, and every table except glyf copied and padded to 4 bytes. Glyf gets its
// checksum and length in the directory, but its bytes are not copied and the offset does not move
// past them. It fails, leaving both outputs unchanged, when any table other than glyf exceeds
// 65,535 bytes.
bool BuildSfntImage(const SfntTableData* tables, size_t count, const uint8_t* glyf,
                    size_t glyfLength, std::vector<uint8_t>& image, std::vector<size_t>& strings) {
    struct Entry {
        const char* tag;
        const uint8_t* data;
        size_t length;
    };
    std::vector<Entry> entries;
    for (const char* tag : kType42TableOrder) {
        const bool isGlyf = std::string_view(tag) == "glyf";
        const SfntTableData* found = nullptr;
        for (size_t i = 0; i < count && !found; ++i)
            if (std::string_view(tables[i].tag, 4) == tag)
                found = &tables[i];
        if (isGlyf)
            entries.push_back({tag, glyf, glyfLength});
        else if (found)
            entries.push_back({tag, found->data, found->length});
    }
    for (const Entry& e : entries)
        if (std::string_view(e.tag) != "glyf" && e.length > kStringLimit)
            return false;
    const auto n = uint16_t(entries.size());
    // For example, 9 entries need 12 + 144 bytes before the tables, and a 21-byte table then takes
    // 24.
    size_t size = 12 + 16 * size_t(n);
    for (const Entry& e : entries)
        if (std::string_view(e.tag) != "glyf")
            size += (e.length + 3) & ~size_t(3);
    std::vector<uint8_t> out(size, 0);
    PutU32(out, 0, 0x00010000);
    const SfntSearch search = SfntSearchOf(n);
    PutU16(out, 4, n);
    PutU16(out, 6, search.searchRange);
    PutU16(out, 8, search.entrySelector);
    PutU16(out, 10, search.rangeShift);
    std::vector<size_t> starts; // each table's start in the image
    size_t offset = 12 + 16 * size_t(n);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const size_t at = 12 + 16 * i;
        for (size_t k = 0; k < 4; ++k)
            out[at + k] = uint8_t(e.tag[k]);
        // A null data pointer counts as zero bytes for the checksum.
        PutU32(out, at + 4, TrueTypeChecksum(e.data, e.data ? e.length : 0));
        PutU32(out, at + 8, uint32_t(offset));
        PutU32(out, at + 12, uint32_t(e.length));
        if (std::string_view(e.tag) != "glyf") {
            starts.push_back(offset);
            if (e.length)
                std::copy(e.data, e.data + e.length, out.begin() + long(offset));
            offset += (e.length + 3) & ~size_t(3);
        }
    }
    // Strings break before a table that would take the current one past the limit.
    std::vector<size_t> breaks = {0};
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : out.size();
        // Each string runs from its break up to the next break, so no table straddles two strings.
        // For example, starts of 100, 40000 and 70000 in a 90000-byte image give breaks at 0 and
        // 40000, because the second table's end, 70000, lies more than the limit past 0.
        if (end - breaks.back() > kStringLimit)
            breaks.push_back(starts[i]);
    }
    image = std::move(out);
    strings = std::move(breaks);
    return true;
}

// Groups glyph byte ranges into pieces of at most 65,535 bytes, cutting only at glyph starts; loca
// must hold count + 1 offsets. The walk stops at the first pair that runs backwards or past
// glyfLength, and a glyph longer than the limit stays whole. For example, two 40,000-byte glyphs
// give (0, 40000) and (40000, 80000).
std::vector<std::pair<uint32_t, uint32_t>> CutGlyfPieces(const uint32_t* loca, size_t count,
                                                         uint32_t glyfLength) {
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    uint32_t pieceStart = 0;
    uint32_t largestEnd = 0;
    for (size_t g = 0; g < count; ++g) {
        const uint32_t start = loca[g], end = loca[g + 1];
        if (end < start || end > glyfLength)
            break;
        if (end - pieceStart > kStringLimit && start > pieceStart) {
            pieces.emplace_back(pieceStart, start);
            pieceStart = start;
        }
        largestEnd = std::max(largestEnd, end);
    }
    // There is always at least one piece, (0, 0) when no glyph was read, and the last piece ends
    // at the largest glyph end seen.
    if (largestEnd > pieceStart || pieces.empty())
        pieces.emplace_back(pieceStart, std::max(largestEnd, pieceStart));
    return pieces;
}

// Returns 1 plus the number of pieces that end before end; with the pieces above, an end of 40,000
// gives 1 and an end of 60,000 gives 2.
size_t GlyfStringOf(const std::vector<std::pair<uint32_t, uint32_t>>& pieces, uint32_t end) {
    size_t before = 0;
    for (const auto& piece : pieces)
        if (piece.second < end)
            ++before;
    return 1 + before;
}

namespace {

struct BigEndian {
    const uint8_t* data;
    size_t length;
    bool Has(size_t at, size_t n) const { return at <= length && n <= length - at; }
    uint16_t U16(size_t at) const { return uint16_t(data[at] << 8 | data[at + 1]); }
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
};

// Looks ch up in a format 4 subtable, whose arrays are the end codes, a pad word, the start codes,
// the deltas and the range offsets. The first segment whose end is at least ch decides, and ch
// below that segment's start maps to 0. For example, 0x41 in segment 0x20 to 0x7E with delta
// 0xFFE3 and range offset 0 gives (0x41 + 0xFFE3) mod 65536 = 36.
uint16_t Format4(const BigEndian& t, size_t at, uint32_t ch) {
    if (!t.Has(at, 14) || ch > 0xFFFF)
        return 0;
    const size_t subLength = t.U16(at + 2);
    const size_t segments = t.U16(at + 6) / 2;
    const BigEndian sub{t.data + at, std::min(subLength, t.length - at)};
    const size_t ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                 ranges = deltas + 2 * segments;
    if (!sub.Has(ranges, 2 * segments))
        return 0;
    for (size_t s = 0; s < segments; ++s) {
        if (sub.U16(ends + 2 * s) < ch)
            continue;
        const uint16_t start = sub.U16(starts + 2 * s);
        if (start > ch)
            return 0;
        const uint16_t delta = sub.U16(deltas + 2 * s);
        const uint16_t range = sub.U16(ranges + 2 * s);
        if (range == 0)
            return uint16_t(ch + delta);
        // The range offset counts from its own place in the table.
        const size_t glyphAt = ranges + 2 * size_t{s} + range + 2 * size_t{ch - start};
        if (!sub.Has(glyphAt, 2))
            return 0;
        const uint16_t glyph = sub.U16(glyphAt);
        // A 0 in the glyph array stays 0; any other value has the delta added modulo 65536.
        return glyph == 0 ? 0 : uint16_t(glyph + delta);
    }
    return 0;
}

} // namespace

namespace {

// The offset of the subtable a look-up reads (platform 3 encoding 1, else platform 1
// encoding 0), 0 when there is none or its format word lies outside the table.
size_t ChosenSubtable(const BigEndian& t) {
    if (!t.Has(0, 4))
        return 0;
    const size_t count = t.U16(2);
    size_t chosen = 0;
    // Every record is searched for platform 3, encoding 1 before any is searched for 1, 0; an
    // offset of 0 counts as none found.
    for (const auto& [platform, encoding] : {std::pair{3, 1}, std::pair{1, 0}}) {
        for (size_t i = 0; i < count && chosen == 0 && t.Has(4 + 8 * i, 8); ++i)
            if (t.U16(4 + 8 * i) == platform && t.U16(6 + 8 * i) == encoding)
                chosen = t.U32(8 + 8 * i);
        if (chosen)
            break;
    }
    return chosen != 0 && t.Has(chosen, 2) ? chosen : 0;
}

} // namespace

int CmapSubtableFormat(const uint8_t* cmap, size_t length) {
    if (!cmap)
        return -1;
    const BigEndian t{cmap, length};
    const size_t chosen = ChosenSubtable(t);
    return chosen ? int(t.U16(chosen)) : -1;
}

// Returns 0 for a null table, no chosen subtable, a format other than 0 or 4, or an unmapped
// character. Format 0 uses only the character's low byte, indexing the 256-byte array at offset
// +6.
uint16_t CmapGlyphIndex(const uint8_t* cmap, size_t length, uint32_t character) {
    if (!cmap)
        return 0;
    const BigEndian t{cmap, length};
    const size_t chosen = ChosenSubtable(t);
    if (chosen == 0)
        return 0;
    switch (t.U16(chosen)) {
    case 4:
        return Format4(t, chosen, character);
    case 0:
        return t.Has(chosen + 6, 256) ? t.data[chosen + 6 + (character & 0xFF)] : uint16_t(0);
    default:
        return 0;
    }
}

namespace {

// A glyph's bytes as the shared TrueType reader views them.
truetype::Bytes TableView(const uint8_t* data, size_t length) {
    return data ? truetype::Bytes(data, uint32_t(std::min<size_t>(length, UINT32_MAX)))
                : truetype::Bytes();
}

} // namespace

// Returns the glyph indices a composite names directly, in order, without following nested
// composites; the result is empty for a simple glyph or one under 10 bytes. Reading stops at the
// last component or at the first record that fails to read.
std::vector<uint16_t> CompositeComponents(const uint8_t* glyph, size_t length) {
    std::vector<uint16_t> out;
    const BigEndian g{glyph, glyph ? length : 0};
    if (!g.Has(0, 10) || int16_t(g.U16(0)) >= 0)
        return out;
    const truetype::Bytes bytes = TableView(glyph, length);
    uint64_t at = 10;
    truetype::Component component;
    for (bool more = true; more && truetype::ReadComponent(bytes, at, component);) {
        out.push_back(uint16_t(component.glyph));
        more = component.more;
    }
    return out;
}

namespace {

struct GlyphPoint {
    double x;
    double y;
    bool on;
};

// A 2 x 2 transform and an offset, as a composite places its components.
struct Placement {
    double a = 1, b = 0, c = 0, d = 1, dx = 0, dy = 0;
    GlyphPoint Apply(double x, double y, bool on) const {
        return {a * x + c * y + dx, b * x + d * y + dy, on};
    }
    // A point is placed first by this placement and then by outer, so nested components compose
    // from the inside out.
    Placement Then(const Placement& outer) const {
        Placement p;
        p.a = outer.a * a + outer.c * b;
        p.b = outer.b * a + outer.d * b;
        p.c = outer.a * c + outer.c * d;
        p.d = outer.b * c + outer.d * d;
        p.dx = outer.a * dx + outer.c * dy + outer.dx;
        p.dy = outer.b * dx + outer.d * dy + outer.dy;
        return p;
    }
};

// Depth counts from 0 at the glyph asked for, and a component nested deeper than 8 fails the whole
// outline.
constexpr int kDeepestComposite = 8;

// What one outline may take from the font. Components are expanded each time they are named,
// so a few hundred bytes of nested composites could otherwise ask for billions of glyph reads;
// a font's own outlines stay far below both limits (its point counts are 16-bit).
struct OutlineBudget {
    static constexpr size_t kMostGlyphReads = 4096;
    static constexpr size_t kMostPoints = 1u << 17;
    size_t glyphReads = 0;
    size_t points = 0;
};

bool CollectContours(GlyphBytesOf glyphOf, void* datum, uint16_t glyph, const Placement& place,
                     int depth, std::vector<std::vector<GlyphPoint>>& contours,
                     OutlineBudget& budget);

// Where a component record puts its glyph. Point-matched components are rare; they are
// placed without an offset.
Placement PlacementOf(const truetype::Component& component) {
    // A scale entry of 16384 becomes 1.0 and -8192 becomes -0.5; offsets stay in font units.
    constexpr double kOne = 16384.0; // 2.14 fixed point
    Placement own;
    own.a = component.a / kOne;
    own.b = component.b / kOne;
    own.c = component.c / kOne;
    own.d = component.d / kOne;
    if (component.offsets) {
        own.dx = component.argument1;
        own.dy = component.argument2;
    }
    return own;
}

// Each component of a composite, placed within the composite's own placement.
bool CollectComposite(GlyphBytesOf glyphOf, void* datum, const truetype::Bytes& g,
                      const Placement& place, int depth,
                      std::vector<std::vector<GlyphPoint>>& contours, OutlineBudget& budget) {
    uint64_t at = 10;
    for (bool more = true; more;) {
        truetype::Component component;
        // A single failing component fails the whole glyph.
        if (!truetype::ReadComponent(g, at, component) ||
            !CollectContours(glyphOf, datum, uint16_t(component.glyph),
                             PlacementOf(component).Then(place), depth + 1, contours, budget))
            return false;
        more = component.more;
    }
    return true;
}

// A simple glyph's points: its contours' last point numbers, its flags and its coordinates.
struct SimpleGlyph {
    std::vector<uint16_t> ends;
    std::vector<uint8_t> flags;
    std::vector<int32_t> xs, ys;
    size_t points = 0;
};

// The contours' last point numbers, which only rise, and so the count of points.
bool ReadContourEnds(const BigEndian& g, size_t n, SimpleGlyph& simple) {
    // The contour ends and the instruction-length word that follows them must both be present.
    if (!g.Has(10, 2 * n + 2))
        return false;
    simple.ends.resize(n);
    for (size_t i = 0; i < n; ++i) {
        simple.ends[i] = g.U16(10 + 2 * i);
        if (i > 0 && simple.ends[i] < simple.ends[i - 1])
            return false;
        simple.points = size_t(simple.ends[i]) + 1;
    }
    return true;
}

// A flag a point, a repeated flag carrying its count of repeats.
bool ReadPointFlags(const BigEndian& g, size_t& at, SimpleGlyph& simple) {
    simple.flags.reserve(simple.points);
    while (simple.flags.size() < simple.points) {
        if (!g.Has(at, 1))
            return false;
        const uint8_t f = g.data[at++];
        simple.flags.push_back(f);
        // Bit 0x08 means the next byte says how many more times the flag repeats, capped at the
        // point count.
        if (f & 0x08) {
            if (!g.Has(at, 1))
                return false;
            for (int r = g.data[at++]; r > 0 && simple.flags.size() < simple.points; --r)
                simple.flags.push_back(f);
        }
    }
    return true;
}

// One axis's coordinates: each a byte with its sign in the flag, the same as the point
// before, or a signed word, as a step from the point before.
bool ReadAxis(const BigEndian& g, size_t& at, int axis, SimpleGlyph& simple) {
    const uint8_t shortBit = axis == 0 ? 0x02 : 0x04;
    const uint8_t sameBit = axis == 0 ? 0x10 : 0x20;
    std::vector<int32_t>& values = axis == 0 ? simple.xs : simple.ys;
    values.resize(simple.points);
    int32_t value = 0;
    for (size_t i = 0; i < simple.points; ++i) {
        const uint8_t f = simple.flags[i];
        if (f & shortBit) {
            if (!g.Has(at, 1))
                return false;
            const int32_t delta = g.data[at++];
            // In the short form, the same bit set means positive, so flag 0x02 with byte 5 moves x
            // by -5. The same bit without the short form reads no bytes and repeats the value.
            value += (f & sameBit) ? delta : -delta;
        } else if (!(f & sameBit)) {
            if (!g.Has(at, 2))
                return false;
            value += int16_t(g.U16(at));
            at += 2;
        }
        values[i] = value;
    }
    return true;
}

// The contours of a simple glyph of n contours, placed; a contour of fewer than two points
// draws nothing.
bool CollectSimple(const BigEndian& g, size_t n, const Placement& place,
                   std::vector<std::vector<GlyphPoint>>& contours, OutlineBudget& budget) {
    SimpleGlyph simple;
    if (!ReadContourEnds(g, n, simple))
        return false;
    // Points are counted against the budget as soon as the ends give their number, before any
    // flags or coordinates are read.
    budget.points += simple.points;
    if (budget.points > OutlineBudget::kMostPoints)
        return false;
    size_t at = 10 + 2 * n;
    const size_t instructions = g.U16(at);
    // This skips the instructions, whose length word lies in the range ReadContourEnds checked;
    // the flag and axis readers check bounds from here on.
    at += 2 + instructions;
    if (!ReadPointFlags(g, at, simple) || !ReadAxis(g, at, 0, simple) ||
        !ReadAxis(g, at, 1, simple))
        return false;
    size_t first = 0;
    for (size_t c = 0; c < n; ++c) {
        std::vector<GlyphPoint> contour;
        for (size_t i = first; i <= simple.ends[c]; ++i)
            contour.push_back(place.Apply(simple.xs[i], simple.ys[i], (simple.flags[i] & 1) != 0));
        first = size_t(simple.ends[c]) + 1;
        if (contour.size() >= 2)
            contours.push_back(std::move(contour));
    }
    return true;
}

bool CollectContours(GlyphBytesOf glyphOf, void* datum, uint16_t glyph, const Placement& place,
                     int depth, std::vector<std::vector<GlyphPoint>>& contours,
                     OutlineBudget& budget) {
    // Every glyph read, nested or not, counts against the budget before it happens.
    if (depth > kDeepestComposite || ++budget.glyphReads > OutlineBudget::kMostGlyphReads)
        return false;
    // glyphOf gives the glyph's bytes and length for the caller's datum, and a zero length means
    // an empty glyph.
    const auto [bytes, length] = glyphOf(datum, glyph);
    const BigEndian g{bytes, bytes ? length : 0};
    if (length == 0)
        return true; // an empty glyph: nothing to draw
    if (!g.Has(0, 10))
        return false;
    const auto contourCount = int16_t(g.U16(0));
    if (contourCount < 0)
        return CollectComposite(glyphOf, datum, TableView(bytes, length), place, depth, contours,
                                budget);
    return CollectSimple(g, size_t(contourCount), place, contours, budget);
}

void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Writes the point in the little-endian 16.16 layout that Reader::Point reads, with zero fractions
// and each value rounded and clamped to 16 bits.
void PutPointFX(std::vector<uint8_t>& out, double x, double y) {
    const auto whole = [](double v) {
        return int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
    };
    PutLE16(out, 0);
    PutLE16(out, uint16_t(whole(x)));
    PutLE16(out, 0);
    PutLE16(out, uint16_t(whole(y)));
}

} // namespace

// Expands a glyph and its components into contour records in the layout BuildType1CharString
// reads. Each contour has a 4-byte size, type 24 and its start point, followed by runs of line
// records (type 1) and quadratic records (type 2). xMin receives the lowest placed x, rounded, or
// 0 when nothing is drawn; on failure neither output changes.
bool TrueTypeGlyphOutline(GlyphBytesOf glyphOf, void* datum, uint16_t glyph,
                          std::vector<uint8_t>& outline, int16_t& xMin) {
    std::vector<std::vector<GlyphPoint>> contours;
    OutlineBudget budget;
    if (!CollectContours(glyphOf, datum, glyph, Placement{}, 0, contours, budget))
        return false;
    outline.clear();
    double lowest = 0;
    bool any = false;
    for (auto& contour : contours) {
        // Start at an on-curve point; a contour of control points only starts midway between
        // its first two.
        size_t start = contour.size();
        for (size_t i = 0; i < contour.size(); ++i)
            if (contour[i].on) {
                start = i;
                break;
            }
        // When a contour has only control points, their first two points' midpoint is inserted as
        // the start; every contour here holds at least two points.
        if (start == contour.size()) {
            const GlyphPoint mid{(contour[0].x + contour[1].x) / 2,
                                 (contour[0].y + contour[1].y) / 2, true};
            contour.insert(contour.begin() + 1, mid);
            start = 1;
        }
        std::rotate(contour.begin(), contour.begin() + long(start), contour.end());
        contour.push_back(contour.front()); // the way back to the start closes the contour
        // The lowest x is taken over every point, control points included.
        for (const GlyphPoint& p : contour) {
            lowest = any ? std::min(lowest, p.x) : p.x;
            any = true;
        }
        const size_t header = outline.size();
        outline.resize(header + 4);
        PutLE16(outline, 24);
        PutLE16(outline, 0);
        PutPointFX(outline, contour[0].x, contour[0].y);
        size_t i = 1;
        while (i < contour.size()) {
            // For example, after rotation the points A on, B off, C off, D on, E on, A on give a
            // quadratic record of B, C and D, then a line record of E and A.
            const bool curve = !contour[i].on;
            size_t end = i;
            if (curve) {
                while (end < contour.size() && !contour[end].on)
                    ++end;
                ++end; // the on-curve point that ends the spline
            } else {
                while (end < contour.size() && contour[end].on)
                    ++end;
            }
            end = std::min(end, contour.size());
            PutLE16(outline, curve ? 2 : 1);
            PutLE16(outline, uint32_t(end - i));
            for (size_t k = i; k < end; ++k)
                PutPointFX(outline, contour[k].x, contour[k].y);
            i = end;
        }
        const auto size = uint32_t(outline.size() - header);
        for (int b = 0; b < 4; ++b)
            outline[header + size_t(b)] = uint8_t(size >> (8 * b));
    }
    xMin = int16_t(std::lround(std::clamp(lowest, -32768.0, 32767.0)));
    return true;
}

// Produces the entry of a glyph with no outline, 0 0 advance 0 sbw endchar, in the same form as
// BuildType1CharString's entries.
std::string EmptyType1CharString(int32_t advance, uint8_t code) {
    std::string cs(reinterpret_cast<const char*>(kType1LeadBytes), 4);
    AppendNumber(0, cs);
    AppendNumber(0, cs);
    AppendNumber(advance, cs);
    AppendNumber(0, cs);
    cs += char(12);
    cs += char(7);
    cs += char(14);
    std::string encrypted;
    Type1Encrypt(Type1Cipher::kCharstringKey, reinterpret_cast<const uint8_t*>(cs.data()),
                 cs.size(), encrypted);
    char head[32];
    std::snprintf(head, sizeof head, "/G%02X %d RD ", code, int(encrypted.size()));
    return head + encrypted + " ND ";
}

// Code 160 maps to itself here, where WinLatin1ToWide gives 0 for it.
WORD Type42CodePageToWide(int code) { return code == 160 ? WORD(160) : WinLatin1ToWide(code); }

// Codes 128 to 159 come from the table, where an entry of 0 means no character. Codes below 32,
// 127, 160 and codes above 255 give 0, and every other code maps to itself.
WORD WinLatin1ToWide(int code) {
    static constexpr WORD kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178};
    if (code < 32 || code == 127 || code == 160 || code > 255)
        return 0;
    if (code >= 128 && code < 160)
        return kHigh[code - 128];
    return WORD(code);
}
