/*
 * Wraps one dialog combo box. Each query or change is a single SendDlgItemMessageW to the control
 * named by the stored dialog window and id. The compound operations (select by data or text, read
 * the selected text) are built from Count, ItemData, ItemText and Select, walking items from index
 * 0 upward and stopping at the first match. Item text stays wide inside the control and is
 * converted to narrow text only through KvWString's multi-byte conversions.
 */
#include "ui/framework/GComboBoxItem.h"

#include "platform/ui/Controls.h"
#include "ui/framework/UIHelpers.h"

#include <vector>

LRESULT GComboBoxItem::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageW(window_, id_, message, wParam, lParam);
}

LRESULT GComboBoxItem::Clear() { return Send(CB_RESETCONTENT); }

LRESULT GComboBoxItem::DeleteString(int index) { return Send(CB_DELETESTRING, WPARAM(index)); }

LRESULT GComboBoxItem::CurrentIndex() { return Send(CB_GETCURSEL); }

LRESULT GComboBoxItem::Select(int index) { return Send(CB_SETCURSEL, WPARAM(index)); }

LRESULT GComboBoxItem::ItemData(int index) { return Send(CB_GETITEMDATA, WPARAM(index)); }

LRESULT GComboBoxItem::SetItemData(int index, LPARAM data) {
    return Send(CB_SETITEMDATA, WPARAM(index), data);
}

LRESULT GComboBoxItem::Count() { return Send(CB_GETCOUNT); }

LRESULT GComboBoxItem::AddString(const KvWString& text) {
    // std::u16string's c_str always ends in a zero, which CB_ADDSTRING needs, and the copy lives
    // until Send has returned.
    std::u16string copy(text.data(), text.length());
    return Send(CB_ADDSTRING, 0, LPARAM(copy.c_str()));
}

LRESULT GComboBoxItem::AddStringWithData(const KvWString& text, LPARAM data) {
    const LRESULT index = AddString(text);
    // A negative answer (CB_ERR or CB_ERRSPACE) means no item was added, so there is no index to
    // attach data to and the error is passed back as it is.
    if (index >= 0)
        SetItemData(int(index), data);
    return index;
}

void GComboBoxItem::SetText(const KvWString& text) {
    UIHelpers::UpdateControlText(window_, id_, text);
}

void GComboBoxItem::SelectByData(LPARAM value) {
    const LRESULT count = Count();
    // Linear walk from index 0: with item data 5, 7, 7, a search for 7 selects index 1 and never
    // looks at index 2.
    for (LRESULT i = 0; i < count; ++i)
        if (ItemData(int(i)) == value) {
            Select(int(i));
            return;
        }
}

bool GComboBoxItem::ItemText(int index, KvWString& text) {
    // CB_GETLBTEXTLEN answers CB_ERR for a bad index, and its length leaves out the terminator,
    // hence the extra element of the buffer.
    const LRESULT length = Send(CB_GETLBTEXTLEN, WPARAM(index));
    if (length < 0)
        return false;
    std::vector<WCHAR> buffer(size_t(length) + 1, 0);
    const LRESULT read = Send(CB_GETLBTEXT, WPARAM(index), LPARAM(buffer.data()));
    if (read < 0)
        return false;
    // Only the characters the control reports as copied are kept, not the whole buffer.
    text = KvWString(buffer.data(), uint32_t(read));
    return true;
}

void GComboBoxItem::SelectByText(const KvCString& text) {
    // The narrow text is widened once, so every item is compared wide against wide.
    const KvWString wanted(text, KvWString::multiByte);
    const LRESULT count = Count();
    for (LRESULT i = 0; i < count; ++i) {
        KvWString item;
        // A failed read stops the whole search rather than skipping that item.
        if (!ItemText(int(i), item))
            return;
        if (item == wanted) {
            Select(int(i));
            return;
        }
    }
}

LRESULT GComboBoxItem::SelectedData() {
    const LRESULT index = CurrentIndex();
    return index == CB_ERR ? LRESULT(-1) : ItemData(int(index));
}

int GComboBoxItem::SelectedText(KvCString& text) {
    const LRESULT index = CurrentIndex();
    KvWString item;
    if (index == CB_ERR || !ItemText(int(index), item))
        return 0;
    text = item.toMultiByteText();
    return 1;
}

int GComboBoxItem::WindowText(KvCString& text, bool* usedDefault) {
    if (usedDefault)
        *usedDefault = false;
    HWND control = GetDlgItem(window_, id_);
    // A length of 0 covers both an empty control and a failed lookup; both answer 0 and leave text
    // untouched.
    const int length = GetWindowTextLengthW(control);
    if (length <= 0)
        return 0;
    std::vector<WCHAR> buffer(size_t(length) + 1, 0);
    // read counts the characters copied without the terminator and may be fewer than length, which
    // is only an upper bound.
    const UINT read = GetDlgItemTextW(window_, id_, buffer.data(), length + 1);
    if (read == 0)
        return 0;
    text = KvWString(buffer.data(), read).toMultiByteText(usedDefault);
    return 1;
}
