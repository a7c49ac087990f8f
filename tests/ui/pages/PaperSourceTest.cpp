// Page 2000's paper source, first-page tabs and paper type, and the rules that keep paper,
// trays and duplex printing in step, used as a person uses them.
#include "tests/support/TestPictures.h"
#include "tests/ui/pages/PageFixture.h"

#include "model/GFormToTrayDatabase.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GDiffFirstTabs.h"
#include "ui/pages/GMediaTypeItem.h"
#include "ui/pages/GMediaTypeLocks.h"
#include "ui/pages/GPaperSourceFeature.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace pagetest;

constexpr uint32_t kDuplex = 253;
constexpr uint32_t kFirstSource = 258;
constexpr uint32_t kPaperSize = 260;
constexpr uint32_t kFirstType = 261;
constexpr uint32_t kOtherType = 262;
constexpr uint32_t kOtherSource = 263;
constexpr uint32_t kDiffFirst = 264;
constexpr uint32_t kDuplexAvailable = 308;
constexpr uint32_t kColorTreatment = 304;
constexpr uint32_t kTabCount = 919;
constexpr uint32_t kBackMode = 920;
constexpr uint32_t kBackSource = 921;
constexpr uint32_t kTypesInSources = 922;
constexpr uint32_t kLastPick = 923;
constexpr uint32_t kNotice = 926;
constexpr uint32_t kPickCopy = 931;
constexpr uint32_t kBackType = 973;
constexpr uint32_t kGloss = 900;
// Unlike the other keys, kTab is read and written through the interlock accessor (see SetTab and
// Lock), where it holds the index of the shown tab: 0 for the first page, 1 for the other pages, 2
// for the back cover.
constexpr uint32_t kTab = 0x40000054;

// Opens page 2000 in the fixture's frame and gives the tests short ways to write settings, read
// them back, drive the combos and the tab strip, and wrap writes as one user action.
class PaperPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Echo is switched off and the list is emptied, so the message boxes each test counts are
        // only the ones it caused.
        machine::setMessageBoxEcho(false);
        machine::clearMessageBoxes();
    }
    void OpenPage() {
        // The page is built on template 2000; Find(2000) returns the builder registered for that
        // template, which gets the page and the session before Open creates the window.
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 2000,
                                                    &Session(), 1, 200);
        GPageBuild build{*page, Session(), nullptr};
        GPageBuilders::Find(2000)(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    // The page as the sheet shows it again.
    void Refresh() {
        // hwndFrom is the frame, as when the sheet itself activates the page, so the page reads
        // the current settings again without being rebuilt.
        NMHDR header{frame_, 0, UINT(PSN_SETACTIVE)};
        SendMessageW(window_, WM_NOTIFY, 0, LPARAM(&header));
    }
    // Both windows and the page object go before OpenPage builds a fresh page, so everything is
    // read from the settings as they are now.
    void Reopen() {
        DestroyWindow(window_);
        DestroyWindow(frame_);
        window_ = frame_ = nullptr;
        page_.reset();
        OpenPage();
    }
    void Set(uint32_t key, SHORT value) {
        // When SetValue reports failure, the key is added as a new GValueAttribute child of the
        // host's settings, so a test can write keys the settings did not hold yet.
        if (!Session().MakeAccessor().SetValue(key, value))
            host_.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    void SetName(uint32_t key, const char* name) {
        if (!Session().MakeAccessor().SetNarrowString(key, KvCString(name)))
            host_.settings->AddChild(std::make_unique<GStringAttribute>(name, key));
    }
    void Remove(uint32_t key) {
        // The removed child is handed to a temporary unique_ptr, which deletes it at the end of
        // this statement.
        std::unique_ptr<MPersistentObject>(host_.settings->RemoveChildByKey(key));
    }
    std::string Name(uint32_t key) {
        KvCString name;
        Session().MakeAccessor().GetNarrowString(key, name);
        return std::string(name.data(), name.length());
    }
    SHORT Lock(uint32_t key) {
        // -999 is what the caller sees whenever GetValue does not write the value.
        SHORT value = -999;
        Session().MakeInterlockAccessor().GetValue(key, value);
        return value;
    }
    void SetTab(SHORT tab) { Session().MakeInterlockAccessor().SetValue(kTab, tab); }
    // Items are found by their item data, not by position, so a test names a tray or type id and
    // stays right when the list order changes; a missing id is recorded as a failure and the test
    // goes on.
    void Choose(int id, LPARAM value) {
        const std::vector<LPARAM> data = ComboData(id);
        for (size_t i = 0; i < data.size(); ++i)
            if (data[i] == value)
                return desktop::choose(Item(id), int(i));
        ADD_FAILURE() << "no item " << value << " in " << id;
    }
    std::u16string SelectedText(int id) {
        // With no selection CB_GETCURSEL returns CB_ERR, the buffer stays zeroed and the result is
        // an empty string.
        const LRESULT index = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
        WCHAR text[256] = {};
        if (index >= 0)
            SendMessageW(Item(id), CB_GETLBTEXT, WPARAM(index), LPARAM(text));
        return text;
    }
    std::vector<std::u16string> Tabs() {
        std::vector<std::u16string> names;
        // Item 2010 is the tab strip; its tab texts are read in order, one for each tab.
        const LRESULT count = SendMessageW(Item(2010), TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            names.push_back(TabText(Item(2010), i));
        }
        return names;
    }
    // The first installed input device's tray group, to which trays can be added.
    MPersistentObject* InputTrays() {
        // Capability key 90 holds the paper handling devices; when it is absent the iterator stays
        // null and the function returns null.
        MPersistentObject* devices = Session().Capabilities()->FindByKey(90);
        std::unique_ptr<MChildIterator> each(devices ? devices->NewChildIterator() : nullptr);
        while (each && each->Advance()) {
            auto* device = MClassCast<GPaperHandlingDevice>(each->Current());
            if (device && device->GetKind() == GPaperHandlingDevice::kInputDevice &&
                device->IsInstalled())
                return device->GetModel(device->GetSelectedModel());
        }
        return nullptr;
    }
    // One user action: the writes inside a bracket, then the rules settle as after a click.
    template <class F>
    void Act(F&& writes) {
        // The change is opened before the writes and the rules settle before EndChange, so each
        // write is seen by the rules as part of one action, as after a click on the page.
        Session().BeginChange(nullptr);
        writes();
        Session().SettleChanges(1);
        Session().EndChange();
    }
    std::vector<std::u16string> MessageTexts() {
        std::vector<std::u16string> texts;
        for (const auto& box : machine::messageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    static std::u16string Resource(WORD id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
};

// --- The source combo's writes ----------------------------------------------------------

TEST_F(PaperPageTest, TheSourcePickWritesTheSettingsOfTheTabsPages) {
    // Each case writes one value through GPaperSourceFeature and lists the settings that must hold
    // afterwards; tab, diffFirst and backMode pick the section the value goes to, and copyKey says
    // whether kPickCopy exists beforehand.
    struct Case {
        SHORT tab, diffFirst, backMode, value;
        bool copyKey;
        std::map<uint32_t, SHORT> values;
        std::map<uint32_t, std::string> names;
    };
    const Case cases[] = {
        // A type on the first tab while the other pages follow: both sections take it.
        {0,
         0,
         0,
         11107,
         true,
         {{kFirstSource, 19}, {kOtherSource, 19}, {kPickCopy, 11107}, {kLastPick, 11107}},
         {{kFirstType, "Labels"}, {kOtherType, "Labels"}}},
        {0,
         1,
         0,
         11107,
         false,
         {{kFirstSource, 19}, {kOtherSource, 2}, {kLastPick, 11107}},
         {{kFirstType, "Labels"}, {kOtherType, "Bond"}}},
        // Rough is stored as its name, not as the text shown.
        {0,
         0,
         0,
         11112,
         false,
         {{kFirstSource, 19}},
         {{kFirstType, "Rough"}, {kOtherType, "Rough"}}},
        {1,
         1,
         0,
         11105,
         false,
         {{kFirstSource, 2}, {kOtherSource, 19}},
         {{kFirstType, "Bond"}, {kOtherType, "Transparency"}}},
        // The cover's type goes to the cover, not to the other pages.
        {2,
         1,
         2,
         11111,
         false,
         {{kBackSource, 19}, {kLastPick, 11111}},
         {{kOtherType, "Bond"}, {kBackType, "Card Stock"}}},
        {0,
         0,
         0,
         6,
         true,
         {{kFirstSource, 6}, {kOtherSource, 6}, {kBackSource, 6}, {kPickCopy, 6}, {kLastPick, 6}},
         {}},
        {0, 1, 0, 6, false, {{kFirstSource, 6}, {kOtherSource, 2}, {kBackSource, 2}}, {}},
        {1, 1, 0, 1, false, {{kFirstSource, 2}, {kOtherSource, 1}, {kBackSource, 2}}, {}},
        {2, 1, 2, 1, false, {{kBackSource, 1}}, {}},
        // A cover on the first page's paper keeps following it.
        {2, 1, 1, 1, false, {{kBackSource, 2}, {kLastPick, 1}}, {}},
        {2, 1, 0, 1, false, {{kBackSource, 2}}, {}},
        // Neither a source nor a type: only the last pick changes.
        {0,
         0,
         0,
         48,
         true,
         {{kFirstSource, 2}, {kOtherSource, 2}, {kPickCopy, 0}, {kLastPick, 48}},
         {}},
        {0, 0, 0, 11139, false, {{kFirstSource, 2}, {kLastPick, 11139}}, {{kFirstType, "Bond"}}},
    };
    // Every case starts from the same state: all three sources at 2, all three types "Bond", last
    // pick 0, so an expected 2 or "Bond" means the value was left alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tab " << c.tab << " value " << c.value);
        for (uint32_t key : {kFirstSource, kOtherSource, kBackSource})
            Set(key, 2);
        for (uint32_t key : {kFirstType, kOtherType, kBackType})
            SetName(key, "Bond");
        if (c.copyKey)
            Set(kPickCopy, 0);
        else
            Remove(kPickCopy);
        Set(kDiffFirst, c.diffFirst);
        Set(kBackMode, c.backMode);
        SetTab(c.tab);
        Set(kLastPick, 0);
        GPaperSourceFeature feature(&Session());
        // The feature is used without the page window; e.g. 11107 on tab 0 with diffFirst 0 gives
        // both sections source 19 and type "Labels", and sets kPickCopy and kLastPick to 11107.
        feature.SetValue(c.value);
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(Setting(key), value) << key;
        for (const auto& [key, name] : c.names)
            EXPECT_EQ(Name(key), name) << key;
        // The feature must not create kPickCopy: where the key was removed it has to stay absent.
        if (!c.copyKey) {
            EXPECT_FALSE(Session().MakeAccessor().Exists(kPickCopy));
        }
    }
}

TEST_F(PaperPageTest, TheLastPickIsWrittenLast) {
    Set(kDiffFirst, 0);
    // The change records are read before EndChange, while they still list the keys this change
    // wrote, in the order written.
    Session().BeginChange(nullptr);
    GPaperSourceFeature(&Session()).SetValue(11102);
    std::vector<uint32_t> keys;
    for (const auto& record : Session().ChangeRecords())
        keys.push_back(record->Key());
    Session().EndChange();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), kLastPick);
}

TEST_F(PaperPageTest, AComboWithNoSelectionAppliesSelectionByType) {
    Set(kFirstSource, 1);
    OpenPage();
    // CB_SETCURSEL with -1 clears the selection; the CBN_SELCHANGE that follows is sent by hand as
    // the combo would send it, and an empty pick must end in source 19.
    SendMessageW(Item(2019), CB_SETCURSEL, WPARAM(-1), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(2019, CBN_SELCHANGE), LPARAM(Item(2019)));
    EXPECT_EQ(Setting(kFirstSource), 19);
}

// --- The source list and the notice of the hand-fed tray --------------------------------

TEST_F(PaperPageTest, TheListHoldsTheInstalledTraysAndTheTypesOnlyWhenAsked) {
    // A tray without a display name shows the name of the form it holds.
    auto* media = new GMedia(KvCString("A5 Karte"), {}, {}, {}, 0, 0, 600, 600, 190, 0, KvCString(),
                             KvCString());
    // The tray is given id 18 and no display name, so the list shows the name of its form, "A5
    // Karte", between tray 1 and the automatic choice.
    InputTrays()->AddChild(new GTray(0, "Karte", 18, 0, 0, 50, GTray::kNotGiven, media, "", "", 0));
    Set(kTypesInSources, 0);
    OpenPage();
    EXPECT_EQ(ComboData(2019), (std::vector<LPARAM>{6, 1, 18, 19}))
        << "tray 2 sits in the feeder, which is not installed; the automatic choice follows";
    EXPECT_EQ(ComboTexts(2019)[2], u"A5 Karte");
    EXPECT_EQ(ComboTexts(2019)[1], u"Лоток 1");
    EXPECT_EQ(ComboTexts(2019)[3], u"Автовыбор");

    Set(kTypesInSources, 1);
    Reopen();
    const std::vector<LPARAM> data = ComboData(2019);
    // 4 sources plus the 11 types 11102 to 11112 make 15 items; a type's index is id - 11102 + 4,
    // e.g. 11102 at 4 and 11112 at 14.
    ASSERT_EQ(data.size(), 15u);
    for (LPARAM id = 11102; id <= 11112; ++id)
        EXPECT_EQ(data[size_t(id - 11102 + 4)], id);
    EXPECT_EQ(ComboTexts(2019)[4], u"Обычная");
    EXPECT_EQ(ComboTexts(2019)[14], u"Грубая");

    // Picking Rough here stores the type's name, whatever the combo shows.
    Choose(2019, 11112);
    EXPECT_EQ(Name(kFirstType), "Rough");
    EXPECT_EQ(Setting(kFirstSource), 19);
}

TEST_F(PaperPageTest, TheHandFedTrayShowsItsNoticeUntilSwitchedOff) {
    // Under the manual clock the notice's wait advances GetTickCount, so the ten seconds the
    // notice stays open can be measured without real waiting.
    machine::useManualClock();
    InputTrays()->AddChild(new GTray("Manual", 18, 0));
    Set(kNotice, 1);
    OpenPage();

    const DWORD before = GetTickCount();
    Choose(2019, 18);
    EXPECT_EQ(Setting(kFirstSource), 18);
    // The notice closed on its own after 10 to 10.5 seconds of clock time, and kNotice still reads
    // 1.
    EXPECT_GE(GetTickCount() - before, 10000u) << "it closed itself after ten seconds";
    EXPECT_LT(GetTickCount() - before, 10500u);
    EXPECT_EQ(Setting(kNotice), 1);

    // Choosing another source first makes the next pick of 18 a change; the queued actions tick
    // the notice's check box 11530 and then press OK.
    Choose(2019, 6);
    desktop::queueAction([](HWND dialog) { desktop::click(GetDlgItem(dialog, 11530)); });
    desktop::queueAction([](HWND dialog) { desktop::click(GetDlgItem(dialog, IDOK)); });
    Choose(2019, 18);
    // No pending action left means the notice opened and took both clicks.
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_EQ(Setting(kNotice), 0) << "its check box switched it off";

    Choose(2019, 6);
    const DWORD again = GetTickCount();
    Choose(2019, 18);
    // With kNotice at 0 the clock does not move, so no notice was shown.
    EXPECT_EQ(GetTickCount(), again) << "no notice";
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

// --- The first-page tabs ----------------------------------------------------------------

TEST_F(PaperPageTest, TheCheckBoxGivesTheFirstPageAndTheOtherPagesTabs) {
    Set(kDiffFirst, 0);
    Set(kFirstSource, 1);
    SetName(kFirstType, "Letterhead");
    OpenPage();
    EXPECT_EQ(Tabs(), (std::vector<std::u16string>{u"Все страницы"}));

    // Checking box 2022 sets kDiffFirst to 1 and splits the single tab into the first-page and
    // other-pages tabs.
    desktop::click(Item(2022));
    EXPECT_EQ(Setting(kDiffFirst), 1);
    EXPECT_EQ(Tabs(), (std::vector<std::u16string>{u"1-я стр-ца", u"Остальные"}));

    // The other pages get their own source.
    desktop::choose(Item(2010), 1);
    EXPECT_EQ(Lock(kTab), 1);
    EXPECT_FALSE(IsWindowVisible(Item(2022))) << "the check box stays on the first tab";
    Choose(2019, 6);
    Choose(2018, 11108);
    EXPECT_EQ(Setting(kOtherSource), 6);
    EXPECT_EQ(Name(kOtherType), "Bond");
    EXPECT_EQ(Setting(kFirstSource), 1);

    // Unchecked, the other pages take the first page's paper again.
    desktop::choose(Item(2010), 0);
    // kBackMode is set to 2 before the box is cleared, to show that clearing it also resets the
    // cover mode to 0 and gives the cover the first page's source.
    Set(kBackMode, 2);
    desktop::click(Item(2022));
    EXPECT_EQ(Setting(kDiffFirst), 0);
    EXPECT_EQ(Setting(kOtherSource), 1);
    EXPECT_EQ(Name(kOtherType), "Letterhead");
    EXPECT_EQ(Tabs(), (std::vector<std::u16string>{u"Все страницы"}));
    EXPECT_EQ(Setting(kBackMode), 0);
    EXPECT_EQ(Setting(kBackSource), 1);
}

TEST_F(PaperPageTest, ABackCoverTabAndItsModes) {
    Set(kTabCount, 3);
    Set(kDiffFirst, 1);
    Set(kBackMode, 0);
    Set(kFirstSource, 1);
    Set(kBackSource, 6);
    SetName(kFirstType, "Heavy");
    // The cover's type starts empty, so "Heavy" after the click below can only have come from the
    // first page.
    SetName(kBackType, "");
    OpenPage();
    EXPECT_EQ(Tabs(), (std::vector<std::u16string>{u"1-я стр-ца", u"Остальные", u"Задняя обл."}));
    EXPECT_FALSE(IsWindowVisible(Item(2057))) << "the radios stay on the back-cover tab";

    desktop::choose(Item(2010), 2);
    EXPECT_TRUE(IsWindowVisible(Item(2057)));
    // kBackMode 0 shows as radio 2056 checked.
    EXPECT_EQ(IsDlgButtonChecked(window_, 2056), BST_CHECKED);
    EXPECT_FALSE(IsWindowVisible(Item(2015))) << "the paper size is the first page's";

    // Radio 2057 sets mode 1: the cover takes the first page's source 1 and type "Heavy", and
    // control 2059 is shown instead of 2060.
    desktop::click(Item(2057));
    EXPECT_EQ(Setting(kBackMode), 1);
    EXPECT_EQ(Setting(kBackSource), 1);
    EXPECT_EQ(Name(kBackType), "Heavy");
    EXPECT_TRUE(IsWindowVisible(Item(2059)));
    EXPECT_FALSE(IsWindowVisible(Item(2060)));

    // Radio 2058 sets mode 2, under which the source combo is enabled and writes kBackSource only,
    // leaving the first page's source at 1.
    desktop::click(Item(2058));
    EXPECT_EQ(Setting(kBackMode), 2);
    EXPECT_TRUE(IsWindowVisible(Item(2060)));
    EXPECT_TRUE(IsWindowEnabled(Item(2019))) << "the cover's own source can be chosen";
    Choose(2019, 6);
    EXPECT_EQ(Setting(kBackSource), 6);
    EXPECT_EQ(Setting(kFirstSource), 1);
}

TEST_F(PaperPageTest, WithOneSourceTheCoverCannotHaveItsOwn) {
    MPersistentObject* trays = InputTrays();
    ASSERT_NE(trays, nullptr);
    std::unique_ptr<MChildIterator> each(trays->NewChildIterator());
    // Trays are removed by key, so tray 1 is found by its id and given the key 4711 that
    // RemoveChildByKey then uses to remove and delete it.
    while (each->Advance())
        if (auto* tray = MClassCast<GTray>(each->Current()); tray && tray->GetTrayId() == 1)
            tray->SetKey(4711);
    std::unique_ptr<MPersistentObject>(trays->RemoveChildByKey(4711));
    Set(kTabCount, 3);
    Set(kDiffFirst, 1);
    OpenPage();
    desktop::choose(Item(2010), 2);
    // The own-source radio 2058 stays visible but disabled, while 2057, following the first page,
    // stays enabled.
    EXPECT_TRUE(IsWindowVisible(Item(2058)));
    EXPECT_FALSE(IsWindowEnabled(Item(2058)));
    EXPECT_TRUE(IsWindowEnabled(Item(2057)));
}

TEST_F(PaperPageTest, TheCustomSizeButtonOpensTheDialogOnTheCurrentPaper) {
    // Key 285 and paper size 1 are written before the page opens, so the dialog starts on that
    // paper.
    Set(285, 1);
    Set(kPaperSize, 1);
    OpenPage();
    std::u16string width;
    // The queued action runs inside the dialog opened by button 2016: it reads the width field
    // 11411 and cancels, so nothing is written.
    desktop::queueAction([&](HWND dialog) {
        WCHAR text[32] = {};
        GetWindowTextW(GetDlgItem(dialog, 11411), text, 32);
        width = text;
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(2016));
    EXPECT_EQ(desktop::pendingActions(), 0u) << "the dialog ran";
    EXPECT_EQ(width, u"8.50") << "Letter, in inches";
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

TEST_F(PaperPageTest, ArrowKeysOnTheFocusedStripMoveBetweenTabs) {
    Set(kTabCount, 3);
    Set(kDiffFirst, 1);
    OpenPage();
    HWND strip = Item(2010);
    // The strip's window procedure is replaced by GDiffFirstTabsWrapper::TabProc, and
    // WM_GETDLGCODE asking for arrows keeps the dialog manager from taking the arrow keys for
    // moving focus.
    EXPECT_EQ(GetWindowLongPtrW(strip, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&GDiffFirstTabsWrapper::TabProc));
    EXPECT_TRUE(SendMessageW(strip, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);

    desktop::tabTo(strip);
    desktop::press(VK_RIGHT);
    EXPECT_EQ(Lock(kTab), 1);
    desktop::press(VK_RIGHT);
    EXPECT_EQ(Lock(kTab), 2);
    // Right on the last tab leaves both kTab and the strip's selection at 2; left goes back to 1
    // and the two stay in step.
    desktop::press(VK_RIGHT);
    EXPECT_EQ(Lock(kTab), 2) << "the last tab";
    EXPECT_EQ(SendMessageW(strip, TCM_GETCURSEL, 0, 0), 2);
    desktop::press(VK_LEFT);
    EXPECT_EQ(Lock(kTab), 1);
    EXPECT_EQ(SendMessageW(strip, TCM_GETCURSEL, 0, 0), 1);

    // The page goes while its window stays: the strip has its own procedure back first.
    const LONG_PTR subclassed = GetWindowLongPtrW(strip, GWLP_WNDPROC);
    // DWLP_USER is cleared before page_ is reset, so the window, which outlives the page object,
    // no longer refers to it.
    SetWindowLongPtrW(window_, DWLP_USER, 0);
    page_.reset();
    // Deleting the page removes the strip from the wrapper's map and puts its own procedure back,
    // so the strip still answers TCM_GETITEMCOUNT with its 3 tabs.
    EXPECT_EQ(GDiffFirstTabsWrapper::FindByWindow(strip), nullptr);
    EXPECT_NE(GetWindowLongPtrW(strip, GWLP_WNDPROC), subclassed);
    EXPECT_EQ(SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0), 3) << "its own procedure answers";
}

TEST_F(PaperPageTest, AStripThatLeftTheMapGetsItsOwnProceduresAnswer) {
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND strip = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD, 0, 0, 150, 20, parent,
                                 reinterpret_cast<HMENU>(2010), nullptr, nullptr);
    ASSERT_NE(strip, nullptr);
    TCITEMW item{};
    WCHAR name[] = u"x";
    item.mask = TCIF_TEXT;
    item.pszText = name;
    SendMessageW(strip, TCM_INSERTITEMW, 0, LPARAM(&item));
    // Never subclassed: no map entry and no saved procedure, yet no crash.
    EXPECT_EQ(GDiffFirstTabsWrapper::FindByWindow(strip), nullptr);
    // TabProc is called directly on a strip it never subclassed: WM_GETDLGCODE still asks for
    // arrows, and a right-arrow keydown returns without a crash.
    EXPECT_TRUE(GDiffFirstTabsWrapper::TabProc(strip, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
    GDiffFirstTabsWrapper::TabProc(strip, WM_KEYDOWN, VK_RIGHT, 0);
    DestroyWindow(parent);
}

// --- The paper type ---------------------------------------------------------------------

TEST_F(PaperPageTest, TheAutomaticTypeShowsAsPlainPaperWhenAsked) {
    SetName(kFirstType, "");
    Set(kTypesInSources, 0);
    OpenPage();
    // An empty type name shows the text of 11101, the first of the 14 items.
    EXPECT_EQ(SelectedText(2018), Resource(11101));
    EXPECT_EQ(ComboData(2018).front(), 11101);
    EXPECT_EQ(ComboData(2018).size(), 14u)
        << "11101-11112, 11119 and 11120: the types a tray can be assigned";

    // After kTypesInSources is switched on, the same empty type shows "Обычная", the text the
    // source list gives 11102.
    Act([&] { Set(kTypesInSources, 1); });
    Refresh();
    EXPECT_EQ(SelectedText(2018), u"Обычная");
}

TEST_F(PaperPageTest, UserNamesAreOfferedUpToFiveAndStoredAsThemselves) {
    MPersistentObject* names = Session().FindUserMediaNames();
    ASSERT_NE(names, nullptr);
    // Six names are added with key 0; the combo offers only the first five, as ids 11139 to 11143.
    for (const char* name : {"MyPaper", "Two", "Three", "Four", "Five", "Six"})
        names->AddChild(new GStringAttribute(name, 0));
    OpenPage();
    const std::vector<std::u16string> texts = ComboTexts(2018);
    EXPECT_EQ(texts.back(), u"Five");
    EXPECT_EQ(ComboData(2018).back(), 11143);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"Six"), 0);

    // The first user slot, 11139, stores the name "MyPaper" itself, and after Refresh the stored
    // name selects the same item again.
    Choose(2018, 11139);
    EXPECT_EQ(Name(kFirstType), "MyPaper");
    Refresh();
    EXPECT_EQ(SelectedText(2018), u"MyPaper");

    // A stored name that is neither in the table nor the user's shows nothing.
    Act([&] { SetName(kFirstType, "Parchment"); });
    Refresh();
    // "Parchment" matches no item, so the combo is left with no selection (CB_ERR).
    EXPECT_EQ(SendMessageW(Item(2018), CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(PaperPageTest, ARestrictedFormToTrayDatabaseKeepsTheAutomaticType) {
    Set(kPaperSize, 1);
    // The database under key 510 is made and added to the settings if absent, so the association
    // below applies either way.
    auto* database = static_cast<GFormToTrayDatabase*>(
        Session().MakeAccessor().FindTyped(510, GFormToTrayDatabase::kClassId));
    if (!database) {
        database = new GFormToTrayDatabase(510);
        host_.settings->AddChild(database);
    }
    database->SetAssociation(1, 1, 11107);
    OpenPage();
    // With this association the type combo offers only the automatic type 11101 and 11107.
    EXPECT_EQ(ComboData(2018), (std::vector<LPARAM>{11101, 11107}));
}

TEST_F(PaperPageTest, AForcedTypeIsWrittenForTheSectionAndShownDisabled) {
    Set(kDiffFirst, 0);
    // A last pick of 11111 set before opening writes "Card Stock" to both sections when the page
    // opens, and the type combo shows that type and is disabled.
    Set(kLastPick, 11111);
    OpenPage();
    EXPECT_EQ(Name(kFirstType), "Card Stock");
    EXPECT_EQ(Name(kOtherType), "Card Stock");
    EXPECT_FALSE(IsWindowEnabled(Item(2018)));
    EXPECT_EQ(SelectedText(2018), Resource(11111));
}

TEST_F(PaperPageTest, ATypePickedAsTheSourceKeepsItsNameAndLocksTheTypeCombo) {
    Set(kTypesInSources, 1);
    Set(kDiffFirst, 0);
    Set(kLastPick, 19);
    OpenPage();
    EXPECT_TRUE(IsWindowEnabled(Item(2018)));
    struct Case {
        LPARAM pick;
        const char* name;
    };
    // Each type picked through the source combo is stored under its name in both sections, and the
    // type combo shows the pick's own resource text but is disabled.
    for (const Case& c : {Case{11103, "Preprinted"}, Case{11105, "Transparency"},
                          Case{11110, "Color"}, Case{11112, "Rough"}}) {
        Choose(2019, c.pick);
        EXPECT_EQ(Name(kFirstType), c.name);
        EXPECT_EQ(Name(kOtherType), c.name);
        EXPECT_FALSE(IsWindowEnabled(Item(2018))) << c.pick;
        EXPECT_EQ(SelectedText(2018), Resource(WORD(c.pick)));
    }
    // Picking tray 1 forces no type, so the type combo is enabled again.
    Choose(2019, 1);
    EXPECT_TRUE(IsWindowEnabled(Item(2018))) << "a tray forces no type";
}

TEST_F(PaperPageTest, GlossSetsItsFlagAndAnotherTypeClearsIt) {
    Set(kGloss, 0);
    Set(kDiffFirst, 0);
    Set(kLastPick, 19);
    OpenPage();
    // 11120 stores "Gloss" and sets kGloss to 1; any other type, here 11102, sets it back to 0.
    Choose(2018, 11120);
    EXPECT_EQ(Name(kFirstType), "Gloss");
    EXPECT_EQ(Setting(kGloss), 1);
    Choose(2018, 11102);
    EXPECT_EQ(Setting(kGloss), 0);
}

TEST_F(PaperPageTest, TransparenciesChooseTheColourTreatmentAndItsPreset) {
    GSettingsAccessor capabilities = Session().MakeCapabilityAccessor();
    auto* plainPreset =
        static_cast<GTintaraAttribute*>(capabilities.FindTyped(208, GTintaraAttribute::kClassId));
    auto* clearPreset =
        static_cast<GTintaraAttribute*>(capabilities.FindTyped(227, GTintaraAttribute::kClassId));
    ASSERT_TRUE(plainPreset && clearPreset);
    // The two presets must differ, or tintaraLike could not tell which one was copied.
    ASSERT_FALSE(plainPreset->IsSameContents(clearPreset) &&
                 plainPreset->Key() == clearPreset->Key());
    // The current preset under 295 is copied, the given preset's settings are laid over the copy,
    // and the result is compared with 295 again: this is true only when 295 already holds that
    // preset's settings.
    const auto tintaraLike = [&](const GTintaraAttribute* preset) {
        GTintaraAttribute expected(*static_cast<GTintaraAttribute*>(
            Session().MakeAccessor().FindTyped(295, GTintaraAttribute::kClassId)));
        expected.CopySettings(preset);
        return expected.IsSameContents(
            Session().MakeAccessor().FindTyped(295, GTintaraAttribute::kClassId));
    };
    Set(kDiffFirst, 1);
    SetName(kOtherType, "Plain");
    Set(kLastPick, 19);
    Set(kColorTreatment, 7);
    OpenPage();
    // With diffFirst on, transparency on the first pages moves treatment 7 to 9 and loads preset
    // 227; plain paper moves it back to 7 and loads preset 208.
    Choose(2018, 11105);
    EXPECT_EQ(Setting(kColorTreatment), 9) << "the first pages only";
    EXPECT_TRUE(tintaraLike(clearPreset));
    Choose(2018, 11102);
    EXPECT_EQ(Setting(kColorTreatment), 7);
    EXPECT_TRUE(tintaraLike(plainPreset));

    // Outside 7 to 10 the treatment is the user's.
    Act([&] { Set(kColorTreatment, 3); });
    // A treatment of 3, outside 7 to 10, is left as it is when transparency is picked.
    Choose(2018, 11105);
    EXPECT_EQ(Setting(kColorTreatment), 3);
}

// --- Duplex and the paper ---------------------------------------------------------------

class PaperRulesTest : public PaperPageTest {
protected:
    // The interlock rules are registered on the session, so settling a change runs them, including
    // the paper and duplex rules.
    void SetUp() override {
        PaperPageTest::SetUp();
        RegisterInterlockRules(Session());
    }
    // Rule 29's state and reason keys, read through the interlock accessor.
    static constexpr uint32_t kDuplexState = GInterlockRule::StateKey(29);
    static constexpr uint32_t kDuplexReason = GInterlockRule::ReasonKey(29);
};

TEST_F(PaperRulesTest, DuplexWithLabelsAsksAndCancelKeepsThePreviousType) {
    Set(kDuplexAvailable, 1);
    Set(kDuplex, 1);
    Set(kPaperSize, 1);
    Set(kFirstSource, 6);
    Set(kLastPick, 19);
    SetName(kFirstType, "Plain");
    OpenPage();
    machine::clearMessageBoxes();
    for (LPARAM type : {11107, 11105, 11111}) {
        // Each pick gets Cancel: the type goes back to "Plain" and duplex stays on, one message
        // box per pick.
        machine::queueMessageBoxAnswers({IDCANCEL});
        Choose(2018, type);
        EXPECT_EQ(Name(kFirstType), "Plain") << type;
        EXPECT_EQ(Setting(kDuplex), 1);
    }
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, Resource(5101));
    EXPECT_EQ(boxes[0].caption, u"Несовместимые параметры");
    // 0x41 is MB_OKCANCEL with MB_ICONINFORMATION: the user is asked, not just told.
    EXPECT_EQ(boxes[0].style, 0x41u);

    // No answer is queued this time; the pick then takes effect and duplex goes off, with rule 29
    // in state 1 and reason 5112.
    Choose(2018, 11107);
    EXPECT_EQ(Name(kFirstType), "Labels");
    EXPECT_EQ(Setting(kDuplex), 0) << "OK turns duplex off";
    EXPECT_EQ(Lock(kDuplexState), 1);
    EXPECT_EQ(Lock(kDuplexReason), 5112);
}

TEST_F(PaperRulesTest, DuplexNeedsASizeThatCanBeTurned) {
    Set(kDuplexAvailable, 1);
    Set(kFirstSource, 6);
    SetName(kFirstType, "Plain");
    Set(kDuplex, 1);
    machine::queueMessageBoxAnswers({IDCANCEL});
    // Size 5 with duplex on asks with text 5102; Cancel keeps size 1.
    Act([&] { Set(kPaperSize, 5); });
    ASSERT_EQ(MessageTexts(), (std::vector<std::u16string>{Resource(5102)}));
    EXPECT_EQ(Setting(kPaperSize), 1) << "Cancel kept the size";

    Set(kDuplex, 0);
    // The sizes the sheet turns over that the reference printer's duplex unit takes too: the
    // envelope B5 (17) and the sizes it does not have (21, 22, 39, 44) would go one-sided.
    const std::vector<SHORT> capable{1, 6, 23, 27, 40, 42, 43};
    // With duplex off each size from 1 to 60 is set as its own action: sizes in the list give
    // state 0 and reason 0, all others state 1 and reason 5111, and no further box is shown.
    for (SHORT size = 1; size <= 60; size = SHORT(size + 1)) {
        Act([&] { Set(kPaperSize, size); });
        const bool can = std::count(capable.begin(), capable.end(), size) != 0;
        EXPECT_EQ(Lock(kDuplexState), can ? 0 : 1) << size;
        EXPECT_EQ(Lock(kDuplexReason), can ? 0 : 5111) << size;
    }
    EXPECT_EQ(machine::messageBoxes().size(), 1u) << "duplex off: nothing to ask";

    // Without a duplex unit rule 29 goes to state 2 with reason 0.
    Act([&] { Set(kDuplexAvailable, 0); });
    EXPECT_EQ(Lock(kDuplexState), 2);
    EXPECT_EQ(Lock(kDuplexReason), 0);
}

// --- Trays against types and sizes ------------------------------------------------------

TEST(MediaTypeLocksTable, TraysRefuseHeavyTypesAndSizesTheyCannotFeed) {
    // Trays 1 and 3 refuse "Card Stock" and "Labels" but take "Transparency"; trays 2, 6, 18 and
    // 19 take "Labels".
    for (SHORT tray : {SHORT(1), SHORT(3)}) {
        EXPECT_FALSE(GMediaTypeLocks::TrayTakesType(tray, "Card Stock"));
        EXPECT_FALSE(GMediaTypeLocks::TrayTakesType(tray, "Labels"));
        EXPECT_TRUE(GMediaTypeLocks::TrayTakesType(tray, "Transparency"));
    }
    for (SHORT tray : std::vector<SHORT>{2, 6, 18, 19})
        EXPECT_TRUE(GMediaTypeLocks::TrayTakesType(tray, "Labels")) << tray;

    struct Trays {
        std::vector<SHORT> trays;
        std::vector<SHORT> sizes;
    };
    const Trays limited[] = {
        {{1}, {1, 6, 17, 23, 27, 40, 56}},
        {{3}, {1, 6, 17, 23, 40, 56}},
        {{13, 20, 21, 22, 23, 24}, {1, 6, 19, 22, 23}},
    };
    // Each limited tray is checked over sizes 1 to 60, so a size that is outside its list must be
    // refused, not just the listed ones taken; trays 6, 18, 19, 2 and 14 take every size.
    for (const Trays& t : limited)
        for (SHORT tray : t.trays)
            for (SHORT size = 1; size <= 60; size = SHORT(size + 1))
                EXPECT_EQ(GMediaTypeLocks::TrayTakesSize(tray, size),
                          std::count(t.sizes.begin(), t.sizes.end(), size) != 0)
                    << tray << " " << size;
    for (SHORT tray : std::vector<SHORT>{6, 18, 19, 2, 14})
        for (SHORT size = 1; size <= 60; size = SHORT(size + 1))
            EXPECT_TRUE(GMediaTypeLocks::TrayTakesSize(tray, size)) << tray << " " << size;
}

TEST_F(PaperRulesTest, LabelsInTray1AreFedByHandOnceTheUserAgrees) {
    Set(kDuplex, 0);
    Set(kDiffFirst, 0);
    Set(kPaperSize, 1);
    Set(kFirstSource, 1);
    Set(kLastPick, 19);
    SetName(kFirstType, "Plain");
    OpenPage();
    machine::clearMessageBoxes();

    // Labels in tray 1 ask first; Cancel keeps "Plain" and tray 1.
    machine::queueMessageBoxAnswers({IDCANCEL});
    Choose(2018, 11107);
    EXPECT_EQ(Name(kFirstType), "Plain") << "Cancel";
    EXPECT_EQ(Setting(kFirstSource), 1);

    // Unanswered, the second pick is accepted: labels move to tray 6, lock 0x40000052 goes to 1
    // and the source combo is disabled; the second of the two boxes shows 5103 and asks.
    Choose(2018, 11107);
    EXPECT_EQ(Name(kFirstType), "Labels");
    EXPECT_EQ(Setting(kFirstSource), 6) << "the hand-fed tray";
    EXPECT_EQ(Lock(0x40000052), 1);
    EXPECT_FALSE(IsWindowEnabled(Item(2019)));
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, Resource(5103));
    EXPECT_EQ(boxes[1].style, 0x41u);

    // Still locked after an unrelated change.
    Act([&] { Set(kLastPick, 19); });
    EXPECT_EQ(Lock(0x40000052), 1);
}

TEST_F(PaperRulesTest, ATrayPickedForLabelsIsRefusedAndTakenBack) {
    Set(kDuplex, 0);
    Set(kPaperSize, 1);
    Set(kFirstSource, 19);
    SetName(kFirstType, "Card Stock");
    machine::clearMessageBoxes();
    // Tray 1 refuses "Card Stock", so picking it shows box 5105 with OK alone (0x40), the source
    // returns to 19, and the lock stays 0 since nothing was moved.
    Act([&] { Set(kFirstSource, 1); });
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Resource(5105));
    EXPECT_EQ(boxes[0].style, 0x40u);
    EXPECT_EQ(Setting(kFirstSource), 19) << "taken back";
    EXPECT_EQ(Lock(0x40000052), 0);
}

TEST_F(PaperRulesTest, SizesATrayCannotFeedAskOrAreTakenBack) {
    Set(kDuplex, 0);
    Set(kFirstSource, 1);
    Set(kPaperSize, 1);
    SetName(kFirstType, "Plain");
    machine::clearMessageBoxes();
    machine::queueMessageBoxAnswers({IDCANCEL});
    // Size 5 in tray 1 asks with 5104; Cancel keeps size 1, while accepting moves the source to
    // tray 6 and locks it; both attempts show 5104.
    Act([&] { Set(kPaperSize, 5); });
    EXPECT_EQ(Setting(kPaperSize), 1);
    Act([&] { Set(kPaperSize, 5); });
    EXPECT_EQ(Setting(kFirstSource), 6);
    EXPECT_EQ(Lock(0x40000052), 1);
    EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{Resource(5104), Resource(5104)}));

    // Picking the tray that cannot feed the size: told, and the pick goes.
    machine::clearMessageBoxes();
    // Going back to tray 1 while size 5 is set shows 5106 and leaves tray 6.
    Act([&] { Set(kFirstSource, 1); });
    EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{Resource(5106)}));
    EXPECT_EQ(Setting(kFirstSource), 6);
}

TEST_F(PaperRulesTest, ATrayTheListDoesNotHoldBecomesSelectionByType) {
    Set(kFirstSource, 2);
    Set(kPaperSize, 1);
    // SettleChanges runs here without BeginChange; a source of 2 whose feeder is not installed
    // becomes 19.
    Session().SettleChanges(1);
    EXPECT_EQ(Setting(kFirstSource), 19) << "tray 2's feeder is not installed";
}

// --- The mirror of the paper feeder -----------------------------------------------------

TEST_F(PaperRulesTest, AChangeOfTheFeederMirrors274Into318AndTellsTheDriver) {
    SetName(keys::kInputAccessory, "XXXX1");
    Set(keys::kDeviceModel, 5);
    Set(keys::kDeviceModelMirror, 0);
    Session().BeginChange(nullptr);
    // The accessory name changes inside a change bracket, settled with 0 this time; afterwards
    // kDeviceModelMirror holds kDeviceModel's 5 and the session reports a change.
    Session().MakeAccessor().SetNarrowString(keys::kInputAccessory, KvCString("none"));
    Session().SettleChanges(0);
    Session().EndChange();
    EXPECT_EQ(Setting(keys::kDeviceModelMirror), 5);
    EXPECT_EQ(Session().IsChanged(), 1) << "the settings went to the driver object";
}

} // namespace

namespace {

// A picture of the page on each of its tabs, beside the test's other output.
TEST_F(PaperPageTest, EachTabRenders) {
    Set(kTabCount, 3);
    Set(kDiffFirst, 1);
    // Mode 2 shows the cover's own source on the third tab.
    Set(kBackMode, 2);
    OpenPage();
    for (int tab = 0; tab < 3; ++tab) {
        desktop::choose(Item(2010), tab);
        EXPECT_EQ(Lock(kTab), tab);
        std::string error;
        // One PNG per tab, named by its index, so a picture can be matched to its tab.
        const std::string png =
            testpictures::File("paper_page_tab_" + std::to_string(tab) + ".png");
        EXPECT_TRUE(desktop::render(window_, png, &error)) << error;
    }
}

} // namespace
