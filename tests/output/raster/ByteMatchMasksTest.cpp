#include "output/raster/ByteMatchMasks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// Words with no bit, every bit, every other bit, single bits at the edges of their halves and
// bytes, and random bits sparse and dense, listed by the widest way the processor has and by
// the way of processors without the compress instruction; each list sits at the end of its
// buffer's room, so that a store past the slack shows under the sanitizer.
TEST(ByteMatchMasksTest, ListsTheSetBitsOfWordsInOrder) {
    std::mt19937_64 random(37);
    const auto sparse = [&] { return random() & random() & random(); };
    const auto dense = [&] { return random() | random(); };
    struct Case {
        const char* name;
        std::function<uint64_t(size_t)> word;
    } cases[] = {
        {"no bit", [](size_t) { return uint64_t{0}; }},
        {"every bit", [](size_t) { return ~uint64_t{0}; }},
        {"every other bit",
         [](size_t w) { return w % 2 ? 0x5555555555555555ull : ~0x5555555555555555ull; }},
        {"bits 0, 31, 32 and 63",
         [](size_t w) { return (uint64_t{1} << (w % 64)) | 0x8000000180000001ull; }},
        {"sparse", [&](size_t) { return sparse(); }},
        {"dense", [&](size_t) { return dense(); }},
    };
    for (const Case& c : cases) {
        for (const size_t count :
             {size_t{0}, size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{1024}}) {
            std::vector<uint64_t> words(count);
            std::vector<uint16_t> expected;
            for (size_t w = 0; w < count; ++w) {
                words[w] = c.word(w);
                for (size_t k = 0; k < 64; ++k)
                    if ((words[w] >> k) & 1)
                        expected.push_back(uint16_t(64 * w + k));
            }
            for (const auto list : {BitPositions, BitPositionsWithoutCompress}) {
                std::vector<uint16_t> positions(expected.size() + kBitPositionsSlack);
                positions.resize(list(words.data(), count, positions.data()));
                EXPECT_EQ(positions, expected)
                    << c.name << ", " << count << " words"
                    << (list == BitPositions ? "" : ", without the compress instruction");
            }
        }
    }
}

} // namespace
