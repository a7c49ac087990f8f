// Page 14000 and its manual dialog 14501 as the built-in plug-in builds them, on the VQL
// printer (no calibration or emulation) and on the PostScript printer (both offered).
#include "tests/ui/pages/PageFixture.h"

#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GColorPage.h"
#include "ui/pages/GDialogButtonWrapper.h"
#include "ui/pages/GMediaTypeItem.h"
#include "ui/pages/MediaTypes.h"

#include <string>
#include <vector>

namespace {

using namespace pagetest;

// The tint bytes that are compared against presets 208 and 227.
constexpr uint32_t kTintara = 295;
// The treatment value: 6 after the manual radio 14003, and 7 to 10 by media type after the
// automatic radio 14002.
constexpr uint32_t kTreatment = 304;
constexpr uint32_t kGrayscale = 296;

// Moves the combo of the manual dialog to an entry other than its current one.
void ChooseAnother(HWND combo) {
    // With no selection (CB_ERR) or any index other than 0 this picks 0, otherwise 1, so the combo
    // needs at least two entries.
    const LRESULT current = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    desktop::choose(combo, current == 0 ? 1 : 0);
}

class ColorPageTest : public PageTest {
protected:
    // A failed ASSERT here leaves only this helper, and the calling test then goes on with
    // whatever state exists.
    void OpenColorPage() {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    colorpage::kPageTemplate, &Session(), 1,
                                                    colorpage::kPageHelp);
        GPageBuilders::Builder builder = GPageBuilders::Find(colorpage::kPageTemplate);
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    void SetType(uint32_t key, const char* name) {
        // The setter fails when the key is missing; the string is then added, so this works
        // whether or not the setting exists.
        if (!Session().MakeAccessor().SetNarrowString(key, KvCString(name)))
            host_.settings->AddChild(std::make_unique<GStringAttribute>(name, key));
    }
    GTintaraAttribute* Tintara() {
        return MClassCast<GTintaraAttribute>(host_.settings->FindByKey(kTintara));
    }
    GTintaraAttribute* Preset(uint32_t key) {
        return MClassCast<GTintaraAttribute>(
            Session().MakeCapabilityAccessor().FindTyped(key, 792));
    }
    // Gives the presets bytes of their own, so that the copied one can be told apart.
    void DistinctPresets() {
        // Worked example: kinds 0, 1 and 2 get bytes 15, 21, 27 in preset 208 and 16, 22, 28 in
        // 227, so the two presets share no byte.
        ASSERT_NE(Preset(208), nullptr);
        ASSERT_NE(Preset(227), nullptr);
        for (int32_t kind = 0; kind < 3; ++kind) {
            Preset(208)->SetSetting(kind, 0, BYTE(15 + kind * 6));
            Preset(227)->SetSetting(kind, 0, BYTE(16 + kind * 6));
        }
    }
    // The tab group of the manual dialog.
    GTintaraTabsWrapper* TabsGroup() {
        // This takes the first dialog-button group on the page and casts its dialog's first group.
        // It gives nullptr if there is no such group or the cast fails.
        for (size_t i = 0; i < page_->GroupCount(); ++i)
            if (auto* button = dynamic_cast<GDialogButtonWrapper*>(page_->GroupAt(i)))
                return dynamic_cast<GTintaraTabsWrapper*>(button->Dialog().GroupAt(0));
        return nullptr;
    }
    // Only BST_CHECKED counts: an indeterminate box reads as unchecked.
    bool Checked(int id) { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    static std::u16string LoadText(UINT id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
    std::u16string Text(int id) {
        WCHAR text[128] = {};
        GetWindowTextW(Item(id), text, 128);
        return text;
    }
};

TEST_F(ColorPageTest, AutomaticTreatmentFollowsTheMediaTypes) {
    DistinctPresets();
    struct Case {
        const char* first;
        const char* second;
        SHORT treatment;
        uint32_t preset;
    } cases[] = {
        {"Plain", "Plain", 7, 208},
        {"Transparency", "Plain", 9, 227},
        {"Plain", "Transparency", 10, 227},
        {"Transparency", "Transparency", 8, 227},
        {"", "", 7, 208},
    };
    OpenColorPage();
    // Each case starts from manual (treatment 6, checked by the ASSERT) and then clicks automatic,
    // so the treatment is worked out again from the two types. For example, Transparency then
    // Plain gives 9 and copies preset 227.
    for (const Case& c : cases) {
        SetType(261, c.first);
        SetType(262, c.second);
        desktop::click(Item(14003));
        ASSERT_EQ(Setting(kTreatment), 6);
        desktop::click(Item(14002));
        EXPECT_EQ(Setting(kTreatment), c.treatment) << c.first << " / " << c.second;
        EXPECT_TRUE(Tintara()->HasSameSettings(Preset(c.preset))) << c.first << " / " << c.second;
        EXPECT_TRUE(Checked(14002));
    }
}

TEST_F(ColorPageTest, EditingAByteAwayFromThePresetShowsManual) {
    SetType(261, "Plain");
    SetType(262, "Plain");
    OpenColorPage();
    desktop::click(Item(14002));
    ASSERT_TRUE(Checked(14002));
    // While automatic, label 13523 shows resource string 11360; after a hand edit it shows 11361.
    EXPECT_EQ(Text(13523), LoadText(11360));

    // On the photos tab the halftone moves to another entry; OK keeps it.
    desktop::queueAction([](HWND dialog) {
        HWND tabs = GetDlgItem(dialog, 13550);
        SetFocus(tabs);
        desktop::press(VK_RIGHT);
        desktop::press(VK_RIGHT);
        ChooseAnother(GetDlgItem(dialog, 13518));
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    // Button 14004 opens the modal manual dialog, so its action was queued first.
    desktop::click(Item(14004));
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_TRUE(Checked(14003));
    EXPECT_FALSE(Checked(14002));
    EXPECT_EQ(Text(13523), LoadText(11361));
    // The tint no longer matches preset 208, which matches the manual radio now being checked.
    EXPECT_FALSE(Tintara()->HasSameSettings(Preset(208)));
}

// Bytes the user set in the manual dialog while the page was automatic are a manual choice:
// the stored treatment says so, and a later change of the paper type leaves them alone.
TEST_F(ColorPageTest, BytesSetByHandOutliveAChangeOfPaperType) {
    SetType(261, "Plain");
    SetType(262, "Plain");
    OpenColorPage();
    desktop::click(Item(14002));
    ASSERT_EQ(Setting(kTreatment), 7);
    desktop::queueAction([](HWND dialog) {
        ChooseAnother(GetDlgItem(dialog, 13508));
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::click(Item(14004));
    ASSERT_EQ(desktop::pendingActions(), 0u);
    ASSERT_TRUE(Checked(14003));
    // The tint is copied by value now so it can be compared after the media-type change.
    const GTintaraAttribute chosen = *Tintara();
    ASSERT_FALSE(chosen.HasSameSettings(Preset(208)));
    EXPECT_EQ(Setting(kTreatment), 6);

    // The paper page picks transparencies for every page.
    GMediaTypeItem(&Session()).Store(KvWString(), media_type::kTransparency);
    EXPECT_TRUE(Tintara()->HasSameSettings(&chosen));
    EXPECT_EQ(Setting(kTreatment), 6);
}

TEST_F(ColorPageTest, CancelInTheManualDialogPutsTheBytesBack) {
    OpenColorPage();
    // The bytes are copied before the dialog so Cancel can be checked against them.
    const GTintaraAttribute before = *Tintara();
    desktop::queueAction([](HWND dialog) {
        for (int id : {13506, 13508})
            ChooseAnother(GetDlgItem(dialog, id));
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(14004));
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_TRUE(Tintara()->HasSameSettings(&before));
}

TEST_F(ColorPageTest, ArrowKeysMoveAmongTheTabsAndKeepTheFocus) {
    OpenColorPage();
    std::vector<SHORT> seen;
    HWND focusAfter = nullptr, tabs = nullptr;
    desktop::queueAction([&](HWND dialog) {
        tabs = GetDlgItem(dialog, 13550);
        // The mouse rests over the first tab: the keys go by the tab shown, not the mouse.
        desktop::moveMouse(tabs, POINT{4, 4});
        SetFocus(tabs);
        // Worked example: from tab 0, right-right-right gives 1, 2, 2 (three tabs, no wrap), and
        // left-left-left gives 1, 0, 0.
        for (int key : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT, VK_LEFT}) {
            desktop::press(key);
            SHORT tab = -1;
            Session().MakeInterlockAccessor().GetValue(keys::kTintaraTab, tab);
            seen.push_back(tab);
        }
        focusAfter = GetFocus();
        ASSERT_NE(TabsGroup(), nullptr);
        // The group reports 1 while the tab control has the focus and 0 once the focus moves to
        // combo 13506.
        EXPECT_EQ(TabsGroup()->Focused(), 1);
        SetFocus(GetDlgItem(dialog, 13506));
        EXPECT_EQ(TabsGroup()->Focused(), 0);
        // Only the current kind's combos show.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 13506)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 13516)));
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::click(Item(14004));
    EXPECT_EQ(seen, (std::vector<SHORT>{1, 2, 2, 1, 0, 0}));
    EXPECT_EQ(focusAfter, tabs);
    // The tab control was given its own procedure back when the dialog closed.
    EXPECT_EQ(GTintaraTabsWrapper::SubclassedCount(), 0u);
}

TEST_F(ColorPageTest, AClickOnATabShowsItsKind) {
    OpenColorPage();
    SHORT tab = -1;
    desktop::queueAction([&](HWND dialog) {
        HWND tabs = GetDlgItem(dialog, 13550);
        RECT client{};
        GetClientRect(tabs, &client);
        // The last tab stands to the right of the others.
        for (LONG x = client.right - 1; x > 0 && tab != 2; x -= 4) {
            desktop::click(tabs, POINT{x, client.bottom / 2});
            Session().MakeInterlockAccessor().GetValue(keys::kTintaraTab, tab);
        }
        // Tab 2 shows combo 13516 and hides 13506, the reverse of tab 0.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 13516)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 13506)));
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(14004));
    EXPECT_EQ(tab, 2);
}

TEST_F(ColorPageTest, TheManualDialogOpensOnTheTextTab) {
    OpenColorPage();
    // The tab is stored as 2 before the dialog opens, yet the dialog reads 0 and shows tab 0's
    // combo.
    ASSERT_TRUE(Session().MakeInterlockAccessor().SetValue(keys::kTintaraTab, 2));
    SHORT tab = -1;
    desktop::queueAction([&](HWND dialog) {
        Session().MakeInterlockAccessor().GetValue(keys::kTintaraTab, tab);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 13506)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 13516)));
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::click(Item(14004));
    EXPECT_EQ(tab, 0);
}

TEST_F(ColorPageTest, TabProcedureAnswersAWindowItDoesNotKnowWithTheSavedAnswer) {
    // A window outside the map (its wrapper gone) must not reach a group.
    HWND stray =
        CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(stray, nullptr);
    // Only the DLGC_WANTARROWS bit is compared for WM_GETDLGCODE. The key message must give
    // exactly the default procedure's result.
    EXPECT_EQ(GTintaraTabsWrapper::ClrTabProc(stray, WM_KEYDOWN, VK_LEFT, 0),
              DefWindowProcW(stray, WM_KEYDOWN, VK_LEFT, 0));
    EXPECT_EQ(GTintaraTabsWrapper::ClrTabProc(stray, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS,
              DefWindowProcW(stray, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
    DestroyWindow(stray);
}

TEST_F(ColorPageTest, AWrapperThatGoesGivesTheControlItsProcedureBack) {
    // The manual dialog's template as a page of no groups; the wrapper is attached by hand.
    ASSERT_NE(Open(std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                   colorpage::kManualDialog, &Session(), 1,
                                                   colorpage::kManualDialogHelp)),
              nullptr);
    HWND tabs = Item(13550);
    // The control's own procedure is saved before attaching, so the test can check that it comes
    // back.
    const LONG_PTR own = GetWindowLongPtrW(tabs, GWLP_WNDPROC);
    // The table ends with an all-zero entry.
    static constexpr GControlEntry kTable[] = {{13550, 0}, {0, 0}};
    auto wrapper = std::make_unique<GTintaraTabsWrapper>(
        std::make_unique<GTintaraTabItem>(&Session()), kTable);
    wrapper->Attach(window_);
    EXPECT_EQ(GetWindowLongPtrW(tabs, GWLP_WNDPROC), LONG_PTR(&GTintaraTabsWrapper::ClrTabProc));
    EXPECT_EQ(GTintaraTabsWrapper::SubclassedCount(), 1u);
    // Three tabs, which matches the three kinds set in DistinctPresets.
    EXPECT_EQ(wrapper->Tabs().Count(), 3);
    wrapper.reset();
    EXPECT_EQ(GetWindowLongPtrW(tabs, GWLP_WNDPROC), own);
    EXPECT_EQ(GTintaraTabsWrapper::SubclassedCount(), 0u);
    // The control answers as it did before: no arrow keys for it.
    EXPECT_EQ(SendMessageW(tabs, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
}

TEST_F(ColorPageTest, GrayscaleWritesSetting296) {
    OpenColorPage();
    // Each click toggles the box: the first writes 1, the second 0.
    desktop::click(Item(14116));
    EXPECT_EQ(Setting(kGrayscale), 1);
    desktop::click(Item(14116));
    EXPECT_EQ(Setting(kGrayscale), 0);
}

TEST_F(ColorPageTest, WithoutTheColourSetupFeatureItsControlsAreHidden) {
    OpenColorPage();
    // These run on the default driver, where the file's description says calibration and emulation
    // are not offered.
    for (int id : {13526, 13528, 13530, 13525, 13527})
        EXPECT_FALSE(IsWindowVisible(Item(id))) << id;
}

class PostScriptColorPageTest : public ColorPageTest {
protected:
    void SetUp() override {
        // The index is set before the base SetUp runs, so the fixture builds its session on the
        // second driver.
        driverIndex_ = 1;
        ColorPageTest::SetUp();
    }
};

TEST_F(PostScriptColorPageTest, CalibrationAndEmulationAreOffered) {
    OpenColorPage();
    for (int id : {13526, 13525})
        EXPECT_TRUE(IsWindowVisible(Item(id))) << id;
    // Calibration starts checked; one click clears it and writes 0 to setting 608.
    EXPECT_TRUE(Checked(13526));
    desktop::click(Item(13526));
    EXPECT_EQ(Setting(608), 0);
    const LRESULT count = SendMessageW(Item(13525), CB_GETCOUNT, 0, 0);
    ASSERT_EQ(count, 3);
    desktop::choose(Item(13525), 2);
    // Setting 605 gets the item data of entry 2, not the index itself.
    EXPECT_EQ(Setting(605), SHORT(SendMessageW(Item(13525), CB_GETITEMDATA, 2, 0)));
}

// The colour-management combo of the page stores its entry's index in the paired settings,
// and shows what they hold when the page opens.
TEST_F(ColorPageTest, IcmComboStoresTheIndex) {
    constexpr int kCombo = 13529;
    // Both settings are set to 1 before the page opens, and the combo then shows entry 2.
    for (uint32_t key : {298u, 350u})
        if (!Session().MakeAccessor().SetValue(key, 1))
            host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT(1), key));
    OpenColorPage();
    ASSERT_EQ(SendMessageW(Item(kCombo), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(Item(kCombo), CB_GETCURSEL, 0, 0), 2);
    struct Case {
        int index;
        SHORT main;
        SHORT companion;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        desktop::choose(Item(kCombo), c.index);
        EXPECT_EQ(Setting(298), c.main) << c.index;
        EXPECT_EQ(Setting(350), c.companion) << c.index;
        EXPECT_EQ(GPairedOptionFeature(&Session()).Value(), c.index);
        // Each entry's item data equals its index, which is what the feature value reads back.
        EXPECT_EQ(SendMessageW(Item(kCombo), CB_GETITEMDATA, WPARAM(c.index), 0), c.index);
    }
    // After the last case (index 1) the combo shows resource string 13557.
    EXPECT_EQ(Text(kCombo), LoadText(13557));
}

} // namespace
