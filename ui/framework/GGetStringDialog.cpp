/*
 * Runs a modal dialog that reads one line of text. RunDialog opens the template with this object
 * as the creation parameter, and GetStrDlgProc ties the window to the object and passes each
 * message to DialogProc. DialogProc enables OK only while the edit holds a non-space character,
 * and on OK or Cancel it copies the edit's text into text_.
 */
#include "ui/framework/GGetStringDialog.h"

#include "platform/ui/Controls.h"
#include "ui/framework/UIHelpers.h"

#include <vector>

INT_PTR GGetStringDialog::RunDialog() {
    return DialogBoxParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(kTemplate), owner_,
                           &GGetStringDialog::GetStrDlgProc, LPARAM(this));
}

INT_PTR CALLBACK GGetStringDialog::GetStrDlgProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    GGetStringDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<GGetStringDialog*>(lParam);
        if (dialog)
            dialog->window_ = window;
        // The object goes into DWLP_USER on WM_INITDIALOG because later messages carry no creation
        // parameter; messages that find no object in the slot get 0.
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(dialog));
    } else {
        dialog = reinterpret_cast<GGetStringDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!dialog)
        return 0;
    const INT_PTR result = dialog->DialogProc(message, wParam, lParam);
    // The slot is cleared only after DialogProc has handled WM_DESTROY, so later messages stop at
    // the null check.
    if (message == WM_DESTROY)
        SetWindowLongPtrW(window, DWLP_USER, 0);
    return result;
}

bool GGetStringDialog::EditText(KvWString& text) {
    HWND edit = GetDlgItem(window_, kEdit);
    if (!edit)
        return false;
    const int length = GetWindowTextLengthW(edit);
    if (length < 0)
        return false;
    // GetDlgItemTextW writes a terminator, so the buffer holds length + 1 cells; the text takes
    // the count actually read.
    std::vector<WCHAR> buffer(size_t(length) + 1, 0);
    const UINT read = GetDlgItemTextW(window_, kEdit, buffer.data(), length + 1);
    text = KvWString(buffer.data(), read);
    return true;
}

INT_PTR GGetStringDialog::DialogProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        KvWString prompt;
        if (UIHelpers::LoadResourceString(promptId_, prompt) > 0)
            UIHelpers::UpdateControlText(window_, kPrompt, prompt);
        EnableWindow(GetDlgItem(window_, IDOK), FALSE);
        break;
    }
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        if (id == kEdit && HIWORD(wParam) == EN_CHANGE) {
            KvWString text;
            bool usable = false;
            if (EditText(text))
                for (uint32_t i = 0; i < text.length() && !usable; ++i)
                    usable = text.data()[i] != u' ';
            EnableWindow(GetDlgItem(window_, IDOK), usable ? TRUE : FALSE);
        } else if (id == IDOK || id == IDCANCEL) {
            KvWString text;
            // Cancel copies the text too, so Text() holds the edit's contents whichever button
            // closed the dialog. The button id becomes RunDialog's result.
            if (EditText(text))
                text_ = text;
            EndDialog(window_, id);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
