// The font of a text run as the text graphics and the output drivers hold it: a small
// handle on a shared body (GTextFontBody) that every operation forwards to, and the job
// command builder that owns the job's fonts. Output drivers derive their own fonts and say
// what kind of font it is and how its glyphs are drawn.
//
// A body stays alive while a handle holds it. Saving a handle enters its body into the
// owner's font database, which then shares the body with the handles until the last handle
// lets go of it; a restored handle takes its body from there again. Handles must not outlive
// the font database that holds their body.
//
// Stored form after the object base's part: version word 1, the owner's id, the body's
// driver value, the body's entry id and its stamp (32-bit each).
#pragma once

#include "fonts/GTextFontBody.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GByteBlock;
class GJobCommandBuilder;
class GTTFontFile;
class GTextString;

// Where a glyph's bitmap sits in its cell, in pixels.
struct GGlyphCell {
    LONG xOrigin = 0;
    LONG yOrigin = 0;
    LONG width = 0;
    LONG height = 0;
};

class GTextFont : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 851);
    M_STORED_FORM_READ(GTextFont);

public:
    static constexpr uint32_t kVersion = 1;

    // Lowers the body's count of handles: the last deletes the body, or gives it back to the
    // font database that shares it; while others remain, the body's font handle is cleared.
    ~GTextFont() override;
    // Enters the body into the owner's font database and marks it for the next font file.
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // The object base parts and the bodies: the same, or equal by content (one side without
    // a body: unequal).
    bool IsSameContents(const MPersistentObject* other) const override;

    // --- What derived fonts supply ------------------------------------------------------------
    // The kind of font (1 tells the download face's and the text graphic's first mode).
    virtual LONG Kind() const = 0;
    // The glyph's 1-bit bitmap (rows padded to 32 bits, most significant bit first) as a new
    // block the caller owns, and its cell; the bitmap's byte count, 0 when there is none.
    virtual DWORD GlyphBitmap(WORD glyph, DWORD argument, GGlyphCell& cell,
                              GByteBlock*& bitmap) = 0;

    // The TrueType file behind a font with outline data (download capability bit 2), whose
    // tables and glyphs an output driver downloads; the font keeps it. Null here: a font
    // without one cannot be downloaded as a TrueType font.
    virtual GTTFontFile* TrueTypeFile() const { return nullptr; }
    // Non-zero for a font set vertically, whose glyphs take the vertical metrics; 0 here.
    virtual DWORD IsVertical() const { return 0; }

    // --- Forwarded to the body (0, null or nothing without one) --------------------------------
    // The driver's cache object belongs to the body (GTextFontCache): set, the body takes it
    // over (without a body it is deleted at once); taken, it is the caller's again.
    virtual GTextFontCache* CacheObject() const;
    virtual void SetCacheObject(GTextFontCache* cache);
    virtual GTextFontCache* TakeCacheObject();
    // 1 at once when the body is prepared; else the body prepares (0 when it cannot) and
    // answers the request.
    virtual BOOL PrepareAndQuery(const GTextString* text, LONG mode);
    virtual BOOL PrepareDownload(LONG mode, LONG value);
    virtual const GTextMetrics* Metrics() const;
    virtual SHORT Height() const;
    virtual WORD FirstChar() const;
    virtual WORD LastChar() const;
    virtual WORD DefaultChar() const;
    virtual SHORT BreakChar() const;
    virtual const KvCString& Name() const;
    virtual LONG NameValue() const;
    virtual SHORT Word() const;
    virtual GAngle Escapement() const;
    virtual GAngle Orientation() const;
    virtual GAngle ThirdAngle() const;
    virtual const GTextAngleBlock* Angles() const;
    virtual BOOL Widths(WORD first, WORD last, GShortTable& widths);
    virtual BOOL Width(WORD code, SHORT& width);
    virtual WORD MarkUsed(const GTextString& text);
    virtual BOOL WalkUsed();
    virtual DWORD GlyphQuery(DWORD a, DWORD b);
    virtual DWORD GlyphDataQuery(DWORD a, DWORD b);
    virtual SHORT DriverWord() const;
    virtual LONG DriverLong() const;

    GTextFontBody* Body() const { return body_; }
    GJobCommandBuilder* Owner() const { return owner_; }
    // Answers the owner before.
    GJobCommandBuilder* SetOwner(GJobCommandBuilder* owner);

protected:
    // No body, no owner: what a restore starts from.
    GTextFont() = default;
    // Shares the body (null: none).
    GTextFont(GTextFontBody* body, GJobCommandBuilder* owner);
    // Shares the other's body.
    GTextFont(const GTextFont& other);
    GTextFont& operator=(const GTextFont&) = delete;

private:
    void Save(MFieldWriter out) const;
    // The body is found through the owner the driver server knows under the stored id, in its
    // font database, by entry id and a stamp at least the one stored; without either the
    // font has no body.
    void Restore(MFieldReader in);
    // Enters the body into the owner's font database (see the class comment) and marks it
    // for the next font file.
    void EnterBody() const;
    void Take(GTextFontBody* body);
    void Let();
    // The body the owner's font database holds under the id, without a change of its use
    // count; null when none.
    GTextFontBody* HeldByDatabase() const;

    GTextFontBody* body_ = nullptr;
    GJobCommandBuilder* owner_ = nullptr;
};
