// The machine's fonts: a configured family list that maps the Windows face names the
// system asks for onto TrueType files of this machine, the families that fonts added while
// the program runs bring, and fonts realised for a device context at its size through
// FreeType. Callers hold the graphics lock.
#pragma once

#include "platform/gdi/GdiObjects.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>
#include <vector>

namespace platform::gdi {

struct FontFace {
    std::string path;
    bool bold = false;
    bool italic = false;
};

struct FontFamily {
    std::u16string name;
    BYTE pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::vector<FontFace> faces;
    // A family of pixel strikes only, as the system's raster fonts are: drawn at the sizes
    // of its strikes and never turned; enumeration leaves it out.
    bool strikes = false;
};

// A glyph drawn in one bit per pixel, as the text functions lay it down.
struct GlyphImage {
    int left = 0, top = 0; // of the bitmap's first pixel, from the pen position
    int width = 0, rows = 0, pitch = 0;
    std::vector<unsigned char> bits;
};

// A font realised for one context: the face at its size in device pixels, its metrics
// (pixels) and its direction.
struct RealizedFont {
    FT_Face face = nullptr;
    LOGFONTW log{};
    std::u16string family;
    double emX = 0, emY = 0;
    bool syntheticItalic = false;
    bool syntheticBold = false;
    int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int averageWidth = 0, maximumWidth = 0;
    double angle = 0; // radians, counter-clockwise
    bool fixedPitch = false;
    std::map<UINT, int> advances;

    // The hinted advance of a glyph in whole pixels; `index`: a glyph index, not a character.
    int advance(UINT character, bool index = false);
    UINT glyphIndex(UINT character) const;
    // Loads a glyph with the font's transform and rotation; false when FreeType refuses.
    bool load(UINT glyph, FT_Int32 flags, const FT_Matrix* extra, FT_Vector* delta);
    // The glyph hinted and rendered for one bit per pixel with the pen moved by delta
    // (26.6 pixels); null when FreeType refuses. Glyphs are kept for every font, size,
    // turn and position that drew them, until the next call that draws another.
    const GlyphImage* render(UINT glyph, FT_Vector delta);
};

// Families in the order EnumFontFamiliesW reports them.
std::vector<FontFamily> fontFamilies();
// The font a context's selected font becomes; false when no font file can be opened.
bool realizeFont(const DeviceContext& dc, RealizedFont& out);
// Realises a family's face (out.log set first) at a height in pixels: the cell's height
// (ascent and descent) when `cell`, else the em's. A family of strikes takes the largest
// strike that is not higher (else its smallest) and refuses a size or an angle that no
// strike serves.
bool realizeFace(const FontFamily& family, const FontFace& face, double height, bool cell,
                 RealizedFont& out);
// Adds the faces of a font file (AddFontResourceExW); answers how many it held.
int addFontFile(const std::string& path);
bool removeFontFile(const std::string& path);
void resetFonts();

} // namespace platform::gdi
