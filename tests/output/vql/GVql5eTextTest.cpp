// The VQL 5 driver's text: how a text's font is realised and routed, how its characters are
// placed (as a run, one by one at positioned cursors, or as labels), and the font-choice
// answers.
#include "tests/output/vql/VqlTextTestSupport.h"

#include "graphics/GControlCommands.h"
#include "graphics/GTextString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vqltest::Texts;
using vqltext::TextJob;

size_t IndexOf(const Texts& texts, const std::string& text) {
    return size_t(std::find(texts.begin(), texts.end(), text) - texts.begin());
}
bool Has(const Texts& texts, const std::string& text) {
    return IndexOf(texts, text) < texts.size();
}

// A text of 8-bit or 16-bit characters of the kind given.
struct OwnText {
    OwnText(const std::u16string& characters, LONG width, LONG kind) {
        for (char16_t c : characters) {
            if (width == 1) {
                bytes.push_back(char(c));
            } else {
                bytes.push_back(char(c & 0xFF));
                bytes.push_back(char(c >> 8));
            }
        }
        text = std::make_unique<GTextString>(
            GTextBuffer{0, nullptr, bytes.data(), ULONG(characters.size())},
            WORD(characters.size()), width, kind);
    }
    std::string bytes;
    std::unique_ptr<GTextString> text;
};

// Advances of `step` dots for n characters.
std::unique_ptr<GTextEscapements> Advances(size_t n, SHORT step) {
    auto* xs = new GShortTable(ULONG(n));
    for (size_t i = 0; i < n; ++i)
        xs->Set(ULONG(i), step);
    return std::make_unique<GTextEscapements>(xs, nullptr, WORD(n));
}

} // namespace

TEST(GVql5eText, RoutingToTheBitmapLabelPath) {
    struct Case {
        const char* name;
        std::vector<DWORD> bits;
        WORD lastChar;
        LONG renderFlags;
        WORD requestedWeight;
        bool labelPath;
    };
    const std::vector<Case> cases = {
        {"codes above 255 without the flag", {1, 2}, 300, 0, 400, true},
        {"codes above 255 with the flag",
         {1, 2},
         300,
         GTextFontFace::kWideCodesAllowed,
         400,
         false},
        {"synthetic bold", {1, 2}, 126, 0, 700, true},
        {"label-capable printer", {0, 1, 2}, 300, 0, 700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextJob job(c.bits, {}, vqltext::Metrics(32, c.lastChar));
        job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
        job.keeper->face.renderFlags = c.renderFlags;
        job.keeper->face.requestedWeight = c.requestedWeight;
        job.keeper->glyphCell = {0, 0, 32, 4};
        job.keeper->glyphBits = std::vector<BYTE>(16, 0xF0);
        ASSERT_EQ(job.Text(u"AB", 4), 0);
        const Texts texts = job.SinceMark();
        auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(job.keeper->CacheObject());
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->Font()->IsLabelFont(), c.labelPath);
        if (c.labelPath) {
            // One block header for codes 0 to 255, then each character in its block, and the
            // characters printed in VQL mode at their places.
            EXPECT_EQ(Texts(texts.begin(), texts.begin() + 3),
                      (Texts{"ESC*c1001D", "ESC)s68W[68]", "ESC*c1001D"}));
            EXPECT_TRUE(Has(texts, "ESC*c65E"));
            EXPECT_TRUE(Has(texts, "ESC*c66E"));
            EXPECT_TRUE(Has(texts, "ESC*p900x1000Y"));
            EXPECT_TRUE(Has(texts, "ESC(1001X"));
            EXPECT_LT(IndexOf(texts, "ESC(1001X"), IndexOf(texts, "A"));
        } else {
            EXPECT_TRUE(Has(texts, "ESC*c1001D"));
            EXPECT_TRUE(Has(texts, c.bits[0] == 0 ? "ESC)s90W[90]" : "ESC)s68W[68]"));
            EXPECT_TRUE(Has(texts, "ESC(1001X"));
        }
    }
}

// A font that came without its body (the job's font database did not give it back: a spooled
// page's font file was lost) is refused on both of a text's roads, on a printer that takes
// soft-font characters in labels and on one that does not: nothing is sent, and the job
// fails rather than leave the text out.
TEST(GVql5eText, AFontWithoutItsBodyIsRefused) {
    for (const std::vector<DWORD>& bits : {std::vector<DWORD>{1, 2}, std::vector<DWORD>{0, 1, 2}}) {
        TextJob job(bits);
        auto* bodiless = new vqltext::Font;
        bodiless->face = vqltext::Face(GTextFontFace::kBitmapData);
        const std::u16string characters = u"AB";
        const GShortPoint positions[] = {{1000, 1000}, {1050, 1000}};
        EXPECT_EQ(job.Send(new GTextStringGraphic(bodiless, characters.data(), FALSE, 4, positions,
                                                  2, nullptr)),
                  GVql5e::kTextNotDrawn);
        EXPECT_TRUE(job.SinceMark().empty());
    }
}

TEST(GVql5eText, LabelPathPrintsACutCharacterAsALabelOfItsBlocksFont) {
    // No label capability and synthetic italic: the label path. The clip cuts the first
    // character; a rotation is in force in DVL/2 and comes back after the label.
    TextJob job({1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    job.keeper->face.wantsItalic = 1;
    job.keeper->glyphCell = {0, 0, 32, 4};
    job.keeper->glyphBits = std::vector<BYTE>(16, 0xF0);
    job.driver.SetRotation(90);
    job.Mark();
    const GShortRect clip{1020, 0, 4000, 4000};
    ASSERT_EQ(job.Text(u"AB", 4, 1000, 1000, 50, &clip), 0);
    const Texts texts = job.SinceMark();
    const size_t label = IndexOf(texts, "LBA");
    ASSERT_LT(label, texts.size());
    ASSERT_GE(label, 6u);
    EXPECT_EQ(
        Texts(texts.begin() + long(label) - 6, texts.begin() + long(label) + 4),
        (Texts{"DI", "PU1000,1000", "LO21", "RO", "SB1", "FI1001", "LBA", "RO90", "SB", "ESC%0A"}));
    // B wholly visible: in VQL mode at its place, in its block's font.
    const size_t cursor = IndexOf(texts, "ESC*p950x1000Y");
    ASSERT_LT(cursor, texts.size());
    EXPECT_LT(label, cursor);
    EXPECT_EQ(Texts(texts.begin() + long(cursor), texts.end()),
              (Texts{"ESC*p950x1000Y", "ESC(1001X", "B"}));
    // The cut character's label reads byte for byte.
    EXPECT_NE(job.Bytes().find("DI;PU1000,1000;LO21;RO;SB1FI1001;LBA\x03;RO90SB;"),
              std::string::npos);
}

TEST(GVql5eText, LabelPathNumbersBlocksInTextOrderWhateverTheClip) {
    // The first character (block 1) lies wholly outside the clip and is not sent, yet its
    // block takes the first id; the visible A of block 0 goes in the second.
    TextJob job({1, 2}, {}, vqltext::Metrics(32, 331));
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    job.keeper->face.wantsItalic = 1;
    job.keeper->glyphCell = {0, 0, 32, 4};
    job.keeper->glyphBits = std::vector<BYTE>(16, 0xF0);
    job.Mark();
    const GShortRect clip{1020, 0, 4000, 4000};
    ASSERT_EQ(job.Text(u"\u0101A", 4, 900, 1000, 200, &clip), 0);
    const Texts texts = job.SinceMark();
    EXPECT_FALSE(Has(texts, "ESC*c1001D"));
    EXPECT_TRUE(Has(texts, "ESC*c1002D"));
    EXPECT_TRUE(Has(texts, "ESC(1002X"));
}

TEST(GVql5eText, AnAbortedJobLeavesTheNextOneItsFirstSoftFontNumber) {
    TextJob job({1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    // The name of the record a text of the font is realised in.
    const auto recordName = [&job]() -> std::string {
        if (job.Text(u"A", 4) != 0)
            return "the text failed";
        auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(job.keeper->CacheObject());
        return ref ? ref->Font()->Name().data() : "no record";
    };
    EXPECT_EQ(recordName(), "0BMFace");
    job.Send(new GJobAbort);
    delete job.keeper->TakeCacheObject();
    ASSERT_EQ(job.Start(vqltest::DocumentSettings({}, 600, 600)), 0);
    ASSERT_EQ(job.StartPage(vqltest::PageSettings({}, vqltest::MediaWithOrigin(100))), 0);
    EXPECT_EQ(recordName(), "0BMFace");
}

TEST(GVql5eText, ATrueTypeFontTooLargeForSixteenBitSizesGoesAsABitmapFont) {
    ttwriter::Font writer;
    writer.tables["hmtx"] = std::string(70000, 'x');
    TempDir dir;
    ttwriter::WriteFile(dir.file("f.ttf"), writer.File());
    for (const bool label : {false, true}) {
        SCOPED_TRACE(label);
        TextJob job(label ? std::vector<DWORD>{0, 1, 2} : std::vector<DWORD>{1, 2});
        job.keeper->face = vqltext::Face(GTextFontFace::kOutlineData | GTextFontFace::kBitmapData);
        job.keeper->file = vqltext::FileOf(dir.file("f.ttf"));
        ASSERT_EQ(job.Text(u"AB", 4), 0);
        auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(job.keeper->CacheObject());
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->Kind(), label ? GVqlDownloadedFont::kTrueType : GVqlDownloadedFont::kBitmap);
    }
}

TEST(GVql5eText, ARecordMadeInvalidIsDroppedByTheNextText) {
    // What the destruction of a list does to its records: the font's next text lets go of
    // it and realises the font anew.
    TextJob job({1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    ASSERT_EQ(job.Text(u"A", 4), 0);
    auto* first = dynamic_cast<GVqlDownloadedFontRef*>(job.keeper->CacheObject());
    ASSERT_NE(first, nullptr);
    // Another handle keeps the record alive while the font lets go of it.
    const std::unique_ptr<GVqlDownloadedFontRef> held = first->NewRef();
    held->Font()->Deactivate();
    job.Mark();
    ASSERT_EQ(job.Text(u"A", 4), 0);
    auto* second = dynamic_cast<GVqlDownloadedFontRef*>(job.keeper->CacheObject());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->Font(), held->Font());
    EXPECT_TRUE(second->IsValid());
    const Texts texts = job.SinceMark();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ESC*c1002D"), texts.end());
}

TEST(GVql5eText, LabelCapablePrinterParsesOneBytePerCharacter) {
    ttwriter::Font writer;
    TempDir dir;
    ttwriter::WriteFile(dir.file("f.ttf"), writer.File());
    TextJob job({0, 1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kOutlineData);
    job.keeper->file = vqltext::FileOf(dir.file("f.ttf"));
    ASSERT_EQ(job.Text(u"ABC", 4), 0);
    const Texts texts = job.SinceMark();
    // The header, glyph 0, the characters A to C (glyphs 1 to 3), the selection, then the
    // text: ESC "&t00P", the cursor and the run.
    EXPECT_EQ(texts[0], "ESC*c1001D");
    EXPECT_TRUE(Has(texts, "ESC*c65E"));
    EXPECT_TRUE(Has(texts, "ESC*c67E"));
    const size_t parsing = IndexOf(texts, "ESC&t00P");
    ASSERT_LT(parsing, texts.size());
    EXPECT_LT(IndexOf(texts, "ESC(1001X"), parsing);
    EXPECT_EQ(Texts(texts.begin() + long(parsing), texts.end()),
              (Texts{"ESC&t00P", "ESC*p900x1000Y", "ABC"}));
}

TEST(GVql5eText, CharacterCutByTheClipGoesAsALabelAndTheNextReturnsToTheCursor) {
    TextJob job({0, 1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    job.keeper->face.fixedPitch = 0;
    // The clip's left edge runs through the first character's cell (1000 to 1049).
    const GShortRect clip{1020, 0, 4000, 4000};
    ASSERT_EQ(job.Text(u"ABC", 4, 1000, 1000, 50, &clip), 0);
    const Texts texts = job.SinceMark();
    const size_t label = IndexOf(texts, "LBA");
    ASSERT_LT(label, texts.size());
    // A two-byte text's label of a one-byte code goes in label mode 0.
    EXPECT_EQ(Texts(texts.begin() + long(label) - 4, texts.begin() + long(label) + 1),
              (Texts{"LO21", "FI1001", "PU1000,1000", "LM0", "LBA"}));
    // B at 1,050 (device 950) after the label: out of DVL/2 and the cursor set again.
    const size_t cursor = IndexOf(texts, "ESC*p950x1000Y");
    ASSERT_LT(cursor, texts.size());
    EXPECT_LT(label, cursor);
    // Each character moves the cursor on.
    EXPECT_EQ(Texts(texts.begin() + long(cursor), texts.end()),
              (Texts{"ESC*p950x1000Y", "B", "ESC*p1000X", "C"}));
}

TEST(GVql5eText, RunsControlCharactersAndTwoByteChunks) {
    TextJob job({1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kOutlineData);
    GVql5e::TextFont font = GVql5e::ReadTextFont(job.keeper.get());
    font.face = vqltext::Face(GTextFontFace::kOutlineData);
    GVqlDownloadedFont record(&job.driver, &job.driver);
    record.SetState(GVqlDownloadedFont::kTrueType);

    // A run whose first character is wholly visible: ESC "&p" and the count before it.
    OwnText cr(u"A\rB", 1, 4);
    auto advances = Advances(3, 50);
    job.driver.WriteText(font, record, *cr.text, {1000, 1000}, advances.get(), false, nullptr);
    EXPECT_EQ(job.BytesSinceMark(), "\x1B*p900x1000Y\x1B&p3XA\rB");

    // The first character outside the printable area: no run; it is skipped, and each
    // control character goes on its own.
    job.Mark();
    job.driver.WriteText(font, record, *cr.text, {50, 1000}, advances.get(), false, nullptr);
    EXPECT_EQ(job.BytesSinceMark(), "\x1B*p0x1000Y\x1B&p1X\r\x1B*p50XB");

    // Two-byte codes in a run: chunks of 126 or 127 bytes and a shorter last one.
    std::u16string wide(u"\r");
    wide.append(100, u'\x8041');
    OwnText two(wide, 2, 2);
    auto many = Advances(wide.size(), 20);
    job.Mark();
    job.driver.WriteText(font, record, *two.text, {200, 1000}, many.get(), true, nullptr);
    const std::string bytes = job.BytesSinceMark();
    EXPECT_EQ(bytes.substr(0, 15), "\x1B*p100x1000Y\x1B&p");
    EXPECT_NE(bytes.find("\x1B&p127X\r\x80\x41"), std::string::npos);
    EXPECT_NE(bytes.find("\x1B&p74X\x80\x41"), std::string::npos);

    // Outside a run, a two-byte code with a byte below 0x20 (here the escape byte) goes as
    // transparent data.
    OwnText escape(u"\x1B41\x4142", 2, 2);
    auto apart = Advances(2, 30);
    GVql5e::TextFont proportional = font;
    proportional.face.fixedPitch = 0;
    job.Mark();
    job.driver.WriteText(proportional, record, *escape.text, {1000, 1000}, apart.get(), true,
                         nullptr);
    EXPECT_EQ(job.BytesSinceMark(), std::string("\x1B*p900x1000Y\x1B&p2X\x1B\x41\x1B*p930XAB", 28));
    // In a run, the whole text goes as transparent data.
    job.Mark();
    job.driver.WriteText(font, record, *escape.text, {1000, 1000}, apart.get(), true, nullptr);
    EXPECT_EQ(job.BytesSinceMark(), std::string("\x1B*p900x1000Y\x1B&p4X\x1B\x41\x41\x42", 21));

    // An angle in force: each character a label at its place.
    font.angle = 90.0f;
    job.driver.SelectTrueTypeFont(font, record, 4);
    job.Mark();
    OwnText ab(u"AB", 1, 4);
    auto two_advances = Advances(2, 50);
    job.driver.WriteText(font, record, *ab.text, {1000, 1000}, two_advances.get(), false, nullptr);
    const Texts texts = job.SinceMark();
    EXPECT_TRUE(Has(texts, "PU1000,1000"));
    EXPECT_TRUE(Has(texts, "LBA"));
    EXPECT_TRUE(Has(texts, "PU1050,1000"));
    EXPECT_TRUE(Has(texts, "LBB"));
}

TEST(GVql5eText, FontChoiceAnswers) {
    struct Case {
        const char* name;
        std::vector<DWORD> bits;
        LONG technology;
        LONG charKind;
        WORD lastChar;
        WORD requestedWeight;
        float angle;
        LONG wantsItalic;
        LONG residentKind; // -1: no printer font
        DWORD answer;
    };
    const std::vector<Case> cases = {
        {"kind 17 without label capability", {1, 2}, 3, 17, 126, 400, 0, 0, -1, 0x80},
        {"kind 17 with it", {0, 1, 2}, 3, 17, 126, 400, 0, 0, -1, 0x30},
        {"synthetic bold", {1, 2}, 3, 4, 126, 700, 0, 0, -1, 0x80},
        {"rotated, wants italic", {0, 1, 2}, 3, 4, 126, 400, 30, 1, -1, 0x80},
        {"outline and bitmap", {1, 2}, 3, 4, 126, 400, 0, 0, -1, 0x30},
        {"outline only", {1, 2}, 2, 4, 126, 400, 0, 0, -1, 0x14},
        {"printer font", {1, 2}, 1, 4, 126, 400, 0, 0, 0, 0x8},
        {"printer font of kind 5", {1, 2}, 1, 4, 126, 400, 0, 0, 5, 0x48},
        {"codes above 255", {1, 2}, 1, 4, 300, 400, 0, 0, -1, 0x80},
        {"codes above 255, a printer font", {1, 2}, 1, 4, 300, 400, 0, 0, 0, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GDeviceFontDescription> residents;
        if (c.residentKind >= 0)
            residents.push_back(vqltext::Resident("#1B(s3T", {4}, 4, 1, c.residentKind, "Face"));
        GTextAngleBlock angles;
        angles.escapement = GAngle(c.angle);
        TextJob job(c.bits, residents, vqltext::Metrics(32, c.lastChar), angles);
        job.keeper->face = vqltext::Face(c.technology, c.charKind);
        job.keeper->face.requestedWeight = c.requestedWeight;
        job.keeper->face.wantsItalic = c.wantsItalic;
        EXPECT_EQ(job.driver.QueryFontSupport(job.keeper.get()), c.answer);
    }

    // For a described font: the weight or italic wished, the realisation kind, the match.
    TextJob job({1, 2}, {vqltext::Resident("#1B(s3T", {4}, 4, 1, 0, "Face")});
    GTextFontFace face = vqltext::Face(1, 4);
    const char* code = nullptr;
    const GDeviceFontDescription* found = nullptr;
    const KvCString name("Face");
    EXPECT_EQ(job.driver.QueryFontSupportFor(face, name, 126, 0, 0, code, 0, 700, found), 0x80u);
    EXPECT_EQ(job.driver.QueryFontSupportFor(face, name, 126, 0, 0, code, 1, 400, found), 0x80u);
    EXPECT_EQ(job.driver.QueryFontSupportFor(face, name, 126, 3, 0, code, 0, 400, found), 4u);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(job.driver.QueryFontSupportFor(face, name, 126, 1, 0, code, 0, 400, found), 8u);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->Name().data(), found->Name().length()), "Face");
    EXPECT_TRUE(job.driver.FontListSearched());
    EXPECT_EQ(
        job.driver.QueryFontSupportFor(face, KvCString("Other"), 126, 2, 0, code, 0, 400, found),
        0x30u);
    EXPECT_EQ(found, nullptr);
}
