// The watermark's font as the concrete job command builder makes it: a text font over a body
// that holds what the watermark filter described (face, character height, weight and style,
// character set) and the angle the text runs at on the page. The width source, when the
// process's factory makes one, answers the widths; without one (this module's factory makes
// none) the builder places the characters at a nominal advance. The builder keeps the fonts
// it made under 32-bit handles, which is what the filter holds; the text graphics it makes
// carry handles of their own on the same body, so a spooled page keeps its font after the
// filter gave the handle back.
//
// Both classes are stored with the pages that carry watermark graphics: the font as any text
// font, the body through the builder's font database.
#pragma once

#include "fonts/GTextFont.h"
#include "fonts/GTextFontBody.h"
#include "graphics/GWatermarkFontDescription.h"
#include "model/GShortGeometry.h"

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
    // No glyph rasteriser stands behind the font: no bitmap, an empty cell.
    DWORD GlyphBitmap(WORD, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        cell = GGlyphCell();
        bitmap = nullptr;
        return 0;
    }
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

} // namespace watermark
