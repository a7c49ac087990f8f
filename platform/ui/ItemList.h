// The items of a list box or of a combo box's list: texts (or, for owner-drawn lists
// without strings, only data), item data and selection marks; and the handling of their
// messages that both controls share (adding, inserting, deleting, finding, the keys that move
// the current item, the owner told of deleted items).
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

    // What the list and combo boxes do alike with their items. `current` is the control's
    // current item (-1: none), which follows its item as others come and go; `ownerDrawn`
    // says whether the control's owner is told of each item that goes (WM_DELETEITEM, of
    // `type` ODT_LISTBOX or ODT_COMBOBOX).

    // The item an add or insert message gives: its text, or for a list without strings the
    // value itself as the item data.
    static ListItem fromMessage(LPARAM lParam, bool hasStrings);
    // After an item was put at index: current moves down with its item.
    void followInsert(int& current, int index) const;
    // Takes out the item at index and tells the owner; current moves up with its item, or
    // becomes -1 when it was this one. False, nothing changed, when there is no such item.
    bool remove(WPARAM index, int& current, HWND control, UINT type, bool ownerDrawn);
    // Takes out every item, then tells the owner of each, in order.
    void clear(HWND control, UINT type, bool ownerDrawn);
    // Tells the owner of every item, in order, as the control goes.
    void deletedAll(HWND control, UINT type) const;
    // The item a find or select message asks for, from the item after wParam on.
    int findFromMessage(WPARAM start, LPARAM text, bool exact) const;

    // The item an arrow, Home or End key moves the current item to in a list of count items
    // (-1 or count - 1 when the list is empty); kNoMove for any other key.
    static constexpr int kNoMove = -2;
    static int keyTarget(WPARAM key, int current, int count);

    // The items for the window dump: " items=[a|*b|c]", the marked items with "*".
    template <class Marked>
    void describe(std::u16string& out, Marked marked) const {
        out += u" items=[";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i)
                out += u"|";
            if (marked(static_cast<int>(i), items[i]))
                out += u"*";
            out += items[i].text;
        }
        out += u"]";
    }
    std::vector<std::u16string> texts() const;
};

} // namespace platform::ui
