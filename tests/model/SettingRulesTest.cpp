// The rules that tie settings together, as the settings record, the sheet and the host's jobs
// all apply them: what the installed options let a document have (the reference printers
// have no stapling finisher, so the road where stapling is allowed is seen only here), what
// blocks a booklet and which booklets a printer offers, the binding edge on a quarter turn,
// and the papers and types printed on both sides.
#include "model/SettingRules.h"
#include "model/GAttributeComposite.h"
#include "model/GCustomMediaSize.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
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
    } rows[] = {
        {1, 1, 0, 15, "", 1, 1},  {2, 8, 0, 1, "", 8, 0},       {2, 8, 1, 1, "", 1, 2},
        {1, 1, 1, 15, "", 15, 0}, {2, 1, 0, 1, "Labels", 1, 0}, {0, 8, 0, 8, "Labels", 8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.duplex << " on " << row.paper << "/" << row.other
                                          << "/" << row.target << " " << row.type);
        Values settings{{keys::kDuplex, row.duplex},
                        {keys::kPaperSize, row.paper},
                        {keys::kPrintOnOtherPaper, row.other},
                        {keys::kTargetPaper, row.target}};
        EXPECT_EQ(setting_rules::PrintedPaper(settings), row.printed);
        setting_rules::FitTwoSided(settings, configuration.get(),
                                   setting_rules::PrintedPaper(settings), row.type);
        EXPECT_EQ(settings.Read(keys::kDuplex), row.after);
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
