/*
 * Realises a watermark font in a memory device context and reads advances, ascent and turned glyph
 * bitmaps from it. The constructor makes the context, creates the font at the negative of the
 * requested height so GDI treats it as a character height, and selects it while keeping the
 * previous object. The destructor restores that object and deletes the font and context in reverse
 * order. Glyph turns each character through a 2x2 matrix built by Turn and hands GDI's bitmap over
 * in a new GByteBlock.
 */
#include "winnt40/GWatermarkFace.h"

#include "graphics/GByteBlock.h"

#include <cmath>
#include <memory>
#include <new>
#include <numbers>

namespace {

// A 16.16 fixed-point value as the glyph matrix takes it.
FIXED Fixed(double value) {
    // Example: 0.5 scales to 32768, giving value 0 and fract 0x8000. -0.5 scales to -32768, giving
    // value -1 and fract 0x8000, so value plus fract/65536 gives back the number.
    const auto scaled = int32_t(std::lround(value * 65536.0));
    FIXED fixed{};
    fixed.fract = WORD(uint32_t(scaled) & 0xFFFF);
    fixed.value = SHORT(scaled >> 16);
    return fixed;
}

// The counter-clockwise turn by the degrees given, on glyph coordinates whose y grows upwards.
MAT2 Turn(float degrees) {
    // A non-finite angle is treated as no turn at all.
    const double radians = std::isfinite(degrees) ? double(degrees) * std::numbers::pi / 180 : 0;
    const double c = std::cos(radians), s = std::sin(radians);
    return MAT2{Fixed(c), Fixed(s), Fixed(-s), Fixed(c)};
}

} // namespace

GWatermarkFace::GWatermarkFace(const Request& request) {
    dc_ = CreateCompatibleDC(nullptr);
    // If the context failed, the name is empty or the height is not positive, no font is made and
    // Ready stays false.
    if (!dc_ || request.name.empty() || request.height <= 0)
        return;
    font_ = CreateFontW(-int(request.height), 0, 0, 0, int(request.weight), request.italic ? 1 : 0,
                        0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, request.name.c_str());
    if (font_)
        old_ = SelectObject(dc_, font_);
}

GWatermarkFace::~GWatermarkFace() {
    if (dc_ && old_)
        SelectObject(dc_, old_);
    if (font_)
        DeleteObject(font_);
    if (dc_)
        DeleteDC(dc_);
}

bool GWatermarkFace::Widths(WORD first, WORD last, std::vector<INT>& widths) const {
    if (!Ready() || first > last)
        return false;
    widths.assign(size_t(last - first) + 1, 0);
    return GetCharWidth32W(dc_, first, last, widths.data()) != 0;
}

LONG GWatermarkFace::Ascent() const {
    TEXTMETRICW metrics{};
    return Ready() && GetTextMetricsW(dc_, &metrics) ? metrics.tmAscent : 0;
}

DWORD GWatermarkFace::Glyph(WORD code, float degrees, GGlyphCell& cell, GByteBlock*& bitmap) const {
    cell = GGlyphCell();
    bitmap = nullptr;
    if (!Ready())
        return 0;
    const MAT2 turn = Turn(degrees);
    GLYPHMETRICS metrics{};
    // The first call passes no buffer and asks only for the byte count. A glyph without ink
    // answers 0 and gives no block.
    const DWORD size = GetGlyphOutlineW(dc_, code, GGO_BITMAP, &metrics, 0, nullptr, &turn);
    if (size == GDI_ERROR || size == 0)
        return 0;
    std::unique_ptr<BYTE[]> bits(new (std::nothrow) BYTE[size]);
    if (!bits || GetGlyphOutlineW(dc_, code, GGO_BITMAP, &metrics, size, bits.get(), &turn) != size)
        return 0;
    auto* block = new (std::nothrow) GByteBlock(bits.get(), size, 1);
    if (!block)
        return 0;
    // Released only after the block exists, so every earlier return still frees the rows through
    // the unique_ptr.
    static_cast<void>(bits.release()); // the block owns the rows now
    cell.xOrigin = metrics.gmptGlyphOrigin.x;
    cell.yOrigin = metrics.gmptGlyphOrigin.y;
    cell.width = LONG(metrics.gmBlackBoxX);
    cell.height = LONG(metrics.gmBlackBoxY);
    bitmap = block;
    return size;
}
