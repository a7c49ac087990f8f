// A binary file over a stream buffer, and a virtual input stream as a stream buffer: the
// roads by which an object graph in the file form rides inside another stream.
#include "kv/KvStreamFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvInputStreamBuffer.h"
#include "kv/kvstore.h"
#include "tests/kv/KvTestObjects.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The written bytes show each value stored least significant byte first, in its own width: the
// long 0x8888 takes four bytes, 88 88 00 00, and the unsigned short 0x0358 takes two, 58 03.
TEST(KvStreamFile, WritesRawValuesAndReadsNoByteAhead) {
    std::stringbuf written;
    {
        KvStreamFile file(written, "wb");
        EXPECT_TRUE(file.writeLong(0x8888));
        EXPECT_TRUE(file.writeUShort(0x0358));
        EXPECT_EQ(file.position(), -1); // no position to tell
    }
    EXPECT_EQ(written.str(), std::string("\x88\x88\0\0\x58\x03", 6));

    std::stringbuf bytes("ABCDEFGH");
    KvStreamFile file(bytes, "rb");
    char three[3];
    ASSERT_TRUE(file.readChars(three, 3));
    EXPECT_EQ(std::string(three, 3), "ABC");
    // sgetc only peeks, so this checks where the buffer's read position stands after the file took
    // three bytes.
    EXPECT_EQ(bytes.sgetc(), 'D') << "the file took a byte it did not return";
    LONG tooLong = 0;
    // This read takes DEF and leaves only GH, two bytes, short of the four a long needs, so
    // readLong fails and the file reports end of file.
    ASSERT_TRUE(file.readChars(three, 3));
    EXPECT_FALSE(file.readLong(tooLong));
    EXPECT_TRUE(file.isEndOfFile());
}

TEST(KvInputStreamBuffer, GivesBackThenTakesTheStreamByteByByte) {
    std::istringstream source("wxyz");
    KvBinaryInputStream stream(source);
    char first = 0;
    stream.read(first);
    ASSERT_EQ(first, 'w');

    // The buffer is seeded with the byte already taken from the stream. A read of two gives that w
    // first, then takes just one byte, x, from the stream.
    KvInputStreamBuffer bytes(stream, std::string_view(&first, 1));
    char two[2];
    ASSERT_EQ(bytes.sgetn(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "wx");
    char next = 0;
    stream.read(next);
    EXPECT_EQ(next, 'y') << "the buffer took a byte it did not return";
    // The stream's own read took y, so the buffer goes on with z and then reports end of stream.
    EXPECT_EQ(bytes.sgetc(), 'z');
    EXPECT_EQ(bytes.sbumpc(), 'z');
    EXPECT_EQ(bytes.sgetc(), std::char_traits<char>::eof());
}

TEST(KvStreamFile, AGraphInTheFileFormRidesInsideAStream) {
    TestNode root(7);
    TestNode shared(8);
    root.children = {&shared, nullptr, &shared};
    std::stringbuf saved;
    {
        KvStreamFile file(saved, "wb");
        KvSaveObjectToFile(file, &root);
    }
    // The saved form begins with the same four bytes as the long 0x8888 above, then TestNode's
    // class id 0x0101 in two bytes.
    EXPECT_EQ(saved.str().substr(0, 6), std::string("\x88\x88\0\0\x01\x01", 6));

    // The graph, then one more byte of the surrounding stream.
    std::istringstream source(saved.str() + "!");
    KvBinaryInputStream stream(source);
    // Nothing is given back here, so every byte the file reads comes from the stream.
    KvInputStreamBuffer bytes(stream, {});
    KvStreamFile file(bytes, "rb");
    KvCollectable* read = nullptr;
    ASSERT_TRUE(KvRestoreObjectFromFile(file, read));
    auto* node = dynamic_cast<TestNode*>(read);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 7);
    ASSERT_EQ(node->children.size(), 3u);
    // Both slots of the shared child point to one restored object, and the null slot stays null.
    EXPECT_EQ(node->children[0], node->children[2]);
    EXPECT_EQ(node->children[1], nullptr);
    char after = 0;
    stream.read(after);
    // The trailing byte is still in the stream, so restoring the graph read nothing past its end.
    EXPECT_EQ(after, '!');
    // Frees the shared child once, though two slots point to it.
    deleteGraph(node);
}

} // namespace
