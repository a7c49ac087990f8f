// The shapes that only the output drivers draw: elliptic arcs, chords, pies and ellipses
// (given by the rectangle around the ellipse and two points whose directions from its centre
// bound the arc), rounded rectangles (the rectangle and the size of a corner), polylines
// (their points in order) and scan lines (a row y in the first point, then one horizontal
// run per point, x from and x to). Each is a point-list graphic that hands itself to the
// visitor operation of its shape; the drivers read the rectangle as the graphic's bounds, the
// two points as its start and end points, the corner size as its third point.
//
// Stored forms: the point-list graphic's part, then each shape's own version word 1.
#pragma once

#include "graphics/GPointListGraphic.h"

#include <cstdint>

class GArcGraphic : public GPointListGraphic {
    M_CLASS(GArcGraphic, GPointListGraphic, 652, Trusted);
    M_STORED_FORM(GArcGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // No bundle, key 0, an empty rectangle.
    GArcGraphic();
    // The arc of the ellipse inside bounds from the direction of first to that of second, in
    // the direction given (the drivers' arc direction).
    GArcGraphic(const GShortRect& bounds, GShortPoint first, GShortPoint second, LONG direction,
                GGraphicBundle* bundle, uint32_t key);
    GArcGraphic(const GArcGraphic& other) = default;

    ~GArcGraphic() override;
    // The visitor's VisitArcGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

protected:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

// The arc closed by the line back to its first point.
class GChordGraphic : public GArcGraphic {
    M_CLASS(GChordGraphic, GArcGraphic, 654, Trusted);

public:
    GChordGraphic() = default;
    GChordGraphic(const GShortRect& bounds, GShortPoint first, GShortPoint second, LONG direction,
                  GGraphicBundle* bundle, uint32_t key)
        : GArcGraphic(bounds, first, second, direction, bundle, key) {}
    GChordGraphic(const GChordGraphic& other) = default;

    ~GChordGraphic() override;
    // The visitor's VisitChordGraphic.
    WORD Apply(GCommandVisitor* visitor) override;
};

// The arc closed by the lines to and from the ellipse's centre.
class GPieGraphic : public GArcGraphic {
    M_CLASS(GPieGraphic, GArcGraphic, 656, Trusted);

public:
    GPieGraphic() = default;
    GPieGraphic(const GShortRect& bounds, GShortPoint first, GShortPoint second, LONG direction,
                GGraphicBundle* bundle, uint32_t key)
        : GArcGraphic(bounds, first, second, direction, bundle, key) {}
    GPieGraphic(const GPieGraphic& other) = default;

    ~GPieGraphic() override;
    // The visitor's VisitPieGraphic.
    WORD Apply(GCommandVisitor* visitor) override;
};

// The whole ellipse inside the rectangle: both points at the middle of its top edge.
class GEllipseGraphic : public GArcGraphic {
    M_CLASS(GEllipseGraphic, GArcGraphic, 655, Trusted);

public:
    GEllipseGraphic() = default;
    GEllipseGraphic(const GShortRect& bounds, GGraphicBundle* bundle, uint32_t key);
    GEllipseGraphic(const GEllipseGraphic& other) = default;

    ~GEllipseGraphic() override;
    // The visitor's VisitEllipseGraphic.
    WORD Apply(GCommandVisitor* visitor) override;
};

class GRoundRectangleGraphic : public GPointListGraphic {
    M_CLASS(GRoundRectangleGraphic, GPointListGraphic, 660, Trusted);
    M_STORED_FORM(GRoundRectangleGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    GRoundRectangleGraphic();
    // corner: the width and height of the ellipse that rounds each corner.
    GRoundRectangleGraphic(const GShortRect& bounds, GShortPair corner, GGraphicBundle* bundle,
                           uint32_t key);
    GRoundRectangleGraphic(const GRoundRectangleGraphic& other) = default;

    ~GRoundRectangleGraphic() override;
    // The visitor's VisitRoundRectangleGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GPolylineGraphic : public GPointListGraphic {
    M_CLASS(GPolylineGraphic, GPointListGraphic, 658, Trusted);
    M_STORED_FORM(GPolylineGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    GPolylineGraphic();
    // The points as the point-list graphic takes them (copied when the record owns them,
    // else borrowed).
    GPolylineGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key);
    GPolylineGraphic(const GPolylineGraphic& other) = default;

    ~GPolylineGraphic() override;
    // The visitor's VisitPolylineGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GScanLineGraphic : public GPointListGraphic {
    M_CLASS(GScanLineGraphic, GPointListGraphic, 662, Trusted);
    M_STORED_FORM(GScanLineGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    GScanLineGraphic();
    // The first point's y is the row; every further point is a run (x = from, y = to).
    GScanLineGraphic(const GPointArray& points, GGraphicBundle* bundle, uint32_t key);
    GScanLineGraphic(const GScanLineGraphic& other) = default;

    ~GScanLineGraphic() override;
    // The visitor's VisitFilledRectangleGraphic, the slot of a row of filled runs.
    WORD Apply(GCommandVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
