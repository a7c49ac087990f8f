/*
 * Tests that GAngle reduces any float number of degrees into [0, 360), NaN, infinities and the
 * largest magnitudes included, and that it matches bit for bit a loop that removes one turn at a
 * time wherever that loop can finish. It also tests that Sin and Cos take degrees, and the
 * truncation helpers: toward zero into 64 bits (saturating at the ends, 0 for NaN and infinities),
 * then wrapped into 16 bits. steppedReduction is the reference for the bit-for-bit comparisons.
 */
#include "graphics/GAngle.h"
#include "graphics/Truncate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The reduction as the stored angles were reduced, step by step.
float steppedReduction(float degrees) {
    // Once 360 no longer changes a float of this size, this loop would never end, so it only
    // serves the moderate values of the bit-for-bit test.
    while (degrees >= 360.0f)
        degrees -= 360.0f;
    while (degrees < 0.0f)
        degrees += 360.0f;
    return degrees;
}

TEST(GAngle, ReducesIntoTheTurn) {
    EXPECT_EQ(GAngle(370.0f).Degrees(), 10.0f);
    EXPECT_EQ(GAngle(-10.0f).Degrees(), 350.0f);
    EXPECT_EQ(GAngle(359.5f).Degrees(), 359.5f);
    EXPECT_EQ(GAngle(720.0f).Degrees(), 0.0f);
    EXPECT_EQ(GAngle(-720.0f).Degrees(), 0.0f);
    EXPECT_EQ(GAngle().Degrees(), 0.0f);
    GAngle assigned;
    assigned = 450.0f;
    EXPECT_EQ(assigned.Degrees(), 90.0f);
}

// -1e-6 plus 360 rounds to exactly 360.0f, since 360 is far coarser than 1e-6 at that size, so the
// reduction must turn a landing on 360 into 0 and not return 360.
TEST(GAngle, TheTurnItselfIsZero) {
    const struct {
        float degrees, reduced;
    } cases[] = {{360.0f, 0.0f},    {725.0f, 5.0f}, {-30.0f, 330.0f}, {-360.0f, 0.0f},
                 {-730.0f, 350.0f}, {-1e-6f, 0.0f}, {-1e-30f, 0.0f},  {-360.00003f, 359.99997f}};
    for (const auto& c : cases) {
        GAngle assigned(123.0f);
        assigned = c.degrees;
        EXPECT_EQ(GAngle(c.degrees).Degrees(), c.reduced) << c.degrees;
        // Assigning a float must give exactly the bits that constructing from it gives, starting
        // from a different angle, so the old value must not leak into the new one.
        EXPECT_EQ(std::bit_cast<uint32_t>(assigned.Degrees()),
                  std::bit_cast<uint32_t>(GAngle(c.degrees).Degrees()))
            << c.degrees;
    }
    // The smallest negative denormal rounds up to a full turn once a turn is added, and so it must
    // also come out as 0.
    EXPECT_EQ(GAngle(-std::numeric_limits<float>::denorm_min()).Degrees(), 0.0f);
}

// -0.0 is not below 0.0, so no turn is added and its sign bit survives: 0x80000000 is the IEEE
// pattern of negative zero.
TEST(GAngle, KeepsNegativeZeroWithItsSign) {
    const float reduced = GAngle(-0.0f).Degrees();
    EXPECT_EQ(std::bit_cast<uint32_t>(reduced), 0x80000000u);
}

TEST(GAngle, AgreesBitForBitWithWholeTurnsTakenOneByOne) {
    for (float degrees :
         {1000.1f, -1000.1f, 123456.7f, -98765.4f, 3.0e6f, -7.5e6f, -360.0f, -720.0f, 1080.0f}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(GAngle(degrees).Degrees()),
                  std::bit_cast<uint32_t>(steppedReduction(degrees)))
            << degrees;
    }
}

TEST(GAngle, AlwaysEndsAndStaysInTheTurn) {
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities have no remainder modulo 360, and each is expected as 0 so that the
    // result still lies in the turn.
    EXPECT_EQ(GAngle(std::numeric_limits<float>::quiet_NaN()).Degrees(), 0.0f);
    EXPECT_EQ(GAngle(inf).Degrees(), 0.0f);
    EXPECT_EQ(GAngle(-inf).Degrees(), 0.0f);
    // Where steps of 360 would round (from 2^26 on), and where they no longer move the value.
    for (float degrees : {1.0e9f, -1.0e9f, 8.5e9f, 1.0e10f, -1.0e10f, 3.0e38f, -3.0e38f,
                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}) {
        const float reduced = GAngle(degrees).Degrees();
        EXPECT_GE(reduced, 0.0f) << degrees;
        EXPECT_LT(reduced, 360.0f) << degrees;
        // The exact remainder: whole turns removed, nothing else.
        EXPECT_EQ(reduced, std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f)) << degrees;
    }
}

TEST(GAngle, SineAndCosine) {
    EXPECT_NEAR(GAngle(90.0f).Sin(), 1.0, 1e-7);
    EXPECT_NEAR(GAngle(90.0f).Cos(), 0.0, 1e-7);
    EXPECT_NEAR(GAngle(-30.0f).Sin(), -0.5, 1e-6);
}

// 9223372036854775808.0 is 2^63, one past the largest int64, so it saturates. -32769.7 truncates
// to -32769 and wraps to 32767. 196613.5 truncates to 196613, which is 3 * 65536 + 5, and wraps to
// 5.
TEST(Truncate, TowardZeroIn64BitsThenWrappedTo16) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TruncateToInt64(-1.5), -1);
    EXPECT_EQ(TruncateToInt64(1.9), 1);
    EXPECT_EQ(TruncateToInt64(std::nan("")), 0);
    EXPECT_EQ(TruncateToInt64(inf), 0);
    EXPECT_EQ(TruncateToInt64(-inf), 0);
    EXPECT_EQ(TruncateToInt64(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncateToInt64(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncateToInt64(9223372036854775808.0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncateToInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncateToShort(32768.0), -32768);
    EXPECT_EQ(TruncateToShort(-32769.7), 32767);
    EXPECT_EQ(TruncateToShort(65536.0 * 3 + 5.5), 5);
    EXPECT_EQ(AddWrapped(32767, 1), -32768);
}

} // namespace
