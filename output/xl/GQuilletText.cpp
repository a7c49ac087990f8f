// The XL driver's text. A text's font becomes a printer font once: a font the printer holds
// (selected by its description's select string), else a downloaded TrueType font ("<n>TT"
// and the face's name: the tables the printer needs in a header, each character's outline
// the first time a text uses it) or a downloaded bitmap font ("<n>BM": a header, then each
// character's bitmap). The record is found again through the text font (its cache object) or
// the driver's font list; the least recently used downloaded font leaves the printer when
// memory runs short, and a record whose font left the printer is made anew. The font and
// the character attributes are selected only where they differ from what the printer has.
// Wide codes of a downloaded font go out as the printer codes the driver's code map gives.
#include "output/xl/GQuillet.h"

#include "fonts/GScaledFont.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontSource.h"
#include "fonts/GUsedCharSet.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/ttftfile.h"
#include "graphics/GByteBlock.h"
#include "graphics/GTextString.h"
#include "graphics/GTransformAttribute.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "output/SymbolSets.h"
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// The description flag that asks for the page's scale on bitmap fonts.
constexpr LONG kPageScaleFlag = 0x10000;
// Cap on the bytes of a font name handed to the stream; LengthOf applies it to every remove,
// header, character and select operation, so a name longer than this is sent cut to its first 255
// bytes, the same way each time.
constexpr int32_t kLargestName = 255;

// Hands the name's characters to the stream writers as bytes, pointing into the string itself, so
// the string must outlive the call it is passed to.
const uint8_t* BytesOf(const KvCString& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The name's length, clipped to kLargestName: a 300-character name counts as 255.
int32_t LengthOf(const KvCString& text) {
    return int32_t(std::min<size_t>(text.length(), kLargestName));
}

// Appends the low 16 bits, high byte first: 0x1234 gives 0x12, 0x34; bits above 16 are dropped by
// the byte casts.
void PutU16BE(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Four bytes, high first: 0x00010000 gives 00 01 00 00.
void PutU32BE(std::vector<uint8_t>& out, uint32_t value) {
    PutU16BE(out, value >> 16);
    PutU16BE(out, value & 0xFFFF);
}

// One header block; a segment longer than one block's length goes in several, which the
// printer reads as one run of header data.
void SendHeaderBlock(GXLStream* stream, const std::vector<uint8_t>& block) {
    // The do-while sends one read even for an empty block, so a zero-length block still goes out
    // as a read of length 0.
    size_t at = 0;
    do {
        // Each read takes a 16-bit length, so a 70000-byte block goes as 65535 bytes, then 4465.
        const size_t part = std::min<size_t>(block.size() - at, 0xFFFF);
        XLOpFontHeaderRead(stream, uint16_t(part));
        XLWriteDataLength(stream, uint32_t(part));
        XLWriteRawBytes(stream, block.data() + at, int32_t(part));
        at += part;
    } while (at < block.size());
}

// A segment: its two-letter tag, its length (32-bit) and its data.
std::vector<uint8_t> Segment(char a, char b, std::initializer_list<uint8_t> data) {
    // Tag, four-byte length, data: six data bytes make 2 + 4 + 6 = 12 bytes in all.
    std::vector<uint8_t> out = {uint8_t(a), uint8_t(b)};
    PutU32BE(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The code ranges a vertical font substitutes, by the font's code set and the text's.
std::vector<uint8_t> VerticalRanges(std::initializer_list<uint16_t> words) {
    // Same layout as Segment under the tag "VE", with each word taking two bytes: single(0x007F)
    // passes three words, so six data bytes and twelve bytes in all.
    std::vector<uint8_t> data;
    for (uint16_t word : words)
        PutU16BE(data, word);
    std::vector<uint8_t> out = {'V', 'E'};
    PutU32BE(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Inclusive at both ends: Between(16, 16, 23) and Between(23, 16, 23) are both true.
bool Between(LONG value, LONG low, LONG high) { return value >= low && value <= high; }

// The TrueType tables a downloaded font's header carries, in the order of their tags.
struct HeaderTable {
    const char* tag;
    // kCount marks a directory entry with no table data behind it; TrueTypeSegment gives it length
    // 0.
    uint32_t table; // tttable number; kCount for the empty "gdir"
};
// TrueTypeSegment writes its table directory in this order.
constexpr HeaderTable kHeaderTables[] = {{"cvt ", tttable::kCvt},   {"fpgm", tttable::kFpgm},
                                         {"gdir", tttable::kCount}, {"head", tttable::kHead},
                                         {"maxp", tttable::kMaxp},  {"prep", tttable::kPrep}};

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0.
uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~3u; }

// The page's scale when the font asks for it (its description's flag), each factor 1.0 for
// 0; else 1.0, 1.0.
void PageScaleFor(const GTextFont& font, GState* section, float& x, float& y) {
    // Set first, so each early return leaves both factors at 1.0.
    x = y = 1.0f;
    const GTextAngleBlock* angles = font.Angles();
    if (!angles || !(angles->value3 & kPageScaleFlag) || !section)
        return;
    // With no transform attribute in the section the factors stay 1.0.
    if (auto* transform = dynamic_cast<GTransformAttribute*>(
            section->FindByClassId(GTransformAttribute::kClassId))) {
        // A zero factor becomes 1.0, so no zero scale reaches the scaled font or the printer's
        // character scale.
        x = transform->GetScale().x == 0.0f ? 1.0f : transform->GetScale().x;
        y = transform->GetScale().y == 0.0f ? 1.0f : transform->GetScale().y;
    }
}

} // namespace

// Estimates the printer memory a bitmap font takes before it is sent. Fewer than 256 characters
// count as one page; otherwise the pages round up, plus one. For 100 characters in mode 0: 1 *
// 1024 + 658 = 1682. For 300 characters in mode 1: (555 / 256 = 2) + 1 = 3 pages, then (3 + 1) *
// 1024 + 658 = 4754.
DWORD GQuillet::BitmapFontNeed(WORD count, WORD budgetMode) {
    DWORD pages = 1;
    if (count >= 256)
        pages = (DWORD(count) + 255) / 256 + 1;
    return (pages + budgetMode) * 1024 + 658;
}

// Kind 1 and kinds 16 to 23 become 2; every other kind is kept, so 18 gives 2 and 3 gives 3. The
// result is stored as the record's ValueA, and VisitTextStringGraphic compares it with each later
// text's kind to decide whether wide codes go through the code map.
LONG GQuillet::RecordEncodingOf(LONG textKind) {
    return textKind == 1 || Between(textKind, 16, 23) ? 2 : textKind;
}

// Forgets what the printer has selected. The next SelectFont then compares against an empty name,
// size 0 and default attributes, so it sends the font and any attribute that differs from the
// defaults.
void GQuillet::ResetTextState() {
    fontName_ = "";
    charSize_ = 0.0f;
    symbolSet_ = 0;
    attributes_ = CharAttributes();
}

// Removes the font from the printer. When it is the selected font, fontName_ becomes kNoFont, so
// the next SelectFont cannot take the removed font for the current one and selects anew.
void GQuillet::DeleteFontByName(const KvCString& name) {
    XLOpFontRemove(stream_, BytesOf(name), LengthOf(name));
    if (name == fontName_)
        fontName_ = kNoFont;
}

// Evicts downloaded fonts one at a time until at least need bytes are free, or until EvictOne
// reports that it evicted nothing. The caller sends its data in either case. The lambda gives 0
// when used memory exceeds capacity, so the unsigned subtraction never wraps. Example: capacity
// 10000, used 9000, need 1682 leaves 1000 free, so one font is evicted and the check is made
// again.
void GQuillet::MakeRoom(DWORD need) {
    auto remaining = [this] {
        return GetMemoryUsed() < GetMemoryCapacity() ? GetMemoryCapacity() - GetMemoryUsed() : 0;
    };
    while (remaining() < need)
        if (fontList_->EvictOne() == 0)
            break;
}

// --- Segments ---------------------------------------------------------------------------------

std::vector<uint8_t> GQuillet::TrueTypeSegment(GTTFontFile& file) {
    // Owns each table's block until its bytes are copied into the sfnt image.
    struct Held {
        const char* tag;
        std::unique_ptr<GByteBlock> block;
        uint32_t length = 0;
    };
    std::vector<Held> tables;
    for (const HeaderTable& entry : kHeaderTables) {
        // The gdir entry keeps a directory slot with no block and length 0.
        if (entry.table == tttable::kCount) {
            tables.push_back({entry.tag, nullptr, 0});
            continue;
        }
        GByteBlock* block = nullptr;
        const uint32_t length = file.TableBlock(entry.table, 0, block);
        std::unique_ptr<GByteBlock> held(block);
        // Only what the table really holds goes out, never more than its block has.
        if (length == 0 || !held || !held->GetData() || held->GetLength() < length) {
            if (entry.table == tttable::kHead)
                return {};
            continue;
        }
        tables.push_back({entry.tag, std::move(held), length});
    }
    // The TrueType offset table's search fields: power is the largest power of two not above n.
    // With all six tables, power is 4 and exponent 2, so searchRange is 64 and rangeShift is 96 -
    // 64 = 32. With only gdir, head and maxp, n is 3 and the fields are 32, 1 and 16.
    const uint32_t n = uint32_t(tables.size());
    uint32_t power = 1;
    uint32_t exponent = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++exponent;
    }
    std::vector<uint8_t> sfnt;
    PutU32BE(sfnt, 0x00010000);
    PutU16BE(sfnt, n);
    PutU16BE(sfnt, 16 * power);
    PutU16BE(sfnt, exponent);
    PutU16BE(sfnt, 16 * n - 16 * power);
    // The first table's data follows the 12-byte header and 16 bytes for each directory entry:
    // with six tables, 108. Each offset then grows by the previous table's padded length, and
    // gdir's 0 leaves it unchanged.
    uint32_t offset = 12 + 16 * n;
    for (const Held& table : tables) {
        sfnt.insert(sfnt.end(), table.tag, table.tag + 4);
        // Every table's checksum is written as zero.
        PutU32BE(sfnt, 0);
        PutU32BE(sfnt, offset);
        PutU32BE(sfnt, table.length);
        offset += RoundUp4(table.length);
    }
    // The data is written in the directory's order, and each table is padded to four bytes so it
    // lands at the offset the directory gave it. Zero-length entries add no bytes.
    for (const Held& table : tables) {
        if (table.length == 0)
            continue;
        sfnt.insert(sfnt.end(), table.block->GetData(), table.block->GetData() + table.length);
        sfnt.resize(RoundUp4(uint32_t(sfnt.size())), 0);
    }
    // The sfnt image goes out as one "GT" segment with a 32-bit length.
    std::vector<uint8_t> out = {'G', 'T'};
    PutU32BE(out, uint32_t(sfnt.size()));
    out.insert(out.end(), sfnt.begin(), sfnt.end());
    return out;
}

// Only font encoding 17 makes the choice depend on the record encoding. Any other font encoding
// gets the six-byte segment. Encoding 17 gets one segment for record encoding 17 or 2, another for
// 16, and an empty result otherwise; NewTrueTypeFont then sends no "GC" segment.
std::vector<uint8_t> GQuillet::GlyphCodeSegment(LONG fontEncoding, LONG recordEncoding) {
    if (fontEncoding != 17)
        return Segment('G', 'C', {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    if (recordEncoding == 17 || recordEncoding == 2)
        return Segment('G', 'C',
                       {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xA5});
    if (recordEncoding == 16)
        return Segment('G', 'C',
                       {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x03, 0x00, 0x20, 0x00, 0x7D, 0xFF, 0x65,
                        0x20, 0x3E, 0x20, 0x3E, 0xFF, 0x65, 0xFF, 0x61, 0xFF, 0x9F, 0xFF, 0x65});
    return {};
}

// Chooses the ranges by the font's encoding first, then the text's. A pair not listed gives an
// empty result, and the caller then sends no "VE" segment. A font encoding outside 16 to 23 gets
// single(0x007F) whatever the text's encoding.
std::vector<uint8_t> GQuillet::VerticalSegment(LONG fontEncoding, LONG textEncoding) {
    const LONG e = fontEncoding;
    const LONG t = textEncoding;
    // Shared by font encoding 16 and by font encodings 20 to 22 with text encoding 16.
    const auto halfWidth = [] {
        return VerticalRanges(
            {0x0004, 0x0000, 0x00FF, 0x20A9, 0x20A9, 0xFF60, 0xFFDF, 0xFFE7, 0xFFFF});
    };
    const auto single = [](uint16_t last) { return VerticalRanges({0x0001, 0x0000, last}); };
    if (e == 16)
        return halfWidth();
    if (e == 17) {
        if (t == 17)
            return single(0x00FF);
        if (t == 16)
            return VerticalRanges({0x0017, 0x0000, 0x00A6, 0x00A9, 0x00AF, 0x00B2, 0x00B3, 0x00B5,
                                   0x00B5, 0x00B7, 0x00F6, 0x00F8, 0x00FF, 0x20A9, 0x20A9, 0x2195,
                                   0x2195, 0x21B5, 0x21B5, 0x22A0, 0x22A0, 0x2550, 0x2551, 0x2554,
                                   0x2554, 0x2557, 0x2557, 0x255A, 0x255A, 0x255D, 0x255D, 0x2560,
                                   0x2560, 0x2563, 0x2563, 0x2566, 0x2566, 0x2569, 0x2569, 0x256C,
                                   0x256C, 0x2591, 0x2592, 0xFF60, 0xFFDF, 0xFFE7, 0xFFFF});
        return {};
    }
    if (e == 23) {
        if (t == 16)
            return VerticalRanges({0x000C, 0x0000, 0x00A1, 0x00A4, 0x00A4, 0x00A6, 0x00A6,
                                   0x00A9, 0x00AF, 0x00B2, 0x00B3, 0x00B6, 0x00B6, 0x00B9,
                                   0x00D6, 0x00D8, 0x00F6, 0x00F8, 0x00FF, 0x20A9, 0x20A9,
                                   0xFF60, 0xFFDF, 0xFFE7, 0xFFFF});
        if (t == 23)
            return single(0x007F);
        return {};
    }
    if (e == 18 || e == 19) {
        if (t == 16)
            return VerticalRanges({0x000D, 0x0000, 0x00A6, 0x00A9, 0x00AF, 0x00B2, 0x00DF,
                                   0x00E2, 0x00E7, 0x00EB, 0x00EB, 0x00EE, 0x00F1, 0x00F4,
                                   0x00F6, 0x00F8, 0x00F8, 0x00FB, 0x00FB, 0x00FD, 0x00FF,
                                   0x20A9, 0x20A9, 0xFF60, 0xFFDF, 0xFFE7, 0xFFFF});
        if (t == 18 || t == 19)
            return single(0x007F);
        return {};
    }
    if (Between(e, 20, 22)) {
        if (t == 16)
            return halfWidth();
        if (Between(t, 20, 22))
            return single(0x007F);
        return {};
    }
    return single(0x007F);
}

// --- Records ------------------------------------------------------------------------------------

KvCString GQuillet::NewFontName(const char* suffix, const GTextFont& font) {
    // The counter, the suffix, then the font's name: counter 7, suffix "TT" and a font named
    // "Sans" give "7TTSans", and the next call uses 8. The number keeps names apart when two
    // records come from fonts with the same name.
    char number[24];
    std::snprintf(number, sizeof number, "%u%s", unsigned(fontCounter_++), suffix);
    KvCString name(number);
    name += font.Name();
    return name;
}

// The list takes ownership of the record. When the font has a body, a second reference from NewRef
// is released to the font as its cache object; FindRecord later deletes it through
// TakeCacheObject. That reference is returned in preference to the list's record.
GXLFontRef* GQuillet::Keep(GTextFont& font, std::unique_ptr<GXLFontRef> ref) {
    GXLFontRef* attached = nullptr;
    if (font.Body()) {
        attached = ref->NewRef().release();
        font.SetCacheObject(attached);
    }
    // Taken before the move, since ref is empty once the list holds the record.
    GXLFontRef* kept = ref.get();
    fontList_->Add(font, std::move(ref));
    return attached ? attached : kept;
}

GXLFontRef* GQuillet::FindRecord(GTextFont& font) {
    // A record is of use while its list lives and, for a downloaded font, while the printer
    // still holds the font (an evicted or released one has given its memory back).
    const auto usable = [](const GXLFontRef& ref) {
        // A resident font holds no downloaded bytes, so only its Active flag counts. A downloaded
        // one is usable only while Bytes is nonzero.
        return ref.Active() && (ref.Kind() == GXLDownloadedFont::kResident || ref.Bytes() != 0);
    };
    // A record whose font left the printer is retired for good: the list no longer
    // matches it, and the font gets a new one.
    auto* ref = dynamic_cast<GXLFontRef*>(font.CacheObject());
    if (ref && usable(*ref))
        return ref;
    // Deactivated before the cache object is deleted, so the record is retired and not only
    // dropped from this font.
    if (ref)
        ref->Deactivate();
    // Any cache object is deleted here, including one that is not a GXLFontRef, before the list is
    // searched.
    if (font.CacheObject())
        delete font.TakeCacheObject();
    ref = fontList_->FindMatching(font);
    if (ref && !usable(*ref)) {
        ref->Deactivate();
        delete font.TakeCacheObject();
        ref = nullptr;
    }
    // Null when no usable record exists; the caller then decides whether a new one can be made.
    return ref;
}

// Searches the composite's lists in iteration order, and the first matching entry wins. The list
// holding it is reported only on success.
const GDeviceFontDescription* GQuillet::FindResidentFont(GTextFont& font,
                                                         const GDeviceFontList** list) {
    if (list)
        *list = nullptr;
    const GTextMetrics* metrics = font.Metrics();
    GDeviceFontListComposite* lists = GetFontListComposite();
    // Without metrics there is nothing to match on, and without the composite there are no lists;
    // either gives null.
    if (!metrics || !lists)
        return nullptr;
    // Carries the font and its metrics to the match callback through its void pointer.
    struct Wanted {
        const GTextFont* font;
        const GTextMetrics* metrics;
    } wanted{&font, metrics};
    // An entry matches when its match code and value equal the metrics' fields, its code list
    // contains the font's encoding (long4), and its name is the font's. A font that is not
    // scalable must also have the font's height, with both metric factors exactly 1.0. The
    // callback returns 1 for a match, else 0.
    const auto matches = [](const GDeviceFontDescription& entry, void* datum) -> int {
        const auto& w = *static_cast<const Wanted*>(datum);
        if (entry.MatchCode() != WORD(w.metrics->short6) || entry.MatchValue() != w.metrics->long3)
            return 0;
        if (entry.CodeList().IndexOf(w.metrics->long4) == GFontCodeList::kNoIndex)
            return 0;
        if (!(entry.Name() == w.font->Name()))
            return 0;
        if (!entry.IsScalable() && (entry.Height() != w.font->Height() ||
                                    w.metrics->float1 != 1.0f || w.metrics->float2 != 1.0f))
            return 0;
        return 1;
    };
    // The unique_ptr frees the iterator on every return path.
    const std::unique_ptr<MChildIterator> children(lists->NewChildIterator());
    while (children && children->Advance()) {
        const auto* fonts = dynamic_cast<const GDeviceFontList*>(children->Current());
        const GDeviceFontDescription* found = nullptr;
        // A match needs FindEntry to succeed and to have set found.
        if (fonts && fonts->FindEntry(matches, &wanted, &found) && found) {
            if (list)
                *list = fonts;
            return found;
        }
    }
    return nullptr;
}

// A resident font needs no download: the record is named by the description's select string,
// stores the description for later selection, and takes the font's encoding as ValueA. It never
// gets downloaded bytes, which FindRecord's test allows for resident fonts.
GXLFontRef* GQuillet::NewResidentFont(GTextFont& font, const GDeviceFontDescription& description) {
    auto ref = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(this));
    ref->SetName(description.SelectString());
    ref->SetKind(GXLDownloadedFont::kResident);
    ref->XLRecord()->SetDescription(&description);
    const GTextMetrics* metrics = font.Metrics();
    ref->SetValueA(metrics ? metrics->long4 : 0);
    return Keep(font, std::move(ref));
}

// Builds every header block first, so the memory the font needs is known before MakeRoom runs and
// before any header byte is written. Block order: descriptor, "GT" tables, "GC" if any, then "VE"
// and "VR" for a vertical font, and the terminator.
GXLFontRef* GQuillet::NewTrueTypeFont(GTextFont& font, GTTFontFile& file, LONG textKind) {
    const std::vector<uint8_t> tables = TrueTypeSegment(file);
    if (tables.empty())
        return nullptr;
    const GTextMetrics* metrics = font.Metrics();
    const LONG fontEncoding = metrics ? metrics->long4 : 0;
    const LONG recordEncoding = RecordEncodingOf(textKind);
    const bool vertical = font.IsVertical() != 0;

    std::vector<std::vector<uint8_t>> blocks;
    // Characters from first to last inclusive: 32 to 255 gives 224. A last below the first gives 0
    // or less, which the clamp makes 0.
    const int32_t span = int32_t(font.LastChar()) - int32_t(font.FirstChar()) + 1;
    const WORD count = WORD(std::clamp<int32_t>(span, 0, kLargestCharacterCount));
    // Eight descriptor bytes, with the font's symbol set and the character count as 16-bit values.
    std::vector<uint8_t> descriptor = {0, 0};
    PutU16BE(descriptor, SymbolSetOfKind(fontEncoding));
    descriptor.push_back(1);
    descriptor.push_back(0);
    PutU16BE(descriptor, count);
    blocks.push_back(std::move(descriptor));
    blocks.push_back(tables);
    if (std::vector<uint8_t> codes = GlyphCodeSegment(fontEncoding, recordEncoding); !codes.empty())
        blocks.push_back(std::move(codes));
    if (vertical) {
        if (std::vector<uint8_t> ranges = VerticalSegment(fontEncoding, textKind); !ranges.empty())
            blocks.push_back(std::move(ranges));
        // "VR" is sent only when the OS/2 value can be read and differs from kNoVerticalRotation:
        // tag, length 4, two zero bytes, then the value.
        SHORT value = 0;
        if (file.OS2Value(value) && value != kNoVerticalRotation) {
            std::vector<uint8_t> rotation = {'V', 'R', 0, 0, 0, 4, 0, 0};
            PutU16BE(rotation, uint16_t(value));
            blocks.push_back(std::move(rotation));
        }
    }
    // The terminator: tag 0xFFFF and length 0.
    blocks.push_back({0xFF, 0xFF, 0, 0, 0, 0});

    // What the printer keeps: the tables as the header carries them, four bytes each.
    DWORD need = 0;
    // Blocks of 8, 1000, 12 and 6 bytes need 8 + 1000 + 12 + 8 = 1028.
    for (const auto& block : blocks)
        need += RoundUp4(uint32_t(block.size()));
    // Evictions send font removals, so they must come before the header bracket opens.
    MakeRoom(need);

    // Named only once the tables exist, so a font whose tables fail takes no number from the
    // counter.
    const KvCString name = NewFontName("TT", font);
    auto ref = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(this));
    ref->SetName(name);
    ref->SetKind(GXLDownloadedFont::kTrueType);
    ref->SetValueA(recordEncoding);
    ref->AddCharacters(count);
    ref->SetVertical(vertical ? 1 : 0);

    XLOpFontHeaderBegin(stream_, BytesOf(name), LengthOf(name), 0);
    for (const auto& block : blocks)
        SendHeaderBlock(stream_, block);
    XLOpFontHeaderEnd(stream_);
    // The bytes make FindRecord treat the record as usable. The stamp is the current counter, not
    // incremented; VisitTextStringGraphic stamps it again after the text is drawn.
    ref->AddBytes(need);
    ref->SetLastUse(useCounter_);
    return Keep(font, std::move(ref));
}

// A header with the descriptor, the printer's resolution in a "BR" block and the terminator. Each
// character's bitmap follows later through SendBitmapCharacters.
GXLFontRef* GQuillet::NewBitmapFont(GTextFont& font, LONG textKind) {
    const int32_t span = int32_t(font.LastChar()) - int32_t(font.FirstChar()) + 1;
    const WORD count = WORD(std::clamp<int32_t>(span, 0, kLargestCharacterCount));
    // Example: 224 characters in mode 0 need 1682 bytes, cleared before the header goes out.
    const DWORD need = BitmapFontNeed(count, GetMemoryMode());
    MakeRoom(need);

    const KvCString name = NewFontName("BM", font);
    auto ref = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(this));
    ref->SetName(name);
    ref->SetKind(GXLDownloadedFont::kBitmap);
    ref->AddCharacters(count);
    ref->SetValueA(RecordEncodingOf(textKind));
    const GTextMetrics* metrics = font.Metrics();
    const LONG characterSet = metrics ? metrics->long4 : 0;

    GXLStream* stream = stream_;
    XLOpFontHeaderBegin(stream, BytesOf(name), LengthOf(name), 0);
    std::vector<uint8_t> block = {0, 0};
    PutU16BE(block, SymbolSetOfKind(characterSet));
    block.push_back(254);
    block.push_back(0);
    PutU16BE(block, count);
    SendHeaderBlock(stream, block);
    // Tag "BR", length 4, then the x and y resolution as 16-bit values.
    block = {'B', 'R', 0, 0, 0, 4};
    PutU16BE(block, xResolution_);
    PutU16BE(block, yResolution_);
    SendHeaderBlock(stream, block);
    SendHeaderBlock(stream, {0xFF, 0xFF, 0, 0, 0, 0});
    XLOpFontHeaderEnd(stream);

    // Together these add need + 16: for need 1682, 24 + 1674 = 1698.
    ref->AddBytes(24);
    ref->AddBytes(need - 8);
    ref->SetLastUse(useCounter_);
    return Keep(font, std::move(ref));
}

// Tries a resident font, then an outline download, then a bitmap download. When the outline bit is
// set the answer is TrueType or nothing, and the bitmap bit is never consulted. *resident is set
// only for kResident.
GQuillet::NewKind GQuillet::NewKindFor(GTextFont& font, LONG textKind,
                                       const GDeviceFontDescription** resident) {
    *resident = nullptr;
    const GXLFontQuery query = GXLFontList::QueryOf(font);
    // Glyph indices are no character codes a printer's font knows.
    if (textKind != 1 && (query.key.flags & GXLFontList::kDescriptionResidentFlag) != 0) {
        // When no resident font matches, the download kinds are tried.
        if ((*resident = FindResidentFont(font)) != nullptr)
            return NewKind::kResident;
    }
    if ((query.kind & GXLFontList::kOutlineKind) != 0) {
        // Outlines go only with the tables a TrueType font cannot be without.
        GTTFontFile* file = font.TrueTypeFile();
        // All three tables must have a nonzero length, else no TrueType record is made.
        const bool complete = file && file->TableLength(tttable::kGlyf) != 0 &&
                              file->TableLength(tttable::kLoca) != 0 &&
                              file->TableLength(tttable::kHead) != 0;
        return complete ? NewKind::kTrueType : NewKind::kNone;
    }
    if ((query.kind & GXLFontList::kBitmapKind) != 0)
        return NewKind::kBitmap;
    return NewKind::kNone;
}

// --- Characters ---------------------------------------------------------------------------------

void GQuillet::SendCharacters(GXLFontRef& ref, std::vector<Character>& characters) {
    // An empty list sends no characters bracket at all.
    if (characters.empty())
        return;
    // Room for all of them first, so that no font leaves the printer inside the characters'
    // bracket, and never the font they are for.
    DWORD need = 0;
    // Header plus data for each character, unrounded.
    for (const Character& c : characters)
        need += DWORD(c.header.size()) + c.length;
    // The font is stamped as the newest possible while room is made, so eviction by least recent
    // use does not pick it. The real stamp is restored after.
    const DWORD stamp = ref.LastUse();
    ref.SetLastUse(0xFFFFFFFF);
    MakeRoom(need);
    ref.SetLastUse(stamp);

    const KvCString& name = ref.Name();
    // Inside the bracket, each character goes as a read with its total length, then its header and
    // its data.
    XLOpCharsBegin(stream_, BytesOf(name), LengthOf(name));
    for (const Character& c : characters) {
        const DWORD total = DWORD(c.header.size()) + c.length;
        XLOpCharRead(stream_, c.code, total);
        XLWriteDataLength(stream_, total);
        XLWriteRawBytes(stream_, c.header.data(), int32_t(c.header.size()));
        if (c.length)
            XLWriteRawBytes(stream_, c.data->GetData(), int32_t(c.length));
        // Marked used, so later texts skip the code, and its bytes are counted, so FindRecord
        // finds the record usable and eviction frees them.
        ref.AddUsed(c.code);
        ref.AddBytes(total);
    }
    XLOpCharsEnd(stream_);
}

// codes runs parallel to text and needs at least text.GetLength() entries. The bitmap comes from
// the text's own character, while the printer code names it. taken keeps a code repeated within
// this text from being sent twice; ref.IsUsed skips codes earlier texts sent. A glyph with no
// usable bitmap is left out.
void GQuillet::SendBitmapCharacters(GXLFontRef& ref, GTextFont& font, float scaleX, float scaleY,
                                    const GTextString& text, const std::vector<uint16_t>& codes) {
    GScaledFont scaled(&font, scaleX, scaleY);
    std::vector<Character> characters;
    GUsedCharSet taken;
    for (WORD i = 0; i < text.GetLength(); ++i) {
        const uint16_t code = codes[i];
        if (ref.IsUsed(code) || taken.Contains(code))
            continue;
        GGlyphCell cell;
        GByteBlock* bits = nullptr;
        const DWORD length = scaled.GlyphBitmap(text.GetCharAt(i), 0, cell, bits);
        std::unique_ptr<GByteBlock> owned(bits);
        if (length == 0 || bits == nullptr || bits->GetData() == nullptr ||
            bits->GetLength() < length)
            continue;
        Character c;
        c.code = code;
        // Two zero bytes, then the cell's x and y origin, width and height as 16-bit values, 10
        // bytes in all. A negative origin goes as its low 16 bits.
        c.header = {0, 0};
        PutU16BE(c.header, uint32_t(cell.xOrigin));
        PutU16BE(c.header, uint32_t(cell.yOrigin));
        PutU16BE(c.header, uint32_t(cell.width));
        PutU16BE(c.header, uint32_t(cell.height));
        c.data = std::move(owned);
        c.length = length;
        taken.Add(code);
        characters.push_back(std::move(c));
    }
    SendCharacters(ref, characters);
}

// Glyph ids come from the TrueType file, with the vertical flag and the text's kind, and a glyph
// above 0xFFFF is skipped because the header holds 16 bits. As in SendBitmapCharacters, taken and
// ref.IsUsed keep each code from going out twice.
void GQuillet::SendTrueTypeCharacters(GXLFontRef& ref, GTextFont& font, const GTextString& text,
                                      const std::vector<uint16_t>& codes) {
    GTTFontFile* file = font.TrueTypeFile();
    if (!file)
        return;
    const bool vertical = ref.Vertical() != 0;
    std::vector<Character> characters;
    GUsedCharSet taken;
    for (WORD i = 0; i < text.GetLength(); ++i) {
        const uint16_t code = codes[i];
        if (ref.IsUsed(code) || taken.Contains(code))
            continue;
        const uint32_t glyph =
            file->CharToGlyph(vertical ? 1 : 0, text.GetCharAt(i), text.GetKind());
        if (glyph > 0xFFFF)
            continue;
        // The glyph's outline as "glyf" holds it, read within the table (null when "loca"
        // points outside it).
        std::unique_ptr<GByteBlock> data(file->GlyphData(glyph, 0));
        if (!data)
            continue;
        // A block without data gives length 0, and the character goes with its header alone.
        const uint32_t length = data->GetData() ? data->GetLength() : 0;
        SHORT advance = 0;
        SHORT sideBearing = 0;
        file->HorizontalMetrics(glyph, advance, sideBearing);
        SHORT topAdvance = 0;
        SHORT topBearing = 0;
        // Vertical metrics are used only for a vertical record, and only when the file returns
        // them.
        const bool verticalMetrics =
            vertical && file->VerticalMetrics(glyph, topAdvance, topBearing) != 0;
        Character c;
        c.code = code;
        // For a 200-byte horizontal glyph the length field holds 208 and the header is 10 bytes:
        // two bytes, the length, the side bearing, the advance and the glyph id, so 210 bytes are
        // sent. The top bearing makes it 12, with 210 in the length field.
        c.header = {1, uint8_t(verticalMetrics ? 2 : 1)};
        PutU16BE(c.header, length + (verticalMetrics ? 10 : 8));
        PutU16BE(c.header, uint16_t(sideBearing));
        PutU16BE(c.header, uint16_t(advance));
        if (verticalMetrics)
            PutU16BE(c.header, uint16_t(topBearing));
        PutU16BE(c.header, glyph);
        // A 65530-byte glyph with a 10-byte header gives 65540 and is skipped.
        if (c.header.size() + length > 0xFFFF)
            continue; // a glyph the character's length cannot describe
        c.data = std::move(data);
        c.length = length;
        taken.Add(code);
        characters.push_back(std::move(c));
    }
    SendCharacters(ref, characters);
}

// --- Selection and output -----------------------------------------------------------------------

void GQuillet::SelectFont(const KvCString& name, float size, WORD symbolSet,
                          const CharAttributes& wanted) {
    // Each attribute is sent only when it differs from attributes_, and the floats are compared
    // exactly. The font is selected again only when its name, size or symbol set changed.
    GXLStream* stream = stream_;
    CharAttributes& now = attributes_;
    if (wanted.bold != now.bold)
        XLOpCharBoldValueSet(stream, wanted.bold);
    if (wanted.shearX != now.shearX || wanted.shearY != now.shearY)
        XLOpCharShearSetR32(stream, wanted.shearX, wanted.shearY);
    if (wanted.scaleX != now.scaleX || wanted.scaleY != now.scaleY)
        XLOpCharScaleSet(stream, wanted.scaleX, wanted.scaleY);
    if (wanted.angle != now.angle)
        XLOpCharAngleSet2(stream, wanted.angle);
    if (wanted.subMode != now.subMode)
        XLOpCharSubstitutionModeSet(stream, &wanted.subMode, 1);
    if (wanted.writingMode != now.writingMode)
        XLOpCharAttributesSet(stream, wanted.writingMode);
    // Recorded after the operations, so the next call compares against what the printer now has.
    now = wanted;
    if (!(name == fontName_) || size != charSize_ || symbolSet != symbolSet_) {
        XLOpFontSet(stream, BytesOf(name), LengthOf(name), size, symbolSet);
        fontName_ = name;
        charSize_ = size;
        symbolSet_ = symbolSet;
    }
}

// Only a GTextFontSource gets synthetic style: bold when the requested weight exceeds the face's,
// and a shear when italic is wanted from a face that is not italic. Every other font gets default
// attributes.
GQuillet::CharAttributes GQuillet::StyleOf(const GTextFont& font) {
    CharAttributes style;
    const auto* source = dynamic_cast<const GTextFontSource*>(&font);
    if (source == nullptr)
        return style;
    const GTextFontFace face = source->Face();
    if (face.requestedWeight > face.weight)
        style.bold = kSyntheticBold;
    if (face.italic == 0 && face.wantsItalic != 0)
        style.shearX = kSyntheticShear;
    return style;
}

void GQuillet::SendText(GTextStringGraphic& graphic, const GTextString& text,
                        const std::vector<uint16_t>& codes) {
    GXLStream* stream = stream_;
    GShortPoint at = graphic.GetStartPosition();
    // In edge-to-edge mode 1 with a current medium, x moves by the medium's printable origin.
    if (edgeToEdge_ == 1 && currentMedia_)
        at.x = SHORT(int32_t(at.x) + currentMedia_->GetPrintableOrigin().x);
    XLOpCursorSet2(stream, at.x, at.y);

    const int32_t count = text.GetLength();
    const GTextEscapements* advances = graphic.GetEscapements();
    const SHORT* xs = advances ? advances->XAdvances() : nullptr;
    const SHORT* ys = advances ? advances->YAdvances() : nullptr;
    // Escapements are used only when they cover every character: 10 characters with 8 escapements
    // gives 8 < 10, so neither array is sent.
    const int32_t counted = advances ? std::min<int32_t>(count, advances->Count()) : 0;
    if (counted < count) {
        xs = nullptr;
        ys = nullptr;
    }
    // One byte a character while every code fits one.
    const bool narrow = text.GetCharSize() == 1 ||
                        std::all_of(codes.begin(), codes.end(), [](uint16_t c) { return c < 256; });
    // The byte operations are used only for text of one-byte characters, and each code is cut to
    // eight bits in chars.
    if (narrow && text.GetCharSize() == 1) {
        std::vector<uint8_t> chars(codes.begin(), codes.end());
        // The draw operation is chosen by which advance arrays exist; each array goes with count
        // as its length.
        if (xs && ys)
            XLOpTextDraw3(stream, chars.data(), count, xs, count, ys, count);
        else if (xs)
            XLOpTextDraw1(stream, chars.data(), count, xs, count);
        else if (ys)
            XLOpTextDraw2(stream, chars.data(), count, ys, count);
        else
            XLOpTextDraw7(stream, chars.data(), count);
    } else {
        if (xs && ys)
            XLOpTextDraw6(stream, codes.data(), count, xs, count, ys, count);
        else if (xs)
            XLOpTextDraw4(stream, codes.data(), count, xs, count);
        else if (ys)
            XLOpTextDraw5(stream, codes.data(), count, ys, count);
        else
            XLOpTextDraw8(stream, codes.data(), count);
    }
}

// Finds or makes the font's printer record, sends any characters it lacks, selects the font and
// attributes, then draws the text. Every return after the transfer modes are opened goes through
// finish, so they are always closed.
WORD GQuillet::VisitTextStringGraphic(GTextStringGraphic* graphic) {
    GTextFont* font = graphic ? graphic->GetFont() : nullptr;
    GTextString* original = graphic ? graphic->GetText() : nullptr;
    if (font == nullptr || original == nullptr || original->GetLength() == 0)
        return TakePendingError();
    if (font->Body() == nullptr)
        return kTextNotDrawn;

    // A font that can go neither way is not drawn: nothing is sent for the text.
    GXLFontRef* ref = FindRecord(*font);
    const GDeviceFontDescription* resident = nullptr;
    // The kind of a new record is looked up only when no usable record exists.
    const NewKind kind = ref ? NewKind::kNone : NewKindFor(*font, original->GetKind(), &resident);
    if (ref == nullptr && kind == NewKind::kNone)
        return TakePendingError();

    GXLStream* stream = stream_;
    if (!IsNested())
        XLOpPathNew(stream);
    // With transparency and a solid or pattern brush, transfer mode 0 is sent before the text and
    // mode 1 after it.
    const bool wrapped = transparency_ && (brushKind_ == kSolid || brushKind_ == kPattern);
    if (wrapped)
        SendTransferModes(0);
    const auto finish = [&] {
        if (wrapped)
            SendTransferModes(1);
        return TakePendingError();
    };
    switch (kind) {
    case NewKind::kResident:
        ref = NewResidentFont(*font, *resident);
        break;
    case NewKind::kTrueType:
        ref = NewTrueTypeFont(*font, *font->TrueTypeFile(), original->GetKind());
        break;
    case NewKind::kBitmap:
        ref = NewBitmapFont(*font, original->GetKind());
        break;
    case NewKind::kNone:
        break;
    }
    // A record that could not be made, for example a TrueType font without head, draws nothing,
    // but the transfer modes still close.
    if (ref == nullptr)
        return finish();

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    PageScaleFor(*font, GetStateSection(keys::kGraphicBundle), scaleX, scaleY);
    const GTextMetrics* metrics = font->Metrics();
    const LONG fontEncoding = metrics ? metrics->long4 : 0;
    CharAttributes wanted = StyleOf(*font);
    wanted.angle = font->Escapement().Degrees();

    // The text in the code set the printer font is selected in.
    const GTextString* text = original;
    std::unique_ptr<GTextString> converted;
    std::vector<uint16_t> codes;
    // A resident font draws the text in a code set it knows. A text kind missing from the
    // description's code list becomes the font's encoding, except that 16 stays when the font's
    // encoding is also 16. Kind 3 with font encoding 53, 54 or 55 always becomes the font's
    // encoding. Example: kind 5 not in the list with font encoding 17 converts to 17.
    if (ref->Kind() == GXLDownloadedFont::kResident) {
        const GDeviceFontDescription* description = ref->XLRecord()->Description();
        LONG encoding = original->GetKind();
        if (description && description->CodeList().IndexOf(encoding) == GFontCodeList::kNoIndex &&
            !(encoding == 16 && fontEncoding == 16))
            encoding = fontEncoding;
        if (encoding == 3 && (fontEncoding == 53 || fontEncoding == 54 || fontEncoding == 55))
            encoding = fontEncoding;
        if (encoding != original->GetKind()) {
            converted = std::make_unique<GTextString>(*original, encoding, nullptr);
            text = converted.get();
        }
        // The codes are the converted text's characters; the code map is not used here.
        for (WORD i = 0; i < text->GetLength(); ++i)
            codes.push_back(text->GetCharAt(i));
        // The page scale goes to the printer as the character scale.
        wanted.scaleX = scaleX;
        wanted.scaleY = scaleY;
        SelectFont(description ? description->SelectString() : ref->Name(), float(font->Height()),
                   SymbolSetOfKind(fontEncoding), wanted);
        SendText(*graphic, *text, codes);
        // A resident record's use stamp is left as it is.
        return finish();
    }

    // A downloaded font: codes of another code set than the record's become printer codes.
    const bool remap = ref->ValueA() != original->GetKind();
    for (WORD i = 0; i < original->GetLength(); ++i) {
        const WORD c = original->GetCharAt(i);
        codes.push_back(remap && original->GetCharSize() == 2 ? codeMap_->Map(c) : c);
    }
    if (ref->Kind() == GXLDownloadedFont::kTrueType) {
        // Characters go before the font is selected, so the bracket's evictions cannot remove the
        // selected font afterwards.
        SendTrueTypeCharacters(*ref, *font, *original, codes);
        wanted.scaleX = scaleX;
        wanted.scaleY = scaleY;
        SelectFont(ref->Name(), float(font->Height()), SymbolSetOfKind(fontEncoding), wanted);
    } else {
        // The page scale goes into the bitmaps and the selected height, so the character scale
        // stays at its default.
        SendBitmapCharacters(*ref, *font, scaleX, scaleY, *original, codes);
        // The glyph bitmaps come from the font as it was asked for: the printer adds no
        // style of its own to them.
        wanted.bold = 0.0f;
        wanted.shearX = 0.0f;
        GScaledFont scaled(font, scaleX, scaleY);
        SelectFont(ref->Name(), float(scaled.ScaledHeight()), SymbolSetOfKind(fontEncoding),
                   wanted);
    }
    SendText(*graphic, *original, codes);
    // Incremented before stamping, so the font just drawn is newer than every record made at the
    // old count.
    ref->SetLastUse(++useCounter_);
    return finish();
}

// --- Font support queries -----------------------------------------------------------------------

WORD GQuillet::QueryFontSupport(GTextFont& font) {
    // Returns 4 when the font can be neither outlined nor rendered as bitmaps. Otherwise the
    // result is the union of 0x10 and 0x20, which a matching resident font replaces: 0x48 for font
    // kinds 4 to 6, else 8. Example: both kinds and a resident of kind 5 give 0x48.
    const DWORD kind = GXLFontList::QueryOf(font).kind;
    WORD result = 0;
    if (kind & GXLFontList::kOutlineKind)
        result |= 0x10;
    if (kind & GXLFontList::kBitmapKind)
        result |= 0x20;
    if (result == 0)
        return 4;
    // Set only once the font is found downloadable, before the resident search.
    fontQueryFlag_ = 1;
    if (const GDeviceFontDescription* found = FindResidentFont(font))
        result = Between(found->FontKind(), 4, 6) ? 0x48 : 8;
    return result;
}

// Kind 0 starts at 0x20, kinds 1 and 2 at 0x30, and any other kind returns 4 at once. A matching
// resident font gives 0x48 for font kinds 4 to 6, else 8. The outputs are cleared first and set
// only on a match.
WORD GQuillet::QueryFontSupportFor(LONG kind, GTextFont& font, const GDeviceFontDescription** found,
                                   const char** code) {
    if (found)
        *found = nullptr;
    if (code)
        *code = nullptr;
    WORD result = kind == 0 ? 0x20 : (kind == 1 || kind == 2) ? 0x30 : 4;
    if (result == 4)
        return result;
    fontQueryFlag_ = 1;
    const GDeviceFontList* list = nullptr;
    const GDeviceFontDescription* description = FindResidentFont(font, &list);
    if (!description)
        return result;
    if (found)
        *found = description;
    // Kind 0 looks up the description's nonzero extra code as a short key, and kind 1 looks up its
    // tag as a long key. Kind 2 reports no code.
    if (code && list) {
        if (kind == 0 && description->ExtraCode() != 0)
            *code = list->LookupShortKey(description->ExtraCode());
        else if (kind == 1)
            *code = list->LookupLongKey(DWORD(description->Tag()));
    }
    return Between(description->FontKind(), 4, 6) ? 0x48 : 8;
}
