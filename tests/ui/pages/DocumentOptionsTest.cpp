// The document options of page 3000, the effects page's extras, the configuration page 7000
// with its memory dialog 7500 and the debug template 10000, used as a person uses them.
#include "tests/ui/pages/PageFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/store/Machine.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCheckFamily.h"
#include "ui/pages/GConfigWrappers.h"
#include "ui/pages/GDocumentOptions.h"
#include "ui/pages/GDocumentOptionsBuild.h"
#include "ui/pages/GModalDialog.h"
#include "ui/pages/GQualityFeatures.h"
#include "ui/pages/GQualityPresetItem.h"
#include "winnt40/services/GProfileSectionAccessor.h"

#include <string>
#include <vector>

namespace {

using namespace pagetest;

// Keys of document settings in host_.settings. The tests read them back through Setting().
constexpr uint32_t kDuplex = 253;
constexpr uint32_t kRotation = 265;
constexpr uint32_t kBooklet = 279;
constexpr uint32_t kMultiloom = 239;
constexpr uint32_t kMemory = 925;
constexpr uint32_t kWorkArea = 307;
constexpr uint32_t kOption = 520;

// Fixture whose helpers write directly into the document settings, the driver's configuration, the
// device defaults or the interlocks. Pages are then opened or refreshed so they read those values.
class DocumentOptionsTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The decimal separator is fixed to "." so number fields format the same on every machine.
        // The work-area test switches it to ",".
        GProfileSectionAccessor("intl").SetText(u"sDecimal", u".");
    }
    // Replaces a child that already has the key, and otherwise adds one. Setting a key through
    // this helper therefore never adds a second child with the same key.
    static void SetIn(MPersistentObject* composite, uint32_t key, SHORT value) {
        GValueAttribute replacement(value, key);
        if (composite->FindByKey(key))
            composite->ReplaceChildByKey(key, &replacement);
        else
            composite->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    void Set(uint32_t key, SHORT value) { SetIn(host_.settings.get(), key, value); }
    void Remove(uint32_t key) {
        // Removes until RemoveChildByKey returns null, so every child with the key is gone. The
        // unique_ptr deletes each removed child.
        while (std::unique_ptr<MPersistentObject>(host_.settings->RemoveChildByKey(key)))
            ;
    }
    // Capabilities live in the driver's configuration, not in the document settings.
    void SetCapability(uint32_t key, SHORT value) {
        SetIn(driver_->GetConfiguration(), key, value);
    }
    void RemoveCapability(uint32_t key) {
        while (
            std::unique_ptr<MPersistentObject>(driver_->GetConfiguration()->RemoveChildByKey(key)))
            ;
    }
    void SetDevice(uint32_t key, SHORT value) { SetIn(Session().DefaultSettings(), key, value); }
    void SetInterlock(uint32_t key, SHORT value) {
        // Interlocks are written through the session's interlock accessor, which is what the
        // features read for their lock states.
        Session().MakeInterlockAccessor().SetValue(key, value);
    }
    // Builds a page the way the registered builder for its template does: the builder adds the
    // groups to the page, then the fixture opens it.
    void OpenPage(WORD templateId, WORD helpId) {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    templateId, &Session(), 1, helpId);
        GPageBuilders::Builder builder = GPageBuilders::Find(templateId);
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    void OpenMemoryDialog() {
        // Opens the memory dialog on its own, without going through page 7000.
        ASSERT_NE(Open(GDocumentOptionsBuild::MakeMemoryDialog(Session(), nullptr)), nullptr);
    }
    std::u16string Text(int id) {
        WCHAR text[256] = {};
        GetWindowTextW(Item(id), text, 256);
        return text;
    }
    bool Checked(int id) { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    bool Visible(int id) { return IsWindowVisible(Item(id)) != 0; }
    bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }
    // Loads a resource string so it can be compared with message box texts and notes.
    std::u16string String(UINT id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
};

// --- Two-sided printing ---------------------------------------------------------------------

TEST_F(DocumentOptionsTest, DuplexIsStoredByTheEdgeOfTheSheetAsItLeavesThePrinter) {
    // How duplex is stored depends on rotation. At 0 and 180, the page value 1 is stored as 2 and
    // 2 as 1. At 90 and 270 it is stored unchanged. CurrentValue always maps back to the page
    // value.
    struct Case {
        SHORT rotation;
        SHORT page;
        SHORT stored;
    } cases[] = {{0, 1, 2},  {0, 2, 1},  {180, 1, 2}, {180, 2, 1},
                 {90, 1, 1}, {90, 2, 2}, {270, 1, 1}, {270, 2, 2}};
    for (const Case& c : cases) {
        Set(kRotation, c.rotation);
        // Duplex is reset to 0 in each round, so the only write comes from SetValue.
        Set(kDuplex, 0);
        // A new feature is made in each round, so it reads the rotation just set.
        GDuplexFeature feature(&Session());
        feature.SetValue(c.page);
        EXPECT_EQ(Setting(kDuplex), c.stored) << c.rotation << " " << c.page;
        EXPECT_EQ(feature.CurrentValue(), c.page) << c.rotation << " " << c.page;
    }
    // Going one-sided with booklet at 3 also clears the booklet setting.
    Set(kBooklet, 3);
    GDuplexFeature(&Session()).SetValue(0);
    EXPECT_EQ(Setting(kDuplex), 0);
    EXPECT_EQ(Setting(kBooklet), 0) << "a booklet is not printed one-sided";
}

TEST_F(DocumentOptionsTest, TheDuplexBoxesWriteThePagesValue) {
    Set(kRotation, 0);
    Set(kDuplex, 0);
    OpenPage(3000, 300);
    EXPECT_FALSE(Checked(3011));
    EXPECT_FALSE(Enabled(3012)) << "no turn of the pages on one side";
    // Rotation is 0, so checking the box stores 2. Box 3012 then flips it to 1, and clearing 3011
    // stores 0.
    desktop::click(Item(3011));
    EXPECT_EQ(Setting(kDuplex), 2) << "long edge on a portrait page";
    EXPECT_TRUE(Enabled(3012));
    desktop::click(Item(3012));
    EXPECT_EQ(Setting(kDuplex), 1);
    desktop::click(Item(3011));
    EXPECT_EQ(Setting(kDuplex), 0);
    // No UpdateAll is called here. The click on control 3024 is what makes the page reread the
    // lock, after which 3011 is hidden.
    SetInterlock(keys::kDuplexLock, 2);
    desktop::click(Item(3024));
    EXPECT_FALSE(Visible(3011)) << "hidden by its lock";
}

// --- The options box ------------------------------------------------------------------------

TEST_F(DocumentOptionsTest, TheOptionsBoxStartsWhereTheFinishingControlsLeaveRoom) {
    // Fields a to d are settings 308, 311, 613 and 981. `capability` is key 245, and e and f are
    // the booklet and feature-32 locks. `top` is in dialog units.
    struct Case {
        SHORT a, b, c, d;
        bool capability;
        SHORT e, f;
        LONG top;
    } cases[] = {
        {0, 0, 0, 0, true, 0, 0, 46},  {0, 0, 0, 0, false, 0, 0, 115},
        {0, 0, 0, 0, true, 2, 0, 115}, {0, 0, 0, 0, true, 0, 2, 115},
        {1, 0, 0, 0, false, 0, 0, 46}, {0, 1, 0, 0, false, 0, 0, 103},
        {0, 1, 0, 0, true, 0, 0, 46},  {0, 0, 1, 0, false, 0, 0, 103},
        {0, 0, 0, 1, true, 2, 2, 46},
    };
    OpenPage(3000, 300);
    for (const Case& c : cases) {
        Set(308, c.a);
        Set(311, c.b);
        Set(613, c.c);
        Set(981, c.d);
        if (c.capability)
            SetCapability(245, 1);
        else
            RemoveCapability(245);
        SetInterlock(keys::kBookletLock, c.e);
        SetInterlock(keys::kFeature32Lock, c.f);
        auto* page = static_cast<GDialogBase*>(page_.get());
        page->UpdateAll(1);
        // MapDialogRect converts dialog units to pixels in this page's font, so the comparison
        // holds at any font size.
        RECT wanted{0, c.top, 0, 0};
        MapDialogRect(window_, &wanted);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // The normal position of a child window is given in its parent's client coordinates, the
        // same space as the mapped rectangle.
        GetWindowPlacement(Item(3010), &placement);
        EXPECT_EQ(placement.rcNormalPosition.top, wanted.top)
            << c.a << c.b << c.c << c.d << c.capability << c.e << c.f;
        EXPECT_TRUE(Visible(3010));
    }
    // 613 and 981 are removed entirely. A layout built directly then gives 46, the same as the
    // all-zero case with the capability.
    Remove(613);
    Remove(981);
    Set(308, 0);
    Set(311, 0);
    SetCapability(245, 1);
    SetInterlock(keys::kBookletLock, 0);
    SetInterlock(keys::kFeature32Lock, 0);
    GDocumentOptionsLayout layout(std::make_unique<GUIElement>(&Session()), nullptr);
    EXPECT_EQ(layout.TopInDialogUnits(), 46) << "absent settings read as 0";
}

// --- Update now -----------------------------------------------------------------------------

class ScriptedSession : public GUISession {
public:
    using GUISession::GUISession;
    // Records the cursor shown while the tool runs, and returns the scripted code.
    WORD StartNetworkTool() override {
        cursors.push_back(GetCursor());
        return code;
    }
    WORD code = 0;
    std::vector<HCURSOR> cursors;
};

TEST_F(DocumentOptionsTest, UpdateNowTellsWhyTheDeviceCouldNotBeAsked) {
    auto scripted = std::make_unique<ScriptedSession>(host_);
    ScriptedSession& session = *scripted;
    // The session is replaced before the page opens, so the page's groups use the scripted one.
    session_ = std::move(scripted);
    Set(keys::kDeviceQueryStatus, 1);
    OpenPage(7000, 600);
    EXPECT_TRUE(Enabled(7052));
    struct Case {
        WORD code;
        UINT text;
    } cases[] = {{0, 0}, {8, 11059}, {3, 11058}, {1, 11058}};
    for (const Case& c : cases) {
        machine::clearMessageBoxes();
        session.code = c.code;
        // Set to the arrow before each click, so the check below shows that the wait cursor was
        // given back.
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        desktop::click(Item(7052));
        ASSERT_FALSE(session.cursors.empty());
        EXPECT_EQ(session.cursors.back(), LoadCursorW(nullptr, IDC_WAIT));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << "the cursor is given back";
        const auto boxes = machine::messageBoxes();
        if (c.text == 0) {
            EXPECT_TRUE(boxes.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.code;
        EXPECT_EQ(boxes[0].text, String(c.text)) << c.code;
        EXPECT_EQ(boxes[0].caption, String(11909));
        // Style 16 is MB_ICONERROR.
        EXPECT_EQ(boxes[0].style, 16u);
    }
    // Status 0 means no link to the printer, so Update now is disabled.
    Set(keys::kDeviceQueryStatus, 0);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_FALSE(Enabled(7052)) << "no link to the printer";
}

// --- The memory dialog ----------------------------------------------------------------------

TEST_F(DocumentOptionsTest, TotalMemoryTakesOnlyTheAllowedSizes) {
    Set(kMemory, 64);
    OpenMemoryDialog();
    EXPECT_EQ(Text(7091), u"64");
    struct Case {
        const char16_t* typed;
        SHORT stored;
    } cases[] = {{u"100", 64}, {u"200", 128}, {u"10", 64}, {u"65600", 128}, {u"x", 128}};
    for (const Case& c : cases) {
        desktop::typeOver(Item(7091), c.typed);
        // Moving the focus away is what commits the typed text.
        desktop::tabTo(Item(7041));
        EXPECT_EQ(Setting(kMemory), c.stored) << std::u16string(c.typed).size();
    }
    desktop::typeOver(Item(7091), u"64");
    desktop::tabTo(Item(7041));
    // Spinning up goes from 64 to 128 and stops there. Spinning down returns to 64.
    desktop::spin(Item(7092), 1);
    EXPECT_EQ(Setting(kMemory), 128);
    EXPECT_EQ(Text(7091), u"128");
    desktop::spin(Item(7092), 1);
    EXPECT_EQ(Setting(kMemory), 128);
    desktop::spin(Item(7092), -1);
    EXPECT_EQ(Setting(kMemory), 64);
}

TEST_F(DocumentOptionsTest, TheWorkAreaIsShownAndReadWithTheLocaleSeparator) {
    GProfileSectionAccessor("intl").SetText(u"sDecimal", u",");
    // A fresh range capability for key 202 replaces any earlier one.
    RemoveCapability(202);
    driver_->GetConfiguration()->AddChild(
        std::make_unique<GRangeAttribute>(SHORT(100), SHORT(5000), WORD(25), SHORT(1000), 202));
    Set(kWorkArea, 1250);
    Set(336, 900);
    OpenMemoryDialog();
    EXPECT_EQ(Text(7041), u"12,50");
    struct Case {
        const char16_t* typed;
        SHORT stored;
        const char16_t* shown;
    } cases[] = {{u"12,5", 1250, u"12,50"}, {u"20", 2000, u"20,00"}, {u"0,5", 900, u"9,00"},
                 {u"nan", 900, u"9,00"},    {u"1e30", 900, u"9,00"}, {u"33,3", 3330, u"33,30"}};
    for (const Case& c : cases) {
        desktop::typeOver(Item(7041), c.typed);
        desktop::tabTo(Item(7091));
        EXPECT_EQ(Setting(kWorkArea), c.stored) << std::u16string(c.typed).size();
        EXPECT_EQ(Text(7041), c.shown);
    }
    // From 3330 one step up gives 3355, a step of 25 hundredths.
    desktop::spin(Item(7042), 1);
    EXPECT_EQ(Setting(kWorkArea), 3355);
    Remove(336);
    desktop::typeOver(Item(7041), u"99");
    desktop::tabTo(Item(7091));
    // With 336 removed, 99 is not taken and the fixed value 414 is stored instead.
    EXPECT_EQ(Setting(kWorkArea), 414) << "no fallback setting: the fixed one";
}

// --- Multiloom ------------------------------------------------------------------------------

TEST_F(DocumentOptionsTest, InstallingTheMultiloomChoosesTheWorkArea) {
    struct Case {
        bool workAreas;
        bool tied;
        SHORT value;
        SHORT workArea;
        SHORT collation;
    } cases[] = {{true, false, 1, 2000, 0}, {true, false, 0, 900, 0}, {false, false, 1, 1157, 0},
                 {false, false, 0, 414, 0}, {true, true, 1, 2000, 1}, {true, true, 0, 900, 0}};
    for (const Case& c : cases) {
        if (c.workAreas) {
            Set(336, 900);
            Set(337, 2000);
        } else {
            Remove(336);
            Remove(337);
        }
        Set(855, c.tied ? 1 : 0);
        Set(310, 0);
        Set(292, 0);
        // Starts from the opposite value, so SetValue is always a real change.
        Set(kMultiloom, SHORT(1 - c.value));
        GMultiloomFeature(&Session()).SetValue(c.value);
        EXPECT_EQ(Setting(kMultiloom), c.value);
        EXPECT_EQ(Setting(kWorkArea), c.workArea) << c.workAreas << c.tied << c.value;
        EXPECT_EQ(Setting(310), c.collation) << c.workAreas << c.tied << c.value;
        EXPECT_EQ(Setting(292), c.collation) << c.workAreas << c.tied << c.value;
    }
}

TEST_F(DocumentOptionsTest, TheMultiloomOptionBoxFollowsTheDeviceAndTheMemory) {
    Set(kMultiloom, 1);
    Set(kMemory, 128);
    Set(kOption, 1);
    // Device value 441 at 0 hides option box 7061 and leaves setting 520 untouched.
    SetDevice(441, 0);
    OpenMemoryDialog();
    EXPECT_TRUE(Checked(7046));
    EXPECT_FALSE(Visible(7061)) << "the device offers no option";
    EXPECT_EQ(Setting(kOption), 1) << "read and written only while the device offers it";
    SetDevice(441, 1);
    Set(kOption, 1);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_TRUE(Visible(7061));
    EXPECT_TRUE(Enabled(7061));
    EXPECT_TRUE(Checked(7061)) << "checked from 520";
    // Memory 32 disables box 7061 and shows it cleared.
    Set(kMemory, 32);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_FALSE(Enabled(7061));
    EXPECT_FALSE(Checked(7061));

    Set(kMemory, 128);
    // With device value 519 at 1, the option follows the Multiloom. Clearing it writes 520 as 0,
    // and setting it again writes 1.
    SetDevice(519, 1);
    desktop::click(Item(7046));
    EXPECT_EQ(Setting(kMultiloom), 0);
    EXPECT_EQ(Setting(kOption), 0) << "tied to the Multiloom, which is gone";
    EXPECT_FALSE(Enabled(7061));
    EXPECT_FALSE(Checked(7061));
    desktop::click(Item(7046));
    EXPECT_EQ(Setting(kMultiloom), 1);
    EXPECT_EQ(Setting(kOption), 1);
    EXPECT_TRUE(Enabled(7061));
    EXPECT_TRUE(Checked(7061));
    desktop::click(Item(7061));
    EXPECT_EQ(Setting(kOption), 0);
    desktop::click(Item(7061));
    EXPECT_EQ(Setting(kOption), 1);
    // Untied, the option stores the box's own state, and clearing the Multiloom leaves 520 at 0.
    SetDevice(519, 0);
    desktop::click(Item(7061));
    EXPECT_EQ(Setting(kOption), 0) << "not tied: the box's state";
    desktop::click(Item(7046));
    EXPECT_EQ(Setting(kOption), 0) << "not tied and the box clear";
}

TEST_F(DocumentOptionsTest, PaperOverrideOffTakesTheDefaultPaperBack) {
    Set(915, 1);
    Set(270, 1);
    Set(260, 9);
    OpenMemoryDialog();
    EXPECT_TRUE(Checked(7067));
    // Clearing the override writes 915 and 270 as 0, and sets 260 to the session's driver word.
    // Checking it again writes only 915.
    desktop::click(Item(7067));
    EXPECT_EQ(Setting(915), 0);
    EXPECT_EQ(Setting(270), 0);
    EXPECT_EQ(Setting(260), SHORT(Session().QueryDriverWord()));
    desktop::click(Item(7067));
    EXPECT_EQ(Setting(915), 1);
    EXPECT_TRUE(Checked(7067));
}

TEST_F(DocumentOptionsTest, TheMemoryDialogOpensFromTheConfigurationPage) {
    Set(kMemory, 64);
    OpenPage(7000, 600);
    // Inside the dialog the spin already stores 128. Cancel then restores 64, while OK keeps the
    // new value.
    desktop::queueAction([&](HWND dialog) {
        WCHAR caption[64] = {};
        GetWindowTextW(dialog, caption, 64);
        EXPECT_EQ(std::u16string(caption), u"Дополнительные параметры конфигурации");
        desktop::spin(GetDlgItem(dialog, 7092), 1);
        EXPECT_EQ(Setting(kMemory), 128);
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(7049));
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_EQ(Setting(kMemory), 64) << "Cancel puts the memory back";
    desktop::queueAction([&](HWND dialog) {
        desktop::spin(GetDlgItem(dialog, 7092), 1);
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::click(Item(7049));
    EXPECT_EQ(Setting(kMemory), 128);
}

TEST_F(DocumentOptionsTest, TheWatermarkEditButtonFollowsItsLock) {
    OpenPage(6000, 500);
    EXPECT_TRUE(Enabled(6013));
    // Any lock value other than 0 disables the edit button.
    SetInterlock(keys::kWatermarkLock, 1);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_FALSE(Enabled(6013)) << "enabled only while the lock value is 0";
}

// --- Font DIMM ------------------------------------------------------------------------------

class FakeDimm : public GFontDimmItem {
public:
    using GFontDimmItem::GFontDimmItem;
    // The counters are static so that the test and the instance built by the maker share one
    // state. They are reset before each use.
    int Offered() override { return offered; }
    SHORT Value() override { return value; }
    int SetValue(SHORT v) override {
        value = v;
        return 1;
    }
    INT_PTR RunDimmDialog(HWND) override {
        ++dialogs;
        return 1;
    }
    static inline int offered = 1;
    static inline SHORT value = 0;
    static inline int dialogs = 0;
};

TEST_F(DocumentOptionsTest, TheFontDimmGroupAsksForTheConfigurationOnAFirstInstallation) {
    OpenMemoryDialog();
    EXPECT_FALSE(Visible(7047)) << "no font management: nothing offered";
    DestroyWindow(window_);
    window_ = nullptr;
    FakeDimm::offered = 0;
    FakeDimm::value = 0;
    FakeDimm::dialogs = 0;
    // A global maker, so it is cleared at the end of the test.
    GFontDimmItem::InstalledMaker() = [](GUISession& session) -> std::unique_ptr<GFontDimmItem> {
        return std::make_unique<FakeDimm>(&session);
    };
    OpenMemoryDialog();
    EXPECT_FALSE(Visible(7047)) << "no font DIMMs offered";
    DestroyWindow(window_);
    window_ = nullptr;
    FakeDimm::offered = 1;
    OpenMemoryDialog();
    EXPECT_TRUE(Visible(7047));
    EXPECT_FALSE(Enabled(7048));
    // On a first installation (value 0), checking stores 1 and runs the configuration dialog once.
    // Button 7048 is enabled only while the value is 1.
    desktop::click(Item(7047));
    EXPECT_EQ(FakeDimm::value, 1);
    EXPECT_EQ(FakeDimm::dialogs, 1) << "a first installation is configured at once";
    EXPECT_TRUE(Enabled(7048));
    desktop::click(Item(7048));
    EXPECT_EQ(FakeDimm::dialogs, 2);
    desktop::click(Item(7047));
    EXPECT_EQ(FakeDimm::value, 0);
    EXPECT_FALSE(Enabled(7048));
    GFontDimmItem::InstalledMaker() = nullptr;
}

// --- Page 7000 ------------------------------------------------------------------------------

TEST_F(DocumentOptionsTest, ChoosingAConfigurationTakesOverItsEntry) {
    // Five entries with ids 8000 to 8004, where entry 2 alone has different values, plus an entry
    // holding only 925.
    auto list = std::make_unique<GAttributeComposite>(keys::kInstalledConfigurations);
    for (SHORT i = 0; i < 5; ++i) {
        auto entry = std::make_unique<GAttributeComposite>(0);
        entry->AddChild(std::make_unique<GValueAttribute>(SHORT(8000 + i), 927));
        entry->AddChild(std::make_unique<GValueAttribute>(SHORT(i == 2 ? 128 : 64), 925));
        entry->AddChild(std::make_unique<GValueAttribute>(SHORT(i == 2 ? 1 : 0), 239));
        entry->AddChild(std::make_unique<GValueAttribute>(SHORT(300 + i), 336));
        entry->AddChild(std::make_unique<GStringAttribute>(i == 2 ? "DISK" : "", 315));
        list->AddChild(std::move(entry));
    }
    auto nameless = std::make_unique<GAttributeComposite>(0);
    nameless->AddChild(std::make_unique<GValueAttribute>(SHORT(32), 925));
    list->AddChild(std::move(nameless));
    RemoveCapability(keys::kInstalledConfigurations);
    driver_->GetConfiguration()->AddChild(std::move(list));
    Set(927, 8000);
    Set(925, 64);
    Set(239, 0);
    Set(336, 0);
    host_.settings->AddChild(std::make_unique<GStringAttribute>("", 315));
    OpenPage(7000, 600);
    std::vector<LPARAM> data;
    for (LRESULT i = 0; i < SendMessageW(Item(7013), CB_GETCOUNT, 0, 0); ++i)
        data.push_back(SendMessageW(Item(7013), CB_GETITEMDATA, WPARAM(i), 0));
    // The combo's item data, in order, must read as listed.
    EXPECT_EQ(data, (std::vector<LPARAM>{8000, 8001, 8002, 8003, 8003}));
    // Choosing index 2 copies that entry's 927, 925, 239, 336 and 315 into the settings.
    desktop::choose(Item(7013), 2);
    EXPECT_EQ(Setting(927), 8002);
    EXPECT_EQ(Setting(925), 128);
    EXPECT_EQ(Setting(239), 1);
    EXPECT_EQ(Setting(336), 302);
    KvCString name;
    Session().MakeAccessor().GetNarrowString(315, name);
    EXPECT_EQ(std::string(name.data(), name.length()), "DISK");
    EXPECT_TRUE(Enabled(7024)) << "collation is offered with the Multiloom and 128 MB";

    // With no selection, calling OnCommand directly stores 7.
    SendMessageW(Item(7013), CB_SETCURSEL, WPARAM(-1), 0);
    GKey927ComboWrapper* combo = nullptr;
    for (size_t i = 0; i < page_->GroupCount(); ++i)
        if (auto* found = dynamic_cast<GKey927ComboWrapper*>(page_->GroupAt(i)))
            combo = found;
    ASSERT_NE(combo, nullptr);
    combo->OnCommand();
    EXPECT_EQ(Setting(927), 7) << "no selection";
}

TEST_F(DocumentOptionsTest, TheReferenceConfigurationsAreChosenByPosition) {
    OpenPage(7000, 600);
    // The reference configuration holds three entries, and the settings start on the first.
    ASSERT_EQ(SendMessageW(Item(7013), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(7013), String(12150)) << "the settings hold the first";
    desktop::choose(Item(7013), 2);
    EXPECT_EQ(Setting(927), 8002);
    EXPECT_EQ(Setting(kMultiloom), 1) << "the entry's values, though its id is a string id";
    EXPECT_EQ(Setting(kWorkArea), 1157);
    desktop::choose(Item(7013), 0);
    EXPECT_EQ(Setting(kMultiloom), 0);
    EXPECT_EQ(Setting(kWorkArea), 414);
}

TEST_F(DocumentOptionsTest, CollationNeedsTheMultiloomAndMemory) {
    Set(kMultiloom, 1);
    Set(kMemory, 32);
    Set(310, 1);
    Set(292, 1);
    // Memory 32 with the Multiloom disables collation, and opening the page clears 310.
    OpenPage(7000, 600);
    EXPECT_FALSE(Enabled(7024));
    EXPECT_FALSE(Checked(7024));
    EXPECT_EQ(Setting(310), 0) << "collation the printer cannot do is cleared";
    Set(kMemory, 128);
    Set(292, 0);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_TRUE(Enabled(7024));
    // The collation box writes 310 and 292 together.
    desktop::click(Item(7024));
    EXPECT_EQ(Setting(310), 1);
    EXPECT_EQ(Setting(292), 1);
    desktop::click(Item(7024));
    EXPECT_EQ(Setting(310), 0);
    EXPECT_EQ(Setting(292), 0);

    Set(308, 0);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    desktop::click(Item(7023));
    EXPECT_EQ(Setting(308), 1) << "the duplex unit";
    EXPECT_TRUE(Checked(7023));
}

TEST_F(DocumentOptionsTest, TheDuplexUnitAndUpdateNowFollowTheConfigurationStatus) {
    // 0 no link to the printer, 1 a link, 2 the configuration came from the printer.
    struct Case {
        SHORT status;
        bool unitEnabled, updateEnabled;
    } cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {0, true, false}};
    Set(308, 0);
    Set(keys::kDeviceQueryStatus, 0);
    OpenPage(7000, 600);
    for (const Case& c : cases) {
        Set(keys::kDeviceQueryStatus, c.status);
        static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
        EXPECT_TRUE(Visible(7023)) << c.status;
        EXPECT_EQ(Enabled(7023), c.unitEnabled) << c.status;
        EXPECT_EQ(Enabled(7052), c.updateEnabled) << c.status;
    }
    Set(keys::kDeviceQueryStatus, 1);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    desktop::click(Item(7023));
    EXPECT_EQ(Setting(308), 1);
    desktop::click(Item(7023));
    EXPECT_EQ(Setting(308), 0);
}

// --- Hints ----------------------------------------------------------------------------------

TEST_F(DocumentOptionsTest, AHintShowsForLockedFeaturesAndInformationTexts) {
    struct Case {
        DWORD access;
        SHORT lock;
        SHORT reason;
        SHORT state;
    } cases[] = {{1, 1, 5111, 2}, {0, 1, 11902, 2}, {0, 1, 5111, 0}, {0, 0, 5301, 0},
                 {0, 0, 5108, 2}, {0, 0, 0, 2},     {0, 2, 5111, 2}};
    for (const Case& c : cases) {
        host_.accessMode = c.access;
        // Feature 29 reads its lock at 0x40000000 + 28 and its reason at 0x40000000 + 29.
        SetInterlock(0x4000001C, c.lock);
        SetInterlock(0x4000001D, c.reason);
        EXPECT_EQ(GFixedPairItem::ForFeature(&Session(), 29)->State(), c.state)
            << c.access << " " << c.lock << " " << c.reason;
    }
}

TEST_F(DocumentOptionsTest, TheBoundCheckBoxesTakeTheirLocks) {
    SetInterlock(keys::kTrueTypeAsBitmapsLock, 1);
    EXPECT_EQ(GKey293Feature(&Session()).State(), 1) << "rule 77's lock";
    EXPECT_EQ(GKey277Feature(&Session()).State(), 0) << "never locked";
    struct Case {
        SHORT multiloom, memory, state;
    } cases[] = {{1, 64, 0}, {1, 63, 1}, {0, 128, 1}, {1, 128, 0}};
    for (const Case& c : cases) {
        Set(kMultiloom, c.multiloom);
        Set(kMemory, c.memory);
        EXPECT_EQ(GKey310Feature(&Session()).State(), c.state) << c.multiloom << " " << c.memory;
    }
}

TEST_F(DocumentOptionsTest, ClickingAHintExplainsTheLock) {
    SetInterlock(0x4000001C, 1);
    SetInterlock(0x4000001D, 5111);
    OpenPage(3000, 300);
    EXPECT_TRUE(Visible(3013));
    machine::clearMessageBoxes();
    desktop::click(Item(3013));
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, String(5111));
    EXPECT_EQ(boxes[0].caption, u"Подсказка");
    // Style 0x40 is MB_ICONINFORMATION.
    EXPECT_EQ(boxes[0].style, 0x40u);
    const HCURSOR hand = LoadCursorW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(11270));
    ASSERT_NE(hand, nullptr);
    SetCursor(nullptr);
    // Cleared first, so a result of 1 shows that the page itself handled WM_SETCURSOR over the
    // hint.
    SetWindowLongW(window_, DWLP_MSGRESULT, 0);
    SendMessageW(window_, WM_SETCURSOR, WPARAM(Item(3013)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(GetWindowLongW(window_, DWLP_MSGRESULT), 1);

    SetInterlock(0x4000001C, 0);
    SetInterlock(0x4000001D, 0);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_FALSE(Visible(3013)) << "a free feature needs no hint";
}

// Each hint button explains the lock of the feature it stands beside: locking one feature
// shows its hint and no other of the page.
TEST_F(DocumentOptionsTest, EachHintShowsTheLockOfTheFeatureBesideIt) {
    struct Hint {
        int control;
        uint32_t feature;
    };
    struct Page {
        WORD templateId, helpId;
        std::vector<Hint> hints;
    } pages[] = {
        {3000, 300, {{3013, 29}, {3018, 41}, {3026, 47}}},
        {6000, 500, {{6025, 44}, {6026, 50}, {6014, 74}}},
        {4000, 400, {{4026, 117}}},
        {7000, 600, {{7021, 62}, {7025, 146}}},
    };
    for (const Page& page : pages) {
        OpenPage(page.templateId, page.helpId);
        for (const Hint& locked : page.hints) {
            for (const Hint& hint : page.hints) {
                const bool on = hint.feature == locked.feature;
                // For each hint, the lock sits at feature - 1 and the reason at feature. Only the
                // feature under test gets lock 1 and reason 5108.
                SetInterlock(0x40000000 + hint.feature - 1, on ? 1 : 0);
                SetInterlock(0x40000000 + hint.feature, on ? 5108 : 0);
            }
            static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
            for (const Hint& hint : page.hints)
                EXPECT_EQ(Visible(hint.control), hint.feature == locked.feature)
                    << "page " << page.templateId << ": feature " << locked.feature
                    << " locked, hint " << hint.control;
        }
        for (const Hint& hint : page.hints) {
            SetInterlock(0x40000000 + hint.feature - 1, 0);
            SetInterlock(0x40000000 + hint.feature, 0);
        }
        // The next page takes the fixture's place: this one goes first, windows and all.
        DestroyWindow(window_);
        DestroyWindow(frame_);
        window_ = frame_ = nullptr;
        page_.reset();
    }
}

// --- Quality presets ------------------------------------------------------------------------

class QualityPresetTest : public DocumentOptionsTest {
protected:
    void SetUp() override {
        DocumentOptionsTest::SetUp();
        RemoveCapability(keys::kFactoryPreset0);
        auto preset = std::make_unique<GAttributeComposite>(keys::kFactoryPreset0);
        // Factory preset 0, holding seven values plus a 600 by 600 resolution composite.
        for (auto [key, value] : {std::pair<uint32_t, SHORT>{218, 1},
                                  {221, 0},
                                  {443, 3},
                                  {219, 2},
                                  {242, 1},
                                  {220, 0},
                                  {589, 5}})
            preset->AddChild(std::make_unique<GValueAttribute>(value, key));
        auto resolution = std::make_unique<GAttributeComposite>(222);
        resolution->AddChild(std::make_unique<GValueAttribute>(SHORT(600), 223));
        resolution->AddChild(std::make_unique<GValueAttribute>(SHORT(600), 224));
        preset->AddChild(std::move(resolution));
        driver_->GetConfiguration()->AddChild(std::move(preset));
        // Every setting the preset touches starts at 7, so nothing matches the preset before it is
        // applied.
        for (uint32_t key : {250u, 277u, 442u, 251u, 255u, 293u, 585u})
            Set(key, 7);
    }
};

TEST_F(QualityPresetTest, TheDefaultPresetIsRecognisedOnceApplied) {
    GQualityPresetItem item(&Session());
    EXPECT_EQ(item.IsDefault(), 0);
    item.ApplyPreset(0);
    EXPECT_EQ(Setting(250), 4) << "a positive quality counts as 4";
    EXPECT_EQ(Setting(251), 2);
    EXPECT_EQ(Setting(585), 5);
    EXPECT_EQ(item.IsDefault(), 1);
    // A setting of -1 still counts as matching, while 4 against the preset's 3 does not.
    Set(442, -1);
    EXPECT_EQ(item.IsDefault(), 1) << "-1 matches any preset value";
    Set(442, 4);
    EXPECT_EQ(item.IsDefault(), 0);

    // SaveCustom keeps 442 at 4. Preset 0 then restores the factory 3, and preset 1 brings back
    // the saved 4.
    item.SaveCustom();
    item.ApplyPreset(0);
    EXPECT_EQ(Setting(442), 3);
    item.ApplyPreset(1);
    EXPECT_EQ(Setting(442), 4) << "the user's own preset comes back";
}

TEST_F(QualityPresetTest, TheFinishingRadiosSwitchPresetsAndTheNoteFollows) {
    GQualityPresetItem(&Session()).ApplyPreset(0);
    Set(442, 4);
    GQualityPresetItem(&Session()).SaveCustom();
    GQualityPresetItem(&Session()).ApplyPreset(0);
    OpenPage(3000, 300);
    // Radio 3031 selects the factory preset and 3033 the user's own.
    EXPECT_TRUE(Checked(3031));
    desktop::click(Item(3033));
    EXPECT_EQ(Setting(442), 4) << "the user's preset";
    EXPECT_TRUE(Checked(3033));
    desktop::click(Item(3031));
    EXPECT_EQ(Setting(442), 3) << "the factory preset";

    // The note is on the options dialog of the page: shown here on the page's own static.
    const GControlEntry table[] = {{3027, 0}, {0, 0}};
    GDefaultSettingNoteWrapper note(std::make_unique<GQualityPresetItem>(&Session()), table);
    note.Attach(window_);
    note.UpdateControls(1);
    // Note text 11903 is shown on the factory preset, and 11908 once a setting differs from it.
    EXPECT_EQ(Text(3027), String(11903));
    Set(442, 4);
    note.UpdateControls(1);
    EXPECT_EQ(Text(3027), String(11908));
}

// The finishing radios and the options button read the presets alike.
TEST_F(QualityPresetTest, TheRadiosAndTheOptionsButtonShareOnePresetTable) {
    GQualityPresetItem item(&Session());
    GQualityPresetFeature presets(&Session());
    item.ApplyPreset(0);
    struct Case {
        uint32_t key;
        SHORT value;
        bool factory;
    } cases[] = {{250, 2, true}, {250, 0, false}, {250, 4, true}, {442, 4, false}};
    for (const Case& c : cases) {
        Set(c.key, c.value);
        EXPECT_EQ(item.IsDefault(), c.factory ? 1 : 0) << c.key << " = " << c.value;
        EXPECT_EQ(presets.Preset(), c.factory ? 0 : 2) << c.key << " = " << c.value;
    }
    // Without a custom preset yet, the one the options dialog keeps is made, and the
    // radios bring it back.
    Remove(keys::kCustomPreset);
    // With no custom preset stored, CopyOut makes one from the current settings, which preset 1
    // then restores.
    presets.CopyOut();
    item.ApplyPreset(0);
    EXPECT_EQ(Setting(442), 3);
    item.ApplyPreset(1);
    EXPECT_EQ(Setting(442), 4);
    EXPECT_EQ(Setting(250), 4);
}

// The quality options dialog as the user meets it: the note tells whether the factory preset
// is in use, the boxes write their settings, and rule 77's lock disables the TrueType box
// and shows the hint that tells why.
TEST_F(QualityPresetTest, TheOptionsDialogCarriesTheNoteTheBoxesAndTheTrueTypeHint) {
    GQualityPresetItem(&Session()).ApplyPreset(0);
    SetInterlock(keys::kTrueTypeAsBitmapsLock, 0);
    SetInterlock(keys::kTrueTypeAsBitmapsLock + 1, 0);
    ASSERT_NE(Open(MakeQualityOptionsDialog(Session(), nullptr)), nullptr);
    EXPECT_EQ(Text(9002), String(11903));
    EXPECT_FALSE(Checked(9015));
    EXPECT_FALSE(Checked(3021));
    EXPECT_FALSE(Visible(3023)) << "a free feature needs no hint";

    // Box 9015 writes 277 and box 3021 writes 293. The note switches between 11903 and 11908 as
    // the settings leave or rejoin the factory preset.
    desktop::click(Item(9015));
    EXPECT_EQ(Setting(277), 1);
    EXPECT_EQ(Text(9002), String(11908)) << "off the factory preset";
    desktop::click(Item(9015));
    EXPECT_EQ(Setting(277), 0);
    EXPECT_EQ(Text(9002), String(11903)) << "back on the factory preset";
    desktop::click(Item(3021));
    EXPECT_EQ(Setting(293), 1);
    EXPECT_EQ(Text(9002), String(11908));

    SetInterlock(keys::kTrueTypeAsBitmapsLock, 1);
    // With reason 5153 set, the hint's message box shows that text under caption 11901.
    SetInterlock(keys::kTrueTypeAsBitmapsLock + 1, 5153);
    static_cast<GDialogBase*>(page_.get())->UpdateAll(1);
    EXPECT_FALSE(Enabled(3021));
    ASSERT_TRUE(Visible(3023));
    machine::clearMessageBoxes();
    desktop::click(Item(3023));
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, String(5153));
    EXPECT_EQ(boxes[0].caption, String(11901));
}

// --- The debug template ---------------------------------------------------------------------

TEST_F(DocumentOptionsTest, TheDebugTemplateChoosesTheCompression) {
    Set(297, 1);
    auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 10000,
                                                &Session(), 1, 0);
    GPageBuild build{*page, Session(), nullptr};
    GDocumentOptionsBuild::AddDebugGroups(build);
    ASSERT_NE(Open(std::move(page)), nullptr);
    // Setting 297 at 1 checks 10022. Clicking 10021 stores 0.
    EXPECT_TRUE(Checked(10022));
    desktop::click(Item(10021));
    EXPECT_EQ(Setting(297), 0);
    desktop::click(Item(10022));
    EXPECT_EQ(Setting(297), 1);
}

} // namespace
