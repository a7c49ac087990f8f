// Held jobs: the destination page's launcher and the held-job dialog, used as a person uses
// them; the dialog is opened on its own where only its fields matter.
#include "tests/ui/pages/PageFixture.h"

#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "platform/store/Machine.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GDocumentOptionsBuild.h"
#include "ui/pages/GJobStorage.h"
#include "ui/pages/GModalDialog.h"

#include <string>

namespace {

using namespace pagetest;

// Drives the held-job dialog and the launcher on page 4000 through simulated typing, clicks and
// tabbing, then checks both the live controls and what the session stores. SetUp gives every test
// the same start: mode 0, no PIN required, keys 239 and 520 at 1, empty job name, user name and
// PIN strings, and a login name. Set and SetText write into the host settings, while Stored reads
// back through the session accessor. Refresh re-runs the page update so that settings changed
// behind the page's back reach its controls. Text, Checked, Visible and Enabled read the window
// state.
constexpr uint32_t kMode = 287;
constexpr uint32_t kPinRequired = 290;
constexpr uint32_t kJobName = 282;
constexpr uint32_t kUserName = 440;
constexpr uint32_t kPin = 284;
constexpr uint32_t kMultiloom = 239;
constexpr uint32_t kShown = 520;

// Controls of dialog 11000.
constexpr int kOff = 11003, kPinCheck = 11004, kProof = 11005, kStored = 11006, kPrivate = 11007;
constexpr int kQuickCopy = 11013, kUserEdit = 11018, kJobEdit = 11009, kPinEdit = 11011;
constexpr int kDescription = 11012;

class JobStorageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The login name is what an emptied user field falls back to, so the tests expect its
        // upper-case form, IVANOVA.
        machine::setUserName(u"ivanova");
        Set(kMode, 0);
        Set(kPinRequired, 0);
        Set(kMultiloom, 1);
        Set(kShown, 1);
        for (uint32_t key : {kJobName, kUserName, kPin})
            SetText(key, "");
    }
    // When the key already exists, its attribute is replaced, so there is still one attribute per
    // key. Otherwise a new one is added, so the helper works whether or not the composite holds
    // the key yet.
    static void SetIn(MPersistentObject* composite, uint32_t key, SHORT value) {
        GValueAttribute replacement(value, key);
        if (composite->FindByKey(key))
            composite->ReplaceChildByKey(key, &replacement);
        else
            composite->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    // Writes into the host's settings composite directly, not through the session accessor that
    // Stored reads from.
    void Set(uint32_t key, SHORT value) { SetIn(host_.settings.get(), key, value); }
    // This is the string twin of SetIn. It is used to reset the job name, user name and PIN, and
    // to preset them before a dialog opens.
    void SetText(uint32_t key, const char* text) {
        GStringAttribute replacement(text, key);
        if (host_.settings->FindByKey(key))
            host_.settings->ReplaceChildByKey(key, &replacement);
        else
            host_.settings->AddChild(std::make_unique<GStringAttribute>(text, key));
    }
    // The copy uses the string's length, not a terminator. An absent or empty value gives "",
    // which the Cancel test relies on.
    std::string Stored(uint32_t key) {
        KvCString text;
        Session().MakeAccessor().GetNarrowString(key, text);
        return std::string(text.data(), text.length());
    }
    // The dialog is built on its own, with a null last argument, for tests where only its fields
    // matter.
    void OpenDialog() {
        ASSERT_NE(Open(GDocumentOptionsBuild::MakeJobStorageDialog(Session(), nullptr)), nullptr);
    }
    // Builds property page template 4000 with help id 400 and runs the builder registered for
    // 4000, so the page has its destination controls before it opens.
    void OpenPage4000() {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 4000,
                                                    &Session(), 1, 400);
        GPageBuild build{*page, Session(), nullptr};
        GPageBuilders::Find(4000)(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    void Refresh() { page_->UpdateAll(1); }
    // The 512-character buffer is zero-filled. Longer window text comes back cut short.
    static std::u16string TextOf(HWND window) {
        WCHAR text[512] = {};
        GetWindowTextW(window, text, 512);
        return text;
    }
    std::u16string Text(int id) { return TextOf(Item(id)); }
    // Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
    bool Checked(int id) { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    bool Visible(int id) { return IsWindowVisible(Item(id)) != 0; }
    bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }
    std::u16string String(UINT id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
    // Returns the end of the selection. With nothing selected, that is the caret position the
    // typing tests check.
    DWORD Caret(int id) {
        DWORD start = 0, end = 0;
        SendMessageW(Item(id), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        return end;
    }
};

// Mode 2 is set first, so the name fields are enabled when the dialog opens.
TEST_F(JobStorageTest, TheJobNameIsCorrectedAsItIsTyped) {
    Set(kMode, 2);
    OpenDialog();
    desktop::typeOver(Item(kJobEdit), u"report");
    EXPECT_EQ(Text(kJobEdit), u"REPORT");
    // Typing "report" gives "REPORT", and the caret ends after the sixth character, not at the
    // start.
    EXPECT_EQ(Caret(kJobEdit), 6u);
    // The caret is placed between "RE" and "PORT" before an 'x' is typed. The result is "REXPORT"
    // with the caret at 3, right after the new letter.
    SendMessageW(Item(kJobEdit), EM_SETSEL, 2, 2);
    SendMessageW(Item(kJobEdit), WM_CHAR, u'x', 0);
    EXPECT_EQ(Text(kJobEdit), u"REXPORT");
    EXPECT_EQ(Caret(kJobEdit), 3u) << "the caret stays where the person typed";

    // Seventeen letters are typed, and the sixteenth is the last one kept.
    desktop::typeOver(Item(kJobEdit), u"ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(Text(kJobEdit), u"ABCDEFGHIJKLMNOP") << "a 17th character is refused";
    desktop::typeOver(Item(kJobEdit), u"ab\"");
    EXPECT_EQ(Text(kJobEdit), u"AB") << "a quote ends the name";
    // Typing a backspace over the selected text empties the field. Tabbing away then fills in
    // UNTITLED, both in the control and in the stored job name.
    desktop::typeOver(Item(kJobEdit), u"\b");
    desktop::tabTo(Item(kPinEdit));
    EXPECT_EQ(Text(kJobEdit), u"UNTITLED");
    EXPECT_EQ(Stored(kJobName), "UNTITLED");
}

TEST_F(JobStorageTest, AnEmptyUserNameTakesTheLoginNameWhenLeft) {
    Set(kMode, 2);
    // A preset user name proves that the login name replaces a value that was there, not only a
    // missing one.
    SetText(kUserName, "SMITH");
    OpenDialog();
    desktop::typeOver(Item(kUserEdit), u"\b");
    desktop::tabTo(Item(kJobEdit));
    EXPECT_EQ(Text(kUserEdit), u"IVANOVA");
    EXPECT_EQ(Stored(kUserName), "IVANOVA");
    // With this login name the emptied field does not take the login name but becomes UNTITLED.
    machine::setUserName(u"\u0418\u0432\u0430\u043d");
    desktop::typeOver(Item(kUserEdit), u"\b");
    desktop::tabTo(Item(kJobEdit));
    EXPECT_EQ(Text(kUserEdit), u"UNTITLED");
    // No tab follows here: the stored value changes while typing, not only when the field is left.
    desktop::typeOver(Item(kUserEdit), u"pet");
    EXPECT_EQ(Stored(kUserName), "PET") << "the user name is stored as it is typed";
}

TEST_F(JobStorageTest, APinKeepsFourDigitsAndIsPaddedWhenLeft) {
    // Mode 4 is set so that the PIN field is enabled from the start.
    Set(kMode, 4);
    OpenDialog();
    // In "1a2b3456" the letters are dropped and digits after the fourth are refused, leaving
    // "1234".
    desktop::typeOver(Item(kPinEdit), u"1a2b3456");
    EXPECT_EQ(Text(kPinEdit), u"1234");
    EXPECT_EQ(Stored(kPin), "1234");
    // "12" is kept as typed and padded with zeros to "1200" only when focus moves away.
    desktop::typeOver(Item(kPinEdit), u"12");
    desktop::tabTo(Item(kJobEdit));
    EXPECT_EQ(Text(kPinEdit), u"1200");
    EXPECT_EQ(Stored(kPin), "1200");
}

// With key 239 at 1, the quick-copy, stored and PIN-check controls show. At 0 they are hidden, and
// modes 1 and 3 then check no radio at all. A mode outside 0 to 4, such as 9, checks Off.
TEST_F(JobStorageTest, TheModesOfferedFollowTheMultiloom) {
    struct Case {
        SHORT multiloom;
        SHORT mode;
        int checked; // 0: none
    } cases[] = {{1, 1, kQuickCopy}, {1, 3, kStored},  {0, 1, 0},    {0, 3, 0},
                 {0, 2, kProof},     {0, 4, kPrivate}, {1, 0, kOff}, {1, 9, kOff}};
    // The dialog opens once. Each case changes the settings and calls Refresh, so the checks also
    // show that the radios follow later changes.
    OpenDialog();
    for (const Case& c : cases) {
        Set(kMultiloom, c.multiloom);
        Set(kMode, c.mode);
        Refresh();
        for (int radio : {kOff, kQuickCopy, kProof, kStored, kPrivate})
            EXPECT_EQ(Checked(radio), radio == c.checked) << c.multiloom << c.mode << " " << radio;
        EXPECT_EQ(Visible(kQuickCopy), c.multiloom == 1);
        EXPECT_EQ(Visible(kStored), c.multiloom == 1);
        EXPECT_EQ(Visible(kPinCheck), c.multiloom == 1);
    }
}

TEST_F(JobStorageTest, ThePinFieldsFollowTheMode) {
    SetText(kJobName, "KEEP");
    OpenDialog();
    // Choosing private fills the empty PIN with "0000" and the empty user name with the login
    // name.
    desktop::click(Item(kPrivate));
    EXPECT_EQ(Setting(kMode), 4);
    EXPECT_TRUE(Enabled(kPinEdit)) << "a private job always has a PIN";
    EXPECT_FALSE(Enabled(kPinCheck));
    EXPECT_EQ(Text(kPinEdit), u"0000") << "completed when a mode is chosen";
    EXPECT_EQ(Text(kUserEdit), u"IVANOVA");

    desktop::click(Item(kStored));
    EXPECT_EQ(Setting(kMode), 3);
    EXPECT_TRUE(Enabled(kPinCheck));
    EXPECT_FALSE(Enabled(kPinEdit)) << "no PIN asked for";
    // For a stored job the PIN field stays off until the PIN check box sets key 290 to 1.
    desktop::click(Item(kPinCheck));
    EXPECT_EQ(Setting(kPinRequired), 1);
    EXPECT_TRUE(Enabled(kPinEdit));

    desktop::click(Item(kOff));
    EXPECT_EQ(Setting(kMode), 0);
    // With mode 0, every field of the dialog listed here is disabled.
    for (int id : {kUserEdit, kJobEdit, kPinEdit, 11015, 11017, 11008, 11016})
        EXPECT_FALSE(Enabled(id)) << id;
    // Switching to Off disables the fields but keeps the job name and the "0000" PIN filled in
    // earlier.
    EXPECT_EQ(Stored(kJobName), "KEEP") << "the values stay";
    EXPECT_EQ(Text(kJobEdit), u"KEEP");
    EXPECT_EQ(Stored(kPin), "0000");
}

TEST_F(JobStorageTest, TheDescriptionFollowsTheModeAndTheDisk) {
    OpenDialog();
    for (SHORT disk : {SHORT(0), SHORT(1)}) {
        // The removed child goes into a temporary unique_ptr, which deletes it at once. Key 238
        // then holds exactly one attribute with the new value.
        std::unique_ptr<MPersistentObject>(driver_->GetConfiguration()->RemoveChildByKey(238));
        driver_->GetConfiguration()->AddChild(std::make_unique<GValueAttribute>(disk, 238));
        for (SHORT mode = 0; mode <= 4; ++mode) {
            Set(kMode, mode);
            Refresh();
            // The description string id is the base plus the mode. The base is 12101 when key 238
            // is 0 and 12106 otherwise, so key 238 at 1 with mode 3 gives string 12109.
            EXPECT_EQ(Text(kDescription), String(UINT((disk ? 12106 : 12101) + mode)))
                << disk << " " << mode;
        }
    }
}

TEST_F(JobStorageTest, TheDestinationGroupOpensTheDialogAndCancelPutsEverythingBack) {
    OpenPage4000();
    // The launcher's combo box holds a single item, and its button, 4019, is shown and enabled.
    EXPECT_EQ(SendMessageW(Item(4018), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Text(4018), u"Отложенное задание");
    EXPECT_TRUE(Visible(4019));
    EXPECT_TRUE(Enabled(4019));
    // The action must be queued before the click, because the dialog runs during the click. By the
    // time the checks after the click run, the dialog has closed.
    desktop::queueAction([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog), u"Параметры отложенного задания");
        desktop::click(GetDlgItem(dialog, kPrivate));
        desktop::typeOver(GetDlgItem(dialog, kJobEdit), u"secret");
        desktop::tabTo(GetDlgItem(dialog, kPinEdit));
        // Mode 4 is already in the settings while the dialog is open, so Cancel has to undo it.
        EXPECT_EQ(Setting(kMode), 4);
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(4019));
    // A count of 0 proves that the dialog opened and the queued action ran.
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_EQ(Setting(kMode), 0) << "Cancel reverts the dialog's changes";
    EXPECT_EQ(Stored(kJobName), "");
    EXPECT_EQ(Stored(kPin), "");

    // This time OK keeps the changes: mode 2 and the upper-cased job name "PROOF".
    desktop::queueAction([&](HWND dialog) {
        desktop::click(GetDlgItem(dialog, kProof));
        desktop::typeOver(GetDlgItem(dialog, kJobEdit), u"proof");
        desktop::tabTo(GetDlgItem(dialog, kUserEdit));
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::click(Item(4019));
    EXPECT_EQ(Setting(kMode), 2);
    EXPECT_EQ(Stored(kJobName), "PROOF");
}

TEST_F(JobStorageTest, TheLauncherShowsAsTheSettingsAllow) {
    OpenPage4000();
    // Key 520 at 0 hides all three launcher controls.
    Set(kShown, 0);
    Refresh();
    for (int id : {4017, 4018, 4019})
        EXPECT_FALSE(Visible(id)) << id;
    Set(kShown, 1);
    // Key 579 is present with a value other than 1, which leaves the launcher visible but its
    // button disabled.
    Set(579, 0);
    Refresh();
    for (int id : {4017, 4018, 4019})
        EXPECT_TRUE(Visible(id)) << id;
    EXPECT_FALSE(Enabled(4019)) << "579 present and not 1";
    Set(579, 1);
    // The destination features lock at 2 hides only the button. Setting it back to 0 shows the
    // button and enables it again.
    Session().MakeInterlockAccessor().SetValue(keys::kDestinationFeaturesLock, 2);
    Refresh();
    EXPECT_TRUE(Visible(4018));
    EXPECT_FALSE(Visible(4019)) << "the lock hides the button alone";
    Session().MakeInterlockAccessor().SetValue(keys::kDestinationFeaturesLock, 0);
    Refresh();
    EXPECT_TRUE(Visible(4019));
    EXPECT_TRUE(Enabled(4019));
}

} // namespace
