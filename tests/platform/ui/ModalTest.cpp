/*
 * Checks modal dialogs, timers, message boxes, help calls and program starts under a scripted
 * desktop. Actions queued with desktop::queueAction run in order, each handed the modal dialog
 * that is active when its turn comes, so a nested DialogBoxParamW takes the next action in the
 * queue. Dialog procedures keep their Answer in DWLP_USER, set from the lParam of WM_INITDIALOG,
 * and write what they saw into it. When no actions are left, a dialog ends with IDCANCEL and
 * counts in desktop::abandonedDialogs.
 */
#include "UiTestSupport.h"

namespace {

using ModalTest = UiTest;

// A test and its dialog procedure share this struct. module lets OuterProc open a nested dialog,
// entered holds the text read on OK, ignoreCancel makes AskProc ignore IDCANCEL, and ticks,
// started and endedAt record the timed dialog's run.
struct Answer {
    HMODULE module = nullptr;
    std::u16string entered;
    bool ignoreCancel = false;
    int ticks = 0;
    DWORD started = 0;
    DWORD endedAt = 0;
};

INT_PTR CALLBACK AskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is read before WM_INITDIALOG stores it, so messages that arrive earlier see null
    // and are skipped by the check below.
    auto* run = reinterpret_cast<Answer*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message != WM_COMMAND || !run)
        return FALSE;
    if (LOWORD(wParam) == IDOK) {
        WCHAR buffer[64];
        // Control 601 is where the first test types; its text is copied before EndDialog so it
        // outlives the dialog.
        GetDlgItemTextW(dialog, 601, buffer, 64);
        run->entered = buffer;
        EndDialog(dialog, IDOK);
    } else if (LOWORD(wParam) == IDCANCEL && !run->ignoreCancel) {
        EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
}

TEST_F(ModalTest, RunsUnderAScriptToEndDialogWithTheOwnerDisabled) {
    // The owner is a modeless dialog from the same template, so its enabled state can be watched.
    HWND owner = CreateDialogParamW(module, MAKEINTRESOURCEW(600), nullptr, nullptr, 0);
    Answer run;
    bool ownerEnabledMeanwhile = true;
    // The first action records the owner's state, checks that this dialog is the active modal one
    // and types into field 601. The second action clicks OK.
    desktop::queueAction([&](HWND dialog) {
        ownerEnabledMeanwhile = IsWindowEnabled(owner);
        EXPECT_EQ(desktop::activeModalDialog(), dialog);
        desktop::type(GetDlgItem(dialog, 601), u"\u0418\u0432\u0430\u043d");
    });
    desktop::queueAction([](HWND dialog) { desktop::click(GetDlgItem(dialog, IDOK)); });
    INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(600), owner, AskProc,
                                     reinterpret_cast<LPARAM>(&run));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(run.entered, u"\u0418\u0432\u0430\u043d");
    EXPECT_FALSE(ownerEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(desktop::activeModalDialog(), nullptr);
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
    // Template 999 is not in the module, so DialogBoxParamW returns -1.
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(999), owner, AskProc, 0), -1);
}

INT_PTR CALLBACK OuterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* run = reinterpret_cast<Answer*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // OK opens a second dialog owned by this one. That dialog takes the next queued action,
    // Escape, so it returns IDCANCEL and entered gets the marker text.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // The OK button of the outer dialog asks a second question first.
        Answer inner;
        INT_PTR answer = DialogBoxParamW(run->module, MAKEINTRESOURCEW(600), dialog, AskProc,
                                         reinterpret_cast<LPARAM>(&inner));
        run->entered = answer == IDCANCEL ? u"inner cancelled" : inner.entered;
        // Once the inner dialog has ended, its owner is enabled again.
        EXPECT_TRUE(IsWindowEnabled(dialog));
        // The result 5 lets the test tell this path apart from IDOK and IDCANCEL.
        EndDialog(dialog, 5);
        return TRUE;
    }
    return FALSE;
}

TEST_F(ModalTest, NestedDialogsTakeTheNextActions) {
    Answer run;
    run.module = module;
    HWND outer = nullptr;
    desktop::queueAction([&](HWND dialog) {
        outer = dialog;
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::queueAction([&](HWND dialog) {
        EXPECT_NE(dialog, outer);
        EXPECT_FALSE(IsWindowEnabled(outer));
        desktop::press(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(600), nullptr, OuterProc,
                              reinterpret_cast<LPARAM>(&run)),
              5);
    EXPECT_EQ(run.entered, u"inner cancelled");
    // Each dialog used one action, so the queue is empty.
    EXPECT_EQ(desktop::pendingActions(), 0u);
}

// With nothing queued, both dialogs end with IDCANCEL, including the second, whose procedure
// ignores IDCANCEL, and both count as abandoned.
TEST_F(ModalTest, ADialogLeftWithNothingToDoIsCancelled) {
    Answer run;
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(600), nullptr, AskProc,
                              reinterpret_cast<LPARAM>(&run)),
              IDCANCEL);
    run.ignoreCancel = true;
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(600), nullptr, AskProc,
                              reinterpret_cast<LPARAM>(&run)),
              IDCANCEL);
    EXPECT_EQ(desktop::abandonedDialogs(), 2);
}

INT_PTR CALLBACK TimedProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<Answer*>(lParam)->started = GetTickCount();
        // The timer ticks every 250 ms, and the dialog ends on the first tick after 3 whole
        // seconds. On the manual clock the ticks fall at 250, 500, …, 3000 ms, so the twelfth tick
        // ends it at exactly 3000.
        SetTimer(dialog, 0x4B53, 250, nullptr);
        return TRUE;
    }
    auto* run = reinterpret_cast<Answer*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_TIMER && run) {
        ++run->ticks;
        // Unsigned subtraction gives the elapsed time even if the tick count wraps, and integer
        // division makes 2999 ms count as 2 seconds.
        if ((GetTickCount() - run->started) / 1000 >= 3) {
            run->endedAt = GetTickCount();
            EndDialog(dialog, IDOK);
        }
        return TRUE;
    }
    // Killing the timer here stops ticks from reaching a destroyed window.
    if (message == WM_DESTROY)
        KillTimer(dialog, 0x4B53);
    return FALSE;
}

TEST_F(ModalTest, ATimedDialogEndsWhenItsTimeHasPassed) {
    machine::useManualClock();
    Answer run;
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(600), nullptr, TimedProc,
                              reinterpret_cast<LPARAM>(&run)),
              IDOK);
    EXPECT_EQ(run.ticks, 12);
    EXPECT_EQ(run.endedAt - run.started, 3000u);
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

int gTicks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gTicks; }

TEST_F(ModalTest, TimersFireWhenTheClockAdvances) {
    machine::useManualClock();
    gTicks = 0;
    // A thread timer with a callback; a non-zero id means it was set.
    UINT_PTR timer = SetTimer(nullptr, 0, 300, CountTick);
    ASSERT_NE(timer, 0u);
    // The first tick needs the full 300 ms: 299 ms gives none, and one more millisecond gives one.
    machine::advanceClock(299);
    desktop::pump();
    EXPECT_EQ(gTicks, 0);
    machine::advanceClock(1);
    desktop::pump();
    EXPECT_EQ(gTicks, 1);
    machine::advanceClock(5000); // however late the loop, one tick is waiting
    desktop::pump();
    EXPECT_EQ(gTicks, 2);
    EXPECT_TRUE(KillTimer(nullptr, timer));
    machine::advanceClock(5000);
    desktop::pump();
    EXPECT_EQ(gTicks, 2);
    // The id is no longer valid once killed, so a second kill fails.
    EXPECT_FALSE(KillTimer(nullptr, timer));
}

TEST_F(ModalTest, MessageBoxesAnswerFromTheScript) {
    // Queued answers are used in order, and after they run out an MB_OK box answers IDOK. A script
    // then decides by the box's text. All four boxes are recorded.
    machine::queueMessageBoxAnswers({IDNO, IDYES});
    EXPECT_EQ(MessageBoxW(nullptr, u"a", u"c", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"b", u"c", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"c", u"c", MB_OK), IDOK);
    machine::setMessageBoxScript([](const machine::MessageBoxRecord& box) {
        return box.text == u"retry?" ? IDRETRY : IDCANCEL;
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"retry?", u"c", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(machine::messageBoxes().size(), 4u);
}

TEST_F(ModalTest, HelpAndProgramStartsAreRecorded) {
    // HELP_WM_HELP takes pairs of control id and help context, ending in a zero pair; the record
    // keeps the two pairs without the terminator.
    const DWORD ids[] = {503, 9001, 504, 9002, 0, 0};
    EXPECT_TRUE(WinHelpA(nullptr, "TARN.HLP", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)));
    EXPECT_TRUE(WinHelpA(nullptr, "TARN.HLP", HELP_CONTEXT, 42));
    auto calls = desktop::helpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, "TARN.HLP");
    EXPECT_EQ(calls[0].ids, (std::vector<std::pair<DWORD, DWORD>>{{503, 9001}, {504, 9002}}));
    EXPECT_EQ(calls[1].data, 42u);
    // The start is recorded with its command line exactly as given, double space included, and the
    // call returns 33. For WinExec, values above 31 mean success.
    EXPECT_EQ(WinExec("C:\\drv\\QuoNetLt.exe  /G", SW_HIDE), 33u);
    ASSERT_EQ(desktop::programStarts().size(), 1u);
    EXPECT_EQ(desktop::programStarts()[0].commandLine, "C:\\drv\\QuoNetLt.exe  /G");
    EXPECT_EQ(desktop::programStarts()[0].show, static_cast<UINT>(SW_HIDE));
}

} // namespace
