// Value wrappers of a list box of a dialog: GListBoxItem for a list with one selection, and
// GListBoxSelection for a list where several items can be selected. As with the combo box,
// "nothing selected" is the control's LB_ERR answer.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class GListBoxItem {
public:
    // What SelectedData answers when nothing is selected.
    static constexpr LRESULT kNoSelection = 0xFFFF;

    GListBoxItem() = default;
    GListBoxItem(HWND window, WORD id) : window_(window), id_(id) {}

    void Attach(HWND window, WORD id) {
        window_ = window;
        id_ = id;
    }
    LRESULT Clear();
    LRESULT DeleteString(int index);
    LRESULT SetHorizontalExtent(int extent);
    LRESULT CurrentIndex();
    LRESULT Select(int index);
    LRESULT ItemData(int index);
    LRESULT SetItemData(int index, LPARAM data);
    LRESULT Count();
    LRESULT AddString(const KvWString& text);
    LRESULT AddStringWithData(const KvWString& text, LPARAM data);
    // Select or delete the first item whose text is exactly the text.
    void SelectByText(const KvWString& text);
    void DeleteByText(const KvWString& text);
    // The selected item's data, or kNoSelection.
    LRESULT SelectedData();
    int SelectedText(KvWString& text);
    // Selects (or clears) items 0 .. last, then makes item 0 current.
    void SelectRange(int select, WORD last);

    HWND Window() const { return window_; }
    WORD Id() const { return id_; }

protected:
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool ItemText(int index, KvWString& text);
    // The index of the first item with the text, or -1.
    int FindText(const KvWString& text);

    HWND window_ = nullptr;
    WORD id_ = 0;
};

class GListBoxSelection : public GListBoxItem {
public:
    using GListBoxItem::GListBoxItem;
    // Reads the selected indices again: their number.
    WORD Refresh();
    int SelectedAt(WORD i) const { return i < selected_.size() ? selected_[i] : -1; }
    WORD SelectedCount() const { return WORD(selected_.size()); }
    // 1 with the item's text, 0 when it cannot be read.
    int ItemTextAt(int index, KvWString& text) { return ItemText(index, text) ? 1 : 0; }

private:
    std::vector<int> selected_;
};
