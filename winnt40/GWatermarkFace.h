// The watermark's face as the machine has it: the platform's font service finds the face by
// its name among the installed TrueType fonts (a face it does not know becomes its nearest
// installed one) and realises it at a character height in device pixels, with the weight and
// slant asked for, in a memory device context held for as long as this object lives. It
// answers the advances of characters and draws glyphs as 1-bit bitmaps, turned by an angle
// about their origin on the base line, so that a printer places them along a slanted line
// without turning anything itself.
#pragma once

#include "fonts/GTextFont.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

class GByteBlock;

class GWatermarkFace {
public:
    // What the face is asked for with: its name, its character height (pixels, more than 0),
    // its weight (400 regular, 700 bold) and slant.
    struct Request {
        std::u16string name;
        LONG height = 0;
        LONG weight = FW_NORMAL;
        bool italic = false;
    };

    explicit GWatermarkFace(const Request& request);
    ~GWatermarkFace();
    GWatermarkFace(const GWatermarkFace&) = delete;
    GWatermarkFace& operator=(const GWatermarkFace&) = delete;

    // False when the machine has no font to realise it with: then nothing below answers.
    bool Ready() const { return dc_ && font_ && old_; }
    // The advances of codes first to last, in pixels; false when they cannot be had.
    bool Widths(WORD first, WORD last, std::vector<INT>& widths) const;
    // The height of the face above its base line, in pixels (0 when not ready).
    LONG Ascent() const;
    // The glyph of a character turned counter-clockwise by the degrees given: its bitmap
    // (rows padded to 32 bits, most significant bit first) as a new block the caller owns
    // and its cell, relative to the glyph's origin on the base line (y up); the bitmap's byte
    // count, 0 for a glyph without ink or a character the face cannot draw.
    DWORD Glyph(WORD code, float degrees, GGlyphCell& cell, GByteBlock*& bitmap) const;

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};
