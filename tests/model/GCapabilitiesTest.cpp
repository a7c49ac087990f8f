/*
 * Exercises GCapabilities, a keyed set of numbered bits whose count grows to bit + 1 when a bit
 * past the end is set but never shrinks when bits are cleared. Queries and clears on bits past the
 * end answer without growing the set. A bit whose count would overflow is refused, and so is any
 * list that contains one, as a whole. Comparison covers key, bit count and bits. The stored form
 * is a version word 1, the bit count and the packed bytes, and a restore replaces the bits only
 * when the stored count is usable.
 */
#include "model/GCapabilities.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(GCapabilities, GrowsWhenABitPastTheEndIsSet) {
    // Built from a key alone, the set has no bits, so setting bit 0 grows it to a count of 1.
    GCapabilities fromKey(135);
    EXPECT_EQ(fromKey.BitCount(), 0u);
    EXPECT_TRUE(fromKey.SetBit(0));
    EXPECT_EQ(fromKey.BitCount(), 1u);
    EXPECT_TRUE(fromKey.TestBit(0));

    GCapabilities eight(135, 8);
    EXPECT_TRUE(eight.SetBit(8));
    EXPECT_EQ(eight.BitCount(), 9u);

    // Bit 40 is the highest in the list, so setting it on an 8-bit set grows the count to 41.
    const DWORD list[] = {3, 40, 5};
    GCapabilities listed(135, 8);
    EXPECT_TRUE(listed.SetBits(list, 3));
    EXPECT_EQ(listed.BitCount(), 41u);
    EXPECT_TRUE(listed.TestAllBits(list, 3));
    EXPECT_EQ(listed.CountSetBits(), 3u);
    EXPECT_TRUE(listed.SetBits(list, 2));
    EXPECT_EQ(listed.BitCount(), 41u) << "setting bits inside does not grow";

    // The bit constructor grows too: bit 20 in a 4-bit set gives a count of 21. In the list
    // constructor, a count of 64 already covers bit 40.
    const GCapabilities withBit(1, 4, 20);
    EXPECT_EQ(withBit.BitCount(), 21u);
    EXPECT_TRUE(withBit.TestBit(20));
    const GCapabilities withList(1, 64, list, 3);
    EXPECT_EQ(withList.BitCount(), 64u);
    EXPECT_EQ(withList.CountSetBits(), 3u);
}

TEST(GCapabilities, RefusesTheBitWhoseCountWouldOverflow) {
    GCapabilities capabilities(135, 8);
    EXPECT_TRUE(capabilities.SetBit(2));
    // kNoBit would need a count of kNoBit + 1, which does not fit, so SetBit returns false.
    EXPECT_FALSE(capabilities.SetBit(GCapabilities::kNoBit));
    const DWORD list[] = {4, GCapabilities::kNoBit, 6};
    // Bit 4 comes before the refused entry, yet it is not set either, as the count of 1 below
    // shows.
    EXPECT_FALSE(capabilities.SetBits(list, 3));
    EXPECT_EQ(capabilities.BitCount(), 8u);
    EXPECT_EQ(capabilities.CountSetBits(), 1u) << "nothing of a refused list is set";
    EXPECT_FALSE(capabilities.TestBit(GCapabilities::kNoBit));
    const GCapabilities constructed(1, 8, GCapabilities::kNoBit);
    EXPECT_EQ(constructed.BitCount(), 8u);
    EXPECT_EQ(constructed.CountSetBits(), 0u);
}

TEST(GCapabilities, AnswersForBitsPastTheEndWithoutGrowing) {
    GCapabilities capabilities(135, 16);
    const DWORD set[] = {1, 9};
    EXPECT_TRUE(capabilities.SetBits(set, 2));
    EXPECT_FALSE(capabilities.TestBit(1000));
    capabilities.ClearBit(1000);
    EXPECT_EQ(capabilities.BitCount(), 16u);

    struct Case {
        const char* what;
        std::vector<DWORD> list;
        bool all, any, inRange;
    };
    // An empty list counts as all set, none set and all in range; bit 16 of a 16-bit set already
    // lies past the end.
    const Case cases[] = {
        {"empty", {}, true, false, true},
        {"all set", {1, 9}, true, true, true},
        {"one clear", {1, 2}, false, true, true},
        {"one past the end", {1, 16}, false, true, false},
        {"only past the end", {1000}, false, false, false},
        {"clear", {0, 15}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WORD count = WORD(c.list.size());
        EXPECT_EQ(capabilities.TestAllBits(c.list.data(), count), c.all);
        EXPECT_EQ(capabilities.TestAnyBit(c.list.data(), count), c.any);
        EXPECT_EQ(capabilities.AllBitsInRange(c.list.data(), count), c.inRange);
    }
    // With a null list the count of 3 is ignored.
    EXPECT_TRUE(capabilities.TestAllBits(nullptr, 3)) << "a null list is empty";
    EXPECT_FALSE(capabilities.TestAnyBit(nullptr, 3));

    const DWORD beyond[] = {9, 1000};
    // The in-range bit 9 is cleared, and 1000 is skipped without growing the set.
    capabilities.ClearBits(beyond, 2);
    EXPECT_FALSE(capabilities.TestBit(9));
    EXPECT_TRUE(capabilities.TestBit(1));
    capabilities.ClearBit(1);
    EXPECT_EQ(capabilities.CountSetBits(), 0u);
    EXPECT_EQ(capabilities.BitCount(), 16u) << "clearing never shrinks";
}

TEST(GCapabilities, ComparesKeysLengthsAndBits) {
    // Key 135, 8 bits, with bit 3 set.
    const GCapabilities eight(135, 8, 3);
    EXPECT_TRUE(eight.IsSameContents(&eight));
    const GCapabilities same(135, 8, 3);
    EXPECT_TRUE(eight.IsSameContents(&same));
    const GCapabilities longer(135, 16, 3);
    EXPECT_FALSE(eight.IsSameContents(&longer)) << "same bits, other length";
    const GCapabilities otherKey(136, 8, 3);
    EXPECT_FALSE(eight.IsSameContents(&otherKey));
    const GCapabilities otherBit(135, 8, 4);
    EXPECT_FALSE(eight.IsSameContents(&otherBit));
    EXPECT_FALSE(eight.IsSameContents(nullptr));

    GCapabilities copy(eight);
    EXPECT_TRUE(copy.SetBit(5));
    EXPECT_FALSE(eight.TestBit(5)) << "a copy has bits of its own";
    copy = eight;
    EXPECT_TRUE(copy.IsSameContents(&eight));
    EXPECT_EQ(copy.SerialNumber(), eight.SerialNumber());
}

TEST(GCapabilities, SavesTheBitCountAndTheBytes) {
    const DWORD set[] = {0, 9};
    const GCapabilities capabilities(135, 10, set, 2);
    // Ten bits need two bytes: bit 0 is 0x01 in the first byte and bit 9 is 0x02 in the second.
    // They follow the version word 1 and the count 10.
    EXPECT_EQ(fieldsOnFile(capabilities),
              objectPart(capabilities) + le32(1) + le32(10) + bytesOf({0x01, 0x02}));
    expectCountsMatchSaves(capabilities);
    const GCapabilities empty(135);
    EXPECT_EQ(fieldsOnFile(empty), objectPart(empty) + le32(1) + le32(0));
    // The object part takes 12 bytes, then 4 go to the version and 4 to a count of 0, with no bit
    // bytes after them.
    EXPECT_EQ(empty.storedByteCount(), 12u + 8u);

    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&capabilities)));
        EXPECT_TRUE(capabilities.equals(back.get())) << kind.name;
    }
}

TEST(GCapabilities, ARestoreKeepsItsBitsUnlessWholeBitsWereStored) {
    const DWORD set[] = {1, 12};
    GCapabilities capabilities(135, 16, set, 2);
    auto restoreFrom = [&capabilities](const std::string& bytes) {
        withFile(bytes, [&](KvBinaryFile& file) { capabilities.readFieldsFromFile(file); });
    };
    const std::string head = objectPart(capabilities) + le32(1);

    // head is the object part with version 1; what is appended to it is the stored bit count.
    restoreFrom(head + le32(0));
    EXPECT_EQ(capabilities.BitCount(), 16u) << "a stored count of 0 keeps the bits";
    EXPECT_EQ(capabilities.CountSetBits(), 2u);

    // A count far beyond the input: nothing is set aside for it, and the bits stay.
    restoreFrom(head + le32(0xFFFFFFF0) + bytesOf({0xFF, 0xFF}));
    EXPECT_EQ(capabilities.BitCount(), 16u);
    EXPECT_EQ(capabilities.CountSetBits(), 2u);

    restoreFrom(objectPart(capabilities) + le32(2) + le32(3) + bytesOf({0x07}));
    EXPECT_EQ(capabilities.BitCount(), 16u) << "another version stops the read";

    // A count of 3 reads one byte; of its eight set bits only the first three are kept.
    restoreFrom(head + le32(3) + bytesOf({0xFF}));
    EXPECT_EQ(capabilities.BitCount(), 3u);
    EXPECT_EQ(capabilities.CountSetBits(), 3u) << "bits past the count are not part of it";
}

} // namespace
