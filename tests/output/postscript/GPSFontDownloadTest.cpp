// PostScript font download: the codes of character kinds, the Type 1 number encoding and
// encryption, the TrueType checksum and directory values, and which sub-fonts the printer
// holds, with the lines that remove them again.
#include "output/postscript/GPSFontEncoding.h"
#include "output/postscript/GPostScript.h"

#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "tests/graphics/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GPSFontEncodingTest, CharacterKindsSelectTheirSymbolSetsAndVectors) {
    struct Case {
        LONG kind;
        WORD symbolSet;
        int vector; // of the kind's own symbol set
    };
    const Case cases[] = {
        {1, 1, 0},
        {2, 2, 0},
        {3, 621, 4},
        {4, 629, 0},
        {5, 293, 1},
        {6, 180, 2},
        {7, 295, 0},
        {8, 296, 0},
        {9, 310, 0},
        {12, 620, 3},
        {14, 306, 0},
        {15, 628, 0},
        {16, 590, 0},
        {17, 619, 0},
        {18, 579, 0},
        {19, 643, 0},
        {20, 616, 0},
        {22, 584, 0},
        {23, 596, 0},
        // Kinds without a symbol set of their own take vector 0 ("000").
        {10, 0, 0},
        {11, 0, 0},
        {13, 0, 0},
        {21, 0, 0},
        {0, 0, 0},
        // The wide kinds of the resident fonts' own code pages take the empty vector 5.
        {53, 0, 5},
        {54, 0, 5},
        {55, 0, 5},
        {56, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodingSymbolSetOfKind(c.kind), c.symbolSet) << "kind " << c.kind;
        // The vector is asked for with the set the kind itself produced: kind 3 gives set 621, and
        // set 621 with kind 3 must then give vector 4, so a wrong set also shows up here.
        EXPECT_EQ(EncodingVectorOf(EncodingSymbolSetOfKind(c.kind), c.kind), c.vector)
            << "kind " << c.kind;
    }
    // A description's own symbol set wins over the kind.
    EXPECT_EQ(EncodingVectorOf(293, 54), 1);
}

TEST(GPSFontEncodingTest, KindsForDownloadAndForConversion) {
    for (LONG kind = 0; kind <= 60; ++kind) {
        // Kind 1 and kinds 16 to 23 all collapse to 2 (17 gives 2), while any other kind, such as
        // 10 or 60, comes back unchanged.
        const bool wide = kind == 1 || (kind >= 16 && kind <= 23);
        EXPECT_EQ(NormaliseCharKind(kind), wide ? 2 : kind) << kind;
        // Kind 3 has a symbol set of its own in the test above, yet it is not convertible, and
        // neither are kinds 16 to 23.
        const bool convertible = (kind >= 4 && kind <= 9) || kind == 12 || kind == 14 || kind == 15;
        EXPECT_EQ(IsConvertibleKind(kind), convertible) << kind;
    }
}

// The cases sit on the edges of each form. One byte holds -107 to 107 as the value plus 139 (0 is
// 0x8B, -107 is 0x20). Two bytes reach 1131, which is (0xFA - 247) * 256 + 0xFF + 108. Anything
// further takes 0xFF and four big-endian bytes, so 1132 is 0x0000046C.
TEST(GPSFontEncodingTest, Type1NumbersTakeTheirShortestForm) {
    const std::pair<int32_t, std::vector<uint8_t>> cases[] = {
        {0, {0x8B}},
        {107, {0xF6}},
        {-107, {0x20}},
        {108, {0xF7, 0x00}},
        {-108, {0xFB, 0x00}},
        {1131, {0xFA, 0xFF}},
        {-1131, {0xFE, 0xFF}},
        {1132, {0xFF, 0x00, 0x00, 0x04, 0x6C}},
        {-1132, {0xFF, 0xFF, 0xFF, 0xFB, 0x94}},
    };
    for (const auto& [value, bytes] : cases) {
        // Five bytes is the longest form, and only the n bytes the encoder reports are compared.
        uint8_t out[5] = {};
        const size_t n = EncodeType1Number(value, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), bytes) << value;
    }
}

// The decryption of the Type 1 format, written from its definition.
std::string Decrypt(uint16_t key, const std::string& cipher) {
    std::string plain;
    for (char ch : cipher) {
        const auto c = uint8_t(ch);
        // Each plain byte is the cipher byte XOR the key's high byte. The key then advances from
        // the cipher byte, so decryption steps on the byte it read, not on the one it produced.
        plain += char(c ^ (key >> 8));
        // The cast keeps the key to 16 bits, which makes the step wrap modulo 65536.
        key = uint16_t((c + key) * 52845u + 22719u);
    }
    return plain;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(GPSFontEncodingTest, Type1EncryptionInHexAndBinaryDecryptsBack) {
    // Bytes above 0x7F are mixed with text so that both halves of the byte range pass through the
    // cipher.
    const std::string plain = "\x47\x24\xB5\xCA/Private 8 dict dup begin";
    const auto* data = reinterpret_cast<const uint8_t*>(plain.data());

    std::string hex;
    // The eexec key gives upper-case hex, two digits per input byte. The decrypter below is handed
    // 55665 directly, so the key's value is checked too.
    Type1Encrypt(Type1Cipher::kEexecKey, data, plain.size(), hex);
    ASSERT_EQ(hex.size(), 2 * plain.size());
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(Decrypt(55665, FromHex(hex)), plain);

    std::string binary;
    Type1Encrypt(Type1Cipher::kCharstringKey, data, plain.size(), binary);
    ASSERT_EQ(binary.size(), plain.size());
    EXPECT_EQ(Decrypt(4330, binary), plain);

    // Two encryptions going on at once keep their own keys.
    Type1Cipher a(Type1Cipher::kEexecKey), b(Type1Cipher::kCharstringKey);
    std::string first, second;
    for (char ch : plain) {
        // The two ciphers are stepped in turn over the same bytes, so each must keep its own
        // rolling key to equal the whole-buffer results above.
        first += char(a.Encrypt(uint8_t(ch)));
        second += char(b.Encrypt(uint8_t(ch)));
    }
    EXPECT_EQ(first, FromHex(hex));
    EXPECT_EQ(second, binary);
}

TEST(GPSFontEncodingTest, TrueTypeChecksumsAndDirectorySearchValues) {
    const uint8_t words[] = {0, 0, 0, 1, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Words are read big-endian and summed modulo 2^32: 1 + 0x100 + 0xFFFFFFFF is 0x100000100,
    // which wraps to 0x100.
    EXPECT_EQ(TrueTypeChecksum(words, sizeof words), 0x100u) << "the sum wraps";
    const uint8_t tail[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    // Five bytes leave 0x9A as the top byte of a last word, 0x9A000000.
    EXPECT_EQ(TrueTypeChecksum(tail, sizeof tail), 0x12345678u + 0x9A000000u)
        << "the last word padded with zeros";
    EXPECT_EQ(TrueTypeChecksum(nullptr, 0), 0u);

    struct Case {
        uint16_t tables, range, selector, shift;
    };
    // searchRange is 16 times the largest power of two not above the table count, entrySelector is
    // that power's log2, and rangeShift is 16 * count - searchRange. For example, 11 tables give
    // 8, so 128, 3 and 176 - 128 = 48, while exact powers leave no shift.
    for (const Case c : {Case{11, 128, 3, 48}, Case{5, 64, 2, 16}, Case{8, 128, 3, 0},
                         Case{16, 256, 4, 0}, Case{1, 16, 0, 0}}) {
        const SfntSearch s = SfntSearchOf(c.tables);
        EXPECT_EQ(s.searchRange, c.range) << c.tables;
        EXPECT_EQ(s.entrySelector, c.selector) << c.tables;
        EXPECT_EQ(s.rangeShift, c.shift) << c.tables;
    }
}

// A driver inside a job's first page.
struct FontJob {
    RecordingChannel channel;
    GPostScript driver{101};
    // Offset in channel.bytes up to which Since has already handed out the output.
    size_t mark = 0;

    // Starts the document and its first page, then calls Since so that later calls return only
    // what a test itself caused.
    FontJob() {
        channel.Open(KvWString("Fonts"));
        auto* start =
            new GDocumentStart(KvWString("Fonts"), KvWString("LPT1:"), nullptr, new GState(246), 0);
        start->SetOutputChannel(&channel);
        Send(start);
        Send(new GPageStart(new GState(256), 0));
        Since();
    }
    void Send(GCommand* command) {
        // The command is held by a counted pointer while the driver processes it, and the driver's
        // result is dropped.
        const GCountedPtr held(command);
        (void)driver.Process(command);
    }
    std::string Since() {
        // Flushing first moves anything still buffered in the writer onto the channel before the
        // slice is taken.
        driver.GetWriter().Flush();
        std::string fresh = channel.bytes.substr(mark);
        mark = channel.bytes.size();
        return fresh;
    }
};

TEST(GPostScriptFontsTest, TheDefinedFontTableTracksIdsBelow512) {
    FontJob job;
    GPostScript& d = job.driver;
    // Without a table, a mark is dropped and every query answers false.
    EXPECT_FALSE(d.HasDefinedFontTable());
    d.MarkSubFontDefined(3, 1);
    EXPECT_FALSE(d.IsSubFontDefined(3, 1)) << "no table: nothing counts as defined";

    ASSERT_TRUE(d.AllocDefinedFontTable());
    // A fresh table holds no ids, so the highest id starts at -1.
    EXPECT_EQ(d.GetHighestFontId(), -1);
    d.MarkSubFontDefined(3, 1);
    d.MarkSubFontDefined(511, 255);
    // 512, -1 and sub-font 256 lie outside the table. The checks show that 512 is not recorded and
    // that the highest id stays 511.
    d.MarkSubFontDefined(512, 0);
    d.MarkSubFontDefined(-1, 0);
    d.MarkSubFontDefined(4, 256);
    EXPECT_TRUE(d.IsSubFontDefined(3, 1));
    EXPECT_FALSE(d.IsSubFontDefined(3, 0));
    EXPECT_FALSE(d.IsSubFontDefined(3, 2));
    EXPECT_FALSE(d.IsSubFontDefined(2, 1));
    EXPECT_TRUE(d.IsSubFontDefined(511, 255));
    EXPECT_FALSE(d.IsSubFontDefined(512, 0)) << "an id of 512 or more is defined on each use";
    EXPECT_EQ(d.GetHighestFontId(), 511);

    d.ClearFontRow(3);
    EXPECT_FALSE(d.IsSubFontDefined(3, 1));
    EXPECT_TRUE(d.IsSubFontDefined(511, 255)) << "only the id's own row";

    job.Send(new GPageEnd(nullptr, 0));
    job.Send(new GDocumentEnd(KvWString("Fonts"), KvWString("LPT1:"), nullptr, 0));
    EXPECT_FALSE(d.HasDefinedFontTable()) << "the document end frees the table";
}

TEST(GPostScriptFontsTest, AReleasedRecordDeletesEachDefinedSubFont) {
    struct Case {
        LONG kind;
        std::string lines;
    };
    // Each downloadable kind writes one delete line for each of sub-fonts 0 and 2, the ones marked
    // under id 0. A resident record writes nothing.
    const Case cases[] = {
        {GPSDownloadedFont::kType3,
         "0 0 100 100 DefineNewFont /F000000 /DDL000000 t3mF %Font Delete \r\n\r\n"
         "0 2 100 100 DefineNewFont /F000002 /DDL000002 t3mF %Font Delete \r\n\r\n"},
        {GPSDownloadedFont::kType42, "/F000000 t42newfontname t42mF %Font Delete \r\n\r\n"
                                     "/F000002 t42newfontname t42mF %Font Delete \r\n\r\n"},
        {GPSDownloadedFont::kType1, "/F000000 /DDL000000 t1mF %Font Delete \r\n\r\n"
                                    "/F000002 /DDL000002 t1mF %Font Delete \r\n\r\n"},
        {GPSDownloadedFont::kResident, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FontJob job;
        ASSERT_TRUE(job.driver.AllocDefinedFontTable());
        // Id 0 gets sub-fonts 0 and 2 and id 1 gets sub-font 0. Only id 0's are expected to go on
        // release.
        job.driver.MarkSubFontDefined(0, 0);
        job.driver.MarkSubFontDefined(0, 2);
        job.driver.MarkSubFontDefined(1, 0);
        GPSDownloadedFontRef record(&job.driver);
        record.SetName(KvCString("0TTDejaVu Sans"));
        record.SetKind(c.kind);
        // AddMemory charges the driver's counter, and Release must hand all 2048 back for every
        // kind.
        record.AddMemory(2048);
        EXPECT_EQ(job.driver.GetMemoryUsed(), 2048u);
        record.Release();
        // The constructor already consumed the earlier output, so Since returns exactly what
        // Release wrote.
        EXPECT_EQ(job.Since(), c.lines);
        EXPECT_EQ(job.driver.GetMemoryUsed(), 0u);
        // A resident record leaves the table as it was, while every other kind clears id 0's
        // sub-fonts.
        EXPECT_EQ(job.driver.IsSubFontDefined(0, 0), c.kind == GPSDownloadedFont::kResident);
        EXPECT_TRUE(job.driver.IsSubFontDefined(1, 0)) << "another id keeps its sub-fonts";
    }
}

} // namespace
