/*
 * Shows a modal message that ends itself after a set number of seconds. RunModal settles pending
 * changes, closes every open change bracket of the session and can push a snapshot. It then runs
 * the dialog through ModalDlgProc, which hands messages to TimedDialogProc via the object pointer
 * kept in the window. Afterwards it reopens as many brackets as it closed and, on Cancel, undoes
 * the dialog's changes from the snapshot.
 */
#include "ui/framework/GTimedModalDialog.h"

#include "platform/kernel/Kernel.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

GTimedModalDialog::GTimedModalDialog(WORD templateId, GUISession* session, WORD seconds,
                                     uint32_t settingKey, int hasHelp, WORD helpId)
    : GDialogBase(templateId, session, hasHelp, helpId), settingKey_(settingKey),
      seconds_(seconds) {}

INT_PTR GTimedModalDialog::RunModal(HWND owner, int snapshot) {
    GUISession* session = Session();
    HWND changeWindow = session ? session->ChangeWindow() : nullptr;
    // Only brackets that are open are closed (and reopened afterwards): closing one that is
    // not would leave the session deeper than it was.
    WORD closed = 0;
    if (session) {
        // Pending keys are settled while the brackets they were changed in are still open.
        session->SettleChanges(0);
        while (session->Nesting() > 0) {
            session->EndChange();
            ++closed;
        }
        if (snapshot == 1)
            session->PushSnapshot();
    }
    EnableWindow(owner, FALSE);
    const INT_PTR result =
        DialogBoxParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(TemplateId()), owner,
                        &GTimedModalDialog::ModalDlgProc, LPARAM(this));
    EnableWindow(owner, TRUE);
    if (session) {
        // Only IDCANCEL reverts; IDOK and IDCLOSE keep what the dialog wrote, including the check
        // box's 0.
        if (snapshot == 1)
            session->PopSnapshot(result == IDCANCEL ? 1 : 0);
        // Reopening starts from nesting 0, so the first BeginChange clears the records and changed
        // keys held before the dialog.
        for (WORD i = 0; i < closed; ++i)
            session->BeginChange(changeWindow);
        session->SetChanged(1);
    }
    return result;
}

INT_PTR CALLBACK GTimedModalDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    GTimedModalDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<GTimedModalDialog*>(lParam);
        if (dialog)
            dialog->SetWindow(window);
        // The object pointer arrives once, with WM_INITDIALOG; messages sent before it find no
        // pointer and answer 0.
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(dialog));
    } else {
        dialog = reinterpret_cast<GTimedModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!dialog)
        return 0;
    const INT_PTR result = dialog->TimedDialogProc(window, message, wParam, lParam);
    if (message == WM_DESTROY)
        SetWindowLongPtrW(window, DWLP_USER, 0);
    return result;
}

INT_PTR GTimedModalDialog::TimedDialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SHORT value = 1;
        // Without a session the value stays 1 and the timer runs; with one, an absent key reads as
        // 0 and the dialog ends at once.
        if (Session())
            Session()->MakeAccessor().GetValue(settingKey_, value);
        if (value != 0) {
            start_ = GetTickCount();
            SetTimer(window, kTimerId, kTickMilliseconds, nullptr);
        } else {
            EndDialog(window, IDOK);
        }
        break;
    }
    case WM_TIMER:
        current_ = GetTickCount();
        // The unsigned difference stays correct across a tick-count wrap; with 5 seconds the
        // dialog ends on the first 250 ms tick at or past 5000 ms.
        if ((current_ - start_) / 1000 >= seconds_)
            EndDialog(window, IDOK);
        return 0;
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        if (id != IDOK && id != IDCANCEL && id != IDCLOSE)
            break;
        if (GetDlgItem(window, id))
            DispatchToControlOwner(id, message, wParam, lParam);
        EndDialog(window, id);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window, kTimerId);
        // The check box is read while it still exists, and the 0 goes through the accessor so that
        // the session records it.
        if (GetDlgItem(window, kDoNotShowAgain) &&
            SendDlgItemMessageW(window, kDoNotShowAgain, BM_GETCHECK, 0, 0) == BST_CHECKED &&
            Session())
            Session()->MakeAccessor().SetValue(settingKey_, 0);
        break;
    default:
        break;
    }
    return GDialogBase::DialogProc(message, wParam, lParam);
}
