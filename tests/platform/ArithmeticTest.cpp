#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ArithmeticTest, MulDivRoundsHalfAwayFromZeroAndFailsWithMinusOne) {
    struct Case {
        int number, numerator, denominator, expected;
    } cases[] = {
        {50, 600, 72, 417}, // a watermark's 50 points at 600 dots per inch
        {99, 96, 72, 132},  // exact
        {7, 1, 2, 4},       // a half goes away from zero
        {-7, 1, 2, -4},     // on both sides
        {5, 3, -2, -8},     // a negative denominator too
        {-5, -3, -2, -8},
        {1, 1, 0, -1},             // no denominator
        {INT_MAX, INT_MAX, 1, -1}, // too large
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},     // the smallest number fits
        {INT_MIN, -1, 1, -1},         // its negation does not
        {46341, 46341, 1, -1},        // the product alone would not fit in 32 bits
        {46341, 46341, 46341, 46341}, // but the quotient does
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

} // namespace
