// Bitmaps for the tests, made from a plain description and a byte list (the data is copied into
// an array the bitmap owns), and the rows they deliver.
#pragma once

#include "graphics/GBitmap.h"
#include "graphics/GPaletteTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Bytes = std::vector<BYTE>;

struct BitmapShape {
    GShortRect rect;
    BYTE bits = 8;
    BYTE planes = 1;
    LONG order = 0;
    LONG compression = 0;
    LONG bottomUp = 0;
    BYTE alignment = 1;
    LONG masksGiven = 0;
    DWORD red = 0;
    DWORD green = 0;
    DWORD blue = 0;
    WORD bandIncrement = 0;
    WORD rowsPerBand = 0;
};

inline GBitmap makeBitmap(const BitmapShape& shape, const std::vector<BYTE>& data,
                          GPaletteTable* palette = nullptr) {
    BYTE* owned = data.empty() ? nullptr : new BYTE[data.size()];
    if (owned)
        std::memcpy(owned, data.data(), data.size());
    return GBitmap(1, owned, DWORD(data.size()), shape.alignment, shape.rect, shape.bits,
                   shape.planes, shape.order, shape.compression, palette, shape.bottomUp,
                   shape.masksGiven, shape.red, shape.green, shape.blue, shape.bandIncrement,
                   shape.rowsPerBand, 0);
}

// The bytes GetScanLines answers for the span (as many as it says it wrote); nothing past
// them may be written.
inline std::vector<BYTE> scanLine(const GBitmap& bitmap, SHORT left, SHORT right, SHORT y,
                                  LONG request) {
    constexpr BYTE kUntouched = 0xEE;
    std::vector<BYTE> out(4096, kUntouched);
    const DWORD written = bitmap.GetScanLines(out.data(), left, right, y, request);
    EXPECT_LE(written, out.size());
    for (size_t i = written; i < out.size(); ++i) {
        if (out[i] != kUntouched) {
            ADD_FAILURE() << "byte " << i << " written past the " << written << " answered";
            break;
        }
    }
    out.resize(written);
    return out;
}
