/*
 * Checks the byte-order stream pair. A KvEndianOutputStream writes a nine-byte header and then
 * values in the chosen byte order. A KvEndianInputStream reads that header to learn the order and
 * the stored sizes of shorts, ints, longs and string lengths, then converts each value to the
 * host's types. The tests build headers by hand with headerWith and bytesOf, compare written bytes
 * through hexOf, and inspect results through rdstate. A KvErrorCapture must exist before a stream
 * is built, because the header is checked as the stream is constructed.
 */
#include "kv/KvEndianStream.h"
#include "tests/kv/KvStreamBytes.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Header bytes are laid out as in headerWith: two mark bytes, version 1, then the byte order (0
// here, 1 in kBigHeader). After that come the sizes of short, int and long, a fourth size, and the
// string-length size.
const std::string kHostHeader = bytesOf({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04});
const std::string kBigHeader = bytesOf({0x65, 0x73, 0x01, 0x01, 0x02, 0x04, 0x04, 0x02, 0x04});

// The host-order tests compare literal little-endian bytes, so they hold only where the host order
// is 0.
static_assert(kKvHostByteOrder == 0, "the expected bytes below are those of a little-endian host");

TEST(KvEndianStream, HostOrderHeaderBytes) {
    std::ostringstream data;
    KvEndianOutputStream out(data, KvEndianOutputStream::kHostOrder);
    EXPECT_EQ(hexOf(data.str()), "65 73 01 00 02 04 04 02 04");
    EXPECT_EQ(out.byteOrder(), 0u);
    EXPECT_TRUE(out.good());
}

TEST(KvEndianStream, BigEndianWriterOrdersEveryValue) {
    std::ostringstream data;
    KvEndianOutputStream out(data, KvEndianOutputStream::kBigEndian);
    const short shorts[] = {1, -2};
    // Traced: 258 as a four-byte big-endian int is 00 00 01 02, short -2 is FF FE, and the double
    // 1.0 is 3F F0 followed by six zero bytes.
    out.write(258).write(static_cast<short>(-2)).writeULong(0x01020304u).write(1.0);
    // writeShorts gives 00 01 FF FE. putCString writes the length 2 in the four-byte string-length
    // size, then the two characters with no terminator. The 'c' follows as one byte.
    out.writeShorts(shorts, 2).putCString("ab").write('c');
    EXPECT_EQ(hexOf(data.str().substr(kBigHeader.size())),
              "00 00 01 02 FF FE 01 02 03 04 3F F0 00 00 00 00 00 00 "
              "00 01 FF FE 00 00 00 02 61 62 63");
    EXPECT_EQ(data.str().substr(0, kBigHeader.size()), kBigHeader);
}

TEST(KvEndianStream, ReadsTheOtherByteOrder) {
    // The big-endian header makes 00 00 01 02 read as 258, even on a little-endian host.
    std::istringstream data(kBigHeader + bytesOf({0x00, 0x00, 0x01, 0x02}));
    KvEndianInputStream in(data);
    int value = 0;
    in.read(value);
    EXPECT_EQ(value, 258);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.byteOrder(), 1u);
    EXPECT_EQ(in.intSize(), 4u);
}

// Headers with other sizes, and the values that follow them.
std::string headerWith(int order, int shortSize, int intSize, int longSize, int stringSize) {
    // Version 1 and the fourth size 2 are fixed. Order 0 is little-endian and 1 is big-endian.
    return bytesOf({0x65, 0x73, 0x01, order, shortSize, intSize, longSize, 0x02, stringSize});
}

TEST(KvEndianStream, ConvertsSizes) {
    enum Type { Int, UInt, Short, UShort, Long, ULong };
    // A case with fails set is one whose stored value does not fit the host type; expected is then
    // what the read still leaves in the variable. In the size-8 long cases only the low four bytes
    // reach the result. The high four must be all zero, or all FF for a negative signed low part.
    // For example, little-endian 04 03 02 01 00 00 01 00 gives 0x01020304 and fails. A size of 3
    // sign-extends from its top byte, so 01 02 83 read signed is 0xFF830201.
    struct Case {
        const char* what;
        std::string data;
        Type type;
        int64_t expected;
        bool fails;
    } cases[] = {
        {"int size 2, FF FF", headerWith(0, 2, 2, 4, 4) + bytesOf({0xFF, 0xFF}), Int, -1, false},
        {"unsigned size 2, FF FF", headerWith(0, 2, 2, 4, 4) + bytesOf({0xFF, 0xFF}), UInt, 65535,
         false},
        {"int size 2, 7F FF big", headerWith(1, 2, 2, 4, 4) + bytesOf({0x7F, 0xFF}), Int, 0x7FFF,
         false},
        {"int size 2, 80 00 big", headerWith(1, 2, 2, 4, 4) + bytesOf({0x80, 0x00}), Int, -32768,
         false},
        {"short size 1", headerWith(0, 1, 4, 4, 4) + bytesOf({0x80}), Short, -128, false},
        {"unsigned short size 1", headerWith(0, 1, 4, 4, 4) + bytesOf({0x80}), UShort, 0x80, false},
        {"short size 4 fits", headerWith(0, 4, 4, 4, 4) + bytesOf({0xFE, 0xFF, 0xFF, 0xFF}), Short,
         -2, false},
        {"short size 4 too big", headerWith(0, 4, 4, 4, 4) + bytesOf({0x01, 0x00, 0x01, 0x00}),
         Short, 1, true},
        {"long size 8, -2",
         headerWith(0, 2, 4, 8, 4) + bytesOf({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         Long, -2, false},
        {"long size 8 big, 5", headerWith(1, 2, 4, 8, 4) + bytesOf({0, 0, 0, 0, 0, 0, 0, 5}), Long,
         5, false},
        {"long size 8, bad high bytes",
         headerWith(0, 2, 4, 8, 4) + bytesOf({0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x01, 0x00}),
         Long, 0x01020304, true},
        {"long size 8, positive low part with sign fill",
         headerWith(0, 2, 4, 8, 4) + bytesOf({0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}),
         Long, 1, true},
        {"long size 8 big, bad high bytes",
         headerWith(1, 2, 4, 8, 4) + bytesOf({0x00, 0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01}),
         Long, int32_t(0x80000001u), true},
        {"unsigned long size 8, FF high bytes",
         headerWith(0, 2, 4, 8, 4) + bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         ULong, 0xFFFFFFFF, true},
        {"unsigned long size 3", headerWith(0, 2, 4, 3, 4) + bytesOf({0x01, 0x02, 0x83}), ULong,
         0x830201, false},
        {"long size 3 negative", headerWith(0, 2, 4, 3, 4) + bytesOf({0x01, 0x02, 0x83}), Long,
         int32_t(0xFF830201u), false},
    };
    for (const Case& c : cases) {
        std::istringstream data(c.data);
        KvEndianInputStream in(data);
        int64_t got = 0;
        switch (c.type) {
        case Int: {
            int v = 0;
            in.read(v);
            got = v;
            break;
        }
        case UInt: {
            unsigned v = 0;
            in.read(v);
            got = v;
            break;
        }
        case Short: {
            short v = 0;
            in.read(v);
            got = v;
            break;
        }
        case UShort: {
            unsigned short v = 0;
            in.read(v);
            got = v;
            break;
        }
        case Long: {
            LONG v = 0;
            in.readLong(v);
            got = v;
            break;
        }
        case ULong: {
            ULONG v = 0;
            in.readULong(v);
            got = v;
            break;
        }
        }
        EXPECT_EQ(got, c.expected) << c.what;
        // Overflow sets only kFail; a value that fits leaves the state clear.
        EXPECT_EQ(in.rdstate(), c.fails ? KvStreamState::kFail : 0) << c.what;
        // get() returning -1 shows that each read consumes its full stored size, even when the
        // value is refused.
        EXPECT_EQ(in.get(), -1) << c.what << ": every stored byte was consumed";
    }
}

TEST(KvEndianStream, ArraysConvertElementByElement) {
    // The header gives big order, one-byte shorts, two-byte ints and eight-byte longs. Floats have
    // no stored size, so the float takes four big-endian bytes, and 3F 80 00 00 is 1.0f.
    std::istringstream data(headerWith(1, 1, 2, 8, 4) +
                            bytesOf({0xFF, 0x02,                // two shorts of 1 byte
                                     0xFF, 0xFE, 0x00, 0x03,    // two ints of 2 bytes
                                     0, 0, 0, 0, 0, 0, 0, 9,    // one long of 8 bytes
                                     0x3F, 0x80, 0x00, 0x00})); // a float, big-endian
    KvEndianInputStream in(data);
    short shorts[2];
    int ints[2];
    LONG longs[1];
    float floats[1];
    // Each element is widened on its own: FF as a one-byte short sign-extends to -1, and FF FE as
    // a two-byte int becomes -2.
    in.readShorts(shorts, 2).readInts(ints, 2).readLongs(longs, 1).readFloats(floats, 1);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(shorts[0], -1);
    EXPECT_EQ(shorts[1], 2);
    EXPECT_EQ(ints[0], -2);
    EXPECT_EQ(ints[1], 3);
    EXPECT_EQ(longs[0], 9);
    EXPECT_EQ(floats[0], 1.0f);
}

TEST(KvEndianStream, RoundTripInEitherOrder) {
    // Both orders round-trip on any host, since the reader takes the order from the header the
    // writer puts first.
    for (int order : {KvEndianOutputStream::kLittleEndian, KvEndianOutputStream::kBigEndian}) {
        std::stringstream data;
        KvEndianOutputStream out(data, order);
        const ULONG ulongs[] = {0xDEADBEEF, 1};
        const double doubles[] = {-0.125, 1e300};
        const unsigned short ushorts[] = {0xABCD, 0};
        out.write(static_cast<unsigned short>(0xFFFE)).write(static_cast<short>(-300));
        out.writeULong(0x89ABCDEFu).writeLong(-70000).write(4000000000u).write(-5).write(2.5f);
        out.write(-1e-300).write(static_cast<unsigned char>(0xC8)).write('q');
        out.writeULongs(ulongs, 2).writeDoubles(doubles, 2).writeUShorts(ushorts, 2);
        out.putString("hello", 5).putCString("");

        KvEndianInputStream in(data);
        // The reader reports the same order constant the writer was given.
        EXPECT_EQ(in.byteOrder(), static_cast<uint32_t>(order));
        unsigned short us;
        short s;
        ULONG ul;
        LONG l;
        unsigned int ui;
        int i;
        float f;
        double d;
        unsigned char uc;
        char c;
        ULONG ula[2];
        double da[2];
        unsigned short usa[2];
        char text[16];
        // empty starts non-empty, so the final check proves getString writes a terminator for a
        // zero-length string.
        char empty[4] = {'x'};
        in.read(us).read(s).readULong(ul).readLong(l).read(ui).read(i).read(f).read(d).read(uc);
        in.read(c).readULongs(ula, 2).readDoubles(da, 2).readUShorts(usa, 2);
        in.getString(text, sizeof text).getString(empty, sizeof empty);
        ASSERT_TRUE(in.good()) << "order " << order;
        EXPECT_EQ(us, 0xFFFE);
        EXPECT_EQ(s, -300);
        EXPECT_EQ(ul, 0x89ABCDEFu);
        EXPECT_EQ(l, -70000);
        EXPECT_EQ(ui, 4000000000u);
        EXPECT_EQ(i, -5);
        EXPECT_EQ(f, 2.5f);
        EXPECT_EQ(d, -1e-300);
        EXPECT_EQ(uc, 0xC8);
        EXPECT_EQ(c, 'q');
        EXPECT_EQ(ula[0], 0xDEADBEEFu);
        EXPECT_EQ(da[1], 1e300);
        EXPECT_EQ(usa[0], 0xABCD);
        EXPECT_STREQ(text, "hello");
        EXPECT_STREQ(empty, "");
    }
}

TEST(KvEndianStream, GetStringLengthUsesItsOwnSize) {
    // A big-endian header with two-byte string lengths: the first string claims six bytes and the
    // second claims two.
    std::istringstream data(headerWith(1, 2, 4, 4, 2) + bytesOf({0x00, 0x06}) + "abcdef" +
                            bytesOf({0x00, 0x02}) + "xy");
    KvEndianInputStream in(data);
    char buffer[4];
    // Only capacity minus one characters fit, so the buffer gets "abc" and a terminator. The
    // stream fails, and the rest of the string is still skipped.
    in.getString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(in.rdstate(), KvStreamState::kFail);
    in.clear();
    char guard[1] = {'g'};
    // With capacity 0 the whole string "xy" is read past and dropped, and the read fails again.
    in.getString(guard, 0);
    EXPECT_EQ(guard[0], 'g') << "capacity 0 writes nothing";
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(in.get(), -1) << "the dropped string was consumed";
}

TEST(KvEndianStream, UnreadableStringLengthIsFailureAndBad) {
    // String lengths take eight little-endian bytes here. The high four bytes 01 00 00 00 are
    // nonzero, so the length cannot be taken and both kFail and kBad are set.
    std::istringstream data(headerWith(0, 2, 4, 4, 8) +
                            bytesOf({0x02, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'}));
    KvEndianInputStream in(data);
    char buffer[8] = {'q'};
    in.getString(buffer, sizeof buffer);
    // The buffer is emptied even though the read failed.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(in.rdstate(), KvStreamState::kFail | KvStreamState::kBad);

    // Only two of the four length bytes are present, so the read hits end of file and is marked
    // bad.
    std::istringstream shortData(kHostHeader + bytesOf({0x02, 0}));
    KvEndianInputStream truncated(shortData);
    buffer[0] = 'q';
    truncated.getString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(truncated.bad());
    EXPECT_TRUE(truncated.eof());
}

TEST(KvEndianStream, BadMarkRaisesBadInputStream) {
    KvErrorCapture capture;
    // The second mark byte differs from the expected header, which raises a stream error through
    // the handler.
    std::istringstream data(bytesOf({0x65, 0x74, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04}));
    KvEndianInputStream in(data);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.last(), "[STREAM] Bad input stream");
    EXPECT_EQ(*capture.errors()[0].type, typeid(KvStreamError));
    EXPECT_TRUE(in.good()) << "if the handler returns, reading goes on";

    // A version other than 1 raises the same error.
    std::istringstream version(bytesOf({0x65, 0x73, 0x02, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04}));
    KvEndianInputStream other(version);
    EXPECT_EQ(capture.count(), 2u);
}

TEST(KvEndianStream, ShortHeaderRaisesOnceAndFails) {
    KvErrorCapture capture;
    // The header stops after three bytes. The error is raised once, and the stream ends with eof
    // and fail.
    std::istringstream data(bytesOf({0x65, 0x73, 0x01}));
    KvEndianInputStream in(data);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"[STREAM] Bad input stream"});
    EXPECT_EQ(in.rdstate(), KvStreamState::kEof | KvStreamState::kFail);
}

TEST(KvEndianStream, SizesOfZeroOrAboveEightAreRefused) {
    // Each refused size leaves the read that would use it without effect: the value
    // keeps its 0x55 bytes and the stored bytes stay unread.
    struct Case {
        const char* what;
        std::string header;
        void (*readWithRefusedSize)(KvEndianInputStream&, unsigned char* into);
    } cases[] = {
        {"short size 0", headerWith(0, 0, 4, 4, 4),
         [](KvEndianInputStream& in, unsigned char* into) {
             in.readShorts(reinterpret_cast<short*>(into), 2);
         }},
        {"int size 9", headerWith(0, 2, 9, 4, 4),
         [](KvEndianInputStream& in, unsigned char* into) {
             in.read(*reinterpret_cast<int*>(into));
         }},
        {"long size 255", headerWith(0, 2, 4, 255, 4),
         [](KvEndianInputStream& in, unsigned char* into) {
             in.readULongs(reinterpret_cast<ULONG*>(into), 2);
         }},
        {"string length size 0", headerWith(0, 2, 4, 4, 0),
         [](KvEndianInputStream& in, unsigned char* into) {
             in.getString(reinterpret_cast<char*>(into), 0);
         }},
    };
    for (const Case& c : cases) {
        KvErrorCapture capture;
        // Sixteen 0x7F bytes follow, so any read that consumed bytes would show at the next get().
        std::istringstream data(c.header + std::string(16, '\x7F'));
        KvEndianInputStream in(data);
        EXPECT_EQ(capture.texts(), std::vector<std::string>{"[STREAM] Bad input stream"}) << c.what;
        // A refused size raises the error and also leaves the stream failed, unlike a bad mark.
        EXPECT_EQ(in.rdstate(), KvStreamState::kFail) << c.what;
        in.clear();
        // alignas(8) lets the same bytes be viewed as shorts, ints or ULONGs.
        alignas(8) unsigned char into[8];
        std::memset(into, 0x55, sizeof into);
        c.readWithRefusedSize(in, into);
        EXPECT_TRUE(in.fail()) << c.what;
        EXPECT_EQ(hexOf(std::string(into, into + 8)), "55 55 55 55 55 55 55 55") << c.what;
        in.clear();
        EXPECT_EQ(in.get(), 0x7F) << c.what << ": nothing was consumed";
    }
    // The fourth size is never used to read, so it refuses nothing.
    KvErrorCapture capture;
    // The fourth size is 0 here, yet it passes the header check.
    std::istringstream data(bytesOf({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x00, 0x04}));
    KvEndianInputStream in(data);
    EXPECT_EQ(capture.count(), 0u);
    EXPECT_EQ(in.fourthSize(), 0u);
    EXPECT_TRUE(in.good());
}

TEST(KvEndianStream, WriterOverDataRaisesAndKeepsTheData) {
    KvErrorCapture capture;
    // ate places the write position after "old", so the writer does not start at the beginning of
    // the stream.
    std::ostringstream data("old", std::ios_base::ate);
    KvEndianOutputStream out(data, KvEndianOutputStream::kLittleEndian);
    // The writer reports this with the same text the reader uses for a bad header.
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"[STREAM] Bad input stream"});
    EXPECT_EQ(data.str(), "old" + kHostHeader) << "the header follows the data all the same";

    std::ostringstream fresh;
    KvEndianOutputStream clean(fresh, KvEndianOutputStream::kLittleEndian);
    // A fresh, empty stream raises nothing, so the count stays at one.
    EXPECT_EQ(capture.count(), 1u);
}

} // namespace
