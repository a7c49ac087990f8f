/*
 * Tests the signed and unsigned persistable numbers. Within one class they order by value, and
 * across the two classes the order is nonzero and antisymmetric. Equality ignores the key while
 * IsSameContents does not, and hashing follows the value, so a KvSet finds a stored number through
 * a separate probe. The tests also cover the stored field layout, round trips through every stream
 * kind, a file of another version that is left unread, and copies that get fresh keys and serial
 * numbers.
 */
#include "persist/GPersistableLong.h"
#include "kv/KvFactory.h"
#include "kv/KvSet.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GPersistableLong, OrderIsByValueWithinAClass) {
    // The unsigned compare puts 1 below 0xFFFFFFFF; read as signed, that bit pattern would be -1
    // and the order would flip.
    EXPECT_EQ(
        GPersistableULong(1).compareWith(std::make_unique<GPersistableULong>(0xFFFFFFFF).get()),
        -1);
    EXPECT_EQ(
        GPersistableULong(0xFFFFFFFF).compareWith(std::make_unique<GPersistableULong>(1).get()), 1);
    // The signed class compares as signed, so 1 sorts above -1.
    EXPECT_EQ(GPersistableLong(1).compareWith(std::make_unique<GPersistableLong>(-1).get()), 1);
    EXPECT_EQ(GPersistableLong(-1).compareWith(std::make_unique<GPersistableLong>(1).get()), -1);
    EXPECT_EQ(GPersistableLong(5).compareWith(std::make_unique<GPersistableLong>(5).get()), 0);

    // Across classes, the identity order: never equal, and antisymmetric.
    const GPersistableLong signedOne(1);
    const GPersistableULong unsignedOne(1);
    // Both objects hold 1, yet the order is nonzero because the class decides it; only its sign is
    // checked, not a particular value.
    const int order = signedOne.compareWith(&unsignedOne);
    EXPECT_NE(order, 0);
    EXPECT_EQ(unsignedOne.compareWith(&signedOne), -order);
    EXPECT_FALSE(signedOne.equals(&unsignedOne));
}

TEST(GPersistableLong, EqualsIgnoresTheKeyButSameContentsDoesNot) {
    GPersistableLong a(42), b(42);
    a.SetKey(1);
    b.SetKey(2);
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(a.IsSameContents(&b));
    b.SetKey(1);
    EXPECT_TRUE(a.IsSameContents(&b));
    EXPECT_FALSE(a.equals(std::make_unique<GPersistableLong>(43).get()));

    // Equal numbers hash alike, so hashed collections find them by value.
    EXPECT_EQ(a.hashCode(), GPersistableLong(42).hashCode());
    // 0x80000001 has the top bit set, so the stored object and a separate probe must hash alike
    // even above the signed range.
    GPersistableULong stored(0x80000001u);
    KvSet set;
    set.add(&stored);
    const GPersistableULong probe(0x80000001u);
    EXPECT_EQ(set.lookup(&probe), &stored);
    // The set is emptied while stored, a local, is still in scope.
    set.removeAll();
}

TEST(GPersistableLong, StoresTheValueAfterTheVersion) {
    GPersistableLong negative(-2);
    negative.SetKey(8);
    // The fourth word, 1, is the version that the value follows; -2 is stored as its 32-bit two's
    // complement, 0xFFFFFFFE. Five 32-bit words make the 20 bytes checked next.
    EXPECT_EQ(fieldsOnFile(negative),
              le32(1) + le32(8) + le32(negative.SerialNumber()) + le32(1) + le32(0xFFFFFFFE));
    EXPECT_EQ(negative.storedByteCount(), 20u);
    expectCountsMatchSaves(negative);

    const GPersistableULong big(0xFFFFFFF0u);
    for (const StreamKind& kind : allStreamKinds()) {
        // Each stream kind must bring back the signed class itself, with both the value and the
        // key.
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&negative)));
        auto* typed = dynamic_cast<GPersistableLong*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_EQ(typed->Value(), -2) << kind.name;
        EXPECT_EQ(typed->Key(), 8u) << kind.name;

        back.reset(kind.restore(kind.save(&big)));
        auto* unsignedBack = dynamic_cast<GPersistableULong*>(back.get());
        ASSERT_NE(unsignedBack, nullptr) << kind.name;
        EXPECT_EQ(unsignedBack->Value(), 0xFFFFFFF0u) << kind.name;
    }

    GPersistableLong kept(5);
    // The fourth word is 2 rather than 1, so readFieldsFromFile reads past the header but leaves
    // the value at 5.
    withFile(le32(1) + le32(0) + le32(3) + le32(2) + le32(9),
             [&kept](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(kept.Value(), 5) << "another version reads no value";
}

TEST(GPersistableLong, CopiesAreNewNumbers) {
    GPersistableULong number(7);
    number.SetKey(3);
    // duplicate carries the value over, but not the key (it comes back 0), and it draws a new
    // serial number.
    std::unique_ptr<MPersistentObject> copy(number.duplicate());
    auto* typed = dynamic_cast<GPersistableULong*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Value(), 7u);
    EXPECT_EQ(typed->Key(), 0u);
    EXPECT_NE(typed->SerialNumber(), number.SerialNumber());

    std::unique_ptr<MPersistentObject> made(number.createSameKind());
    EXPECT_EQ(made->classId(), 778);
    EXPECT_TRUE(made->IsClassId(778));
    // The unsigned class also answers to 751 but not to 777, the signed class's id, so it is not
    // treated as a kind of the signed one.
    EXPECT_TRUE(made->IsClassId(751));
    EXPECT_FALSE(made->IsClassId(777));
    EXPECT_EQ(KvClassIdForStringID("GPersistableLong"), 777);
    EXPECT_EQ(KvClassIdForStringID("GPersistableULong"), 778);
}

} // namespace
