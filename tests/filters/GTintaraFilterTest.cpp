/*
 * Tests a filter that adds a halftone and a colour map to each graphic according to its object
 * kind: text, graphics or raster. The filter is set up by a document start. The values come from a
 * 295 attribute in the document's settings, or are 65535 without one. Whether the filter works at
 * all depends on configuration value 339 of the builder passed with the start. Engaged wraps a
 * builder and a started filter, and Holds checks a body for an attribute of equal class and
 * contents. Attributes a bundle already has are kept, and a bundle the builder still hands out is
 * never written to.
 */
#include "filters/GTintaraFilter.h"
#include "graphics/GBitmap.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GTintaraAttribute.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

using namespace pagefilters;

namespace {

// Row 0 (colour maps) and row 1 (halftones) of kinds text, graphics, raster.
GTintaraAttribute* Setting() { return new GTintaraAttribute(295, 10, 11, 20, 21, 30, 31); }

// Configuration value 339 is set before the document start, because the start reads it from the
// builder. The default of 0 lets the filter work.
struct Engaged {
    TestBuilder builder;
    GTintaraFilter filter;
    explicit Engaged(bool withSetting = true, SHORT printerChoice = 0) {
        builder.SetConfigurationValue(339, printerChoice);
        // The builder goes with the start. The settings state carries Setting() unless withSetting
        // is false.
        filter.Process(MakeDocumentStart(&builder, withSetting ? MakeState(246, {}, {Setting()})
                                                               : MakeState(246, {})));
    }
    // The graphic after the filter.
    GCountedPtr Pass(GCommand* graphic) { return filter.Process(graphic); }
};

// Looks for a child of the attribute's class and compares contents, so the same class with another
// value fails. A null body gives false.
bool Holds(MPersistentObject* body, const GDeviceCodeAttribute& attribute) {
    MPersistentObject* found = body ? body->FindByClassId(attribute.classId()) : nullptr;
    return found && found->IsSameContents(&attribute);
}

// With Setting(), each kind takes a colour map and halftone pair: text 10 and 11, graphics 20 and
// 21, raster 30 and 31.
TEST(GTintaraFilterTest, EachObjectKindGetsItsOwnHalftoneAndColourMap) {
    Engaged tintara;
    ASSERT_TRUE(tintara.filter.IsEnabled());
    GCountedPtr rectangle(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, new GGraphicBundle(), 0));
    GCountedPtr path(new GPathGraphic(new GGraphicBundle(), 0));
    GCountedPtr raster(
        new GRasterGraphic(GBitmap(), new GGraphicBundle(), GShortRect{}, GShortRect{}, GBitmap()));
    // Rectangle and path are both of the graphics kind.
    for (const GCountedPtr* graphic : {&rectangle, &path}) {
        tintara.Pass(AsCommand(graphic->Get()));
        MPersistentObject* body = AsCommand(graphic->Get())->GetBody();
        EXPECT_TRUE(Holds(body, GHalftone(21, 0)));
        EXPECT_TRUE(Holds(body, GColorMap(20, 0)));
    }
    tintara.Pass(AsCommand(raster.Get()));
    EXPECT_TRUE(Holds(AsCommand(raster.Get())->GetBody(), GHalftone(31, 0)));
    EXPECT_TRUE(Holds(AsCommand(raster.Get())->GetBody(), GColorMap(30, 0)));
    // The text values can be read back from the filter without passing a text graphic.
    EXPECT_EQ(tintara.filter.GetHalftone(GTintaraFilter::kText), 11);
    EXPECT_EQ(tintara.filter.GetColorMap(GTintaraFilter::kText), 10);
}

TEST(GTintaraFilterTest, TextTakesTheTextValues) {
    Engaged tintara;
    static const WCHAR characters[] = u"ab";
    const GShortPoint positions[] = {{0, 0}, {10, 0}};
    GCountedPtr text(
        new GTextStringGraphic(nullptr, characters, FALSE, 1, positions, 2, new GGraphicBundle()));
    tintara.Pass(AsCommand(text.Get()));
    MPersistentObject* body = AsCommand(text.Get())->GetBody();
    EXPECT_TRUE(Holds(body, GHalftone(11, 0)));
    EXPECT_TRUE(Holds(body, GColorMap(10, 0)));
}

TEST(GTintaraFilterTest, ObjectKindsByClass) {
    // Class ids that fall in none of the three kinds map to kNoKind.
    const std::pair<KvClassId, GTintaraFilter::ObjectKind> kinds[] = {
        {603, GTintaraFilter::kGraphics}, {607, GTintaraFilter::kGraphics},
        {651, GTintaraFilter::kGraphics}, {659, GTintaraFilter::kGraphics},
        {663, GTintaraFilter::kGraphics}, {702, GTintaraFilter::kGraphics},
        {604, GTintaraFilter::kRaster},   {801, GTintaraFilter::kText},
        {804, GTintaraFilter::kText},     {609, GTintaraFilter::kNoKind},
        {650, GTintaraFilter::kNoKind},   {664, GTintaraFilter::kNoKind},
        {709, GTintaraFilter::kNoKind},   {608, GTintaraFilter::kNoKind},
    };
    for (const auto& [classId, kind] : kinds) {
        SCOPED_TRACE(classId);
        EXPECT_EQ(GTintaraFilter::KindOf(classId), kind);
    }
}

TEST(GTintaraFilterTest, AnAttributeTheBundleHasAlreadyIsKept) {
    Engaged tintara;
    auto* bundle = new GGraphicBundle();
    // Halftone 77 is set beforehand. The filter must keep it and add only the colour map.
    bundle->AddChild(new GHalftone(77, 0));
    GCountedPtr path(new GPathGraphic(bundle, 0));
    tintara.Pass(AsCommand(path.Get()));
    EXPECT_TRUE(Holds(bundle, GHalftone(77, 0)));
    EXPECT_TRUE(Holds(bundle, GColorMap(20, 0)));
    // Both there: nothing is added, and what was made goes again (the leak check sees it).
    tintara.Pass(AsCommand(path.Get()));
    // The second pass finds both attributes and adds nothing, leaving the halftone and colour map
    // from the first pass.
    EXPECT_EQ(bundle->ChildCount(), 2u);
}

// The builder hands its bundle to the next graphic it makes once the graphic before has gone
// down the pipeline and let go of it: what the filter gave one object kind must reach
// neither the bundle the builder goes on filling nor a later graphic of another kind.
TEST(GTintaraFilterTest, GraphicsOfOtherKindsMadeOnTheBuildersBundleEachGetTheirOwn) {
    Engaged tintara;
    static const WCHAR characters[] = u"ab";
    static const GShortPoint positions[] = {{0, 0}, {10, 0}};
    // The bundle the builder hands out before any graphic is made. Every case must get this same
    // one back.
    GGraphicBundle* const first = tintara.builder.GetGraphicBundle();
    struct Case {
        const char* name;
        GCommand* (*make)(GGraphicBundle*);
        SHORT halftone, colorMap;
    };
    const Case cases[] = {
        {"text",
         [](GGraphicBundle* bundle) -> GCommand* {
             return new GTextStringGraphic(nullptr, characters, FALSE, 1, positions, 2, bundle);
         },
         11, 10},
        {"rectangle",
         [](GGraphicBundle* bundle) -> GCommand* {
             return new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0);
         },
         21, 20},
        {"raster",
         [](GGraphicBundle* bundle) -> GCommand* {
             return new GRasterGraphic(GBitmap(), bundle, GShortRect{}, GShortRect{}, GBitmap());
         },
         31, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGraphicBundle* bundle = tintara.builder.GetGraphicBundle();
        // This holds only because the previous case's graphic and passed pointers were released at
        // the end of its loop body.
        ASSERT_EQ(bundle, first) << "the graphic before let go of it";
        const GCountedPtr graphic(c.make(bundle));
        const GCountedPtr passed = tintara.Pass(AsCommand(graphic.Get()));
        // The check is made on the body of what the filter returned, since the builder's bundle
        // itself must stay free of the attributes.
        MPersistentObject* body = AsCommand(passed.Get())->GetBody();
        EXPECT_TRUE(Holds(body, GHalftone(c.halftone, 0)));
        EXPECT_TRUE(Holds(body, GColorMap(c.colorMap, 0)));
        // Nothing is left on the shared bundle, so the next case of another kind starts clean.
        EXPECT_EQ(bundle->FindByClassId(GHalftone::kClassId), nullptr);
        EXPECT_EQ(bundle->FindByClassId(GColorMap::kClassId), nullptr);
    }
}

TEST(GTintaraFilterTest, WithoutTheSettingTheValuesAre65535) {
    // There is no 295 setting, but 339 is still 0, so the filter works and uses 65535 for both
    // values.
    Engaged tintara(false);
    ASSERT_TRUE(tintara.filter.IsEnabled());
    GCountedPtr rectangle(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, new GGraphicBundle(), 0));
    tintara.Pass(AsCommand(rectangle.Get()));
    EXPECT_TRUE(Holds(AsCommand(rectangle.Get())->GetBody(), GHalftone(65535, 0)));
    EXPECT_TRUE(Holds(AsCommand(rectangle.Get())->GetBody(), GColorMap(65535, 0)));
}

TEST(GTintaraFilterTest, PreScaledRasterAndOtherCommandsPassUnchanged) {
    Engaged tintara;
    auto* bundle = new GGraphicBundle();
    GCountedPtr prescaled(
        new GPreScaledRasterGraphic(GBitmap(), bundle, GShortRect{}, GShortRect{}, GBitmap()));
    tintara.Pass(AsCommand(prescaled.Get()));
    // Nothing is added to a pre-scaled raster's bundle.
    EXPECT_EQ(bundle->ChildCount(), 0u);
    GCountedPtr page(MakePageStart(MakeState(256, {})));
    tintara.Pass(AsCommand(page.Get()));
    // A page start passes through without gaining any children.
    EXPECT_EQ(AsCommand(page.Get())->GetBody()->ChildCount(), 0u);
}

TEST(GTintaraFilterTest, ThePrintersAttribute339DecidesWhetherTheFilterWorks) {
    // Values 0 and 1 of 339 let the filter work; 2 and -1 do not.
    const std::pair<SHORT, bool> choices[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const auto& [choice, works] : choices) {
        SCOPED_TRACE(choice);
        Engaged tintara(true, choice);
        EXPECT_EQ(tintara.filter.IsEnabled(), works);
        EXPECT_EQ(tintara.filter.IsActive(), works);
        auto* bundle = new GGraphicBundle();
        GCountedPtr rectangle(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0));
        tintara.Pass(AsCommand(rectangle.Get()));
        // Two children, the halftone and the colour map, are added only when the filter works.
        EXPECT_EQ(bundle->ChildCount(), works ? 2u : 0u);
    }
    // No builder to ask: inactive.
    GTintaraFilter alone;
    // Without a builder, 339 cannot be read, so even with the setting present the filter stays
    // disabled.
    alone.Process(MakeDocumentStart(nullptr, MakeState(246, {}, {Setting()})));
    EXPECT_FALSE(alone.IsEnabled());
}

TEST(GTintaraFilterTest, SettingsAreReadOncePerDocument) {
    Engaged tintara;
    // Ending the first document lets the next start read fresh settings.
    tintara.filter.Process(new GDocumentEnd(0));
    // The next document carries another setting; its start reads it.
    tintara.filter.Process(MakeDocumentStart(
        &tintara.builder, MakeState(246, {}, {new GTintaraAttribute(295, 1, 2, 3, 4, 5, 6)})));
    // From 1 to 6, the graphics kind takes the pair 3 and 4, so its halftone is 4.
    EXPECT_EQ(tintara.filter.GetHalftone(GTintaraFilter::kGraphics), 4);
    // Within a document the settings read stay.
    GCountedPtr other(MakeState(246, {}));
    // Reading a state without the setting turns IsActive false. The halftone read at the document
    // start still stays 4.
    tintara.filter.ReadTintaraSettings(other.Get());
    EXPECT_FALSE(tintara.filter.IsActive());
    EXPECT_EQ(tintara.filter.GetHalftone(GTintaraFilter::kGraphics), 4);
}

} // namespace
