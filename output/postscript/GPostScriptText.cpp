// The PostScript driver's text. A text font becomes a record of the job's download list once:
// a printer font (selected by its own name, re-encoded through an encoding vector), else a
// font downloaded as a family of up to 256 sub-fonts of 256 codes each: Type 3 of glyph
// bitmaps, Type 1 of outlines converted from TrueType, or Type 42 carrying the TrueType data.
// Glyphs travel the first time a text uses them; a text whose codes fall into several
// sub-fonts is shown in one run per sub-font.
#include "output/postscript/GPostScript.h"

#include "fonts/GDownloadFace.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontSource.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/ttftfile.h"
#include "graphics/GByteBlock.h"
#include "graphics/GCodeConverter.h"
#include "graphics/GTextString.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/ModelKeys.h"
#include "output/postscript/GPSFontEncoding.h"
#include "output/postscript/GPSFontProcSets.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Each text handler reads its font once through FaceOf into a TextFace, then FindRecord picks a
// record in a fixed order: the record cached on the font while it stays valid, a matching one from
// fontList_, a resident printer font unless the text kind is 1, and last a new download record.
// Keep hands every new record to fontList_ and, when the font has a body, gives the font its own
// copy as cache object. Resident fonts need their encoding vector written before use; SendEncoding
// and currentEncodingKind_ keep that to once per kind, and a wide text no code page can hold goes
// to a download record instead. Downloaded records get their glyphs added, are shown run by run
// through SelectFont, and are then stamped with useCounter_. QueryFontSupport and
// QueryFontSupportFor use the same TextFace and resident matching to answer how a font can be
// handled, setting symbolFlag_ and fontDownloadFlag_ along the way.
struct GPostScript::TextFace {
    // Technology bits, charKind, italic and weight requests and render flags, read either from a
    // GTextFontSource or from the angle block and metrics.
    GTextFontFace face;
    // Not owned here; null when no TrueType file was found, and then FaceOf clears the outline
    // bit, which is what lets the outline paths dereference it unchecked.
    GTTFontFile* file = nullptr;
    // Key built from metrics, name, escapement and angle block; fontList_ stores records under it
    // and matches against it.
    GPSFontQuery query;
    // A copy of the font's metrics, left default-constructed when the font has none.
    GTextMetrics metrics;
};

namespace {

// Horizontal shear per unit of height that SelectFont adds to slant a face that is wanted italic
// but is not; it is multiplied by size and y scale, so size 10 gives about 3.16.
constexpr float kItalicShear = 0.31623f;
// Multiplied by the font height and truncated to give the stroke passed to ShowText: height 200
// gives int(5.98) = 5.
constexpr float kBoldStroke = 0.029909f;
// Answer bits of the two query handlers; kOutlines and kBitmaps combine, kNeither is set whenever
// the bitmap bit is absent, and kNotHandled and kResidentMatch are returned alone.
constexpr WORD kNotHandled = 128, kOutlines = 16, kBitmaps = 32, kNeither = 4, kResidentMatch = 8;

// Inclusive at both ends: Between(17, 17, 23) and Between(23, 17, 23) are both true.
bool Between(LONG value, LONG low, LONG high) { return value >= low && value <= high; }

// Conversion of a wide text to downloadable codes through the driver's glyph-code map.
class CodeMapTranslator final : public GTextTranslator {
public:
    // The map is held by reference, so it must outlive the translator; VisitTextStringGraphic
    // builds one on the stack just for a single conversion.
    explicit CodeMapTranslator(GPSCharCodeMap& map) : map_(map) {}
    // Each character goes through the map one at a time, with no context from its neighbours.
    WORD Translate(WORD character) override { return map_.MapCode(character); }

private:
    GPSCharCodeMap& map_;
};

// The glyph name of a wide character: the Latin-1 names where the code page has it, else the
// generic form.
std::string GlyphNameOfWide(WORD wide) {
    // Code 0 never reaches the table search below.
    if (wide == 0)
        return ".notdef";
    // Linear search over codes 32 to 255; the first code whose wide value matches wins, so a wide
    // character reachable from two codes takes the lower code's name.
    for (int code = 32; code < 256; ++code)
        if (WinLatin1ToWide(code) == wide)
            return kStdWinLatin1Names[code];
    // Sixteen bytes hold "uni" plus four hex digits and the terminator: 0x3042 gives "uni3042".
    char name[16];
    std::snprintf(name, sizeof name, "uni%04X", unsigned(wide));
    return name;
}

// Encoding vector n as written: "mappings n [" the 256 names "] put".
std::string EncodingVectorText(int vector) {
    // Vector 5 is written as an empty array, with no names at all.
    if (vector == 5)
        return "mappings 5 [] put ";
    // The kinds whose symbol sets select vectors 1 to 4.
    static constexpr LONG kKindOfVector[5] = {0, 5, 6, 12, 3};
    std::string text = "mappings " + std::to_string(vector) + " [";
    // The converter is fetched only for vectors 1 to 4; vector must stay within 0 to 5 for
    // kKindOfVector to be indexed in range.
    GCodeConverter* converter = vector == 0 ? nullptr : GetCodeConverter();
    for (int code = 0; code < 256; ++code) {
        std::string name;
        // Vector 0, or no converter, falls back to the Latin-1 names for every code.
        if (vector == 0 || converter == nullptr)
            name = kStdWinLatin1Names[code];
        else
            name = code < 32
                       ? std::string(".notdef")
                       : GlyphNameOfWide(converter->ToWide(WORD(code), kKindOfVector[vector]));
        // Eight names to a line: code 0 writes "\r\n/name", codes 1 to 7 each " /name", and code 8
        // starts the next line.
        text += (code % 8 == 0 ? "\r\n/" : " /") + name;
    }
    return text + "\r\n] put\r\n";
}

// Whether the face name followed by a comma is one of the description's names (each
// followed by a comma).
bool NameListHolds(const KvCString& list, const KvCString& face) {
    // Copied into std::string so find can be used on the raw bytes and length.
    const std::string names(list.data(), list.length());
    // The trailing comma stops "Arial" from matching the front of "Arial Bold,".
    const std::string wanted = std::string(face.data(), face.length()) + ",";
    // A hit preceded by anything but a comma is the tail of a longer name, e.g. "MyArial," for
    // "Arial", so the search resumes one byte further on.
    for (size_t at = names.find(wanted); at != std::string::npos; at = names.find(wanted, at + 1))
        if (at == 0 || names[at - 1] == ',')
            return true;
    return false;
}

} // namespace

// --- Faces and records -------------------------------------------------------------------------

GPostScript::TextFace GPostScript::FaceOf(GTextFont& font) {
    // Every field starts from its default, and the branches below overwrite only what the font
    // supplies.
    TextFace read;
    if (const GTextMetrics* metrics = font.Metrics())
        read.metrics = *metrics;
    const GTextAngleBlock* angles = font.Angles();
    // A GTextFontSource gives face and file directly; other fonts take technology from the angle
    // block (bitmap data when there is none) and charKind from metrics.long4.
    if (const auto* source = dynamic_cast<const GTextFontSource*>(&font)) {
        read.face = source->Face();
        read.file = source->TrueTypeFile();
    } else {
        read.face.technology = angles ? angles->value2 : GTextFontFace::kBitmapData;
        read.face.charKind = read.metrics.long4;
        read.file = font.TrueTypeFile();
    }
    // Outline data is only what a TrueType file gives.
    if (read.file == nullptr)
        read.face.technology &= ~GTextFontFace::kOutlineData;
    // The key mirrors the metrics, so two fonts with equal metrics, name, escapement and angle
    // data find the same record in fontList_.
    GDownloadedFontKey& key = read.query.key;
    key.faceName = font.Name();
    key.matchValue = read.metrics.long3;
    key.matchCode = read.metrics.short6;
    key.charSetCode = read.metrics.long4;
    key.height = read.metrics.height;
    key.scaleX = read.metrics.float1;
    key.scaleY = read.metrics.float2;
    key.afterName = read.metrics.long5;
    key.longValue = font.NameValue();
    const float degrees = font.Escapement().Degrees();
    // Non-finite escapements become 0, others are truncated toward zero: 45.7 degrees gives 45.
    key.shortValue = std::isfinite(degrees) ? SHORT(degrees) : SHORT(0);
    // Without an angle block, flags and technology keep the key's defaults.
    if (angles) {
        key.flags = angles->value3;
        key.technology = angles->value2;
    }
    key.realValue = float(read.metrics.height);
    // Taken after the outline bit may have been cleared, so a query never asks for outlines
    // without a file.
    read.query.technology = DWORD(read.face.technology);
    return read;
}

GPSDownloadedFontRef* GPostScript::Keep(GTextFont& font, const TextFace& face,
                                        std::unique_ptr<GPSDownloadedFontRef> ref) {
    // Taken before the move, since ref is empty once fontList_ receives it.
    GPSDownloadedFontRef* kept = ref.get();
    GPSDownloadedFontRef* attached = nullptr;
    // Only a font with a body gets its own copy, built from the same PostScript record; the list
    // keeps the original.
    if (font.Body()) {
        attached = new GPSDownloadedFontRef(ref->PSRecord());
        font.SetCacheObject(attached);
    }
    fontList_->Add(face.query.key, std::move(ref));
    // The font's copy is preferred so the caller holds what later calls find as the cache object;
    // without a body it is the list's record.
    return attached ? attached : kept;
}

GPSDownloadedFontRef* GPostScript::FindRecord(GTextFont& font, const TextFace& face,
                                              LONG textKind) {
    // A cached record whose list is still valid ends the search at once.
    if (auto* ref = dynamic_cast<GPSDownloadedFontRef*>(font.CacheObject())) {
        if (ref->IsValid())
            return ref;
    }
    // A record of a list that is gone, or anything else, is let go of.
    if (font.CacheObject())
        delete font.TakeCacheObject();
    // FindMatching hands back an owned record; ownership passes to the font, and a font without a
    // body just drops it.
    if (std::unique_ptr<GPSDownloadedFontRef> found = fontList_->FindMatching(face.query)) {
        if (font.Body() == nullptr)
            return nullptr;
        auto* ref = found.release();
        font.SetCacheObject(ref);
        return ref;
    }
    // Text kind 1 never uses a printer font and goes straight to a download record.
    if (textKind != 1) {
        if (GPSDownloadedFontRef* resident = FindResidentFont(font, face))
            return resident;
    }
    return CreateDownloadRecord(font, face, textKind);
}

namespace {

// Whether the font's tables can make Type 42 fonts: loca, head, a usable cmap, and no table
// but glyf beyond what one PostScript string holds.
bool Type42Possible(GTTFontFile& file) {
    // Loca, head and glyf must all be present before anything else is read.
    if (file.TableLength(tttable::kLoca) == 0 || file.TableLength(tttable::kHead) == 0 ||
        file.TableLength(tttable::kGlyf) == 0)
        return false;
    // Glyf and cmap are left out of this limit; any listed table over 65535 bytes rules Type 42
    // out.
    for (uint32_t table :
         {tttable::kCvt, tttable::kFpgm, tttable::kHead, tttable::kHhea, tttable::kHmtx,
          tttable::kMaxp, tttable::kPrep, tttable::kLoca, tttable::kVmtx, tttable::kVhea})
        if (file.TableLength(table) > 0xFFFF)
            return false;
    // TableBlock fills block and returns the table length; the unique_ptr frees the block on every
    // return below.
    GByteBlock* block = nullptr;
    const uint32_t length = file.TableBlock(tttable::kCmap, 0, block);
    std::unique_ptr<GByteBlock> cmap(block);
    // A block shorter than the length it reports, or an empty table, counts as unreadable.
    if (!cmap || !cmap->GetData() || cmap->GetLength() < length || length == 0)
        return false;
    // Any character the subtable maps shows that it can be read.
    for (uint32_t ch : {0x20u, 0x41u, 0x61u, 0x30u, 0xF041u, 0x3042u, 0x4E00u})
        if (CmapGlyphIndex(cmap->GetData(), length, ch) != 0)
            return true;
    return false;
}

// The same three tables as Type 42, without its size limit or cmap check.
bool Type1Possible(GTTFontFile& file) {
    return file.TableLength(tttable::kLoca) != 0 && file.TableLength(tttable::kHead) != 0 &&
           file.TableLength(tttable::kGlyf) != 0;
}

// 2048 is returned whenever the value cannot be read: no file, a head table under 20 bytes, or a
// stored 0.
WORD UnitsPerEm(GTTFontFile* file) {
    if (!file)
        return 2048;
    GByteBlock* block = nullptr;
    const uint32_t length = file->TableBlock(tttable::kHead, 0, block);
    std::unique_ptr<GByteBlock> head(block);
    if (!head || !head->GetData() || length < 20 || head->GetLength() < 20)
        return 2048;
    const uint8_t* h = head->GetData();
    // The big-endian unitsPerEm field of the head table at offset 18: bytes 0x08 0x00 give 2048.
    const auto units = WORD(h[18] << 8 | h[19]);
    return units != 0 ? units : WORD(2048);
}

} // namespace

GPSDownloadedFontRef* GPostScript::CreateDownloadRecord(GTextFont& font, const TextFace& face,
                                                        LONG charKind) {
    // With bitmapFontsOnly_ set, outline data is ignored even when the file has it.
    LONG technology = bitmapFontsOnly_ ? GTextFontFace::kBitmapData : face.face.technology;
    LONG kind = 0;
    if (technology & GTextFontFace::kOutlineData) {
        // outlineMode_ is changed in place, so mode 1 reads as 2 for every later record too.
        if (outlineMode_ == 1)
            outlineMode_ = 2;
        // A font whose tables cannot make a Type 42 font goes as Type 1, and one without
        // glyph outlines as bitmaps.
        if (outlineMode_ == 8 && Type42Possible(*face.file))
            kind = GPSDownloadedFont::kType42;
        else if (Type1Possible(*face.file))
            kind = GPSDownloadedFont::kType1;
    }
    // Type 3 is chosen only when no outline kind was possible and the face has bitmap data.
    if (kind == 0 && (technology & GTextFontFace::kBitmapData))
        kind = GPSDownloadedFont::kType3;
    if (kind == 0)
        return nullptr; // neither outlines nor bitmaps: the text is not drawn
    // Download numbers are reset once, before the first record created after firstDownload_ was
    // cleared.
    if (!firstDownload_) {
        ResetDownloadNumbers();
        firstDownload_ = 1;
    }
    char number[24];
    // The post-incremented counter makes every name unique: counter 7, Type 3 and font "Arial"
    // give "7BMArial"; both outline kinds get "TT".
    std::snprintf(number, sizeof number, "%u%s", unsigned(nameCounter_++),
                  kind == GPSDownloadedFont::kType3 ? "BM" : "TT");
    KvCString name(number);
    name += font.Name();
    auto ref = std::make_unique<GPSDownloadedFontRef>(static_cast<GPSDownloadedFontOwner*>(this));
    ref->SetName(name);
    ref->SetKind(kind);
    ref->SetCharKind(NormaliseCharKind(charKind));
    // The units per em travel with the record as its extra short.
    ref->SetExtraShort(UnitsPerEm(face.file));
    AllocDefinedFontTable();
    // Symbol char sets 17 to 23, in either the metrics or the face, set symbolFlag_ for the job.
    if (Between(face.metrics.long4, 17, 23) || Between(face.face.charKind, 17, 23))
        symbolFlag_ = 1;
    return Keep(font, face, std::move(ref));
}

const GDeviceFontDescription* GPostScript::MatchResident(GTextFont& font, const TextFace& face,
                                                         const GDeviceFontList** list) {
    // The out list stays null unless a description is returned.
    if (list)
        *list = nullptr;
    // A face that refuses resident fonts is never matched, whatever the printer has.
    if (face.face.renderFlags & GTextFontFace::kNoResidentFont)
        return nullptr;
    GDeviceFontListComposite* lists = GetFontListComposite();
    if (!lists)
        return nullptr;
    // The matcher captures nothing, so it reaches the font and metrics only through this datum
    // pointer.
    struct Wanted {
        const GTextFont* font;
        const GTextMetrics* metrics;
    } wanted{&font, &face.metrics};
    const auto matches = [](const GDeviceFontDescription& entry, void* datum) -> int {
        const auto& w = *static_cast<const Wanted*>(datum);
        // An entry must agree on match code, match value and char set; a bitmap entry also needs
        // the exact height and unit scales; the face name must be in its name list.
        if (entry.MatchCode() != WORD(w.metrics->short6) || entry.MatchValue() != w.metrics->long3)
            return 0;
        if (entry.CodeList().IndexOf(w.metrics->long4) == GFontCodeList::kNoIndex)
            return 0;
        if (!entry.IsScalable() && (entry.Height() != w.metrics->height ||
                                    w.metrics->float1 != 1.0f || w.metrics->float2 != 1.0f))
            return 0;
        return NameListHolds(entry.Name(), w.font->Name()) ? 1 : 0;
    };
    const std::unique_ptr<MChildIterator> children(lists->NewChildIterator());
    while (children && children->Advance()) {
        const auto* fonts = dynamic_cast<const GDeviceFontList*>(children->Current());
        // With residentRestriction_ 2, only the core fonts list is searched.
        if (!fonts || (residentRestriction_ == 2 && fonts->Key() != keys::kPostScriptCoreFonts))
            continue;
        const GDeviceFontDescription* found = nullptr;
        // The first list holding a match wins, in the composite's child order.
        if (fonts->FindEntry(matches, &wanted, &found) && found) {
            if (list)
                *list = fonts;
            return found;
        }
    }
    return nullptr;
}

GPSDownloadedFontRef* GPostScript::FindResidentFont(GTextFont& font, const TextFace& face) {
    const GDeviceFontDescription* description = MatchResident(font, face, nullptr);
    if (!description)
        return nullptr;
    auto ref = std::make_unique<GPSDownloadedFontRef>(static_cast<GPSDownloadedFontOwner*>(this));
    // An empty SelectString falls back to the font's own name.
    ref->SetName(description->SelectString().length() ? description->SelectString() : font.Name());
    ref->SetKind(GPSDownloadedFont::kResident);
    ref->SetDescription(description);
    ref->SetCharKind(face.metrics.long4);
    // Computed in 32 bits and clamped, so LastChar below FirstChar gives 0 and a full 0 to 0xFFFF
    // range gives 65535, not a wrapped value.
    const int32_t range = int32_t(font.LastChar()) - int32_t(font.FirstChar()) + 1;
    const auto r = WORD(std::clamp<int32_t>(range, 0, 0xFFFF));
    // p counts pages of 256 codes, q adds one for a range past one page: 32 to 255 gives r 224, p
    // 1, q 0; 0 to 0xFFFF gives p 256, q 1, charging 1024 times (memory mode + 257) bytes.
    const DWORD p = r < 256 ? 1 : (DWORD(r) + 255) / 256;
    const DWORD q = r < 256 ? 0 : 1;
    ref->AddMemory(1024 * (GetMemoryMode() + p + q));
    return Keep(font, face, std::move(ref));
}

// --- Resident fonts ---------------------------------------------------------------------------

void GPostScript::SendEncoding(LONG kind) {
    // Each kind is sent at most once per font list.
    if (fontList_->HasEncoding(kind))
        return;
    // In raw mode nothing is written, but the kind is still marked sent.
    if (rawMode_ == 0)
        writer_->WriteString(
            EncodingVectorText(EncodingVectorOf(EncodingSymbolSetOfKind(kind), kind)).c_str());
    fontList_->AddEncoding(kind);
}

std::unique_ptr<GTextString>
GPostScript::ConvertTextForResidentFont(const GTextString& text,
                                        const GDeviceFontDescription& description) {
    const LONG kind = text.GetKind();
    const WORD n = text.GetLength();
    std::vector<uint8_t> bytes(n);
    LONG chosen = 0;
    // Kinds 3 and 53 to 55 are taken byte for byte, keeping the low byte of each character.
    if (kind == 3 || Between(kind, 53, 55)) {
        for (WORD i = 0; i < n; ++i)
            bytes[i] = uint8_t(text.GetCharAt(i));
        chosen = kind;
    } else if (kind == 16) {
        const GFontCodeList& codes = description.CodeList();
        const uint32_t count = codes.Count();
        uint32_t start = codes.IndexOf(currentEncodingKind_);
        if (start == GFontCodeList::kNoIndex)
            start = 0;
        GCodeConverter* converter = GetCodeConverter();
        // An empty code list skips the loop and gives no conversion.
        for (uint32_t k = 0; k < count && chosen == 0; ++k) {
            const LONG candidate = codes.At((start + k) % count);
            if (!IsConvertibleKind(candidate))
                continue;
            bool all = true;
            for (WORD i = 0; i < n && all; ++i) {
                const WORD c = text.GetCharAt(i);
                // Codes below 128 pass unchanged; all others must convert into 128 to 255, and
                // without a converter they fail.
                if (c < 128) {
                    bytes[i] = uint8_t(c);
                    continue;
                }
                const WORD to = converter ? converter->FromWide(c, candidate) : 0;
                if (to < 128 || to > 255)
                    all = false;
                else
                    bytes[i] = uint8_t(to);
            }
            if (all)
                chosen = candidate;
        }
    }
    // Other kinds, or no page that holds every character, return null and the caller downloads
    // instead.
    if (chosen == 0)
        return nullptr;
    GTextBuffer buffer;
    buffer.chars = bytes.data();
    // One-byte characters tagged with the chosen kind, which the caller then sends as the
    // encoding.
    return std::make_unique<GTextString>(GTextString(buffer, n, 1, chosen));
}

// --- Selection and showing -------------------------------------------------------------------

void GPostScript::SelectFont(GPSDownloadedFontRef& ref, GTextFont& font, const TextFace& face,
                             int sub, LONG charKind) {
    std::string name;
    const bool resident = ref.Kind() == GPSDownloadedFont::kResident;
    if (resident) {
        const GDeviceFontDescription* d = ref.Description();
        // A missing description uses tag 0 when choosing the vector.
        const int vector = EncodingVectorOf(WORD(d ? d->Tag() : 0), charKind);
        // The printer's name for the font comes from its font data (imported files among
        // them): the characters a string gives meaning to are escaped, so that the string
        // holds the name as it is and a ")" cannot end it early.
        const KvCString& own = ref.Name();
        name.push_back('(');
        // At most 250 characters of the name are copied before the vector digits.
        for (uint32_t i = 0; i < std::min<uint32_t>(own.length(), 250); ++i) {
            const char c = own.data()[i];
            if (c == '(' || c == ')' || c == '\\')
                name.push_back('\\');
            name.push_back(c);
        }
        char vectorDigits[16];
        // The vector follows as three digits and closes the string: name "Times(R)" with vector 2
        // gives "(Times\(R\)002)".
        std::snprintf(vectorDigits, sizeof vectorDigits, "%03d)", vector);
        name.append(vectorDigits);
    } else {
        char id[32];
        // A downloaded sub-font is named by font id and sub-font number, three digits each: id 12,
        // sub-font 3 gives "/F012003".
        std::snprintf(id, sizeof id, "/F%03d%03d", int(FontIdFromName(ref.Name())), sub);
        name = id;
    }
    const float size = float(font.Height());
    // Type 3 takes no scale, shear or escapement and returns here.
    if (ref.Kind() == GPSDownloadedFont::kType3) {
        // Rows run down the page, as the bitmap holds them.
        writer_->DefineFont(name.c_str(), size, 0, 0, -size, 0);
        return;
    }
    // A zero scale is treated as 1, so no font collapses to nothing.
    const float xs = face.metrics.float1 != 0.0f ? face.metrics.float1 : 1.0f;
    const float ys = face.metrics.float2 != 0.0f ? face.metrics.float2 : 1.0f;
    float escapement = font.Escapement().Degrees();
    // Type 1 records whose key technology is 2 are never rotated.
    if (!std::isfinite(escapement) ||
        (ref.Kind() == GPSDownloadedFont::kType1 && face.query.key.technology == 2))
        escapement = 0;
    // Synthetic slant only when italic is wanted but the face is not italic, and not for key
    // technology 4.
    const float shear =
        face.face.italic == 0 && face.face.wantsItalic != 0 && face.query.key.technology != 4
            ? kItalicShear
            : 0.0f;
    // Pages are drawn with y growing downwards: the downloaded fonts are made upright for it
    // (their shown fonts turn them over), a printer font is turned over here.
    if (resident)
        writer_->DefineFont(name.c_str(), size * xs, 0, shear * size * ys, -size * ys, -escapement);
    else
        writer_->DefineFont(name.c_str(), size * xs, 0, -shear * size * ys, size * ys, -escapement);
}

void GPostScript::ShowTextRuns(GTextStringGraphic& graphic, const GTextString& text,
                               GPSDownloadedFontRef& ref, GTextFont& font, const TextFace& face,
                               LONG charKind) {
    const WORD n = text.GetLength();
    // An empty text writes nothing at all.
    if (n == 0)
        return;
    // Emboldening is only for the outline kinds, and only when a weight of 600 or more was asked
    // for above what the face has.
    int32_t bold = 0;
    if ((ref.Kind() == GPSDownloadedFont::kType1 || ref.Kind() == GPSDownloadedFont::kType42) &&
        face.face.requestedWeight > face.face.weight && face.face.requestedWeight >= 600)
        bold = int32_t(float(font.Height()) * kBoldStroke);
    // Written before every text, whatever the record kind.
    writer_->WriteString("BRUSH_TYPE psisfill pop\r\n");

    std::vector<int16_t> xs(n, 0), ys(n, 0);
    const GTextEscapements* advances = graphic.GetEscapements();
    // Advance arrays shorter than the text are ignored, leaving zero advances and a null pointer
    // to ShowText.
    const bool hasX = advances && advances->XAdvances() && advances->Count() >= n;
    const bool hasY = advances && advances->YAdvances() && advances->Count() >= n;
    for (WORD i = 0; i < n; ++i) {
        if (hasX)
            xs[i] = advances->XAdvances()[i];
        if (hasY)
            ys[i] = advances->YAdvances()[i];
    }
    const GShortPoint origin = graphic.GetStartPosition();
    const auto moveTo = [&](int32_t x, int32_t y) {
        writer_->PutInt(x);
        writer_->PutInt(y);
        writer_->WriteString("moveto ");
    };
    // One-byte text is one run from the origin in sub-font 0.
    if (text.GetCharSize() != 2) {
        std::vector<uint8_t> chars(n);
        for (WORD i = 0; i < n; ++i)
            chars[i] = uint8_t(text.GetCharAt(i));
        moveTo(origin.x, origin.y);
        SelectFont(ref, font, face, 0, charKind);
        writer_->ShowText(chars.data(), n, 1, hasX ? xs.data() : nullptr,
                          hasY ? ys.data() : nullptr, bold);
        return;
    }
    // Runs of one sub-font each, the advances of the characters skipped added to the one
    // before them; each run starts where its first character stands.
    std::vector<int32_t> atX(n), atY(n);
    // atX[i] is the origin plus the advances before character i: origin 100 with advances 10 and
    // 12 puts characters at 100, 110, 122.
    int32_t x = origin.x, y = origin.y;
    for (WORD i = 0; i < n; ++i) {
        atX[i] = x;
        atY[i] = y;
        x += xs[i];
        y += ys[i];
    }
    // shown marks characters already in a run, done marks sub-fonts already shown; at most 256
    // sub-fonts since the high byte picks them.
    std::vector<bool> shown(n, false);
    bool done[256] = {};
    WORD next = 0;
    while (next < n) {
        const WORD first = next;
        // The high byte of a character picks its sub-font, the low byte its code within it.
        const int sub = text.GetCharAt(first) >> 8;
        std::vector<uint8_t> chars;
        std::vector<int16_t> runX, runY;
        // next is reset here and set to the first character of a sub-font no run has taken yet.
        next = n;
        for (WORD i = first; i < n; ++i) {
            const WORD c = text.GetCharAt(i);
            // A character an earlier run showed is skipped here too: its advance belongs to
            // the character before it in this run.
            if (shown[i]) {
                if (!runX.empty()) {
                    runX.back() = int16_t(runX.back() + xs[i]);
                    runY.back() = int16_t(runY.back() + ys[i]);
                }
                continue;
            }
            if ((c >> 8) == sub) {
                chars.push_back(uint8_t(c));
                runX.push_back(xs[i]);
                runY.push_back(ys[i]);
                shown[i] = true;
            } else {
                if (!runX.empty()) {
                    runX.back() = int16_t(runX.back() + xs[i]);
                    runY.back() = int16_t(runY.back() + ys[i]);
                }
                // Only the first such character is kept, so runs follow the order their sub-fonts
                // first appear.
                if (next == n && !done[c >> 8])
                    next = i;
            }
        }
        done[sub] = true;
        // Each run starts at the stored position of its first character, so earlier shown
        // characters need no advance here.
        moveTo(atX[first], atY[first]);
        SelectFont(ref, font, face, sub, charKind);
        writer_->ShowText(chars.data(), chars.size(), 1, hasX ? runX.data() : nullptr,
                          hasY ? runY.data() : nullptr, bold);
        // Characters an earlier run showed are stepped over when picking where the next run
        // starts.
        while (next < n && shown[next])
            ++next;
    }
}

// --- The handlers ------------------------------------------------------------------------------

WORD GPostScript::VisitTextStringGraphic(GTextStringGraphic* graphic) {
    GTextFont* font = graphic ? graphic->GetFont() : nullptr;
    GTextString* original = graphic ? graphic->GetText() : nullptr;
    // A missing graphic, font or text, or an empty text, draws nothing and only passes on a
    // pending error.
    if (font == nullptr || original == nullptr || original->GetLength() == 0)
        return TakePendingError();
    if (font->Body() == nullptr)
        return kTextNotDrawn;
    SetCoordinateMode(kDriverSpace);
    // The inline "O" operator is written only outside a nested drawing.
    if (!IsNested())
        writer_->PutOperatorInline(GPSWriter::Op("O"));
    const TextFace face = FaceOf(*font);
    const LONG textKind = original->GetKind();
    // No record means neither outlines nor bitmaps nor a printer font were usable: the text is
    // skipped.
    GPSDownloadedFontRef* ref = FindRecord(*font, face, textKind);
    if (ref == nullptr)
        return TakePendingError();
    // Non-null whenever the record is Type 1 or Type 42, since those kinds are only chosen with
    // outline data, which FaceOf keeps only with a file.
    GTTFontFile* file = face.file;

    if (ref->Kind() == GPSDownloadedFont::kResident) {
        const GDeviceFontDescription* d = ref->Description();
        if (original->GetCharSize() != 2) {
            LONG kind = textKind;
            // A printer font tagged 53 to 55 takes over plain kind 3 text with its own kind.
            if (d && Between(d->Tag(), 53, 55) && kind == 3)
                kind = d->Tag();
            // The encoding is sent only when the kind changes; SendEncoding also drops one the
            // font list already has.
            if (kind != currentEncodingKind_) {
                currentEncodingKind_ = kind;
                SendEncoding(kind);
            }
            ShowTextRuns(*graphic, *original, *ref, *font, face, kind);
            return TakePendingError();
        }
        std::unique_ptr<GTextString> converted;
        if (d)
            converted = ConvertTextForResidentFont(*original, *d);
        if (converted) {
            if (converted->GetKind() != currentEncodingKind_) {
                currentEncodingKind_ = converted->GetKind();
                SendEncoding(currentEncodingKind_);
            }
            ShowTextRuns(*graphic, *converted, *ref, *font, face, converted->GetKind());
            return TakePendingError();
        }
        // No code page of the printer font holds the text: it goes in a downloaded font.
        ref = CreateDownloadRecord(*font, face, textKind);
        if (ref == nullptr)
            return TakePendingError();
    }

    const GTextString* text = original;
    std::unique_ptr<GTextString> converted;
    // Type 42 keeps the original codes; other kinds translate through codeMap_ when the record's
    // char kind differs from the text's.
    if (ref->Kind() != GPSDownloadedFont::kType42 && ref->CharKind() != textKind) {
        CodeMapTranslator translator(*codeMap_);
        converted = std::make_unique<GTextString>(*original, ref->CharKind(), &translator);
        text = converted.get();
    }
    // A resident record never reaches here, so default covers Type 42 only; Type 3 also gets the
    // original text next to the translated one.
    switch (ref->Kind()) {
    case GPSDownloadedFont::kType3:
        AddType3Glyphs(*ref, *font, *text, *original);
        break;
    case GPSDownloadedFont::kType1:
        AddType1Glyphs(*ref, *file, *text, *original);
        break;
    default:
        AddType42Glyphs(*ref, *file, *text, textKind);
        break;
    }
    ShowTextRuns(*graphic, *text, *ref, *font, face, ref->CharKind());
    // Stamped after showing, so the record carries the newest use number.
    Stamp(*ref);
    return TakePendingError();
}

WORD GPostScript::VisitDownloadFace(GDownloadFace* command) {
    GTextFont* font = command ? command->Font() : nullptr;
    if (font == nullptr)
        return TakePendingError();
    if (font->Body() == nullptr)
        return kTextNotDrawn;
    const TextFace face = FaceOf(*font);
    const LONG charKind = face.face.charKind;
    // The cached record is read directly, without the list search FindRecord does.
    auto* ref = dynamic_cast<GPSDownloadedFontRef*>(font->CacheObject());
    // Only Type 42 counts as outline here, never Type 1; a font whose tables cannot make Type 42
    // goes as Type 3 if it has bitmaps.
    const bool outline = !bitmapFontsOnly_ &&
                         (face.face.technology & GTextFontFace::kOutlineData) != 0 &&
                         Type42Possible(*face.file);
    const bool bitmaps = (face.face.technology & GTextFontFace::kBitmapData) != 0;
    if (!outline && !bitmaps)
        return TakePendingError();
    if (ref == nullptr || !ref->IsValid()) {
        if (font->CacheObject())
            delete font->TakeCacheObject();
        char number[24];
        // Named from the command's face number, not the name counter, and "TT" even for Type 3:
        // face 3 and "Arial" give "3TTArial".
        std::snprintf(number, sizeof number, "%dTT", int(command->FaceNumber()));
        KvCString name(number);
        name += font->Name();
        auto made =
            std::make_unique<GPSDownloadedFontRef>(static_cast<GPSDownloadedFontOwner*>(this));
        made->SetName(name);
        made->SetKind(outline ? GPSDownloadedFont::kType42 : GPSDownloadedFont::kType3);
        made->SetCharKind(NormaliseCharKind(charKind));
        made->SetExtraShort(UnitsPerEm(face.file));
        AllocDefinedFontTable();
        ref = Keep(*font, face, std::move(made));
    }
    // A valid record of another kind, or Type 42 once outlines are no longer allowed, downloads
    // nothing.
    if (ref->Kind() == GPSDownloadedFont::kType42 && outline)
        DefineType42SubFont(*ref, *face.file, 0, true, charKind);
    else if (ref->Kind() == GPSDownloadedFont::kType3)
        DownloadType3Face(*ref, *font, charKind);
    return TakePendingError();
}

// --- Queries ----------------------------------------------------------------------------------

WORD GPostScript::QueryFontSupport(GTextFont& font) {
    const TextFace face = FaceOf(font);
    // Symbol char sets are always refused, after setting symbolFlag_.
    if (Between(face.metrics.long4, 17, 23)) {
        symbolFlag_ = 1;
        return kNotHandled;
    }
    const bool outline = (face.face.technology & GTextFontFace::kOutlineData) != 0;
    const bool bitmaps = (face.face.technology & GTextFontFace::kBitmapData) != 0;
    if (face.metrics.long5 == 1 && outline)
        return kNotHandled;
    // Outlines alone give 16 | 4 = 20, returned at once; bitmaps give 32 or 48.
    WORD answer = WORD((outline ? kOutlines : 0) | (bitmaps ? kBitmaps : kNeither));
    if (answer & kNeither)
        return answer;
    // fontDownloadFlag_ is set only for faces with bitmap data.
    fontDownloadFlag_ = 1;
    // A printer font match replaces the bit answer with kResidentMatch alone.
    if (MatchResident(font, face, nullptr))
        return kResidentMatch;
    return answer;
}

WORD GPostScript::QueryFontSupportFor(GTextFont& font, LONG requestKind, LONG lookupKind,
                                      KvCString* selection, const GDeviceFontDescription** found) {
    // Both outputs are cleared first, so every early return leaves them empty.
    if (selection)
        *selection = KvCString("");
    if (found)
        *found = nullptr;
    const TextFace face = FaceOf(font);
    // Here long5 is checked before the symbol sets, the reverse of QueryFontSupport's order.
    if (face.metrics.long5 == 1 && (requestKind == 1 || requestKind == 2))
        return kNotHandled;
    if (Between(face.metrics.long4, 17, 23)) {
        symbolFlag_ = 1;
        return kNotHandled;
    }
    // Request 0 gives bitmaps, 1 or 2 both kinds, anything else kNeither with no matching.
    const WORD answer = requestKind == 0                         ? kBitmaps
                        : (requestKind == 1 || requestKind == 2) ? WORD(kBitmaps | kOutlines)
                                                                 : kNeither;
    if (answer == kNeither)
        return answer;
    fontDownloadFlag_ = 1;
    const GDeviceFontList* list = nullptr;
    const GDeviceFontDescription* description = MatchResident(font, face, &list);
    if (!description)
        return answer;
    if (found)
        *found = description;
    // Lookup kind 0 with a nonzero extra code asks the short key, kind 1 the long key of the char
    // set; a null answer leaves the selection empty.
    if (selection && list) {
        const char* text = nullptr;
        if (lookupKind == 0 && description->ExtraCode() != 0)
            text = list->LookupShortKey(description->ExtraCode());
        else if (lookupKind == 1)
            text = list->LookupLongKey(DWORD(face.metrics.long4));
        if (text)
            *selection = KvCString(text);
    }
    return kResidentMatch;
}

// --- Shared pieces of the three kinds ------------------------------------------------------------

void GPostScript::WriteFontSet(int set) {
    // fontSets_ makes each procedure set go out once; any set other than Type 1 or Type 3 writes
    // the Type 42 set.
    if (fontSets_[set])
        return;
    const std::string_view text = set == kType1Set   ? Type1ProcSet()
                                  : set == kType3Set ? Type3ProcSet()
                                                     : Type42ProcSet();
    writer_->WriteBytes(text.data(), text.size());
    fontSets_[set] = 1;
}

void GPostScript::Charge(GPSDownloadedFontRef& ref, DWORD bytes) {
    // A zero charge is skipped.
    if (bytes)
        ref.AddMemory(bytes);
}

void GPostScript::MakeRoom(DWORD need) {
    // Room is zero, not a wrapped unsigned value, once used reaches capacity.
    const auto room = [this] {
        return GetMemoryUsed() < GetMemoryCapacity() ? GetMemoryCapacity() - GetMemoryUsed() : 0;
    };
    // Records are evicted one at a time until the room suffices or EvictOne frees nothing, so the
    // call can return with less room than asked.
    while (room() < need)
        if (fontList_->EvictOne() == 0)
            break;
}

// Post-increment gives each use a higher number than every earlier one.
void GPostScript::Stamp(GPSDownloadedFontRef& ref) { ref.SetLastUse(useCounter_++); }
