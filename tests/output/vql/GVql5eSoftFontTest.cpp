// The VQL 5 driver's soft fonts: the bitmap and TrueType headers byte for byte, the "GT"
// segment read back as a font of its own, bitmap and TrueType characters with their blocks,
// composite glyphs and malformed ones, and the printer memory the downloads are charged.
#include "tests/output/vql/VqlTextTestSupport.h"

#include "fonts/GScaledFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using vqltest::Texts;
using vqltext::TextJob;

uint32_t U16(const Bytes& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) << 16 | U16(b, at + 2); }

// The data of every escape of the family and letter, in order.
std::vector<Bytes> DataOf(const std::string& job, const std::string& family, char letter) {
    const VqlJob read = VqlReader::Read(job);
    EXPECT_TRUE(read.ok()) << read.error << " at " << read.errorOffset;
    std::vector<Bytes> found;
    for (const VqlItem& item : read.items)
        if (item.kind == VqlItem::kEscape && item.name == family && !item.groups.empty() &&
            item.groups.back().letter == letter)
            found.emplace_back(item.data.begin(), item.data.end());
    return found;
}

// A TrueType font's tables by tag, read from its own directory.
std::map<std::string, Bytes> TablesOf(const std::string& file) {
    const Bytes b(file.begin(), file.end());
    std::map<std::string, Bytes> tables;
    const uint32_t n = U16(b, 4);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = 12 + 16 * i;
        const std::string tag(b.begin() + long(at), b.begin() + long(at) + 4);
        const uint32_t offset = U32(b, at + 8);
        const uint32_t length = U32(b, at + 12);
        tables[tag] = Bytes(b.begin() + offset, b.begin() + offset + length);
    }
    return tables;
}

uint32_t PaddedChecksum(const Bytes& table) {
    Bytes padded = table;
    padded.resize((padded.size() + 3) / 4 * 4, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4)
        sum += U32(padded, i);
    return sum;
}

// The segments after the 72-byte TrueType header: identifier and data.
std::vector<std::pair<std::string, Bytes>> Segments(const Bytes& header, bool wide) {
    std::vector<std::pair<std::string, Bytes>> segments;
    size_t at = 72;
    while (at + 2 <= header.size()) {
        const std::string id(header.begin() + long(at), header.begin() + long(at) + 2);
        const uint32_t size = wide ? U32(header, at + 2) : U16(header, at + 2);
        at += wide ? 6 : 4;
        segments.emplace_back(id, Bytes(header.begin() + long(at),
                                        header.begin() + long(std::min(at + size, header.size()))));
        at += size;
        if (id == "\xFF\xFF")
            break;
    }
    return segments;
}

// A font of the test writer with "vhea", "vmtx" and "cvt ", or the plain one.
ttwriter::Font WriterFont(bool vertical) {
    ttwriter::Font font;
    if (vertical) {
        font.tables["vhea"] = std::string(36, 'v');
        font.tables["vmtx"] = std::string(10, 'm');
        font.tables["cvt "] = std::string(6, 'c');
    }
    return font;
}

// A TrueType soft font's record and the font on a writer font's file.
struct TrueTypeJob : TextJob {
    explicit TrueTypeJob(std::vector<DWORD> bits, const std::string& file)
        : TextJob(std::move(bits)) {
        const std::string path = dir.file("font.ttf");
        ttwriter::WriteFile(path, file);
        keeper->face = vqltext::Face(GTextFontFace::kOutlineData);
        keeper->file = vqltext::FileOf(path);
        font = GVql5e::ReadTextFont(keeper.get());
    }
    TempDir dir;
    GVql5e::TextFont font;
    GVqlDownloadedFont record{&driver, &driver};
};

} // namespace

TEST(GVql5eSoftFont, BitmapHeadersByteForByte) {
    TextJob job({1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    const GVql5e::TextFont font = GVql5e::ReadTextFont(job.keeper.get());
    GScaledFont scaled(job.keeper.get(), 1.0f, 1.0f);
    // The label path's 68 bytes: baseline 80, cell 50 x (80 + 20), symbol set 0x0135, a
    // height of 9 points (72 x 81 / 600) in 1/1200 inch, 0xFE at 25, the name, 600 x 600.
    Bytes expected = {0x00, 0x44, 0x14, 0x02, 0x00, 0x00, 0x00, 0x50, 0x00, 0x32, 0x00, 0x64,
                      0x00, 0x01, 0x01, 0x35, 0x00, 0x6C, 0x00, 0x96, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0xFE, 0xF0, 0x00, 0x02, 0x00, 0xF9, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                      'F',  'a',  'c',  'e',  0,    0,    0,    0,    0,    0,    0,    0,
                      0,    0,    0,    0,    0x02, 0x58, 0x02, 0x58};
    EXPECT_EQ(job.driver.BitmapHeader(font, scaled, true, 1001), expected);
    // A kind-2 font: symbol set 0x0015 and the id's low byte.
    expected[14] = 0x00;
    expected[15] = 0x15;
    expected[25] = 1001 & 0xFF;
    EXPECT_EQ(job.driver.BitmapHeader(font, scaled, false, 1001), expected);

    // Stroke weights.
    const std::vector<std::pair<WORD, uint8_t>> weights = {
        {100, 0xFB}, {200, 0xFC}, {300, 0xFD}, {400, 0x00}, {500, 0x00},
        {600, 0x01}, {700, 0x03}, {800, 0x04}, {900, 0x05}, {650, 0x00}};
    for (const auto& [weight, byte] : weights) {
        GVql5e::TextFont weighted = font;
        weighted.face.weight = weight;
        EXPECT_EQ(job.driver.BitmapHeader(weighted, scaled, true, 1001)[24], byte) << weight;
    }

    // With label capability a kind-2 font gets the 90 bytes with "BR" and the end segment;
    // its checksum at 600 x 600 dpi is B8.
    TextJob wide({0, 1, 2});
    const Bytes header = wide.driver.BitmapHeader(font, scaled, false, 1001);
    ASSERT_EQ(header.size(), 90u);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 4), (Bytes{0x00, 0x48, 0x10, 0x03}));
    EXPECT_EQ(Bytes(header.begin() + 38, header.begin() + 40), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(Bytes(header.begin() + 64, header.end()),
              (Bytes{0, 0,    0,    0,    0,    0,    0xFE, 0, 'B', 'R', 0, 0,    0,
                     4, 0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0, 0,   0,   0, 0x00, 0xB8}));
}

TEST(GVql5eSoftFont, TrueTypeHeaderCarriesTheFontsTablesAsAFontOfTheirOwn) {
    struct Case {
        const char* name;
        bool label;
        bool vertical;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {"no cvt, fpgm or prep", true, false, {"gdir", "head", "hhea", "hmtx", "maxp"}},
        {"vertical, no label capability",
         false,
         true,
         {"cvt ", "gdir", "head", "hhea", "hmtx", "maxp", "vhea", "vmtx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ttwriter::Font writer = WriterFont(c.vertical);
        const std::string file = writer.File();
        TrueTypeJob job(c.label ? std::vector<DWORD>{0, 1, 2} : std::vector<DWORD>{1, 2}, file);
        ASSERT_EQ(job.driver.DownloadTrueTypeHeader(job.font, job.record), 1);
        const std::vector<Bytes> headers = DataOf(job.BytesSinceMark(), ")s", 'W');
        ASSERT_EQ(headers.size(), 1u);
        const Bytes& header = headers[0];
        // Format, the head's box (1000 - -10, 900 - -20), the pitch (the space has no
        // glyph: glyph 0, advance 500), the id's low byte, units per em.
        EXPECT_EQ(U16(header, 0), 72u);
        EXPECT_EQ(header[2], c.label ? 16 : 15);
        EXPECT_EQ(header[3], c.label ? 3 : 2);
        EXPECT_EQ(U16(header, 8), 1010u);
        EXPECT_EQ(U16(header, 10), 920u);
        EXPECT_EQ(U16(header, 16), 500u);
        EXPECT_EQ(header[25], 1001 & 0xFF);
        EXPECT_EQ(U16(header, 38), c.label ? 0xFFFFu : 0x00FFu);
        EXPECT_EQ(U16(header, 64), 2048u);
        // The checksum byte makes the sum from offset 64 a multiple of 256.
        uint32_t sum = 0;
        for (size_t i = 64; i < header.size(); ++i)
            sum += header[i];
        EXPECT_EQ(sum % 256, 0u);

        const auto segments = Segments(header, c.label);
        std::vector<std::string> ids;
        for (const auto& segment : segments)
            ids.push_back(segment.first);
        EXPECT_EQ(ids, c.label
                           ? (std::vector<std::string>{"CE", "CC", "GC", "PA", "GT", "\xFF\xFF"})
                           : (std::vector<std::string>{"PA", "GT", "\xFF\xFF"}));
        const std::map<std::string, Bytes> source = TablesOf(file);
        const Bytes& os2 = source.at("OS/2");
        EXPECT_EQ(segments[ids.size() - 3].second, Bytes(os2.begin() + 32, os2.begin() + 42));
        if (c.label) {
            EXPECT_EQ(segments[0].second, (Bytes{0, 0, 0, 2, 0xFF, 0xFF, 0, 0}));
            EXPECT_EQ(segments[1].second, (Bytes{0, 0, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE}));
            EXPECT_EQ(segments[2].second,
                      (Bytes{0, 0, 0xFF, 0xFF, 0, 1, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF}));
        }

        // The "GT" segment is a font: its directory in tag order, each table's checksum,
        // offset and length, and the tables' bytes as in the source.
        const Bytes& gt = segments[ids.size() - 2].second;
        const uint32_t n = U16(gt, 4);
        ASSERT_EQ(n, c.tags.size());
        EXPECT_EQ(U32(gt, 0), 0x00010000u);
        if (n == 5) {
            EXPECT_EQ(U16(gt, 6), 64u);
            EXPECT_EQ(U16(gt, 8), 2u);
            EXPECT_EQ(U16(gt, 10), 16u);
        }
        for (uint32_t i = 0; i < n; ++i) {
            const size_t at = 12 + 16 * i;
            const std::string tag(gt.begin() + long(at), gt.begin() + long(at) + 4);
            EXPECT_EQ(tag, c.tags[i]);
            const uint32_t offset = U32(gt, at + 8);
            const uint32_t length = U32(gt, at + 12);
            if (tag == "gdir") {
                EXPECT_EQ(U32(gt, at + 4), 0u);
                EXPECT_EQ(offset, 0u);
                EXPECT_EQ(length, 0u);
                continue;
            }
            const Bytes& table = source.at(tag);
            ASSERT_EQ(length, table.size()) << tag;
            ASSERT_LE(offset + length, gt.size()) << tag;
            EXPECT_EQ(Bytes(gt.begin() + offset, gt.begin() + offset + length), table) << tag;
            EXPECT_EQ(U32(gt, at + 4), PaddedChecksum(table)) << tag;
        }
    }
}

// The printer language's own table, when the font has it, gives the pitch, x-height and cap
// height as stored; one too short to hold them is as if absent.
TEST(GVql5eSoftFont, TrueTypeHeaderTakesPitchAndHeightsFromThePrinterLanguagesTable) {
    struct Case {
        const char* name;
        std::string vqlt;
        uint32_t pitch, xHeight, capHeight;
    };
    std::string whole(54, '\0');
    whole[8] = 0x02, whole[9] = 0x58;   // pitch
    whole[10] = 0x04, whole[11] = 0x00; // x-height
    whole[16] = 0x05, whole[17] = 0x01; // cap height
    const std::vector<Case> cases = {
        {"whole table", whole, 0x0258, 0x0400, 0x0501},
        {"too short", whole.substr(0, 17), 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ttwriter::Font writer = WriterFont(false);
        writer.tables["VQLT"] = c.vqlt;
        TrueTypeJob job({0, 1, 2}, writer.File());
        ASSERT_EQ(job.driver.DownloadTrueTypeHeader(job.font, job.record), 1);
        const std::vector<Bytes> headers = DataOf(job.BytesSinceMark(), ")s", 'W');
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(U16(headers[0], 16), c.pitch);
        EXPECT_EQ(U16(headers[0], 20), c.xHeight);
        EXPECT_EQ(U16(headers[0], 42), c.capHeight);
    }
}

TEST(GVql5eSoftFont, TrueTypeHeaderOfARealFontReadsBack) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "the DejaVu fonts are needed";
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TrueTypeJob job({0, 1, 2}, file);
    ASSERT_EQ(job.driver.DownloadTrueTypeHeader(job.font, job.record), 1);
    const std::vector<Bytes> headers = DataOf(job.BytesSinceMark(), ")s", 'W');
    ASSERT_EQ(headers.size(), 1u);
    const auto segments = Segments(headers[0], true);
    ASSERT_GE(segments.size(), 2u);
    const Bytes& gt = segments[segments.size() - 2].second;
    const std::map<std::string, Bytes> source = TablesOf(file);
    std::vector<std::string> tags;
    for (uint32_t i = 0; i < U16(gt, 4); ++i) {
        const size_t at = 12 + 16 * i;
        const std::string tag(gt.begin() + long(at), gt.begin() + long(at) + 4);
        tags.push_back(tag);
        if (tag == "gdir")
            continue;
        const uint32_t offset = U32(gt, at + 8);
        const uint32_t length = U32(gt, at + 12);
        ASSERT_LE(offset + length, gt.size());
        EXPECT_EQ(Bytes(gt.begin() + offset, gt.begin() + offset + length), source.at(tag)) << tag;
        EXPECT_EQ(U32(gt, at + 4), PaddedChecksum(source.at(tag))) << tag;
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"cvt ", "fpgm", "gdir", "head", "hhea", "hmtx",
                                              "maxp", "prep"}));
    // The pitch is the space's advance (glyph 3 of DejaVu Sans: 651 units).
    EXPECT_EQ(U16(headers[0], 16), 651u);
}

// The "GT" segment, cut out of the header and written as a file, is read by fontTools as an
// SFNT: the offset table's search fields, the directory's tags in order, each table's offset
// (4-byte aligned), length and bytes as in the source font, and each checksum the one
// fontTools computes over the padded table. Apart from "head" (whose sum in a font's own
// directory leaves out checkSumAdjustment), that is also the source directory's checksum when
// the source's directory holds true sums (the test writer's fonts do not).
TEST(GVql5eSoftFont, TheTableSegmentReadsBackWithFontTools) {
    const std::string script = R"(
import sys
from fontTools.ttLib import getSearchRange
from fontTools.ttLib.sfnt import SFNTReader, calcChecksum
want = sys.argv[3].split(',')
with open(sys.argv[1], 'rb') as f, open(sys.argv[2], 'rb') as g:
    cut = SFNTReader(f, checkChecksums=0)
    source = SFNTReader(g, checkChecksums=0)
    assert cut.sfntVersion == b'\x00\x01\x00\x00', cut.sfntVersion
    assert (cut.searchRange, cut.entrySelector, cut.rangeShift) == \
        getSearchRange(cut.numTables, 16), (cut.searchRange, cut.entrySelector, cut.rangeShift)
    # The directory in its own order (fontTools keeps the tables by offset).
    f.seek(12)
    directory = f.read(16 * cut.numTables)
    tags = [directory[i:i + 4].decode('latin-1') for i in range(0, len(directory), 16)]
    assert tags == want, (tags, want)
    assert sorted(str(t) for t in cut.tables.keys()) == want
    for tag in tags:
        entry = cut.tables[tag]
        if tag == 'gdir':
            assert (entry.checkSum, entry.offset, entry.length) == (0, 0, 0), tag
            continue
        assert entry.offset % 4 == 0, tag
        assert entry.length == source.tables[tag].length, tag
        data = cut[tag]
        assert data == source[tag], tag
        padded = data + b'\0' * (-len(data) % 4)
        assert entry.checkSum == calcChecksum(padded), (tag, entry.checkSum)
        if tag != 'head':
            assert entry.checkSum == calcChecksum(source[tag]), tag
            if sys.argv[4] == 'summed':
                assert entry.checkSum == source.tables[tag].checkSum, tag
print('ok')
)";
    struct Case {
        const char* name;
        std::string file;
        std::vector<DWORD> bits;
        std::string tags;
        bool summed; // the source directory's checksums are the tables' sums
    };
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(in) << "the DejaVu fonts are needed";
    const std::vector<Case> cases = {
        {"DejaVu Sans",
         std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
         {0, 1, 2},
         "cvt ,fpgm,gdir,head,hhea,hmtx,maxp,prep",
         true},
        {"vertical tables, no fpgm or prep, short header",
         WriterFont(true).File(),
         {1, 2},
         "cvt ,gdir,head,hhea,hmtx,maxp,vhea,vmtx",
         false},
    };
    TempDir dir;
    {
        std::ofstream out(dir.file("check.py"));
        out << script;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wide = c.bits.front() == 0;
        TrueTypeJob job(c.bits, c.file);
        ASSERT_EQ(job.driver.DownloadTrueTypeHeader(job.font, job.record), 1);
        const std::vector<Bytes> headers = DataOf(job.BytesSinceMark(), ")s", 'W');
        ASSERT_EQ(headers.size(), 1u);
        const auto segments = Segments(headers[0], wide);
        ASSERT_GE(segments.size(), 2u);
        ASSERT_EQ(segments[segments.size() - 2].first, "GT");
        const Bytes& gt = segments[segments.size() - 2].second;
        {
            std::ofstream out(dir.file("gt.bin"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(gt.data()), std::streamsize(gt.size()));
            std::ofstream source(dir.file("source.ttf"), std::ios::binary);
            source.write(c.file.data(), std::streamsize(c.file.size()));
        }
        // Debian's python3, beside which python3-fonttools is installed (tools/deps.sh).
        const std::string command = "/usr/bin/python3 " + dir.file("check.py") + " " +
                                    dir.file("gt.bin") + " " + dir.file("source.ttf") + " '" +
                                    c.tags + "' " + (c.summed ? "summed" : "-") + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        const int status = ::pclose(pipe);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "ok\n");
    }
}

TEST(GVql5eSoftFont, UnusableRequiredTablesOrAnOversizedSegmentGiveNoHeader) {
    struct Case {
        const char* name;
        std::string tag;
        std::string bytes;
        bool label;
    };
    const std::vector<Case> cases = {
        {"short head", "head", std::string(20, 'h'), true},
        {"short hhea", "hhea", std::string(10, 'h'), true},
        {"no maxp", "maxp", "", true},
        // Without label capability the segment sizes are 16 bits.
        {"hmtx beyond 16 bits", "hmtx", std::string(70000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ttwriter::Font writer;
        writer.tables[c.tag] = c.bytes;
        TrueTypeJob job(c.label ? std::vector<DWORD>{0, 1, 2} : std::vector<DWORD>{1, 2},
                        writer.File());
        EXPECT_EQ(job.driver.DownloadTrueTypeHeader(job.font, job.record), 0);
        EXPECT_TRUE(job.BytesSinceMark().empty());
        EXPECT_EQ(job.record.Bytes(), 0u);
    }
}

TEST(GVql5eSoftFont, TrueTypeCharactersSimpleEmptyCompositeAndMalformed) {
    ttwriter::Font writer;
    writer.glyphs[6] = ttwriter::CompositeGlyph({1, 2});
    // A composite whose second record is cut off.
    std::string cut = ttwriter::CompositeGlyph({4, 5});
    cut.resize(cut.size() - 6);
    writer.glyphs[7] = cut;
    TrueTypeJob job({0, 1, 2}, writer.File());

    // Glyph 1: thirteen bytes, padded to fourteen in "glyf".
    EXPECT_EQ(job.driver.DownloadTrueTypeGlyph(job.record, job.font, 0x41, 1), 24u);
    std::vector<Bytes> data = DataOf(job.BytesSinceMark(), "(s", 'W');
    ASSERT_EQ(data.size(), 1u);
    Bytes expected = {0x0F, 0x00, 0x02, 0x0F, 0x00, 0x12, 0x00, 0x01};
    const std::string glyph = ttwriter::SimpleGlyph(3) + std::string(1, '\0');
    expected.insert(expected.end(), glyph.begin(), glyph.end());
    uint32_t sum = 0;
    for (size_t i = 4; i < expected.size(); ++i)
        sum += expected[i];
    expected.push_back(0);
    expected.push_back(uint8_t(0x100 - sum % 256));
    EXPECT_EQ(data[0], expected);
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC*c65E", "ESC(s24W[24]"}));

    // Glyph 3 has no data: ten bytes.
    job.Mark();
    job.driver.DownloadTrueTypeGlyph(job.record, job.font, 0x42, 3);
    data = DataOf(job.BytesSinceMark(), "(s", 'W');
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0], (Bytes{0x0F, 0x00, 0x02, 0x0F, 0x00, 0x04, 0x00, 0x03, 0x00, 0xF9}));

    // A composite sends its components under 0xFFFF, once.
    job.Mark();
    job.driver.DownloadTrueTypeGlyph(job.record, job.font, 0x43, 6);
    job.driver.DownloadTrueTypeGlyph(job.record, job.font, 0x44, 6);
    Texts texts = job.SinceMark();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c65535E"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c67E"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c68E"), 1);

    // A malformed composite goes as an empty glyph, and nothing of its components.
    job.Mark();
    job.driver.DownloadTrueTypeGlyph(job.record, job.font, 0x45, 7);
    data = DataOf(job.BytesSinceMark(), "(s", 'W');
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].size(), 10u);
    EXPECT_EQ(U16(data[0], 4), 4u);
}

TEST(GVql5eSoftFont, TrueTypeBasicsSendGlyphZeroOnALabelCapablePrinter) {
    ttwriter::Font writer;
    TrueTypeJob job({0, 1, 2}, writer.File());
    job.driver.DownloadTrueTypeBasics(job.font, job.record);
    // Glyph 0 of the writer's font has twelve bytes.
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC*c1001D", "ESC*c65535E", "ESC(s22W[22]"}));
    EXPECT_TRUE(job.record.IsUsed(0xFFFF));
    TrueTypeJob plain({1, 2}, writer.File());
    plain.driver.DownloadTrueTypeBasics(plain.font, plain.record);
    EXPECT_TRUE(plain.SinceMark().empty());
}

TEST(GVql5eSoftFont, TrueTypeBasicsOfAKindSeventeenFontSendTheYenGlyph) {
    // The yen sign 0xA5 maps to glyph 2 in kind 17 (the writer's cmap is Unicode).
    ttwriter::Font writer;
    writer.cmap = ttwriter::Cmap({{3, 1, ttwriter::Format4({{0xA5, 0xA5, -0xA5 + 2}})}});
    TrueTypeJob job({1, 2}, writer.File());
    job.font.face.charKind = 17;
    job.record.SetCharKind(17);
    job.driver.DownloadTrueTypeBasics(job.font, job.record);
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC*c165E", "ESC(s24W[24]"}));
    EXPECT_TRUE(job.record.IsUsed(0xA5));
    EXPECT_EQ(job.record.CharacterCount(), 1);
}

TEST(GVql5eSoftFont, BitmapCharacterDataInBlocksAndContinuations) {
    struct Case {
        DWORD bitmapBytes;
        Texts texts;
    };
    const std::vector<Case> cases = {
        {64, {"ESC(s80W[80]"}},
        // 16 + 32,751 = 32,767: one block.
        {32751, {"ESC(s32767W[32767]"}},
        // 32,752: a first block of 16,400, then 16,370 (04 01 and 16,368 bytes).
        {32752, {"ESC(s16400W[16400]", "ESC(s16370W[16370]"}},
        // Continuations carry at most 16,400 bitmap bytes each.
        {50000,
         {"ESC(s16400W[16400]", "ESC(s16402W[16402]", "ESC(s16402W[16402]", "ESC(s818W[818]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitmapBytes);
        TextJob job({1, 2});
        const Bytes bits(c.bitmapBytes, 0xAA);
        GGlyphCell cell{1, 2, 32, 8};
        job.driver.SendBitmapCharacter(cell, 25, bits.data(), DWORD(bits.size()));
        EXPECT_EQ(job.SinceMark(), c.texts);
        const std::vector<Bytes> data = DataOf(job.BytesSinceMark(), "(s", 'W');
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(Bytes(data[0].begin(), data[0].begin() + 16),
                  (Bytes{4, 0, 14, 1, 0, 0, 0, 1, 0, 2, 0, 32, 0, 8, 0, 100}));
        for (size_t i = 1; i < data.size(); ++i)
            EXPECT_EQ(Bytes(data[i].begin(), data[i].begin() + 2), (Bytes{4, 1}));
    }
}

// At the document's end its strings go out as at its start, and then the soft fonts of the
// document are deleted.
TEST(GVql5eSoftFont, TheDocumentsStringsGoOutBeforeItsFontsAreDeleted) {
    TextJob job;
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    ASSERT_EQ(job.End(), 0);
    ASSERT_EQ(
        job.Start(vqltest::WithStrings(vqltest::DocumentSettings({}, 600, 600), {"@END\r\n"})), 0);
    ASSERT_EQ(job.StartPage(vqltest::PageSettings({}, vqltest::MediaWithOrigin(100))), 0);
    ASSERT_EQ(job.Text(u"AB", 4), 0);
    ASSERT_EQ(job.EndPage(), 0);
    job.Mark();
    ASSERT_EQ(job.End(), 0);
    EXPECT_EQ(job.BytesSinceMark(), "@END\r\n\x1B*c1001d2F");
}

// A deleted font is gone from the printer: selecting its id again, as a block reusing the id
// does, must send the selection.
TEST(GVql5eSoftFont, DeletingTheSelectedFontForgetsTheSelection) {
    TextJob job;
    job.driver.SelectSoftFontId(1001);
    ASSERT_EQ(job.driver.CurrentSoftFontId(), 1001);
    job.Mark();
    job.driver.DeleteSoftFont(1001);
    EXPECT_EQ(job.driver.CurrentSoftFontId(), -1);
    job.driver.SelectSoftFontId(1001);
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC*c1001d2F", "ESC(1001X"}));
}

TEST(GVql5eSoftFont, MemoryOfABitmapFontAndReleaseOfTheLeastRecentlyUsed) {
    // Codes 32 to 331: 300 characters, two blocks and one more, budget mode 1: 4,754 bytes
    // are made room for; the record is charged its 68-byte header and 4,746.
    TextJob job({1, 2}, {}, vqltext::Metrics(32, 331));
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    job.keeper->face.renderFlags = GTextFontFace::kWideCodesAllowed;
    ASSERT_EQ(job.driver.GetMemoryMode(), 1);
    const DWORD before = job.driver.GetMemoryUsed();
    ASSERT_EQ(job.Text(u"AB", 4), 0);
    auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(job.keeper->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Kind(), GVqlDownloadedFont::kBitmap);
    EXPECT_EQ(ref->MemorySize(), 68u + 4746u);
    EXPECT_EQ(job.driver.GetMemoryUsed() - before, 68u + 4746u);
    Texts texts = job.SinceMark();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC)s68W[68]"), 1);

    // With the budget spent, the next font's download releases the first.
    job.driver.ReserveDeviceMemory(job.driver.GetMemoryCapacity() - job.driver.GetMemoryUsed());
    auto* otherBody = new TestTextFontBody(vqltext::Metrics(32, 331), "Other", new TestWidthSource);
    vqltext::Font keeper(otherBody);
    keeper.face = job.keeper->face;
    job.Mark();
    const std::vector<GShortPoint> at = {{1000, 2000}};
    auto* font = new vqltext::Font(otherBody);
    font->face = keeper.face;
    ASSERT_EQ(job.Send(new GTextStringGraphic(font, u"A", FALSE, 4, at.data(), 1, nullptr)), 0);
    texts = job.SinceMark();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "ESC*c1001d2F");
    EXPECT_EQ(ref->MemorySize(), 0u);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c1002D"), 1);
    // The first font is sent again with a new id when its next text comes (the second, used
    // least recently now, makes room for it).
    job.Mark();
    ASSERT_EQ(job.Text(u"A", 4), 0);
    texts = job.SinceMark();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c1002d2F"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c1003D"), 1);

    // Document end releases every record.
    job.Mark();
    ASSERT_EQ(job.End(), 0);
    texts = job.SinceMark();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c1003d2F"), 1);
    delete keeper.TakeCacheObject();
}
