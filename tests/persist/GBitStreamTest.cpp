/*
 * Tests a bit stream that packs values into bytes, most significant bit first, over an output
 * stream and unpacks them from an input stream. Each test builds a GBitStream on a string stream,
 * on a FixedOutput of limited room, or on no stream at all. It then checks the bytes written, the
 * values read back, and how the ok flag behaves after end of input, a missing stream, Flush and a
 * failed write.
 */
#include "persist/GBitStream.h"
#include "tests/persist/FixedOutput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(GBitStream, WritesMostSignificantBitFirstAndPadsWithZeros) {
    std::ostringstream out;
    {
        GBitStream bits(out);
        EXPECT_TRUE(bits.WriteBits(5, 3));
        EXPECT_TRUE(bits.WriteBit(1));
        EXPECT_TRUE(bits.WriteBits(0x3FF, 10));
        EXPECT_TRUE(bits.WriteBits(0xFF, 2)) << "only the low count bits";
        EXPECT_TRUE(bits.WriteBit(0));
        EXPECT_TRUE(bits.WriteBit(7)) << "any non-zero is a 1 bit";
        // The destructor flushes the pending bits.
    }
    // Eighteen bits in all: 10111111 gives 0xBF, 11111111 gives 0xFF, and the last byte holds 0 1
    // plus six pad zeros, giving 0x40.
    EXPECT_EQ(out.str(), "\xBF\xFF\x40"); // 101 1 1111111111 11 0 1, then six zeros
}

TEST(GBitStream, ReadsBackWhatWasWrittenAtAnyWidth) {
    const std::pair<DWORD, unsigned> values[] = {
        {1, 1}, {0, 1}, {300, 9}, {32767, 15}, {0xAB, 8}, {0xFFFFFFFF, 32}, {0, 7}, {0x12345, 17}};
    std::ostringstream out;
    GBitStream writer(out);
    for (auto [value, count] : values)
        ASSERT_TRUE(writer.WriteBits(value, count));
    // The writer lives until the test ends, so the partial last byte of the 90 bits must be
    // flushed here before out.str() is read.
    ASSERT_TRUE(writer.Flush());

    std::istringstream in(out.str());
    GBitStream reader(in);
    for (auto [value, count] : values) {
        DWORD read = 0;
        ASSERT_TRUE(reader.ReadBits(read, count));
        EXPECT_EQ(read, value) << count << " bits";
    }
}

TEST(GBitStream, EndOfInputFailsForGood) {
    std::istringstream in(std::string("\xA5", 1));
    GBitStream bits(in);
    DWORD value = 0;
    EXPECT_TRUE(bits.ReadBits(value, 4));
    EXPECT_EQ(value, 0xAu);
    // Only four bits remain after the first read, so a nine-bit read fails and sets value to zero
    // rather than to a partial result.
    EXPECT_FALSE(bits.ReadBits(value, 9));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(bits.ReadBits(value, 1)) << "the ok flag stays cleared";
    EXPECT_FALSE(bits.ok());
}

TEST(GBitStream, OperationsWithoutTheirStreamFail) {
    GBitStream none;
    DWORD value = 0;
    EXPECT_FALSE(none.WriteBit(1));
    EXPECT_FALSE(none.Flush());

    std::istringstream in("data");
    GBitStream reading(in);
    // A stream attached to input refuses writes, and one attached to output refuses reads.
    EXPECT_FALSE(reading.WriteBits(1, 1));

    std::ostringstream out;
    GBitStream writing(out);
    EXPECT_FALSE(writing.ReadBits(value, 1));
}

TEST(GBitStream, FlushDetachesTheOutput) {
    std::ostringstream out;
    GBitStream bits(out);
    EXPECT_TRUE(bits.WriteBit(1));
    EXPECT_TRUE(bits.Flush());
    EXPECT_EQ(out.str(), "\x80");
    EXPECT_FALSE(bits.WriteBit(1));
    EXPECT_FALSE(bits.Flush());
    EXPECT_EQ(out.str(), "\x80");
}

TEST(GBitStream, AWriteErrorClearsTheOkFlag) {
    FixedOutput full(1);
    GBitStream bits(full);
    EXPECT_TRUE(bits.WriteBits(0xFF, 8));
    // FixedOutput(1) takes one byte; the second full byte fails and sets the stream's badbit,
    // which the bit stream then reports through every later call.
    EXPECT_FALSE(bits.WriteBits(0xFF, 8));
    EXPECT_TRUE(full.bad());
    EXPECT_FALSE(bits.Flush());
}

} // namespace
