/*
 * Tests a page filter that reads a document-start settings state to choose one page scale and
 * offset, then applies them to each page and graphic. Processing the document start fixes whether
 * the filter is enabled, along with its scale, offset and weight. PageTransform computes the same
 * transform straight from a state. Each page start then comes back as a composite of the start and
 * a null command carrying the transform. Transforms already on pages or graphics are composed with
 * the page transform, and GetScale answers the scale for a given mode.
 */
#include "filters/GScalePageFilter.h"
#include "graphics/GControlCommands.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPointListGraphic.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pagefilters;

namespace {

// The duplex example: 5,100 x 6,600 dots, origin (100, 150), printable 4,800 x 6,300. The
// right margin (200) is the larger across, the two vertical margins are equal (150).
GMedia* DuplexExampleMedia() { return MakeMedia(1, {5100, 6600}, {4800, 6300}, {100, 150}); }

// One row of the table below: the settings values, whether the duplex example media is attached,
// and the enabled flag, scale and offset the document start must produce.
struct DocumentCase {
    const char* name;
    Values values;
    bool withMedia;
    bool enabled;
    float scale;
    GShortPoint offset;
};

TEST(GScalePageFilterTest, DocumentStartDecidesScaleOffsetAndWhetherToWork) {
    // In these rows, only 983 = 0 with media present brings the margin-equalising shrink, and then
    // it applies even at value 100. Values 0 and -50 under 269 end like no value at all.
    const DocumentCase cases[] = {
        {"50 percent, no duplex", {{269, 50}}, true, true, 0.5f, {0, 0}},
        {"no scale, no duplex", {}, true, false, 1.0f, {0, 0}},
        {"100 percent, duplex, centring off",
         {{269, 100}, {253, 1}, {983, 1}},
         true,
         false,
         1.0f,
         {0, 0}},
        {"50 percent, duplex, centring off",
         {{269, 50}, {253, 1}, {983, 2}},
         true,
         true,
         0.5f,
         {0, 0}},
        {"100 percent, duplex, unequal margins",
         {{269, 100}, {253, 1}, {983, 0}},
         true,
         true,
         4700.0f / 4800.0f,
         {100, 66}},
        {"duplex without 983 does not centre", {{269, 100}, {253, 1}}, true, false, 1.0f, {0, 0}},
        {"duplex without media does not centre",
         {{269, 100}, {253, 1}, {983, 0}},
         false,
         false,
         1.0f,
         {0, 0}},
        {"0 percent draws nothing: identity", {{269, 0}}, true, false, 1.0f, {0, 0}},
        {"negative percentage: identity", {{269, -50}}, true, false, 1.0f, {0, 0}},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        GScalePageFilter filter;
        GState* settings = c.withMedia ? MakeState(246, c.values, {DuplexExampleMedia()})
                                       : MakeState(246, c.values);
        // Only the document start is processed, and it is given no builder: everything comes from
        // the settings state.
        filter.Process(MakeDocumentStart(nullptr, settings));
        EXPECT_EQ(filter.IsEnabled(), c.enabled);
        EXPECT_FLOAT_EQ(filter.GetPageScale(), c.scale);
        EXPECT_EQ(filter.GetPageOffset(), c.offset);
        // The weight follows the enabled flag: 10 when the filter will work, 0 otherwise.
        EXPECT_EQ(filter.GetWeight(), c.enabled ? 10u : 0u);
    }
}

TEST(GScalePageFilterTest, DuplexShrinkMakesBothMarginsOfEachAxisTheLargerOne) {
    GCountedPtr held(MakeState(246, {{269, 100}, {253, 1}, {983, 0}}, {DuplexExampleMedia()}));
    const GTransformAttribute transform = GScalePageFilter::PageTransform(held.Get());
    const float s = transform.GetScale().x;
    // Across, the right margin 5100 - 100 - 4800 = 200 is the larger. Both margins become 200, so
    // the printable width must fit 5100 - 400 = 4700, giving s = 4700 / 4800 = 0.979166...
    EXPECT_NEAR(s, 0.97917, 1e-5);
    // Down, trunc(s x 6300) = 6168 leaves 6600 - 6168 = 432 to share. Half of that is 216, so the
    // top origin of 150 moves by 66.
    EXPECT_EQ(transform.GetOffset(), (GShortPoint{100, 66}));
    // Left margin 100 + 100 = 200 = the right margin; top 150 + 66 = 216 and the bottom margin
    // 6,600 - 216 - trunc(s x 6,300) = 216.
    EXPECT_EQ(6600 - 216 - int(double(s) * 6300), 216);
}

TEST(GScalePageFilterTest, EqualMarginsShrinkByExactlyOneLeavesTheFilterDisabled) {
    GScalePageFilter filter;
    // The margins 5000 - 100 - 4800 and 6000 - 100 - 5800 are both 100, equal to the origin on
    // each axis. The scale is then exactly 1 and the offset 0, so there is nothing to do.
    filter.Process(MakeDocumentStart(
        nullptr, MakeState(246, {{269, 100}, {253, 1}, {983, 0}},
                           {MakeMedia(1, {5000, 6000}, {4800, 5800}, {100, 100})})));
    EXPECT_FALSE(filter.IsEnabled());
}

TEST(GScalePageFilterTest, ZeroPrintableSizeGivesTheIdentity) {
    GCountedPtr held(MakeState(246, {{269, 50}, {253, 1}, {983, 0}},
                               {MakeMedia(1, {5100, 6600}, {0, 6300}, {100, 150})}));
    // With a printable width of 0 the expected result is the default GScale and a zero offset,
    // even though value 50 is set.
    const GTransformAttribute transform = GScalePageFilter::PageTransform(held.Get());
    EXPECT_EQ(transform.GetScale(), GScale{});
    EXPECT_EQ(transform.GetOffset(), GShortPoint{});
}

TEST(GScalePageFilterTest, EachPageStartIsFollowedByANullCommandCarryingThePageTransform) {
    GScalePageFilter filter;
    // Value 50 alone gives scale 0.5 with no offset, decided once for the whole document.
    filter.Process(MakeDocumentStart(nullptr, MakeState(246, {{269, 50}})));
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        GPageStart* start = MakePageStart(MakeState(256, {{265, 0}}));
        const GCountedPtr answer = filter.Process(start);
        const std::vector<GCommand*> members = Members(answer);
        // The answer is a composite; Members opens it into the start itself followed by one null
        // command.
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0], start);
        ASSERT_EQ(members[1]->classId(), GNullCommand::kClassId);
        // The null command's body has key 244 and holds the page transform.
        EXPECT_EQ(members[1]->GetBody()->Key(), 244u);
        const GTransformAttribute* carried = TransformIn(members[1]->GetBody());
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->GetScale(), (GScale{0.5f, 0.5f}));
        EXPECT_EQ(carried->GetOffset(), GShortPoint{});
        // Without a transform of its own the page takes the filter's.
        const GTransformAttribute* own = TransformIn(start->GetBody());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetScale(), (GScale{0.5f, 0.5f}));
    }
}

TEST(GScalePageFilterTest, TransformsTheCommandsCarryAreComposedWithThePageTransform) {
    GScalePageFilter filter;
    filter.Process(MakeDocumentStart(
        nullptr, MakeState(246, {{269, 100}, {253, 1}, {983, 0}}, {DuplexExampleMedia()})));

    // The page's own transform is the outer one: the page transform is drawn inside it.
    GPageStart* start = MakePageStart(MakeState(
        256, {}, {new GTransformAttribute(0, GShortPoint{100, 150}, GScale{2.0f, 2.0f})}));
    const GCountedPtr answer = filter.Process(start);
    const GTransformAttribute* own = TransformIn(start->GetBody());
    ASSERT_NE(own, nullptr);
    // Composed as the outer offset plus the outer scale times the page offset, with the scales
    // multiplied.
    EXPECT_EQ(own->GetOffset(), (GShortPoint{100 + 2 * 100, 150 + 2 * 66}));
    EXPECT_FLOAT_EQ(own->GetScale().x, 2.0f * filter.GetPageScale());
    const std::vector<GCommand*> members = Members(answer);
    ASSERT_EQ(members.size(), 2u);
    // The null command carries the composed transform, not the bare page one.
    EXPECT_TRUE(TransformIn(members[1]->GetBody())->IsSameContents(own));

    // A graphic's transform likewise.
    auto* bundle = new GGraphicBundle();
    // GScale{} acts as a unit scale here: after composing, the y scale is the page scale alone.
    bundle->AddChild(new GTransformAttribute(0, GShortPoint{10, 20}, GScale{}));
    GCountedPtr graphic(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, bundle, 0));
    const GCountedPtr passed = filter.Process(AsCommand(graphic.Get()));
    // The graphic comes back as the same object, its transform changed in place.
    EXPECT_EQ(passed.Get(), graphic.Get());
    const GTransformAttribute* drawn = TransformIn(AsCommand(graphic.Get())->GetBody());
    EXPECT_EQ(drawn->GetOffset(), (GShortPoint{10 + 100, 20 + 66}));
    EXPECT_FLOAT_EQ(drawn->GetScale().y, filter.GetPageScale());
}

TEST(GScalePageFilterTest, GetScaleAnswersThePageTransformsScaleAndNothingForMode3) {
    GScalePageFilter filter;
    GCountedPtr settings(MakeState(246, {{269, 75}}));
    LONG mode = 0;
    EXPECT_EQ(filter.GetScale(MClassCast<GState>(settings.Get()), nullptr, 0, &mode),
              (GScale{0.75f, 0.75f}));
    mode = 3;
    // Mode 3 answers a zero scale, although the settings are the same.
    EXPECT_EQ(filter.GetScale(MClassCast<GState>(settings.Get()), nullptr, 0, &mode),
              (GScale{0.0f, 0.0f}));
}

} // namespace
