/*
 * Checks FindFirstFileW, FindNextFileW, DeleteFileW and CopyFileW on a temporary directory,
 * reached by a Windows path built from its POSIX path. Names and patterns match without regard to
 * case, while the names reported keep the case they were stored with. The search record carries
 * size, kind and write time, and each failure sets the Windows error code its cause calls for. The
 * tests have no fixture, so the one test that injects a failure clears it itself.
 */
#include "platform/kernel/FileSearch.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives the Windows form of a POSIX path, to which the tests append backslash-separated names.
std::u16string Windows(const std::string& posix) { return platform::WinPath::fromPosix(posix); }

// The names FindFirstFileW and FindNextFileW report for the pattern, in order.
std::vector<std::u16string> Found(const std::u16string& pattern) {
    // A search that finds nothing gives an empty list, and its error is not checked here.
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    // The loop ends only when FindNextFileW fails, and that failure must be the end of the list.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return names;
}

TEST(FileSearchTest, PatternsMatchNamesWithoutRegardToCase) {
    TempDir dir;
    for (const char* name : {"FONT.PFM", "b.pfm", "Cart.Pcm", "notes.txt", "a.pfmx"})
        std::ofstream(dir.file(name)) << "x";
    std::filesystem::create_directory(dir.file("sub.pfm"));
    const std::u16string base = Windows(dir.path()) + u"\\";

    struct Case {
        const char16_t* pattern;
        std::vector<std::u16string> names;
    };
    // Names are expected in case-insensitive order, with directories included. *.pfm misses a.pfmx
    // because the extension must match whole, and ?.pfm matches only a one-letter name.
    const Case cases[] = {
        {u"*.pfm", {u"b.pfm", u"FONT.PFM", u"sub.pfm"}},
        {u"*.PCM", {u"Cart.Pcm"}},
        {u"?.pfm", {u"b.pfm"}},
        {u"font.*", {u"FONT.PFM"}},
        {u"*.*", {u"a.pfmx", u"b.pfm", u"Cart.Pcm", u"FONT.PFM", u"notes.txt", u"sub.pfm"}},
        {u"*.tnd", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
        EXPECT_EQ(Found(base + c.pattern), c.names);
    }
}

TEST(FileSearchTest, TheRecordHoldsSizeAndKind) {
    TempDir dir;
    // 1234 bytes put the whole size in nFileSizeLow, with a zero high part.
    std::ofstream(dir.file("FONT.PFM")) << std::string(1234, 'x');
    std::filesystem::create_directory(dir.file("folder"));
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((Windows(dir.path()) + u"\\font.pfm").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"FONT.PFM");
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // Only checks that some write time was filled in.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_TRUE(FindClose(search));
    // A second close of the same handle fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    search = FindFirstFileW((Windows(dir.path()) + u"\\FOLDER").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(search);
}

TEST(FileSearchTest, NothingFoundTellsWhetherTheDirectoryExists) {
    TempDir dir;
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW((Windows(dir.path()) + u"\\*.pfm").c_str(), &data),
              INVALID_HANDLE_VALUE);
    // An existing directory with no match gives ERROR_FILE_NOT_FOUND; a missing directory gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW((Windows(dir.path()) + u"\\none\\*.pfm").c_str(), &data),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(FileSearchTest, DeleteFileRemovesFilesOnly) {
    TempDir dir;
    std::ofstream(dir.file("Old.PFM")) << "x";
    std::filesystem::create_directory(dir.file("folder"));
    const std::u16string base = Windows(dir.path()) + u"\\";

    EXPECT_TRUE(DeleteFileW((base + u"old.pfm").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Old.PFM")));
    // A second delete finds no file, with the name matched regardless of case as before.
    EXPECT_FALSE(DeleteFileW((base + u"old.pfm").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A directory is refused with ERROR_ACCESS_DENIED and stays in place.
    EXPECT_FALSE(DeleteFileW((base + u"folder").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));

    std::ofstream(dir.file("kept")) << "x";
    // The injected failure leaves the file in place; clearFailures follows because this test has
    // no fixture that resets the machine.
    machine::failNext("DeleteFileW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW((base + u"kept").c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept")));
    machine::clearFailures();
}

TEST(FileSearchTest, CopyFileCopiesTheBytesAndReplacesOnlyWhenAllowed) {
    TempDir dir;
    // The source holds an embedded NUL, so only a byte-exact copy passes, not one that stops at
    // the first zero.
    std::ofstream(dir.file("Font.TND"), std::ios::binary) << std::string("TND\0data", 8);
    std::ofstream(dir.file("empty"), std::ios::binary);
    // The target is longer than the source, so a replacement that kept the old tail would show.
    std::ofstream(dir.file("target"), std::ios::binary) << "older and longer contents";
    const std::u16string base = Windows(dir.path()) + u"\\";
    auto contents = [&](const char* name) {
        std::ifstream in(dir.file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    EXPECT_TRUE(CopyFileW((base + u"font.tnd").c_str(), (base + u"copy.tnd").c_str(), TRUE));
    EXPECT_EQ(contents("copy.tnd"), std::string("TND\0data", 8));
    // With bFailIfExists TRUE an existing target fails with ERROR_FILE_EXISTS and keeps its
    // contents.
    EXPECT_FALSE(CopyFileW((base + u"font.tnd").c_str(), (base + u"target").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(contents("target"), "older and longer contents");
    EXPECT_TRUE(CopyFileW((base + u"font.tnd").c_str(), (base + u"target").c_str(), FALSE));
    EXPECT_EQ(contents("target"), std::string("TND\0data", 8));
    // Copying an empty file leaves the target empty.
    EXPECT_TRUE(CopyFileW((base + u"empty").c_str(), (base + u"target").c_str(), FALSE));
    EXPECT_EQ(contents("target"), "");

    // A missing source fails with ERROR_FILE_NOT_FOUND and creates no target.
    EXPECT_FALSE(CopyFileW((base + u"missing").c_str(), (base + u"other").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::filesystem::exists(dir.file("other")));
    // A target inside a missing folder gives ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CopyFileW((base + u"font.tnd").c_str(), (base + u"none\\x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

} // namespace
