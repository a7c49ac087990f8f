/*
 * Keeps the items that list and combo boxes share in one vector and turns message parameters into
 * operations on it. A sorted add compares texts without regard to case and places the new item
 * after every item that compares equal. Inserts and removals shift the indices after them, and
 * followInsert and remove keep a caller's current index on the same item. Searches wrap around,
 * starting from the item after the one given. Owners hear of items leaving through deleted, which
 * looks up the control's window and sends WM_DELETEITEM to its parent; remove, clear and
 * deletedAll each report through it.
 */
#include "platform/ui/ItemList.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <cstring>

namespace platform::ui {

int ItemList::add(ListItem item, bool sorted) {
    if (!sorted) {
        items.push_back(std::move(item));
        return count() - 1;
    }
    auto it = items.begin();
    // The <= 0 steps past texts that compare equal, so the new item goes after its equals. For
    // example, adding "b" to [a, B, c] stops at c and answers 2.
    while (it != items.end() && Unicode::compareIgnoreCase(it->text, item.text) <= 0)
        ++it;
    int index = static_cast<int>(it - items.begin());
    items.insert(it, std::move(item));
    return index;
}

int ItemList::insert(int index, ListItem item) {
    // An index equal to count() is treated like -1 and appends.
    if (index == -1 || index == count()) {
        items.push_back(std::move(item));
        return count() - 1;
    }
    // -1 was handled above, so any other negative index, or one past the end, fails here without
    // changing the list.
    if (index < 0 || index > count())
        return -1;
    items.insert(items.begin() + index, std::move(item));
    return index;
}

int ItemList::find(int start, std::u16string_view text, bool exact) const {
    int n = count();
    if (n == 0)
        return -1;
    // A start of -1 or out of range searches from item 0. Otherwise the search begins after start:
    // with start 2 of 4 items it checks 3, 0, 1, then 2.
    int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int step = 0; step < n; ++step) {
        int i = (first + step) % n;
        std::u16string_view item = items[i].text;
        bool match = exact ? Unicode::equalIgnoreCase(item, text)
                           : item.size() >= text.size() &&
                                 Unicode::equalIgnoreCase(item.substr(0, text.size()), text);
        if (match)
            return i;
    }
    return -1;
}

LRESULT ItemList::copyText(WPARAM index, LPARAM buffer, bool hasStrings) const {
    if (!valid(index))
        return -1;
    const ListItem& item = items[index];
    if (!hasStrings) {
        // Without strings the buffer receives the raw bytes of the item data, and the answer is
        // their size.
        if (buffer)
            std::memcpy(reinterpret_cast<void*>(buffer), &item.data, sizeof item.data);
        return sizeof item.data;
    }
    if (buffer) {
        auto* out = reinterpret_cast<WCHAR*>(buffer);
        // The buffer needs room for size() + 1 WCHARs; the length answered leaves out the
        // terminator.
        std::copy(item.text.begin(), item.text.end(), out);
        out[item.text.size()] = 0;
    }
    return static_cast<LRESULT>(item.text.size());
}

LRESULT ItemList::textLength(WPARAM index, bool hasStrings) const {
    if (!valid(index))
        return -1;
    return hasStrings ? static_cast<LRESULT>(items[index].text.size()) : sizeof(ULONG_PTR);
}

void ItemList::deleted(HWND control, UINT type, int index, const ListItem& item) {
    auto w = WindowManager::instance().findQuiet(control);
    // A control with no window record or no parent sends no notice.
    if (!w || !w->parent)
        return;
    DELETEITEMSTRUCT info{type, static_cast<UINT>(w->id), static_cast<UINT>(index), control,
                          item.data};
    send(w->parent, WM_DELETEITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&info));
}

ListItem ItemList::fromMessage(LPARAM lParam, bool hasStrings) {
    ListItem item;
    if (hasStrings)
        item.text = textOf(reinterpret_cast<LPCWSTR>(lParam));
    else
        item.data = static_cast<ULONG_PTR>(lParam);
    return item;
}

void ItemList::followInsert(int& current, int index) const {
    // The current index moves down when the new item lands at or before it, e.g. current 2, insert
    // at 1 gives 3. It stays unchanged when the new item is the only one.
    if (current >= index && count() > 1)
        ++current;
}

bool ItemList::remove(WPARAM index, int& current, HWND control, UINT type, bool ownerDrawn) {
    if (!valid(index))
        return false;
    int at = static_cast<int>(index);
    // The item is copied before erase so that the owner's notice can still carry its data.
    ListItem removed = items[index];
    items.erase(items.begin() + at);
    if (current == at)
        current = -1;
    else if (current > at)
        --current;
    if (ownerDrawn)
        deleted(control, type, at, removed);
    return true;
}

void ItemList::clear(HWND control, UINT type, bool ownerDrawn) {
    std::vector<ListItem> removed;
    // The swap empties the list before any notice goes out, so a count asked for during the
    // notices is already 0. Notices carry the items' old indices.
    removed.swap(items);
    if (ownerDrawn)
        for (size_t i = 0; i < removed.size(); ++i)
            deleted(control, type, static_cast<int>(i), removed[i]);
}

void ItemList::deletedAll(HWND control, UINT type) const {
    for (int i = 0; i < count(); ++i)
        deleted(control, type, i, items[i]);
}

int ItemList::findFromMessage(WPARAM start, LPARAM text, bool exact) const {
    return find(static_cast<int>(start), textOf(reinterpret_cast<LPCWSTR>(text)), exact);
}

int ItemList::keyTarget(WPARAM key, int current, int count) {
    // Up from -1 or 0 stays at 0. Down from -1 goes to 0 and is capped at count - 1, so an empty
    // list answers -1.
    switch (key) {
    case VK_UP:
        return current <= 0 ? 0 : current - 1;
    case VK_DOWN:
        return std::min(current < 0 ? 0 : current + 1, count - 1);
    case VK_HOME:
        return 0;
    case VK_END:
        return count - 1;
    default:
        return kNoMove;
    }
}

std::vector<std::u16string> ItemList::texts() const {
    std::vector<std::u16string> texts;
    for (const ListItem& item : items)
        texts.push_back(item.text);
    return texts;
}

} // namespace platform::ui
