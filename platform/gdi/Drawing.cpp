// Lines, curves and filled shapes, and paths (which collect the same figures instead of
// drawing them).
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace platform::gdi;

namespace {

// Logical coordinates go through the context's mapping to surface pixels as doubles, the form the
// figure and region code works in.
PointD surfacePoint(const DeviceContext& dc, int x, int y) {
    POINT p = toSurface(dc, x, y);
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Adds points to the path's current figure, starting one at `from` when none is open.
void extendPath(DeviceContext& dc, PointD from, const std::vector<PointD>& points,
                bool& figureOpen) {
    // A new figure begins when MoveToEx or a closed shape cleared the flag, when the path is
    // empty, or when its last figure is closed. It starts at `from`, so the figure begins where
    // the pen stands.
    if (!figureOpen || dc.path.empty() || dc.path.back().closed) {
        dc.path.push_back({{from}, false});
        figureOpen = true;
    }
    auto& pts = dc.path.back().points;
    pts.insert(pts.end(), points.begin(), points.end());
}

// Draws the open line from the current position through the points (surface pixels),
// or adds it to the path; the current position moves to the last point.
void lineThrough(DeviceContext& dc, const std::vector<PointD>& points, POINT last) {
    // The start is the current position, taken in logical units and mapped now.
    PointD from = surfacePoint(dc, dc.state.position.x, dc.state.position.y);
    if (dc.pathOpen) {
        extendPath(dc, from, points, dc.pathFigureOpen);
    } else {
        // Outside a path, the line is drawn at once as one open figure.
        Figure f{{from}, false};
        f.points.insert(f.points.end(), points.begin(), points.end());
        strokeFigures(dc, {f});
    }
    // The position is kept in logical units, while the points drawn are in surface pixels.
    dc.state.position = last;
}

// Fills and outlines a shape of the Rectangle family: `shape(l, t, r, b)` gives the
// pixels of the shape in a box, `outline(l, t, r, b)` its edge through the pixels' corners.
// A one-pixel solid pen frames exactly the outer pixels; without a pen the shape is one
// pixel smaller on the right and at the bottom.
void boxShape(DeviceContext& dc, RECT box,
              const std::function<Region(double, double, double, double)>& shape,
              const std::function<Figure(double, double, double, double)>& outline) {
    // In a path, the outline runs through the corners of the pixels from l to r - 1 and from t to
    // b - 1. A box of 0..10 gives an outline on 0..9.
    double l = box.left, t = box.top, r = box.right, b = box.bottom;
    if (dc.pathOpen) {
        dc.path.push_back(outline(l, t, r - 1, b - 1));
        dc.path.back().closed = true;
        // Clearing the flag makes the next line drawn in the path start a figure of its own.
        dc.pathFigureOpen = false;
        return;
    }
    PenInfo pen = penOf(dc);
    Paint brush = Paint::of(dc, *dc.state.brush);
    int rop = dc.state.rop2;
    // With no pen, only the brush is painted, on the shape one pixel smaller at the right and
    // bottom.
    if (pen.null) {
        paintRegion(dc, shape(l, t, r - 1, b - 1), brush, rop);
    } else if (pen.cosmetic) {
        // For a one-pixel pen, the interior is the shape inset by one pixel on the left and top
        // and by one on the right and bottom. A box of 0..10 gives an interior of 1..9.
        Region inner = shape(l + 1, t + 1, r - 1, b - 1);
        paintRegion(dc, inner, brush, rop);
        // A solid pen paints the ring between the full shape and the interior in the pen's pixel.
        // A dashed pen is stroked along the outline instead.
        if (pen.dashes.empty())
            paintRegion(dc, Region::combine(shape(l, t, r, b), inner, RGN_DIFF),
                        Paint::solid(pen.pixel), rop);
        else
            strokeFigures(dc, {outline(l, t, r - 1, b - 1)});
    } else {
        if (pen.insideFrame) {
            // An inside-frame pen is kept within the box by insetting half its width, rounded
            // down: a width of 5 insets by 2.
            double inset = std::floor(pen.width / 2);
            l += inset;
            t += inset;
            r -= inset;
            b -= inset;
        }
        Figure edge = outline(l, t, r - 1, b - 1);
        edge.closed = true;
        Region stroke = strokeRegion(pen, centred({edge}));
        // The brush is painted only where the stroke is not. Otherwise a pixel under both would be
        // combined twice by the raster operation.
        paintRegion(dc, Region::combine(shape(l, t, r - 1, b - 1), stroke, RGN_DIFF), brush, rop);
        paintRegion(dc, stroke, Paint::solid(pen.pixel), rop);
    }
}

Figure ellipseOutline(double l, double t, double r, double b) {
    // The centre is the box's midpoint, and the radii are half its width and height.
    return {ellipsePoints((l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2), true};
}

// The rounded rectangle's outline: quarter ellipses of the given size in the corners.
Figure roundOutline(double l, double t, double r, double b, double w, double h) {
    // The corner radii are limited to half the box. A corner width of 20 in a box 10 wide gives rx
    // = 5.
    double rx = std::min(w / 2, (r - l) / 2), ry = std::min(h / 2, (b - t) / 2);
    const double pi = 3.14159265358979323846;
    Figure f{{}, true};
    auto corner = [&](double cx, double cy, double from) {
        auto arc = arcPoints(cx, cy, rx, ry, from, from + pi / 2, false);
        f.points.insert(f.points.end(), arc.begin(), arc.end());
    };
    // The quarter arcs go top-right, top-left, bottom-left and bottom-right, each starting at the
    // angle where the previous one ended, so together they make one closed contour.
    corner(r - rx, t + ry, 0);
    corner(l + rx, t + ry, pi / 2);
    corner(l + rx, b - ry, pi);
    corner(r - rx, b - ry, 3 * pi / 2);
    return f;
}

// A filled polygonal shape with its outline (Polygon, Chord, Pie).
void polygonShape(DeviceContext& dc, const std::vector<Figure>& figures) {
    // In a path, each figure is added closed, and the next line starts a new figure.
    if (dc.pathOpen) {
        for (const Figure& f : figures)
            dc.path.push_back({f.points, true});
        dc.pathFigureOpen = false;
        return;
    }
    // All figures form one region, so the fill mode decides whether overlapping parts, such as one
    // polygon inside another, are filled.
    std::vector<std::vector<PointD>> contours;
    for (const Figure& f : figures)
        contours.push_back(f.points);
    paintRegion(dc, Region::polygon(contours, dc.state.fillMode), Paint::of(dc, *dc.state.brush),
                dc.state.rop2);
    // The outlines are stroked closed, so each one runs back to its first point.
    std::vector<Figure> closed = figures;
    for (Figure& f : closed)
        f.closed = true;
    strokeFigures(dc, closed);
}

enum class ArcKind { Arc, Chord, Pie };

BOOL arcShape(HDC hdc, const char* function, ArcKind kind, int left, int top, int right, int bottom,
              int x1, int y1, int x2, int y2) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, function, args({left, top, right, bottom, x1, y1, x2, y2}));
        if (!dc)
            return FALSE;
        PointD a = surfacePoint(*dc, left, top), b = surfacePoint(*dc, right, bottom);
        // Logical corners may map in either order, so the box is put in order after mapping.
        double l = std::min(a.x, b.x), r = std::max(a.x, b.x);
        double t = std::min(a.y, b.y), bt = std::max(a.y, b.y);
        PointD p1 = surfacePoint(*dc, x1, y1), p2 = surfacePoint(*dc, x2, y2);
        // The ellipse fits the pixels inside the box. A box of 0..10 gives a centre of 4.5 and a
        // radius of 4.5.
        double cx = (l + r - 1) / 2, cy = (t + bt - 1) / 2;
        double rx = (r - l - 1) / 2, ry = (bt - t - 1) / 2;
        // A radius below zero happens only when the box has no width or no height.
        if (rx < 0 || ry < 0)
            return FALSE;
        // y is negated because surface rows grow downward, so angles count counterclockwise as
        // seen. The radial points give only a direction and need not lie on the ellipse.
        double start = std::atan2(-(p1.y - cy), p1.x - cx);
        double end = std::atan2(-(p2.y - cy), p2.x - cx);
        bool clockwise = dc->state.arcDirection == AD_CLOCKWISE;
        // A chord or pie is a closed figure, while an arc stays open.
        Figure f{arcPoints(cx, cy, rx, ry, start, end, clockwise), kind != ArcKind::Arc};
        // Adding the centre makes the closing edges the pie's two radii.
        if (kind == ArcKind::Pie)
            f.points.push_back({cx, cy});
        if (kind == ArcKind::Arc) {
            if (dc->pathOpen) {
                dc->path.push_back(f);
                // The arc's figure stays open in the path, so a following line continues from its
                // last point.
                dc->pathFigureOpen = true;
            } else {
                strokeFigures(*dc, {f});
            }
            return TRUE;
        }
        polygonShape(*dc, {f});
        return TRUE;
    });
}

std::vector<PointD> bezierPoints(const DeviceContext& dc, PointD start, const POINT* points,
                                 DWORD count) {
    std::vector<PointD> out;
    PointD current = start;
    // Each group of three points is two controls and an end, with the previous end as the start. A
    // trailing group of fewer than three points is skipped; six points make two curves.
    for (DWORD i = 0; i + 2 < count; i += 3) {
        PointD c1 = surfacePoint(dc, points[i].x, points[i].y);
        PointD c2 = surfacePoint(dc, points[i + 1].x, points[i + 1].y);
        PointD end = surfacePoint(dc, points[i + 2].x, points[i + 2].y);
        flattenBezier(out, current, c1, c2, end);
        current = end;
    }
    return out;
}

Region pathRegion(const DeviceContext& dc) {
    std::vector<std::vector<PointD>> contours;
    // Every figure counts as a contour, whether closed or not, and the fill mode decides the area.
    for (const Figure& f : dc.path)
        contours.push_back(f.points);
    return Region::polygon(contours, dc.state.fillMode);
}

// Takes the finished path; false (and no path) when none was ended.
bool takePath(DeviceContext& dc, std::vector<Figure>& out) {
    if (!dc.pathDone)
        return false;
    // The path is moved out and then cleared, so the context is left holding an empty path.
    out = std::move(dc.path);
    dc.path.clear();
    dc.pathDone = false;
    return true;
}

} // namespace

extern "C" {

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "MoveToEx", args({x, y}));
        if (!dc)
            return FALSE;
        // The old position is returned before it is replaced.
        if (previous)
            *previous = dc->state.position;
        dc->state.position = {x, y};
        // Clearing the flag makes the next line drawn in a path start a new figure at the new
        // position.
        dc->pathFigureOpen = false;
        return TRUE;
    });
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "LineTo", args({x, y}));
        if (!dc)
            return FALSE;
        lineThrough(*dc, {surfacePoint(*dc, x, y)}, {x, y});
        return TRUE;
    });
}

BOOL WINAPI Polyline(HDC hdc, const POINT* points, int count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "Polyline", describe(points, count > 0 ? count : 0));
        // Fewer than two points draw nothing. A negative count is described as zero points.
        if (!dc || !points || count < 2)
            return FALSE;
        Figure f;
        for (int i = 0; i < count; ++i)
            f.points.push_back(surfacePoint(*dc, points[i].x, points[i].y));
        // A polyline starts at its own first point and leaves the current position where it was.
        // In a path, it is left open so a later ...To call extends it.
        if (dc->pathOpen) {
            dc->path.push_back(f);
            dc->pathFigureOpen = true;
        } else {
            strokeFigures(*dc, {f});
        }
        return TRUE;
    });
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT* points, DWORD count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "PolylineTo", describe(points, count));
        // The current position moves to the last point given, in logical units.
        if (!dc || !points || count == 0)
            return FALSE;
        std::vector<PointD> pts;
        for (DWORD i = 0; i < count; ++i)
            pts.push_back(surfacePoint(*dc, points[i].x, points[i].y));
        lineThrough(*dc, pts, points[count - 1]);
        return TRUE;
    });
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT* points, DWORD count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "PolyBezier", describe(points, count));
        // The count must be 1 + 3n: seven points give a start and two curves.
        if (!dc || !points || count < 4 || (count - 1) % 3 != 0)
            return FALSE;
        PointD start = surfacePoint(*dc, points[0].x, points[0].y);
        Figure f{{start}, false};
        auto curve = bezierPoints(*dc, start, points + 1, count - 1);
        f.points.insert(f.points.end(), curve.begin(), curve.end());
        if (dc->pathOpen) {
            dc->path.push_back(f);
            dc->pathFigureOpen = true;
        } else {
            strokeFigures(*dc, {f});
        }
        return TRUE;
    });
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "PolyBezierTo", describe(points, count));
        // The count must be a multiple of three, because the curves start at the current position.
        if (!dc || !points || count < 3 || count % 3 != 0)
            return FALSE;
        PointD start = surfacePoint(*dc, dc->state.position.x, dc->state.position.y);
        lineThrough(*dc, bezierPoints(*dc, start, points, count), points[count - 1]);
        return TRUE;
    });
}

BOOL WINAPI Polygon(HDC hdc, const POINT* points, int count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "Polygon", describe(points, count > 0 ? count : 0));
        if (!dc || !points || count < 2)
            return FALSE;
        // A polygon is always closed, so its last point joins the first.
        Figure f{{}, true};
        for (int i = 0; i < count; ++i)
            f.points.push_back(surfacePoint(*dc, points[i].x, points[i].y));
        polygonShape(*dc, {f});
        return TRUE;
    });
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "PolyPolygon", args({polygons}));
        if (!dc || !points || !counts || polygons < 1)
            return FALSE;
        std::vector<Figure> figures;
        size_t at = 0;
        for (int i = 0; i < polygons; ++i) {
            // A polygon of fewer than two points fails the whole call before anything is drawn.
            if (counts[i] < 2)
                return FALSE;
            Figure f{{}, true};
            // `at` runs through the points from one polygon to the next, so counts {3, 4} use
            // points 0–2 and then 3–6.
            for (int k = 0; k < counts[i]; ++k, ++at)
                f.points.push_back(surfacePoint(*dc, points[at].x, points[at].y));
            figures.push_back(std::move(f));
        }
        polygonShape(*dc, figures);
        return TRUE;
    });
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "Rectangle", args({left, top, right, bottom}));
        if (!dc)
            return FALSE;
        POINT a = toSurface(*dc, left, top), b = toSurface(*dc, right, bottom);
        // The mapping may flip an axis, so the corners are ordered after mapping.
        RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        boxShape(
            *dc, box,
            [](double l, double t, double r, double bottomEdge) {
                return Region::rect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r),
                                    static_cast<int>(bottomEdge));
            },
            [](double l, double t, double r, double bottomEdge) {
                return Figure{{{l, t}, {r, t}, {r, bottomEdge}, {l, bottomEdge}}, true};
            });
        return TRUE;
    });
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "Ellipse", args({left, top, right, bottom}));
        if (!dc)
            return FALSE;
        POINT a = toSurface(*dc, left, top), b = toSurface(*dc, right, bottom);
        RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        boxShape(*dc, box, Region::ellipse, ellipseOutline);
        return TRUE;
    });
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "RoundRect", args({left, top, right, bottom, width, height}));
        if (!dc)
            return FALSE;
        POINT a = toSurface(*dc, left, top), b = toSurface(*dc, right, bottom);
        RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // The corner ellipse's size is scaled from logical units to surface pixels, like the box.
        double w = scaleX(*dc, width), h = scaleY(*dc, height);
        boxShape(
            *dc, box,
            [w, h](double l, double t, double r, double bottomEdge) {
                // The fill is the polygon of the rounded outline, with the alternate fill mode.
                return Region::polygon({roundOutline(l, t, r, bottomEdge, w, h).points}, ALTERNATE);
            },
            [w, h](double l, double t, double r, double bottomEdge) {
                return roundOutline(l, t, r, bottomEdge, w, h);
            });
        return TRUE;
    });
}

BOOL WINAPI Arc(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return arcShape(hdc, "Arc", ArcKind::Arc, l, t, r, b, x1, y1, x2, y2);
}
BOOL WINAPI Chord(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return arcShape(hdc, "Chord", ArcKind::Chord, l, t, r, b, x1, y1, x2, y2);
}
BOOL WINAPI Pie(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return arcShape(hdc, "Pie", ArcKind::Pie, l, t, r, b, x1, y1, x2, y2);
}

BOOL WINAPI BeginPath(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "BeginPath", "");
        if (!dc)
            return FALSE;
        // Any earlier path, whether finished or not, is discarded.
        dc->path.clear();
        dc->pathOpen = true;
        dc->pathDone = false;
        dc->pathFigureOpen = false;
        return TRUE;
    });
}

BOOL WINAPI EndPath(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "EndPath", "");
        // Only an open path can be ended. Ending it makes it available to the fill, stroke and
        // clip calls.
        if (!dc || !dc->pathOpen)
            return FALSE;
        dc->pathOpen = false;
        dc->pathDone = true;
        return TRUE;
    });
}

BOOL WINAPI AbortPath(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "AbortPath", "");
        if (!dc)
            return FALSE;
        dc->path.clear();
        // Both flags are cleared, so the fill, stroke and clip calls fail until a new path is
        // ended.
        dc->pathOpen = dc->pathDone = false;
        return TRUE;
    });
}

BOOL WINAPI CloseFigure(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "CloseFigure", "");
        // Only a figure of an open, non-empty path can be closed.
        if (!dc || !dc->pathOpen || dc->path.empty())
            return FALSE;
        dc->path.back().closed = true;
        dc->pathFigureOpen = false;
        return TRUE;
    });
}

BOOL WINAPI FillPath(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "FillPath", "");
        if (!dc || !dc->pathDone)
            return FALSE;
        // The region is taken first, because takePath empties dc.path.
        Region area = pathRegion(*dc);
        std::vector<Figure> figures;
        takePath(*dc, figures);
        paintRegion(*dc, area, Paint::of(*dc, *dc->state.brush), dc->state.rop2);
        return TRUE;
    });
}

BOOL WINAPI StrokePath(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "StrokePath", "");
        std::vector<Figure> figures;
        // A path that was not ended makes the call fail, and nothing is stroked.
        if (!dc || !takePath(*dc, figures))
            return FALSE;
        strokeFigures(*dc, figures);
        return TRUE;
    });
}

BOOL WINAPI StrokeAndFillPath(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "StrokeAndFillPath", "");
        if (!dc || !dc->pathDone)
            return FALSE;
        Region area = pathRegion(*dc);
        std::vector<Figure> figures;
        takePath(*dc, figures);
        paintRegion(*dc, area, Paint::of(*dc, *dc->state.brush), dc->state.rop2);
        // Closing each figure makes the outline follow the edge of the filled area.
        for (Figure& f : figures)
            f.closed = true;
        strokeFigures(*dc, figures);
        return TRUE;
    });
}

BOOL WINAPI SelectClipPath(HDC hdc, int mode) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "SelectClipPath", args({mode}));
        // Only the combine modes from RGN_AND to RGN_COPY are accepted.
        if (!dc || !dc->pathDone || mode < RGN_AND || mode > RGN_COPY)
            return FALSE;
        Region area = pathRegion(*dc);
        std::vector<Figure> figures;
        takePath(*dc, figures);
        // The path is in surface pixels and is shifted by the negative surface origin before it is
        // combined with the clip.
        area.offset(-dc->surfaceOrigin.x, -dc->surfaceOrigin.y);
        return combineClip(*dc, &area, mode) != ERROR;
    });
}

HRGN WINAPI PathToRegion(HDC hdc) {
    return guarded<HRGN>(nullptr, [&]() -> HRGN {
        auto dc = dcFor(hdc, "PathToRegion", "");
        if (!dc || !dc->pathDone)
            return nullptr;
        // The path becomes a new region object under a new handle. The path is consumed, as in the
        // other path calls.
        auto region = std::make_shared<RegionObject>();
        region->region = pathRegion(*dc);
        region->region.offset(-dc->surfaceOrigin.x, -dc->surfaceOrigin.y);
        std::vector<Figure> figures;
        takePath(*dc, figures);
        return addObject(region);
    });
}

} // extern "C"
