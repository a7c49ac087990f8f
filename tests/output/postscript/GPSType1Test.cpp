// Type 1 sub-fonts: the definition with its encrypted Private header, charstrings converted
// from glyph outlines and the eexec sections that carry them, run in Ghostscript and taken
// apart by t1utils.
#include "output/postscript/GPSFontEncoding.h"
#include "output/postscript/GPSFontProcSets.h"

#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The glyph-outline interface's native records, little-endian, 16.16 points.
struct Outline {
    // The record stream being built; every multi-byte value is appended low byte first.
    std::vector<uint8_t> bytes;
    // Offset of the open contour's header. It starts at 0, so a Close on an empty stream writes
    // nothing because the size check fails.
    size_t contour = 0;

    // Appends the low 16 bits as two bytes, low byte first. U32 builds on it by writing the low
    // half and then the high half.
    void U16(uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Each coordinate is a 16.16 value: a zero fraction word, then the integer part as a 16-bit
    // two's-complement word. A point therefore takes 8 bytes, and x = -5 becomes 00 00 FB FF.
    void Point(int x, int y) {
        U16(0);
        U16(uint16_t(int16_t(x)));
        U16(0);
        U16(uint16_t(int16_t(y)));
    }
    // Patches the size of any contour still open, then starts a 16-byte header: a size
    // placeholder, the word 24 and the start point. PointsOf relies on this layout, reading the
    // point at +8 and records from +16.
    Outline& Contour(int x, int y) {
        Close();
        contour = bytes.size();
        U32(0); // its size, set when it closes
        U32(24);
        Point(x, y);
        return *this;
    }
    // A record is a type word, a point count and the points, so it takes 4 + 8n bytes. The tests
    // use type 1 for lines, 2 for quadratics and 0x83 for cubics.
    Outline& Record(uint16_t type, std::vector<std::pair<int, int>> points) {
        U16(type);
        U16(uint16_t(points.size()));
        for (auto [x, y] : points)
            Point(x, y);
        return *this;
    }
    // Writes the contour's byte length into its placeholder. The square in the tests closes at 16
    // + 4 + 3 * 8 = 44. Calling this again just rewrites the same value.
    void Close() {
        if (bytes.size() > contour) {
            const auto size = uint32_t(bytes.size() - contour);
            for (int i = 0; i < 4; ++i)
                bytes[contour + size_t(i)] = uint8_t(size >> (8 * i));
        }
    }
    std::vector<uint8_t> Done() {
        Close();
        return bytes;
    }
};

// The Type 1 decryption step: each plain byte is the cipher byte XOR the key's high byte. The key
// then advances from the cipher byte, not the plain one. The tests pass 4330 for charstrings and
// 55665 for eexec sections, the format's two standard keys.
std::string Decrypt(uint16_t key, const std::string& cipher) {
    std::string plain;
    for (char ch : cipher) {
        const auto c = uint8_t(ch);
        plain += char(c ^ (key >> 8));
        key = uint16_t((c + key) * 52845u + 22719u);
    }
    return plain;
}

// The charstring of an entry "/Gxx n RD <bytes> ND ", decrypted, without its lead bytes.
std::string CharStringOf(const std::string& entry) {
    // The slice starts after " RD " and stops before the trailing " ND ". Decrypting it and
    // dropping four bytes removes the charstring's lead bytes.
    const size_t rd = entry.find(" RD ");
    const std::string encrypted = entry.substr(rd + 4, entry.size() - rd - 4 - 4);
    return Decrypt(4330, encrypted).substr(4);
}

// A charstring program written out: numbers in their Type 1 form (checked on their own),
// operators as their codes.
struct Program {
    std::vector<uint8_t> bytes;
    // Each number is appended in the bytes EncodeType1Number writes (at most five, with the count
    // returned), then the operator's code. Returning *this lets a whole program be chained.
    Program& operator()(std::initializer_list<int32_t> numbers, std::vector<uint8_t> op) {
        for (int32_t n : numbers) {
            uint8_t out[5];
            bytes.insert(bytes.end(), out, out + EncodeType1Number(n, out));
        }
        bytes.insert(bytes.end(), op.begin(), op.end());
        return *this;
    }
};
// Charstring operator codes; sbw is the two-byte escape form 12 7.
const std::vector<uint8_t> kSbw = {12, 7}, kVMoveTo = {4}, kHLineTo = {6}, kVLineTo = {7},
                           kRLineTo = {5}, kRMoveTo = {21}, kCurve = {8}, kClose = {9}, kEnd = {14};

// The side bearing becomes sbw's first number and 700 its third. Moves and lines are relative: the
// first moveto is measured from (side bearing, 0), and every later one from the last point drawn.
// In the second case the second contour starts at (70, 20) after (40, 60), so it is 30 -40
// rmoveto. A zero step in x gives vmoveto or vlineto, a zero step in y gives hlineto, and a
// closing segment back to the start is left to closepath.
TEST(GPSType1Test, OutlinesBecomeCharStrings) {
    struct Case {
        const char* name;
        int32_t sideBearing;
        std::vector<uint8_t> outline;
        Program program;
    };
    const Case cases[] = {
        {"a square of lines: vertical and horizontal steps take one number", 100,
         Outline().Contour(100, 0).Record(1, {{600, 0}, {600, 500}, {100, 500}}).Done(),
         Program()({100, 0, 700, 0}, kSbw)({0}, kVMoveTo)({500}, kHLineTo)({500}, kVLineTo)(
             {-500}, kHLineTo)({}, kClose)({}, kEnd)},
        {"a diagonal line and a second contour", 0,
         Outline()
             .Contour(10, 20)
             .Record(1, {{40, 60}})
             .Contour(70, 20)
             .Record(1, {{70, 90}})
             .Done(),
         Program()({0, 0, 700, 0}, kSbw)({10, 20}, kRMoveTo)({30, 40}, kRLineTo)({}, kClose)(
             {30, -40}, kRMoveTo)({70}, kVLineTo)({}, kClose)({}, kEnd)},
        {"a quadratic segment: control points (P0 + 2Q) / 3 and (2Q + P2) / 3", 0,
         Outline().Contour(0, 0).Record(2, {{30, 60}, {90, 0}}).Done(),
         // (20, 40) and (50, 40), then (90, 0)
         Program()({0, 0, 700, 0}, kSbw)({0}, kVMoveTo)({20, 40, 30, 0, 40, -40},
                                                        kCurve)({}, kClose)({}, kEnd)},
        {"two controls imply their midpoint on the curve", 0,
         Outline().Contour(0, 0).Record(2, {{0, 60}, {60, 60}, {60, 0}}).Done(),
         // (0,0) (0,60) (30,60): (0,40) (10,60) (30,60); (30,60) (60,60) (60,0): (50,60)
         // (60,40) (60,0)
         Program()({0, 0, 700, 0}, kSbw)({0}, kVMoveTo)({0, 40, 10, 20, 20, 0}, kCurve)(
             {20, 0, 10, -20, 0, -40}, kCurve)({}, kClose)({}, kEnd)},
        {"cubic records go through as they are", 0,
         Outline().Contour(0, 0).Record(0x83, {{0, 30}, {30, 60}, {60, 60}}).Done(),
         Program()({0, 0, 700, 0}, kSbw)({0}, kVMoveTo)({0, 30, 30, 30, 30, 0},
                                                        kCurve)({}, kClose)({}, kEnd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entry;
        ASSERT_TRUE(BuildType1CharString(c.outline.data(), c.outline.size(), c.sideBearing, 0, 700,
                                         0x41, entry));
        // The count after the name includes the four lead bytes in front of the program; 0x41
        // appears as the name G41.
        EXPECT_EQ(entry.substr(0, entry.find(" RD ")),
                  "/G41 " + std::to_string(c.program.bytes.size() + 4));
        EXPECT_EQ(entry.substr(entry.size() - 4), " ND ");
        const std::string program = CharStringOf(entry);
        EXPECT_EQ(std::vector<uint8_t>(program.begin(), program.end()), c.program.bytes);
    }
}

TEST(GPSType1Test, MalformedOutlinesMakeNoEntry) {
    // The good outline is 36 bytes: size at 0, the 24 word at 4, the start point at 8, the record
    // type at 16, its count at 18 and its points from 20. Each corruption below edits one of these
    // fields.
    const std::vector<uint8_t> good = Outline().Contour(0, 0).Record(1, {{10, 0}, {10, 10}}).Done();
    std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 10), // a header cut short
        std::vector<uint8_t>(good.begin(), good.end() - 8),    // a record past its contour
    };
    std::vector<uint8_t> huge = good;
    huge[0] = 0xFF; // a contour larger than the outline
    bad.push_back(huge);
    std::vector<uint8_t> tiny = good;
    tiny[0] = 8; // a contour smaller than its header
    bad.push_back(tiny);
    std::vector<uint8_t> many = good;
    many[18] = 0xFF; // a record of more points than it holds
    bad.push_back(many);
    std::vector<uint8_t> kind = good;
    kind[16] = 7; // an unknown record type
    bad.push_back(kind);
    for (size_t i = 0; i < bad.size(); ++i) {
        // A refused outline must leave the output string as it was, with no partial entry.
        std::string entry = "untouched";
        EXPECT_FALSE(BuildType1CharString(bad[i].data(), bad[i].size(), 0, 0, 500, 1, entry)) << i;
        EXPECT_EQ(entry, "untouched") << i;
    }
}

// Glyph 0 is a two-point contour; glyph n (n from 1) names glyph n - 1 `fanOut` times.
struct NestedComposites {
    std::vector<std::vector<uint8_t>> glyphs;
    // Glyphs are TrueType glyf data. Glyph 0 has one contour ending at point 1, no instructions,
    // and two flags 0x31 (on-curve, x and y repeated), so both points sit at 0 0. Each composite
    // has contour count 0xFFFF and components flagged 0x0002 (offsets as x y values), with 0x0020
    // (more components) on all but the last. Each component names the level below it and has two
    // byte offsets of 0.
    explicit NestedComposites(int levels, int fanOut) {
        glyphs.push_back({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x31, 0x31});
        for (int level = 1; level <= levels; ++level) {
            std::vector<uint8_t> g = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
            for (int k = 0; k < fanOut; ++k) {
                const uint8_t more = k + 1 < fanOut ? 0x20 : 0;
                g.insert(g.end(), {0, uint8_t(more | 0x02), 0, uint8_t(level - 1), 0, 0});
            }
            glyphs.push_back(g);
        }
    }
    // The glyph-reading callback: an index past the table yields a null pointer and size 0.
    static std::pair<const uint8_t*, size_t> Of(void* datum, uint16_t glyph) {
        auto& all = static_cast<NestedComposites*>(datum)->glyphs;
        if (glyph >= all.size())
            return {nullptr, 0};
        return {all[glyph].data(), all[glyph].size()};
    }
};

TEST(GPSType1Test, NestedCompositesAreRefusedBeforeTheyCostTheEarth) {
    std::vector<uint8_t> outline;
    int16_t xMin = 0;
    // Three components of three: nine contours.
    NestedComposites small(2, 3);
    // Glyph 2 gives 3 copies of glyph 1, each with 3 copies of glyph 0, so 9 contours.
    ASSERT_TRUE(TrueTypeGlyphOutline(&NestedComposites::Of, &small, 2, outline, xMin));
    // Eight levels of eight components would be 16 million glyph reads: refused at once.
    NestedComposites huge(8, 8);
    // Eight levels of eight components would be 8^8 = 16,777,216 leaf reads.
    EXPECT_FALSE(TrueTypeGlyphOutline(&NestedComposites::Of, &huge, 8, outline, xMin));
}

// A composite's components drawn where each form of its records puts them. Glyph 1 is a
// triangle (0 0, 100 0, 0 200); the glyph drawn is `composite`, read as glyph 2; glyph 3 is
// the triangle at half size moved 100 to the right, for nesting.
struct PlacedComposite {
    std::vector<std::vector<uint8_t>> glyphs;
    explicit PlacedComposite(std::vector<uint8_t> composite) {
        glyphs.push_back({});
        // Flags 0x31, 0x33 and 0x27 make the x bytes +100 and -100 and the y byte +200, which
        // gives the points 0 0, 100 0 and 0 200.
        glyphs.push_back(
            {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0x31, 0x33, 0x27, 100, 100, 200});
        glyphs.push_back(std::move(composite));
        // Flags 0x000A are offsets plus one scale. The offsets are 100 and 0, and the scale is
        // 0x2000 in 2.14 form, that is 0.5.
        glyphs.push_back({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 1, 100, 0, 0x20, 0});
    }
    static std::pair<const uint8_t*, size_t> Of(void* datum, uint16_t glyph) {
        auto& all = static_cast<PlacedComposite*>(datum)->glyphs;
        if (glyph >= all.size())
            return {nullptr, 0};
        return {all[glyph].data(), all[glyph].size()};
    }
};

// The points of a native outline, contour by contour, in their order.
std::vector<std::vector<std::pair<int, int>>> PointsOf(const std::vector<uint8_t>& outline) {
    // Only each value's integer word is read (point + 2 and + 6); the zero fraction words are
    // skipped.
    const auto u16 = [&](size_t at) { return uint16_t(outline[at] | outline[at + 1] << 8); };
    const auto point = [&](size_t at) {
        return std::pair<int, int>{int16_t(u16(at + 2)), int16_t(u16(at + 6))};
    };
    std::vector<std::vector<std::pair<int, int>>> contours;
    size_t at = 0;
    while (at + 16 <= outline.size()) {
        // The contour's 32-bit size, taken as two words, marks where the next contour begins.
        const size_t end = at + (u16(at) | size_t(u16(at + 2)) << 16);
        contours.push_back({point(at + 8)});
        for (size_t r = at + 16; r + 4 <= end;) {
            const uint16_t count = u16(r + 2);
            for (uint16_t k = 0; k < count; ++k)
                contours.back().push_back(point(r + 4 + 8 * size_t(k)));
            // Steps over the record's type and count and its 8-byte points.
            r += 4 + 8 * size_t(count);
        }
        at = end;
    }
    return contours;
}

TEST(GPSType1Test, CompositesPlaceTheirComponentsByEachFormOfRecord) {
    using Points = std::vector<std::pair<int, int>>;
    struct Case {
        const char* form;
        std::vector<uint8_t> records; // after the composite's header
        Points points;                // the one contour, closed
        // The smallest x among the placed points, reported by TrueTypeGlyphOutline.
        int16_t xMin;
    };
    const Case cases[] = {
        {"byte offsets", {0, 0x02, 0, 1, 10, 0xFB}, {{10, -5}, {110, -5}, {10, 195}, {10, -5}}, 10},
        {"word offsets",
         {0, 0x03, 0, 1, 0x03, 0xE8, 0xF8, 0x30},
         {{1000, -2000}, {1100, -2000}, {1000, -1800}, {1000, -2000}},
         1000},
        {"point numbers: no offset",
         {0, 0x00, 0, 1, 3, 4},
         {{0, 0}, {100, 0}, {0, 200}, {0, 0}},
         0},
        {"a scale", {0, 0x0A, 0, 1, 4, 0, 0x20, 0}, {{4, 0}, {54, 0}, {4, 100}, {4, 0}}, 4},
        {"x and y scales",
         {0, 0x42, 0, 1, 0, 0, 0x60, 0, 0xC0, 0},
         {{0, 0}, {150, 0}, {0, -200}, {0, 0}},
         0},
        {"a two by two (a quarter turn)",
         {0, 0x82, 0, 1, 0, 0, 0, 0, 0x40, 0, 0xC0, 0, 0, 0},
         {{0, 0}, {0, 100}, {-200, 0}, {0, 0}},
         -200},
        {"nested: a scaled composite moved",
         {0, 0x0A, 0, 3, 0, 8, 0x80, 0},
         {{-200, 8}, {-300, 8}, {-200, -192}, {-200, 8}},
         -300},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> composite = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
        composite.insert(composite.end(), c.records.begin(), c.records.end());
        PlacedComposite font(composite);
        std::vector<uint8_t> outline;
        int16_t xMin = 0;
        ASSERT_TRUE(TrueTypeGlyphOutline(&PlacedComposite::Of, &font, 2, outline, xMin)) << c.form;
        EXPECT_EQ(PointsOf(outline), std::vector<Points>{c.points}) << c.form;
        EXPECT_EQ(xMin, c.xMin) << c.form;
    }
}

TEST(GPSType1Test, ACompositeNamingItselfIsRefused) {
    // Glyph 2 names itself, after the triangle: the walk ends at its depth limit.
    PlacedComposite font(
        {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22, 0, 1, 0, 0, 0, 0x02, 0, 2, 0, 0});
    std::vector<uint8_t> outline;
    int16_t xMin = 0;
    EXPECT_FALSE(TrueTypeGlyphOutline(&PlacedComposite::Of, &font, 2, outline, xMin));
    // CompositeComponents lists a composite's direct component indices in record order, without
    // following them.
    EXPECT_EQ(CompositeComponents(font.glyphs[2].data(), font.glyphs[2].size()),
              (std::vector<uint16_t>{1, 2}));
}

TEST(GPSType1Test, TheDefinitionsLayout) {
    // The header is checked as even-length, uppercase hex, then decoded and decrypted with the
    // eexec key.
    const std::string header = Type1PrivateHeaderHex();
    ASSERT_EQ(header.size() % 2, 0u);
    EXPECT_EQ(header.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::string plain;
    for (size_t i = 0; i < header.size(); i += 2)
        plain += char(std::stoi(header.substr(i, 2), nullptr, 16));
    plain = Decrypt(55665, plain);
    EXPECT_EQ(plain.substr(0, 4), "\x47\x24\xB5\xCA");
    EXPECT_EQ(plain.substr(4, 13), "dup/Private 8");
    const size_t notdef = plain.find("/.notdef 8 RD ");
    ASSERT_NE(notdef, std::string::npos);
    // The .notdef charstring is 8 bytes: four lead bytes and a four-byte program.
    EXPECT_EQ(Decrypt(4330, plain.substr(notdef + 14, 8)).substr(4), "\x8B\x8B\x0D\x0E")
        << "0 0 hsbw endchar";
    EXPECT_EQ(plain.substr(notdef + 14 + 8),
              " ND end end put put dup/FontName get exch definefont pop mark currentfile\r\n"
              "closefile ");

    // The closing line builds its names from the last two numbers, 5 and 1, as 005001. The
    // arguments 1000 0 0 give F000000 in the Ghostscript test.
    const std::string text = Type1SubFontDefinition(2048, 1, 5, header);
    const std::string head = "\r\n\r\n2048 1 5 DefineNewType1Font\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string zeros(64, '0');
    const std::string tail = "cleartomark\r\n/F005001 /DDL005001 t1mF \r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    size_t zeroLines = 0, hexLines = 0;
    // Each step jumps to just past the next CRLF; every line between head and tail is either 64
    // zeros or hex of at most 64 characters.
    for (size_t at = head.size(); at < text.size() - tail.size(); at = text.find("\r\n", at) + 2) {
        const std::string line = text.substr(at, text.find("\r\n", at) - at);
        EXPECT_LE(line.size(), 64u);
        (line == zeros ? zeroLines : hexLines)++;
    }
    EXPECT_EQ(zeroLines, 8u);
    EXPECT_EQ(hexLines, (header.size() + 63) / 64);
    // With no header, the hex lines and the eight zero lines both go, leaving only the tail.
    EXPECT_EQ(Type1SubFontDefinition(2048, 1, 5, ""), tail) << "without a header";
}

TEST(GPSType1Test, ABlockIsSentBeforeAnEntryThatWouldNotFit) {
    // Add buffers entries and returns text only when it sends out the section built so far.
    Type1GlyphBlock block(0, 0);
    const std::string entry(10000, 'x');
    EXPECT_EQ(block.Add(entry), "");
    EXPECT_EQ(block.Add(entry), "");
    EXPECT_EQ(block.Add(entry), "");
    const std::string first = block.Add(entry);
    EXPECT_EQ(first.substr(0, 19), "currentfile eexec\r\n") << "the fourth entry would overrun";
    const std::string big(40000, 'y');
    // Adding the large entry sends out the section holding the fourth entry. The large entry is
    // then held alone until Finish.
    EXPECT_NE(block.Add(big), "") << "a large entry goes in a section of its own";
    const std::string last = block.Finish();
    EXPECT_NE(last, "");
    // Once its section has been sent, Finish has nothing left to send.
    EXPECT_EQ(block.Finish(), "");
    // Each section holds at most its limit of plaintext but the large entry's.
    const size_t firstHex = first.size() - 19 - 8 * 66 - 13;
    EXPECT_LE(firstHex / 66 * 64 / 2, Type1GlyphBlock::kLimit);
}

// A sub-font of a square glyph defined, filled and shown in Ghostscript.
TEST(GPSType1Test, GhostscriptShowsADownloadedGlyph) {
    const std::vector<uint8_t> square =
        Outline().Contour(100, 0).Record(1, {{600, 0}, {600, 500}, {100, 500}}).Done();
    std::string entry;
    ASSERT_TRUE(BuildType1CharString(square.data(), square.size(), 100, 0, 700, 0x41, entry));
    Type1GlyphBlock block(0, 0);
    std::string section = block.Add(entry);
    section += block.Finish();
    std::string job =
        std::string(Type1ProcSet()) + Type1SubFontDefinition(1000, 0, 0, Type1PrivateHeaderHex()) +
        section +
        "/F000000 findfont 100 scalefont setfont\n"
        "200 400 moveto (A) show currentpoint pop 270 sub abs 0.01 gt {(bad advance) =} if\n"
        "showpage\n";
    TempDir dir;
    WriteFile(dir.file("job.ps"), job);
    const CommandResult run =
        RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + dir.file("job.ps"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("bad"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    int left = 0, bottom = 0, right = 0, top = 0;
    const size_t at = run.output.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos) << run.output;
    // In sscanf "%%" matches one literal percent sign, so the format matches "%%BoundingBox:".
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &left, &bottom,
                          &right, &top),
              4);
    // The shown font turns y over for the driver's page, so on this plain page the glyph
    // hangs below the baseline: x 210 to 260, y 350 to 400.
    EXPECT_NEAR(left, 210, 1);
    // In x, the square's 100 to 600 units at 0.1 per unit fall at 210 to 260.
    EXPECT_NEAR(right, 260, 1);
    EXPECT_NEAR(bottom, 350, 1);
    EXPECT_NEAR(top, 400, 1);

    // t1utils takes the sections apart: the definition's, cut from the job, and the glyph's
    // section with the same Private opener in front of its entries.
    auto disassemble = [&](const std::string& eexecPart) {
        // Wraps an eexec part in a minimal PFA prologue so that t1disasm can read it.
        WriteFile(dir.file("font.pfa"), "%!PS-AdobeFont-1.0: DDL000000\n/FontName /DDL000000 def\n"
                                        "/FontType 1 def\ncurrentfile eexec\r\n" +
                                            eexecPart);
        return RunCommand("t1disasm " + dir.file("font.pfa")).output;
    };
    const std::string definition = Type1SubFontDefinition(1000, 0, 0, Type1PrivateHeaderHex());
    // The hex starts just past the 20 characters of "DefineNewType1Font\r\n".
    const size_t hexStart = definition.find("DefineNewType1Font\r\n") + 20;
    const std::string header = disassemble(definition.substr(hexStart));
    for (const char* part : {"/Private", "/BlueValues", "/.notdef", "hsbw", "endchar"})
        EXPECT_NE(header.find(part), std::string::npos) << part << "\n" << header;

    std::string hex;
    // Skips the section's eexec line and gathers hex lines up to the first line of 64 zeros.
    for (size_t line0 = section.find("\r\n") + 2; line0 < section.size();
         line0 = section.find("\r\n", line0) + 2) {
        const std::string line = section.substr(line0, section.find("\r\n", line0) - line0);
        if (line == std::string(64, '0'))
            break;
        hex += line;
    }
    std::string plain;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        plain += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    plain = Decrypt(55665, plain);
    const size_t first = plain.find("/G41");
    // The glyph entries run from /G41 up to the section's closing "end end mark".
    const size_t last = plain.find("end end mark");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    // The header's own plaintext around the glyph's entries, in place of its .notdef.
    std::string opener;
    const std::string headerHex = Type1PrivateHeaderHex();
    for (size_t i = 0; i + 1 < headerHex.size(); i += 2)
        opener += char(std::stoi(headerHex.substr(i, 2), nullptr, 16));
    opener = Decrypt(55665, opener);
    const size_t notdef = opener.find("/.notdef");
    // The header's plaintext up to its .notdef entry comes first, still with its lead bytes. Next
    // come the glyph entries, with their trailing " ND ". Last comes the header's text from "end
    // end" onward. Re-encrypting the whole with the eexec key makes a section t1disasm can decode.
    const std::string rewrapped = opener.substr(0, notdef) + plain.substr(first, last - first) +
                                  opener.substr(opener.find(" ND end end") + 4);
    std::string rehex;
    Type1Encrypt(Type1Cipher::kEexecKey, reinterpret_cast<const uint8_t*>(rewrapped.data()),
                 rewrapped.size(), rehex);
    const std::string glyph =
        disassemble(rehex + "\r\n" + std::string(512, '0') + "\r\ncleartomark\r\n");
    for (const char* part : {"/G41", "100 0 700 0 sbw", "0 vmoveto", "500 hlineto", "500 vlineto",
                             "-500 hlineto", "closepath", "endchar"})
        EXPECT_NE(glyph.find(part), std::string::npos) << part << "\n" << glyph;
}

} // namespace
