/*
 * Tests for the binary stream pair. Values go through KvBinaryOutputStream into a
 * std::stringstream or stringbuf and are read back through KvBinaryInputStream over the same data,
 * with hexOf checking the exact byte layout. Other tests build short inputs with bytesOf so that
 * reads run out of data, then check the KvStreamState bits kEof, kFail and kBad that result.
 * Writer and reader share only the underlying buffer, and each test finishes writing before it
 * makes the reader. The last test reaches the reader through its KvVirtualInputStream base to
 * check extraction into pointers.
 */
#include "kv/KvBinaryStream.h"
#include "tests/kv/KvStreamBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// The expected hex assumes a little-endian host: -2 as a short is FE FF, 0x1234 is 34 12 and
// 0x01020304 is 04 03 02 01.
TEST(KvBinaryStream, EveryValueInHostOrderWithTheWindowsSizes) {
    std::stringstream data;
    KvBinaryOutputStream out(data);
    const short shorts[] = {-2, 3};
    const double doubles[] = {0.5};
    out.write('A')
        .write(static_cast<unsigned char>(0xFE))
        .write(static_cast<short>(-2))
        .write(static_cast<unsigned short>(0x1234))
        .write(-3)
        .write(0x01020304u)
        .writeLong(-4)
        .writeULong(0xA0B0C0D0u)
        .write(1.5f)
        .write(-2.25)
        .writeShorts(shorts, 2)
        .writeDoubles(doubles, 1)
        .writeCharNumber(-1)
        .writeUCharNumber(7)
        .putCString("hi")
        .putString("xyz", 2)
        .flush();
    ASSERT_TRUE(out.good());
    const std::string bytes = data.str();
    // The terms follow the writes in order. LONG and ULONG take 4 bytes each. Each string takes a
    // 4-byte length plus its characters, so "hi" and the two characters taken from "xyz" are 6
    // bytes each, 60 bytes in all.
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 8 + 4 + 8 + 1 + 1 + 6 + 6);
    // The first 14 bytes hold the char, unsigned char, short, unsigned short, int and unsigned
    // int. For example, 'A' is 41 and -3 is FD FF FF FF.
    EXPECT_EQ(hexOf(bytes.substr(0, 14)), "41 FE FE FF 34 12 FD FF FF FF 04 03 02 01");
    EXPECT_EQ(hexOf(bytes.substr(bytes.size() - 12)), "02 00 00 00 68 69 02 00 00 00 78 79")
        << "a string is a 4-byte length and its bytes, no terminator";

    // The writer moved only the put position of the stringstream, so the reader's get position is
    // still at the first byte.
    KvBinaryInputStream in(data);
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
    short sa[2];
    double da[1];
    char cn;
    unsigned char ucn;
    char text[8];
    char text2[8];
    in.read(c).read(uc).read(s).read(us).read(i).read(ui).readLong(l).readULong(ul).read(f).read(d);
    in.readShorts(sa, 2).readDoubles(da, 1).getCharNumber(cn).getUCharNumber(ucn);
    // Each getString reads a length and that many bytes and then terminates the text. text2
    // therefore holds only the two characters that putString wrote.
    in.getString(text, sizeof text).getString(text2, sizeof text2);
    ASSERT_TRUE(in.good());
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
    EXPECT_EQ(sa[0], -2);
    EXPECT_EQ(sa[1], 3);
    EXPECT_EQ(da[0], 0.5);
    EXPECT_EQ(cn, -1);
    EXPECT_EQ(ucn, 7);
    EXPECT_STREQ(text, "hi");
    EXPECT_STREQ(text2, "xy");
    // All 60 bytes have been consumed, so one more get() answers -1.
    EXPECT_EQ(in.get(), -1);
}

TEST(KvBinaryStream, ArraysOfEveryTypeRoundTrip) {
    std::stringstream data;
    KvBinaryOutputStream out(data);
    const ULONG ulongs[] = {1, 0xFFFFFFFFu};
    const LONG longs[] = {-1, 2};
    const unsigned int uints[] = {3, 4};
    const int ints[] = {-5, 6};
    const unsigned short ushorts[] = {7, 0xFFFF};
    const float floats[] = {0.25f, -8};
    const unsigned char uchars[] = {0, 0xFF};
    const char chars[] = {'a', 'b'};
    out.writeULongs(ulongs, 2).writeLongs(longs, 2).writeUInts(uints, 2).writeInts(ints, 2);
    out.writeUShorts(ushorts, 2).writeFloats(floats, 2).writeUChars(uchars, 2);
    out.writeChars(chars, 2);
    // ULONG, LONG, unsigned int and int take 4 bytes each, unsigned short 2, float 4, and each
    // character 1. Eight arrays of two elements make 32 + 4 + 8 + 2 + 2 = 48 bytes.
    EXPECT_EQ(data.str().size(), 4u * 4 * 2 + 2 * 2 + 4 * 2 + 2 + 2);

    // This uses the constructor that takes a stream buffer instead of the stream itself.
    KvBinaryInputStream in(data.rdbuf());
    ULONG ul[2];
    LONG l[2];
    unsigned int ui[2];
    int i[2];
    unsigned short us[2];
    float f[2];
    unsigned char uc[2];
    char c[2];
    in.readULongs(ul, 2).readLongs(l, 2).readUInts(ui, 2).readInts(i, 2);
    in.readUShorts(us, 2).readFloats(f, 2).readUChars(uc, 2).readChars(c, 2);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(ul[1], 0xFFFFFFFFu);
    EXPECT_EQ(l[0], -1);
    EXPECT_EQ(ui[1], 4u);
    EXPECT_EQ(i[0], -5);
    EXPECT_EQ(us[1], 0xFFFF);
    EXPECT_EQ(f[1], -8.0f);
    EXPECT_EQ(uc[1], 0xFF);
    EXPECT_EQ(c[1], 'b');
}

TEST(KvBinaryStream, ReadAtTheEndSetsEndOfDataAndFailure) {
    std::istringstream data(bytesOf({0x07, 0x00}));
    KvBinaryInputStream in(data);
    int value = 0;
    // An int needs four bytes and only two are present. Running short sets end-of-data and
    // failure, but not bad.
    in.read(value);
    EXPECT_EQ(in.rdstate(), KvStreamState::kEof | KvStreamState::kFail)
        << "only two of four bytes are there";
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.bad());

    // A single byte at the end stores 0xFF and says so in the state.
    std::istringstream empty;
    KvBinaryInputStream bytes(empty);
    char c = 0;
    bytes.read(c);
    EXPECT_EQ(static_cast<unsigned char>(c), 0xFF);
    EXPECT_EQ(bytes.rdstate(), KvStreamState::kEof | KvStreamState::kFail);
    EXPECT_EQ(bytes.get(), -1);
    // clear() resets the state word but the data is still exhausted, so the next get() sets eof
    // again.
    bytes.clear();
    EXPECT_TRUE(bytes.good());
    EXPECT_EQ(bytes.get(), -1) << "at the end of the data get() answers -1";
    EXPECT_TRUE(bytes.eof());
}

// get() answers an int. A byte of 0xFF comes back as 255, which stays distinct from the -1 end
// marker.
TEST(KvBinaryStream, GetReturnsBytesAsUnsigned) {
    std::istringstream data(bytesOf({0xFF, 0x41}));
    KvBinaryInputStream in(data);
    EXPECT_EQ(in.get(), 0xFF);
    EXPECT_EQ(in.get(), 0x41);
    EXPECT_TRUE(in.good());
}

TEST(KvBinaryStream, GetStringKeepsWhatFitsAndConsumesTheRest) {
    std::stringstream data;
    KvBinaryOutputStream out(data);
    out.putCString("abcdef").write(77);

    KvBinaryInputStream in(data);
    char buffer[4];
    // The stored string has 6 characters. A 4-byte buffer keeps 3 of them plus a terminator, and
    // the other 3 are read and dropped.
    in.getString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
    // Data follows the string, so this short buffer sets only kFail.
    EXPECT_EQ(in.rdstate(), KvStreamState::kFail) << "failure, not end of data";
    in.clear();
    int next = 0;
    in.read(next);
    EXPECT_EQ(next, 77) << "the rest of the string was consumed";
}

TEST(KvBinaryStream, GetStringWithCapacityZeroWritesNothing) {
    std::stringstream data;
    KvBinaryOutputStream out(data);
    out.putCString("abc").putCString("").write(5);

    KvBinaryInputStream in(data);
    char guard[2] = {'g', 'g'};
    // With capacity 0 not even the terminator is written. The string's bytes are still consumed,
    // which is why the int 5 is read next.
    in.getString(guard, 0);
    EXPECT_EQ(guard[0], 'g');
    EXPECT_EQ(guard[1], 'g');
    EXPECT_TRUE(in.fail()) << "a non-empty string did not fit";
    in.clear();
    in.getString(guard, 0);
    EXPECT_TRUE(in.good()) << "the empty string fits in nothing";
    EXPECT_EQ(guard[0], 'g');
    int next = 0;
    in.read(next);
    EXPECT_EQ(next, 5);
}

// Each case states more characters than the data holds, or cuts the length field itself short. The
// buffer still gets what arrived, up to its capacity minus one, and then a terminator. A length of
// 10 followed by three bytes gives "abc", a two-byte length field gives an empty text, and a huge
// length followed by four bytes gives "xyz" because only three fit. Every case ends with kEof and
// kFail set.
TEST(KvBinaryStream, TruncatedStringsKeepWhatArrived) {
    struct Case {
        std::string data;
        const char* expected;
        int state;
    } cases[] = {
        {bytesOf({0x0A, 0, 0, 0, 'a', 'b', 'c'}), "abc",
         KvStreamState::kEof | KvStreamState::kFail},
        {bytesOf({0x02, 0}), "", KvStreamState::kEof | KvStreamState::kFail},
        {bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'x'}), "x", KvStreamState::kEof | KvStreamState::kFail},
        {bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z', 'w'}), "xyz",
         KvStreamState::kEof | KvStreamState::kFail},
    };
    for (const Case& c : cases) {
        std::istringstream data(c.data);
        KvBinaryInputStream in(data);
        // The 'q' fill shows that the terminator is written even when no characters arrived.
        char buffer[4] = {'q', 'q', 'q', 'q'};
        in.getString(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.expected) << hexOf(c.data);
        EXPECT_EQ(in.rdstate(), c.state) << hexOf(c.data);
    }
}

// With this buffer a write that is not taken sets only kFail, while a flush that is refused sets
// bad.
TEST(KvBinaryStream, WriteThatIsRefusedSetsFailure) {
    RefusingBuffer refusing;
    KvBinaryOutputStream out(&refusing);
    EXPECT_TRUE(out.good());
    out.write(1);
    EXPECT_EQ(out.rdstate(), KvStreamState::kFail);
    out.clear();
    out.flush();
    EXPECT_TRUE(out.bad()) << "a flush the buffer refuses";
}

TEST(KvBinaryStream, StateWordMapsOntoTheStandardStream) {
    std::istringstream data("x");
    KvBinaryInputStream in(data);
    // Setting kBad alone also makes fail() true on this concrete stream. The base class behaves
    // differently, as the next test shows.
    in.clear(KvStreamState::kBad);
    EXPECT_TRUE(in.bad());
    EXPECT_TRUE(in.fail()) << "bad counts as failure on the concrete kinds";
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.rdstate(), KvStreamState::kBad);
    in.setstate(KvStreamState::kEof);
    EXPECT_EQ(in.rdstate(), KvStreamState::kBad | KvStreamState::kEof);
    in.clear();
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(data.good()) << "the caller's stream keeps its own state";

    // Built over a null buffer, the stream is bad from construction, and any read then fails.
    KvBinaryInputStream none(static_cast<std::streambuf*>(nullptr));
    EXPECT_TRUE(none.bad()) << "no buffer, no stream";
    int value;
    none.read(value);
    EXPECT_TRUE(none.fail());
}

// A bare KvStreamState keeps its own word, and its fail() looks at the failure bit alone. With all
// three flags set the word reads 7.
TEST(KvStreamState, BaseKeepsItsOwnWord) {
    KvStreamState state;
    EXPECT_TRUE(state.good());
    state.clear(KvStreamState::kBad);
    EXPECT_TRUE(state.bad());
    EXPECT_FALSE(state.fail()) << "the base answers fail() for bit 2 alone";
    EXPECT_FALSE(state.good());
    state.setstate(KvStreamState::kFail | KvStreamState::kEof);
    EXPECT_EQ(state.rdstate(), 7);
    EXPECT_TRUE(state.fail());
    EXPECT_TRUE(state.eof());
    state.clear();
    EXPECT_EQ(state.rdstate(), 0);
}

// Extracting into a null pointer allocates the value with new before the read, so the caller owns
// each result and must delete it. The float past the end of the data is still allocated even
// though that read fails.
TEST(KvVirtualStream, AllocatingExtraction) {
    std::stringstream data;
    KvBinaryOutputStream out(data);
    out.write(3.5).write(static_cast<unsigned short>(9)).write('z').write(-7);
    KvBinaryInputStream in(data);
    KvVirtualInputStream& stream = in;
    double* d = nullptr;
    unsigned short* us = nullptr;
    char* c = nullptr;
    int* i = nullptr;
    float* missing = nullptr;
    stream >> d >> us >> c >> i >> missing;
    ASSERT_TRUE(d && us && c && i && missing);
    EXPECT_EQ(*d, 3.5);
    EXPECT_EQ(*us, 9);
    EXPECT_EQ(*c, 'z');
    EXPECT_EQ(*i, -7);
    EXPECT_TRUE(stream.fail()) << "the value past the end is allocated but the read fails";
    delete d;
    delete us;
    delete c;
    delete i;
    delete missing;
}

} // namespace
