/*
 * Checks the margin-emulation filter. A document start chooses its mode from values 711, 712 and
 * 713 and engages it. At each page start the filter finds the printer's media entry in the
 * builder's pool and puts it in place of the page's media. In scaling mode it also works out a
 * transform that shrinks the page into the printer's printable area and centres it, and later
 * graphics get their own transforms placed inside it. Fixture fills the pool with the printer's
 * letter and sends the document start, and its Page method returns each processed page start for
 * inspection.
 */
#include "filters/GEmulateMarginsFilter.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPointListGraphic.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pagefilters;

namespace {

// The page's letter: margins of 100 all round.
GMedia* PageLetter() { return MakeMedia(1, {5100, 6600}, {4900, 6400}, {100, 100}); }
// The printer's letter: 150 across and 200 down on both sides.
GMedia* PrinterLetter() { return MakeMedia(1, {5100, 6600}, {4800, 6200}, {150, 200}); }

struct Fixture {
    GEmulateMarginsFilter filter;
    TestBuilder builder;
    explicit Fixture(Values values) {
        builder.Pool().AddChild(PrinterLetter());
        // The builder in the document start is how the filter reaches the pool, so the pool is
        // filled before the start is sent.
        filter.Process(MakeDocumentStart(&builder, MakeState(246, values)));
    }
    // A page start on media, after the filter.
    GCountedPtr Page(GMedia* media) {
        // A page state keyed 256 that carries 265 = 0 and the given media; the start is returned
        // after processing so its body can be read.
        GCountedPtr start(MakePageStart(MakeState(256, {{265, 0}}, {media})));
        filter.Process(AsCommand(start.Get()));
        return start;
    }
};

TEST(GEmulateMarginsFilterTest, WeightFollowsConstructionEngagementAndDocumentEnd) {
    struct Case {
        const char* name;
        Values values;
        bool enabled;
        GEmulateMarginsFilter::Mode mode;
        bool symmetric;
    } const cases[] = {
        {"scaling", {{711, 1}}, true, GEmulateMarginsFilter::kScaling, false},
        {"scaling, symmetric", {{711, 1}, {712, 1}}, true, GEmulateMarginsFilter::kScaling, true},
        {"media only", {{713, 1}, {712, 1}}, true, GEmulateMarginsFilter::kMediaOnly, false},
        {"711 wins over 713", {{711, 1}, {713, 1}}, true, GEmulateMarginsFilter::kScaling, false},
        {"neither", {{711, 2}, {713, 0}}, false, GEmulateMarginsFilter::kScaling, false},
    };
    // 711 at 1 gives scaling and beats 713; 713 alone gives media only, where 712 adds nothing;
    // 711 at 2 with 713 at 0 engages nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GEmulateMarginsFilter filter;
        // Before any document the weight is 32768; an engaged filter takes 42 and a disabled one
        // 0, and a document end restores 32768.
        EXPECT_EQ(filter.GetWeight(), 32768u);
        filter.Process(MakeDocumentStart(nullptr, MakeState(246, c.values)));
        EXPECT_EQ(filter.IsEnabled(), c.enabled);
        EXPECT_EQ(filter.GetWeight(), c.enabled ? 42u : 0u);
        EXPECT_EQ(filter.GetMode(), c.mode);
        EXPECT_EQ(filter.IsSymmetric(), c.symmetric);
        if (c.enabled) {
            filter.Process(new GDocumentEnd(0));
            EXPECT_EQ(filter.GetWeight(), 32768u);
        }
    }
}

TEST(GEmulateMarginsFilterTest, APageIsShrunkIntoThePrintersMarginsAndCentred) {
    Fixture fixture({{711, 1}});
    const GCountedPtr start = fixture.Page(PageLetter());
    MPersistentObject* body = AsCommand(start.Get())->GetBody();
    // The printer's entry replaces the page's media.
    const GMedia* media = MediaIn(body);
    ASSERT_NE(media, nullptr);
    // The printer's origin of 150, 200 replaces the page's 100, 100.
    EXPECT_EQ(media->GetPrintableOrigin(), (GShortPair{150, 200}));
    EXPECT_EQ(media->Key(), 259u);
    // Usable 4,800 x 6,200: the height decides, s = 6,200 / 6,400; across
    // (5,100 - 4,940) / 2 = 80 is capped at 4,800 - 4,746 = 54.
    const GTransformAttribute& transform = fixture.filter.GetTransform();
    EXPECT_FLOAT_EQ(transform.GetScale().x, 0.96875f);
    // 96 is the page's 100 margin scaled by 0.96875 (96.875, cut to 96) and taken off: 150 - 96 +
    // 54 = 108 across, 200 - 96 = 104 down.
    EXPECT_EQ(transform.GetOffset(), (GShortPoint{150 - 96 + 54, 200 - 96}));
    // The page had no transform: one at its printable origin, drawn inside the filter's.
    const GTransformAttribute* own = TransformIn(body);
    ASSERT_NE(own, nullptr);
    // The page's own transform sits at its scaled printable origin on top of the filter's offset:
    // 108 + 96 = 204 and 104 + 96 = 200.
    EXPECT_EQ(own->GetOffset(), (GShortPoint{108 + 96, 104 + 96}));
    EXPECT_FLOAT_EQ(own->GetScale().y, 0.96875f);

    // A graphic's transform goes inside the filter's.
    auto* bundle = new GGraphicBundle();
    bundle->AddChild(new GTransformAttribute(0, GShortPoint{0, 0}, GScale{}));
    GCountedPtr graphic(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0));
    fixture.filter.Process(AsCommand(graphic.Get()));
    // A graphic's identity transform at 0, 0 ends up at the filter's offset of 108, 104.
    EXPECT_EQ(TransformIn(AsCommand(graphic.Get())->GetBody())->GetOffset(),
              (GShortPoint{108, 104}));
}

TEST(GEmulateMarginsFilterTest, SymmetricMarginsTakeTheLargerMarginOnBothSides) {
    // A printer whose letter has 150 left and 100 right, 200 top and 150 bottom: with 712
    // both sides take 150 and 200, which is the printer letter above.
    for (const bool symmetric : {false, true}) {
        SCOPED_TRACE(symmetric);
        GEmulateMarginsFilter filter;
        TestBuilder builder;
        // A printable area of 4,850 × 6,250 at 150, 200 leaves 100 on the right and 150 at the
        // bottom of a 5,100 × 6,600 sheet.
        builder.Pool().AddChild(MakeMedia(1, {5100, 6600}, {4850, 6250}, {150, 200}));
        filter.Process(MakeDocumentStart(
            &builder, MakeState(246, symmetric ? Values{{711, 1}, {712, 1}} : Values{{711, 1}})));
        GCountedPtr start(MakePageStart(MakeState(256, {}, {PageLetter()})));
        filter.Process(AsCommand(start.Get()));
        if (symmetric) {
            EXPECT_FLOAT_EQ(filter.GetTransform().GetScale().x, 0.96875f);
            // Symmetric: usable 5,100 - 300 = 4,800 by 6,600 - 400 = 6,200, the printer letter, so
            // the scale and offset are the same.
            EXPECT_EQ(filter.GetTransform().GetOffset(), (GShortPoint{108, 104}));
        } else {
            // Not symmetric: 4,850 / 4,900 ≈ 0.990 across against 6,250 / 6,400 ≈ 0.977 down, so
            // the height decides.
            EXPECT_FLOAT_EQ(filter.GetTransform().GetScale().x, 6250.0f / 6400.0f);
        }
    }
}

TEST(GEmulateMarginsFilterTest, ACustomSizeIsMatchedThroughTheTemplateEntry) {
    Fixture fixture({{711, 1}});
    // Entry 17384 has the letter's sizes; the page's media id 16500 has no entry, yet it is
    // matched through this one.
    fixture.builder.Pool().AddChild(MakeMedia(17384, {5100, 6600}, {4800, 6200}, {150, 200}));
    GMedia* custom = MakeMedia(16500, {4000, 5000}, {3800, 4800}, {100, 100});
    const GCountedPtr start = fixture.Page(custom);
    const GMedia* device = MediaIn(AsCommand(start.Get())->GetBody());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetMediaId(), 16500);
    EXPECT_EQ(device->GetPaperSize(), (GShortPair{4000, 5000}));
    // The template's margins, its printable area grown with the paper (here shrunk by 1,100
    // and 1,600).
    EXPECT_EQ(device->GetPrintableOrigin(), (GShortPair{150, 200}));
    EXPECT_EQ(device->GetPrintableSize(), (GShortPair{3700, 4600}));
    // The filter keeps the media it built as its device media.
    EXPECT_EQ(fixture.filter.GetDeviceMedia().GetPrintableSize(), (GShortPair{3700, 4600}));
}

TEST(GEmulateMarginsFilterTest, ASecondPageOnTheSameMediaReusesTheTransform) {
    Fixture fixture({{711, 1}});
    fixture.Page(PageLetter());
    const GTransformAttribute first = fixture.filter.GetTransform();
    // The pool is not asked again: the entry is gone, and the second page still gets it.
    fixture.builder.Pool().RemoveAllChildren();
    const GCountedPtr second = fixture.Page(PageLetter());
    // A second page on equal media gets a transform with the same contents without asking the
    // pool.
    EXPECT_TRUE(fixture.filter.GetTransform().IsSameContents(&first));
    EXPECT_EQ(MediaIn(AsCommand(second.Get())->GetBody())->GetPrintableOrigin(),
              (GShortPair{150, 200}));
}

TEST(GEmulateMarginsFilterTest, MediaOnlyModeReplacesTheMediaAndLeavesTheDrawingAlone) {
    Fixture fixture({{713, 1}});
    const GCountedPtr start = fixture.Page(PageLetter());
    MPersistentObject* body = AsCommand(start.Get())->GetBody();
    // Media-only mode still puts in the printer's media.
    EXPECT_EQ(MediaIn(body)->GetPrintableOrigin(), (GShortPair{150, 200}));
    const GTransformAttribute* own = TransformIn(body);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetScale(), GScale{});
    // The page's own transform keeps identity scale and stays at the page's own origin of 100,
    // 100, not the printer's.
    EXPECT_EQ(own->GetOffset(), (GShortPoint{100, 100}));

    auto* bundle = new GGraphicBundle();
    bundle->AddChild(new GTransformAttribute(0, GShortPoint{7, 7}, GScale{}));
    GCountedPtr graphic(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0));
    fixture.filter.Process(AsCommand(graphic.Get()));
    // The graphic keeps the same bundle as its body and its transform stays at 7, 7: nothing is
    // wrapped.
    EXPECT_EQ(AsCommand(graphic.Get())->GetBody(), bundle);
    EXPECT_EQ(TransformIn(bundle)->GetOffset(), (GShortPoint{7, 7}));
}

TEST(GEmulateMarginsFilterTest, MediaThePrinterLacksOrCannotDrawKeepsItsOwnAndTheIdentity) {
    struct Case {
        const char* name;
        GMedia* page;
    } const cases[] = {
        {"not in the pool", MakeMedia(5, {5100, 6600}, {4900, 6400}, {100, 100})},
        // The printer's margins leave nothing of a paper this small.
        {"margins wider than the paper", MakeMedia(1, {5100, 6600}, {0, 6400}, {100, 100})},
    };
    // Id 5 has no entry in the pool, and the second page has a printable width of 0; in both cases
    // the page keeps its own media, and the filter's transform stays at identity scale and zero
    // offset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture({{711, 1}});
        // A copy is taken before processing so that the contents can be compared afterwards.
        const GMedia own(*c.page);
        const GCountedPtr start = fixture.Page(c.page);
        MPersistentObject* body = AsCommand(start.Get())->GetBody();
        EXPECT_TRUE(MediaIn(body)->IsSameContents(&own));
        EXPECT_EQ(MediaIn(body)->GetPrintableOrigin(), (GShortPair{100, 100}));
        EXPECT_EQ(fixture.filter.GetTransform().GetScale(), GScale{});
        EXPECT_EQ(fixture.filter.GetTransform().GetOffset(), GShortPoint{});
    }
}

TEST(GEmulateMarginsFilterTest, GetScaleWorksTheTransformOutOnlyIn711) {
    GEmulateMarginsFilter filter;
    TestBuilder builder;
    builder.Pool().AddChild(PrinterLetter());
    filter.Process(MakeDocumentStart(&builder, MakeState(246, {{711, 1}})));
    GCountedPtr scaling(MakeState(246, {{711, 1}}));
    GCountedPtr plain(MakeState(246, {{713, 1}}));
    GCountedPtr page(MakeState(256, {}, {PageLetter()}));
    auto* pageState = MClassCast<GState>(page.Get());
    LONG mode = 0;
    // The state holding only 713 gives identity scale; the state holding 711 gives 0.96875, worked
    // out from the page's letter and the printer letter in the pool.
    EXPECT_EQ(filter.GetScale(MClassCast<GState>(plain.Get()), pageState, 0, &mode), GScale{});
    EXPECT_EQ(filter.GetScale(MClassCast<GState>(scaling.Get()), pageState, 0, &mode),
              (GScale{0.96875f, 0.96875f}));
    // With 3 in the in-out mode argument, the same call answers a scale of zero.
    mode = 3;
    EXPECT_EQ(filter.GetScale(MClassCast<GState>(scaling.Get()), pageState, 0, &mode),
              (GScale{0.0f, 0.0f}));
}

} // namespace
