#include "graphics/GFileOutputChannel.h"

#include "tests/kv/KvGraphFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

KvWString Wide(const std::string& text) { return KvWString(text.c_str()); }

TEST(GFileOutputChannel, WritesTheJobIntoItsFile) {
    TempDir dir;
    const std::string path = dir.file("job.prn");
    GFileOutputChannel channel(Wide(path));
    EXPECT_EQ(channel.GetPath(), path);
    EXPECT_EQ(channel.GetName(), KvCString(path.c_str()));
    EXPECT_EQ(channel.IsUsable(), 1);
    ASSERT_EQ(channel.Open(Wide("Report")), 0);
    DWORD written = 0;
    EXPECT_EQ(channel.Write("page one\n", &written), 0);
    EXPECT_EQ(written, 9u);
    EXPECT_EQ(channel.EndDocument(), 0);
    EXPECT_EQ(channel.WriteBytes("\x1b"
                                 "E",
                                 2, &written),
              0);
    EXPECT_EQ(channel.Close(), 0);
    EXPECT_EQ(channel.GetCount(), 11u);
    EXPECT_EQ(readWholeFile(path), "page one\n\x1b"
                                   "E");

    // A second document on the channel goes after the first; an aborted one keeps what it
    // wrote.
    ASSERT_EQ(channel.Open(Wide("Second")), 0);
    EXPECT_EQ(channel.Write("two", nullptr), 0);
    EXPECT_EQ(channel.Abort(), 0);
    EXPECT_EQ(channel.GetState(), GOutputChannel::kAborted);
    EXPECT_EQ(readWholeFile(path), "page one\n\x1b"
                                   "Etwo");
    EXPECT_EQ(channel.Open(Wide("Third")), 1) << "aborted is not closed";
}

TEST(GFileOutputChannel, ANewChannelEmptiesAFileThatIsThere) {
    TempDir dir;
    const std::string path = dir.file("job.prn");
    writeWholeFile(path, "old job");
    GFileOutputChannel channel(Wide(path));
    ASSERT_EQ(channel.Open(Wide("Report")), 0);
    EXPECT_EQ(channel.Close(), 0);
    EXPECT_EQ(readWholeFile(path), "");
}

TEST(GFileOutputChannel, IsNotReadyWhereNoFileCanBe) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c : {Case{"no path", ""}, Case{"a directory", dir.path()},
                          Case{"a missing directory", dir.file("missing/job.prn")}}) {
        SCOPED_TRACE(c.name);
        GFileOutputChannel channel(Wide(c.path));
        EXPECT_EQ(channel.IsUsable(), 0);
        EXPECT_EQ(channel.Open(Wide("Report")), 1);
        EXPECT_EQ(channel.GetState(), GOutputChannel::kClosed);
        DWORD written = 7;
        EXPECT_NE(channel.WriteBytes("x", 1, &written), 0);
        EXPECT_EQ(written, 0u);
    }
}

// A device that takes no byte: a write that finds no room answers an error, and so does the
// close that cannot store what a write left buffered.
TEST(GFileOutputChannel, BytesThatCannotBeStoredAnswerAnError) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    GFileOutputChannel large(Wide("/dev/full"));
    ASSERT_EQ(large.IsUsable(), 1);
    ASSERT_EQ(large.Open(Wide("Report")), 0);
    const std::string page(1 << 20, 'x');
    DWORD written = 0;
    EXPECT_NE(large.WriteBytes(page.data(), DWORD(page.size()), &written), 0);
    EXPECT_LT(written, page.size());

    EXPECT_EQ(large.GetSystemError(), ENOSPC);

    GFileOutputChannel small(Wide("/dev/full"));
    ASSERT_EQ(small.Open(Wide("Report")), 0);
    EXPECT_EQ(small.WriteBytes("\x1B"
                               "E",
                               2, &written),
              0);
    EXPECT_NE(small.Close(), 0);
    EXPECT_EQ(small.GetSystemError(), ENOSPC);

    // A side's bytes are stored by the side's end, so that their failure is answered there
    // and not sides later; what follows a failure is refused too.
    GFileOutputChannel sides(Wide("/dev/full"));
    ASSERT_EQ(sides.Open(Wide("Report")), 0);
    EXPECT_EQ(sides.Write("page one", &written), 0);
    EXPECT_NE(sides.EndDocument(), 0);
    EXPECT_NE(sides.Write("page two", &written), 0);
    EXPECT_EQ(written, 0u);
}

// The write calls the process made so far (the kernel's count), or -1 where it keeps none.
long WriteCalls() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        long calls = 0;
        if (std::sscanf(line.c_str(), "syscw: %ld", &calls) == 1)
            return calls;
    }
    return -1;
}

// A job of many small pieces reaches its file in few large writes, with every byte in its
// place: pieces that cross the buffer's end, one larger than the buffer, and the sides'
// ends between them.
TEST(GFileOutputChannel, GathersTheJobIntoLargeWritesAndKeepsEveryByte) {
    TempDir dir;
    const std::string path = dir.file("job.prn");
    GFileOutputChannel channel(Wide(path));
    ASSERT_EQ(channel.Open(Wide("Report")), 0);
    std::string expected;
    const long before = WriteCalls();
    for (int piece = 0; piece < 4000; ++piece) {
        std::string bytes(size_t(100 + piece % 900), char('a' + piece % 26));
        if (piece == 1234)
            bytes.assign(GFileOutputChannel::kBufferSize + 17, 'Z');
        DWORD written = 0;
        ASSERT_EQ(channel.WriteBytes(bytes.data(), DWORD(bytes.size()), &written), 0);
        EXPECT_EQ(written, bytes.size());
        expected += bytes;
        if (piece % 1000 == 999) {
            ASSERT_EQ(channel.EndDocument(), 0);
        }
    }
    const long after = WriteCalls();
    ASSERT_EQ(channel.Close(), 0);
    EXPECT_EQ(channel.GetCount(), expected.size());
    EXPECT_TRUE(readWholeFile(path) == expected) << "the bytes unchanged";
    if (before < 0)
        GTEST_SKIP() << "the kernel counts no write calls here";
    // Some 2.2 MB: about 35 writes of 64 KiB, one for the large piece, one at each side's
    // end; in 4 KiB writes it would take over 500.
    EXPECT_LT(after - before, 60) << (after - before) << " writes";
}

} // namespace
