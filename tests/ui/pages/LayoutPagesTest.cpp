// Pages 2000, 3000 and 6000 as the built-in plug-in builds them: the paper size with its
// dimensions, pages per sheet and the booklet, printing on another paper and the scale, used
// as a person uses them.
#include "tests/ui/pages/PageFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GBookletWrapper.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GPagesPerSheetWrapper.h"
#include "ui/pages/GPaperSizeWrapper.h"
#include "ui/pages/GScalingWrapper.h"
#include "winnt40/services/GProfileSectionAccessor.h"

#include <string>
#include <vector>

namespace {

using namespace pagetest;

// Builds pages 2000, 3000 and 6000 with the builders registered for their template ids, drives
// them as a user would, and checks what the session stores afterwards. The booklet, paper-size and
// scale features are also called directly against the same session. Pages-per-sheet values are
// read from the layout composite under key 329, and other settings through Setting. SetUp makes
// the decimal separator a point in the intl profile section, so the formatted dimensions compare
// exactly; one test switches it to a comma. UserForm adds a custom paper and returns its id, which
// later tests use as a substitute or as an other-paper target.
constexpr uint32_t kPaperSize = 260;
constexpr uint32_t kRotation = 265;
constexpr uint32_t kPagesPerSheet = 266;
constexpr uint32_t kScale = 269;
constexpr uint32_t kOtherPaperOn = 270;
constexpr uint32_t kFit = 271;
constexpr uint32_t kOtherPaper = 272;
constexpr uint32_t kBinding = 279;
constexpr uint32_t kBookletPaper = 280;
constexpr uint32_t kUnits = 285;
constexpr uint32_t kLimitsTray = 977;
constexpr uint32_t kOverride = 915;
constexpr uint32_t kLayout = 329;

class LayoutPagesTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        GProfileSectionAccessor("intl").SetText(u"sDecimal", u".");
    }
    // The ASSERT on the builder makes an unregistered template id fail the test rather than open
    // an empty page.
    void OpenPage(WORD templateId, WORD helpId) {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    templateId, &Session(), 1, helpId);
        GPageBuilders::Builder builder = GPageBuilders::Find(templateId);
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    // If the accessor cannot set the key, the value is added to the host settings as a new
    // attribute instead.
    void Set(uint32_t key, SHORT value) {
        if (!Session().MakeAccessor().SetValue(key, value))
            host_.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    // Returns -999 when the composite under key 329 is missing. In every other case the value
    // stays -999 unless the read fills it in.
    SHORT Layout(uint32_t key) {
        GSettingsAccessor view = Session().MakeAccessor();
        SHORT value = -999;
        if (view.Descend(kLayout))
            view.GetValue(key, value);
        return value;
    }
    std::u16string Text(int id) {
        WCHAR text[128] = {};
        GetWindowTextW(Item(id), text, 128);
        return text;
    }
    // The page is left, as the sheet tells it before another page or OK.
    void LeavePage() {
        // The notification carries the frame as its sender, id 0 and PSN_KILLACTIVE. It is sent to
        // the page window, so values typed but not yet applied, such as the scale, are stored.
        NMHDR header{frame_, 0, UINT(PSN_KILLACTIVE)};
        SendMessageW(window_, WM_NOTIFY, 0, LPARAM(&header));
    }
    // A user form of the size, stored as the custom paper size dialog stores it: its id.
    WORD UserForm(const char* name, ULONG width, ULONG height) {
        Set(kUnits, 2);
        GCustomPaperSizeFeature sizes(&Session());
        sizes.SetCurrent(1);
        sizes.SetWorkingWidth(width);
        sizes.SetWorkingHeight(height);
        sizes.SetWorkingName(KvCString(name));
        EXPECT_EQ(sizes.Add(), 1);
        return sizes.WorkingId();
    }
    // Returns the selected item's data, a paper id or booklet entry, rather than its index. It
    // returns -1 when CB_GETCURSEL reports no selection.
    LPARAM Selected(int id) {
        const LRESULT index = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
        return index < 0 ? -1 : SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(index), 0);
    }
};

// --- Pages per sheet ----------------------------------------------------------------------------

TEST_F(LayoutPagesTest, TypedCountsRoundToTheAllowedOnes) {
    // Each typed count goes to the nearest allowed one of 1, 2, 4, 6, 9 and 16. Ties round up: 3
    // becomes 4, 5 becomes 6, but 7 becomes 6. Twelve is 3 from 9 and 4 from 16, so it becomes 9;
    // 13 becomes 16. Zero gives 1, and anything above 16 gives 16.
    OpenPage(3000, 300);
    struct Case {
        const char16_t* typed;
        SHORT stored;
    } cases[] =
        {
            {u"3", 4}, {u"20", 16},    {u"0", 1},     {u"5", 6},   {u"7", 6},
            {u"8", 9}, {u"10", 9},     {u"12", 9},    {u"13", 16}, {u"2", 2},
            {u"9", 9}, {u"70000", 16}, {u"65537", 16}}; // 65537 cut to 16 bits first would be 1
    for (const Case& c : cases) {
        desktop::typeOver(Item(3015), c.typed);
        // Tabbing to the order combo box leaves the field, and leaving is what stores and rewrites
        // the count.
        desktop::tabTo(Item(3019));
        EXPECT_EQ(Layout(kPagesPerSheet), c.stored)
            << std::u16string(c.typed).size() << " characters";
        const std::string digits = std::to_string(c.stored);
        // The field then shows the stored value, not what was typed.
        EXPECT_EQ(Text(3015), std::u16string(digits.begin(), digits.end()));
    }
}

TEST_F(LayoutPagesTest, TheArrowsGoRoundTheCycle) {
    OpenPage(3000, 300);
    std::vector<SHORT> up, down;
    // Going up from 1 runs through 2, 4, 6, 9 and 16, then wraps back to 1. Going down from 1
    // wraps to 16 first.
    for (int i = 0; i < 6; ++i) {
        desktop::spin(Item(3016), 1);
        up.push_back(Layout(kPagesPerSheet));
    }
    for (int i = 0; i < 6; ++i) {
        desktop::spin(Item(3016), -1);
        down.push_back(Layout(kPagesPerSheet));
    }
    EXPECT_EQ(up, (std::vector<SHORT>{2, 4, 6, 9, 16, 1}));
    EXPECT_EQ(down, (std::vector<SHORT>{16, 9, 6, 4, 2, 1}));
}

TEST_F(LayoutPagesTest, OnePagePerSheetHasNoBordersAndTwoOrdersOnly) {
    OpenPage(3000, 300);
    desktop::typeOver(Item(3015), u"4");
    desktop::tabTo(Item(3019));
    // Check box 3040 is stored under key 267 and the order combo under key 268.
    desktop::click(Item(3040));
    EXPECT_EQ(Layout(267), 1);
    EXPECT_EQ(ComboData(3019), (std::vector<LPARAM>{0, 1, 2, 3}));
    desktop::choose(Item(3019), 3);
    EXPECT_EQ(Layout(268), 3);
    EXPECT_EQ(Text(3019), u"Вниз, затем налево");

    desktop::typeOver(Item(3015), u"2");
    desktop::tabTo(Item(3019));
    // With two pages per sheet only orders 0 and 1 remain; with four, orders 0 to 3 are offered.
    EXPECT_EQ(ComboData(3019), (std::vector<LPARAM>{0, 1})) << "orders 2 and 3 need 3 pages";
    EXPECT_TRUE(IsWindowEnabled(Item(3040)));

    desktop::typeOver(Item(3015), u"1");
    desktop::tabTo(Item(3019));
    // At one page per sheet the borders box is cleared and both it and the order combo are
    // disabled.
    EXPECT_EQ(IsDlgButtonChecked(window_, 3040), UINT(BST_UNCHECKED));
    EXPECT_FALSE(IsWindowEnabled(Item(3040)));
    EXPECT_FALSE(IsWindowEnabled(Item(3019)));
    // The cleared box is what the next apply stores, so borders stay off at four again.
    desktop::typeOver(Item(3015), u"1");
    desktop::tabTo(Item(3019));
    EXPECT_EQ(Layout(267), 0);
    desktop::typeOver(Item(3015), u"4");
    desktop::tabTo(Item(3019));
    EXPECT_EQ(IsDlgButtonChecked(window_, 3040), UINT(BST_UNCHECKED));
}

// --- The booklet --------------------------------------------------------------------------------

TEST(BookletEntriesTest, TheTableMapsBothWays) {
    // Row n-1 holds the binding and paper for entry n, for all 14 entries. PairOf and EntryOf must
    // agree on every row.
    const SHORT pairs[][2] = {{1, 1},  {1, 21}, {1, 23}, {1, 22}, {2, 1},  {2, 21}, {2, 23},
                              {2, 22}, {1, 6},  {2, 6},  {1, 39}, {2, 39}, {1, 40}, {2, 40}};
    for (SHORT entry = 1; entry <= 14; ++entry) {
        SHORT binding = 0, paper = 0;
        ASSERT_TRUE(GBookletFeature::PairOf(entry, binding, paper));
        EXPECT_EQ(binding, pairs[entry - 1][0]) << entry;
        EXPECT_EQ(paper, pairs[entry - 1][1]) << entry;
        EXPECT_EQ(GBookletFeature::EntryOf(binding, paper), entry);
    }
    SHORT binding = 0, paper = 0;
    // Entries outside 1 to 14 have no pair.
    EXPECT_FALSE(GBookletFeature::PairOf(0, binding, paper));
    EXPECT_FALSE(GBookletFeature::PairOf(15, binding, paper));
    EXPECT_EQ(GBookletFeature::EntryOf(2, 22), 8);
    EXPECT_EQ(GBookletFeature::EntryOf(7, 22), 4) << "any binding but 2 counts as 1";
    EXPECT_EQ(GBookletFeature::EntryOf(1, 5), 0) << "paper 5 is in no entry";
    EXPECT_EQ(GBookletFeature::EntryOf(0, 22), 0);
    EXPECT_EQ(GBookletFeature::EntryOf(1, 41), 0);
}

TEST_F(LayoutPagesTest, TheBookletListShowsAndWritesTheEntry) {
    Set(kPaperSize, 23); // A4: the reference printer lists entries 3 and 7 for it
    Set(kBinding, 2);
    Set(kBookletPaper, 23);
    OpenPage(3000, 300);
    // The list starts with 0, meaning off, followed by the entries the printer gives for A4.
    // Binding 2 with paper 23 is row 7 of the table, so entry 7 is selected.
    EXPECT_EQ(ComboData(3025), (std::vector<LPARAM>{0, 3, 7}));
    EXPECT_EQ(Selected(3025), 7);
    EXPECT_EQ(Text(3025), u"A4, переплёт справа");
    EXPECT_EQ(IsDlgButtonChecked(window_, 3024), UINT(BST_CHECKED));

    // The feature reads the current settings: paper 5 gives entry 0. SetValue(8) writes row 8's
    // pair, binding 2 and paper 22.
    GBookletFeature feature(&Session());
    Set(kBookletPaper, 5);
    EXPECT_EQ(feature.Value(), 0) << "paper 5 is in no entry";
    feature.SetValue(8);
    EXPECT_EQ(Setting(kBinding), 2);
    EXPECT_EQ(Setting(kBookletPaper), 22);

    // The check box switches the booklet off, and on with the first layout offered.
    desktop::click(Item(3024));
    EXPECT_EQ(Setting(kBinding), 0);
    EXPECT_EQ(Setting(kBookletPaper), 22) << "off keeps the paper";
    EXPECT_EQ(Selected(3025), 0);
    desktop::click(Item(3024));
    // Switching the booklet back on takes the first entry offered after 0, which is entry 3 or
    // binding 1 with paper 23.
    EXPECT_EQ(Setting(kBinding), 1);
    EXPECT_EQ(Setting(kBookletPaper), 23);
    desktop::choose(Item(3025), 2); // entry 7
    EXPECT_EQ(Setting(kBinding), 2);
    EXPECT_EQ(Setting(kBookletPaper), 23);
    // Choosing the list's first item, off, sets binding 0 and also clears the check box.
    desktop::choose(Item(3025), 0);
    EXPECT_EQ(Setting(kBinding), 0);
    EXPECT_EQ(IsDlgButtonChecked(window_, 3024), UINT(BST_UNCHECKED));
}

// With no printer list, the entries come from the table by paper. Key kBookletLevel at 3 adds more
// entries, and the flag appends its own after those. For example, paper 1 gives {0, 1} at level 1,
// then adds 5 and 9 at level 3, and the flag then adds 10, 2 and 6.
TEST_F(LayoutPagesTest, TheBookletEntriesFollowThePaperTheLevelAndTheFlag) {
    struct Case {
        SHORT paper, level, flag;
        std::vector<SHORT> entries;
    } cases[] = {
        {1, 1, 0, {0, 1}},       {1, 3, 0, {0, 1, 5, 9}}, {1, 3, 1, {0, 1, 5, 9, 10, 2, 6}},
        {1, 1, 1, {0, 1, 2, 6}}, {6, 1, 0, {0, 9}},       {6, 3, 1, {0, 9, 10}},
        {11, 1, 0, {0, 3}},      {11, 3, 0, {0, 3, 7}},   {11, 3, 1, {0, 3, 7, 4, 8}},
    };
    // A printer that gives no layouts of its own.
    std::unique_ptr<MPersistentObject>(
        Session().Capabilities()->RemoveChildByKey(keys::kBookletLayouts));
    GSettingsAccessor capabilities(Session().Capabilities(), nullptr, 0);
    // The two capability attributes are changed in place for each case, and a new feature is built
    // each time so that it reads them fresh.
    auto* level = static_cast<GValueAttribute*>(capabilities.FindValue(keys::kBookletLevel));
    auto* flag = static_cast<GValueAttribute*>(capabilities.FindValue(keys::kBookletFlag));
    ASSERT_TRUE(level && flag);
    for (const Case& c : cases) {
        Set(kPaperSize, c.paper);
        level->SetValue(c.level);
        flag->SetValue(c.flag);
        std::vector<SHORT> entries;
        GBookletFeature(&Session()).Entries(entries);
        EXPECT_EQ(entries, c.entries) << c.paper << " " << c.level << " " << c.flag;
    }
    // A printer without the two values: level 1, no flag.
    Set(kPaperSize, 6);
    // Removing both values falls back to level 1 with no flag. For paper 6 that gives {0, 9}, the
    // same as the {6, 1, 0} case.
    for (uint32_t key : {keys::kBookletLevel, keys::kBookletFlag})
        std::unique_ptr<MPersistentObject>(Session().Capabilities()->RemoveChildByKey(key));
    std::vector<SHORT> entries;
    GBookletFeature(&Session()).Entries(entries);
    EXPECT_EQ(entries, (std::vector<SHORT>{0, 9}));
}

TEST_F(LayoutPagesTest, TheBookletEntriesThePrinterListsComeInItsOrder) {
    // Letter lists 5, 2, 1 and an entry the table does not know; paper 6 lists nothing.
    auto* layouts = new GAttributeComposite(keys::kBookletLayouts);
    auto* letter = new GAttributeComposite(1);
    for (SHORT entry : {SHORT(5), SHORT(2), SHORT(99), SHORT(1)})
        letter->AddChild(new GValueAttribute(entry, 0));
    layouts->AddChild(letter);
    // Paper 6 gets an empty list, and paper 11 gets none at all.
    layouts->AddChild(new GAttributeComposite(6));
    std::unique_ptr<MPersistentObject>(
        Session().Capabilities()->RemoveChildByKey(keys::kBookletLayouts));
    Session().Capabilities()->AddChild(layouts);
    GSettingsAccessor capabilities(Session().Capabilities(), nullptr, 0);
    auto* flag = static_cast<GValueAttribute*>(capabilities.FindValue(keys::kBookletFlag));
    ASSERT_NE(flag, nullptr);
    struct Case {
        SHORT paper, flag;
        std::vector<SHORT> entries;
    } cases[] = {
        {1, 0, {0, 5, 1}},
        {1, 1, {0, 5, 2, 1}},
        {6, 1, {0}},
        {11, 1, {0}},
    };
    // With a printer list, entries keep the printer's order, and 99, which the table lacks, is
    // dropped. Entry 2 appears only with the flag set. A paper with an empty list, or with no list
    // while others have one, offers only off, with no fallback to the table.
    for (const Case& c : cases) {
        Set(kPaperSize, c.paper);
        flag->SetValue(c.flag);
        std::vector<SHORT> entries;
        GBookletFeature(&Session()).Entries(entries);
        EXPECT_EQ(entries, c.entries) << c.paper << " " << c.flag;
    }
}

// --- The paper size -----------------------------------------------------------------------------

TEST_F(LayoutPagesTest, TheDimensionsShowInEitherUnitAndAClickSwitches) {
    Set(kUnits, 1);
    OpenPage(2000, 200);
    // Paper 1 is selected, and with key 285 at 1 its size is written in the first unit.
    EXPECT_EQ(Selected(2015), 1);
    EXPECT_EQ(Text(2014), u"8.5 х 11 дюйм");
    desktop::moveMouse(Item(2014), POINT{2, 2});
    EXPECT_EQ(GetCursor(), LoadCursorW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(11270)))
        << "the text can be clicked: the library's hand";
    // Each click on the dimensions text toggles key 285 between 1 and 2 and rewrites the text in
    // the other unit.
    desktop::click(Item(2014));
    EXPECT_EQ(Setting(kUnits), 2);
    EXPECT_EQ(Text(2014), u"216 х 279 мм");
    desktop::click(Item(2014));
    EXPECT_EQ(Setting(kUnits), 1);

    GProfileSectionAccessor("intl").SetText(u"sDecimal", u",");
    // The feature reads the separator and settings on each FormatDimensions call. The comma and
    // the 90-degree rotation, which swaps width and height, therefore show without a new feature.
    GPaperSizeDisplayFeature feature(&Session());
    KvWString text;
    feature.FormatDimensions(text);
    EXPECT_EQ(std::u16string(text.data(), text.length()), u"8,5 х 11 дюйм");
    Set(kRotation, 90);
    feature.FormatDimensions(text);
    EXPECT_EQ(std::u16string(text.data(), text.length()), u"11 х 8,5 дюйм") << "turned";
    // A paper without a media entry shows nothing.
    Set(kRotation, 0);
    Set(kPaperSize, 300);
    feature.FormatDimensions(text);
    EXPECT_EQ(text.length(), 0u);
}

TEST_F(LayoutPagesTest, AnUnprintableSizeAsksAndPrintsOnASubstitute) {
    // Without the multi-purpose tray the narrower limits apply (148 x 210 mm and more).
    Set(kLimitsTray, 2);
    Set(kPagesPerSheet, 2);
    Set(kOtherPaperOn, 0);
    Set(kOtherPaper, 6);
    OpenPage(2000, 200);
    GPaperSizeDisplayFeature probe(&Session());
    std::vector<LPARAM> unprintable, printable;
    // The combo box's papers are split by the feature's range check, and another printable paper
    // besides 1 is kept for the way back.
    for (LPARAM paper : ComboData(2015))
        (probe.IsOutOfRange(WORD(paper)) ? unprintable : printable).push_back(paper);
    ASSERT_FALSE(unprintable.empty()) << "the envelopes are narrower";
    ASSERT_FALSE(probe.IsOutOfRange(1));
    ASSERT_GE(printable.size(), 2u);
    const LPARAM other = printable[0] == 1 ? printable[1] : printable[0];

    // The first choice is answered Cancel. The paper, the pages per sheet and the selection all
    // stay as they were.
    machine::queueMessageBoxAnswers({IDCANCEL});
    desktop::choose(Item(2015), IndexOf(2015, unprintable[0]));
    EXPECT_EQ(Setting(kPaperSize), 1) << "Cancel changes nothing";
    EXPECT_EQ(Setting(kPagesPerSheet), 2);
    EXPECT_EQ(Selected(2015), 1);

    // No answer is queued for the second choice, and the settings after it show that it went on as
    // accepted. Both boxes are recorded, which is why the count is 2.
    desktop::choose(Item(2015), IndexOf(2015, unprintable[0]));
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Выбранный размер бумаги требует установки для параметра \"% от "
                             u"обычного размера\" значения 100,\n\"Страниц на листе\" - значения 1 "
                             u"и \"Печать брошюры\" - значения \"Выкл\".\nПродолжить?");
    EXPECT_EQ(boxes[0].caption, u"Информация для пользователя");
    EXPECT_EQ(boxes[0].style, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(Setting(kPaperSize), SHORT(unprintable[0]));
    // Accepting forces one page per sheet, 100 %, booklet binding 0, and printing on another paper
    // set to the driver's word.
    EXPECT_EQ(Setting(kPagesPerSheet), 1);
    EXPECT_EQ(Setting(kScale), 100);
    EXPECT_EQ(Setting(kBinding), 0);
    EXPECT_EQ(Setting(kOtherPaperOn), 1);
    EXPECT_EQ(Setting(kOtherPaper), SHORT(Session().QueryDriverWord()));

    // Back on a printable size the earlier other-paper settings return.
    desktop::choose(Item(2015), IndexOf(2015, other));
    EXPECT_EQ(Setting(kPaperSize), SHORT(other));
    EXPECT_EQ(Setting(kOtherPaperOn), 0);
    EXPECT_EQ(Setting(kOtherPaper), 6);
    // With one page per sheet and 100 % the unprintable size asks nothing now.
    desktop::choose(Item(2015), IndexOf(2015, unprintable[0]));
    // The count staying at 2 shows that no third box was raised.
    EXPECT_EQ(machine::messageBoxes().size(), 2u);
    EXPECT_EQ(Setting(kPaperSize), SHORT(unprintable[0]));
    EXPECT_EQ(Setting(kOtherPaperOn), 1);
}

TEST_F(LayoutPagesTest, TheSubstituteTableAndAStrayValue) {
    GPaperSizeDisplayFeature feature(&Session());
    const WORD byDefault = Session().QueryDriverWord();
    // Papers 21, 22, 39 and 44 have fixed substitutes. Paper 57 takes the driver's default word.
    EXPECT_EQ(feature.SubstituteFor(21), 1);
    EXPECT_EQ(feature.SubstituteFor(22), 23);
    EXPECT_EQ(feature.SubstituteFor(39), 23);
    EXPECT_EQ(feature.SubstituteFor(44), 43) << "no user form named 16K";
    EXPECT_EQ(feature.SubstituteFor(57), byDefault);
    // A user form named as a built-in paper counts as that paper, and 44 prints on "16K".
    const WORD sixteenK = UserForm("16K", 197000, 273000);
    WORD resolved = sixteenK;
    UIHelpers::ResolveNamedFormId(resolved, Session());
    EXPECT_EQ(resolved, 43);
    WORD mapped = 43;
    UIHelpers::MapBuiltInFormToUserId(mapped, Session());
    EXPECT_EQ(mapped, sixteenK);
    EXPECT_EQ(feature.SubstituteFor(44), sixteenK);
    const WORD eightK = UserForm("8K", 200000, 300000);
    EXPECT_EQ(feature.SubstituteFor(eightK), sixteenK) << "8K is paper 44";

    Set(kPaperSize, 300); // no combo item holds it
    OpenPage(2000, 200);
    // Opening the page moves a paper id with no combo item to paper 1 and stores it.
    EXPECT_EQ(Setting(kPaperSize), 1);
}

// --- Printing on another paper and the scale
// ------------------------------------------------------

TEST_F(LayoutPagesTest, PrintingOnAnotherPaperShowsTheFittingScale) {
    const WORD target = UserForm("215 x 279", 215000, 279000);
    Set(kPaperSize, 23); // A4, 210 x 297
    Set(kOtherPaperOn, 1);
    Set(kOtherPaper, SHORT(target));
    Set(kFit, 1);
    OpenPage(6000, 500);
    // The label text includes its '&' accelerator marker, as GetWindowTextW returns it.
    EXPECT_EQ(Text(6024), u"П&ечать в формате документа на");
    EXPECT_EQ(IsDlgButtonChecked(window_, 6024), UINT(BST_CHECKED));
    EXPECT_EQ(Selected(6033), LPARAM(target));
    // With fitting on, the scale field shows a fitted value rather than a stored one. It is 93
    // here, near the 279 mm height over A4's 297 mm, about 0.939.
    EXPECT_EQ(Text(6021), u"93");

    desktop::click(Item(6034)); // scaling to fit off
    EXPECT_EQ(Setting(kFit), 0);
    // With fitting off, the field shows 100.
    EXPECT_EQ(Text(6021), u"100");

    desktop::click(Item(6024)); // back on the document's paper
    EXPECT_EQ(Setting(kOtherPaperOn), 0);
    // Leaving the other paper disables both its paper combo and its fitting box.
    EXPECT_FALSE(IsWindowEnabled(Item(6033)));
    EXPECT_FALSE(IsWindowEnabled(Item(6034)));
}

TEST_F(LayoutPagesTest, TheScaleStaysInItsRange) {
    OpenPage(6000, 500);
    struct Case {
        const char16_t* typed;
        SHORT stored;
    } cases[] = {{u"150", 150}, {u"5", 25}, {u"1000", 400}, {u"65636", 400}, {u"abc", 400}};
    for (const Case& c : cases) {
        desktop::typeOver(Item(6021), c.typed);
        // The typed scale is stored only when the page is left.
        LeavePage();
        EXPECT_EQ(Setting(kScale), c.stored);
    }
    // The scroll bar starts from the stored 380: a line step adds 1, and a page step left from 400
    // gives 390.
    Set(kScale, 380);
    desktop::scroll(Item(6023), SB_LINERIGHT);
    EXPECT_EQ(Setting(kScale), 381);
    desktop::scroll(Item(6023), SB_PAGERIGHT);
    EXPECT_EQ(Setting(kScale), 400) << "past 390 the page step jumps to the maximum";
    desktop::scroll(Item(6023), SB_PAGELEFT);
    EXPECT_EQ(Setting(kScale), 390);
    // Dragging the thumb to 100 stores it and rewrites the text field too.
    desktop::scroll(Item(6023), SB_THUMBTRACK, 100);
    EXPECT_EQ(Setting(kScale), 100);
    EXPECT_EQ(Text(6021), u"100");
}

TEST_F(LayoutPagesTest, Setting915KeepsSomePapersOnTheirOwnSize) {
    Set(kOverride, 1);
    // With key 915 at 1, papers 21, 22, 39 and 44 disable the other-paper check box, and only
    // paper 1 leaves it enabled.
    for (SHORT paper : {SHORT(21), SHORT(22), SHORT(39), SHORT(44), SHORT(1)}) {
        Set(kPaperSize, paper);
        OpenPage(6000, 500);
        EXPECT_EQ(IsWindowEnabled(Item(6024)) != 0, paper == 1) << paper;
        DestroyWindow(window_);
        DestroyWindow(frame_);
        // Both windows are destroyed and their handles cleared before the next OpenPage builds a
        // fresh page for the next paper.
        window_ = frame_ = nullptr;
    }
}

TEST_F(LayoutPagesTest, TheEffectiveScaleOfAPaperWithoutMediaIs100) {
    Set(kOtherPaperOn, 1);
    Set(kFit, 1);
    Set(kPaperSize, 300);
    Set(kOtherPaper, 1);
    // With no media entry for the document's paper there is nothing to fit, so the effective scale
    // is 100.
    EXPECT_EQ(GScalePercentFeature(&Session()).EffectiveScale(), 100);
    Set(kPaperSize, 23);
    // Letter is 279.4 mm long: 6600 dots over A4's 7016.
    EXPECT_EQ(GScalePercentFeature(&Session()).EffectiveScale(), 94);
    Set(kFit, 0);
    // Turning fitting off gives 100 for A4 too.
    EXPECT_EQ(GScalePercentFeature(&Session()).EffectiveScale(), 100);
}

} // namespace
