/*
 * Tests the PostScript writer through PSWriterFixture, whose sink keeps each flushed buffer apart,
 * so a test can see where flushes fell as well as the joined output. Bytes collect in a buffer of
 * kBufferSize and go to the sink only when a later write needs more room. The tests then check
 * numbers, hex, operators, data blocks in hex, ASCII85 and the binary protocol, procedure sets and
 * fixed texts, with python3 decoding data blocks. Settings such as the hex column, the encoding
 * and which procedure sets are downloaded or begun carry across calls on one writer until Reset.
 */
#include "output/postscript/GPSWriter.h"
#include "output/postscript/GPSProcSets.h"
#include "tests/output/postscript/PSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// The writer's buffer capacity; tests derive exact-fit and one-over cases from it.
constexpr DWORD kSize = GPSWriter::kBufferSize;

// Filler whose byte value does not matter, only its count measured against kSize.
std::string Filled(size_t n, char c = 'x') { return std::string(n, c); }

// --- Buffer and bytes ------------------------------------------------------------------------

TEST(GPSWriterTest, AStringThatExactlyFillsTheFreeSpaceGoesInWithoutAFlush) {
    // extra 0 makes the string exactly fill the 5 free bytes; extra 1 overflows by one, so both
    // sides of the boundary are checked with the same head.
    for (size_t extra : {0u, 1u}) {
        PSWriterFixture f;
        const std::string head = Filled(kSize - 5);
        ASSERT_EQ(f.writer.WriteBytes(head.data(), head.size()), 0u);
        const std::string text = Filled(5 + extra, 'y');
        ASSERT_EQ(f.writer.WriteString(text.c_str()), 0u);
        if (extra == 0) {
            EXPECT_TRUE(f.sink.flushes.empty());
            // A full buffer is not flushed on its own; a flush waits until a later write needs
            // room.
            EXPECT_EQ(f.writer.GetBufferFill(), kSize);
        } else {
            // One byte more: the buffer goes first, and the string stays whole.
            ASSERT_EQ(f.sink.flushes.size(), 1u);
            EXPECT_EQ(f.sink.flushes[0], head);
            // After the flush the buffer holds only the whole 6-byte string, none of which went
            // out with the head.
            EXPECT_EQ(f.writer.GetBufferFill(), text.size());
        }
        EXPECT_EQ(f.Out(), head + text);
    }
}

TEST(GPSWriterTest, AStringLongerThanTheBufferGoesOutWhole) {
    PSWriterFixture f;
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += std::to_string(i) + ' ';
    // More than twice the buffer, so the string cannot fit even an empty buffer and must still
    // reach the output whole and in order.
    ASSERT_GT(text.size(), 2 * kSize);
    ASSERT_EQ(f.writer.WriteString("%!"), 0u);
    ASSERT_EQ(f.writer.WriteString(text.c_str()), 0u);
    ASSERT_EQ(f.writer.WriteOwnedString(KvCString("tail")), 0u);
    EXPECT_EQ(f.Out(), "%!" + text + "tail");
    // The long string leaves in several flushes, but no flush ever exceeds the buffer's capacity.
    for (const std::string& flush : f.sink.flushes)
        EXPECT_LE(flush.size(), kSize);
}

// A block of exactly kSize fills the buffer without a flush; the next single byte is what forces
// one.
TEST(GPSWriterTest, BytesFlushWhenTheBufferIsFullAndNotBefore) {
    PSWriterFixture f;
    const std::string block = Filled(kSize);
    ASSERT_EQ(f.writer.WriteBytes(block.data(), block.size()), 0u);
    EXPECT_TRUE(f.sink.flushes.empty());
    ASSERT_EQ(f.writer.WriteByte('!'), 0u);
    ASSERT_EQ(f.sink.flushes.size(), 1u);
    EXPECT_EQ(f.sink.flushes[0].size(), kSize);
    EXPECT_EQ(f.writer.GetBufferFill(), 1u);

    const std::string more = Filled(2 * kSize + 3, 'z');
    ASSERT_EQ(f.writer.WriteBytes(more.data(), more.size()), 0u);
    // 1 buffered byte plus 2*kSize+3 new ones: two more full buffers go out and 4 bytes stay
    // buffered, so three flushes in all.
    EXPECT_EQ(f.sink.flushes.size(), 3u);
    EXPECT_EQ(f.Out(), block + "!" + more);
}

// With no sink, writes that still fit succeed (the kSize block returns 0); once the buffer is
// full, every write needing room returns kNoSink and the buffer keeps its kSize bytes.
TEST(GPSWriterTest, WithoutASinkEveryWriteThatNeedsRoomAnswersFive) {
    GPSWriter writer(nullptr);
    EXPECT_EQ(writer.Flush(), GPSWriter::kNoSink);
    const std::string block = Filled(kSize);
    EXPECT_EQ(writer.WriteBytes(block.data(), block.size()), 0u);
    EXPECT_EQ(writer.WriteByte('a'), GPSWriter::kNoSink);
    EXPECT_EQ(writer.WriteString("a"), GPSWriter::kNoSink);
    EXPECT_EQ(writer.PutInt(7), GPSWriter::kNoSink);
    EXPECT_EQ(writer.PutReal(0.5f), GPSWriter::kNoSink);
    EXPECT_EQ(writer.PutOperator(GPSWriter::Op("AS")), GPSWriter::kNoSink);
    EXPECT_EQ(writer.WriteQuotedBytes("\x04", 1), GPSWriter::kNoSink);
    EXPECT_EQ(writer.WriteHexBlock("\x04", 1), GPSWriter::kNoSink);
    EXPECT_EQ(writer.DownloadProcSet(0), GPSWriter::kNoSink);
    // The failed download leaves the set unmarked, so a download counts only when its text was
    // written.
    EXPECT_FALSE(writer.IsProcSetDownloaded(0));
    EXPECT_EQ(writer.GetBufferFill(), kSize);
}

// All 256 byte values in one call; only the nine listed control bytes become 0x01 followed by the
// byte xor 0x40, e.g. 0x1B becomes 01 5B.
TEST(GPSWriterTest, TheBinaryProtocolQuotesItsControlBytesAndOnlyThose) {
    PSWriterFixture f;
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    ASSERT_EQ(f.writer.WriteQuotedBytes(all.data(), all.size()), 0u);
    std::string expected;
    // 0x01 is itself quoted (as 01 41), so a reader never mistakes a plain byte for the escape.
    const std::string quoted = "\x01\x03\x04\x05\x11\x13\x14\x1B\x1C";
    for (int b = 0; b < 256; ++b) {
        if (quoted.find(static_cast<char>(b)) != std::string::npos) {
            expected += '\x01';
            expected += static_cast<char>(b ^ 0x40);
        } else {
            expected += static_cast<char>(b);
        }
    }
    EXPECT_EQ(f.Out(), expected);
}

TEST(GPSWriterTest, AQuotedPairIsNeverSplitAcrossAFlush) {
    // With one byte free the buffer goes first.
    PSWriterFixture f;
    const std::string head = Filled(kSize - 1);
    ASSERT_EQ(f.writer.WriteBytes(head.data(), head.size()), 0u);
    // The quoted pair needs two bytes with one free, so the buffer is flushed first rather than
    // ending on the lone 0x01.
    ASSERT_EQ(f.writer.WriteQuotedBytes("\x04", 1), 0u);
    ASSERT_EQ(f.sink.flushes.size(), 1u);
    EXPECT_EQ(f.sink.flushes[0], head);
    // 0x04 xor 0x40 gives 0x44.
    EXPECT_EQ(f.Out().substr(head.size()), "\x01\x44");

    // Random data of many control bytes, through the data writer under the protocol.
    PSWriterFixture g;
    g.writer.SetBinaryProtocol(true);
    std::mt19937 random(7);
    std::string data;
    for (int i = 0; i < 50000; ++i)
        data += static_cast<char>(random() % 3 == 0 ? 0x1B : random() % 256);
    for (size_t at = 0; at < data.size();) {
        // Chunks of 0 to 4999 bytes, zero-length calls included.
        const size_t n = std::min<size_t>(data.size() - at, random() % 5000);
        ASSERT_EQ(g.writer.WriteDataBytes(data.data() + at, n), 0u);
        at += n;
    }
    const std::string out = g.Out();
    for (const std::string& flush : g.sink.flushes)
        EXPECT_NE(flush.back(), '\x01');
    std::string decoded;
    for (size_t i = 0; i < out.size(); ++i)
        decoded += out[i] == '\x01' ? static_cast<char>(out[++i] ^ 0x40) : out[i];
    EXPECT_EQ(decoded, data);
}

// --- Numbers ---------------------------------------------------------------------------------

TEST(GPSWriterTest, NumbersInBothStyles) {
    // NaN and both infinities print as 0 in either style.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Real {
        float value;
        const char* compact;
        const char* fixed;
    };
    // Compact style puts no leading space; fixed style puts a space before non-negative values,
    // where a minus sign would stand. Whole values print without a fraction, others with four
    // digits and no leading zero, and -0 prints as 0.
    const Real reals[] = {
        {1.0f, "1 ", " 1 "},
        {-0.5f, "-.5000 ", "-.5000 "},
        {0.25f, ".2500 ", " .2500 "},
        {0.0f, "0 ", " 0 "},
        {-0.0f, "0 ", " 0 "},
        {2.5f, "2.5000 ", " 2.5000 "},
        {1.5f, "1.5000 ", " 1.5000 "},
        {-2.0f, "-2 ", "-2 "},
        // The fraction is truncated and the product taken in double precision.
        {0.7f, ".6999 ", " .6999 "},
        {0.001f, ".0010 ", " .0010 "},
        {0.0001f, "0 ", " 0 "},
        {12.05f, "12.0500 ", " 12.0500 "},
        // Integer parts beyond 16 bits keep their digits.
        {32768.5f, "32768.5000 ", " 32768.5000 "},
        {-100000.0f, "-100000 ", "-100000 "},
        {4294967296.0f, "4294967296 ", " 4294967296 "},
        {1e20f, "100000002004087734272 ", " 100000002004087734272 "},
        {nan, "0 ", " 0 "},
        {inf, "0 ", " 0 "},
        {-inf, "0 ", " 0 "},
    };
    for (const Real& r : reals) {
        PSWriterFixture f;
        ASSERT_EQ(f.writer.PutReal(r.value), 0u);
        EXPECT_EQ(f.Take(), r.compact) << r.value;
        ASSERT_EQ(f.writer.WriteFixedReal(r.value), 0u);
        EXPECT_EQ(f.Take(), r.fixed) << r.value;
    }

    PSWriterFixture f;
    // INT32_MIN is written as -2147483647 - 1 because 2147483648 is not an int literal; each
    // width's extreme prints with one trailing space.
    f.writer.WriteInt(int32_t{-2147483647 - 1});
    f.writer.WriteInt(int32_t{0});
    f.writer.WriteInt(int16_t{-32768});
    f.writer.WriteInt(uint16_t{65535});
    f.writer.PutInt(2147483647);
    EXPECT_EQ(f.Out(), "-2147483648 0 -32768 65535 2147483647 ");
}

// --- Hex -------------------------------------------------------------------------------------

TEST(GPSWriterTest, HexBlocksBreakTheirLinesAfterSeventyEightDigits) {
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += static_cast<char>(i * 7);
    // Two uppercase hex digits per byte, the form every hex writer below is compared with.
    auto hex = [&](size_t from, size_t n) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (size_t i = from; i < from + n; ++i) {
            out += digits[uint8_t(bytes[i]) >> 4];
            out += digits[uint8_t(bytes[i]) & 15];
        }
        return out;
    };
    PSWriterFixture f;
    // 39 bytes give 78 digits, and a full line gets its CRLF at once, even at the end of the
    // block.
    f.writer.WriteHexBlock(bytes.data(), 39);
    EXPECT_EQ(f.Take(), hex(0, 39) + "\r\n");
    f.writer.WriteHexBlock(bytes.data(), 40);
    // With 40 bytes the 40th byte's two digits start a new line and no break follows them.
    EXPECT_EQ(f.Take(), hex(0, 39) + "\r\n" + hex(39, 1));
    f.writer.WriteHexString(bytes.data(), 3);
    // The string form wraps the digits in angle brackets and a space; zero bytes give "<> ".
    EXPECT_EQ(f.Take(), "<" + hex(0, 3) + "> ");
    f.writer.WriteHexString(bytes.data(), 0);
    EXPECT_EQ(f.Take(), "<> ");

    // The continued form carries its column across calls; the plain form does not.
    f.writer.WriteHexBlockContinued(bytes.data(), 20);
    EXPECT_EQ(f.Take(), hex(0, 20));
    // The continued form leaves the column at 40 after 20 bytes; the plain call in between neither
    // reads nor changes it.
    EXPECT_EQ(f.writer.GetHexColumn(), 40u);
    f.writer.WriteHexBlock(bytes.data(), 20);
    EXPECT_EQ(f.Take(), hex(0, 20));
    f.writer.WriteHexBlockContinued(bytes.data() + 20, 20);
    // From column 40, 19 bytes reach 78 digits and break; the last byte leaves the column at 2.
    EXPECT_EQ(f.Take(), hex(20, 19) + "\r\n" + hex(39, 1));
    EXPECT_EQ(f.writer.GetHexColumn(), 2u);

    // Data blocks have no line breaks at all.
    f.writer.PutData(bytes.data(), bytes.size());
    // 200 bytes give 400 digits on one line, since data blocks never break.
    EXPECT_EQ(f.Take(), hex(0, bytes.size()));
}

// 19 values of 4 digits make 76 digits, after which a CRLF comes, even before the closing "> "
// when the 19th value is the last.
TEST(GPSWriterTest, SixteenBitHexPutsNineteenValuesOnALine) {
    std::vector<uint16_t> values;
    std::string digits;
    for (int i = 0; i < 20; ++i) {
        values.push_back(static_cast<uint16_t>(0x4E00 + i * 0x111));
        char text[8];
        std::snprintf(text, sizeof text, "%04X", values.back());
        digits += text;
    }
    PSWriterFixture f;
    f.writer.WriteHexString16(values.data(), 19);
    EXPECT_EQ(f.Take(), "<" + digits.substr(0, 76) + "\r\n> ");
    f.writer.WriteHexString16(values.data(), 20);
    EXPECT_EQ(f.Take(), "<" + digits.substr(0, 76) + "\r\n" + digits.substr(76) + "> ");
}

// --- Operators -------------------------------------------------------------------------------

TEST(GPSWriterTest, OperatorsAndNumbersWithOperators) {
    // Characters pack low byte first: 'A' (0x41) in the low byte and 'S' (0x53) above it.
    EXPECT_EQ(GPSWriter::Op("AS"), 0x5341u);
    struct Case {
        uint32_t op;
        std::string chars;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x5341, "AS"},
        {0x434241, "ABC"},
        {0x44434241, "ABCD"},
        // The count goes by the highest non-zero byte.
        {0x00410041, std::string("A\0A", 3)},
        {0x41000000, std::string("\0\0\0A", 4)},
    };
    for (const Case& c : cases) {
        PSWriterFixture f;
        f.writer.PutOperator(c.op);
        // The plain form ends the operator with CRLF, the inline form with a space.
        EXPECT_EQ(f.Take(), c.chars + "\r\n") << c.op;
        f.writer.PutOperatorInline(c.op);
        EXPECT_EQ(f.Take(), c.chars + " ") << c.op;
    }
    PSWriterFixture f;
    // Operator 0 writes nothing inline but one NUL plus CRLF in the plain form.
    f.writer.PutOperatorInline(0);
    EXPECT_EQ(f.Take(), "");
    f.writer.PutOperator(0);
    EXPECT_EQ(f.Take(), std::string("\0\r\n", 3));
    f.writer.PutIntOp(5, GPSWriter::Op("c"));
    // With operator 0 only the number and its space are written.
    f.writer.PutIntOp(-1, 0);
    f.writer.PutRealOp(0.5f, GPSWriter::Op("V"));
    f.writer.PutIntIntOp(10, -20, GPSWriter::Op("Q"));
    f.writer.PutRealRealOp(1.5f, 2.0f, GPSWriter::Op("AC"));
    f.writer.PutFourIntsOp(1, 2, 3, 4, GPSWriter::Op("B"));
    EXPECT_EQ(f.Take(), "5 c -1 .5000 V 10 -20 Q 1.5000 2 AC 1 2 3 4 B ");
    const int32_t dashes[] = {10, 20};
    f.writer.PutIntArrayOp(dashes, 2, GPSWriter::Op("W"));
    // A null array of count 0 still prints its brackets, as "[] ".
    f.writer.PutIntArrayOp(nullptr, 0, GPSWriter::Op("W"));
    EXPECT_EQ(f.Take(), "[10 20 ] W [] W ");
}

// --- Data blocks -----------------------------------------------------------------------------

TEST(GPSWriterTest, DataBlocksOpenAndCloseByTheirEncoding) {
    PSWriterFixture f;
    // With second argument 1 a hex block is framed by angle brackets; with 0 only the CRLFs before
    // and after are written.
    f.writer.BeginData(0, 1);
    EXPECT_TRUE(f.writer.IsInImageData());
    f.writer.PutData("\x12\xAB", 2);
    f.writer.EndData(1, 1);
    EXPECT_FALSE(f.writer.IsInImageData());
    EXPECT_EQ(f.Take(), "\r\n<12AB>\r\n");

    f.writer.BeginData(0, 0);
    f.writer.EndData(1, 0);
    EXPECT_EQ(f.Take(), "\r\n\r\n");

    // ASCII85 frames with <~ and ~>; four zero bytes become "z", and a lone zero byte becomes "!!"
    // (n trailing bytes give n+1 characters).
    f.writer.SetAscii85(true);
    f.writer.BeginData(0, 1);
    f.writer.PutData(std::string(4, '\0').data(), 4);
    f.writer.EndData(1, 1);
    EXPECT_EQ(f.Take(), "\r\n<~z~>\r\n");
    f.writer.BeginData(0, 1);
    f.writer.PutData("\0", 1);
    f.writer.EndData(1, 1);
    EXPECT_EQ(f.Take(), "\r\n<~!!~>\r\n");

    // With the binary protocol also on, data goes raw apart from quoting even though ASCII85 is
    // still set; 0x04 becomes 01 44.
    f.writer.SetBinaryProtocol(true);
    f.writer.BeginData(0, 1);
    f.writer.PutData("\x04\x41", 2);
    f.writer.EndData(1, 1);
    // EndData with first argument 1 adds a 0x80 byte before its CRLF; with 0, as below, only the
    // CRLF follows.
    EXPECT_EQ(f.Take(), std::string("\x01\x44\x41\x80\r\n", 6));
    f.writer.BeginData(0, 1);
    EXPECT_TRUE(f.writer.IsInImageData());
    f.writer.PutData("\x41", 1);
    f.writer.EndData(0, 1);
    EXPECT_EQ(f.Take(), "A\r\n");
    EXPECT_FALSE(f.writer.IsInImageData());
}

TEST(GPSWriterTest, Ascii85BreaksALineOnlyWithinOneCall) {
    // 52 bytes are 13 four-byte groups of 5 characters, 65 in all; the CRLF comes after the 65th,
    // within the one call.
    const std::string data = Filled(52, 'a'); // 13 groups of 5 characters
    PSWriterFixture f;
    f.writer.SetAscii85(true);
    f.writer.PutData(data.data(), data.size());
    const std::string line = f.Take();
    ASSERT_EQ(line.size(), 67u);
    EXPECT_EQ(line.substr(65), "\r\n");

    // The same bytes in two calls (one cutting a group) carry no line break, and the
    // encoder's state survives the cut.
    f.writer.PutData(data.data(), 26);
    // The first call ends partway through its seventh group; its 2 leftover bytes wait in the
    // encoder and join the next call's first 2, so the output equals the one-call text without its
    // break.
    f.writer.PutData(data.data() + 26, 26);
    EXPECT_EQ(f.Take(), line.substr(0, 65));
}

// Random data cut into random calls, decoded by python3's decoders (one run for all cases).
TEST(GPSWriterTest, DataBlocksDecodeToTheBytesGiven) {
    TempDir dir;
    std::mt19937 random(11);
    std::string cases;
    int count = 0;
    // Two encodings times four rounds give eight cases; count numbers both files of a case, and
    // cases gets one letter per case for the script.
    for (bool ascii85 : {false, true}) {
        for (int round = 0; round < 4; ++round, ++count) {
            std::string data;
            const size_t size = random() % 30000;
            for (size_t i = 0; i < size; ++i)
                data += static_cast<char>(random() % 4 == 0 ? 0 : random() % 256);
            PSWriterFixture f;
            f.writer.SetAscii85(ascii85);
            f.writer.BeginData(0, 1);
            for (size_t at = 0; at < data.size();) {
                const size_t n = std::min<size_t>(data.size() - at, random() % 200);
                ASSERT_EQ(f.writer.PutData(data.data() + at, n), 0u);
                at += n;
            }
            f.writer.EndData(1, 1);
            std::string block = f.Out();
            // BeginData and EndData frame the block with CRLFs, which are cut off before the block
            // goes to the file.
            ASSERT_EQ(block.substr(0, 2), "\r\n");
            ASSERT_EQ(block.substr(block.size() - 2), "\r\n");
            WriteFile(dir.file("block" + std::to_string(count)), block.substr(2, block.size() - 4));
            WriteFile(dir.file("data" + std::to_string(count)), data);
            cases += ascii85 ? "a" : "h";
        }
    }
    // The hex case drops the first and last characters, the angle brackets; a85decode with
    // adobe=True expects the <~ and ~> frame itself.
    WriteFile(dir.file("check.py"),
              "import base64, sys\n"
              "folder, kinds = sys.argv[1], sys.argv[2]\n"
              "for n, kind in enumerate(kinds):\n"
              "    block = open('%s/block%d' % (folder, n), 'rb').read()\n"
              "    data = open('%s/data%d' % (folder, n), 'rb').read()\n"
              "    got = base64.a85decode(block, adobe=True) if kind == 'a' else "
              "bytes.fromhex(block[1:-1].decode())\n"
              "    if got != data: print('case', n, kind, 'decodes wrong')\n"
              "print('checked')\n");
    const CommandResult result =
        RunCommand("python3 " + dir.file("check.py") + " " + dir.path() + " " + cases);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The output must be exactly "checked\n", so any wrong case makes this fail.
    EXPECT_EQ(result.output, "checked\n");
}

// --- Procedure sets --------------------------------------------------------------------------

TEST(GPSWriterTest, ProcedureSetsAreFramedAsResourcesOncePerJob) {
    PSWriterFixture f;
    ASSERT_EQ(f.writer.DownloadProcSet(0), 0u);
    const std::string standard = f.Take();
    const std::string head = "%%BeginResource: procset Tarn_Standard_Proc 1.0 0\r\n"
                             "/Tarn_Standard_Proc 200 dict dup begin";
    // The standard set goes out framed as a DSC resource with its name, version and revision.
    EXPECT_EQ(standard.substr(0, head.size()), head);
    const std::string tail = "end def\n%%EndResource\r\n";
    EXPECT_EQ(standard.substr(standard.size() - tail.size()), tail);
    EXPECT_TRUE(f.writer.IsProcSetDownloaded(0));

    ASSERT_EQ(f.writer.DownloadProcSet(0), 0u);
    // A set already downloaded in this job writes nothing the second time.
    EXPECT_EQ(f.Take(), "");
    // Index 2 downloads the standard set again, every time.
    ASSERT_EQ(f.writer.DownloadProcSet(2), 0u);
    EXPECT_EQ(f.Take(), standard);
    ASSERT_EQ(f.writer.DownloadProcSet(2), 0u);
    EXPECT_EQ(f.Take(), standard);

    // Set 0 is already downloaded, so beginning it writes only the begin line.
    ASSERT_EQ(f.writer.BeginProcSet(0), 0u);
    EXPECT_EQ(f.Take(), "Tarn_Standard_Proc begin\r\n");
    ASSERT_EQ(f.writer.BeginProcSet(1), 0u);
    // Set 1 was never downloaded, so beginning it downloads it and begins it in one output.
    const std::string win35 = f.Take();
    const std::string winHead = "%%BeginResource: procset MS_Win35_Proc 3 1\r\n"
                                "/MS_Win35_Proc 94 dict def MS_Win35_Proc begin";
    EXPECT_EQ(win35.substr(0, winHead.size()), winHead);
    const std::string winTail = "end\n%%EndResource\r\nMS_Win35_Proc begin\r\n";
    EXPECT_EQ(win35.substr(win35.size() - winTail.size()), winTail);
    ASSERT_EQ(f.writer.BeginProcSet(1), 0u);
    // A set already begun is not begun twice.
    EXPECT_EQ(f.Take(), "");
    EXPECT_TRUE(f.writer.IsProcSetBegun(0));
    EXPECT_TRUE(f.writer.IsProcSetBegun(1));

    // Only the set on top of the begin stack ends.
    ASSERT_EQ(f.writer.EndProcSet(0), 0u);
    // Set 1 is on top, so ending set 0 writes nothing.
    EXPECT_EQ(f.Take(), "");
    ASSERT_EQ(f.writer.EndProcSet(1), 0u);
    // Set 1 has ended and set 0 is on top again, so this writes nothing; the two ends come from
    // the calls before and after.
    ASSERT_EQ(f.writer.EndProcSet(1), 0u);
    ASSERT_EQ(f.writer.EndProcSet(0), 0u);
    EXPECT_EQ(f.Take(), "end\r\nend\r\n");
    EXPECT_FALSE(f.writer.IsProcSetBegun(0));

    // A new job downloads and begins again.
    f.writer.Reset();
    ASSERT_EQ(f.writer.BeginProcSet(0), 0u);
    EXPECT_EQ(f.Take(), standard + "Tarn_Standard_Proc begin\r\n");
}

TEST(GPSWriterTest, AProcedureSetIndexOfThreeOrMoreHasNoName) {
    PSWriterFixture f;
    KvCString name("before");
    EXPECT_EQ(f.writer.GetProcSetName(0, name), 0u);
    EXPECT_EQ(std::string(name.data(), name.length()), "Tarn_Standard_Proc");
    EXPECT_EQ(f.writer.GetProcSetName(1, name), 0u);
    EXPECT_EQ(std::string(name.data(), name.length()), "MS_Win35_Proc");
    // Index 2 is valid but has an empty name.
    EXPECT_EQ(f.writer.GetProcSetName(2, name), 0u);
    EXPECT_EQ(name.length(), 0u);
    // Every index of 3 or more is refused by each call, clears the name it was given, and writes
    // nothing.
    for (DWORD index : {3u, 4u, 31u, 0xFFFFFFFFu}) {
        name = KvCString("before");
        EXPECT_EQ(f.writer.GetProcSetName(index, name), GPSWriter::kBadProcSet);
        EXPECT_EQ(name.length(), 0u);
        EXPECT_EQ(f.writer.DownloadProcSet(index), GPSWriter::kBadProcSet);
        EXPECT_EQ(f.writer.BeginProcSet(index), GPSWriter::kBadProcSet);
        EXPECT_EQ(f.writer.EndProcSet(index), GPSWriter::kBadProcSet);
    }
    EXPECT_EQ(f.Out(), "");
}

// --- Fixed texts -----------------------------------------------------------------------------

TEST(GPSWriterTest, FixedTextsAndFontOperations) {
    PSWriterFixture f;
    f.writer.BeginBrushProc();
    f.writer.CallBrushProc();
    f.writer.BeginPenProc();
    f.writer.CallPenProc();
    f.writer.EndProcDef();
    // EndProcDef writes "} def " after each procedure's fixed text.
    EXPECT_EQ(f.Take(), "/brush {  brush /Pen { Pen } def ");

    f.writer.CommentDownloadChar(65);
    EXPECT_EQ(f.Take(), "%****Download font char: 65 \r\n");
    f.writer.RemoveFont("F001000");
    EXPECT_EQ(f.Take(), "%****Remove Font /F001000\r\n /F001000 undefinefont \r\n");

    const int16_t xs[] = {10, 12};
    const int16_t ys[] = {0, -3};
    // The third argument is bytes per character and the last is printed before the operator; no
    // advances give SH with an empty slot before the number.
    f.writer.ShowText("AB", 2, 1, nullptr, nullptr, 0);
    EXPECT_EQ(f.Take(), "\r\n<4142>  0 SH\r\n");
    f.writer.ShowText("AB", 2, 1, xs, nullptr, 2);
    EXPECT_EQ(f.Take(), "\r\n<4142> [10 12 ] 2 XS\r\n");
    f.writer.ShowText("AB", 2, 1, nullptr, ys, 0);
    EXPECT_EQ(f.Take(), "\r\n<4142> [0 -3 ] 0 YS\r\n");
    f.writer.ShowText("AB", 2, 1, xs, ys, 0);
    // With both advance arrays they interleave as x, y pairs and the operator is XYS.
    EXPECT_EQ(f.Take(), "\r\n<4142> [10 0 12 -3 ] 0 XYS\r\n");
    // One character shows plainly even with advances.
    f.writer.ShowText("A", 1, 1, xs, ys, 1);
    EXPECT_EQ(f.Take(), "\r\n<41>  1 SH\r\n");
    const uint16_t wide[] = {0x0121, 0x01FF};
    // Two bytes per character print each uint16 as four digits, here 0x0121 as 0121.
    f.writer.ShowText(wide, 2, 2, xs, nullptr, 0);
    EXPECT_EQ(f.Take(), "\r\n<012101FF> [10 12 ] 0 XS\r\n");

    f.writer.DefineFont("/F001000", 12.0f, 0.0f, 0.0f, -12.0f, 0.5f);
    // The matrix prints its four values in fixed style followed by a 0 0 translation; 0.5 prints
    // as .5000.
    EXPECT_EQ(f.Take(), "[ 12 0 0 -12  0 0 ] .5000  /F001000 DF ");

    f.writer.SetHexColumn(40);
    f.writer.BeginGlyph(7, 300, "F002");
    f.writer.WriteHexBlockContinued("\x01\x02", 2);
    // 289 comes out as 33, which is 289 mod 256.
    f.writer.InsertGlyph("F002", 300, 289, 600);
    EXPECT_EQ(f.Take(),
              "%****begin Gylph 7\r\n1 300 /F002 FindGlyphIDAddress\r\n<0102>\r\n"
              " /F002 InsertGlyphIntoFont\r\n300 33 600  /F002 InsertGlyphIDIntoFont\r\n");
    // The glyph insertion leaves the hex column at 0, however it was set before.
    EXPECT_EQ(f.writer.GetHexColumn(), 0u);
}

} // namespace
