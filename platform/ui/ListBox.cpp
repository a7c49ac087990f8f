// List boxes with single, multiple or extended selection; owner-drawn ones ask their
// parent for item heights and tell it of deleted items.
#include "platform/ui/ItemList.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Per-window state reached through stateOf. The `multiple` flag is refreshed from the style on
// every message in ListBoxProc.
struct ListBoxState : ControlState {
    ItemList list;
    int current = -1; // the selection of a single-selection list; the caret otherwise
    // Shift-click ranges start from the anchor; -1 means none. Only moveTo on a multiple list and
    // Ctrl-click set it.
    int anchor = -1;
    // The first visible item; rows are laid out from it at itemHeight each.
    int top = 0;
    // Only stored and answered; nothing here scrolls sideways.
    int extent = 0;
    // Replaced by the owner's nonzero answer on WM_CREATE, or by LB_SETITEMHEIGHT.
    UINT itemHeight = 13;
    bool multiple = false;

    void describe(std::u16string& out) const override {
        list.describe(out, [this](int i, const ListItem& item) {
            // Marks the selected flags in a multiple list, otherwise the one current item.
            return multiple ? item.selected : i == current;
        });
    }
    std::vector<std::u16string> itemTexts() const override { return list.texts(); }
    int currentItem() const override { return current; }
};

bool ownerDrawn(const Window& w) {
    return (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// A list that isn't owner-drawn always holds strings; an owner-drawn list holds them only with
// LBS_HASSTRINGS.
bool hasStrings(const Window& w) { return !ownerDrawn(w) || (w.style & LBS_HASSTRINGS); }

bool isMultiple(const Window& w) { return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

void selectionChanged(HWND list, const Window& w) {
    if (w.style & LBS_NOTIFY)
        notifyParent(list, LBN_SELCHANGE);
}

// Moves a single selection (or the caret and a lone selection) to an item, as keys and
// clicks do; answers whether anything changed.
bool moveTo(Window& w, ListBoxState& state, int index) {
    if (index < 0 || index >= state.list.count())
        return false;
    if (!state.multiple) {
        // Moving a single selection to the item already selected reports no change, so no
        // LBN_SELCHANGE follows.
        if (state.current == index)
            return false;
        state.current = index;
        return true;
    }
    state.current = index;
    state.anchor = index;
    bool changed = false;
    for (int i = 0; i < state.list.count(); ++i) {
        bool want = i == index;
        // Records whether any flag differs before it is overwritten, so clicking an item that is
        // already the lone selection reports no change.
        changed = changed || state.list.items[i].selected != want;
        state.list.items[i].selected = want;
    }
    w.needsPaint = true;
    return changed;
}

// --- The list's life: made, painted, gone --------------------------------------------------

// An owner-drawn list asks its owner how high its items are.
void measureItems(Window& w, ListBoxState& state) {
    if (!ownerDrawn(w) || !w.parent)
        return;
    // The owner receives the present height as a starting value; an answer of zero leaves the
    // height as it was.
    MEASUREITEMSTRUCT measure{ODT_LISTBOX, static_cast<UINT>(w.id), 0, 0, state.itemHeight, 0};
    send(w.parent, WM_MEASUREITEM, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&measure));
    if (measure.itemHeight)
        state.itemHeight = measure.itemHeight;
}

// The owner draws each item that can be seen.
void paintItems(HWND list, Window& w, ListBoxState& state) {
    // Cleared first, so a list that isn't owner-drawn also counts as painted even though nothing
    // is drawn here.
    w.needsPaint = false;
    if (!ownerDrawn(w))
        return;
    const ItemList& items = state.list;
    RECT client;
    GetClientRect(list, &client);
    const int height = static_cast<int>(state.itemHeight);
    for (int i = state.top; i < items.count(); ++i) {
        // With top 2 and height 13, item 4 occupies rows 26 to 39.
        RECT row{0, (i - state.top) * height, client.right, (i - state.top + 1) * height};
        // Stops at the first row that begins below the client area.
        if (row.top >= client.bottom)
            break;
        bool selected = state.multiple ? items.items[i].selected : i == state.current;
        // The focus bit from drawState is dropped and added back only for the current item while
        // the list has the focus.
        UINT itemState = drawState(list, w) & ~static_cast<UINT>(ODS_FOCUS);
        if (selected)
            itemState |= ODS_SELECTED;
        if (i == state.current && GetFocus() == list)
            itemState |= ODS_FOCUS;
        drawItem(list, w, ODT_LISTBOX, static_cast<UINT>(i), itemState, row, items.items[i].data);
    }
}

// --- Items -----------------------------------------------------------------------------------

LRESULT addItem(Window& w, ListBoxState& state, LPARAM lParam, bool strings) {
    // Sorting applies only to items with text; items without strings are always appended.
    bool sorted = (w.style & LBS_SORT) && strings;
    int index = state.list.add(ItemList::fromMessage(lParam, strings), sorted);
    // Only a sorted add can land before the current item. A multiple list leaves its caret index
    // where it was.
    if (!state.multiple && sorted)
        state.list.followInsert(state.current, index);
    w.needsPaint = true;
    return index;
}

LRESULT insertItem(Window& w, ListBoxState& state, WPARAM wParam, LPARAM lParam, bool strings) {
    // wParam -1 appends; an index past the end gives LB_ERR with the list unchanged.
    int index = state.list.insert(static_cast<int>(wParam), ItemList::fromMessage(lParam, strings));
    if (index < 0)
        return LB_ERR;
    if (!state.multiple)
        state.list.followInsert(state.current, index);
    w.needsPaint = true;
    return index;
}

LRESULT deleteItem(HWND list, Window& w, ListBoxState& state, WPARAM wParam) {
    if (!state.list.remove(wParam, state.current, list, ODT_LISTBOX, ownerDrawn(w)))
        return LB_ERR;
    w.needsPaint = true;
    // Answers the number of items left.
    return state.list.count();
}

LRESULT resetContent(HWND list, Window& w, ListBoxState& state) {
    // Selection, anchor and scroll position are reset before the owner is told of the items.
    state.current = state.anchor = -1;
    state.top = 0;
    state.list.clear(list, ODT_LISTBOX, ownerDrawn(w));
    w.needsPaint = true;
    return 0;
}

LRESULT setItemData(ItemList& items, WPARAM wParam, LPARAM lParam) {
    if (!items.valid(wParam))
        return LB_ERR;
    items.items[wParam].data = static_cast<ULONG_PTR>(lParam);
    return TRUE;
}

// --- The selection of a single-selection list ------------------------------------------------

LRESULT setCurrent(Window& w, ListBoxState& state, WPARAM wParam) {
    if (state.multiple)
        return LB_ERR;
    // -1 clears the selection but still answers LB_ERR.
    if (static_cast<int>(wParam) == -1) {
        state.current = -1;
        w.needsPaint = true;
        return LB_ERR;
    }
    if (!state.list.valid(wParam))
        return LB_ERR;
    state.current = static_cast<int>(wParam);
    w.needsPaint = true;
    return state.current;
}

LRESULT selectString(Window& w, ListBoxState& state, WPARAM wParam, LPARAM lParam) {
    if (state.multiple)
        return LB_ERR;
    // A prefix search, without regard to case, from the item after wParam with wrap-around;
    // nothing changes when no item matches.
    int index = state.list.findFromMessage(wParam, lParam, false);
    if (index >= 0) {
        state.current = index;
        w.needsPaint = true;
    }
    return index;
}

// --- The selections of a multiple-selection list ---------------------------------------------

// One item (or, for -1, every item) selected or not; the caret goes to the one item.
LRESULT setSelected(Window& w, ListBoxState& state, WPARAM wParam, LPARAM lParam) {
    if (!state.multiple)
        return LB_ERR;
    // lParam names the item and wParam chooses select or deselect.
    int index = static_cast<int>(lParam);
    if (index == -1) {
        // For -1 every item is changed, and the caret stays where it was.
        for (ListItem& item : state.list.items)
            item.selected = wParam != 0;
    } else if (state.list.valid(static_cast<WPARAM>(index))) {
        state.list.items[index].selected = wParam != 0;
        state.current = index;
    } else {
        return LB_ERR;
    }
    w.needsPaint = true;
    return 0;
}

LRESULT isSelected(const ListBoxState& state, WPARAM wParam) {
    if (!state.list.valid(wParam))
        return LB_ERR;
    if (state.multiple)
        return state.list.items[wParam].selected ? 1 : 0;
    return static_cast<int>(wParam) == state.current ? 1 : 0;
}

LRESULT selectedCount(const ListBoxState& state) {
    if (!state.multiple)
        return LB_ERR;
    // Counts the selected flags; a single-selection list answers LB_ERR instead of 0 or 1.
    return std::count_if(state.list.items.begin(), state.list.items.end(),
                         [](const ListItem& i) { return i.selected; });
}

// The indices of the selected items, at most wParam of them, into the array at lParam.
LRESULT selectedItems(const ListBoxState& state, WPARAM wParam, LPARAM lParam) {
    if (!state.multiple)
        return LB_ERR;
    auto* out = reinterpret_cast<int*>(lParam);
    int n = 0;
    // wParam caps the count. With a null array the items are still counted up to the cap.
    for (int i = 0; i < state.list.count() && n < static_cast<int>(wParam); ++i)
        if (state.list.items[i].selected) {
            if (out)
                out[n] = i;
            ++n;
        }
    return n;
}

// A range of items selected or not: LB_SELITEMRANGE gives the ends in lParam and the choice
// in wParam, LB_SELITEMRANGEEX the ends in order to select, reversed to take out.
LRESULT selectRange(Window& w, ListBoxState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!state.multiple)
        return LB_ERR;
    int first, last;
    bool select;
    if (message == LB_SELITEMRANGE) {
        // Both ends are unsigned 16-bit halves; e.g. ends 2 and 5 with wParam 1 select items 2 to
        // 5. When first is above last, nothing is changed.
        first = LOWORD(lParam);
        last = HIWORD(lParam);
        select = wParam != 0;
    } else {
        first = static_cast<int>(wParam);
        last = static_cast<int>(lParam);
        // Reversed ends deselect: wParam 5 and lParam 2 clear items 2 to 5.
        select = first <= last;
        if (!select)
            std::swap(first, last);
    }
    // The range is clipped to the list, so ends past either side change only the items that exist.
    for (int i = std::max(0, first); i <= last && i < state.list.count(); ++i)
        state.list.items[i].selected = select;
    w.needsPaint = true;
    return 0;
}

LRESULT setCaret(ListBoxState& state, WPARAM wParam) {
    if (!state.list.valid(wParam))
        return LB_ERR;
    // A single-selection list accepts a valid index but leaves its selection alone.
    if (state.multiple)
        state.current = static_cast<int>(wParam);
    return 0;
}

// --- Where the items stand -------------------------------------------------------------------

LRESULT setTopIndex(ListBoxState& state, WPARAM wParam) {
    // std::max lets top 0 be set on an empty list.
    if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= std::max(1, state.list.count()))
        return LB_ERR;
    state.top = static_cast<int>(wParam);
    return 0;
}

// An item's row in the client area (item 0 of an empty list too).
LRESULT itemRect(HWND list, const ListBoxState& state, WPARAM wParam, LPARAM lParam) {
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect || (!state.list.valid(wParam) && !(wParam == 0 && state.list.count() == 0)))
        return LB_ERR;
    RECT client;
    GetClientRect(list, &client);
    // Measured from the top item, so an item above it gets a negative y.
    int y = (static_cast<int>(wParam) - state.top) * static_cast<int>(state.itemHeight);
    *rect = RECT{0, y, client.right, y + static_cast<int>(state.itemHeight)};
    return 0;
}

LRESULT setItemHeight(ListBoxState& state, LPARAM lParam) {
    // Only the low word counts; heights 1 to 255 are accepted.
    if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
        return LB_ERR;
    state.itemHeight = LOWORD(lParam);
    return 0;
}

// --- What a person does ----------------------------------------------------------------------

// Every item from the anchor to index selected, every other one not; answers whether any
// changed.
bool selectFromAnchor(ListBoxState& state, int index) {
    bool changed = false;
    for (int i = 0; i < state.list.count(); ++i) {
        // The range includes both ends in either order; anchor 5 and index 2 select items 2 to 5.
        bool want = i >= std::min(state.anchor, index) && i <= std::max(state.anchor, index);
        changed = changed || state.list.items[i].selected != want;
        state.list.items[i].selected = want;
    }
    // The anchor stays put, so later Shift-clicks range from the same item.
    state.current = index;
    return changed;
}

// A click on an item: a multiple-selection list turns the item over; an extended one turns
// it over with Ctrl, selects from the anchor with Shift, and otherwise, as a
// single-selection list does, moves to it.
void click(HWND list, Window& w, ListBoxState& state, WPARAM wParam, LPARAM lParam) {
    SetFocus(list);
    // The row comes from the y coordinate: top 3, height 13, y 30 gives item 3 + 2 = 5.
    int index = state.top + GET_Y_LPARAM(lParam) / static_cast<int>(state.itemHeight);
    // With LBS_NOSEL the list still takes the focus but selects nothing.
    if (index < 0 || index >= state.list.count() || (w.style & LBS_NOSEL))
        return;
    bool changed = false;
    if (w.style & LBS_MULTIPLESEL) {
        // A plain LBS_MULTIPLESEL list toggles without any modifier key and leaves the anchor as
        // it was.
        state.list.items[index].selected = !state.list.items[index].selected;
        state.current = index;
        changed = true;
    } else if ((w.style & LBS_EXTENDEDSEL) && (wParam & MK_CONTROL)) {
        state.list.items[index].selected = !state.list.items[index].selected;
        state.current = state.anchor = index;
        changed = true;
    } else if ((w.style & LBS_EXTENDEDSEL) && (wParam & MK_SHIFT) && state.anchor >= 0) {
        changed = selectFromAnchor(state, index);
    } else {
        changed = moveTo(w, state, index);
    }
    // A repaint is requested even when nothing changed; LBN_SELCHANGE is sent only on a change.
    w.needsPaint = true;
    if (changed)
        selectionChanged(list, w);
}

// A key: the owner that wants keys (WM_VKEYTOITEM) may keep it (-2), name the item to move
// to, or leave it to the list (-1), which moves with the arrows, Home and End.
void keyDown(HWND list, Window& w, ListBoxState& state, WPARAM wParam) {
    // -2 here means the list has not been told where to go.
    int target = -2;
    if ((w.style & LBS_WANTKEYBOARDINPUT) && w.parent) {
        LRESULT answer =
            send(w.parent, WM_VKEYTOITEM,
                 MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(state.current)),
                 reinterpret_cast<LPARAM>(list));
        // The owner's -2 means it handled the key, so the list does nothing.
        if (answer == -2)
            return;
        // A negative answer other than -2 leaves the move to the list. A non-negative one is
        // passed to moveTo, which ignores indices outside the list.
        if (answer >= 0)
            target = static_cast<int>(answer);
    }
    if (target == -2) {
        // On an empty list keyTarget can answer -1, which moveTo rejects.
        target = ItemList::keyTarget(wParam, state.current, state.list.count());
        if (target == ItemList::kNoMove)
            return;
    }
    if (moveTo(w, state, target))
        selectionChanged(list, w);
}

} // namespace

// Stands in for a click on an item by sending button down and up at the middle of its row. When
// the item lies above the top or below the client area, it is first scrolled to the top.
void listPick(HWND list, int index) {
    auto w = WindowManager::instance().findQuiet(list);
    if (!w)
        return;
    ListBoxState& state = stateOf<ListBoxState>(*w);
    RECT client;
    GetClientRect(list, &client);
    // The middle of the item's row: height 13, index 5, top 3 gives 13 * 2 + 6 = 32.
    int y = static_cast<int>(state.itemHeight) * (index - state.top) +
            static_cast<int>(state.itemHeight) / 2;
    if (index < state.top || y >= client.bottom) {
        send(list, LB_SETTOPINDEX, static_cast<WPARAM>(index));
        y = static_cast<int>(state.itemHeight) / 2;
    }
    LPARAM point = MAKELPARAM(client.right / 2, y);
    // Going through the click handler gives the same selection changes and notices as a real
    // click.
    send(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    send(list, WM_LBUTTONUP, 0, point);
}

LRESULT CALLBACK ListBoxProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(list);
    if (!w)
        return 0;
    ListBoxState& state = stateOf<ListBoxState>(*w);
    // Read from the style on each message, so a style change takes effect at once.
    state.multiple = isMultiple(*w);
    ItemList& items = state.list;
    bool strings = hasStrings(*w);
    switch (message) {
    case WM_CREATE:
        measureItems(*w, state);
        return 0;
    case WM_DESTROY:
        // The owner is told of each item, but the items stay in the vector.
        if (ownerDrawn(*w))
            items.deletedAll(list, ODT_LISTBOX);
        return 0;
    case WM_PAINT:
        paintItems(list, *w, state);
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog to pass arrow keys and characters on to the list.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;

    case LB_ADDSTRING:
        return addItem(*w, state, lParam, strings);
    case LB_INSERTSTRING:
        return insertItem(*w, state, wParam, lParam, strings);
    case LB_DELETESTRING:
        return deleteItem(list, *w, state, wParam);
    case LB_RESETCONTENT:
        return resetContent(list, *w, state);
    case LB_GETCOUNT:
        return items.count();
    case LB_GETTEXT:
        return items.copyText(wParam, lParam, strings);
    case LB_GETTEXTLEN:
        return items.textLength(wParam, strings);
    case LB_GETITEMDATA:
        return items.valid(wParam) ? static_cast<LRESULT>(items.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        return setItemData(items, wParam, lParam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return items.findFromMessage(wParam, lParam, message == LB_FINDSTRINGEXACT);

    case LB_SETCURSEL:
        return setCurrent(*w, state, wParam);
    case LB_GETCURSEL:
        // For a multiple list this is the caret, since current serves as both.
        return state.current;
    case LB_SELECTSTRING:
        return selectString(*w, state, wParam, lParam);
    case LB_SETSEL:
        return setSelected(*w, state, wParam, lParam);
    case LB_GETSEL:
        return isSelected(state, wParam);
    case LB_GETSELCOUNT:
        return selectedCount(state);
    case LB_GETSELITEMS:
        return selectedItems(state, wParam, lParam);
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
        return selectRange(*w, state, message, wParam, lParam);
    case LB_SETCARETINDEX:
        return setCaret(state, wParam);
    case LB_GETCARETINDEX:
        return state.current;

    case LB_SETHORIZONTALEXTENT:
        // Stored only; nothing here scrolls sideways.
        state.extent = static_cast<int>(wParam);
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return state.extent;
    case LB_GETTOPINDEX:
        return state.top;
    case LB_SETTOPINDEX:
        return setTopIndex(state, wParam);
    case LB_GETITEMRECT:
        return itemRect(list, state, wParam, lParam);
    case LB_SETITEMHEIGHT:
        return setItemHeight(state, lParam);
    case LB_GETITEMHEIGHT:
        return state.itemHeight;

    case WM_LBUTTONDOWN:
        click(list, *w, state, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & LBS_NOTIFY)
            notifyParent(list, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN:
        keyDown(list, *w, state, wParam);
        return 0;
    case WM_SETFOCUS:
        // Focus notices go out whether or not LBS_NOTIFY is set, unlike the selection-change and
        // double-click notices.
        notifyParent(list, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notifyParent(list, LBN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(list, message, wParam, lParam);
    }
}

} // namespace platform::ui
