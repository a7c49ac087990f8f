/*
 * Each call sends a message to the control id_ of window_ through SendDlgItemMessageW, so the item
 * list itself lives only in the control. GListBoxSelection also caches the indices that Refresh
 * reads and SelectedAt serves.
 */
#include "ui/framework/GListBoxItem.h"

#include "platform/ui/Controls.h"

LRESULT GListBoxItem::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageW(window_, id_, message, wParam, lParam);
}

LRESULT GListBoxItem::Clear() { return Send(LB_RESETCONTENT); }

LRESULT GListBoxItem::DeleteString(int index) { return Send(LB_DELETESTRING, WPARAM(index)); }

LRESULT GListBoxItem::SetHorizontalExtent(int extent) {
    return Send(LB_SETHORIZONTALEXTENT, WPARAM(extent));
}

LRESULT GListBoxItem::CurrentIndex() { return Send(LB_GETCURSEL); }

LRESULT GListBoxItem::Select(int index) { return Send(LB_SETCURSEL, WPARAM(index)); }

LRESULT GListBoxItem::ItemData(int index) { return Send(LB_GETITEMDATA, WPARAM(index)); }

LRESULT GListBoxItem::SetItemData(int index, LPARAM data) {
    return Send(LB_SETITEMDATA, WPARAM(index), data);
}

LRESULT GListBoxItem::Count() { return Send(LB_GETCOUNT); }

LRESULT GListBoxItem::AddString(const KvWString& text) {
    // LB_ADDSTRING reads a null-terminated string; the copy's c_str supplies one, ending at the
    // text's length.
    std::u16string copy(text.data(), text.length());
    return Send(LB_ADDSTRING, 0, LPARAM(copy.c_str()));
}

LRESULT GListBoxItem::AddStringWithData(const KvWString& text, LPARAM data) {
    const LRESULT index = AddString(text);
    // Data is set only when the add succeeded; the control's negative error answers are passed
    // back as they are.
    if (index >= 0)
        SetItemData(int(index), data);
    return index;
}

bool GListBoxItem::ItemText(int index, KvWString& text) {
    const LRESULT length = Send(LB_GETTEXTLEN, WPARAM(index));
    if (length < 0)
        return false;
    // LB_GETTEXT writes a terminator after the text, so the buffer has one cell more than
    // LB_GETTEXTLEN's answer.
    std::vector<WCHAR> buffer(size_t(length) + 1, 0);
    const LRESULT read = Send(LB_GETTEXT, WPARAM(index), LPARAM(buffer.data()));
    if (read < 0)
        return false;
    text = KvWString(buffer.data(), uint32_t(read));
    return true;
}

int GListBoxItem::FindText(const KvWString& text) {
    const LRESULT count = Count();
    for (LRESULT i = 0; i < count; ++i) {
        KvWString item;
        // An item that cannot be read ends the search with -1 instead of being skipped.
        if (!ItemText(int(i), item))
            return -1;
        if (item == text)
            return int(i);
    }
    return -1;
}

void GListBoxItem::SelectByText(const KvWString& text) {
    const int index = FindText(text);
    if (index >= 0)
        Select(index);
}

void GListBoxItem::DeleteByText(const KvWString& text) {
    const int index = FindText(text);
    if (index >= 0)
        DeleteString(index);
}

LRESULT GListBoxItem::SelectedData() {
    const LRESULT index = CurrentIndex();
    // An item whose data is 0xFFFF reads the same as no selection.
    return index == LB_ERR ? kNoSelection : ItemData(int(index));
}

int GListBoxItem::SelectedText(KvWString& text) {
    const LRESULT index = CurrentIndex();
    return index != LB_ERR && ItemText(int(index), text) ? 1 : 0;
}

void GListBoxItem::SelectRange(int select, WORD last) {
    // Low word 0 and high word last give the range 0 .. last, and select chooses whether the range
    // is selected or cleared.
    Send(LB_SELITEMRANGE, WPARAM(select), MAKELPARAM(0, last));
    Send(LB_SETCURSEL, 0);
}

WORD GListBoxSelection::Refresh() {
    const LRESULT count = Send(LB_GETSELCOUNT);
    // LB_GETSELCOUNT answers LB_ERR for a single-selection list, so a count of 0 or below empties
    // the cache.
    if (count <= 0) {
        selected_.clear();
        return 0;
    }
    selected_.assign(size_t(count), 0);
    const LRESULT read = Send(LB_GETSELITEMS, WPARAM(count), LPARAM(selected_.data()));
    // The cache is cut to the number of indices actually written, or emptied on an error answer.
    selected_.resize(read > 0 ? size_t(read) : 0);
    return WORD(selected_.size());
}
