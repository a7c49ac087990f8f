// The PostScript driver's drawing: every shape and graphic attribute becomes a few numbers
// and a procedure of the standard set. Shapes read point by point (lines, Bezier curves)
// take their points from the stream after the procedure's name.
#include "output/postscript/GPostScript.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GEnumAttribute.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// The array reference fixes the name's length, so only one- and two-letter literals compile.
constexpr uint32_t Op(const char (&name)[2]) { return GPSWriter::Op(name); }
constexpr uint32_t Op(const char (&name)[3]) { return GPSWriter::Op(name); }

// Called by the attribute visitors after their operators are written, whether or not anything was
// written.
void MarkApplied(MFlaggedObject& attribute) { attribute.SetFlag(0); }

} // namespace

// Inside a path, or any other nesting, the figure shares the enclosing begin and writes no O of
// its own.
void GPostScript::BeginShape() {
    SetCoordinateMode(kDriverSpace);
    if (!IsNested())
        writer_->PutOperatorInline(Op("O"));
}

// Paints only a top-level shape; a clip path sets the job value to 1, so its figures add to the
// path and are not painted.
void GPostScript::EndShape() {
    if (!IsNested() && GetJobValue() == 0)
        writer_->PutOperator(Op("P"));
}

// Each point goes out as x then y; the last becomes currentPoint_, which callers compare with the
// start to decide on closing, and a zero count leaves it unchanged.
void GPostScript::WritePoints(const GShortPoint* points, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        writer_->PutInt(points[i].x);
        writer_->PutInt(points[i].y);
    }
    if (count != 0)
        currentPoint_ = points[count - 1];
}

void GPostScript::WriteLinePoints(const GShortPoint* points, ULONG count) {
    writer_->PutInt(int32_t(count));
    writer_->PutOperatorInline(Op("c"));
    writer_->PutOperatorInline(Op("M"));
    // Four bytes per point, two 16-bit coordinates: five points declare 20 bytes.
    writer_->SetDataLength(4 * count);
    WritePoints(points, count);
}

void GPostScript::WriteBezierPoints(const GShortPoint* points, ULONG segments) {
    const ULONG count = segments * GPointListGraphic::kPointsPerSegment;
    writer_->PutInt(int32_t(count));
    writer_->PutOperatorInline(Op("c"));
    writer_->PutOperatorInline(Op("BZ"));
    // Twelve bytes per segment, so two segments declare 24 bytes.
    writer_->SetDataLength(12 * segments);
    WritePoints(points, count);
}

WORD GPostScript::VisitPathGraphic(GPathGraphic* path) {
    if (path == nullptr)
        return TakePendingError();
    BeginShape();
    WORD failed = 0;
    EnterNesting();
    const std::unique_ptr<MChildIterator> members(path->NewMemberIterator());
    // Each figure applies itself while nesting is on, so its own begin and end write no O or P;
    // the first nonzero answer is kept.
    while (members && members->Advance())
        if (GCommand* figure = AsCommand(members->Current()))
            if (const WORD answer = figure->Apply(this); answer != 0 && failed == 0)
                failed = answer;
    LeaveNesting();
    // Checked after leaving this path's own nesting: only a path that is itself nested and has its
    // flag set writes N.
    if (IsNested() && path->GetPathFlag() != 0)
        writer_->PutOperatorInline(Op("N"));
    EndShape();
    const WORD pending = TakePendingError();
    // A figure's failure outranks the pending error, but the pending error is taken either way.
    return failed ? failed : pending;
}

WORD GPostScript::VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) {
    // A curve with no segments writes nothing at all.
    if (graphic == nullptr || graphic->GetSegmentCount() == 0)
        return TakePendingError();
    BeginShape();
    const GShortPoint start = graphic->GetStartPoint();
    writer_->PutInt(start.x);
    writer_->PutInt(start.y);
    writer_->PutOperatorInline(Op("Q"));
    currentPoint_ = start;
    WriteBezierPoints(graphic->GetPoint(0), graphic->GetSegmentCount());
    // WriteBezierPoints left the last control point in currentPoint_; when it returns to the start
    // the figure is closed with N.
    if (currentPoint_.x == start.x && currentPoint_.y == start.y)
        writer_->PutOperatorInline(Op("N"));
    EndShape();
    return TakePendingError();
}

template <typename Draw>
WORD GPostScript::DrawPointShape(GPointListGraphic* shape, ULONG count, bool continuing,
                                 Draw draw) {
    // A missing shape or zero count writes nothing and returns only the pending error.
    if (shape == nullptr || count == 0)
        return TakePendingError();
    // A continuation adds to the figure of the path it belongs to.
    if (continuing)
        SetCoordinateMode(kDriverSpace);
    else
        BeginShape();
    draw(*shape);
    // Called for continuations too, so a continuation that is not nested still ends with P.
    EndShape();
    return TakePendingError();
}

WORD GPostScript::VisitBezierCurveGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    // A Bezier curve is a continuation: no move to a start point, only the segments after the
    // path's current point.
    return DrawPointShape(
        shape, shape ? shape->GetSegmentCount() : 0, true,
        [this](GPointListGraphic& s) { WriteBezierPoints(s.GetPoint(0), s.GetSegmentCount()); });
}

WORD GPostScript::VisitPolylineGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    return DrawPointShape(shape, shape ? shape->GetPointCount() : 0, false,
                          [this](GPointListGraphic& s) {
                              // A polyline moves to its first point with Q and draws lines through
                              // the rest; a single point writes the move alone.
                              const GShortPoint first = *s.GetPoint(0);
                              writer_->PutInt(first.x);
                              writer_->PutInt(first.y);
                              writer_->PutOperatorInline(Op("Q"));
                              currentPoint_ = first;
                              if (s.GetPointCount() > 1)
                                  WriteLinePoints(s.GetPoint(1), s.GetPointCount() - 1);
                          });
}

WORD GPostScript::VisitPolyPolygonGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    // A polygon of a poly-polygon is also a continuation, written as lines through all of its
    // points.
    return DrawPointShape(
        shape, shape ? shape->GetPointCount() : 0, true,
        [this](GPointListGraphic& s) { WriteLinePoints(s.GetPoint(0), s.GetPointCount()); });
}

WORD GPostScript::VisitPolygonGraphic(GPolygonGraphic* graphic) {
    return DrawPointShape(graphic, graphic ? graphic->GetPointCount() : 0, false,
                          [this](GPointListGraphic& s) {
                              const GShortPoint first = *s.GetPoint(0);
                              writer_->PutInt(first.x);
                              writer_->PutInt(first.y);
                              writer_->PutOperatorInline(Op("Q"));
                              // The outline is closed already: its last point is its first.
                              WriteLinePoints(s.GetPoint(0), s.GetPointCount());
                              // N closes the figure after the lines return to the start.
                              writer_->PutOperatorInline(Op("N"));
                          });
}

// Size first, then origin: left 10, top 20, right 110, bottom 70 writes 100 50 10 20.
void GPostScript::WriteRectangle(const GShortRect& rect, uint32_t op) {
    writer_->PutInt(rect.right - rect.left);
    writer_->PutInt(rect.bottom - rect.top);
    writer_->PutInt(rect.left);
    writer_->PutInt(rect.top);
    writer_->PutOperator(op);
}

WORD GPostScript::VisitRectangleGraphic(GRectangleGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    SetCoordinateMode(kDriverSpace);
    // A rectangle of a path or a clip path only adds itself to the path.
    const bool paints = !IsNested() && GetJobValue() == 0;
    WriteRectangle(graphic->GetBounds(), paints ? Op("B") : Op("BP"));
    return TakePendingError();
}

// An arc writes its direction as an operand of a; a chord or pie instead swaps its start and end
// points when the direction is 0, so the point order carries it.
WORD GPostScript::WriteArcShape(GGraphic* graphic, uint32_t op, bool byDirection) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return TakePendingError();
    BeginShape();
    if (!byDirection)
        writer_->PutIntOp(shape->GetArcDirection() != 0 ? 1 : 0, Op("a"));
    GShortPoint first = shape->GetStartPoint();
    GShortPoint second = shape->GetEndPoint();
    if (byDirection && shape->GetArcDirection() == 0)
        std::swap(first, second);
    // Both points go out before the bounding box and the shape's own operator.
    writer_->PutFourIntsOp(first.x, first.y, second.x, second.y, 0);
    const GShortRect box = shape->GetBounds();
    writer_->PutFourIntsOp(box.left, box.top, box.right, box.bottom, Op("b"));
    writer_->PutOperatorInline(op);
    EndShape();
    return TakePendingError();
}

WORD GPostScript::VisitArcGraphic(GGraphic* graphic) {
    return WriteArcShape(graphic, Op("A"), false);
}

WORD GPostScript::VisitChordGraphic(GGraphic* graphic) {
    return WriteArcShape(graphic, Op("C"), true);
}

WORD GPostScript::VisitPieGraphic(GGraphic* graphic) {
    return WriteArcShape(graphic, Op("AA"), true);
}

WORD GPostScript::VisitEllipseGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return TakePendingError();
    BeginShape();
    const GShortRect box = shape->GetBounds();
    writer_->PutFourIntsOp(box.left, box.top, box.right, box.bottom, Op("b"));
    writer_->PutOperatorInline(Op("D"));
    EndShape();
    return TakePendingError();
}

WORD GPostScript::VisitRoundRectangleGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return TakePendingError();
    BeginShape();
    const GShortRect box = shape->GetBounds();
    writer_->PutFourIntsOp(box.left, box.top, box.right, box.bottom, Op("b"));
    // After the bounds, the shape's third point follows with d before AB draws it.
    writer_->PutIntIntOp(shape->GetThirdPoint().x, shape->GetThirdPoint().y, Op("d"));
    writer_->PutOperatorInline(Op("AB"));
    EndShape();
    return TakePendingError();
}

WORD GPostScript::VisitFilledRectangleGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    // Point 0 gives the row's y, and each later point is one run, its x the start and its y the
    // end; fewer than two points writes nothing.
    if (shape == nullptr || shape->GetPointCount() < 2)
        return TakePendingError();
    SetCoordinateMode(kDriverSpace);
    const ULONG runs = shape->GetPointCount() - 1;
    const GShortPoint* run = shape->GetPoint(1);
    writer_->PutOperator(Op("S"));
    writer_->PutInt(run[0].x);
    writer_->PutInt(shape->GetPoint(0)->y);
    writer_->PutInt(int32_t(runs));
    // Each run as the gap after the run before and its length, both 16-bit.
    SHORT previousEnd = run[0].x;
    for (ULONG i = 0; i < runs; ++i) {
        writer_->PutInt(SHORT(run[i].x - previousEnd));
        writer_->PutInt(SHORT(run[i].y - run[i].x));
        previousEnd = run[i].y;
    }
    return TakePendingError();
}

WORD GPostScript::VisitSetDrawFlag(GCommand*) {
    // Set here and cleared by VisitClearDrawFlag; both write operator 0 afterwards.
    SetScanLineBlock(true);
    writer_->PutOperator(0);
    return TakePendingError();
}

WORD GPostScript::VisitClearDrawFlag(GCommand*) {
    SetScanLineBlock(false);
    writer_->PutOperator(0);
    return TakePendingError();
}

// --- Paints -----------------------------------------------------------------------------------

BYTE GPostScript::GrayOf(BYTE red, BYTE green, BYTE blue) {
    if (GJobCommandBuilder* builder = GetJobBuilder())
        return builder->ToGray(red, green, blue); // the conversion the job chose
    // Without a job builder, gray falls back to luminance.
    return GGrayConversion::GrayByLuminance(red, green, blue);
}

WORD GPostScript::SetPenPaint(GPaint* paint) {
    auto* colour = dynamic_cast<GColorPaint*>(paint);
    if (colour == nullptr || colour->GetColor() == nullptr) {
        writer_->PutOperatorInline(Op("I"));
        return 0;
    }
    GRGBColor rgb;
    colour->GetColor()->CopyTo(rgb);
    // The pen writes AK 1 whether it goes out in RGB or in gray.
    writer_->PutIntOp(1, Op("AK"));
    // Process colour mode 1 sends the three components with L; any other mode sends one gray value
    // with J.
    if (processColour_ == 1) {
        writer_->PutInt(rgb.GetRed());
        writer_->PutInt(rgb.GetGreen());
        writer_->PutIntOp(rgb.GetBlue(), Op("L"));
    } else {
        writer_->PutIntOp(GrayOf(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()), Op("J"));
    }
    return 0;
}

WORD GPostScript::SetBrushPaint(GPaint* paint) {
    auto* colour = dynamic_cast<GColorPaint*>(paint);
    if (colour == nullptr || colour->GetColor() == nullptr) {
        writer_->PutOperatorInline(Op("E"));
        return 0;
    }
    GRGBColor rgb;
    colour->GetColor()->CopyTo(rgb);
    // Unlike the pen, the brush's AK operand follows the colour mode: 1 before H with RGB, 0
    // before F with gray.
    if (processColour_ == 1) {
        writer_->PutIntOp(1, Op("AK"));
        writer_->PutInt(rgb.GetRed());
        writer_->PutInt(rgb.GetGreen());
        writer_->PutIntOp(rgb.GetBlue(), Op("H"));
    } else {
        writer_->PutIntOp(0, Op("AK"));
        writer_->PutIntOp(GrayOf(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()), Op("F"));
    }
    return 0;
}

// --- Attributes -------------------------------------------------------------------------------

WORD GPostScript::VisitBrush(GBrush* brush) {
    if (GPaint* paint = brush->GetPaint())
        paint->ApplyToBrush(this);
    else
        writer_->PutOperatorInline(Op("E"));
    MarkApplied(*brush);
    return TakePendingError();
}

WORD GPostScript::VisitNoBrush(GNoBrush* brush) {
    writer_->PutOperatorInline(Op("E"));
    MarkApplied(*brush);
    return TakePendingError();
}

WORD GPostScript::VisitPen(GPen* pen) {
    // The empty dash array first clears any pattern a dashed pen left, so a solid pen draws solid.
    writer_->PutIntArrayOp(nullptr, 0, Op("W"));
    writer_->PutIntOp(pen->GetWidth(), Op("V"));
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    else
        writer_->PutOperatorInline(Op("I"));
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GPostScript::VisitNoPen(GNoPen* pen) {
    writer_->PutOperatorInline(Op("I"));
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GPostScript::VisitDashedPen(GDashedPen* pen) {
    std::vector<int32_t> dashes;
    // A null dash array leaves the list empty, which writes the same as a solid pen.
    for (ULONG i = 0; pen->GetDashArray() && i < pen->GetDashCount(); ++i)
        dashes.push_back(pen->GetDashArray()[i]);
    writer_->PutIntArrayOp(dashes.data(), dashes.size(), Op("W"));
    writer_->PutIntOp(pen->GetWidth(), Op("V"));
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    else
        writer_->PutOperatorInline(Op("I"));
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GPostScript::VisitCap(GCap* cap) {
    // Round, projecting and butt ends.
    static constexpr int32_t kCaps[] = {1, 2, 0};
    const LONG style = cap->GetCap();
    // Styles 0, 1 and 2 map to 1, 2 and 0; any other writes nothing but is still marked applied.
    if (style >= 0 && style <= 2)
        writer_->PutIntOp(kCaps[style], Op("AH"));
    MarkApplied(*cap);
    return TakePendingError();
}

WORD GPostScript::VisitJoint(GJoint* joint) {
    const LONG style = joint->GetJoint();
    // Joint styles 0 to 3 go out unchanged; others write nothing.
    if (style >= 0 && style <= 3)
        writer_->PutIntOp(style, Op("AI"));
    MarkApplied(*joint);
    return TakePendingError();
}

WORD GPostScript::VisitMiterJoint(GMiterJoint* joint) {
    // The miter limit is truncated to an integer, and the join is then set to 0.
    writer_->PutIntOp(int32_t(joint->GetMiterLimit()), Op("AJ"));
    writer_->PutIntOp(0, Op("AI"));
    MarkApplied(*joint);
    return TakePendingError();
}

WORD GPostScript::VisitFillMode(GFillMode* fillMode) {
    const LONG mode = fillMode->GetMode();
    // Mode 0 writes T 1 and mode 1 writes T 0; other modes write nothing.
    if (mode == 0 || mode == 1)
        writer_->PutIntOp(mode == 0 ? 1 : 0, Op("T"));
    MarkApplied(*fillMode);
    return TakePendingError();
}

WORD GPostScript::VisitClipToPage(GClipToPage* clip) {
    SetCoordinateMode(kDriverSpace);
    writer_->PutOperator(Op("Y"));
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GPostScript::VisitClipToPath(GClipToPath* clip) {
    SetCoordinateMode(kDriverSpace);
    // While the job value is 1, the path's rectangles only add themselves to the path and its
    // shapes write no P, so the figure becomes the clip and is not painted.
    SetJobValue(1);
    writer_->PutIntOp(clip->GetClipMode(), Op("U"));
    WORD failed = 0;
    if (GPathGraphic* path = clip->GetPath())
        failed = VisitPathGraphic(path);
    writer_->PutIntOp(clip->GetClipRegion(), Op("e"));
    writer_->PutOperator(Op("AG"));
    // Reset to 0, not to its value before the clip.
    SetJobValue(0);
    MarkApplied(*clip);
    const WORD pending = TakePendingError();
    return failed ? failed : pending;
}

WORD GPostScript::VisitClipToRectangle(GClipToRectangle* clip) {
    SetCoordinateMode(kDriverSpace);
    writer_->PutIntOp(clip->GetClipMode(), Op("U"));
    const uint32_t count = clip->GetCount();
    GShortRect rect;
    // One rectangle clips directly with CB after the region; several are joined into one path with
    // BP before the region and AG; a count of zero writes only the mode.
    if (count == 1) {
        writer_->PutIntOp(clip->GetClipRegion(), Op("e"));
        WriteRectangle(clip->GetRectangle(rect, 0), Op("CB"));
    } else if (count > 1) {
        writer_->PutOperatorInline(Op("O"));
        for (uint32_t i = 0; i < count; ++i)
            WriteRectangle(clip->GetRectangle(rect, i), Op("BP"));
        writer_->PutIntOp(clip->GetClipRegion(), Op("e"));
        writer_->PutOperator(Op("AG"));
    }
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GPostScript::VisitClipToSingleRectangle(GClipToSingleRectangle* clip) {
    SetCoordinateMode(kDriverSpace);
    writer_->PutIntOp(clip->GetClipMode(), Op("U"));
    writer_->PutIntOp(clip->GetClipRegion(), Op("e"));
    WriteRectangle(clip->GetRectangle(), Op("CB"));
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GPostScript::VisitValueAttribute(GValueAttribute* attribute) {
    if (attribute->Key() == keys::kPSScaleApplication)
        scalePending_ = attribute->GetValue() != 0 ? 1 : 0;
    return GPdlPeripheral::VisitValueAttribute(attribute);
}

WORD GPostScript::VisitColorMap(GColorMap* map) {
    // Nothing is written; the colour map is only marked applied, as the halftone below is.
    MarkApplied(*map);
    return TakePendingError();
}

WORD GPostScript::VisitHalftone(GHalftone* halftone) {
    MarkApplied(*halftone);
    return TakePendingError();
}

WORD GPostScript::VisitRasterOperation(GRasterOperation* operation) {
    const WORD code = operation->GetCode();
    // Only kind 1 is written: the low byte is the operation, and a high byte with high nibble A
    // makes it transparent, so 0xA5CC gives 0xCC and 1 while 0x00CC gives 0xCC and 0.
    if (operation->GetKind() == 1) {
        rop_ = code & 0xFF;
        transparent_ = (code >> 8 & 0xF0) == 0xA0 ? 1 : 0;
        writer_->PutIntOp(rop_, Op("R3"));
        writer_->PutIntOp(transparent_, Op("Z"));
    }
    MarkApplied(*operation);
    return TakePendingError();
}
