// What an output driver asks of a text font, beyond the handle's own queries, to choose how
// the font is realised on the printer: the face as the request and the font describe it,
// and, for a font with outline data, its TrueType file. A text font that can answer derives
// from GTextFontSource as well; the drivers find it through a cast and take a font without
// it for one that can only be drawn from glyph bitmaps.
#pragma once

#include "platform/kernel/WinTypes.h"

class GTTFontFile;

struct GTextFontFace {
    // Technology bits: glyph bitmaps can be made; outline data is at hand.
    static constexpr LONG kBitmapData = 1;
    static constexpr LONG kOutlineData = 2;
    // Render flags: never a printer-resident font; codes above 255 may still use a resident
    // or a soft font.
    static constexpr LONG kNoResidentFont = 1;
    static constexpr LONG kWideCodesAllowed = 2;

    LONG technology = kBitmapData;
    LONG renderFlags = 0;
    // The face's own style, and what the request asks for.
    LONG italic = 0;
    WORD weight = 400;
    LONG wantsItalic = 0;
    WORD requestedWeight = 400;
    LONG charKind = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Size, average and cell width in dots.
    SHORT height = 0;
    SHORT averageWidth = 0;
    SHORT cellWidth = 0;
    LONG fixedPitch = 0;
    LONG vertical = 0;
};

class GTextFontSource {
public:
    virtual GTextFontFace Face() const = 0;
    // The font's TrueType file while the font has one, else null; the font keeps it.
    virtual GTTFontFile* TrueTypeFile() const = 0;

protected:
    ~GTextFontSource() = default;
};
