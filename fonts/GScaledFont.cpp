/*
 * Wraps a text font without owning it: the name and the forwarded words pass through unscaled,
 * while the height, the metrics and the glyph bitmaps are scaled. Bitmaps are 1 bit per pixel,
 * most significant bit first, with each row padded to a 32-bit word, and are enlarged or shrunk by
 * mapping each source pixel to the block of target pixels it covers.
 */
#include "fonts/GScaledFont.h"

#include "graphics/GByteBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// NaN, infinity, 0 and negatives become 1.0, so the exact 1.0 checks below take the unscaled path.
float UsableScale(float scale) { return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f; }

// value times scale, truncated toward zero, as a 16-bit value: a large font enlarged past
// what 16 bits hold keeps the largest size they do, not a size of the other sign.
SHORT Scaled(SHORT value, float scale) {
    // The product is computed in double and clamped before narrowing: 20000 at scale 2.0 gives
    // 32767, not a negative wrap.
    return SHORT(std::clamp(std::trunc(double(value) * scale), -32768.0, 32767.0));
}

int64_t Scaled64(int64_t value, float scale) {
    // Multiplying in double keeps large pixel coordinates exact where float could not.
    return int64_t(std::trunc(double(value) * double(scale)));
}

// Rows are padded to whole 32-bit words: a width of 33 gives (33 + 31) / 32 = 2 words, 8 bytes.
uint64_t RowBytes(int64_t width) { return uint64_t((width + 31) / 32) * 4; }

} // namespace

GScaledFont::GScaledFont(GTextFont* font, float xScale, float yScale)
    : font_(font), xScale_(UsableScale(xScale)), yScale_(UsableScale(yScale)) {}

GScaledFont::~GScaledFont() = default;

GTextFontCache* GScaledFont::CacheObject() const { return font_ ? font_->CacheObject() : nullptr; }

const KvCString& GScaledFont::Name() const {
    // A static empty string keeps the returned reference valid when there is no font.
    static const KvCString empty;
    return font_ ? font_->Name() : empty;
}

SHORT GScaledFont::ForwardWord74() const { return font_ ? font_->Word() : SHORT(0); }

SHORT GScaledFont::ForwardWord75() const { return font_ ? font_->DriverWord() : SHORT(0); }

LONG GScaledFont::FetchLongValue() const { return font_ ? font_->DriverLong() : 0; }

SHORT GScaledFont::ScaledHeight() const {
    const SHORT height = font_ ? font_->Height() : SHORT(0);
    return yScale_ == 1.0f ? height : Scaled(height, yScale_);
}

GTextMetrics GScaledFont::Metrics() const {
    GTextMetrics m;
    if (font_ && font_->Metrics())
        m = *font_->Metrics();
    if (xScale_ == 1.0f && yScale_ == 1.0f)
        return m;
    m.height = Scaled(m.height, yScale_);
    m.short4 = Scaled(m.short4, yScale_);
    m.short5 = Scaled(m.short5, yScale_);
    m.short7 = Scaled(m.short7, yScale_);
    m.short8 = Scaled(m.short8, xScale_);
    m.short9 = Scaled(m.short9, xScale_);
    return m;
}

DWORD GScaledFont::GlyphBitmap(WORD glyph, DWORD argument, GGlyphCell& cell, GByteBlock*& bitmap) {
    bitmap = nullptr;
    if (!font_)
        return 0;
    if (xScale_ == 1.0f && yScale_ == 1.0f)
        return font_->GlyphBitmap(glyph, argument, cell, bitmap);

    GByteBlock* given = nullptr;
    // The font fills a copy of the cell, so the caller's cell stays unchanged on every failing
    // return.
    GGlyphCell source = cell;
    const DWORD bytes = font_->GlyphBitmap(glyph, argument, source, given);
    // The source block is deleted on every return from here.
    const std::unique_ptr<GByteBlock> block(given);
    if (bytes == 0 || !block || !block->GetData())
        return 0;
    const int64_t w = source.width;
    const int64_t h = source.height;
    const uint64_t sourceRow = RowBytes(w);
    // The block is checked to hold all h rows before any pixel is read from it.
    if (w <= 0 || h <= 0 || sourceRow * uint64_t(h) > block->GetLength())
        return 0;
    const int64_t newWidth = Scaled64(w, xScale_);
    const int64_t newHeight = Scaled64(h, yScale_);
    // A side that truncates to 0 is refused: width 10 at scale 0.05 gives 0.
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kLargestSide || newHeight > kLargestSide)
        return 0;
    const uint64_t row = RowBytes(newWidth);
    const uint64_t size = row * uint64_t(newHeight);
    auto pixels = std::make_unique<BYTE[]>(size);
    std::memset(pixels.get(), 0, size);
    const BYTE* from = block->GetData();
    for (int64_t y = 0; y < h; ++y) {
        const int64_t top = Scaled64(y, yScale_);
        // Source row y covers target rows from trunc(y * scale) up to trunc((y + 1) * scale): at
        // 1.5 row 0 covers row 0 and row 1 covers rows 1 and 2; at 0.5 row 0 covers nothing and
        // row 1 covers row 0, so shrinking ORs source pixels together or drops them.
        const int64_t bottom = std::min(Scaled64(y + 1, yScale_), newHeight);
        for (int64_t x = 0; x < w; ++x) {
            // Tests bit x % 8 of byte x / 8 in the row, most significant bit first.
            if (!(from[uint64_t(y) * sourceRow + uint64_t(x / 8)] & (0x80 >> (x % 8))))
                continue;
            const int64_t left = Scaled64(x, xScale_);
            const int64_t right = std::min(Scaled64(x + 1, xScale_), newWidth);
            for (int64_t ty = top; ty < bottom; ++ty)
                for (int64_t tx = left; tx < right; ++tx)
                    pixels[uint64_t(ty) * row + uint64_t(tx / 8)] |= BYTE(0x80 >> (tx % 8));
        }
    }
    cell.xOrigin = LONG(Scaled64(source.xOrigin, xScale_));
    cell.yOrigin = LONG(Scaled64(source.yOrigin, yScale_));
    // The cell width is the padded row width in pixels: a new width of 15 gives 32.
    cell.width = LONG((newWidth + 31) / 32 * 32);
    cell.height = LONG(newHeight);
    // The pixels pass to the block, which the caller deletes.
    bitmap = new GByteBlock(pixels.release(), uint32_t(size), 1);
    return DWORD(size);
}
