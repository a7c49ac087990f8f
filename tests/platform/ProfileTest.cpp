/*
 * Exercises the emulated profile and machine-settings API: profile strings and integers read and
 * written by section and key, listing of keys and sections, user and computer names, code pages,
 * language IDs and version data. Every value is read from the machine store, so the fixture resets
 * that store before and after each test and every case starts from fresh-machine defaults. Tests
 * then write through the API or the machine setters and check what the getters return, including
 * truncation, defaults and error codes.
 */
#include "platform/registry/Profile.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Account.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps values written here from leaking into later tests.
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }
};

// The regional formats are those of the United States (Letter paper, inches, the point);
// the locale is the user's language, Russian on a fresh machine.
TEST_F(ProfileTest, ANewMachineHasTheUsIntlValues) {
    char16_t text[128];
    struct Case {
        const char16_t* key;
        const char16_t* value;
    };
    const Case cases[] = {{u"sShortDate", u"M/d/yy"},
                          {u"sLongDate", u"dddd, MMMM dd, yyyy"},
                          {u"sCountry", u"United States"},
                          {u"sDecimal", u"."},
                          {u"sLanguage", u"ENU"}};
    for (const Case& c : cases) {
        // The return counts the characters copied without the terminator, so it equals the
        // expected value's length.
        EXPECT_EQ(GetProfileStringW(u"intl", c.key, u"", text, 128),
                  std::char_traits<char16_t>::length(c.value));
        EXPECT_EQ(std::u16string(text), c.value);
    }
    // Section names match regardless of case, and the default 7 would come back only if the key
    // were missing.
    EXPECT_EQ(GetProfileIntW(u"Intl", u"iMeasure", 7), 1u);
    EXPECT_EQ(GetProfileIntA("INTL", "Locale", 0), 419u); // "00000419", read in decimal
    EXPECT_EQ(GetProfileIntA("Intl", "iCountry", 0), 1u);
}

TEST_F(ProfileTest, DefaultsTruncationAndLists) {
    char text[8];
    // A missing key: the default without its trailing blanks.
    EXPECT_EQ(GetProfileStringA("Tarn", "Missing", "abc  ", text, sizeof text), 3u);
    EXPECT_STREQ(text, "abc");
    // A null default gives an empty string and a count of 0.
    EXPECT_EQ(GetProfileStringA("Tarn", "Missing", nullptr, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    // The signed default comes back unchanged through the unsigned return, so -5 is compared as
    // its wrapped value.
    EXPECT_EQ(GetProfileIntA("Tarn", "Missing", -5), static_cast<UINT>(-5));

    ASSERT_TRUE(WriteProfileStringA("Tarn", "Long", "0123456789"));
    // An 8-char buffer holds 7 characters plus the terminator, so the copy is cut to size - 1 and
    // key lookup ignores case.
    EXPECT_EQ(GetProfileStringA("tarn", "LONG", "", text, sizeof text), 7u); // size - 1
    EXPECT_STREQ(text, "0123456");

    ASSERT_TRUE(WriteProfileStringA("TarnFonts", "AddPtSizeToName", "1"));
    ASSERT_TRUE(WriteProfileStringA("Tarn", "Number", " -12x"));
    // The leading blank is skipped, the sign is kept and parsing stops at the 'x', giving -12.
    EXPECT_EQ(GetProfileIntA("TARN", "number", 0), static_cast<UINT>(-12));
    EXPECT_EQ(GetProfileIntA("TarnFonts", "AddPtSizeToName", 0), 1u);

    // A null key lists the section's keys; a list that does not fit ends with two zeros.
    char list[32];
    // "Long\0Number\0" is 12 characters; the final extra zero is written but not counted.
    EXPECT_EQ(GetProfileStringA("Tarn", nullptr, "", list, sizeof list), 12u);
    EXPECT_EQ(std::string(list, 13), std::string("Long\0Number\0", 12) + '\0');
    // With 8 chars, "Long\0" takes 5 and "N" 1, then two zeros close the list; the count is size -
    // 2 = 6.
    EXPECT_EQ(GetProfileStringA("Tarn", nullptr, "", list, 8), 6u);
    EXPECT_EQ(std::string(list, 8), std::string("Long\0N\0\0", 8));
    // A null section lists the sections, in the order they were made.
    char16_t sections[64];
    DWORD n = GetProfileStringW(nullptr, nullptr, u"", sections, 64);
    // Intl exists on a fresh machine, then Tarn and TarnFonts follow; the count of 20 leaves out
    // the list's final zero.
    EXPECT_EQ(std::u16string(sections, n), std::u16string(u"Intl\0Tarn\0TarnFonts\0", 20));
}

TEST_F(ProfileTest, WritingAndDeleting) {
    ASSERT_TRUE(WriteProfileStringW(u"Tarn", u"Key", u"one"));
    ASSERT_TRUE(WriteProfileStringW(u"TARN", u"KEY", u"two")); // the same key, replaced
    char16_t text[16];
    EXPECT_EQ(GetProfileStringW(u"tarn", u"key", u"", text, 16), 3u);
    EXPECT_EQ(std::u16string(text), u"two");
    // A null value deletes the key, so the default "gone" comes back with length 4.
    ASSERT_TRUE(WriteProfileStringW(u"Tarn", u"Key", nullptr));
    EXPECT_EQ(GetProfileStringW(u"Tarn", u"Key", u"gone", text, 16), 4u);
    ASSERT_TRUE(WriteProfileStringW(u"Tarn", u"A", u"1"));
    // A null key and value remove the whole section, so listing its keys gives 0.
    ASSERT_TRUE(WriteProfileStringW(u"Tarn", nullptr, nullptr));
    EXPECT_EQ(GetProfileStringW(u"Tarn", nullptr, u"", text, 16), 0u);
    EXPECT_FALSE(WriteProfileStringW(nullptr, u"A", u"1"));
}

TEST_F(ProfileTest, UserAndComputerNames) {
    machine::setUserName(u"Dmitri");
    machine::setComputerName(u"PRINTHOST");
    char16_t name[16];
    DWORD size = 16;
    EXPECT_TRUE(GetUserNameW(name, &size));
    // On success the user name's size counts the terminator: 6 + 1.
    EXPECT_EQ(size, 7u); // with the terminator
    EXPECT_EQ(std::u16string(name), u"Dmitri");
    size = 6;
    // A size one short fails and reports the 7 chars needed.
    EXPECT_FALSE(GetUserNameW(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 7u);
    size = 0;
    char narrow[16];
    // A null buffer with size 0 still reports the required size.
    EXPECT_FALSE(GetUserNameA(nullptr, &size));
    EXPECT_EQ(size, 7u);
    size = 16;
    EXPECT_TRUE(GetUserNameA(narrow, &size));
    EXPECT_STREQ(narrow, "Dmitri");

    size = 16;
    EXPECT_TRUE(GetComputerNameW(name, &size));
    // The computer name reports 9 on success, but on overflow the needed size of 10 counts the
    // terminator.
    EXPECT_EQ(size, 9u); // without the terminator
    EXPECT_EQ(std::u16string(name), u"PRINTHOST");
    size = 4;
    EXPECT_FALSE(GetComputerNameA(narrow, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 10u);
}

TEST_F(ProfileTest, SettingsLiveInTheStore) {
    // A fresh machine is a Russian one, as the module's texts are.
    EXPECT_EQ(GetACP(), 1251u);
    EXPECT_EQ(GetOEMCP(), 866u);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0419);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0419);
    machine::setAnsiCodePage(1252);
    machine::setOemCodePage(437);
    machine::setSystemLanguage(0x0409);
    machine::setUserLanguage(0x0409);
    machine::SystemVersion version;
    version.major = 4;
    version.build = 1381;
    version.servicePack = u"Service Pack 6";
    machine::setSystemVersion(version);
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwBuildNumber, 1381u);
    EXPECT_EQ(std::u16string(info.szCSDVersion), u"Service Pack 6");
    // The low byte is major 4, the next byte minor 0 and the high word build 1381, which is
    // 0x0565.
    EXPECT_EQ(GetVersion(), 0x05650004u);
    // Only the next call of the named function fails, with the given error.
    machine::failNext("GetVersionExW", ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_FALSE(GetVersionExW(&info));
    // Reset brings back the Russian defaults, so the code page reads 1251 again.
    machine::reset();
    EXPECT_EQ(GetACP(), 1251u);
}

} // namespace
