/*
 * Tests a TrueType font body that reads its tables from a file. Each test describes a font with
 * the ttwriter Font helper, writes its bytes to a numbered file in a temporary directory through
 * Open, and then queries the body. The queries cover required tables, range-checked and cached
 * table reads, glyph locations, composite loading, metrics, character-to-glyph mapping through
 * "cmap", vertical substitution through "mort" or "GSUB", preloading and the stored form. The
 * fixture drops the process's Unicode converter before and after each test and keeps a fresh
 * ConverterFactory alive for the length of the test.
 */
#include "fonts/GGlyphCache.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTTTableCache.h"
#include "fonts/ttflpool.h"
#include "fonts/ttftfile.h"

#include "graphics/GByteBlock.h"
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ttwriter;

// Each char becomes one UTF-16 unit by plain value conversion, which matches the real UTF-16 form
// only for ASCII characters.
KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

// A null block or one of length zero gives an empty string, so tests can compare a missing glyph's
// text without dereferencing null.
std::string BlockText(const GByteBlock* block) {
    return block && block->GetLength()
               ? std::string(reinterpret_cast<const char*>(block->GetData()), block->GetLength())
               : std::string();
}

class TrueTypeFont : public ::testing::Test {
protected:
    // Dropping the converter first keeps one made in an earlier test from serving this one.
    void SetUp() override {
        DropUnicodeConverter();
        factory_ = new ConverterFactory;
    }
    // The converter is dropped before the factory is deleted, and the lock taken out by
    // ReplaceUnicodeConverterLock(nullptr) is deleted here as well.
    void TearDown() override {
        DropUnicodeConverter();
        delete ReplaceUnicodeConverterLock(nullptr);
        delete factory_;
    }

    // A body on a file holding the font's bytes.
    std::unique_ptr<GTTMappedFontBody> Open(const Bytes& bytes, DWORD id = 1) {
        // The counter numbers the files font0.ttf, font1.ttf and so on within one test, so the
        // first body of a test always reads font0.ttf; StoredBodiesReadTheSameFileAgain rewrites
        // that file by this name.
        const std::string path = dir_.file("font" + std::to_string(files_++) + ".ttf");
        WriteFile(path, bytes);
        return std::make_unique<GTTMappedFontBody>(id, Wide(path));
    }
    std::unique_ptr<GTTMappedFontBody> Open(const Font& font, DWORD id = 1) {
        return Open(font.File(), id);
    }

    // The directory is per fixture object, so every test starts with no font files.
    TempDir dir_;
    int files_ = 0;
    ConverterFactory* factory_ = nullptr;
};

// --- Required tables --------------------------------------------------------------------------

TEST_F(TrueTypeFont, RequiredTablesEachOneMissingFails) {
    // A default Font holds every required table; each pass below empties just one of the ten tags.
    const Font font;
    EXPECT_EQ(Open(font)->HasRequiredTables(), 1);
    for (const char* tag :
         {"post", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "OS/2"}) {
        Font lacking;
        // An empty entry for the tag is enough for HasRequiredTables to report 0.
        lacking.tables[tag] = Bytes();
        EXPECT_EQ(Open(lacking)->HasRequiredTables(), 0) << tag;
    }
}

TEST_F(TrueTypeFont, CollectionsAndDamagedDirectoriesHaveNoTables) {
    const Font font;
    Bytes collection = font.File();
    SetU32(collection, 0, 0x74746366); // "ttcf"
    EXPECT_EQ(Open(collection)->HasRequiredTables(), 0);

    // A 12-byte header plus 16-byte table records means the first 40 bytes hold the header and
    // only one whole record (12 + 16 = 28, 28 + 16 = 44 > 40).
    Bytes cut = font.File().substr(0, 40); // the directory runs past the file
    EXPECT_EQ(Open(cut)->HasRequiredTables(), 0);

    // A table whose record points past the end of the file is not there.
    Bytes past = font.File();
    // The first "head" in the file is its directory record: tag, checksum, offset, length. Offset
    // + 8 is the table's file offset, and moving it to ten bytes before the end leaves too little
    // room for the table.
    const size_t headRecord = past.find("head");
    ASSERT_NE(headRecord, std::string::npos);
    SetU32(past, headRecord + 8, uint32_t(past.size()) - 10);
    auto body = Open(past);
    EXPECT_EQ(body->TableLength(tttable::kHead), 0u);
    EXPECT_EQ(body->HasRequiredTables(), 0);

    // The path is never written, so the body has no file; every query still answers, with 0.
    auto missing = std::make_unique<GTTMappedFontBody>(1, Wide(dir_.file("none.ttf")));
    EXPECT_EQ(missing->HasRequiredTables(), 0);
    EXPECT_EQ(missing->CharToGlyph(FALSE, 0x41, 16), 0u);
}

// --- Reads and caching ------------------------------------------------------------------------

TEST_F(TrueTypeFont, PartialReadsCheckTheWholeRange) {
    // "prep" is 15 bytes, so any offset + count above 15 is refused whole, not cut short.
    Font font;
    font.tables["prep"] = Bytes("0123456789ABCDE"); // 15 bytes
    auto body = Open(font);
    BYTE buffer[16] = {};
    struct Case {
        uint32_t offset, count, result;
    };
    // offset + count = 16 is one byte past the table.
    for (const Case& c : {Case{10, 10, 0}, Case{10, 6, 0}, Case{15, 1, 0}, Case{0, 16, 0}}) {
        // The third argument picks a cached read (TRUE) or a straight one (FALSE); all four cases
        // end at byte 16.
        EXPECT_EQ(body->ReadTable(tttable::kPrep, c.offset, TRUE, buffer, c.count), c.result)
            << c.offset << "+" << c.count;
    }
    EXPECT_EQ(body->TableCache(), nullptr) << "a refused read stores nothing";
    EXPECT_EQ(body->ReadTable(tttable::kPrep, 10, FALSE, buffer, 6), 0u) << "straight too";
    // 10 + 5 = 15 ends exactly at the table's end, so it is accepted; bytes 10 to 14 of
    // "0123456789ABCDE" are "ABCDE".
    EXPECT_EQ(body->ReadTable(tttable::kPrep, 10, TRUE, buffer, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "ABCDE");
    ASSERT_NE(body->TableCache(), nullptr);
    // One accepted cached read brings in the whole table, all 15 bytes, not just the 5 asked for.
    EXPECT_EQ(body->TableCache()->HeldLength(tttable::kPrep), 15u) << "cached after one read";
}

TEST_F(TrueTypeFont, AbsentTablesAreHeldEmpty) {
    auto body = Open(Font());
    BYTE buffer[4];
    // The font has no "mort", yet the attempt still records it in the cache, held with length 0.
    EXPECT_EQ(body->ReadTable(tttable::kMort, 0, TRUE, buffer, 4), 0u);
    ASSERT_NE(body->TableCache(), nullptr);
    EXPECT_TRUE(body->TableCache()->IsHeld(tttable::kMort));
    EXPECT_EQ(body->TableCache()->HeldLength(tttable::kMort), 0u);
    // The block starts as a non-null dummy so the check below proves TableBlock writes nullptr for
    // an empty table rather than leaving the pointer alone.
    GByteBlock* block = reinterpret_cast<GByteBlock*>(1);
    EXPECT_EQ(body->TableBlock(tttable::kMort, TRUE, block), 0u);
    EXPECT_EQ(block, nullptr);
}

TEST_F(TrueTypeFont, LargeTablesAreNeverCached) {
    Font font;
    // A single 300000-byte glyph pushes "glyf" past what the cache will hold.
    font.glyphs[1] = SimpleGlyph(300000);
    auto body = Open(font);
    ASSERT_GE(body->TableLength(tttable::kGlyf), 300000u);
    BYTE buffer[8];
    EXPECT_EQ(body->ReadTable(tttable::kGlyf, 100, TRUE, buffer, 8), 8u);
    GByteBlock* block = nullptr;
    // For an uncached table TableBlock hands back an owned block that the caller must delete.
    EXPECT_GE(body->TableBlock(tttable::kGlyf, TRUE, block), 300000u);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->IsOwned());
    delete block;
    EXPECT_FALSE(body->TableCache() && body->TableCache()->IsHeld(tttable::kGlyf));

    // A small "glyf" is kept after one read.
    auto small = Open(Font());
    // The default font's small "glyf" is held after one read, unlike the large one above.
    EXPECT_EQ(small->ReadTable(tttable::kGlyf, 0, TRUE, buffer, 2), 2u);
    EXPECT_TRUE(small->TableCache()->IsHeld(tttable::kGlyf));
}

// --- "loca" and "glyf" ------------------------------------------------------------------------

TEST_F(TrueTypeFont, LocationsInBothFormats) {
    // Format 0 stores offsets halved in 16-bit entries, format 1 full offsets in 32-bit entries.
    for (uint32_t format : {0u, 1u}) {
        Font font;
        font.locaFormat = format;
        auto body = Open(font);
        const auto [loca, glyf] = font.LocaGlyf();
        uint32_t offset = 0;
        ASSERT_EQ(body->GlyphOffset(5, offset), 1);
        // Glyph 5's entry sits at bytes 10 and 11 in format 0 (2 × 5), doubled back; in format 1
        // at bytes 20 to 23 (4 × 5), of which only the low two bytes are read because this small
        // font's offsets fit 16 bits.
        const uint32_t expected = format == 0 ? 2 * (uint32_t(BYTE(loca[10])) << 8 | BYTE(loca[11]))
                                              : uint32_t(BYTE(loca[22])) << 8 | BYTE(loca[23]);
        EXPECT_EQ(offset, expected) << format;
        std::unique_ptr<GByteBlock> glyph(body->GlyphData(5, TRUE));
        EXPECT_EQ(BlockText(glyph.get()).substr(0, font.glyphs[5].size()), font.glyphs[5])
            << format;
        EXPECT_EQ(glyf.substr(expected, font.glyphs[5].size()), font.glyphs[5]);
        // Glyph 3 has equal start and end entries, which gives a non-null block of length 0, not
        // nullptr.
        std::unique_ptr<GByteBlock> empty(body->GlyphData(3, TRUE));
        ASSERT_NE(empty, nullptr) << "equal entries: an empty glyph";
        EXPECT_EQ(empty->GetLength(), 0u);
        // Glyph numbers run from 0 to glyphCount - 1, so glyphCount itself is out of range.
        EXPECT_EQ(body->GlyphData(font.glyphCount, TRUE), nullptr) << "past the glyph count";
    }
}

TEST_F(TrueTypeFont, DamagedLocationsGiveEmptyOrNoGlyphs) {
    Font font;
    font.locaFormat = 1;
    auto [loca, glyf] = font.LocaGlyf();
    Bytes backwards = loca;
    // Long entries are 4 bytes, so entry 2 is at byte 8 and entry 3 at byte 12; glyph 2 then runs
    // from 40 back to 30.
    SetU32(backwards, 4 * 2, 40); // glyph 2 starts after it ends
    SetU32(backwards, 4 * 3, 30);
    Bytes past = loca;
    // Only entry 5 is moved beyond "glyf": glyph 4 ends there and glyph 5 starts there.
    SetU32(past, 4 * 5, uint32_t(glyf.size()) + 100);
    font.tables["loca"] = backwards;
    auto body = Open(font);
    std::unique_ptr<GByteBlock> empty(body->GlyphData(2, FALSE));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLength(), 0u);
    font.tables["loca"] = past;
    body = Open(font);
    EXPECT_EQ(body->GlyphData(4, TRUE), nullptr) << "runs past glyf";
    std::unique_ptr<GByteBlock> backward(body->GlyphData(5, TRUE));
    ASSERT_NE(backward, nullptr) << "starts past glyf but ends before it starts: empty";
    EXPECT_EQ(backward->GetLength(), 0u);
    // A "loca" too short for the glyph count.
    font.tables["loca"] = loca.substr(0, 12);
    body = Open(font);
    EXPECT_EQ(body->GlyphData(6, TRUE), nullptr);
}

TEST_F(TrueTypeFont, CompositesLoadTheirComponentsAndRefuseCycles) {
    Font font;
    font.glyphs[6] = CompositeGlyph({1, 2});
    font.glyphs[7] = CompositeGlyph({6, 4});
    auto body = Open(font);
    GGlyphDescription description;
    description.glyph = 7;
    description.codeKind = 16;
    // Glyph 7 names 6 and 4, and 6 names 1 and 2, so one load caches all five while glyph 5, never
    // named, stays out.
    EXPECT_EQ(body->LoadGlyph(description), 1);
    for (uint32_t g : {7u, 6u, 4u, 1u, 2u})
        EXPECT_NE(body->GlyphCache()->Find(WORD(g)), nullptr) << g;
    EXPECT_EQ(body->GlyphCache()->Find(5), nullptr);
    EXPECT_TRUE(description.metricsRead);
    // The writer's long metrics give glyph g an advance of 500 + g, as the metrics test also shows
    // for glyph 2 (502).
    EXPECT_EQ(description.advance, 507);

    struct Case {
        const char* what;
        std::vector<uint32_t> six, seven;
        uint32_t depth;
    };
    // With depth 1, 7 to 6 to 1 nests one level too deep; 200 lies beyond the default glyph count.
    const Case cases[] = {
        {"names itself", {6}, {6}, 16},
        {"a cycle of two", {7}, {6}, 16},
        {"deeper than maxp allows", {1}, {6}, 1},
        {"a component past the glyph count", {200}, {6}, 16},
    };
    for (const Case& c : cases) {
        Font bad;
        bad.componentDepth = c.depth;
        bad.glyphs[6] = CompositeGlyph(c.six);
        bad.glyphs[7] = CompositeGlyph(c.seven);
        auto damaged = Open(bad);
        GGlyphDescription seven;
        seven.glyph = 7;
        EXPECT_EQ(damaged->LoadGlyph(seven), 0) << c.what;
    }
    // Records that run past the glyph's bytes.
    Font cut;
    // Eighteen bytes keep the 10-byte glyph header and only eight bytes of the component records,
    // so the records for {1, 2} are cut.
    cut.glyphs[6] = CompositeGlyph({1, 2}).substr(0, 18);
    GGlyphDescription six;
    six.glyph = 6;
    EXPECT_EQ(Open(cut)->LoadGlyph(six), 0);
}

// A damaged or hostile font may nest composites that each name the next level many times:
// fifteen levels of eight references are 8^15 walks when each reference is followed anew.
// The load must end at once, and still refuse what the depth limit refuses.
TEST_F(TrueTypeFont, CompositesNamingOneComponentManyTimesLoadAtOnce) {
    Font font;
    font.glyphCount = 18;
    font.hMetrics = 18;
    font.componentDepth = 16;
    // Every glyph starts simple; glyphs 1 to 15 then each name the next glyph eight times, and
    // glyph 16 stays simple.
    font.glyphs.assign(font.glyphCount, SimpleGlyph(4));
    for (uint32_t g = 1; g <= 15; ++g)
        font.glyphs[g] = CompositeGlyph(std::vector<uint32_t>(8, g + 1));
    auto body = Open(font);
    GGlyphDescription top;
    top.glyph = 1;
    EXPECT_EQ(body->LoadGlyph(top), 1);
    // Glyphs 1 to 16 are each reached and cached although the chain repeats each reference eight
    // times.
    for (uint32_t g = 1; g <= 16; ++g)
        EXPECT_NE(body->GlyphCache()->Find(WORD(g)), nullptr) << g;

    // The same nesting one level deeper than "maxp" allows.
    font.componentDepth = 14;
    auto shallow = Open(font);
    // The same chain under componentDepth 14 must still be refused, so reusing an already loaded
    // glyph cannot skip the depth check.
    EXPECT_EQ(shallow->LoadGlyph(top), 0);
    // A glyph reached twice, once where its nesting still fits and once where it does not.
    Font both;
    both.glyphCount = 18;
    both.hMetrics = 18;
    both.componentDepth = 3;
    both.glyphs.assign(both.glyphCount, SimpleGlyph(4));
    // Glyph 10 is reached from 1 directly (1, 10, 11) and through 2 and 3 (1, 2, 3, 10, 11); the
    // second path is too deep for depth 3.
    both.glyphs[1] = CompositeGlyph({10, 2});
    both.glyphs[2] = CompositeGlyph({3});
    both.glyphs[3] = CompositeGlyph({10});
    both.glyphs[10] = CompositeGlyph({11});
    auto mixed = Open(both);
    // Loading from glyph 1 fails because of the deep path, even though glyph 10 was first met
    // where its nesting fit.
    EXPECT_EQ(mixed->LoadGlyph(top), 0);
    GGlyphDescription two;
    two.glyph = 2;
    // From glyph 2 the path 2, 3, 10, 11 fits within depth 3, so the load succeeds.
    EXPECT_EQ(mixed->LoadGlyph(two), 1);
}

// --- Metrics ----------------------------------------------------------------------------------

TEST_F(TrueTypeFont, MetricsPastTheLongMetricsTakeTheLastAdvance) {
    Font font;
    // Four long metrics: glyphs 0 to 3 have their own advance and bearing; glyphs 4 to 7 have only
    // a bearing.
    font.hMetrics = 4;
    auto body = Open(font);
    SHORT advance = 0, bearing = 0;
    ASSERT_EQ(body->HorizontalMetrics(2, advance, bearing), 1);
    EXPECT_EQ(advance, 502);
    EXPECT_EQ(bearing, 12);
    // Past the long metrics every glyph takes glyph 3's advance of 503, with its own bearing of 10
    // + g from the short array.
    for (uint32_t g = 4; g < 8; ++g) {
        ASSERT_EQ(body->HorizontalMetrics(g, advance, bearing), 1);
        EXPECT_EQ(advance, 503) << g;
        EXPECT_EQ(bearing, SHORT(10 + g)) << "at 2(g + n)";
    }
    // The default font has eight glyphs, so glyph 8 lies past "hmtx".
    EXPECT_EQ(body->HorizontalMetrics(8, advance, bearing), 0) << "past hmtx";
    EXPECT_EQ(body->VerticalMetrics(0, advance, bearing), 0) << "no vhea";

    font.hMetrics = 0;
    // With no long metrics there is no last advance to repeat, so even glyph 0 fails.
    EXPECT_EQ(Open(font)->HorizontalMetrics(0, advance, bearing), 0);

    SHORT box[4] = {};
    // The return of 8 is four SHORTs of the "head" box, in the order x min, y min, x max, y max.
    EXPECT_EQ(body->FontBox(box), 8);
    EXPECT_EQ(box[0], -10);
    EXPECT_EQ(box[1], -20);
    EXPECT_EQ(box[2], 1000);
    EXPECT_EQ(box[3], 900);
    WORD count = 0;
    SHORT os2 = 0;
    EXPECT_EQ(body->GlyphCount(count), 1);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(body->OS2Value(os2), 1);
    EXPECT_EQ(os2, 777);

    Font noHead;
    noHead.tables["head"] = Bytes();
    noHead.tables["OS/2"] = Bytes();
    auto headless = Open(noHead);
    EXPECT_EQ(headless->FontBox(box), 0);
    EXPECT_EQ(headless->OS2Value(os2), 0);
    // Without "head" the "loca" format is unknown, so no glyph can be located.
    EXPECT_EQ(headless->GlyphData(1, TRUE), nullptr);
}

// --- Character to glyph -----------------------------------------------------------------------

TEST_F(TrueTypeFont, Format4FindsSegmentsAndGlyphArrays) {
    Font font;
    std::vector<Segment> many;
    // Segment i covers 0x100 + 0x10i to 0x104 + 0x10i, with a delta that maps its first code to
    // glyph i.
    for (uint32_t i = 0; i < 12; ++i) // enough segments for the binary search
        many.push_back(
            {0x100 + 0x10 * i, 0x104 + 0x10 * i, int32_t(i) - int32_t(0x100 + 0x10 * i)});
    font.cmap = Cmap({{3, 1, Format4(many)}});
    auto body = Open(font);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x100, 16), 0u);
    // 0x130 starts segment 3, giving glyph 3, and 0x131 gives 4; 0x1B4 is segment 11's last code,
    // giving 11 + 4 = 15.
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x130, 16), 3u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x131, 16), 4u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x1B4, 16), 15u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x135, 16), 0u) << "between segments";
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x50, 16), 0u) << "below every segment";
    // A code above 16 bits lies outside any format 4 segment.
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x12345, 16), 0u);
    // Code kind 1 takes the code as a glyph index without any subtable.
    EXPECT_EQ(body->CharToGlyph(FALSE, 5, 1), 5u) << "glyph indices are themselves";

    // A glyph index array: range offset from the segment's own entry.
    Bytes table = Format4({{0x41, 0x42, 0}});
    // A 14-byte header, then two end codes (the segment plus the closing 0xFFFF), 2 bytes of
    // padding, two start codes and two deltas: 28 bytes before the range offsets.
    const size_t rangeOffsets = 14 + 2 * 2 + 2 + 2 * 2 + 2 * 2;
    // From the range offset at byte 28, 4 bytes on is byte 32, just past both range offsets, where
    // the two appended glyph numbers land; 0x41 reads byte 32 and 0x42 byte 34.
    SetU16(table, rangeOffsets, 4); // two entries to the end of the range offsets
    PutU16(table, 6);
    PutU16(table, 7);
    // The table grew by the two glyph numbers, so its length field at byte 2 is rewritten to
    // match.
    SetU16(table, 2, uint32_t(table.size()));
    font.cmap = Cmap({{3, 1, table}});
    body = Open(font);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x41, 16), 6u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x42, 16), 7u);
    // An array offset pointing outside "cmap" gives 0.
    SetU16(table, rangeOffsets, 0xFFF0);
    font.cmap = Cmap({{3, 1, table}});
    EXPECT_EQ(Open(font)->CharToGlyph(FALSE, 0x41, 16), 0u);
    // Records and subtables outside "cmap".
    font.cmap = U16s({0, 50, 3, 1});
    EXPECT_EQ(Open(font)->CharToGlyph(FALSE, 0x41, 16), 0u);
}

TEST_F(TrueTypeFont, PreferenceRowsPickTheSubtableOfEachCodeKind) {
    // Each encoding's subtable maps 0x41 to the glyph numbered after the encoding.
    auto subtable = [](uint32_t glyph) { return Format4({{0x41, 0x41, int32_t(glyph) - 0x41}}); };
    Font font;
    font.cmap = Cmap({{1, 0, subtable(60)},
                      {3, 1, subtable(1)},
                      {3, 0, subtable(10)},
                      {3, 2, subtable(2)},
                      {3, 3, subtable(3)},
                      {3, 4, subtable(4)},
                      {3, 5, subtable(5)},
                      {3, 6, subtable(6)}});
    auto body = Open(font);
    struct Case {
        int kind;
        uint32_t glyph;
    };
    // Codes that convert to themselves are used, so that only the subtable decides.
    for (const Case& c : {Case{0, 1}, Case{3, 10}, Case{17, 2}, Case{18, 3}, Case{19, 3},
                          Case{20, 5}, Case{21, 5}, Case{22, 6}, Case{23, 4}}) {
        EXPECT_EQ(body->CharToGlyph(FALSE, 0x41, c.kind), c.glyph) << "kind " << c.kind;
    }
    // Without its first encoding a row takes its second, and without both the first record
    // of platform 3.
    font.cmap = Cmap({{3, 0, subtable(10)}, {3, 1, subtable(1)}});
    body = Open(font);
    // Kind 17's row has no encoding 2 here, so it falls to encoding 1, giving glyph 1.
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x41, 17), 1u);
    font.cmap = Cmap({{3, 5, subtable(5)}, {3, 0, subtable(10)}});
    // Neither of kind 17's encodings is present, so the first platform 3 record, encoding 5,
    // answers.
    EXPECT_EQ(Open(font)->CharToGlyph(FALSE, 0x41, 17), 5u);
    font.cmap = Cmap({{1, 0, subtable(60)}});
    // A font with only a platform 1 subtable gives glyph 0.
    EXPECT_EQ(Open(font)->CharToGlyph(FALSE, 0x41, 16), 0u) << "no subtable: glyph 0";
}

TEST_F(TrueTypeFont, SymbolSubtablesFollowTheFirstCharacter) {
    // The symbol subtable maps 0xF041 to glyph 1, 0x41 to glyph 2 and 0xFF61 (the wide
    // half-width katakana of Shift-JIS 0xA1) to glyph 3.
    const Bytes symbol = Format4(
        {{0x41, 0x41, 2 - 0x41}, {0xF041, 0xF041, 1 - 0xF041}, {0xFF61, 0xFF61, 3 - 0xFF61}});
    struct Case {
        const char* what;
        uint32_t first, last;
        uint32_t code;
        int kind;
        uint32_t glyph;
    };
    // First and last set the font's first and last character codes, which decide how a code
    // reaches the symbol subtable; Shift-JIS 0xA1 converts to 0xFF61.
    const Case cases[] = {
        {"F = 0xF000 combines a code below 256", 0xF020, 0xF0FF, 0x41, 17, 1},
        {"F = 0xF000 keeps a symbol code", 0xF020, 0xF0FF, 0x41, 3, 2},
        {"F = 0xF000 keeps a wide code", 0xF020, 0xF0FF, 0xF041, 16, 1},
        {"another F converts to wide", 0x2000, 0xFFFF, 0xA1, 17, 3},
        {"F = 0 with L below 256 keeps the code", 0x0020, 0x00FF, 0x41, 17, 2},
        {"F = 0 with a wide code keeps it", 0x0020, 0xFFFF, 0x41, 16, 2},
        {"F = 0 with L of 256 or more converts", 0x0020, 0xFFFF, 0xA1, 17, 3},
    };
    for (const Case& c : cases) {
        Font font;
        font.firstChar = c.first;
        font.lastChar = c.last;
        font.cmap = Cmap({{3, 0, symbol}});
        // Each case opens a fresh font that differs only in its first and last character codes.
        EXPECT_EQ(Open(font)->CharToGlyph(FALSE, c.code, c.kind), c.glyph) << c.what;
    }
}

TEST_F(TrueTypeFont, WideCodesConvertToTheSubtablesEncoding) {
    struct Case {
        uint32_t encoding;
        uint32_t encoded; // U+4E00 (or U+3042 for Shift-JIS) in that encoding
        uint32_t wide;
    };
    // Each encoding maps its own code for the character to glyph 3; the wide code must be
    // converted into that encoding before lookup.
    for (const Case& c : {Case{2, 0x82A0, 0x3042}, Case{3, 0xD2BB, 0x4E00}, Case{4, 0xA440, 0x4E00},
                          Case{5, 0xC7D1, 0xD55C}}) {
        Font font;
        font.cmap =
            Cmap({{3, c.encoding, Format4({{c.encoded, c.encoded, 3 - int32_t(c.encoded)}})}});
        // Encoding 2 pairs with kind 17, 3 with 18, 4 with 23 and 5 with 20.
        int kind = c.encoding == 2 ? 17 : c.encoding == 3 ? 18 : c.encoding == 4 ? 23 : 20;
        auto body = Open(font);
        EXPECT_EQ(body->CharToGlyph(FALSE, c.wide, 16), 3u) << "encoding " << c.encoding;
        // A code already in the subtable's encoding is looked up without conversion.
        EXPECT_EQ(body->CharToGlyph(FALSE, c.encoded, kind), 3u) << "encoding " << c.encoding;
    }
}

TEST_F(TrueTypeFont, Format2SingleAndTwoByteCodes) {
    // Sub-header 0 maps single bytes 0x20-0x7E to glyphs 1..; sub-header 1 (lead byte 0x81)
    // maps trail bytes 0x40-0x41 to glyphs 6 and 7.
    Bytes table = U16s({2, 0, 0});
    // Lead byte 0x81 points at sub-header 1 (key 8, eight bytes per sub-header); every other byte
    // uses sub-header 0, the single-byte one.
    for (uint32_t high = 0; high < 256; ++high)
        PutU16(table, high == 0x81 ? 8 : 0);
    const size_t headers = table.size();
    // 0x20 to 0x7E inclusive is 95 codes.
    const uint32_t singles = 0x7E - 0x20 + 1;
    PutU16(table, 0x20);
    PutU16(table, singles);
    PutU16(table, 0);
    PutU16(table, 0); // range offset, filled below
    PutU16(table, 0x40);
    PutU16(table, 2);
    PutU16(table, 0);
    PutU16(table, 0);
    const size_t array = table.size();
    for (uint32_t i = 0; i < singles; ++i)
        PutU16(table, i == 0x41 - 0x20 ? 1 : 0);
    const size_t twoByte = table.size();
    PutU16(table, 6);
    PutU16(table, 7);
    // A range offset counts from its own field, six bytes into its sub-header; sub-header 1's
    // field is at headers + 14.
    SetU16(table, headers + 6, uint32_t(array - (headers + 6)));
    SetU16(table, headers + 8 + 6, uint32_t(twoByte - (headers + 8 + 6)));
    SetU16(table, 2, uint32_t(table.size()));
    Font font;
    font.cmap = Cmap({{3, 2, table}});
    auto body = Open(font);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x41, 17), 1u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x42, 17), 0u) << "a zero entry";
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x8140, 17), 6u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x8141, 17), 7u);
    // Sub-header 1 covers trail bytes 0x40 and 0x41 only, so 0x42 falls outside.
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x8142, 17), 0u) << "past the sub-header's range";
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x81, 17), 0u) << "a lead byte alone";
    // Lead byte 0x82 goes to sub-header 0, which does not take two-byte codes.
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x8240, 17), 0u) << "no lead byte";
}

// A one-chain "mort" with three zeroed 12-byte feature entries (the 36 bytes) and one subtable.
// Its coverage word 0x8004 sits at byte 58, the pair count at byte 68, and the from-to pairs start
// at byte 76, four bytes each; the tests patch those offsets.
Bytes Mort(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    Bytes out;
    PutU32(out, 0x00010000);
    PutU32(out, 1);
    PutU32(out, 1);
    PutU32(out, 0);
    PutU16(out, 3);
    PutU16(out, 1);
    out.append(36, '\0');
    PutU16(out, 0);
    PutU16(out, 0x8004);
    PutU32(out, 1);
    PutU16(out, 6);
    PutU16(out, 4);
    PutU16(out, uint32_t(pairs.size()));
    out.append(6, '\0');
    for (const auto& [from, to] : pairs) {
        PutU16(out, from);
        PutU16(out, to);
    }
    return out;
}

// A "GSUB" whose "vert" feature of the script "DFLT" substitutes each pair, through an
// extension lookup when asked.
Bytes Gsub(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool extension) {
    // Single substitution format 2: format, coverage offset (patched once known) and count, then
    // the substitutes; the coverage that follows lists the source glyphs, which are given in
    // rising order.
    Bytes single = U16s({2, 0, uint32_t(pairs.size())});
    for (const auto& p : pairs)
        PutU16(single, p.second);
    SetU16(single, 2, uint32_t(single.size()));
    PutU16(single, 1);
    PutU16(single, uint32_t(pairs.size()));
    for (const auto& p : pairs)
        PutU16(single, p.first);
    // The lookup header is four 16-bit fields, so its subtable offset of 8 points just past it;
    // with extension, an 8-byte extension header of format 1, type 1 and a 32-bit offset of 8
    // comes first.
    Bytes lookup = U16s({extension ? 7u : 1u, 0, 1, 8});
    if (extension) {
        lookup.append(U16s({1, 1}));
        PutU32(lookup, 8);
    }
    lookup.append(single);
    Bytes scripts = U16s({1});
    scripts.append("DFLT");
    // The script record's offset 8 skips the 2-byte count and 6-byte record; its default language
    // system at 4 has no required feature (0xFFFF) and one feature, index 0.
    scripts.append(U16s({8, 4, 0, 0, 0xFFFF, 1, 0}));
    Bytes features = U16s({1});
    features.append("vert");
    features.append(U16s({8, 0, 1, 0}));
    Bytes lookups = U16s({1, 4});
    lookups.append(lookup);
    // Version 1.0 and three list offsets make a 10-byte header, after which the lists follow in
    // order.
    Bytes out = U16s(
        {1, 0, 10, uint32_t(10 + scripts.size()), uint32_t(10 + scripts.size() + features.size())});
    return out + scripts + features + lookups;
}

TEST_F(TrueTypeFont, VerticalSubstitution) {
    Font font;
    font.tables["mort"] = Mort({{2, 6}, {3, 7}});
    // Two 4-byte pairs after the 76 bytes before the pairs make 84, past 76.
    ASSERT_GE(font.tables["mort"].size(), 77u);
    auto body = Open(font);
    // 0x42 maps to glyph 2 in the default "cmap"; only a vertical query applies the pair 2 to 6.
    EXPECT_EQ(body->CharToGlyph(TRUE, 0x42, 16), 6u);
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x42, 16), 2u);
    EXPECT_EQ(body->CharToGlyph(TRUE, 0x41, 16), 1u) << "no pair";

    font.tables["mort"] = Mort({}).substr(0, 76);
    EXPECT_EQ(Open(font)->CharToGlyph(TRUE, 0x42, 16), 2u) << "a 76-byte mort";
    Bytes overlong = Mort({{2, 6}});
    // A count of 5 with only one pair stored is refused as a whole, so no substitution happens.
    SetU16(overlong, 68, 5); // more pairs than the table holds
    font.tables["mort"] = overlong;
    EXPECT_EQ(Open(font)->CharToGlyph(TRUE, 0x42, 16), 2u);
    Bytes otherCoverage = Mort({{2, 6}});
    // Clearing the 0x8000 bit of the coverage leaves a subtable that vertical queries skip.
    SetU16(otherCoverage, 58, 0x0004);
    font.tables["mort"] = otherCoverage;
    EXPECT_EQ(Open(font)->CharToGlyph(TRUE, 0x42, 16), 2u);

    // With "mort" emptied, the "GSUB" "vert" lookup decides the substitution, both plain and
    // through an extension.
    font.tables["mort"] = Bytes();
    for (bool extension : {false, true}) {
        font.tables["GSUB"] = Gsub({{2, 5}, {4, 7}}, extension);
        body = Open(font);
        EXPECT_EQ(body->CharToGlyph(TRUE, 0x42, 16), 5u) << extension;
        EXPECT_EQ(body->CharToGlyph(TRUE, 0x44, 16), 7u) << extension;
        EXPECT_EQ(body->CharToGlyph(TRUE, 0x43, 16), 3u) << extension;
    }
    font.tables["GSUB"] = Gsub({{2, 5}}, false).substr(0, 30);
    EXPECT_EQ(Open(font)->CharToGlyph(TRUE, 0x42, 16), 2u) << "a cut GSUB";
}

// --- Preload, generations, stored forms -------------------------------------------------------

TEST_F(TrueTypeFont, PreloadReadsTheTablesAndGlyphZeroOnce) {
    Font font;
    // Glyph 0 is made composite so preloading it must also load glyph 2.
    font.glyphs[0] = CompositeGlyph({2});
    auto body = Open(font);
    GGlyphDescription description;
    description.codeKind = 17;
    body->Preload(description);
    EXPECT_TRUE(body->IsPreloaded());
    for (uint32_t table :
         {tttable::kCmap, tttable::kMaxp, tttable::kMort, tttable::kName, tttable::kOS2,
          tttable::kHead, tttable::kHhea, tttable::kHmtx, tttable::kVhea, tttable::kGsub})
        EXPECT_TRUE(body->TableCache()->IsHeld(table)) << table;
    // Absent "mort" is still held, at length 0.
    EXPECT_EQ(body->TableCache()->HeldLength(tttable::kMort), 0u);
    EXPECT_NE(body->GlyphCache()->Find(0), nullptr);
    EXPECT_NE(body->GlyphCache()->Find(2), nullptr) << "glyph 0's component";
    const uint32_t reads = body->FileReads();
    const DWORD generation = body->Generation();
    // A second preload reads nothing from the file and keeps the generation.
    body->Preload(description);
    EXPECT_EQ(body->FileReads(), reads);
    EXPECT_EQ(body->Generation(), generation);
}

TEST_F(TrueTypeFont, StoredBodiesReadTheSameFileAgain) {
    auto body = Open(Font(), 42);
    GGlyphDescription description;
    description.codeKind = 16;
    body->Preload(description);
    // Mapping and metrics run before saving so their caches are part of what is stored.
    EXPECT_EQ(body->CharToGlyph(FALSE, 0x43, 16), 3u);
    SHORT advance = 0, bearing = 0;
    body->HorizontalMetrics(3, advance, bearing);

    std::ostringstream out;
    {
        KvBinaryOutputStream stream(out);
        KvSaveObjectToStream(stream, body.get());
    }
    KvErrorCapture errors;
    std::istringstream in(out.str());
    KvBinaryInputStream stream(in);
    KvCollectable* read = nullptr;
    ASSERT_TRUE(KvRestoreObjectFromStream(stream, read));
    // Taken into ownership at once so the restored object is freed even if a later assertion stops
    // the test.
    std::unique_ptr<KvCollectable> owned(read);
    auto* restored = dynamic_cast<GTTMappedFontBody*>(read);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->FontId(), 42u);
    EXPECT_EQ(restored->Generation(), body->Generation());
    EXPECT_TRUE(restored->IsSameContents(body.get()));
    EXPECT_EQ(restored->CharToGlyph(FALSE, 0x43, 16), 3u);
    // The restored body answers without any file read, from the caches it was stored with.
    EXPECT_EQ(restored->FileReads(), 0u) << "all from the restored caches";
    EXPECT_NE(restored->GlyphCache()->Find(0), nullptr);

    // Restored over a changed file, the caches of the old font are dropped.
    Font changed;
    changed.checksum = 0x87654321;
    // The changed font has a new checksum and maps 0x41 to 0x45 from glyph 2, so 0x43 gives 4
    // where the old font gave 3.
    changed.cmap = Cmap({{3, 1, Format4({{0x41, 0x45, 2 - 0x41}})}});
    Bytes bytes = changed.File();
    // font0.ttf is the file this test's first Open wrote, so the stored body will find the changed
    // font there.
    WriteFile(dir_.file("font0.ttf"), bytes);
    std::istringstream again(out.str());
    KvBinaryInputStream stream2(again);
    KvCollectable* second = nullptr;
    ASSERT_TRUE(KvRestoreObjectFromStream(stream2, second));
    std::unique_ptr<KvCollectable> owned2(second);
    auto* fresh = dynamic_cast<GTTMappedFontBody*>(second);
    ASSERT_NE(fresh, nullptr);
    // Restored over the changed file, the body keeps no table cache and restarts at generation 0.
    EXPECT_EQ(fresh->TableCache(), nullptr);
    EXPECT_EQ(fresh->Generation(), 0u);
    EXPECT_EQ(fresh->CharToGlyph(FALSE, 0x43, 16), 4u) << "the new font's own mapping";
}

} // namespace
