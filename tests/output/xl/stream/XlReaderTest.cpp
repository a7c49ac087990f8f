// The test reader itself: what it accepts of a job as the driver writes one, and what it
// refuses.
#include "tests/output/xl/stream/XlReader.h"
#include "output/xl/stream/GXLStream.h"
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLScanLines.h"
#include "output/xl/stream/XLVendorOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlTestStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes the value first and its attribute id after it, the order in which the reader pairs them;
// an id alone or a value alone is refused below.
void attributeU8(GXLStream* s, uint8_t value, uint8_t id) {
    XLWriteU8(s, value);
    XLWriteAttributeId(s, id);
}

// A job in the shape the driver gives it, with the sequences it writes itself.
XlBytes driverLikeJob() {
    static const uint8_t letter[] = {'L', 'E', 'T', 'T', 'E', 'R'};
    static const uint8_t plain[] = {'P', 'l', 'a', 'i', 'n'};
    static const uint8_t cells[] = {1, 2, 3, 4, 5, 6};
    static const uint8_t font[] = {'F', '1'};
    // These bytes are opaque to the test. What matters is that their sizes, 8 and 12, equal the
    // lengths given to XLOpFontHeaderRead and XLOpCharRead and the data lengths written after
    // them, since the reader refuses blocks of another length.
    static const uint8_t header[8] = {0, 0, 0, 14, 254, 0, 0, 1};
    static const uint8_t glyph[12] = {0, 0, 0, 1, 0, 2, 0, 1, 0, 2, 0xFF, 0xC0};
    static const uint8_t chars[] = {'A'};
    static const uint8_t row[] = {0x80, 0x00};
    static const uint8_t passThrough[] = {0x1B, 'E'};
    return XlWritten([](GXLStream* s) {
        // The 20 is the length of the comment string, which the reader gives back as read.comment,
        // along with version 2.1.
        XLWriteStreamHeader(s, 2, 1, "Tarn Version 1.0.0.1", 20);
        XLOpSessionBegin2(s, 600, 600, 0, 3);
        XLOpDataSourceOpen2(s, 0, 1);
        XLOpVendor2002(s, 1);
        // Page begin: orientation, media source, media type, size by name.
        attributeU8(s, 0, 0x28);
        attributeU8(s, 1, 0x26);
        XLWriteU8Array(s, plain, 5);
        XLWriteAttributeId(s, 0x27);
        XLWriteU8Array(s, letter, 6);
        XLWriteAttributeId(s, 0x25);
        XLWriteOperator(s, 0x43);
        // The downloadable halftone matrix with its cells.
        XLOpHalftoneMethodSet2(s, 3, 2, 2, 0);
        XLWriteDataLength(s, 6);
        XLWriteRawBytes(s, cells, 6);
        XLOpClipModeSet(s, 0);
        // A halftone extension with the code alone, and the colour map with one byte.
        XLWriteU32(s, 0x74712008);
        XLWriteAttributeId(s, 0x91);
        XLWriteOperator(s, 0x46);
        XLWriteU32(s, 0x74711001);
        XLWriteAttributeId(s, 0x91);
        attributeU8(s, 2, 0x93);
        XLWriteOperator(s, 0x46);
        // Paths, scan lines, a font, an image.
        XLOpPathNew(s);
        XLOpRectangleToPathS16(s, 0, 0, 100, 100);
        XLOpPathPaint(s);
        XLOpScanBegin(s);
        // The header and the two raw little-endian 16-bit words are read as one scan-line
        // operator, which XlScanLinesOf splits into the values {0, 5} at operators[12].
        XLScanLineHeaderWrite(s, 10, 20, 1);
        XLWriteRawU16LE(s, 0);
        XLWriteRawU16LE(s, 5);
        XLOpScanEnd(s);
        XLOpFontHeaderBegin(s, font, 2, 0);
        XLOpFontHeaderRead(s, 8);
        XLWriteDataLength(s, 8);
        XLWriteRawBytes(s, header, 8);
        XLOpFontHeaderEnd(s);
        XLOpCharsBegin(s, font, 2);
        XLOpCharRead(s, 'A', 12);
        XLWriteDataLength(s, 12);
        XLWriteRawBytes(s, glyph, 12);
        XLOpCharsEnd(s);
        XLOpTextDraw7(s, chars, 1);
        XLOpCursorSet2(s, 10, 10);
        XLOpImageBegin1(s, 0, 0, 16, 1, 16, 1);
        XLOpImageRead1(s, 0, 1, 0);
        XLWriteDataLength(s, 2);
        XLWriteRawBytes(s, row, 2);
        XLOpImageEnd(s);
        XLOpPageEnd2(s, 1);
        // The padding comment, with its array count tagged U8.
        XLWriteRawBytes(s, XlHex("C8 C0 78").data(), 3);
        for (int i = 0; i < 120; ++i)
            XLWriteRawByte(s, 0x48);
        XLWriteRawBytes(s, XlHex("F8 81 47").data(), 3);
        // A pass-through block between pages, as the driver writes it straight out.
        XLWriteRawByte(s, 0xBA);
        XLWriteRawU16LE(s, 2);
        XLWriteRawBytes(s, passThrough, 2);
        // A page sized in inches.
        attributeU8(s, 1, 0x28);
        // The reals go under 0x2F as a pair, and the test reads the second one, 11.0, from
        // operators[28].
        XLWriteR32Pair(s, 8.5f, 11.0f);
        XLWriteAttributeId(s, 0x2F);
        attributeU8(s, 0, 0x30);
        XLWriteOperator(s, 0x43);
        // This 2 is what the test finds as value 0x31 of operators[29].
        XLOpPageEnd2(s, 2);
        XLOpDataSourceClose(s);
        XLOpSessionEnd(s);
    });
}

TEST(XlReaderTest, ReadsAJobAsTheDriverWritesIt) {
    // Operators are indexed from 0 in the order written, so each index below follows the codes
    // list. Adding a write to driverLikeJob shifts every later index.
    const XlStreamContents read = ReadXlStream(driverLikeJob());
    // ASSERT rather than EXPECT, because every check below indexes read.operators by position.
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.major, 2);
    EXPECT_EQ(read.minor, 1);
    EXPECT_EQ(read.comment, "Tarn Version 1.0.0.1");
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0x41, 0x48, 0x46, 0x43, 0x6D, 0x7F, 0x46, 0x46,
                                                  0x85, 0xA1, 0x86, 0xB6, 0xB9, 0xB8, 0x4F, 0x50,
                                                  0x51, 0x52, 0x53, 0x54, 0xA8, 0x6B, 0xB0, 0xB1,
                                                  0xB2, 0x44, 0x47, 0xBA, 0x43, 0x44, 0x49, 0x42}));
    const XlOperator& page = read.operators[3];
    EXPECT_EQ(page.ids(), (std::vector<uint8_t>{0x28, 0x26, 0x27, 0x25}));
    EXPECT_EQ(page.value(0x25).text(), "LETTER");
    EXPECT_EQ(page.value(0x27).text(), "Plain");
    EXPECT_EQ(read.operators[4].data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(read.operators[6].value(0x91).number(), 0x74712008);
    EXPECT_EQ(XlScanLinesOf(read.operators[12])[0].values, (std::vector<uint16_t>{0, 5}));
    const XlOperator& padding = read.operators[26];
    EXPECT_EQ(padding.value(0x81).countTag, 0xC0);
    EXPECT_EQ(padding.value(0x81).text(), std::string(120, 'H'));
    EXPECT_EQ(read.operators[27].data, (std::vector<uint8_t>{0x1B, 'E'}));
    EXPECT_EQ(read.operators[28].value(0x2F).real(1), 11.0f);
    EXPECT_EQ(read.operators[29].value(0x31).number(), 2);
}

// One malformed input: its bytes in hex, a piece of the message the reader must give, and whether
// the bytes are read as a whole job, with a header and the job-level checks.
struct Refused {
    const char* what;
    std::string bytes; // hexadecimal
    const char* error; // a part of the reader's message
    bool wholeJob = false;
};

TEST(XlReaderTest, RefusesWhatIsNotWellFormed) {
    // Prefixed to the whole-job cases. Its last byte is the one the line-feed case leaves out.
    const std::string header = "29 20 54 61 72 6E 2D 56 51 4C 20 58 4C 3B 32 3B 30 3B 43 6F 6D "
                               "6D 65 6E 74 0A ";
    // Cases without wholeJob are read as bare bytes with no header, so they test single operators
    // and brackets. The whole-job cases cover the header, brackets left open and a page end
    // without its begin.
    const Refused cases[] = {
        {"no header", "41", "expected", true},
        {"header number with a leading zero",
         "29 20 54 61 72 6E 2D 56 51 4C 20 58 4C 3B 30 32 3B 30 3B 43 6F 6D 6D 65 6E 74 0A",
         "leading zero", true},
        {"header without its line feed",
         "29 20 54 61 72 6E 2D 56 51 4C 20 58 4C 3B 32 3B 30 3B 43 6F 6D 6D 65 6E 74", "line feed",
         true},
        {"undefined operator", "45", "undefined operator 0x45"},
        {"unknown type tag", "C6 00 F8 28 43", "unknown type tag"},
        {"undefined attribute", "C0 00 F8 1D 86", "undefined attribute id 0x1D"},
        {"attribute id without a value", "F8 28 43", "without a value"},
        {"value without an id", "C0 00 86", "without an attribute id"},
        {"attributes of no form", "C0 00 F8 28 86", "match no form of operator 0x86"},
        {"attributes in another order", "C0 00 F8 25 C0 00 F8 28 43", "match no form"},
        {"wrong type", "C1 00 00 F8 28 C0 00 F8 25 43", "match no form"},
        {"constant not 0", "C0 01 F8 04 63", "match no form"},
        {"colour of two components", "C8 C1 02 00 01 02 F8 0B 63", "match no form"},
        {"vendor code of no extension", "C2 99 99 71 74 F8 91 46", "match no form"},
        {"value cut short", "C1 00", "cut short"},
        {"array cut short", "C8 C1 05 00 41 42", "cut short"},
        {"array count of another type", "C8 C2 01 00 00 00 41 F8 81 47", "count tagged"},
        {"U8 count outside the comment", "C8 C0 01 41 F8 AB A8", "outside the comment"},
        {"missing data", "C1 01 00 F8 A7 50", "without its data length"},
        {"data cut short", "C1 02 00 F8 A7 50 FB 02 00", "cut short"},
        {"data where none is taken", "86 FB 00", "takes none"},
        {"loose data length", "FB 00", "without an operator"},
        {"font header block of another length", "C1 02 00 F8 A7 50 FB 01 00", "0xA7"},
        {"character block of another length", "C1 41 00 F8 A2 C2 03 00 00 00 F8 A3 53 FB 02 00 00",
         "0xA3"},
        {"point list of another length", "C1 02 00 F8 4D C0 03 F8 50 9D FB 04 00 00 00 00",
         "point list"},
        {"halftone cells of another size",
         "D1 02 00 02 00 F8 32 C0 02 F8 33 C0 00 F8 22 6D FB 03 01 02 03", "halftone cells"},
        {"scan block without its byte 3", "B9 FB 01 04", "leading byte 3"},
        {"scan block of two lines without a count",
         "B9 FB 13 03 00 00 00 00 01 00 00 01 02 00 00 00 00 01 00 00 01 02",
         "without their count"},
        {"scan block counted wrong",
         "C1 03 00 F8 73 B9 FB 13 03 00 00 00 00 01 00 00 01 02 00 00 00 00 01 00 00 01 02",
         "counted 3"},
        {"scan record cut short", "B9 FB 08 03 00 00 00 00 02 00 00", "cut short"},
        {"operator 0x7E with an id", "C3 01 00 F8 28 C3 02 00 7E", "0x7E"},
        {"operator 0x7E with one value", "C3 01 00 7E", "0x7E"},
        {"pass-through inside attributes", "C0 00 F8 28 BA 00 00", "pass-through"},
        {"attributes without their operator", "C0 00 F8 28", "without their operator"},
        {"page ended twice", "C0 00 F8 28 43 44 44", "ended without its begin", true},
        {"page ended inside an image",
         "C0 00 F8 28 43 C0 00 F8 64 C0 00 F8 62 C1 01 00 F8 6C C1 01 00 F8 6B D1 01 00 01 00 F8 "
         "67 B0 44",
         "inside another bracket"},
        {"scan line outside the scan bracket", "C0 00 F8 28 43 B9 FB 08 03 00 00 00 00 00 00 00",
         "outside its bracket"},
        {"page begun twice", "C0 00 F8 28 43 C0 00 F8 28 43", "begun twice"},
        {"session not ended", "D1 58 02 58 02 F8 89 C0 00 F8 86 41", "session not ended", true},
    };
    for (const Refused& c : cases) {
        // Whole jobs get the header unless the case is about the header.
        const bool withHeader =
            c.wholeJob && c.bytes.rfind("29 20", 0) != 0 && std::string(c.what) != "no header";
        const XlBytes bytes = XlHex(withHeader ? header + c.bytes : c.bytes);
        const XlStreamContents read = ReadXlStream(bytes, XlReadOptions{c.wholeJob});
        EXPECT_FALSE(read.ok) << c.what;
        // Only a piece of the message is matched, so rewording the rest of an error does not break
        // these cases.
        EXPECT_NE(read.error.find(c.error), std::string::npos) << c.what << ": " << read.error;
    }
}

TEST(XlReaderTest, AFragmentMayCloseAndLeaveOpenBracketsOutsideIt) {
    // A fragment may end a page and a session it never began (44 then 42), or begin a scan it
    // never ends (B6). The same 44 read after a header as a whole job is refused.
    EXPECT_TRUE(ReadXlFragment(XlHex("44 42")).ok);
    EXPECT_TRUE(ReadXlFragment(XlHex("B6")).ok);
    EXPECT_FALSE(ReadXlStream(XlHex("29 20 54 61 72 6E 2D 56 51 4C 20 58 4C 3B 32 3B 30 3B 43 6F "
                                    "6D 6D 65 6E 74 0A 44"))
                     .ok);
    EXPECT_TRUE(ReadXlFragment(XlHex("")).ok);
}

TEST(XlReaderTest, NeverReadsPastItsInput) {
    // Every prefix of a good job is refused, within its bytes, but the header line alone
    // and the whole job.
    const XlBytes job = driverLikeJob();
    // Stops at the line feed that ends the header line, so headerEnd + 1 is the header's size.
    size_t headerEnd = 0;
    while (job[headerEnd] != 0x0A)
        ++headerEnd;
    // Runs up to job.size() inclusive, so both the empty prefix and the whole job are read. Every
    // other prefix must be refused without reading beyond its end.
    for (size_t size = 0; size <= job.size(); ++size) {
        const XlBytes prefix(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(size));
        const XlStreamContents read = ReadXlStream(prefix);
        EXPECT_EQ(read.ok, size == job.size() || size == headerEnd + 1) << size;
    }
}

} // namespace
