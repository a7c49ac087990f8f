// A person at the desktop: mouse and keyboard actions turned into the messages Windows
// sends for them, and the text dump of a window.
#include "platform/ui/Desktop.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace platform::ui {
namespace {

// Every helper here reaches the one shared window manager through this.
WindowManager& manager() { return WindowManager::instance(); }

// The window that gets the mouse at a screen point: the deepest visible, enabled window
// under it that does not let the mouse through, starting from the top-level window.
HWND mouseTarget(HWND root, POINT screen) {
    // The walk starts at the top-level window and goes one level deeper each round; the first
    // child in the children list that is visible, enabled, contains the point and does not answer
    // HTTRANSPARENT wins, and when no child qualifies, or the handle is no longer known, the
    // window reached so far is the target.
    HWND found = root;
    for (;;) {
        auto w = manager().findQuiet(found);
        if (!w)
            return found;
        HWND next = nullptr;
        for (HWND child : w->children) {
            auto c = manager().findQuiet(child);
            if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))
                continue;
            RECT r = screenRect(*c);
            if (!PtInRect(&r, screen))
                continue;
            if (send(child, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
                continue;
            next = child;
            break;
        }
        if (!next)
            return found;
        found = next;
    }
}

LPARAM clientPoint(HWND window, POINT screen) {
    ScreenToClient(window, &screen);
    return MAKELPARAM(screen.x, screen.y);
}

// GetKeyState is negative while a key is down, so Shift and Control held during a press are
// carried in the mouse messages' WPARAM.
WPARAM modifiers() {
    WPARAM keys = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        keys |= MK_CONTROL;
    return keys;
}

// The press and release of a mouse button at a point of a window's client area.
void mouse(HWND window, POINT point, UINT down, UINT up, bool twice) {
    if (!manager().find(window))
        return;
    POINT screen = point;
    ClientToScreen(window, &screen);
    // The cursor is moved first, so GetCursorPos later reports where the click happened.
    SetCursorPos(screen.x, screen.y);
    // The target is found from the root, so a window lying over the point gets the click rather
    // than the one named.
    HWND target = mouseTarget(GetAncestor(window, GA_ROOT), screen);
    // Every action, a plain move included, sends WM_SETCURSOR and WM_MOUSEMOVE first; with no
    // button (down 0) that is all.
    send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    send(target, WM_MOUSEMOVE, modifiers(), clientPoint(target, screen));
    if (!down)
        return;
    // Any button other than the left one is reported as MK_RBUTTON.
    WPARAM button = down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON;
    for (int n = 0; n < (twice ? 2 : 1); ++n) {
        send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, down));
        UINT press = down;
        // For example WM_LBUTTONDOWN (0x0201) plus 2 is WM_LBUTTONDBLCLK (0x0203); a class without
        // CS_DBLCLKS gets two plain presses instead.
        if (n == 1) {
            auto w = manager().findQuiet(target);
            if (w && (w->windowClass->style & CS_DBLCLKS))
                press = down + 2; // the double-click message follows the button's down
        }
        // An earlier message may have destroyed the target, and then the action stops there
        // without pumping.
        if (!manager().findQuiet(target))
            return;
        send(target, press, button | modifiers(), clientPoint(target, screen));
        // A window that captured the mouse on the press gets the release instead of the window
        // under the point.
        HWND receiver = GetCapture() ? GetCapture() : target;
        if (!manager().findQuiet(receiver))
            return;
        send(receiver, up, modifiers(), clientPoint(receiver, screen));
    }
    desktop::pump();
}

// The middle of the client area, rounded down: a 75 by 23 client area gives (37, 11).
POINT centre(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return POINT{client.right / 2, client.bottom / 2};
}

// A keyboard message goes to the focus, through the dialog manager of its dialog.
void deliver(MSG message) {
    // A dialog's manager sees the message first and keeps it when it handles it (Tab, Enter and
    // the like); otherwise TranslateMessage makes any WM_CHAR and the message goes to its window.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    auto r = manager().findQuiet(root);
    if (r && isDialog(*r) && IsDialogMessageW(root, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

HWND keyboardTarget() {
    HWND focus = GetFocus();
    // With no focus the active window takes the keys.
    return focus ? focus : GetActiveWindow();
}

// The window that takes typing for a control: a combo box types into its field.
HWND typingTarget(HWND window) {
    auto w = manager().findQuiet(window);
    if (w && classIs(*w, WC_COMBOBOXW))
        for (HWND child : w->children)
            if (auto c = manager().findQuiet(child); c && classIs(*c, WC_EDITW))
                return child;
    return window;
}

void typeCharacters(std::u16string_view text) {
    for (char16_t c : text) {
        // A backspace is sent as a key press of VK_BACK rather than as a character.
        if (c == u'\b') {
            desktop::press(VK_BACK);
            continue;
        }
        // The focus is looked up again for each character, because one may move it; typing stops
        // at the first character with no window to take it.
        HWND target = keyboardTarget();
        if (!target)
            return;
        deliver(MSG{target, WM_CHAR, c, 1, GetTickCount(), manager().cursorPosition});
        desktop::pump();
    }
}

std::string utf8(std::u16string_view text) { return Unicode::toUtf8(text); }

// The label each line of the dump starts with; the low two bits of a combo box's style choose
// among its three kinds, and any other class shows its own name.
std::string kindOf(const Window& w) {
    if (classIs(w, WC_BUTTONW)) {
        switch (w.style & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON:
            return "Button(default)";
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return "Button(check)";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return "Button(radio)";
        case BS_GROUPBOX:
            return "Button(group)";
        case BS_OWNERDRAW:
            return "Button(owner-drawn)";
        default:
            return "Button";
        }
    }
    if (classIs(w, WC_STATICW)) {
        DWORD type = w.style & SS_TYPEMASK;
        if (type == SS_OWNERDRAW)
            return "Static(owner-drawn)";
        if (type == SS_BITMAP)
            return "Static(bitmap)";
        if (type == SS_ICON)
            return "Static(icon)";
        return "Static";
    }
    if (classIs(w, WC_COMBOBOXW)) {
        std::string kind = (w.style & 3) == CBS_DROPDOWNLIST ? "ComboBox(list"
                           : (w.style & 3) == CBS_SIMPLE     ? "ComboBox(simple"
                                                             : "ComboBox(editable";
        if (w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
            kind += ", owner-drawn";
        return kind + ")";
    }
    if (classIs(w, WC_LISTBOXW))
        return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? "ListBox(multiple)" : "ListBox";
    if (isDialog(w))
        return "Dialog";
    return utf8(w.windowClass->name);
}

void dumpWindow(HWND handle, int depth, std::string& out) {
    auto w = manager().findQuiet(handle);
    if (!w)
        return;
    // Two spaces of indent per level, then the kind, the id (children only), the template, the
    // text, the rectangle as left,top widthxheight, the state words and whatever the control
    // describes; children follow depth first, e.g. "  ComboBox(list) #12 "" (10,20 80x21) focus".
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += kindOf(*w);
    if (w->parent)
        line += " #" + std::to_string(static_cast<long long>(static_cast<int>(w->id)));
    if (w->dialog && !w->dialog->templateName.empty())
        line += " template " + utf8(w->dialog->templateName);
    line += " \"" + utf8(w->text) + "\"";
    char rect[64];
    std::snprintf(rect, sizeof rect, " (%d,%d %dx%d)", w->rect.left, w->rect.top,
                  w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    line += rect;
    if (!(w->style & WS_VISIBLE))
        line += " hidden";
    if (w->style & WS_DISABLED)
        line += " disabled";
    if (GetFocus() == handle)
        line += " focus";
    if (w->control) {
        std::u16string state;
        w->control->describe(state);
        line += utf8(state);
    }
    out += line + "\n";
    for (HWND child : w->children)
        dumpWindow(child, depth + 1, out);
}

} // namespace
} // namespace platform::ui

namespace desktop {

using platform::ui::manager;

void click(HWND window) { click(window, platform::ui::centre(window)); }

void click(HWND window, POINT point) {
    platform::ui::mouse(window, point, WM_LBUTTONDOWN, WM_LBUTTONUP, false);
}

void doubleClick(HWND window) {
    platform::ui::mouse(window, platform::ui::centre(window), WM_LBUTTONDOWN, WM_LBUTTONUP, true);
}

void rightClick(HWND window) { rightClick(window, platform::ui::centre(window)); }

void rightClick(HWND window, POINT point) {
    platform::ui::mouse(window, point, WM_RBUTTONDOWN, WM_RBUTTONUP, false);
}

// With no button only the cursor moves and WM_SETCURSOR and WM_MOUSEMOVE are sent.
void moveMouse(HWND window, POINT point) { platform::ui::mouse(window, point, 0, 0, false); }

void press(int key, bool shift, bool control) {
    HWND target = platform::ui::keyboardTarget();
    if (!target)
        return;
    // Key state is marked by setting the high bit (0x80) of the key's entry, indexed by the key's
    // low byte, and cleared again after the key is released.
    BYTE* keys = manager().keys;
    if (shift)
        keys[VK_SHIFT] = 0x80;
    if (control)
        keys[VK_CONTROL] = 0x80;
    keys[key & 0xFF] = 0x80;
    platform::ui::deliver(MSG{target, WM_KEYDOWN, static_cast<WPARAM>(key), 1, GetTickCount(),
                              manager().cursorPosition});
    pump();
    keys[key & 0xFF] = 0;
    // The release goes to whichever window has the focus after the press, which may differ from
    // the one that got the key down.
    if (HWND now = platform::ui::keyboardTarget())
        platform::ui::deliver(MSG{now, WM_KEYUP, static_cast<WPARAM>(key),
                                  static_cast<LPARAM>(0xC0000001), GetTickCount(),
                                  manager().cursorPosition});
    // Shift and Control are cleared even when this call did not set them.
    keys[VK_SHIFT] = 0;
    keys[VK_CONTROL] = 0;
    pump();
}

void type(HWND window, std::u16string_view text) {
    HWND target = platform::ui::typingTarget(window);
    // A click at (2, 2) gives the focus when the window lacks it, so the characters arrive where a
    // person's typing would.
    if (GetFocus() != target)
        click(target, POINT{2, 2});
    platform::ui::typeCharacters(text);
}

void tabTo(HWND window) {
    HWND target = platform::ui::typingTarget(window);
    // The focus is set without a click; when the control says it takes DLGC_HASSETSEL all its text
    // is selected, so typeOver replaces what was there.
    LRESULT code = platform::ui::send(target, WM_GETDLGCODE);
    SetFocus(target);
    if (code & DLGC_HASSETSEL)
        platform::ui::send(target, EM_SETSEL, 0, -1);
    pump();
}

void typeOver(HWND window, std::u16string_view text) {
    tabTo(window);
    platform::ui::typeCharacters(text);
}

void choose(HWND control, int index) {
    auto w = manager().find(control);
    if (!w)
        return;
    if (platform::ui::classIs(*w, WC_COMBOBOXW)) {
        platform::ui::comboPick(control, index);
    } else if (platform::ui::classIs(*w, WC_LISTBOXW)) {
        platform::ui::listPick(control, index);
    } else if (platform::ui::classIs(*w, WC_TABCONTROLW)) {
        // A tab is chosen by clicking the middle of its item rectangle, and only when
        // TCM_GETITEMRECT reports one; the click pumps, so no pump follows; other classes only
        // pump.
        RECT r{};
        if (platform::ui::send(control, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(&r)))
            click(control, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return;
    }
    pump();
}

void spin(HWND upDown, int steps) {
    RECT client{};
    GetClientRect(upDown, &client);
    auto w = manager().findQuiet(upDown);
    bool horizontal = w && (w->style & UDS_HORZ);
    // Positive steps click the upper (or right) half and negative ones the lower (or left) half: a
    // vertical control 16 by 24 with steps 2 gets two clicks at (8, 6); zero steps click nothing.
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
        POINT p =
            horizontal
                ? POINT{steps > 0 ? client.right * 3 / 4 : client.right / 4, client.bottom / 2}
                : POINT{client.right / 2, steps > 0 ? client.bottom / 4 : client.bottom * 3 / 4};
        click(upDown, p);
    }
}

void scroll(HWND control, int code, int position) {
    platform::ui::scrollAction(control, code, position);
    pump();
}

void help(HWND control) {
    auto w = manager().find(control);
    if (!w)
        return;
    POINT cursor;
    GetCursorPos(&cursor);
    // The help request names the window, its id and handle, a context of 0 and where the cursor
    // is.
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, static_cast<int>(w->id), control, 0, cursor};
    platform::ui::send(control, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    pump();
}

std::string dump(HWND window) {
    std::string out;
    platform::ui::dumpWindow(window, 0, out);
    return out;
}

void reset() {
    // The list is copied before destroying, and each handle is checked again, since destroying one
    // window can destroy others in the list.
    std::vector<HWND> windows = manager().topLevelWindows();
    for (HWND window : windows)
        if (IsWindow(window))
            DestroyWindow(window);
    manager().reset();
    platform::ui::forgetQueues();
    platform::ui::forgetModalState();
    platform::ui::forgetRecords();
    platform::ui::forgetFileDialogs();
}

} // namespace desktop
