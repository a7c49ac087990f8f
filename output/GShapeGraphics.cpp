/*
 * Registers the seven shapes with the class factory and builds each one's geometry into the
 * point-list graphic's slots: the bounds, the start and end points, and the third point. It also
 * writes and reads their stored forms and sends each shape to its visitor operation. The chord,
 * the pie and the ellipse have no stored form of their own: their Save and Restore are the arc's.
 */
#include "output/GShapeGraphics.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

// The chord, pie and ellipse are registered too, even though they add no stored fields.
KV_REGISTER_CLASS(GArcGraphic);
KV_REGISTER_CLASS(GChordGraphic);
KV_REGISTER_CLASS(GPieGraphic);
KV_REGISTER_CLASS(GEllipseGraphic);
KV_REGISTER_CLASS(GRoundRectangleGraphic);
KV_REGISTER_CLASS(GPolylineGraphic);
KV_REGISTER_CLASS(GScanLineGraphic);

namespace {

// The point-list part, then the shape's own version word.
template <class Shape>
void SaveShape(const Shape& shape, MFieldWriter& out) {
    // Shape is the static type of the caller's object: the arc's Save writes GArcGraphic::kVersion
    // for the chord, pie and ellipse as well.
    out.WriteBase<GPointListGraphic>(shape).Version(Shape::kVersion);
}

} // namespace

// --- Arcs -----------------------------------------------------------------------------------

GArcGraphic::GArcGraphic() : GPointListGraphic(nullptr, 0) {}

GArcGraphic::GArcGraphic(const GShortRect& bounds, GShortPoint first, GShortPoint second,
                         LONG direction, GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(bounds, direction, bundle, key) {
    // The two points keep the directions that bound the arc; the rectangle went to the base as its
    // bounds.
    SetStartPoint(first);
    SetEndPoint(second);
}

GArcGraphic::~GArcGraphic() = default;

void GArcGraphic::Save(MFieldWriter out) const { SaveShape(*this, out); }

void GArcGraphic::Restore(MFieldReader in) {
    // The version word is read only when the point-list part was restored. Any value is accepted,
    // and it is then dropped.
    ULONG version = 0;
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GArcGraphic::Apply(GCommandVisitor* visitor) {
    // A null visitor answers 0, the same as a visit that succeeded.
    return visitor ? visitor->VisitArcGraphic(this) : 0;
}

GChordGraphic::~GChordGraphic() = default;

WORD GChordGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitChordGraphic(this) : 0;
}

GPieGraphic::~GPieGraphic() = default;

WORD GPieGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPieGraphic(this) : 0;
}

// The arc is built with empty points and the direction kDefaultArcDirection, and then both points
// are replaced.
GEllipseGraphic::GEllipseGraphic(const GShortRect& bounds, GGraphicBundle* bundle, uint32_t key)
    : GArcGraphic(bounds, {}, {}, kDefaultArcDirection, bundle, key) {
    // The sum is computed in int, so it cannot overflow SHORT before the halving. For left 10 and
    // right 31, x is 20, because the division truncates.
    const GShortPoint top{SHORT((bounds.left + bounds.right) / 2), bounds.top};
    SetStartPoint(top);
    SetEndPoint(top);
}

GEllipseGraphic::~GEllipseGraphic() = default;

WORD GEllipseGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitEllipseGraphic(this) : 0;
}

// --- Rounded rectangles ---------------------------------------------------------------------

GRoundRectangleGraphic::GRoundRectangleGraphic() : GPointListGraphic(nullptr, 0) {}

GRoundRectangleGraphic::GRoundRectangleGraphic(const GShortRect& bounds, GShortPair corner,
                                               GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(bounds, kDefaultArcDirection, bundle, key) {
    // Only the third point carries the corner size; the start and end points are left as the base
    // set them.
    SetThirdPoint({corner.x, corner.y});
}

GRoundRectangleGraphic::~GRoundRectangleGraphic() = default;

void GRoundRectangleGraphic::Save(MFieldWriter out) const { SaveShape(*this, out); }

void GRoundRectangleGraphic::Restore(MFieldReader in) {
    // The same reading as the arc's: the version is read after a successful point-list restore and
    // is not checked.
    ULONG version = 0;
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GRoundRectangleGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitRoundRectangleGraphic(this) : 0;
}

// --- Polylines ------------------------------------------------------------------------------

GPolylineGraphic::GPolylineGraphic() : GPointListGraphic(nullptr, 0) {}

// The points go to the base unchanged; the polyline adds no point of its own.
GPolylineGraphic::GPolylineGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(points, bundle, key) {}

GPolylineGraphic::~GPolylineGraphic() = default;

void GPolylineGraphic::Save(MFieldWriter out) const { SaveShape(*this, out); }

void GPolylineGraphic::Restore(MFieldReader in) {
    ULONG version = 0;
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GPolylineGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPolylineGraphic(this) : 0;
}

// --- Scan lines -----------------------------------------------------------------------------

GScanLineGraphic::GScanLineGraphic() : GPointListGraphic(nullptr, 0) {}

// The row and its runs are whatever the caller put in the points; nothing here checks that the
// runs are ordered or that there are any.
GScanLineGraphic::GScanLineGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(points, bundle, key) {}

GScanLineGraphic::~GScanLineGraphic() = default;

void GScanLineGraphic::Save(MFieldWriter out) const { SaveShape(*this, out); }

void GScanLineGraphic::Restore(MFieldReader in) {
    ULONG version = 0;
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GScanLineGraphic::Apply(GCommandVisitor* visitor) {
    // Unlike the other shapes, this one is sent to a visitor operation whose name is not its own.
    return visitor ? visitor->VisitFilledRectangleGraphic(this) : 0;
}
