// The shared part of a text font: what the font's creator supplied (its metrics, name and
// angles), the platform's handle of the realised font and the width source that answers
// for it, the characters used with it and the output driver's per-font cache. Text font
// handles (GTextFont) share one body and count themselves in it; the job's font database
// keeps the bodies that spooled graphics refer to, found again by entry id and stamp.
//
// Stored form after the object base's part: version word 1, the metrics field by field in
// their order (16-bit fields as 16-bit, 32-bit fields as 32-bit, the floats as floats), the
// name as a class-library string, the name value (32-bit), the 16-bit value, the angle block
// (angles as floats, the 16-bit value as 16-bit, the rest 32-bit), the width source as one
// object graph, the entry id and the stamp (32-bit each).
#pragma once

#include "fonts/GFontWidthSource.h"
#include "fonts/GShortTable.h"
#include "fonts/GUsedCharSet.h"
#include "fonts/ftdtabse.h"
#include "graphics/GAngle.h"
#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GTextString;

// What the font's creator measured; the output drivers give the fields their roles. The
// character range, the default and the break character are the body's own concern.
struct GTextMetrics {
    WORD word1 = 0; // the first two, handed over packed in one 32-bit value
    WORD word2 = 0;
    SHORT height = 0; // the font's size
    SHORT short4 = 0;
    SHORT short5 = 0;
    LONG long1 = 0;
    LONG long2 = 0;
    LONG long3 = 0;
    SHORT short6 = 0;
    LONG long4 = 0;
    float float1 = 0;
    float float2 = 0;
    SHORT short7 = 0;
    LONG long5 = 0;
    LONG long6 = 0;
    SHORT short8 = 0;
    SHORT short9 = 0;
    WORD firstChar = 0;
    WORD lastChar = 0;
    WORD defaultChar = 0;
    SHORT breakChar = 0;

    // Both words from one 32-bit value, the first in its low half.
    void SetPackedWords(DWORD packed) {
        word1 = WORD(packed & 0xFFFF);
        word2 = WORD(packed >> 16);
    }
    bool operator==(const GTextMetrics&) const = default;
};

// The font's three angles with their companion values and flags: ten 32-bit words, copied
// whole into download records.
struct GTextAngleBlock {
    static constexpr LONG kPrepared = 2;

    GAngle escapement;
    GAngle orientation;
    WORD word = 0;
    LONG value1 = 0;
    LONG value2 = 0;
    LONG value3 = 0;
    LONG flags = 0;
    GAngle third;
    LONG value4 = 0;
    DWORD value5 = 0;
};

// The output driver's per-font cache, attached to a body by the driver. The body owns what is
// attached to it: it deletes the object when another takes its place and when the body goes;
// an object taken off the body (TakeCacheObject) belongs to the caller again.
class GTextFontCache {
public:
    virtual ~GTextFontCache() = default;

protected:
    GTextFontCache() = default;
    GTextFontCache(const GTextFontCache&) = default;
    GTextFontCache& operator=(const GTextFontCache&) = default;
};

class GTextFontBody : public GFontEntry {
    M_ABSTRACT_CLASS(MPersistentObject, 852);
    M_STORED_FORM(GTextFontBody);

public:
    static constexpr uint32_t kVersion = 1;

    ~GTextFontBody() override;
    // The object base parts, every metrics field, the name, the name value, the 16-bit value,
    // the first two angles and the angle block's other values but its flags and third angle,
    // and width sources that are the same object or equal (one missing: unequal).
    bool IsSameContents(const MPersistentObject* other) const override;
    // Takes over what the creator supplied of a newer body of the same entry id.
    void UpdateFrom(const GFontEntry& newer) override;

    // --- What derived bodies supply -----------------------------------------------------------
    // The request of GTextFont::PrepareAndQuery: the text and the mode.
    virtual BOOL Query(const GTextString* text, LONG mode) = 0;
    // The request of GTextFont::PrepareDownload: the mode and the value.
    virtual BOOL PrepareDownload(LONG mode, LONG value) = 0;
    // Called for each used character by WalkUsed.
    virtual BOOL PrepareCharacter(WORD code) = 0;
    // Makes the font ready for its requests; 1 here.
    virtual BOOL Prepare();

    // --- Widths, used characters and glyphs --------------------------------------------------
    // The widths of codes first to last into widths (made with last - first + 1 entries): a
    // code outside the font's characters gets the default character's width, the others what
    // the width source answers, all at once or, when that fails, one by one (a code it has
    // no width for gets the default width). 1; 0 when first > last, or when a default width
    // is needed and cannot be had.
    virtual BOOL Widths(WORD first, WORD last, GShortTable& widths);
    // The width of one code from the width source: 1, or 0 when it cannot be had.
    virtual BOOL Width(WORD code, SHORT& width);
    // Adds every character of the text to the used characters; the text's length.
    virtual WORD MarkUsed(const GTextString& text);
    // PrepareCharacter for each used character in ascending order, then Prepare when all
    // succeeded; 0 when any failed or none are used.
    virtual BOOL WalkUsed();
    // The width source's glyph queries, with the font handle and the font's cell value (the
    // sum of the metrics' short7 and short4).
    virtual DWORD GlyphQuery(DWORD a, DWORD b);
    virtual DWORD GlyphDataQuery(DWORD a, DWORD b);

    // --- Fields -------------------------------------------------------------------------------
    LONG State() const { return state_; }
    void Mark() { state_ = 1; }
    DWORD FontHandle() const { return fontHandle_; }
    void SetFontHandle(DWORD handle) { fontHandle_ = handle; }
    // One more, stopping at 0xFFFFFFFF.
    void BumpStamp();
    // The handles that share the body.
    WORD References() const { return references_; }
    const GTextMetrics& Metrics() const { return metrics_; }
    const KvCString& Name() const { return name_; }
    LONG NameValue() const { return nameValue_; }
    SHORT Word() const { return word_; }
    const GTextAngleBlock& Angles() const { return angles_; }
    bool IsPrepared() const { return (angles_.flags & GTextAngleBlock::kPrepared) != 0; }
    void SetPrepared(bool prepared);
    GFontWidthSource* WidthSource() const { return widthSource_.get(); }
    GTextFontCache* CacheObject() const { return cache_.get(); }
    // Takes the object over; the one attached before, when another, is deleted.
    void SetCacheObject(GTextFontCache* cache);
    // Hands the cache object back and detaches it.
    GTextFontCache* TakeCacheObject();
    const GUsedCharSet& UsedCharacters() const { return used_; }
    SHORT DriverWord() const { return driverWord_; }
    void SetDriverWord(SHORT value) { driverWord_ = value; }
    LONG DriverLong() const { return driverLong_; }
    void SetDriverLong(LONG value) { driverLong_ = value; }

protected:
    // State 0, handle 0, stamp 0, the next entry id of the process, nothing supplied.
    GTextFontBody();
    // Takes the width source (null: none).
    GTextFontBody(const GTextMetrics& metrics, const KvCString& name, LONG nameValue, SHORT word,
                  const GTextAngleBlock& angles, GFontWidthSource* widthSource, DWORD fontHandle);
    // What the creator supplied, the handle, state, entry id and stamp, and a copy of the
    // width source; no handles, no used characters, no cache object.
    GTextFontBody(const GTextFontBody& other);
    GTextFontBody& operator=(const GTextFontBody&) = delete;

private:
    friend class GTextFont;

    void Save(MFieldWriter out) const;
    // A restore of another version leaves the fields as they were; the angles go through
    // GAngle, so restored angles lie in [0, 360).
    void Restore(MFieldReader in);
    // The default character's width, fetched once per Widths call.
    bool DefaultWidth(SHORT& width, bool& fetched, SHORT& cached);

    LONG state_ = 0;
    DWORD fontHandle_ = 0;
    WORD references_ = 0;
    GTextMetrics metrics_;
    KvCString name_;
    LONG nameValue_ = 0;
    SHORT word_ = 0;
    GTextAngleBlock angles_;
    std::unique_ptr<GFontWidthSource> widthSource_;
    std::unique_ptr<GTextFontCache> cache_;
    GUsedCharSet used_;
    SHORT driverWord_ = 0;
    LONG driverLong_ = 0;
};
