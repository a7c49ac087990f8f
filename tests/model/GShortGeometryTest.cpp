/*
 * Checks that GShortRect::Intersect writes the common area or all zeros into its output and
 * returns that output, and that GShortPoint is two 16-bit coordinates starting at the origin.
 */
#include "model/GShortGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(GShortRect, IntersectKeepsTheCommonAreaOrGivesZeros) {
    struct Case {
        const char* name;
        GShortRect a;
        GShortRect b;
        GShortRect expected;
    };
    const Case cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, -5, 20, 8}, {5, 0, 10, 8}},
        {"one inside the other", {-100, -100, 100, 100}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"touching edges have no area", {0, 0, 10, 10}, {10, 0, 20, 10}, {}},
        {"apart", {0, 0, 10, 10}, {-30, -30, -20, -20}, {}},
        {"an empty rectangle", {5, 5, 5, 9}, {0, 0, 10, 10}, {}},
    };
    for (const Case& c : cases) {
        // The output starts as 9s, so a stale value would show if Intersect skipped the write.
        GShortRect out{9, 9, 9, 9};
        EXPECT_EQ(&c.a.Intersect(c.b, out), &out) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        // Swapping the operands must give the same result.
        EXPECT_EQ(c.b.Intersect(c.a, out), c.expected) << c.name << ", the other way round";
    }
}

TEST(GShortPoint, IsTwoSigned16BitCoordinatesStartingAtTheOrigin) {
    const GShortPoint origin;
    EXPECT_EQ(origin, (GShortPoint{0, 0}));
    EXPECT_EQ(sizeof(GShortPoint), 4u);
}

} // namespace
