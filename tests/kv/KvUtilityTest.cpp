/*
 * Checks the small helpers of the kv layer: the capacity growth rule and its overflow error, a
 * binary search over a raw array that reports where a miss ended, the library version word, and
 * the small block pool's size classes and per-class cache. KvErrorCapture collects the errors
 * raised while it lives, so a test can read the last message and its type.
 */
#include "kv/KvUtility.h"
#include "kv/KvSmallBlockPool.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KvNextCapacity, GrowthRule) {
    struct Row {
        uint32_t current, size, expected;
    };
    // The rows fit one rule: below 16 the answer is 16, otherwise the capacity doubles, unless
    // doubling passes 0xFFFFFFFF / size, when it grows halfway to that limit. For example,
    // 0x20000000 x 4 has the limit 0x3FFFFFFF and gets 0x20000000 + 0x1FFFFFFF / 2 = 0x2FFFFFFF.
    const Row rows[] = {
        {0, 4, 16},
        {15, 4, 16},
        {16, 4, 32},
        {100, 1, 200},
        {0x7FFFFFFF, 1, 0xFFFFFFFE},
        // Past 2 GiB: what still fits below 4 GiB.
        {0x80000000u, 1, 0x7FFFFFFF + 0x40000000u},
        {0x20000000u, 4, 0xFFFFFFFFu / 8 + 0x10000000u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KvNextCapacity(row.current, row.size), row.expected)
            << row.current << " x " << row.size;
}

TEST(KvNextCapacity, OverflowRaisesAndAnswersZero) {
    KvErrorCapture capture;
    // 0x40000000 elements of 4 bytes are already past the limit of 0x3FFFFFFF, so no growth is
    // left.
    EXPECT_EQ(KvNextCapacity(0x40000000u, 4), 0u);
    EXPECT_EQ(capture.last(), "[OVFLOW] Overflow error -> \"Buffer may not resize larger "
                              "than\" <- (4294967295 max characters)");
    EXPECT_EQ(*capture.errors().back().type, typeid(KvIndexError));
}

// Comparator in the qsort style the search calls: negative, zero or positive as the element is
// below, equal to or above the key, found by comparing rather than subtracting.
int compareInts(const void* element, const void* key) {
    int e = *static_cast<const int*>(element), k = *static_cast<const int*>(key);
    return e < k ? -1 : e > k ? 1 : 0;
}

TEST(KvBinarySearch, FindsOrReportsWhereItEnded) {
    const int values[] = {1, 3, 5};
    size_t index = 99;
    int key = 5;
    EXPECT_TRUE(KvBinarySearch(&key, values, 3, sizeof(int), compareInts, index));
    EXPECT_EQ(index, 2u);
    key = 4;
    EXPECT_FALSE(KvBinarySearch(&key, values, 3, sizeof(int), compareInts, index));
    key = 1;
    EXPECT_TRUE(KvBinarySearch(&key, values, 3, sizeof(int), compareInts, index));
    EXPECT_EQ(index, 0u);
    key = 0;
    // On a miss the index holds where the search stopped: 0 for a key below all values, the last
    // index (2, not 3) for one above them, and 0 for an empty array.
    EXPECT_FALSE(KvBinarySearch(&key, values, 3, sizeof(int), compareInts, index));
    EXPECT_EQ(index, 0u);
    key = 9;
    EXPECT_FALSE(KvBinarySearch(&key, values, 3, sizeof(int), compareInts, index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(KvBinarySearch(&key, nullptr, 0, sizeof(int), compareInts, index));
    EXPECT_EQ(index, 0u);

    std::vector<int> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(2 * i);
    for (int i = 0; i < 1000; ++i) {
        key = 2 * i;
        ASSERT_TRUE(
            KvBinarySearch(&key, many.data(), many.size(), sizeof(int), compareInts, index));
        ASSERT_EQ(index, size_t(i));
        key = 2 * i + 1;
        ASSERT_FALSE(
            KvBinarySearch(&key, many.data(), many.size(), sizeof(int), compareInts, index));
        // A miss between two even values never leaves the index past the last element.
        ASSERT_LT(index, many.size());
    }
}

TEST(KvLibraryVersion, Is0x700) { EXPECT_EQ(KvLibraryVersion(), 0x700u); }

TEST(KvSmallBlockPool, SizeClassesShareBlocksAndHoldFive) {
    // Starting with an empty cache means the address checks below see only blocks freed in this
    // test.
    smallBlockClearCache();
    void* p = smallBlockAlloc(4);
    smallBlockFree(p, 4);
    EXPECT_EQ(smallBlockAlloc(3), p) << "3 and 4 bytes share a class";
    smallBlockFree(p, 3);
    void* six = smallBlockAlloc(5);
    EXPECT_NE(six, p) << "5 bytes are the 6-byte class";
    smallBlockFree(six, 6);

    void* blocks[6];
    for (void*& block : blocks)
        block = smallBlockAlloc(10);
    for (void* block : blocks)
        smallBlockFree(block, 10);
    // The five cached come back newest first; the sixth, freed last, would have been the
    // newest, so it went back to the heap (which may hand the same address out again).
    for (int i = 4; i >= 0; --i)
        EXPECT_EQ(smallBlockAlloc(9), blocks[i]);
    // The five blocks are freed again, and the final clear empties the cache for whatever runs
    // next.
    for (int i = 0; i < 5; ++i)
        smallBlockFree(blocks[i], 10);

    void* large = smallBlockAlloc(11);
    smallBlockFree(large, 11);
    smallBlockClearCache();
}

} // namespace
