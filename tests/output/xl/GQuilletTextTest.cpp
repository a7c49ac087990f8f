#include "output/xl/GQuillet.h"

#include "graphics/text/GTextStringGraphic.h"
#include "output/SymbolSets.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/output/xl/QuilletTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace xltest;

struct PageJob : Job {
    PageJob() {
        Start();
        StartPage();
        Mark();
    }
};

// A bitmap font of characters 32 to `last` in character set 3, whose every glyph is an 8 x 2
// cell of two 32-bit rows.
TestTextFont* BitmapFont(const char* name, WORD last = 126, SHORT size = 100) {
    GTextMetrics metrics = AsciiMetrics();
    metrics.lastChar = last;
    metrics.height = size;
    metrics.long4 = 3;
    GTextAngleBlock angles;
    angles.value2 = GXLFontList::kBitmapKind;
    auto* font = new TestTextFont(new TestTextFontBody(metrics, name, new TestWidthSource, angles),
                                  nullptr, 2);
    font->glyphCell = {1, 2, 8, 2};
    font->glyphBits = {0xFF, 0, 0, 0, 0x81, 0, 0, 0};
    return font;
}

// A text graphic of the characters at x 10, 20, 30, ... on y 50; the font is the graphic's.
struct Text {
    Text(TestTextFont* textFont, std::u16string characters) : chars(std::move(characters)) {
        std::vector<GShortPoint> positions;
        for (size_t i = 0; i < chars.size(); ++i)
            positions.push_back({SHORT(10 + 10 * i), 50});
        graphic = std::make_unique<GTextStringGraphic>(
            textFont, reinterpret_cast<const WCHAR*>(chars.data()), 0, 2, positions.data(),
            ULONG(chars.size()), nullptr);
        graphic->OwnBorrowedData();
    }
    std::u16string chars;
    std::unique_ptr<GTextStringGraphic> graphic;
};

TEST(GQuilletText, SymbolSetsAndBitmapFontMemory) {
    const struct {
        LONG code;
        WORD set;
    } sets[] = {{1, 1},    {2, 2},      {3, 621},    {4, 629},  {5, 293},  {6, 180},
                {7, 295},  {8, 296},    {9, 310},    {10, 0},   {11, 0},   {12, 620},
                {13, 0},   {14, 306},   {15, 628},   {16, 590}, {17, 619}, {18, 579},
                {19, 643}, {20, 616},   {21, 616},   {22, 584}, {23, 596}, {24, 0},
                {52, 0},   {53, 18540}, {54, 18604}, {55, 460}, {56, 0},   {0, 0}};
    for (const auto& c : sets)
        EXPECT_EQ(SymbolSetOfKind(c.code), c.set) << c.code;

    // Pages of 256 characters, one more from 256 on, and the budget's mode in 1,024 bytes.
    EXPECT_EQ(GQuillet::BitmapFontNeed(1024, 1), 6802u);
    EXPECT_EQ(GQuillet::BitmapFontNeed(95, 1), 2 * 1024u + 658);
    EXPECT_EQ(GQuillet::BitmapFontNeed(256, 0), 2 * 1024u + 658);
}

TEST(GQuilletText, ABitmapFontIsSentOnceAndSelectedOnce) {
    PageJob job;
    Text first(BitmapFont("Serif"), u"AB");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(first.graphic.get()), 0);
    XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x4F, 0x50, 0x50, 0x50, 0x51, 0x52, 0x53,
                                                  0x53, 0x54, 0x6F, 0x6B, 0xA8}));
    // The header: name and format, the descriptor, the resolutions and the end.
    EXPECT_EQ(read.operators[1].value(0xA8).text(), "0BMSerif");
    EXPECT_EQ(read.operators[1].value(0xA9).number(), 0);
    EXPECT_EQ(read.operators[2].value(0xA7).number(), 8);
    EXPECT_EQ(read.operators[2].data, (Bytes{0, 0, 0x02, 0x6D, 0xFE, 0, 0, 95}));
    EXPECT_EQ(read.operators[3].data, (Bytes{'B', 'R', 0, 0, 0, 4, 0x02, 0x58, 0x02, 0x58}));
    EXPECT_EQ(read.operators[4].data, (Bytes{0xFF, 0xFF, 0, 0, 0, 0}));
    // Each character: its code, its length + 10, the cell and the rows.
    EXPECT_EQ(read.operators[6].value(0xA8).text(), "0BMSerif");
    EXPECT_EQ(read.operators[7].value(0xA2).number(), 'A');
    EXPECT_EQ(read.operators[7].value(0xA3).number(), 18);
    EXPECT_EQ(read.operators[7].data,
              (Bytes{0, 0, 0, 1, 0, 2, 0, 8, 0, 2, 0xFF, 0, 0, 0, 0x81, 0, 0, 0}));
    // The selection: name, size and symbol set 621.
    EXPECT_EQ(read.operators[10].value(0xA8).text(), "0BMSerif");
    EXPECT_FLOAT_EQ(read.operators[10].value(0xA6).real(), 100.0f);
    EXPECT_EQ(read.operators[10].value(0xAA).number(), 621);
    EXPECT_EQ(read.operators[11].value(0x4C).number(0), 10);
    EXPECT_EQ(read.operators[11].value(0x4C).number(1), 50);
    // The text graphic's characters are 16-bit: a 16-bit array, low bytes first.
    EXPECT_EQ(read.operators[12].value(0xAB).tag, 0xC9);
    EXPECT_EQ(read.operators[12].value(0xAB).bytes, (Bytes{'A', 0, 'B', 0}));
    EXPECT_EQ(read.operators[12].value(0xAF).bytes, (Bytes{10, 0})) << "advances as bytes";

    // The record holds the header's charge and the characters', from the printer's memory.
    auto* ref = dynamic_cast<GXLFontRef*>(first.graphic->GetFont()->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Bytes(), 24u + (2 * 1024 + 658 - 8) + 2 * 18);
    EXPECT_EQ(job.driver.GetMemoryUsed(), ref->Bytes());
    EXPECT_EQ(ref->LastUse(), job.driver.GetUseCounter());

    // The same font again, one character new: only that character, no header, no selection.
    job.Mark();
    Text second(BitmapFont("Serif"), u"BC");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(second.graphic.get()), 0);
    read = job.ReadSinceMark();
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x52, 0x53, 0x54, 0x6B, 0xA8}));
    EXPECT_EQ(read.operators[2].value(0xA2).number(), 'C');
    EXPECT_EQ(job.driver.GetFontList()->Count(), 1u);

    // Removing the current font: 0x55 with its name, and the next text selects it again.
    job.Mark();
    job.driver.DeleteFontByName(KvCString("0BMSerif"));
    EXPECT_EQ(job.driver.GetCurrentFontName(), KvCString(GQuillet::kNoFont));
    job.driver.VisitTextStringGraphic(first.graphic.get());
    read = job.ReadSinceMark();
    ASSERT_FALSE(read.operators.empty());
    EXPECT_EQ(read.operators[0].code, 0x55);
    EXPECT_EQ(read.operators[0].value(0xA8).text(), "0BMSerif");
    const std::vector<uint8_t> codes = read.codes();
    EXPECT_EQ(codes.back(), 0xA8);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x6F), codes.end());

    // The whole job reads back, the fonts removed at its end.
    job.EndPage();
    job.End();
    const XlStreamContents all =
        ReadXlStream(Bytes(job.recording.bytes.begin(), job.recording.bytes.end()));
    EXPECT_TRUE(all.ok) << all.error;
}

TEST(GQuilletText, ALargeRangeCountsAThousandAndTwentyFourCharacters) {
    PageJob job;
    Text text(BitmapFont("Wide", 1500), u"A");
    job.driver.VisitTextStringGraphic(text.graphic.get());
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_GE(read.operators.size(), 3u);
    EXPECT_EQ(read.operators[2].data, (Bytes{0, 0, 0x02, 0x6D, 0xFE, 0, 0x04, 0x00}));
    auto* ref = dynamic_cast<GXLFontRef*>(text.graphic->GetFont()->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->CharacterCount(), 1024);
}

TEST(GQuilletText, AFontWithoutGlyphBitmapsIsNotDrawn) {
    PageJob job;
    GTextAngleBlock angles;
    angles.value2 = GXLFontList::kOutlineKind;
    GTextMetrics metrics = AsciiMetrics();
    Text text(
        new TestTextFont(new TestTextFontBody(metrics, "Outline", new TestWidthSource, angles),
                         nullptr, 2),
        u"A");
    EXPECT_EQ(job.driver.VisitTextStringGraphic(text.graphic.get()), 0);
    EXPECT_TRUE(job.SinceMark().empty());
}

// A font that came without its body (the job's font database did not give it back: a spooled
// page's font file was lost) is not drawn either, but refused, so that the job fails rather
// than leave the text out.
TEST(GQuilletText, AFontWithoutItsBodyIsRefused) {
    PageJob job;
    Text text(new TestTextFont(nullptr, nullptr, 2), u"A");
    EXPECT_EQ(job.driver.VisitTextStringGraphic(text.graphic.get()), GQuillet::kTextNotDrawn);
    EXPECT_TRUE(job.SinceMark().empty());
}

} // namespace
