/*
 * Tests for KvBitArray and the free byte helpers. Bit i lives in byte i / 8 at bit i % 8, so
 * setting bits 3 and 9 gives bytes 08 and 02. Storage bits past the length in the last byte are
 * ignored by counting, equality, hashing and searching. KvErrorCapture records the message and
 * type of each reported error, so invalid lengths and indices can be checked without ending the
 * test.
 */
#include "kv/KvBitArray.h"
#include "kv/KvError.h"
#include "kv/KvUtility.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

namespace {

TEST(KvBitArray, EmptyArrayHasNoBytes) {
    KvBitArray bits(0);
    EXPECT_EQ(bits.data(), nullptr);
    EXPECT_EQ(bits.countOnes(), 0u);
    EXPECT_TRUE(bits.isAll(true));
    EXPECT_TRUE(bits.isAll(false));
    EXPECT_EQ(bits.hash(), 0u);
    EXPECT_EQ(bits.firstOne(), KV_NPOS);
    EXPECT_EQ(bits.firstZero(), KV_NPOS);
}

TEST(KvBitArray, BitsPastTheLengthAreNotPartOfTheValue) {
    // Ten bits need two bytes, and the true fill sets all 16 stored bits. The six past the length
    // must not show in countOnes, isAll, equals or hash.
    KvBitArray ones(10, true);
    ASSERT_EQ(ones.byteCount(), 2u);
    EXPECT_EQ(ones.data()[0], 0xFF);
    EXPECT_EQ(ones.data()[1], 0xFF);
    EXPECT_EQ(ones.countOnes(), 10u);
    EXPECT_TRUE(ones.isAll(true));
    EXPECT_EQ(ones.firstZero(), KV_NPOS) << "bits 10 to 15 are clear in no sense";

    const uint8_t trimmed[] = {0xFF, 0x03};
    KvBitArray other(trimmed, 10);
    EXPECT_TRUE(ones.equals(other));
    EXPECT_EQ(ones.hash(), other.hash());

    const uint8_t differs[] = {0xFF, 0x01};
    EXPECT_FALSE(ones.equals(KvBitArray(differs, 10)));
    EXPECT_FALSE(ones.equals(KvBitArray(9, true))) << "lengths differ";
}

TEST(KvBitArray, HashFoldsWholeBytesThenTheMaskedTail) {
    const uint8_t one[] = {0x01};
    // For a whole byte, the length 8 rotated left by 5 gives 0x100, and XOR with the byte 0x01
    // gives 0x101.
    EXPECT_EQ(KvBitArray(one, 8).hash(), 0x101u);
    // Length 3: h = (0x05 & 0x07) XOR (3 rotated right by 27) = 5 ^ (3 << 5).
    const uint8_t tail[] = {0xFD};
    EXPECT_EQ(KvBitArray(tail, 3).hash(), 0x65u);
}

TEST(KvBitArray, GrowingClearsTheNewBits) {
    KvBitArray bits(10, true);
    // Growing from 10 to 20 bits adds a third byte. It must also clear the top of the old second
    // byte, which the true fill had set.
    bits.setLength(20);
    EXPECT_EQ(bits.length(), 20u);
    EXPECT_EQ(bits.countOnes(), 10u);
    EXPECT_EQ(bits.firstZero(), 10u);
    for (uint32_t i = 10; i < 20; ++i)
        EXPECT_FALSE(bits.testBit(i)) << i;

    // Within the same last byte the new bits must read as 0 as well.
    KvBitArray same(10, true);
    same.setLength(14);
    EXPECT_EQ(same.byteCount(), 2u);
    EXPECT_EQ(same.countOnes(), 10u);
    EXPECT_EQ(same.firstZero(), 10u);

    // Shrinking and growing back does not bring cut bits back.
    KvBitArray back(16, true);
    // Shrinking to 3 bits keeps one byte. Growing back to 16 then clears bits 3 onward, so only
    // three ones remain.
    back.setLength(3);
    EXPECT_EQ(back.byteCount(), 1u);
    back.setLength(16);
    EXPECT_EQ(back.countOnes(), 3u);
    back.setLength(0);
    EXPECT_EQ(back.data(), nullptr);
}

TEST(KvBitArray, SetTestAndSearch) {
    KvBitArray bits(12);
    bits.setBit(9);
    bits.setBit(3);
    EXPECT_EQ(bits.data()[0], 0x08);
    EXPECT_EQ(bits.data()[1], 0x02);
    EXPECT_EQ(bits.firstOne(), 3u);
    EXPECT_EQ(bits.firstZero(), 0u);
    bits.clearBit(3);
    EXPECT_EQ(bits.firstOne(), 9u);
    bits.fillWith(true);
    bits.clearBit(11);
    EXPECT_EQ(bits.firstZero(), 11u);
    EXPECT_FALSE(bits.isAll(true));
}

TEST(KvBitArray, CombinationsWorkByteByByte) {
    const uint8_t a[] = {0xF0, 0x01};
    const uint8_t b[] = {0x3C, 0x01};
    KvBitArray x(a, 9), y(b, 9);
    // The operators work byte by byte: 0xF0 & 0x3C = 0x30, 0xF0 | 0x3C = 0xFC and 0xF0 ^ 0x3C =
    // 0xCC. Bit 8 is set in both operands, so the XOR leaves it clear and counts four ones.
    EXPECT_EQ((x & y).data()[0], 0x30);
    EXPECT_EQ((x | y).data()[0], 0xFC);
    EXPECT_EQ((x ^ y).data()[0], 0xCC);
    EXPECT_EQ((x ^ y).countOnes(), 4u);
    // Inversion flips the stored bits, so 0xF0 becomes 0x0F and bit 8, set in x, becomes clear.
    KvBitArray inverted = ~x;
    EXPECT_EQ(inverted.data()[0], 0x0F);
    EXPECT_EQ(inverted.countOnes(), 4u) << "only bit 8 of the second byte counts";
}

TEST(KvBitArray, IndexAndLengthErrors) {
    KvErrorCapture capture;
    KvBitArray eight(8), nine(9);
    // Operands of unequal length report a KvLogicError, and the result is an empty array.
    KvBitArray result = eight & nine;
    EXPECT_EQ(capture.last(), "[NEVECL] Unequal vector lengths: 8 versus 9");
    EXPECT_EQ(*capture.errors().back().type, typeid(KvLogicError));
    EXPECT_EQ(result.length(), 0u);

    // An index at the length reports an index error and reads as false. KV_NPOS gets its own
    // KvIndexError message, and the set does not happen.
    EXPECT_FALSE(eight.testBit(8));
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (8) for collection or string with 8 elements");
    eight.setBit(KV_NPOS);
    EXPECT_EQ(capture.last(), "[NPOSINDEX] The value KV_NPOS cannot be used as an index.");
    EXPECT_EQ(*capture.errors().back().type, typeid(KvIndexError));
    EXPECT_TRUE(eight.isAll(false));
}

TEST(KvBitArray, CopiesOwnTheirBytes) {
    KvBitArray a(5, true);
    // Copies and assignments allocate their own bytes: changing b leaves a alone, and after a = b
    // the data pointers still differ.
    KvBitArray b(a);
    b.clearBit(0);
    EXPECT_TRUE(a.isAll(true));
    a = b;
    EXPECT_TRUE(a.equals(b));
    EXPECT_NE(a.data(), b.data());
    assignToItself(a);
    EXPECT_EQ(a.countOnes(), 4u);
}

TEST(KvByteOperations, CombineAndTriangleMask) {
    uint8_t dst[] = {0x0F, 0xF0, 0xAA};
    const uint8_t src[] = {0xFF, 0x0F, 0x55};
    // The helpers combine only the first n bytes of src into dst, in place. The OR gives FF FF AA,
    // the XOR with FF 0F 55 gives 00 F0 FF, and the AND gives 00 00 55.
    orBytes(dst, src, 2);
    EXPECT_EQ(dst[0], 0xFF);
    EXPECT_EQ(dst[1], 0xFF);
    EXPECT_EQ(dst[2], 0xAA) << "only n bytes";
    xorBytes(dst, src, 3);
    EXPECT_EQ(dst[0], 0x00);
    EXPECT_EQ(dst[2], 0xFF);
    andBytes(dst, src, 3);
    EXPECT_EQ(dst[1], 0x00);
    EXPECT_EQ(dst[2], 0x55);

    uint8_t m[4][4];
    // makeTriangleMask fills the 4 by 4 table with 0xFF strictly below the diagonal and 0
    // elsewhere.
    makeTriangleMask(m);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(m[row][col], col < row ? 0xFF : 0x00) << row << "," << col;
}

} // namespace
