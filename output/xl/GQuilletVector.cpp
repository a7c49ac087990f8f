// The XL driver's drawing and graphics state. Every shape is a path: outside a path a shape
// opens its own (0x85) and paints it; inside one (nested) it adds to it. Point lists go out as
// runs of points relative to the point before, two bytes a point where both coordinates fit
// a signed byte, four bytes a point otherwise; a point further from the one before than 16 bits
// can say goes as an absolute line or curve.
#include "output/xl/GQuillet.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GCommand.h"
#include "graphics/GFillMode.h"
#include "graphics/GGrayConversion.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GEnumAttribute.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLScanLines.h"
#include "output/xl/stream/XLVendorOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// The angle VisitArcGraphic takes for an end point straight in line with the centre at a larger y;
// its negation is used when the end point's y is smaller.
constexpr double kHalfPi = std::numbers::pi / 2;
// Attribute ids that SendExtension writes after the extension code and after the value.
constexpr uint8_t kAttrVendorCode = 0x91;
constexpr uint8_t kAttrVendorValue = 0x93;
// Extension codes that go out as the first value of SendExtension; the colour map visitor sends
// one and the halftone visitor the other.
constexpr uint32_t kColorMapExtension = 0x74711001;
constexpr uint32_t kHalftoneExtension = 0x74711002;
// The point types of a run.
constexpr uint8_t kSmallPoints = 1;
constexpr uint8_t kWidePoints = 3;
// Six consecutive small points end a wide run.
constexpr uint32_t kSmallPointsToSwitch = 6;

// Sets flag 0 on a graphic-state attribute; each state visitor in this file calls it last, even
// when the value was out of range and nothing went to the stream.
void MarkApplied(MFlaggedObject& attribute) { attribute.SetFlag(0); }

// Whether a step fits a signed byte, narrowed to -127..127: a step of -128 in either coordinate
// goes wide.
bool IsSmall(const GShortPoint& point) {
    return point.x > -128 && point.x < 128 && point.y > -128 && point.y < 128;
}

// Clamps to the 16-bit range and truncates toward zero, e.g. 12.9 gives 12 and -3.7 gives -3; NaN
// fails the first test and gives -32768.
SHORT TruncatedShort(double value) {
    if (!(value > -32768.0))
        return -32768;
    if (!(value < 32767.0))
        return 32767;
    return SHORT(value);
}

} // namespace

// --- Paths ----------------------------------------------------------------------------------

void GQuillet::SendTransferModes(BYTE mode) {
    // Paint and source transfer modes are always set together, to the same value.
    XLOpPaintTransferModeSet(GetStream(), mode);
    XLOpSourceTransferModeSet(GetStream(), mode);
}

// Under transparency the modes drop to 0 for the paint and return to 1 after it. That happens when
// the brush is solid or a pattern, or when there is no brush and the pen is; a kOwnPattern brush
// or pen leaves the modes alone.
void GQuillet::PaintPath() {
    const bool brushPaints = brushKind_ == kSolid || brushKind_ == kPattern;
    const bool penPaints = penKind_ == kSolid || penKind_ == kPattern;
    if (transparency_ && (brushPaints || (brushKind_ == kNone && penPaints))) {
        SendTransferModes(0);
        XLOpPathPaint(GetStream());
        SendTransferModes(1);
    } else {
        XLOpPathPaint(GetStream());
    }
}

// Outside nesting each shape starts a fresh path; nested, it adds to the path its enclosing
// handler opened, so OpenPath and ClosePath bracket every shape's path operators.
void GQuillet::OpenPath() {
    if (!IsNested())
        XLOpPathNew(GetStream());
}

void GQuillet::ClosePath() {
    if (!IsNested())
        PaintPath();
}

namespace {

// A point list in groups of one point (lines) or three (curves), as steps from the point
// before, and the runs that carry them: wide runs (four bytes a point) and small runs (two)
// in turn, and a group too far for 16 bits as an absolute line or curve.
class RelativeRuns {
public:
    // Every step is worked out here, before anything is sent, so Send can look ahead. The base
    // moves only to the last point of each group, so a curve's two control points and its end
    // point are all steps from the previous curve's end. E.g. from (0,0) the curve
    // (10,0),(20,10),(30,0) has those same steps, and the next curve is taken from (30,0). A far
    // group moves the base too, which matches the absolute operator ending at its last point.
    RelativeRuns(GXLStream* stream, GShortPoint from, const GShortPoint* points, uint32_t groups,
                 bool curves)
        : stream_(stream), points_(points), curves_(curves), group_(curves ? 3 : 1),
          groups_(groups), relative_(size_t(groups) * group_), far_(groups, false) {
        GShortPoint base = from;
        for (uint32_t g = 0; g < groups_; ++g) {
            for (uint32_t k = 0; k < group_; ++k)
                Step(g, k, base);
            base = points_[g * group_ + group_ - 1];
        }
    }

    // Two to five lines of small steps go as one small run; anything else as runs that
    // start wide.
    void Send() const {
        // Any far or non-small group rules out the single small run.
        bool allSmall = true;
        for (uint32_t g = 0; g < groups_ && allSmall; ++g)
            allSmall = SmallGroup(g);
        // E.g. four lines with steps (3,4),(5,-2),(0,7),(1,1) go as one run of four points and
        // eight data bytes. Curves never take this shortcut.
        if (!curves_ && allSmall && groups_ >= 2 && groups_ <= 5) {
            Emit(0, groups_, true);
            return;
        }
        // Runs alternate wide, small, wide and so on. A wide run is empty when small points start
        // at once; Emit then writes nothing and the small run follows.
        uint32_t at = 0;
        bool wide = true;
        while (at < groups_) {
            if (far_[at]) {
                // Absolute, and the runs start afresh from its end.
                Absolute(at);
                ++at;
                wide = true;
                continue;
            }
            const uint32_t end = wide ? WideRunEnd(at) : SmallRunEnd(at);
            Emit(at, end, !wide);
            at = end;
            wide = !wide;
        }
    }

private:
    // A point's step from the one before. Groups with a step that 16 bits cannot hold are
    // far: wrapped, the printer would go the other way.
    void Step(uint32_t g, uint32_t k, const GShortPoint& base) {
        const GShortPoint& point = points_[g * group_ + k];
        // The differences are taken in 32 bits so the test sees them unwrapped. E.g. from x -30000
        // to 30000 the step is 60000, beyond 32767, so the group is far. Its stored step is
        // truncated but never written, since Send sends far groups absolute.
        const int32_t dx = int32_t(point.x) - base.x;
        const int32_t dy = int32_t(point.y) - base.y;
        if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767)
            far_[g] = true;
        relative_[g * group_ + k] = {SHORT(dx), SHORT(dy)};
    }

    // A group is small only if it is not far and each of its points' steps fits a byte, so a curve
    // with one wide step is wide as a whole.
    bool SmallGroup(uint32_t g) const {
        if (far_[g])
            return false;
        for (uint32_t k = 0; k < group_; ++k)
            if (!IsSmall(relative_[g * group_ + k]))
                return false;
        return true;
    }

    // Where a wide run from `at` ends: at a far group, or where enough small points in a row
    // begin to be worth a small run.
    uint32_t WideRunEnd(uint32_t at) const {
        // Counts small points, not groups, so lines need six small lines in a row and curves two
        // small curves. E.g. one wide line then six small ones: the count reaches 6 at the seventh
        // group, and the wide run ends at the second, where the small ones began. Fewer than six
        // small points before the end stay in the wide run.
        uint32_t smallPoints = 0;
        uint32_t smallStart = 0;
        for (uint32_t g = at; g < groups_; ++g) {
            if (far_[g])
                return g;
            if (!SmallGroup(g)) {
                smallPoints = 0;
                continue;
            }
            if (smallPoints == 0)
                smallStart = g;
            smallPoints += group_;
            if (smallPoints >= kSmallPointsToSwitch)
                return smallStart;
        }
        return groups_;
    }

    // Takes small groups from `at` and stops at the first wide or far one.
    uint32_t SmallRunEnd(uint32_t at) const {
        while (at < groups_ && SmallGroup(at))
            ++at;
        return at;
    }

    // Sends the group's own points, not its steps, so a far step is never wrapped; a curve sends
    // its two control points and its end point.
    void Absolute(uint32_t g) const {
        const GShortPoint* p = points_ + std::ptrdiff_t{g} * group_;
        if (curves_)
            XLOpBezierToPath2(stream_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        else
            XLOpLineToPath2(stream_, p[0].x, p[0].y);
    }

    // Groups [first, last) as runs of at most 65,535 points, the count being 16 bits.
    void Emit(uint32_t first, uint32_t last, bool small) const {
        // Dividing by the group size keeps a run from splitting a curve between two operators.
        const uint32_t maxGroups = GQuillet::kLargestRun / group_;
        while (first < last) {
            const uint32_t end = std::min(last, first + maxGroups);
            // E.g. three small curves give n = 9 points and a data length of 18 bytes.
            const uint32_t n = (end - first) * group_;
            if (curves_)
                XLOpBezierRelativeToPath1(stream_, uint16_t(n), small ? kSmallPoints : kWidePoints);
            else
                XLOpLineRelativeToPath1(stream_, uint16_t(n), small ? kSmallPoints : kWidePoints);
            // The length counts only the point bytes, two or four for each point, and comes before
            // them.
            XLWriteDataLength(stream_, n * (small ? 2u : 4u));
            for (uint32_t i = first * group_; i < end * group_; ++i)
                WritePoint(relative_[i], small);
            first = end;
        }
    }

    // Small steps go as one signed byte per coordinate; wide ones as 16-bit two's complement, low
    // byte first.
    void WritePoint(const GShortPoint& step, bool small) const {
        if (small) {
            XLWriteRawByte(stream_, uint8_t(int8_t(step.x)));
            XLWriteRawByte(stream_, uint8_t(int8_t(step.y)));
        } else {
            XLWriteRawU16LE(stream_, uint16_t(step.x));
            XLWriteRawU16LE(stream_, uint16_t(step.y));
        }
    }

    GXLStream* stream_;
    const GShortPoint* points_;
    // curves_ makes group_ three, and lines make it one.
    bool curves_;
    uint32_t group_;
    uint32_t groups_;
    // relative_ holds one step per point, groups_ times group_ of them; far_ holds one flag per
    // group.
    std::vector<GShortPoint> relative_;
    std::vector<bool> far_;
};

} // namespace

void GQuillet::SendRelativeRuns(GShortPoint from, const GShortPoint* points, uint32_t count,
                                bool curves) {
    const uint32_t group = curves ? 3 : 1;
    // Only whole groups go to RelativeRuns; e.g. seven curve points make two curves of six points
    // and leave one over.
    const uint32_t groups = count / group;
    const uint32_t whole = groups * group;
    GXLStream* stream = GetStream();
    RelativeRuns(stream, from, points, groups, curves).Send();

    // Points after the last whole curve, absolute: one as a line, two as a curve.
    const uint32_t leftover = count - whole;
    if (leftover == 1) {
        XLOpLineToPath2(stream, points[whole].x, points[whole].y);
    } else if (leftover == 2) {
        // A leftover pair goes as a curve whose first control point is the first leftover point
        // itself.
        XLOpBezierToPath2(stream, points[whole].x, points[whole].y, points[whole].x,
                          points[whole].y, points[whole + 1].x, points[whole + 1].y);
    }
    // The current point becomes the list's last point, and the next relative list in the path
    // starts from it; an empty list leaves it as it was.
    if (count != 0)
        SetCurrentPoint(points[count - 1].x, points[count - 1].y);
}

// --- Shapes ---------------------------------------------------------------------------------

WORD GQuillet::SendBoxShape(GGraphic* graphic, uint8_t op, bool withPoints, bool swap) {
    // A graphic that is not a point list sends nothing and only answers the pending error.
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return TakePendingError();
    const GShortRect box = shape->GetBounds();
    GShortPoint first = shape->GetStartPoint();
    GShortPoint second = shape->GetEndPoint();
    // Chord and pie pass swap as true and exchange their start and end points when the arc
    // direction is nonzero; the other box shapes pass false.
    if (swap && shape->GetArcDirection() != 0)
        std::swap(first, second);
    OpenPath();
    GXLStream* stream = GetStream();
    // The op value picks the operator; a value not listed, such as the rectangle visitor's 0xA1,
    // draws a plain rectangle.
    switch (op) {
    case 0x97:
        XLOpChordToPathS16(stream, box.left, box.top, box.right, box.bottom, first.x, first.y,
                           second.x, second.y);
        break;
    case 0x9F:
        XLOpPieToPathS16(stream, box.left, box.top, box.right, box.bottom, first.x, first.y,
                         second.x, second.y);
        break;
    case 0x99:
        XLOpEllipseToPathS16(stream, box.left, box.top, box.right, box.bottom);
        break;
    case 0xA3:
        // The round rectangle sends the third point's x and y, as unsigned 16-bit values, after
        // the box.
        XLOpRoundRectangleToPathS16(stream, box.left, box.top, box.right, box.bottom,
                                    uint16_t(shape->GetThirdPoint().x),
                                    uint16_t(shape->GetThirdPoint().y));
        break;
    default:
        XLOpRectangleToPathS16(stream, box.left, box.top, box.right, box.bottom);
        break;
    }
    (void)withPoints;
    ClosePath();
    // After any box shape the current point is the box's left and top.
    SetCurrentPoint(box.left, box.top);
    return TakePendingError();
}

WORD GQuillet::VisitArcGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr)
        return TakePendingError();
    const GShortRect box = shape->GetBounds();
    const GShortPoint start = shape->GetStartPoint();
    const GShortPoint end = shape->GetEndPoint();
    OpenPath();
    // The arc direction goes out as 1 when nonzero and 0 otherwise.
    XLOpArcToPathS16(GetStream(), box.left, box.top, box.right, box.bottom, start.x, start.y, end.x,
                     end.y, shape->GetArcDirection() != 0 ? 1 : 0);
    ClosePath();
    // The point of the ellipse in the direction of the end point, seen from the centre; a
    // box without width or height has no such point, and the end point stands for it.
    const float width = float(box.right - box.left);
    const float height = float(box.bottom - box.top);
    if (width == 0.0f || height == 0.0f) {
        SetCurrentPoint(end.x, end.y);
        return TakePendingError();
    }
    // Only half the width is kept; the vertical half-axis is reached below by scaling it with
    // height / width.
    const float half = width * 0.5f;
    const float cx = float(box.left) + half;
    const float cy = float(box.top) + height * 0.5f;
    // An end point straight above or below the centre, or at it, points along the vertical.
    const double angle = double(end.x) == double(cx)
                             ? (double(end.y) < double(cy) ? -kHalfPi : kHalfPi)
                             : std::atan2(double(end.y) - cy, double(end.x) - cx);
    // The y term comes to sin(angle) times height / 2. E.g. with box (0,0)-(200,100) and end
    // (200,50) the centre is (100,50), the angle 0, and the current point (200,50); the end
    // (100,0) takes -π/2 and gives (100,0).
    SetCurrentPoint(TruncatedShort(std::cos(angle) * half + cx),
                    TruncatedShort(std::sin(angle) * (height / width) * half + cy));
    return TakePendingError();
}

WORD GQuillet::VisitChordGraphic(GGraphic* graphic) {
    return SendBoxShape(graphic, 0x97, true, true);
}

WORD GQuillet::VisitEllipseGraphic(GGraphic* graphic) {
    return SendBoxShape(graphic, 0x99, false, false);
}

WORD GQuillet::VisitPieGraphic(GGraphic* graphic) {
    return SendBoxShape(graphic, 0x9F, true, true);
}

WORD GQuillet::VisitRectangleGraphic(GRectangleGraphic* graphic) {
    return SendBoxShape(graphic, 0xA1, false, false);
}

WORD GQuillet::VisitRoundRectangleGraphic(GGraphic* graphic) {
    return SendBoxShape(graphic, 0xA3, false, false);
}

WORD GQuillet::VisitPathGraphic(GPathGraphic* path) {
    if (path == nullptr)
        return TakePendingError();
    OpenPath();
    // failed keeps the first nonzero answer from the members; later failures do not replace it.
    WORD failed = 0;
    // The members run nested, so their shapes join this path instead of each painting its own.
    EnterNesting();
    const std::unique_ptr<MChildIterator> members(path->NewMemberIterator());
    // A null iterator, or a member that is not a command, is skipped.
    while (members && members->Advance())
        if (GCommand* figure = AsCommand(members->Current()))
            if (const WORD answer = figure->Apply(this); answer != 0 && failed == 0)
                failed = answer;
    LeaveNesting();
    if (!IsNested()) {
        // A clip path being recorded is not painted: it ends in the clip replacement.
        if (GetJobValue() == 0)
            PaintPath();
    } else if (path->GetPathFlag() != 0) {
        XLOpSubpathClose(GetStream());
    }
    // The pending error is taken even when a member failed, and the member's answer is the one
    // returned.
    const WORD pending = TakePendingError();
    return failed ? failed : pending;
}

WORD GQuillet::VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    WORD failed = 0;
    OpenPath();
    if (graphic->GetPointCount() != 0) {
        // The start point is sent as the cursor and recorded first, because the curve handler
        // reads the current point as the base of its first step.
        const GShortPoint start = graphic->GetStartPoint();
        XLOpCursorSet2(GetStream(), start.x, start.y);
        SetCurrentPoint(start.x, start.y);
        // Nested, the curve handler's ClosePath does not paint; this handler's own ClosePath
        // paints once for the whole figure.
        EnterNesting();
        // The curves' handler answers a failed write, which it takes from the driver.
        failed = VisitBezierCurveGraphic(graphic);
        LeaveNesting();
    }
    ClosePath();
    const WORD pending = TakePendingError();
    return failed ? failed : pending;
}

WORD GQuillet::VisitBezierCurveGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr || shape->GetPointCount() == 0)
        return TakePendingError();
    // All points from the first are curve points, taken as steps from the current point; a count
    // that is not a multiple of three ends in a line or one extra curve.
    SendRelativeRuns({GetCurrentX(), GetCurrentY()}, shape->GetPoint(0), shape->GetPointCount(),
                     true);
    ClosePath();
    return TakePendingError();
}

WORD GQuillet::VisitPolylineGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr || shape->GetPointCount() == 0)
        return TakePendingError();
    OpenPath();
    // E.g. with three points the first goes as the cursor and the other two as steps from it.
    const GShortPoint first = *shape->GetPoint(0);
    XLOpCursorSet2(GetStream(), first.x, first.y);
    SetCurrentPoint(first.x, first.y);
    if (shape->GetPointCount() > 1) {
        // The points after the start, as a points graphic of their own would send them.
        EnterNesting();
        SendRelativeRuns(first, shape->GetPoint(1), shape->GetPointCount() - 1, false);
        LeaveNesting();
    }
    ClosePath();
    return TakePendingError();
}

WORD GQuillet::VisitPolyPolygonGraphic(GGraphic* graphic) {
    auto* shape = dynamic_cast<GPointListGraphic*>(graphic);
    if (shape == nullptr || shape->GetPointCount() == 0)
        return TakePendingError();
    // No cursor is set here, so the first point is a step from wherever the current point stands.
    SendRelativeRuns({GetCurrentX(), GetCurrentY()}, shape->GetPoint(0), shape->GetPointCount(),
                     false);
    ClosePath();
    return TakePendingError();
}

WORD GQuillet::VisitPolygonGraphic(GPolygonGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    OpenPath();
    if (graphic->GetPointCount() == 0)
        return TakePendingError();
    const GShortPoint first = *graphic->GetPoint(0);
    XLOpCursorSet2(GetStream(), first.x, first.y);
    SetCurrentPoint(first.x, first.y);
    SendRelativeRuns(first, graphic->GetPoint(0), graphic->GetPointCount(), false);
    // The subpath is closed before painting, so the outline returns to its first point.
    XLOpSubpathClose(GetStream());
    ClosePath();
    return TakePendingError();
}

// --- Scan lines -----------------------------------------------------------------------------

WORD GQuillet::VisitSetDrawFlag(GCommand*) {
    // Opens the scan block that VisitClearDrawFlag ends; scanning_ stays 1 until then.
    SetScanLineBlock(true);
    scanning_ = 1;
    // The modes drop to 0 for the whole block, as PaintPath does for one paint, when a solid or
    // pattern brush meets transparency; the clear flag restores them under the same test.
    if ((brushKind_ == kSolid || brushKind_ == kPattern) && transparency_)
        SendTransferModes(0);
    XLOpScanBegin(GetStream());
    return TakePendingError();
}

WORD GQuillet::VisitClearDrawFlag(GCommand*) {
    XLOpScanEnd(GetStream());
    SetScanLineBlock(false);
    scanning_ = 0;
    if ((brushKind_ == kSolid || brushKind_ == kPattern) && transparency_)
        SendTransferModes(1);
    return TakePendingError();
}

WORD GQuillet::VisitFilledRectangleGraphic(GGraphic* graphic) {
    auto* line = dynamic_cast<GPointListGraphic*>(graphic);
    if (line == nullptr || line->GetPointCount() < 2)
        return TakePendingError();
    // More spans than a 16-bit count can say are left out rather than counted wrapped.
    const uint32_t spans = std::min<uint32_t>(line->GetPointCount() - 1, 0xFFFF);
    // Point 0's y is the row; each later point is one span, with x its start and y its end.
    const SHORT y = line->GetPoint(0)->y;
    GXLStream* stream = GetStream();
    XLScanLineHeaderWrite(stream, uint16_t(y), uint16_t(line->GetPoint(1)->x), uint16_t(spans));
    // Starting previousEnd at the first span's start makes its gap zero. E.g. spans (10,20) and
    // (25,40) give a header with start 10 and count 2, then gap 0 and length 10, then gap 5 and
    // length 15.
    SHORT previousEnd = line->GetPoint(1)->x;
    for (uint32_t i = 1; i <= spans; ++i) {
        const GShortPoint span = *line->GetPoint(i);
        XLWriteRawU16LE(stream, uint16_t(SHORT(span.x - previousEnd)));
        XLWriteRawU16LE(stream, uint16_t(SHORT(span.y - span.x)));
        previousEnd = span.y;
    }
    return TakePendingError();
}

// --- The graphic state ----------------------------------------------------------------------

WORD GQuillet::VisitBrush(GBrush* brush) {
    // A brush without paint only marks itself; with paint, the paint is handed the driver to apply
    // itself to the brush.
    if (GPaint* paint = brush->GetPaint())
        paint->ApplyToBrush(this);
    MarkApplied(*brush);
    return TakePendingError();
}

WORD GQuillet::VisitNoBrush(GNoBrush* brush) {
    // kNone for the brush lets PaintPath judge the transfer modes by the pen.
    brushKind_ = kNone;
    XLOpBrushSourceSet3(GetStream());
    MarkApplied(*brush);
    return TakePendingError();
}

WORD GQuillet::VisitPen(GPen* pen) {
    XLOpLineDashSet3(GetStream());
    XLOpPenWidthSet1(GetStream(), pen->GetWidth());
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GQuillet::VisitNoPen(GNoPen* pen) {
    // kNone for the pen matters to PaintPath only when there is no brush either.
    penKind_ = kNone;
    XLOpPenSourceSet4(GetStream());
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GQuillet::VisitDashedPen(GDashedPen* pen) {
    // The dash count is capped at the largest array the stream allows, and a null dash array goes
    // with a count of zero; the offset is narrowed to 16 bits.
    const int32_t count = int32_t(std::min<ULONG>(pen->GetDashCount(), kXLLargestArrayCount));
    XLOpLineDashSet2(GetStream(), pen->GetDashArray(), pen->GetDashArray() ? count : 0,
                     uint16_t(pen->GetDashOffset()));
    XLOpPenWidthSet1(GetStream(), pen->GetWidth());
    if (GPaint* paint = pen->GetPaint())
        paint->ApplyToPen(this);
    MarkApplied(*pen);
    return TakePendingError();
}

WORD GQuillet::VisitCap(GCap* cap) {
    // Cap kinds map 0 to 1, 1 to 2 and 2 to 0; any other value sends nothing.
    const LONG kind = cap->GetCap();
    if (kind >= 0 && kind <= 2)
        XLOpLineCapSet(GetStream(), kind == 0 ? 1 : kind == 1 ? 2 : 0);
    MarkApplied(*cap);
    return TakePendingError();
}

WORD GQuillet::VisitJoint(GJoint* joint) {
    // Joint kinds 0 to 3 go through unchanged; others send nothing.
    const LONG kind = joint->GetJoint();
    if (kind >= 0 && kind <= 3)
        XLOpLineJoinSet(GetStream(), uint8_t(kind));
    MarkApplied(*joint);
    return TakePendingError();
}

WORD GQuillet::VisitMiterJoint(GMiterJoint* joint) {
    // E.g. a limit of 4.7 sends 4 and 70000 sends 65535; zero, negative or NaN limits send 0. The
    // join is set to kind 0 after the limit.
    const float limit = joint->GetMiterLimit();
    // Truncated to a whole number within what 16 bits hold.
    const uint16_t whole = limit > 0.0f ? uint16_t(std::min(limit, 65535.0f)) : 0;
    XLOpMiterLimitSet1(GetStream(), whole);
    XLOpLineJoinSet(GetStream(), 0);
    MarkApplied(*joint);
    return TakePendingError();
}

WORD GQuillet::VisitFillMode(GFillMode* fillMode) {
    // Fill modes 0 and 1 go out swapped, as 1 and 0; other values send nothing.
    const LONG mode = fillMode->GetMode();
    if (mode == 0 || mode == 1)
        XLOpFillModeSet(GetStream(), mode == 0 ? 1 : 0);
    MarkApplied(*fillMode);
    return TakePendingError();
}

void GQuillet::SendClipMode(const GClipAttribute& clip) {
    // The clip mode uses the same 0/1 swap as the fill mode.
    const LONG mode = clip.GetClipMode();
    if (mode == 0 || mode == 1)
        XLOpClipModeSet(GetStream(), mode == 0 ? 1 : 0);
}

// Only region 1 maps to 1; every other value maps to 0.
BYTE GQuillet::RegionOf(const GClipAttribute& clip) { return clip.GetClipRegion() == 1 ? 1 : 0; }

WORD GQuillet::VisitClipToPage(GClipToPage* clip) {
    XLOpClipToPageSet(GetStream());
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GQuillet::VisitClipToPath(GClipToPath* clip) {
    // Job value 1 stops VisitPathGraphic from painting the outermost path, which is left for the
    // clip replacement; it goes back to 0 afterwards.
    SetJobValue(1);
    SendClipMode(*clip);
    // The path's handler answers a failed write, which it takes from the driver.
    GPathGraphic* path = clip->GetPath();
    const WORD failed = path ? path->Apply(this) : WORD(0);
    // The replacement is sent even when the clip has no path.
    XLOpClipReplace(GetStream(), RegionOf(*clip));
    SetJobValue(0);
    MarkApplied(*clip);
    const WORD pending = TakePendingError();
    return failed ? failed : pending;
}

WORD GQuillet::VisitClipToRectangle(GClipToRectangle* clip) {
    SendClipMode(*clip);
    // One rectangle uses the direct clip rectangle operator; several go into a fresh path that
    // then replaces the clip; a count of zero sends only the clip mode.
    const uint32_t count = clip->GetCount();
    GShortRect rect;
    if (count == 1) {
        clip->GetRectangle(rect, 0);
        XLOpClipRectangleSetS16(GetStream(), rect.left, rect.top, rect.right, rect.bottom,
                                RegionOf(*clip));
    } else if (count > 1) {
        XLOpPathNew(GetStream());
        for (uint32_t i = 0; i < count; ++i) {
            clip->GetRectangle(rect, i);
            XLOpRectangleToPathS16(GetStream(), rect.left, rect.top, rect.right, rect.bottom);
        }
        XLOpClipReplace(GetStream(), RegionOf(*clip));
    }
    MarkApplied(*clip);
    return TakePendingError();
}

WORD GQuillet::VisitClipToSingleRectangle(GClipToSingleRectangle* clip) {
    SendClipMode(*clip);
    const GShortRect& rect = clip->GetRectangle();
    XLOpClipRectangleSetS16(GetStream(), rect.left, rect.top, rect.right, rect.bottom,
                            RegionOf(*clip));
    MarkApplied(*clip);
    return TakePendingError();
}

namespace {

// The code goes as a 32-bit value tagged with one vendor attribute id, the value as a byte tagged
// with the other, then the vendor operator; each value comes before its attribute id.
void SendExtension(GXLStream* stream, uint32_t code, uint8_t value) {
    XLWriteU32(stream, code);
    XLWriteAttributeId(stream, kAttrVendorCode);
    XLWriteU8(stream, value);
    XLWriteAttributeId(stream, kAttrVendorValue);
    XLWriteOperator(stream, kXLVendorOperator);
}

} // namespace

WORD GQuillet::VisitColorMap(GColorMap* map) {
    // Only the low byte of the map's value is sent.
    SendExtension(GetStream(), kColorMapExtension, uint8_t(map->GetValue()));
    MarkApplied(*map);
    return TakePendingError();
}

WORD GQuillet::VisitHalftone(GHalftone* halftone) {
    SendExtension(GetStream(), kHalftoneExtension, uint8_t(halftone->GetValue()));
    MarkApplied(*halftone);
    return TakePendingError();
}

WORD GQuillet::VisitRasterOperation(GRasterOperation* operation) {
    // Kind 0 sends the code's low byte as the raster operation. Kind 1 also sets transparency from
    // the top four bits of the 16-bit code: e.g. 0xA0CC turns it on and sends 0xCC, while 0x00CC
    // turns it off. Other kinds send nothing, and transparency_ then steers PaintPath and the
    // scan-line flags.
    const WORD code = operation->GetCode();
    switch (operation->GetKind()) {
    case 0:
        XLOpRasterOperationSet(GetStream(), uint8_t(code));
        break;
    case 1:
        transparency_ = (code >> 12) == 0xA ? 1 : 0;
        // The modes go to 1 with transparency and 0 without; 1 is also the value PaintPath returns
        // them to after its own switch.
        SendTransferModes(transparency_ ? 1 : 0);
        XLOpRasterOperationSet(GetStream(), uint8_t(code & 0xFF));
        break;
    default:
        break;
    }
    MarkApplied(*operation);
    return TakePendingError();
}

WORD GQuillet::VisitTransformAttribute(GTransformAttribute* transform) {
    // Outside a page nothing is sent, but the attribute is still marked.
    if (IsInPage()) {
        GXLStream* stream = GetStream();
        // The default transform goes first, then origin, rotation and the usable scale, in that
        // order.
        XLOpPageDefaultTransformSet(stream);
        XLOpPageOriginSetS16(stream, transform->GetOffset().x, transform->GetOffset().y);
        XLOpPageRotationSet1(stream, transform->GetRotation());
        const GScale scale = transform->GetUsableScale();
        XLOpPageScaleSet(stream, scale.x, scale.y);
    }
    MarkApplied(*transform);
    return TakePendingError();
}

// --- Colour and pattern sources -------------------------------------------------------------

void GQuillet::SendColorSource(const GRGBColor& color, uint8_t op) {
    GXLStream* stream = GetStream();
    // op only chooses pen (0x79) or brush; it is not itself written here.
    const bool pen = op == 0x79;
    // color_ 1 selects colour space 2 and sends the three components; any other value selects
    // space 1 and one grey byte.
    if (color_ == 1) {
        XLOpColorSpaceSet1(stream, 2);
        if (pen)
            XLOpPenSourceSet8(stream, color.GetRed(), color.GetGreen(), color.GetBlue());
        else
            XLOpBrushSourceSet7(stream, color.GetRed(), color.GetGreen(), color.GetBlue());
        return;
    }
    XLOpColorSpaceSet1(stream, 1);
    // Without a job builder the grey falls back to luminance.
    GJobCommandBuilder* builder = GetJobBuilder();
    // The conversion the job chose: the tables or weights of another mode are not loaded.
    const BYTE grey = builder ? builder->ToGray(color.GetRed(), color.GetGreen(), color.GetBlue())
                              : GGrayConversion::GrayByLuminance(color.GetRed(), color.GetGreen(),
                                                                 color.GetBlue());
    if (pen)
        XLOpPenSourceSet2(stream, grey);
    else
        XLOpBrushSourceSet2(stream, grey);
}

void GQuillet::SetPenColor(const GRGBColor& color) {
    // The kind is recorded before the source goes out, so PaintPath and the scan-line flags treat
    // the pen as solid.
    penKind_ = kSolid;
    SendColorSource(color, 0x79);
}

void GQuillet::SetBrushColor(const GRGBColor& color) {
    brushKind_ = kSolid;
    SendColorSource(color, 0x63);
}

WORD GQuillet::SetPenPaint(GPaint* paint) {
    const auto* colour = dynamic_cast<GColorPaint*>(paint);
    // Only a colour paint that has a colour changes the pen; other paints leave kind and source as
    // they were, and the answer is always 0.
    if (colour && colour->GetColor()) {
        GRGBColor rgb;
        SetPenColor(colour->GetColor()->CopyTo(rgb));
    }
    return 0;
}

WORD GQuillet::SetBrushPaint(GPaint* paint) {
    const auto* colour = dynamic_cast<GColorPaint*>(paint);
    if (colour && colour->GetColor()) {
        GRGBColor rgb;
        SetBrushColor(colour->GetColor()->CopyTo(rgb));
    }
    return 0;
}

void GQuillet::SetPenPattern(const GBitmap& bitmap, bool firstFlag, bool ownFlag) {
    // ownFlag gives kOwnPattern, which PaintPath does not count as painting.
    penKind_ = ownFlag ? kOwnPattern : kPattern;
    // If DownloadPattern fails, the pen source is set with the operator VisitNoPen uses, yet the
    // kind stays a pattern.
    if (DownloadPattern(bitmap, firstFlag, ownFlag, 1))
        XLOpPenSourceSet5(GetStream(), 1);
    else
        XLOpPenSourceSet4(GetStream());
}

void GQuillet::SetBrushPattern(const GBitmap& bitmap, bool firstFlag, bool ownFlag) {
    brushKind_ = ownFlag ? kOwnPattern : kPattern;
    // If DownloadPattern fails, the brush source is set with the operator VisitNoBrush uses, yet
    // the kind stays a pattern.
    if (DownloadPattern(bitmap, firstFlag, ownFlag, 1))
        XLOpBrushSourceSet4(GetStream(), 1);
    else
        XLOpBrushSourceSet3(GetStream());
}
