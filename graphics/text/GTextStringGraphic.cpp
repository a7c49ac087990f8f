/*
 * Builds, copies, compares and persists a graphic that draws one run of text. Both position-taking
 * constructors pass their points to Make, which limits the count to 65,535, takes the first point
 * as the start, wraps the characters in a GTextString and turns the differences between
 * neighbouring points into x and y advance tables. The graphic owns its font, text and advances:
 * the copy constructor duplicates each one, the destructor deletes them, SetFont replaces the
 * font, and Restore replaces all three only after a whole version-1 record has been read. TellFont
 * hands the text to the font before each save and in OwnBorrowedData. The static helpers answer
 * questions about double-byte code sets and adjust an advance table, and they need no instance.
 */
#include "graphics/text/GTextStringGraphic.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GTextSpacing.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <memory>

KV_REGISTER_CLASS(GTextStringGraphic);

namespace {

// Make clamps counts to this, so every length handed on as a WORD fits.
constexpr ULONG kLongestText = 0xFFFF;

// A half-open range of character codes.
struct Area {
    WORD from;
    WORD to;
};

// True when the code lies in any of the half-open areas. An empty list gives false.
bool InAreas(WORD code, std::initializer_list<Area> areas) {
    return std::any_of(areas.begin(), areas.end(),
                       [code](const Area& a) { return code >= a.from && code < a.to; });
}

// Code sets 20 and 22 have no case here, so they answer false like any unlisted set. Set 19 tests
// the lead and trail bytes separately rather than whole ranges. For example, 0xA140 (lead 0xA1,
// trail 0x40) is user-defined, while 0xA17E is not, because 0x7E falls outside both trail ranges.
bool IsUserDefined(LONG codeSet, WORD c) {
    const auto lead = BYTE(c >> 8);
    const auto trail = BYTE(c & 0xFF);
    switch (codeSet) {
    case 16:
        return InAreas(c, {{0xE000, 0xEDE8}});
    case 17:
        return InAreas(c, {{0xF040, 0xF9FD}});
    case 18:
        return InAreas(c, {{0x9A41, 0xA0FF}, {0xAA41, 0xAFFF}, {0xF8A1, 0xFEFF}});
    case 19:
        if (lead >= 0xA1 && lead < 0xA7)
            return (trail >= 0x40 && trail < 0x7E) || (trail >= 0x80 && trail < 0xA0);
        if ((lead >= 0xAA && lead < 0xAF) || (lead >= 0xF8 && lead < 0xFE))
            return trail >= 0xA1 && trail < 0xFE;
        return false;
    case 21:
        return InAreas(c, {{0xC9A1, 0xC9FF}, {0xFEA1, 0xFEFF}});
    case 23:
        return InAreas(c, {{0x8140, 0x8DFF}, {0x8E40, 0xA0FF}, {0xC6A1, 0xC8FF}, {0xFA40, 0xFEFF}});
    default:
        return false;
    }
}

// The advances of one coordinate, or null when every position has the same one.
GShortTable* AdvancesOf(const GShortPoint* p, ULONG n, SHORT GShortPoint::*coordinate) {
    // First pass: look for any two neighbours that differ in this coordinate. When n is 0 or 1 the
    // loop never runs, so the result is null.
    bool moves = false;
    for (ULONG i = 0; i + 1 < n && !moves; ++i)
        moves = p[i + 1].*coordinate != p[i].*coordinate;
    if (!moves)
        return nullptr;
    // The table has n entries, but only the first n-1 are set, each as the SHORT difference to the
    // next position. For example, x values of 10, 25 and 31 give 15 and 6.
    auto* table = new GShortTable(n);
    for (ULONG i = 0; i + 1 < n; ++i)
        table->Set(i, SHORT(p[i + 1].*coordinate - p[i].*coordinate));
    return table;
}

template <class T>
T* CopyOf(const T* object) {
    // Null stays null. Otherwise the object is deep-copied through duplicate() and cast back to T.
    return object ? static_cast<T*>(object->duplicate()) : nullptr;
}

// The same pointer (both null included) counts as equal. If only one is null, the result is false.
bool SameOrEqual(const MPersistentObject* a, const MPersistentObject* b) {
    return a == b || (a && b && a->IsSameContents(b));
}

} // namespace

GTextStringGraphic::GTextStringGraphic() : GGraphic(nullptr, 0) {}

GTextStringGraphic::GTextStringGraphic(GTextFont* font, const WCHAR* characters, BOOL owned,
                                       LONG codeSet, const GPointArray& positions, ULONG count,
                                       GGraphicBundle* bundle)
    : GGraphic(bundle, 0) {
    // Never uses more points than the array holds, and a null point array counts as zero, which
    // leaves the graphic empty.
    Make(font, characters, owned, codeSet, positions.points,
         std::min(count, positions.points ? positions.count : 0));
}

GTextStringGraphic::GTextStringGraphic(GTextFont* font, const WCHAR* characters, BOOL owned,
                                       LONG codeSet, const GShortPoint* positions, ULONG count,
                                       GGraphicBundle* bundle)
    : GGraphic(bundle, 0) {
    // A null position pointer forces the count to 0, so Make never reads through it.
    Make(font, characters, owned, codeSet, positions, positions ? count : 0);
}

void GTextStringGraphic::Make(GTextFont* font, const WCHAR* characters, BOOL owned, LONG codeSet,
                              const GShortPoint* positions, ULONG count) {
    font_ = font;
    // Characters beyond 65,535 are dropped without notice.
    const ULONG n = std::min(count, kLongestText);
    // With no positions, the start keeps its default.
    if (n != 0)
        start_ = positions[0];
    // The ownership flag and the pointer to free are set only for owned characters. With a zero
    // count or null characters, the buffer is empty.
    const GTextBuffer buffer =
        n != 0 && characters
            ? GTextBuffer{owned ? 1 : 0, owned ? const_cast<WCHAR*>(characters) : nullptr,
                          characters, n}
            : GTextBuffer{};
    // An owned array that the empty buffer does not take is freed here, since nothing else would
    // own it.
    if (n == 0 && owned)
        GTextString::FreeChars(const_cast<WCHAR*>(characters));
    // The length comes from the buffer rather than from n, so null characters give a text with the
    // empty buffer's count.
    text_ = new GTextString(buffer, WORD(buffer.count), 2, codeSet);
    // Advances come from the positions even when the characters were null. Either table may be
    // null when every position shares that coordinate.
    advances_ = new GTextEscapements(AdvancesOf(positions, n, &GShortPoint::x),
                                     AdvancesOf(positions, n, &GShortPoint::y), WORD(n));
}

// Each owned part is duplicated, so the copy and the original can each be destroyed on their own.
GTextStringGraphic::GTextStringGraphic(const GTextStringGraphic& other)
    : GGraphic(other), font_(CopyOf(other.font_)), text_(CopyOf(other.text_)),
      advances_(CopyOf(other.advances_)), word_(other.word_), start_(other.start_) {}

GTextStringGraphic::~GTextStringGraphic() {
    delete font_;
    delete text_;
    delete advances_;
}

// Passing the font already held does nothing. Without this check, the font would be deleted and
// the dangling pointer then kept.
void GTextStringGraphic::SetFont(GTextFont* font) {
    if (font == font_)
        return;
    delete font_;
    font_ = font;
}

WORD GTextStringGraphic::Apply(GCommandVisitor* visitor) {
    // Returns 0 when there is no visitor.
    return visitor ? visitor->VisitTextStringGraphic(this) : 0;
}

void GTextStringGraphic::TellFont() const {
    // Does nothing until both font and text exist.
    if (font_ && text_)
        font_->PrepareAndQuery(text_, font_->Kind() == 1 ? 1 : 2);
}

void GTextStringGraphic::OwnBorrowedData() {
    TellFont();
    if (text_)
        text_->OwnCharacters();
}

bool GTextStringGraphic::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // When SameClass gives null, the whole result is false.
    const GTextStringGraphic* same = SameClass(*this, other);
    return same && GCommand::IsSameContents(other) && word_ == same->word_ &&
           start_ == same->start_ && SameOrEqual(font_, same->font_) &&
           SameOrEqual(text_, same->text_) && SameOrEqual(advances_, same->advances_);
}

bool GTextStringGraphic::HasUserDefinedCharacters(const GTextString& text) {
    // Only texts of 2-byte characters are scanned, with the text's kind used as the code set. The
    // loop stops at the first character found.
    if (text.GetCharSize() != 2)
        return false;
    for (WORD i = 0; i < text.GetLength(); ++i)
        if (IsUserDefined(text.GetKind(), text.GetCharAt(i)))
            return true;
    return false;
}

// Each range is inclusive. For example, 0x81 is a lead byte in sets 17, 19, 21 and 23, but not in
// 18 or 20 (which start at 0xA1) or in 22 (which starts at 0x84).
bool GTextStringGraphic::IsLeadByte(LONG codeSet, BYTE byte) {
    switch (codeSet) {
    case 17:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 18:
    case 20:
        return byte >= 0xA1 && byte <= 0xFE;
    case 19:
    case 21:
    case 23:
        return byte >= 0x81 && byte <= 0xFE;
    case 22:
        return byte >= 0x84 && byte <= 0xF9;
    default:
        return false;
    }
}

int GTextStringGraphic::BytesPerCharacter(LONG codeSet) {
    if (codeSet == 1 || codeSet == 16)
        return 1;
    // Sets 17 to 23 give 2. Any other set gives 0.
    return codeSet >= 17 && codeSet <= 23 ? 2 : 0;
}

SHORT GTextStringGraphic::JustifyAdvances(const GTextSpacing* spacing, const GTextFont* font,
                                          const GTextString* text, GShortTable& advances) {
    // Advances are adjusted only with an active spacing and a text present. The sum below is taken
    // in every case.
    if (spacing && spacing->AddsExtraSpace() && text) {
        SHORT* values = advances.MutableValues();
        // Without a font, the break character is 0, so only code-0 characters receive the break
        // extra.
        const WORD breakChar = font ? WORD(font->BreakChar()) : WORD(0);
        // Only as many advances as both text and table provide are changed. For example, a
        // 5-character text over 3 advances changes the first 3.
        const ULONG n = std::min<ULONG>(text->GetLength(), advances.Count());
        for (ULONG i = 0; i < n; ++i) {
            const SHORT extra = text->GetCharAt(WORD(i)) == breakChar
                                    ? spacing->GetBreakExtra()
                                    : spacing->GetCharacterExtra();
            // Each addition wraps to 16 bits.
            values[i] = SHORT(values[i] + extra);
        }
    }
    // The total is summed in 32 bits and then cut to 16, so a total of 40,000 comes back as
    // -25,536.
    int32_t sum = 0;
    for (ULONG i = 0; i < advances.Count(); ++i)
        sum += advances.At(i);
    return SHORT(sum);
}

void GTextStringGraphic::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    // TellFont runs before the save on both the stream path and the file path.
    TellFont();
    Save(stream);
}

void GTextStringGraphic::writeFieldsToFile(KvBinaryFile& file) const {
    TellFont();
    Save(file);
}

// The order of these fields is exactly what Restore reads back, so a change to one must be matched
// in the other.
void GTextStringGraphic::Save(MFieldWriter out) const {
    out.WriteBase<GGraphic>(*this)
        .Version(kVersion)
        .PutObject(font_)
        .PutObject(text_)
        .PutObject(advances_)
        .PutUShort(word_)
        .PutShort(start_.x)
        .PutShort(start_.y);
}

void GTextStringGraphic::Restore(MFieldReader in) {
    // A failed graphic part or a different version returns before any field changes.
    if (!RestoreGraphic(in) || !in.Version(kVersion))
        return;
    GTextFont* font = nullptr;
    GTextString* text = nullptr;
    GTextEscapements* advances = nullptr;
    WORD word = 0;
    GShortPoint start;
    // The && chain stops at the first failed read, so every later local keeps its initial value.
    const bool whole = in.GetOwnedAs<GTextFont>(font) && in.GetOwnedAs<GTextString>(text) &&
                       in.GetOwnedAs<GTextEscapements>(advances) && in.GetUShort(word) &&
                       in.GetShort(start.x) && in.GetShort(start.y);
    // These holders own whatever was read, so the parts of a record cut short are freed on return.
    std::unique_ptr<GTextFont> readFont(font);
    std::unique_ptr<GTextString> readText(text);
    std::unique_ptr<GTextEscapements> readAdvances(advances);
    if (!whole)
        return;
    // The old parts are deleted only after all the new ones are in hand.
    delete font_;
    delete text_;
    delete advances_;
    font_ = readFont.release();
    text_ = readText.release();
    advances_ = readAdvances.release();
    word_ = word;
    start_ = start;
}
