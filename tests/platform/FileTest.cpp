#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }

    // The Windows-style path of a file in the test's directory.
    std::u16string Path(const std::string& name) const {
        return platform::WinPath::fromPosix(dir_.file(name));
    }
    static HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition) {
        return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }

    TempDir dir_;
};

TEST_F(FileTest, OpeningAMissingFileTellsWhatIsMissing) {
    EXPECT_EQ(Open(Path("none.txt"), 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(Path("no\\none.txt"), GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(platform::WinPath::fromPosix(dir_.path()), 0, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "a directory is no file";
    EXPECT_EQ(Open(Path("x"), 0, 9), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(FileTest, DispositionsCreateTruncateAndOpen) {
    HANDLE made = Open(Path("a.txt"), 0, CREATE_NEW);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(made, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(made));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("a.txt")));
    EXPECT_EQ(Open(Path("a.txt"), 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

    std::ofstream(dir_.file("a.txt")) << "content";
    HANDLE again = Open(Path("A.TXT"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << "names match regardless of case";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(again);
    EXPECT_EQ(std::filesystem::file_size(dir_.file("a.txt")), 0u) << "truncated";

    HANDLE opened = Open(Path("a.txt"), GENERIC_READ, OPEN_ALWAYS);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(opened);
    HANDLE created = Open(Path("b.txt"), GENERIC_READ, OPEN_ALWAYS);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(created);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("b.txt")));
    EXPECT_EQ(Open(Path("c.txt"), GENERIC_WRITE, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);

    machine::failNext("CreateFileW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(Path("a.txt"), 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

} // namespace
