// The three kinds of downloaded font. Each sub-font is defined once per job (the defined-font
// table), each procedure set written once after the job's header, each glyph sent the first
// time a text uses it; everything written is charged to the record, so that eviction can
// make room for later fonts.
//
// - Type 3: a glyph is an image mask of the font's bitmap at the device resolution.
// - Type 1: a glyph is its TrueType outline converted to cubic curves, as an encrypted
//   charstring sent in eexec sections of one sub-font.
// - Type 42: the sub-font carries the font's tables; glyf goes out as empty strings of the
//   right sizes, each glyph's bytes put into them when first needed.
#include "output/postscript/GPostScript.h"

#include "fonts/GTextFont.h"
#include "fonts/ttftfile.h"
#include "fonts/unicode.h"
#include "graphics/GByteBlock.h"
#include "graphics/GCodeConverter.h"
#include "graphics/GTextString.h"
#include "output/postscript/GPSFontEncoding.h"
#include "output/postscript/GPSFontProcSets.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The use stamp eviction never chooses: that of the record being downloaded.
constexpr DWORD kInUse = 0xFFFFFFFF;

// Keeps a record out of eviction while it is being added to.
class InUse {
public:
    explicit InUse(GPSDownloadedFontRef& ref) : ref_(ref), stamp_(ref.LastUse()) {
        ref.SetLastUse(kInUse);
    }
    ~InUse() { ref_.SetLastUse(stamp_); }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    GPSDownloadedFontRef& ref_;
    DWORD stamp_;
};

// A table of the font, held whole; empty when the font has none or it is not all there.
struct Table {
    std::unique_ptr<GByteBlock> block;
    uint32_t length = 0;
    const uint8_t* data() const { return block ? block->GetData() : nullptr; }
};

Table ReadTable(GTTFontFile& file, uint32_t table) {
    Table t;
    GByteBlock* block = nullptr;
    const uint32_t length = file.TableBlock(table, 0, block);
    t.block.reset(block);
    if (!t.block || !t.block->GetData() || t.block->GetLength() < length)
        return Table{};
    t.length = length;
    return t;
}

uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t BE32(const uint8_t* p) { return uint32_t(BE16(p)) << 16 | BE16(p + 2); }

// The glyph offsets of loca, numGlyphs + 1 of them as far as the table holds them, in bytes.
std::vector<uint32_t> LocaOffsets(const Table& loca, const Table& head, const Table& maxp) {
    std::vector<uint32_t> offsets;
    if (!loca.data() || !head.data() || head.length < 54)
        return offsets;
    const bool longForm = int16_t(BE16(head.data() + 50)) != 0;
    const size_t size = longForm ? 4 : 2;
    size_t count = loca.length / size;
    if (maxp.data() && maxp.length >= 6)
        count = std::min<size_t>(count, size_t(BE16(maxp.data() + 4)) + 1);
    offsets.resize(count);
    for (size_t i = 0; i < count; ++i)
        offsets[i] = longForm ? BE32(loca.data() + 4 * i) : uint32_t(BE16(loca.data() + 2 * i)) * 2;
    return offsets;
}

// A glyph's place in glyf; false for one out of order or past the table.
bool GlyphSpan(const std::vector<uint32_t>& loca, uint32_t glyfLength, uint32_t glyph,
               uint32_t& offset, uint32_t& length) {
    if (size_t(glyph) + 1 >= loca.size())
        return false;
    const uint32_t start = loca[glyph];
    const uint32_t end = loca[size_t(glyph) + 1];
    if (end < start || end > glyfLength)
        return false;
    offset = start;
    length = end - start;
    return true;
}

std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0,
                   int g = 0, int h = 0, int i = 0) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, a, b, c, d, e, f, g, h, i);
    return std::string(line, size_t(std::clamp(n, 0, int(sizeof line) - 1)));
}

} // namespace

// --- Type 3 ------------------------------------------------------------------------------------

void GPostScript::DefineType3SubFont(GPSDownloadedFontRef& ref, GTextFont& font, int sub) {
    DWORD setBytes = 0;
    if (!fontSets_[kType3Set]) {
        setBytes = DWORD(Type3ProcSet().size());
        WriteFontSet(kType3Set);
    }
    const LONG id = FontIdFromName(ref.Name());
    if (IsSubFontDefined(id, sub))
        return;
    OnFontDefined(id);
    MarkSubFontDefined(id, sub);
    const int h = font.Height();
    const std::string line =
        Format("%d %d %d %d DefineNewFont /F%03d%03d /DDL%03d%03d t3mF \r\n\r\n", int(id), sub, h,
               h, int(id), sub, int(id), sub);
    writer_->WriteBytes(line.data(), line.size());
    Charge(ref, 2 * (setBytes + DWORD(line.size())));
    Stamp(ref);
}

DWORD GPostScript::WriteType3Glyph(GTextFont& font, LONG fontId, WORD character, int code, int sub,
                                   const char* procedure, DWORD* rowBytesOut) {
    if (rowBytesOut)
        *rowBytesOut = 0;
    GGlyphCell cell;
    GByteBlock* bits = nullptr;
    const DWORD size = font.GlyphBitmap(character, 0, cell, bits);
    const std::unique_ptr<GByteBlock> owned(bits);
    SHORT advance = 0;
    if (!font.Width(character, advance))
        advance = SHORT(cell.width);
    const auto width = size_t(std::max<LONG>(cell.width, 0));
    const auto height = size_t(std::max<LONG>(cell.height, 0));
    const size_t rowBytes = (width + 7) >> 3;
    const size_t stride = (width + 31) / 32 * 4;
    const bool hasRows = size != 0 && owned && owned->GetData() && width != 0 && height != 0 &&
                         width <= 0x7FFF && height <= 0x7FFF && owned->GetLength() >= size &&
                         size >= stride * height;
    // A glyph without rows is declared empty, so that the procedure reads none from the job.
    char line[160];
    std::snprintf(line, sizeof line, "[%d %d %d 0 %d %d %d %d %d] %s%s", int(fontId), code,
                  int(advance), int(cell.xOrigin), int(-cell.yOrigin), hasRows ? int(width) : 0,
                  hasRows ? int(height) : 0, sub, procedure, hasRows ? "\r\n" : " \r\n\r\n");
    writer_->WriteString(line);
    DWORD total = DWORD(std::strlen(line));
    if (!hasRows)
        return total;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string rows;
    rows.reserve(height * (2 * rowBytes + 2) + 2);
    const uint8_t* data = owned->GetData();
    for (size_t r = 0; r < height; ++r) {
        for (size_t b = 0; b < rowBytes; ++b) {
            const uint8_t byte = data[r * stride + b];
            rows += kHex[byte >> 4];
            rows += kHex[byte & 15];
        }
        rows += "\r\n";
    }
    rows += "\r\n";
    writer_->WriteBytes(rows.data(), rows.size());
    const auto rowsCharge = DWORD(height * (2 * rowBytes + 2));
    if (rowBytesOut)
        *rowBytesOut = rowsCharge;
    return total + rowsCharge;
}

void GPostScript::AddType3Glyphs(GPSDownloadedFontRef& ref, GTextFont& font,
                                 const GTextString& text, const GTextString& asGiven) {
    const WORD n = text.GetLength();
    DWORD missing = 0;
    for (WORD i = 0; i < n; ++i)
        missing += ref.IsCharSent(text.GetCharAt(i)) ? 0 : 1;
    if (missing == 0)
        return;
    if (DWORD(ref.SentCount()) + missing > ref.CharLimit())
        ref.Release();
    {
        const InUse held(ref);
        const DWORD s = DWORD(std::max<SHORT>(font.Height(), 0));
        MakeRoom(s / 8 * s * missing);
    }
    const LONG id = FontIdFromName(ref.Name());
    // A sub-font the table cannot hold is defined afresh, and empty, by this call: it is
    // defined once here and gets every glyph the text shows, held before or not.
    std::bitset<kSubFonts> defined, fresh;
    std::set<WORD> sentNow;
    DWORD total = 0;
    for (WORD i = 0; i < n; ++i) {
        const WORD code = text.GetCharAt(i);
        const int sub = code >> 8;
        if (!defined[size_t(sub)]) {
            DefineType3SubFont(ref, font, sub);
            defined[size_t(sub)] = true;
            fresh[size_t(sub)] = !IsSubFontDefined(id, sub);
        }
        const bool held = ref.IsCharSent(code);
        if (held && !fresh[size_t(sub)])
            continue;
        if (!sentNow.insert(code).second)
            continue;
        if (!held)
            ref.AddSentCount(1);
        const WORD character = i < asGiven.GetLength() ? asGiven.GetCharAt(i) : code;
        total += WriteType3Glyph(font, id, character, code & 0xFF, sub, "AddImg");
        ref.MarkCharSent(code);
    }
    Charge(ref, total);
}

void GPostScript::DownloadType3Face(GPSDownloadedFontRef& ref, GTextFont& font, LONG charKind) {
    DWORD setBytes = 0;
    if (!fontSets_[kType3Set] && rawMode_ == 0) {
        setBytes = DWORD(Type3ProcSet().size());
        WriteFontSet(kType3Set);
    }
    const LONG id = FontIdFromName(ref.Name());
    if (!IsSubFontDefined(id, 0)) {
        OnFontDefined(id);
        MarkSubFontDefined(id, 0);
        const int h = font.Height();
        const std::string line =
            Format("%d 0 %d %d DefineNewFont /F%03d000 /DDL%03d000 t3mF \r\n\r\n", int(id), h, h,
                   int(id), int(id));
        writer_->WriteBytes(line.data(), line.size());
        const DWORD charge = setBytes + DWORD(line.size());
        Charge(ref, charge);
        Charge(ref, 2 * charge);
        Stamp(ref);
    }
    if (DWORD(ref.SentCount()) + 256 > ref.CharLimit())
        ref.Release();
    // Counted in 32 bits: a face of large glyphs passes 65,535 bytes.
    DWORD total = 0;
    // Only the rows of the glyphs with a bitmap are charged, not the lines that name them.
    for (int code = 0; code < 256; ++code) {
        const WORD character = charKind == 16 ? WinLatin1ToWide(code) : WORD(code);
        DWORD rows = 0;
        WriteType3Glyph(font, id, character, code, 0, "AddImgStd", &rows);
        total += rows;
    }
    Charge(ref, total);
}

// --- Type 1 ------------------------------------------------------------------------------------

void GPostScript::DefineType1SubFont(GPSDownloadedFontRef& ref, GTTFontFile&, int sub) {
    WriteFontSet(kType1Set);
    const LONG id = FontIdFromName(ref.Name());
    if (IsSubFontDefined(id, sub))
        return;
    OnFontDefined(id);
    MarkSubFontDefined(id, sub);
    const std::string header = Type1PrivateHeaderHex();
    const DWORD need = DWORD(header.size()) + 768;
    {
        const InUse held(ref);
        MakeRoom(need);
    }
    const std::string definition =
        Type1SubFontDefinition(int(ref.ExtraShort()), sub, int(id), header);
    writer_->WriteBytes(definition.data(), definition.size());
    Charge(ref, need);
    Stamp(ref);
}

namespace {

struct GlyphSource {
    GTTFontFile* file;
    std::vector<std::unique_ptr<GByteBlock>> held;
};

std::pair<const uint8_t*, size_t> GlyphBytes(void* datum, uint16_t glyph) {
    auto& source = *static_cast<GlyphSource*>(datum);
    std::unique_ptr<GByteBlock> data(source.file->GlyphData(glyph, 0));
    if (!data || !data->GetData())
        return {nullptr, 0};
    const std::pair<const uint8_t*, size_t> bytes{data->GetData(), data->GetLength()};
    source.held.push_back(std::move(data));
    return bytes;
}

} // namespace

void GPostScript::AddType1Glyphs(GPSDownloadedFontRef& ref, GTTFontFile& file,
                                 const GTextString& text, const GTextString& asGiven) {
    struct Listed {
        WORD code;
        WORD character;
    };
    const LONG id = FontIdFromName(ref.Name());
    const WORD n = text.GetLength();
    std::vector<bool> fresh(n);
    std::bitset<kSubFonts> touched;
    for (WORD i = 0; i < n; ++i) {
        const WORD code = text.GetCharAt(i);
        if (ref.IsCharSent(code))
            continue;
        ref.MarkCharSent(code);
        ref.AddSentCount(1);
        fresh[i] = true;
        touched[size_t(code >> 8)] = true;
    }
    // A sub-font this call defines starts with .notdef alone; where the table cannot hold
    // it, that happens on every use, so the codes sent before go again with the new ones.
    std::vector<Listed> listed;
    std::set<WORD> seen;
    for (WORD i = 0; i < n; ++i) {
        const WORD code = text.GetCharAt(i);
        const int sub = code >> 8;
        const bool again = touched[size_t(sub)] && !IsSubFontDefined(id, sub);
        if (code == 0 || !(fresh[i] || again) || !seen.insert(code).second)
            continue;
        listed.push_back({code, i < asGiven.GetLength() ? asGiven.GetCharAt(i) : code});
    }
    if (listed.empty())
        return;
    // All codes of the first sub-font met, then all of the next, each in text order.
    std::stable_sort(listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) {
        const auto firstOf = [&](int sub) {
            return std::find_if(listed.begin(), listed.end(),
                                [sub](const Listed& l) { return (l.code >> 8) == sub; }) -
                   listed.begin();
        };
        return firstOf(a.code >> 8) < firstOf(b.code >> 8);
    });
    const LONG kind = asGiven.GetKind();
    size_t at = 0;
    while (at < listed.size()) {
        const int sub = listed[at].code >> 8;
        DefineType1SubFont(ref, file, sub);
        Type1GlyphBlock block(int(id), sub);
        DWORD sent = 0;
        const auto send = [&](const std::string& section) {
            if (section.empty())
                return;
            writer_->WriteBytes(section.data(), section.size());
            sent += DWORD(section.size());
        };
        for (; at < listed.size() && (listed[at].code >> 8) == sub; ++at) {
            const uint32_t glyph = file.CharToGlyph(FALSE, listed[at].character, int(kind));
            if (glyph > 0xFFFF)
                continue;
            GlyphSource source{&file, {}};
            std::vector<uint8_t> outline;
            int16_t xMin = 0;
            if (!TrueTypeGlyphOutline(GlyphBytes, &source, uint16_t(glyph), outline, xMin))
                continue; // a malformed glyph: the printer shows .notdef for it
            SHORT advance = 0;
            SHORT sideBearing = 0;
            file.HorizontalMetrics(glyph, advance, sideBearing);
            std::string entry;
            if (!BuildType1CharString(outline.empty() ? nullptr : outline.data(), outline.size(),
                                      xMin, 0, advance, uint8_t(listed[at].code & 0xFF), entry))
                entry = EmptyType1CharString(advance, uint8_t(listed[at].code & 0xFF));
            send(block.Add(entry));
        }
        send(block.Finish());
        Charge(ref, sent);
    }
}

// --- Type 42 -----------------------------------------------------------------------------------

namespace {

struct Type42Entry {
    WORD code = 0;
    WORD glyph = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// What a Type 42 sub-font is built from: the tables it needs, its glyph table and glyf's
// pieces.
struct Type42Font {
    Table glyf;
    std::vector<uint32_t> loca;
    Type42Entry entries[256];
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    int sub = -1;
};

bool CollectType42Glyphs(GTTFontFile& file, int sub, bool wholeFace, LONG charKind,
                         Type42Font& font) {
    const Table loca = ReadTable(file, tttable::kLoca);
    const Table cmap = ReadTable(file, tttable::kCmap);
    if (!loca.data() || !cmap.data())
        return false;
    const Table head = ReadTable(file, tttable::kHead);
    const Table maxp = ReadTable(file, tttable::kMaxp);
    font.loca = LocaOffsets(loca, head, maxp);
    if (font.loca.size() < 2)
        return false;
    if (!font.glyf.data())
        font.glyf = ReadTable(file, tttable::kGlyf);
    font.pieces = CutGlyfPieces(font.loca.data(), font.loca.size() - 1, font.glyf.length);
    for (Type42Entry& e : font.entries)
        e = Type42Entry{};
    GCodeConverter* converter = wholeFace || charKind == 16 ? nullptr : GetCodeConverter();
    bool any = false;
    const int first = sub == 0 ? 32 : sub * 256;
    const int last = sub * 256 + 255;
    // A byte-array subtable is indexed by the code's low byte; segments by the character.
    const bool byteArray = CmapSubtableFormat(cmap.data(), cmap.length) == 0;
    for (int code = first; code <= last; ++code) {
        uint32_t character = uint32_t(code);
        if (byteArray) {
            character = uint32_t(code & 0xFF);
            if (!wholeFace && converter) {
                const WORD wide = converter->ToWide(WORD(character), charKind);
                if (wide != 0)
                    character = wide;
            }
        } else if (wholeFace) {
            character = Type42CodePageToWide(code);
        } else if (converter) {
            const WORD wide = converter->ToWide(WORD(code), charKind);
            if (wide != 0)
                character = wide;
        }
        if (character == 0)
            continue;
        const uint16_t glyph = CmapGlyphIndex(cmap.data(), cmap.length, character);
        if (glyph == 0)
            continue;
        uint32_t offset = 0, length = 0;
        if (!GlyphSpan(font.loca, font.glyf.length, glyph, offset, length))
            continue;
        Type42Entry& e = font.entries[code & 0xFF];
        e.code = WORD(code);
        e.glyph = glyph;
        e.offset = offset;
        e.length = length;
        any = true;
    }
    (void)any;
    font.sub = sub;
    return true;
}

// The image: the directory and every table but glyf's bytes, with the offsets where its
// strings start.
bool BuildType42Image(GTTFontFile& file, const Table& glyf, std::vector<uint8_t>& image,
                      std::vector<size_t>& strings) {
    struct Held {
        const char* tag;
        uint32_t table;
    };
    static constexpr Held kTables[] = {{"cvt ", tttable::kCvt},  {"fpgm", tttable::kFpgm},
                                       {"head", tttable::kHead}, {"hhea", tttable::kHhea},
                                       {"hmtx", tttable::kHmtx}, {"maxp", tttable::kMaxp},
                                       {"prep", tttable::kPrep}, {"loca", tttable::kLoca},
                                       {"vmtx", tttable::kVmtx}, {"vhea", tttable::kVhea}};
    std::vector<Table> held;
    std::vector<SfntTableData> tables;
    held.reserve(std::size(kTables));
    for (const Held& h : kTables) {
        held.push_back(ReadTable(file, h.table));
        const Table& t = held.back();
        if (!t.data() || t.length == 0)
            continue;
        SfntTableData d{};
        std::memcpy(d.tag, h.tag, 5);
        d.data = t.data();
        d.length = t.length;
        tables.push_back(d);
    }
    return BuildSfntImage(tables.data(), tables.size(), glyf.data(), glyf.length, image, strings);
}

} // namespace

bool GPostScript::DefineType42SubFont(GPSDownloadedFontRef& ref, GTTFontFile& file, int sub,
                                      bool wholeFace, LONG charKind) {
    if (!(wholeFace && rawMode_ != 0))
        WriteFontSet(kType42Set);
    const LONG id = FontIdFromName(ref.Name());
    if (IsSubFontDefined(id, sub))
        return true;
    Type42Font font;
    if (!CollectType42Glyphs(file, sub, wholeFace, charKind, font))
        return false;

    std::vector<uint8_t> image;
    std::vector<size_t> strings;
    if (!BuildType42Image(file, font.glyf, image, strings))
        return false;
    const DWORD glyfRounded = (font.glyf.length + 3) & ~3u;
    const DWORD need = DWORD(image.size()) + glyfRounded;
    {
        const InUse hold(ref);
        MakeRoom(need);
    }
    OnFontDefined(id);

    GPSWriter& w = *writer_;
    const std::string open = Format("/fontstring%03d%03d [<", int(id), sub);
    w.WriteString(open.c_str());
    w.WriteString("\r\n");
    strings.push_back(image.size());
    for (size_t k = 0; k + 1 < strings.size(); ++k) {
        if (k > 0)
            w.WriteString(">\r\n<\r\n");
        w.WriteHexBlockContinued(image.data() + strings[k], strings[k + 1] - strings[k]);
    }
    char line[64];
    if (font.glyf.length < 0xFFFF) {
        if (wholeFace) {
            w.WriteString(">\r\n<\r\n");
            w.WriteHexBlockContinued(font.glyf.data(), font.glyf.length);
            w.WriteString("> ] def\r\n\r\n");
        } else {
            std::snprintf(line, sizeof line, "> %lu string] def", (unsigned long)font.glyf.length);
            w.WriteString(line);
            w.WriteString("\r\n\r\n");
        }
    } else if (wholeFace) {
        w.WriteString(">\r\n");
        for (const auto& [start, end] : font.pieces) {
            w.WriteString("<\r\n");
            w.WriteHexBlockContinued(font.glyf.data() + start, end - start);
            w.WriteString(">\r\n");
        }
        w.WriteString(" ] def\r\n\r\n");
    } else {
        w.WriteString("> ");
        for (const auto& [start, end] : font.pieces) {
            std::snprintf(line, sizeof line, "%lu string ", (unsigned long)(end - start));
            w.WriteString(line);
        }
        w.WriteString("] def\r\n\r\n");
    }
    Charge(ref, need);

    std::string text = Format("%d %d initFont\r\n", int(id), sub);
    text += "25 dict begin\r\n/FontName t42newfontname def\r\n";
    int count = 0;
    for (const Type42Entry& e : font.entries)
        count += e.glyph != 0 ? 1 : 0;
    text += Format("t42CSB %d t42BBC\r\n", count);
    int onLine = 0;
    for (int i = 0; i < 256; ++i) {
        if (font.entries[i].glyph == 0)
            continue;
        text += Format("/G%d %d ", i, font.entries[i].glyph);
        if (++onLine == 10) {
            text += "\r\n";
            onLine = 0;
        }
    }
    if (onLine)
        text += "\r\n";
    text += "t42EBC\r\nType42Encoding\r\n";
    text += Format("Type42DictBegin fontstring%03d%03d def\r\n", int(id), sub);
    text += "currentdict dup\r\n/FontName get exch definefont pop end\r\n";
    text += Format("/F%03d%03d t42newfontname t42mF\r\n", int(id), sub);
    w.WriteBytes(text.data(), text.size());
    // Marked once it is in the printer: a sub-font that could not be built is tried again.
    MarkSubFontDefined(id, sub);
    Stamp(ref);
    return true;
}

namespace {

// The entry of a text's character: a text of glyph indices names its entry by glyph, any
// other by code. Null when the font has none.
const Type42Entry* EntryOf(const Type42Font& font, WORD code, LONG charKind) {
    if (charKind == codekind::kGlyphIndex) {
        for (const Type42Entry& entry : font.entries)
            if (entry.glyph != 0 && entry.glyph == code)
                return &entry;
        return nullptr;
    }
    const Type42Entry& entry = font.entries[code & 0xFF];
    return entry.glyph != 0 && entry.code == code ? &entry : nullptr;
}

// The glyph, then the components a composite is made of, each once (`put` holds the glyphs
// written already); each glyph's offset and length in glyf go to `putGlyph`.
template <typename Put>
void PutGlyphTree(const Type42Font& font, uint16_t top, std::set<uint16_t>& put, Put putGlyph) {
    std::vector<std::pair<uint16_t, int>> pending{{top, 0}};
    while (!pending.empty()) {
        const auto [glyph, depth] = pending.back();
        pending.pop_back();
        uint32_t offset = 0, length = 0;
        if (!put.insert(glyph).second ||
            !GlyphSpan(font.loca, font.glyf.length, glyph, offset, length) || length == 0)
            continue;
        putGlyph(offset, length);
        if (depth < 8) {
            const std::vector<uint16_t> parts =
                CompositeComponents(font.glyf.data() + offset, length);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                pending.push_back({*it, depth + 1});
        }
    }
}

} // namespace

void GPostScript::AddType42Glyphs(GPSDownloadedFontRef& ref, GTTFontFile& file,
                                  const GTextString& text, LONG charKind) {
    const WORD n = text.GetLength();
    bool missing = false;
    for (WORD i = 0; i < n && !missing; ++i)
        missing = !ref.IsCharSent(text.GetCharAt(i));
    if (!missing)
        return;
    const LONG id = FontIdFromName(ref.Name());
    // Sub-fonts the table cannot hold are defined afresh, with glyf empty, by this call
    // (once): every glyph the text shows in them is put in again.
    std::bitset<kSubFonts> missingIn, fresh, defined;
    for (WORD i = 0; i < n; ++i)
        if (!ref.IsCharSent(text.GetCharAt(i)))
            missingIn[size_t(text.GetCharAt(i) >> 8)] = true;
    for (int sub = 0; sub < kSubFonts; ++sub)
        fresh[size_t(sub)] = missingIn[size_t(sub)] && !IsSubFontDefined(id, sub);
    Type42Font font;
    size_t imageStrings = 1;
    std::set<uint16_t> put; // glyphs written in this call
    GPSWriter& w = *writer_;
    const auto putGlyph = [&](int sub, uint32_t offset, uint32_t length) {
        const auto end = uint32_t(offset + length);
        const size_t before = GlyfStringOf(font.pieces, end) - 1;
        const size_t string = imageStrings + before;
        const uint32_t start = before < font.pieces.size() ? font.pieces[before].first : 0;
        std::string line = Format("\r\n fontstring%03d%03d %d get<\r\n", int(id), sub, int(string));
        w.WriteBytes(line.data(), line.size());
        w.WriteHexBlockContinued(font.glyf.data() + offset, length);
        char tail[48];
        std::snprintf(tail, sizeof tail, "> %lu exch putinterval \r\n",
                      (unsigned long)(offset - start));
        w.WriteString(tail);
    };
    for (WORD i = 0; i < n; ++i) {
        const WORD code = text.GetCharAt(i);
        const int sub = code >> 8;
        const bool held = ref.IsCharSent(code);
        if (held && !fresh[size_t(sub)])
            continue;
        if (sub != font.sub) {
            if (!CollectType42Glyphs(file, sub, false, charKind, font))
                continue;
            put.clear();
            // The glyf strings follow the image's, however many it broke into.
            std::vector<uint8_t> image;
            std::vector<size_t> strings;
            if (!BuildType42Image(file, font.glyf, image, strings))
                continue;
            imageStrings = strings.size();
        }
        if (!defined[size_t(sub)]) {
            DefineType42SubFont(ref, file, sub, false, charKind);
            defined[size_t(sub)] = true;
        }
        if (!held)
            ref.AddSentCount(1);
        const Type42Entry* e = EntryOf(font, code, charKind);
        if (!e)
            continue; // not in the font: looked for again at its next use
        PutGlyphTree(font, e->glyph, put,
                     [&](uint32_t offset, uint32_t length) { putGlyph(sub, offset, length); });
        ref.MarkCharSent(code);
    }
}
