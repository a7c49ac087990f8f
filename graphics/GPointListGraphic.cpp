/*
 * Holds a graphic's points in a GPointArray that either borrows a caller's points or owns a copy,
 * alongside cached bounds and three extra points: start, end and third. It gives
 * GRectangleGraphic, GPolyBezierGraphic and GPolygonGraphic their shared storage, stored form and
 * comparison. Every change to the list goes through FreePoints, TakePoints or TakeOwnPoints. In
 * those, data is the start of an allocation and points is the first point in use; DropFirstPoint
 * moves only points. Bounds are computed on demand and cached until SetPoints clears the flag.
 * RestorePointList reads every field into locals and sets them only when the whole stored form has
 * arrived.
 */
#include "graphics/GPointListGraphic.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <array>
#include <vector>

KV_REGISTER_CLASS(GRectangleGraphic);
KV_REGISTER_CLASS(GPolyBezierGraphic);
KV_REGISTER_CLASS(GPolygonGraphic);

namespace {

// Points travel in runs of this many, so that no count read sizes memory ahead of the data.
constexpr ULONG kPointsPerRun = 1024;
// Each point is two 16-bit coordinates, so a run buffer holds 1024 × 4 = 4096 bytes.
constexpr uint32_t kBytesPerPoint = 4;

std::unique_ptr<GShortPoint[]> CopyOf(const GShortPoint* points, ULONG count) {
    auto copy = std::make_unique<GShortPoint[]>(count);
    std::copy_n(points, count, copy.get());
    return copy;
}

void WritePoint(MFieldWriter& out, const GShortPoint& point) {
    out.PutShort(point.x).PutShort(point.y);
}

bool ReadPoint(MFieldReader& in, GShortPoint& point) {
    return in.GetShort(point.x) && in.GetShort(point.y);
}

} // namespace

// --- GPointListGraphic ----------------------------------------------------------------------

GPointListGraphic::GPointListGraphic(GGraphicBundle* bundle, uint32_t key)
    : GGraphic(bundle, key) {}

GPointListGraphic::GPointListGraphic(const GShortRect& rect, LONG arcDirection,
                                     GGraphicBundle* bundle, uint32_t key)
    : GGraphic(bundle, key), arcDirection_(arcDirection), boundsValid_(1), bounds_(rect) {}

GPointListGraphic::GPointListGraphic(const GPointArray& points, GGraphicBundle* bundle,
                                     uint32_t key)
    : GGraphic(bundle, key) {
    TakePoints(points);
}

GPointListGraphic::GPointListGraphic(const GShortRect& rect, const GPointArray& points,
                                     LONG arcDirection, GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(rect, arcDirection, bundle, key) {
    TakePoints(points);
}

GPointListGraphic::GPointListGraphic(const GPointListGraphic& other)
    : GGraphic(other), arcDirection_(other.arcDirection_), bounds_(other.bounds_),
      startPoint_(other.startPoint_), endPoint_(other.endPoint_), thirdPoint_(other.thirdPoint_) {
    GPointArray borrowed = other.points_;
    borrowed.data = nullptr;
    // Only the copy's pointer to the other's allocation is cleared. TakePoints then copies owned
    // points into a new array and shares borrowed ones, so the two graphics never hold the same
    // allocation in data.
    TakePoints(borrowed);
}

GPointListGraphic::~GPointListGraphic() { FreePoints(); }

void GPointListGraphic::FreePoints() {
    if (points_.owned)
        delete[] points_.data;
    // Resetting the whole array also clears owned, so a second call deletes nothing.
    points_ = GPointArray{};
}

void GPointListGraphic::TakePoints(const GPointArray& points) {
    FreePoints();
    // An empty or null list leaves the graphic with no points at all.
    if (points.count == 0 || !points.points)
        return;
    if (points.owned) {
        // Points that their source owns are copied, so two graphics never share one allocation.
        TakeOwnPoints(CopyOf(points.points, points.count), points.count);
        return;
    }
    // For borrowed points data stays null after FreePoints, so nothing is ever deleted for them.
    points_.owned = 0;
    points_.points = points.points;
    points_.count = points.count;
}

void GPointListGraphic::TakeOwnPoints(std::unique_ptr<GShortPoint[]> points, ULONG count) {
    FreePoints();
    // With count 0 the unique_ptr frees the array on return and the graphic is left with no
    // points.
    if (count == 0)
        return;
    points_.data = points.release();
    points_.points = points_.data;
    points_.count = count;
}

void GPointListGraphic::SetPoints(const GPointArray& points) {
    TakePoints(points);
    // New points make the cached bounds stale, and the next GetBounds recomputes them.
    boundsValid_ = 0;
}

void GPointListGraphic::DropFirstPoint() {
    if (points_.count == 0)
        return;
    // Only points and count move; data keeps the start of the allocation for FreePoints.
    ++points_.points;
    --points_.count;
}

void GPointListGraphic::OwnBorrowedData() {
    if (points_.count == 0 || points_.owned)
        return;
    // The arguments are evaluated first, so CopyOf reads the borrowed points before FreePoints
    // inside TakeOwnPoints clears points_.
    TakeOwnPoints(CopyOf(points_.points, points_.count), points_.count);
}

const GShortRect& GPointListGraphic::GetBounds() {
    if (boundsValid_)
        return bounds_;
    // With fewer than two points the cached rectangle is kept as it is but still marked valid.
    if (points_.count > 1) {
        // The start point seeds the rectangle and so always lies inside it. For example, start
        // (0,0) with points (5,-2) and (3,4) gives left 0, top -2, right 5, bottom 4.
        GShortRect rect{startPoint_.x, startPoint_.y, startPoint_.x, startPoint_.y};
        for (ULONG i = 0; i < points_.count; ++i) {
            const GShortPoint& point = points_.points[i];
            rect.left = std::min(rect.left, point.x);
            rect.right = std::max(rect.right, point.x);
            rect.top = std::min(rect.top, point.y);
            rect.bottom = std::max(rect.bottom, point.y);
        }
        bounds_ = rect;
    }
    boundsValid_ = 1;
    return bounds_;
}

// --- Stored form ----------------------------------------------------------------------------

void GPointListGraphic::Save(MFieldWriter out) const {
    // The order of the fields is: arc direction, point count, the point bytes, bounds flag,
    // bounds, then the start, end and third points.
    out.WriteBase<GGraphic>(*this).Version(kVersion).PutLong(arcDirection_).PutULong(points_.count);
    std::array<char, size_t{kPointsPerRun} * kBytesPerPoint> run;
    for (ULONG done = 0; done < points_.count;) {
        const ULONG n = std::min(points_.count - done, kPointsPerRun);
        for (ULONG i = 0; i < n; ++i) {
            const GShortPoint& point = points_.points[done + i];
            const uint16_t x = uint16_t(point.x), y = uint16_t(point.y);
            char* bytes = run.data() + size_t{i} * kBytesPerPoint;
            // Coordinates go low byte first whatever the machine's order, so the point (-2, 3)
            // becomes the bytes FE FF 03 00.
            bytes[0] = char(x & 0xFF);
            bytes[1] = char(x >> 8);
            bytes[2] = char(y & 0xFF);
            bytes[3] = char(y >> 8);
        }
        // Each run goes out as one block of n × 4 bytes; for example, 2500 points go as runs of
        // 1024, 1024 and 452.
        out.PutChars(run.data(), n * kBytesPerPoint);
        done += n;
    }
    // The flag and the rectangle are written even when the bounds are not valid, so a restore
    // brings both back unchanged.
    out.PutLong(boundsValid_)
        .PutShort(bounds_.left)
        .PutShort(bounds_.top)
        .PutShort(bounds_.right)
        .PutShort(bounds_.bottom);
    WritePoint(out, startPoint_);
    WritePoint(out, endPoint_);
    WritePoint(out, thirdPoint_);
}

void GPointListGraphic::Restore(MFieldReader in) { RestorePointList(in); }

bool GPointListGraphic::RestorePointList(MFieldReader& in) {
    // False only when the graphic's base part or its version failed. The subclasses read their own
    // version word only after true.
    if (!RestoreGraphic(in) || !in.Version(kVersion))
        return false;
    // Whole or not at all: a graphic cut short keeps what it had.
    LONG arcDirection = 0;
    ULONG count = 0;
    if (!in.GetLong(arcDirection) || !in.GetULong(count))
        return true;
    // Up to one run the points go straight into the graphic's own array; a longer list grows
    // as the input arrives, so a damaged count sizes nothing large.
    std::unique_ptr<GShortPoint[]> direct;
    std::vector<GShortPoint> points;
    // Count 0 also takes this branch and gives an empty direct array, which later clears the
    // points.
    if (count <= kPointsPerRun)
        direct = std::make_unique<GShortPoint[]>(count);
    else
        points.reserve(kPointsPerRun);
    std::array<char, size_t{kPointsPerRun} * kBytesPerPoint> run;
    for (ULONG done = 0; done < count;) {
        const ULONG n = std::min(count - done, kPointsPerRun);
        if (!in.GetChars(run.data(), n * kBytesPerPoint))
            return true;
        for (ULONG i = 0; i < n; ++i) {
            const auto* bytes =
                reinterpret_cast<const uint8_t*>(run.data() + size_t{i} * kBytesPerPoint);
            // The bytes are joined low byte first and cast back to signed, so FE FF gives 0xFFFE,
            // which is -2.
            const GShortPoint point{SHORT(uint16_t(bytes[0] | bytes[1] << 8)),
                                    SHORT(uint16_t(bytes[2] | bytes[3] << 8))};
            if (direct)
                direct[done + i] = point;
            else
                points.push_back(point);
        }
        done += n;
    }
    LONG boundsValid = 0;
    GShortRect bounds;
    GShortPoint start, end, third;
    if (!(in.GetLong(boundsValid) && in.GetShort(bounds.left) && in.GetShort(bounds.top) &&
          in.GetShort(bounds.right) && in.GetShort(bounds.bottom) && ReadPoint(in, start) &&
          ReadPoint(in, end) && ReadPoint(in, third)))
        return true;
    // After all runs were read, the vector holds exactly count points, which are copied into an
    // array of their own.
    TakeOwnPoints(direct ? std::move(direct) : CopyOf(points.data(), count), count);
    arcDirection_ = arcDirection;
    boundsValid_ = boundsValid;
    bounds_ = bounds;
    startPoint_ = start;
    endPoint_ = end;
    thirdPoint_ = third;
    return true;
}

// --- Comparison -----------------------------------------------------------------------------

bool GPointListGraphic::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPointListGraphic* same = SameClass(*this, other);
    if (!same || !GCommand::IsSameContents(other))
        return false;
    // Bounds are compared only when both caches are valid, since a stale cache says nothing about
    // the points.
    if (boundsValid_ && same->boundsValid_ && !(bounds_ == same->bounds_))
        return false;
    if (arcDirection_ != same->arcDirection_ || !(startPoint_ == same->startPoint_) ||
        !(endPoint_ == same->endPoint_) || !(thirdPoint_ == same->thirdPoint_) ||
        points_.count != same->points_.count)
        return false;
    // A shared borrowed list, or no points on either side, is equal without reading any point.
    return points_.points == same->points_.points ||
           std::equal(points_.points, points_.points + points_.count, same->points_.points);
}

// --- GRectangleGraphic ----------------------------------------------------------------------

GRectangleGraphic::GRectangleGraphic() : GPointListGraphic(nullptr, 0) {}

GRectangleGraphic::GRectangleGraphic(const GShortRect& rect, GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(rect, kDefaultArcDirection, bundle, key) {}

GRectangleGraphic::~GRectangleGraphic() = default;

void GRectangleGraphic::Save(MFieldWriter out) const {
    out.WriteBase<GPointListGraphic>(*this).Version(kVersion);
}

void GRectangleGraphic::Restore(MFieldReader in) {
    ULONG version = 0;
    // The version word is read only when RestorePointList answered true, and its value is not
    // checked.
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GRectangleGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitRectangleGraphic(this) : 0;
}

// --- GPolyBezierGraphic ---------------------------------------------------------------------

GPolyBezierGraphic::GPolyBezierGraphic() : GPointListGraphic(nullptr, 0) {}

GPolyBezierGraphic::GPolyBezierGraphic(const GPointArray& points, GGraphicBundle* bundle,
                                       uint32_t key)
    : GPointListGraphic(points, bundle, key) {
    if (GetPointCount() == 0)
        return;
    SetStartPoint(*GetPoint(0));
    // The first point becomes the start point and leaves the list: points A, B, C, D give start A
    // and list B, C, D.
    DropFirstPoint();
}

GPolyBezierGraphic::~GPolyBezierGraphic() = default;

void GPolyBezierGraphic::Save(MFieldWriter out) const {
    out.WriteBase<GPointListGraphic>(*this).Version(kVersion);
}

void GPolyBezierGraphic::Restore(MFieldReader in) {
    ULONG version = 0;
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GPolyBezierGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPolyBezierGraphic(this) : 0;
}

// --- GPolygonGraphic ------------------------------------------------------------------------

GPolygonGraphic::GPolygonGraphic() : GPointListGraphic(nullptr, 0) {}

GPolygonGraphic::GPolygonGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key)
    : GPointListGraphic(points, bundle, key) {
    const ULONG count = GetPointCount();
    // An empty list, or one whose last point already equals its first, is kept as it is.
    if (count == 0 || *GetPoint(count - 1) == *GetPoint(0))
        return;
    // The last point is put in front, so A, B, C becomes C, A, B, C.
    auto closed = std::make_unique<GShortPoint[]>(size_t(count) + 1);
    closed[0] = *GetPoint(count - 1);
    std::copy_n(GetPoint(0), count, closed.get() + 1);
    // The points were copied before TakeOwnPoints frees or lets go of the earlier list.
    TakeOwnPoints(std::move(closed), count + 1);
}

GPolygonGraphic::~GPolygonGraphic() = default;

void GPolygonGraphic::Save(MFieldWriter out) const {
    out.WriteBase<GPointListGraphic>(*this).Version(kVersion);
}

void GPolygonGraphic::Restore(MFieldReader in) {
    ULONG version = 0;
    if (RestorePointList(in))
        in.GetULong(version);
}

WORD GPolygonGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPolygonGraphic(this) : 0;
}
