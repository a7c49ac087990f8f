#include "output/vql/GVql5e.h"

#include "graphics/GCap.h"
#include "graphics/GGraphicBundle.h"
#include "model/GMediaPool.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/output/vql/Vql5eTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vqltest;

// The printer's paper: the paper map's entry for media id 9 (escape "#1B&l26A") and id 11
// (escape "#1B&l2A"); id 12 is in the map with a user-defined code.
constexpr WORD kA4 = 9;
constexpr WORD kLetter = 11;
constexpr WORD kMarkedCustom = 12;
constexpr WORD kCustom = 16500;

MAssociationList* NumberMap(uint32_t key,
                            std::initializer_list<std::pair<SHORT, MPersistentObject*>> entries) {
    auto* map = new MAssociationList;
    map->SetKey(key);
    for (const auto& [number, value] : entries)
        map->PutAssociation(new MPersistentAssociation(new GValueAttribute(number, 0), value, 0));
    return map;
}

struct Maps {
    bool paper = true;
    bool sources = false;
    bool mediaTypes = false;
};

// A job whose configuration has the capability bits and the maps asked for.
struct PaperJob : Job {
    explicit PaperJob(std::vector<DWORD> bits = {1, 2}, Maps maps = {}) : Job(std::move(bits)) {
        GConfiguration* configuration = driver.GetConfiguration();
        if (maps.paper)
            configuration->AddChild(
                NumberMap(192, {{kA4, new GSelectionString("#1B&l26A", kA4)},
                                {kLetter, new GSelectionString("#1B&l2A", kLetter)},
                                {kMarkedCustom, new GSelectionString("#1B&l99A", 16384)}}));
        if (maps.sources)
            configuration->AddChild(
                NumberMap(85, {{1, new GValueAttribute(1, 0)}, {6, new GValueAttribute(2, 0)}}));
        if (maps.mediaTypes)
            configuration->AddChild(NumberMap(196, {{2, new GStringAttribute("Plain", 0)},
                                                    {3, new GStringAttribute("Glossy", 0)}}));
    }

    // A page start with these settings and media; what it sent.
    Texts Page(Values values, GMedia* media = nullptr) {
        Mark();
        EXPECT_EQ(StartPage(PageSettings(values, media)), 0);
        return SinceMark();
    }
    // The same, then the page's end.
    Texts WholePage(Values values, GMedia* media = nullptr) {
        const Texts texts = Page(values, media);
        EXPECT_EQ(EndPage(), 0);
        return texts;
    }
};

GMedia* Paper(WORD id, GShortPair paper = {4960, 7016}, GShortPair printable = {4760, 6816},
              GShortPair origin = {100, 100}, LONG rotation = 0, const char* type = "",
              WORD resolution = 600) {
    return new GMedia("Paper", paper, printable, origin, rotation, id, resolution, resolution, 259,
                      0, "", type);
}

// The texts that begin with prefix, in order.
Texts Starting(const Texts& texts, const std::string& prefix) {
    Texts found;
    for (const std::string& text : texts)
        if (text.rfind(prefix, 0) == 0)
            found.push_back(text);
    return found;
}

// The colour set-up's nine palette definitions.
const Texts kPaletteDefinitions = {
    "ESC&p1i6c1S", "ESC*v6W[6]", "ESC&p2i6c2S", "ESC*v6W[6]", "ESC&p3i6c3S", "ESC*v6W[6]",
    "ESC&p4i6c4S", "ESC*v6W[6]", "ESC&p5i6c5S", "ESC*v6W[6]", "ESC&p6i6c6S", "ESC*v6W[6]",
    "ESC&p7i6c7S", "ESC*v6W[6]", "ESC&p8i6c8S", "ESC*v6W[6]", "ESC&p9i6c9S", "ESC*v6W[6]"};

// The texts with the palette definitions after the first.
Texts WithPalettes(Texts texts) {
    texts.insert(texts.begin() + 1, kPaletteDefinitions.begin(), kPaletteDefinitions.end());
    return texts;
}

TEST(GVql5ePageSetup, APageSetUpInFull) {
    PaperJob job;
    ASSERT_EQ(job.Start(), 0);
    EXPECT_EQ(
        job.Page({}, Paper(kA4)),
        WithPalettes(Texts{"ESC&l0O", "ESC&a0P", "ESC&l26A", "ESC&l0u0Z", "ESC&l0E", "ESC*p1x14Y",
                           "ESC*pR", "ESC*c5712x8180Y", "ESC*p0x100Y", "ESC*c0T"}));
    EXPECT_EQ(job.driver.GetPageCounter(), 1);
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kInsidePage);
    EXPECT_EQ(job.channel->GetState(), GOutputChannel::kInPage);
    job.EndPage();
    // The same paper again: its escape is not sent again; the orientation is.
    EXPECT_EQ(job.Page({}, Paper(kA4)),
              WithPalettes(Texts{"ESC&l0O", "ESC&a0P", "ESC&l0u0Z", "ESC&l0E", "ESC*p1x14Y",
                                 "ESC*pR", "ESC*c5712x8180Y", "ESC*p0x100Y", "ESC*c0T"}));
    // A simplex page begins a sheet: the sides are counted 1 and 3.
    EXPECT_EQ(job.driver.GetPageCounter(), 3);
    job.EndPage();
    EXPECT_EQ(Starting(job.Page({}, Paper(kLetter)), "ESC&l2"), Texts{"ESC&l2A"});
}

// The channel's pages: the second page start ends the first page before it begins its own.
TEST(GVql5ePageSetup, EachPageStartEndsTheChannelsPageBefore) {
    RecordingChannel channel;
    std::vector<std::string> calls;
    channel.pages = &calls;
    PaperJob job;
    channel.Open(KvWString("Report"));
    auto* start = new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, nullptr, 0);
    start->SetOutputChannel(&channel);
    ASSERT_EQ(job.Send(start), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(job.StartPage(PageSettings({}, Paper(kA4))), 0);
        ASSERT_EQ(job.EndPage(), 0);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end", "begin"}));
    EXPECT_EQ(job.End(), 0);
}

TEST(GVql5ePageSetup, EveryPageCarriesItsOrientation) {
    const struct {
        SHORT degrees; // -1: no setting
        const char* sent;
    } cases[] = {{-1, "ESC&l0O"},  {0, "ESC&l0O"},   {90, "ESC&l1O"},
                 {180, "ESC&l2O"}, {270, "ESC&l3O"}, {45, "ESC&l0O"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        PaperJob job;
        job.Start();
        for (int page = 0; page < 2; ++page) {
            const Texts texts =
                c.degrees < 0 ? job.WholePage({}) : job.WholePage({{265, c.degrees}});
            EXPECT_EQ(Starting(texts, "ESC&l").front(), c.sent);
        }
    }
}

// The duplex setting changes where a sheet begins: at an even side count before the page, or
// to simplex at any time; capability bit 11 keeps the job's setting.
TEST(GVql5ePageSetup, DuplexChangesBetweenSheets) {
    const struct {
        std::vector<DWORD> bits;
        SHORT jobDuplex;
        std::vector<SHORT> pages;
        Texts sent;
        std::vector<SHORT> counters;
    } cases[] = {
        {{1, 2}, 0, {1, 2, 2, 0, 0}, {"ESC&l1S", "", "ESC&l2S", "ESC&l0S", ""}, {1, 2, 3, 4, 5}},
        {{1, 2}, 1, {1, 2, 1}, {"", "", ""}, {1, 2, 3}},
        {{1, 2}, 1, {1, 1, 2}, {"", "", "ESC&l2S"}, {1, 2, 3}},
        // Another value goes out as simplex, but counts as duplex for the sides.
        {{1, 2}, 2, {5, 5}, {"ESC&l0S", ""}, {1, 2}},
        {{1, 2, 11}, 0, {1, 2}, {"", ""}, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobDuplex);
        PaperJob job(c.bits);
        job.Start(DocumentSettings({{253, c.jobDuplex}}));
        for (size_t i = 0; i < c.pages.size(); ++i) {
            const Texts sent = Starting(job.WholePage({{253, c.pages[i]}}), "ESC&l");
            Texts duplex;
            for (const std::string& text : sent)
                if (text.back() == 'S')
                    duplex.push_back(text);
            EXPECT_EQ(duplex, c.sent[i].empty() ? Texts{} : Texts{c.sent[i]}) << "page " << i;
            EXPECT_EQ(job.driver.GetPageCounter(), c.counters[i]) << "page " << i;
        }
    }
}

// New paper on a duplex job begins a new sheet: a side count that is even after the page is
// raised to odd.
TEST(GVql5ePageSetup, NewPaperOnADuplexJobBeginsASheet) {
    PaperJob job;
    job.Start(DocumentSettings({{253, 1}}));
    job.WholePage({}, Paper(kA4));
    EXPECT_EQ(job.driver.GetPageCounter(), 1);
    job.WholePage({}, Paper(kLetter));
    EXPECT_EQ(job.driver.GetPageCounter(), 3);
    job.WholePage({}, Paper(kLetter));
    EXPECT_EQ(job.driver.GetPageCounter(), 4);
}

TEST(GVql5ePageSetup, TheMediaSourceWhenItChanges) {
    PaperJob job({1, 2}, {true, true, false});
    job.Start();
    const struct {
        SHORT source;
        Texts sent;
    } pages[] = {{6, {"ESC&l2H"}}, {6, {}}, {1, {"ESC&l1H"}}, {4, {"ESC&l7H"}}};
    for (const auto& page : pages) {
        const Texts texts = job.WholePage({{258, page.source}});
        Texts sources;
        for (const std::string& text : Starting(texts, "ESC&l"))
            if (text.back() == 'H')
                sources.push_back(text);
        EXPECT_EQ(sources, page.sent) << page.source;
    }
    // Without a source map, 7.
    PaperJob unmapped;
    unmapped.Start();
    EXPECT_EQ(Starting(unmapped.WholePage({{258, 6}}), "ESC&l7H"), Texts{"ESC&l7H"});
}

TEST(GVql5ePageSetup, MediaTypes) {
    {
        // By the media-type map's number, once per name.
        PaperJob job({1, 2}, {true, false, true});
        job.Start();
        EXPECT_EQ(Starting(job.WholePage(
                               {}, Paper(kA4, {4960, 7016}, {4760, 6816}, {100, 100}, 0, "Glossy")),
                           "ESC&l3M"),
                  Texts{"ESC&l3M"});
        EXPECT_EQ(Starting(job.WholePage(
                               {}, Paper(kA4, {4960, 7016}, {4760, 6816}, {100, 100}, 0, "Glossy")),
                           "ESC&l3M"),
                  Texts{});
        // A name the map does not hold sends no number.
        EXPECT_EQ(Starting(job.WholePage(
                               {}, Paper(kA4, {4960, 7016}, {4760, 6816}, {100, 100}, 0, "Vellum")),
                           "ESC&l"),
                  (Texts{"ESC&l0O", "ESC&l0u0Z", "ESC&l0E"}));
    }
    {
        // Without the map, by name: the name as it stands, never run as a template.
        PaperJob job;
        job.Start();
        job.Mark();
        job.StartPage(
            PageSettings({}, Paper(kA4, {4960, 7016}, {4760, 6816}, {100, 100}, 0, "A%fA%A0#1B")));
        const std::string bytes = job.BytesSinceMark();
        EXPECT_NE(bytes.find("\x1B&n11WdA%fA%A0#1B\x1B&a0P"), std::string::npos);
        EXPECT_EQ(Starting(job.SinceMark(), "ESC&n"), Texts{"ESC&n11W[11]"});
    }
}

// Custom paper (not in the paper map, or with a user-defined code) set by size: the size in
// 1/720 inch (swapped across), the custom paper command, and the side margins when they are
// not the expected quarter (portrait) or fifth (landscape) of the x resolution.
TEST(GVql5ePageSetup, CustomPaperBySize) {
    const struct {
        const char* what;
        WORD id;
        SHORT orientation;
        SHORT originX;
        SHORT printableWidth;
        Texts sent;
    } cases[] = {
        {"expected margins", kCustom, 0, 150, 4500, {"ESC&f5760i7200J", "ESC&l101A"}},
        {"user-defined code", kMarkedCustom, 0, 150, 4500, {"ESC&f5760i7200J", "ESC&l101A"}},
        {"other margins", kCustom, 0, 100, 4500, {"ESC&f5760i7200J", "ESC&l101A", "ESC&a10W[10]"}},
        {"across", kCustom, 90, 120, 4500, {"ESC&f7200i5760J", "ESC&l101A", "ESC&a10W[10]"}},
        {"across, expected margins", kCustom, 90, 120, 4560, {"ESC&f7200i5760J", "ESC&l101A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaperJob job({1, 2, 10});
        job.Start();
        const Texts texts =
            job.Page({{265, c.orientation}},
                     Paper(c.id, {4800, 6000}, {c.printableWidth, 5700}, {c.originX, 150}));
        Texts paper;
        for (const std::string& text : texts)
            for (const char* prefix : {"ESC&f", "ESC&l101A", "ESC&a10W", "ESC&l0u"})
                if (text.rfind(prefix, 0) == 0)
                    paper.push_back(text);
        EXPECT_EQ(paper, c.sent);
    }
    // The margin block: origin x, 0, 0, orientation, 0, printable width, paper height.
    PaperJob job({1, 2, 10});
    job.Start();
    job.Mark();
    job.StartPage(
        PageSettings({{265, 90}}, Paper(kCustom, {4800, 6000}, {4500, 5700}, {100, 150})));
    EXPECT_NE(job.BytesSinceMark().find(std::string("\x1B&a10W\x00\x64\x00\x00\x01\x00\x11\x94"
                                                    "\x17\x70",
                                                    16)),
              std::string::npos);
}

// Custom paper by its own command (capability bit 9): the command on every page, a frame of
// the paper less half an inch, and a turn the other way round printed as a quarter turn.
TEST(GVql5ePageSetup, CustomPaperByItsOwnCommand) {
    PaperJob job({1, 2, 9});
    job.Start();
    for (int page = 0; page < 2; ++page) {
        const Texts texts =
            job.WholePage({{265, 270}}, Paper(kCustom, {4800, 6000}, {4500, 5700}, {150, 150}));
        EXPECT_EQ(Starting(texts, "ESC&l").front(), "ESC&l3O");
        EXPECT_EQ(Starting(texts, "ESC&l1O"), Texts{"ESC&l1O"});
        EXPECT_EQ(Starting(texts, "ESC&l101A"), Texts{"ESC&l101A"});
        EXPECT_EQ(Starting(texts, "ESC*c"), (Texts{"ESC*c5400x6840Y", "ESC*c0T", "ESC*c0T"}));
        EXPECT_EQ(Starting(texts, "ESC&l1C"), Texts{"ESC&l1C"});
        EXPECT_EQ(Starting(texts, "ESC&l17E"), Texts{"ESC&l17E"});
        EXPECT_EQ(Starting(texts, "ESC&l0u"), Texts{}) << "no registration";
    }
}

// The registration of custom paper against a reference size: paper 4,800 x 6,000 dots,
// printable 4,600 x 5,800, at 600 dpi. Sides counted odd are back sides, even ones front
// sides; a duplex job counts 1, 2.
TEST(GVql5ePageSetup, CustomSizeRegistration) {
    const struct {
        const char* what;
        std::vector<DWORD> bits;
        LONG rotation;
        bool reference;
        const char* first;  // side 1
        const char* second; // side 2
    } cases[] = {
        {"rotation 0",
         {1, 2},
         0,
         false,
         "ESC&f6960f5760G ESC&l-60u0Z",
         "ESC&f6960f5760G ESC&l60u0Z"},
        {"rotation 0, bit 4",
         {1, 2, 4},
         0,
         false,
         "ESC&f6960f5760G ESC&l0u0Z",
         "ESC&f6960f5760G ESC&l120u0Z"},
        {"rotation 0, a reference size",
         {1, 2},
         0,
         true,
         "ESC&f6960f5760G ESC&l120u0Z",
         "ESC&f6960f5760G ESC&l-120u720Z"},
        {"rotation 90, a reference size",
         {1, 2},
         90,
         true,
         "ESC&f5520f7200G ESC&l-360u0Z",
         "ESC&f5520f7200G ESC&l360u360Z"},
        {"rotation 90 as 270 (bit 3), a reference size",
         {1, 2, 3},
         90,
         true,
         "ESC&f5520f7200G ESC&l360u-360Z",
         "ESC&f5520f7200G ESC&l-360u0Z"},
        {"rotation 180",
         {1, 2},
         180,
         false,
         "ESC&f6960f5760G ESC&l60u0Z",
         "ESC&f6960f5760G ESC&l-60u0Z"},
        {"rotation 180, bit 4",
         {1, 2, 4},
         180,
         false,
         "ESC&f6960f5760G ESC&l-120u0Z",
         "ESC&f6960f5760G ESC&l0u0Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaperJob job(c.bits);
        if (c.reference) {
            auto* pool = new GMediaPool(189);
            pool->AddChild(new GMedia("Reference", {5100, 6600}, {4900, 6400}, {100, 100},
                                      c.rotation, 17384, 600, 600, 190, 0, "", ""));
            job.driver.GetConfiguration()->AddChild(pool);
        }
        job.Start(DocumentSettings({{253, 1}}));
        for (const char* expected : {c.first, c.second}) {
            const Texts texts = job.WholePage(
                {}, Paper(kCustom, {4800, 6000}, {4600, 5800}, {100, 100}, c.rotation));
            const Texts registration = Starting(texts, "ESC&f");
            const Texts offsets = Starting(texts, "ESC&l");
            ASSERT_EQ(registration.size(), 1u);
            std::string sent = registration[0];
            for (const std::string& text : offsets)
                if (text.back() == 'Z')
                    sent += " " + text;
            EXPECT_EQ(sent, expected);
        }
    }
    // A simplex job: every side odd, every page registered as the first.
    PaperJob simplex;
    simplex.Start();
    for (int page = 0; page < 2; ++page)
        EXPECT_EQ(Starting(simplex.WholePage({}, Paper(kCustom, {4800, 6000}, {4600, 5800})),
                           "ESC&l-60u"),
                  Texts{"ESC&l-60u0Z"});
    // A media resolution of 0 counts as 600, and so does one past the signed 16-bit range:
    // the settings hold a resolution as a signed value, and -1 is no 65,535 dots an inch.
    for (const WORD resolution : {WORD(0), WORD(0xFFFF), WORD(0x8000)}) {
        SCOPED_TRACE(resolution);
        PaperJob unresolved;
        unresolved.Start(DocumentSettings({{253, 1}}));
        EXPECT_EQ(Starting(unresolved.WholePage({}, Paper(kCustom, {4800, 6000}, {4600, 5800},
                                                          {100, 100}, 0, "", resolution)),
                           "ESC&f"),
                  Texts{"ESC&f6960f5760G"});
    }
}

// A page's media turned otherwise than the page is made again for the page's turn by the
// job's builder, as the printer's paper table gives it: the frame is the turned media's.
TEST(GVql5ePageSetup, AMediaTurnedOtherwiseIsMadeAgainForThePage) {
    for (const bool withBuilder : {false, true}) {
        SCOPED_TRACE(withBuilder ? "a builder" : "no builder");
        layout::LayoutBuilder builder;
        PaperJob job({1, 2}, Maps{false});
        job.driver.GetConfiguration()->AddChild(
            NumberMap(192, {{2, new GSelectionString("#1B&l2A", 2)}}));
        if (withBuilder)
            job.builder = &builder;
        job.Start();
        const Texts texts = job.WholePage({{265, 90}}, new GMedia(layout::Letter(0)));
        EXPECT_EQ(Starting(texts, "ESC*c").front(),
                  withBuilder ? "ESC*c7632x5832Y" : "ESC*c5832x7632Y");
        EXPECT_EQ(builder.mediaMade, withBuilder ? 1 : 0);
        // A media already turned as the page is stays as it is.
        const Texts again = job.WholePage({{265, 90}}, new GMedia(layout::Letter(90)));
        EXPECT_EQ(Starting(again, "ESC*c").front(), "ESC*c7632x5832Y");
        EXPECT_EQ(builder.mediaMade, withBuilder ? 1 : 0);
    }
}

// The cursor to the dither phase of the printable origin, the edge-to-edge block and the
// trailing margin by capability bits 5 to 7.
TEST(GVql5ePageSetup, CursorEdgeToEdgeAndTrailingMargin) {
    const struct {
        SHORT originX;
        const char* cursor;
    } phases[] = {{100, "ESC*p5x14Y"}, {1, "ESC*p8x14Y"}, {0, "ESC*p9x14Y"}};
    for (const auto& c : phases) {
        SCOPED_TRACE(c.originX);
        PaperJob job;
        AddDitherMatrices(job.driver.GetConfiguration(), {{8, 600, 600, 0, 0, 0}});
        job.Start();
        const Texts texts = job.Page({}, Paper(kA4, {4960, 7016}, {4760, 6816}, {c.originX, 100}));
        EXPECT_EQ(Starting(texts, "ESC*p").front(), c.cursor);
    }
    {
        PaperJob job;
        job.Start(DocumentSettings({{442, 1}}));
        job.Mark();
        job.StartPage(PageSettings({}, Paper(kA4)));
        // Origin (100, 100), orientation 0, printable 5,712 x 8,179 in 1/720 inch.
        EXPECT_NE(job.BytesSinceMark().find(std::string(
                      "\x1B&a10W\x00\x64\x00\x64\x00\x00\x16\x50\x1F\xF3\x1B&l0E\x1B&a0L", 26)),
                  std::string::npos);
    }
    const struct {
        std::vector<DWORD> bits;
        SHORT orientation;
        GShortPair printable;
        Texts sent;
    } margins[] = {
        {{5}, 0, {4760, 6816}, {"ESC&l-120Z"}},
        {{7}, 180, {4760, 6816}, {"ESC&l-120Z"}},
        {{6}, 0, {4760, 6816}, {}},
        {{5}, 90, {4700, 6816}, {"ESC&l-192Z"}},
        {{6}, 270, {4700, 6816}, {"ESC&l-192Z"}},
        {{7}, 90, {4700, 6816}, {}},
        // A printable area beyond the paper: no margin.
        {{6}, 90, {4900, 6816}, {"ESC&l-0Z"}},
        {{}, 0, {4760, 6816}, {}},
    };
    for (const auto& c : margins) {
        SCOPED_TRACE(c.orientation);
        PaperJob job(c.bits);
        job.Start();
        const Texts texts =
            job.Page({{265, c.orientation}}, Paper(kA4, {4960, 7016}, c.printable, {100, 100}));
        EXPECT_EQ(Starting(texts, "ESC&l-"), c.sent);
    }
}

// The state's graphic bundle becomes the page's graphic state.
TEST(GVql5ePageSetup, ThePageStartsFromTheStatesGraphicState) {
    PaperJob job;
    auto* state = new GState(243);
    auto* bundle = new GGraphicBundle;
    bundle->SetCap(new GCap(0, 0));
    state->AddChild(bundle);
    job.driver.SetState(state);
    job.Start();
    job.driver.GetStateSection(keys::kGraphicBundle)->AddChild(new GCap(2, 166));
    job.StartPage();
    auto* cap = dynamic_cast<GCap*>(
        job.driver.GetStateSection(keys::kGraphicBundle)->FindByClassId(GCap::kClassId));
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->GetCap(), 0);
}

} // namespace
