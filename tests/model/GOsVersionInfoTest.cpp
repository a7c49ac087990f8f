/*
 * Checks GOsVersionInfo::Query, which fills a kind, a packed version and a build number from the
 * system version and, on the NT platform, from the ProductType and ProductSuite values under the
 * ProductOptions registry key. The fixture resets the machine state before and after each test and
 * offers setters for the reported version and for those registry values. machine::failNext makes
 * chosen calls fail, so the fallback and failure paths can be reached. The cases cover the kind
 * chosen for each platform and set of options, options that cannot be read (FALSE returned, record
 * untouched), the grouping of kinds into families, and equality.
 */
#include "model/GOsVersionInfo.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr const char16_t* kOptions = u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

class GOsVersionInfoTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }

    // Sets (or, with no value, removes) one product option; REG_MULTI_SZ for the suite.
    static void setOption(const char16_t* name, std::optional<std::u16string> value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (value) {
            // ProductSuite is written as REG_MULTI_SZ and every other option as REG_SZ; the byte
            // count includes one terminating char16_t.
            const DWORD type = std::u16string(name) == u"ProductSuite" ? REG_MULTI_SZ : REG_SZ;
            ASSERT_EQ(RegSetValueExW(key, name, 0, type,
                                     reinterpret_cast<const BYTE*>(value->c_str()),
                                     DWORD((value->size() + 1) * sizeof(char16_t))),
                      ERROR_SUCCESS);
        } else {
            // The result is ignored, so removing a value that is absent does not fail the test.
            RegDeleteValueW(key, name);
        }
        RegCloseKey(key);
    }

    static void setVersion(DWORD platform, DWORD major, DWORD minor, DWORD build) {
        machine::setSystemVersion({major, minor, build, platform, u""});
    }
};

TEST_F(GOsVersionInfoTest, KindsFollowThePlatformAndTheProductOptions) {
    struct Case {
        const char* what;
        DWORD platform, major, minor, build;
        const char16_t* productType; // null: removed
        const char16_t* suite;       // null: removed
        GOsVersionInfo expected;
    };
    // The version packs major into the upper 16 bits and minor into the lower, so 5.1 gives
    // 0x50001. On NT 4 an empty ProductSuite gives kind 10 where a missing one gives 6, and a type
    // that merely begins with WinNT counts as kind 7. For platform 1 only the low 16 bits of the
    // build are kept: 0x040A07CE gives 0x07CE.
    const Case cases[] = {
        {"NT 5 workstation", 2, 5, 0, 2195, u"WinNT", u"", {10, 0x50000, 2195}},
        {"NT 5 with the type in lower case", 2, 5, 1, 2600, u"winnt", u"", {10, 0x50001, 2600}},
        {"NT 4 workstation without a suite", 2, 4, 0, 1381, u"WinNT", nullptr, {6, 0x40000, 1381}},
        {"NT 4 workstation naming a suite", 2, 4, 0, 1381, u"WinNT", u"", {10, 0x40000, 1381}},
        {"NT 5 server", 2, 5, 0, 2195, u"ServerNT", u"", {7, 0x50000, 2195}},
        {"NT 4 domain controller", 2, 4, 0, 1381, u"LanmanNT", nullptr, {7, 0x40000, 1381}},
        {"type longer than the product", 2, 5, 0, 2195, u"WinNTX", u"", {7, 0x50000, 2195}},
        // A suite whose list is longer than the product type still names a suite.
        {"NT 5 naming a long suite", 2, 5, 1, 2600, u"WinNT", u"Personal", {10, 0x50001, 2600}},
        {"Windows 98", 1, 4, 10, 0x040A07CE, nullptr, nullptr, {5, 0x4000A, 0x07CE}},
        {"Win32s", 0, 1, 30, 166, nullptr, nullptr, {4, 0x1001E, 166}},
    };
    for (const Case& c : cases) {
        setVersion(c.platform, c.major, c.minor, c.build);
        setOption(u"ProductType",
                  c.productType ? std::optional<std::u16string>(c.productType) : std::nullopt);
        setOption(u"ProductSuite", c.suite ? std::optional<std::u16string>(c.suite) : std::nullopt);
        // A fresh record for each case, so no field carries over from the previous query.
        GOsVersionInfo info;
        EXPECT_EQ(info.Query(), TRUE) << c.what;
        EXPECT_EQ(info.kind, c.expected.kind) << c.what;
        EXPECT_EQ(info.version, c.expected.version) << c.what;
        EXPECT_EQ(info.build, c.expected.build) << c.what;
    }
}

TEST_F(GOsVersionInfoTest, UnreadableProductOptionsLeaveTheRecordAlone) {
    // before holds arbitrary values, so any write to the record shows up in the comparison with
    // it.
    const GOsVersionInfo before{1, 2, 3};
    GOsVersionInfo info = before;

    setOption(u"ProductType", std::nullopt);
    EXPECT_EQ(info.Query(), FALSE) << "no product type";
    EXPECT_EQ(info, before);

    setOption(u"ProductType", std::u16string(70, u'W'));
    EXPECT_EQ(info.Query(), FALSE) << "a product type longer than its buffer";
    EXPECT_EQ(info, before);

    setOption(u"ProductType", u"WinNT");
    // The next RegOpenKeyExW fails with access denied even though the product type is present.
    machine::failNext("RegOpenKeyExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(info.Query(), FALSE) << "the key cannot be opened";
    EXPECT_EQ(info, before);

    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control", 0,
                            KEY_ALL_ACCESS, &root),
              ERROR_SUCCESS);
    setOption(u"ProductSuite", std::nullopt);
    setOption(u"ProductType", std::nullopt);
    // The values are removed first, and then the ProductOptions key itself is deleted through its
    // parent.
    ASSERT_EQ(RegDeleteKeyW(root, u"ProductOptions"), ERROR_SUCCESS);
    RegCloseKey(root);
    EXPECT_EQ(info.Query(), FALSE) << "no product options at all";
    EXPECT_EQ(info, before);

    // The 9x family reads no product options.
    setVersion(1, 4, 90, 3000);
    EXPECT_EQ(info.Query(), TRUE);
    // Version 4.90 packs to 0x4005A, and build 3000 already fits in 16 bits.
    EXPECT_EQ(info, (GOsVersionInfo{5, 0x4005A, 3000}));
}

TEST_F(GOsVersionInfoTest, WithoutTheVersionRecordTheOldCallAnswers) {
    struct Case {
        const char* what;
        DWORD platform, major, minor;
        GOsVersionInfo expected;
    };
    const Case cases[] = {
        {"NT 5", 2, 5, 1, {10, 0x50001, 0}},
        {"NT 4", 2, 4, 0, {10, 0x40000, 0}}, // the product options name a suite
        {"Windows 95", 1, 4, 0, {5, 0x40000, 0}},
        {"Win32s", 0, 3, 11, {4, 0x3000B, 0}},
    };
    for (const Case& c : cases) {
        setVersion(c.platform, c.major, c.minor, 1234);
        // The next two GetVersionExW calls fail, so the record comes from the other call, which
        // supplies no build number, hence build 0.
        machine::failNext("GetVersionExW", ERROR_INVALID_PARAMETER, 2);
        GOsVersionInfo info;
        EXPECT_EQ(info.Query(), TRUE) << c.what;
        EXPECT_EQ(info, c.expected) << c.what;
        // Clears any failure still pending so it cannot reach the next case.
        machine::clearFailures();
    }

    // A platform without a kind goes the same way.
    setVersion(3, 2, 10, 77);
    GOsVersionInfo info;
    EXPECT_EQ(info.Query(), TRUE);
    EXPECT_EQ(info, (GOsVersionInfo{5, 0x2000A, 0}));
}

TEST_F(GOsVersionInfoTest, FamiliesGroupTheKinds) {
    // expected[k] is the family of kind k: kinds 0 and 11 give 0, and kind 9 alone forms family 6.
    const DWORD expected[] = {0, 1, 2, 2, 2, 3, 4, 4, 4, 6, 4, 0};
    for (DWORD kind = 0; kind < std::size(expected); ++kind)
        EXPECT_EQ((GOsVersionInfo{kind, 0, 0}).GetFamily(), expected[kind]) << kind;
    // A kind past the table, here 0xFFFFFFFF, gives family 0.
    EXPECT_EQ((GOsVersionInfo{0xFFFFFFFF, 0, 0}).GetFamily(), 0u);
}

TEST_F(GOsVersionInfoTest, RecordsAreEqualWhenAllThreeWordsAre) {
    const GOsVersionInfo a{10, 0x50000, 2195};
    // Each of the three words differs alone in one comparison, so every word takes part in
    // equality.
    EXPECT_TRUE(a == (GOsVersionInfo{10, 0x50000, 2195}));
    EXPECT_FALSE(a == (GOsVersionInfo{6, 0x50000, 2195}));
    EXPECT_FALSE(a == (GOsVersionInfo{10, 0x50001, 2195}));
    EXPECT_FALSE(a == (GOsVersionInfo{10, 0x50000, 2196}));
}

} // namespace
