/*
 * Checks GWBLDescriptor, a record of a wide-string value name, a signed number and raw byte data.
 * It covers the exact stored bytes, restoring through every stream kind and how another own
 * version is read. It also checks equality, which looks only at the name and the key, and ordering
 * by name.
 */
#include "model/GWBLDescriptor.h"
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(GWBLDescriptor, StoresNameNumberAndData) {
    // The constructor takes the value name and the number.
    GWBLDescriptor descriptor(KvWString(u"PHD1-MODEL"), -3);
    descriptor.SetKey(12);
    descriptor.SetData(KvCString("\x01\x00\xFF", 3));

    // Version, the name (length 10, two bytes a character), the number, the data.
    std::string name;
    for (char c : std::string("PHD1-MODEL"))
        name += le16(uint16_t(c));
    // The base part holds a version word, the key and the serial number. The own part holds
    // version 1, the name as a character count and 16-bit characters, the number (-3 stored as
    // 0xFFFFFFFD), and the data as a byte count and raw bytes.
    EXPECT_EQ(fieldsOnFile(descriptor), le32(1) + le32(12) + le32(descriptor.SerialNumber()) +
                                            le32(1) + le32(10) + name + le32(0xFFFFFFFD) + le32(3) +
                                            std::string("\x01\x00\xFF", 3));
    // 12 base bytes, plus 16 for the own version, name length, number and data length, plus 20 for
    // ten 2-byte characters, plus 3 data bytes, give 51.
    EXPECT_EQ(descriptor.storedByteCount(), 12u + 16 + 20 + 3);
    expectCountsMatchSaves(descriptor);

    std::unique_ptr<GWBLDescriptor> restored = roundTrip(descriptor);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetValueName(), u"PHD1-MODEL");
    EXPECT_EQ(restored->GetNumber(), -3);
    EXPECT_EQ(restored->GetData(), KvCString("\x01\x00\xFF", 3));
    EXPECT_EQ(restored->Key(), 12u);

    // Each stream kind saves and restores the descriptor, and the data, the number and equal
    // contents must survive.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&descriptor)));
        auto* typed = dynamic_cast<GWBLDescriptor*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_EQ(typed->GetData(), descriptor.GetData()) << kind.name;
        EXPECT_EQ(typed->GetNumber(), -3) << kind.name;
        EXPECT_TRUE(typed->IsSameContents(&descriptor)) << kind.name;
    }
}

TEST(GWBLDescriptor, AnotherVersionReadsNoMembers) {
    GWBLDescriptor descriptor(KvWString(u"kept"), 5);
    // After the base fields (serial 99 is taken) comes own version 2, so the name and number read
    // before stay as they were.
    withFile(le32(1) + le32(0) + le32(99) + le32(2) + le32(0),
             [&descriptor](KvBinaryFile& file) { descriptor.readFieldsFromFile(file); });
    EXPECT_EQ(descriptor.GetValueName(), u"kept");
    EXPECT_EQ(descriptor.GetNumber(), 5);
    EXPECT_EQ(descriptor.SerialNumber(), 99u);
}

TEST(GWBLDescriptor, IsTheSameRequestWhenTheNamesAgree) {
    GWBLDescriptor a(KvWString(u"MEDIA1-NAME"), 1);
    a.SetData(KvCString("one"));
    GWBLDescriptor b(KvWString(u"MEDIA1-NAME"), 2);
    b.SetData(KvCString("two"));
    // The numbers and data differ, yet the descriptors match: equality looks at the name and the
    // key, and equals agrees with IsSameContents.
    EXPECT_TRUE(a.IsSameContents(&b));
    EXPECT_TRUE(a.equals(&b));

    // Names compare with case and full length, so a lower-case name and a name one character short
    // both fail.
    EXPECT_FALSE(
        a.IsSameContents(std::make_unique<GWBLDescriptor>(KvWString(u"media1-name"), 1).get()));
    EXPECT_FALSE(
        a.IsSameContents(std::make_unique<GWBLDescriptor>(KvWString(u"MEDIA1-NAM"), 1).get()));
    b.SetKey(4);
    EXPECT_FALSE(a.IsSameContents(&b));

    // duplicate carries over the key, serial number, data and number.
    std::unique_ptr<GWBLDescriptor> copy(b.duplicate());
    EXPECT_EQ(copy->Key(), 4u);
    EXPECT_EQ(copy->SerialNumber(), b.SerialNumber());
    EXPECT_EQ(copy->GetData(), "two");
    EXPECT_EQ(copy->GetNumber(), 2);
    EXPECT_TRUE(copy->IsClassId(956));
    EXPECT_TRUE(copy->IsClassId(751));
    EXPECT_EQ(KvClassIdForStringID("GWBLDescriptor"), 956);
}

TEST(GWBLDescriptor, OrdersByValueNameWithCase) {
    const GWBLDescriptor upper(KvWString(u"PHD1"), 0), lower(KvWString(u"phd1"), 0),
        longer(KvWString(u"PHD10"), 0);
    // Names order by character code, so "PHD1" sorts before "phd1" and before the longer "PHD10".
    // The order is strict, so nothing sorts before itself.
    EXPECT_TRUE(upper < lower);
    EXPECT_FALSE(lower < upper);
    EXPECT_TRUE(upper < longer);
    EXPECT_FALSE(upper < upper);
}

} // namespace
