// The VQL 5 driver's colour: the colour set-up of a page, pen colours and screened vectors,
// the dither-pattern cache, fills at both levels and the raster-operation attribute.
#include "tests/output/vql/Vql5eTestSupport.h"

#include "graphics/GBrush.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GTintaraAttribute.h"
#include "output/GShapeGraphics.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vqltest;

namespace {

// A job inside a page, with the colour-mode setting given (none: -1) and the first mode
// word 0, so that print models go out.
struct ColourJob : Job {
    // Sets up the whole job before any test step runs. It assigns the builder, adds the optional
    // colour-device attribute and the paper map, starts the document and then the page. The
    // constructor's output ends up in two places: pageTexts holds only what the page start sent,
    // and the final Mark leaves SinceMark empty for the test's own calls.
    explicit ColourJob(SHORT colourSetting, std::vector<DWORD> bits = {1, 2},
                       GState* document = nullptr, bool colourDevice = false,
                       GJobCommandBuilder* jobBuilder = nullptr)
        : Job(std::move(bits)) {
        // Assigned before Start and StartPage, so the job's builder is in place when the document
        // and page begin. The gray-conversion test depends on this.
        builder = jobBuilder;
        // Only the colour-printer cases add this attribute. With it, a gray setting sends one
        // ESC&b1M among the page texts, as the announcement test checks.
        if (colourDevice)
            driver.GetConfiguration()->AddChild(new GValueAttribute(1, 339));
        // The colour set-up goes with the paper, which needs the paper map.
        auto* paperMap = new MAssociationList;
        paperMap->SetKey(192);
        // The map's single entry is for media id 9.
        paperMap->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(9, 0), new GSelectionString("#1B&l26A", 9), 0));
        driver.GetConfiguration()->AddChild(paperMap);
        driver.SetModeWords(0, 0);
        // A caller's document replaces the default 600 by 600 settings. The rendering-adjustment
        // test uses this to add its own attributes.
        Start(document ? document : DocumentSettings({}, 600, 600));
        Mark();
        Values values = {};
        // A negative setting leaves the page values empty. The mode test shows the driver then
        // takes the colour mode with nine palettes, the same as setting 0.
        GState* page = colourSetting >= 0 ? PageSettings({{296, colourSetting}}, MediaWithOrigin(0))
                                          : PageSettings(values, MediaWithOrigin(0));
        EXPECT_EQ(StartPage(page), 0);
        // Taken between the two Marks, so these are the page start's texts alone, without the
        // document start's.
        pageTexts = SinceMark();
        Mark();
    }
    void Pen(BYTE r, BYTE g, BYTE b) {
        // Alpha is fixed at 255, so every pen colour these tests use is opaque.
        GColorPaint paint(new GRGBColor(r, g, b, 255));
        driver.SetPenPaint(&paint);
    }
    void Brush(BYTE r, BYTE g, BYTE b) {
        // What a brush sends is only checked after a following SelectPaint, never right after
        // Brush itself.
        GColorPaint paint(new GRGBColor(r, g, b, 255));
        driver.SetBrushPaint(&paint);
    }
    // Filled once in the constructor and never updated by later calls.
    Texts pageTexts;
};

// Counts whole-text matches only, so "SV1,0" does not count "SV1,100". An empty list gives 0.
size_t Count(const Texts& texts, const std::string& text) {
    size_t n = 0;
    for (const std::string& t : texts)
        n += t == text ? 1 : 0;
    return n;
}

bool Has(const Texts& texts, const std::string& text) { return Count(texts, text) > 0; }

} // namespace

TEST(GVql5eColour, PageStartDefinesNinePalettesAndSelectsTheTextPalette) {
    ColourJob job(0);
    EXPECT_EQ(job.driver.GetColourMode(), GVql5e::kColourMode);
    const std::string bytes = job.Bytes();
    // The length 20 is given explicitly so that the command and all six of its data bytes are
    // compared.
    const std::string palette1("\x1B&p1i6c1S\x1B*v6W\x02\x03\x08\x08\x08\x08", 20);
    EXPECT_NE(bytes.find(palette1), std::string::npos);
    const std::string palette5("\x1B&p5i6c5S\x1B*v6W\x02\x01\x04\x08\x08\x08", 20);
    EXPECT_NE(bytes.find(palette5), std::string::npos);
    const std::string palette9("\x1B&p9i6c9S\x1B*v6W\x02\x01\x08\x08\x08\x08", 20);
    const size_t last = bytes.find(palette9);
    ASSERT_NE(last, std::string::npos);
    // The text palette follows the definitions.
    EXPECT_EQ(bytes.find("\x1B&p1S", last), last + palette9.size());
    // In the texts a data block shows only its byte count in brackets. Nine blocks means one for
    // each palette.
    EXPECT_EQ(Count(job.pageTexts, "ESC*v6W[6]"), 9u);
    // Without the document's adjustment the pairs compare equal. The adjustment test below expects
    // 0 instead.
    EXPECT_EQ(job.driver.RenderPairsEqual(), 1);
}

TEST(GVql5eColour, ColourSettingChoosesTheModeAndMonochromeSendsNoPalettes) {
    struct Case {
        SHORT setting;
        LONG mode;
        size_t palettes;
    };
    // Settings 7 and -1 fall back to the colour mode. Only monochrome, setting 3, leaves the
    // palettes out.
    for (const Case& c : std::vector<Case>{{0, GVql5e::kColourMode, 9},
                                           {1, GVql5e::kGrayMode, 9},
                                           {3, GVql5e::kMonochromeMode, 0},
                                           {7, GVql5e::kColourMode, 9},
                                           {-1, GVql5e::kColourMode, 9}}) {
        SCOPED_TRACE(c.setting);
        ColourJob job(c.setting);
        EXPECT_EQ(job.driver.GetColourMode(), c.mode);
        EXPECT_EQ(Count(job.pageTexts, "ESC*v6W[6]"), c.palettes);
        // No case here adds the colour-device attribute, so no setting may announce gray.
        EXPECT_FALSE(Has(job.pageTexts, "ESC&b1M"));
    }
}

TEST(GVql5eColour, GrayOnAColourPrinterIsAnnounced) {
    struct Case {
        const char* name;
        SHORT setting;
        bool colourDevice;
        bool announced;
    };
    for (const Case& c : std::vector<Case>{{"gray on a colour printer", 1, true, true},
                                           {"gray on a gray printer", 1, false, false},
                                           {"colour on a colour printer", 0, true, false},
                                           {"monochrome on a colour printer", 3, true, false}}) {
        SCOPED_TRACE(c.name);
        ColourJob job(c.setting, {1, 2}, nullptr, c.colourDevice);
        EXPECT_EQ(Count(job.pageTexts, "ESC&b1M"), c.announced ? 1u : 0u);
        if (c.announced) {
            // Before the palettes it describes.
            const auto at = std::find(job.pageTexts.begin(), job.pageTexts.end(), "ESC&b1M");
            // Searching only up to the announcement returns the announcement itself when no
            // palette text comes before it.
            EXPECT_EQ(std::find(job.pageTexts.begin(), at, "ESC*v6W[6]"), at);
        }
    }
}

TEST(GVql5eColour, ColourMapAndHalftoneAreTakenWithoutOutput) {
    ColourJob job(0);
    GColorMap map(4, 0);
    // Both flags are set to 1 beforehand, so the zeros checked after the visits show that the
    // driver cleared them.
    map.SetFlag(1);
    GHalftone halftone(6, 0);
    halftone.SetFlag(1);
    EXPECT_EQ(job.driver.VisitColorMap(&map), 0);
    EXPECT_EQ(job.driver.VisitHalftone(&halftone), 0);
    EXPECT_EQ(map.Flag(), 0);
    EXPECT_EQ(halftone.Flag(), 0);
    EXPECT_TRUE(job.SinceMark().empty());
}

TEST(GVql5eColour, RenderingFollowsEachPaletteWhenTheAdjustmentIsSet) {
    GState* document = DocumentSettings({{304, 1}}, 600, 600);
    document->AddChild(new GTintaraAttribute(295, 15, 40, 21, 50, 31, 62));
    ColourJob job(0, {1, 2}, document);
    // Each of the nine palettes gets its own rendering texts, so nine of each are expected.
    EXPECT_EQ(Count(job.pageTexts, "ESC*o3W[3]"), 9u);
    EXPECT_EQ(Count(job.pageTexts, "ESC*t0J"), 9u);
    // Text (15, 40) and graphics (21, 50) differ.
    EXPECT_EQ(job.driver.RenderPairsEqual(), 0);
}

TEST(GVql5eColour, MonochromePensAreScreenedVectorsAndDitherPatternsAreShared) {
    ColourJob job(3);
    job.Pen(0, 0, 0);
    job.Pen(255, 255, 255);
    Texts texts = job.SinceMark();
    ASSERT_GE(texts.size(), 2u);
    // Black goes out as SV1,100 and white as SV1,0. These are the last two texts of the two calls.
    EXPECT_EQ(Texts(texts.end() - 2, texts.end()), (Texts{"SV1,100", "SV1,0"}));
    // ESC%B appears only once across both pens.
    EXPECT_EQ(Count(texts, "ESC%B"), 1u);
    // A mid gray: the 1 x 1 matrix of 128 downloads one pattern for all grays below it.
    job.Mark();
    job.Pen(100, 100, 100);
    job.Pen(90, 90, 90);
    texts = job.SinceMark();
    EXPECT_EQ(Count(texts, "ESC*c1G"), 1u);
    EXPECT_EQ(Count(texts, "ESC*c13W[13]"), 1u);
    // Both grays use pattern 1, and the pattern is downloaded a single time.
    EXPECT_EQ(Count(texts, "SV22,1"), 2u);
    const std::string bytes = job.BytesSinceMark();
    // The length 19, six command bytes plus 13 data bytes, is given because the data holds zero
    // bytes that would end a C string.
    EXPECT_NE(bytes.find(
                  std::string("\x1B*c13W\x14\x00\x01\x00\x00\x01\x00\x01\x02\x58\x02\x58\x80", 19)),
              std::string::npos);

    // The 257th download reuses id 0.
    GVqlPatternCache& cache = job.driver.GetPatternCache();
    // Pattern 1 is already stored from the grays above. These 255 further allocations bring the
    // high-water mark to 256.
    for (int i = 1; i < 256; ++i)
        cache.Store(cache.Allocate(), {GVqlPatternCache::kBitmapPattern, 2, 3, 0});
    EXPECT_EQ(cache.HighWater(), 256);
    // The next allocation wraps round to id 0 instead of giving 256.
    EXPECT_EQ(cache.Allocate(), 0);
}

TEST(GVql5eColour, ColourPenGoesOncePerColour) {
    ColourJob job(0);
    job.Pen(10, 20, 30);
    job.Pen(10, 20, 30);
    Texts texts = job.SinceMark();
    EXPECT_EQ(Count(texts, "PC1,10,20,30"), 1u);
    // Either text is accepted: the palette selection, or print model 1 already being in force.
    EXPECT_TRUE(Has(texts, "ESC&p2S") || job.driver.GetPrintModel() == 1);
    job.Mark();
    job.Pen(40, 50, 60);
    // A new colour sends its PC1 text alone, with no palette selection again.
    EXPECT_EQ(job.SinceMark(), (Texts{"PC1,40,50,60"}));

    // A gray driver sends the gray of the colour.
    ColourJob gray(1);
    gray.Pen(255, 0, 0);
    // No builder is given here, so the expected gray is the luminance one, repeated for all three
    // components.
    const std::string g = std::to_string(GGrayConversion::GrayByLuminance(255, 0, 0));
    EXPECT_TRUE(Has(gray.SinceMark(), "PC1," + g + "," + g + "," + g));
}

// The gray of a colour is the one the job's builder chose for the job (here by weights that
// take the red alone), not a fixed one.
TEST(GVql5eColour, AGrayDriverTakesTheJobsGrayConversion) {
    TestJobBuilder builder(0, {0, 1, 0, 0});
    // Checked first, so the expected text below follows from the builder's own result of 200.
    ASSERT_EQ(builder.ToGray(200, 0, 0), 200);
    ColourJob gray(1, {1, 2}, nullptr, false, &builder);
    gray.Pen(200, 0, 0);
    EXPECT_TRUE(Has(gray.SinceMark(), "PC1,200,200,200"));
}

TEST(GVql5eColour, FillsGoOnceAtEachLevel) {
    ColourJob job(0);
    job.Brush(10, 20, 30);
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    // The second SelectPaint adds nothing. All three texts come from the first call.
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC*v0T", "ESC*v10a20b30c2I", "ESC*v2S"}));

    // After entering vector mode the same brush is sent again, this time as FT1, SP2 and PC2. The
    // raster level's fill does not carry over.
    job.driver.EnterVector(0);
    job.Mark();
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    const Texts texts = job.SinceMark();
    EXPECT_TRUE(Has(texts, "FT1"));
    EXPECT_TRUE(Has(texts, "SP2"));
    EXPECT_EQ(Count(texts, "PC2,10,20,30"), 1u);

    // A new brush colour goes again.
    job.Mark();
    job.Brush(1, 2, 3);
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    EXPECT_TRUE(Has(job.SinceMark(), "PC2,1,2,3"));
    // No paint sends nothing.
    job.Mark();
    job.driver.SelectPaint(GVql5e::kNoPaint, GVql5e::kBrushSlot, false);
    // kNoPaint sends nothing, even after a colour brush.
    EXPECT_TRUE(job.SinceMark().empty());
}

TEST(GVql5eColour, MonochromeFillsAreBlackWhiteOrAPattern) {
    ColourJob job(3);
    job.Brush(0, 0, 0);
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    job.Brush(255, 255, 255);
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    // At the raster level black and white need no pattern. Black gives ESC*v0T and white gives
    // ESC*v1T.
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC*v0T", "ESC*v1T"}));

    job.driver.EnterVector(0);
    job.Brush(0, 0, 0);
    job.Mark();
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    // In vector mode, black is FT10,100 followed by CF2.
    EXPECT_EQ(job.SinceMark(), (Texts{"FT10,100", "CF2"}));

    // A gray at the printer's own level: the dither pattern downloaded, then chosen as the
    // fill, once.
    {
        // A separate job, so its pattern cache is empty and the gray's download takes id 1.
        ColourJob raster(3);
        raster.Brush(100, 100, 100);
        raster.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
        raster.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
        EXPECT_EQ(raster.SinceMark(), (Texts{"ESC*c1G", "ESC*c13W[13]", "ESC*c1G", "ESC*v4T"}));
    }

    job.Brush(100, 100, 100);
    job.Mark();
    job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
    const Texts texts = job.SinceMark();
    EXPECT_TRUE(Has(texts, "ESC*c1G"));
    // In vector mode the same kind of gray is filled with pattern 1 through FT22,1.
    EXPECT_TRUE(Has(texts, "FT22,1"));
    EXPECT_TRUE(Has(texts, "CF2"));
}

TEST(GVql5eColour, RasterOperationIsSentWhereTakenElseFillsGoBlack) {
    {
        ColourJob job(0, {1, 2});
        GRasterOperation operation(0x66, 0, 0);
        EXPECT_EQ(job.driver.VisitRasterOperation(&operation), 0);
        EXPECT_EQ(operation.Flag(), 0);
        job.driver.EnterVector(GVql5e::kRasterOperation);
        // 0x66 is 102 in decimal, and it is sent as MC1,102 on entering vector mode with
        // kRasterOperation.
        EXPECT_TRUE(Has(job.SinceMark(), "MC1,102"));
    }
    {
        // With only bit 1 set, this job's fills go out black.
        ColourJob job(0, {1});
        // Kind 1: the low byte, and the pattern transparency of the top nibble.
        GRasterOperation operation(0xA000, 1, 0);
        EXPECT_EQ(job.driver.VisitRasterOperation(&operation), 0);
        job.Brush(10, 20, 30);
        job.Mark();
        job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
        // The brush is 10,20,30, yet the fill goes out as 0,0,0 while this operation stands.
        EXPECT_TRUE(Has(job.SinceMark(), "ESC*v0a0b0c2I"));
        // Operation 0xF0 brings back the brush's own colour, 10,20,30.
        GRasterOperation copy(0xF0, 0, 0);
        job.driver.VisitRasterOperation(&copy);
        job.Mark();
        job.driver.SelectPaint(GVql5e::kPlainColor, GVql5e::kBrushSlot, false);
        EXPECT_TRUE(Has(job.SinceMark(), "ESC*v10a20b30c2I"));
    }
}

// Figures drawn through the command road carry the colours of their paints: the fill colour
// before the first fill, the pen colour when the pen arrives, each once while it stands.
TEST(GVql5eColour, ColouredFiguresCarryTheirPaints) {
    // Each call builds a new bundle. The once-per-colour checks therefore rest on the driver's
    // state, not on a shared bundle.
    auto brushOf = [](BYTE r, BYTE g, BYTE b) {
        auto* bundle = new GGraphicBundle;
        bundle->SetPen(new GNoPen);
        bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(r, g, b, 255)), 0));
        return bundle;
    };
    {
        ColourJob job(0);
        job.driver.EnterVector(0);
        job.Mark();
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, brushOf(10, 20, 30), 0)), 0);
        // Same colour as the first rectangle, so only its PU and RR texts follow in the bytes.
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 80, 110, 90}, brushOf(10, 20, 30), 0)), 0);
        // The fill palette is chosen at the printer's level (DVL/2 set up its own), the
        // pattern made opaque for a plain colour, and the colour sent once.
        EXPECT_EQ(job.BytesSinceMark(), "\x1B%0A\x1B&p1S\x1B%BFT1SP2PC2,10,20,30TR0"
                                        "PU10,20RR100,50PU10,80RR100,10");
        job.Mark();
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, brushOf(200, 0, 0), 0)), 0);
        // A new colour sends only PC2 and the figure. The palette and pattern set-up are not
        // repeated.
        EXPECT_EQ(job.BytesSinceMark(), "PC2,200,0,0PU10,20RR100,50");
    }
    {
        // A stroked figure in a blue pen.
        ColourJob job(0);
        job.driver.EnterVector(0);
        job.Mark();
        auto* bundle = new GGraphicBundle;
        bundle->SetPen(new GPen(1, new GColorPaint(new GRGBColor(0, 0, 255, 255)), 0));
        bundle->SetBrush(new GNoBrush);
        std::vector<GShortPoint> points = {{10, 10}, {20, 30}, {25, 5}};
        ASSERT_EQ(job.Send(new GPolylineGraphic({1, points.data(), points.data(), 3}, bundle, 0)),
                  0);
        const Texts texts = job.SinceMark();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(Count(texts, "PC1,0,0,255"), 1u);
        EXPECT_EQ(Count(texts, "SP1"), 1u);
        // The index of PC1 must be below that of the first point's PE text: the colour goes before
        // the stroke.
        EXPECT_LT(std::find(texts.begin(), texts.end(), "PC1,0,0,255") - texts.begin(),
                  std::find(texts.begin(), texts.end(), "PE=,<,10,10") - texts.begin());
    }
    {
        // Monochrome: a black fill, then a gray one as the first dither pattern of the job.
        ColourJob job(3);
        job.driver.EnterVector(0);
        job.Mark();
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, brushOf(0, 0, 0), 0)), 0);
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, brushOf(90, 90, 90), 0)), 0);
        // TR0 goes with the first figure only. The gray's pattern download sits between ESC%0A and
        // ESC%B, and the fill that uses it, FT22,1 and CF2, comes after.
        EXPECT_EQ(job.SinceMark(),
                  (Texts{"FT10,100", "CF2", "TR0", "PU10,20", "RR100,50", "ESC%0A", "ESC*c1G",
                         "ESC*c13W[13]", "ESC%B", "FT22,1", "CF2", "PU10,20", "RR100,50"}));
    }
}
