// The forms page (12000), the output bin of the destination page (4000) and the accessories
// of the configuration page (7000), used as a person uses them, with the rules that keep the
// document's paper in line with the tray assignments. Each case changes its own copy of the
// reference printer's paper-handling devices: installs or removes accessories, trays, bins.
#include "tests/ui/pages/PageFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GAccessoryWrappers.h"
#include "ui/pages/GFormToTrayWrapper.h"
#include "ui/pages/GOutputBinWrapper.h"
#include "ui/pages/GPaperDevices.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pagetest;

constexpr uint32_t kSource = 258;
constexpr uint32_t kPaperSize = 260;
constexpr uint32_t kMediaType = 261;
constexpr uint32_t kOtherMediaType = 262;
constexpr uint32_t kOtherSource = 263;
constexpr uint32_t kOwnFirstPaper = 264;
constexpr uint32_t kOtherSizeOn = 270;
constexpr uint32_t kOtherSize = 272;
constexpr uint32_t kBin = 248;
constexpr uint32_t kBinName = 240;
constexpr uint32_t kStapler = 278;
constexpr uint32_t kOptionsMode = 313;
constexpr uint32_t kFeeder = 315;
constexpr uint32_t kOutputAccessory = 316;
constexpr uint32_t kAccessoryModel = 213;
constexpr uint32_t kSelectedTray = 511;
constexpr uint32_t kModelLock = 0x4000005A;

class FormsAndBinsTest : public PageTest {
protected:
    // Builds the page for the template id with the builder registered for that id, then opens it.
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on and
    // reports its own failures as well.
    void OpenPage(WORD templateId) {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    templateId, &Session(), 1, 0);
        GPageBuilders::Builder builder = GPageBuilders::Find(templateId);
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    // Walks every paper-handling device of the session and keeps the last one whose name matches,
    // since the loop never stops early. It returns null when no name matches, and the callers
    // assert on that.
    GPaperHandlingDevice* Device(const char* name) {
        GPaperHandlingDevice* found = nullptr;
        GPaperDevices::ForEachDevice(Session(), [&](GPaperHandlingDevice& device) {
            if (device.GetName() == KvCString(name))
                found = &device;
        });
        return found;
    }
    // Gives the device's currently selected model, which the tests extend with trays and bins, or
    // null when no device has that name.
    MPersistentObject* Model(const char* name) {
        GPaperHandlingDevice* device = Device(name);
        return device ? device->GetModel(device->GetSelectedModel()) : nullptr;
    }
    // The device is looked up again for the call below, because the assert only checks that it
    // exists.
    void Install(const char* name, bool installed) {
        ASSERT_NE(Device(name), nullptr) << name;
        // A built-in device refuses: it stays installed, as the tests that make it optional
        // first rely on.
        (void)Device(name)->SetInstalled(installed ? 1 : 0);
    }
    // The form-to-tray database is the session settings' child with key 510, and every assignment
    // the tests check is read back from it.
    GFormToTrayDatabase* Database() {
        return MClassCast<GFormToTrayDatabase>(Session().Settings()->FindByKey(510));
    }
    // CB_GETCURSEL returns CB_ERR (-1) when nothing is selected, so this gives -1 then rather than
    // asking for item data at a bad index.
    LPARAM SelectedData(int id) {
        const LRESULT index = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
        return index < 0 ? -1 : SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(index), 0);
    }
    // Picks an entry by its item data instead of its position, so a case names media and tray ids
    // and not places in the list. A missing entry fails with the control id and the data that was
    // sought.
    void Choose(int id, LPARAM data) {
        const std::vector<LPARAM> all = ComboData(id);
        const auto at = std::find(all.begin(), all.end(), data);
        ASSERT_NE(at, all.end()) << "control " << id << " offers " << data;
        desktop::choose(Item(id), int(at - all.begin()));
    }
    std::string Narrow(uint32_t key) {
        KvCString text;
        if (!Session().MakeAccessor().GetNarrowString(key, text))
            return "<none>";
        return std::string(text.data(), text.length());
    }
    void SetNarrow(uint32_t key, const char* text) {
        ASSERT_TRUE(Session().MakeAccessor().SetNarrowString(key, KvCString(text)));
    }
    void Set(uint32_t key, SHORT value) {
        ASSERT_TRUE(Session().MakeAccessor().SetValue(key, value));
    }
    // The return value of GetValue is ignored, so -999 stays when the interlock accessor has no
    // value for the key.
    SHORT Lock(uint32_t key) {
        SHORT value = -999;
        Session().MakeInterlockAccessor().GetValue(key, value);
        return value;
    }
    // Loads the same resource string the page loads, so the expectations need not spell out
    // localized texts.
    static std::u16string Str(UINT id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
    // Settles the session as a change of the user's would.
    void Settle() {
        // Set writes without settling, so the cases call this after their writes to let registered
        // rules correct the values, as they would after an edit in the dialog.
        Session().BeginChange(nullptr);
        Session().SettleChanges(1);
        Session().EndChange();
    }
};

// --- The forms page -------------------------------------------------------------------------

TEST_F(FormsAndBinsTest, ATrayWithTheDefaultPairShowsNotGivenInBothCombos) {
    // On the reference printer the tray combo lists 6 before 1 and opens on 6. The size combo sits
    // on data 0 because no form has an assignment yet.
    OpenPage(12000);
    EXPECT_EQ(ComboData(12003), (std::vector<LPARAM>{6, 1})) << "the installed trays";
    EXPECT_EQ(SelectedData(12003), 6);
    EXPECT_EQ(SelectedData(12006), 0);
    EXPECT_EQ(SelectedData(12008), 11913);
    EXPECT_EQ(ComboTexts(12006).front(), u"Не указано");
    EXPECT_EQ(ComboTexts(12008).front(), u"Не указано");
}

TEST_F(FormsAndBinsTest, ASizeChosenWithoutATypeKeepsTheTypeNotGiven) {
    OpenPage(12000);
    // Choosing a size for tray 6 creates its entry: the form maps to media id 23, and its second
    // value keeps 11913, the data the type combo showed.
    Choose(12006, 23); // A4, by its media id
    ASSERT_TRUE(Database()->HasForm(6));
    EXPECT_EQ(Database()->GetTrayForForm(6), 23);
    EXPECT_EQ(Database()->GetSecondValueForForm(6), 11913);
    // Back to no size: the type goes back to not given too.
    Choose(12008, 11102);
    Choose(12006, 0);
    EXPECT_EQ(SelectedData(12008), 11913);
    EXPECT_EQ(Database()->GetTrayForForm(6), 0);
    EXPECT_EQ(Database()->GetSecondValueForForm(6), 11913);
}

TEST_F(FormsAndBinsTest, ATypeChosenWithoutASizeTakesTheDefaultPaper) {
    OpenPage(12000);
    // Choosing a tray in the combo is stored at once in kSelectedTray, which is what the page
    // reopens on.
    Choose(12003, 1);
    EXPECT_EQ(Setting(kSelectedTray), 1);
    // Tray 1 has no size yet, so choosing type 11102 fills the size from the driver's word. If
    // QueryDriverWord returned 23, the size combo and the database would both read 23.
    Choose(12008, 11102);
    const WORD paper = Session().QueryDriverWord();
    EXPECT_EQ(SelectedData(12006), LPARAM(paper));
    EXPECT_EQ(Database()->GetTrayForForm(1), paper);
    EXPECT_EQ(Database()->GetSecondValueForForm(1), 11102);
    // Only the tray shown gains an entry; tray 6 is untouched.
    EXPECT_FALSE(Database()->HasForm(6));
}

TEST_F(FormsAndBinsTest, TrayOneTakesOnlyItsSizesAndNoCardStockOrLabels) {
    OpenPage(12000);
    // The lists before any tray is chosen serve as the full sets that tray 1's lists are compared
    // with.
    const std::vector<LPARAM> anySize = ComboData(12006);
    const std::vector<LPARAM> anyType = ComboData(12008);
    EXPECT_NE(std::find(anyType.begin(), anyType.end(), 11111), anyType.end());
    EXPECT_NE(std::find(anyType.begin(), anyType.end(), 11107), anyType.end());
    Choose(12003, 1);
    const std::vector<LPARAM> sizes = ComboData(12006);
    // With tray 1, every size must be in trayOneSizes and the list starts at 0. The types must
    // equal the full list minus 11111 and 11107, in the same order.
    EXPECT_LT(sizes.size(), anySize.size());
    const std::vector<LPARAM> trayOneSizes = {0, 1, 6, 17, 23, 27, 40, 56};
    for (LPARAM size : sizes)
        EXPECT_NE(std::find(trayOneSizes.begin(), trayOneSizes.end(), size), trayOneSizes.end())
            << size;
    EXPECT_EQ(sizes.front(), 0);
    std::vector<LPARAM> types = ComboData(12008);
    std::vector<LPARAM> expected = anyType;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](LPARAM t) { return t == 11111 || t == 11107; }),
                   expected.end());
    EXPECT_EQ(types, expected);
}

TEST_F(FormsAndBinsTest, TheUsersMediaNamesFollowTheTypes) {
    // Six user media names added before the page opens become the last six type entries. They
    // carry consecutive data 11139 to 11144 in the order added, and the last entry's text is the
    // name itself, "Grey".
    auto* names = MClassCast<GAttributeComposite>(Session().FindUserMediaNames());
    ASSERT_NE(names, nullptr);
    for (const char* name : {"Blue", "Green", "Red", "Gold", "Silver", "Grey"})
        names->AddChild(new GStringAttribute(name, 0));
    OpenPage(12000);
    std::vector<LPARAM> types = ComboData(12008);
    ASSERT_GE(types.size(), 6u);
    EXPECT_EQ(std::vector<LPARAM>(types.end() - 6, types.end()),
              (std::vector<LPARAM>{11139, 11140, 11141, 11142, 11143, 11144}));
    EXPECT_EQ(ComboTexts(12008).back(), u"Grey");
}

TEST_F(FormsAndBinsTest, TraysEighteenAndNineteenAreNeverListed) {
    // Trays 18 and 19 are added to the standard input model, and 18 is stored as the selected
    // tray. The combo still offers only 6 and 1, and opening the page rewrites the stored 18 as 6.
    auto* model = Model("STANDARD INPUT");
    ASSERT_NE(model, nullptr);
    model->AddChild(new GTray("Second slot", 18, 0));
    model->AddChild(new GTray("Automatic", 19, 0));
    Set(kSelectedTray, 18);
    OpenPage(12000);
    EXPECT_EQ(ComboData(12003), (std::vector<LPARAM>{6, 1}));
    EXPECT_EQ(SelectedData(12003), 6) << "a stored 18 shows the multi-purpose tray";
    EXPECT_EQ(Setting(kSelectedTray), 6);
}

TEST_F(FormsAndBinsTest, ClearAllEmptiesTheDatabase) {
    OpenPage(12000);
    // Tray 6 gets size 23 and tray 1 gets size 1, so there are two associations before the button
    // is clicked.
    Choose(12006, 23);
    Choose(12003, 1);
    Choose(12006, 1);
    ASSERT_EQ(Database()->GetAssociations().ChildCount(), 2u);
    // The button empties the association list and puts both combos of the shown tray back on their
    // unassigned data, 0 and 11913.
    desktop::click(Item(12009));
    EXPECT_EQ(Database()->GetAssociations().ChildCount(), 0u);
    EXPECT_EQ(SelectedData(12006), 0);
    EXPECT_EQ(SelectedData(12008), 11913);
}

TEST_F(FormsAndBinsTest, ReadOnlySheetsChangeNothing) {
    // With read-only access the notifications are sent straight to the page window, which reaches
    // the handlers whatever state the controls are in. Neither the database nor the session's
    // change records may move.
    host_.accessMode = 1; // read-only
    OpenPage(12000);
    for (int id : {12003, 12006, 12008})
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(Item(id)));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(12009, BN_CLICKED), LPARAM(Item(12009)));
    EXPECT_EQ(Database()->GetAssociations().ChildCount(), 0u);
    EXPECT_TRUE(Session().ChangeRecords().empty());
}

TEST_F(FormsAndBinsTest, AnAssignmentIsOneChangeACancelTakesBack) {
    // Assigning through the item inside one change adds exactly one change record, and reverting
    // it removes the form again.
    GFormMediaItem item(&Session());
    Session().BeginChange(nullptr);
    item.SetAssignment(1, 23, 11102);
    EXPECT_EQ(Session().ChangeRecords().size(), 1u);
    Session().RevertChanges();
    Session().EndChange();
    EXPECT_FALSE(Database()->HasForm(1));
}

// --- Rules 83 and 441 ------------------------------------------------------------------------

TEST_F(FormsAndBinsTest, AssignedTraysTakeThePaperSourcesAway) {
    // Registers the interlock rules so that Settle applies them. Without assignments the first
    // settle leaves source 1 as written.
    RegisterInterlockRules(Session());
    Set(kSource, 1);
    Set(kOtherSource, 6);
    Settle();
    EXPECT_EQ(Setting(kSource), 1) << "without assignments the sources are free";

    // One assignment plus kOwnFirstPaper at 1 makes the settle force both sources to 19 and set
    // both interlock values to 1.
    GFormMediaItem(&Session()).SetAssignment(1, 23, 11102);
    Set(kOwnFirstPaper, 1);
    Settle();
    EXPECT_EQ(Setting(kSource), 19);
    EXPECT_EQ(Setting(kOtherSource), 19);
    EXPECT_EQ(Lock(0x40000052), 1);
    EXPECT_EQ(Lock(0x40000053), 1);

    // The clear is settled before the source is written again, so the rules see an empty database
    // when 1 is set.
    GFormMediaItem(&Session()).ClearAssignments();
    Settle();
    Set(kSource, 1);
    Settle();
    EXPECT_EQ(Setting(kSource), 1) << "after clearing all, the sources are free again";
}

TEST_F(FormsAndBinsTest, OnlyTheOtherPagesSourceOfADistinctFirstPageIsForced) {
    RegisterInterlockRules(Session());
    // With kOwnFirstPaper at 0 only kSource is forced to 19, and kOtherSource keeps its 6.
    GFormMediaItem(&Session()).SetAssignment(1, 23, 11102);
    Set(kOwnFirstPaper, 0);
    Set(kOtherSource, 6);
    Settle();
    EXPECT_EQ(Setting(kSource), 19);
    EXPECT_EQ(Setting(kOtherSource), 6);
}

TEST_F(FormsAndBinsTest, APaperNoTrayHoldsBecomesTheFirstAssignedSize) {
    RegisterInterlockRules(Session());
    // Tray 1 holds only size 23, so a paper size of 1 is replaced by 23 and kOtherSizeOn is
    // switched off. A size that is already assigned stays as written.
    GFormMediaItem(&Session()).SetAssignment(1, 23, 11913);
    Set(kPaperSize, 1);
    Set(kOtherSizeOn, 1);
    Set(kOtherSize, 6);
    Settle();
    EXPECT_EQ(Setting(kPaperSize), 23);
    EXPECT_EQ(Setting(kOtherSizeOn), 0);
    Set(kPaperSize, 23);
    Settle();
    EXPECT_EQ(Setting(kPaperSize), 23) << "an assigned size stays";
}

TEST_F(FormsAndBinsTest, ATypeNoTrayHoldsForThePaperBecomesAutomatic) {
    RegisterInterlockRules(Session());
    // Tray 1 holds size 23 with type 11102, and the paper is 23. Each case writes both type
    // strings and settles. In the table only "Plain" survives and other names empty out:
    // "Labels"/"Plain" becomes ""/"Plain", and ""/"Rough" becomes ""/"".
    GFormMediaItem(&Session()).SetAssignment(1, 23, 11102);
    Set(kPaperSize, 23);
    Set(kOwnFirstPaper, 1);
    struct Case {
        const char* first;
        const char* other;
        const char* firstAfter;
        const char* otherAfter;
    };
    for (const Case& c : {Case{"Plain", "Labels", "Plain", ""},
                          Case{"Labels", "Plain", "", "Plain"}, Case{"", "Rough", "", ""}}) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.other);
        SetNarrow(kMediaType, c.first);
        SetNarrow(kOtherMediaType, c.other);
        Settle();
        EXPECT_EQ(Narrow(kMediaType), c.firstAfter);
        EXPECT_EQ(Narrow(kOtherMediaType), c.otherAfter);
    }
}

TEST_F(FormsAndBinsTest, TheHeldJobsFollowTheDisk) {
    RegisterInterlockRules(Session());
    MPersistentObject* defaults = Session().DefaultSettings();
    // The printer's defaults must start without key 441, so the 7 added here is the only value the
    // settle can copy.
    ASSERT_EQ(defaults->FindByKey(441), nullptr);
    defaults->AddChild(new GValueAttribute(7, 441));
    // The reference settings keep no held-jobs value of their own: a printer that has one.
    host_.settings->AddChild(new GValueAttribute(0, 441));
    // With 239 at 1 the settle replaces the 0 in the settings with the defaults' 7.
    Set(239, 1);
    Settle();
    EXPECT_EQ(Setting(441), 7) << "with the disk, from the printer's defaults";

    // The defaults gain 1 under 519. Then 287 is set to 1 and 239 to 0, and the settle clears 287.
    defaults->AddChild(new GValueAttribute(1, 519));
    Set(287, 1);
    Set(239, 0);
    Settle();
    EXPECT_EQ(Setting(287), 0) << "no job storage without the disk the printer needs";
}

// --- Output bins -------------------------------------------------------------------------------

TEST_F(FormsAndBinsTest, BinsAreListedByTheIndexTheSettingsKeep) {
    // Bins with ids 5, 70 and 71 are added to the stacker's model. None of them appears in the
    // expected list, which holds 1, 30 to 33 and 59.
    Install("STACKMERE 4-BIN", true);
    auto* stacker = Model("STACKMERE 4-BIN");
    stacker->AddChild(new GBin("Other", 5, 0));
    stacker->AddChild(new GBin("Last", 70, 0));
    stacker->AddChild(new GBin("Beyond", 71, 0));
    // Setting 240 is free job-control text: choosing a bin leaves it alone.
    host_.settings->AddChild(new GStringAttribute("free text", kBinName));
    OpenPage(4000);
    EXPECT_EQ(ComboData(4022), (std::vector<LPARAM>{1, 30, 31, 32, 33, 59}));
    // The second bin combo offers only the absent entry and stays disabled.
    EXPECT_EQ(ComboTexts(4024), std::vector<std::u16string>{u"(Отсутствует)"});
    EXPECT_FALSE(IsWindowEnabled(Item(4024)));
    // Choosing data 31 writes 31 to kBin and leaves the text under kBinName as it was.
    Choose(4022, 31);
    EXPECT_EQ(Setting(kBin), 31);
    EXPECT_EQ(Narrow(kBinName), "free text");
}

TEST_F(FormsAndBinsTest, TheStandardBinWithoutANameShowsItsOwnText) {
    // Clearing the standard bin's display string makes the combo's only entry resource string
    // 11200.
    auto* bin = MClassCast<GBin>(Model("STANDARD OUTPUT")->FindByClassId(GBin::kClassId));
    ASSERT_NE(bin, nullptr);
    bin->SetDisplayString(GDisplayString());
    OpenPage(4000);
    EXPECT_EQ(ComboTexts(4022), std::vector<std::u16string>{Str(11200)});
}

TEST_F(FormsAndBinsTest, APrinterWithoutOutputDevicesStoresTheFirstBin) {
    // The first removal is refused while the device is built-in. Once it is made optional, the
    // removal must succeed.
    Install("STANDARD OUTPUT", false);
    Device("STANDARD OUTPUT")->SetOptional(1);
    ASSERT_TRUE(Device("STANDARD OUTPUT")->SetInstalled(0));
    // With no output device the combo is empty, yet a selection change still stores 1 over the
    // stored 5.
    Set(kBin, 5);
    OpenPage(4000);
    EXPECT_TRUE(ComboData(4022).empty());
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(4022, CBN_SELCHANGE), LPARAM(Item(4022)));
    EXPECT_EQ(Setting(kBin), 1);
}

// --- Accessories -----------------------------------------------------------------------------

TEST_F(FormsAndBinsTest, AccessoriesTheModuleKnowsShowTheirOwnNames) {
    // The empty name maps to the absent text and known accessories map to their module texts. A
    // name the module does not know is shown unchanged.
    struct Case {
        const char* device;
        std::u16string shown;
    };
    for (const Case& c : {Case{"", u"(Отсутствует)"}, Case{"XXXX1", u"Лоток Tarn на 500 листов"},
                          Case{"STACKMERE 4-BIN", u"Stackmere 44 (4 по 500 листов)"},
                          Case{"STACKMERE 6-BIN", u"Stackmere 66 (6 по 500 листов)"},
                          Case{"OTHER FEEDER", u"OTHER FEEDER"}}) {
        const KvWString shown = AccessoryDisplayName(KvCString(c.device));
        EXPECT_EQ(std::u16string(shown.data(), shown.length()), c.shown) << c.device;
    }
}

TEST_F(FormsAndBinsTest, AnotherFeederFreesThePaperSourcesAndDropsItsTrays) {
    // Sources 1 and 2, kOwnFirstPaper on, and assignments for trays 2 and 1 are set before the
    // feeder is chosen.
    Install("XXXX1", true);
    Set(kSource, 1);
    Set(kOtherSource, 2);
    Set(kOwnFirstPaper, 1);
    GFormMediaItem(&Session()).SetAssignment(2, 23, 11102);
    GFormMediaItem(&Session()).SetAssignment(1, 1, 11913);
    OpenPage(7000);
    EXPECT_EQ(ComboTexts(7037),
              (std::vector<std::u16string>{u"(Отсутствует)", u"Лоток Tarn на 500 листов"}));
    // Choosing the feeder stores its name, forces both sources to 19 and kOwnFirstPaper to 0, and
    // keeps tray 2's assignment.
    Choose(7037, 1);
    EXPECT_EQ(Narrow(kFeeder), "XXXX1");
    EXPECT_EQ(Setting(kSource), 19);
    EXPECT_EQ(Setting(kOtherSource), 19);
    EXPECT_EQ(Setting(kOwnFirstPaper), 0);
    EXPECT_TRUE(Database()->HasForm(2)) << "its tray is installed";

    // The feeder goes; the driver has taken it out of the installed devices.
    Install("XXXX1", false);
    // Choosing none empties the feeder name and drops tray 2's assignment, while tray 1's
    // assignment stays.
    Choose(7037, 0);
    EXPECT_EQ(Narrow(kFeeder), "");
    EXPECT_FALSE(Database()->HasForm(2));
    EXPECT_TRUE(Database()->HasForm(1));
}

TEST_F(FormsAndBinsTest, ACancelBringsTheFeederBackWithItsAssignments) {
    // Removing the feeder inside a change drops tray 2's assignment. The revert brings back both
    // the name and the assignment, so both were part of that one change.
    SetNarrow(kFeeder, "XXXX1");
    GFormMediaItem(&Session()).SetAssignment(2, 23, 11102);
    GAccessoryNamesItem feeder(&Session());
    Session().BeginChange(nullptr);
    feeder.SetFeeder(KvCString());
    ASSERT_FALSE(Database()->HasForm(2));
    Session().RevertChanges();
    Session().EndChange();
    EXPECT_EQ(Narrow(kFeeder), "XXXX1");
    EXPECT_TRUE(Database()->HasForm(2));
}

TEST_F(FormsAndBinsTest, AnotherOutputAccessoryForgetsTheBinStaplerAndMailboxes) {
    // The bin, the stapler, the model interlock value and one mailbox name are set before the page
    // opens, so the choice below is what resets them.
    Set(kBin, 31);
    Set(kStapler, 1);
    Session().MakeInterlockAccessor().CreateValue(kModelLock, 1);
    Session().FindMailboxNames()->AddChild(new GStringAttribute("Mine", 0));
    OpenPage(7000);
    EXPECT_EQ(ComboTexts(7033), (std::vector<std::u16string>{u"(Отсутствует)", Str(11180)}))
        << "the stacker by its display string";
    // Choosing the stacker stores its name and model 4, resets the bin to 1, the stapler to 0 and
    // the interlock value to 0, and empties the mailbox names.
    Choose(7033, 1);
    EXPECT_EQ(Narrow(kOutputAccessory), "STACKMERE 4-BIN");
    EXPECT_EQ(Setting(kAccessoryModel), 4) << "the stacker's model";
    EXPECT_EQ(Setting(kBin), 1);
    EXPECT_EQ(Setting(kStapler), 0);
    EXPECT_EQ(Lock(kModelLock), 0);
    EXPECT_EQ(Session().FindMailboxNames()->ChildCount(), 0u);
}

TEST_F(FormsAndBinsTest, TheModelComboNeedsTwoModelsAndOptionsSetByHand) {
    SetNarrow(kOutputAccessory, "STACKMERE 4-BIN");
    OpenPage(7000);
    // With one model the combo stays disabled. Both windows are destroyed and nulled so the page
    // can be opened again fresh.
    EXPECT_FALSE(IsWindowEnabled(Item(7036))) << "one model";
    DestroyWindow(window_);
    DestroyWindow(frame_);
    window_ = frame_ = nullptr;

    // A second model, 2, must be accepted before the reopened page can enable the combo.
    ASSERT_TRUE(Device("STACKMERE 4-BIN")->AddModel(2, new GAttributeComposite(0)));
    OpenPage(7000);
    EXPECT_TRUE(IsWindowEnabled(Item(7036)));
    Set(kBin, 31);
    // The selection is cleared to -1 before the notification, so the handler sees no model. It
    // stores 2 and resets bin 31 to 1.
    SendMessageW(Item(7036), CB_SETCURSEL, WPARAM(-1), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(7036, CBN_SELCHANGE), LPARAM(Item(7036)));
    EXPECT_EQ(Setting(kAccessoryModel), 2) << "no model chosen stores 2";
    EXPECT_EQ(Setting(kBin), 1);

    // With kOptionsMode at 2, a notification from the accessory combo disables the model combo
    // again.
    Set(kOptionsMode, 2);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(7033, CBN_SELCHANGE), LPARAM(Item(7033)));
    EXPECT_FALSE(IsWindowEnabled(Item(7036))) << "the printer reported the model";
}

// --- The configuration the printer reported ----------------------------------------------------

TEST_F(FormsAndBinsTest, TheNetworkToolsAnswerReachesTheInstalledOptions) {
    // Capability section 228 gets 2 under 313 and 1 under 226 before the tool starts. After the
    // tool runs, the options mode reads 2, 239 reads 1, both accessory names are the installed
    // devices, and the session counts as changed.
    MPersistentObject* section = Session().Capabilities()->FindByKey(228);
    ASSERT_NE(section, nullptr);
    MClassCast<GValueAttribute>(section->FindByKey(313))->SetValue(2);
    MClassCast<GValueAttribute>(section->FindByKey(226))->SetValue(1);
    Install("XXXX1", true);
    Install("STACKMERE 4-BIN", true);
    Session().StartNetworkTool();
    EXPECT_EQ(Setting(kOptionsMode), 2);
    EXPECT_EQ(Setting(239), 1);
    EXPECT_EQ(Narrow(kFeeder), "XXXX1");
    EXPECT_EQ(Narrow(kOutputAccessory), "STACKMERE 4-BIN");
    EXPECT_EQ(Session().IsChanged(), 1);
}

} // namespace
