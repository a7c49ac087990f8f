// Bitmaps for the raster tests, over pixel data the test keeps alive.
#pragma once

#include "graphics/GBitmap.h"
#include "graphics/GColor.h"
#include "graphics/GPaletteTable.h"

#include <vector>

namespace raster_test {

// A bitmap of one plane over rows of whole bytes (row alignment 1), borrowing data.
inline GBitmap BitmapOver(std::vector<BYTE>& data, SHORT width, SHORT height, BYTE bits,
                          GPaletteTable* palette = nullptr, LONG componentOrder = 0) {
    return GBitmap(0, data.data(), DWORD(data.size()), 1, GShortRect{0, 0, width, height}, bits, 1,
                   componentOrder, 0, palette, 0, 0, 0, 0, 0, 0, 0, 0);
}

inline GPaletteTable* PaletteOf(std::initializer_list<GRGBColor> colours) {
    std::vector<const GColor*> entries;
    for (const GRGBColor& colour : colours)
        entries.push_back(&colour);
    return new GPaletteTable(entries);
}

} // namespace raster_test
