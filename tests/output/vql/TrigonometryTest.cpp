#include "output/vql/Trigonometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Trigonometry, SineAndCosineFromTheTable) {
    const struct {
        int16_t angle;
        int32_t sine;
    } cases[] = {{900, 32768},
                 {0, 0},
                 {-900, -32768},
                 {300, 16384},
                 {3900, 16384},
                 {905, 32765},
                 {895, 32765},
                 {1800, 0},
                 {2700, -32768},
                 {-300, -16384},
                 {3600, 0},
                 {-3600, 0},
                 {32767, Sine(32767 % 3600)},
                 {450, 23170}};
    for (const auto& c : cases)
        EXPECT_EQ(Sine(c.angle), c.sine) << c.angle;
    EXPECT_EQ(Cosine(0), 32768);
    EXPECT_EQ(Cosine(900), 0);
    EXPECT_EQ(Cosine(2700), 0);
    EXPECT_EQ(Cosine(1800), -32768);
    // Whole degrees come from the table itself: entry 38 is one above the rounded-down value.
    EXPECT_EQ(Sine(380), 40348 / 2);
    // Within a step of the true sine everywhere.
    for (int angle = -3600; angle <= 3600; ++angle) {
        const double exact = 32768.0 * std::sin(angle * M_PI / 1800.0);
        EXPECT_NEAR(Sine(int16_t(angle)), exact, 12.0) << angle;
    }
}

TEST(Trigonometry, DirectionOfAVectorOnThePage) {
    const struct {
        int32_t dx, dy;
        int16_t angle;
    } cases[] = {{10, 0, 0},
                 {0, -10, 900},
                 {-10, 0, 1800},
                 {0, 10, 2700},
                 {10, -10, 450},
                 {0, 0, 0},
                 {-10, -10, 1350},
                 {-10, 10, 2250},
                 {10, 10, 3150},
                 {100, -1, 5},
                 {1, -100, 895},
                 {100, 1, 3595},
                 // The interpolation truncates: 30 degrees reads as 29.9.
                 {1732, -1000, 299},
                 {-1000, -1732, 1199}};
    for (const auto& c : cases)
        EXPECT_EQ(Direction(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
    // Far beyond 16 bits the ratio is still taken exactly.
    EXPECT_EQ(Direction(2000000000, -2000000000), 450);
}

TEST(Trigonometry, ArcSegmentsOfAtMostAQuarterTurn) {
    int32_t step = 0;
    int32_t segments = 0;
    int32_t handle = 0;
    EXPECT_EQ(ArcSteps(0, 900, step, segments, handle), handle);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(step, 900);
    // 4/3 tan(22.5 degrees) of 5000.
    EXPECT_NEAR(handle, 2761, 3);
    ArcSteps(0, 901, step, segments, handle);
    EXPECT_EQ(segments, 2);
    EXPECT_EQ(step, 450);
    ArcSteps(900, 0, step, segments, handle);
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(step, 900);
    ArcSteps(100, 100, step, segments, handle);
    EXPECT_EQ(segments, 0);
    EXPECT_EQ(step, 1);
    // Angles never reduced keep their last turn.
    ArcSteps(0, 15000, step, segments, handle);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(step, 600);
    ArcSteps(0, 7200, step, segments, handle);
    EXPECT_EQ(segments, 4);
    ArcSteps(-20000, 20000, step, segments, handle);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(step, 400);
}

TEST(Trigonometry, ArcPointsInTheCallersArray) {
    GShortPoint points[kArcPointCapacity + 1];
    int32_t count = 0;
    ASSERT_EQ(ArcToBeziers(points, kArcPointCapacity, count, 0, 0, 1000, 1000, 0, 900), 1);
    EXPECT_EQ(count, 4);
    // From angle2 back to angle1: top of the circle to its right end.
    EXPECT_EQ(points[0], (GShortPoint{0, -1000}));
    EXPECT_EQ(points[3], (GShortPoint{1000, 0}));
    EXPECT_EQ(points[1].y, -1000);
    EXPECT_NEAR(points[1].x, 552, 2);
    EXPECT_EQ(points[2].x, 1000);
    EXPECT_NEAR(points[2].y, -552, 2);

    ASSERT_EQ(ArcToBeziers(points, kArcPointCapacity, count, 0, 0, 1000, 1000, 0, 901), 1);
    EXPECT_EQ(count, 7);

    // No sweep: the start point alone.
    points[0] = {77, 77};
    ASSERT_EQ(ArcToBeziers(points, kArcPointCapacity, count, 10, 20, 100, 50, 0, 0), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(points[0], (GShortPoint{110, 20}));

    // Points that would not fit are not written.
    points[0] = {5, 5};
    EXPECT_EQ(ArcToBeziers(points, 6, count, 0, 0, 100, 100, 0, 901), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(points[0], (GShortPoint{5, 5}));
    EXPECT_EQ(ArcToBeziers(points, kArcPointCapacity, count, 0, 0, 100, 100, 0, 30000), 1);
    EXPECT_LE(count, kArcPointCapacity);
}

TEST(Trigonometry, EllipseArcsFromTwoPoints) {
    GShortPoint points[kArcPointCapacity];
    int32_t count = 0;
    const GShortRect bounds{0, 0, 200, 100};
    // Equal points: the whole ellipse, starting and ending at the point's direction.
    ASSERT_EQ(
        EllipseArcToBeziers(bounds, {200, 50}, {200, 50}, 0, points, kArcPointCapacity, count),
        points);
    EXPECT_EQ(count, 13);
    EXPECT_EQ(points[0], (GShortPoint{200, 50}));
    EXPECT_EQ(points[12], (GShortPoint{200, 50}));

    // From the right end (0) to the top (900), traced from the top back; reversed when the
    // direction flag is 1.
    ASSERT_NE(EllipseArcToBeziers(bounds, {200, 50}, {100, 0}, 0, points, kArcPointCapacity, count),
              nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(points[0], (GShortPoint{100, 0}));
    EXPECT_EQ(points[3], (GShortPoint{200, 50}));
    const GShortPoint forward[4] = {points[0], points[1], points[2], points[3]};
    ASSERT_NE(EllipseArcToBeziers(bounds, {100, 0}, {200, 50}, 1, points, kArcPointCapacity, count),
              nullptr);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points[i], forward[3 - i]) << i;

    EXPECT_EQ(EllipseArcToBeziers(bounds, {1, 1}, {1, 1}, 0, points, 12, count), nullptr);
}

} // namespace
