// The rules that tie settings together, as the settings record, the sheet and the host's jobs
// all apply them: what the installed options let a document have and the settings that ask for
// what is not installed brought to what is (the reference printers have no stapling finisher,
// and their devices one model each, so the roads where stapling is allowed, and where a model
// is not selected, are seen only here), what blocks a booklet and which booklets a printer
// offers, the binding edge on a quarter turn, and the papers and types printed on both sides.
#include "model/SettingRules.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GCustomMediaSize.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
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
    int edgeToEdge = 0;      // 444; -2 when not stored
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
    if (p.edgeToEdge >= -1)
        options->AddChild(new GValueAttribute(SHORT(p.edgeToEdge), keys::kEdgeToEdgeAvailable));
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
        {keys::kLastSourcePick, 19},
        {keys::kMediaTypeSelector, 0},
        {keys::kBookletMaker, 0},
        {keys::kMultiloomOption, 0},
        {keys::kEdgeToEdge, 0},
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
    const Printer all{
        .feeder = "FEEDER", .output = "STACKER", .disk = 1, .collates = 1, .edgeToEdge = 1};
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
        // The source combo's last pick and the first page's pick, which chooses the job's
        // fuser variables (TRAY2TEMP), hold the tray the sources held.
        {"feeder: the picks of the source combo (923, 931)",
         all,
         bare,
         {{keys::kPaperSource, 2}, {keys::kLastSourcePick, 2}, {keys::kMediaTypeSelector, 2}},
         {{keys::kPaperSource, 19}, {keys::kLastSourcePick, 19}, {keys::kMediaTypeSelector, 19}},
         MissingDevice::kPaperSource},
        {"stapling finisher: its booklet maker (982)",
         finisher,
         all,
         {{keys::kBookletMaker, 1}},
         {{keys::kBookletMaker, 0}},
         MissingDevice::kStapler},
        {"hard disk: the option that needs it (702)",
         all,
         bare,
         {{keys::kMultiloomOption, 1}},
         {{keys::kMultiloomOption, 0}},
         MissingDevice::kHardDisk},
        {"edge-to-edge printing (444 0)",
         all,
         bare,
         {{keys::kEdgeToEdge, 1}},
         {{keys::kEdgeToEdge, 0}},
         MissingDevice::kEdgeToEdge},
        {"edge-to-edge printing (444 65535)",
         all,
         Printer{.edgeToEdge = -1},
         {{keys::kEdgeToEdge, 1}},
         {{keys::kEdgeToEdge, 0}},
         MissingDevice::kEdgeToEdge},
        {"edge-to-edge printing (444 not stored)",
         all,
         Printer{.edgeToEdge = -2},
         {{keys::kEdgeToEdge, 1}},
         {{keys::kEdgeToEdge, 0}},
         MissingDevice::kEdgeToEdge},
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
        setting_rules::SettingsTreeView keptView(kept.get());
        EXPECT_TRUE(setting_rules::FitToInstalledOptions(keptView, Installed(row.with)).empty());
        for (const auto& [key, value] : row.asked)
            EXPECT_EQ(ValueOr(kept.get(), key, -1), value) << key;

        auto fitted = Settings(row.asked);
        setting_rules::SettingsTreeView fittedView(fitted.get());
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
                                                           {keys::kJobStorage, 4},
                                                           // A media type picked, no tray.
                                                           {keys::kLastSourcePick, 11107},
                                                           {keys::kMediaTypeSelector, 11107},
                                                           // No choice of edge to edge.
                                                           {keys::kEdgeToEdge, -1}}) {
        SCOPED_TRACE(::testing::Message() << key << "=" << value);
        auto settings = Settings({{key, value}});
        setting_rules::SettingsTreeView view(settings.get());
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
    setting_rules::SettingsTreeView view(settings.get());
    ASSERT_EQ(setting_rules::FitToInstalledOptions(view, Installed(Printer{})).size(), 1u);
    EXPECT_EQ(ValueOr(settings.get(), keys::kOutputBin, -1), 1);
    EXPECT_EQ(copy->GetValue(), 1);

    GAttributeComposite empty(keys::kSettingsTemplate);
    setting_rules::SettingsTreeView none(&empty);
    EXPECT_TRUE(setting_rules::FitToInstalledOptions(none, Installed(Printer{})).empty());
    EXPECT_EQ(empty.FindByKey(keys::kOutputBin), nullptr);
}

} // namespace

// --- The rules of the settings, as every road applies them ----------------------------------

namespace rules_test {

using setting_rules::BookletBlock;
using setting_rules::TwoSidedBlock;

// Settings of a few values; what is not given reads as 0. It notes every key a rule reads, so
// that a rule's list of the keys that ask it again can be held to what it reads.
class Values final : public setting_rules::SettingsView {
public:
    Values(std::initializer_list<std::pair<const uint32_t, SHORT>> values) : values_(values) {}
    SHORT Read(uint32_t key) const override {
        read_.insert(key);
        const auto found = values_.find(key);
        return found == values_.end() ? SHORT(0) : found->second;
    }
    void Write(uint32_t key, SHORT value) override { values_[key] = value; }
    const std::set<uint32_t>& KeysRead() const { return read_; }

private:
    std::map<uint32_t, SHORT> values_;
    mutable std::set<uint32_t> read_;
};

// A booklet that nothing blocks: duplex unit, both sides, full size, unstapled, one page a
// sheet, on its own paper, Letter.
Values Booklet() {
    return {{keys::kDuplexAvailable, 1}, {keys::kDuplex, 1},        {keys::kScale, 100},
            {keys::kStapling, 0},        {keys::kPagesPerSheet, 1}, {keys::kPrintOnOtherPaper, 0},
            {keys::kPaperSize, 1},       {keys::kBooklet, 1}};
}

// The blocks in the order the checks run: each row breaks one more condition than the row
// after it, so the block named is the first that holds.
TEST(SettingRulesTest, ABookletIsBlockedByTheFirstConditionItBreaks) {
    struct Row {
        std::vector<std::pair<uint32_t, SHORT>> broken;
        BookletBlock block;
    };
    const std::vector<std::pair<uint32_t, SHORT>> all = {
        {keys::kDuplexAvailable, 0}, {keys::kDuplex, 0},        {keys::kScale, 150},
        {keys::kStapling, 1},        {keys::kPagesPerSheet, 2}, {keys::kPrintOnOtherPaper, 1},
        {keys::kPaperSize, 8},
    };
    const BookletBlock order[] = {BookletBlock::kNoDuplexUnit,
                                  BookletBlock::kOneSided,
                                  BookletBlock::kScaled,
                                  BookletBlock::kStapled,
                                  BookletBlock::kSeveralPagesPerSheet,
                                  BookletBlock::kOtherPaper,
                                  BookletBlock::kPaper};
    for (size_t first = 0; first < all.size(); ++first) {
        SCOPED_TRACE(all[first].first);
        Values settings = Booklet();
        for (size_t i = first; i < all.size(); ++i)
            settings.Write(all[i].first, all[i].second);
        EXPECT_EQ(setting_rules::BlockOfBooklet(settings), order[first]);
    }
    EXPECT_EQ(setting_rules::BlockOfBooklet(Booklet()), BookletBlock::kNone);

    // The papers a booklet is made of, and the values that count as breaking a condition.
    const struct {
        uint32_t key;
        SHORT value;
        BookletBlock block;
    } values[] = {
        {keys::kPaperSize, 6, BookletBlock::kNone},
        {keys::kPaperSize, 23, BookletBlock::kNone},
        {keys::kPaperSize, 9, BookletBlock::kPaper},
        {keys::kDuplex, 2, BookletBlock::kNone},
        {keys::kDuplexAvailable, 2, BookletBlock::kNoDuplexUnit},
        {keys::kScale, 99, BookletBlock::kScaled},
        {keys::kStapling, 2, BookletBlock::kNone},
        {keys::kPrintOnOtherPaper, 2, BookletBlock::kNone},
        {keys::kPagesPerSheet, 0, BookletBlock::kSeveralPagesPerSheet},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(::testing::Message() << v.key << " = " << v.value);
        Values settings = Booklet();
        settings.Write(v.key, v.value);
        EXPECT_EQ(setting_rules::BlockOfBooklet(settings), v.block);
    }
}

// A blocked booklet ends, and two-sided printing that was on moves to the short edge.
TEST(SettingRulesTest, EndingABookletLeavesTwoSidedPrintingOnTheShortEdge) {
    for (const auto& [duplex, after] : {std::pair<SHORT, SHORT>{0, 0}, {1, 2}, {2, 2}}) {
        Values settings = Booklet();
        settings.Write(keys::kDuplex, duplex);
        setting_rules::EndBooklet(settings);
        EXPECT_EQ(settings.Read(keys::kBooklet), 0);
        EXPECT_EQ(settings.Read(keys::kDuplex), after) << duplex;
    }
}

// Every setting the booklet's and the two-sided rule's checks read asks them again when it
// changes: a key they read and do not list would leave a change unchecked on a job's road.
TEST(SettingRulesTest, TheKeysThatAskARuleAgainAreTheKeysItReads) {
    for (SHORT paper : {SHORT(1), SHORT(8)}) {
        for (SHORT other : {SHORT(0), SHORT(1)}) {
            Values settings = Booklet();
            settings.Write(keys::kPaperSize, paper);
            settings.Write(keys::kPrintOnOtherPaper, other);
            setting_rules::BlockOfBooklet(settings);
            for (uint32_t key : settings.KeysRead())
                EXPECT_TRUE(setting_rules::BookletReads(key)) << key;
            Values twoSided = Booklet();
            twoSided.Write(keys::kPaperSize, paper);
            twoSided.Write(keys::kPrintOnOtherPaper, other);
            setting_rules::FitTwoSided(twoSided, nullptr, setting_rules::PrintedPaper(twoSided),
                                       "Plain");
            for (uint32_t key : twoSided.KeysRead())
                EXPECT_TRUE(setting_rules::TwoSidedReads(key)) << key;
        }
    }
    EXPECT_TRUE(setting_rules::BookletReads(keys::kBooklet));
    EXPECT_TRUE(setting_rules::BookletReads(keys::kBookletPaper));
    EXPECT_TRUE(setting_rules::TwoSidedReads(keys::kMediaType));
    EXPECT_FALSE(setting_rules::BookletReads(keys::kOrientation));
    EXPECT_FALSE(setting_rules::TwoSidedReads(keys::kScale));
}

// A quarter turn moves two-sided printing to the other edge of the paper, so that the
// binding stays where it was on the page; a half turn or none changes nothing.
TEST(SettingRulesTest, AQuarterTurnMovesTheBindingEdge) {
    const struct {
        SHORT before, after, duplex, expected;
    } rows[] = {
        {0, 90, 1, 2},  {0, 90, 2, 1},  {90, 0, 1, 2},  {90, 180, 2, 1},
        {0, 270, 1, 2}, {270, 0, 2, 1}, {0, 180, 1, 1}, {90, 270, 2, 2},
        {0, 0, 1, 1},   {0, 90, 0, 0},  {0, 90, 3, 3},  {180, 180, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.before << " -> " << row.after << " duplex " << row.duplex);
        Values settings{{keys::kDuplex, row.duplex}};
        setting_rules::TurnBinding(settings, row.before, row.after);
        EXPECT_EQ(settings.Read(keys::kDuplex), row.expected);
    }
}

// A booklet entry is a binding side with the paper of the folded sheet: each entry's pair
// gives the entry back; any binding but 2 counts as 1, and a pair the list lacks is no entry.
TEST(SettingRulesTest, BookletEntriesArePairsOfBindingAndPaper) {
    for (SHORT entry = 1; entry <= setting_rules::kLastBookletEntry; ++entry) {
        setting_rules::BookletPair pair{};
        ASSERT_TRUE(setting_rules::BookletPairOf(entry, pair)) << entry;
        EXPECT_EQ(setting_rules::BookletEntryOf(pair.binding, pair.paper), entry);
    }
    setting_rules::BookletPair pair{};
    for (SHORT entry : {SHORT(0), SHORT(-1), SHORT(setting_rules::kLastBookletEntry + 1)})
        EXPECT_FALSE(setting_rules::BookletPairOf(entry, pair)) << entry;
    EXPECT_EQ(setting_rules::BookletEntryOf(2, 22), 8);
    EXPECT_EQ(setting_rules::BookletEntryOf(3, 21), 2) << "any binding but 2 is the left";
    EXPECT_EQ(setting_rules::BookletEntryOf(0, 1), 0);
    EXPECT_EQ(setting_rules::BookletEntryOf(1, 5), 0) << "no booklet on paper 5";
    EXPECT_EQ(setting_rules::BookletEntryOf(1, 41), 0);
}

// The capabilities of a booklet level and flag, and of the layouts a printer lists per
// paper (null: none listed).
std::unique_ptr<GAttributeComposite>
Capabilities(SHORT level, SHORT flag,
             const std::vector<std::pair<SHORT, std::vector<SHORT>>>* layouts) {
    auto capabilities = std::make_unique<GAttributeComposite>(0);
    capabilities->AddChild(new GValueAttribute(level, keys::kBookletLevel));
    capabilities->AddChild(new GValueAttribute(flag, keys::kBookletFlag));
    if (layouts) {
        auto* list = new GAttributeComposite(keys::kBookletLayouts);
        for (const auto& [paper, entries] : *layouts) {
            auto* listed = new GAttributeComposite(uint32_t(paper));
            for (SHORT entry : entries)
                listed->AddChild(new GValueAttribute(entry, 0));
            list->AddChild(listed);
        }
        capabilities->AddChild(list);
    }
    return capabilities;
}

// The entries offered on a paper: by the booklet level and flag where the printer lists no
// layouts, else the listed ones in the printer's order, the two-up ones (2, 4, 6, 8) only with
// the flag, and entries the table does not know passed over.
TEST(SettingRulesTest, TheBookletEntriesOfferedFollowThePrintersLayoutsOrItsLevel) {
    const std::vector<std::pair<SHORT, std::vector<SHORT>>> layouts = {
        {1, {5, 1, 2, 99}}, {6, {9, 10}}, {1, {3}}, {23, {4, 3, 7}}};
    const struct {
        SHORT level, flag;
        bool listed;
        SHORT paper;
        std::vector<SHORT> offered;
    } rows[] = {
        {1, 0, false, 1, {1}},
        {3, 0, false, 1, {1, 5, 9}},
        {3, 1, false, 1, {1, 5, 9, 10, 2, 6}},
        {1, 1, false, 1, {1, 2, 6}},
        {1, 0, false, 6, {9}},
        {1, 1, false, 6, {9, 10}},
        {1, 0, false, 23, {3}},
        {3, 0, false, 9, {3, 7}},
        {3, 1, false, 23, {3, 7, 4, 8}},
        {1, 0, true, 1, {5, 1}},
        {1, 1, true, 1, {5, 1, 2}},
        {1, 0, true, 6, {9, 10}},
        {1, 0, true, 23, {3, 7}},
        {1, 1, true, 23, {4, 3, 7}},
        {3, 1, true, 9, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << row.level << " flag " << row.flag
                     << (row.listed ? " listed" : "") << " paper " << row.paper);
        const auto capabilities =
            Capabilities(row.level, row.flag, row.listed ? &layouts : nullptr);
        EXPECT_EQ(setting_rules::OfferedBookletEntries(capabilities.get(), row.paper), row.offered);
    }
    EXPECT_EQ(setting_rules::OfferedBookletEntries(nullptr, 1), (std::vector<SHORT>{1}))
        << "without capabilities: level 1, no flag";
}

// A booklet whose settings changed where no person chose it (a record's paper or sides) is
// what the sheet would show: ended where something blocks it, else on the sheet paper of an
// entry the printer offers for the paper with its binding (the first such), or ended where the
// printer offers none with that binding. A booklet the printer offers stays as it is.
TEST(SettingRulesTest, ABookletNoPersonChoseIsFittedToTheEntriesOffered) {
    const std::vector<std::pair<SHORT, std::vector<SHORT>>> layouts = {{23, {4, 7, 3}}};
    const struct {
        SHORT flag;
        bool listed;
        SHORT binding, sheet, paper, duplex;
        SHORT bindingAfter, sheetAfter, duplexAfter;
        // What the rule says ended the booklet (kNone: the printer offers no entry for it).
        setting_rules::BookletBlock why = setting_rules::BookletBlock::kNone;
    } rows[] = {
        // Offered as they stand (a binding other than 2 reads as 1).
        {0, false, 1, 1, 1, 1, 1, 1, 1},
        {0, false, 2, 1, 1, 2, 2, 1, 2},
        {0, false, 3, 6, 6, 1, 3, 6, 1},
        {1, false, 1, 21, 1, 1, 1, 21, 1},
        {0, false, 1, 6, 1, 1, 1, 6, 1},
        {0, false, 0, 5, 8, 0, 0, 5, 0},
        // The paper changed: the first sheet paper offered with the binding.
        {0, false, 1, 1, 23, 1, 1, 23, 1},
        {0, false, 2, 1, 23, 2, 2, 23, 2},
        {0, false, 1, 6, 23, 1, 1, 23, 1},
        {0, false, 1, 21, 1, 1, 1, 1, 1},
        {1, true, 1, 1, 23, 1, 1, 22, 1},
        {0, true, 2, 1, 23, 2, 2, 23, 2},
        // None offered with the binding: the booklet ends, both sides on the short edge.
        {0, false, 2, 1, 6, 1, 0, 1, 2},
        {0, true, 1, 1, 1, 1, 0, 1, 2},
        // Blocked: a paper no booklet is made of, one side.
        {0, false, 1, 1, 7, 1, 0, 1, 2, setting_rules::BookletBlock::kPaper},
        {0, false, 1, 1, 11, 2, 0, 1, 2, setting_rules::BookletBlock::kPaper},
        {0, false, 1, 23, 23, 0, 0, 23, 0, setting_rules::BookletBlock::kOneSided},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "flag " << row.flag << (row.listed ? " listed" : "")
                                          << " booklet " << row.binding << " on " << row.sheet
                                          << ", paper " << row.paper << ", duplex " << row.duplex);
        const auto capabilities = Capabilities(3, row.flag, row.listed ? &layouts : nullptr);
        Values settings = Booklet();
        settings.Write(keys::kBooklet, row.binding);
        settings.Write(keys::kBookletPaper, row.sheet);
        settings.Write(keys::kPaperSize, row.paper);
        settings.Write(keys::kDuplex, row.duplex);
        const std::vector<setting_rules::FittedSetting> changes =
            setting_rules::FitBooklet(settings, capabilities.get());
        EXPECT_EQ(settings.Read(keys::kBooklet), row.bindingAfter);
        EXPECT_EQ(settings.Read(keys::kBookletPaper), row.sheetAfter);
        EXPECT_EQ(settings.Read(keys::kDuplex), row.duplexAfter);
        // Each setting changed is told once, from what was asked, with why.
        std::vector<setting_rules::FittedSetting> expected;
        for (const auto& [key, asked, now] :
             {std::tuple{keys::kBooklet, row.binding, row.bindingAfter},
              std::tuple{keys::kDuplex, row.duplex, row.duplexAfter},
              std::tuple{keys::kBookletPaper, row.sheet, row.sheetAfter}})
            if (asked != now)
                expected.push_back({key, asked, now, setting_rules::MissingDevice::kDuplexUnit,
                                    setting_rules::FittedSetting::Rule::kBooklet,
                                    setting_rules::TwoSidedBlock::kNone, row.why});
        ASSERT_EQ(changes.size(), expected.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].key, expected[i].key);
            EXPECT_EQ(changes[i].asked, expected[i].asked);
            EXPECT_EQ(changes[i].now, expected[i].now);
            EXPECT_EQ(changes[i].rule, setting_rules::FittedSetting::Rule::kBooklet);
            EXPECT_EQ(changes[i].booklet, row.why);
        }
    }
    // What the rule reads asks the sheet's booklet rule again when it changes.
    Values settings = Booklet();
    setting_rules::FitBooklet(settings, nullptr);
    for (uint32_t key : settings.KeysRead())
        EXPECT_TRUE(setting_rules::BookletReads(key)) << key;
}

// --- Two-sided printing ---------------------------------------------------------------------

// The reference printers' duplex unit: Letter, Legal, Executive, A4, A5, B5 (JIS), B5 (ISO),
// Executive (JIS) and 16K.
const std::vector<SHORT> kUnitTakes = {1, 6, 8, 23, 27, 40, 56, 42, 43};

std::unique_ptr<GAttributeComposite> Configuration(const std::vector<SHORT>* unitTakes,
                                                   SHORT byHand) {
    auto configuration = std::make_unique<GAttributeComposite>(0);
    configuration->AddChild(new GValueAttribute(byHand, keys::kBackSide));
    if (unitTakes) {
        auto* list = new GAttributeComposite(keys::kDuplexMedia);
        for (SHORT paper : *unitTakes)
            list->AddChild(new GValueAttribute(paper, 0));
        configuration->AddChild(list);
    }
    return configuration;
}

// Two sides only on a size the sheet turns over, and where the printer lists the media its
// duplex unit takes, on one of those as well, unless the back side is printed by hand.
TEST(SettingRulesTest, APaperIsPrintedOnBothSidesWhereTheSheetAndTheDuplexUnitTakeIt) {
    const std::vector<SHORT> sheetTurns = {1, 6, 17, 21, 22, 23, 27, 39, 40, 42, 43, 44};
    const std::vector<SHORT> none;
    const struct {
        const char* what;
        const std::vector<SHORT>* unitTakes;
        SHORT byHand;
        std::vector<SHORT> takes;
    } rows[] = {
        {"no list of the unit's media", nullptr, 0, sheetTurns},
        {"the reference printers' unit", &kUnitTakes, 0, {1, 6, 23, 27, 40, 42, 43}},
        {"the back side by hand", &kUnitTakes, 1, sheetTurns},
        {"a unit that takes nothing", &none, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto configuration = Configuration(row.unitTakes, row.byHand);
        for (SHORT paper = -1; paper <= 60; ++paper) {
            const bool takes = std::count(row.takes.begin(), row.takes.end(), paper) != 0;
            EXPECT_EQ(setting_rules::PaperTakesTwoSided(configuration.get(), paper), takes)
                << paper;
        }
        EXPECT_FALSE(setting_rules::PaperTakesTwoSided(configuration.get(), 0x4000))
            << "the custom paper";
    }
    for (SHORT paper : sheetTurns)
        EXPECT_TRUE(setting_rules::PaperTakesTwoSided(nullptr, paper)) << paper;
}

// The paper judged first, then the type; transparencies, card stock and labels are printed
// on one side (the names are compared exactly, as the settings keep them).
TEST(SettingRulesTest, TwoSidedPrintingIsBlockedByThePaperThenByItsType) {
    const auto configuration = Configuration(&kUnitTakes, 0);
    const struct {
        SHORT paper;
        const char* type;
        TwoSidedBlock block;
    } rows[] = {
        {1, "", TwoSidedBlock::kNone},
        {1, "Plain", TwoSidedBlock::kNone},
        {23, "Heavy", TwoSidedBlock::kNone},
        {1, "labels", TwoSidedBlock::kNone},
        {1, "Transparency", TwoSidedBlock::kMediaType},
        {6, "Card Stock", TwoSidedBlock::kMediaType},
        {23, "Labels", TwoSidedBlock::kMediaType},
        {8, "Plain", TwoSidedBlock::kPaper},
        {15, "Labels", TwoSidedBlock::kPaper},
        {17, "", TwoSidedBlock::kPaper},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.paper << " " << row.type);
        EXPECT_EQ(setting_rules::BlockOfTwoSided(configuration.get(), row.paper, row.type),
                  row.block);
    }
}

// The paper printed on is the other paper while the document is printed on one; fitting
// two-sided printing to it turns it off where it is blocked, and leaves it otherwise.
TEST(SettingRulesTest, TwoSidedPrintingIsFittedToThePaperPrintedOn) {
    const auto configuration = Configuration(&kUnitTakes, 0);
    const struct {
        SHORT duplex, paper, other, target;
        const char* type;
        SHORT printed, after;
        // What the rule says blocked two-sided printing.
        setting_rules::TwoSidedBlock why = setting_rules::TwoSidedBlock::kNone;
    } rows[] = {
        {1, 1, 0, 15, "", 1, 1},
        {2, 8, 0, 1, "", 8, 0, setting_rules::TwoSidedBlock::kPaper},
        {2, 8, 1, 1, "", 1, 2},
        {1, 1, 1, 15, "", 15, 0, setting_rules::TwoSidedBlock::kPaper},
        {2, 1, 0, 1, "Labels", 1, 0, setting_rules::TwoSidedBlock::kMediaType},
        {0, 8, 0, 8, "Labels", 8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.duplex << " on " << row.paper << "/" << row.other
                                          << "/" << row.target << " " << row.type);
        Values settings{{keys::kDuplex, row.duplex},
                        {keys::kPaperSize, row.paper},
                        {keys::kPrintOnOtherPaper, row.other},
                        {keys::kTargetPaper, row.target}};
        EXPECT_EQ(setting_rules::PrintedPaper(settings), row.printed);
        const std::vector<setting_rules::FittedSetting> changes = setting_rules::FitTwoSided(
            settings, configuration.get(), setting_rules::PrintedPaper(settings), row.type);
        EXPECT_EQ(settings.Read(keys::kDuplex), row.after);
        // The change is told, from what was asked, with why.
        ASSERT_EQ(changes.size(), row.after == row.duplex ? 0u : 1u);
        if (!changes.empty()) {
            EXPECT_EQ(changes[0].key, keys::kDuplex);
            EXPECT_EQ(changes[0].asked, row.duplex);
            EXPECT_EQ(changes[0].now, 0);
            EXPECT_EQ(changes[0].rule, setting_rules::FittedSetting::Rule::kTwoSided);
            EXPECT_EQ(changes[0].twoSided, row.why);
        }
    }
}

// A user form named after a paper the spooler knows only as a form stands for that paper;
// other forms, and papers below the custom paper, stand for themselves.
TEST(SettingRulesTest, ANamedFormStandsForItsBuiltInPaper) {
    EXPECT_EQ(setting_rules::PaperOfFormName(std::u16string_view(u"Executive (JIS)")), 42);
    EXPECT_EQ(setting_rules::PaperOfFormName(std::string_view("16K")), 43);
    EXPECT_EQ(setting_rules::PaperOfFormName(std::string_view("16k")), 0);
    EXPECT_EQ(setting_rules::PaperOfFormName(std::string_view("A6\xE9")), 0);

    auto settings = std::make_unique<GAttributeComposite>(0);
    auto* sizes = new GAttributeComposite(keys::kCustomSizes);
    sizes->AddChild(
        new GCustomMediaSize(16453, KvCString("Executive (JIS)"), 3, 216000, 330000, 0));
    sizes->AddChild(new GCustomMediaSize(16454, KvCString("Tiny"), 3, 30000, 50000, 0));
    sizes->AddChild(new GCustomMediaSize(7, KvCString("16K"), 3, 197000, 273000, 0));
    settings->AddChild(sizes);
    const struct {
        SHORT paper, judged;
    } rows[] = {{16453, 42}, {16454, 16454}, {16455, 16455}, {0x4000, 0x4000}, {7, 7}, {8, 8}};
    for (const auto& row : rows) {
        EXPECT_EQ(setting_rules::NamedFormPaper(settings.get(), row.paper), row.judged)
            << row.paper;
        EXPECT_EQ(setting_rules::NamedFormPaper(nullptr, row.paper), row.paper);
    }
}

} // namespace rules_test

namespace rules_test {

// A key a model keeps both among the installed options and in the job's settings is the job's
// to change only in the job's settings: the installed options' copy is the device sheet's.
TEST(SettingRulesTest, AJobChangesOnlyItsOwnCopiesOfAKey) {
    GAttributeComposite settings(0);
    auto* installed = new GAttributeComposite(keys::kInstalledOptions);
    auto* unit = new GValueAttribute(1, keys::kDuplexAvailable);
    installed->AddChild(unit);
    auto* inner = new GAttributeComposite(7);
    inner->AddChild(new GValueAttribute(0, keys::kBackSide));
    installed->AddChild(inner);
    settings.AddChild(installed);
    auto* document = new GAttributeComposite(keys::kDocumentTemplate);
    auto* own = new GValueAttribute(1, keys::kDuplexAvailable);
    auto* side = new GValueAttribute(0, keys::kBackSide);
    document->AddChild(own);
    document->AddChild(side);
    settings.AddChild(document);
    auto* last = new GValueAttribute(2, keys::kDuplexAvailable);
    settings.AddChild(last);

    EXPECT_EQ(setting_rules::JobSettingsOfKey(&settings, keys::kDuplexAvailable),
              (std::vector<MPersistentObject*>{own, last}));
    EXPECT_EQ(setting_rules::JobSettingsOfKey(&settings, keys::kBackSide),
              (std::vector<MPersistentObject*>{side}));
    EXPECT_TRUE(setting_rules::JobSettingsOfKey(&settings, keys::kMemory).empty());
    EXPECT_TRUE(setting_rules::JobSettingsOfKey(nullptr, keys::kDuplexAvailable).empty());
}

} // namespace rules_test
