/*
 * Checks a BITMAPINFO header, records the picture's geometry and a pointer to the caller's bits,
 * and turns the colour table into system pixels once, so that rows can be converted later one at a
 * time. open must come before row, and the bits must stay valid while rows are read.
 * makeMonochrome rebuilds the pixel table against a monochrome form. row serves indexed depths
 * from the pixel table and packs 24- and 32-bit colour directly. Sixteen-bit and monochrome deep
 * pictures go through colourAt and pixel, one pixel at a time.
 */
#include "platform/gdi/DibImage.h"

#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::gdi {

bool DibImage::open(const DeviceContext& dc, const BITMAPINFO* info, const void* bits, UINT usage,
                    int rows) {
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    // INT32_MIN is refused because std::abs of it overflows. The width is capped at 65536 so that
    // width times depth, and the stride taken from it, stay within int.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN || h.biPlanes != 1 || h.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
        h.biWidth > (1 << 16))
        return false;
    // A positive rows overrides the header's height, because the bits then hold only that many
    // rows.
    int height = rows > 0 ? rows : std::abs(h.biHeight);
    // The product is taken in 64 bits so that a width of 65536 times a large height cannot
    // overflow. Up to 2^28 pixels are accepted.
    if (static_cast<long long>(h.biWidth) * height > (1LL << 28))
        return false;
    bits_ = static_cast<const uint8_t*>(bits);
    width_ = h.biWidth;
    height_ = height;
    bitsPerPixel_ = bpp;
    // Each row is padded to a multiple of four bytes. For example, a width of 10 at 24 bits gives
    // (240 + 31) / 32 = 8 words, which is 32 bytes.
    stride_ = ((h.biWidth * bpp + 31) / 32) * 4;
    // A positive height marks rows stored bottom-up. A negative height marks them stored top-down.
    bottomUp_ = h.biHeight > 0;
    mono_ = false;
    table_.clear();
    if (bpp <= 8) {
        // A biClrUsed of zero means the full 2^bpp entries. A larger value is clamped to that
        // count; at 4 bits, 20 becomes 16.
        size_t count = h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 1u << bpp) : 1u << bpp;
        // The table starts biSize bytes after the header, so headers longer than BITMAPINFOHEADER
        // are stepped over.
        auto* colours = reinterpret_cast<const uint8_t*>(info) + h.biSize;
        for (size_t i = 0; i < count; ++i) {
            // With DIB_PAL_COLORS, each entry is a 16-bit index resolved now through the context's
            // palette. Otherwise each entry is four bytes in blue, green, red order.
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, colours + i * 2, 2);
                table_.push_back(resolveColour(dc, PALETTEINDEX(index)));
            } else {
                const uint8_t* q = colours + i * 4;
                table_.push_back(RGB(q[2], q[1], q[0]));
            }
        }
    }
    // This must follow the table fill, because pixels_ is derived from table_ and mono_.
    tablePixels();
    return true;
}

void DibImage::makeMonochrome() {
    mono_ = true;
    tablePixels();
}

uint32_t DibImage::pixel(COLORREF colour) const {
    // The zero-sized bitmaps are built once and serve only to tell pixelOf which pixel form to
    // produce.
    static const Bitmap colourForm(0, 0, false), monoForm(0, 0, true);
    return pixelOf(mono_ ? monoForm : colourForm, colour);
}

void DibImage::tablePixels() {
    pixels_.clear();
    if (bitsPerPixel_ > 8)
        return;
    // All 2^bpp indices are filled, so row can index pixels_ with any value the bits hold without
    // a bounds check.
    for (size_t i = 0; i < (size_t{1} << bitsPerPixel_); ++i)
        pixels_.push_back(pixel(i < table_.size() ? table_[i] : 0));
}

COLORREF DibImage::colourAt(const uint8_t* line, int x) const {
    const int bpp = bitsPerPixel_;
    if (bpp <= 8) {
        int perByte = 8 / bpp;
        // The leftmost pixel sits in the byte's high bits. At 4 bits with x = 3: perByte is 2,
        // byte 1 is read, and the shift is (2 - 1 - 1) * 4 = 0, giving the low nibble.
        int index = (line[x / perByte] >> ((perByte - 1 - x % perByte) * bpp)) & ((1 << bpp) - 1);
        return static_cast<size_t>(index) < table_.size() ? table_[index] : 0;
    }
    if (bpp == 16) {
        // Two bytes are read little-endian as 5-5-5 red, green and blue. Each 0..31 field is
        // scaled to 0..255, so 31 gives 255 and 16 gives 131.
        int v = line[ptrdiff_t{x} * 2] | (line[ptrdiff_t{x} * 2 + 1] << 8);
        return RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    const uint8_t* q = line + ptrdiff_t{x} * (bpp / 8);
    return RGB(q[2], q[1], q[0]);
}

void DibImage::row(int y, uint32_t* out) const {
    // y counts from the top. In a bottom-up picture of height 5, y = 0 reads stored row 4.
    int stored = bottomUp_ ? height_ - 1 - y : y;
    const uint8_t* line = bits_ + static_cast<size_t>(stored) * stride_;
    switch (bitsPerPixel_) {
    case 8:
        for (int x = 0; x < width_; ++x)
            out[x] = pixels_[line[x]];
        return;
    case 4:
        for (int x = 0; x < width_; ++x)
            out[x] = pixels_[(line[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F];
        return;
    case 1:
        for (int x = 0; x < width_; ++x)
            out[x] = pixels_[(line[x / 8] >> (7 - x % 8)) & 1];
        return;
    case 24:
    case 32:
        if (!mono_) {
            const int step = bitsPerPixel_ / 8;
            for (int x = 0; x < width_; ++x) {
                const uint8_t* q = line + ptrdiff_t{x} * step;
                // Blue, green and red bytes are packed as 0x00RRGGBB without going through
                // pixel(). The fourth byte of 32-bit pixels is ignored.
                out[x] = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
            }
            return;
        }
        // Monochrome 24- and 32-bit pictures, and 16-bit ones through default, fall to the
        // per-pixel path below.
        break;
    default:
        break;
    }
    // Each pixel is decoded to a COLORREF and then converted, so the nearest black or white is
    // chosen when mono_ is set.
    for (int x = 0; x < width_; ++x)
        out[x] = pixel(colourAt(line, x));
}

} // namespace platform::gdi
