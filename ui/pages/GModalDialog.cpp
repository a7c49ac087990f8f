/*
 * Runs a dialog template from the UI resource library modally for a page. RunDialog closes the
 * session's open change brackets, may take a snapshot, disables the owner and enters
 * DialogBoxParamW with this object as the creation parameter. ModalDlgProc finds the object again
 * through DWLP_USER and hands each message to OnMessage, which ends the dialog on OK, Cancel or
 * the third button. Afterwards the snapshot is popped, the WhenEnded actions run with the result,
 * the brackets are reopened and the session is marked changed.
 */
#include "ui/pages/GModalDialog.h"

#include "platform/ui/Controls.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

GModalDialog::GModalDialog(WORD templateId, GUISession* session, HWND owner, WORD helpId)
    : GDialogBase(templateId, session, 1, helpId), owner_(owner) {}

GModalDialog::~GModalDialog() = default;

INT_PTR GModalDialog::RunDialog(HWND owner, int flag) {
    GUISession* session = Session();
    // The change window is read before the brackets close, so each reopened bracket gets the same
    // initiator.
    HWND initiator = session ? session->ChangeWindow() : nullptr;
    // Only the brackets that are open are closed, and as many are opened again.
    WORD closed = 0;
    if (session) {
        while (session->Nesting() > 0) {
            session->EndChange();
            ++closed;
        }
        if (flag == 1)
            session->PushSnapshot();
    }
    EnableWindow(owner, FALSE);
    const INT_PTR result =
        DialogBoxParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(TemplateId()), owner,
                        &GModalDialog::ModalDlgProc, LPARAM(this));
    EnableWindow(owner, TRUE);
    if (session && flag == 1)
        session->PopSnapshot(result == IDCANCEL ? 1 : 0);
    for (const auto& action : ended_)
        action(result);
    if (session) {
        for (WORD i = 0; i < closed; ++i)
            session->BeginChange(initiator);
        session->SetChanged(1);
    }
    return result;
}

void GModalDialog::WhenEnded(std::function<void(INT_PTR result)> action) {
    ended_.push_back(std::move(action));
}

INT_PTR CALLBACK GModalDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    GModalDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<GModalDialog*>(lParam);
        if (dialog)
            dialog->SetWindow(window);
        // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no pointer yet and get 0,
        // the default handling.
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(dialog));
    } else {
        dialog = reinterpret_cast<GModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!dialog)
        return 0;
    const INT_PTR result = dialog->OnMessage(message, wParam, lParam);
    // Cleared after WM_DESTROY is handled, so messages that still arrive while the window is torn
    // down reach no object.
    if (message == WM_DESTROY)
        SetWindowLongPtrW(window, DWLP_USER, 0);
    return result;
}

INT_PTR GModalDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const WORD id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL || id == kThirdButton) {
            // What was typed goes with OK; Cancel drops it.
            if (id == IDOK)
                FocusPressedButton(wParam, lParam);
            if (GetDlgItem(Window(), id))
                DispatchToControlOwner(id, message, wParam, lParam);
            // The whole wParam becomes the result; for a button click the notification code is 0,
            // so the result is the button id, e.g. 2 for Cancel.
            EndDialog(Window(), INT_PTR(wParam));
            return 0;
        }
    }
    return GDialogBase::DialogProc(message, wParam, lParam);
}
