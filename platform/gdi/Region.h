// A set of pixels as horizontal bands, each holding sorted, disjoint spans: clip regions,
// the shapes that drawing fills and the area a flood fill finds. Coordinates are pixels;
// a span [x0, x1) covers x0 to x1 - 1.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <vector>

namespace platform::gdi {

struct PointD {
    double x;
    double y;
};

class Region {
public:
    struct Band {
        int top;
        int bottom;
        std::vector<int> xs; // x0, x1 pairs
    };

    Region() = default;
    static Region rect(int left, int top, int right, int bottom);
    // Pixels whose centres lie inside the contours (ALTERNATE or WINDING).
    static Region polygon(const std::vector<std::vector<PointD>>& contours, int fillMode);
    // Pixels whose centres lie inside the ellipse that the rectangle bounds.
    static Region ellipse(double left, double top, double right, double bottom);
    // Built row by row: rows must come in increasing order.
    void addRow(int y, const std::vector<int>& xs);

    bool empty() const { return bands_.empty(); }
    RECT box() const;
    bool contains(int x, int y) const;
    // The spans of row y, or null.
    const std::vector<int>* row(int y) const;
    const std::vector<Band>& bands() const { return bands_; }
    void offset(int dx, int dy);
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int kind() const;
    bool operator==(const Region& other) const;

    // mode: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF.
    static Region combine(const Region& a, const Region& b, int mode);
    Region intersect(const Region& other) const { return combine(*this, other, 1); }

private:
    void pushBand(int top, int bottom, std::vector<int> xs);
    std::vector<Band> bands_;
};

} // namespace platform::gdi
