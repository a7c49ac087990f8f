#include "kv/KvBinaryFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KvBinaryFile, OpeningWithoutModeCreatesOrKeeps) {
    TempDir dir;
    std::string path = dir.file("data.bin");
    {
        KvBinaryFile file(path.c_str());
        ASSERT_TRUE(file.isOpen());
        EXPECT_STREQ(file.mode(), "wb+") << "the rb+ attempt fails on a new name";
        EXPECT_STREQ(file.name(), path.c_str());
        EXPECT_TRUE(file.isEmpty());
        EXPECT_TRUE(file.writeInt(42));
    }
    {
        KvBinaryFile file(path.c_str());
        EXPECT_STREQ(file.mode(), "rb+");
        EXPECT_FALSE(file.isEmpty());
        int value = 0;
        EXPECT_TRUE(file.readInt(value));
        EXPECT_EQ(value, 42) << "an existing file keeps its contents";
    }
    {
        // A file there without bytes is opened as one just made, and kept: nothing of the
        // name is replaced.
        const std::string empty = dir.file("empty.bin");
        std::ofstream(empty).close();
        struct stat before {};
        ASSERT_EQ(::stat(empty.c_str(), &before), 0);
        KvBinaryFile file(empty.c_str());
        ASSERT_TRUE(file.isOpen());
        EXPECT_STREQ(file.mode(), "wb+");
        EXPECT_TRUE(file.isEmpty());
        struct stat after {};
        ASSERT_EQ(::stat(empty.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_FALSE(KvBinaryFile(dir.file("none/x").c_str()).isOpen())
        << "a name in a missing folder opens nothing, nor makes anything";
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    KvBinaryFile given(path.c_str(), "rb");
    EXPECT_STREQ(given.mode(), "rb");
    KvBinaryFile missing(dir.file("none/x").c_str(), "rb");
    EXPECT_FALSE(missing.isOpen());
}

TEST(KvBinaryFile, TypedValuesUseTheWindowsSizesInHostOrder) {
    TempDir dir;
    std::string path = dir.file("typed.bin");
    {
        KvBinaryFile file(path.c_str(), "wb+");
        EXPECT_TRUE(file.writeChar('A'));
        EXPECT_TRUE(file.writeUChar(0xFE));
        EXPECT_TRUE(file.writeShort(-2));
        EXPECT_TRUE(file.writeUShort(0x1234));
        EXPECT_TRUE(file.writeInt(-3));
        EXPECT_TRUE(file.writeUInt(0x01020304u));
        EXPECT_TRUE(file.writeLong(-4));
        EXPECT_TRUE(file.writeULong(0xA0B0C0D0u));
        EXPECT_TRUE(file.writeFloat(1.5f));
        EXPECT_TRUE(file.writeDouble(-2.25));
        const short shorts[] = {1, 2};
        EXPECT_TRUE(file.writeShorts(shorts, 2));
        EXPECT_TRUE(file.writeCString("hi"));
    }
    std::vector<unsigned char> bytes = bytesOf(path);
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 8 + 4 + 3);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 6, bytes.begin() + 10),
              (std::vector<unsigned char>{0xFD, 0xFF, 0xFF, 0xFF}))
        << "int -3 starts at offset 6";
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 10, bytes.begin() + 14),
              (std::vector<unsigned char>{4, 3, 2, 1}));

    KvBinaryFile file(path.c_str(), "rb");
    char c;
    unsigned char uc;
    short s;
    unsigned short us;
    int i;
    unsigned int ui;
    LONG l;
    ULONG ul;
    float f;
    double d;
    short shorts[2];
    char text[8];
    ASSERT_TRUE(file.readChar(c) && file.readUChar(uc) && file.readShort(s) &&
                file.readUShort(us) && file.readInt(i) && file.readUInt(ui) && file.readLong(l) &&
                file.readULong(ul) && file.readFloat(f) && file.readDouble(d) &&
                file.readShorts(shorts, 2) && file.readCString(text, sizeof text));
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(uc, 0xFE);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(us, 0x1234);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(ui, 0x01020304u);
    EXPECT_EQ(l, -4);
    EXPECT_EQ(ul, 0xA0B0C0D0u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(shorts[1], 2);
    EXPECT_STREQ(text, "hi");
}

TEST(KvBinaryFile, EmptyCStringAndZeroCountArrays) {
    TempDir dir;
    KvBinaryFile file(dir.file("c.bin").c_str(), "wb+");
    EXPECT_TRUE(file.writeCString(""));
    EXPECT_EQ(file.position(), 1) << "the empty text is one zero byte";
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(file.writeChars(buffer, 0));
    EXPECT_TRUE(file.readChars(buffer, 0));
    ASSERT_TRUE(file.moveTo(0));
    EXPECT_TRUE(file.readCString(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(KvBinaryFile, BoundedCStringReadDropsWhatDoesNotFit) {
    TempDir dir;
    KvBinaryFile file(dir.file("c.bin").c_str(), "wb+");
    file.writeCString("abcdef");
    file.writeCString("z");
    file.moveTo(0);
    char small[4];
    EXPECT_TRUE(file.readCString(small, sizeof small));
    EXPECT_STREQ(small, "abc");
    char none[1] = {'q'};
    EXPECT_TRUE(file.readCString(none, 0)) << "capacity 0 stores nothing";
    EXPECT_EQ(none[0], 'q');
    EXPECT_EQ(file.position(), 9) << "the zero-capacity read consumed the second text";
    EXPECT_TRUE(file.readCString(small, sizeof small));
    EXPECT_STREQ(small, "") << "at the end of the file the text is empty";
    EXPECT_TRUE(file.isEndOfFile());
}

TEST(KvBinaryFile, ReadAtEndFailsAndSetsEndOfFileUntilCleared) {
    TempDir dir;
    KvBinaryFile file(dir.file("e.bin").c_str(), "wb+");
    file.writeShort(7);
    file.moveTo(0);
    int value = 0;
    EXPECT_FALSE(file.readInt(value)) << "only two of four bytes are there";
    EXPECT_TRUE(file.isEndOfFile());
    EXPECT_FALSE(file.hasError());
    file.clearError();
    EXPECT_FALSE(file.isEndOfFile());
    EXPECT_TRUE(file.moveToEnd());
    EXPECT_EQ(file.position(), 2);
    EXPECT_FALSE(file.moveTo(-1));
}

// A cached read takes only what the page read last holds whole: across a page boundary, past
// the end, after the page left the cache or the file was erased it leaves the read to the
// full path, and it sees what was written into the page since.
TEST(KvBinaryFile, CachedReadsKeepToThePageReadLast) {
    TempDir dir;
    const std::string path = dir.file("w.bin");
    constexpr uint32_t kPages = 8; // twice the fewest pages a file caches
    constexpr ULONG kValues = kPages * KvBinaryFile::kPageSize / 4;
    {
        KvBinaryFile out(path.c_str(), "wb");
        for (ULONG i = 0; i < kValues; ++i)
            out.writeULong(i * 7);
        out.writeShort(5); // two bytes: too few for a 32-bit value
    }
    KvBinaryFile file(path.c_str(), "rb+");
    file.setCacheLimit(0);
    ULONG value = 0;
    EXPECT_FALSE(file.readCached(value)) << "nothing read yet";
    uint32_t cached = 0;
    for (ULONG i = 0; i < kValues; ++i) {
        const bool fromCache = file.readCached(value);
        cached += fromCache ? 1 : 0;
        ASSERT_TRUE(fromCache || file.readULong(value)) << i;
        ASSERT_EQ(value, i * 7) << i;
    }
    EXPECT_EQ(cached, kValues - kPages) << "the first value of each page takes the full path";
    EXPECT_FALSE(file.readCached(value));
    EXPECT_EQ(file.position(), int64_t(kValues * 4));
    EXPECT_FALSE(file.readULong(value));
    EXPECT_TRUE(file.isEndOfFile());

    file.clearError();
    ASSERT_TRUE(file.moveTo(KvBinaryFile::kPageSize - 2));
    EXPECT_FALSE(file.readCached(value)) << "the value straddles two pages";
    ASSERT_TRUE(file.moveTo(0));
    EXPECT_FALSE(file.readCached(value)) << "page 0 is no longer the page read last";
    ASSERT_TRUE(file.readULong(value));
    ASSERT_TRUE(file.moveTo(4));
    ASSERT_TRUE(file.writeULong(99));
    ASSERT_TRUE(file.moveTo(4));
    ASSERT_TRUE(file.readCached(value));
    EXPECT_EQ(value, 99u);

    // Writes to other pages push page 0 out of the cache; its place holds another page now.
    for (uint32_t page = 2; page < kPages; ++page) {
        ASSERT_TRUE(file.moveTo(int64_t(page) * KvBinaryFile::kPageSize));
        ASSERT_TRUE(file.writeULong(1));
    }
    ASSERT_TRUE(file.moveTo(8));
    EXPECT_FALSE(file.readCached(value)) << "page 0 left the cache";
    ASSERT_TRUE(file.readULong(value));
    EXPECT_EQ(value, 14u);

    ASSERT_TRUE(file.erase());
    EXPECT_FALSE(file.readCached(value)) << "the erased file has no bytes";
    EXPECT_EQ(file.position(), 0);
}

// A cached write goes only into the page written last while it stays in the cache, never
// across a page boundary nor on a file that appends; what it puts reaches the file.
TEST(KvBinaryFile, CachedWritesKeepToThePageWrittenLast) {
    TempDir dir;
    const std::string path = dir.file("cw.bin");
    constexpr ULONG kPerPage = KvBinaryFile::kPageSize / 4;
    const ULONG one = 1, two = 2;
    auto valueAt = [](const std::vector<unsigned char>& bytes, size_t index) {
        ULONG value = 0;
        std::memcpy(&value, bytes.data() + 4 * index, 4);
        return value;
    };
    {
        KvBinaryFile file(path.c_str(), "wb+");
        EXPECT_FALSE(file.writeCached(&one, 4)) << "nothing written yet";
        ASSERT_TRUE(file.writeULong(0));
        uint32_t cached = 0;
        for (ULONG i = 1; i < 6 * kPerPage; ++i) {
            const bool fromCache = file.writeCached(&i, 4);
            cached += fromCache ? 1 : 0;
            ASSERT_TRUE(fromCache || file.writeULong(i)) << i;
        }
        EXPECT_EQ(cached, 6 * kPerPage - 6) << "the first value of each page takes the full path";
        ASSERT_TRUE(file.moveTo(5 * KvBinaryFile::kPageSize - 2));
        EXPECT_FALSE(file.writeCached(&one, 4)) << "across two pages";
        EXPECT_EQ(file.position(), int64_t(5 * KvBinaryFile::kPageSize - 2));
    }
    std::vector<unsigned char> bytes = bytesOf(path);
    ASSERT_EQ(bytes.size(), 6 * KvBinaryFile::kPageSize);
    for (ULONG i = 0; i < 6 * kPerPage; ++i)
        ASSERT_EQ(valueAt(bytes, i), i) << i;

    {
        KvBinaryFile file(path.c_str(), "rb+");
        file.setCacheLimit(0); // four pages
        ULONG value = 0;
        ASSERT_TRUE(file.readULong(value));
        ASSERT_TRUE(file.moveTo(KvBinaryFile::kPageSize));
        ASSERT_TRUE(file.readULong(value));
        ASSERT_TRUE(file.moveTo(8));
        ASSERT_TRUE(file.writeULong(100));
        ASSERT_TRUE(file.writeCached(&two, 4)) << "page 0 is the page written last";
        // Writes to pages not read yet push page 0 out of the cache; its place holds one of
        // them, which knows only the bytes written to it.
        for (ULONG page = 2; page < 6; ++page) {
            ASSERT_TRUE(file.moveTo(int64_t(page) * KvBinaryFile::kPageSize));
            ASSERT_TRUE(file.writeULong(page * 1000));
        }
        for (int64_t page = 2; page < 6; ++page) {
            ASSERT_TRUE(file.moveTo(page * int64_t(KvBinaryFile::kPageSize) + 400));
            EXPECT_FALSE(file.writeCached(&one, 4)) << "page 0 left the cache: " << page;
        }
    }
    bytes = bytesOf(path);
    EXPECT_EQ(valueAt(bytes, 2), 100u);
    EXPECT_EQ(valueAt(bytes, 3), 2u);
    EXPECT_EQ(valueAt(bytes, 5 * kPerPage), 5000u);
    EXPECT_EQ(valueAt(bytes, 5 * kPerPage + 1), 5 * kPerPage + 1) << "bytes not written stay";
    for (ULONG page = 2; page < 6; ++page)
        EXPECT_EQ(valueAt(bytes, page * kPerPage + 100), page * kPerPage + 100) << page;

    KvBinaryFile appending(path.c_str(), "ab");
    ASSERT_TRUE(appending.writeULong(9));
    EXPECT_FALSE(appending.writeCached(&one, 4)) << "an appending file writes at its end";
}

TEST(KvBinaryFile, WriteOnAReadOnlyFileSetsTheErrorIndicator) {
    TempDir dir;
    std::string path = dir.file("r.bin");
    { KvBinaryFile create(path.c_str(), "wb"); }
    KvBinaryFile file(path.c_str(), "rb");
    EXPECT_FALSE(file.hasError());
    EXPECT_FALSE(file.writeInt(1));
    EXPECT_TRUE(file.hasError());
    file.clearError();
    EXPECT_FALSE(file.hasError());
    EXPECT_TRUE(file.flush());
}

// A system call that fails leaves its reason with the file: the first one, until the error
// is cleared, with the file's name and whether it read.
TEST(KvBinaryFile, AFailedSystemCallKeepsTheSystemsReason) {
    TempDir dir;
    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    {
        KvBinaryFile update(folder.c_str());
        EXPECT_FALSE(update.isOpen());
        const KvFileFailure failure = update.failure();
        EXPECT_EQ(failure.systemError, EISDIR);
        EXPECT_EQ(failure.file, folder);
        EXPECT_FALSE(failure.reading);
    }
    {
        // A folder is no file of the system's own, to read either: refused as it opens.
        KvBinaryFile read(folder.c_str(), "rb");
        EXPECT_FALSE(read.isOpen());
        EXPECT_EQ(read.failure().systemError, EISDIR);
        EXPECT_TRUE(read.failure().reading);
    }
    {
        // Nor a device: the full device is refused before a write could meet it.
        KvBinaryFile device("/dev/full", "wb");
        EXPECT_FALSE(device.isOpen());
        EXPECT_EQ(device.failure().systemError, ENXIO);
        EXPECT_FALSE(device.failure().reading);
    }
    KvBinaryFile sound(dir.file("sound.bin").c_str(), "wb+");
    EXPECT_TRUE(sound.writeInt(1));
    EXPECT_TRUE(sound.flush());
    EXPECT_FALSE(sound.failure().known());
    // A file that may grow no further: small writes meet the limit at the flush, a large one
    // at once. In a child, since the limit holds for the whole process.
    const std::string full = dir.file("full.bin");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{KvBinaryFile::kPageSize, KvBinaryFile::kPageSize};
        int failed = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 1;
        const std::string run(64 * KvBinaryFile::kPageSize, 'r');
        for (const size_t size : {size_t(16), run.size()}) {
            KvBinaryFile file(full.c_str(), "wb");
            // The first page fits: the small write fails only once the limit is passed.
            const size_t written = size < run.size() ? KvBinaryFile::kPageSize + size : size;
            const bool whole =
                file.isOpen() && file.writeChars(run.data(), written) && file.flush();
            const KvFileFailure failure = file.failure();
            failed |=
                whole || failure.systemError != EFBIG || failure.file != full || failure.reading;
            file.clearError();
            failed |= file.failure().known() ? 1 : 0;
        }
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(KvBinaryFile, IsEmptyCountsBytesNotYetFlushed) {
    TempDir dir;
    KvBinaryFile file(dir.file("u.bin").c_str(), "wb+");
    EXPECT_TRUE(file.isEmpty());
    file.writeChar('x');
    EXPECT_FALSE(file.isEmpty());
}

TEST(KvBinaryFile, ModeKeepsAtMostEightCharacters) {
    TempDir dir;
    std::string path = dir.file("m.bin");
    KvBinaryFile file(path.c_str(), "wbbbbbbbbbbb");
    EXPECT_TRUE(file.isOpen());
    EXPECT_STREQ(file.mode(), "wbbbbbbb");
    EXPECT_STREQ(file.name(), path.c_str());
}

TEST(KvBinaryFile, ExistsAndErase) {
    TempDir dir;
    std::string path = dir.file("x.bin");
    EXPECT_FALSE(KvBinaryFile::exists(path.c_str()));
    KvBinaryFile file(path.c_str());
    file.writeInt(1);
    EXPECT_TRUE(file.flush());
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(KvBinaryFile::exists(path.c_str(), 0));
    EXPECT_TRUE(file.erase());
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(file.isEmpty()) << "erase reopens the name anew";
}

TEST(KvBinaryFile, EraseFailsWhenTheFileCannotBeDeleted) {
    TempDir dir;
    std::string sub = dir.file("locked");
    ::mkdir(sub.c_str(), 0755);
    std::string path = sub + "/y.bin";
    KvBinaryFile file(path.c_str());
    ASSERT_TRUE(file.isOpen());
    ::chmod(sub.c_str(), 0555);
    bool deletable = ::access(sub.c_str(), W_OK) == 0; // root may still delete
    if (!deletable) {
        EXPECT_FALSE(file.erase());
        EXPECT_FALSE(file.isOpen());
    }
    ::chmod(sub.c_str(), 0755);
}

// The pattern byte of a position, so that misplaced bytes show.
char patternAt(size_t i) { return static_cast<char>('a' + (i * 7 + i / 4096) % 26); }

TEST(KvBinaryFile, BytesPassThroughASmallCacheInAnyOrder) {
    TempDir dir;
    std::string path = dir.file("cache.bin");
    constexpr size_t kSize = 300000;
    std::string expected(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i)
        expected[i] = patternAt(i);
    {
        KvBinaryFile file(path.c_str(), "wb+");
        EXPECT_EQ(file.setCacheLimit(4 * KvBinaryFile::kPageSize),
                  KvBinaryFile::kDefaultCacheLimit);
        // Pieces of 1000 bytes written in a scattered order, crossing page edges.
        for (size_t k = 0; k < kSize / 1000; ++k) {
            size_t piece = (k * 37) % (kSize / 1000);
            ASSERT_TRUE(file.moveTo(int64_t(piece * 1000)));
            ASSERT_TRUE(file.writeChars(expected.data() + piece * 1000, 1000));
        }
        EXPECT_EQ(file.position(),
                  int64_t(((kSize / 1000 - 1) * 37 % (kSize / 1000)) * 1000 + 1000));
        std::string back(kSize, '\0');
        ASSERT_TRUE(file.moveTo(0));
        ASSERT_TRUE(file.readChars(back.data(), kSize));
        EXPECT_EQ(back, expected) << "read back through the cache";
        char past;
        EXPECT_FALSE(file.readChar(past));
        EXPECT_TRUE(file.isEndOfFile());
    }
    std::vector<unsigned char> bytes = bytesOf(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << "and in the file once closed";
}

// The cache gives up the page used least lately. What it holds shows when the file changes
// under it: a page still cached reads as it was, a page read again from the file as it is.
TEST(KvBinaryFile, TheCacheKeepsThePagesUsedLately) {
    TempDir dir;
    std::string path = dir.file("lately.bin");
    constexpr size_t kPage = KvBinaryFile::kPageSize;
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(6 * kPage, 'o');
    }
    KvBinaryFile file(path.c_str(), "rb");
    file.setCacheLimit(4 * kPage);
    char c = 0;
    for (size_t page : {0, 1, 2, 3, 0, 4}) { // page 0 used again before page 4 comes in
        ASSERT_TRUE(file.moveTo(int64_t(page * kPage)));
        ASSERT_TRUE(file.readChar(c));
    }
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        for (size_t page : {0, 1}) {
            out.seekp(std::streamoff(page * kPage));
            out.put('n');
        }
    }
    ASSERT_TRUE(file.moveTo(0));
    ASSERT_TRUE(file.readChar(c));
    EXPECT_EQ(c, 'o') << "page 0, used lately, is still cached";
    ASSERT_TRUE(file.moveTo(int64_t(kPage)));
    ASSERT_TRUE(file.readChar(c));
    EXPECT_EQ(c, 'n') << "page 1, used least lately, made room for page 4";
}

TEST(KvBinaryFile, APageReadBringsTheUncachedPagesAfterItThatFitTheCache) {
    TempDir dir;
    std::string path = dir.file("ahead.bin");
    constexpr size_t kPage = KvBinaryFile::kPageSize;
    {
        std::ofstream out(path, std::ios::binary);
        for (char c : std::string("abcdef"))
            out << std::string(kPage, c);
    }
    const auto overwrite = [&](size_t page) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(page * kPage));
        out.put('N');
    };
    const auto charAt = [](KvBinaryFile& file, size_t offset) {
        char c = 0;
        EXPECT_TRUE(file.moveTo(int64_t(offset)));
        EXPECT_TRUE(file.readChar(c));
        return c;
    };
    KvBinaryFile file(path.c_str(), "rb+");
    file.setCacheLimit(4 * kPage);
    file.setReadAhead(15);
    // Page 2 is cached with a change of this file's own before anything is read.
    ASSERT_TRUE(file.moveTo(int64_t(2 * kPage + 10)));
    ASSERT_TRUE(file.writeChar('X'));
    EXPECT_EQ(charAt(file, 0), 'a');
    overwrite(1);
    overwrite(3);
    EXPECT_EQ(charAt(file, kPage), 'b') << "page 1 came with page 0";
    EXPECT_EQ(charAt(file, 2 * kPage + 10), 'X') << "a cached page is not read over";
    EXPECT_EQ(charAt(file, 2 * kPage), 'c');
    EXPECT_EQ(charAt(file, 3 * kPage), 'N') << "the read ahead stopped at page 2";
    overwrite(4);
    EXPECT_EQ(charAt(file, 4 * kPage), 'N') << "no room was left for page 4";
    ASSERT_TRUE(file.flush());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 6 * kPage);
    EXPECT_EQ(bytes[2 * kPage + 10], 'X');
    EXPECT_EQ(bytes[kPage], 'N') << "a page read ahead and unchanged is not written back";
}

// A read ahead over a file that ends inside a page brings every byte up to the end, and
// the end stays the end, whether the file was read from its start or from its last page.
TEST(KvBinaryFile, AReadAheadToAFileEndingInsideAPageTakesItsLastBytes) {
    constexpr size_t kPage = KvBinaryFile::kPageSize;
    TempDir dir;
    const std::string path = dir.file("short.bin");
    std::string bytes(2 * kPage + 700, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 5 + 1);
    std::ofstream(path, std::ios::binary) << bytes;
    for (const size_t from : {size_t{0}, kPage + 3, 2 * kPage + 699}) {
        SCOPED_TRACE(from);
        KvBinaryFile file(path.c_str(), "rb");
        file.setReadAhead(15);
        ASSERT_TRUE(file.moveTo(int64_t(from)));
        std::string read(bytes.size() - from, 0);
        ASSERT_TRUE(file.readChars(read.data(), read.size()));
        EXPECT_EQ(read, bytes.substr(from));
        char past = 0;
        EXPECT_FALSE(file.readChar(past));
        EXPECT_TRUE(file.isEndOfFile());
    }
}

TEST(KvBinaryFile, FlushedBytesAreInTheFileAndAGapReadsAsZeros) {
    TempDir dir;
    std::string path = dir.file("gap.bin");
    KvBinaryFile file(path.c_str(), "wb+");
    ASSERT_TRUE(file.moveTo(10000));
    ASSERT_TRUE(file.writeChar('z'));
    EXPECT_TRUE(bytesOf(path).empty()) << "nothing is written before the flush";
    ASSERT_TRUE(file.flush());
    std::vector<unsigned char> bytes = bytesOf(path);
    ASSERT_EQ(bytes.size(), 10001u);
    EXPECT_EQ(bytes[10000], 'z');
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 10000);
    ASSERT_TRUE(file.moveTo(5000));
    int value = -1;
    EXPECT_TRUE(file.readInt(value));
    EXPECT_EQ(value, 0);
}

TEST(KvBinaryFile, AWriteOnlyFileKeepsTheBytesBetweenItsWrites) {
    TempDir dir;
    std::string path = dir.file("w.bin");
    {
        KvBinaryFile file(path.c_str(), "wb");
        file.setCacheLimit(0); // the fewest pages: the first page leaves the cache early
        std::string run(64 * 1024, 'a');
        ASSERT_TRUE(file.writeChars(run.data(), run.size()));
        // The first page is no longer cached and cannot be read: two separate changes
        // to it must leave the bytes around them as they are.
        ASSERT_TRUE(file.moveTo(100));
        ASSERT_TRUE(file.writeChars("XY", 2));
        ASSERT_TRUE(file.moveTo(3000));
        ASSERT_TRUE(file.writeChar('Z'));
        char c;
        EXPECT_FALSE(file.readChar(c)) << "a write-only file cannot be read";
        EXPECT_TRUE(file.hasError());
    }
    std::vector<unsigned char> bytes = bytesOf(path);
    ASSERT_EQ(bytes.size(), 64u * 1024);
    std::string expected(64 * 1024, 'a');
    expected.replace(100, 2, "XY");
    expected[3000] = 'Z';
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

// Values written one after another into a page the file has not read are copied next to
// the page's changes; a value away from them, a read of the page and values that run over
// into the next page must still leave every byte where it belongs.
TEST(KvBinaryFile, ValuesWrittenIntoAPageNotYetReadKeepTheBytesAroundThem) {
    TempDir dir;
    std::string path = dir.file("v.bin");
    std::string expected(3 * KvBinaryFile::kPageSize, 'a');
    {
        std::ofstream out(path, std::ios::binary);
        out << expected;
    }
    auto put = [&](size_t at, ULONG value) {
        expected.replace(at, 4, reinterpret_cast<const char*>(&value), 4);
    };
    {
        KvBinaryFile file(path.c_str(), "rb+");
        ASSERT_TRUE(file.moveTo(4096 + 10));
        for (ULONG v = 1; v <= 3; ++v) // three values in a row: the last two are copies
            ASSERT_TRUE(file.writeULong(v));
        put(4106, 1), put(4110, 2), put(4114, 3);
        ASSERT_TRUE(file.moveTo(4096 + 2000)); // away from them: the page is read first
        ASSERT_TRUE(file.writeULong(4));
        put(6096, 4);
        ULONG read = 0;
        ASSERT_TRUE(file.moveTo(4096 + 10));
        ASSERT_TRUE(file.readULong(read));
        EXPECT_EQ(read, 1u);
        ASSERT_TRUE(file.moveTo(2 * 4096 - 2)); // across the end of the page
        ASSERT_TRUE(file.writeULong(0x44434241));
        put(2 * 4096 - 2, 0x44434241);
        ASSERT_TRUE(file.moveTo(2 * 4096 - 6));
        ULONG before = 0, across = 0;
        ASSERT_TRUE(file.readULong(before) && file.readULong(across));
        EXPECT_EQ(before, 0x61616161u);
        EXPECT_EQ(across, 0x44434241u);
    }
    std::vector<unsigned char> bytes = bytesOf(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(KvBinaryFile, AppendingWritesAtTheEndWhereverTheFileStands) {
    TempDir dir;
    std::string path = dir.file("a.bin");
    {
        KvBinaryFile file(path.c_str(), "wb");
        file.writeChars("head", 4);
    }
    {
        KvBinaryFile file(path.c_str(), "ab");
        file.moveTo(0);
        ASSERT_TRUE(file.writeChars("tail", 4));
    }
    std::vector<unsigned char> bytes = bytesOf(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "headtail");
}

TEST(KvBinaryFile, AllocatingExtraction) {
    TempDir dir;
    KvBinaryFile file(dir.file("a.bin").c_str(), "wb+");
    file.writeDouble(3.5);
    file.writeUShort(9);
    file.moveTo(0);
    double* d = nullptr;
    unsigned short* us = nullptr;
    file >> d >> us;
    ASSERT_TRUE(d && us);
    EXPECT_EQ(*d, 3.5);
    EXPECT_EQ(*us, 9);
    delete d;
    delete us;
}

} // namespace

// Tells which ranges of the file are about to be written, as an undo journal hears them.
class RecordingGuard : public KvWriteGuard {
public:
    bool beforeWrite(int, uint64_t offset, size_t length) override {
        ranges.emplace_back(offset, length);
        return true;
    }
    // Which bytes of the first n were announced.
    std::vector<bool> announced(size_t n) const {
        std::vector<bool> seen(n, false);
        for (const auto& [offset, length] : ranges)
            std::fill(seen.begin() + ptrdiff_t(std::min<uint64_t>(offset, n)),
                      seen.begin() + ptrdiff_t(std::min<uint64_t>(offset + length, n)), true);
        return seen;
    }
    std::vector<std::pair<uint64_t, size_t>> ranges;
};

// Large transfers pass the cache for the whole pages it does not hold, small ones go
// through it; mixed at random over a small cache, every read matches what was written,
// however the bytes lay (changed in the cache, evicted to the file, past the file's end,
// never written), and so does the file once closed.
TEST(KvBinaryFile, LargeAndSmallTransfersAgreeWithTheCache) {
    TempDir dir;
    const std::string path = dir.file("mixed.bin");
    constexpr size_t kPage = KvBinaryFile::kPageSize;
    constexpr size_t kSpan = 96 * kPage;
    std::string model;
    std::vector<bool> written;
    RecordingGuard guard;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    {
        KvBinaryFile file(path.c_str(), "wb+");
        file.setCacheLimit(6 * kPage);
        file.setWriteGuard(&guard);
        for (int step = 0; step < 400; ++step) {
            const bool large = next(3) == 0;
            const size_t n = large ? 16 * kPage + next(20 * kPage) : 1 + next(2 * kPage);
            const size_t at = next(uint32_t(kSpan));
            ASSERT_TRUE(file.moveTo(int64_t(at)));
            if (next(2) == 0) {
                std::string bytes(n, '\0');
                for (size_t i = 0; i < n; ++i)
                    bytes[i] = char('A' + (step + i / 97) % 26);
                ASSERT_TRUE(file.writeChars(bytes.data(), n)) << "step " << step;
                if (model.size() < at + n) {
                    model.resize(at + n, '\0');
                    written.resize(at + n, false);
                }
                model.replace(at, n, bytes);
                std::fill(written.begin() + ptrdiff_t(at), written.begin() + ptrdiff_t(at + n),
                          true);
                ASSERT_EQ(file.position(), int64_t(at + n));
            } else {
                const size_t available = at < model.size() ? std::min(n, model.size() - at) : 0;
                std::string back(n, '?');
                EXPECT_EQ(file.readChars(back.data(), n), available == n) << "step " << step;
                ASSERT_EQ(back.substr(0, available), model.substr(at, available))
                    << "step " << step << ": " << n << " bytes at " << at;
                if (available < n) {
                    EXPECT_TRUE(file.isEndOfFile());
                }
                file.clearError();
            }
        }
    }
    const std::vector<unsigned char> bytes = bytesOf(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), model);
    const std::vector<bool> announced = guard.announced(model.size());
    for (size_t i = 0; i < written.size(); ++i)
        if (written[i] && !announced[i])
            FAIL() << "byte " << i << " was written without the guard hearing of it";
}

// Bytes read or changed where the cache holds them stand for the transfers they replace:
// the position after them, the changes written back (the guard hearing of them) at a flush
// or when their page leaves the cache; and nothing at all where a transfer is needed.
TEST(KvBinaryFile, BytesInPlaceStandForTheTransfersTheyReplace) {
    TempDir dir;
    const std::string path = dir.file("inplace.bin");
    constexpr size_t kPage = KvBinaryFile::kPageSize;
    std::string model(8 * kPage, '\0');
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = char('a' + i % 23);
    RecordingGuard guard;
    {
        KvBinaryFile file(path.c_str(), "wb+");
        ASSERT_TRUE(file.writeChars(model.data(), model.size()));
        ASSERT_TRUE(file.flush());
        file.setCacheLimit(4 * kPage);
        file.setWriteGuard(&guard);
        char c = 0;
        ASSERT_TRUE(file.moveToEnd());
        EXPECT_FALSE(file.readChar(c));
        const char* seen = file.bytesAt(kPage + 100, 50);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(std::string(seen, 50), model.substr(kPage + 100, 50));
        EXPECT_EQ(file.position(), int64_t(kPage + 150));
        EXPECT_FALSE(file.isEndOfFile()) << "as after a move";
        EXPECT_TRUE(file.readChar(c));
        EXPECT_EQ(c, model[kPage + 150]);

        struct Refused {
            uint64_t offset;
            size_t n;
        };
        for (const Refused& r : {Refused{kPage - 10, 20}, Refused{8 * kPage - 5, 10},
                                 Refused{9 * kPage, 4}, Refused{100, 0}}) {
            SCOPED_TRACE(std::to_string(r.n) + " bytes at " + std::to_string(r.offset));
            EXPECT_EQ(file.bytesAt(r.offset, r.n), nullptr);
            EXPECT_EQ(file.bytesToChange(r.offset, r.n), nullptr);
            EXPECT_EQ(file.position(), int64_t(kPage + 151)) << "nothing moved";
            EXPECT_FALSE(file.hasError());
        }

        char* changed = file.bytesToChange(8, 6);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(file.position(), 14);
        std::memcpy(changed, "CHANGE", 6);
        model.replace(8, 6, "CHANGE");
        // Two other pages used: page 0 stays, and its bytes with it.
        EXPECT_NE(file.bytesAt(2 * kPage, 4), nullptr);
        EXPECT_NE(file.bytesAt(3 * kPage, 4), nullptr);
        EXPECT_EQ(file.bytesAt(8, 6), changed);
        EXPECT_TRUE(guard.ranges.empty()) << "nothing written yet";
        // Pages enough to push page 0 out: its change goes to the file then.
        for (size_t page = 4; page < 8; ++page)
            EXPECT_NE(file.bytesAt(page * kPage, 4), nullptr);
        EXPECT_EQ(bytesOf(path)[8], 'C');
        char* late = file.bytesToChange(5 * kPage + 1, 3);
        ASSERT_NE(late, nullptr);
        std::memcpy(late, "END", 3);
        model.replace(5 * kPage + 1, 3, "END");
        ASSERT_TRUE(file.flush());
        file.setWriteGuard(nullptr);
    }
    const std::vector<unsigned char> bytes = bytesOf(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), model);
    const std::vector<bool> announced = guard.announced(model.size());
    EXPECT_TRUE(announced[8] && announced[13] && announced[5 * kPage + 3]);

    // Files that must make the ordinary transfer: one that cannot be written, one that
    // writes only at its end.
    KvBinaryFile reading(path.c_str(), "rb");
    EXPECT_NE(reading.bytesAt(0, 4), nullptr);
    EXPECT_EQ(reading.bytesToChange(0, 4), nullptr);
    EXPECT_FALSE(reading.hasError());
    KvBinaryFile appending(path.c_str(), "ab+");
    EXPECT_EQ(appending.bytesToChange(0, 4), nullptr);
}

// Whatever the order pages are used in and however small the cache, the bytes lent in place
// stay where they are while two other pages are used after them.
TEST(KvBinaryFile, BytesLentStayPutWhileTwoOtherPagesAreUsed) {
    TempDir dir;
    const std::string path = dir.file("stay.bin");
    constexpr size_t kPage = KvBinaryFile::kPageSize;
    constexpr uint32_t kPages = 40;
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(kPages * kPage, 's');
    }
    uint32_t seed = 99;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (size_t limit : {4, 5, 8, 16, 33}) {
        SCOPED_TRACE("a cache of " + std::to_string(limit) + " pages");
        KvBinaryFile file(path.c_str(), "rb+");
        file.setCacheLimit(limit * kPage);
        file.setReadAhead(next(2) * 3);
        for (int step = 0; step < 3000; ++step) {
            // Now and then a few pages used again and again, as a removal's nodes are.
            const uint32_t span = step % 500 < 250 ? kPages : 6;
            const uint64_t at = uint64_t(next(span)) * kPage + next(kPage - 8);
            const char* lent = next(2) ? file.bytesAt(at, 8) : file.bytesToChange(at, 8);
            ASSERT_NE(lent, nullptr);
            for (int other = 0; other < 2; ++other) {
                const uint64_t elsewhere = uint64_t(next(kPages)) * kPage;
                ASSERT_NE(file.bytesAt(elsewhere, 4), nullptr);
            }
            ASSERT_EQ(file.bytesAt(at, 8), lent) << "step " << step;
        }
    }
}

TEST(KvBinaryFile, ALargeWriteTheGuardRefusesFails) {
    TempDir dir;
    const std::string path = dir.file("refused.bin");
    class Refusing : public KvWriteGuard {
    public:
        bool beforeWrite(int, uint64_t, size_t) override { return false; }
    } refusing;
    KvBinaryFile file(path.c_str(), "wb+");
    file.setWriteGuard(&refusing);
    const std::string run(64 * KvBinaryFile::kPageSize, 'r');
    EXPECT_FALSE(file.writeChars(run.data(), run.size()));
    EXPECT_TRUE(file.hasError());
    file.setWriteGuard(nullptr);
}
