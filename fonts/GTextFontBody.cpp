/*
 * Implements the shared body of a text font: storing its supplied fields, answering widths and
 * glyph queries through the owned width source, tracking used characters, and comparing or
 * refreshing bodies. Width and Widths both ask widthSource_ with fontHandle_, so a body without a
 * source answers no widths. Widths splits the requested range into two parts: codes outside
 * metrics_.firstChar..lastChar get the default character's width, and codes inside are asked of
 * the source in bulk, then one by one. MarkUsed feeds used_, and WalkUsed later visits it in
 * ascending order, calling the derived PrepareCharacter before Prepare. Save and Restore use the
 * same field order, and Restore changes nothing until every field has been read.
 */
#include "fonts/GTextFontBody.h"

#include "graphics/GTextString.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <limits>

namespace {

// The field order here must match ReadMetrics exactly; the stream carries no field names, so
// reordering either side breaks every stored body.
void WriteMetrics(MFieldWriter& out, const GTextMetrics& m) {
    out.PutUShort(m.word1).PutUShort(m.word2).PutShort(m.height).PutShort(m.short4);
    out.PutShort(m.short5).PutLong(m.long1).PutLong(m.long2).PutLong(m.long3);
    out.PutShort(m.short6).PutLong(m.long4).PutFloat(m.float1).PutFloat(m.float2);
    out.PutShort(m.short7).PutLong(m.long5).PutLong(m.long6).PutShort(m.short8);
    out.PutShort(m.short9).PutUShort(m.firstChar).PutUShort(m.lastChar);
    out.PutUShort(m.defaultChar).PutShort(m.breakChar);
}

// The && chain stops at the first field that fails to read and leaves the later fields of m as
// they were; Restore then discards m.
bool ReadMetrics(MFieldReader& in, GTextMetrics& m) {
    return in.GetUShort(m.word1) && in.GetUShort(m.word2) && in.GetShort(m.height) &&
           in.GetShort(m.short4) && in.GetShort(m.short5) && in.GetLong(m.long1) &&
           in.GetLong(m.long2) && in.GetLong(m.long3) && in.GetShort(m.short6) &&
           in.GetLong(m.long4) && in.GetFloat(m.float1) && in.GetFloat(m.float2) &&
           in.GetShort(m.short7) && in.GetLong(m.long5) && in.GetLong(m.long6) &&
           in.GetShort(m.short8) && in.GetShort(m.short9) && in.GetUShort(m.firstChar) &&
           in.GetUShort(m.lastChar) && in.GetUShort(m.defaultChar) && in.GetShort(m.breakChar);
}

// Angles are stored as their degree values, and ReadAngles rebuilds the GAngle values from those
// floats.
void WriteAngles(MFieldWriter& out, const GTextAngleBlock& a) {
    out.PutFloat(a.escapement.Degrees()).PutFloat(a.orientation.Degrees()).PutUShort(a.word);
    out.PutLong(a.value1).PutLong(a.value2).PutLong(a.value3).PutLong(a.flags);
    out.PutFloat(a.third.Degrees()).PutLong(a.value4).PutULong(a.value5);
}

bool ReadAngles(MFieldReader& in, GTextAngleBlock& a) {
    float escapement = 0;
    float orientation = 0;
    float third = 0;
    // The floats go into locals so that a's angles are assigned only after every read succeeds;
    // a's other fields may already be written when a read fails.
    if (!(in.GetFloat(escapement) && in.GetFloat(orientation) && in.GetUShort(a.word) &&
          in.GetLong(a.value1) && in.GetLong(a.value2) && in.GetLong(a.value3) &&
          in.GetLong(a.flags) && in.GetFloat(third) && in.GetLong(a.value4) &&
          in.GetULong(a.value5)))
        return false;
    a.escapement = escapement;
    a.orientation = orientation;
    a.third = third;
    return true;
}

// A null source stays null; otherwise the duplicate is cast back, which gives null if duplicate
// returns an object of an unrelated class.
GFontWidthSource* CopyOf(const GFontWidthSource* source) {
    return source ? dynamic_cast<GFontWidthSource*>(source->duplicate()) : nullptr;
}

} // namespace

// Every body takes a fresh entry id when made; Restore later overwrites it with the stored one.
GTextFontBody::GTextFontBody() { SetEntryId(GFontDatabase::NextEntryId()); }

GTextFontBody::GTextFontBody(const GTextMetrics& metrics, const KvCString& name, LONG nameValue,
                             SHORT word, const GTextAngleBlock& angles,
                             GFontWidthSource* widthSource, DWORD fontHandle)
    : fontHandle_(fontHandle), metrics_(metrics), name_(name), nameValue_(nameValue), word_(word),
      angles_(angles), widthSource_(widthSource) {
    SetEntryId(GFontDatabase::NextEntryId());
}

// The entry id and stamp come through the GFontEntry base, and the width source is deep-copied so
// each body deletes only its own; references_, used_ and cache_ start empty.
GTextFontBody::GTextFontBody(const GTextFontBody& other)
    : GFontEntry(other), state_(other.state_), fontHandle_(other.fontHandle_),
      metrics_(other.metrics_), name_(other.name_), nameValue_(other.nameValue_),
      word_(other.word_), angles_(other.angles_), widthSource_(CopyOf(other.widthSource_.get())),
      driverWord_(other.driverWord_), driverLong_(other.driverLong_) {}

GTextFontBody::~GTextFontBody() = default;

BOOL GTextFontBody::Prepare() { return 1; }

// The stamp saturates instead of wrapping: once it reaches 0xFFFFFFFF it stays there and never
// returns to 0.
void GTextFontBody::BumpStamp() {
    if (Stamp() != std::numeric_limits<DWORD>::max())
        SetStamp(Stamp() + 1);
}

// Only the kPrepared bit changes; the other bits of angles_.flags, which are stored and copied
// with the angles, are kept.
void GTextFontBody::SetPrepared(bool prepared) {
    if (prepared)
        angles_.flags |= GTextAngleBlock::kPrepared;
    else
        angles_.flags &= ~GTextAngleBlock::kPrepared;
}

// Passing the attached pointer again must not reset, because reset would delete the object still
// in use; a different pointer deletes the old one.
void GTextFontBody::SetCacheObject(GTextFontCache* cache) {
    if (cache != cache_.get())
        cache_.reset(cache);
}

GTextFontCache* GTextFontBody::TakeCacheObject() { return cache_.release(); }

// Without a width source the answer is 0 and width is left untouched.
BOOL GTextFontBody::Width(WORD code, SHORT& width) {
    return widthSource_ && widthSource_->Width(fontHandle_, code, width) ? 1 : 0;
}

// fetched and cached live for one Widths call: the first request asks the source for defaultChar's
// width, and later ones reuse cached; a failed fetch leaves fetched false, so the next request
// tries again.
bool GTextFontBody::DefaultWidth(SHORT& width, bool& fetched, SHORT& cached) {
    if (!fetched) {
        if (!Width(metrics_.defaultChar, cached))
            return false;
        fetched = true;
    }
    width = cached;
    return true;
}

BOOL GTextFontBody::Widths(WORD first, WORD last, GShortTable& widths) {
    if (first > last)
        return 0;
    // One entry per code; first 0 and last 0xFFFF give 65536 entries.
    widths = GShortTable(ULONG(last - first) + 1);
    SHORT* out = widths.MutableValues();
    bool fetched = false;
    SHORT defaultWidth = 0;
    // low > high marks a font with no characters, and every code then gets the default width.
    const WORD low = metrics_.firstChar;
    const WORD high = metrics_.lastChar;
    // Codes outside the font's range: the default width. A range wholly below or above
    // the font's characters is that alone.
    if (first < low || last > high || low > high) {
        SHORT width = 0;
        if (!DefaultWidth(width, fetched, defaultWidth))
            return 0;
        // The counter is uint32_t so that last = 0xFFFF ends the loop instead of wrapping a WORD
        // back to 0.
        for (uint32_t code = first; code <= last; ++code)
            if (code < low || code > high || low > high)
                out[code - first] = width;
        // Example with font range 32..126: a request for 0..20 gets only default widths and
        // returns here; a request for 20..40 fills 20..31 with the default and goes on for 32..40.
        if (last < low || first > high || low > high)
            return 1;
    }
    // from..to is the overlap of the request with the font's range; it is non-empty here because
    // the disjoint cases returned above.
    const WORD from = first > low ? first : low;
    const WORD to = last < high ? last : high;
    GShortTable inside;
    // The bulk answer is used only when it has exactly one width per code of from..to; a table of
    // any other size falls through to the per-code loop.
    if (widthSource_ && widthSource_->Widths(fontHandle_, from, to, inside) &&
        inside.Count() == ULONG(to - from) + 1) {
        for (uint32_t code = from; code <= to; ++code)
            out[code - first] = inside.At(code - from);
        return 1;
    }
    for (uint32_t code = from; code <= to; ++code) {
        SHORT width = 0;
        // A code the source cannot measure gets the default width, or 0 when even that cannot be
        // had; unlike the outside part, this never fails the call.
        if (!Width(WORD(code), width) && !DefaultWidth(width, fetched, defaultWidth))
            width = 0;
        out[code - first] = width;
    }
    return 1;
}

// Duplicates only set a bit already set; the return is the text's length, not the number of new
// characters.
WORD GTextFontBody::MarkUsed(const GTextString& text) {
    for (WORD i = 0; i < text.GetLength(); ++i)
        used_.Add(text.GetCharAt(i));
    return text.GetLength();
}

BOOL GTextFontBody::WalkUsed() {
    if (used_.IsEmpty())
        return 0;
    // The visitor is a plain function pointer, so the captureless lambda reaches the body and the
    // failure flag through this struct, passed as the datum.
    struct Walk {
        GTextFontBody* body;
        bool failed;
    } walk{this, false};
    used_.ForEach(
        [](uint32_t code, void* datum) {
            auto* w = static_cast<Walk*>(datum);
            if (!w->body->PrepareCharacter(WORD(code)))
                w->failed = true;
            // ForEach does not stop on the visitor's answer, so every used character is prepared
            // even after one fails.
            return 1;
        },
        &walk);
    // Prepare runs only when every PrepareCharacter succeeded.
    return walk.failed ? 0 : Prepare();
}

DWORD GTextFontBody::GlyphQuery(DWORD a, DWORD b) {
    // The cell value is short7 + short4 truncated to 16 bits; for example, 300 and 20 give 320.
    return widthSource_ ? widthSource_->GlyphQuery(fontHandle_,
                                                   WORD(metrics_.short7 + metrics_.short4), a, b)
                        : 0;
}

DWORD GTextFontBody::GlyphDataQuery(DWORD a, DWORD b) {
    return widthSource_ ? widthSource_->GlyphDataQuery(
                              fontHandle_, WORD(metrics_.short7 + metrics_.short4), a, b)
                        : 0;
}

bool GTextFontBody::IsSameContents(const MPersistentObject* other) const {
    // Identity answers true at once; a different class or differing base parts give false before
    // any field is compared.
    if (other == this)
        return true;
    const auto* same = dynamic_cast<const GTextFontBody*>(other);
    if (!same || !MPersistentObject::IsSameContents(other))
        return false;
    const GTextAngleBlock& a = angles_;
    const GTextAngleBlock& b = same->angles_;
    // Angles are compared by degrees; flags are left out, so setting the prepared bit does not
    // make two bodies unequal.
    if (!(metrics_ == same->metrics_ && name_ == same->name_ && nameValue_ == same->nameValue_ &&
          word_ == same->word_ && a.escapement.Degrees() == b.escapement.Degrees() &&
          a.orientation.Degrees() == b.orientation.Degrees() && a.word == b.word &&
          a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3 &&
          a.value4 == b.value4 && a.value5 == b.value5))
        return false;
    const GFontWidthSource* mine = widthSource_.get();
    const GFontWidthSource* theirs = same->widthSource_.get();
    // The same pointer, including both null, counts as equal; when only one is null, or the
    // classes differ, the sources are unequal before IsSameContents is asked.
    if (mine == theirs)
        return true;
    return mine && theirs && mine->classId() == theirs->classId() && mine->IsSameContents(theirs);
}

// Only the creator-supplied fields and a fresh copy of the width source are taken; handle, state,
// entry id, stamp, references, used characters and cache stay this body's own.
void GTextFontBody::UpdateFrom(const GFontEntry& newer) {
    const auto* body = dynamic_cast<const GTextFontBody*>(&newer);
    if (!body || body == this)
        return;
    metrics_ = body->metrics_;
    name_ = body->name_;
    nameValue_ = body->nameValue_;
    word_ = body->word_;
    angles_ = body->angles_;
    // The copy is made before reset deletes the old source.
    widthSource_.reset(CopyOf(body->widthSource_.get()));
}

void GTextFontBody::Save(MFieldWriter out) const {
    // The base part and version word come first; Restore checks both before it reads any field.
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    WriteMetrics(out, metrics_);
    out.PutString(name_).PutLong(nameValue_).PutShort(word_);
    WriteAngles(out, angles_);
    out.PutObject(widthSource_.get()).PutULong(EntryId()).PutULong(Stamp());
}

void GTextFontBody::Restore(MFieldReader in) {
    // Another version or an unreadable base returns before anything changes.
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    GTextMetrics metrics;
    KvCString name;
    LONG nameValue = 0;
    SHORT word = 0;
    GTextAngleBlock angles;
    GFontWidthSource* read = nullptr;
    ULONG id = 0;
    ULONG stamp = 0;
    const bool whole = ReadMetrics(in, metrics) && in.GetString(name) && in.GetLong(nameValue) &&
                       in.GetShort(word) && ReadAngles(in, angles) &&
                       in.GetOwnedAs<GFontWidthSource>(read) && in.GetULong(id) &&
                       in.GetULong(stamp);
    // Taking ownership at once means a source already read is deleted when a later field fails and
    // the function returns.
    std::unique_ptr<GFontWidthSource> source(read);
    if (!whole)
        return;
    // Fields are assigned only after the whole record is read, so a partial record never mixes
    // with the old values.
    metrics_ = metrics;
    name_ = name;
    nameValue_ = nameValue;
    word_ = word;
    angles_ = angles;
    widthSource_ = std::move(source);
    SetEntryId(id);
    SetStamp(stamp);
}
