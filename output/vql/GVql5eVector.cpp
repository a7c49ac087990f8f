// The VQL 5 driver's drawing in DVL/2: the graphic state (pens, brushes, line ends and
// joins, fill rule, clip window, transform) and the shapes, each drawn as a figure.
//
// A figure: DVL/2 is entered with the pending source transparency, raster operation and clip
// window; a sub-polygon open in polygon mode is closed ("PM1"); the pen goes up to the first
// point; a closed figure opens polygon mode ("PM0") unless it is open, an open figure outside
// polygon mode draws at once with the pen; when the outermost closed figure ends, polygon mode
// is closed ("PM2") and the polygon filled ("FP") and stroked ("EP"). A path holds its
// figures one scope deeper, and, closed, paints them as one polygon.
#include "output/vql/GVql5e.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/Truncate.h"
#include "model/GAttributeComposite.h"
#include "model/GEnumAttribute.h"
#include "model/GRangeAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/vql/Trigonometry.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// What a figure enters DVL/2 with: a transparent source, the raster operation and the clip
// window; a fill that the driver cuts to the window itself leaves the window out.
constexpr DWORD kFigureEntry =
    GVql5e::kSourceTransparency | GVql5e::kRasterOperation | GVql5e::kClipWindow;
constexpr DWORD kFillEntry = GVql5e::kSourceTransparency | GVql5e::kRasterOperation;

// A floating-point value as a template argument: truncated toward zero and held within the
// arguments' range.
int32_t ArgumentOf(double value) {
    const int64_t whole = TruncateToInt64(value);
    return int32_t(std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// The rectangle with its edges in order.
GShortRect Ordered(const GShortRect& rect) {
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

bool IsEmpty(const GShortRect& rect) { return rect.left == rect.right || rect.top == rect.bottom; }

// Clears the changed flag of an attribute the driver has applied (through the base: a value
// setting's own SetFlag sets its value).
void MarkApplied(MFlaggedObject& attribute) { attribute.SetFlag(0); }

} // namespace

// --- Shared operations ----------------------------------------------------------------------

void GVql5e::SetPenWidth(WORD width) {
    if (int32_t(width) == penWidth_)
        return;
    EnterVector(0);
    // A width of 0 is the thinnest line, drawn as a width of 1.
    Send("PW%fA24/1 1000/+%F3", (width == 0 ? 1 : int32_t(width)) + 1);
    penWidth_ = width;
}

void GVql5e::SetRotation(SHORT rotation) {
    if (rotation == rotation_)
        return;
    EnterVector(0);
    Send("RO%fA%A0", rotation);
    rotation_ = rotation;
}

void GVql5e::UsePaint(LONG patternKind, LONG slot) {
    SelectPaint(patternKind, slot, false);
    const bool opaque = patternKind == kPlainColor || patternKind == kOpaquePattern;
    SetPatternTransparency(opaque ? 0 : patternTransparent_);
}

void GVql5e::ResetGraphicState() {
    penWidth_ = -1;
    rotation_ = -1;
    paintFlags_ = kStroke;
    fillRule_ = 0;
    figureFlags_ = 0;
    penPatternKind_ = kNoPaint;
    brushPatternKind_ = kNoPaint;
    ForgetPolygon();
}

GVql5e::PageTransform GVql5e::GetTransform() {
    PageTransform page;
    GState* section = GetStateSection(keys::kGraphicBundle);
    const auto* transform = section ? dynamic_cast<const GTransformAttribute*>(
                                          section->FindByClassId(GTransformAttribute::kClassId))
                                    : nullptr;
    if (transform == nullptr)
        return page;
    page.scale = transform->GetUsableScale();
    page.rotation = transform->GetRotation();
    const int32_t x = transform->GetOffset().x;
    const int32_t y = transform->GetOffset().y;
    const int32_t originX = printableOrigin_.x;
    const int32_t originY = printableOrigin_.y;
    const int32_t width = printableSize_.x;
    const int32_t height = printableSize_.y;
    switch (page.rotation) {
    case 90:
        page.offsetX = paperSize_.y - y + originX + 1;
        page.offsetY = x - originX;
        break;
    case 180:
        page.offsetX = 2 * originX - x + width;
        page.offsetY = height - originY - y;
        break;
    case 270:
        page.offsetX = originX + y;
        page.offsetY = originX - x + width;
        break;
    default:
        page.offsetX = x;
        page.offsetY = y;
        break;
    }
    return page;
}

// --- Figures --------------------------------------------------------------------------------

void GVql5e::BeginFigure() {
    if (figureFlags_ & kPolygonOpen)
        Send("PM1");
}

void GVql5e::StartFigure(bool closed) {
    if (closed)
        figureFlags_ |= kClosedFigure;
    if (figureFlags_ & kClosedFigure) {
        ForgetPolygon();
        if (!(figureFlags_ & kPolygonOpen)) {
            Send("PM0");
            figureFlags_ |= kPolygonOpen;
        }
    }
    if (!(figureFlags_ & kPolygonOpen)) {
        const bool opaque = paintFlags_ == kStroke &&
                            (penPatternKind_ == kPlainColor || penPatternKind_ == kOpaquePattern);
        SetPatternTransparency(opaque ? 0 : patternTransparent_);
        UsePaint(penPatternKind_, kPenSlot);
    }
}

void GVql5e::EndFigure(BYTE previous) {
    if (!((figureFlags_ ^ previous) & kClosedFigure))
        return;
    // A closed path whose figures drew nothing opened no polygon: nothing to close or paint.
    if (figureFlags_ & kPolygonOpen) {
        EnterVector(0);
        Send("PM2");
        PaintFigure();
    }
    figureFlags_ = previous;
}

void GVql5e::PaintFigure() {
    if (paintFlags_ & kFill) {
        UsePaint(brushPatternKind_, kBrushSlot);
        Send("FP%fA%A0", fillRule_);
    }
    if (paintFlags_ & kStroke) {
        UsePaint(penPatternKind_, kPenSlot);
        Send("EP");
    }
}

void GVql5e::SendCommaPoints(const GShortPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        Send(i + 1 < count ? "%fA%A0,%fB%A0," : "%fA%A0,%fB%A0", points[i].x, points[i].y);
}

void GVql5e::SendRelativePoints(GShortPoint from, const GShortPoint* points, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        Send(i + 1 < count ? "%fA%G0%fB%G0" : "%fA%G0%fB%G0;", points[i].x - from.x,
             points[i].y - from.y);
        from = points[i];
    }
}

// --- Shapes ---------------------------------------------------------------------------------

void GVql5e::SendArc(GGraphic* graphic, ArcShape kind) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return;
    const GShortRect bounds = shape->GetBounds();
    GShortPoint first = shape->GetStartPoint();
    GShortPoint second = shape->GetEndPoint();
    // A whole ellipse goes from the middle of the top edge round to it.
    if (kind == ArcShape::kEllipse)
        first = second = {SHORT((bounds.left + bounds.right) / 2), bounds.top};
    GShortPoint points[kArcPointCapacity];
    int32_t count = 0;
    if (!EllipseArcToBeziers(bounds, first, second, shape->GetArcDirection(), points,
                             kArcPointCapacity, count) ||
        count < 1)
        return;
    const GShortPoint centre{SHORT((bounds.left + bounds.right) / 2),
                             SHORT((bounds.top + bounds.bottom) / 2)};
    EnterVector(kFigureEntry);
    const BYTE previous = figureFlags_;
    BeginFigure();
    GShortPoint last = points[count - 1];
    if (kind == ArcShape::kPie) {
        Send("PU%fA%A0,%fB%A0", centre.x, centre.y);
        StartFigure(true);
        Send("PD%fA%A0,%fB%A0", points[0].x, points[0].y);
        if (count > 1) {
            Send("PDBZ");
            SendCommaPoints(points + 1, count - 1);
        }
        Send("PD%fA%A0,%fB%A0", centre.x, centre.y);
        last = centre;
    } else {
        Send("PU%fA%A0,%fB%A0", points[0].x, points[0].y);
        StartFigure(kind != ArcShape::kArc);
        if (count > 1) {
            Send("PDBZ");
            SendCommaPoints(points + 1, count - 1);
        }
        if (kind == ArcShape::kChord) {
            Send("PD%fA%A0,%fB%A0", points[0].x, points[0].y);
            last = points[0];
        }
    }
    EndFigure(previous);
    cursorX_ = last.x;
    cursorY_ = last.y;
}

WORD GVql5e::VisitArcGraphic(GGraphic* graphic) {
    SendArc(graphic, ArcShape::kArc);
    return TakePendingError();
}

WORD GVql5e::VisitChordGraphic(GGraphic* graphic) {
    SendArc(graphic, ArcShape::kChord);
    return TakePendingError();
}

WORD GVql5e::VisitEllipseGraphic(GGraphic* graphic) {
    SendArc(graphic, ArcShape::kEllipse);
    return TakePendingError();
}

WORD GVql5e::VisitPieGraphic(GGraphic* graphic) {
    SendArc(graphic, ArcShape::kPie);
    return TakePendingError();
}

WORD GVql5e::VisitPathGraphic(GPathGraphic* path) {
    if (path == nullptr)
        return TakePendingError();
    const BYTE previous = figureFlags_;
    if ((paintFlags_ & kFill) || path->GetPathFlag() != 0)
        figureFlags_ |= kClosedFigure;
    WORD failed = 0;
    // The figures are parts of the path, not figures of their own.
    EnterNesting();
    const std::unique_ptr<MChildIterator> members(path->NewMemberIterator());
    while (members && members->Advance())
        if (GCommand* figure = AsCommand(members->Current()))
            if (const WORD answer = figure->Apply(this); answer != 0 && failed == 0)
                failed = answer;
    LeaveNesting();
    EndFigure(previous);
    const WORD pending = TakePendingError();
    return failed ? failed : pending;
}

void GVql5e::DrawBezierSegments(GPointListGraphic& graphic) {
    const ULONG segments = graphic.GetSegmentCount();
    if (segments == 0)
        return;
    EnterVector(kFigureEntry);
    const BYTE previous = figureFlags_;
    StartFigure(false);
    Send("PDBZ");
    const ULONG count = segments * GPointListGraphic::kPointsPerSegment;
    // Each Send writes one point: no count is too large for the loop.
    for (ULONG i = 0; i < count; ++i) {
        const GShortPoint* point = graphic.GetPoint(i);
        Send(i + 1 < count ? "%fA%A0,%fB%A0," : "%fA%A0,%fB%A0", point->x, point->y);
    }
    EndFigure(previous);
    const GShortPoint* last = graphic.GetPoint(count - 1);
    cursorX_ = last->x;
    cursorY_ = last->y;
}

WORD GVql5e::VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) {
    if (graphic == nullptr || graphic->GetSegmentCount() == 0)
        return TakePendingError();
    EnterVector(kFigureEntry);
    const BYTE previous = figureFlags_;
    BeginFigure();
    Send("PU%fA%A0,%fB%A0", graphic->GetStartPoint().x, graphic->GetStartPoint().y);
    StartFigure(graphic->GetCurveOption() != 0);
    EnterNesting();
    DrawBezierSegments(*graphic);
    LeaveNesting();
    EndFigure(previous);
    return TakePendingError();
}

WORD GVql5e::VisitBezierCurveGraphic(GGraphic* graphic) {
    if (auto* shape = dynamic_cast<GPointListGraphic*>(graphic))
        DrawBezierSegments(*shape);
    return TakePendingError();
}

void GVql5e::DrawPolylinePoints(GShortPoint from, const GShortPoint* points, ULONG count) {
    if (count == 0)
        return;
    EnterVector(kFigureEntry);
    const BYTE previous = figureFlags_;
    StartFigure(false);
    Send("PE");
    SendRelativePoints(from, points, count);
    EndFigure(previous);
    cursorX_ = points[count - 1].x;
    cursorY_ = points[count - 1].y;
}

WORD GVql5e::VisitPolylineGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr || shape->GetPointCount() == 0)
        return TakePendingError();
    EnterVector(kFigureEntry);
    const BYTE previous = figureFlags_;
    BeginFigure();
    const GShortPoint first = *shape->GetPoint(0);
    Send("PE=<%fA%G0%fB%G0;", first.x, first.y);
    cursorX_ = first.x;
    cursorY_ = first.y;
    EnterNesting();
    DrawPolylinePoints(first, shape->GetPoint(1), shape->GetPointCount() - 1);
    LeaveNesting();
    EndFigure(previous);
    return TakePendingError();
}

WORD GVql5e::VisitPolyPolygonGraphic(GGraphic* graphic) {
    if (auto* shape = dynamic_cast<GPointListGraphic*>(graphic))
        DrawPolylinePoints(shape->GetStartPoint(), shape->GetPoint(0), shape->GetPointCount());
    return TakePendingError();
}

bool GVql5e::IsRememberedPolygon(const GPointListGraphic& graphic) const {
    const ULONG count = graphic.GetPointCount();
    return count != 0 && rememberedPolygon_.size() == count &&
           std::equal(rememberedPolygon_.begin(), rememberedPolygon_.end(), graphic.GetPoint(0));
}

WORD GVql5e::VisitPolygonGraphic(GPolygonGraphic* graphic) {
    if (graphic == nullptr || graphic->GetPointCount() == 0)
        return TakePendingError();
    EnterVector(kFigureEntry);
    // Outside any figure, the polygon that the printer holds already is only painted again.
    const bool outside = !IsNested() && !(figureFlags_ & kPolygonOpen);
    if (outside && IsRememberedPolygon(*graphic)) {
        PaintFigure();
        return TakePendingError();
    }
    const BYTE previous = figureFlags_;
    BeginFigure();
    const ULONG count = graphic->GetPointCount();
    const GShortPoint first = *graphic->GetPoint(0);
    Send("PE=<%fA%G0%fB%G0;", first.x, first.y);
    StartFigure(true);
    Send("PE");
    // Every further point, and back to the first.
    std::vector<GShortPoint> outline(graphic->GetPoint(1), graphic->GetPoint(0) + count);
    outline.push_back(first);
    SendRelativePoints(first, outline.data(), ULONG(outline.size()));
    EndFigure(previous);
    if (outside)
        rememberedPolygon_.assign(graphic->GetPoint(0), graphic->GetPoint(0) + count);
    cursorX_ = first.x;
    cursorY_ = first.y;
    return TakePendingError();
}

void GVql5e::DrawRectangle(const GShortRect& given) {
    if (IsEmpty(given))
        return;
    GShortRect rect = given;
    if (!IsNested() && !(paintFlags_ & kStroke)) {
        // A plain fill: a filled rectangle, cut to the window by the driver itself.
        if (paintFlags_ != kFill)
            return;
        if (clipMode_ == kWindow) {
            Ordered(clipRect_).Intersect(Ordered(given), rect);
            if (IsEmpty(rect))
                return;
        }
        EnterVector(kFillEntry);
        UsePaint(brushPatternKind_, kBrushSlot);
        const char* command = "PU%fA%A0,%fB%A0RR%fC%A0,%fD%A0";
        if (sentClipMode_ == kWindow) {
            // The printer's window goes; the window comes back before the next figure.
            if (clipMode_ == kWindow)
                pendingVectorState_ |= kClipWindow;
            else
                pendingVectorState_ &= ~DWORD(kClipWindow);
            sentClipMode_ = kNoWindow;
            command = "IWPU%fA%A0,%fB%A0RR%fC%A0,%fD%A0";
        }
        if (HasCapability(8)) {
            command = command[0] == 'I' ? "IWPU%fA%A0,%fB%A0RQ%fC%A0,%fD%A0"
                                        : "PU%fA%A0,%fB%A0RQ%fC%A0,%fD%A0";
        } else {
            // The printer's polygon buffer does not survive the command.
            ForgetPolygon();
        }
        Send(command, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    } else {
        EnterVector(kFigureEntry);
        const BYTE previous = figureFlags_;
        BeginFigure();
        Send("PE=<%fA%G0%fB%G0;", rect.left, rect.top);
        StartFigure(true);
        Send("PE%fC%G0%f0%G0%f0%G0%fD%G0%f0C-%G0%f0%G0%f0%G0%f0D-%G0;", 0, 0,
             rect.right - rect.left, rect.bottom - rect.top);
        EndFigure(previous);
    }
    cursorX_ = rect.left;
    cursorY_ = rect.top;
}

WORD GVql5e::VisitRectangleGraphic(GRectangleGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    const GShortRect rect = graphic->GetBounds();
    // Under a clip of several rectangles, each gets the part of the rectangle inside it.
    GState* section = clipMode_ == kNoClip ? GetStateSection(keys::kGraphicBundle) : nullptr;
    const auto* clips =
        section ? dynamic_cast<const GClipToRectangle*>(section->FindByKey(keys::kClip)) : nullptr;
    if (clips && clips->GetCount() >= 2) {
        for (uint32_t i = 0; i < clips->GetCount(); ++i) {
            GShortRect clip;
            GShortRect part;
            Ordered(clips->GetRectangle(clip, i)).Intersect(Ordered(rect), part);
            DrawRectangle(part);
        }
    } else {
        DrawRectangle(rect);
    }
    return TakePendingError();
}

WORD GVql5e::VisitRoundRectangleGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return TakePendingError();
    const GShortRect rect = shape->GetBounds();
    // Half the corner's width and height.
    const int32_t halfWidth = shape->GetThirdPoint().x / 2;
    const int32_t halfHeight = shape->GetThirdPoint().y / 2;
    EnterVector(kFigureEntry);
    const BYTE previous = figureFlags_;
    BeginFigure();
    Send("PU%fAE+%A0,%fB%A0", rect.left, rect.top, rect.right, rect.bottom, halfWidth, halfHeight);
    StartFigure(true);
    if (halfWidth == halfHeight)
        // Circular corners: arcs of 90 degrees about the corners' centres.
        Send("PD%fCE-%A0,%fB%A0AA%fCE-%A0,%fBF+%A0,90PD%fC%A0,%fDF-%A0AA%fCE-%A0,%fDF-%A0,90"
             "PD%fAE+%A0,%fD%A0AA%fAE+%A0,%fDF-%A0,90PD%fA%A0,%fBF+%A0AA%fAE+%A0,%fBF+%A0,90"
             "PD%fCE-%A0,%fB%A0");
    else
        // Elliptic corners: Bezier curves whose handles lie at 0.46 of the radius from the
        // corner.
        Send("PD%fCE-%A0,%fB%A0BZ%fCE0.46*-%A0,%fB%A0,%fC%A0,%fBF0.46*+%A0,%fC%A0,%fBF+%A0"
             "PD%fC%A0,%fDF-%A0BZ%fC%A0,%fDF0.46*-%A0,%fCE0.46*-%A0,%fD%A0,%fCE-%A0,%fD%A0"
             "PD%fAE+%A0,%fD%A0BZ%fAE0.46*+%A0,%fD%A0,%fA%A0,%fDF0.46*-%A0,%fA%A0,%fDF-%A0"
             "PD%fA%A0,%fBF+%A0BZ%fA%A0,%fBF0.46*+%A0,%fAE0.46*+%A0,%fB%A0,%fAE+%A0,%fB%A0"
             "PD%fCE-%A0,%fB%A0");
    EndFigure(previous);
    cursorX_ = SHORT(rect.right - halfWidth);
    cursorY_ = rect.top;
    return TakePendingError();
}

// --- Scan lines -----------------------------------------------------------------------------

WORD GVql5e::VisitSetDrawFlag(GCommand*) {
    SetScanLineBlock(true);
    EnterVector(kFillEntry);
    UsePaint(brushPatternKind_, kBrushSlot);
    return TakePendingError();
}

WORD GVql5e::VisitClearDrawFlag(GCommand*) {
    SetScanLineBlock(false);
    return TakePendingError();
}

WORD GVql5e::VisitFilledRectangleGraphic(GGraphic* graphic) {
    auto* row = dynamic_cast<GPointListGraphic*>(graphic);
    if (row == nullptr || row->GetPointCount() == 0)
        return TakePendingError();
    const SHORT y = row->GetPoint(0)->y;
    const bool windowed = clipMode_ == kWindow;
    const GShortRect window = Ordered(clipRect_);
    if (windowed && (y < window.top || y >= window.bottom))
        return TakePendingError();
    // The runs are cut to the window here, so the printer's window is not needed.
    EnterVector(kFillEntry);
    const bool opaque = brushPatternKind_ == kPlainColor || brushPatternKind_ == kOpaquePattern;
    SetPatternTransparency(opaque ? 0 : patternTransparent_);
    if (sentClipMode_ == kWindow) {
        if (clipMode_ == kWindow)
            pendingVectorState_ |= kClipWindow;
        else
            pendingVectorState_ &= ~DWORD(kClipWindow);
        sentClipMode_ = kNoWindow;
        Send("IW");
    }
    // A row is 1.9 units high at a y scale of 1, so that rows meet; a scale below 0.01 would
    // make that height a division by nothing.
    const int32_t divisor = std::max(1, ArgumentOf(100.0f * transformScale_.y));
    for (ULONG i = 1; i < row->GetPointCount(); ++i) {
        const GShortPoint run = *row->GetPoint(i);
        int32_t from = run.x;
        int32_t to = run.y;
        if (windowed) {
            from = std::max<int32_t>(from, window.left);
            to = std::min<int32_t>(to, window.right);
        }
        // A run that covers nothing (or nothing inside the window) is left out.
        if (to <= from)
            continue;
        // The printer's polygon buffer does not survive the command.
        ForgetPolygon();
        Send("PU%fA%A0,%fB%A0RR%fC%A0,%f190D/%F1", from, y, to - from, divisor);
    }
    return TakePendingError();
}

// --- The graphic state ----------------------------------------------------------------------

namespace {

// A pen's width in dots as drawn under the transform's x scale.
WORD ScaledWidth(WORD width, float scale) {
    const int64_t scaled = TruncateToInt64(double(float(width) * scale));
    return WORD(std::clamp<int64_t>(scaled, 0, 0xFFFF));
}

} // namespace

WORD GVql5e::VisitBrush(GBrush* brush) {
    if (GPaint* paint = brush->GetPaint())
        paint->ApplyToBrush(this);
    paintFlags_ |= kFill;
    MarkApplied(*brush);
    return TakePendingError();
}

WORD GVql5e::VisitNoBrush(GNoBrush* brush) {
    paintFlags_ &= ~LONG(kFill);
    MarkApplied(*brush);
    return TakePendingError();
}

WORD GVql5e::VisitPen(GPen* pen) {
    paintFlags_ |= kStroke;
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    SetPenWidth(ScaledWidth(pen->GetWidth(), transformScale_.x));
    if (dashed_) {
        EnterVector(0);
        Send("LT");
        dashed_ = 0;
    }
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GVql5e::VisitNoPen(GNoPen* pen) {
    paintFlags_ &= ~LONG(kStroke);
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GVql5e::VisitDashedPen(GDashedPen* pen) {
    paintFlags_ |= kStroke;
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    SetPenWidth(ScaledWidth(pen->GetWidth(), transformScale_.x));
    EnterVector(0);
    Send("UL1");
    int64_t sum = 0;
    const WORD* dashes = pen->GetDashArray();
    for (ULONG i = 0; dashes && i < pen->GetDashCount(); ++i) {
        Send(",%fA%A0", dashes[i]);
        sum += dashes[i];
    }
    // The pattern's length in percent of the pen's width; a width of 0 counts as 1, as it
    // does for the width itself.
    const WORD width = pen->GetWidth() == 0 ? WORD(1) : pen->GetWidth();
    Send("LT1,%fA25*B/%F2,1", int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max())),
         width);
    dashed_ = 1;
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GVql5e::VisitCap(GCap* cap) {
    // Round, projecting and butt ends; the printer has no other.
    static constexpr int32_t kCapCodes[] = {4, 2, 1};
    const LONG style = cap->GetCap();
    if (style >= 0 && style <= 2) {
        EnterVector(0);
        Send("LA1,%fA%A0", kCapCodes[style]);
    }
    MarkApplied(*cap);
    return TakePendingError();
}

WORD GVql5e::VisitJoint(GJoint* joint) {
    // Miter, round, bevel, none.
    static constexpr int32_t kJoinCodes[] = {1, 4, 5, 6};
    const LONG style = joint->GetJoint();
    if (style >= 0 && style <= 3) {
        EnterVector(0);
        Send("LA2,%fA%A0", kJoinCodes[style]);
    }
    MarkApplied(*joint);
    return TakePendingError();
}

WORD GVql5e::VisitMiterJoint(GMiterJoint* joint) {
    EnterVector(0);
    Send("LA2,1,3,%fA%A0", ArgumentOf(joint->GetMiterLimit()));
    MarkApplied(*joint);
    return TakePendingError();
}

WORD GVql5e::VisitFillMode(GFillMode* fillMode) {
    if (fillMode->GetMode() == 0 || fillMode->GetMode() == 1)
        fillRule_ = fillMode->GetMode();
    MarkApplied(*fillMode);
    return TakePendingError();
}

WORD GVql5e::VisitClipToPage(GClipToPage* clip) {
    SetClipWindow(kNoWindow, clipRect_);
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GVql5e::VisitClipToPath(GClipToPath* clip) {
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GVql5e::VisitClipToRectangle(GClipToRectangle* clip) {
    if (clip->GetCount() < 2) {
        GShortRect window;
        SetClipWindow(kWindow, clip->GetRectangle(window, 0));
    } else {
        SetClipWindow(kNoClip, clipRect_);
    }
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GVql5e::VisitClipToSingleRectangle(GClipToSingleRectangle* clip) {
    SetClipWindow(kWindow, clip->GetRectangle());
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GVql5e::VisitTransformAttribute(GTransformAttribute* transform) {
    if (IsInPage()) {
        const GScale scale = transform->GetUsableScale();
        transformScale_ = scale;
        const int32_t x = transform->GetOffset().x;
        const int32_t y = transform->GetOffset().y;
        const SHORT rotation = transform->GetRotation();
        LeaveVector(0, false);
        Send("#1B&a%fA%A0P", rotation);
        SetOwnScaling(true);
        EnterVector(0);
        // DVL/2 units per dot, times 20,000 (1,016 units to the inch).
        const int32_t unitsX = ArgumentOf(scale.x / float(XResolution()) * 20320000.0f);
        const int32_t unitsY = ArgumentOf(scale.y / float(YResolution()) * 20320000.0f);
        const float originX = printableOrigin_.x;
        const float originY = printableOrigin_.y;
        const float width = printableSize_.x;
        const float height = printableSize_.y;
        switch (rotation) {
        case 0:
            transformOriginX_ = ArgumentOf((originX - float(x)) / scale.x);
            transformOriginY_ = ArgumentOf((originY - float(y)) / scale.y);
            break;
        case 90:
            transformOriginX_ = ArgumentOf((float(y) - height - originY) / scale.y);
            transformOriginY_ = ArgumentOf((originX - float(x)) / scale.x);
            break;
        case 180:
            transformOriginX_ = ArgumentOf((float(x) - originX - width) / scale.x);
            transformOriginY_ = ArgumentOf((float(y) - height - originY) / scale.y);
            break;
        case 270:
            transformOriginX_ = ArgumentOf((originY - float(y)) / scale.y);
            transformOriginY_ = ArgumentOf((float(x) - originX - width) / scale.x);
            break;
        default:
            // No quarter turn: the origin stays where it was.
            break;
        }
        // The y axis points up the page; a mirrored transform, whose y units are negative,
        // has its sign folded into the number rather than written as a second minus.
        Send(unitsY >= 0 ? "SC%fE%A0,%fA 20000/%F7,%fF%A0,-%fB 20000/%F7,2"
                         : "SC%fE%A0,%fA 20000/%F7,%fF%A0,%f0B-20000/%F7,2",
             unitsX, unitsY, 0, 0, transformOriginX_, transformOriginY_);
        SetRotation(rotation);
        Send("IR0,100,0,100");
    }
    MarkApplied(*transform);
    return TakePendingError();
}
