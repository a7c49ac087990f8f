// The VQL driver's text. A text's font is realised once per job: as a font the printer holds
// (selected by the text its description carries), as a TrueType soft font, or as a bitmap
// soft font, and found again through the text font's cache object or the driver's list.
// Characters then go as VQL character data at positioned cursors, or as DVL/2 labels where a
// character is rotated or only partly visible. A printer that takes no soft-font characters
// in labels prints a font it cannot take otherwise by the bitmap label path
// (GVql5eSoftFont.cpp).
#include "output/vql/GVql5e.h"

#include "fonts/GScaledFont.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/description/GFontCodeList.h"
#include "graphics/GByteBlock.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GTextString.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GState.h"
#include "model/ModelKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kEscape = 0x1B;
constexpr char kEtx = 0x03;
// The character buffer of VQL character data is written out when it holds this much.
constexpr size_t kFlushAt = 96;
// A run of two-byte codes goes in chunks of at least this many bytes, the last shorter.
constexpr size_t kChunk = 126;
// The label orientation of text labels.
constexpr int kLabelOrigin = 21;
// The use stamp the list never releases: that of the record a text is being written with.
constexpr DWORD kInUse = 0xFFFFFFFF;

bool IsTwoByteKind(LONG kind) { return kind == 1 || (kind >= 16 && kind <= 23); }

// Whether a character's bytes as written hold one below 0x20.
bool HoldsControlByte(WORD code, bool twoByte) {
    if (twoByte && code > 0xFF)
        return (code >> 8) < 0x20 || (code & 0xFF) < 0x20;
    return code < 0x20;
}

// Conversion to code set 2 through the driver's code map.
class CodeMapTranslator final : public GTextTranslator {
public:
    explicit CodeMapTranslator(GVqlCharCodeMap& map) : map_(map) {}
    WORD Translate(WORD character) override { return map_.MapCode(character); }

private:
    GVqlCharCodeMap& map_;
};

GVqlFontQuery QueryOf(const GVql5e::TextFont& font) {
    GVqlFontQuery query;
    query.technology = font.face.technology;
    query.renderFlags = font.face.renderFlags;
    query.name = font.name;
    query.italic = font.face.italic;
    query.weight = font.face.weight;
    query.charKind = font.face.charKind;
    query.height = font.face.height;
    query.wantedItalic = font.face.wantsItalic;
    query.requestedWeight = font.face.requestedWeight;
    query.vertical = font.face.vertical;
    query.angle = font.angle;
    query.scaleX = font.face.scaleX;
    query.scaleY = font.face.scaleY;
    return query;
}

// The record a text font holds while it is valid; one no longer valid is let go.
GVqlDownloadedFontRef* ValidCacheRef(GTextFont* textFont) {
    auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(textFont->CacheObject());
    if (ref && !ref->IsValid()) {
        delete textFont->TakeCacheObject();
        ref = nullptr;
    }
    return ref;
}

// A new record into the font list, and a reference to it for the text font to hold.
GVqlDownloadedFontRef* Attach(GTextFont* textFont, GVqlDownloadedFontList& list,
                              const GVql5e::TextFont& font,
                              std::unique_ptr<GVqlDownloadedFontRef> made) {
    delete textFont->TakeCacheObject();
    GVqlDownloadedFontRef* ref = made->NewRef().release();
    textFont->SetCacheObject(ref);
    list.Add(QueryOf(font), std::move(made));
    return ref;
}

// A soft font's name: its number and kind ("TT", "BM") before the font's own name.
KvCString SoftFontName(DWORD number, const char* kind, const KvCString& fontName) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%s", int(number), kind);
    KvCString name(text);
    name += fontName;
    return name;
}

// The characters of the text the record has not sent yet; all of them when they would take
// the record beyond its limit, which is then released first.
uint32_t CharactersToSend(GVqlDownloadedFont& record, const GTextString& codes) {
    uint32_t unsent = 0;
    for (WORD i = 0; i < codes.GetLength(); ++i)
        if (codes.GetCharAt(i) != 0 && !record.IsUsed(codes.GetCharAt(i)))
            ++unsent;
    if (uint32_t(record.CharacterCount()) + unsent > record.CharLimit()) {
        record.Release();
        unsent = codes.GetLength();
    }
    return unsent;
}

SHORT Clamp16(double value) {
    if (!std::isfinite(value))
        return 0;
    return SHORT(std::clamp(value, -32768.0, 32767.0));
}

// The printer font search of a text's realisation, with the weight and italic flag given.
struct ResidentQuery {
    const GVql5e::TextFont* font;
    WORD weight;
    LONG italic;
};

int MatchesResident(const GDeviceFontDescription& entry, void* datum) {
    const auto& query = *static_cast<const ResidentQuery*>(datum);
    const GVql5e::TextFont& font = *query.font;
    if (font.face.charKind == 16 || entry.MatchCode() != query.weight ||
        entry.MatchValue() != query.italic || !(entry.Name() == font.name) ||
        entry.CodeList().IndexOf(font.face.charKind) == GFontCodeList::kNoIndex)
        return 0;
    return entry.IsScalable() || (entry.Height() == font.face.height && font.face.scaleX == 1.0f &&
                                  font.face.scaleY == 1.0f);
}

} // namespace

const GDeviceFontDescription* GVql5e::FindResidentFont(const TextFont& font, WORD weight,
                                                       LONG italic, const GDeviceFontList** list) {
    GDeviceFontListComposite* lists = GetFontListComposite();
    if (lists == nullptr)
        return nullptr;
    ResidentQuery query{&font, weight, italic};
    MChildIterator* children = lists->NewChildIterator();
    std::unique_ptr<MChildIterator> owned(children);
    while (children && children->Advance()) {
        auto* fonts = dynamic_cast<GDeviceFontList*>(children->Current());
        const GDeviceFontDescription* found = nullptr;
        if (fonts && fonts->FindEntry(MatchesResident, &query, &found) && found) {
            if (list)
                *list = fonts;
            return found;
        }
    }
    return nullptr;
}

// --- The text's place on the page -------------------------------------------------------------

GShortRect GVql5e::TextClipRect() {
    const PageTransform transform = GetTransform();
    GShortRect rect{0, 0, std::numeric_limits<SHORT>::max(), std::numeric_limits<SHORT>::max()};
    if (hasMedia_) {
        const double left = double(printableOrigin_.x) - transform.offsetX;
        const double top = double(printableOrigin_.y) - transform.offsetY;
        rect = {Clamp16(left), Clamp16(top), Clamp16(left + printableSize_.x / transform.scale.x),
                Clamp16(top + printableSize_.y / transform.scale.y)};
        if (rect.right < rect.left)
            std::swap(rect.left, rect.right);
        if (rect.bottom < rect.top)
            std::swap(rect.top, rect.bottom);
        rect.left = std::max<SHORT>(rect.left, 0);
        rect.top = std::max<SHORT>(rect.top, 0);
    }
    GState* section = GetStateSection(keys::kGraphicBundle);
    auto* clip = section ? dynamic_cast<GClipAttribute*>(section->FindByKey(keys::kClip)) : nullptr;
    GShortRect bounds;
    if (clip && clip->GetClipRegion() == 0 && clip->GetBounds(bounds)) {
        auto inside = [](SHORT value, SHORT low, SHORT high) {
            return std::clamp<SHORT>(value, low, std::max(low, high));
        };
        GShortRect cut{inside(std::min(bounds.left, bounds.right), rect.left, rect.right),
                       inside(std::min(bounds.top, bounds.bottom), rect.top, rect.bottom),
                       inside(std::max(bounds.left, bounds.right), rect.left, rect.right),
                       inside(std::max(bounds.top, bounds.bottom), rect.top, rect.bottom)};
        cut.left = std::max<SHORT>(cut.left, 0);
        cut.top = std::max<SHORT>(cut.top, 0);
        rect = cut;
    }
    return rect;
}

int GVql5e::Visibility(const GShortRect& clip, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t ascent) {
    const int32_t left = x;
    const int32_t right = x + width - 1;
    const int32_t top = y - ascent;
    const int32_t bottom = top + height - 1;
    if (left >= clip.left && right <= clip.right && top >= clip.top && bottom <= clip.bottom)
        return 0;
    const bool overlaps =
        left <= clip.right && right >= clip.left && top <= clip.bottom && bottom >= clip.top;
    const bool originInside =
        x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
    return overlaps || originInside ? 1 : 2;
}

bool GVql5e::ToDevice(int32_t x, int32_t y, SHORT& deviceX, SHORT& deviceY) {
    const PageTransform transform = GetTransform();
    double dx = double(x) * transform.scale.x + transform.offsetX;
    if (edgeToEdge_ != 1)
        dx -= printableOrigin_.x;
    const double dy = double(y) * transform.scale.y + transform.offsetY;
    if (!std::isfinite(dx) || !std::isfinite(dy) || dx < 0 || dy < 0)
        return false;
    deviceX = SHORT(std::min(dx, 32767.0));
    deviceY = SHORT(std::min(dy, 32767.0));
    return true;
}

void GVql5e::ApplyTextColour() { SelectPaint(brushPatternKind_, kBrushSlot, false); }

void GVql5e::ResetTextState() {
    currentFont_ = FontSelection{};
    currentSoftFontId_ = -1;
    textPath_ = 0;
    slantOn_ = 0;
    boldOn_ = 0;
}

// --- Writing the characters ---------------------------------------------------------------

namespace {

// The bytes of a label for one character: "LB", the byte (none for codes up to 3) and ETX; a
// two-byte code "LM1", "LB", its two bytes and 0x00 ETX, then "LM" (or "LM0" for a label
// of its own character). Per character, two-byte text returns to one-byte labels first.
std::string LabelBytes(WORD code, bool twoByte, bool perCharacter) {
    std::string out;
    if (twoByte && code > 0xFF) {
        out = "LM1LB";
        out += char(code >> 8);
        out += char(code & 0xFF);
        out += '\0';
        out += kEtx;
        out += perCharacter ? "LM0" : "LM";
        return out;
    }
    if (twoByte && perCharacter)
        out = "LM0";
    out += "LB";
    if (code > 3)
        out += char(code);
    out += kEtx;
    return out;
}

} // namespace

struct GVql5e::TextRun {
    TextRun(const TextFont& textFont, GVqlDownloadedFont& fontRecord, const GTextString& characters,
            GShortPoint origin, const GTextEscapements* advances, bool wasConverted,
            const GDeviceFontDescription* residentFont, const GShortRect& textClip)
        : font(textFont), record(fontRecord), kind(fontRecord.State()), text(characters),
          description(residentFont), converted(wasConverted),
          twoByte(characters.GetCharSize() == 2), count(characters.GetLength()),
          xs(advances ? advances->XAdvances() : nullptr),
          ys(advances ? advances->YAdvances() : nullptr), clip(textClip),
          width(textFont.face.cellWidth > 0      ? textFont.face.cellWidth
                : textFont.face.averageWidth > 0 ? textFont.face.averageWidth
                                                 : 1),
          height(std::max<int32_t>(textFont.face.height, 1)),
          ascent(textFont.metrics.height > 0 ? textFont.metrics.height : height), x(origin.x),
          y(origin.y) {
        if (advances && advances->Count() < count)
            xs = ys = nullptr;
    }

    // The visibility of a character at (x, y).
    int VisibilityHere() const { return Visibility(clip, x, y, width, height, ascent); }
    void Advance(WORD i) {
        if (xs)
            x += xs[i];
        if (ys)
            y += ys[i];
    }

    const TextFont& font;
    GVqlDownloadedFont& record;
    const LONG kind; // the record's, as the text starts
    const GTextString& text;
    const GDeviceFontDescription* description;
    const bool converted;
    const bool twoByte;
    const WORD count;
    const SHORT* xs;
    const SHORT* ys;
    const GShortRect clip;
    const int32_t width;
    const int32_t height;
    const int32_t ascent;
    // Where the next character goes, in page coordinates; a label's place is shifted by the
    // printable origin when the page's origin is the printable area's.
    int32_t x;
    int32_t y;
    int32_t labelShift = 0;
    bool whole = false;   // the text may go as one run
    bool control = false; // and holds control characters
    std::vector<uint8_t> buffer;
    bool cursorDue = true;
    bool labelSent = false;
    bool angleCleared = false;
    bool forceX = true;
    bool forceY = true;
};

void GVql5e::WriteText(const TextFont& font, GVqlDownloadedFont& record, const GTextString& text,
                       GShortPoint origin, const GTextEscapements* advances, bool converted,
                       const GDeviceFontDescription* description) {
    if (text.GetLength() == 0)
        return;
    TextRun run(font, record, text, origin, advances, converted, description, TextClipRect());
    run.labelShift = edgeToEdge_ == 1 ? printableOrigin_.x : 0;
    run.whole = GoesAsOneRun(run);
    run.control = HoldsControlCharacters(run);
    if (HasCapability(0))
        SendTextParsing(run);
    if (currentFont_.angle != 0.0f && run.kind != GVqlDownloadedFont::kBitmap) {
        WriteRotatedLabels(run);
        return;
    }
    for (WORD i = 0; i < run.count; ++i) {
        if (WriteCharacter(run, i))
            return;
        run.Advance(i);
    }
    FlushTextBuffer(run);
}

// A fixed-pitch text with x advances may go as one run when it stays on its line, is wholly
// visible at its start and ends inside the clip; never a bitmap font's, nor a vertical one,
// nor one with characters the code map left out.
bool GVql5e::GoesAsOneRun(const TextRun& run) const {
    if (run.xs == nullptr || run.font.face.fixedPitch != 1 || run.font.face.vertical == 1 ||
        run.VisibilityHere() != 0 || run.kind == GVqlDownloadedFont::kBitmap)
        return false;
    bool whole = true;
    int64_t lastX = run.x;
    for (WORD i = 0; i < run.count; ++i) {
        if ((run.ys && run.ys[i] != 0) || (run.converted && run.text.GetCharAt(i) == 0))
            whole = false;
        lastX += run.xs[i];
    }
    return whole && lastX <= run.clip.right;
}

// Control characters count only in an upright fixed-pitch text wholly visible at its start.
bool GVql5e::HoldsControlCharacters(const TextRun& run) const {
    if (currentFont_.angle != 0.0f || run.font.face.fixedPitch != 1 || run.VisibilityHere() != 0)
        return false;
    bool control = false;
    for (WORD i = 0; i < run.count; ++i)
        control = control || HoldsControlByte(run.text.GetCharAt(i), run.twoByte);
    return control;
}

// Labels parse one byte per character, but two bytes for a converted two-byte text in a
// soft font.
void GVql5e::SendTextParsing(const TextRun& run) {
    LeaveVector(0, false);
    Send(run.twoByte && run.kind != GVqlDownloadedFont::kResident && run.converted ? "#1B&t38P"
                                                                                   : "#1B&t00P");
}

// A text angle in force: every character that shows goes as a label.
void GVql5e::WriteRotatedLabels(TextRun& run) {
    for (WORD i = 0; i < run.count; ++i) {
        const WORD code = run.text.GetCharAt(i);
        if (run.VisibilityHere() != 2 && code > 3) {
            EnterVector(0);
            ApplyTextColour();
            Send("PU%fA%A0,%fB%A0", run.x + run.labelShift, run.y);
            const std::string bytes = LabelBytes(code, run.twoByte, false);
            SendBytes(bytes.data(), uint32_t(bytes.size()));
        }
        run.Advance(i);
    }
}

bool GVql5e::WriteCharacter(TextRun& run, WORD index) {
    const WORD code = run.text.GetCharAt(index);
    // A character the code map had no code left for is not drawn.
    if (run.converted && code == 0)
        return false;
    const int seen = run.VisibilityHere();
    if (seen == 2)
        return false;
    if (seen == 1) {
        // A character the clip cuts: a label.
        WriteCharacterLabel(run, code);
        return false;
    }
    SHORT deviceX = 0;
    SHORT deviceY = 0;
    if (!ToDevice(run.x, run.y, deviceX, deviceY))
        return false;
    if (run.cursorDue)
        SetUpTextCursor(run);
    PositionTextCursor(run, deviceX, deviceY);
    if (run.whole && !run.labelSent) {
        WriteWholeRun(run);
        return true;
    }
    BufferCharacter(run, code);
    return false;
}

// A label in the text's font at the character's place; a bitmap font drops a text angle
// first, once, and the text no longer goes as one run. The next character sets up its
// cursor again.
void GVql5e::WriteCharacterLabel(TextRun& run, WORD code) {
    FlushTextBuffer(run);
    EnterVector(0);
    if (currentFont_.angle != 0.0f && run.kind == GVqlDownloadedFont::kBitmap &&
        !run.angleCleared) {
        Send("DI1,0");
        currentFont_.angle = 0.0f;
        run.angleCleared = true;
        run.whole = false;
    }
    ApplyTextColour();
    Send("LO%fA%A0", kLabelOrigin);
    if (run.kind == GVqlDownloadedFont::kResident) {
        if (run.description)
            SelectResidentFontForLabel(run.font, *run.description, run.record.CharKind());
        EnterVector(0);
    } else {
        Send("FI%fA%A0", int32_t(currentSoftFontId_));
        if (run.kind == GVqlDownloadedFont::kTrueType) {
            const PageTransform transform = GetTransform();
            const double points =
                double(run.font.face.height) / YResolution() * transform.scale.y * 7200.0;
            Send("SD4,%f25 2/A+25/i25*100/%F2",
                 int32_t(std::isfinite(points) ? std::clamp(points, -1e9, 1e9) : 0));
            Send("SS");
        }
    }
    Send("PU%fA%A0,%fB%A0", run.x + run.labelShift, run.y);
    const std::string bytes = LabelBytes(code, run.twoByte, true);
    SendBytes(bytes.data(), uint32_t(bytes.size()));
    run.labelSent = true;
    run.cursorDue = true;
}

// Character data at a cursor: out of DVL/2, with text transparency and the text colour.
void GVql5e::SetUpTextCursor(TextRun& run) {
    FlushTextBuffer(run);
    LeaveVector(0, false);
    SetSourceTransparency(1);
    ApplyTextColour();
    LeaveVector(0, false);
    run.cursorDue = false;
}

// The cursor moves into the buffer; the next move is told which coordinate the text path
// changes.
void GVql5e::PositionTextCursor(TextRun& run, SHORT deviceX, SHORT deviceY) {
    uint8_t move[32];
    uint32_t length = 0;
    if (FormatMoveTo(move, sizeof move, length, deviceX, deviceY, run.forceX, run.forceY))
        run.buffer.insert(run.buffer.end(), move, move + length);
    run.forceX = textPath_ == 0;
    run.forceY = textPath_ != 0;
}

// The whole text in one piece: one-byte text at once, two-byte text in chunks, each behind
// its transparent-data escape when the text holds control characters.
void GVql5e::WriteWholeRun(TextRun& run) {
    FlushTextBuffer(run);
    if (!run.twoByte) {
        if (run.control)
            SendFormatted("%c&p%dX", kEscape, int(run.count));
        SendBytes(run.text.GetChars(), run.count);
        return;
    }
    std::vector<uint8_t> chunk;
    auto writeChunk = [&] {
        if (chunk.empty())
            return;
        if (run.control)
            SendFormatted("%c&p%dX", kEscape, int(chunk.size()));
        SendBytes(chunk.data(), uint32_t(chunk.size()));
        chunk.clear();
    };
    for (WORD j = 0; j < run.count; ++j) {
        const WORD c = run.text.GetCharAt(j);
        if (c > 0xFF)
            chunk.push_back(uint8_t(c >> 8));
        chunk.push_back(uint8_t(c));
        if (chunk.size() >= kChunk)
            writeChunk();
    }
    writeChunk();
}

// A character's bytes into the buffer. A byte the printer would read as a control (the
// escape among them) goes as transparent data.
void GVql5e::BufferCharacter(TextRun& run, WORD code) {
    std::vector<uint8_t>& buffer = run.buffer;
    if (run.twoByte && code > 0xFF) {
        if (HoldsControlByte(code, true)) {
            const char transparent[] = {kEscape, '&', 'p', '2', 'X'};
            buffer.insert(buffer.end(), transparent, transparent + sizeof transparent);
        }
        buffer.push_back(uint8_t(code >> 8));
        buffer.push_back(uint8_t(code));
    } else {
        if (code < 0x20) {
            const char transparent[] = {kEscape, '&', 'p', '1', 'X'};
            buffer.insert(buffer.end(), transparent, transparent + sizeof transparent);
        }
        buffer.push_back(uint8_t(code));
    }
    if (buffer.size() >= kFlushAt)
        FlushTextBuffer(run);
}

void GVql5e::FlushTextBuffer(TextRun& run) {
    if (!run.buffer.empty())
        SendBytes(run.buffer.data(), uint32_t(run.buffer.size()));
    run.buffer.clear();
}

// --- A text ---------------------------------------------------------------------------------

WORD GVql5e::VisitTextStringGraphic(GTextStringGraphic* graphic) {
    GTextFont* textFont = graphic ? graphic->GetFont() : nullptr;
    GTextString* text = graphic ? graphic->GetText() : nullptr;
    if (textFont == nullptr || text == nullptr || text->GetLength() == 0)
        return TakePendingError();
    if (textFont->Body() == nullptr)
        return kTextNotDrawn;
    const TextFont font = ReadTextFont(textFont);
    const LONG textKind = text->GetKind();
    const bool label = HasCapability(0);
    if (!label &&
        ((font.lastChar > 255 && !(font.face.renderFlags & GTextFontFace::kWideCodesAllowed)) ||
         font.SyntheticBold() || font.SyntheticItalic()))
        return DrawTextAsBitmapLabels(graphic);

    // The font's record: the one it holds while valid, the list's, or a new one.
    GVqlDownloadedFontRef* ref = ValidCacheRef(textFont);
    if (ref == nullptr)
        if (std::unique_ptr<GVqlDownloadedFontRef> found = fontList_->FindMatching(QueryOf(font))) {
            ref = found.release();
            delete textFont->TakeCacheObject();
            textFont->SetCacheObject(ref);
        }
    const PageTransform transform = GetTransform();
    if (ref == nullptr)
        ref = RealiseTextFont(font, textKind, transform);
    // Neither glyph bitmaps nor outlines, and no printer font: not drawn here; the font-choice
    // query told the caller so.
    if (ref == nullptr)
        return TakePendingError();

    GVqlDownloadedFont& record = *ref->Font();
    // The record a text is written with is not released to make room for its own download.
    record.SetLastUse(kInUse);
    codeMap_.SetMode(label ? 1 : 0);
    if (record.State() == GVqlDownloadedFont::kResident)
        WriteResidentText(record, font, *text, *graphic);
    else
        WriteSoftFontText(record, font, *text, *graphic, transform);
    record.SetLastUse(useStamp_++);
    return TakePendingError();
}

GVqlDownloadedFontRef* GVql5e::RealiseTextFont(const TextFont& font, LONG textKind,
                                               const PageTransform& transform) {
    GTextFont* textFont = font.font;
    const GDeviceFontDescription* description = nullptr;
    if (textKind != 1 && !(font.face.renderFlags & GTextFontFace::kNoResidentFont))
        description = FindResidentFont(font, font.face.weight, font.face.italic, nullptr);
    const LONG charKind = IsTwoByteKind(textKind) ? 2 : textKind;
    if (description) {
        auto made = GVqlDownloadedFontRef::Create(this, this);
        made->SetKind(GVqlDownloadedFont::kResident);
        made->Font()->SetDescription(description);
        made->Font()->SetCharKind(textKind);
        const int32_t span = int32_t(font.lastChar) - int32_t(font.firstChar) + 1;
        DWORD blocks = 1;
        DWORD extra = 0;
        if (span >= 256) {
            blocks = DWORD(span + 255) / 256;
            extra = 1;
        }
        made->AddMemory((blocks + GetMemoryMode() + extra) * 1024);
        return Attach(textFont, *fontList_, font, std::move(made));
    }
    if ((font.face.technology & GTextFontFace::kOutlineData) && font.file &&
        (TrueTypeFits(font) || !(font.face.technology & GTextFontFace::kBitmapData))) {
        auto made = GVqlDownloadedFontRef::Create(this, this);
        made->SetKind(GVqlDownloadedFont::kTrueType);
        made->Font()->SetCharKind(charKind);
        made->SetName(SoftFontName(nextSoftFontNumber_++, "TT", font.name));
        GVqlDownloadedFont& record = *made->Font();
        record.SetLastUse(kInUse);
        GVqlDownloadedFontRef* ref = Attach(textFont, *fontList_, font, std::move(made));
        if (!DownloadTrueTypeHeader(font, record)) {
            record.SetCharLimit(0);
            record.SetLastUse(useStamp_);
        } else {
            DownloadTrueTypeBasics(font, record);
        }
        return ref;
    }
    if (font.face.technology & GTextFontFace::kBitmapData) {
        auto made = GVqlDownloadedFontRef::Create(this, this);
        made->SetKind(GVqlDownloadedFont::kBitmap);
        made->Font()->SetCharKind(charKind);
        made->SetName(SoftFontName(nextSoftFontNumber_++, "BM", font.name));
        const int32_t span = int32_t(font.lastChar) - int32_t(font.firstChar) + 1;
        made->Font()->SetCharLimit(WORD(std::clamp<int32_t>(span, 0, 1024)));
        GVqlDownloadedFont& record = *made->Font();
        record.SetLastUse(kInUse);
        GVqlDownloadedFontRef* ref = Attach(textFont, *fontList_, font, std::move(made));
        GScaledFont scaled(textFont, transform.scale.x, transform.scale.y);
        DownloadBitmapHeader(font, scaled, record);
        return ref;
    }
    return nullptr;
}

void GVql5e::WriteResidentText(GVqlDownloadedFont& record, const TextFont& font,
                               const GTextString& text, const GTextStringGraphic& graphic) {
    const GDeviceFontDescription* description = record.Description();
    if (description == nullptr)
        return;
    const LONG textKind = text.GetKind();
    LONG symbolKind = textKind;
    if (description->CodeList().IndexOf(textKind) == GFontCodeList::kNoIndex)
        symbolKind = textKind == 16 && description->Tag() == 16 ? 16 : font.face.charKind;
    else if (textKind == 3 && (description->Tag() == 0x35 || description->Tag() == 0x36 ||
                               description->Tag() == 0x37))
        symbolKind = description->Tag();
    record.SetCharKind(symbolKind);
    SelectResidentFont(font, *description, symbolKind);
    const GShortPoint origin = graphic.GetStartPosition();
    const GTextEscapements* advances = graphic.GetEscapements();
    if (symbolKind == textKind) {
        WriteText(font, record, text, origin, advances, false, description);
    } else {
        CodeMapTranslator translator(codeMap_);
        const GTextString converted(text, symbolKind, &translator);
        WriteText(font, record, converted, origin, advances, true, description);
    }
}

void GVql5e::WriteSoftFontText(GVqlDownloadedFont& record, const TextFont& font,
                               const GTextString& text, const GTextStringGraphic& graphic,
                               const PageTransform& transform) {
    const GShortPoint origin = graphic.GetStartPosition();
    const GTextEscapements* advances = graphic.GetEscapements();
    const LONG charKind = record.CharKind();
    const bool same = charKind == text.GetKind();
    CodeMapTranslator translator(codeMap_);
    std::unique_ptr<GTextString> converted;
    if (!same)
        converted = std::make_unique<GTextString>(text, charKind, &translator);
    const GTextString& mapped = same ? text : *converted;
    if (record.State() == GVqlDownloadedFont::kTrueType) {
        DownloadTrueTypeChars(font, record, text, mapped);
        SelectTrueTypeFont(font, record, charKind);
        WriteText(font, record, mapped, origin, advances, !same, nullptr);
    } else {
        GScaledFont scaled(font.font, transform.scale.x, transform.scale.y);
        DownloadBitmapChars(font, scaled, record, text, mapped);
        SelectBitmapFont(scaled.ScaledHeight(), record, charKind);
        WriteText(font, record, mapped, origin, advances, !same, nullptr);
    }
}

// --- The bitmap label path ------------------------------------------------------------------

WORD GVql5e::DrawTextAsBitmapLabels(GTextStringGraphic* graphic) {
    GTextFont* textFont = graphic->GetFont();
    GTextString* text = graphic->GetText();
    const TextFont font = ReadTextFont(textFont);
    codeMap_.SetMode(HasCapability(0) ? 1 : 0);
    CodeMapTranslator translator(codeMap_);
    const GTextString codes(*text, 2, &translator);

    GVqlDownloadedFontRef* ref = ValidCacheRef(textFont);
    if (ref == nullptr) {
        auto made = GVqlDownloadedFontRef::Create(this, this);
        made->SetKind(GVqlDownloadedFont::kBitmap);
        made->Font()->SetCharKind(2);
        made->Font()->MarkLabelFont();
        ref = Attach(textFont, *fontList_, font, std::move(made));
    }
    GVqlDownloadedFont& record = *ref->Font();
    record.SetLastUse(kInUse);
    const PageTransform transform = GetTransform();
    GScaledFont scaled(textFont, transform.scale.x, transform.scale.y);

    const uint32_t unsent = CharactersToSend(record, codes);
    LeaveVector(0, false);
    SetSourceTransparency(1);
    ApplyTextColour();
    const DWORD height = DWORD(std::max<int32_t>(scaled.ScaledHeight(), 0));
    MakeRoom((height / 8) * height * unsent);
    const GShortRect clip = TextClipRect();
    const int32_t width = font.face.cellWidth > 0      ? font.face.cellWidth
                          : font.face.averageWidth > 0 ? font.face.averageWidth
                                                       : 1;
    const int32_t cellHeight = std::max<int32_t>(font.face.height, 1);
    const int32_t ascent = font.metrics.height > 0 ? font.metrics.height : cellHeight;

    const GTextEscapements* advances = graphic->GetEscapements();
    const SHORT* xs = advances ? advances->XAdvances() : nullptr;
    const SHORT* ys = advances ? advances->YAdvances() : nullptr;
    if (advances && advances->Count() < codes.GetLength())
        xs = ys = nullptr;
    int32_t x = graphic->GetStartPosition().x;
    int32_t y = graphic->GetStartPosition().y;
    DWORD sent = 0;
    for (WORD i = 0; i < codes.GetLength(); ++i) {
        const WORD code = codes.GetCharAt(i);
        const int32_t atX = x;
        const int32_t atY = y;
        if (xs)
            x += xs[i];
        if (ys)
            y += ys[i];
        // A character left without a code is not drawn.
        if (code == 0)
            continue;
        // The block takes its id even when the character is skipped, so the ids the blocks
        // get follow the text's order whatever the clip.
        const DWORD block = record.BlockId(code);
        const int seen = Visibility(clip, atX, atY, width, cellHeight, ascent);
        if (seen == 2)
            continue;
        if (!record.IsUsed(code)) {
            const WORD source = i < text->GetLength() ? text->GetCharAt(i) : code;
            sent += DownloadLabelCharacter(record, font, scaled, block, code, source);
        }
        if (seen == 1)
            SendCharacterAsLabel(atX, atY, block, code);
        else
            WriteLabelFontCharacter(atX, atY, block, code, scaled);
    }
    if (sent)
        record.AddBytes(sent);
    record.SetLastUse(useStamp_++);
    return TakePendingError();
}

DWORD GVql5e::DownloadLabelCharacter(GVqlDownloadedFont& record, const TextFont& font,
                                     GScaledFont& scaled, DWORD block, WORD code, WORD source) {
    LeaveVector(0, false);
    if (!record.IsBlockHeaderSent(code)) {
        const DWORD mode = GetMemoryMode();
        MakeRoom(mode * 1024 + 1682);
        const std::vector<uint8_t> header = BitmapHeader(font, scaled, true, block);
        Send("#1B*c%fA%A0D", int32_t(block));
        Send("#1B)s%fA%A0W", int32_t(header.size()));
        SendBytes(header.data(), uint32_t(header.size()));
        record.AddBytes(DWORD(header.size()));
        record.AddBytes(mode * 1024 + 1674);
        record.MarkBlockHeaderSent(code);
    }
    record.AddUsed(code);
    GGlyphCell cell;
    GByteBlock* bits = nullptr;
    const DWORD size = scaled.GlyphBitmap(source, 0, cell, bits);
    const std::unique_ptr<GByteBlock> owned(bits);
    DWORD sent = 0;
    if (size != 0 && bits && bits->GetData()) {
        Send("#1B*c%fA%A0D", int32_t(block));
        Send("#1B*c%fA%A0E", int32_t(code & 0xFF));
        SHORT advance = 0;
        if (font.font->Width(source, advance))
            advance = SHORT(std::clamp<int32_t>(int32_t(advance * scaled.XScale()), -8192, 8191));
        SendBitmapCharacter(cell, advance, bits->GetData(), size);
        sent = 16 + size;
    }
    record.AddCharacters(1);
    return sent;
}

void GVql5e::SendCharacterAsLabel(int32_t atX, int32_t atY, DWORD block, WORD code) {
    EnterVector(0);
    ApplyTextColour();
    SendFormatted("DI;");
    currentFont_.angle = 0.0f;
    SendFormatted("PU%d,%d;", int(atX), int(atY));
    SendFormatted("LO%d;", kLabelOrigin);
    const SHORT rotation = rotation_;
    if (rotation > 0) {
        SendFormatted("RO;");
        rotation_ = 0;
    }
    SendFormatted("SB1FI%d;", int(block));
    SendFormatted("LB%c%c;", char(code & 0xFF), kEtx);
    if (rotation > 0) {
        rotation_ = -1;
        SetRotation(rotation);
    }
    SendFormatted("SB;");
    LeaveVector(0, false);
    SetSourceTransparency(1);
    ApplyTextColour();
}

void GVql5e::WriteLabelFontCharacter(int32_t atX, int32_t atY, DWORD block, WORD code,
                                     const GScaledFont& scaled) {
    SHORT deviceX = 0;
    SHORT deviceY = 0;
    if (!ToDevice(atX, atY, deviceX, deviceY))
        return;
    MoveTo(deviceX, deviceY, false, false);
    currentFont_.name = "No Font";
    currentFont_.id = block;
    currentFont_.height = float(scaled.ScaledHeight());
    currentFont_.symbolSet = 2;
    SelectSoftFontId(SHORT(block));
    const uint8_t low = uint8_t(code & 0xFF);
    if (low < 0x20)
        SendFormatted("%c&p1X", kEscape);
    SendBytes(&low, 1);
}

// --- Font-choice queries --------------------------------------------------------------------

DWORD GVql5e::QueryFontSupport(GTextFont* textFont) {
    if (textFont == nullptr)
        return kChoiceNotDownloadable;
    const TextFont font = ReadTextFont(textFont);
    const bool label = HasCapability(0);
    const LONG charKind = font.face.charKind;
    if (!label &&
        ((charKind >= 17 && charKind <= 23) || font.SyntheticBold() || font.SyntheticItalic()))
        return kChoiceLabelPath;
    if (font.angle != 0.0f && (font.face.wantsItalic || font.SyntheticBold()))
        return kChoiceLabelPath;
    DWORD answer = 0;
    if (font.face.technology & GTextFontFace::kOutlineData)
        answer |= kChoiceOutline;
    if (font.face.technology & GTextFontFace::kBitmapData) {
        answer |= kChoiceBitmap;
        fontDownloadFlag_ = 1;
        if (const GDeviceFontDescription* description =
                FindResidentFont(font, font.face.weight, font.face.italic, nullptr))
            answer = description->FontKind() >= 4 && description->FontKind() <= 6
                         ? kChoiceResident | kChoiceResidentKind
                         : kChoiceResident;
    } else {
        answer |= kChoiceNotDownloadable;
    }
    if (!label && font.lastChar > 255 && !(answer & (kChoiceResident | kChoiceResidentKind)))
        answer = kChoiceLabelPath;
    return answer;
}

DWORD GVql5e::QueryFontSupportFor(const GTextFontFace& face, const KvCString& name, WORD lastChar,
                                  LONG realisationKind, LONG lookupMode, const char*& code,
                                  LONG italicWish, WORD wantedWeight,
                                  const GDeviceFontDescription*& description) {
    code = nullptr;
    description = nullptr;
    const bool label = HasCapability(0);
    if (wantedWeight > face.weight || (italicWish && !face.italic) ||
        (!label && face.charKind >= 17 && face.charKind <= 23))
        return kChoiceLabelPath;
    DWORD answer = realisationKind == 0                           ? kChoiceBitmap
                   : realisationKind == 1 || realisationKind == 2 ? kChoiceBitmap | kChoiceOutline
                                                                  : kChoiceNotDownloadable;
    if (!(answer & kChoiceNotDownloadable)) {
        fontDownloadFlag_ = 1;
        TextFont font;
        font.face = face;
        font.name = name;
        const GDeviceFontList* list = nullptr;
        if (const GDeviceFontDescription* found =
                FindResidentFont(font, wantedWeight, italicWish, &list)) {
            description = found;
            if (lookupMode == 0 && found->ExtraCode() != 0)
                code = list->LookupShortKey(found->ExtraCode());
            else if (lookupMode == 1)
                code = list->LookupLongKey(DWORD(face.charKind));
            answer = found->FontKind() >= 4 && found->FontKind() <= 6
                         ? kChoiceResident | kChoiceResidentKind
                         : kChoiceResident;
        }
    }
    if (!label && lastChar > 255 && !(answer & (kChoiceResident | kChoiceResidentKind)))
        answer = kChoiceLabelPath;
    return answer;
}
