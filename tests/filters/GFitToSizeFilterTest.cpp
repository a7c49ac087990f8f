/*
 * Checks a fit-to-size page filter that engages on a document start whose settings (keyed 246)
 * hold value 270 at 1 and a target media keyed 273. Once engaged, it gives page starts on any
 * other media the target and a fit transform, and it nests each graphic's own transform inside
 * that fit transform. The document start must reach the filter before any page does, which is what
 * Engaged arranges. FitTransform and GetScale are also called directly to check the centring,
 * scaling and rounding arithmetic without a command stream.
 */
#include "filters/GFitToSizeFilter.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPointListGraphic.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pagefilters;

namespace {

// The target used throughout: id 2, paper 5100 x 6600, printable area 4900 x 6400 at origin
// 100,100. As a default argument it is evaluated on every call, so each settings state gets its
// own media object.
GMedia* Target() { return MakeMedia(2, {5100, 6600}, {4900, 6400}, {100, 100}); }

// The document's own media is id 9 with origin 50,60. The target is re-keyed 273 before it is
// added, and a null target leaves the settings without one, so the filter cannot engage.
GState* FitSettings(Values values, GMedia* target = Target()) {
    GState* state = MakeState(246, values, {MakeMedia(9, {4961, 7016}, {4761, 6816}, {50, 60})});
    if (target) {
        target->SetKey(273);
        state->AddChild(target);
    }
    return state;
}

// Bundles a filter with the builder its document start refers to, and feeds that start in the
// constructor. Later Process calls then meet a filter already set up by the given values.
struct Engaged {
    GFitToSizeFilter filter;
    TestBuilder builder;
    explicit Engaged(Values values, GMedia* target = Target()) {
        filter.Process(MakeDocumentStart(&builder, FitSettings(values, target)));
    }
};

// The table shows a weight of 10 only when 271 is also 1. A 270 of any value other than 1, or a
// missing target, leaves the filter off with weight 0.
TEST(GFitToSizeFilterTest, DocumentStartEngagesOnlyWith270At1AndATargetMedia) {
    struct Case {
        const char* name;
        Values values;
        bool withTarget;
        bool enabled;
        DWORD weight;
    } const cases[] = {
        {"fit, centre only", {{270, 1}}, true, true, 0},
        {"fit, scale to fit", {{270, 1}, {271, 1}}, true, true, 10},
        {"270 is 2", {{270, 2}, {271, 1}}, true, false, 0},
        {"no 270", {{271, 1}}, true, false, 0},
        {"no target media", {{270, 1}, {271, 1}}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFitToSizeFilter filter;
        TestBuilder builder;
        GDocumentStart* start =
            MakeDocumentStart(&builder, FitSettings(c.values, c.withTarget ? Target() : nullptr));
        // Holding a reference keeps the start alive after Process, so its body can still be
        // inspected.
        GCountedPtr held(start);
        filter.Process(start);
        EXPECT_EQ(filter.IsEnabled(), c.enabled);
        EXPECT_EQ(filter.GetWeight(), c.weight);
        // Engaged, the document's media is the target (keyed 259); otherwise its own.
        const GMedia* media = MediaIn(start->GetBody());
        ASSERT_NE(media, nullptr);
        // Id 2 belongs to the target and id 9 to the document's own media, so the id shows which
        // media the body ended with.
        EXPECT_EQ(media->GetMediaId(), c.enabled ? 2 : 9);
    }
}

// A page start whose media is the target object itself comes back as the same command with the
// same body. No transform is added and the media pointer is untouched.
TEST(GFitToSizeFilterTest, APageAlreadyOnTheTargetPassesUnchanged) {
    Engaged fit({{270, 1}, {271, 1}});
    GMedia* onTarget = Target();
    GPageStart* start = MakePageStart(MakeState(256, {{265, 0}}, {onTarget}));
    GCountedPtr held(start);
    MPersistentObject* body = start->GetBody();
    EXPECT_EQ(fit.filter.Process(start).Get(), start);
    EXPECT_EQ(start->GetBody(), body);
    EXPECT_EQ(TransformIn(body), nullptr);
    EXPECT_EQ(MediaIn(body), onTarget);
}

struct PageCase {
    const char* name;
    bool scaleToFit;
    GMedia* page;
    GMedia* target;
    float scale;
    GShortPoint offset;
};

// Each case gives the expected uniform scale and integer offset for one page/target pair, with
// rotation always 0.
TEST(GFitToSizeFilterTest, FitTransformCentresOrScalesIntoTheTargetsPrintableArea) {
    const PageCase cases[] = {
        // Moved by half the paper difference, corrected by both origins:
        // x = 139 / 2 - 100 + 50, y = -416 / 2 - 100 + 60.
        {"centre only",
         false,
         MakeMedia(9, {4961, 7016}, {4761, 6816}, {50, 60}),
         Target(),
         1.0f,
         {19, -248}},
        // Relatively wider: s = 2,400 / 4,800; the vertical centring (3,200 - 1,600) / 2 = 800
        // is capped at 1,600 - 0.5 x 3,000 = 100.
        {"wider page",
         true,
         MakeMedia(9, {5000, 3200}, {4800, 3000}, {100, 100}),
         MakeMedia(2, {2600, 3200}, {2400, 1600}, {100, 100}),
         0.5f,
         {100 - 50, 100 - 50 + 100}},
        // Relatively wider, the centring under the cap: c = 800.
        {"wider page, centred",
         true,
         MakeMedia(9, {5000, 3200}, {4800, 3000}, {100, 100}),
         MakeMedia(2, {2600, 3200}, {2400, 3000}, {100, 100}),
         0.5f,
         {50, 800 - 50 + 100}},
        // Relatively taller: s = 2,400 / 4,800, centred across: c = (3,200 - 1,600) / 2 = 800.
        {"taller page",
         true,
         MakeMedia(9, {3200, 5000}, {3000, 4800}, {100, 100}),
         MakeMedia(2, {3200, 2600}, {3000, 2400}, {100, 100}),
         0.5f,
         {100 - 50 + 800, 50}},
        // A centring that comes out odd and negative is halved downwards:
        // (1,599 - 1,600) / 2 gives -1, not 0.
        {"negative centring rounds down",
         true,
         MakeMedia(9, {3200, 5000}, {3000, 4800}, {100, 100}),
         MakeMedia(2, {1599, 2600}, {3000, 2400}, {100, 100}),
         0.5f,
         {100 - 50 - 1, 50}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // These take ownership of the case's media, which FitTransform only reads through
        // references, so each media is freed at the end of its iteration.
        const std::unique_ptr<GMedia> page(c.page);
        const std::unique_ptr<GMedia> target(c.target);
        bool usable = false;
        // usable starts false here, so every case also proves that FitTransform sets it to true.
        const GTransformAttribute t =
            GFitToSizeFilter::FitTransform(*target, *page, c.scaleToFit, &usable);
        EXPECT_TRUE(usable);
        EXPECT_FLOAT_EQ(t.GetScale().x, c.scale);
        EXPECT_FLOAT_EQ(t.GetScale().y, c.scale);
        // In the centre-only case the halving is integer, so 139 / 2 gives 69: 69 - 100 + 50 = 19,
        // and -208 - 100 + 60 = -248.
        EXPECT_EQ(t.GetOffset(), c.offset);
        EXPECT_EQ(t.GetRotation(), 0);
    }
}

// Engaged with 270 alone, so no scaling: the fit is pure centring at scale 1, the same offsets as
// the centre-only case.
TEST(GFitToSizeFilterTest, APageOnAnotherMediaGetsTheTargetAndItsTransformComposedUnder) {
    Engaged fit({{270, 1}});
    GPageStart* start = MakePageStart(
        MakeState(256, {{265, 0}}, {MakeMedia(9, {4961, 7016}, {4761, 6816}, {50, 60})}));
    GCountedPtr held(start);
    fit.filter.Process(start);
    const GMedia* media = MediaIn(start->GetBody());
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetMediaId(), 2);
    EXPECT_EQ(media->Key(), 259u);
    // No transform of its own: one at the page's printable origin, drawn inside the filter's.
    const GTransformAttribute* transform = TransformIn(start->GetBody());
    ASSERT_NE(transform, nullptr);
    // The page's transform is the fit offset plus the page's printable origin: 19 + 50 = 69 and
    // -248 + 60 = -188.
    EXPECT_EQ(transform->GetOffset(), (GShortPoint{19 + 50, -248 + 60}));

    // A graphic of the page: its transform goes inside the filter's.
    auto* bundle = new GGraphicBundle();
    bundle->AddChild(new GTransformAttribute(0, GShortPoint{5, 5}, GScale{2.0f, 2.0f}));
    GCountedPtr graphic(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0));
    fit.filter.Process(AsCommand(graphic.Get()));
    const GTransformAttribute* drawn = TransformIn(AsCommand(graphic.Get())->GetBody());
    // With the fit at scale 1, the graphic's offset 5,5 is simply added to 19,-248, and its own
    // scale of 2 is kept unchanged.
    EXPECT_EQ(drawn->GetOffset(), (GShortPoint{19 + 5, -248 + 5}));
    EXPECT_EQ(drawn->GetScale(), (GScale{2.0f, 2.0f}));

    // The next page is on the target: neither it nor its graphics move.
    fit.filter.Process(MakePageStart(MakeState(256, {}, {Target()})));
    auto* second = new GGraphicBundle();
    second->AddChild(new GTransformAttribute(0, GShortPoint{5, 5}, GScale{}));
    GCountedPtr unmoved(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, second, 0));
    fit.filter.Process(AsCommand(unmoved.Get()));
    EXPECT_EQ(TransformIn(AsCommand(unmoved.Get())->GetBody())->GetOffset(), (GShortPoint{5, 5}));
}

// A printable area of 0 x 0 leaves the page's media and body untouched, with no transform added.
TEST(GFitToSizeFilterTest, APageWithoutPrintableAreaPassesUnchanged) {
    Engaged fit({{270, 1}, {271, 1}});
    GMedia* empty = MakeMedia(9, {4961, 7016}, {0, 0}, {50, 60});
    GPageStart* start = MakePageStart(MakeState(256, {}, {empty}));
    GCountedPtr held(start);
    fit.filter.Process(start);
    EXPECT_EQ(MediaIn(start->GetBody()), empty);
    EXPECT_EQ(TransformIn(start->GetBody()), nullptr);
    // usable starts true, so the check proves FitTransform clears it when it cannot fit the page.
    bool usable = true;
    const std::unique_ptr<GMedia> target(Target());
    GFitToSizeFilter::FitTransform(*target, *empty, true, &usable);
    EXPECT_FALSE(usable);
}

// GetScale is called on a filter that never saw a document start; it reads the settings passed to
// it. Against a 2400 x 3000 printable area, the 4800 x 3000 page gives min(2400/4800, 3000/3000) =
// 0.5.
TEST(GFitToSizeFilterTest, GetScaleAnswersTheFitScaleOnlyForAPageOnAnotherMedia) {
    GFitToSizeFilter filter;
    GCountedPtr settings(MakeState(246, {{270, 1}, {271, 1}}));
    GMedia* target = MakeMedia(2, {2600, 3200}, {2400, 3000}, {100, 100});
    target->SetKey(273);
    settings->AddChild(target);
    GCountedPtr other(MakeState(256, {}, {MakeMedia(9, {5000, 3200}, {4800, 3000}, {100, 100})}));
    GCountedPtr same(MakeState(256, {}, {MakeMedia(2, {2600, 3200}, {2400, 3000}, {100, 100})}));
    auto* state = MClassCast<GState>(settings.Get());
    LONG mode = 0;
    EXPECT_EQ(filter.GetScale(state, MClassCast<GState>(other.Get()), 0, &mode),
              (GScale{0.5f, 0.5f}));
    // A page whose media has the target's id gets the default scale.
    EXPECT_EQ(filter.GetScale(state, MClassCast<GState>(same.Get()), 0, &mode), GScale{});
    // With mode set to 3 the same page reports a scale of 0,0 instead of the fit scale.
    mode = 3;
    EXPECT_EQ(filter.GetScale(state, MClassCast<GState>(other.Get()), 0, &mode),
              (GScale{0.0f, 0.0f}));
    // Settings with 270 at 0 give the default scale even for a page on another media.
    GCountedPtr off(MakeState(246, {{270, 0}}));
    mode = 0;
    EXPECT_EQ(
        filter.GetScale(MClassCast<GState>(off.Get()), MClassCast<GState>(other.Get()), 0, &mode),
        GScale{});
}

} // namespace
