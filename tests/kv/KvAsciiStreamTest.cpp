/*
 * Checks the ASCII text form of the key-value streams: KvAsciiOutputStream writes strings in
 * double quotes with escapes, characters as bare or escaped bytes, and numbers as decimal text
 * each ended by a line feed, and KvAsciiInputStream parses that text back. Most tests write into a
 * string stream, compare the exact text, then read it back and check both the values and the
 * stream's state flags. Others cover wrapping of long strings, the global locale, syntax errors
 * caught by KvErrorCapture, and a buffer that refuses writes.
 */
#include "kv/KvAsciiStream.h"
#include "tests/kv/KvStreamBytes.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

// Runs one writing function on a fresh stream and returns the text it produced; the parameter is a
// plain function pointer, so only lambdas without captures can be passed.
std::string written(void (*write)(KvAsciiOutputStream&)) {
    std::ostringstream data;
    KvAsciiOutputStream out(data);
    write(out);
    EXPECT_TRUE(out.good());
    return data.str();
}

TEST(KvAsciiStream, EscapesQuotesBracesLineEndsAndHighBytes) {
    std::ostringstream data;
    KvAsciiOutputStream out(data);
    const std::string text = bytesOf({0x41, 0x22, 0x7B, 0x0A, 0x20, 0xFF});
    out.putString(text.data(), text.size());
    // Traced byte by byte: 0x41 stays, the quote becomes backslash-quote, the brace
    // backslash-bracket, the line feed backslash-n, and the space and 0xFF take the backslash-x
    // form with two lowercase hex digits, all between quotes.
    EXPECT_EQ(hexOf(data.str()), "22 41 5C 22 5C 5B 5C 6E 5C 78 32 30 5C 78 66 66 22");

    std::istringstream back(data.str());
    KvAsciiInputStream in(back);
    char buffer[16];
    in.getString(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), text);
    EXPECT_TRUE(in.good());
}

// The table shows named C escapes where one exists, escaped quote and backslash, braces turned
// into escaped brackets, ! and ~ bare, and the hex form for space, 0x7F, control bytes without a
// name and high bytes.
TEST(KvAsciiStream, EscapeOfEachKindOfByte) {
    struct Case {
        int byte;
        const char* escaped;
    } cases[] = {
        {0x08, "\\b"},   {0x09, "\\t"},   {0x0A, "\\n"},   {0x0C, "\\f"},   {0x0D, "\\r"},
        {0x22, "\\\""},  {0x5C, "\\\\"},  {0x7B, "\\["},   {0x7D, "\\]"},   {0x21, "!"},
        {0x7E, "~"},     {0x00, "\\x00"}, {0x0B, "\\x0b"}, {0x20, "\\x20"}, {0x7F, "\\x7f"},
        {0x80, "\\x80"}, {0xAB, "\\xab"},
    };
    for (const Case& c : cases) {
        std::ostringstream data;
        KvAsciiOutputStream out(data);
        out.write(static_cast<unsigned char>(c.byte));
        EXPECT_EQ(data.str(), c.escaped) << "byte " << c.byte;
    }
}

TEST(KvAsciiStream, EveryByteRoundTripsInStringsAndCharacters) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::stringstream data;
    KvAsciiOutputStream out(data);
    out.putString(all.data(), all.size());
    // Through plain char the bytes from 0x80 up are negative here, and they must still come back
    // as 0x80..0xFF.
    for (int b = 0; b < 256; ++b)
        out.write(static_cast<char>(b));

    KvAsciiInputStream in(data);
    // The string starts with a 0 byte, so the check below builds it from an explicit length of 256
    // rather than stopping at the first zero.
    char buffer[300];
    in.getString(buffer, sizeof buffer);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(std::string(buffer, 256), all);
    for (int b = 0; b < 256; ++b) {
        unsigned char c = 0;
        in.read(c);
        ASSERT_TRUE(in.good()) << b;
        EXPECT_EQ(c, b);
    }
}

// Integers are plain decimal; writeCharNumber treats char as signed, so 0xFF gives -1; floating
// values use scientific form with 16 digits after the point, and a float is widened first, hence
// 1.0000000149011612e-01 for 0.1f; array writers put each element on its own line.
TEST(KvAsciiStream, NumberForms) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {written([](KvAsciiOutputStream& o) { o.write(-5); }), "-5\n"},
        {written([](KvAsciiOutputStream& o) { o.writeUCharNumber(255); }), "255\n"},
        {written([](KvAsciiOutputStream& o) { o.writeCharNumber(static_cast<char>(0xFF)); }),
         "-1\n"},
        {written([](KvAsciiOutputStream& o) { o.write(static_cast<short>(-32768)); }), "-32768\n"},
        {written([](KvAsciiOutputStream& o) { o.write(static_cast<unsigned short>(65535)); }),
         "65535\n"},
        {written([](KvAsciiOutputStream& o) { o.writeULong(4294967295u); }), "4294967295\n"},
        {written([](KvAsciiOutputStream& o) { o.writeLong(INT32_MIN); }), "-2147483648\n"},
        {written([](KvAsciiOutputStream& o) { o.write(7u); }), "7\n"},
        {written([](KvAsciiOutputStream& o) { o.write(1.5); }), "1.5000000000000000e+00\n"},
        {written([](KvAsciiOutputStream& o) { o.write(-1e-300); }), "-1.0000000000000000e-300\n"},
        {written([](KvAsciiOutputStream& o) { o.write(0.1f); }), "1.0000000149011612e-01\n"},
        {written([](KvAsciiOutputStream& o) {
             const unsigned char bytes[] = {0, 200};
             o.writeUChars(bytes, 2);
         }),
         "0\n200\n"},
        {written([](KvAsciiOutputStream& o) {
             const char chars[] = {'A', static_cast<char>(0x80)};
             o.writeChars(chars, 2);
         }),
         "65\n-128\n"},
        {written([](KvAsciiOutputStream& o) {
             const int ints[] = {1, -2, 3};
             o.writeInts(ints, 3);
         }),
         "1\n-2\n3\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// Each writer returns the stream, so calls chain; the values sit at the edges of each type,
// including the smallest subnormal and negative zero, so exact equality after reading shows 17
// significant digits lose nothing.
TEST(KvAsciiStream, NumbersRoundTrip) {
    std::stringstream data;
    KvAsciiOutputStream out(data);
    const double doubles[] = {DBL_MAX, DBL_TRUE_MIN, -0.0, 1.0 / 3};
    const float floats[] = {FLT_MAX, FLT_TRUE_MIN, 0.1f, -2.5f};
    const ULONG ulongs[] = {0, 4294967295u};
    const LONG longs[] = {INT32_MIN, INT32_MAX};
    const unsigned short ushorts[] = {0, 65535};
    const short shorts[] = {-32768, 32767};
    const unsigned int uints[] = {1, 4000000000u};
    const unsigned char uchars[] = {0, 255};
    const char chars[] = {-128, 127};
    out.writeDoubles(doubles, 4).writeFloats(floats, 4).writeULongs(ulongs, 2);
    out.writeLongs(longs, 2).writeUShorts(ushorts, 2).writeShorts(shorts, 2);
    out.writeUInts(uints, 2).writeUChars(uchars, 2).writeChars(chars, 2).write(-9);

    KvAsciiInputStream in(data);
    double d[4];
    float f[4];
    ULONG ul[2];
    LONG l[2];
    unsigned short us[2];
    short s[2];
    unsigned int ui[2];
    unsigned char uc[2];
    char c[2];
    in.readDoubles(d, 4).readFloats(f, 4).readULongs(ul, 2).readLongs(l, 2).readUShorts(us, 2);
    in.readShorts(s, 2).readUInts(ui, 2).readUChars(uc, 2).readChars(c, 2);
    ASSERT_TRUE(in.good());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d[i], doubles[i]) << i;
        EXPECT_EQ(f[i], floats[i]) << i;
    }
    EXPECT_TRUE(std::signbit(d[2]));
    EXPECT_EQ(ul[1], 4294967295u);
    EXPECT_EQ(l[0], INT32_MIN);
    EXPECT_EQ(us[1], 65535);
    EXPECT_EQ(s[0], -32768);
    EXPECT_EQ(ui[1], 4000000000u);
    EXPECT_EQ(uc[1], 255);
    EXPECT_EQ(c[0], -128);
    // The trailing -9 came from the int overload; after it get() answers -1 and sets end of file.
    EXPECT_EQ(in.get(), -9);
    EXPECT_EQ(in.get(), -1) << "no number is left";
    EXPECT_TRUE(in.eof());
}

TEST(KvAsciiStream, NumbersKeepTheirLowByteAndSkipWhiteSpace) {
    std::istringstream data("  300\n\n\t-1  65 \r\n7");
    KvAsciiInputStream in(data);
    unsigned char uc;
    char c;
    char cs[1];
    in.getUCharNumber(uc).getCharNumber(c).readChars(cs, 1);
    // Only the low byte of 300 is kept: 300 & 0xFF = 44.
    EXPECT_EQ(uc, 300 & 0xFF);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(cs[0], 'A');
    EXPECT_EQ(in.get(), 7) << "a number at the very end of the data is still a number";
}

// Comma as decimal point and dots between groups of three; were the streams to use it, 1234567
// would print as 1.234.567.
class DecimalComma : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST(KvAsciiStream, NumbersIgnoreTheProgramsLocale) {
    std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    std::stringstream data;
    KvAsciiOutputStream out(data);
    out.write(1234.5).write(1234567);
    KvAsciiInputStream in(data);
    double d = 0;
    int i = 0;
    in.read(d).read(i);
    std::locale::global(previous);
    EXPECT_EQ(data.str(), "1.2345000000000000e+03\n1234567\n");
    EXPECT_EQ(d, 1234.5);
    EXPECT_EQ(i, 1234567);
}

// Eighty characters fill a line; the 81st would pass column 80, so a line feed goes in before it
// and the column restarts with the 20 that follow. The quotes are not counted, and the reader
// drops the inserted line feed.
TEST(KvAsciiStream, LongStringsWrapAndReadBackUnchanged) {
    std::stringstream data;
    KvAsciiOutputStream out(data);
    const std::string text(100, 'a');
    out.putCString(text.c_str());
    EXPECT_EQ(data.str(), "\"" + std::string(80, 'a') + "\n" + std::string(20, 'a') + "\"");
    EXPECT_EQ(out.column(), 20u);

    KvAsciiInputStream in(data);
    char buffer[128];
    in.getString(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), text);
    EXPECT_TRUE(in.good());
}

// Trace: a number, line feed and all, leaves the column at 70; two characters bring it to 72, six
// e's to 78; the escape for 0x01 is four characters and would end at 82, so the line feed goes
// before the whole escape and the column becomes 4.
TEST(KvAsciiStream, ColumnCountsStringsAndCharactersNotNumbers) {
    std::ostringstream data;
    KvAsciiOutputStream out(data);
    const std::string first(70, 'b');
    out.putCString(first.c_str());                           // column 70
    out.write(12345);                                        // numbers leave it alone
    out.write('c').write('d');                               // 72
    const std::string second = std::string(6, 'e') + '\x01'; // 78, then 4 more passes 80
    out.putCString(second.c_str());
    EXPECT_EQ(out.column(), 4u);
    EXPECT_EQ(data.str(), "\"" + first + "\"12345\ncd\"eeeeee\n\\x01\"");
}

// Leading spaces are skipped and the first other character is named in the error, raised as a
// KvExternalError; the buffer, which starts with 'q', receives an empty string.
TEST(KvAsciiStream, TextWhereAStringIsExpectedIsASyntaxError) {
    KvErrorCapture capture;
    std::istringstream data("  abc\"");
    KvAsciiInputStream in(data);
    char buffer[8] = {'q'};
    in.getString(buffer, sizeof buffer);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.last(), "[SYNSTREAM] Syntax error in input stream: expected \", got a");
    EXPECT_EQ(*capture.errors()[0].type, typeid(KvExternalError));
    EXPECT_TRUE(in.fail()) << "what follows is not taken for a string";
    EXPECT_STREQ(buffer, "");
}

TEST(KvAsciiStream, GetStringKeepsWhatFitsAndConsumesTheRest) {
    // The dropped part holds an escaped quote that must not end the string.
    std::istringstream data("\"abcd\\\"ef\"\n5\n\"xyz\" 6");
    KvAsciiInputStream in(data);
    char buffer[4];
    // Four bytes keep "abc" and the terminator; the rest is read and dropped, leaving the stream
    // failed but not at end of data, so after clear() the next number is 5.
    in.getString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(in.rdstate(), KvStreamState::kFail);
    in.clear();
    int next = 0;
    in.read(next);
    EXPECT_EQ(next, 5);

    char guard[1] = {'g'};
    // With capacity 0 nothing is stored, yet "xyz" is still consumed, as the 6 read next shows.
    in.getString(guard, 0);
    EXPECT_EQ(guard[0], 'g') << "capacity 0 writes nothing";
    EXPECT_TRUE(in.fail());
    in.clear();
    in.read(next);
    EXPECT_EQ(next, 6);
}

TEST(KvAsciiStream, StringExactlyFillingTheBufferIsNoFailure) {
    std::istringstream data("\"abc\"");
    KvAsciiInputStream in(data);
    char buffer[4];
    in.getString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(in.good());
}

// An unterminated string or one ending in a backslash fails at end of data; backslash-x before
// something other than a hex digit fails without reaching the end; a single hex digit at the end
// still yields its byte; an unknown escape such as backslash-q gives the letter with no error.
TEST(KvAsciiStream, MalformedStringsEndWithFailure) {
    struct Case {
        const char* data;
        const char* kept;
        int state;
    } cases[] = {
        {"\"abc", "abc", KvStreamState::kEof | KvStreamState::kFail},
        {"\"ab\\", "ab", KvStreamState::kEof | KvStreamState::kFail},
        {"\"a\\xzz\"", "a", KvStreamState::kFail},
        {"\"a\\x\n1\"", "a", KvStreamState::kFail},
        {"\"a\\x4", "a\x04", KvStreamState::kEof | KvStreamState::kFail},
        {"\"\\q\"", "q", 0},
        {"", "", KvStreamState::kEof | KvStreamState::kFail},
    };
    for (const Case& c : cases) {
        std::istringstream data(c.data);
        KvAsciiInputStream in(data);
        char buffer[8] = {};
        in.getString(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.kept) << c.data;
        EXPECT_EQ(in.rdstate(), c.state) << c.data;
    }
}

// Spaces and line feeds between characters are skipped; the escapes give a line feed, 'A' and the
// brace. At the end a read leaves its target alone and sets end of file and failure.
TEST(KvAsciiStream, CharactersSkipWhiteSpaceAndLineFeeds) {
    std::istringstream data(" a\n\\n \n\\x41\\[");
    KvAsciiInputStream in(data);
    char c[4];
    in.read(c[0]).read(c[1]).read(c[2]).read(c[3]);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(std::string(c, 4), "a\nA{");
    char more = 'z';
    in.read(more);
    EXPECT_EQ(more, 'z');
    EXPECT_EQ(in.rdstate(), KvStreamState::kEof | KvStreamState::kFail);
}

TEST(KvAsciiStream, ReadAtTheEndOfTheData) {
    std::istringstream data("12\n");
    KvAsciiInputStream in(data);
    int value = 0;
    in.read(value);
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(in.good());
    in.read(value);
    EXPECT_EQ(in.rdstate(), KvStreamState::kEof | KvStreamState::kFail);
    in.clear();
    EXPECT_EQ(in.get(), -1);
    char buffer[4] = {'q', 0};
    in.clear();
    in.getString(buffer, sizeof buffer);
    // Unlike a syntax error, finding no data leaves the buffer untouched.
    EXPECT_EQ(buffer[0], 'q') << "no string was there to store";
    EXPECT_TRUE(in.fail());
}

// Both a string write and a number write set failure on their own, as the clear() between them
// shows.
TEST(KvAsciiStream, RefusedWriteSetsFailure) {
    RefusingBuffer refusing;
    KvAsciiOutputStream out(&refusing);
    out.putCString("x");
    EXPECT_TRUE(out.fail());
    out.clear();
    out.write(1.0);
    EXPECT_TRUE(out.fail());
}

} // namespace
