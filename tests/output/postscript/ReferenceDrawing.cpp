/*
 * Draws each visited command onto a 32-bit white memory bitmap through a GDI device context that
 * the constructor opens and the destructor closes. The attribute visitors only record state (pen
 * and brush colour, pen width, dash pattern and fill rule), except the clip visitors, which set
 * the context's clip region directly. Shape visitors turn their graphic into Figures of double
 * points and pass them to AddFigure, which paints at once unless a path visitor is collecting its
 * children, in which case they pile up in figures_ until the path ends. Painting fills all
 * gathered figures as one PolyPolygon and then strokes each one, building wide and dashed pens out
 * of filled polygons. Images are resampled here and copied into place, text goes out a character
 * at a time, and Rgb reads the bitmap back.
 */
#include "tests/output/postscript/ReferenceDrawing.h"

#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "graphics/GBitmap.h"
#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPaint.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GTextString.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Only a colour paint that carries a colour yields a pen or brush; any other paint sets has to
// false and returns 0, so the shape is then neither stroked nor filled with it.
COLORREF ColourOf(GPaint* paint, bool& has) {
    auto* colour = dynamic_cast<GColorPaint*>(paint);
    has = colour != nullptr && colour->GetColor() != nullptr;
    if (!has)
        return 0;
    GRGBColor rgb;
    colour->GetColor()->CopyTo(rgb);
    return RGB(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue());
}

} // namespace

ReferenceDrawing::ReferenceDrawing(int width, int height) : width_(width), height_(height) {
    MakeCanvas();
}

// Only the size and the base part are copied: the new object gets its own fresh white canvas, and
// its figures, pen, brush, dashes and image areas start from their defaults.
ReferenceDrawing::ReferenceDrawing(const ReferenceDrawing& other)
    : GPdlPeripheral(other), width_(other.width_), height_(other.height_) {
    MakeCanvas();
}

// Selecting the bitmap into the memory context is what routes all later drawing into it. The
// bitmap it replaces is kept so that the destructor can put it back before deleting ours, because
// GDI will not delete a bitmap that is still selected. PatBlt with WHITENESS then clears the page
// to white.
void ReferenceDrawing::MakeCanvas() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(width_, height_, 1, 32, nullptr);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, width_, height_, WHITENESS);
}

ReferenceDrawing::~ReferenceDrawing() {
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

// GetBitmapBits gives the rows top-down with 4 bytes per pixel, in the order blue, green, red,
// unused; 32-bit rows need no padding. The loop drops the fourth byte and swaps blue with red, so
// a pixel {0x10,0x20,0x30,0} becomes {0x30,0x20,0x10}.
std::vector<uint8_t> ReferenceDrawing::Rgb() const {
    std::vector<uint8_t> bits(size_t(width_) * size_t(height_) * 4);
    GetBitmapBits(bitmap_, LONG(bits.size()), bits.data());
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 3);
    for (size_t i = 0, n = size_t(width_) * size_t(height_); i < n; ++i) {
        out[i * 3] = bits[i * 4 + 2];
        out[i * 3 + 1] = bits[i * 4 + 1];
        out[i * 3 + 2] = bits[i * 4];
    }
    return out;
}

// --- Attributes --------------------------------------------------------------------------------

WORD ReferenceDrawing::SetPenPaint(GPaint* paint) {
    // VisitPen clears hasPen_ before it asks the paint to apply itself, so the pen stays off
    // unless this call reports a colour.
    penColour_ = ColourOf(paint, hasPen_);
    return 0;
}

WORD ReferenceDrawing::SetBrushPaint(GPaint* paint) {
    brushColour_ = ColourOf(paint, hasBrush_);
    return 0;
}

// The flag is reset first, so a brush without a paint, or with a paint that never reports back,
// draws no fill.
WORD ReferenceDrawing::VisitBrush(GBrush* brush) {
    hasBrush_ = false;
    if (GPaint* paint = brush->GetPaint())
        paint->ApplyToBrush(this);
    brush->SetFlag(0);
    return 0;
}

WORD ReferenceDrawing::VisitNoBrush(GNoBrush* brush) {
    hasBrush_ = false;
    brush->SetFlag(0);
    return 0;
}

// Width and dashes are reset here so that VisitDashedPen can reuse this method and then add its
// own pattern on top.
WORD ReferenceDrawing::VisitPen(GPen* pen) {
    hasPen_ = false;
    penWidth_ = pen->GetWidth();
    dashes_.clear();
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    pen->SetFlag(0);
    return 0;
}

WORD ReferenceDrawing::VisitNoPen(GNoPen* pen) {
    hasPen_ = false;
    pen->SetFlag(0);
    return 0;
}

WORD ReferenceDrawing::VisitDashedPen(GDashedPen* pen) {
    VisitPen(pen);
    // A null dash array adds nothing, which leaves the pen solid.
    for (ULONG i = 0; pen->GetDashArray() && i < pen->GetDashCount(); ++i)
        dashes_.push_back(pen->GetDashArray()[i]);
    // A pattern of nothing but gaps draws a solid line, as setdash does with zeros.
    if (std::all_of(dashes_.begin(), dashes_.end(), [](double d) { return d <= 0; }))
        dashes_.clear();
    return 0;
}

// Mode 0 selects the even-odd rule and mode 1 the nonzero winding rule; any other value leaves the
// previous rule in force.
WORD ReferenceDrawing::VisitFillMode(GFillMode* fillMode) {
    if (fillMode->GetMode() == 0)
        fillMode_ = ALTERNATE;
    else if (fillMode->GetMode() == 1)
        fillMode_ = WINDING;
    fillMode->SetFlag(0);
    return 0;
}

WORD ReferenceDrawing::VisitClipToPage(GClipToPage* clip) {
    // A null region removes the clip, so later drawing can reach the whole bitmap.
    SelectClipRgn(dc_, nullptr);
    clip->SetFlag(0);
    return 0;
}

WORD ReferenceDrawing::VisitClipToRectangle(GClipToRectangle* clip) {
    // The region starts out empty and takes the union of the rectangles, so a count of zero clips
    // everything away. SelectClipRgn keeps its own copy, which is why each region can be deleted
    // right after use.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GShortRect rect;
    for (uint32_t i = 0; i < clip->GetCount(); ++i) {
        clip->GetRectangle(rect, i);
        HRGN one = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
        CombineRgn(region, region, one, RGN_OR);
        DeleteObject(one);
    }
    SelectClipRgn(dc_, region);
    DeleteObject(region);
    clip->SetFlag(0);
    return 0;
}

WORD ReferenceDrawing::VisitClipToSingleRectangle(GClipToSingleRectangle* clip) {
    const GShortRect& rect = clip->GetRectangle();
    HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    SelectClipRgn(dc_, region);
    DeleteObject(region);
    clip->SetFlag(0);
    return 0;
}

// --- Shapes ------------------------------------------------------------------------------------

void ReferenceDrawing::AddFigure(Figure figure) {
    // An empty figure is dropped, but painting still runs so that figures already gathered are not
    // held back.
    if (!figure.points.empty())
        figures_.push_back(std::move(figure));
    PaintFigures();
}

// Fill comes before stroke so the outline lies on top of the fill. While nesting is active the
// method returns early and figures_ keeps growing.
void ReferenceDrawing::PaintFigures() {
    if (IsNested())
        return;
    if (hasBrush_)
        Fill(figures_);
    if (hasPen_)
        for (const Figure& figure : figures_)
            Stroke(figure);
    figures_.clear();
}

WORD ReferenceDrawing::VisitPathGraphic(GPathGraphic* path) {
    // Nesting has to be entered before the children run, so that their AddFigure calls only gather
    // figures. Painting after LeaveNesting fills all the subpaths in a single call, which lets the
    // fill rule cut holes where they overlap. A null iterator just paints whatever is already
    // gathered.
    EnterNesting();
    const std::unique_ptr<MChildIterator> members(path->NewMemberIterator());
    while (members && members->Advance())
        if (GCommand* figure = AsCommand(members->Current()))
            figure->Apply(this);
    LeaveNesting();
    PaintFigures();
    return 0;
}

WORD ReferenceDrawing::VisitRectangleGraphic(GRectangleGraphic* graphic) {
    const GShortRect& r = graphic->GetBounds();
    // The four corners, clockwise from top left, form a closed figure, so stroking also draws the
    // left edge back to the start.
    AddFigure({{{double(r.left), double(r.top)},
                {double(r.right), double(r.top)},
                {double(r.right), double(r.bottom)},
                {double(r.left), double(r.bottom)}},
               true});
    return 0;
}

WORD ReferenceDrawing::VisitPolygonGraphic(GPolygonGraphic* graphic) {
    Figure figure{{}, true};
    for (ULONG i = 0; i < graphic->GetPointCount(); ++i)
        figure.points.push_back({double(graphic->GetPoint(i)->x), double(graphic->GetPoint(i)->y)});
    AddFigure(std::move(figure));
    return 0;
}

// Polylines stay open. A graphic that is not a point list gives an empty figure, which AddFigure
// drops.
WORD ReferenceDrawing::VisitPolylineGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    Figure figure;
    for (ULONG i = 0; shape && i < shape->GetPointCount(); ++i)
        figure.points.push_back({double(shape->GetPoint(i)->x), double(shape->GetPoint(i)->y)});
    AddFigure(std::move(figure));
    return 0;
}

WORD ReferenceDrawing::VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) {
    const GShortPoint start = graphic->GetStartPoint();
    Figure figure;
    Point at{double(start.x), double(start.y)};
    figure.points.push_back(at);
    // Each segment takes three points from index s*3 (two control points and an end point) and
    // starts where the previous segment ended.
    for (ULONG s = 0; s < graphic->GetSegmentCount(); ++s) {
        const GShortPoint* p = graphic->GetPoint(s * 3);
        const Point c1{double(p[0].x), double(p[0].y)};
        const Point c2{double(p[1].x), double(p[1].y)};
        const Point end{double(p[2].x), double(p[2].y)};
        const double length = std::hypot(c1.x - at.x, c1.y - at.y) +
                              std::hypot(c2.x - c1.x, c2.y - c1.y) +
                              std::hypot(end.x - c2.x, end.y - c2.y);
        // The sample count is half the length of the control polygon, but never below 8. A control
        // polygon 100 dots long gives 50 samples, so each chord is about 2 dots.
        const int steps = std::max(8, int(length / 2));
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps, u = 1 - t;
            // The cubic Bezier in Bernstein form, evaluated at t = i/steps. At i = steps it gives
            // exactly the end point.
            figure.points.push_back(
                {u * u * u * at.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * end.x,
                 u * u * u * at.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y +
                     t * t * t * end.y});
        }
        at = end;
    }
    // The figure counts as closed only if the last end point equals the start exactly, which
    // decides whether Stroke adds a closing segment.
    figure.closed = at.x == start.x && at.y == start.y;
    AddFigure(std::move(figure));
    return 0;
}

WORD ReferenceDrawing::VisitEllipseGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return 0;
    const GShortRect& box = shape->GetBounds();
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    // The perimeter is roughly pi*(rx+ry), so this sampling keeps chords near 2 dots long, with a
    // floor of 32. For rx=100 and ry=50 that is 235 points, starting at the rightmost point.
    const int steps = std::max(32, int((rx + ry) * kPi / 2));
    Figure figure{{}, true};
    for (int i = 0; i < steps; ++i) {
        const double angle = 2 * kPi * i / steps;
        figure.points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
    }
    AddFigure(std::move(figure));
    return 0;
}

// Points are rounded to the nearest dot. NULL_PEN makes GDI paint only the interior. The old pen
// and brush go back in before the brush is deleted, because a brush that is still selected cannot
// be deleted.
void ReferenceDrawing::FillPolygon(const std::vector<Point>& points, COLORREF colour,
                                   int fillMode) {
    std::vector<POINT> dots;
    for (const Point& p : points)
        dots.push_back({LONG(std::lround(p.x)), LONG(std::lround(p.y))});
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc_, fillMode);
    Polygon(dc_, dots.data(), int(dots.size()));
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    DeleteObject(brush);
}

// All figures are joined into one point list with a count for each figure, so PolyPolygon fills
// them as one shape under fillMode_. Open figures are closed implicitly for the fill.
void ReferenceDrawing::Fill(const std::vector<Figure>& figures) {
    std::vector<POINT> dots;
    std::vector<INT> counts;
    for (const Figure& figure : figures) {
        for (const Point& p : figure.points)
            dots.push_back({LONG(std::lround(p.x)), LONG(std::lround(p.y))});
        counts.push_back(INT(figure.points.size()));
    }
    if (dots.empty())
        return;
    HBRUSH brush = CreateSolidBrush(brushColour_);
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc_, fillMode_);
    PolyPolygon(dc_, dots.data(), counts.data(), int(counts.size()));
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    DeleteObject(brush);
}

// Fills a polygon of radius penWidth_/2 in the pen colour. These discs give segments their round
// ends and joins, using about one point per dot of diameter and never fewer than 12.
void ReferenceDrawing::Disc(Point centre) {
    const double radius = penWidth_ / 2;
    const int steps = std::max(12, int(radius * 2));
    std::vector<Point> points;
    for (int i = 0; i < steps; ++i)
        points.push_back({centre.x + radius * std::cos(2 * kPi * i / steps),
                          centre.y + radius * std::sin(2 * kPi * i / steps)});
    FillPolygon(points, penColour_, WINDING);
}

void ReferenceDrawing::StrokeSegment(Point from, Point to) {
    // LineTo leaves out the final pixel, so SetPixel adds it. Without it, dash ends and single
    // points drawn with a thin pen would lose a dot.
    if (penWidth_ <= 1.5) {
        // A hairline: the thinnest line the device draws.
        HPEN pen = CreatePen(PS_SOLID, 1, penColour_);
        HGDIOBJ old = SelectObject(dc_, pen);
        MoveToEx(dc_, int(std::lround(from.x)), int(std::lround(from.y)), nullptr);
        LineTo(dc_, int(std::lround(to.x)), int(std::lround(to.y)));
        SetPixel(dc_, int(std::lround(to.x)), int(std::lround(to.y)), penColour_);
        SelectObject(dc_, old);
        DeleteObject(pen);
        return;
    }
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (length > 0) {
        // (nx, ny) is the segment's unit normal scaled to half the pen width. From (0,0) to (10,0)
        // with width 4, this gives nx=0 and ny=2, and the band (0,2),(10,2),(10,-2),(0,-2).
        const double nx = -(to.y - from.y) / length * penWidth_ / 2;
        const double ny = (to.x - from.x) / length * penWidth_ / 2;
        FillPolygon({{from.x + nx, from.y + ny},
                     {to.x + nx, to.y + ny},
                     {to.x - nx, to.y - ny},
                     {from.x - nx, from.y - ny}},
                    penColour_, WINDING);
    }
    // A disc at each end rounds the cap. Where consecutive segments share a point, the two discs
    // overlap into a round join; a zero-length segment becomes a single dot.
    Disc(from);
    Disc(to);
}

void ReferenceDrawing::Stroke(const Figure& figure) {
    std::vector<Point> points = figure.points;
    // A closed figure gets its first point again at the end. A lone point is doubled so that it
    // strokes as a zero-length segment, which draws a dot.
    if (figure.closed && points.size() > 1)
        points.push_back(points.front());
    if (points.size() == 1)
        points.push_back(points.front());
    if (dashes_.empty()) {
        for (size_t i = 1; i < points.size(); ++i)
            StrokeSegment(points[i - 1], points[i]);
        return;
    }
    // The dash pattern runs on along the whole figure, starting with a dash.
    size_t dash = 0;
    // dash is the index of the current dash or gap, and the even entries are drawn. left is the
    // length still owed to that entry, and it carries over from one segment to the next.
    double left = dashes_[0];
    for (size_t i = 1; i < points.size(); ++i) {
        Point from = points[i - 1];
        const Point to = points[i];
        double length = std::hypot(to.x - from.x, to.y - from.y);
        while (length > 0) {
            // With dashes {6,3} and a 10-dot segment: 6 dots are drawn, a 3-dot gap is skipped, 1
            // dot is drawn, and left=5 carries into the next segment.
            const double step = std::min(left, length);
            const Point next{from.x + (to.x - from.x) * step / length,
                             from.y + (to.y - from.y) * step / length};
            if (dash % 2 == 0)
                StrokeSegment(from, next);
            from = next;
            length -= step;
            left -= step;
            // The pattern wraps round to the first dash. An entry of zero is passed over without
            // drawing anything, since its step is zero.
            if (left <= 0) {
                dash = (dash + 1) % dashes_.size();
                left = dashes_[dash];
            }
        }
    }
}

// --- Images ------------------------------------------------------------------------------------

WORD ReferenceDrawing::VisitRasterGraphic(GRasterGraphic* graphic) {
    GState* section = GetStateSection(keys::kGraphicBundle);
    // The clip attribute is looked up in the graphic bundle section of the current state, and
    // MapRectangles uses it to work out the source and destination rectangles. If any side comes
    // out empty, nothing is drawn.
    auto* clip = section ? dynamic_cast<GClipAttribute*>(section->FindByKey(keys::kClip)) : nullptr;
    GShortRect source;
    GShortRect destination;
    graphic->MapRectangles(clip, source, destination);
    const int dw = destination.right - destination.left;
    const int dh = destination.bottom - destination.top;
    const int sw = source.right - source.left;
    const int sh = source.bottom - source.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return 0;
    GBitmap bitmap;
    graphic->GetBitmap(bitmap);
    GShortRect whole;
    bitmap.GetRectangle(whole);
    const BYTE bits = bitmap.GetBitsPerPixel();
    const DWORD rowBytes = bitmap.GetRowBytes(whole.left, whole.right);
    const BYTE* data = bitmap.GetBits();
    // Only 1-bit and 24-bit images are drawn; any other depth, or missing pixel data, is skipped.
    if (data == nullptr || (bits != 1 && bits != 24))
        return 0;
    // Nearest source pixel to each destination pixel's centre; a bottom-up DIB.
    std::vector<uint32_t> pixels(size_t(dw) * size_t(dh));
    for (int y = 0; y < dh; ++y) {
        // Each destination pixel takes the source pixel under its centre. With sh=800 and dh=400,
        // row 0 reads source row 1 and row 1 reads source row 3.
        const int sy = source.top + int((y + 0.5) * sh / dh);
        // Source rows are indexed from the top of the bitmap's own rectangle, rowBytes apart.
        const BYTE* row = data + size_t(sy - whole.top) * rowBytes;
        for (int x = 0; x < dw; ++x) {
            const int sx = source.left + int((x + 0.5) * sw / dw) - whole.left;
            uint32_t colour;
            if (bits == 24) {
                // The first byte goes into the lowest byte of the word, which is blue in a 32-bit
                // BI_RGB DIB, so the data is read as blue, green, red.
                colour = uint32_t(row[sx * 3]) | uint32_t(row[sx * 3 + 1]) << 8 |
                         uint32_t(row[sx * 3 + 2]) << 16;
            } else {
                // The most significant bit is the leftmost pixel, and a set bit is drawn white.
                colour = (row[sx / 8] >> (7 - sx % 8) & 1) ? 0xFFFFFF : 0;
            }
            // A positive biHeight means the first stored row is the bottom one, so destination row
            // y is written to row dh-1-y.
            pixels[size_t(dh - 1 - y) * size_t(dw) + size_t(x)] = colour;
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = dw;
    info.bmiHeader.biHeight = dh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The pixels are copied 1:1 to the destination corner and pass through the clip region
    // selected on the context.
    SetDIBitsToDevice(dc_, destination.left, destination.top, DWORD(dw), DWORD(dh), 0, 0, 0,
                      UINT(dh), pixels.data(), &info, DIB_RGB_COLORS);
    imageAreas_.push_back(
        {destination.left, destination.top, destination.right, destination.bottom});
    return 0;
}

// --- Text --------------------------------------------------------------------------------------

WORD ReferenceDrawing::VisitTextStringGraphic(GTextStringGraphic* graphic) {
    // A null graphic, font or text draws nothing.
    GTextFont* font = graphic ? graphic->GetFont() : nullptr;
    const GTextString* text = graphic ? graphic->GetText() : nullptr;
    if (!font || !text)
        return 0;
    const KvCString& name = font->Name();
    // Each unit of the font name becomes one UTF-16 unit.
    const std::u16string face(name.data(), name.data() + name.length());
    // A negative height asks GDI for that character height rather than cell height.
    // Non-antialiased output keeps every glyph pixel fully black or fully white.
    HFONT made = CreateFontW(-int(font->Height()), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                             0, NONANTIALIASED_QUALITY, 0, face.c_str());
    if (!made)
        return 0;
    const HGDIOBJ old = SelectObject(dc_, made);
    // With baseline alignment, the start position marks where the baseline begins.
    SetTextAlign(dc_, TA_BASELINE | TA_LEFT);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(0, 0, 0));
    const GTextEscapements* advances = graphic->GetEscapements();
    int x = graphic->GetStartPosition().x;
    int y = graphic->GetStartPosition().y;
    for (WORD i = 0; i < text->GetLength(); ++i) {
        const auto ch = WCHAR(text->GetCharAt(i));
        ExtTextOutW(dc_, x, y, 0, nullptr, &ch, 1, nullptr);
        // Without escapements, every character is drawn at the start position.
        if (advances) {
            x += advances->XAdvance(i);
            y += advances->YAdvance(i);
        }
    }
    SelectObject(dc_, old);
    DeleteObject(made);
    return 0;
}
