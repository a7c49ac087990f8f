// A text font drawn at another size: its metrics and 1-bit glyph bitmaps scaled by an x and
// a y factor. A factor of 0, negative or no finite number is taken as 1.0.
#pragma once

#include "fonts/GTextFont.h"
#include "platform/kernel/WinTypes.h"

class GByteBlock;

class GScaledFont {
public:
    // Bitmaps wider or higher than this are not made.
    static constexpr int64_t kLargestSide = 32767;

    // Does not take the font, which must outlive the scaled font.
    GScaledFont(GTextFont* font, float xScale, float yScale);
    GScaledFont(const GScaledFont&) = delete;
    GScaledFont& operator=(const GScaledFont&) = delete;
    virtual ~GScaledFont();

    GTextFontCache* CacheObject() const;
    // The wrapped font's values, unscaled.
    const KvCString& Name() const;
    SHORT ForwardWord74() const;
    SHORT ForwardWord75() const;
    LONG FetchLongValue() const;
    // The font's size times the y scale, truncated toward zero.
    SHORT ScaledHeight() const;
    // A copy of the wrapped font's metrics; unless both scales are 1.0, the height, short4,
    // short5 and short7 times the y scale and short8 and short9 times the x scale (each
    // truncated toward zero).
    GTextMetrics Metrics() const;
    // The wrapped font's glyph bitmap, scaled: each set pixel becomes the block of pixels it
    // covers at the new size; the cell's x origin and width scale by x (the width then
    // rounded up to a multiple of 32), its y origin and height by y. The new bitmap's byte
    // count, handed out as an owned block that the caller deletes; 0 and no block when the
    // wrapped font has none, when its block is shorter than its cell says, or when the new
    // bitmap would be empty or larger than kLargestSide on a side.
    DWORD GlyphBitmap(WORD glyph, DWORD argument, GGlyphCell& cell, GByteBlock*& bitmap);

    GTextFont* Font() const { return font_; }
    float XScale() const { return xScale_; }
    float YScale() const { return yScale_; }

private:
    GTextFont* font_;
    float xScale_;
    float yScale_;
};
