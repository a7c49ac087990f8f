// Push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Per-window button state, kept alongside the window and read by the describe, checkState and
// picture overrides.
struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    bool checkable = false;
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;

    void describe(std::u16string& out) const override {
        if (checkable)
            out += check == BST_CHECKED ? u" [x]" : check == BST_INDETERMINATE ? u" [?]" : u" [ ]";
        if (pushed)
            out += u" pushed";
    }
    // Non-checkable buttons answer -1, so a push button never reports a check state.
    int checkState() const override { return checkable ? static_cast<int>(check) : -1; }
    HANDLE picture() const override { return image; }
};

DWORD typeOf(const Window& w) { return w.style & BS_TYPEMASK; }

bool isCheckable(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
           type == BS_3STATE || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

bool isRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

void setCheck(Window& w, UINT check) {
    ButtonState& state = stateOf<ButtonState>(w);
    DWORD type = typeOf(w);
    if (!isCheckable(type))
        return;
    // Only three-state types keep the indeterminate state; e.g. BM_SETCHECK with BST_INDETERMINATE
    // on a plain check box stores BST_CHECKED.
    if (type != BS_3STATE && type != BS_AUTO3STATE && check == BST_INDETERMINATE)
        check = BST_CHECKED;
    // Repaint is requested only when the state changes; the store itself always happens.
    if (state.check != check)
        w.needsPaint = true;
    state.check = check;
    // A checked radio button is where Tab stops in its group.
    if (isRadio(type)) {
        if (check)
            w.style |= WS_TABSTOP;
        else
            w.style &= ~static_cast<DWORD>(WS_TABSTOP);
    }
}

// The other automatic radio buttons of the button's group lose their check.
void uncheckGroup(HWND button) {
    // Each sibling is unchecked by sending BM_SETCHECK, so it goes through its own window
    // procedure and updates its tab stop.
    for (HWND other : groupOf(button)) {
        auto w = WindowManager::instance().findQuiet(other);
        if (other != button && w && classIs(*w, WC_BUTTONW) && typeOf(*w) == BS_AUTORADIOBUTTON)
            send(other, BM_SETCHECK, BST_UNCHECKED);
    }
}

void clicked(HWND button) {
    auto w = WindowManager::instance().findQuiet(button);
    if (!w)
        return;
    ButtonState& state = stateOf<ButtonState>(*w);
    switch (typeOf(*w)) {
    case BS_AUTOCHECKBOX:
        // Auto check box toggles between checked and unchecked; an indeterminate one becomes
        // checked.
        send(button, BM_SETCHECK, state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Auto three-state cycles 0 to 1 to 2 and back to 0.
        send(button, BM_SETCHECK, (state.check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        send(button, BM_SETCHECK, BST_CHECKED);
        // The button checks itself first so the group has a tab stop on it before the others lose
        // theirs.
        uncheckGroup(button);
        break;
    default:
        break;
    }
    // Every button type notifies BN_CLICKED, including push buttons and owner-drawn ones.
    notifyParent(button, BN_CLICKED);
}

} // namespace

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(button);
    if (!w)
        return 0;
    ButtonState& state = stateOf<ButtonState>(*w);
    DWORD type = typeOf(*w);
    // Recomputed on each message because BM_SETSTYLE can change the type.
    state.checkable = isCheckable(type);
    switch (message) {
    case WM_GETDLGCODE:
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        if (type == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (isRadio(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    case WM_NCHITTEST:
        return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case BM_GETCHECK:
        return isCheckable(type) ? state.check : 0;
    case BM_SETCHECK:
        setCheck(*w, static_cast<UINT>(wParam));
        return 0;
    case BM_GETSTATE:
        // BST_PUSHED and BST_FOCUS are or-ed onto the check value in the low bits.
        return state.check | (state.pushed ? BST_PUSHED : 0) | (state.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        state.pushed = wParam != 0;
        w->needsPaint = true;
        return 0;
    case BM_SETSTYLE:
        // Only the type bits are replaced; the other style bits are kept, and a nonzero lParam
        // requests a repaint.
        w->style = (w->style & ~static_cast<DWORD>(BS_TYPEMASK)) | (wParam & BS_TYPEMASK);
        if (lParam)
            w->needsPaint = true;
        return 0;
    case BM_CLICK:
        // A disabled button ignores BM_CLICK, so no check change and no notification.
        if (!(w->style & WS_DISABLED))
            clicked(button);
        return 0;
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(state.image);
    case BM_SETIMAGE: {
        HANDLE previous = state.image;
        // The previous image is handed back to the caller and is not released here.
        state.image = reinterpret_cast<HANDLE>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return 0;
        SetFocus(button);
        state.pushed = true;
        w->needsPaint = true;
        // Capture keeps the button-up coming here even when the mouse leaves the button.
        SetCapture(button);
        if (message == WM_LBUTTONDBLCLK && (w->style & BS_NOTIFY) &&
            (isRadio(type) || type == BS_OWNERDRAW))
            notifyParent(button, BN_DOUBLECLICKED);
        return 0;
    case WM_LBUTTONUP: {
        // A button-up without a press that began here, or after focus loss cancelled it, does
        // nothing.
        if (!state.pushed)
            return 0;
        state.pushed = false;
        w->needsPaint = true;
        ReleaseCapture();
        RECT client;
        GetClientRect(button, &client);
        // Releasing outside the client area cancels the click but still unpresses the button.
        if (PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            clicked(button);
        return 0;
    }
    case WM_KEYDOWN:
        // Space presses like the mouse but without capture; the click comes on key-up.
        if (wParam == VK_SPACE && type != BS_GROUPBOX)
            state.pushed = true;
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && state.pushed) {
            state.pushed = false;
            clicked(button);
        }
        return 0;
    case WM_SETFOCUS:
        state.focused = true;
        w->needsPaint = true;
        if (w->style & BS_NOTIFY)
            notifyParent(button, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        state.focused = false;
        // Losing focus cancels a pending press, so a later key-up or button-up does not click.
        state.pushed = false;
        w->needsPaint = true;
        if (w->style & BS_NOTIFY)
            notifyParent(button, BN_KILLFOCUS);
        return 0;
    case WM_PAINT:
        w->needsPaint = false;
        if (type == BS_OWNERDRAW) {
            RECT client;
            GetClientRect(button, &client);
            // Only owner-drawn buttons are drawn here; ODS_SELECTED is added while pushed.
            drawItem(button, *w, ODT_BUTTON, 0,
                     drawState(button, *w) | (state.pushed ? ODS_SELECTED : 0), client, 0);
        }
        return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
        // Text and enable changes repaint and then get the default handling.
        w->needsPaint = true;
        return DefWindowProcW(button, message, wParam, lParam);
    default:
        return DefWindowProcW(button, message, wParam, lParam);
    }
}

} // namespace platform::ui
