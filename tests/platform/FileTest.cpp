/*
 * Tests that the platform's Windows-style file calls map onto a POSIX directory created for each
 * test. They cover opening and creating files, searching with wildcards, file attributes, binary
 * types, and the refusal of paths that are not regular files. Each test builds real files under a
 * temporary directory with the standard library. It then reaches them through Windows paths made
 * by WinPath::fromPosix and checks both the return value and GetLastError. The machine state is
 * reset around every test, and one test points that state at an on-disk store to show that
 * attributes outlive a switch of store.
 */
#include "platform/kernel/File.h"
#include "platform/gdi/Version.h"
#include "platform/kernel/FileSearch.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class FileTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps attributes, injected failures and store choices from leaking
    // between tests, whichever order gtest runs them in.
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }

    // The Windows-style path of a file in the test's directory.
    std::u16string Path(const std::string& name) const {
        return platform::WinPath::fromPosix(dir_.file(name));
    }
    // Share mode 0, no security attributes and no template file, so a test varies only the access,
    // the disposition and the path.
    static HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition) {
        return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }

    // Every file a test makes lives under this directory, so tests never see each other's files.
    TempDir dir_;
};

TEST_F(FileTest, OpeningAMissingFileTellsWhatIsMissing) {
    // A missing name in an existing directory is reported as a missing file.
    EXPECT_EQ(Open(Path("none.txt"), 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // Here the directory part "no" is missing, so the error names the path instead of the file,
    // even though CREATE_ALWAYS could make the file itself.
    EXPECT_EQ(Open(Path("no\\none.txt"), GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // Opening the test directory itself is refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(Open(platform::WinPath::fromPosix(dir_.path()), 0, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "a directory is no file";
    // 9 matches none of the CREATE_NEW..TRUNCATE_EXISTING dispositions, so the call rejects the
    // argument before touching the path.
    EXPECT_EQ(Open(Path("x"), 0, 9), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(FileTest, DispositionsCreateTruncateAndOpen) {
    HANDLE made = Open(Path("a.txt"), 0, CREATE_NEW);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    // A successful create that made a new file leaves ERROR_SUCCESS; the OPEN_ALWAYS and
    // CREATE_ALWAYS cases below use ERROR_ALREADY_EXISTS to tell that they found the file already
    // there.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // A file handle counts as signalled, so a zero-timeout wait returns at once.
    EXPECT_EQ(WaitForSingleObject(made, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(made));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("a.txt")));
    // CREATE_NEW must not overwrite a file it did not make, so a second attempt fails with
    // ERROR_FILE_EXISTS.
    EXPECT_EQ(Open(Path("a.txt"), 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

    // The content is written behind the platform's back, so the size check further down proves
    // that CREATE_ALWAYS truncates what is on disk.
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
    // TRUNCATE_EXISTING does not create, so a missing c.txt gives no handle.
    EXPECT_EQ(Open(Path("c.txt"), GENERIC_WRITE, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);

    // The injected failure applies to the next CreateFileW only, so this open of a file that
    // exists still fails with the chosen error.
    machine::failNext("CreateFileW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(Path("a.txt"), 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

// The names a search finds, each with its size and attributes, in order.
std::vector<std::string> findAll(const std::u16string& pattern, DWORD* error = nullptr) {
    // Each entry reads "name size" for a file or "name/" for a directory, in the order the search
    // returns them, which lets one vector comparison check names, sizes, kinds and order together.
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    // When no first match exists the search yields no handle, and the caller gets the error that
    // says why, with an empty list.
    if (search == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do {
        std::string name; // the test's names are ASCII
        // Each WCHAR is narrowed by a plain cast, which is exact only for the ASCII names the
        // tests create.
        for (const WCHAR* c = found.cFileName; *c; ++c)
            name.push_back(static_cast<char>(*c));
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            name += "/";
        else
            name += " " + std::to_string(found.nFileSizeLow);
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    // Read right after the loop, while the error still comes from the FindNextFileW call that
    // ended it.
    if (error)
        *error = GetLastError();
    EXPECT_TRUE(FindClose(search));
    // A second close of the same search must fail, which shows the handle is released by the
    // first.
    EXPECT_FALSE(FindClose(search)) << "closed once";
    return names;
}

TEST_F(FileTest, SearchesMatchPatternsWithoutRegardToCaseInNameOrder) {
    // Sizes are the content lengths: courier.pfm 5, Arial.PFM 1, b.tnd 2, and 0 for the empty
    // ones. font.pfmx is there so that "*.pfm" is seen not to match a longer extension.
    for (auto [name, content] : {std::pair{"courier.pfm", "12345"},
                                 {"Arial.PFM", "1"},
                                 {"notes.txt", ""},
                                 {"b.tnd", "22"},
                                 {"font.pfmx", ""}})
        std::ofstream(dir_.file(name)) << content;
    // The directory shows up only under "*.*", marked with a trailing slash by findAll.
    std::filesystem::create_directory(dir_.file("sub"));
    DWORD error = 0;
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.pfm", {"Arial.PFM 1", "courier.pfm 5"}},
        {"*.PFM", {"Arial.PFM 1", "courier.pfm 5"}},
        {"?.tnd", {"b.tnd 2"}},
        {"COURIER.PFM", {"courier.pfm 5"}},
        {"*.*", {"Arial.PFM 1", "b.tnd 2", "courier.pfm 5", "font.pfmx 0", "notes.txt 0", "sub/"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findAll(Path(c.pattern), &error), c.names) << c.pattern;
        // A search that found something always ends with ERROR_NO_MORE_FILES.
        EXPECT_EQ(error, DWORD(ERROR_NO_MORE_FILES)) << c.pattern;
    }
    EXPECT_TRUE(findAll(Path("*.xyz"), &error).empty());
    // No match in an existing directory is a missing file, while a missing directory just below is
    // a missing path.
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(findAll(Path("none\\*.pfm"), &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    WIN32_FIND_DATAW found{};
    // A handle value that no search ever returned is rejected with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x1234), &found));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, AttributesStayWithTheFileUntilItIsDeleted) {
    std::ofstream(dir_.file("Fonts.dat")) << "TND";
    const std::u16string file = Path("Fonts.dat");
    // A file with no recorded attributes reports FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(Path("FONTS.DAT").c_str()), FILE_ATTRIBUTE_HIDDEN)
        << "whatever the case of the name";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Path("*.dat").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN) << "searches see hidden files";
    FindClose(search);

    // Read-only is the file's write permission, and it keeps the file from being deleted.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    // Setting read-only clears the owner's write bit on disk, so the flag is visible to POSIX code
    // as well.
    EXPECT_EQ(std::filesystem::status(dir_.file("Fonts.dat")).permissions() &
                  std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Clearing read-only before the delete is what lets DeleteFileW succeed.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));

    // Deleting the file takes its attributes with it: a new file of that name has none.
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    // After the delete the recorded hidden flag is gone too, so the recreated file at 185 reads as
    // normal again.
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    std::ofstream(dir_.file("Fonts.dat")) << "TND";
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);

    // Directories are no files to delete; a missing directory is told from a missing file.
    std::filesystem::create_directory(dir_.file("sub"));
    EXPECT_EQ(GetFileAttributesW(Path("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A directory reports FILE_ATTRIBUTE_DIRECTORY, yet DeleteFileW refuses it with
    // ERROR_ACCESS_DENIED, not with a not-found error.
    EXPECT_FALSE(DeleteFileW(Path("sub").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetFileAttributesW(Path("none\\x.dat").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, TheHiddenFlagIsKeptInTheMachinesStore) {
    std::ofstream(dir_.file("Fonts.dat")) << "TND";
    const std::u16string file = Path("Fonts.dat");
    // From here the attributes are recorded in machine.db instead of in memory.
    ASSERT_TRUE(machine::useStore(dir_.file("machine.db")));
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Switching to a fresh memory store loses the flag, so it was never written into the file
    // itself.
    machine::useMemoryStore();
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL) << "another machine";
    // Reopening the same database brings the flag back, so SetFileAttributesW wrote it through to
    // the store.
    ASSERT_TRUE(machine::useStore(dir_.file("machine.db")));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_HIDDEN) << "kept on reopening";
}

// Programs answer their kind; libraries, as DLLs on Windows, and other files do not.
TEST_F(FileTest, BinaryTypesTellProgramsFromLibraries) {
    // Writes the bytes to a file in the test directory and returns its Windows path, so each case
    // names a real file.
    auto image = [&](const std::string& name, std::vector<uint8_t> bytes) {
        std::ofstream out(dir_.file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    };
    // An MZ image whose PE header at 0x40 names the machine and the image's characteristics.
    auto pe = [](uint16_t machine, uint16_t characteristics) {
        // 0x60 zero bytes are enough to hold the PE signature, the machine field at 0x44 and the
        // characteristics at 0x56, which is 18 bytes into the header that follows the four-byte
        // signature.
        std::vector<uint8_t> bytes(0x60, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        // The offset at 0x3C points the loader at the PE header placed at 0x40.
        bytes[0x3C] = 0x40;
        bytes[0x40] = 'P';
        bytes[0x41] = 'E';
        bytes[0x44] = static_cast<uint8_t>(machine);
        bytes[0x45] = static_cast<uint8_t>(machine >> 8);
        bytes[0x56] = static_cast<uint8_t>(characteristics);
        bytes[0x57] = static_cast<uint8_t>(characteristics >> 8);
        return bytes;
    };
    // A bare MZ image whose header offset stays zero, which the case below expects to be answered
    // as a DOS program.
    std::vector<uint8_t> dos(0x40, 0);
    dos[0] = 'M';
    dos[1] = 'Z';
    struct Case {
        const char* what;
        std::u16string file;
        BOOL answer;
        // Holds the binary type when answer is TRUE, otherwise the expected GetLastError value.
        DWORD type; // or the error
    } cases[] = {
        {"this test program", platform::WinPath::fromPosix("/proc/self/exe"), TRUE,
         SCS_64BIT_BINARY},
        {"a shared library", platform::WinPath::fromPosix(testBinaryDir() + "/FIXTURE.DLL"), FALSE,
         ERROR_BAD_EXE_FORMAT},
        {"a 32-bit program", image("old.exe", pe(0x14C, 0x0102)), TRUE, SCS_32BIT_BINARY},
        {"a 64-bit program", image("new.exe", pe(0x8664, 0x0022)), TRUE, SCS_64BIT_BINARY},
        {"a DLL", image("lib.dll", pe(0x14C, 0x2102)), FALSE, ERROR_BAD_EXE_FORMAT},
        {"a DOS program", image("dos.com", dos), TRUE, SCS_DOS_BINARY},
        {"a text", image("notes.txt", {'h', 'i'}), FALSE, ERROR_BAD_EXE_FORMAT},
        {"nothing", Path("none.exe"), FALSE, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // 77 is a value no case expects, so a success that left type untouched would fail the
        // check.
        DWORD type = 77;
        EXPECT_EQ(GetBinaryTypeW(c.file.c_str(), &type), c.answer) << c.what;
        // A successful call is judged by the type it wrote, a failed one by the error it left.
        EXPECT_EQ(c.answer ? type : GetLastError(), c.type) << c.what;
    }
}

// A path the system was given that is no regular file (a pipe nobody writes, an endless
// device, a folder) is refused by every way the system opens a file, at once: a call that
// waits on the pipe is let go by its other end opened after some seconds, and that wait is
// the failure.
TEST_F(FileTest, AFileThatIsNoRegularFileIsRefusedAtOnce) {
    // plain.txt is a real file. Only the "copied over" road uses it, as the source that would be
    // copied onto each non-regular path.
    const std::string pipe = dir_.file("pipe"), device = dir_.file("zero"),
                      folder = dir_.file("folder"), plain = dir_.file("plain.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A symlink to /dev/zero stands for the endless device, so refusing it means following the
    // link and checking what it points to.
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    std::filesystem::create_directory(folder);
    std::ofstream(plain) << "plain";
    const auto wide = [](const std::string& path) { return platform::WinPath::fromPosix(path); };
    const struct {
        const char* what;
        std::function<bool(const std::string&)> refuses;
    } kRoads[] = {
        {"opened to be read",
         [](const std::string& path) {
             const int fd = platform::openRegularFile(path.c_str(), O_RDONLY);
             // Reading accepts only ENXIO or EISDIR as a refusal, so any other failure is counted
             // as the wrong reason.
             const bool refused = fd < 0 && (errno == ENXIO || errno == EISDIR);
             if (fd >= 0)
                 ::close(fd);
             return refused;
         }},
        {"opened to be written",
         [](const std::string& path) {
             const int fd = platform::openRegularFile(path.c_str(), O_WRONLY | O_TRUNC);
             if (fd >= 0)
                 ::close(fd);
             return fd < 0;
         }},
        {"read through a stream",
         [](const std::string& path) {
             return !platform::openRegularFileBuffer(path, std::ios::in)->is_open();
         }},
        {"CreateFileW to read",
         [&](const std::string& path) {
             const HANDLE file = Open(wide(path), GENERIC_READ, OPEN_EXISTING);
             const bool refused =
                 file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
             if (file != INVALID_HANDLE_VALUE)
                 CloseHandle(file);
             return refused;
         }},
        {"CreateFileW to write",
         [&](const std::string& path) {
             const HANDLE file = Open(wide(path), GENERIC_WRITE, OPEN_ALWAYS);
             if (file != INVALID_HANDLE_VALUE)
                 CloseHandle(file);
             return file == INVALID_HANDLE_VALUE;
         }},
        {"copied from",
         [&](const std::string& path) {
             // A refused copy must also leave no destination file behind.
             return !CopyFileW(wide(path).c_str(), wide(dir_.file("copy")).c_str(), FALSE) &&
                    !std::filesystem::exists(dir_.file("copy"));
         }},
        {"copied over",
         [&](const std::string& path) {
             return !CopyFileW(wide(plain).c_str(), wide(path).c_str(), FALSE);
         }},
        {"asked for its binary type",
         [&](const std::string& path) {
             DWORD type = 0;
             return !GetBinaryTypeW(wide(path).c_str(), &type);
         }},
        {"asked for its version",
         [&](const std::string& path) {
             DWORD handle = 0;
             return GetFileVersionInfoSizeW(wide(path).c_str(), &handle) == 0;
         }},
    };
    for (const auto& road : kRoads) {
        SCOPED_TRACE(road.what);
        for (const std::string& path : {pipe, folder, device}) {
            SCOPED_TRACE(path);
            // done tells the watcher that the road returned. released records that the watcher had
            // to unblock it, which counts as a failure.
            std::atomic<bool> done{false}, released{false};
            std::thread watch([&] {
                // Polls every 10 ms for up to about three seconds, so a road that returns at once
                // lets the watcher leave early.
                for (int waited = 0; waited < 3000 && !done; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (done)
                    return;
                released = true;
                // Opening the FIFO read-write and non-blocking gives it both ends, which frees any
                // open of the pipe that is stuck waiting for a writer. Holding it for 200 ms gives
                // the blocked call time to return.
                const int end = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (end >= 0)
                    ::close(end);
            });
            EXPECT_TRUE(road.refuses(path));
            done = true;
            // Joining before the next path keeps the watcher's references to the loop's locals
            // valid.
            watch.join();
            EXPECT_FALSE(released) << "it waited on the pipe";
        }
    }
}

// What regularFileProblem says of each kind of path, without opening anything but a file.
TEST_F(FileTest, WhyAPathIsNoFileToReadIsSaidInWords) {
    const std::string pipe = dir_.file("pipe"), device = dir_.file("zero"),
                      folder = dir_.file("folder"), plain = dir_.file("plain.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    std::filesystem::create_directory(folder);
    std::ofstream(plain) << "plain";
    const struct {
        std::string path;
        const char* says;
    } kCases[] = {
        {pipe, "it is no regular file (a pipe)"},
        {device, "it is no regular file (a device)"},
        {folder, "it is a folder"},
        {dir_.file("missing"), "No such file or directory"},
        {plain, ""},
    };
    // An empty string means the path is a regular file. A missing path gives the system's own
    // error text instead of a made-up phrase.
    for (const auto& c : kCases)
        EXPECT_EQ(platform::regularFileProblem(c.path), c.says) << c.path;
}

// A read the system refuses (here every read of /proc/self/mem at its start fails with EIO)
// ends the bytes of a file buffer as the file's end does, and the buffer keeps the reason:
// the standard buffer would throw from inside whichever reader met it. Every road of the
// platform that reads such a buffer fails as for a file it cannot read.
TEST_F(FileTest, AReadTheSystemRefusesEndsTheBytesAndKeepsTheReason) {
    const std::string memory = "/proc/self/mem";
    const std::unique_ptr<std::filebuf> file =
        platform::openRegularFileBuffer(memory, std::ios::in);
    ASSERT_TRUE(file && file->is_open());
    // Opening succeeds and no failure is recorded until a read is tried.
    EXPECT_EQ(platform::readFailureOf(file.get()), 0);
    char bytes[100000];
    EXPECT_EQ(file->sgetn(bytes, 10), 0);
    // A request larger than the buffer's own storage also yields 0 bytes and throws nothing.
    EXPECT_EQ(file->sgetn(bytes, sizeof bytes), 0) << "a read past the buffer's own";
    EXPECT_EQ(file->sgetc(), std::char_traits<char>::eof());
    // Only after the failed reads does the buffer report EIO, the reason it kept.
    EXPECT_EQ(platform::readFailureOf(file.get()), EIO);
    std::istream in(file.get());
    // A stream over the same buffer sees end of input and fails its read, not an exception.
    EXPECT_FALSE(in.read(bytes, 10));

    const std::string plain = dir_.file("plain.txt");
    std::ofstream(plain) << "plain";
    const std::unique_ptr<std::filebuf> sound =
        platform::openRegularFileBuffer(plain, std::ios::in);
    // The plain file gives its 5 bytes with no failure recorded; a null buffer also reports 0
    // rather than faulting.
    EXPECT_EQ(sound->sgetn(bytes, sizeof bytes), 5);
    EXPECT_EQ(platform::readFailureOf(sound.get()), 0);
    EXPECT_EQ(platform::readFailureOf(nullptr), 0);

    const std::u16string wide = platform::WinPath::fromPosix(memory);
    DWORD handle = 0;
    // Version lookup and copying both read through such a buffer and fail on the same file, and
    // the copy leaves no partial destination.
    EXPECT_EQ(GetFileVersionInfoSizeW(wide.c_str(), &handle), 0u);
    EXPECT_FALSE(
        CopyFileW(wide.c_str(), platform::WinPath::fromPosix(dir_.file("copy")).c_str(), FALSE));
    EXPECT_EQ(GetLastError(), 30u) << "ERROR_READ_FAULT";
    EXPECT_FALSE(std::filesystem::exists(dir_.file("copy"))) << "no copy of what was not read";
}

} // namespace
