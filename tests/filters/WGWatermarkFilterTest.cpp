/*
 * Drives WGWatermarkFilter with documents and pages from the test support, through a builder whose
 * watermark hooks hand out numbered font handles and pass-through graphics and log every call. A
 * Marker resets the filter, starts a document whose settings hold a watermark selection, then
 * sends a page start and a page end for each page. A watermarked page end comes back as a group
 * holding the graphic and then the end. The tests check which pages are marked, the font
 * description and the character height, one font per run of paper, tinting, and that the font is
 * given back at document end or abort.
 */
#include "filters/WGWatermarkFilter.h"
#include "graphics/GControlCommands.h"
#include "graphics/GPassThroughCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pagefilters;

namespace {

// A builder whose watermark hooks make a font handle and a pass-through graphic, and keep a
// log of what they were asked.
class WatermarkBuilder : public TestBuilder {
public:
    DWORD MakeWatermarkFont(const GWatermarkFontDescription& description,
                            GShortPair paperSize) override {
        ++fontsMade;
        lastDescription = description;
        lastPaper = paperSize;
        // Handles count up from 41, so the first font is 41 and the second 42; the tests compare
        // released handles against these numbers. With makesFont off the answer is 0, and the test
        // at the end shows that a 0 handle is never released.
        return makesFont ? 40 + fontsMade : 0;
    }
    void ReleaseWatermarkFont(DWORD font) override { released.push_back(font); }
    GCommand* MakeWatermarkGraphic(KvWString text, DWORD font, GShortPair paperSize,
                                   const GRGBColor& color, const GMedia& media,
                                   SHORT charSet) override {
        // Each watermarked page calls this hook once, so the sizes of these logs count marked
        // pages and record the font, paper and media each page was given.
        graphicFonts.push_back(font);
        graphicPapers.push_back(paperSize);
        graphicMedia.push_back(media.GetMediaId());
        lastText = text;
        lastColor = color;
        lastCharSet = charSet;
        // A null graphic must leave the page end untouched, which the no-graphic test checks.
        if (!makesGraphic)
            return nullptr;
        // A new command on each call; Marker::Page recognises it by its class id.
        return new GPassThroughCommand("WM", 2, 0, 0);
    }
    // Job setting 585 (the builder's flag B) through its settings.
    void SetFlagB() {
        // The job section is added before Setup runs; TintColor's flag-B cases rely on it.
        settings.AddChild(MakeState(keys::kJobSection, {{585, 1}}));
        Setup();
    }
    GState* GetJobSettings() override { return &settings; }

    GState settings{366};
    bool makesFont = true;
    bool makesGraphic = true;
    int fontsMade = 0;
    GWatermarkFontDescription lastDescription;
    GShortPair lastPaper;
    std::vector<DWORD> released;
    std::vector<DWORD> graphicFonts;
    std::vector<WORD> graphicMedia;
    std::vector<GShortPair> graphicPapers;
    KvWString lastText;
    GRGBColor lastColor;
    SHORT lastCharSet = 0;
};

// Every pair becomes a value attribute, then the text is added under 385 and the face name "Arial"
// under 386; the description test reads both back as "DRAFT" and "Arial".
GAttributeComposite* Watermark(Values values, const char* text = "DRAFT") {
    auto* composite = new GAttributeComposite(keys::kWatermarkSelection);
    for (const auto& [key, value] : values)
        composite->AddChild(new GValueAttribute(value, key));
    composite->AddChild(new GStringAttribute(text, 385));
    composite->AddChild(new GStringAttribute("Arial", 386));
    return composite;
}

// The media id is the only thing that changes from page to page: the paper is always 5100 by 6600
// with a 4900 by 6400 printable area, and the id shows up in graphicMedia.
GPageStart* PageOn(WORD mediaId) {
    return MakePageStart(
        MakeState(256, {}, {MakeMedia(mediaId, {5100, 6600}, {4900, 6400}, {100, 100})}));
}

struct Marker {
    WatermarkBuilder builder;
    WGWatermarkFilter filter;
    void Start(Values values) {
        // Reset runs first, so one Marker can carry a second document after an abort.
        filter.Reset();
        filter.Process(MakeDocumentStart(&builder, MakeState(246, {}, {Watermark(values)})));
    }
    // Whether the page end came back behind a watermark graphic.
    bool Page(GPageStart* start) {
        filter.Process(start);
        GPageEnd* end = new GPageEnd;
        const GCountedPtr answer = filter.Process(end);
        // An unmarked page's end is passed on as the same object, so a pointer comparison is
        // enough.
        if (answer.Get() == end)
            return false;
        // A marked end must be exactly two members, the pass-through graphic first and the
        // original end last.
        const std::vector<GCommand*> members = Members(answer);
        EXPECT_EQ(members.size(), 2u);
        EXPECT_EQ(members.back(), end);
        EXPECT_EQ(members.front()->classId(), GPassThroughCommand::kClassId);
        return true;
    }
};

TEST(WGWatermarkFilterTest, TheSettingsSayWhichPagesGetTheWatermark) {
    struct Case {
        const char* name;
        Values values;
        std::vector<bool> pages;
        bool enabled;
    };
    // In these cases setting 382 chooses the pages (1 the first only, 0 all of them, 2 or absent
    // none), and setting 381 must be present and 0; any other combination disables the filter.
    const Case cases[] = {
        {"first page only", {{382, 1}, {381, 0}}, {true, false, false}, true},
        {"every page", {{382, 0}, {381, 0}}, {true, true, true}, true},
        {"another page mode", {{382, 2}, {381, 0}}, {false, false, false}, false},
        {"no page mode", {{381, 0}}, {false, false, false}, false},
        {"a type that is not text", {{382, 0}, {381, 1}}, {false, false, false}, false},
        {"no type", {{382, 0}}, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Marker m;
        m.Start(c.values);
        EXPECT_EQ(m.filter.IsEnabled(), c.enabled);
        std::vector<bool> got;
        for (WORD page = 1; page <= 3; ++page)
            got.push_back(m.Page(PageOn(page)));
        EXPECT_EQ(got, c.pages);
        // The document end is where the single font is given back, so released is checked after
        // it.
        m.filter.Process(new GDocumentEnd);
        // One font for the document, given back once at its end.
        EXPECT_EQ(m.builder.fontsMade, c.enabled ? 1 : 0);
        EXPECT_EQ(m.builder.released, c.enabled ? std::vector<DWORD>{41} : std::vector<DWORD>{});
        if (c.enabled) {
            // Each marked page asks for one graphic: 3 when every page is marked, 1 for
            // first-page-only.
            EXPECT_EQ(m.builder.graphicFonts.size(), size_t(c.pages[1] ? 3 : 1));
        }
    }
}

TEST(WGWatermarkFilterTest, TheDescriptionAndTheGraphicComeFromTheSettingsAndThePage) {
    Marker m;
    m.Start({{382, 0},
             {381, 0},
             {387, -3},
             {388, 0b1011},
             {390, 72},
             {392, 45},
             {393, 1},
             {394, 2},
             {396, 3},
             {397, 4},
             {398, 1},
             {403, 200}});
    ASSERT_TRUE(m.Page(PageOn(7)));
    const GWatermarkFontDescription& d = m.builder.lastDescription;
    EXPECT_EQ(std::u16string(d.text.data(), d.text.length()), u"DRAFT");
    EXPECT_EQ(d.textLength, 5u);
    EXPECT_EQ(std::u16string(d.faceName.data(), d.faceName.length()), u"Arial");
    // 600 times 72 over -72 gives -600; the next test covers the arithmetic.
    EXPECT_EQ(d.height, -600) << "72 points at 600 dpi";
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 1u);
    EXPECT_EQ(d.underline, 0u);
    EXPECT_EQ(d.strikeOut, 1u);
    EXPECT_EQ(d.charSet, -3);
    EXPECT_EQ(d.fontWidth, 45);
    EXPECT_EQ((std::vector<LONG>{d.angleMode, d.angle, d.reservedA, d.reservedB}),
              (std::vector<LONG>{1, 2, 3, 4}));
    EXPECT_EQ(d.word4, 4u);
    EXPECT_EQ(d.shade, 200);
    // The font is made for the first page's paper size, the paper from PageOn.
    EXPECT_EQ(m.builder.lastPaper, (GShortPair{5100, 6600}));
    EXPECT_EQ(m.builder.lastCharSet, -3);
    EXPECT_EQ(m.builder.graphicMedia, std::vector<WORD>{7});
    // Setting 403 is 200 here and the colour is 255, 200, 200, like the TintColor case with shade
    // 200 and only red set, and the fourth byte is 255.
    EXPECT_EQ(
        (std::vector<int>{m.builder.lastColor.GetRed(), m.builder.lastColor.GetGreen(),
                          m.builder.lastColor.GetBlue(), m.builder.lastColor.GetFourthByte()}),
        (std::vector<int>{255, 200, 200, 255}));
}

// The character height is the page's horizontal resolution times the point size over -72,
// whatever 16-bit values the page and the settings hold.
TEST(WGWatermarkFilterTest, TheCharacterHeightComesFromResolutionAndPointSize) {
    struct Case {
        WORD resolution;
        SHORT points; // setting 390, read as 16-bit unsigned
        LONG height;
    };
    // Worked values, truncating toward zero: 300 × 40 / -72 = -166.67, giving -166. Points of -1,
    // read as 65535, give 65535 × 65535 / -72 = -59650503.1, giving -59650503. 65535 × 32767 / -72
    // gives -29824796, so the product does not overflow.
    const Case cases[] = {{600, 72, -600},
                          {300, 40, -166},
                          {600, 0, 0},
                          {65535, -1, -59650503},
                          {65535, 32767, -29824796}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        Marker m;
        m.Start({{382, 0}, {381, 0}, {390, c.points}});
        // The two resolution arguments are set to the case's value, which is how the horizontal
        // resolution is varied.
        auto* media = new GMedia(KvCString("paper"), {5100, 6600}, {4900, 6400}, {100, 100}, 0, 3,
                                 c.resolution, c.resolution, 259, 0, KvCString(), KvCString());
        ASSERT_TRUE(m.Page(MakePageStart(MakeState(256, {}, {media}))));
        EXPECT_EQ(m.builder.lastDescription.height, c.height);
    }
}

// The font's angle and the text's place follow the paper: a landscape page in a portrait
// document, or a page on other paper, gets a watermark made for its own sheet, not for the
// first page's.
TEST(WGWatermarkFilterTest, APageOnOtherPaperGetsAWatermarkMadeForItsOwnPaper) {
    // Each page gets media id 1, so only the paper and printable sizes tell the pages apart.
    const auto page = [](GShortPair paper, GShortPair printable) {
        return MakePageStart(MakeState(256, {}, {MakeMedia(1, paper, printable, {100, 100})}));
    };
    Marker m;
    m.Start({{382, 0}, {381, 0}, {390, 72}});
    EXPECT_TRUE(m.Page(page({5100, 6600}, {4900, 6400})));
    EXPECT_TRUE(m.Page(page({6600, 5100}, {6400, 4900}))); // the same letter, turned
    EXPECT_TRUE(m.Page(page({6600, 5100}, {6400, 4900})));
    EXPECT_TRUE(m.Page(page({5100, 6600}, {4900, 6400})));
    EXPECT_EQ(m.builder.graphicPapers,
              (std::vector<GShortPair>{{5100, 6600}, {6600, 5100}, {6600, 5100}, {5100, 6600}}));
    // lastPaper shows the fourth page's font was made for portrait paper again.
    EXPECT_EQ(m.builder.lastPaper, (GShortPair{5100, 6600}));
    // A font for each change of paper, the one before given back first; pages on the same
    // paper share theirs.
    EXPECT_EQ(m.builder.fontsMade, 3);
    // Pages two and three are both landscape and share font 42; going back to portrait makes 43
    // instead of reusing 41.
    EXPECT_EQ(m.builder.graphicFonts, (std::vector<DWORD>{41, 42, 42, 43}));
    // Two fonts were replaced, so two are released before the document ends; the third is released
    // by the document end.
    EXPECT_EQ(m.builder.released, (std::vector<DWORD>{41, 42}));
    m.filter.Process(new GDocumentEnd);
    EXPECT_EQ(m.builder.released, (std::vector<DWORD>{41, 42, 43}));
    EXPECT_EQ(m.filter.GetFont(), 0u);
}

TEST(WGWatermarkFilterTest, TintColor) {
    struct Case {
        WORD shade;
        BYTE red, green, blue;
        bool flagB;
        BYTE r, g, b;
    };
    // The table shows the result without stating a rule. At shade 255 with all flags clear all
    // three are 255. At shade 200 with only red set the result is 255, 200, 200. All flags set
    // gives the shade in every channel, and with flag B every channel becomes the shade whatever
    // the flags.
    const Case cases[] = {
        {255, 0, 0, 1, false, 232, 232, 255}, {200, 0, 0, 0, false, 200, 200, 200},
        {255, 1, 1, 0, false, 255, 255, 232}, {255, 1, 0, 0, false, 255, 232, 232},
        {200, 1, 0, 0, false, 255, 200, 200}, {180, 1, 1, 1, false, 180, 180, 180},
        {255, 0, 0, 0, false, 255, 255, 255}, {128, 1, 0, 1, true, 128, 128, 128},
        {128, 0, 0, 0, true, 128, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shade << " " << int(c.red) << int(c.green)
                                        << int(c.blue) << " flag " << c.flagB);
        Marker m;
        if (c.flagB)
            m.builder.SetFlagB();
        m.Start({{382, 0}, {381, 0}});
        BYTE r = c.red, g = c.green, b = c.blue;
        // TintColor changes the three bytes in place, so copies are passed and then compared.
        m.filter.TintColor(c.shade, r, g, b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b}));
    }
}

TEST(WGWatermarkFilterTest, ABuilderThatMakesNoFontOrNoGraphicLeavesThePagesAlone) {
    for (const bool font : {false, true}) {
        // font is false in the first pass, so that pass is the one where no font is made.
        SCOPED_TRACE(font ? "no graphic" : "no font");
        Marker m;
        m.builder.makesFont = font;
        m.builder.makesGraphic = false;
        m.Start({{382, 0}, {381, 0}});
        EXPECT_FALSE(m.Page(PageOn(1)));
        EXPECT_FALSE(m.Page(PageOn(2)));
        m.filter.Process(new GDocumentEnd);
        // A font that was made is still given back even though no graphic was ever made with it.
        EXPECT_EQ(m.builder.released.size(), font ? 1u : 0u);
    }
}

TEST(WGWatermarkFilterTest, PagesWithoutMediaKeepThePreviousOrGetNone) {
    Marker m;
    m.Start({{382, 0}, {381, 0}});
    // A first page whose settings hold no media: no watermark.
    EXPECT_FALSE(m.Page(MakePageStart(MakeState(256, {}))));
    EXPECT_TRUE(m.Page(PageOn(5)));
    // A page start without settings keeps the media of the page before.
    auto* bare = new GPageStart;
    // Taking the body out leaves a page start with no settings; the ASSERT confirms the body is
    // null.
    const GCountedPtr body(bare->ReleaseBody());
    ASSERT_EQ(bare->GetBody(), nullptr);
    EXPECT_TRUE(m.Page(bare));
    // The bare page was marked with media 5 again, carried over from the page before.
    EXPECT_EQ(m.builder.graphicMedia, (std::vector<WORD>{5, 5}));
    // Settings without media: that page gets none.
    EXPECT_FALSE(m.Page(MakePageStart(MakeState(256, {}))));
    EXPECT_TRUE(m.Page(PageOn(6)));
    EXPECT_EQ(m.builder.graphicMedia, (std::vector<WORD>{5, 5, 6}));
}

TEST(WGWatermarkFilterTest, AnAbortGivesTheFontBackAndTheNextDocumentMakesItsOwn) {
    Marker m;
    m.Start({{382, 0}, {381, 0}});
    EXPECT_TRUE(m.Page(PageOn(1)));
    // An abort releases the font at once, as a document end would.
    m.filter.Process(new GJobAbort);
    EXPECT_EQ(m.builder.released, std::vector<DWORD>{41});
    m.Start({{382, 1}, {381, 0}});
    EXPECT_TRUE(m.Page(PageOn(1)));
    // The second document makes its own font, 42, and does not reuse 41.
    EXPECT_EQ(m.filter.GetFont(), 42u);
    m.filter.Process(new GDocumentEnd);
    EXPECT_EQ(m.builder.released, (std::vector<DWORD>{41, 42}));
    EXPECT_EQ(m.filter.GetFont(), 0u);
}

TEST(WGWatermarkFilterTest, WithoutABuilderThereIsNoWatermark) {
    WGWatermarkFilter filter;
    filter.Process(
        MakeDocumentStart(nullptr, MakeState(246, {}, {Watermark({{382, 0}, {381, 0}})})));
    EXPECT_FALSE(filter.IsEnabled());
    // With a null builder, even settings that would mark every page leave the mode at
    // kNoWatermark.
    EXPECT_EQ(filter.GetPageMode(), WGWatermarkFilter::kNoWatermark);
}

} // namespace
