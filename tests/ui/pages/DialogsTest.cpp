// The timed modal dialog and the dialog that asks for a line of text, run modally with a
// person's actions queued.
#include "tests/ui/pages/PageFixture.h"

#include "model/GValueAttribute.h"
#include "ui/framework/GGetStringDialog.h"
#include "ui/framework/GTimedModalDialog.h"

namespace {

using namespace pagetest;

// kNoticeKey is the setting that switches the timed dialog on or off. kNotice is the dialog id
// passed first to its constructor.
constexpr uint32_t kNoticeKey = 9003;
constexpr WORD kNotice = 11535;

// Counts WM_TIMER messages and passes every message on unchanged, so the base dialog behaves as it
// would without the counter.
class CountingTimedDialog : public GTimedModalDialog {
public:
    using GTimedModalDialog::GTimedModalDialog;
    INT_PTR TimedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER)
            ++ticks;
        return GTimedModalDialog::TimedDialogProc(window, message, wParam, lParam);
    }
    int ticks = 0;
};

class DialogsTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // With the manual clock, GetTickCount and the timer ticks can be checked exactly.
        machine::useManualClock();
    }
    void SetNotice(SHORT value) {
        // Adds the setting rather than replacing it. Each test calls this once on fresh settings.
        host_.settings->AddChild(std::make_unique<GValueAttribute>(value, kNoticeKey));
    }
};

TEST_F(DialogsTest, ATimedDialogSwitchedOffEndsAtOnceWithoutATimer) {
    SetNotice(0);
    // Arguments are the dialog id, the session, 3 seconds and the setting key. The trailing zeros
    // are passed as they stand.
    CountingTimedDialog dialog(kNotice, &Session(), 3, kNoticeKey, 0, 0);
    const DWORD before = GetTickCount();
    // With the setting at 0, RunModal returns IDOK at once and starts no timer.
    EXPECT_EQ(dialog.RunModal(nullptr, 0), IDOK);
    EXPECT_EQ(dialog.ticks, 0);
    EXPECT_EQ(GetTickCount(), before) << "no time passed";
    EXPECT_EQ(Session().Nesting(), 0) << "no bracket was open, and none is left open";
}

TEST_F(DialogsTest, ATimedDialogEndsAtTheFirstTickAfterItsSeconds) {
    SetNotice(1);
    // A bracket is opened before the dialog runs, to show that the dialog leaves it open
    // afterwards with the session still marked as changed.
    Session().BeginChange(nullptr);
    CountingTimedDialog dialog(kNotice, &Session(), 3, kNoticeKey, 0, 0);
    EXPECT_EQ(dialog.RunModal(nullptr, 0), IDOK);
    // Each tick is 250 ms, so 3 seconds is 3000 / 250 = 12 ticks. The dialog ends on the twelfth.
    EXPECT_EQ(dialog.ticks, 12) << "3,000 ms is the twelfth 250-ms tick";
    EXPECT_EQ(Setting(kNoticeKey), 1);
    EXPECT_EQ(Session().Nesting(), 1) << "the caller's bracket is open again";
    EXPECT_EQ(Session().IsChanged(), 1);
    Session().EndChange();
}

TEST_F(DialogsTest, TheCheckBoxCheckedWhenItClosesSwitchesTheDialogOff) {
    SetNotice(1);
    // Queued actions run in order: check box 11530 is clicked first, then OK. The checked box is
    // written back as 0 when the dialog closes.
    desktop::queueAction([](HWND dialog) { desktop::click(GetDlgItem(dialog, 11530)); });
    desktop::queueAction([](HWND dialog) { desktop::click(GetDlgItem(dialog, IDOK)); });
    CountingTimedDialog dialog(kNotice, &Session(), 30, kNoticeKey, 0, 0);
    EXPECT_EQ(dialog.RunModal(nullptr, 0), IDOK);
    EXPECT_EQ(dialog.ticks, 0) << "OK came before any tick";
    EXPECT_EQ(Setting(kNoticeKey), 0);

    // Switched off, it never shows again.
    CountingTimedDialog again(kNotice, &Session(), 30, kNoticeKey, 0, 0);
    // The dialog is now switched off, so it returns IDOK without showing, and no queued action is
    // left for it.
    EXPECT_EQ(again.RunModal(nullptr, 0), IDOK);
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

TEST_F(DialogsTest, TheTextDialogKeepsOkOffForBlanksAndCopiesTheTextOnCancel) {
    std::vector<bool> okEnabled;
    // Typing appends. "   " followed by " Q" leaves four spaces and a Q. OK stays disabled while
    // the edit holds only blanks.
    desktop::queueAction([&](HWND dialog) {
        okEnabled.push_back(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        desktop::type(GetDlgItem(dialog, GGetStringDialog::kEdit), u"   ");
        okEnabled.push_back(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        desktop::type(GetDlgItem(dialog, GGetStringDialog::kEdit), u" Q");
        okEnabled.push_back(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    GGetStringDialog cancelled(nullptr, 11074);
    // Cancel still leaves the typed text readable through Text().
    EXPECT_EQ(cancelled.RunDialog(), IDCANCEL);
    EXPECT_EQ(okEnabled, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(cancelled.Text(), KvWString(u"    Q"));

    std::u16string prompt;
    desktop::queueAction([&](HWND dialog) {
        WCHAR text[64] = {};
        GetWindowTextW(GetDlgItem(dialog, GGetStringDialog::kPrompt), text, 64);
        prompt = text;
        desktop::type(GetDlgItem(dialog, GGetStringDialog::kEdit), u"Отчёт");
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    // Same resource id 11074. The prompt control is read while the dialog is up, to check that it
    // shows that resource string.
    GGetStringDialog named(nullptr, 11074);
    EXPECT_EQ(named.RunDialog(), IDOK);
    EXPECT_EQ(named.Text(), KvWString(u"Отчёт"));
    EXPECT_EQ(prompt, u"Конфиденциально") << "the prompt is the resource string";
}

} // namespace
