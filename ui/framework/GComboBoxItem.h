// A value wrapper of one combo box of a dialog: each operation sends the control one message
// (or walks its items), so that groups fill and read combo boxes alike. "Nothing selected"
// is the control's CB_ERR answer, never a cut-down item value.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GComboBoxItem {
public:
    GComboBoxItem() = default;
    GComboBoxItem(HWND window, WORD id) : window_(window), id_(id) {}

    void Attach(HWND window, WORD id) {
        window_ = window;
        id_ = id;
    }
    LRESULT Clear();
    LRESULT DeleteString(int index);
    // The index, or CB_ERR.
    LRESULT CurrentIndex();
    LRESULT Select(int index);
    LRESULT ItemData(int index);
    LRESULT SetItemData(int index, LPARAM data);
    LRESULT Count();
    LRESULT AddString(const KvWString& text);
    // The index, or the error the control answered (then no data is set).
    LRESULT AddStringWithData(const KvWString& text, LPARAM data);
    // Sets the control's own text, only when it differs.
    void SetText(const KvWString& text);
    // Selects the first item carrying the value; nothing when none does.
    void SelectByData(LPARAM value);
    // Selects the first item whose text equals the narrow text widened; a failing read of an
    // item's text ends the walk.
    void SelectByText(const KvCString& text);
    // The selected item's data, or -1 when nothing is selected.
    LRESULT SelectedData();
    // 1 with the selected item's text; 0 when nothing is selected or the read fails.
    int SelectedText(KvCString& text);
    // 1 with the control's text; 0 when it is empty. usedDefault, when given, tells
    // whether the machine's code page lacked some of its characters (KvWString::
    // toMultiByteText).
    int WindowText(KvCString& text, bool* usedDefault = nullptr);

    HWND Window() const { return window_; }
    WORD Id() const { return id_; }

private:
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The item's text: false when it cannot be read.
    bool ItemText(int index, KvWString& text);

    HWND window_ = nullptr;
    WORD id_ = 0;
};
