#include "output/raster/ByteMatchMasks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Bytes from a small alphabet, so that about a third of the positions agree; each string sits
// exactly at the end of its buffer, so that a compare reaching past it shows under the
// sanitizer.
TEST(ByteMatchMasksTest, AgreeWithAByteLoopAtEveryLengthAndAgainstItselfOneByteOn) {
    std::mt19937 random(31);
    for (size_t count = 0; count <= 300; ++count) {
        std::vector<BYTE> a(count + 1), b(count);
        for (BYTE& x : a)
            x = BYTE(random() % 3);
        for (BYTE& x : b)
            x = BYTE(random() % 3);
        size_t against = 0, itself = 0;
        for (size_t k = 0; k < count; ++k) {
            against += a[k] == b[k];
            itself += a[k] == a[k + 1];
        }
        EXPECT_EQ(ByteMatchCount(a.data(), b.data(), count), against) << count << " bytes";
        EXPECT_EQ(ByteMatchCount(a.data(), a.data() + 1, count), itself) << count << " bytes";

        std::vector<uint64_t> masks(count / 64);
        ByteMatchMasks(a.data(), b.data(), masks.size(), masks.data());
        for (size_t k = 0; k < 64 * masks.size(); ++k)
            ASSERT_EQ((masks[k / 64] >> (k % 64)) & 1, uint64_t(a[k] == b[k]))
                << "position " << k << " of " << count;
    }
}

// More than 255 equal bytes in a row: a lane that counts them must not wrap.
TEST(ByteMatchMasksTest, CountsLongStretchesOfEqualBytes) {
    const std::vector<BYTE> a(21048, 7);
    EXPECT_EQ(ByteMatchCount(a.data(), a.data(), a.size()), a.size());
    EXPECT_EQ(ByteMatchCount(a.data(), a.data() + 1, a.size() - 1), a.size() - 1);
}

} // namespace
