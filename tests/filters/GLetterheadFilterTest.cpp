/*
 * Checks a letterhead filter that engages on a document start only when several conditions hold:
 * settings 253 is 1, 710 is 0, and 905 is not 1. The media type must be exactly "Letterhead", and
 * the builder's configuration value 308 must be nonzero. Engaging sets 710 to 1 in the start's
 * body. After that, each page start's orientation (265) among 0, 90, 180 and 270 is turned by 180,
 * and other values pass through. The turn is applied without altering a settings state that other
 * commands share.
 */
#include "filters/GLetterheadFilter.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

using namespace pagefilters;

namespace {

// Letterhead media with id 1; the type name varies by case, and a lower-case spelling is enough to
// keep the filter off.
GMedia* Letterhead(const char* type = "Letterhead") {
    return MakeMedia(1, {5100, 6600}, {4900, 6400}, {100, 100}, type);
}

TEST(GLetterheadFilterTest, EngagesOnlyForDuplexLetterheadOnAPrinterSetUpForIt) {
    struct Case {
        const char* name;
        Values values;
        const char* mediaType; // null: no media
        SHORT available;       // 308 of the configuration
        bool engaged;
    } const cases[] = {
        {"engaged", {{253, 1}, {710, 0}}, "Letterhead", 1, true},
        {"duplex off", {{253, 0}, {710, 0}}, "Letterhead", 1, false},
        {"media type in another case", {{253, 1}, {710, 0}}, "letterhead", 1, false},
        {"another media type", {{253, 1}, {710, 0}}, "Labels", 1, false},
        {"710 already 1", {{253, 1}, {710, 1}}, "Letterhead", 1, false},
        {"905 switches it off", {{253, 1}, {710, 0}, {905, 1}}, "Letterhead", 1, false},
        {"905 at 0 does not", {{253, 1}, {710, 0}, {905, 0}}, "Letterhead", 1, true},
        {"printer not set up (308 = 0)", {{253, 1}, {710, 0}}, "Letterhead", 0, false},
        {"no media", {{253, 1}, {710, 0}}, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBuilder builder;
        // The printer's configuration value 308: 0 means not set up for letterhead, whatever the
        // settings say.
        builder.SetConfigurationValue(308, c.available);
        GLetterheadFilter filter;
        GState* settings = c.mediaType ? MakeState(246, c.values, {Letterhead(c.mediaType)})
                                       : MakeState(246, c.values);
        GCountedPtr start(MakeDocumentStart(&builder, settings));
        filter.Process(AsCommand(start.Get()));
        EXPECT_EQ(filter.IsEnabled(), c.engaged);
        // For cases that stay off, the body's 710 must match the settings' value; for engaged
        // cases it must be 1.
        const SHORT before = ValueIn(settings, 710)->GetValue();
        EXPECT_EQ(ValueIn(AsCommand(start.Get())->GetBody(), 710)->GetValue(),
                  c.engaged ? 1 : before);
        // The weight stays 0 whether or not the filter engages.
        EXPECT_EQ(filter.GetWeight(), 0u);
    }
}

// With no builder there is no configuration to read 308 from, so even matching settings do not
// engage it.
TEST(GLetterheadFilterTest, ADocumentWithoutABuilderOrConfigurationIsNoLetterhead) {
    GLetterheadFilter filter;
    filter.Process(
        MakeDocumentStart(nullptr, MakeState(246, {{253, 1}, {710, 0}}, {Letterhead()})));
    EXPECT_FALSE(filter.IsEnabled());
}

TEST(GLetterheadFilterTest, EngagedPagesTurnBy180Degrees) {
    TestBuilder builder;
    builder.SetConfigurationValue(308, 1);
    GLetterheadFilter filter;
    filter.Process(
        MakeDocumentStart(&builder, MakeState(246, {{253, 1}, {710, 0}}, {Letterhead()})));
    ASSERT_TRUE(filter.IsEnabled());
    // Pairs of orientation and expected result; 45 is not a quarter turn and comes back unchanged.
    const std::pair<SHORT, SHORT> turns[] = {{0, 180}, {90, 270}, {180, 0}, {270, 90}, {45, 45}};
    for (const auto& [orientation, turned] : turns) {
        SCOPED_TRACE(orientation);
        GCountedPtr start(MakePageStart(MakeState(256, {{265, orientation}})));
        EXPECT_EQ(filter.Process(AsCommand(start.Get())).Get(), start.Get());
        EXPECT_EQ(ValueIn(AsCommand(start.Get())->GetBody(), 265)->GetValue(), turned);
    }
    // A page start without an orientation passes as it came.
    GCountedPtr plain(MakePageStart(MakeState(256, {{258, 3}})));
    MPersistentObject* body = AsCommand(plain.Get())->GetBody();
    filter.Process(AsCommand(plain.Get()));
    EXPECT_EQ(AsCommand(plain.Get())->GetBody(), body);
    EXPECT_EQ(body->ChildCount(), 1u);
}

TEST(GLetterheadFilterTest, APageSomeoneElseHoldsIsNotTurnedUnderTheirHands) {
    // A spooling filter before this one keeps the page and sends it again for the next copy:
    // turning its settings in place would turn that copy back.
    TestBuilder builder;
    builder.SetConfigurationValue(308, 1);
    GLetterheadFilter filter;
    filter.Process(
        MakeDocumentStart(&builder, MakeState(246, {{253, 1}, {710, 0}}, {Letterhead()})));
    // One state shared by two page starts: each copy must read 270 while the shared state stays at
    // 90.
    GCountedPtr kept(MakeState(256, {{265, 90}}));
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        GCountedPtr start(MakePageStart(MClassCast<GState>(kept.Get())));
        filter.Process(AsCommand(start.Get()));
        EXPECT_EQ(ValueIn(AsCommand(start.Get())->GetBody(), 265)->GetValue(), 270);
        EXPECT_EQ(ValueIn(kept.Get(), 265)->GetValue(), 90);
    }
}

// Only the four quarter turns are mapped; -90 and 360 come back as they are.
TEST(GLetterheadFilterTest, TurnedOrientationKeepsValuesOutsideTheFourQuarterTurns) {
    EXPECT_EQ(GLetterheadFilter::TurnedOrientation(-90), -90);
    EXPECT_EQ(GLetterheadFilter::TurnedOrientation(360), 360);
}

} // namespace
