/*
 * Tests the default behaviour of a device query provider through a minimal subclass that supplies
 * only copies and a capability mask. Queries return null, Supports checks requested bits against
 * the mask, and the stored form holds just the common header and a version word.
 */
#include "persist/GDeviceQueryProvider.h"
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

namespace {

class TestProvider : public GDeviceQueryProvider {
public:
    TestProvider* createSameKind() const override { return new TestProvider; }
    TestProvider* duplicate() const override { return new TestProvider(*this); }
    // With this mask, Supports accepts a request only if all of its bits lie within the mask:
    // 0x10000, 0x3 and 0 pass, while 0x4 and 0x10004 fail.
    DWORD CapabilityMask() const override { return 0x10003; }
};

TEST(GDeviceQueryProvider, AnswersNothingUntilAProviderDoes) {
    TestProvider provider;
    int request = 0;
    EXPECT_EQ(provider.CreateQuery(&request, "TarnNRA 1.0", 0x10000, nullptr), nullptr);
    EXPECT_EQ(provider.HandleQuery(&request, "TarnNRA 1.0", 1, nullptr), nullptr);

    EXPECT_TRUE(provider.Supports(0x10000));
    EXPECT_TRUE(provider.Supports(0x3));
    EXPECT_TRUE(provider.Supports(0));
    EXPECT_FALSE(provider.Supports(0x4));
    EXPECT_FALSE(provider.Supports(0x10004));

    EXPECT_EQ(provider.classId(), 952);
    EXPECT_TRUE(provider.IsClassId(952));
    EXPECT_TRUE(provider.IsClassId(751));
    EXPECT_FALSE(provider.IsSameContents(&provider));
    EXPECT_EQ(KvCreateFromFactory(952), nullptr) << "the base is not registered";
}

TEST(GDeviceQueryProvider, StoresOnlyItsVersion) {
    TestProvider provider;
    provider.SetKey(6);
    // Four little-endian words: 1, then the key, then the serial number, then 1 again.
    EXPECT_EQ(fieldsOnFile(provider), le32(1) + le32(6) + le32(provider.SerialNumber()) + le32(1));
    EXPECT_EQ(provider.storedByteCount(), 16u);
    TestProvider restored;
    withFile(fieldsOnFile(provider),
             [&restored](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
    EXPECT_EQ(restored.Key(), 6u);
}

} // namespace
