// What the installed options let a document have, as the settings record, the sheet and the
// host's jobs all read it, and the settings that ask for what is not installed brought to
// what is. The reference printers have no stapling finisher, and their devices one model
// each, so the roads where stapling is allowed, and where a model is not selected, are seen
// only here.
#include "model/SettingRules.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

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

// --- Installed options ---------------------------------------------------------------------

using setting_rules::MissingDevice;

// A printer as the device sheet leaves it: the standard input (the multi-purpose tray 6 and
// tray 1) and output (bin 1), a feeder of tray 2 and a stacker whose model 4 has the bins 41
// to 44 (kept as 30 to 33) and whose model 5 the bins 41 and 45 (30 and 34), installed as the
// installable options name them.
struct Printer {
    const char* feeder = ""; // 315; null when the options do not store it
    const char* output = ""; // 316; null when not stored
    int model = -1;          // 213; -1 when not stored
    bool flags = false;      // the optional devices' own installed flags
    int disk = 0;            // 239; -1 when not stored
    int duplexUnit = 1;      // 308
    int byHand = 0;          // 245
    int collates = 0;        // 310
};

GPaperHandlingDevice* Device(const char* name, LONG kind, bool optional, bool installed,
                             std::initializer_list<std::pair<WORD, std::vector<WORD>>> models) {
    auto* device =
        new GPaperHandlingDevice(name, kind, optional ? 1 : 0, installed ? 1 : 0, 0, 0, 0);
    for (const auto& [id, numbers] : models) {
        auto* model = new GAttributeComposite(0);
        for (WORD number : numbers)
            model->AddChild(kind == GPaperHandlingDevice::kInputDevice
                                ? static_cast<MPersistentObject*>(new GTray(name, number, 0))
                                : new GBin(name, number, 0));
        EXPECT_TRUE(device->AddModel(id, model));
    }
    return device;
}

std::unique_ptr<GAttributeComposite> Devices(const Printer& p) {
    constexpr LONG in = GPaperHandlingDevice::kInputDevice;
    constexpr LONG out = GPaperHandlingDevice::kOutputDevice;
    auto devices = std::make_unique<GAttributeComposite>(keys::kPaperHandlingDevices);
    devices->AddChild(Device("STANDARD INPUT", in, false, true, {{1, {6, 1}}}));
    devices->AddChild(Device("FEEDER", in, true, p.flags, {{1, {2}}}));
    devices->AddChild(Device("STANDARD OUTPUT", out, false, true, {{1, {1}}}));
    devices->AddChild(
        Device("STACKER", out, true, p.flags, {{4, {41, 42, 43, 44}}, {5, {41, 45}}}));
    return devices;
}

std::unique_ptr<GAttributeComposite> InstalledOptions(const Printer& p) {
    auto options = Make({p.duplexUnit, p.byHand, p.collates, p.output});
    if (p.feeder)
        options->AddChild(new GStringAttribute(p.feeder, keys::kInputAccessory));
    if (p.model >= 0)
        options->AddChild(new GValueAttribute(SHORT(p.model), keys::kOutputAccessoryModel));
    if (p.disk >= 0)
        options->AddChild(new GValueAttribute(SHORT(p.disk), keys::kMultiloomInstalled));
    return options;
}

setting_rules::InstalledOptions Installed(const Printer& p) {
    return setting_rules::OptionsInstalled(InstalledOptions(p).get(), Devices(p).get());
}

// The options install what they name, in the model they choose when the device has it; what
// they do not name is as the device says. The trays and bins of the devices and models not in
// use are held back, unless a device in use has them too.
TEST(SettingRulesTest, TheTraysAndBinsNotInstalledAreThoseOfDevicesAndModelsNotInUse) {
    const struct {
        Printer printer;
        std::vector<SHORT> trays, bins;
    } cases[] = {
        {{}, {2}, {30, 31, 32, 33, 34}},
        {{.feeder = "FEEDER", .output = "STACKER"}, {}, {34}},
        {{.feeder = "FEEDER", .output = "STACKER", .flags = true}, {}, {34}},
        {{.feeder = "", .output = "", .flags = true}, {2}, {30, 31, 32, 33, 34}},
        // The other model: its bin 30 is the first model's too.
        {{.output = "STACKER", .model = 5}, {2}, {31, 32, 33}},
        {{.output = "STACKER", .model = 7}, {2}, {34}},
        // Options that name no accessory leave the devices as they are.
        {{.feeder = nullptr, .output = nullptr, .flags = true}, {}, {34}},
        {{.feeder = nullptr, .output = nullptr}, {2}, {30, 31, 32, 33, 34}},
    };
    for (const auto& c : cases) {
        const Printer& p = c.printer;
        SCOPED_TRACE(::testing::Message()
                     << (p.feeder ? p.feeder : "-") << " " << (p.output ? p.output : "-") << " "
                     << p.model << " " << p.flags);
        const setting_rules::InstalledOptions installed = Installed(p);
        EXPECT_EQ(installed.trays, c.trays);
        EXPECT_EQ(installed.bins, c.bins);
    }
    // Without devices or options nothing is held back.
    const setting_rules::InstalledOptions none = setting_rules::OptionsInstalled(nullptr, nullptr);
    EXPECT_TRUE(none.disk && none.devices.duplex && none.trays.empty() && none.bins.empty());
}

// Settings a record might bring: each with the value a printer with everything installed
// keeps.
std::unique_ptr<GAttributeComposite>
Settings(const std::vector<std::pair<uint32_t, SHORT>>& asked) {
    const std::pair<uint32_t, SHORT> defaults[] = {
        {keys::kDuplex, 0},
        {keys::kBooklet, 0},
        {keys::kStapling, 0},
        {keys::kCollate, 0},
        {keys::kOutputBin, 1},
        {keys::kPaperSource, 19},
        {keys::kOtherPagesSource, 19},
        {keys::kBackCoverSource, 19},
        {keys::kJobStorage, 0},
        {keys::kStoredJobPrivate, 0},
        {keys::kJobStorageOption, 0},
    };
    auto settings = std::make_unique<GAttributeComposite>(keys::kSettingsTemplate);
    auto* document = new GAttributeComposite(keys::kDocumentSection);
    settings->AddChild(document);
    for (const auto& [key, value] : defaults)
        document->AddChild(new GValueAttribute(value, key));
    for (const auto& [key, value] : asked)
        FindValue(settings.get(), key)->SetValue(value);
    return settings;
}

// Every installable option with each setting it governs, asked of a printer that has it and
// of one that has not: the first keeps what was asked, the second prints what the device
// sheet leaves when it takes the device off, and says which device was missing.
TEST(SettingRulesTest, ASettingAskingForADeviceNotInstalledTakesWhatThePrinterPrints) {
    using KeyValues = std::vector<std::pair<uint32_t, SHORT>>;
    const Printer all{.feeder = "FEEDER", .output = "STACKER", .disk = 1, .collates = 1};
    const Printer finisher{.output = setting_rules::kStaplingFinisher, .disk = 1};
    const Printer bare{};
    const Printer byHand{.duplexUnit = 0, .byHand = 1};
    const Printer noUnit{.duplexUnit = 0};
    const struct Row {
        const char* option;
        Printer with, without;
        KeyValues asked;
        KeyValues now; // on the printer without it
        MissingDevice missing;
    } rows[] = {
        {"duplex unit (308)",
         all,
         noUnit,
         {{keys::kDuplex, 2}},
         {{keys::kDuplex, 0}},
         MissingDevice::kDuplexUnit},
        {"duplex unit: a booklet",
         all,
         noUnit,
         {{keys::kDuplex, 2}, {keys::kBooklet, 1}},
         {{keys::kDuplex, 0}, {keys::kBooklet, 0}},
         MissingDevice::kDuplexUnit},
        {"back side by hand (245)",
         byHand,
         noUnit,
         {{keys::kDuplex, 1}},
         {{keys::kDuplex, 0}},
         MissingDevice::kDuplexUnit},
        {"back side by hand: two-sided, but no booklet",
         all,
         byHand,
         {{keys::kDuplex, 2}, {keys::kBooklet, 1}},
         {{keys::kBooklet, 0}},
         MissingDevice::kDuplexUnit},
        {"stapling finisher (316)",
         finisher,
         all,
         {{keys::kStapling, 1}},
         {{keys::kStapling, 0}},
         MissingDevice::kStapler},
        {"collation by the printer (310)",
         all,
         bare,
         {{keys::kCollate, 1}},
         {{keys::kCollate, 0}},
         MissingDevice::kCollation},
        {"stacker (316): its bins",
         all,
         bare,
         {{keys::kOutputBin, 32}},
         {{keys::kOutputBin, 1}},
         MissingDevice::kOutputBin},
        {"stacker model (213): a bin of the other model",
         all,
         Printer{.output = "STACKER", .model = 5},
         {{keys::kOutputBin, 33}},
         {{keys::kOutputBin, 1}},
         MissingDevice::kOutputBin},
        {"feeder (315): tray 2, first page",
         all,
         bare,
         {{keys::kPaperSource, 2}},
         {{keys::kPaperSource, 19}},
         MissingDevice::kPaperSource},
        {"feeder: the other pages and the back cover",
         all,
         bare,
         {{keys::kOtherPagesSource, 2}, {keys::kBackCoverSource, 2}},
         {{keys::kOtherPagesSource, 19}, {keys::kBackCoverSource, 19}},
         MissingDevice::kPaperSource},
        {"hard disk (239): a stored job with its PIN",
         all,
         bare,
         {{keys::kJobStorage, 3}, {keys::kStoredJobPrivate, 1}, {keys::kJobStorageOption, 1}},
         {{keys::kJobStorage, 0}, {keys::kStoredJobPrivate, 0}, {keys::kJobStorageOption, 0}},
         MissingDevice::kHardDisk},
        {"hard disk: a quick copy",
         all,
         bare,
         {{keys::kJobStorage, 1}},
         {{keys::kJobStorage, 0}},
         MissingDevice::kHardDisk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        auto kept = Settings(row.asked);
        setting_rules::TreeView keptView(kept.get());
        EXPECT_TRUE(setting_rules::FitToInstalledOptions(keptView, Installed(row.with)).empty());
        for (const auto& [key, value] : row.asked)
            EXPECT_EQ(ValueOr(kept.get(), key, -1), value) << key;

        auto fitted = Settings(row.asked);
        setting_rules::TreeView fittedView(fitted.get());
        const std::vector<setting_rules::FittedSetting> changes =
            setting_rules::FitToInstalledOptions(fittedView, Installed(row.without));
        ASSERT_EQ(changes.size(), row.now.size());
        size_t i = 0;
        for (const auto& [key, value] : row.now) {
            EXPECT_EQ(ValueOr(fitted.get(), key, -1), value) << key;
            EXPECT_EQ(changes[i].key, key);
            EXPECT_EQ(changes[i].now, value);
            EXPECT_EQ(changes[i].missing, row.missing);
            ++i;
        }
    }
}

// What the printer never had in any model, and what no device holds at all (the source by
// type, the processing bins), is not the rule's to change; nor are the storage modes that
// need no disk.
TEST(SettingRulesTest, WhatNoDeviceOfThePrinterHoldsIsLeftAsAsked) {
    for (const auto& [key, value] :
         std::initializer_list<std::pair<uint32_t, SHORT>>{{keys::kOutputBin, 12},
                                                           {keys::kOutputBin, 2},
                                                           {keys::kPaperSource, 19},
                                                           {keys::kPaperSource, 18},
                                                           {keys::kJobStorage, 2},
                                                           {keys::kJobStorage, 4}}) {
        SCOPED_TRACE(::testing::Message() << key << "=" << value);
        auto settings = Settings({{key, value}});
        setting_rules::TreeView view(settings.get());
        EXPECT_TRUE(setting_rules::FitToInstalledOptions(view, Installed(Printer{})).empty());
        EXPECT_EQ(ValueOr(settings.get(), key, -1), value);
    }
}

// A model that keeps a setting in two places has both brought to what is installed; a
// setting the tree does not hold stays missing.
TEST(SettingRulesTest, TheTreeViewWritesEveryCopyOfASetting) {
    auto settings = Settings({{keys::kOutputBin, 32}});
    auto* copy = new GValueAttribute(32, keys::kOutputBin);
    settings->AddChild(copy);
    setting_rules::TreeView view(settings.get());
    ASSERT_EQ(setting_rules::FitToInstalledOptions(view, Installed(Printer{})).size(), 1u);
    EXPECT_EQ(ValueOr(settings.get(), keys::kOutputBin, -1), 1);
    EXPECT_EQ(copy->GetValue(), 1);

    GAttributeComposite empty(keys::kSettingsTemplate);
    setting_rules::TreeView none(&empty);
    EXPECT_TRUE(setting_rules::FitToInstalledOptions(none, Installed(Printer{})).empty());
    EXPECT_EQ(empty.FindByKey(keys::kOutputBin), nullptr);
}

} // namespace
