#include "graphics/GFileOutputChannel.h"

#include "tests/kv/KvGraphFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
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

    GFileOutputChannel small(Wide("/dev/full"));
    ASSERT_EQ(small.Open(Wide("Report")), 0);
    EXPECT_EQ(small.WriteBytes("\x1B"
                               "E",
                               2, &written),
              0);
    EXPECT_NE(small.Close(), 0);
}

} // namespace
