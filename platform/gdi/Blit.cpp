// Block transfers with ternary raster operations, device-independent bitmaps, pixels,
// flood fills and the rectangle helpers.
#include "platform/gdi/DibImage.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

using namespace platform::gdi;

namespace {

bool usesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000u) != 0; }

// The brush a rectangle helper names: a handle, or a system colour index + 1.
std::shared_ptr<Brush> brushFor(HBRUSH handle) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value >= 1 && value <= 31) {
        auto brush = std::make_shared<Brush>();
        brush->colour = systemColour(static_cast<int>(value - 1));
        return brush;
    }
    return find<Brush>(handle, OBJ_BRUSH);
}

// A logical rectangle in surface pixels, ordered.
RECT surfaceRect(const DeviceContext& dc, const RECT& r) {
    POINT a = toSurface(dc, r.left, r.top), b = toSurface(dc, r.right, r.bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// What a transfer reads: a bitmap, or an image read a row at a time.
struct Source {
    const Bitmap* bitmap = nullptr;
    const DibImage* image = nullptr;
    uint32_t background = 0; // the source context's background, in the source's format
    int x = 0, y = 0, width = 0, height = 0;

    int pixelsWide() const { return bitmap ? bitmap->width : image->width(); }
    int pixelsHigh() const { return bitmap ? bitmap->height : image->height(); }
    bool mono() const { return bitmap ? bitmap->mono : image->mono(); }
};

// The rows of a source as a transfer asks for them; an image's last row read is kept, as a
// stretch asks for the same row again.
class SourceRows {
public:
    explicit SourceRows(const Source& src) : src_(src) {}
    const uint32_t* row(int sy) {
        if (src_.bitmap)
            return &src_.bitmap->pixels[static_cast<size_t>(sy) * src_.bitmap->width];
        if (sy != read_) {
            line_.resize(static_cast<size_t>(src_.image->width()));
            src_.image->row(sy, line_.data());
            read_ = sy;
        }
        return line_.data();
    }

private:
    const Source& src_;
    std::vector<uint32_t> line_;
    int read_ = -1;
};

// The source column of each destination column (nearest pixel, mirrored as asked), and
// the source's rows likewise: the stretch, worked out once per transfer.
int sourceIndex(int at, int extent, bool mirror, int start, int length) {
    if (mirror)
        at = extent - 1 - at;
    if (length == extent) // no stretch, as most transfers: no division per row and column
        return start + at;
    return start + static_cast<int>((static_cast<long long>(at) * length) / extent);
}

// Source pixels in the destination's format: as they are when both are of one kind, else
// converted into `out` (which may be where they are).
TARN_WIDE_VECTORS const uint32_t* inDestinationForm(const Source& src, const uint32_t* pixels,
                                                    int n, bool destMono, uint32_t text,
                                                    uint32_t back, uint32_t* out) {
    if (src.mono() == destMono)
        return pixels;
    if (src.mono()) {
        for (int i = 0; i < n; ++i)
            out[i] = pixels[i] ? back : text;
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = pixels[i] == src.background ? 1 : 0;
    }
    return out;
}

// The source pixels of one span, in the destination's format: straight from the source's
// row when they need neither stretching nor converting, else gathered into `out`.
const uint32_t* gatherSource(const Source& src, const uint32_t* row,
                             const std::vector<int>& columns, int first, int n, bool destMono,
                             uint32_t text, uint32_t back, uint32_t* out) {
    const int* column = columns.data() + first;
    if (column[n - 1] - column[0] == n - 1)
        return inDestinationForm(src, row + column[0], n, destMono, text, back, out);
    for (int i = 0; i < n; ++i)
        out[i] = row[column[i]];
    return inDestinationForm(src, out, n, destMono, text, back, out);
}

// A transfer of whole rows between bitmaps of one width, neither stretched nor mirrored and
// without a pattern: the rows lie one after another in both, so the rectangle is one span,
// done in long pieces rather than a row at a time. False when the transfer is not of that
// kind.
bool transferWholeRows(Bitmap& dest, const Region& area, const Source& src,
                       const std::vector<int>& columns, int firstSourceRow, uint8_t code,
                       uint32_t text, uint32_t back, std::vector<uint32_t>& buffer) {
    const RECT box = area.box();
    const int width = dest.width, rows = box.bottom - box.top;
    if (!src.bitmap || src.bitmap->width != width || area.bands().size() != 1 ||
        area.bands()[0].xs.size() != 2 || box.left != 0 || box.right != width ||
        columns.size() != static_cast<size_t>(width) || columns.front() != 0 ||
        columns.back() != width - 1 || firstSourceRow < 0 ||
        firstSourceRow + rows > src.bitmap->height)
        return false;
    const size_t total = static_cast<size_t>(width) * rows;
    const uint32_t* from = src.bitmap->pixels.data() + static_cast<size_t>(firstSourceRow) * width;
    uint32_t* to = dest.pixels.data() + static_cast<size_t>(box.top) * width;
    constexpr size_t kPiece = 4096;
    buffer.resize(std::min(total, kPiece));
    for (size_t done = 0; done < total; done += kPiece) {
        const int n = static_cast<int>(std::min(kPiece, total - done));
        const uint32_t* pixels =
            inDestinationForm(src, from + done, n, dest.mono, text, back, buffer.data());
        applyRop3(code, nullptr, pixels, to + done, n, dest.mono);
    }
    return true;
}

// Where a source extent begins: a negative extent runs back from its origin.
int sourceStart(int origin, int extent) { return extent < 0 ? origin + extent : origin; }

// The source column of each destination column of the box, none without a source.
std::vector<int> sourceColumns(const Source* src, const RECT& box, int x0, int w, bool mirrorX) {
    std::vector<int> columns;
    if (!src)
        return columns;
    const int sw = std::abs(src->width), sx0 = sourceStart(src->x, src->width);
    columns.resize(static_cast<size_t>(box.right - box.left));
    for (int x = box.left; x < box.right; ++x)
        columns[x - box.left] = sourceIndex(x - x0, w, mirrorX, sx0, sw);
    return columns;
}

// The rows of a transfer, a span at a time, with what each row reads worked out once for
// them all and the buffers kept from row to row.
struct RowTransfer {
    Bitmap& dest;
    const Source* src;
    uint8_t code;
    const Paint* pattern; // none when the operation does not take one
    uint32_t text, back;
    int left; // the column the source columns count from
    const std::vector<int>& columns;
    int y0, h;
    bool mirrorY;
    std::optional<SourceRows> rows;
    std::vector<uint32_t> sourceRow, patternRow;

    // Narrows [a, b) to the columns whose source lies inside the source; false when none
    // do. The columns are monotonic, so those inside the source are contiguous.
    bool insideSource(int& a, int& b) const {
        auto outside = [&](int x) {
            int sx = columns[x - left];
            return sx < 0 || sx >= src->pixelsWide();
        };
        while (a < b && outside(a))
            ++a;
        while (b > a && outside(b - 1))
            --b;
        return a != b;
    }

    void paint(const Region::Band& band, int y) {
        int sy = 0;
        if (src) {
            sy = sourceIndex(y - y0, h, mirrorY, sourceStart(src->y, src->height),
                             std::abs(src->height));
            if (sy < 0 || sy >= src->pixelsHigh())
                return;
        }
        const uint32_t* sourceLine = nullptr;
        for (size_t i = 0; i < band.xs.size(); i += 2) {
            int a = band.xs[i], b = band.xs[i + 1];
            const uint32_t* sourcePixels = nullptr;
            if (src) {
                if (!insideSource(a, b))
                    continue;
                if (!sourceLine)
                    sourceLine = rows->row(sy);
                sourcePixels = gatherSource(*src, sourceLine, columns, a - left, b - a, dest.mono,
                                            text, back, sourceRow.data());
            }
            if (pattern)
                pattern->row(a, y, b - a, patternRow.data());
            applyRop3(code, pattern ? patternRow.data() : nullptr, sourcePixels, &dest.at(a, y),
                      b - a, dest.mono);
        }
    }
};

// The transfer itself: the destination rectangle (surface pixels; a negative extent
// mirrors), the source rectangle in source pixels, stretched by nearest pixel. Pixels whose
// source lies outside the source bitmap are left alone.
void transfer(DeviceContext& dc, int dx, int dy, int dw, int dh, const Source* src, DWORD rop) {
    Bitmap& dest = *dc.state.bitmap;
    bool mirrorX = (dw < 0) != (src && src->width < 0);
    bool mirrorY = (dh < 0) != (src && src->height < 0);
    int x0 = dw < 0 ? dx + dw : dx, y0 = dh < 0 ? dy + dh : dy;
    int w = std::abs(dw), h = std::abs(dh);
    if (w == 0 || h == 0)
        return;
    Region area = Region::rect(x0, y0, x0 + w, y0 + h).intersect(effectiveClip(dc));
    if (area.empty())
        return;
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    bool withPattern = ropUsesPattern(code);
    Paint pattern = withPattern ? Paint::of(dc, *dc.state.brush) : Paint::none();
    uint32_t text = pixelOf(dc, dc.state.textColour), back = pixelOf(dc, dc.state.bkColour);
    // Columns and rows are counted from the box of what is drawn, which the bitmap bounds.
    RECT box = area.box();
    std::vector<int> columns = sourceColumns(src, box, x0, w, mirrorX);
    const size_t width = static_cast<size_t>(box.right - box.left);
    std::vector<uint32_t> sourceRow(width);
    if (src && !withPattern && !mirrorY && std::abs(src->height) == h &&
        transferWholeRows(dest, area, *src, columns,
                          sourceStart(src->y, src->height) + (box.top - y0), code, text, back,
                          sourceRow))
        return;
    RowTransfer rows{.dest = dest,
                     .src = src,
                     .code = code,
                     .pattern = withPattern ? &pattern : nullptr,
                     .text = text,
                     .back = back,
                     .left = box.left,
                     .columns = columns,
                     .y0 = y0,
                     .h = h,
                     .mirrorY = mirrorY,
                     .rows = std::nullopt,
                     .sourceRow = std::move(sourceRow),
                     .patternRow = std::vector<uint32_t>(withPattern ? width : 0)};
    if (src)
        rows.rows.emplace(*src);
    for (const Region::Band& band : area.bands())
        for (int y = band.top; y < band.bottom; ++y)
            rows.paint(band, y);
}

BOOL blitFrom(HDC hdc, const char* function, int x, int y, int width, int height, HDC source,
              int srcX, int srcY, int srcWidth, int srcHeight, DWORD rop) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(
            hdc, function,
            {x, y, width, height, srcX, srcY, srcWidth, srcHeight, static_cast<long long>(rop)});
        if (!dc)
            return FALSE;
        POINT a = toSurface(*dc, x, y), b = toSurface(*dc, x + width, y + height);
        if (!usesSource(rop)) {
            transfer(*dc, a.x, a.y, b.x - a.x, b.y - a.y, nullptr, rop);
            return TRUE;
        }
        auto src = findDc(source);
        if (!src) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        POINT s0 = toSurface(*src, srcX, srcY),
              s1 = toSurface(*src, srcX + srcWidth, srcY + srcHeight);
        // A transfer within one bitmap reads the pixels as they were before it.
        std::shared_ptr<Bitmap> copy;
        const Bitmap* bits = src->state.bitmap.get();
        if (src->state.bitmap == dc->state.bitmap) {
            copy = std::make_shared<Bitmap>(*src->state.bitmap);
            bits = copy.get();
        }
        Source from{bits,        nullptr,    pixelOf(*src, src->state.bkColour), s0.x, s0.y,
                    s1.x - s0.x, s1.y - s0.y};
        transfer(*dc, a.x, a.y, b.x - a.x, b.y - a.y, &from, rop);
        return TRUE;
    });
}

int drawDib(HDC hdc, const char* function, int x, int y, int width, int height, int srcX, int srcY,
            int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
            DWORD rop, int rows) {
    return guarded<int>(0, [&]() -> int {
        auto dc = dcFor(
            hdc, function,
            {x, y, width, height, srcX, srcY, srcWidth, srcHeight, static_cast<long long>(rop)});
        if (!dc)
            return 0;
        DibImage image;
        if (!image.open(*dc, info, bits, usage, rows)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The source rectangle of a bottom-up image is measured from its lower left.
        int top = image.bottomUp() ? image.height() - srcY - srcHeight : srcY;
        if (dc->state.bitmap->mono)
            image.makeMonochrome();
        POINT a = toSurface(*dc, x, y), b = toSurface(*dc, x + width, y + height);
        Source from{nullptr, &image, 0, srcX, top, srcWidth, srcHeight};
        transfer(*dc, a.x, a.y, b.x - a.x, b.y - a.y, &from, rop);
        return std::abs(srcHeight);
    });
}

// A colour bitmap's row as a 32-bit DIB's: blue, green, red and a zero byte a pixel.
TARN_WIDE_VECTORS void copyColourRow(const uint32_t* pixels, int width, uint8_t* row) {
    if constexpr (std::endian::native == std::endian::little) {
        // A held pixel (0x00RRGGBB) is already those bytes in memory: a word a pixel, which
        // the compiler widens, where four byte stores a pixel would not be.
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixels[x] & 0x00FFFFFFu;
            std::memcpy(row + ptrdiff_t{x} * 4, &v, sizeof v);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixels[x];
            uint8_t* q = row + ptrdiff_t{x} * 4;
            q[0] = static_cast<uint8_t>(v);
            q[1] = static_cast<uint8_t>(v >> 8);
            q[2] = static_cast<uint8_t>(v >> 16);
            q[3] = 0;
        }
    }
}

// One row's stretch of a flood fill's area, both ends inclusive.
struct FloodRun {
    int y, left, right;
};

// The pixels a flood fill may take, a byte each: 1 where the pixel matches the colour (for a
// border fill: does not match it) inside the clip, else 0. A pixel taken becomes 0.
TARN_WIDE_VECTORS std::vector<uint8_t> fillablePixels(const Bitmap& bmp, const Region& clip,
                                                      uint32_t colour, bool surface) {
    const int width = bmp.width, height = bmp.height;
    const size_t count = bmp.pixels.size();
    std::vector<uint8_t> fillable(count);
    const uint32_t* pixels = bmp.pixels.data();
    uint8_t* out = fillable.data();
    if (surface) {
        for (size_t i = 0; i < count; ++i)
            out[i] = pixels[i] == colour ? 1 : 0;
    } else {
        for (size_t i = 0; i < count; ++i)
            out[i] = pixels[i] != colour ? 1 : 0;
    }
    const RECT box = clip.box();
    // A clip that is the whole bitmap, as it mostly is, takes nothing away.
    if (clip.bands().size() == 1 && clip.bands()[0].xs.size() == 2 && box.left <= 0 &&
        box.top <= 0 && box.right >= width && box.bottom >= height)
        return fillable;
    std::vector<uint8_t> inside(count, 0);
    for (const Region::Band& band : clip.bands())
        for (int row = std::max(band.top, 0); row < std::min(band.bottom, height); ++row)
            for (size_t i = 0; i < band.xs.size(); i += 2) {
                int from = std::max(band.xs[i], 0), to = std::min(band.xs[i + 1], width);
                if (from < to)
                    std::fill_n(inside.begin() + static_cast<ptrdiff_t>(row) * width + from,
                                to - from, uint8_t{1});
            }
    for (size_t i = 0; i < count; ++i)
        out[i] &= inside[i];
    return fillable;
}

// How many of the eight bytes from `at` on are fillable (1) before the first that is not.
int fillableLead(const uint8_t* at) {
    uint64_t eight;
    std::memcpy(&eight, at, sizeof eight);
    const uint64_t stops = eight ^ 0x0101010101010101u; // non-zero where a byte is 0
    return stops == 0 ? 8 : std::countr_zero(stops) / 8;
}

// How many of the eight bytes from `at` on are not fillable before the first that is.
int unfillableLead(const uint8_t* at) {
    uint64_t eight;
    std::memcpy(&eight, at, sizeof eight);
    return eight == 0 ? 8 : std::countr_zero(eight) / 8;
}

// The 4-connected area around (x, y) whose pixels match (or, for a border fill, do not
// match) the colour, inside the clip, as runs that do not overlap. Found a run at a time:
// each run is searched for the runs it touches in the row beyond it, and in the row it came
// from only where it reaches past the run that found it. Rows are read eight pixels at a
// time through the bytes of what may still be taken.
std::vector<FloodRun> floodArea(const Bitmap& bmp, const Region& clip, int x, int y,
                                uint32_t colour, bool surface) {
    const int width = bmp.width, height = bmp.height;
    std::vector<uint8_t> fillable = fillablePixels(bmp, clip, colour, surface);
    auto rowOf = [&](int py) { return fillable.data() + static_cast<size_t>(py) * width; };
    // The last fillable pixel of the stretch of row py that holds the fillable r.
    auto reachRight = [&](int r, int py) {
        const uint8_t* row = rowOf(py);
        while (r + 8 < width) {
            const int lead = fillableLead(row + r + 1);
            r += lead;
            if (lead < 8)
                return r;
        }
        while (r + 1 < width && row[r + 1])
            ++r;
        return r;
    };
    // The first fillable pixel of row py from px to last; last + 1 when there is none.
    auto nextFillable = [&](int px, int last, int py) {
        const uint8_t* row = rowOf(py);
        while (px <= last && px + 8 <= width) {
            const int lead = unfillableLead(row + px);
            px += lead;
            if (lead < 8)
                return std::min(px, last + 1);
        }
        while (px <= last && !row[px])
            ++px;
        return px;
    };
    struct Search {
        int y, left, right, dy; // row y, beyond the run [left, right] of row y - dy
    };
    std::vector<FloodRun> runs;
    std::vector<Search> stack;
    auto take = [&](int py, int left, int right) {
        std::fill_n(rowOf(py) + left, right - left + 1, uint8_t{0});
        runs.push_back({py, left, right});
    };
    if (!rowOf(y)[x])
        return runs;
    int left = x;
    while (left > 0 && rowOf(y)[left - 1])
        --left;
    const int right = reachRight(x, y);
    take(y, left, right);
    stack.push_back({y + 1, left, right, 1});
    stack.push_back({y - 1, left, right, -1});
    while (!stack.empty()) {
        const Search s = stack.back();
        stack.pop_back();
        if (s.y < 0 || s.y >= height)
            continue;
        const uint8_t* row = rowOf(s.y);
        for (int px = nextFillable(s.left, s.right, s.y); px <= s.right;
             px = nextFillable(px + 1, s.right, s.y)) {
            int l = px;
            if (px == s.left)
                while (l > 0 && row[l - 1])
                    --l;
            const int r = reachRight(px, s.y);
            take(s.y, l, r);
            stack.push_back({s.y + s.dy, l, r, s.dy});
            if (l < s.left)
                stack.push_back({s.y - s.dy, l, s.left - 1, -s.dy});
            if (r > s.right)
                stack.push_back({s.y - s.dy, s.right + 1, r, -s.dy});
            px = r;
        }
    }
    return runs;
}

// Paints the runs of a flood fill's area with the brush, run by run: they lie inside the
// clip and do not overlap, and a brush's pixel depends only on where it falls, so this is
// what painting their region does, without building it.
void paintRuns(Bitmap& bmp, const std::vector<FloodRun>& runs, const Paint& paint) {
    if (paint.empty())
        return;
    const bool covers = paint.covers();
    for (const FloodRun& run : runs) {
        uint32_t* d = &bmp.at(run.left, run.y);
        const int n = run.right - run.left + 1;
        if (covers) {
            paint.row(run.left, run.y, n, d);
            continue;
        }
        for (int k = 0; k < n; ++k) {
            uint32_t p;
            if (paint.at(run.left + k, run.y, p))
                d[k] = p;
        }
    }
}

// A region given in logical units, in surface pixels.
Region surfaceRegion(const DeviceContext& dc, const Region& logical) {
    Transform t = transformOf(dc);
    if (t.sx == 1 && t.sy == 1) {
        Region r = logical;
        r.offset(static_cast<int>(std::lround(t.ox)), static_cast<int>(std::lround(t.oy)));
        return r;
    }
    Region out;
    for (const Region::Band& band : logical.bands()) {
        for (size_t i = 0; i < band.xs.size(); i += 2) {
            RECT r = surfaceRect(dc, {band.xs[i], band.top, band.xs[i + 1], band.bottom});
            out = Region::combine(out, Region::rect(r.left, r.top, r.right, r.bottom), RGN_OR);
        }
    }
    return out;
}

} // namespace

namespace platform::gdi {

// The classic scheme's colours, by index (COLOR_BTNFACE is 15).
COLORREF systemColour(int index) {
    static const COLORREF colours[] = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
        RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
        RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
        RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(180, 180, 180), RGB(0, 0, 128),     RGB(166, 202, 240),
        RGB(192, 192, 192), RGB(49, 106, 197),  RGB(236, 233, 216)};
    if (index < 0 || index >= static_cast<int>(sizeof(colours) / sizeof(colours[0])))
        return 0;
    return colours[index];
}

} // namespace platform::gdi

extern "C" {

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (usesSource(rop))
        return FALSE;
    return blitFrom(hdc, "PatBlt", x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int srcX, int srcY,
                   DWORD rop) {
    return blitFrom(hdc, "BitBlt", x, y, width, height, source, srcX, srcY, width, height, rop);
}

BOOL WINAPI StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int srcX, int srcY,
                       int srcWidth, int srcHeight, DWORD rop) {
    return blitFrom(hdc, "StretchBlt", x, y, width, height, source, srcX, srcY, srcWidth, srcHeight,
                    rop);
}

int WINAPI StretchDIBits(HDC hdc, int x, int y, int width, int height, int srcX, int srcY,
                         int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                         UINT usage, DWORD rop) {
    return drawDib(hdc, "StretchDIBits", x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits,
                   info, usage, rop, 0);
}

int WINAPI SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                             UINT startScan, UINT scanLines, const void* bits,
                             const BITMAPINFO* info, UINT usage) {
    if (!info || scanLines == 0 || scanLines > 0x7FFFFFFF || width > 0x7FFFFFFF ||
        height > 0x7FFFFFFF)
        return 0;
    // The bits hold scan lines startScan to startScan + scanLines - 1 of the image.
    int lines = static_cast<int>(scanLines);
    int w = static_cast<int>(width), h = static_cast<int>(height);
    return drawDib(hdc, "SetDIBitsToDevice", x, y, w, h, srcX, srcY - static_cast<int>(startScan),
                   w, h, bits, info, usage, SRCCOPY, lines) > 0
               ? lines
               : 0;
}

int WINAPI GetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, LPVOID bits,
                     LPBITMAPINFO info, UINT) {
    return guarded<int>(0, [&]() -> int {
        auto dc = findDc(hdc);
        auto bitmap = find<Bitmap>(handle, OBJ_BITMAP);
        if (!dc || !bitmap || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
            return 0;
        BITMAPINFOHEADER& h = info->bmiHeader;
        if (h.biBitCount == 0 || !bits) {
            if (h.biBitCount == 0)
                h.biBitCount = bitmap->mono ? 1 : 32;
            h.biWidth = bitmap->width;
            h.biHeight = bitmap->height;
            h.biPlanes = 1;
            h.biCompression = BI_RGB;
            h.biSizeImage = ((bitmap->width * h.biBitCount + 31) / 32) * 4 * bitmap->height;
            if (h.biBitCount == 1) {
                info->bmiColors[0] = {0, 0, 0, 0};
                (&info->bmiColors[0])[1] = {255, 255, 255, 0};
            }
            return 1;
        }
        int bpp = h.biBitCount;
        if ((bpp != 1 && bpp != 24 && bpp != 32) || h.biWidth != bitmap->width || h.biHeight == 0 ||
            std::abs(h.biHeight) != bitmap->height)
            return 0;
        bool bottomUp = h.biHeight > 0;
        int stride = ((bitmap->width * bpp + 31) / 32) * 4;
        auto* out = static_cast<uint8_t*>(bits);
        UINT done = 0;
        for (UINT line = start; line < start + lines && line < UINT(bitmap->height); ++line) {
            int y = bottomUp ? bitmap->height - 1 - static_cast<int>(line) : static_cast<int>(line);
            uint8_t* row = out + static_cast<size_t>(line - start) * stride;
            if (bpp == 32 && !bitmap->mono) {
                // The pixels as they are held, without a colour made of each.
                copyColourRow(&bitmap->at(0, y), bitmap->width, row);
                ++done;
                continue;
            }
            std::memset(row, 0, stride);
            for (int x = 0; x < bitmap->width; ++x) {
                COLORREF c = bitmap->colourAt(x, y);
                if (bpp == 1) {
                    if (pixelOf(Bitmap(1, 1, true), c))
                        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                } else {
                    uint8_t* q = row + ptrdiff_t{x} * (bpp / 8);
                    q[0] = GetBValue(c);
                    q[1] = GetGValue(c);
                    q[2] = GetRValue(c);
                }
            }
            ++done;
        }
        if (bpp == 1) {
            info->bmiColors[0] = {0, 0, 0, 0};
            (&info->bmiColors[0])[1] = {255, 255, 255, 0};
        }
        return static_cast<int>(done);
    });
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    return guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
        auto dc = dcFor(hdc, "SetPixel", {x, y, static_cast<long long>(colour)});
        if (!dc)
            return CLR_INVALID;
        POINT p = toSurface(*dc, x, y);
        if (!clipHolds(*dc, p.x, p.y))
            return CLR_INVALID;
        Bitmap& bmp = *dc->state.bitmap;
        bmp.at(p.x, p.y) = pixelOf(*dc, colour);
        return bmp.colourAt(p.x, p.y);
    });
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF colour) {
    return SetPixel(hdc, x, y, colour) != CLR_INVALID;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    return guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
        auto dc = findDc(hdc);
        if (!dc)
            return CLR_INVALID;
        POINT p = toSurface(*dc, x, y);
        if (!clipHolds(*dc, p.x, p.y))
            return CLR_INVALID;
        return dc->state.bitmap->colourAt(p.x, p.y);
    });
}

BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF colour, UINT type) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "ExtFloodFill",
                        {x, y, static_cast<long long>(colour), static_cast<long long>(type)});
        if (!dc || (type != FLOODFILLSURFACE && type != FLOODFILLBORDER))
            return FALSE;
        POINT p = toSurface(*dc, x, y);
        Region clip = effectiveClip(*dc);
        const Bitmap& bmp = *dc->state.bitmap;
        if (!clip.contains(p.x, p.y))
            return FALSE;
        uint32_t target = pixelOf(*dc, colour);
        bool surface = type == FLOODFILLSURFACE;
        if ((bmp.at(p.x, p.y) == target) != surface)
            return FALSE;
        paintRuns(*dc->state.bitmap, floodArea(bmp, clip, p.x, p.y, target, surface),
                  Paint::of(*dc, *dc->state.brush));
        return TRUE;
    });
}

BOOL WINAPI FloodFill(HDC hdc, int x, int y, COLORREF colour) {
    return ExtFloodFill(hdc, x, y, colour, FLOODFILLBORDER);
}

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH handle) {
    return guarded<int>(0, [&]() -> int {
        auto dc = dcFor(hdc, "FillRect", describe(rect));
        auto brush = brushFor(handle);
        if (!dc || !rect || !brush)
            return 0;
        RECT r = surfaceRect(*dc, *rect);
        paintRegion(*dc, Region::rect(r.left, r.top, r.right, r.bottom), Paint::of(*dc, *brush),
                    R2_COPYPEN);
        return 1;
    });
}

int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH handle) {
    return guarded<int>(0, [&]() -> int {
        auto dc = dcFor(hdc, "FrameRect", describe(rect));
        auto brush = brushFor(handle);
        if (!dc || !rect || !brush)
            return 0;
        RECT r = surfaceRect(*dc, *rect);
        int bx = std::max(1, static_cast<int>(std::lround(scaleX(*dc, 1))));
        int by = std::max(1, static_cast<int>(std::lround(scaleY(*dc, 1))));
        Region frame = Region::combine(
            Region::rect(r.left, r.top, r.right, r.bottom),
            Region::rect(r.left + bx, r.top + by, r.right - bx, r.bottom - by), RGN_DIFF);
        paintRegion(*dc, frame, Paint::of(*dc, *brush), R2_COPYPEN);
        return 1;
    });
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rect) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "InvertRect", describe(rect));
        if (!dc || !rect)
            return FALSE;
        RECT r = surfaceRect(*dc, *rect);
        paintRegion(*dc, Region::rect(r.left, r.top, r.right, r.bottom), Paint::solid(0), R2_NOT);
        return TRUE;
    });
}

BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rect) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "DrawFocusRect", describe(rect));
        if (!dc || !rect)
            return FALSE;
        RECT r = surfaceRect(*dc, *rect);
        // Every other pixel of the one-pixel frame is inverted, so a second call takes the
        // frame away again.
        Region frame = Region::combine(
                           Region::rect(r.left, r.top, r.right, r.bottom),
                           Region::rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), RGN_DIFF)
                           .intersect(effectiveClip(*dc));
        Bitmap& bmp = *dc->state.bitmap;
        for (const Region::Band& band : frame.bands())
            for (int y = band.top; y < band.bottom; ++y)
                for (size_t i = 0; i < band.xs.size(); i += 2)
                    for (int x = band.xs[i]; x < band.xs[i + 1]; ++x)
                        if (((x - r.left) + (y - r.top)) % 2 == 0)
                            bmp.at(x, y) ^= bmp.mono ? 1u : 0xFFFFFFu;
        return TRUE;
    });
}

BOOL WINAPI FillRgn(HDC hdc, HRGN region, HBRUSH handle) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "FillRgn", "");
        auto rgn = find<RegionObject>(region, OBJ_REGION);
        auto brush = brushFor(handle);
        if (!dc || !rgn || !brush)
            return FALSE;
        paintRegion(*dc, surfaceRegion(*dc, rgn->region), Paint::of(*dc, *brush), R2_COPYPEN);
        return TRUE;
    });
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN region) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "PaintRgn", "");
        auto rgn = find<RegionObject>(region, OBJ_REGION);
        if (!dc || !rgn)
            return FALSE;
        paintRegion(*dc, surfaceRegion(*dc, rgn->region), Paint::of(*dc, *dc->state.brush),
                    dc->state.rop2);
        return TRUE;
    });
}

} // extern "C"
