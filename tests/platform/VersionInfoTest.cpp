/*
 * Checks the version-resource functions using blocks built by version_block. The fixture writes a
 * compiled resource file that holds the sample block. read() fetches the block back through
 * GetFileVersionInfoSizeW and GetFileVersionInfoW, and VerQueryValueW then walks it by path.
 * Further tests cover missing and non-resource files, truncated and damaged buffers, a pluggable
 * source of module blocks, language names, and the machine's settable clock and time zone.
 */
#include "platform/gdi/Version.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Time.h"
#include "platform/store/Machine.h"
#include "tests/platform/VersionBlock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::u16string queryText(const void* block, const char16_t* path) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block, path, &value, &length))
        return u"<none>";
    return std::u16string(static_cast<const char16_t*>(value), length ? length - 1 : 0);
}

class VersionInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        file_ = dir_.file("TARNRES.res");
        writeFile(file_, version_block::resourceFile(version_block::sample()));
    }
    // Clears the source set by a test, so later tests read files only.
    void TearDown() override { platform::version::setResourceSource(nullptr); }

    std::vector<uint8_t> read(const std::string& path) {
        std::u16string name = wide(path);
        // Starts at 7 so the check below shows that the call writes 0.
        DWORD handle = 7;
        DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        std::vector<uint8_t> block(size);
        if (size == 0 || !GetFileVersionInfoW(name.c_str(), 0, size, block.data()))
            block.clear();
        return block;
    }

    TempDir dir_;
    std::string file_;
};

TEST_F(VersionInfoTest, AnswersTheTranslationTheStringsAndTheFixedInformation) {
    std::vector<uint8_t> block = read(file_);
    ASSERT_EQ(block, version_block::sample());
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD pair[2];
    std::memcpy(pair, value, 4);
    EXPECT_EQ(pair[0], 0x0419);
    EXPECT_EQ(pair[1], 1251);

    EXPECT_EQ(queryText(block.data(), u"\\StringFileInfo\\041904E3\\CompanyName"), u"Марровинд");
    EXPECT_EQ(queryText(block.data(), u"\\StringFileInfo\\041904e3\\fileversion"), u"4.3.2.207")
        << "keys compare without regard to case";
    EXPECT_EQ(queryText(block.data(), u"\\StringFileInfo\\041904E3\\Comments"), u"");
    EXPECT_EQ(queryText(block.data(), u"\\StringFileInfo\\041904E3\\ProductName"), u"<none>");
    EXPECT_EQ(queryText(block.data(), u"\\StringFileInfo\\040904B0\\CompanyName"), u"<none>");

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // The 6-byte header plus the 16 UTF-16 units of "VS_VERSION_INFO" and its terminator (32
    // bytes) reach 38, which is padded to 40.
    EXPECT_EQ(static_cast<uint8_t*>(value) - block.data(), 40) << "after the key, aligned";
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof(fixed));
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00040003u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x000200CFu);
}

TEST_F(VersionInfoTest, FilesWithoutVersionAndShortBuffersFailSafely) {
    std::u16string missing = wide(dir_.file("none.res"));
    EXPECT_EQ(GetFileVersionInfoSizeW(missing.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    writeFile(dir_.file("plain.dat"), {1, 2, 3, 4});
    std::u16string plain = wide(dir_.file("plain.dat"));
    EXPECT_EQ(GetFileVersionInfoSizeW(plain.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

    // A buffer cut short is read only as far as it goes.
    std::u16string name = wide(file_);
    // The fixed information runs from byte 40 to 92, where the first child begins. So 60 bytes
    // reach into the fixed part but not VarFileInfo.
    std::vector<uint8_t> cut(60);
    ASSERT_TRUE(GetFileVersionInfoW(name.c_str(), 0, static_cast<DWORD>(cut.size()), cut.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueW(cut.data(), u"\\", &value, &length));
    EXPECT_FALSE(VerQueryValueW(cut.data(), u"\\VarFileInfo\\Translation", &value, &length));

    // A child whose length runs past its parent ends the search.
    std::vector<uint8_t> damaged = version_block::sample();
    // Bytes 92 and 93 are the length of the StringFileInfo child, here set to 0x7FFF, which is far
    // past the end of its parent.
    damaged[92] = 0xFF;
    damaged[93] = 0x7F;
    EXPECT_FALSE(VerQueryValueW(damaged.data(), u"\\StringFileInfo\\041904E3\\CompanyName", &value,
                                &length));
}

bool fromTestLibrary(const std::string& path, std::vector<uint8_t>& block) {
    // The size check keeps substr from being called with a start before the string's beginning.
    if (path.size() < 11 || path.substr(path.size() - 11) != "TESTVER.DLL")
        return false;
    block = version_block::sample();
    return true;
}

TEST_F(VersionInfoTest, TheResourceServicesSupplyTheBlocksOfModules) {
    platform::version::setResourceSource(fromTestLibrary);
    // No such file exists on disk; the block comes only from the source.
    std::vector<uint8_t> block = read(dir_.file("TESTVER.DLL"));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(queryText(block.data(), u"\\StringFileInfo\\041904E3\\FileVersion"), u"4.3.2.207");
    // A file the source does not know is still read as a resource file.
    EXPECT_FALSE(read(file_).empty());
}

TEST_F(VersionInfoTest, LanguageNames) {
    WCHAR name[64];
    // The return value is the name's length without the terminator: "Russian" is 7.
    EXPECT_EQ(VerLanguageNameW(0x0419, name, 64), 7u);
    EXPECT_EQ(std::u16string(name), u"Russian");
    EXPECT_EQ(VerLanguageNameW(0x0409, name, 8), 7u) << "cut to the buffer";
    EXPECT_EQ(std::u16string(name), u"English");
    EXPECT_EQ(VerLanguageNameW(0x0409, nullptr, 0), 23u);
    // An unknown language code yields "Language Neutral".
    VerLanguageNameW(0x7777, name, 64);
    EXPECT_EQ(std::u16string(name), u"Language Neutral");
}

TEST(LocalTimeTest, LocalTimeFollowsTheMachinesTimeZone) {
    machine::reset();
    // 2024-03-01 21:30:15.250 UTC, a Friday.
    machine::setSystemTime(1709328615250);
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wYear, 2024);
    EXPECT_EQ(utc.wMonth, 3);
    EXPECT_EQ(utc.wDay, 1);
    EXPECT_EQ(utc.wDayOfWeek, 5);
    EXPECT_EQ(utc.wHour, 21);
    EXPECT_EQ(utc.wMinute, 30);
    EXPECT_EQ(utc.wSecond, 15);
    EXPECT_EQ(utc.wMilliseconds, 250);
    // A bias of −180 is UTC+3, so 21:30 on March 1 becomes 00:30 on March 2.
    machine::setTimeZone(-180, false); // UTC+3
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_EQ(local.wDay, 2);
    EXPECT_EQ(local.wHour, 0);
    TIME_ZONE_INFORMATION zone{};
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(zone.Bias, -180);
    // With daylight saving the offset is 300 − 60 = 240 minutes, so 21:30 UTC becomes 17:30, and
    // Bias plus DaylightBias is 240.
    machine::setTimeZone(300, true); // UTC-5 with daylight saving time: UTC-4 now
    GetLocalTime(&local);
    EXPECT_EQ(local.wHour, 17);
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(zone.Bias + zone.DaylightBias, 240);
    // After reset, the clock follows the host again.
    machine::reset();
    GetSystemTime(&utc);
    EXPECT_GE(utc.wYear, 2024) << "the host's clock again";
}

} // namespace
