// The rasteriser under the drawing functions: coordinates from logical units to the
// pixels of the context's bitmap ("surface" coordinates: device units moved by the
// surface origin), the clip, colours in the bitmap's format, brushes realised for a
// context, and painting of regions, cosmetic lines and wide strokes. Aliased and exact:
// a pixel belongs to a shape when its centre lies inside it.
#pragma once

#include "platform/gdi/GdiObjects.h"

namespace platform::gdi {

// Logical to surface: s = l * scale + offset, per axis.
struct Transform {
    double sx, sy, ox, oy;
    PointD apply(double x, double y) const { return {x * sx + ox, y * sy + oy}; }
};
Transform transformOf(const DeviceContext& dc);
POINT toSurface(const DeviceContext& dc, int x, int y);
// A length along x or y in logical units, in pixels (never below 0).
double scaleX(const DeviceContext& dc, double length);
double scaleY(const DeviceContext& dc, double length);
// Device units (no surface origin) to logical and back, as DPtoLP and LPtoDP answer.
POINT deviceToLogical(const DeviceContext& dc, POINT p);
POINT logicalToDevice(const DeviceContext& dc, POINT p);

// The pixels a drawing call may change, in surface coordinates: the bitmap, less what the
// system clip and the clip region leave out.
Region effectiveClip(const DeviceContext& dc);

// Whether effectiveClip(dc) holds the surface pixel, without making it.
bool clipHolds(const DeviceContext& dc, int x, int y);

// Combines the clip region (device units) with area (null: none, RGN_COPY only) by mode;
// no clip region counts as the whole surface. Answers the new clip's kind, ERROR for a
// bad mode.
int combineClip(DeviceContext& dc, const Region* area, int mode);

// A colour in the bitmap's pixel format (palette forms resolved; a monochrome bitmap takes
// the nearer of black and white).
COLORREF resolveColour(const DeviceContext& dc, COLORREF colour);
uint32_t pixelOf(const Bitmap& bitmap, COLORREF rgb);
uint32_t pixelOf(const DeviceContext& dc, COLORREF colour);

// A brush realised for one context: a solid pixel, a pattern aligned on the brush origin,
// or a hatch whose background shows only in OPAQUE mode.
class Paint {
public:
    static Paint none() { return Paint(); }
    static Paint solid(uint32_t pixel);
    static Paint of(const DeviceContext& dc, const Brush& brush);
    bool empty() const { return kind_ == Kind::None; }
    // The pixel at surface point (x, y); false where the paint leaves the pixel alone.
    bool at(int x, int y, uint32_t& pixel) const;
    // What at() gives for the n pixels of row y from x on, each starting as 0.
    void row(int x, int y, int n, uint32_t* out) const;
    // Whether at() answers true everywhere, so that a row of it can be laid down whole.
    bool covers() const { return kind_ != Kind::None && (kind_ != Kind::Hatch || opaque_); }

private:
    enum class Kind { None, Solid, Pattern, Hatch };
    Kind kind_ = Kind::None;
    uint32_t pixel_ = 0;
    uint32_t background_ = 0;
    bool opaque_ = false;
    int hatch_ = 0;
    int width_ = 0, height_ = 0;
    POINT origin_{0, 0};
    std::vector<uint32_t> pattern_;
};

// The row loops of the rasteriser run over tens of thousands of pixels per call; on x86-64
// they are also built for the wider vectors, taken where the processor has them. Not under
// the sanitizers: the choice is made while the library is relocated, before their runtime
// is ready.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARN_SANITIZED_BUILD 1
#endif
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(TARN_SANITIZED_BUILD)
#define TARN_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TARN_WIDE_VECTORS
#endif

// Applies a binary raster operation (R2_*) to a pen pixel and a destination pixel.
uint32_t applyRop2(int rop2, uint32_t pen, uint32_t dest, bool mono);
// Applies a ternary raster operation (the operation's index byte) bit by bit.
uint32_t applyRop3(uint8_t rop, uint32_t pattern, uint32_t source, uint32_t dest, bool mono);
// The same along n pixels of a row; pattern or source may be null when the operation does
// not read them.
void applyRop3(uint8_t rop, const uint32_t* pattern, const uint32_t* source, uint32_t* dest, int n,
               bool mono);
// Whether an operation reads the pattern, the source.
constexpr bool ropUsesPattern(uint8_t rop) { return (((rop >> 4) ^ rop) & 0x0F) != 0; }
constexpr bool ropUsesSource(uint8_t rop) { return (((rop >> 2) ^ rop) & 0x33) != 0; }

// Paints the part of shape (surface coordinates) inside the clip.
void paintRegion(DeviceContext& dc, const Region& shape, const Paint& paint, int rop2);
void paintRegion(DeviceContext& dc, const Region& shape, const Paint& paint, int rop2,
                 const Region& clip);

// The pen of a context as the rasteriser uses it.
struct PenInfo {
    bool null = false;
    bool cosmetic = true;    // one pixel wide, drawn pixel by pixel
    double width = 1;        // pixels
    std::vector<int> dashes; // on, off, ... in pixels; empty: solid
    UINT caps = PS_ENDCAP_ROUND;
    UINT joins = PS_JOIN_ROUND;
    bool insideFrame = false;
    uint32_t pixel = 0;
};
PenInfo penOf(const DeviceContext& dc);

// Figures hold pixel corners, as the drawing functions' coordinates do; a stroke runs
// through the centres of the pixels they name.
std::vector<Figure> centred(const std::vector<Figure>& figures);
// Strokes figures (surface coordinates) with the context's pen. Cosmetic lines leave out
// their last point, as LineTo does.
void strokeFigures(DeviceContext& dc, const std::vector<Figure>& figures);
// The pixels a wide pen covers along the figures.
Region strokeRegion(const PenInfo& pen, const std::vector<Figure>& figures);

// Outlines in surface coordinates.
std::vector<PointD> ellipsePoints(double cx, double cy, double rx, double ry);
std::vector<PointD> arcPoints(double cx, double cy, double rx, double ry, double start, double end,
                              bool clockwise);
void flattenBezier(std::vector<PointD>& out, PointD p0, PointD p1, PointD p2, PointD p3);

} // namespace platform::gdi
