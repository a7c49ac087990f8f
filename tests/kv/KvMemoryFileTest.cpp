// A binary file over a block of memory: what a record store reads once and restores from.
#include "kv/KvMemoryFile.h"
#include "kv/kvstore.h"
#include "tests/kv/KvTestObjects.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KvMemoryFile, ReadsSeeksAndTellsWhatItHolds) {
    const char bytes[] = "\x2A\0\0\0\x07\0tail";
    // The length 10 leaves out the null that the string literal adds.
    KvMemoryFile file(bytes, 10);
    EXPECT_FALSE(file.hasError());
    EXPECT_STREQ(file.name(), "");
    EXPECT_STREQ(file.mode(), "rb");
    {
        // A second file over part of the same bytes; closing its scope must not change the mode
        // string the first one reports.
        const KvMemoryFile other(bytes + 4, 2);
        EXPECT_STREQ(other.mode(), "rb") << "every file over memory shares its name and mode";
    }
    EXPECT_STREQ(file.mode(), "rb") << "and none takes them with it";
    EXPECT_EQ(file.position(), 0);
    // holds(n) asks whether n bytes remain from the current position: all 10 at the start, and
    // only 0 at the end.
    EXPECT_TRUE(file.holds(10));
    EXPECT_FALSE(file.holds(11));
    LONG value = 0;
    // This read and the next advance six bytes in all, as the position check shows.
    ASSERT_TRUE(file.readCached(value)) << "every byte is a cached byte";
    EXPECT_EQ(value, 42);
    short small = 0;
    ASSERT_TRUE(file.readShort(small));
    EXPECT_EQ(small, 7);
    EXPECT_EQ(file.position(), 6);
    char four[4];
    ASSERT_TRUE(file.readChars(four, 4));
    EXPECT_EQ(std::string(four, 4), "tail");
    EXPECT_TRUE(file.holds(0));
    // Reading at the end fails and sets end-of-file, which a successful moveTo clears.
    EXPECT_FALSE(file.readChar(four[0]));
    EXPECT_TRUE(file.isEndOfFile());
    ASSERT_TRUE(file.moveTo(4));
    EXPECT_FALSE(file.isEndOfFile()) << "a move clears the end of the file";
    ASSERT_TRUE(file.readShort(small));
    EXPECT_EQ(small, 7);
    // From position 6 only four bytes remain, so asking for five fails yet fills the four.
    EXPECT_FALSE(file.readChars(four, 5)) << "a read past the end takes what is there";
    EXPECT_EQ(std::string(four, 4), "tail");
    EXPECT_FALSE(file.writeChar('x'));
    EXPECT_TRUE(file.hasError()) << "memory read back is not written";
}

TEST(KvMemoryFile, AnObjectGraphSavedToAFileRestoresFromItsBytes) {
    TempDir dir;
    const std::string path = dir.file("graph.bin");
    TestNode root(7);
    TestNode shared(8);
    // root refers to shared twice with a null between, so the restore must keep the null and
    // return one object for both references.
    root.children = {&shared, nullptr, &shared};
    {
        // The scope ends the writer before the file is read back.
        KvBinaryFile out(path.c_str(), "wb");
        KvSaveObjectToFile(out, &root);
    }
    std::string bytes;
    {
        KvBinaryFile in(path.c_str(), "rb");
        // The size is the position at the end; the bytes are then read from the start.
        ASSERT_TRUE(in.moveToEnd());
        bytes.resize(size_t(in.position()));
        ASSERT_TRUE(in.moveTo(0));
        ASSERT_TRUE(in.readChars(bytes.data(), bytes.size()));
    }
    KvMemoryFile file(bytes.data(), bytes.size());
    KvCollectable* restored = nullptr;
    ASSERT_TRUE(KvRestoreObjectFromFile(file, restored));
    EXPECT_EQ(file.position(), int64_t(bytes.size())) << "the graph ends where its bytes do";
    auto* node = dynamic_cast<TestNode*>(restored);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 7);
    ASSERT_EQ(node->children.size(), 3u);
    EXPECT_EQ(node->children[0], node->children[2]) << "a shared object comes back once";
    EXPECT_EQ(node->children[1], nullptr);
    deleteGraph(node);
}

} // namespace
