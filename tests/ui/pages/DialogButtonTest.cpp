// The button that opens a dialog of further settings: what the dialog changes stays on OK and
// is undone on Cancel, the click counts as handled only after OK, and the button follows its
// element's lock state.
#include "tests/ui/pages/PageFixture.h"

#include "ui/pages/GDialogButtonWrapper.h"
#include "ui/pages/GModalDialog.h"

namespace {

using namespace pagetest;

constexpr WORD kButton = 7049;
constexpr GControlEntry kButtonTable[] = {{kButton, 6180}, {0, 0}};
// A setting of the reference printer's document settings that the dialog changes.
constexpr uint32_t kKey = 253;

class LockedElement : public GUIElement {
public:
    LockedElement(GUISession* session, SHORT* state) : GUIElement(session), state_(state) {}
    SHORT State() override { return *state_; }

private:
    SHORT* state_;
};

class DialogButtonTest : public PageTest {
protected:
    // Page 7000 with the button alone; the dialog is a plain OK/Cancel template.
    GDialogButtonWrapper& OpenPage(std::unique_ptr<GUIElement> element) {
        auto page = std::make_unique<GDialogBase>(7000, &Session(), 1, 600);
        auto group = std::make_unique<GDialogButtonWrapper>(
            std::move(element), kButtonTable,
            std::make_unique<GModalDialog>(13000, &Session(), nullptr, 618));
        GDialogButtonWrapper* raw = group.get();
        page->AddGroup(std::move(group));
        Open(std::move(page));
        return *raw;
    }
    // In the dialog: writes the setting as one change, then presses the button.
    void QueueChangeAndClose(SHORT value, int button) {
        desktop::queueAction([this, value, button](HWND dialog) {
            ownerEnabled_ = IsWindowEnabled(window_) != 0;
            Session().BeginChange(dialog);
            Session().MakeAccessor().SetValue(kKey, value);
            Session().EndChange();
            desktop::click(GetDlgItem(dialog, button));
        });
    }

    bool ownerEnabled_ = true;
};

TEST_F(DialogButtonTest, OkKeepsTheDialogsChangesAndCancelUndoesThem) {
    GDialogButtonWrapper& button = OpenPage(nullptr);
    const SHORT before = Setting(kKey);
    ASSERT_NE(before, -999) << "the reference settings hold the key";
    const SHORT other = SHORT(before == 1 ? 2 : 1);

    struct Case {
        int button;
        SHORT after;
        LRESULT handled;
    } cases[] = {{IDCANCEL, before, 0}, {IDOK, other, 1}};
    for (const Case& c : cases) {
        QueueChangeAndClose(other, c.button);
        EXPECT_EQ(button.OnMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), 0), c.handled)
            << "closed with " << c.button;
        EXPECT_EQ(desktop::pendingActions(), 0u);
        EXPECT_FALSE(ownerEnabled_) << "the page takes no input while the dialog runs";
        EXPECT_TRUE(IsWindowEnabled(window_)) << "and is enabled again afterwards";
        EXPECT_EQ(Setting(kKey), c.after) << "closed with " << c.button;
        EXPECT_EQ(Session().SnapshotDepth(), 0u);
    }
}

TEST_F(DialogButtonTest, APersonsClickOnTheButtonRunsTheDialog) {
    OpenPage(nullptr);
    const SHORT before = Setting(kKey);
    const SHORT other = SHORT(before == 1 ? 2 : 1);
    QueueChangeAndClose(other, IDCANCEL);
    desktop::click(Item(kButton));
    EXPECT_EQ(desktop::pendingActions(), 0u) << "the dialog ran";
    EXPECT_EQ(Setting(kKey), before);
    EXPECT_EQ(Session().Nesting(), 0u) << "the page's bracket is closed again";

    // Other notifications of the button and other messages open nothing.
    GDialogButtonWrapper& button = static_cast<GDialogButtonWrapper&>(*page_->GroupAt(0));
    EXPECT_EQ(button.OnMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_SETFOCUS), 0), 0);
    EXPECT_EQ(button.OnMessage(WM_DRAWITEM, kButton, 0), 0);
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

TEST_F(DialogButtonTest, TheButtonFollowsItsElementsLockState) {
    SHORT state = 0;
    GDialogButtonWrapper& button = OpenPage(std::make_unique<LockedElement>(&Session(), &state));
    struct Case {
        SHORT state;
        bool visible, enabled;
    } cases[] = {{1, true, false}, {2, false, false}, {0, true, true}};
    for (const Case& c : cases) {
        state = c.state;
        button.Update(1);
        EXPECT_EQ(IsWindowVisible(Item(kButton)) != 0, c.visible) << "state " << c.state;
        if (c.visible) {
            EXPECT_EQ(IsWindowEnabled(Item(kButton)) != 0, c.enabled) << "state " << c.state;
        }
    }
}

TEST_F(DialogButtonTest, WithoutAnElementTheButtonIsAlwaysUsable) {
    GDialogButtonWrapper& button = OpenPage(nullptr);
    button.Update(1);
    EXPECT_TRUE(IsWindowVisible(Item(kButton)));
    EXPECT_TRUE(IsWindowEnabled(Item(kButton)));
}

} // namespace
