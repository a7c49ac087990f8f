// The watermark's font as the concrete job command builder makes it: a text font over a body
// that holds what the watermark filter described (face, character height, weight and style,
// character set) and the angle the text runs at on the page. The face is the machine's
// (GWatermarkFace): its widths come from the width source below, unless the process's factory
// makes one of its own, and its glyphs are drawn already turned by the text's angle, as
// bitmaps. So the font tells the output drivers that its text runs at no angle: each driver
// prints the turned glyphs where the text graphic places each character, the same in every
// printer language. The builder keeps the fonts it made under 32-bit handles, which is what
// the filter holds; the text graphics it makes carry handles of their own on the same body,
// so a spooled page keeps its font after the filter gave the handle back.
//
// The three classes are stored with the pages that carry watermark graphics: the font as any
// text font, the body (with its width source) through the builder's font database.
#pragma once

#include "fonts/GFontWidthSource.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontBody.h"
#include "graphics/GWatermarkFontDescription.h"
#include "model/GShortGeometry.h"

// The widths of the watermark's face on this machine, asked of the platform's font service
// by the face's name, character height, weight and slant, which it stores, so that a
// restored body answers too.
class GWatermarkWidthSource : public GFontWidthSource {
    M_CLASS(GWatermarkWidthSource, GFontWidthSource, 1192, Trusted);
    M_STORED_FORM(GWatermarkWidthSource);

public:
    static constexpr uint32_t kVersion = 1;

    GWatermarkWidthSource() = default;
    GWatermarkWidthSource(const KvCString& face, LONG height, LONG weight, bool italic);
    GWatermarkWidthSource(const GWatermarkWidthSource& other) = default;

    bool IsSameContents(const MPersistentObject* other) const override;

    BOOL Widths(DWORD fontHandle, WORD first, WORD last, GShortTable& widths) override;
    BOOL Width(DWORD fontHandle, WORD code, SHORT& width) override;
    DWORD GlyphQuery(DWORD, WORD, DWORD, DWORD) override { return 0; }
    DWORD GlyphDataQuery(DWORD, WORD, DWORD, DWORD) override { return 0; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    KvCString face_;
    LONG height_ = 0;
    LONG weight_ = 0;
    LONG italic_ = 0;
};

class GWatermarkFontBody : public GTextFontBody {
    M_CLASS(GWatermarkFontBody, GTextFontBody, 1191, Trusted);

public:
    // What a restore starts from.
    GWatermarkFontBody() = default;
    // Takes the width source (null: none).
    GWatermarkFontBody(const GTextMetrics& metrics, const KvCString& face, LONG charSet,
                       const GTextAngleBlock& angles, GFontWidthSource* widthSource, DWORD handle);
    GWatermarkFontBody(const GWatermarkFontBody& other) = default;

    // Nothing is realised on the printer ahead of the text: every request succeeds.
    BOOL Query(const GTextString*, LONG) override { return 1; }
    BOOL PrepareDownload(LONG, LONG) override { return 1; }
    BOOL PrepareCharacter(WORD) override { return 1; }
};

class GWatermarkFont : public GTextFont {
    M_CLASS(GWatermarkFont, GTextFont, 1190, Trusted);

public:
    static constexpr LONG kKind = 2;

    GWatermarkFont() = default;
    GWatermarkFont(GWatermarkFontBody* body, GJobCommandBuilder* owner) : GTextFont(body, owner) {}
    GWatermarkFont(const GWatermarkFont& other) = default;

    LONG Kind() const override { return kKind; }
    // The glyph of a character of the machine's face, turned by the body's angle: no bitmap
    // and an empty cell for a character without ink or a face the machine cannot realise.
    DWORD GlyphBitmap(WORD glyph, DWORD argument, GGlyphCell& cell, GByteBlock*& bitmap) override;
    // The glyphs come turned: to the drivers the text runs at no angle.
    GAngle Escapement() const override { return GAngle(); }
    GAngle Orientation() const override { return GAngle(); }
    // The angle the body's text runs at, counter-clockwise (0 without a body).
    float TextAngle() const;
};

namespace watermark {

// The angle in degrees the text runs at, counter-clockwise, by the description's angle mode
// (setting 393: 1 rising diagonal, 2 vertical, 3 falling diagonal, 4 the custom angle of
// setting 394, any other horizontal) on a paper of that size.
float AngleOf(const GWatermarkFontDescription& description, GShortPair paperSize);

// The positions of the characters, in device units: a text of the advances given, centred on
// the paper along the angle, its cell height high (the first position is the start of the
// text's cell). Coordinates are clamped to 16 bits.
void PlaceCentred(const SHORT* advances, size_t count, LONG cellHeight, float degrees,
                  GShortPair paperSize, GShortPoint* positions);

// Moves positions of the start of the text's cell to the origins on the base line: the ascent
// given across a run at that angle, towards the foot of its characters.
void DropToBaseLine(LONG ascent, float degrees, GShortPoint* positions, size_t count);

} // namespace watermark
