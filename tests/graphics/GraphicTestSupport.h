// What the tests of the graphic model share: a visitor that records which graphic or graphic
// attribute operation was reached, an output driver's paint side that records the paints it
// is given, and point records over a caller's points.
#pragma once

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GFillMode.h"
#include "graphics/GJoint.h"
#include "graphics/GPaintTarget.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"
#include "persist/MPersistentObject.h"

#include <string>
#include <vector>

// Records each graphic and graphic-attribute operation reached (its name and the object) and
// answers `answer`.
class RecordingGraphicVisitor : public GCommandVisitor {
public:
    struct Visit {
        std::string operation;
        const MPersistentObject* object;
        bool operator==(const Visit&) const = default;
    };

    WORD VisitPathGraphic(GPathGraphic* g) override { return Record("PathGraphic", g); }
    WORD VisitPolyBezierGraphic(GPolyBezierGraphic* g) override {
        return Record("PolyBezierGraphic", g);
    }
    WORD VisitPolygonGraphic(GPolygonGraphic* g) override { return Record("PolygonGraphic", g); }
    WORD VisitRectangleGraphic(GRectangleGraphic* g) override {
        return Record("RectangleGraphic", g);
    }
    WORD VisitBrush(GBrush* a) override { return Record("Brush", a); }
    WORD VisitCap(GCap* a) override { return Record("Cap", a); }
    WORD VisitClipToPage(GClipToPage* a) override { return Record("ClipToPage", a); }
    WORD VisitClipToPath(GClipToPath* a) override { return Record("ClipToPath", a); }
    WORD VisitClipToRectangle(GClipToRectangle* a) override { return Record("ClipToRectangle", a); }
    WORD VisitClipToSingleRectangle(GClipToSingleRectangle* a) override {
        return Record("ClipToSingleRectangle", a);
    }
    WORD VisitDashedPen(GDashedPen* a) override { return Record("DashedPen", a); }
    WORD VisitFillMode(GFillMode* a) override { return Record("FillMode", a); }
    WORD VisitJoint(GJoint* a) override { return Record("Joint", a); }
    WORD VisitMiterJoint(GMiterJoint* a) override { return Record("MiterJoint", a); }
    WORD VisitNoBrush(GNoBrush* a) override { return Record("NoBrush", a); }
    WORD VisitNoPen(GNoPen* a) override { return Record("NoPen", a); }
    WORD VisitPen(GPen* a) override { return Record("Pen", a); }
    WORD VisitRasterOperation(GRasterOperation* a) override { return Record("RasterOperation", a); }
    WORD VisitTransformAttribute(GTransformAttribute* a) override {
        return Record("TransformAttribute", a);
    }

    std::vector<Visit> visits;
    WORD answer = 7;

private:
    WORD Record(const char* operation, const MPersistentObject* object) {
        visits.push_back({operation, object});
        return answer;
    }
};

// The paint side of an output driver: records each paint it is given, and answers `answer`.
class RecordingPaintTarget : public GPaintTarget {
public:
    WORD SetPenPaint(GPaint* paint) override {
        penPaints.push_back(paint);
        return answer;
    }
    WORD SetBrushPaint(GPaint* paint) override {
        brushPaints.push_back(paint);
        return answer;
    }

    std::vector<const GPaint*> penPaints;
    std::vector<const GPaint*> brushPaints;
    WORD answer = 5;
};

// A record of the caller's points: borrowed (owned 0) or to be copied (owned 1).
inline GPointArray pointsOf(std::vector<GShortPoint>& points, bool owned) {
    GPointArray record;
    record.owned = owned ? 1 : 0;
    record.data = owned ? points.data() : nullptr;
    record.points = points.data();
    record.count = ULONG(points.size());
    return record;
}

// The points a graphic holds, in order.
inline std::vector<GShortPoint> pointsHeld(const GPointListGraphic& graphic) {
    std::vector<GShortPoint> points;
    for (ULONG i = 0; i < graphic.GetPointCount(); ++i)
        points.push_back(*graphic.GetPoint(i));
    return points;
}
