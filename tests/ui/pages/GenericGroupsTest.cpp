// The generic groups as page 1000 has them (copies, orientation) and a check box writing
// one of two values, used as a person uses them.
#include "tests/ui/pages/PageFixture.h"

#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCheckValueWrapper.h"
#include "ui/pages/GHiddenGroup.h"
#include "ui/pages/GValueComboWrapper.h"

#include <string>

namespace {

using namespace pagetest;

constexpr uint32_t kCopies = 291;
constexpr uint32_t kRotation = 265;
constexpr uint32_t kBinding = 253;
constexpr uint32_t kPaperSize = 260;

class GenericGroupsTest : public PageTest {
protected:
    // Page 1000 as the built-in plug-in builds it.
    void OpenPage1000() {
        // Uses the builder registered for 1000, so the page holds the groups the plug-in puts on
        // it.
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 1000,
                                                    &Session(), 1, 100);
        GPageBuilders::Builder builder = GPageBuilders::Find(1000);
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    std::u16string Text(int id) {
        // Reads at most 63 characters plus the terminator, enough for the copies edit and the
        // labels checked here.
        WCHAR text[64] = {};
        GetWindowTextW(Item(id), text, 64);
        return text;
    }
    // A value list of the capabilities: values with the string ids of their texts.
    void AddValueList(uint32_t key, std::initializer_list<std::pair<SHORT, SHORT>> entries) {
        // Each entry pairs a value attribute with one holding the string id of its text. The list
        // is keyed and added to the driver configuration, where the combo items look it up.
        auto* list = new MAssociationList;
        list->SetKey(key);
        for (const auto& [value, text] : entries)
            list->PutAssociation(new MPersistentAssociation(new GValueAttribute(value, 0),
                                                            new GValueAttribute(text, 0), 0));
        driver_->GetConfiguration()->AddChild(list);
    }
    // Both return CB_ERR when the combo has no selection or fails, and the tests compare with
    // that.
    LRESULT ComboCount(int id) { return SendMessageW(Item(id), CB_GETCOUNT, 0, 0); }
    LRESULT ComboSelection(int id) { return SendMessageW(Item(id), CB_GETCURSEL, 0, 0); }
    // Typed into the copies edit, then the focus moves on as with the Tab key.
    void TypeCopies(std::u16string_view text) {
        // Tabbing to 1031 takes the focus from the edit, and the cases read the setting only after
        // that.
        desktop::typeOver(Item(1021), text);
        desktop::tabTo(Item(1031));
    }
};

TEST_F(GenericGroupsTest, CopiesStayWithinTheRangeWhateverIsTyped) {
    OpenPage1000();
    EXPECT_EQ(Text(1021), u"1") << "the settings' copies";
    struct Case {
        const char16_t* typed;
        SHORT stored;
    } cases[] = {{u"0", 1}, {u"1200", 999}, {u"70000", 999}, {u"12", 12}, {u"abc", 12}};
    for (const Case& c : cases) {
        TypeCopies(c.typed);
        EXPECT_EQ(Setting(kCopies), c.stored) << std::string(c.typed, c.typed + 5);
    }
    EXPECT_EQ(Text(1021), u"12") << "text that is no number gives way to the value";

    // At 999 a spin up stays at 999, and a spin down gives 998 with the edit text following. A
    // Nesting of 0 shows every change the page began was ended.
    TypeCopies(u"999");
    desktop::spin(Item(1022), 1);
    EXPECT_EQ(Setting(kCopies), 999);
    desktop::spin(Item(1022), -1);
    EXPECT_EQ(Setting(kCopies), 998);
    EXPECT_EQ(Text(1021), u"998");
    EXPECT_EQ(Session().Nesting(), 0);
}

// One label beside the copies at a time: "копия" for one copy, "копии" for more.
TEST_F(GenericGroupsTest, TheCopiesLabelAgreesWithTheNumber) {
    OpenPage1000();
    // Gives the visibility of the one-copy label and then the many-copies label.
    const auto shown = [&] {
        return std::make_pair(IsWindowVisible(Item(1024)) != 0, IsWindowVisible(Item(1023)) != 0);
    };
    EXPECT_EQ(Text(1024), u"копия");
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "one copy";
    TypeCopies(u"3");
    EXPECT_EQ(shown(), std::make_pair(false, true)) << "three copies";
    // Two spins down from 3 reach 1, which brings the one-copy label back.
    desktop::spin(Item(1022), -1);
    desktop::spin(Item(1022), -1);
    EXPECT_EQ(Setting(kCopies), 1);
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "one copy again";
}

TEST_F(GenericGroupsTest, AQuarterTurnFlipsTheDuplexBindingAndAHalfTurnDoesNot) {
    Session().MakeAccessor().SetValue(kRotation, 0);
    // The binding value is created before it is set to 1, so the page opens with binding 1.
    Session().MakeAccessor().CreateValue(kBinding, 1);
    Session().MakeAccessor().SetValue(kBinding, 1);
    OpenPage1000();
    // From 0 to 90 is a quarter turn and flips binding 1 to 2. From 90 to 270 leaves it at 2.
    desktop::click(Item(1032));
    EXPECT_EQ(Setting(kRotation), 90);
    EXPECT_EQ(Setting(kBinding), 2);
    desktop::click(Item(1033));
    EXPECT_EQ(Setting(kRotation), 270);
    EXPECT_EQ(Setting(kBinding), 2) << "90 to 270 is a half turn";
    desktop::click(Item(1032));
    EXPECT_EQ(Setting(kRotation), 270) << "the same choice again changes nothing";
    EXPECT_EQ(Setting(kBinding), 2);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1032), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1033), BST_CHECKED);
}

TEST_F(GenericGroupsTest, WithoutAHalfTurnOfThePaperPortraitStaysUpright) {
    // With a paper size outside the pool, button 1033 is disabled. Checking it by hand and
    // clicking 1031 sets rotation to 0 and unchecks it again.
    Session().MakeAccessor().SetValue(kRotation, 90);
    Session().MakeAccessor().SetValue(kPaperSize, 9999); // no medium of the pool
    OpenPage1000();
    EXPECT_FALSE(IsWindowEnabled(Item(1033)));
    CheckDlgButton(window_, 1033, BST_CHECKED);
    desktop::click(Item(1031));
    EXPECT_EQ(Setting(kRotation), 0);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1033), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(Item(1033)));
}

TEST_F(GenericGroupsTest, ACheckBoxWritesItsCheckedOrUncheckedValue) {
    constexpr uint32_t kKey = 9003;
    // The table maps control 1033 to 104 and ends with a zero row.
    constexpr GControlEntry kTable[] = {{1033, 104}, {0, 0}};
    // The wrapper is given 2 and then 1. The starting value 2 shows the box checked, and the
    // clicks alternate the setting between 1 and 2.
    host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT{2}, kKey));
    auto page = std::make_unique<GDialogBase>(1000, &Session(), 1, 100);
    page->AddGroup(std::make_unique<GCheckValueWrapper>(
        std::make_unique<GFeatureItem>(&Session(), kKey), kTable, 2, 1));
    ASSERT_NE(Open(std::move(page)), nullptr);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1033), BST_CHECKED);
    desktop::click(Item(1033));
    EXPECT_EQ(Setting(kKey), 1);
    desktop::click(Item(1033));
    EXPECT_EQ(Setting(kKey), 2);
}

// The colour page's emulation combo over a value list whose third text is missing, a group
// that keeps the calibration controls hidden, and a combo over one byte of a Tintara setting.
TEST_F(GenericGroupsTest, ValueCombosListUpToAMissingTextAndWriteTheirSettings) {
    constexpr uint32_t kList = 9605, kValue = 9005, kTintara = 9006;
    // Text id 9999 does not load, so the combo stops before the third entry and never reaches
    // value 3.
    AddValueList(kList, {{0, 11301}, {1, 11302}, {2, 9999}, {3, 11351}});
    host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT{1}, kValue));
    host_.settings->AddChild(std::make_unique<GTintaraAttribute>(kTintara, 1, 2, 3, 4, 5, 6));
    constexpr GControlEntry kEmulation[] = {{13525, 1214}, {0, 0}};
    // Every control in this table carries 0xFFFFFFFF, and the group keeps them all hidden while
    // the combo stays visible.
    constexpr GControlEntry kHidden[] = {
        {13526, 0xFFFFFFFF}, {13528, 0xFFFFFFFF}, {13530, 0xFFFFFFFF}, {13527, 0xFFFFFFFF}, {0, 0}};
    auto page = std::make_unique<GDialogBase>(14000, &Session(), 1, 900);
    page->AddGroup(std::make_unique<GValueComboWrapper>(
        std::make_unique<GSettingValueItem>(&Session(), kList, keys::kJobSection, kValue),
        kEmulation));
    page->AddGroup(
        std::make_unique<GHiddenGroup>(std::make_unique<GUIElement>(&Session()), kHidden));
    ASSERT_NE(Open(std::move(page)), nullptr);

    EXPECT_EQ(ComboCount(13525), 2) << "the walk ends at the first text that does not load";
    EXPECT_EQ(ComboSelection(13525), 1) << "the setting's value";
    desktop::choose(Item(13525), 0);
    EXPECT_EQ(Setting(kValue), 0);
    for (int id : {13526, 13528, 13530, 13527})
        EXPECT_FALSE(IsWindowVisible(Item(id))) << id;
    EXPECT_TRUE(IsWindowVisible(Item(13525)));
    EXPECT_EQ(Session().Nesting(), 0);

    // One byte of the Tintara setting: kind 1, row 0 holds 3, which no entry offers.
    DestroyWindow(window_);
    DestroyWindow(frame_);
    window_ = frame_ = nullptr;
    // The item reads kind 1, row 0 of the Tintara setting. Read as GetSetting(i / 2, i % 2), that
    // is byte 2 of 1..6, which holds 3.
    auto tintara = std::make_unique<GDialogBase>(6500, &Session(), 1, 800);
    constexpr GControlEntry kByte[] = {{6514, 0}, {0, 0}};
    tintara->AddGroup(std::make_unique<GValueComboWrapper>(
        std::make_unique<GTintaraValueItem>(&Session(), kList, keys::kJobSection, kTintara, 1, 0),
        kByte));
    ASSERT_NE(Open(std::move(tintara)), nullptr);
    EXPECT_EQ(ComboCount(6514), 2);
    EXPECT_EQ(ComboSelection(6514), CB_ERR) << "no entry carries 3";
    // Choosing index 1 writes value 1 into that byte only: the six bytes change from 1, 2, 3, 4,
    // 5, 6 to 1, 2, 1, 4, 5, 6.
    desktop::choose(Item(6514), 1);
    auto* stored = MClassCast<GTintaraAttribute>(host_.settings->FindByKey(kTintara));
    ASSERT_NE(stored, nullptr);
    BYTE bytes[6] = {};
    for (int32_t i = 0; i < 6; ++i)
        stored->GetSetting(i / 2, i % 2, bytes[i]);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 6), (std::vector<BYTE>{1, 2, 1, 4, 5, 6}))
        << "only the item's byte changed";
    EXPECT_EQ(Session().Nesting(), 0);
}

} // namespace
