// The representative page's vector and raster parts as drawing commands, at any resolution:
// an A4 portrait page holding 100 filled rectangles, 50 polygons of 12 points, 20 paths of 8
// Bezier curves, 10 ellipses, 20 dashed lines under one rectangle clip, a 24-bit photograph
// of 1,200 x 800 pixels scaled to 10 cm wide and a 1-bit scan of 2,000 x 400 pixels at 1:1.
// Everything is placed by a fixed sequence of pseudo-random numbers, so every run draws the
// same page. The rendering tests and the benchmarks share it.
#pragma once

#include "graphics/GBitmap.h"
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterGraphic.h"
#include "output/GShapeGraphics.h"
#include "persist/GCountedPtr.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace representative {

// A4 in dots at the resolution.
inline SHORT PageWidth(int dpi) { return SHORT(4960 * dpi / 600); }
inline SHORT PageHeight(int dpi) { return SHORT(7016 * dpi / 600); }

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // In [low, high).
    int Between(int low, int high) { return low + int(Next() % uint32_t(high - low)); }

private:
    uint32_t state_;
};

inline GColorPaint* Colour(BYTE r, BYTE g, BYTE b) {
    return new GColorPaint(new GRGBColor(r, g, b, 0));
}
inline GColorPaint* AnyColour(Random& random) {
    return Colour(BYTE(random.Between(0, 256)), BYTE(random.Between(0, 256)),
                  BYTE(random.Between(0, 256)));
}

// Round ends and joins, which a reference drawing can draw exactly.
inline GGraphicBundle* Bundle(GPen* pen, GBrush* brush) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(pen);
    bundle->SetBrush(brush);
    bundle->SetCap(new GCap(0, 0));
    bundle->SetJoint(new GJoint(1, 0));
    bundle->SetClip(new GClipToPage);
    return bundle;
}

inline GPointArray PointsOf(std::vector<GShortPoint>& points) {
    return {1, points.data(), points.data(), ULONG(points.size())};
}

// The commands of the vector part, each made afresh; the caller owns them.
inline std::vector<GCountedPtr> VectorPart(int dpi) {
    std::vector<GCountedPtr> out;
    Random random(54);
    const int w = PageWidth(dpi);
    const int h = PageHeight(dpi);
    auto x = [&](int low, int high) { return random.Between(low * w / 1000, high * w / 1000); };
    auto y = [&](int low, int high) { return random.Between(low * h / 1000, high * h / 1000); };
    const int unit = dpi / 100; // a hundredth of an inch

    for (int i = 0; i < 100; ++i) {
        const int left = x(50, 900);
        const int top = y(30, 300);
        const SHORT right = SHORT(left + random.Between(4 * unit, 60 * unit));
        const SHORT bottom = SHORT(top + random.Between(4 * unit, 40 * unit));
        out.emplace_back(new GRectangleGraphic(
            {SHORT(left), SHORT(top), right, bottom},
            Bundle(i % 3 ? static_cast<GPen*>(new GNoPen)
                         : new GPen(WORD(random.Between(1, unit + 2)), AnyColour(random), 0),
                   new GBrush(AnyColour(random), 0)),
            0));
    }
    for (int i = 0; i < 50; ++i) {
        const int cx = x(100, 900);
        const int cy = y(320, 520);
        std::vector<GShortPoint> points;
        for (int k = 0; k < 12; ++k) {
            const double angle = k * 3.14159265358979 / 6;
            const int radius = random.Between(10 * unit, 40 * unit);
            points.push_back({SHORT(cx + std::lround(radius * std::cos(angle))),
                              SHORT(cy + std::lround(radius * std::sin(angle)))});
        }
        points.push_back(points.front());
        out.emplace_back(new GPolygonGraphic(
            PointsOf(points),
            Bundle(new GPen(WORD(random.Between(1, unit + 2)), AnyColour(random), 0),
                   new GBrush(AnyColour(random), 0)),
            0));
    }
    for (int i = 0; i < 20; ++i) {
        auto* path = new GPathGraphic(
            Bundle(new GPen(WORD(random.Between(1, 2 * unit)), AnyColour(random), 0),
                   i % 2 ? static_cast<GBrush*>(new GNoBrush) : new GBrush(AnyColour(random), 0)),
            0);
        const int cx = x(100, 900);
        const int cy = y(540, 700);
        std::vector<GShortPoint> points = {{SHORT(cx), SHORT(cy)}};
        for (int k = 0; k < 8 * 3; ++k)
            points.push_back({SHORT(cx + random.Between(-50 * unit, 50 * unit)),
                              SHORT(cy + random.Between(-30 * unit, 30 * unit))});
        path->AddChild(new GPolyBezierGraphic(PointsOf(points), nullptr, 0));
        out.emplace_back(path);
    }
    for (int i = 0; i < 10; ++i) {
        const int left = x(50, 850);
        const int top = y(700, 760);
        out.emplace_back(new GEllipseGraphic(
            {SHORT(left), SHORT(top), SHORT(left + random.Between(20 * unit, 120 * unit)),
             SHORT(top + random.Between(10 * unit, 60 * unit))},
            Bundle(new GPen(WORD(random.Between(1, unit + 2)), AnyColour(random), 0),
                   new GBrush(AnyColour(random), 0)),
            0));
    }
    // The dashed lines, cut by the clip to a band across the page.
    const GShortRect band{SHORT(w / 10), SHORT(h * 79 / 100), SHORT(w * 9 / 10),
                          SHORT(h * 84 / 100)};
    for (int i = 0; i < 20; ++i) {
        std::vector<GShortPoint> points = {{SHORT(x(20, 500)), SHORT(y(770, 860))},
                                           {SHORT(x(500, 980)), SHORT(y(770, 860))}};
        auto dashes = std::make_unique<WORD[]>(2);
        dashes[0] = WORD(random.Between(4 * unit, 20 * unit));
        dashes[1] = WORD(random.Between(3 * unit, 10 * unit));
        auto* bundle =
            Bundle(new GDashedPen(std::move(dashes), 2, WORD(random.Between(1, unit + 3)),
                                  AnyColour(random), 0, 0),
                   new GNoBrush);
        bundle->SetClip(new GClipToSingleRectangle(band, 0, 1, 0));
        out.emplace_back(new GPolylineGraphic(PointsOf(points), bundle, 0));
    }
    return out;
}

// The raster part's pixels, made once.
struct RasterData {
    std::vector<BYTE> photograph; // 1,200 x 800, blue, green and red
    std::vector<BYTE> scan;       // 2,000 x 400, one bit a pixel, 1 = white
};

inline const RasterData& Pixels() {
    static const RasterData data = [] {
        RasterData d;
        d.photograph.resize(1200 * 800 * 3);
        for (int row = 0; row < 800; ++row)
            for (int col = 0; col < 1200; ++col) {
                BYTE* p = &d.photograph[(size_t(row) * 1200 + col) * 3];
                // A sky, a sun and a hill: smooth areas with a few sharp edges.
                const double dx = col - 850.0, dy = row - 220.0;
                const bool sun = dx * dx + dy * dy < 120.0 * 120.0;
                const bool hill = row > 520 + 120 * std::sin(col / 190.0);
                if (sun) {
                    p[0] = 40, p[1] = 210, p[2] = 250;
                } else if (hill) {
                    p[0] = BYTE(30 + row / 20), p[1] = BYTE(90 + (col * 7 + row * 3) % 60),
                    p[2] = BYTE(40 + row / 12);
                } else {
                    p[0] = BYTE(255 - row / 5), p[1] = BYTE(150 + row / 8),
                    p[2] = BYTE(60 + col / 10);
                }
            }
        d.scan.assign(2000 / 8 * 400, 0xFF);
        Random random(59);
        auto ink = [&](int col, int row) {
            d.scan[size_t(row) * 250 + size_t(col / 8)] &= BYTE(~(0x80 >> (col % 8)));
        };
        // Lines of word-like blocks, and a frame.
        for (int line = 0; line < 12; ++line) {
            int col = 40;
            while (col < 1900) {
                const int word = random.Between(30, 160);
                for (int row = 30 + line * 30; row < 48 + line * 30; ++row)
                    for (int c = col; c < std::min(col + word, 1960); ++c)
                        ink(c, row);
                col += word + random.Between(12, 30);
            }
        }
        for (int c = 0; c < 2000; ++c)
            ink(c, 0), ink(c, 1), ink(c, 398), ink(c, 399);
        for (int row = 0; row < 400; ++row)
            ink(0, row), ink(1, row), ink(1998, row), ink(1999, row);
        return d;
    }();
    return data;
}

// The two rasters, placed below the vector part; the caller owns them.
inline std::vector<GCountedPtr> RasterPart(int dpi) {
    const RasterData& data = Pixels();
    auto* photo = const_cast<BYTE*>(data.photograph.data());
    auto* scan = const_cast<BYTE*>(data.scan.data());
    const GBitmap photograph(0, photo, DWORD(data.photograph.size()), 1,
                             GShortRect{0, 0, 1200, 800}, 24, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0,
                             0);
    const GBitmap bits(0, scan, DWORD(data.scan.size()), 1, GShortRect{0, 0, 2000, 400}, 1, 1, 0, 0,
                       nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    const SHORT width = SHORT(std::lround(10 / 2.54 * dpi));
    const SHORT height = SHORT(width * 800 / 1200);
    const SHORT left = SHORT(PageWidth(dpi) / 12);
    const SHORT top = SHORT(PageHeight(dpi) * 62 / 100);
    std::vector<GCountedPtr> out;
    out.emplace_back(
        new GRasterGraphic(photograph, Bundle(new GNoPen, new GNoBrush), {0, 0, 1200, 800},
                           {left, top, SHORT(left + width), SHORT(top + height)}, GBitmap()));
    const SHORT scanTop = SHORT(PageHeight(dpi) * 86 / 100);
    out.emplace_back(new GRasterGraphic(bits, Bundle(new GNoPen, new GNoBrush), {0, 0, 2000, 400},
                                        {left, scanTop, SHORT(left + 2000), SHORT(scanTop + 400)},
                                        GBitmap()));
    return out;
}

} // namespace representative
