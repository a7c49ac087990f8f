// The items of a list box or of a combo box's list: texts (or, for owner-drawn lists
// without strings, only data), item data and selection marks.
#pragma once

#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace platform::ui {

struct ListItem {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

class ItemList {
public:
    std::vector<ListItem> items;

    int count() const { return static_cast<int>(items.size()); }
    bool valid(WPARAM index) const {
        return static_cast<int>(index) >= 0 && static_cast<int>(index) < count();
    }
    // Adds in sorted place when `sorted`, else at the end; answers the index.
    int add(ListItem item, bool sorted);
    // Inserts at index (-1: the end); answers the index or -1 past the end.
    int insert(int index, ListItem item);
    // First item at or after start + 1 (wrapping) whose text begins with (or, exact, equals)
    // the text, without regard to case; -1 when none.
    int find(int start, std::u16string_view text, bool exact) const;
    // The text message of an item: copied to the buffer with its terminator; -1 when out
    // of range. Without strings the item data is copied instead.
    LRESULT copyText(WPARAM index, LPARAM buffer, bool hasStrings) const;
    LRESULT textLength(WPARAM index, bool hasStrings) const;
    // Sends WM_DELETEITEM for an owner-drawn item (to the control's parent).
    static void deleted(HWND control, UINT type, int index, const ListItem& item);
};

} // namespace platform::ui
