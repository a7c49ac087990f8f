// Text through the PostScript driver: the kind a font is downloaded as, the names and lines
// each kind writes, texts shown in runs of one sub-font, printer fonts re-encoded, fonts
// removed when their record is released, and the jobs run in Ghostscript and taken apart by
// t1utils and fontTools.
#include "output/postscript/GPSFontProcSets.h"
#include "output/postscript/GPostScript.h"

#include "fonts/GDownloadFace.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontSource.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/ttftfile.h"
#include "graphics/GCodeConverter.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/postscript/GPSFontEncoding.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

KV_REGISTER_CLASS(TestWidthSource);
KV_REGISTER_CLASS(TestTextFontBody);
KV_REGISTER_CLASS(TestTextFont);

namespace {

constexpr char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A text font of the tests: outlines from a TrueType file when it has one, and a glyph
// bitmap the test sets.
class Font : public TestTextFont {
public:
    Font(GTextFontBody* body, GTTFontFile* file) : TestTextFont(body, nullptr, 2), file_(file) {}
    GTTFontFile* TrueTypeFile() const override { return file_; }

private:
    GTTFontFile* file_;
};

struct TextJob {
    RecordingChannel channel;
    GPostScript driver{101};
    std::unique_ptr<GTTFontFile> file;
    size_t mark = 0;
    std::vector<std::unique_ptr<Font>> fonts;

    TextJob() {
        file = std::make_unique<GTTFontFile>(
            nullptr, new GTTMappedFontBody(1, KvWString(KvCString(kFontPath))));
    }
    WORD Send(GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        return error ? WORD(error->GetErrorId()) : WORD(0);
    }
    // A job at 600 dots with the document settings given (key, value).
    void Start(std::vector<std::pair<uint32_t, SHORT>> settings = {}) {
        if (channel.GetState() == GOutputChannel::kClosed)
            channel.Open(KvWString("Report"));
        auto* state = new GState(246);
        for (const auto& [key, value] : settings)
            state->AddChild(new GValueAttribute(value, key));
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, state, 0);
        start->SetOutputChannel(&channel);
        ASSERT_EQ(Send(start), 0);
    }
    void StartPage() {
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259,
                                  0, "", ""));
        ASSERT_EQ(Send(new GPageStart(page, 0)), 0);
    }
    void EndPage() { ASSERT_EQ(Send(new GPageEnd(nullptr, 0)), 0); }
    void End() {
        ASSERT_EQ(Send(new GDocumentEnd(KvWString("Report"), KvWString("LPT1:"), nullptr, 0)), 0);
    }
    // Bytes written since the last call.
    std::string Take() {
        driver.GetWriter().Flush();
        std::string fresh = channel.bytes.substr(mark);
        mark = channel.bytes.size();
        return fresh;
    }
    // A font of the face at the size, with outline data (technology 2), bitmaps (1) or both.
    Font* Face(const char* name, LONG technology, SHORT size = 100, bool withFile = true) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = size;
        metrics.long4 = 16;
        GTextAngleBlock angles;
        angles.value2 = technology;
        fonts.push_back(
            std::make_unique<Font>(new TestTextFontBody(metrics, name, new TestWidthSource, angles),
                                   withFile ? file.get() : nullptr));
        return fonts.back().get();
    }
    // Draws wide characters from (x, y), `step` dots apart, with a handle on the font's body.
    WORD Text(Font* font, const std::u16string& chars, SHORT x = 300, SHORT y = 600, int step = 60,
              LONG codeSet = 16) {
        std::vector<GShortPoint> positions;
        for (size_t i = 0; i < chars.size(); ++i)
            positions.push_back({SHORT(x + step * int(i)), y});
        auto graphic = std::make_unique<GTextStringGraphic>(
            new Font(*font), reinterpret_cast<const WCHAR*>(chars.data()), 0, codeSet,
            positions.data(), ULONG(chars.size()), nullptr);
        graphic->OwnBorrowedData();
        return driver.VisitTextStringGraphic(graphic.get());
    }
};

// A 9 x 2 glyph: rows of two bytes, padded to 32 bits.
void NineByTwo(TestTextFont& font) {
    font.glyphCell = {1, 2, 9, 2};
    font.glyphBits = {0xFF, 0x80, 0, 0, 0xAA, 0x00, 0, 0};
}

TEST(GPSTextDownloadTest, TheDownloadKindFollowsTheSettingsAndTheFont) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, SHORT>> settings;
        SHORT attribute958;
        DWORD printerFlags;
        LONG technology;
        const char* marker;
        const char* recordName;
        WORD outlineMode;
    };
    const Case cases[] = {
        {"570 = 0, 958 = 0: Type 42", {{570, 0}}, 0, 0, 3, "initFont", "0TTSans", 8},
        {"958 = 1: Type 1", {{570, 0}}, 1, 0, 3, "DefineNewType1Font", "0TTSans", 2},
        {"570 = 1: Type 1", {{570, 1}}, 0, 0, 2, "DefineNewType1Font", "0TTSans", 2},
        {"570 = 2: Type 1", {{570, 2}}, 0, 0, 2, "DefineNewType1Font", "0TTSans", 2},
        {"bitmap-only printer: Type 3",
         {{570, 0}},
         0,
         0x40000000,
         3,
         "DefineNewFont",
         "0TTSans",
         1},
        {"bitmaps only: Type 3", {{570, 0}}, 0, 0, 1, "DefineNewFont", "0BMSans", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextJob job;
        job.driver.GetConfiguration()->AddChild(new GValueAttribute(c.attribute958, 958));
        job.driver.SetPrinterFlags(c.printerFlags);
        job.Start(c.settings);
        job.StartPage();
        Font* font = job.Face("Sans", c.technology);
        font->glyphCell = {0, 8, 8, 8};
        font->glyphBits.assign(32, 0xFF);
        ASSERT_EQ(job.Text(font, u"Ab"), 0);
        const std::string out = job.Take();
        EXPECT_NE(out.find(c.marker), std::string::npos);
        auto* ref = dynamic_cast<GPSDownloadedFontRef*>(font->CacheObject());
        ASSERT_NE(ref, nullptr);
        // A bitmap-only printer downloads outline fonts as bitmaps under their "TT" name.
        if (c.printerFlags == 0) {
            EXPECT_EQ(std::string(ref->Name().data()), c.recordName);
        }
        EXPECT_EQ(job.driver.GetOutlineMode(), c.outlineMode);
        EXPECT_EQ(Count(out, "BRUSH_TYPE psisfill pop\r\n"), 1u);
        EXPECT_NE(out.find("/F000000"), std::string::npos);
    }
}

TEST(GPSTextDownloadTest, RecordsAreNumberedInTheOrderFontsAreFirstUsed) {
    TextJob job;
    job.Start({{570, 1}});
    job.StartPage();
    Font* first = job.Face("Sans", 2);
    Font* second = job.Face("Other", 2, 80);
    ASSERT_EQ(job.Text(first, u"A"), 0);
    ASSERT_EQ(job.Text(second, u"B"), 0);
    const std::string out = job.Take();
    EXPECT_NE(out.find("2048 0 0 DefineNewType1Font"), std::string::npos);
    EXPECT_NE(out.find("2048 0 1 DefineNewType1Font"), std::string::npos);
    EXPECT_NE(out.find("/F001000 /DDL001000 t1mF"), std::string::npos);
    EXPECT_EQ(
        std::string(dynamic_cast<GPSDownloadedFontRef*>(second->CacheObject())->Name().data()),
        "1TTOther");
    // A second use of the first font sends nothing new.
    ASSERT_EQ(job.Text(first, u"A"), 0);
    const std::string again = job.Take();
    EXPECT_EQ(again.find("eexec"), std::string::npos);
    EXPECT_NE(again.find("/F000000"), std::string::npos);
}

TEST(GPSTextDownloadTest, Type3GlyphsGoOnceWithTheirRows) {
    TextJob job;
    job.Start();
    job.StartPage();
    Font* font = job.Face("Bits", 1, 50, false);
    NineByTwo(*font);
    ASSERT_EQ(job.Text(font, u"ABC"), 0);
    const std::string out = job.Take();
    EXPECT_EQ(Count(out, "DefineNewFont /F000000 /DDL000000 t3mF \r\n\r\n"), 1u);
    EXPECT_NE(out.find("0 0 50 50 DefineNewFont"), std::string::npos);
    EXPECT_EQ(Count(out, "] AddImg\r\n"), 3u);
    // Advance 3 + 65 % 7, the y offset negated, 9 x 2, and the rows cut to two bytes.
    EXPECT_NE(out.find("[0 65 5 0 1 -2 9 2 0] AddImg\r\nFF80\r\nAA00\r\n\r\n"), std::string::npos);
    // Nothing again for the same characters.
    ASSERT_EQ(job.Text(font, u"CAB"), 0);
    EXPECT_EQ(job.Take().find("AddImg"), std::string::npos);

    // A glyph without a bitmap is declared empty, so that no rows are read for it, and kept.
    font->glyphBits.clear();
    ASSERT_EQ(job.Text(font, u"D"), 0);
    EXPECT_NE(job.Take().find("[0 68 8 0 1 -2 0 0 0] AddImg \r\n\r\n"), std::string::npos);
    ASSERT_EQ(job.Text(font, u"D"), 0);
    EXPECT_EQ(job.Take().find("AddImg"), std::string::npos);
}

TEST(GPSTextDownloadTest, WideTextsShowOneRunPerSubFont) {
    TextJob job;
    job.Start();
    job.StartPage();
    Font* font = job.Face("Bits", 1, 50, false);
    NineByTwo(*font);
    // U+4E00 and U+4E01 get codes 0x121 and 0x122 (sub-font 1), "A" stays 0x41 (sub-font 0).
    ASSERT_EQ(job.Text(font, u"\u4E00A\u4E01"), 0);
    const std::string out = job.Take();
    EXPECT_NE(out.find("[0 33 "), std::string::npos);
    EXPECT_NE(out.find("0 1 50 50 DefineNewFont /F000001 /DDL000001 t3mF"), std::string::npos);
    const size_t first = out.find("/F000001 DF");
    const size_t second = out.find("/F000000 DF");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // The skipped character's advance joins the first; the second run starts at its own
    // character.
    EXPECT_NE(out.find("<2122> [120 0 ] 0 XS", first), std::string::npos);
    EXPECT_NE(out.find("360 600 moveto", first), std::string::npos);
    EXPECT_NE(out.find("<41>  0 SH", second), std::string::npos);

    // A character a run before showed is skipped as well: "B" stands between the second
    // run's characters, and its advance joins the one before it.
    ASSERT_EQ(job.Text(font, u"A\u4E00B\u4E01"), 0);
    const std::string mixed = job.Take();
    const size_t zero = mixed.find("/F000000 DF");
    const size_t one = mixed.find("/F000001 DF");
    ASSERT_NE(zero, std::string::npos);
    ASSERT_NE(one, std::string::npos);
    EXPECT_NE(mixed.find("<4142> [120 60 ] 0 XS", zero), std::string::npos) << mixed;
    EXPECT_NE(mixed.find("<2122> [120 0 ] 0 XS", one), std::string::npos) << mixed;
}

TEST(GPSTextDownloadTest, ReleasedRecordsDeleteTheirSubFontsAndTheCountersRestart) {
    struct Case {
        std::vector<std::pair<uint32_t, SHORT>> settings;
        LONG technology;
        const char* line;
    };
    const Case cases[] = {
        {{}, 1, "0 0 100 100 DefineNewFont /F000000 /DDL000000 t3mF %Font Delete \r\n\r\n"},
        {{{570, 1}}, 2, "/F000000 /DDL000000 t1mF %Font Delete \r\n\r\n"},
        {{{570, 0}}, 2, "/F000000 t42newfontname t42mF %Font Delete \r\n\r\n"},
    };
    for (const Case& c : cases) {
        TextJob job;
        job.Start(c.settings);
        job.StartPage();
        Font* font = job.Face("Sans", c.technology);
        NineByTwo(*font);
        ASSERT_EQ(job.Text(font, u"A"), 0);
        EXPECT_GT(job.driver.GetMemoryUsed(), 0u);
        job.EndPage();
        job.Take();
        job.End();
        const std::string out = job.Take();
        EXPECT_EQ(Count(out, c.line), 1u) << c.line;
        EXPECT_LT(out.find(c.line), out.find("%%Trailer"));
        EXPECT_EQ(job.driver.GetNameCounter(), 0u);
        EXPECT_EQ(job.driver.GetUseCounter(), 0u);
        EXPECT_EQ(job.driver.GetMemoryUsed(), 0u);
    }
}

TEST(GPSTextDownloadTest, Type42SubFontsCarryTheTablesAndGlyphsArePutIntoThem) {
    TextJob job;
    job.Start({{570, 0}});
    job.StartPage();
    Font* font = job.Face("Sans", 2);
    ASSERT_EQ(job.Text(font, u"AA"), 0);
    const std::string out = job.Take();
    EXPECT_NE(out.find("/fontstring000000 [<\r\n00010000"), std::string::npos);
    EXPECT_NE(out.find("0 0 initFont\r\n25 dict begin\r\n/FontName t42newfontname def\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("t42EBC\r\nType42Encoding\r\nType42DictBegin fontstring000000 def\r\n"
                       "currentdict dup\r\n/FontName get exch definefont pop end\r\n"
                       "/F000000 t42newfontname t42mF\r\n"),
              std::string::npos);
    // Sub-font 0 holds no code below 32; "A" is glyph 36 of the font.
    EXPECT_EQ(out.find("/G31 "), std::string::npos);
    EXPECT_NE(out.find("/G65 36 "), std::string::npos);
    EXPECT_EQ(Count(out, " fontstring000000 1 get<\r\n"), 1u);
    EXPECT_NE(out.find("exch putinterval \r\n"), std::string::npos);
}

// The glyph data a Type 42 text put into its sub-font.
std::string PutGlyphData(const std::string& out) {
    const size_t at = out.find(" fontstring000000 1 get<\r\n");
    if (at == std::string::npos)
        return {};
    const size_t from = out.find("<\r\n", at) + 3;
    return out.substr(from, out.find('>', from) - from);
}

TEST(GPSTextDownloadTest, AType42TextOfGlyphIndicesPutsThoseGlyphs) {
    std::string byCharacter, byGlyph;
    {
        TextJob job;
        job.Start({{570, 0}});
        job.StartPage();
        ASSERT_EQ(job.Text(job.Face("Sans", 2), u"A"), 0);
        byCharacter = PutGlyphData(job.Take());
    }
    {
        // Glyph 36 is "A"; code 36 would be "$".
        TextJob job;
        job.Start({{570, 0}});
        job.StartPage();
        ASSERT_EQ(job.Text(job.Face("Sans", 2), std::u16string(1, char16_t(36)), 300, 600, 60, 1),
                  0);
        byGlyph = PutGlyphData(job.Take());
    }
    ASSERT_FALSE(byCharacter.empty());
    EXPECT_EQ(byGlyph, byCharacter);
}

// --- Printer fonts ------------------------------------------------------------------------------

struct ResidentJob : TextJob {
    explicit ResidentJob(const char* names = "Alpha,Beta,", std::vector<LONG> codes = {16, 2, 5},
                         LONG symbolSet = 0, const char* printerName = "Helvetica") {
        GFontCodeList list;
        for (LONG code : codes)
            EXPECT_TRUE(list.Append(code));
        auto* printerFonts = new GDeviceFontList(1);
        printerFonts->AddEntry(GDeviceFontDescription(KvCString(names), KvCString(printerName),
                                                      symbolSet, list, 5, 7, 0, 0, 1, 40, 0, 2));
        auto* lists = new GDeviceFontListComposite;
        lists->AddFontList(printerFonts);
        driver.GetConfiguration()->AddChild(lists);
    }
    Font* Named(const char* name, LONG charSet = 16) {
        Font* font = Face(name, 1);
        auto* metrics = const_cast<GTextMetrics*>(font->Metrics());
        metrics->short6 = 5;
        metrics->long3 = 7;
        metrics->long4 = charSet;
        return font;
    }
};

TEST(GPSTextDownloadTest, ADescriptionsNameListsItsFacesEachEndedByAComma) {
    struct Case {
        const char* names;
        const char* face;
        bool resident;
    };
    const Case cases[] = {
        {"Alpha,Beta,", "Alpha", true}, {"Alpha,Beta,", "Beta", true},
        {"Alpha,Beta,", "Alph", false}, {"Alpha,Beta,", "lpha", false},
        {"Alpha,Beta", "Beta", false},  {"Alpha,Beta", "Alpha", true},
    };
    for (const Case& c : cases) {
        ResidentJob job(c.names);
        job.Start();
        job.StartPage();
        Font* font = job.Named(c.face);
        NineByTwo(*font);
        ASSERT_EQ(job.Text(font, u"Hi"), 0);
        const std::string out = job.Take();
        EXPECT_EQ(out.find("(Helvetica000) DF") != std::string::npos, c.resident)
            << c.names << " " << c.face;
        EXPECT_EQ(out.find("AddImg") == std::string::npos, c.resident);
    }
}

TEST(GPSTextDownloadTest, AnEncodingVectorIsWrittenOncePerKindAndNeverInRawMode) {
    ResidentJob job;
    job.Start();
    job.StartPage();
    Font* font = job.Named("Alpha");
    ASSERT_EQ(job.Text(font, u"Hi"), 0);
    ASSERT_EQ(job.Text(font, u"Ho"), 0);
    std::string out = job.Take();
    // The text goes through the first code page of the font's list that holds it, 5, whose
    // vector is 1.
    EXPECT_EQ(Count(out, "mappings 1 ["), 1u);
    EXPECT_EQ(Count(out, "(Helvetica000) DF"), 2u);
    // 1,024 x (mode 1 + 1 + 0) for 95 characters.
    EXPECT_EQ(job.driver.GetMemoryUsed(), 2048u);
    job.EndPage();
    job.End();
    // A resident record deletes nothing.
    EXPECT_EQ(job.Take().find("Font Delete"), std::string::npos);

    ResidentJob raw;
    raw.Start({{600, 1}});
    raw.StartPage();
    ASSERT_EQ(raw.Text(raw.Named("Alpha"), u"Hi"), 0);
    EXPECT_EQ(raw.Take().find("mappings 1 ["), std::string::npos);
    EXPECT_TRUE(raw.driver.GetFontList().HasEncoding(16) ||
                raw.driver.GetFontList().HasEncoding(raw.driver.GetCurrentEncodingKind()));
}

TEST(GPSTextDownloadTest, TheListRestrictionSearchesOnlyList424) {
    for (SHORT restriction : {SHORT(0), SHORT(2)}) {
        ResidentJob job;
        job.Start({{571, restriction}});
        job.StartPage();
        Font* font = job.Named("Alpha");
        NineByTwo(*font);
        ASSERT_EQ(job.Text(font, u"Hi"), 0);
        EXPECT_EQ(job.Take().find("(Helvetica000)") != std::string::npos, restriction == 0);
    }
}

TEST(GPSTextDownloadTest, FontQueriesAnswerByCapabilityAndResidentMatch) {
    ResidentJob job;
    job.Start();
    Font* matching = job.Named("Alpha");
    Font* outline = job.Face("Sans", 3);
    Font* outlineOnly = job.Face("Sans", 2);
    Font* bitmaps = job.Face("Sans", 1);
    Font* neither = job.Face("Sans", 0, 100, false);
    Font* symbol = job.Named("Alpha", 18);
    EXPECT_EQ(job.driver.QueryFontSupport(*outline), 16 | 32);
    EXPECT_EQ(job.driver.QueryFontSupport(*outlineOnly), 16 | 4);
    EXPECT_EQ(job.driver.QueryFontSupport(*bitmaps), 32);
    EXPECT_EQ(job.driver.QueryFontSupport(*neither), 4);
    EXPECT_EQ(job.driver.QueryFontSupport(*matching), 8);
    EXPECT_EQ(job.driver.GetSymbolFlag(), 0);
    EXPECT_EQ(job.driver.QueryFontSupport(*symbol), 128);
    EXPECT_EQ(job.driver.GetSymbolFlag(), 1);
    const GDeviceFontDescription* found = nullptr;
    KvCString selection;
    EXPECT_EQ(job.driver.QueryFontSupportFor(*matching, 1, 0, &selection, &found), 8);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(job.driver.QueryFontSupportFor(*outline, 0, 0, &selection, &found), 32);
    EXPECT_EQ(job.driver.QueryFontSupportFor(*outline, 2, 0, &selection, &found), 48);
    EXPECT_EQ(job.driver.QueryFontSupportFor(*outline, 3, 0, &selection, &found), 4);
}

// --- In Ghostscript ----------------------------------------------------------------------------

// The job rendered at 75 dots an inch without anti-aliasing, as rows of 0 and 1 (1 = ink).
std::vector<std::string> Render(const std::string& job, int pageNumber = 1) {
    TempDir dir;
    WriteFile(dir.file("job.ps"), job);
    const CommandResult run =
        RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r75 -dTextAlphaBits=1 "
                   "-dGraphicsAlphaBits=1 -sOutputFile=" +
                   dir.file("page%d.pbm") + " " + dir.file("job.ps"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    const std::string pbm = ReadFile(dir.file("page" + std::to_string(pageNumber) + ".pbm"));
    std::vector<std::string> rows;
    // "P4", comment lines, the width and height, one white-space byte, the rows.
    size_t at = 2;
    std::vector<int> numbers;
    while (numbers.size() < 2 && at < pbm.size()) {
        if (pbm[at] == '#') {
            at = pbm.find('\n', at);
            continue;
        }
        if (std::isdigit(uint8_t(pbm[at]))) {
            size_t used = 0;
            numbers.push_back(std::stoi(pbm.substr(at, 12), &used));
            at += used;
            continue;
        }
        ++at;
    }
    if (numbers.size() < 2)
        return rows;
    const int width = numbers[0], height = numbers[1];
    ++at;
    const size_t stride = size_t(width + 7) / 8;
    for (int y = 0; y < height && at + stride <= pbm.size(); ++y, at += stride) {
        std::string row(size_t(width), '0');
        for (int x = 0; x < width; ++x)
            if (uint8_t(pbm[at + size_t(x) / 8]) & (0x80 >> (x % 8)))
                row[size_t(x)] = '1';
        rows.push_back(row);
    }
    return rows;
}

// Ink of the page inside [x0, x1) x [y0, y1).
size_t InkIn(const std::vector<std::string>& rows, size_t x0, size_t y0, size_t x1, size_t y1) {
    size_t ink = 0;
    for (size_t y = y0; y < std::min(y1, rows.size()); ++y)
        for (size_t x = x0; x < std::min(x1, rows[y].size()); ++x)
            ink += rows[y][x] == '1';
    return ink;
}

TEST(GPSTextDownloadTest, GhostscriptDrawsTheTextUprightInEveryKind) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, SHORT>> settings;
        LONG technology;
    };
    const Case cases[] = {
        {"Type 42", {{570, 0}}, 2},
        {"Type 1", {{570, 1}}, 2},
        {"Type 3", {}, 1},
    };
    std::vector<std::vector<std::string>> pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextJob job;
        job.Start(c.settings);
        job.StartPage();
        // A "T" of 400 dots at (600, 1200): its bar is at the top, its stem below it down to
        // the baseline; the Type 3 glyph is a bitmap of the same shape.
        Font* font = job.Face("Sans", c.technology, 400, c.technology != 1);
        font->glyphCell = {0, 256, 256, 256};
        font->glyphBits.assign(256 * 32, 0);
        for (size_t r = 0; r < 256; ++r)
            for (size_t b = 0; b < 32; ++b)
                font->glyphBits[r * 32 + b] = r < 48 || (b >= 12 && b < 20) ? 0xFF : 0;
        ASSERT_EQ(job.Text(font, u"TT", 600, 1200), 0);
        job.EndPage();
        job.End();
        pages.push_back(Render(job.channel.bytes));
        const auto& page = pages.back();
        ASSERT_GT(page.size(), 300u);
        // At 75 dots an inch the text stands at (75, 150); above the baseline, not below.
        const size_t above = InkIn(page, 70, 100, 200, 150);
        const size_t below = InkIn(page, 70, 151, 200, 200);
        EXPECT_GT(above, 100u);
        EXPECT_LT(below, above / 10);
        // The bar is at the top: the row of most ink lies in the upper half of the glyph.
        size_t widest = 0, most = 0;
        for (size_t y = 100; y < 150; ++y)
            if (const size_t ink = InkIn(page, 70, y, 200, y + 1); ink > most) {
                most = ink;
                widest = y;
            }
        EXPECT_LT(widest, 130u);
    }
    // Type 1 and Type 42 draw the same outlines.
    size_t differ = 0, ink = 0;
    for (size_t y = 0; y < std::min(pages[0].size(), pages[1].size()); ++y)
        for (size_t x = 0; x < pages[0][y].size(); ++x) {
            differ += pages[0][y][x] != pages[1][y][x];
            ink += pages[0][y][x] == '1';
        }
    EXPECT_LT(differ, ink / 10 + 10);
}

// Eviction takes only bitmap and Type 1 records: a Type 1 or Type 3 font is sent again on the
// page after, and a Type 42 font, which is never evicted, stays in the printer and is used as
// it is.
TEST(GPSTextDownloadTest, AnEvictedFontIsSentAgainOnALaterPageAndAType42FontStays) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, SHORT>> settings;
        LONG technology;
        bool evictable;
        const char* definition;
        const char* deletion;
    };
    const Case cases[] = {
        {"Type 1",
         {{570, 1}},
         2,
         true,
         "2048 0 0 DefineNewType1Font",
         "/F000000 /DDL000000 t1mF %Font Delete"},
        {"Type 3",
         {},
         1,
         true,
         "0 0 400 400 DefineNewFont /F000000 /DDL000000 t3mF \r\n",
         "/F000000 /DDL000000 t3mF %Font Delete"},
        {"Type 42",
         {{570, 0}},
         2,
         false,
         "0 0 initFont",
         "/F000000 t42newfontname t42mF %Font Delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextJob job;
        job.Start(c.settings);
        job.StartPage();
        Font* font = job.Face("Sans", c.technology, 400, c.technology != 1);
        // A solid block of 256 dots for the bitmap font (the outline fonts draw their own).
        font->glyphCell = {0, 256, 256, 256};
        font->glyphBits.assign(256 * 32, 0xFF);
        ASSERT_EQ(job.Text(font, u"T", 600, 1200), 0);
        job.EndPage();
        EXPECT_EQ(job.driver.GetFontList().EvictOne() > 0, c.evictable);
        job.StartPage();
        ASSERT_EQ(job.Text(font, u"T", 600, 1200), 0);
        job.EndPage();
        job.End();
        const size_t sent = c.evictable ? 2 : 1;
        EXPECT_EQ(Count(job.channel.bytes, c.definition), sent);
        // Evicted, and at the document's end.
        EXPECT_EQ(Count(job.channel.bytes, c.deletion), sent);
        const auto page = Render(job.channel.bytes, 2);
        EXPECT_GT(InkIn(page, 70, 100, 200, 150), 100u);
    }
}

TEST(GPSTextDownloadTest, T1disasmTakesTheEexecSectionsApart) {
    TextJob job;
    job.Start({{570, 1}});
    job.StartPage();
    ASSERT_EQ(job.Text(job.Face("Sans", 2), u"AB"), 0);
    const std::string out = job.Take();
    // The glyph block's section decrypted, its entries put into the CharStrings of a font
    // file of their own.
    const size_t at = out.find("currentfile eexec\r\n");
    ASSERT_NE(at, std::string::npos);
    const size_t end = out.find("00000000", at);
    std::string hex;
    for (char ch : out.substr(at + 19, end - at - 19))
        if (std::isxdigit(uint8_t(ch)))
            hex += ch;
    std::string plain;
    uint16_t key = Type1Cipher::kEexecKey;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto c = uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16));
        plain += char(c ^ (key >> 8));
        key = uint16_t((c + key) * 52845u + 22719u);
    }
    const size_t first = plain.find("/G41 ");
    ASSERT_NE(first, std::string::npos) << plain;
    // One entry a line, as the disassembler reads them.
    std::string entries = plain.substr(first, plain.find(" end end", first) - first);
    for (size_t nd = entries.find(" ND /G"); nd != std::string::npos;
         nd = entries.find(" ND /G", nd + 4))
        entries[nd + 3] = '\n';
    const std::string wrapped =
        "dup/Private 8 dict dup begin/RD{string currentfile exch readstring pop}def/ND{def}def"
        "/NP{put}def/lenIV 4 def\n2 index/CharStrings 256 dict dup begin\n" +
        entries + "\nend end\n";
    std::string encrypted;
    const std::string lead(reinterpret_cast<const char*>(kType1LeadBytes), 4);
    const std::string section = lead + wrapped;
    Type1Encrypt(Type1Cipher::kEexecKey, reinterpret_cast<const uint8_t*>(section.data()),
                 section.size(), encrypted);
    const std::string pfa = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\ncurrentfile eexec\n" +
                            encrypted + "\n" + std::string(512, '0') + "\ncleartomark\n";
    TempDir dir;
    WriteFile(dir.file("test.pfa"), pfa);
    const CommandResult run = RunCommand("t1disasm " + dir.file("test.pfa"));
    EXPECT_NE(run.output.find("/G41 "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("/G42 "), std::string::npos);
    // "A" of the font: side bearing 16, advance 1401, its outer contour's first line.
    EXPECT_NE(run.output.find("16 0 1401 0 sbw"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-274 -743 rlineto"), std::string::npos);
    EXPECT_NE(run.output.find("rrcurveto"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("closepath"), std::string::npos);
    EXPECT_NE(run.output.find("endchar"), std::string::npos);
}

} // namespace

namespace {

std::string HexBytes(const std::string& text) {
    std::string digits, bytes;
    for (char ch : text)
        if (std::isxdigit(uint8_t(ch)))
            digits += ch;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(GPSTextDownloadTest, FontToolsReadsTheSfntsWithTheGlyphsPutIn) {
    TextJob job;
    job.Start({{570, 0}});
    job.StartPage();
    ASSERT_EQ(job.Text(job.Face("Sans", 2), u"AB\u00C5"), 0);
    const std::string out = job.Take();
    // The image's strings, then glyf's pieces as empty strings of their lengths, each glyph
    // put into its piece.
    const size_t open = out.find("/fontstring000000 [<");
    ASSERT_NE(open, std::string::npos);
    const size_t sizes = out.find(" string ", open);
    ASSERT_NE(sizes, std::string::npos);
    const size_t close = out.rfind('>', sizes);
    const std::string imageText = out.substr(open + 20, close - open - 20);
    const std::string font = HexBytes(imageText);
    const size_t imageStrings = size_t(std::count(imageText.begin(), imageText.end(), '<')) + 1;
    std::vector<size_t> starts;
    std::string glyf;
    const size_t defined = out.find("] def", close);
    for (size_t at = close + 1; at < defined;) {
        size_t used = 0;
        const size_t length = std::stoul(out.substr(at), &used);
        starts.push_back(glyf.size());
        glyf.append(length, '\0');
        at = out.find(" string ", at) + 8;
        if (at < 8 || out.compare(at, 5, "] def") == 0)
            break;
    }
    size_t puts = 0;
    for (size_t at = out.find(" fontstring000000 "); at != std::string::npos;
         at = out.find(" fontstring000000 ", at + 1)) {
        const size_t get = out.find(" get<", at);
        if (get > at + 24)
            continue;
        const size_t string = std::stoul(out.substr(at + 18));
        const size_t end = out.find('>', get);
        const std::string data = HexBytes(out.substr(get + 5, end - get - 5));
        const size_t offset = std::stoul(out.substr(end + 2));
        ASSERT_GE(string, imageStrings);
        ASSERT_LT(string - imageStrings, starts.size());
        const size_t into = starts[string - imageStrings] + offset;
        ASSERT_LE(into + data.size(), glyf.size());
        glyf.replace(into, data.size(), data);
        ++puts;
    }
    // "A", "B", "Å" and whatever "Å" is made of, each once.
    EXPECT_GE(puts, 3u);
    TempDir dir;
    WriteFile(dir.file("sent.ttf"), font + glyf);
    WriteFile(dir.file("check.py"), R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum
sent, source = TTFont(sys.argv[1]), TTFont(sys.argv[2])
tags = [t for t in sent.reader.tables]
order = ["cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep", "loca", "vmtx", "vhea", "glyf"]
directory = sorted(sent.reader.tables.values(), key=lambda e: e.offset)
listed = [e.tag for e in directory]
if listed != [t for t in order if t in listed]: print("order", listed)
for entry in directory:
    if entry.tag in ("head", "glyf"): continue
    data = sent.reader[entry.tag]
    if calcChecksum(data) != entry.checkSum: print("checksum", entry.tag)
cmap = source.getBestCmap()
def same(name):
    # The sent font has no names of its own: its glyphs go by index.
    sentName = sent.getGlyphOrder()[source.getGlyphID(name)]
    return sent["glyf"][sentName].compile(sent["glyf"]) == \
        source["glyf"][name].compile(source["glyf"])
for ch in "AB\u00C5":
    name = cmap[ord(ch)]
    if not same(name): print("glyph", ch)
    for part in getattr(source["glyf"][name], "components", []):
        if not same(part.glyphName): print("component", part.glyphName)
print("done")
)PY");
    const CommandResult run = RunCommand("/usr/bin/python3 " + dir.file("check.py") + " " +
                                         dir.file("sent.ttf") + " " + kFontPath);
    EXPECT_EQ(run.output, "done\n");
}

TEST(GPSTextDownloadTest, ADownloadFaceSendsSubFontZeroWhole) {
    {
        TextJob job;
        job.Start({{570, 0}});
        job.StartPage();
        Font* font = job.Face("Sans", 2);
        GDownloadFace face(new Font(*font), 0);
        face.SetFaceNumber(7);
        ASSERT_EQ(job.driver.VisitDownloadFace(&face), 0);
        const std::string out = job.Take();
        EXPECT_NE(out.find("/fontstring007000 [<"), std::string::npos);
        EXPECT_NE(out.find(">\r\n<\r\n"), std::string::npos); // glyf's data, not its size
        EXPECT_EQ(out.find(" string] def"), std::string::npos);
        EXPECT_NE(out.find("7 0 initFont"), std::string::npos);
        // The Latin-1 code page: 0x80 is the euro sign's glyph.
        GTTFontFile& file = *job.file;
        EXPECT_NE(out.find("/G128 " + std::to_string(file.CharToGlyph(FALSE, 0x20AC, 16)) + " "),
                  std::string::npos);
        // 160 is the no-break space, which a whole face keeps.
        EXPECT_NE(out.find("/G160 " + std::to_string(file.CharToGlyph(FALSE, 0xA0, 16)) + " "),
                  std::string::npos);
        // A text afterwards defines nothing again.
        ASSERT_EQ(job.Text(font, u"A"), 0);
        EXPECT_EQ(job.Take().find("initFont"), std::string::npos);
    }
    {
        TextJob job;
        job.Start();
        job.StartPage();
        Font* font = job.Face("Bits", 1, 50, false);
        NineByTwo(*font);
        GDownloadFace face(new Font(*font), 0);
        face.SetFaceNumber(3);
        const DWORD before = job.driver.GetMemoryUsed();
        ASSERT_EQ(job.driver.VisitDownloadFace(&face), 0);
        // The definition twice over (the procedure set and its line, then twice that), and
        // only the rows of the 256 glyphs: 2 rows of 2 x 2 + 2 each.
        const DWORD defined =
            DWORD(Type3ProcSet().size() +
                  std::strlen("3 0 50 50 DefineNewFont /F003000 /DDL003000 t3mF \r\n\r\n"));
        EXPECT_EQ(job.driver.GetMemoryUsed() - before, 3 * defined + 256 * 2 * (2 * 2 + 2));
        const std::string out = job.Take();
        EXPECT_NE(out.find("3 0 50 50 DefineNewFont /F003000 /DDL003000 t3mF \r\n\r\n"),
                  std::string::npos);
        EXPECT_EQ(Count(out, "] AddImgStd\r\n"), 256u);
        EXPECT_NE(out.find("[3 65 5 0 1 -2 9 2 0] AddImgStd\r\nFF80\r\n"), std::string::npos);
        // Not marked: a text adds its glyphs again.
        ASSERT_EQ(job.Text(font, u"A"), 0);
        EXPECT_NE(job.Take().find("] AddImg\r\n"), std::string::npos);
    }
}

} // namespace

namespace {

TEST(GPSTextDownloadTest, GhostscriptsOwnFontsShowAResidentTextAsItsCharacters) {
    // A wide text goes through the first code page of the font's list that can hold it (5
    // and 12 select vectors 1 and 3); with none (2 is not one a wide text converts to) it
    // is drawn in a downloaded font rather than left out.
    for (LONG codePage : {LONG(5), LONG(12), LONG(2)}) {
        ResidentJob job("Alpha,", {16, codePage});
        job.Start();
        job.StartPage();
        ASSERT_EQ(job.Text(job.Named("Alpha"), u"Hello", 600, 1200), 0);
        job.EndPage();
        job.End();
        TempDir dir;
        WriteFile(dir.file("job.ps"), job.channel.bytes);
        const CommandResult run =
            RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- " +
                       dir.file("job.ps"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Hello"), std::string::npos) << codePage << run.output;
        EXPECT_EQ(job.channel.bytes.find("AddImg") == std::string::npos, codePage != 2);
    }
}

// The printer's name for a font comes from its font data, imported files among them: a
// name holding the characters a PostScript string gives meaning to still goes whole, and
// the job still runs and shows the text.
TEST(GPSTextDownloadTest, APrinterFontNameWithParenthesesOrABackslashGoesWhole) {
    ResidentJob job("Alpha,", {16, 5}, 0, "Odd)Face\\(x");
    job.Start();
    job.StartPage();
    ASSERT_EQ(job.Text(job.Named("Alpha"), u"Hello", 600, 1200), 0);
    job.EndPage();
    job.End();
    EXPECT_NE(job.channel.bytes.find("(Odd\\)Face\\\\\\(x000) DF"), std::string::npos);
    TempDir dir;
    WriteFile(dir.file("job.ps"), job.channel.bytes);
    const CommandResult run = RunCommand(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- " + dir.file("job.ps"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Hello"), std::string::npos) << run.output;
}

} // namespace

namespace {

TEST(GPSTextDownloadTest, AFontType42CannotCarryGoesAsType1) {
    struct Case {
        const char* name;
        std::function<void(ttwriter::Font&)> change;
        bool type42;
    };
    const Case cases[] = {
        {"a written font", [](ttwriter::Font&) {}, true},
        {"a table other than glyf above one string",
         [](ttwriter::Font& f) { f.tables["prep"] = std::string(70000, 'p'); }, false},
        {"no usable cmap subtable",
         [](ttwriter::Font& f) {
             f.cmap = ttwriter::Cmap({{3, 10, ttwriter::Format4({})}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ttwriter::Font written;
        c.change(written);
        TextJob job;
        TempDir dir;
        ttwriter::WriteFile(dir.file("font.ttf"), written.File());
        job.file = std::make_unique<GTTFontFile>(
            nullptr, new GTTMappedFontBody(2, KvWString(KvCString(dir.file("font.ttf").c_str()))));
        job.Start({{570, 0}});
        job.StartPage();
        ASSERT_EQ(job.Text(job.Face("Written", 2), u"AB"), 0);
        const std::string out = job.Take();
        EXPECT_EQ(out.find("initFont\r\n") != std::string::npos, c.type42);
        EXPECT_EQ(out.find(" DefineNewType1Font\r\n") != std::string::npos, !c.type42);
        EXPECT_NE(out.find("/F000000"), std::string::npos);
    }
}

// A font that tells its face: its own style and the one asked for.
class StyledFont : public Font, public GTextFontSource {
public:
    StyledFont(GTextFontBody* body, GTTFontFile* file, GTextFontFace face)
        : Font(body, file), face_(face) {}
    StyledFont(const StyledFont&) = default;
    GTextFontFace Face() const override { return face_; }
    GTTFontFile* TrueTypeFile() const override { return Font::TrueTypeFile(); }

private:
    GTextFontFace face_;
};

TEST(GPSTextDownloadTest, SyntheticItalicAndBoldOnlyWhereTheFaceLacksThem) {
    struct Case {
        LONG italic, wantsItalic;
        WORD weight, requested;
        bool sheared;
        int bold;
    };
    // Size 400: the stroke is trunc(400 x 0.029909) = 11.
    const Case cases[] = {
        {0, 1, 400, 400, true, 0},  {1, 1, 400, 400, false, 0}, {0, 0, 400, 700, false, 11},
        {0, 0, 400, 550, false, 0}, {0, 0, 700, 700, false, 0}, {0, 1, 400, 600, true, 11},
    };
    for (const Case& c : cases) {
        TextJob job;
        job.Start({{570, 1}});
        job.StartPage();
        GTextFontFace face;
        face.technology = 2;
        face.italic = c.italic;
        face.wantsItalic = c.wantsItalic;
        face.weight = c.weight;
        face.requestedWeight = c.requested;
        face.charKind = 16;
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = 400;
        StyledFont font(new TestTextFontBody(metrics, "Sans", new TestWidthSource), job.file.get(),
                        face);
        const std::u16string chars = u"AB";
        const GShortPoint at[2] = {{600, 1200}, {900, 1200}};
        GTextStringGraphic graphic(new StyledFont(font),
                                   reinterpret_cast<const WCHAR*>(chars.data()), 0, 16, at, 2,
                                   nullptr);
        ASSERT_EQ(job.driver.VisitTextStringGraphic(&graphic), 0);
        const std::string out = job.Take();
        // The shear 0.31623 of the size 400, turned for a page drawn downwards.
        EXPECT_EQ(out.find("[ 400 0 -126.4919 400  0 0 ] 0  /F000000 DF") != std::string::npos,
                  c.sheared)
            << out.substr(out.find("BRUSH_TYPE"));
        EXPECT_NE(out.find("] " + std::to_string(c.bold) + " XS"), std::string::npos);
    }
}

// A font that came without its body (the job's font database did not give it back: a spooled
// page's font file was lost) is neither shown nor downloaded: the text and the face answer
// kTextNotDrawn and nothing is written, so that the job fails rather than leave them out.
TEST(GPSTextDownloadTest, AFontWithoutItsBodyIsRefused) {
    TextJob job;
    job.Start();
    job.StartPage();
    job.Take();
    Font bodiless(nullptr, job.file.get());
    EXPECT_EQ(job.Text(&bodiless, u"A"), GPostScript::kTextNotDrawn);
    GDownloadFace face(new Font(bodiless), 0);
    EXPECT_EQ(job.driver.VisitDownloadFace(&face), GPostScript::kTextNotDrawn);
    EXPECT_EQ(job.Take(), "");
}

TEST(GPSTextDownloadTest, FontIdsFrom512OnAreDefinedOnEveryUse) {
    TextJob job;
    job.Start();
    job.StartPage();
    Font* font = job.Face("Bits", 1, 50, false);
    NineByTwo(*font);
    GDownloadFace face(new Font(*font), 0);
    face.SetFaceNumber(600);
    ASSERT_EQ(job.driver.VisitDownloadFace(&face), 0);
    // The face's definition, then the text's: the id is not held as defined.
    ASSERT_EQ(job.Text(font, u"A"), 0);
    EXPECT_EQ(Count(job.Take(), "DefineNewFont /F600000 /DDL600000 t3mF \r\n"), 2u);
    EXPECT_EQ(job.driver.GetHighestFontId(), -1);
}

} // namespace

namespace {

// An id past the defined-font table's reach is defined anew at each use, which starts the
// sub-font empty: the use must bring every glyph it shows again, not only the new ones.
TEST(GPSTextDownloadTest, AFontPastTheTrackedIdsKeepsTheGlyphsItShows) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, SHORT>> settings;
        LONG technology;
        // Type 1 records take the job's counter for their id; the others the face's.
        bool byFace;
    };
    const Case cases[] = {
        {"Type 3", {}, 1, true},
        {"Type 42", {{570, 0}}, 2, true},
        {"Type 1", {{570, 1}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextJob job;
        job.Start(c.settings);
        job.StartPage();
        if (!c.byFace) {
            for (int i = 0; i < 600; ++i) {
                const std::string name = "Filler" + std::to_string(i);
                ASSERT_EQ(job.Text(job.Face(name.c_str(), 2, 20), u"i", 100, 100), 0);
            }
        }
        Font* font = job.Face("Sans", c.technology, 200, c.technology != 1);
        // A solid block of 128 dots for the bitmap font.
        font->glyphCell = {0, 128, 128, 128};
        font->glyphBits.assign(128 * 16, 0xFF);
        if (c.byFace) {
            GDownloadFace face(new Font(*font), 0);
            face.SetFaceNumber(600);
            ASSERT_EQ(job.driver.VisitDownloadFace(&face), 0);
        }
        ASSERT_EQ(job.Text(font, u"A", 600, 1200), 0);
        job.EndPage();
        job.StartPage();
        ASSERT_EQ(job.Text(font, u"AB", 600, 1200, 300), 0);
        job.EndPage();
        job.End();
        EXPECT_NE(job.channel.bytes.find("/F600000"), std::string::npos);
        EXPECT_LT(job.driver.GetHighestFontId(), 512);
        // At 75 dots an inch: "A" from x 75, "B" from x 112, both above the baseline at 150.
        const auto page = Render(job.channel.bytes, 2);
        EXPECT_GT(InkIn(page, 70, 120, 108, 152), 30u);
        EXPECT_GT(InkIn(page, 108, 120, 146, 152), 30u);
    }
}

} // namespace

namespace {

std::string Utf8(char16_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The single-byte code pages of the kinds whose symbol sets have vectors of their own: 5
// Windows Latin 2 (9E), 6 Windows Latin 5 (5T), 12 Windows Baltic (19L); 4 Windows Latin 1
// (19U, which the Latin-1 vector serves), and 3 taken as Windows Latin 1 too.
class WindowsCodePages final : public GCharConverter {
public:
    static UINT CodePageOf(int kind) {
        switch (kind) {
        case 5:
            return 1250;
        case 6:
            return 1254;
        case 12:
            return 1257;
        case 3:
        case 4:
            return 1252;
        default:
            return 0;
        }
    }
    uint32_t ToWide(uint32_t code, int kind) override {
        const UINT page = CodePageOf(kind);
        const char byte = char(code & 0xFF);
        WCHAR wide = 0;
        if (page == 0 || code > 0xFF ||
            MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1)
            return 0;
        return wide;
    }
    uint32_t FromWide(uint32_t code, int kind) override {
        const UINT page = CodePageOf(kind);
        const WCHAR wide = WCHAR(code);
        char byte = 0;
        BOOL usedDefault = FALSE;
        if (page == 0 || code > 0xFFFF ||
            WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide, 1, &byte, 1, nullptr,
                                &usedDefault) != 1 ||
            usedDefault)
            return 0;
        return BYTE(byte);
    }
};

class WindowsCodePagesFactory final : public ConverterFactory {
public:
    GCharConverter* NewCharConverter() override { return new WindowsCodePages; }
};

// Every encoding vector a printer font is shown through names the characters the text holds:
// Ghostscript's text device gives back, from its own font of the face, the letters drawn.
TEST(GPSTextDownloadTest, EachEncodingVectorShowsTheCharactersOfItsCodePage) {
    DropUnicodeConverter();
    const std::unique_ptr<WindowsCodePagesFactory> factory(new WindowsCodePagesFactory);
    struct Forget {
        ~Forget() {
            DropUnicodeConverter();
            delete ReplaceUnicodeConverterLock(nullptr);
        }
    } forget;
    struct Case {
        int vector;
        LONG kind;      // the code page the printer font lists
        LONG symbolSet; // its description's
        bool wide;      // a wide text converted to the code page, or a text of its codes
    };
    const Case cases[] = {
        {0, 4, 629, true},  {1, 5, 293, true},  {2, 6, 180, true},
        {3, 12, 620, true}, {4, 3, 621, false},
    };
    GCodeConverter* converter = GetCodeConverter();
    ASSERT_NE(converter, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        // Four letters of the code page's upper half; where the page is not Latin 1, letters
        // that Latin 1 has elsewhere or not at all, so that the Latin-1 vector would miss them.
        std::u16string wide;
        std::u16string bytes;
        for (int code = 0xC0; code < 0x100 && wide.size() < 4; ++code) {
            const WORD ch = converter->ToWide(WORD(code), c.kind);
            if (ch < 0x80 || (c.kind != 3 && c.kind != 4 && ch == converter->ToWide(WORD(code), 4)))
                continue;
            wide += char16_t(ch);
            bytes += char16_t(code);
        }
        ASSERT_EQ(wide.size(), 4u);
        ResidentJob job("Alpha,", {c.kind}, c.symbolSet);
        job.Start();
        job.StartPage();
        Font* font = job.Named("Alpha", c.kind);
        ASSERT_EQ(job.Text(font, c.wide ? wide : bytes, 600, 1200, 60, c.wide ? 16 : c.kind), 0);
        job.EndPage();
        job.End();
        const std::string& out = job.channel.bytes;
        EXPECT_NE(out.find("mappings " + std::to_string(c.vector) + " ["), std::string::npos);
        EXPECT_NE(out.find("(Helvetica00" + std::to_string(c.vector) + ") DF"), std::string::npos);
        TempDir dir;
        WriteFile(dir.file("job.ps"), out);
        const CommandResult run =
            RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- " +
                       dir.file("job.ps"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string expected;
        for (char16_t ch : wide)
            expected += Utf8(ch);
        EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    }
}

} // namespace
