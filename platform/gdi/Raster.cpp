/*
 * Maps logical coordinates onto the pixels of the context's bitmap, works out the clip and pixel
 * colours, and lays pixels down. Regions are painted through a realised Paint and a raster
 * operation. Cosmetic pen lines are stepped pixel by pixel with a dash counter. Wide pens are
 * outlined as contours that become one region, filled by winding. Each call reads the context
 * state afresh: transform, clip, palette, bitmap, pen, brush origin and background mode. Wide
 * strokes pass from dashing through Stroke and Region::polygon to paintRegion, which walks the
 * region's bands row by row.
 */
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Folds the remainder into [0, m) for positive m, so patterns and hatches repeat the same way left
// of and above their origin: modulo(-3, 8) gives -3, then 5.
int modulo(int a, int m) {
    int r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

// The scale is viewport extent over window extent on each axis. The offset puts the window origin
// on the viewport origin, then shifts by the surface origin. Example: window extent 100, viewport
// extent 200, window origin 10, viewport origin 0 and surface origin 5 give sx 2 and ox 0 - 20 + 5
// = -15, so logical 10 lands on surface 5.
Transform transformOf(const DeviceContext& dc) {
    const DcState& s = dc.state;
    double sx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
    double sy = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
    return {sx, sy, s.viewportOrg.x - s.windowOrg.x * sx + dc.surfaceOrigin.x,
            s.viewportOrg.y - s.windowOrg.y * sy + dc.surfaceOrigin.y};
}

POINT toSurface(const DeviceContext& dc, int x, int y) {
    const DcState& s = dc.state;
    // With equal extents the scale is exactly 1, so integers give the result with no rounding; the
    // sums are widened to long long before being narrowed back to LONG.
    if (s.viewportExt.cx == s.windowExt.cx && s.viewportExt.cy == s.windowExt.cy) {
        // Unscaled, the transform is a shift by whole pixels: the same result in integers.
        long long sx =
            static_cast<long long>(x) + s.viewportOrg.x - s.windowOrg.x + dc.surfaceOrigin.x;
        long long sy =
            static_cast<long long>(y) + s.viewportOrg.y - s.windowOrg.y + dc.surfaceOrigin.y;
        return {static_cast<LONG>(sx), static_cast<LONG>(sy)};
    }
    // The scaled case rounds to the nearest pixel, with halves going away from zero, as
    // std::lround does.
    PointD p = transformOf(dc).apply(x, y);
    return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
}

// A length takes only the scale, not the offset, and fabs keeps it positive when an extent is
// negative, such as a y axis running upward.
double scaleX(const DeviceContext& dc, double length) {
    return std::fabs(length * transformOf(dc).sx);
}

double scaleY(const DeviceContext& dc, double length) {
    return std::fabs(length * transformOf(dc).sy);
}

// The transform run backwards without the surface origin: the viewport origin is removed, the
// ratio is window over viewport, the window origin is added back, and the result is rounded.
POINT deviceToLogical(const DeviceContext& dc, POINT p) {
    const DcState& s = dc.state;
    double x = static_cast<double>(p.x - s.viewportOrg.x) * s.windowExt.cx / s.viewportExt.cx +
               s.windowOrg.x;
    double y = static_cast<double>(p.y - s.viewportOrg.y) * s.windowExt.cy / s.viewportExt.cy +
               s.windowOrg.y;
    return {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

// Goes through toSurface so both directions round the same way, then removes the surface origin to
// land in device units.
POINT logicalToDevice(const DeviceContext& dc, POINT p) {
    POINT s = toSurface(dc, p.x, p.y);
    return {s.x - dc.surfaceOrigin.x, s.y - dc.surfaceOrigin.y};
}

// Starts from the whole bitmap and narrows it by the system clip, which is already in surface
// coordinates. It then narrows by the user clip, which is stored relative to the surface origin,
// so a copy of it is offset first and the stored clip is left unchanged.
Region effectiveClip(const DeviceContext& dc) {
    Region clip = Region::rect(0, 0, dc.width(), dc.height());
    if (dc.systemClip)
        clip = clip.intersect(*dc.systemClip);
    if (dc.state.clip) {
        Region user = *dc.state.clip;
        user.offset(dc.surfaceOrigin.x, dc.surfaceOrigin.y);
        clip = clip.intersect(user);
    }
    return clip;
}

// Makes the same three tests as effectiveClip on one point, so no region is built; the user clip
// is tested by moving the point back by the surface origin instead of moving the region.
bool clipHolds(const DeviceContext& dc, int x, int y) {
    if (x < 0 || y < 0 || x >= dc.width() || y >= dc.height())
        return false;
    if (dc.systemClip && !dc.systemClip->contains(x, y))
        return false;
    return !dc.state.clip ||
           dc.state.clip->contains(x - dc.surfaceOrigin.x, y - dc.surfaceOrigin.y);
}

COLORREF resolveColour(const DeviceContext& dc, COLORREF colour) {
    // A top byte of 0x01 marks a palette index in the low 16 bits, and an index past the palette's
    // end falls back to entry 0. Any other top byte is dropped and the low 24 bits are taken as
    // RGB.
    if ((colour >> 24) == 0x01) {
        const auto& entries = dc.state.palette->entries;
        size_t index = colour & 0xFFFF;
        if (index >= entries.size())
            index = 0;
        const PALETTEENTRY& e = entries[index];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return colour & 0x00FFFFFF;
}

uint32_t pixelOf(const Bitmap& bitmap, COLORREF rgb) {
    uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    // For monochrome the channel sum runs from 0 to 765, and 383 or more, over half of that, gives
    // 1. Example: RGB(128,128,128) sums to 384 and gives 1; RGB(127,127,128) sums to 382 and gives
    // 0. Colour bitmaps hold 0xRRGGBB.
    if (bitmap.mono)
        return r + g + b >= 383 ? 1u : 0u;
    return (r << 16) | (g << 8) | b;
}

// Resolves palette forms first, then converts to the format of the context's selected bitmap.
uint32_t pixelOf(const DeviceContext& dc, COLORREF colour) {
    return pixelOf(*dc.state.bitmap, resolveColour(dc, colour));
}

Paint Paint::solid(uint32_t pixel) {
    Paint p;
    p.kind_ = Kind::Solid;
    p.pixel_ = pixel;
    return p;
}

Paint Paint::of(const DeviceContext& dc, const Brush& brush) {
    Paint p;
    // The brush origin is set before the switch and moved into surface coordinates, so hatches and
    // patterns line up on it; the solid case returns a new Paint that does not need it.
    p.origin_ = {dc.state.brushOrg.x + dc.surfaceOrigin.x,
                 dc.state.brushOrg.y + dc.surfaceOrigin.y};
    switch (brush.style) {
    case BS_SOLID:
        return solid(pixelOf(dc, brush.colour));
    case BS_HATCHED:
        p.kind_ = Kind::Hatch;
        // Hatch lines take the brush colour and the gaps take the background colour, which shows
        // only when the background mode is OPAQUE.
        p.pixel_ = pixelOf(dc, brush.colour);
        p.background_ = pixelOf(dc, dc.state.bkColour);
        p.opaque_ = dc.state.bkMode == OPAQUE;
        p.hatch_ = brush.hatch;
        return p;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
        // A missing or empty pattern leaves the paint of kind None, which paintRegion skips.
        if (!brush.pattern || brush.pattern->width <= 0 || brush.pattern->height <= 0)
            return p;
        const Bitmap& source = *brush.pattern;
        const Bitmap& target = *dc.state.bitmap;
        p.kind_ = Kind::Pattern;
        p.width_ = source.width;
        p.height_ = source.height;
        p.pattern_.resize(source.pixels.size());
        // A monochrome pattern takes the context's colours: 0 the text, 1 the background.
        uint32_t zero = pixelOf(dc, dc.state.textColour);
        uint32_t one = pixelOf(dc, dc.state.bkColour);
        // The pattern is converted once into the target bitmap's format. Mono to mono keeps the
        // bits, and mono to colour picks the text or background pixel. Colour to mono goes through
        // pixelOf's brightness threshold, and colour to colour is copied.
        for (size_t i = 0; i < source.pixels.size(); ++i) {
            uint32_t v = source.pixels[i];
            if (source.mono)
                p.pattern_[i] = target.mono ? v : (v ? one : zero);
            else
                p.pattern_[i] = target.mono ? pixelOf(target, RGB(v >> 16, v >> 8, v)) : v;
        }
        return p;
    }
    default:
        return p;
    }
}

// Pattern pixels are looked up row-major by position relative to the brush origin, wrapped to the
// pattern's size.
bool Paint::at(int x, int y, uint32_t& pixel) const {
    switch (kind_) {
    case Kind::None:
        return false;
    case Kind::Solid:
        pixel = pixel_;
        return true;
    case Kind::Pattern:
        pixel = pattern_[static_cast<size_t>(modulo(y - origin_.y, height_)) * width_ +
                         modulo(x - origin_.x, width_)];
        return true;
    case Kind::Hatch: {
        // Hatches repeat every 8 pixels. In cell coordinates, forward diagonals are where hx
        // equals hy, and backward diagonals are where hx + hy is 7 modulo 8. Example: at hx 3 and
        // hy 4 only the backward test holds, since 3 + 4 = 7.
        int hx = modulo(x - origin_.x, 8), hy = modulo(y - origin_.y, 8);
        bool horizontal = hy == 0, vertical = hx == 0;
        bool forward = modulo(hx - hy, 8) == 0, backward = modulo(hx + hy, 8) == 7;
        bool line = false;
        switch (hatch_) {
        case HS_HORIZONTAL:
            line = horizontal;
            break;
        case HS_VERTICAL:
            line = vertical;
            break;
        case HS_FDIAGONAL:
            line = forward;
            break;
        case HS_BDIAGONAL:
            line = backward;
            break;
        case HS_CROSS:
            line = horizontal || vertical;
            break;
        case HS_DIAGCROSS:
            line = forward || backward;
            break;
        }
        if (line) {
            pixel = pixel_;
            return true;
        }
        // Off the line the background pixel is handed back, but the answer is true only in opaque
        // mode, so a transparent hatch leaves the destination alone there.
        pixel = background_;
        return opaque_;
    }
    }
    return false;
}

void Paint::row(int x, int y, int n, uint32_t* out) const {
    switch (kind_) {
    case Kind::Solid:
        std::fill(out, out + n, pixel_);
        return;
    case Kind::Pattern: {
        // The pattern row and first column are found once; after that the column simply wraps to 0
        // at the pattern width instead of taking a modulo per pixel.
        const uint32_t* line =
            pattern_.data() + static_cast<size_t>(modulo(y - origin_.y, height_)) * width_;
        int column = modulo(x - origin_.x, width_);
        for (int i = 0; i < n; ++i) {
            out[i] = line[column];
            if (++column == width_)
                column = 0;
        }
        return;
    }
    case Kind::None:
    case Kind::Hatch:
        // Hatches and None go pixel by pixel through at(). Each slot is zeroed first, so pixels
        // that at() declines read 0.
        for (int i = 0; i < n; ++i) {
            out[i] = 0;
            at(x + i, y, out[i]);
        }
        return;
    }
}

// R2 codes start at 1, and rop2 - 1 is a four-bit truth table over (pen, dest): bit 0 when both
// are clear, bit 1 dest only, bit 2 pen only, bit 3 both. Example: R2_COPYPEN is 13, so index 12
// sets bits 2 and 3, giving pen. The mask drops the high bits that the complements set.
uint32_t applyRop2(int rop2, uint32_t pen, uint32_t dest, bool mono) {
    int index = rop2 - 1;
    uint32_t r = 0;
    if (index & 1)
        r |= ~pen & ~dest;
    if (index & 2)
        r |= ~pen & dest;
    if (index & 4)
        r |= pen & ~dest;
    if (index & 8)
        r |= pen & dest;
    return r & (mono ? 1u : 0xFFFFFFu);
}

// The rop byte is a truth table in which bit i is the output when pattern equals bit 2 of i,
// source bit 1 and dest bit 0; each set bit adds the minterm for its case. Example: 0xCC sets bits
// 2, 3, 6 and 7, exactly the cases with source set, so the result is the source.
uint32_t applyRop3(uint8_t rop, uint32_t pattern, uint32_t source, uint32_t dest, bool mono) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1 << i)))
            continue;
        r |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) &
             ((i & 1) ? dest : ~dest);
    }
    return r & (mono ? 1u : 0xFFFFFFu);
}

TARN_WIDE_VECTORS void applyRop3(uint8_t rop, const uint32_t* pattern, const uint32_t* source,
                                 uint32_t* dest, int n, bool mono) {
    const uint32_t mask = mono ? 1u : 0xFFFFFFu;
    // The operations that pictures and fills use, a word at a time; the rest bit by bit.
    switch (rop) {
    case 0x00: // BLACKNESS
        std::fill(dest, dest + n, 0u);
        return;
    case 0xFF: // WHITENESS
        // WHITENESS writes the mask itself: all ones in the bitmap's width, 1 for mono and
        // 0xFFFFFF for colour.
        std::fill(dest, dest + n, mask);
        return;
    case 0xCC: // SRCCOPY
        for (int i = 0; i < n; ++i)
            dest[i] = source[i] & mask;
        return;
    case 0x33: // NOTSRCCOPY
        for (int i = 0; i < n; ++i)
            dest[i] = ~source[i] & mask;
        return;
    case 0x88: // SRCAND
        for (int i = 0; i < n; ++i)
            dest[i] &= source[i] & mask;
        return;
    case 0xEE: // SRCPAINT
        for (int i = 0; i < n; ++i)
            dest[i] = (dest[i] | source[i]) & mask;
        return;
    case 0x66: // SRCINVERT
        for (int i = 0; i < n; ++i)
            dest[i] = (dest[i] ^ source[i]) & mask;
        return;
    case 0xF0: // PATCOPY
        for (int i = 0; i < n; ++i)
            dest[i] = pattern[i] & mask;
        return;
    case 0x5A: // PATINVERT
        for (int i = 0; i < n; ++i)
            dest[i] = (dest[i] ^ pattern[i]) & mask;
        return;
    case 0x55: // DSTINVERT
        for (int i = 0; i < n; ++i)
            dest[i] = ~dest[i] & mask;
        return;
    default:
        for (int i = 0; i < n; ++i)
            dest[i] =
                applyRop3(rop, pattern ? pattern[i] : 0, source ? source[i] : 0, dest[i], mono);
        return;
    }
}

// Clips to what effectiveClip gives at the moment of the call; the other overload takes a clip the
// caller has already built.
void paintRegion(DeviceContext& dc, const Region& shape, const Paint& paint, int rop2) {
    paintRegion(dc, shape, paint, rop2, effectiveClip(dc));
}

void paintRegion(DeviceContext& dc, const Region& shape, const Paint& paint, int rop2,
                 const Region& clip) {
    // Empty paint and R2_NOP draw nothing, so the clip intersection is not even computed for them.
    if (paint.empty() || rop2 == R2_NOP)
        return;
    Bitmap& bmp = *dc.state.bitmap;
    Region area = shape.intersect(clip);
    std::vector<uint32_t> line;
    // Each band covers rows [top, bottom), and xs holds pairs of start and end columns with the
    // end exclusive; each span is written in place through the bitmap's pixel reference.
    for (const Region::Band& band : area.bands()) {
        for (int y = band.top; y < band.bottom; ++y) {
            for (size_t i = 0; i < band.xs.size(); i += 2) {
                const int x0 = band.xs[i], n = band.xs[i + 1] - x0;
                uint32_t* d = &bmp.at(x0, y);
                // There are three paths. A covering paint with R2_COPYPEN writes straight into the
                // bitmap row. A covering paint with another operation is laid into a scratch row
                // and combined. A paint with holes asks at() per pixel and skips the pixels it
                // declines.
                if (paint.covers() && rop2 == R2_COPYPEN) {
                    paint.row(x0, y, n, d);
                    continue;
                }
                if (paint.covers()) {
                    // The scratch row is reused across spans, so it reallocates only when a span
                    // is longer than any before.
                    line.resize(static_cast<size_t>(n));
                    paint.row(x0, y, n, line.data());
                    for (int k = 0; k < n; ++k)
                        d[k] = applyRop2(rop2, line[k], d[k], bmp.mono);
                    continue;
                }
                for (int k = 0; k < n; ++k) {
                    uint32_t p;
                    if (paint.at(x0 + k, y, p))
                        d[k] = rop2 == R2_COPYPEN ? p : applyRop2(rop2, p, d[k], bmp.mono);
                }
            }
        }
    }
}

// Wide pens get their width scaled along x and rounded, to at least 1 pixel, while cosmetic pens
// stay 1 wide. Dash lengths are chosen by style and always end up in pixels.
PenInfo penOf(const DeviceContext& dc) {
    PenInfo info;
    const Pen& pen = *dc.state.pen;
    info.null = pen.dash() == PS_NULL;
    info.pixel = pixelOf(dc, pen.colour);
    info.caps = pen.style & PS_ENDCAP_MASK;
    info.joins = pen.style & PS_JOIN_MASK;
    info.insideFrame = pen.dash() == PS_INSIDEFRAME;
    if (pen.geometric()) {
        info.cosmetic = false;
        info.width = std::max(1.0, std::round(scaleX(dc, pen.width)));
    }
    // Cosmetic dash lengths in pixels, indexed by dash style; entry 0, for a solid pen, is empty.
    static const std::vector<int> patterns[] = {
        {}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    int dash = pen.dash();
    if (dash >= PS_DASH && dash <= PS_DASHDOTDOT) {
        // A wide pen that is not extended gets no dashes and is drawn solid.
        if (info.cosmetic)
            info.dashes = patterns[dash];
        else if (pen.extended) {
            // A wide pen's dashes are counted in pen widths.
            static const std::vector<int> wide[] = {
                {}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
            // Example: a dashed pen 4 pixels wide gets 3 and 1 pen widths, that is 12 pixels on
            // and 4 off.
            for (int d : wide[dash])
                info.dashes.push_back(static_cast<int>(d * info.width));
        }
    } else if (dash == PS_ALTERNATE) {
        info.dashes = {1, 1};
    } else if (dash == PS_USERSTYLE) {
        // User styles are scaled for wide pens, and each entry is held to at least 1 pixel.
        for (DWORD d : pen.dashes)
            info.dashes.push_back(
                std::max(1, static_cast<int>(info.cosmetic ? d : std::lround(scaleX(dc, d)))));
    }
    // An odd count is doubled so on and off keep alternating across repeats: {5, 2, 3} becomes {5,
    // 2, 3, 5, 2, 3}, where the second 5 is off.
    if (info.dashes.size() % 2)
        info.dashes.insert(info.dashes.end(), info.dashes.begin(), info.dashes.end());
    return info;
}

namespace {

// Where a dashed stroke is in its pattern.
struct DashState {
    const std::vector<int>* dashes = nullptr;
    size_t index = 0;
    int left = 0;
    // With no dashes the stroke is solid and always on; otherwise even indices are on and odd ones
    // off.
    bool on() const { return !dashes || dashes->empty() || index % 2 == 0; }
    void step() {
        if (!dashes || dashes->empty())
            return;
        // left counts the pixels still to go in the current dash. When it runs out, the next entry
        // starts, wrapping at the end of the pattern.
        if (--left <= 0) {
            index = (index + 1) % dashes->size();
            left = (*dashes)[index];
        }
    }
};

void plot(DeviceContext& dc, const Region& clip, int x, int y, uint32_t pixel) {
    Bitmap& bmp = *dc.state.bitmap;
    // Points off the bitmap or outside the clip are dropped; the rest are combined with the
    // context's current binary raster operation.
    if (!bmp.inside(x, y) || !clip.contains(x, y))
        return;
    uint32_t& d = bmp.at(x, y);
    d = applyRop2(dc.state.rop2, pixel, d, bmp.mono);
}

// One pixel wide, from (x0, y0) up to but not including (x1, y1).
void cosmeticLine(DeviceContext& dc, const Region& clip, const PenInfo& pen, int x0, int y0, int x1,
                  int y1, DashState& dash) {
    // Bresenham's line with one combined error term and dy kept negative. The loop stops on
    // reaching the end point without plotting it, which leaves out the last pixel.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    uint32_t gap = pixelOf(dc, dc.state.bkColour);
    bool opaque = dc.state.bkMode == OPAQUE;
    // The dash advances once per pixel stepped, not per unit of length, so a diagonal run of 10
    // pixels counts 10.
    while (x0 != x1 || y0 != y1) {
        if (dash.on())
            plot(dc, clip, x0, y0, pen.pixel);
        else if (opaque)
            plot(dc, clip, x0, y0, gap);
        dash.step();
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

double length(PointD a, PointD b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Computes twice the signed area by the shoelace formula. Contours of zero area are dropped and
// negative ones reversed, so every kept contour runs the same way and overlapping pieces add up
// under winding fill instead of cancelling.
void addOriented(std::vector<std::vector<PointD>>& contours, std::vector<PointD> c) {
    double area = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const PointD& p = c[i];
        const PointD& q = c[(i + 1) % c.size()];
        area += p.x * q.y - q.x * p.y;
    }
    if (area == 0)
        return;
    if (area < 0)
        std::reverse(c.begin(), c.end());
    contours.push_back(std::move(c));
}

// The figure cut into its dashes (open figures).
std::vector<Figure> dashFigure(const Figure& figure, const std::vector<int>& dashes) {
    std::vector<Figure> out;
    std::vector<PointD> pts = figure.points;
    // A closed figure gets its first point repeated at the end so its closing side is dashed too;
    // the pieces come out as open figures.
    if (figure.closed && !pts.empty())
        pts.push_back(pts.front());
    size_t index = 0;
    // left is the length still to run in the current dash. It carries from one segment into the
    // next, so a dash can turn corners.
    double left = dashes[0];
    Figure current;
    if (!pts.empty())
        current.points.push_back(pts[0]);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        PointD a = pts[i], b = pts[i + 1];
        double segment = length(a, b), done = 0;
        // While the rest of the segment is longer than the dash has left, the dash ends inside it:
        // an on dash is closed there and emitted, and an off dash starts a new piece there.
        // Example: a segment of 10 with dashes {3, 1} cuts at 3, 4, 7 and 8, and the last 2 carry
        // into the next segment with 1 left.
        while (segment - done > left) {
            done += left;
            PointD p{a.x + (b.x - a.x) * done / segment, a.y + (b.y - a.y) * done / segment};
            if (index % 2 == 0) {
                current.points.push_back(p);
                out.push_back(std::move(current));
                current = Figure();
            } else {
                current.points.push_back(p);
            }
            index = (index + 1) % dashes.size();
            // A dash of 0 is read as 1, so each cut moves at least one unit forward.
            left = std::max(1, dashes[index]);
        }
        left -= segment - done;
        if (index % 2 == 0)
            current.points.push_back(b);
        else
            current.points = {b};
    }
    // A dash still open at the end is kept when it has at least two points.
    if (index % 2 == 0 && current.points.size() > 1)
        out.push_back(std::move(current));
    return out;
}

// The figures a pen strokes: each cut into its dashes when the pen has them.
std::vector<Figure> dashedParts(const PenInfo& pen, const std::vector<Figure>& figures) {
    std::vector<Figure> parts;
    for (const Figure& f : figures) {
        if (pen.dashes.empty())
            parts.push_back(f);
        else
            for (Figure& d : dashFigure(f, pen.dashes))
                parts.push_back(std::move(d));
    }
    return parts;
}

// The outline of a wide pen's stroke, gathered as contours: a quadrilateral per segment,
// the caps at the ends and the joins between segments, each filled whole by winding.
class Stroke {
public:
    // h_ is half the pen width, the distance from the centre line to each edge.
    explicit Stroke(const PenInfo& pen) : pen_(pen), h_(pen.width / 2) {}

    void figure(const Figure& f) {
        // Points within 1e-9 of the last kept point are dropped, so no segment has zero length for
        // normal() to divide by. A closed figure needs three distinct points, and a repeated end
        // point is removed because segments() adds the closing side itself.
        std::vector<PointD> pts;
        for (const PointD& p : f.points)
            if (pts.empty() || length(pts.back(), p) > 1e-9)
                pts.push_back(p);
        bool closed = f.closed && pts.size() > 2;
        if (closed && length(pts.front(), pts.back()) < 1e-9)
            pts.pop_back();
        if (pts.size() == 1) {
            dot(pts[0]);
            return;
        }
        segments(pts, closed);
        // Joins at the inner points (and where a closed figure meets itself).
        for (size_t i = closed ? 0 : 1; i < (closed ? pts.size() : pts.size() - 1); ++i)
            join(pts[(i + pts.size() - 1) % pts.size()], pts[i], pts[(i + 1) % pts.size()]);
        // Round caps on open figures are full disks at the end points. Square caps were already
        // made by lengthening the end segments, and flat caps need nothing.
        if (!closed && pen_.caps == PS_ENDCAP_ROUND) {
            disk(pts.front());
            disk(pts.back());
        }
    }

    std::vector<std::vector<PointD>>& contours() { return contours_; }

private:
    // Disks use the ellipse polygon, so their point count grows with the radius.
    void disk(PointD c) { addOriented(contours_, ellipsePoints(c.x, c.y, h_, h_)); }

    // The perpendicular of a to b, turned a quarter turn and scaled to half the width; a and b
    // must differ, as figure() ensures.
    PointD normal(PointD a, PointD b) const {
        double l = length(a, b);
        return PointD{-(b.y - a.y) / l * h_, (b.x - a.x) / l * h_};
    }

    // A figure of one point: only a round or square cap shows it.
    void dot(PointD p) {
        if (pen_.caps == PS_ENDCAP_ROUND)
            disk(p);
        else if (pen_.caps == PS_ENDCAP_SQUARE)
            addOriented(contours_, {{p.x - h_, p.y - h_},
                                    {p.x + h_, p.y - h_},
                                    {p.x + h_, p.y + h_},
                                    {p.x - h_, p.y + h_}});
    }

    // Each segment as wide as the pen; square caps lengthen the open ends by half of it.
    void segments(const std::vector<PointD>& pts, bool closed) {
        // An open figure has one segment fewer than it has points; a closed figure also has the
        // side from the last point back to the first.
        size_t count = closed ? pts.size() : pts.size() - 1;
        for (size_t i = 0; i < count; ++i) {
            PointD a = pts[i], b = pts[(i + 1) % pts.size()];
            PointD n = normal(a, b);
            // Example: with h_ 2, a segment from (0,0) to (10,0) that is the only segment of an
            // open figure grows to run from (-2,0) to (12,0) before its quadrilateral is built.
            if (!closed && pen_.caps == PS_ENDCAP_SQUARE) {
                double l = length(a, b);
                PointD d{(b.x - a.x) / l * h_, (b.y - a.y) / l * h_};
                if (i == 0)
                    a = {a.x - d.x, a.y - d.y};
                if (i + 1 == count)
                    b = {b.x + d.x, b.y + d.y};
            }
            // The quadrilateral is offset by plus and minus n at each end, and addOriented sets
            // its direction whichever way the segment runs.
            addOriented(contours_, {{a.x + n.x, a.y + n.y},
                                    {b.x + n.x, b.y + n.y},
                                    {b.x - n.x, b.y - n.y},
                                    {a.x - n.x, a.y - n.y}});
        }
    }

    // The join at v between the segments from prev and to next: a disk, else a bevel on
    // either side and, for a miter within the limit, its tip on the outer side.
    void join(PointD prev, PointD v, PointD next) {
        if (pen_.joins == PS_JOIN_ROUND) {
            disk(v);
            return;
        }
        // The bevel triangles fill the wedge between the segment ends on both sides. The inner one
        // lies within the segments, and with every contour running the same way it only adds to
        // the winding count there.
        PointD na = normal(prev, v), nb = normal(v, next);
        addOriented(contours_, {v, {v.x + na.x, v.y + na.y}, {v.x + nb.x, v.y + nb.y}});
        addOriented(contours_, {v, {v.x - na.x, v.y - na.y}, {v.x - nb.x, v.y - nb.y}});
        if (pen_.joins == PS_JOIN_MITER)
            miter(prev, v, next, na, nb);
    }

    void miter(PointD prev, PointD v, PointD next, PointD na, PointD nb) {
        // m is the sum of the two normals and points along their bisector. cosHalf is the cosine
        // of half the angle between the normals, and the tip lies h_ / cosHalf from v along m.
        // Example: a right-angle turn gives cosHalf about 0.707 and a reach about 1.41 h_; a reach
        // over 10 h_ keeps the bevel.
        PointD m{na.x + nb.x, na.y + nb.y};
        double ml = std::hypot(m.x, m.y);
        if (ml < 1e-9)
            return;
        double cosHalf = (m.x * na.x + m.y * na.y) / (ml * h_);
        if (cosHalf <= 0 || 1 / cosHalf > 10)
            return; // past the miter limit: the bevel stays
        double reach = h_ / cosHalf;
        // The sign of the cross product tells which way the path turns, and side puts the tip on
        // the opposite, outer side.
        double cross = (v.x - prev.x) * (next.y - v.y) - (v.y - prev.y) * (next.x - v.x);
        double side = cross > 0 ? -1 : 1;
        PointD tip{v.x + side * m.x / ml * reach, v.y + side * m.y / ml * reach};
        addOriented(contours_, {v,
                                {v.x + side * na.x, v.y + side * na.y},
                                tip,
                                {v.x + side * nb.x, v.y + side * nb.y}});
    }

    // pen_ is a reference, so the PenInfo must outlive the Stroke.
    const PenInfo& pen_;
    const double h_;
    std::vector<std::vector<PointD>> contours_;
};

} // namespace

// Dashes are cut first so each dash gets its own caps and joins. All contours are then filled
// together as one nonzero-winding polygon, so overlapping pieces are painted only once.
Region strokeRegion(const PenInfo& pen, const std::vector<Figure>& figures) {
    Stroke stroke(pen);
    for (const Figure& f : dashedParts(pen, figures))
        stroke.figure(f);
    return Region::polygon(stroke.contours(), WINDING);
}

// Adds half a pixel to each coordinate: the figure point (3, 4) names the pixel whose centre is
// (3.5, 4.5).
std::vector<Figure> centred(const std::vector<Figure>& figures) {
    std::vector<Figure> out = figures;
    for (Figure& f : out)
        for (PointD& p : f.points)
            p = {p.x + 0.5, p.y + 0.5};
    return out;
}

// Null pens draw nothing. Wide pens go through the centred outline and paintRegion with a solid
// paint. Cosmetic pens are stepped pixel by pixel, with one dash state shared across every segment
// and figure so the pattern runs on around corners.
void strokeFigures(DeviceContext& dc, const std::vector<Figure>& figures) {
    PenInfo pen = penOf(dc);
    if (pen.null)
        return;
    if (!pen.cosmetic) {
        paintRegion(dc, strokeRegion(pen, centred(figures)), Paint::solid(pen.pixel),
                    dc.state.rop2);
        return;
    }
    // The clip is built once for all segments, and plot tests each pixel against it.
    Region clip = effectiveClip(dc);
    DashState dash;
    dash.dashes = &pen.dashes;
    if (!pen.dashes.empty())
        dash.left = pen.dashes[0];
    for (const Figure& f : figures) {
        std::vector<POINT> pts;
        for (const PointD& p : f.points)
            pts.push_back(
                {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))});
        // A closed figure returns to its first point. Since each segment leaves out its end point,
        // every corner is plotted once, by the segment that starts there.
        if (f.closed && pts.size() > 1)
            pts.push_back(pts.front());
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            cosmeticLine(dc, clip, pen, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, dash);
    }
}

std::vector<PointD> ellipsePoints(double cx, double cy, double rx, double ry) {
    // About two points per unit of the summed radii, so neighbours are roughly π/2 pixels apart.
    // Example: radii 10 and 10 give 40 points. Small ellipses still get 16 points and large ones
    // at most 4096.
    int n = std::clamp(static_cast<int>(std::ceil((rx + ry) * 2)), 16, 4096);
    std::vector<PointD> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n;
        // y is subtracted so angles turn counter-clockwise on a surface whose y grows downward.
        pts.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return pts;
}

std::vector<PointD> arcPoints(double cx, double cy, double rx, double ry, double start, double end,
                              bool clockwise) {
    // The sweep is brought into (0, 2π], so equal start and end angles make a full turn.
    double sweep = clockwise ? start - end : end - start;
    while (sweep <= 0)
        sweep += 2 * kPi;
    // Segments are in proportion to the share of the turn that is swept: a half turn with radii 10
    // and 10 gives 20 segments. The points run from start to end inclusive, n + 1 of them.
    int n = std::clamp(static_cast<int>(std::ceil((rx + ry) * sweep / kPi)), 2, 4096);
    std::vector<PointD> pts;
    for (int i = 0; i <= n; ++i) {
        double a = start + (clockwise ? -sweep : sweep) * i / n;
        pts.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return pts;
}

void flattenBezier(std::vector<PointD>& out, PointD p0, PointD p1, PointD p2, PointD p3) {
    double l = length(p0, p1) + length(p1, p2) + length(p2, p3);
    // One step per 3 units of the control polygon's length, which is never shorter than the curve,
    // clamped to 1 to 1024 steps. Points for t = 1/n through 1 are appended but p0 is not, so
    // curves sharing end points chain onto one list without repeats.
    int n = std::clamp(static_cast<int>(std::ceil(l / 3)), 1, 1024);
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back(
            {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

} // namespace platform::gdi
