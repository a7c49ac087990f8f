/*
 * Delivers one bitmap row per ReadRow call, top to bottom within the rectangle, and numbers the
 * calls from 0. The constructor fixes the reported depth and, for mode 1 with a palette, builds
 * the complemented palette that GetPalette returns. Open only checks that reading can succeed.
 * SkipRows moves the same row cursor and counter that ReadRow advances.
 */
#include "output/raster/GBitmapScanlineSource.h"

#include "graphics/GColor.h"
#include "graphics/GPaletteTable.h"

#include <algorithm>
#include <vector>

GBitmapScanlineSource::GBitmapScanlineSource(LONG colourMode, GShortRect rect,
                                             const GBitmap& bitmap)
    : bitmap_(bitmap), rect_(rect), currentRow_(rect.top), colourMode_(colourMode) {
    bitsPerPixel_ = bitmap_.GetBitsPerPixel();
    // In these modes a 24-bit depth is read as grey, so the stage reports 8 bits per pixel.
    if ((colourMode == 0 || colourMode == 1 || colourMode == 4) && bitsPerPixel_ == 24) {
        grayConversion_ = 1;
        bitsPerPixel_ = 8;
    }
    const GPaletteTable* palette = bitmap_.GetPalette();
    if (colourMode == 1 && palette) {
        std::vector<GRGBColor> colours;
        colours.reserve(palette->GetCount());
        for (uint32_t i = 0; i < palette->GetCount(); ++i) {
            GRGBColor colour;
            palette->GetEntry(i)->CopyTo(colour);
            // Each channel is complemented and alpha is set opaque: a red of 200 becomes 55.
            colours.emplace_back(BYTE(255 - colour.GetRed()), BYTE(255 - colour.GetGreen()),
                                 BYTE(255 - colour.GetBlue()), BYTE(255));
        }
        // The pointers are taken only after colours is complete, so no growth of the vector can
        // move what they point to.
        std::vector<const GColor*> entries;
        entries.reserve(colours.size());
        for (const GRGBColor& colour : colours)
            entries.push_back(&colour);
        invertedPalette_ = std::make_unique<GPaletteTable>(entries);
    }
}

GBitmapScanlineSource::~GBitmapScanlineSource() = default;

BOOL GBitmapScanlineSource::Open() {
    const GBitmapImp* store = bitmap_.GetStore();
    if (!store)
        return 0;
    if (rect_.left < 0 || rect_.top < 0 || rect_.right <= rect_.left || rect_.bottom <= rect_.top ||
        rect_.right > store->Width() || rect_.bottom > store->Height())
        return 0;
    const BYTE depth = bitmap_.GetBitsPerPixel();
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return 0;
    // Grey rows come from the conversion callback, which GetScanLines calls for pixels of 16,
    // 24 and 32 bits; three planes of 8 bits would come as colour triplets.
    const BYTE sample = store->GetBitsPerSample();
    if (grayConversion_ &&
        (!store->HasConversionCallback() || (sample != 16 && sample != 24 && sample != 32)))
        return 0;
    ready_ = 1;
    return 1;
}

DWORD GBitmapScanlineSource::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                                     BYTE* rowsCovered) {
    *repeat = 1;
    *rowsCovered = 1;
    *rowIndex = rowCounter_++;
    if (currentRow_ >= rect_.bottom) {
        *byteCount = 0;
        return kRowRead;
    }
    const DWORD count =
        bitmap_.GetScanLines(buffer, rect_.left, rect_.right, SHORT(currentRow_), colourMode_);
    ++currentRow_;
    if (colourMode_ == 4 || (colourMode_ == 1 && grayConversion_)) {
        for (DWORD i = 0; i < count; ++i)
            buffer[i] = BYTE(~buffer[i]);
    }
    *byteCount = count;
    return kRowRead;
}

void GBitmapScanlineSource::SkipRows(WORD count) {
    if (count == 0)
        return;
    // The row stops at the bottom, but the counter still advances by the whole count, wrapping
    // within a WORD.
    currentRow_ = std::min<int32_t>(currentRow_ + count, rect_.bottom);
    rowCounter_ = WORD(rowCounter_ + count);
}

DWORD GBitmapScanlineSource::RowBufferSize() const {
    return bitmap_.GetRowBytes(rect_.left, rect_.right);
}

GShortRect& GBitmapScanlineSource::GetBounds(GShortRect& bounds) const {
    bounds = rect_;
    return bounds;
}

GPaletteTable* GBitmapScanlineSource::GetPalette() const {
    // Grey rows come with no palette, whatever the bitmap holds.
    if (grayConversion_)
        return nullptr;
    if (colourMode_ == 1 && invertedPalette_)
        return invertedPalette_.get();
    return bitmap_.GetPalette();
}
