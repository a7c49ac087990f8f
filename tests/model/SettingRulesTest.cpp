// What the installed options let a document have, as the settings record, the sheet and the
// host's jobs all read it. The reference printers have no stapling finisher, so the road
// where stapling is allowed is seen only here.
#include "model/SettingRules.h"
#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Options {
    int duplexUnit;     // 308; -1 when the options do not store it
    int byHand;         // 245
    int collates;       // 310
    const char* output; // 316; null when not stored
};

std::unique_ptr<GAttributeComposite> Make(const Options& o) {
    auto options = std::make_unique<GAttributeComposite>(keys::kInstalledOptions);
    if (o.duplexUnit >= 0)
        options->AddChild(new GValueAttribute(SHORT(o.duplexUnit), keys::kDuplexAvailable));
    if (o.byHand >= 0)
        options->AddChild(new GValueAttribute(SHORT(o.byHand), keys::kBackSide));
    if (o.collates >= 0)
        options->AddChild(new GValueAttribute(SHORT(o.collates), keys::kPrinterCollates));
    if (o.output)
        options->AddChild(new GStringAttribute(o.output, keys::kOutputAccessory));
    return options;
}

TEST(SettingRulesTest, TheInstalledOptionsSayWhatADocumentMayHave) {
    struct Case {
        Options options;
        bool duplex, booklet, collation, stapler;
    };
    const Case cases[] = {
        // As the reference printer leaves the factory: the unit, no accessory.
        {{1, 0, 0, ""}, true, true, false, false},
        // The unit taken off: two-sided only by hand, and no booklet at all.
        {{0, 0, 1, ""}, false, false, true, false},
        {{0, 1, 1, ""}, true, false, true, false},
        // The output accessory that staples, and one that does not.
        {{1, 0, 1, setting_rules::kStaplingFinisher}, true, true, true, true},
        {{1, 0, 1, "STACKMERE 4-BIN"}, true, true, true, false},
        // What the options do not store holds nothing back.
        {{-1, -1, -1, nullptr}, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.options.duplexUnit << " " << c.options.byHand << " " << c.options.collates
                     << " " << (c.options.output ? c.options.output : "-"));
        const auto options = Make(c.options);
        const setting_rules::InstalledDevices installed =
            setting_rules::DevicesInstalled(options.get());
        EXPECT_EQ(installed.duplex, c.duplex);
        EXPECT_EQ(installed.booklet, c.booklet);
        EXPECT_EQ(installed.collation, c.collation);
        EXPECT_EQ(installed.stapler, c.stapler);
    }
    const setting_rules::InstalledDevices none = setting_rules::DevicesInstalled(nullptr);
    EXPECT_TRUE(none.duplex && none.booklet && none.collation && none.stapler);
}

} // namespace
