// The first stage of a chain: reads the rows of a rectangle of a bitmap (in the bitmap's own
// coordinates, 0 at its top left) with GBitmap::GetScanLines in the colour mode given. Colour
// modes 0, 1 and 4 read the pixels of 16-, 24- and 32-bit bitmaps as 8-bit grey through the
// bitmap's conversion callback; mode 4, and mode 1 for such grey rows, deliver every byte
// complemented; mode 1 complements the colours of a palette instead of the rows that index it.
#pragma once

#include "graphics/GBitmap.h"
#include "output/raster/GScanlineSource.h"

#include <memory>

class GBitmapScanlineSource : public GScanlineSource {
public:
    GBitmapScanlineSource(LONG colourMode, GShortRect rect, const GBitmap& bitmap);
    ~GBitmapScanlineSource() override;

    // 0 when the stage cannot deliver a row: an empty bitmap, a rectangle of no width or
    // height or reaching outside the bitmap, a depth GetScanLines does not deliver (1, 4, 8
    // and 24 bits are delivered), or grey rows asked of a bitmap without a conversion callback
    // or of three planes of 8-bit samples (which GetScanLines gives as colour triplets).
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    void SkipRows(WORD count) override;
    DWORD RowBufferSize() const override;
    GShortRect& GetBounds(GShortRect& bounds) const override;
    BYTE BitsPerPixel() const override { return bitsPerPixel_; }
    GPaletteTable* GetPalette() const override;

private:
    GBitmap bitmap_;
    GShortRect rect_;
    int32_t currentRow_;
    WORD rowCounter_ = 0;
    BYTE bitsPerPixel_ = 0;
    DWORD grayConversion_ = 0;
    LONG colourMode_;
    std::unique_ptr<GPaletteTable> invertedPalette_;
};
