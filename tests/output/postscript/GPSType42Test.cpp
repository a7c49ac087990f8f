// Type 42 fonts: the sfnt image of a font's tables in the carried order with its checksums
// and search values, its strings cut at table boundaries, the glyf table cut at glyph
// boundaries, and a real font's image read back by fontTools.
#include "output/postscript/GPSFontEncoding.h"

#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

SfntTableData Table(const char* tag, const std::vector<uint8_t>& data) {
    SfntTableData t{};
    std::memcpy(t.tag, tag, 5);
    t.data = data.data();
    t.length = data.size();
    return t;
}

TEST(GPSType42Test, TheDirectoryListsTheTablesInTheCarriedOrder) {
    std::vector<std::vector<uint8_t>> data;
    for (int i = 0; i < 10; ++i)
        data.push_back(std::vector<uint8_t>(size_t(5 + i), uint8_t(i + 1)));
    // Alphabetical order, as a font's own directory has them.
    const char* tags[] = {"cvt ", "fpgm", "head", "hhea", "hmtx",
                          "loca", "maxp", "prep", "vhea", "vmtx"};
    std::vector<SfntTableData> tables;
    for (int i = 0; i < 10; ++i)
        tables.push_back(Table(tags[i], data[size_t(i)]));
    const std::vector<uint8_t> glyf(1000, 7);
    std::vector<uint8_t> image;
    std::vector<size_t> strings;
    ASSERT_TRUE(
        BuildSfntImage(tables.data(), tables.size(), glyf.data(), glyf.size(), image, strings));
    EXPECT_EQ(U32(image, 0), 0x00010000u);
    EXPECT_EQ(U16(image, 4), 11);
    EXPECT_EQ(U16(image, 6), 128) << "search range";
    EXPECT_EQ(U16(image, 8), 3) << "entry selector";
    EXPECT_EQ(U16(image, 10), 48) << "range shift";
    size_t expectedOffset = 12 + 16 * 11;
    for (size_t i = 0; i < 11; ++i) {
        const size_t at = 12 + 16 * i;
        const std::string tag(image.begin() + long(at), image.begin() + long(at + 4));
        EXPECT_EQ(tag, kType42TableOrder[i]);
        const uint32_t offset = U32(image, at + 8), length = U32(image, at + 12);
        EXPECT_EQ(offset, expectedOffset) << tag;
        if (tag == "glyf") {
            EXPECT_EQ(length, 1000u);
            EXPECT_EQ(offset, image.size()) << "glyf's data would follow the image";
            EXPECT_EQ(U32(image, at + 4), 250u * 0x07070707u);
            continue;
        }
        const std::vector<uint8_t>& source =
            data[size_t(std::find_if(std::begin(tags), std::end(tags),
                                     [&](const char* t) { return tag == t; }) -
                        std::begin(tags))];
        EXPECT_EQ(length, source.size()) << tag;
        EXPECT_EQ(U32(image, at + 4), TrueTypeChecksum(source.data(), source.size())) << tag;
        EXPECT_TRUE(std::equal(source.begin(), source.end(), image.begin() + long(offset))) << tag;
        for (size_t pad = source.size(); pad % 4; ++pad)
            EXPECT_EQ(image[offset + pad], 0) << tag;
        expectedOffset += (source.size() + 3) / 4 * 4;
    }
    EXPECT_EQ(strings, std::vector<size_t>{0});

    // Missing tables are left out; glyf is always listed.
    const std::vector<uint8_t> head(54, 1);
    const SfntTableData only = Table("head", head);
    ASSERT_TRUE(BuildSfntImage(&only, 1, nullptr, 0, image, strings));
    EXPECT_EQ(U16(image, 4), 2);
    EXPECT_EQ(std::string(image.begin() + 28, image.begin() + 32), "glyf");
}

TEST(GPSType42Test, LargeImagesBreakAtTableBoundariesAndLargeTablesAreRefused) {
    const std::vector<uint8_t> hmtx(40000, 1), loca(40000, 2), head(54, 3);
    const SfntTableData tables[] = {Table("head", head), Table("hmtx", hmtx), Table("loca", loca)};
    std::vector<uint8_t> image;
    std::vector<size_t> strings;
    ASSERT_TRUE(BuildSfntImage(tables, 3, nullptr, 0, image, strings));
    const size_t directory = 12 + 16 * 4;
    // head and hmtx fit one string; loca starts the next.
    EXPECT_EQ(strings, (std::vector<size_t>{0, directory + 56 + 40000}));

    const std::vector<uint8_t> huge(65536, 4);
    const SfntTableData tooLarge[] = {Table("head", head), Table("hmtx", huge)};
    image = {9};
    EXPECT_FALSE(BuildSfntImage(tooLarge, 2, nullptr, 0, image, strings))
        << "such a font goes as Type 1";
    EXPECT_EQ(image, std::vector<uint8_t>{9});
    std::vector<uint8_t> limit(65535, 5);
    const SfntTableData atLimit[] = {Table("hmtx", limit)};
    EXPECT_TRUE(BuildSfntImage(atLimit, 1, nullptr, 0, image, strings));
}

TEST(GPSType42Test, GlyfIsCutAtGlyphBoundaries) {
    // Three glyphs of 30,000 bytes: the third would end 90,000 bytes after the start.
    const uint32_t three[] = {0, 30000, 60000, 90000};
    const auto pieces = CutGlyfPieces(three, 3, 90000);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (std::pair<uint32_t, uint32_t>{0, 60000}));
    EXPECT_EQ(pieces[1], (std::pair<uint32_t, uint32_t>{60000, 90000}));
    EXPECT_EQ(GlyfStringOf(pieces, 30000), 1u);
    EXPECT_EQ(GlyfStringOf(pieces, 60000), 1u);
    EXPECT_EQ(GlyfStringOf(pieces, 90000), 2u);

    const uint32_t small[] = {0, 30000, 65534};
    EXPECT_EQ(CutGlyfPieces(small, 2, 65534).size(), 1u) << "65,534 bytes: one string";
    const uint32_t atLimit[] = {0, 30000, 65535};
    EXPECT_EQ(CutGlyfPieces(atLimit, 2, 65535).size(), 1u) << "every piece at most 65,535";
    const uint32_t over[] = {0, 30000, 65536};
    EXPECT_EQ(CutGlyfPieces(over, 2, 65536).size(), 2u);
    // Offsets past the table or going back end the walk; the pieces cover what came before.
    const uint32_t broken[] = {0, 100, 50, 200};
    const auto kept = CutGlyfPieces(broken, 3, 200);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], (std::pair<uint32_t, uint32_t>{0, 100}));
    const uint32_t beyond[] = {0, 100, 1000000};
    EXPECT_EQ(CutGlyfPieces(beyond, 2, 200)[0].second, 100u);
}

// A real font's tables as its directory lists them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadTables(const std::string& path) {
    const std::string file = ReadFile(path);
    const std::vector<uint8_t> b(file.begin(), file.end());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
    if (b.size() < 12)
        return tables;
    for (size_t i = 0; i < U16(b, 4); ++i) {
        const size_t at = 12 + 16 * i;
        const uint32_t offset = U32(b, at + 8), length = U32(b, at + 12);
        if (size_t(offset) + length <= b.size())
            tables.emplace_back(
                std::string(b.begin() + long(at), b.begin() + long(at + 4)),
                std::vector<uint8_t>(b.begin() + long(offset), b.begin() + long(offset + length)));
    }
    return tables;
}

TEST(GPSType42Test, FontToolsReadsARealFontsImage) {
    const auto source = ReadTables("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(source.empty());
    std::vector<SfntTableData> tables;
    const std::vector<uint8_t>* glyf = nullptr;
    for (const auto& [tag, data] : source) {
        if (tag == "glyf")
            glyf = &data;
        else
            tables.push_back(Table(tag.c_str(), data));
    }
    ASSERT_NE(glyf, nullptr);
    std::vector<uint8_t> image;
    std::vector<size_t> strings;
    ASSERT_TRUE(
        BuildSfntImage(tables.data(), tables.size(), glyf->data(), glyf->size(), image, strings));
    // The strings of /sfnts joined: the image, then glyf with every glyph put in.
    std::string font(image.begin(), image.end());
    font.append(glyf->begin(), glyf->end());
    TempDir dir;
    WriteFile(dir.file("font.ttf"), font);
    WriteFile(dir.file("check.py"), R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum
path, original = sys.argv[1], sys.argv[2]
font, source = TTFont(path), TTFont(original)
order = list(font.reader.tables.keys())
for tag, entry in font.reader.tables.items():
    data = font.reader[tag]
    if tag != 'head' and entry.checkSum != calcChecksum(data):
        print('checksum', tag)
    if data != source.reader[tag]:
        print('data', tag)
# Without a post table the image names its glyphs by index.
glyphs, order = font['glyf'], font.getGlyphOrder()
theirs, names = source['glyf'], source.getGlyphOrder()
for index in [1, 36, 74, 500, len(names) - 1]:
    if glyphs[order[index]].compile(glyphs) != theirs[names[index]].compile(theirs):
        print('glyph', index)
print('tables', ' '.join(order))
)PY");
    // The system's own interpreter, which the Debian package of fontTools serves.
    const CommandResult run =
        RunCommand("/usr/bin/python3 " + dir.file("check.py") + " " + dir.file("font.ttf") +
                   " /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("checksum"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("data"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("glyph "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("tables "), std::string::npos) << run.output;
}

} // namespace

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U16(uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
};

// A cmap of a format 4 subtable (platform 3/1) with a delta segment 'A'-'C' -> 10.., a range
// segment 'a'-'b' through the glyph array, the closing segment; and a format 0 subtable
// (platform 1/0) mapping every code to its low byte + 1.
std::vector<uint8_t> TwoSubtableCmap(bool withWindows) {
    Bytes format4;
    format4.U16(4).U16(0).U16(0).U16(3 * 2).U16(4).U16(1).U16(2);
    format4.U16('C').U16('b').U16(0xFFFF).U16(0); // ends, pad
    format4.U16('A').U16('a').U16(0xFFFF);        // starts
    format4.U16(10 - 'A').U16(5).U16(1);          // deltas
    format4.U16(0).U16(4).U16(0);                 // range offsets
    format4.U16(40).U16(0);                       // glyph array: a, b
    format4.b[2] = uint8_t(format4.b.size() >> 8);
    format4.b[3] = uint8_t(format4.b.size());
    Bytes format0;
    format0.U16(0).U16(262).U16(0);
    for (int i = 0; i < 256; ++i)
        format0.b.push_back(uint8_t(i + 1));
    Bytes cmap;
    const uint16_t count = withWindows ? 2 : 1;
    cmap.U16(0).U16(count);
    const uint32_t first = 4 + 8u * count;
    if (withWindows)
        cmap.U16(3).U16(1).U32(first);
    cmap.U16(1).U16(0).U32(withWindows ? first + uint32_t(format4.b.size()) : first);
    if (withWindows)
        cmap.b.insert(cmap.b.end(), format4.b.begin(), format4.b.end());
    cmap.b.insert(cmap.b.end(), format0.b.begin(), format0.b.end());
    return cmap.b;
}

TEST(GPSType42Test, CharactersFindTheirGlyphsThroughCmap) {
    const std::vector<uint8_t> cmap = TwoSubtableCmap(true);
    const std::pair<uint32_t, uint16_t> windows[] = {{'A', 10}, {'C', 12}, {'D', 0},    {'@', 0},
                                                     {'a', 45}, {'b', 0},  {0x10000, 0}};
    for (const auto& [ch, glyph] : windows)
        EXPECT_EQ(CmapGlyphIndex(cmap.data(), cmap.size(), ch), glyph) << ch;
    const std::vector<uint8_t> mac = TwoSubtableCmap(false);
    EXPECT_EQ(CmapGlyphIndex(mac.data(), mac.size(), 'A'), 'A' + 1) << "platform 1/0, format 0";
    EXPECT_EQ(CmapGlyphIndex(mac.data(), mac.size(), 0x141), 0x42) << "its low byte";
    // Which form a sub-font's codes are looked up in.
    EXPECT_EQ(CmapSubtableFormat(cmap.data(), cmap.size()), 4);
    EXPECT_EQ(CmapSubtableFormat(mac.data(), mac.size()), 0);
    EXPECT_EQ(CmapSubtableFormat(cmap.data(), 3), -1);
    // A face without the table, whatever length comes with it.
    EXPECT_EQ(CmapSubtableFormat(nullptr, cmap.size()), -1);
    EXPECT_EQ(CmapGlyphIndex(nullptr, cmap.size(), 'A'), 0);
    // A whole face's code page keeps the no-break space; the Type 3 one leaves it out.
    EXPECT_EQ(Type42CodePageToWide(160), 160);
    EXPECT_EQ(WinLatin1ToWide(160), 0);
    EXPECT_EQ(Type42CodePageToWide(128), 0x20AC);
    // Cut anywhere, the table answers 0 or what it answered whole, and reads nothing past
    // its end.
    for (size_t cut = 0; cut < cmap.size(); ++cut) {
        const std::vector<uint8_t> part(cmap.begin(), cmap.begin() + long(cut));
        for (const auto& [ch, glyph] : windows) {
            const uint16_t found = CmapGlyphIndex(part.data(), part.size(), ch);
            EXPECT_TRUE(found == 0 || found == glyph) << cut << " " << ch;
        }
    }
}

TEST(GPSType42Test, CompositeGlyphsNameTheirComponents) {
    Bytes glyph;
    glyph.U16(0xFFFF).U16(0).U16(0).U16(100).U16(100);
    glyph.U16(0x0001 | 0x0020).U16(7).U32(0);        // word arguments, more follow
    glyph.U16(0x0008 | 0x0020).U16(8).U16(0).U16(0); // byte arguments and a scale
    glyph.U16(0x0040 | 0x0020).U16(9).U16(0).U32(0); // x and y scales
    glyph.U16(0x0080).U16(11).U16(0).U32(0).U32(0);  // a two by two, the last
    glyph.U16(0).U16(99);                            // after the last: not read
    EXPECT_EQ(CompositeComponents(glyph.b.data(), glyph.b.size()),
              (std::vector<uint16_t>{7, 8, 9, 11}));
    std::vector<uint8_t> cut(glyph.b.begin(), glyph.b.end() - 8);
    EXPECT_EQ(CompositeComponents(cut.data(), cut.size()), (std::vector<uint16_t>{7, 8, 9}))
        << "a record cut short ends the walk";
    Bytes simple;
    simple.U16(1).U16(0).U16(0).U16(10).U16(10);
    EXPECT_TRUE(CompositeComponents(simple.b.data(), simple.b.size()).empty());
    EXPECT_TRUE(CompositeComponents(nullptr, 0).empty());
}

} // namespace
