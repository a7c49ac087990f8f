// Figures made of points: rectangles, polygons and poly-Bézier curves. A point-list graphic
// holds its points (an array it owns, or one it borrows from the caller until
// OwnBorrowedData copies it), a bounding rectangle computed once when asked, three extra
// points the drivers read (a start point, the current position before the first listed
// point; an end point; a third point handed with the bounds to shape output) and an arc
// direction.
//
// Stored form after the graphic's part: version word 1, the arc direction (32-bit), the
// point count (32-bit unsigned), the points as 4 bytes each (x then y, 16-bit little-endian;
// nothing for no points), the bounds-valid flag (32-bit), then ten 16-bit values: the bounds'
// left, top, right and bottom, the start point, the end point and the third point. Each
// figure class then adds its own version word 1.
#pragma once

#include "graphics/GGraphic.h"
#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

// Points handed to a point-list graphic, and the record a graphic keeps its own in: data is
// the allocation (when owned), points the current first point, count the number from there.
struct GPointArray {
    LONG owned = 1;
    GShortPoint* data = nullptr;
    GShortPoint* points = nullptr;
    ULONG count = 0;
};

class GPointListGraphic : public GGraphic {
    M_ABSTRACT_CLASS(GGraphic, 651);
    M_STORED_FORM(GPointListGraphic);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kDefaultArcDirection = 2;
    // The points of one cubic curve segment.
    static constexpr WORD kPointsPerSegment = 3;

    // Frees an owned array.
    ~GPointListGraphic() override;
    // The same class, the command's test (keys and bodies), equal bounds when both are
    // valid, equal arc directions and extra points, and equal points pair by pair.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Copies borrowed points into an own array.
    void OwnBorrowedData() override;

    // With two or more points: the rectangle around the start point and every point,
    // computed on the first call and kept. With fewer the rectangle stays as it is (as
    // constructed, or as set). Answers the rectangle.
    virtual const GShortRect& GetBounds();

    void SetArcDirection(LONG direction) { arcDirection_ = direction; }
    LONG GetArcDirection() const { return arcDirection_; }
    void SetStartPoint(const GShortPoint& point) { startPoint_ = point; }
    const GShortPoint& GetStartPoint() const { return startPoint_; }
    void SetEndPoint(const GShortPoint& point) { endPoint_ = point; }
    const GShortPoint& GetEndPoint() const { return endPoint_; }
    void SetThirdPoint(const GShortPoint& point) { thirdPoint_ = point; }
    const GShortPoint& GetThirdPoint() const { return thirdPoint_; }
    ULONG GetPointCount() const { return points_.count; }
    // The point count divided by 3.
    ULONG GetSegmentCount() const { return points_.count / kPointsPerSegment; }
    // The point at index (below the count; not checked).
    const GShortPoint* GetPoint(ULONG index) const { return points_.points + index; }
    const GPointArray* GetPointArray() const { return &points_; }
    // Frees an owned array and takes the record's points (see the constructors); the bounds
    // are computed anew.
    void SetPoints(const GPointArray& points);
    BOOL AreBoundsValid() const { return boundsValid_; }

protected:
    // No points, arc direction 2, bounds not valid, rectangle and extra points 0.
    GPointListGraphic(GGraphicBundle* bundle, uint32_t key);
    // Bounds = rect, valid.
    GPointListGraphic(const GShortRect& rect, LONG arcDirection, GGraphicBundle* bundle,
                      uint32_t key);
    // The record's points: copied into an own array when the record owns them (and there
    // are any), else borrowed. Bounds not valid.
    GPointListGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key);
    // The same with bounds = rect, valid.
    GPointListGraphic(const GShortRect& rect, const GPointArray& points, LONG arcDirection,
                      GGraphicBundle* bundle, uint32_t key);
    // Shares the body; copies the arc direction, rectangle and extra points, bounds not
    // valid; borrows the other's points, or copies them when the other owns its array.
    GPointListGraphic(const GPointListGraphic& other);
    GPointListGraphic& operator=(const GPointListGraphic&) = delete;

    // Restores this part; true when its version word (and the graphic's) was 1.
    bool RestorePointList(MFieldReader& in);
    // The current first point moves one place on, the count one down (no points: nothing).
    void DropFirstPoint();
    // An own array of count points instead of those held.
    void TakeOwnPoints(std::unique_ptr<GShortPoint[]> points, ULONG count);

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the points by an own array of those read, and the other
    // fields by theirs; another version leaves them as they were.
    void Restore(MFieldReader in);
    void TakePoints(const GPointArray& points);
    void FreePoints();

    LONG arcDirection_ = kDefaultArcDirection;
    GPointArray points_;
    BOOL boundsValid_ = 0;
    GShortRect bounds_;
    GShortPoint startPoint_;
    GShortPoint endPoint_;
    GShortPoint thirdPoint_;
};

class GRectangleGraphic : public GPointListGraphic {
    M_CLASS(GRectangleGraphic, GPointListGraphic, 659, Trusted);
    M_STORED_FORM(GRectangleGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // No bundle, key 0, no points, bounds not valid.
    GRectangleGraphic();
    // No points; bounds = rect, valid.
    GRectangleGraphic(const GShortRect& rect, GGraphicBundle* bundle, uint32_t key);
    GRectangleGraphic(const GRectangleGraphic& other) = default;

    ~GRectangleGraphic() override;
    // The visitor's VisitRectangleGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GPolyBezierGraphic : public GPointListGraphic {
    M_CLASS(GPolyBezierGraphic, GPointListGraphic, 653, Trusted);
    M_STORED_FORM(GPolyBezierGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // No bundle, key 0, no points.
    GPolyBezierGraphic();
    // The first point given becomes the start point; the others (3 per cubic segment) are
    // the graphic's points. No points given: none, and the start point stays (0, 0).
    GPolyBezierGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key);
    // The point-list copy and the curve option.
    GPolyBezierGraphic(const GPolyBezierGraphic& other) = default;

    ~GPolyBezierGraphic() override;
    // The visitor's VisitPolyBezierGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

    // A word the output drivers give meaning to; 0 when made.
    void SetCurveOption(LONG option) { curveOption_ = option; }
    LONG GetCurveOption() const { return curveOption_; }

private:
    void Save(MFieldWriter out) const;
    // The curve option is not stored: a restore leaves it as it is.
    void Restore(MFieldReader in);

    LONG curveOption_ = 0;
};

class GPolygonGraphic : public GPointListGraphic {
    M_CLASS(GPolygonGraphic, GPointListGraphic, 657, Trusted);
    M_STORED_FORM(GPolygonGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // No bundle, key 0, no points.
    GPolygonGraphic();
    // The outline closed: when the last point given differs from the first, the graphic
    // owns the points with the last one put in front, so that the outline starts and ends
    // there. No points given: none. The start point stays (0, 0) unless a caller sets it.
    GPolygonGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key);
    GPolygonGraphic(const GPolygonGraphic& other) = default;

    ~GPolygonGraphic() override;
    // The visitor's VisitPolygonGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
