#include "output/raster/LzwBitmap.h"

#include "graphics/GPaletteTable.h"
#include "persist/GLzwCodec.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

// The size the coded data state for their pixels, or 0 when they are too short to state one.
DWORD StatedSize(const BYTE* data, DWORD size) {
    if (data == nullptr || size < 4)
        return 0;
    return DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
}

// Whether the pixels fill every row of the bitmap's rectangle.
bool CoversItsRows(const GBitmap& decoded, DWORD size) {
    GShortRect rect;
    decoded.GetRectangle(rect);
    return decoded.GetStore()->GetAlignedRowBytes() * uint64_t(rect.bottom - rect.top) <= size;
}

} // namespace

GBitmap DecodeLzwBitmap(const GBitmap& bitmap) {
    const BYTE* data = bitmap.GetBits();
    const DWORD size = bitmap.GetDataSize();
    const DWORD decodedSize = StatedSize(data, size);
    if (decodedSize == 0)
        return GBitmap();
    std::istringstream input(std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
    std::ostringstream output;
    GLzwCodec codec;
    if (!codec.Decode(input, output))
        return GBitmap();
    const std::string pixels = output.str();
    if (pixels.size() < decodedSize)
        return GBitmap();
    auto* owned = new BYTE[decodedSize];
    std::memcpy(owned, pixels.data(), decodedSize);
    GShortRect rect;
    bitmap.GetRectangle(rect);
    const GPaletteTable* palette = bitmap.GetPalette();
    // The samples, planes, channel order and masks say where each channel of a pixel lies:
    // rows of 16- or 32-bit pixels, of planes or of red-first triplets read as anything else
    // would print other colours.
    const GBitmapImp* store = bitmap.GetStore();
    const LONG masksGiven = bitmap.GetMasksGiven();
    GBitmap decoded(1, owned, decodedSize, bitmap.GetRowAlignment(), rect,
                    store->GetBitsPerSample(), store->GetSamplesPerPixel(),
                    store->GetComponentOrder(), 0, palette ? new GPaletteTable(*palette) : nullptr,
                    bitmap.IsBottomUp(), masksGiven, masksGiven ? bitmap.GetRedMask() : 0,
                    masksGiven ? bitmap.GetGreenMask() : 0, masksGiven ? bitmap.GetBlueMask() : 0,
                    0, 0, 0);
    if (!decoded.IsEmpty() && !CoversItsRows(decoded, decodedSize))
        return GBitmap();
    return decoded;
}
