// A device-independent bitmap as the block transfers read it: its header checked, its
// colour table resolved for a context, and its rows read on demand (top row first) as
// pixels of this system's form, so that drawing part of a picture reads only that part.
#pragma once

#include "platform/gdi/GdiObjects.h"

namespace platform::gdi {

class DibImage {
public:
    // False when the header is not one this system reads. rows > 0: the bits hold only that
    // many rows.
    bool open(const DeviceContext& dc, const BITMAPINFO* info, const void* bits, UINT usage,
              int rows);
    int width() const { return width_; }
    int height() const { return height_; }
    bool bottomUp() const { return bottomUp_; }
    // From now on rows come as the nearer of black (0) and white (1).
    void makeMonochrome();
    bool mono() const { return mono_; }
    // Row y (0: the top of the picture) into out, width() pixels.
    void row(int y, uint32_t* out) const;

private:
    COLORREF colourAt(const uint8_t* line, int x) const;
    uint32_t pixel(COLORREF colour) const;
    void tablePixels();

    const uint8_t* bits_ = nullptr;
    int width_ = 0, height_ = 0, bitsPerPixel_ = 0, stride_ = 0;
    bool bottomUp_ = false;
    bool mono_ = false;
    std::vector<COLORREF> table_;
    // The colour table as pixels, every index of the depth covered (past the table: black).
    std::vector<uint32_t> pixels_;
};

} // namespace platform::gdi
