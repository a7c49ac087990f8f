// The VQL driver's soft fonts: the bitmap and TrueType font headers, their characters, the
// printer memory they are charged and, on a printer that takes no soft-font characters in
// DVL/2 labels, the bitmap label path, which prints each character of a text from a private
// bitmap font of one block of 256 codes.
//
// Font data comes from files the user installed: every table, glyph and composite record is
// read within its bounds. A glyph that does not read goes as an empty glyph; a font whose
// required tables do not read gets no header, as if it lacked them.
#include "output/vql/GVql5e.h"

#include "fonts/GScaledFont.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "fonts/TrueTypeTables.h"
#include "fonts/ttftfile.h"
#include "graphics/GByteBlock.h"
#include "graphics/GTextString.h"
#include "graphics/text/GTextStringGraphic.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutU8(Bytes& out, uint32_t value) { out.push_back(uint8_t(value)); }
void PutU16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void PutU32(Bytes& out, uint32_t value) {
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}
void PutName(Bytes& out, const KvCString& name) {
    for (size_t i = 0; i < 16; ++i)
        out.push_back(i < name.length() ? uint8_t(name.data()[i]) : 0);
}
uint32_t U16At(const Bytes& data, size_t at) {
    return at + 2 <= data.size() ? uint32_t(data[at]) << 8 | data[at + 1] : 0;
}
// The two's complement of the byte sum from `from`, modulo 256.
uint8_t Checksum(const Bytes& data, size_t from) {
    // Only the sum modulo 256 counts, so it is kept in a byte: the loop then adds sixteen
    // bytes at a time without widening them.
    uint8_t sum = 0;
    for (size_t i = from; i < data.size(); ++i)
        sum = uint8_t(sum + data[i]);
    return uint8_t(0x100 - sum);
}

// The stroke weight byte of a face's weight.
uint8_t StrokeWeight(WORD weight) {
    switch (weight) {
    case 100:
        return 0xFB;
    case 200:
        return 0xFC;
    case 300:
        return 0xFD;
    case 600:
        return 0x01;
    case 700:
        return 0x03;
    case 800:
        return 0x04;
    case 900:
        return 0x05;
    default:
        return 0;
    }
}

// A whole table of the font, empty when it is absent or does not read.
Bytes Table(GTTFontFile& file, uint32_t table) {
    GByteBlock* block = nullptr;
    const uint32_t length = file.TableBlock(table, TRUE, block);
    const std::unique_ptr<GByteBlock> owned(block);
    if (length == 0 || block == nullptr || block->GetData() == nullptr ||
        block->GetLength() < length)
        return {};
    return Bytes(block->GetData(), block->GetData() + length);
}

// The printer language's font table: a 32-bit version and font number, then the 16-bit pitch
// and x-height, style, type family and cap height, all big-endian.
constexpr size_t kVqltPitchAt = 8;
constexpr size_t kVqltXHeightAt = 10;
constexpr size_t kVqltCapHeightAt = 16;
constexpr size_t kVqltLeastLength = 18;

// The tables of the "GT" segment: the optional ones when the font has them, the four
// required always. In the order their data follow.
struct GtTable {
    uint32_t number;
    const char* tag;
    bool required;
};
constexpr GtTable kGtTables[] = {
    {tttable::kCvt, "cvt ", false},  {tttable::kFpgm, "fpgm", false},
    {tttable::kHead, "head", true},  {tttable::kHhea, "hhea", true},
    {tttable::kHmtx, "hmtx", true},  {tttable::kMaxp, "maxp", true},
    {tttable::kPrep, "prep", false}, {tttable::kVmtx, "vmtx", false},
    {tttable::kVhea, "vhea", false},
};
// What a required table must hold to be read: "head" to its index-to-location format,
// "hhea" to its count of long metrics, "maxp" to its glyph count, one long metric.
uint32_t LeastLength(uint32_t table) {
    switch (table) {
    case tttable::kHead:
        return 54;
    case tttable::kHhea:
        return 36;
    case tttable::kMaxp:
        return 6;
    case tttable::kHmtx:
        return 4;
    default:
        return 0;
    }
}

// The sum of the table's big-endian words, a last partial word padded with zeros. The whole
// words go without a test per byte, so that the loop keeps pace with the copy beside it.
uint32_t TableChecksum(const Bytes& data) {
    const uint8_t* p = data.data();
    const size_t whole = data.size() / 4 * 4;
    uint32_t sum = 0;
    for (size_t i = 0; i < whole; i += 4)
        sum += uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
    uint32_t last = 0;
    for (size_t j = 0; j < 4; ++j)
        last = last << 8 | (whole + j < data.size() ? p[whole + j] : 0);
    return sum + last;
}

bool IsComposite(const Bytes& glyph) { return glyph.size() >= 2 && (glyph[0] & 0x80) != 0; }

constexpr WORD kUnmappedCode = 0xFFFF;
// Glyph data whose descriptor length (data + 4) leaves 16 bits go as empty glyphs.
constexpr size_t kLargestGlyph = 0xFFFF - 4;

} // namespace

// --- Memory ---------------------------------------------------------------------------------

void GVql5e::MakeRoom(DWORD need) {
    auto remaining = [this] {
        return GetMemoryUsed() < GetMemoryCapacity() ? GetMemoryCapacity() - GetMemoryUsed() : 0;
    };
    while (remaining() < need)
        if (fontList_->EvictOne() == 0)
            break;
}

DWORD GVql5e::BitmapFontMemory(const TextFont& font) const {
    const int32_t span = int32_t(font.lastChar) - int32_t(font.firstChar) + 1;
    const DWORD count = DWORD(std::clamp<int32_t>(span, 0, 1024));
    DWORD blocks = 1;
    DWORD extra = 0;
    if (count >= 256) {
        blocks = (count + 255) / 256;
        extra = 1;
    }
    return (blocks + GetMemoryMode() + extra) * 1024 + 650;
}

void GVql5e::ApplyCharLimit(GVqlDownloadedFont& record, uint32_t unsent) {
    if (uint32_t(record.CharacterCount()) + unsent > record.CharLimit())
        record.Release();
}

// --- Bitmap fonts ---------------------------------------------------------------------------

std::vector<uint8_t> GVql5e::BitmapHeader(const TextFont& font, const GScaledFont& scaled,
                                          bool labelPath, DWORD id) const {
    const GTextMetrics metrics = scaled.Metrics();
    const bool wide = !labelPath && HasCapability(0);
    const int32_t scaledHeight = scaled.ScaledHeight();
    const int32_t resolution = metrics.word1 ? metrics.word1 : YResolution();
    const int32_t pointSize = 72 * (scaledHeight + 1) / resolution;
    Bytes out;
    PutU16(out, wide ? 72 : 68);
    PutU8(out, wide ? 16 : 20);
    PutU8(out, wide ? 3 : 2);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU16(out, uint32_t(metrics.height));
    PutU16(out, uint32_t(font.face.cellWidth));
    PutU16(out, uint32_t(scaledHeight + metrics.short4));
    PutU8(out, 0);
    PutU8(out, 1);
    PutU16(out, labelPath ? 0x0135 : 0x0015);
    PutU16(out, 108);
    PutU16(out, uint32_t(pointSize * 1200 / 72));
    PutU16(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, StrokeWeight(font.face.weight));
    PutU8(out, labelPath ? 0xFE : id & 0xFF);
    PutU8(out, 0xF0);
    PutU8(out, 0);
    PutU8(out, 2);
    PutU8(out, 0);
    PutU8(out, 0xF9);
    PutU8(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU8(out, 0xFF);
    PutU8(out, wide ? 0xFF : 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU16(out, 0);
    PutU32(out, 0);
    PutName(out, font.name);
    if (!wide) {
        PutU16(out, metrics.word2);
        PutU16(out, metrics.word1);
        return out;
    }
    out.insert(out.end(), 6, 0);
    PutU8(out, 0xFE);
    PutU8(out, 0);
    out.push_back('B');
    out.push_back('R');
    PutU32(out, 4);
    PutU16(out, metrics.word2);
    PutU16(out, metrics.word1);
    PutU16(out, 0xFFFF);
    PutU32(out, 0);
    const uint8_t sum = Checksum(out, 64);
    PutU8(out, 0);
    PutU8(out, sum);
    return out;
}

void GVql5e::DownloadBitmapHeader(const TextFont& font, GScaledFont& scaled,
                                  GVqlDownloadedFont& record) {
    const DWORD memory = BitmapFontMemory(font);
    MakeRoom(memory + 8);
    const DWORD id = record.FontId();
    const Bytes header = BitmapHeader(font, scaled, false, id);
    LeaveVector(0, false);
    Send("#1B*c%fA%A0D", int32_t(id));
    Send("#1B)s%fA%A0W", int32_t(header.size()));
    SendBytes(header.data(), uint32_t(header.size()));
    record.AddBytes(DWORD(header.size()));
    record.AddBytes(memory);
}

void GVql5e::SendBitmapCharacter(const GGlyphCell& cell, SHORT advance, const uint8_t* bits,
                                 DWORD size) {
    Bytes descriptor = {4, 0, 14, 1, 0, 0};
    PutU16(descriptor, uint32_t(cell.xOrigin));
    PutU16(descriptor, uint32_t(cell.yOrigin));
    PutU16(descriptor, uint32_t(cell.width));
    PutU16(descriptor, uint32_t(cell.height));
    PutU16(descriptor, uint32_t(advance * 4));
    constexpr DWORD kLargestBlock = 32767;
    constexpr DWORD kFirstPiece = 16384;
    constexpr DWORD kPiece = 16400;
    if (descriptor.size() + size <= kLargestBlock) {
        Send("#1B(s%fA%A0W", int32_t(descriptor.size() + size));
        SendBytes(descriptor.data(), uint32_t(descriptor.size()));
        SendBytes(bits, size);
        return;
    }
    Send("#1B(s%fA%A0W", int32_t(descriptor.size() + kFirstPiece));
    SendBytes(descriptor.data(), uint32_t(descriptor.size()));
    SendBytes(bits, kFirstPiece);
    static constexpr uint8_t kContinuation[2] = {4, 1};
    for (DWORD at = kFirstPiece; at < size;) {
        const DWORD piece = std::min(kPiece, size - at);
        Send("#1B(s%fA%A0W", int32_t(piece + 2));
        SendBytes(kContinuation, 2);
        SendBytes(bits + at, piece);
        at += piece;
    }
}

namespace {

// The advance of a character in dots at the scaled size.
SHORT AdvanceOf(GScaledFont& scaled, WORD code) {
    SHORT width = 0;
    if (scaled.Font() == nullptr || !scaled.Font()->Width(code, width))
        return 0;
    return SHORT(std::clamp<int32_t>(int32_t(width * scaled.XScale()), -8192, 8191));
}

} // namespace

void GVql5e::DownloadBitmapChars(const TextFont& font, GScaledFont& scaled,
                                 GVqlDownloadedFont& record, const GTextString& text,
                                 const GTextString& mapped) {
    std::vector<WORD> unsent;
    for (WORD i = 0; i < mapped.GetLength(); ++i) {
        const WORD code = mapped.GetCharAt(i);
        if (code != 0 && !record.IsUsed(code) &&
            std::find(unsent.begin(), unsent.end(), code) == unsent.end())
            unsent.push_back(code);
    }
    if (unsent.empty())
        return;
    if (uint32_t(record.CharacterCount()) + unsent.size() > record.CharLimit()) {
        record.Release();
        unsent.clear();
        for (WORD i = 0; i < mapped.GetLength(); ++i) {
            const WORD code = mapped.GetCharAt(i);
            if (code != 0 && std::find(unsent.begin(), unsent.end(), code) == unsent.end())
                unsent.push_back(code);
        }
    }
    const DWORD height = DWORD(std::max<int32_t>(scaled.ScaledHeight(), 0));
    MakeRoom((height / 8) * height * DWORD(unsent.size()));
    if (record.Bytes() == 0)
        DownloadBitmapHeader(font, scaled, record);
    DWORD sent = 0;
    bool begun = false;
    for (WORD i = 0; i < mapped.GetLength(); ++i) {
        const WORD code = mapped.GetCharAt(i);
        if (code == 0 || record.IsUsed(code))
            continue;
        record.AddUsed(code);
        const WORD source = i < text.GetLength() ? text.GetCharAt(i) : code;
        GGlyphCell cell;
        GByteBlock* bits = nullptr;
        const DWORD size = scaled.GlyphBitmap(source, 0, cell, bits);
        const std::unique_ptr<GByteBlock> owned(bits);
        if (size == 0 || bits == nullptr || bits->GetData() == nullptr)
            continue;
        if (!begun) {
            LeaveVector(0, false);
            Send("#1B*c%fA%A0D", int32_t(record.FontId()));
            begun = true;
        }
        Send("#1B*c%fA%A0E", int32_t(code));
        SendBitmapCharacter(cell, AdvanceOf(scaled, source), bits->GetData(), size);
        record.AddCharacters(1);
        sent += 16 + size;
    }
    if (sent)
        record.AddBytes(sent);
}

// --- TrueType fonts -------------------------------------------------------------------------

bool GVql5e::TrueTypeFits(const TextFont& font) const {
    if (font.file == nullptr)
        return false;
    if (HasCapability(0))
        return true;
    // Without label capability the segment sizes are 16 bits.
    uint64_t size = 12 + 16;
    for (const GtTable& table : kGtTables)
        if (const uint32_t length = font.file->TableLength(table.number)) {
            size += 16 + (uint64_t(length) + 3) / 4 * 4;
            if (size > 0xFFFF)
                return false;
        }
    return true;
}

BOOL GVql5e::DownloadTrueTypeHeader(const TextFont& font, GVqlDownloadedFont& record) {
    if (font.file == nullptr)
        return 0;
    GTTFontFile& file = *font.file;
    const bool label = HasCapability(0);
    // The tables first: a required one missing or too short sends nothing.
    struct Held {
        const GtTable* table;
        Bytes data;
    };
    std::vector<Held> held;
    for (const GtTable& table : kGtTables) {
        Bytes data = Table(file, table.number);
        if (table.required && data.size() < LeastLength(table.number))
            return 0;
        if (!data.empty())
            held.push_back({&table, std::move(data)});
    }
    auto find = [&](uint32_t number) -> const Bytes& {
        for (const Held& h : held)
            if (h.table->number == number)
                return h.data;
        static const Bytes none;
        return none;
    };
    const Bytes& head = find(tttable::kHead);
    const Bytes& hhea = find(tttable::kHhea);
    const Bytes& hmtx = find(tttable::kHmtx);

    // The directory: the tables in ascending tag order with the empty "gdir".
    struct Entry {
        std::string tag;
        const Bytes* data;
    };
    std::vector<Entry> entries;
    for (const Held& h : held)
        entries.push_back({h.table->tag, &h.data});
    entries.push_back({"gdir", nullptr});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32_t n = uint32_t(entries.size());
    uint32_t power = 1;
    uint32_t exponent = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++exponent;
    }
    uint64_t gtSize = 12 + 16 * uint64_t(n);
    for (const Held& h : held)
        gtSize += (h.data.size() + 3) / 4 * 4;
    // Without label capability the segment sizes are 16 bits.
    if (!label && gtSize > 0xFFFF)
        return 0;
    if (gtSize > 0xFFFFFFFFu)
        return 0;

    const DWORD id = record.FontId();
    // The printer language's own table, when the font has one whole, gives the pitch, the
    // x-height and the cap height; without it the pitch is the advance of the space's glyph,
    // its number kept within the long metrics, and the heights are 0.
    const Bytes vqlt = Table(file, tttable::kVqlt);
    uint32_t pitch = 0;
    uint32_t xHeight = 0;
    uint32_t capHeight = 0;
    if (vqlt.size() >= kVqltLeastLength) {
        pitch = U16At(vqlt, kVqltPitchAt);
        xHeight = U16At(vqlt, kVqltXHeightAt);
        capHeight = U16At(vqlt, kVqltCapHeightAt);
    } else {
        uint32_t space = file.CharToGlyph(FALSE, 0x20, int(font.face.charKind));
        const uint32_t longMetrics = U16At(hhea, 34);
        if (longMetrics != 0)
            space = std::min(space, longMetrics - 1);
        pitch = longMetrics != 0 ? U16At(hmtx, size_t(space) * 4) : 0;
    }

    Bytes out;
    // The header, the fixed segments and the "GT" segment, grown once.
    out.reserve(size_t(gtSize) + 256);
    PutU16(out, 72);
    PutU8(out, label ? 16 : 15);
    PutU8(out, label ? 3 : 2);
    PutU8(out, 3);
    PutU8(out, 0);
    PutU16(out, 0);
    PutU16(out, U16At(head, 40) - U16At(head, 36));
    PutU16(out, U16At(head, 42) - U16At(head, 38));
    PutU8(out, 0);
    PutU8(out, 1);
    PutU16(out, 0x0201);
    PutU16(out, pitch);
    PutU16(out, 0);
    PutU16(out, xHeight);
    PutU8(out, 0);
    PutU8(out, 0xE0);
    PutU8(out, StrokeWeight(font.face.weight));
    PutU8(out, id & 0xFF);
    PutU8(out, 0xF0);
    PutU8(out, 0);
    PutU8(out, 2);
    out.insert(out.end(), 9, 0);
    PutU8(out, label ? 0xFF : 0);
    PutU8(out, 0xFF);
    PutU16(out, 0);
    PutU16(out, capHeight);
    PutU32(out, 0);
    PutName(out, font.name);
    PutU16(out, U16At(head, 18));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU8(out, 1);
    PutU8(out, 0);

    auto segment = [&](const char* tag, uint32_t size) {
        out.push_back(uint8_t(tag[0]));
        out.push_back(uint8_t(tag[1]));
        if (label)
            PutU32(out, size);
        else
            PutU16(out, size);
    };
    if (label) {
        segment("CE", 8);
        out.insert(out.end(), {0, 0, 0, 2, 0xFF, 0xFF, 0, 0});
        segment("CC", 8);
        out.insert(out.end(), {0, 0, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE});
        segment("GC", 12);
        out.insert(out.end(), {0, 0, 0xFF, 0xFF, 0, 1, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF});
    }
    const Bytes os2 = Table(file, tttable::kOS2);
    if (os2.size() >= 42) {
        segment("PA", 10);
        out.insert(out.end(), os2.begin() + 32, os2.begin() + 42);
    }
    segment("GT", uint32_t(gtSize));
    PutU32(out, 0x00010000);
    PutU16(out, n);
    PutU16(out, 16 * power);
    PutU16(out, exponent);
    PutU16(out, 16 * n - 16 * power);
    // Data offsets in the order the data follow.
    uint32_t offset = 12 + 16 * n;
    std::vector<std::pair<const Bytes*, uint32_t>> offsets;
    for (const Held& h : held) {
        offsets.push_back({&h.data, offset});
        offset += uint32_t((h.data.size() + 3) / 4 * 4);
    }
    for (const Entry& entry : entries) {
        out.insert(out.end(), entry.tag.begin(), entry.tag.end());
        if (entry.data == nullptr) {
            PutU32(out, 0);
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        PutU32(out, TableChecksum(*entry.data));
        uint32_t at = 0;
        for (const auto& [data, where] : offsets)
            if (data == entry.data)
                at = where;
        PutU32(out, at);
        PutU32(out, uint32_t(entry.data->size()));
    }
    for (const Held& h : held) {
        out.insert(out.end(), h.data.begin(), h.data.end());
        out.insert(out.end(), (4 - h.data.size() % 4) % 4, 0);
    }
    segment("\xFF\xFF", 0);
    const uint8_t sum = Checksum(out, 64);
    // The reserved byte adds nothing to the sum.
    PutU8(out, 0);
    PutU8(out, sum);

    MakeRoom(2 * DWORD(out.size()) + 6);
    LeaveVector(0, false);
    Send("#1B*c%fA%A0D", int32_t(id));
    Send("#1B)s%fA%A0W", int32_t(out.size()));
    SendBytes(out.data(), uint32_t(out.size()));
    record.AddBytes(DWORD(out.size()));
    record.AddBytes(DWORD(out.size()));
    return 1;
}

WORD GVql5e::SendTrueTypeGlyphData(GVqlDownloadedFont& record, WORD code, WORD glyph,
                                   const std::vector<uint8_t>& data) {
    (void)record;
    Bytes out = {15, 0, 2, 15};
    PutU16(out, uint32_t(data.size() + 4));
    PutU16(out, glyph);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t sum = 0;
    for (size_t i = 4; i < out.size(); ++i)
        sum += out[i];
    PutU8(out, 0);
    PutU8(out, uint8_t(0x100 - (sum & 0xFF)));
    Send("#1B*c%fA%A0E", int32_t(code));
    Send("#1B(s%fA%A0W", int32_t(out.size()));
    SendBytes(out.data(), uint32_t(out.size()));
    return WORD(std::min<size_t>(out.size(), 0xFFFF));
}

DWORD GVql5e::DownloadTrueTypeGlyph(GVqlDownloadedFont& record, const TextFont& font, WORD code,
                                    WORD glyph) {
    Bytes data;
    if (font.file) {
        std::unique_ptr<GByteBlock> block(font.file->GlyphData(glyph, TRUE));
        if (block && block->GetData() && block->GetLength())
            data.assign(block->GetData(), block->GetData() + block->GetLength());
    }
    // A glyph whose component records run past its data goes as an empty glyph, alone.
    std::vector<uint32_t> components;
    if (data.size() > kLargestGlyph ||
        (IsComposite(data) &&
         !truetype::CompositeComponents({data.data(), uint32_t(data.size())}, components))) {
        data.clear();
        components.clear();
    }
    DWORD sent = SendTrueTypeGlyphData(record, code, glyph, data);
    for (const uint32_t next : components) {
        const WORD component = WORD(next);
        if (record.IsGlyphSent(component))
            continue;
        // Marked first, so that a composite naming itself ends here.
        record.MarkGlyphSent(component);
        sent += DownloadTrueTypeGlyph(record, font, kUnmappedCode, component);
    }
    return sent;
}

void GVql5e::DownloadTrueTypeBasics(const TextFont& font, GVqlDownloadedFont& record) {
    DWORD sent = 0;
    if (HasCapability(0)) {
        LeaveVector(0, false);
        Send("#1B*c%fA%A0D", int32_t(record.FontId()));
        record.AddUsed(kUnmappedCode);
        record.MarkGlyphSent(0);
        sent += DownloadTrueTypeGlyph(record, font, kUnmappedCode, 0);
    }
    if (font.face.charKind == 17 && font.file) {
        auto yen = [&](WORD code, int kind) {
            record.AddUsed(code);
            const uint32_t glyph = font.file->CharToGlyph(FALSE, code, kind);
            if (glyph == 0 || glyph > 0xFFFF)
                return;
            // The header has just made this font the one the printer's glyphs go to.
            LeaveVector(0, false);
            sent += DownloadTrueTypeGlyph(record, font, code, WORD(glyph));
            record.AddCharacters(1);
        };
        if (record.CharKind() == 17 || record.CharKind() == 2)
            yen(0xA5, 17);
        else if (record.CharKind() == 16)
            yen(0xFF65, 16);
    }
    if (sent)
        record.AddBytes(sent);
}

void GVql5e::DownloadTrueTypeChars(const TextFont& font, GVqlDownloadedFont& record,
                                   const GTextString& text, const GTextString& mapped) {
    uint32_t unsent = 0;
    for (WORD i = 0; i < mapped.GetLength(); ++i)
        if (mapped.GetCharAt(i) != 0 && !record.IsUsed(mapped.GetCharAt(i)))
            ++unsent;
    if (unsent == 0)
        return;
    if (uint32_t(record.CharacterCount()) + unsent > record.CharLimit()) {
        record.Release();
        unsent = mapped.GetLength();
    }
    MakeRoom(250 * unsent);
    if (record.Bytes() == 0) {
        if (!DownloadTrueTypeHeader(font, record))
            return;
        DownloadTrueTypeBasics(font, record);
    }
    const bool label = HasCapability(0);
    DWORD sent = 0;
    bool begun = false;
    for (WORD i = 0; i < mapped.GetLength(); ++i) {
        const WORD code = mapped.GetCharAt(i);
        if (code == 0 || record.IsUsed(code))
            continue;
        record.AddUsed(code);
        const WORD source = i < text.GetLength() ? text.GetCharAt(i) : code;
        const uint32_t glyph =
            font.file ? font.file->CharToGlyph(font.face.vertical == 1, source, int(text.GetKind()))
                      : 0;
        if (glyph > 0xFFFF || (glyph == 0 && label))
            continue;
        if (!begun) {
            LeaveVector(0, false);
            Send("#1B*c%fA%A0D", int32_t(record.FontId()));
            begun = true;
        }
        sent += DownloadTrueTypeGlyph(record, font, code, WORD(glyph));
        record.AddCharacters(1);
    }
    if (sent)
        record.AddBytes(sent);
}
