/*
 * Tests the shape graphics through a command visitor. Each of seven point-list shapes must reach
 * its own visitor operation and pass the visitor's answer back. Each must also keep its class,
 * bounds, points and point count across a store and restore, with a stored size that matches what
 * it announces. A second test checks which points each constructor records, and that the scan-line
 * graphic can be made from the factory by name.
 */
#include "output/GShapeGraphics.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Names the visitor operation each shape reached.
class Visits : public GCommandVisitor {
public:
    // The name of the last operation reached, so each case can check which one the shape called.
    std::string last;

    WORD VisitArcGraphic(GGraphic*) override { return Note("arc"); }
    WORD VisitChordGraphic(GGraphic*) override { return Note("chord"); }
    WORD VisitEllipseGraphic(GGraphic*) override { return Note("ellipse"); }
    WORD VisitPieGraphic(GGraphic*) override { return Note("pie"); }
    WORD VisitPolylineGraphic(GGraphic*) override { return Note("polyline"); }
    WORD VisitRoundRectangleGraphic(GGraphic*) override { return Note("round rectangle"); }
    // The scan-line graphic is expected to land here, in the filled-rectangle operation.
    WORD VisitFilledRectangleGraphic(GGraphic*) override { return Note("scan line"); }

private:
    WORD Note(const char* what) {
        last = what;
        // A fixed answer other than 0, so the test can see that Apply returns what the visitor
        // answered.
        return 7;
    }
};

TEST(GShapeGraphics, EachShapeReachesItsVisitorOperation) {
    const GShortRect bounds{0, 0, 200, 100};
    // Three points, so each polyline and scan-line case stores a point count of 3.
    std::vector<GShortPoint> points = {{0, 5}, {10, 20}, {30, 40}};
    const GPointArray array{1, points.data(), points.data(), ULONG(points.size())};
    const struct {
        std::shared_ptr<GPointListGraphic> shape;
        const char* visit;
    } cases[] = {
        {std::make_shared<GArcGraphic>(bounds, GShortPoint{200, 50}, GShortPoint{100, 0}, 1,
                                       nullptr, 0),
         "arc"},
        {std::make_shared<GChordGraphic>(bounds, GShortPoint{200, 50}, GShortPoint{100, 0}, 1,
                                         nullptr, 0),
         "chord"},
        {std::make_shared<GPieGraphic>(bounds, GShortPoint{200, 50}, GShortPoint{100, 0}, 1,
                                       nullptr, 0),
         "pie"},
        {std::make_shared<GEllipseGraphic>(bounds, nullptr, 0), "ellipse"},
        {std::make_shared<GRoundRectangleGraphic>(bounds, GShortPair{20, 10}, nullptr, 0),
         "round rectangle"},
        {std::make_shared<GPolylineGraphic>(array, nullptr, 0), "polyline"},
        {std::make_shared<GScanLineGraphic>(array, nullptr, 0), "scan line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visit);
        Visits visits;
        // Apply must dispatch to the visitor and return its 7 unchanged.
        EXPECT_EQ(c.shape->Apply(&visits), 7);
        EXPECT_EQ(visits.last, c.visit);
        EXPECT_TRUE(c.shape->IsClassId(651)) << "a point-list graphic";
        // Stored and restored with what the drivers read of it.
        std::unique_ptr<KvCollectable> restored(restoredFromBytes(savedToFile(c.shape.get())));
        auto* back = dynamic_cast<GPointListGraphic*>(restored.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->classId(), c.shape->classId());
        EXPECT_EQ(back->GetBounds(), c.shape->GetBounds());
        EXPECT_EQ(back->GetStartPoint(), c.shape->GetStartPoint());
        EXPECT_EQ(back->GetEndPoint(), c.shape->GetEndPoint());
        EXPECT_EQ(back->GetThirdPoint(), c.shape->GetThirdPoint());
        EXPECT_EQ(back->GetPointCount(), c.shape->GetPointCount());
        // The byte count the shape announces must equal what it actually writes.
        expectCountsMatchSaves(*c.shape);
    }
}

TEST(GShapeGraphics, WhatEachShapeHolds) {
    const GArcGraphic arc({0, 0, 200, 100}, {200, 50}, {100, 0}, 1, nullptr, 0);
    EXPECT_EQ(arc.GetStartPoint(), (GShortPoint{200, 50}));
    EXPECT_EQ(arc.GetEndPoint(), (GShortPoint{100, 0}));
    EXPECT_EQ(arc.GetArcDirection(), 1);
    // A whole ellipse: both points at the middle of the top edge.
    const GEllipseGraphic ellipse({10, 20, 210, 120}, nullptr, 0);
    // The middle of the top edge of {10, 20, 210, 120} is x = (10 + 210) / 2 = 110 at y = 20.
    EXPECT_EQ(ellipse.GetStartPoint(), (GShortPoint{110, 20}));
    EXPECT_EQ(ellipse.GetEndPoint(), (GShortPoint{110, 20}));
    // The corner size as the third point.
    const GRoundRectangleGraphic round({0, 0, 100, 50}, {20, 10}, nullptr, 0);
    EXPECT_EQ(round.GetThirdPoint(), (GShortPoint{20, 10}));
    // The factory finds the scan-line graphic by its class name.
    std::unique_ptr<KvCollectable> made(KvCreateFromFactoryByName("GScanLineGraphic"));
    EXPECT_NE(dynamic_cast<GScanLineGraphic*>(made.get()), nullptr);
}

} // namespace
