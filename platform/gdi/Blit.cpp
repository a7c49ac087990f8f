// Block transfers with ternary raster operations, device-independent bitmaps, pixels,
// flood fills and the rectangle helpers.
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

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

struct Source {
    const Bitmap* bitmap = nullptr;
    uint32_t background = 0; // the source context's background, in the source's format
    int x = 0, y = 0, width = 0, height = 0;
};

// The transfer itself: the destination rectangle (surface pixels; a negative extent
// mirrors), the source rectangle in source pixels, stretched by nearest pixel.
void transfer(DeviceContext& dc, int dx, int dy, int dw, int dh, const Source* src, DWORD rop) {
    Bitmap& dest = *dc.state.bitmap;
    bool mirrorX = (dw < 0) != (src && src->width < 0);
    bool mirrorY = (dh < 0) != (src && src->height < 0);
    int x0 = dw < 0 ? dx + dw : dx, y0 = dh < 0 ? dy + dh : dy;
    int w = std::abs(dw), h = std::abs(dh);
    if (w == 0 || h == 0)
        return;
    Region area = Region::rect(x0, y0, x0 + w, y0 + h).intersect(effectiveClip(dc));
    Paint pattern = Paint::of(dc, *dc.state.brush);
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    uint32_t text = pixelOf(dc, dc.state.textColour), back = pixelOf(dc, dc.state.bkColour);
    int sx0 = 0, sy0 = 0, sw = 0, sh = 0;
    if (src) {
        sw = std::abs(src->width);
        sh = std::abs(src->height);
        sx0 = src->width < 0 ? src->x + src->width : src->x;
        sy0 = src->height < 0 ? src->y + src->height : src->y;
    }
    for (const Region::Band& band : area.bands()) {
        for (int y = band.top; y < band.bottom; ++y) {
            int sy = 0;
            if (src) {
                int row = y - y0;
                if (mirrorY)
                    row = h - 1 - row;
                sy = sy0 + static_cast<int>((static_cast<long long>(row) * sh) / h);
            }
            for (size_t i = 0; i < band.xs.size(); i += 2) {
                for (int x = band.xs[i]; x < band.xs[i + 1]; ++x) {
                    uint32_t s = 0;
                    if (src) {
                        int col = x - x0;
                        if (mirrorX)
                            col = w - 1 - col;
                        int sx = sx0 + static_cast<int>((static_cast<long long>(col) * sw) / w);
                        if (!src->bitmap->inside(sx, sy))
                            continue;
                        s = src->bitmap->at(sx, sy);
                        if (src->bitmap->mono && !dest.mono)
                            s = s ? back : text;
                        else if (!src->bitmap->mono && dest.mono)
                            s = s == src->background ? 1 : 0;
                    }
                    uint32_t p = 0;
                    pattern.at(x, y, p);
                    uint32_t& d = dest.at(x, y);
                    d = applyRop3(code, p, s, d, dest.mono);
                }
            }
        }
    }
}

BOOL blitFrom(HDC hdc, const char* function, int x, int y, int width, int height, HDC source,
              int srcX, int srcY, int srcWidth, int srcHeight, DWORD rop) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, function,
                        args({x, y, width, height, srcX, srcY, srcWidth, srcHeight,
                              static_cast<long long>(rop)}));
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
        Source from{bits, pixelOf(*src, src->state.bkColour), s0.x, s0.y, s1.x - s0.x, s1.y - s0.y};
        transfer(*dc, a.x, a.y, b.x - a.x, b.y - a.y, &from, rop);
        return TRUE;
    });
}

// A device-independent bitmap read into a top-down bitmap of this system's own form.
bool decodeDib(const DeviceContext& dc, const BITMAPINFO* info, const void* bits, UINT usage,
               int rows, Bitmap& out, bool& bottomUp) {
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN || h.biPlanes != 1 || h.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
        h.biWidth > (1 << 16))
        return false;
    int height = rows > 0 ? rows : std::abs(h.biHeight);
    if (static_cast<long long>(h.biWidth) * height > (1LL << 28))
        return false;
    bottomUp = h.biHeight > 0;
    std::vector<COLORREF> table;
    if (bpp <= 8) {
        size_t count = h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 1u << bpp) : 1u << bpp;
        auto* colours = reinterpret_cast<const uint8_t*>(info) + h.biSize;
        for (size_t i = 0; i < count; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, colours + i * 2, 2);
                table.push_back(resolveColour(dc, PALETTEINDEX(index)));
            } else {
                const uint8_t* q = colours + i * 4;
                table.push_back(RGB(q[2], q[1], q[0]));
            }
        }
    }
    out = Bitmap(h.biWidth, height, false);
    int stride = ((h.biWidth * bpp + 31) / 32) * 4;
    auto* data = static_cast<const uint8_t*>(bits);
    for (int r = 0; r < height; ++r) {
        const uint8_t* row = data + static_cast<size_t>(r) * stride;
        int y = bottomUp ? height - 1 - r : r;
        for (int x = 0; x < h.biWidth; ++x) {
            COLORREF c = 0;
            if (bpp <= 8) {
                int perByte = 8 / bpp;
                int index =
                    (row[x / perByte] >> ((perByte - 1 - x % perByte) * bpp)) & ((1 << bpp) - 1);
                c = static_cast<size_t>(index) < table.size() ? table[index] : 0;
            } else if (bpp == 16) {
                int v = row[ptrdiff_t{x} * 2] | (row[ptrdiff_t{x} * 2 + 1] << 8);
                c = RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                        (v & 31) * 255 / 31);
            } else {
                const uint8_t* q = row + ptrdiff_t{x} * (bpp / 8);
                c = RGB(q[2], q[1], q[0]);
            }
            out.at(x, y) = pixelOf(out, c);
        }
    }
    return true;
}

int drawDib(HDC hdc, const char* function, int x, int y, int width, int height, int srcX, int srcY,
            int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
            DWORD rop, int rows) {
    return guarded<int>(0, [&]() -> int {
        auto dc = dcFor(hdc, function,
                        args({x, y, width, height, srcX, srcY, srcWidth, srcHeight,
                              static_cast<long long>(rop)}));
        if (!dc)
            return 0;
        Bitmap image(1, 1, false);
        bool bottomUp = false;
        if (!decodeDib(*dc, info, bits, usage, rows, image, bottomUp)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The source rectangle of a bottom-up image is measured from its lower left.
        int top = bottomUp ? image.height - srcY - srcHeight : srcY;
        if (dc->state.bitmap->mono) {
            for (uint32_t& v : image.pixels)
                v = pixelOf(*dc->state.bitmap, RGB(v >> 16, v >> 8, v));
            image.mono = true;
        }
        POINT a = toSurface(*dc, x, y), b = toSurface(*dc, x + width, y + height);
        Source from{&image, 0, srcX, top, srcWidth, srcHeight};
        transfer(*dc, a.x, a.y, b.x - a.x, b.y - a.y, &from, rop);
        return std::abs(srcHeight);
    });
}

// The 4-connected area around (x, y) whose pixels match (or, for a border fill, do not
// match) the colour, inside the clip.
Region floodArea(const Bitmap& bmp, const Region& clip, int x, int y, uint32_t colour,
                 bool surface) {
    auto fits = [&](int px, int py) {
        return bmp.inside(px, py) && (bmp.at(px, py) == colour) == surface && clip.contains(px, py);
    };
    std::vector<uint8_t> seen(bmp.pixels.size(), 0);
    std::map<int, std::vector<int>> rows;
    std::vector<POINT> stack{{x, y}};
    while (!stack.empty()) {
        POINT p = stack.back();
        stack.pop_back();
        if (!fits(p.x, p.y) || seen[static_cast<size_t>(p.y) * bmp.width + p.x])
            continue;
        int left = p.x, right = p.x;
        while (left > 0 && fits(left - 1, p.y) &&
               !seen[static_cast<size_t>(p.y) * bmp.width + left - 1])
            --left;
        while (right + 1 < bmp.width && fits(right + 1, p.y) &&
               !seen[static_cast<size_t>(p.y) * bmp.width + right + 1])
            ++right;
        for (int i = left; i <= right; ++i)
            seen[static_cast<size_t>(p.y) * bmp.width + i] = 1;
        rows[p.y].insert(rows[p.y].end(), {left, right + 1});
        for (int i = left; i <= right; ++i) {
            stack.push_back({i, p.y - 1});
            stack.push_back({i, p.y + 1});
        }
    }
    Region area;
    for (auto& [row, xs] : rows) {
        std::vector<std::pair<int, int>> spans;
        for (size_t i = 0; i < xs.size(); i += 2)
            spans.push_back({xs[i], xs[i + 1]});
        std::sort(spans.begin(), spans.end());
        std::vector<int> merged;
        for (auto [a, b] : spans) {
            if (!merged.empty() && merged.back() >= a)
                merged.back() = std::max(merged.back(), b);
            else
                merged.insert(merged.end(), {a, b});
        }
        area.addRow(row, merged);
    }
    return area;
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
        auto dc = dcFor(hdc, "SetPixel", args({x, y, static_cast<long long>(colour)}));
        if (!dc)
            return CLR_INVALID;
        POINT p = toSurface(*dc, x, y);
        if (!effectiveClip(*dc).contains(p.x, p.y))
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
        if (!effectiveClip(*dc).contains(p.x, p.y))
            return CLR_INVALID;
        return dc->state.bitmap->colourAt(p.x, p.y);
    });
}

BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF colour, UINT type) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "ExtFloodFill",
                        args({x, y, static_cast<long long>(colour), static_cast<long long>(type)}));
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
        Region area = floodArea(bmp, clip, p.x, p.y, target, surface);
        paintRegion(*dc, area, Paint::of(*dc, *dc->state.brush), R2_COPYPEN, clip);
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
