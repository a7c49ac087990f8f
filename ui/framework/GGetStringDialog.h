// A dialog that asks the user for one line of text (template 11511): a label, a prompt from
// the resource library, the edit, OK and Cancel. OK stays disabled while the text holds
// nothing but blanks.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GGetStringDialog {
public:
    static constexpr WORD kTemplate = 11511;
    static constexpr int kLabel = 11512;
    static constexpr int kPrompt = 11513;
    static constexpr int kEdit = 11514;

    GGetStringDialog(HWND owner, UINT promptId) : owner_(owner), promptId_(promptId) {}
    virtual ~GGetStringDialog() = default;
    GGetStringDialog(const GGetStringDialog&) = delete;
    GGetStringDialog& operator=(const GGetStringDialog&) = delete;

    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    // IDOK or IDCANCEL (the text is copied either way); -1 when the dialog cannot be made.
    INT_PTR RunDialog();
    const KvWString& Text() const { return text_; }

    __attribute__((visibility("default"))) static INT_PTR CALLBACK GetStrDlgProc(HWND window,
                                                                                 UINT message,
                                                                                 WPARAM wParam,
                                                                                 LPARAM lParam);

private:
    // The edit's text: false when it cannot be read.
    bool EditText(KvWString& text);

    HWND owner_;
    HWND window_ = nullptr;
    KvWString text_;
    UINT promptId_;
};
