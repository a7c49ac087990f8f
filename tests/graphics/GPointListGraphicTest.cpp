/*
 * Tests the point-list graphics (polygon, poly-Bézier, rectangle) and GPathGraphic. The point-list
 * tests cover how a list from pointsOf is closed, borrowed or owned, and how bounds are cached.
 * They also check how the fields round-trip through a file, what bytes they take there, how a bad
 * restore leaves the points alone, and what IsSameContents compares. The path tests cover bounds
 * over nested paths, searches that stop at the path itself, and a flag kept through copying and
 * storing.
 */
#include "graphics/GPointListGraphic.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPathGraphic.h"
#include "persist/MChildIterator.h"
#include "tests/graphics/CommandTestSupport.h"
#include "tests/graphics/GraphicTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Points = std::vector<GShortPoint>;

// An open list is held as a new, owned array with the last point both first and last:
// {0,0},{10,0},{10,10} becomes {10,10},{0,0},{10,0},{10,10}, and the first given point becomes the
// start point. A list already closed, or a single point, is held unchanged.
TEST(GPolygonGraphic, ClosesTheOutlineAtTheLastPoint) {
    Points closed{{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    const GPolygonGraphic kept(pointsOf(closed, false), nullptr, 0);
    EXPECT_EQ(pointsHeld(kept), closed);
    EXPECT_EQ(kept.GetPointArray()->owned, 0) << "still the caller's points";

    Points open{{0, 0}, {10, 0}, {10, 10}};
    const GPolygonGraphic closing(pointsOf(open, false), nullptr, 0);
    EXPECT_EQ(pointsHeld(closing), (Points{{10, 10}, {0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(closing.GetPointArray()->owned, 1);
    EXPECT_EQ(closing.GetStartPoint(), (GShortPoint{0, 0}));

    Points one{{4, 5}};
    EXPECT_EQ(pointsHeld(GPolygonGraphic(pointsOf(one, true), nullptr, 0)), one);
}

// Neither an empty list nor a count without points gives the graphic any points, and the curve's
// start point then stays {0,0}.
TEST(GPointListGraphic, NoPointsLeaveTheGraphicEmpty) {
    Points none;
    const GPolygonGraphic polygon(pointsOf(none, true), nullptr, 0);
    EXPECT_EQ(polygon.GetPointCount(), 0u);
    const GPolyBezierGraphic curve(pointsOf(none, false), nullptr, 0);
    EXPECT_EQ(curve.GetPointCount(), 0u);
    EXPECT_EQ(curve.GetSegmentCount(), 0u);
    EXPECT_EQ(curve.GetStartPoint(), (GShortPoint{0, 0}));
    GPointArray nothing;
    nothing.count = 5; // a count without points
    EXPECT_EQ(GPolygonGraphic(nothing, nullptr, 0).GetPointCount(), 0u);
}

// The first of the seven points becomes the start point and the other six are held, which the
// curve counts as two segments of three points.
TEST(GPolyBezierGraphic, TheFirstPointIsTheStartPoint) {
    Points given{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    const GPolyBezierGraphic curve(pointsOf(given, true), nullptr, 0);
    EXPECT_EQ(curve.GetStartPoint(), (GShortPoint{1, 1}));
    EXPECT_EQ(curve.GetPointCount(), 6u);
    EXPECT_EQ(curve.GetSegmentCount(), 2u);
    const Points rest(given.begin() + 1, given.end());
    EXPECT_EQ(pointsHeld(curve), rest);
    const std::unique_ptr<GPolyBezierGraphic> copy(curve.duplicate());
    EXPECT_EQ(pointsHeld(*copy), rest);
    EXPECT_NE(copy->GetPoint(0), curve.GetPoint(0)) << "a copy of an owner owns its own";
    EXPECT_EQ(curve.GetCurveOption(), 0);
}

TEST(GPointListGraphic, BoundsSpanTheStartPointAndEveryPointOnce) {
    GRectangleGraphic rectangle({1, 2, 3, 4}, nullptr, 0);
    EXPECT_EQ(rectangle.GetBounds(), (GShortRect{1, 2, 3, 4}));

    Points one{{50, 60}};
    GPolygonGraphic single(pointsOf(one, true), nullptr, 0);
    EXPECT_EQ(single.GetBounds(), (GShortRect{})) << "one point keeps the constructed bounds";

    Points points{{10, -5}, {-20, 7}, {3, 30}};
    GPolygonGraphic polygon(pointsOf(points, true), nullptr, 0);
    EXPECT_EQ(polygon.GetBounds(), (GShortRect{-20, -5, 10, 30})) << "the start point (0, 0) too";
    // Bounds are cached: moving the start point to {100,100} leaves them as they were, and only
    // SetPoints computes them again, now reaching out to the start point.
    polygon.SetStartPoint({100, 100});
    EXPECT_EQ(polygon.GetBounds(), (GShortRect{-20, -5, 10, 30})) << "computed once";
    polygon.SetPoints(pointsOf(points, true));
    EXPECT_EQ(polygon.GetBounds(), (GShortRect{-20, -5, 100, 100}));
}

// With the flag false, pointsOf lends the caller's storage, so the graphic and a duplicate of it
// both point into the caller's vector. OwnBorrowedData gives each its own copy, so the points
// survive freeing the vector, and a later duplicate of an owner gets separate storage.
TEST(GPointListGraphic, BorrowedPointsSurviveTheCallerOnlyAfterOwnBorrowedData) {
    auto caller = std::make_unique<Points>(Points{{1, 2}, {3, 4}, {1, 2}});
    GPolygonGraphic borrowing(pointsOf(*caller, false), nullptr, 0);
    EXPECT_EQ(borrowing.GetPoint(0), caller->data());
    const std::unique_ptr<GPolygonGraphic> borrowedCopy(borrowing.duplicate());
    EXPECT_EQ(borrowedCopy->GetPoint(0), caller->data()) << "a copy of a borrower borrows";

    borrowing.OwnBorrowedData();
    borrowedCopy->OwnBorrowedData();
    EXPECT_EQ(borrowing.GetPointArray()->owned, 1);
    caller.reset();
    EXPECT_EQ(pointsHeld(borrowing), (Points{{1, 2}, {3, 4}, {1, 2}}));
    EXPECT_EQ(pointsHeld(*borrowedCopy), pointsHeld(borrowing));

    const std::unique_ptr<GPolygonGraphic> ownedCopy(borrowing.duplicate());
    EXPECT_NE(ownedCopy->GetPoint(0), borrowing.GetPoint(0));
    EXPECT_EQ(ownedCopy->GetPointArray()->owned, 1);
}

TEST(GPointListGraphic, StoreAndRestoreKeepEveryField) {
    Points given{{1, 2}, {-3, 4}, {5, -6}, {7, 8}};
    GPolyBezierGraphic curve(pointsOf(given, false), new GGraphicBundle, 9);
    curve.SetArcDirection(0);
    curve.SetEndPoint({11, 12});
    curve.SetThirdPoint({-13, 14});
    curve.SetCurveOption(5);
    // Called so the bounds are valid before storing; the restored graphic must then report them
    // valid and equal.
    curve.GetBounds();
    const std::unique_ptr<GPolyBezierGraphic> restored = roundTrip(curve);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetArcDirection(), 0);
    EXPECT_EQ(pointsHeld(*restored), pointsHeld(curve));
    EXPECT_EQ(restored->GetPointArray()->owned, 1);
    EXPECT_EQ(restored->AreBoundsValid(), 1);
    EXPECT_EQ(restored->GetBounds(), curve.GetBounds());
    EXPECT_EQ(restored->GetStartPoint(), (GShortPoint{1, 2}));
    EXPECT_EQ(restored->GetEndPoint(), (GShortPoint{11, 12}));
    EXPECT_EQ(restored->GetThirdPoint(), (GShortPoint{-13, 14}));
    EXPECT_EQ(restored->GetCurveOption(), 0) << "not stored";
    EXPECT_TRUE(restored->IsSameContents(&curve));
}

TEST(GPointListGraphic, ListsOfAnyLengthComeBackWhole) {
    // The points are read in runs of 1,024: within one run, at its end, and past it.
    for (const size_t n : {size_t{1}, size_t{1024}, size_t{1025}, size_t{2500}}) {
        SCOPED_TRACE(n);
        Points given;
        for (size_t i = 0; i < n; ++i)
            given.push_back({SHORT(i), SHORT(-SHORT(i % 700))});
        // Closing the list with its first point keeps the constructor from reordering it, so the
        // restored list can be compared with given directly; the y values stay within -699 to 0.
        given.push_back(given.front());
        const GPolygonGraphic polygon(pointsOf(given, false), nullptr, 0);
        const std::unique_ptr<GPolygonGraphic> restored = roundTrip(polygon);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(pointsHeld(*restored), given);
    }
}

TEST(GPointListGraphic, StoredForm) {
    // In the expected bytes each of the three points appears as two little-endian 16-bit values, x
    // then y, with -2 written as 0xFFFE.
    Points given{{1, -2}, {0x1234, 3}, {1, -2}};
    const GPolygonGraphic polygon(pointsOf(given, false), nullptr, 4);
    const std::string graphicPart = commandPartWithoutBody(polygon) + le32(1);
    EXPECT_EQ(fieldsOnFile(polygon), graphicPart + le32(1) + le32(2) + le32(3) + le16(1) +
                                         le16(0xFFFE) + le16(0x1234) + le16(3) + le16(1) +
                                         le16(0xFFFE) + le32(0) + std::string(20, '\0') + le32(1));
    expectCountsMatchSaves(polygon);

    const GRectangleGraphic rectangle({1, 2, 3, 4}, nullptr, 0);
    EXPECT_EQ(fieldsOnFile(rectangle), commandPartWithoutBody(rectangle) + le32(1) + le32(1) +
                                           le32(2) + le32(0) + le32(1) + le16(1) + le16(2) +
                                           le16(3) + le16(4) + std::string(12, '\0') + le32(1));
}

TEST(GPointListGraphic, ARestoreCutShortOrOfAnotherVersionKeepsThePoints) {
    Points given{{1, 2}, {3, 4}, {1, 2}};
    const GPolygonGraphic stored(pointsOf(given, true), nullptr, 0);
    const std::string graphicPart = commandPartWithoutBody(stored) + le32(1);
    // held differs from the stored points, so a restore that changed anything would show.
    Points held{{9, 9}, {8, 8}, {9, 9}};
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each input goes wrong in a different place: a point count far larger than the bytes that
    // follow, a version field of 2 where 1 was written, and the stored form with its last 8 bytes
    // cut off.
    const Case cases[] = {
        {"a count beyond the input",
         graphicPart + le32(1) + le32(2) + le32(0x3FFFFFFF) + le16(1) + le16(2)},
        {"another version", graphicPart + le32(2) + le32(2) + le32(0)},
        {"cut in the extra points",
         fieldsOnFile(stored).substr(0, fieldsOnFile(stored).size() - 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPolygonGraphic target(pointsOf(held, true), nullptr, 0);
        withFile(c.bytes, [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
        EXPECT_EQ(pointsHeld(target), held);
    }
}

TEST(GPointListGraphic, EqualityComparesPointsExtraPointsAndValidBounds) {
    Points a{{1, 1}, {2, 2}, {1, 1}};
    Points b{{1, 1}, {2, 3}, {1, 1}};
    const GPolygonGraphic first(pointsOf(a, false), nullptr, 0);
    // The pointsOf flag plays no part in equality, since an owned list equals a borrowed one with
    // the same points; a changed point, end point, rectangle or last constructor argument each
    // make the contents differ.
    EXPECT_TRUE(GPolygonGraphic(pointsOf(a, true), nullptr, 0).IsSameContents(&first));
    EXPECT_FALSE(GPolygonGraphic(pointsOf(b, true), nullptr, 0).IsSameContents(&first));
    GPolygonGraphic otherEnd(pointsOf(a, false), nullptr, 0);
    otherEnd.SetEndPoint({1, 0});
    EXPECT_FALSE(otherEnd.IsSameContents(&first));
    GRectangleGraphic r1({0, 0, 1, 1}, nullptr, 0);
    GRectangleGraphic r2({0, 0, 1, 2}, nullptr, 0);
    EXPECT_FALSE(r1.IsSameContents(&r2));
    EXPECT_FALSE(GRectangleGraphic({0, 0, 1, 1}, nullptr, 1).IsSameContents(&r1));
}

// --- Paths ----------------------------------------------------------------------------------

TEST(GPathGraphic, BoundsWidenOverFiguresAndNestedPaths) {
    // The outer rectangle {10,5,20,10} and the nested one {0,30,5,40} widen to {0,5,20,40}.
    // GetBounds writes into the rectangle passed and returns it, and the second call shows a path
    // whose only child is an empty composite setting it to an empty rectangle instead of keeping
    // {0,5,20,40}.
    GPathGraphic path;
    path.AddChild(new GRectangleGraphic({10, 5, 20, 10}, nullptr, 0));
    auto* inner = new GPathGraphic;
    inner->AddChild(new GRectangleGraphic({0, 30, 5, 40}, nullptr, 0));
    path.AddChild(inner);
    GShortRect bounds{7, 7, 7, 7};
    EXPECT_EQ(&path.GetBounds(bounds), &bounds);
    EXPECT_EQ(bounds, (GShortRect{0, 5, 20, 40}));

    GPathGraphic empty;
    empty.AddChild(new GGraphicComposite);
    EXPECT_EQ(empty.GetBounds(bounds), (GShortRect{}));
}

TEST(GPathGraphic, SearchesDoNotEnterTheFigures) {
    // The path's key is 3 and the figure's is 77: lookups by key or class id and the child
    // iterator stop at the path, while the member iterator and the child operations still reach
    // the figure.
    GPathGraphic path(nullptr, 3);
    auto* figure = new GRectangleGraphic({0, 0, 1, 1}, nullptr, 77);
    path.AddChild(figure);
    EXPECT_EQ(path.FindByKey(77), nullptr);
    EXPECT_EQ(path.FindByKey(3), &path);
    EXPECT_EQ(path.FindByClassId(GRectangleGraphic::kClassId), nullptr);
    EXPECT_EQ(path.AsComposite(), nullptr);
    const std::unique_ptr<MChildIterator> children(path.NewChildIterator());
    EXPECT_FALSE(children->Advance());
    const std::unique_ptr<MChildIterator> figures(path.NewMemberIterator());
    ASSERT_TRUE(figures->Advance());
    EXPECT_EQ(figures->Current(), figure);
    EXPECT_EQ(path.ChildCount(), 1u);
    EXPECT_EQ(path.RemoveChildByKey(77), figure) << "the child operations still work";
    delete figure;
}

TEST(GPathGraphic, TheFlagSurvivesCopyAndStore) {
    GPathGraphic path;
    // The flag starts at 0 and, once set, is kept by duplicate and by a store and restore, and it
    // takes part in IsSameContents.
    EXPECT_EQ(path.GetPathFlag(), 0);
    path.SetPathFlag();
    EXPECT_EQ(path.GetPathFlag(), 1);
    const std::unique_ptr<GPathGraphic> copy(path.duplicate());
    EXPECT_EQ(copy->GetPathFlag(), 1);
    const std::unique_ptr<GPathGraphic> restored = roundTrip(path);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetPathFlag(), 1);
    GPathGraphic unflagged;
    EXPECT_FALSE(unflagged.IsSameContents(&path));
}

} // namespace
