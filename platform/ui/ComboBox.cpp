// Combo boxes: a list with one current item, shown in a field that is a child edit
// control for the editable kinds. Only what a person does (choosing from the opened list,
// typing in the field, keys) sends CBN_SELCHANGE and CBN_EDITCHANGE; the messages that set
// the selection or the text do not.
#include "platform/ui/ItemList.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr int kEditId = 1001;

struct ComboState : ControlState {
    ItemList list;
    int current = -1;
    HWND edit = nullptr;
    bool dropped = false;
    bool focused = false;
    bool settingText = false; // the field changes from a message, not from typing
    UINT itemHeight = 13;

    void describe(std::u16string& out) const override {
        list.describe(out, [this](int i, const ListItem&) { return i == current; });
        if (dropped)
            out += u" open";
    }
    std::vector<std::u16string> itemTexts() const override { return list.texts(); }
    int currentItem() const override { return current; }
};

DWORD kindOf(const Window& w) { return w.style & 0x3; }

bool ownerDrawn(const Window& w) {
    return (w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

bool hasStrings(const Window& w) { return !ownerDrawn(w) || (w.style & CBS_HASSTRINGS); }

void setField(ComboState& state, const std::u16string& text) {
    if (!state.edit)
        return;
    state.settingText = true;
    SetWindowTextW(state.edit, text.c_str());
    state.settingText = false;
}

void selectItem(HWND combo, Window& w, ComboState& state, int index) {
    state.current = index;
    w.needsPaint = true;
    setField(state, index >= 0 ? state.list.items[index].text : std::u16string());
    if (state.edit && index >= 0)
        send(state.edit, EM_SETSEL, 0, -1);
    (void)combo;
}

void showList(HWND combo, ComboState& state, bool show) {
    if (state.dropped == show)
        return;
    if (show)
        notifyParent(combo, CBN_DROPDOWN);
    state.dropped = show;
    if (!show)
        notifyParent(combo, CBN_CLOSEUP);
}

// --- The combo box's life: made, painted ------------------------------------------------------

// The height of the field, which the owner of an owner-drawn combo box tells (item -1) with
// that of the items (item 0); a line of the dialog font with its margins otherwise.
UINT measureField(Window& w, ComboState& state) {
    UINT fieldHeight = 15;
    if (!ownerDrawn(w) || !w.parent)
        return fieldHeight;
    for (UINT item : {static_cast<UINT>(-1), 0u}) {
        MEASUREITEMSTRUCT measure{
            ODT_COMBOBOX, static_cast<UINT>(w.id), item, 0, state.itemHeight, 0};
        send(w.parent, WM_MEASUREITEM, static_cast<WPARAM>(w.id),
             reinterpret_cast<LPARAM>(&measure));
        if (item == 0 && measure.itemHeight)
            state.itemHeight = measure.itemHeight;
        if (item != 0 && measure.itemHeight)
            fieldHeight = measure.itemHeight;
    }
    return fieldHeight;
}

// The field of the editable kinds: a child edit control beside the arrow, typing in the case
// the style asks for.
HWND makeEditField(HWND combo, const Window& w) {
    RECT client;
    GetClientRect(combo, &client);
    int arrow = kindOf(w) == CBS_SIMPLE ? 0 : 16;
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (w.style & CBS_UPPERCASE)
        style |= ES_UPPERCASE;
    if (w.style & CBS_LOWERCASE)
        style |= ES_LOWERCASE;
    return CreateWindowExW(0, WC_EDITW, u"", style, 0, 0,
                           std::max(0, static_cast<int>(client.right) - arrow),
                           std::min<int>(client.bottom, 20), combo,
                           reinterpret_cast<HMENU>(kEditId), w.instance, nullptr);
}

void create(HWND combo, Window& w, ComboState& state) {
    UINT fieldHeight = measureField(w, state);
    // The height it was made with includes the list that drops down; the window itself is as
    // high as its field, as on Windows.
    if (kindOf(w) != CBS_SIMPLE)
        w.rect.bottom =
            std::min<LONG>(w.rect.bottom, w.rect.top + static_cast<LONG>(fieldHeight) + 6);
    if (kindOf(w) != CBS_DROPDOWNLIST)
        state.edit = makeEditField(combo, w);
}

// The owner draws the item in the field; an empty field is left as it is.
void paintField(HWND combo, Window& w, ComboState& state) {
    w.needsPaint = false;
    if (!ownerDrawn(w) || state.current < 0)
        return;
    RECT client;
    GetClientRect(combo, &client);
    RECT field{2, 2, std::max<LONG>(2, client.right - 18),
               std::min<LONG>(client.bottom, 2 + static_cast<LONG>(state.itemHeight) + 4)};
    UINT itemState = drawState(combo, w) | ODS_COMBOBOXEDIT;
    if (itemState & ODS_FOCUS)
        itemState |= ODS_SELECTED;
    drawItem(combo, w, ODT_COMBOBOX, static_cast<UINT>(state.current), itemState, field,
             state.list.items[state.current].data);
}

// --- Items and the current one ------------------------------------------------------------------

LRESULT addItem(const Window& w, ComboState& state, LPARAM lParam, bool strings) {
    bool sorted = (w.style & CBS_SORT) && strings;
    int index = state.list.add(ItemList::fromMessage(lParam, strings), sorted);
    if (sorted)
        state.list.followInsert(state.current, index);
    return index;
}

LRESULT insertItem(ComboState& state, WPARAM wParam, LPARAM lParam, bool strings) {
    int index = state.list.insert(static_cast<int>(wParam), ItemList::fromMessage(lParam, strings));
    if (index < 0)
        return CB_ERR;
    state.list.followInsert(state.current, index);
    return index;
}

LRESULT deleteItem(HWND combo, Window& w, ComboState& state, WPARAM wParam) {
    if (!state.list.remove(wParam, state.current, combo, ODT_COMBOBOX, ownerDrawn(w)))
        return CB_ERR;
    w.needsPaint = true;
    return state.list.count();
}

LRESULT resetContent(HWND combo, Window& w, ComboState& state) {
    state.current = -1;
    setField(state, u"");
    state.list.clear(combo, ODT_COMBOBOX, ownerDrawn(w));
    w.needsPaint = true;
    return CB_OKAY;
}

LRESULT setItemData(ItemList& items, WPARAM wParam, LPARAM lParam) {
    if (!items.valid(wParam))
        return CB_ERR;
    items.items[wParam].data = static_cast<ULONG_PTR>(lParam);
    return TRUE;
}

// A bad index leaves no item current.
LRESULT setCurrent(HWND combo, Window& w, ComboState& state, WPARAM wParam) {
    if (!state.list.valid(wParam)) {
        selectItem(combo, w, state, -1);
        return CB_ERR;
    }
    selectItem(combo, w, state, static_cast<int>(wParam));
    return state.current;
}

LRESULT selectString(HWND combo, Window& w, ComboState& state, WPARAM wParam, LPARAM lParam) {
    int index = state.list.findFromMessage(wParam, lParam, false);
    if (index < 0)
        return CB_ERR;
    selectItem(combo, w, state, index);
    return index;
}

// --- The field's text -------------------------------------------------------------------------

// The text goes into the field of an editable combo box; one without a field makes the item
// of exactly that text current.
LRESULT setText(Window& w, ComboState& state, LPARAM lParam) {
    std::u16string text = textOf(reinterpret_cast<LPCWSTR>(lParam));
    if (state.edit) {
        setField(state, text);
        return TRUE;
    }
    int index = state.list.find(-1, text, true);
    if (index < 0)
        return CB_ERR;
    state.current = index;
    w.needsPaint = true;
    return TRUE;
}

// The field's text, or that of the current item when there is no field.
LRESULT getText(const ComboState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    if (state.edit)
        return send(state.edit, message, wParam, lParam);
    std::u16string text = state.current >= 0 ? state.list.items[state.current].text : u"";
    if (message == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(text.size());
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    size_t n = std::min<size_t>(wParam - 1, text.size());
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT setEditSelection(const ComboState& state, LPARAM lParam) {
    if (!state.edit)
        return CB_ERR;
    send(state.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
         static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lParam))));
    return TRUE;
}

// --- The focus and what a person does ---------------------------------------------------------

void gainFocus(HWND combo, ComboState& state) {
    if (state.focused)
        return;
    state.focused = true;
    notifyParent(combo, CBN_SETFOCUS);
}

// The focus left the combo box (not for its own field): the list closes.
void loseFocus(HWND combo, ComboState& state) {
    if (!state.focused)
        return;
    state.focused = false;
    showList(combo, state, false);
    notifyParent(combo, CBN_KILLFOCUS);
}

// What the field tells: typing (not the text a message set) and its focus, which is the
// combo box's.
void fieldChanged(HWND combo, ComboState& state, WORD code) {
    switch (code) {
    case EN_CHANGE:
        if (!state.settingText)
            notifyParent(combo, CBN_EDITCHANGE);
        break;
    case EN_UPDATE:
        if (!state.settingText)
            notifyParent(combo, CBN_EDITUPDATE);
        break;
    case EN_SETFOCUS:
        gainFocus(combo, state);
        break;
    case EN_KILLFOCUS:
        if (GetFocus() != combo)
            loseFocus(combo, state);
        break;
    default:
        break;
    }
}

void setFocus(HWND combo, ComboState& state) {
    if (state.edit) {
        SetFocus(state.edit);
        return;
    }
    gainFocus(combo, state);
}

void killFocus(HWND combo, ComboState& state, WPARAM wParam) {
    HWND next = reinterpret_cast<HWND>(wParam);
    if (state.edit && next == state.edit)
        return;
    loseFocus(combo, state);
}

// A click on the combo box takes the focus and opens or closes the list.
void click(HWND combo, ComboState& state) {
    if (GetFocus() != combo && GetFocus() != state.edit)
        SetFocus(combo);
    showList(combo, state, !state.dropped);
}

// The arrows, Home and End move the current item as a person's pick does.
void keyDown(HWND combo, Window& w, ComboState& state, WPARAM wParam) {
    int target = ItemList::keyTarget(wParam, state.current, state.list.count());
    if (target >= 0 && target != state.current) {
        selectItem(combo, w, state, target);
        notifyParent(combo, CBN_SELCHANGE);
    }
}

} // namespace

void comboPick(HWND combo, int index) {
    auto w = WindowManager::instance().findQuiet(combo);
    if (!w)
        return;
    ComboState& state = stateOf<ComboState>(*w);
    // The click that opens the list gives the combo box the focus.
    send(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    send(combo, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    if (!state.list.valid(static_cast<WPARAM>(index))) {
        notifyParent(combo, CBN_SELENDCANCEL);
        showList(combo, state, false);
        return;
    }
    bool changed = state.current != index;
    selectItem(combo, *w, state, index);
    notifyParent(combo, CBN_SELENDOK);
    showList(combo, state, false);
    if (changed)
        notifyParent(combo, CBN_SELCHANGE);
}

LRESULT CALLBACK ComboBoxProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(combo);
    if (!w)
        return 0;
    ComboState& state = stateOf<ComboState>(*w);
    ItemList& items = state.list;
    bool strings = hasStrings(*w);
    switch (message) {
    case WM_CREATE:
        create(combo, *w, state);
        return 0;
    case WM_DESTROY:
        if (ownerDrawn(*w))
            items.deletedAll(combo, ODT_COMBOBOX);
        return 0;
    case WM_PAINT:
        paintField(combo, *w, state);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;

    case CB_ADDSTRING:
        return addItem(*w, state, lParam, strings);
    case CB_INSERTSTRING:
        return insertItem(state, wParam, lParam, strings);
    case CB_DELETESTRING:
        return deleteItem(combo, *w, state, wParam);
    case CB_RESETCONTENT:
        return resetContent(combo, *w, state);
    case CB_GETCOUNT:
        return items.count();
    case CB_GETCURSEL:
        return state.current;
    case CB_SETCURSEL:
        return setCurrent(combo, *w, state, wParam);
    case CB_SELECTSTRING:
        return selectString(combo, *w, state, wParam, lParam);
    case CB_GETLBTEXT:
        return items.copyText(wParam, lParam, strings);
    case CB_GETLBTEXTLEN:
        return items.textLength(wParam, strings);
    case CB_GETITEMDATA:
        return items.valid(wParam) ? static_cast<LRESULT>(items.items[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
        return setItemData(items, wParam, lParam);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return items.findFromMessage(wParam, lParam, message == CB_FINDSTRINGEXACT);

    case CB_LIMITTEXT:
        return state.edit ? send(state.edit, EM_LIMITTEXT, wParam) : CB_ERR;
    case CB_GETEDITSEL:
        return state.edit ? send(state.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        return setEditSelection(state, lParam);
    case WM_SETTEXT:
        return setText(*w, state, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return getText(state, message, wParam, lParam);

    case CB_SHOWDROPDOWN:
        showList(combo, state, wParam != 0);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return state.dropped ? TRUE : FALSE;
    case CB_SETITEMHEIGHT:
        state.itemHeight = static_cast<UINT>(lParam);
        return 0;
    case CB_GETITEMHEIGHT:
        return state.itemHeight;

    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == state.edit && state.edit)
            fieldChanged(combo, state, HIWORD(wParam));
        return 0;
    case WM_SETFOCUS:
        setFocus(combo, state);
        return 0;
    case WM_KILLFOCUS:
        killFocus(combo, state, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        click(combo, state);
        return 0;
    case WM_KEYDOWN:
        keyDown(combo, *w, state, wParam);
        return 0;
    default:
        return DefWindowProcW(combo, message, wParam, lParam);
    }
}

} // namespace platform::ui
