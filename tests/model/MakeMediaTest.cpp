// Custom sizes made into media, with the margins of the printer's configuration: its margin
// pool, or without one its key-331 margins.
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace {

// The unit passed to `letter`, under which 850 and 1100 read as 8.5 by 11 inches: 5100 by 6600
// dots at 600 dots per inch.
constexpr LONG kInch100 = GCustomMediaSize::kHundredthsOfAnInch;

// The margins composite: the values given to the keys 332, 333, ... in turn.
GAttributeComposite* marginValues(std::initializer_list<SHORT> values) {
    auto* margins = new GAttributeComposite(331);
    // The keys run up from 332 in the order given, so three values leave the fourth key unset, as
    // the incomplete-margins test needs.
    uint32_t key = 332;
    for (SHORT value : values)
        margins->AddChild(new GValueAttribute(value, key++));
    return margins;
}

// A quarter inch on every side.
GAttributeComposite* quarterInchMargins() { return marginValues({2500, 2500, 2500, 2500}); }

// Entry 0: a tenth of an inch left and right and a fifth top and bottom at 0 degrees, the
// other way round at 90, nothing at 180 and 270.
GMarginPool* marginPool() {
    // `entry{}` zero-fills every value; only indices 0 to 7 are written, set n starting at n * 4,
    // so the sets of 180 and 270 stay zero.
    GMarginEntry entry{};
    const ULONG sets[2][4] = {{2540, 5080, 2540, 5080}, {5080, 2540, 5080, 2540}};
    for (int set = 0; set < 2; ++set)
        std::copy(std::begin(sets[set]), std::end(sets[set]), &entry.values[set * 4]);
    auto* pool = new GMarginPool;
    pool->AddEntry(&entry);
    return pool;
}

struct Expected {
    GShortPair paper;
    GShortPair origin;
    GShortPair printable;
};

void expectMedia(const std::unique_ptr<GMedia>& media, const Expected& expected) {
    // Stops this helper before the getters dereference a null media.
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetPaperSize(), expected.paper);
    EXPECT_EQ(media->GetPrintableOrigin(), expected.origin);
    EXPECT_EQ(media->GetPrintableSize(), expected.printable);
}

class CustomSizeMedia : public testing::Test {
protected:
    // The resolutions default to 600 by 600; the unique_ptr takes the media MakeMedia returns.
    std::unique_ptr<GMedia> Make(LONG rotation, WORD x = 600, WORD y = 600) {
        return std::unique_ptr<GMedia>(
            GCustomMediaSize::MakeMedia(letter, configuration.Get(), x, y, rotation));
    }
    void Add(MPersistentObject* object) { configuration->AddChild(object); }

    // 8.5 by 11 inches.
    const GCustomMediaSize letter{0x4001, "My letter", kInch100, 850, 1100, 0x40000019};
    // A fresh configuration for each test; Add puts children under it, and Make passes it to
    // MakeMedia.
    GCountedPtr configuration{new GConfiguration(keys::kConfiguration)};
};

TEST_F(CustomSizeMedia, TakesTheKey331MarginsWithoutAPool) {
    Add(quarterInchMargins());
    // A quarter inch (2500 ten-thousandths) is 150 dots at 600, so 5100 - 2 * 150 = 4800 and 6600
    // - 300 = 6300.
    expectMedia(Make(0), {{5100, 6600}, {150, 150}, {4800, 6300}});
    // A quarter turn swaps the paper and printable sizes; 270 gives the same as 90.
    expectMedia(Make(90), {{6600, 5100}, {150, 150}, {6300, 4800}});
    expectMedia(Make(270), {{6600, 5100}, {150, 150}, {6300, 4800}});

    const std::unique_ptr<GMedia> media = Make(180, 300, 1200);
    // 8.5 inches at 300 dpi is 2550 and 11 at 1200 is 13200; the quarter inch is 75 and 300 dots,
    // and the half turn swaps nothing.
    expectMedia(media, {{2550, 13200}, {75, 300}, {2400, 12600}});
    EXPECT_STREQ(media->GetName().data(), "My letter");
    EXPECT_EQ(media->GetMediaId(), 0x4001);
    EXPECT_EQ(media->Key(), 190u);
    EXPECT_EQ(media->GetRotation(), 180);
    EXPECT_EQ(media->GetXResolution(), 300);
    EXPECT_EQ(media->GetYResolution(), 1200);
    EXPECT_EQ(media->GetAuxValue(), 0);
    EXPECT_EQ(media->GetAltName().length(), 0u);
    EXPECT_EQ(media->GetMediaTypeName().length(), 0u);
}

TEST_F(CustomSizeMedia, TakesTheSetOfTheRotationFromEntry0OfTheMarginPool) {
    Add(marginPool());
    Add(quarterInchMargins());
    // The pool wins over key 331: 2540 is a tenth of an inch, 60 dots, and 5080 is 120, so 5100 -
    // 120 = 4980 and 6600 - 240 = 6360.
    expectMedia(Make(0), {{5100, 6600}, {60, 120}, {4980, 6360}});
    expectMedia(Make(90), {{6600, 5100}, {120, 60}, {6360, 4980}});
    // The set of 180 holds zeros.
    expectMedia(Make(180), {{5100, 6600}, {0, 0}, {5100, 6600}});

    // Another rotation chooses no set: no margins, and the paper as it is.
    const std::unique_ptr<GMedia> tilted = Make(45);
    // The rotation is kept as given even though no set matched it.
    expectMedia(tilted, {{5100, 6600}, {0, 0}, {5100, 6600}});
    EXPECT_EQ(tilted->GetRotation(), 45);
    expectMedia(Make(-90), {{5100, 6600}, {0, 0}, {5100, 6600}});
}

TEST_F(CustomSizeMedia, AnEmptyPoolMeansNoMarginsEvenWithKey331) {
    // An empty pool still wins over the key-331 margins added after it.
    Add(new GMarginPool);
    Add(quarterInchMargins());
    expectMedia(Make(0), {{5100, 6600}, {0, 0}, {5100, 6600}});
}

TEST_F(CustomSizeMedia, IncompleteOrMistypedMarginsAreNoMargins) {
    const auto withMargins = [this](GAttributeComposite* margins) {
        // Clears the configuration first, so only the margins passed in are read.
        configuration->RemoveAllChildren();
        Add(margins);
        return Make(0);
    };
    const Expected none{{5100, 6600}, {0, 0}, {5100, 6600}};
    expectMedia(withMargins(marginValues({2500, 2500, 2500})), none);
    GAttributeComposite* stringBottom = marginValues({2500, 2500, 2500});
    stringBottom->AddChild(new GStringAttribute("2500", 335));
    expectMedia(withMargins(stringBottom), none);
    configuration->RemoveAllChildren();
    // With no margins at all, and then with no configuration at all, the paper is printable whole.
    expectMedia(Make(0), none);
    expectMedia(std::unique_ptr<GMedia>(GCustomMediaSize::MakeMedia(letter, nullptr, 600, 600, 0)),
                none);
}

TEST_F(CustomSizeMedia, SomethingElseUnderKey959IsNoPool) {
    // A plain value under 959 is passed over, and key 331's quarter inch applies.
    Add(new GValueAttribute(1, 959));
    Add(quarterInchMargins());
    expectMedia(Make(0), {{5100, 6600}, {150, 150}, {4800, 6300}});
}

// 546,125 ten-thousandths of an inch are 32,767.5 dots at 600 dpi, the most a media holds.
TEST_F(CustomSizeMedia, GivesNoMediaWhenALengthInDotsDoesNotFit16Bits) {
    const auto make = [this](ULONG width) {
        // The height of 1000 ten-thousandths is a tenth of an inch, 60 dots.
        const GCustomMediaSize size(1, "", GCustomMediaSize::kTenThousandthsOfAnInch, width, 1000,
                                    0);
        return std::unique_ptr<GMedia>(
            GCustomMediaSize::MakeMedia(size, configuration.Get(), 600, 600, 0));
    };
    expectMedia(make(546125), {{32767, 60}, {0, 0}, {32767, 60}});
    // 546,134 ten-thousandths are 32,768.04 dots at 600, one past the largest SHORT.
    EXPECT_EQ(make(546134), nullptr) << "32,768 dots";
    EXPECT_EQ(make(0xFFFFFFFF), nullptr);

    // A negative margin is no length.
    Add(marginValues({2500, -2500, 2500, 2500}));
    EXPECT_EQ(Make(0), nullptr);

    // A zero resolution makes an empty media rather than dividing by it.
    configuration->RemoveAllChildren();
    // With no margins, a 0 by 0 resolution gives zero everywhere.
    expectMedia(Make(0, 0, 0), {{0, 0}, {0, 0}, {0, 0}});
}

// Settings with the resolution 600 by 1200 and the rotation 90.
class SettingsMedia : public CustomSizeMedia {
protected:
    SettingsMedia() {
        // Composite 249 holds the x resolution under 323 and the y resolution under 324; 265 holds
        // the rotation.
        auto* resolution = new GAttributeComposite(249);
        resolution->AddChild(new GValueAttribute(600, 323));
        resolution->AddChild(new GValueAttribute(1200, 324));
        settings->AddChild(resolution);
        settings->AddChild(new GValueAttribute(90, 265));
        Add(quarterInchMargins());
    }
    std::unique_ptr<GMedia> FromSettings() {
        return std::unique_ptr<GMedia>(
            GCustomMediaSize::MakeMedia(letter, settings.Get(), configuration.Get()));
    }
    std::unique_ptr<GMedia> FromSettings(WORD x, WORD y) {
        return std::unique_ptr<GMedia>(
            GCustomMediaSize::MakeMedia(letter, settings.Get(), configuration.Get(), x, y));
    }

    GCountedPtr settings{new GState(243)};
};

TEST_F(SettingsMedia, ReadsResolutionAndRotationFromTheSettings) {
    const std::unique_ptr<GMedia> media = FromSettings();
    // 8.5 inches at 600 is 5100 and 11 inches at 1200 is 13200, swapped by the 90-degree turn; the
    // quarter inch is 150 and 300 dots, so 13200 - 300 = 12900 and 5100 - 600 = 4500.
    expectMedia(media, {{13200, 5100}, {150, 300}, {12900, 4500}});
    EXPECT_EQ(media->GetRotation(), 90);
    EXPECT_EQ(media->GetXResolution(), 600);
    EXPECT_EQ(media->GetYResolution(), 1200);

    const std::unique_ptr<GMedia> given = FromSettings(300, 300);
    // The given 300 by 300 replaces key 249, but the rotation still comes from key 265: 11 inches
    // at 300 is 3300.
    expectMedia(given, {{3300, 2550}, {75, 75}, {3150, 2400}});
    EXPECT_EQ(given->GetRotation(), 90);

    // The rotation is sign-extended.
    settings->AddChild(new GValueAttribute(-90, 265));
    EXPECT_EQ(FromSettings()->GetRotation(), -90);
}

TEST_F(SettingsMedia, GivesNoMediaWhenASettingIsMissingOrNoValue) {
    // RemoveChildByKey hands back the detached y resolution, which is deleted here.
    delete settings->FindByKey(249)->RemoveChildByKey(324);
    EXPECT_EQ(FromSettings(), nullptr);
    // A given resolution skips key 249, so the missing 324 does no harm.
    EXPECT_NE(FromSettings(600, 600), nullptr) << "the resolution is not read";

    delete settings->RemoveChildByKey(249);
    settings->AddChild(new GValueAttribute(600, 249));
    EXPECT_EQ(FromSettings(), nullptr) << "249 is no composite";

    delete settings->RemoveChildByKey(265);
    EXPECT_EQ(FromSettings(600, 600), nullptr);
    // A string under 265 is no rotation value, so no media is made.
    settings->AddChild(new GStringAttribute("90", 265));
    EXPECT_EQ(FromSettings(600, 600), nullptr);

    // Null settings give no media, whether or not a resolution is given.
    EXPECT_EQ(GCustomMediaSize::MakeMedia(letter, nullptr, configuration.Get()), nullptr);
    EXPECT_EQ(GCustomMediaSize::MakeMedia(letter, nullptr, configuration.Get(), 600, 600), nullptr);
}

} // namespace
