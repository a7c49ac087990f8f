#include "kv/KvIntegerMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>

namespace {

// Both ways of marking free slots: a flag, half full; and a key no entry has, three
// quarters full (here the largest key, and 0 is a key like any other).
template <class Slots>
class KvIntegerMapBothWays : public ::testing::Test {};
using BothWays = ::testing::Types<KvFlaggedSlots, KvFreeKeySlots<uint64_t, ~uint64_t{0}>>;
TYPED_TEST_SUITE(KvIntegerMapBothWays, BothWays);

// Random inserts, changes and erasures over a few hundred keys keep the table crowded, so
// that runs of entries wrap round its end and erasures move entries back across it; after
// every step the map must hold exactly what a std::map holds.
TYPED_TEST(KvIntegerMapBothWays, AnswersAsAnOrderedMapThroughInsertsAndErasures) {
    for (uint64_t spread : {uint64_t{1}, uint64_t{1} << 32, uint64_t{4096}}) {
        SCOPED_TRACE(spread);
        KvIntegerMap<uint64_t, uint32_t, TypeParam> map;
        std::map<uint64_t, uint32_t> expected;
        std::mt19937 random(7);
        for (uint32_t step = 0; step < 20000; ++step) {
            const uint64_t key = (random() % 300) * spread;
            switch (random() % 3) {
            case 0:
            case 1:
                map[key] = step;
                expected[key] = step;
                break;
            default:
                EXPECT_EQ(map.erase(key), expected.erase(key) == 1);
                break;
            }
            ASSERT_EQ(map.size(), expected.size());
            if (step % 97 == 0) {
                for (uint32_t k = 0; k < 300; ++k) {
                    const uint32_t* found = map.find(k * spread);
                    const auto at = expected.find(k * spread);
                    ASSERT_EQ(found != nullptr, at != expected.end()) << k;
                    if (found) {
                        EXPECT_EQ(*found, at->second) << k;
                    }
                }
                // A walk meets every entry once, wherever erasures moved it.
                std::map<uint64_t, uint32_t> walked;
                map.forEach([&](uint64_t k, uint32_t value) {
                    EXPECT_TRUE(walked.emplace(k, value).second) << k;
                });
                ASSERT_EQ(walked, expected);
            }
        }
        map.clear();
        EXPECT_TRUE(map.empty());
        map.forEach([](uint64_t k, uint32_t) { ADD_FAILURE() << "a cleared map holds " << k; });
        EXPECT_EQ(map.find(0), nullptr);
        EXPECT_FALSE(map.erase(0));
        map[5] = 1;
        EXPECT_EQ(*map.find(5), 1u);
    }
}

TYPED_TEST(KvIntegerMapBothWays, ReserveKeepsTheEntriesAndSwapTradesThem) {
    KvIntegerMap<uint64_t, uint32_t, TypeParam> one;
    for (uint32_t k = 0; k < 100; ++k)
        one[k * 7] = k;
    one.reserve(5000);
    KvIntegerMap<uint64_t, uint32_t, TypeParam> other;
    other[3] = 33;
    one.swap(other);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(*one.find(3), 33u);
    ASSERT_EQ(other.size(), 100u);
    for (uint32_t k = 0; k < 100; ++k) {
        const uint32_t* found = other.find(k * 7);
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(*found, k);
    }
    EXPECT_EQ(other.find(3), nullptr);
}

TEST(KvIntegerMap, AMadeValueStartsEmpty) {
    KvIntegerMap<uint32_t, uint32_t> map;
    EXPECT_EQ(map.find(3), nullptr);
    EXPECT_EQ(map[3], 0u);
    map[3] = 9;
    EXPECT_TRUE(map.erase(3));
    EXPECT_EQ(map[3], 0u) << "an erased value does not come back";
}

// A value that owns memory and fills most of a cache line, as the record index's chains
// do: its slot starts a line, and growth and erasure move it without losing what it owns.
// The table grows past the size that is laid out in huge pages, so values move from small
// pages to large ones and between large ones.
TEST(KvIntegerMap, LargeOwningValuesStartALineAndSurviveEveryMove) {
    constexpr uint64_t kCount = 40000;
    struct Large {
        std::unique_ptr<uint64_t> owned;
        uint64_t words[5] = {};
    };
    KvIntegerMap<uint64_t, Large> map;
    for (uint64_t k = 0; k < kCount; ++k) {
        Large& value = map[k];
        value.owned = std::make_unique<uint64_t>(k * 3);
        value.words[4] = k;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&value) % 64, 8u) << "the key comes first";
    }
    for (uint64_t k = 0; k < kCount; k += 2)
        EXPECT_TRUE(map.erase(k));
    ASSERT_EQ(map.size(), kCount / 2);
    for (uint64_t k = 0; k < kCount; ++k) {
        const Large* value = map.find(k);
        ASSERT_EQ(value != nullptr, k % 2 == 1) << k;
        if (value) {
            EXPECT_EQ(*value->owned, k * 3);
            EXPECT_EQ(value->words[4], k);
        }
    }
}

// The record index's postings: 24 bytes beside a free-keyed key make a slot of half a
// cache line that starts a half, so a look-up reads one line. Reserving room for n entries
// leaves a quarter free.
TEST(KvIntegerMap, AFreeKeyedSlotOfHalfALineStartsAHalf) {
    struct Posting {
        uint64_t words[3] = {};
    };
    KvIntegerMap<uint64_t, Posting, KvFreeKeySlots<uint64_t, ~uint64_t{0}>> map;
    map.reserve(3000);
    for (uint64_t k = 0; k < 3000; ++k) {
        Posting& value = map[k << 3];
        value.words[2] = k;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&value) % 32, 8u) << "the key comes first";
    }
    for (uint64_t k = 0; k < 3000; ++k) {
        const Posting* value = map.find(k << 3);
        ASSERT_NE(value, nullptr) << k;
        EXPECT_EQ(value->words[2], k);
    }
    EXPECT_EQ(map.find(1), nullptr);
    EXPECT_EQ(map.find(~uint64_t{0}), nullptr) << "the free key is never found";
    EXPECT_FALSE(map.erase(~uint64_t{0}));
    EXPECT_EQ(map.size(), 3000u);
}

} // namespace
