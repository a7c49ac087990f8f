/*
 * Builds and queries pixel sets kept as bands sorted top to bottom, each a half-open row range
 * [top, bottom) with one list of sorted, disjoint x0, x1 span pairs. Rectangles, polygons
 * (scanline crossings at pixel centres) and ellipses (row by row) all add their bands through
 * pushBand. pushBand merges a band into the previous one when it starts where that one ends and
 * has the same spans, so runs of equal rows collapse into one band. combine cuts both regions at
 * every band edge and combines each strip's spans with combineSpans. row and combine rely on the
 * bands being sorted and not overlapping.
 */
#include "platform/gdi/Region.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform::gdi {

namespace {

// Combines two span lists with a boolean operation.
std::vector<int> combineSpans(const std::vector<int>* a, const std::vector<int>* b, int mode) {
    // A null list stands for a strip in which that region has no spans.
    static const std::vector<int> none;
    const std::vector<int>& sa = a ? *a : none;
    const std::vector<int>& sb = b ? *b : none;
    std::vector<int> edges;
    edges.reserve(sa.size() + sb.size());
    edges.insert(edges.end(), sa.begin(), sa.end());
    edges.insert(edges.end(), sb.begin(), sb.end());
    // Every span edge of both lists, sorted and without duplicates, cuts x into intervals inside
    // which membership in a and in b cannot change, so each interval [edges[i], edges[i+1]) is
    // tested only at its left end.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<int> out;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        int x = edges[i];
        // x only grows, so the cursors only move forward; a span whose end is at or left of x is
        // behind it, and spans are pairs, hence steps of two.
        while (ia < sa.size() && sa[ia + 1] <= x)
            ia += 2;
        while (ib < sb.size() && sb[ib + 1] <= x)
            ib += 2;
        bool inA = ia < sa.size() && sa[ia] <= x;
        bool inB = ib < sb.size() && sb[ib] <= x;
        bool in = false;
        // Mode 1 keeps the intersection, 2 the union, 3 the symmetric difference and 4 a minus b;
        // any other mode leaves in false and gives no spans.
        switch (mode) {
        case 1:
            in = inA && inB;
            break;
        case 2:
            in = inA || inB;
            break;
        case 3:
            in = inA != inB;
            break;
        case 4:
            in = inA && !inB;
            break;
        }
        if (!in)
            continue;
        // An interval that starts where the last output span ends lengthens it, so output spans
        // stay disjoint and maximal. Example: a = {0,4}, b = {2,6}, mode 2: edges 0,2,4,6, all
        // three intervals are in, giving {0,6}.
        if (!out.empty() && out.back() == x)
            out.back() = edges[i + 1];
        else {
            out.push_back(x);
            out.push_back(edges[i + 1]);
        }
    }
    return out;
}

// The first pixel whose centre is at or right of x: 2.5 gives ceil(2.0) = 2, 2.6 gives 3. So
// [pixelStart(x0), pixelStart(x1)) holds exactly the pixels whose centres lie in [x0, x1).
int pixelStart(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

// An edge of a polygon, from its upper end to its lower one; dir is 1 where the contour runs
// down, -1 where it runs up.
struct Edge {
    PointD a, b;
    int dir;
};

// The spans of one row of a polygon from where its edges cross the row, ordered by x: inside
// where the winding number is not 0 (fill mode 2), else where it is odd.
void rowSpans(const std::vector<std::pair<double, int>>& crossings, int fillMode,
              std::vector<int>& xs) {
    xs.clear();
    int winding = 0, start = 0;
    for (const auto& [x, dir] : crossings) {
        // In alternate mode each crossing adds 1 whatever its direction, so only parity matters;
        // in winding mode the directions are summed.
        bool wasIn = fillMode == 2 ? winding != 0 : (winding & 1) != 0;
        winding += fillMode == 2 ? dir : 1;
        bool isIn = fillMode == 2 ? winding != 0 : (winding & 1) != 0;
        if (!wasIn && isIn) {
            start = pixelStart(x);
        } else if (wasIn && !isIn) {
            int end = pixelStart(x);
            // A run that covers no pixel centre adds nothing.
            if (end <= start)
                continue;
            // A run starting at or before the last span's end is merged into it, keeping xs sorted
            // and disjoint.
            if (!xs.empty() && xs.back() >= start)
                xs.back() = std::max(xs.back(), end);
            else {
                xs.push_back(start);
                xs.push_back(end);
            }
        }
    }
}

} // namespace

// Corners may come in either order; right and bottom are exclusive, so zero width or height gives
// the empty region.
Region Region::rect(int left, int top, int right, int bottom) {
    Region r;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (left < right && top < bottom)
        r.bands_.push_back({top, bottom, {left, right}});
    return r;
}

void Region::pushBand(int top, int bottom, std::vector<int> xs) {
    // Bands are only appended, so callers push them top to bottom; empty spans or an empty row
    // range add nothing.
    if (xs.empty() || top >= bottom)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back({top, bottom, std::move(xs)});
}

// Each row is a band one pixel high; pushBand joins it to the band above when the spans match.
void Region::addRow(int y, const std::vector<int>& xs) { pushBand(y, y + 1, xs); }

Region Region::polygon(const std::vector<std::vector<PointD>>& contours, int fillMode) {
    std::vector<Edge> edges;
    double minY = INFINITY, maxY = -INFINITY;
    for (const auto& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            // Each contour is closed: its last point joins its first.
            PointD p = c[i], q = c[(i + 1) % c.size()];
            // Any non-finite coordinate makes the whole region empty; each point is checked once,
            // as p.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return Region();
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            // A horizontal edge never crosses a row centre, so it is dropped.
            if (p.y == q.y)
                continue;
            edges.push_back(p.y < q.y ? Edge{p, q, 1} : Edge{q, p, -1});
        }
    }
    Region r;
    if (edges.empty())
        return r;
    // Rows far outside any surface are cut off: a shape is only ever painted inside one.
    const double limit = 1 << 24;
    // floor(minY - 0.5) to ceil(maxY + 0.5) covers every row whose centre y + 0.5 lies between the
    // extreme points, clamped to plus or minus 2^24.
    int y0 = static_cast<int>(std::max(std::floor(minY - 0.5), -limit));
    int y1 = static_cast<int>(std::min(std::ceil(maxY + 0.5), limit));
    // Sorted by upper end, the scan of each row can stop at the first edge that starts below the
    // row centre.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& l, const Edge& m) { return l.a.y < m.a.y; });
    std::vector<std::pair<double, int>> crossings;
    std::vector<int> xs;
    for (int y = y0; y < y1; ++y) {
        double yc = y + 0.5;
        crossings.clear();
        for (const Edge& e : edges) {
            // An edge counts for a row when a.y <= yc < b.y; being half-open, a vertex shared by
            // two edges is counted once.
            if (e.a.y > yc)
                break;
            if (yc >= e.b.y)
                continue;
            // Linear interpolation along the edge at the row centre; e.b.y > e.a.y here, so the
            // division is by a positive number.
            double x = e.a.x + (yc - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
            crossings.push_back({x, e.dir});
        }
        if (crossings.empty())
            continue;
        std::sort(crossings.begin(), crossings.end());
        rowSpans(crossings, fillMode, xs);
        r.addRow(y, xs);
    }
    return r;
}

// Example: the box 0,0 to 4,4 gives cx = 2, rx = 2; row 0 has dy = -0.75, half = 2 * sqrt(0.4375)
// = 1.32, so x0 = pixelStart(0.68) = 1 and x1 = pixelStart(3.32) = 3, the span {1,3}.
Region Region::ellipse(double left, double top, double right, double bottom) {
    Region r;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    double cx = (left + right) / 2, cy = (top + bottom) / 2;
    double rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (rx <= 0 || ry <= 0)
        return r;
    // As for polygons, rows far outside any surface are left out.
    const double limit = 1 << 24;
    int y0 = static_cast<int>(std::max(std::floor(top), -limit));
    int y1 = static_cast<int>(std::min(std::ceil(bottom), limit));
    for (int y = y0; y < y1; ++y) {
        double dy = (y + 0.5 - cy) / ry;
        // Rows whose centre is on or outside the ellipse's top or bottom have no pixels.
        if (dy * dy >= 1)
            continue;
        double half = rx * std::sqrt(1 - dy * dy);
        int x0 = pixelStart(cx - half), x1 = pixelStart(cx + half);
        if (x0 < x1)
            r.addRow(y, {x0, x1});
    }
    return r;
}

// Top comes from the first band and bottom from the last; left and right are the minimum first
// edge and maximum last edge over the bands, since each band's spans are sorted. An empty region
// gives all zeros.
RECT Region::box() const {
    RECT b{0, 0, 0, 0};
    if (bands_.empty())
        return b;
    b.left = INT_MAX;
    b.right = INT_MIN;
    b.top = bands_.front().top;
    b.bottom = bands_.back().bottom;
    for (const Band& band : bands_) {
        b.left = std::min<LONG>(b.left, band.xs.front());
        b.right = std::max<LONG>(b.right, band.xs.back());
    }
    return b;
}

const std::vector<int>* Region::row(int y) const {
    // The first band whose bottom is below y; it holds y only if its top is at or above y,
    // otherwise y falls in a gap between bands. The pointer is valid while the region is not
    // changed.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || it->top > y)
        return nullptr;
    return &it->xs;
}

bool Region::contains(int x, int y) const {
    const std::vector<int>* xs = row(y);
    if (!xs)
        return false;
    for (size_t i = 0; i < xs->size(); i += 2)
        if (x >= (*xs)[i] && x < (*xs)[i + 1])
            return true;
    return false;
}

void Region::offset(int dx, int dy) {
    // Every edge moves by the same amount, so the order of bands and spans and their merging are
    // kept.
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (int& x : b.xs)
            x += dx;
    }
}

// 1 when empty, 2 for one band with one span (a rectangle), 3 otherwise.
int Region::kind() const {
    if (bands_.empty())
        return 1;
    return bands_.size() == 1 && bands_[0].xs.size() == 2 ? 2 : 3;
}

bool Region::operator==(const Region& other) const {
    // Compares bands member for member, so the same pixels compare equal only when banded the same
    // way.
    if (bands_.size() != other.bands_.size())
        return false;
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
            bands_[i].xs != other.bands_[i].xs)
            return false;
    return true;
}

Region Region::combine(const Region& a, const Region& b, int mode) {
    // The result is built strip by strip between consecutive distinct band edges of both regions;
    // inside a strip each region has at most one band, found by cursors that only advance.
    // Example: a covering rows 0 to 4 and b rows 2 to 6 give the strips [0,2), [2,4) and [4,6).
    std::vector<int> ys;
    for (const Band& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int y = ys[i];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y)
            ++ib;
        const std::vector<int>* sa =
            ia < a.bands_.size() && a.bands_[ia].top <= y ? &a.bands_[ia].xs : nullptr;
        const std::vector<int>* sb =
            ib < b.bands_.size() && b.bands_[ib].top <= y ? &b.bands_[ib].xs : nullptr;
        // Strips that neither region covers are skipped; pushBand also drops strips whose
        // combination is empty and merges equal neighbours.
        if (!sa && !sb)
            continue;
        out.pushBand(y, ys[i + 1], combineSpans(sa, sb, mode));
    }
    return out;
}

} // namespace platform::gdi
