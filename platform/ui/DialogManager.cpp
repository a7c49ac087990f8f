// Dialogs: made from templates, run modally under a script, and the dialog manager's
// keyboard (Tab, arrows, Enter, Escape) and default-button handling.
#include "platform/kernel/Clock.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace platform::ui {
namespace {

// How long a modal loop lets time pass for its timers without any action before it
// decides nobody will end the dialog.
constexpr uint64_t kIdleLimit = 60ull * 60 * 1000;

// Shared state of every modal loop on any thread. `actions` is first in, first out; `stack` holds
// the dialogs whose `runModalLoop` is still running, the innermost at the back.
struct Modal {
    // Guards every field below. It is held only to read or change them, never while an action, the
    // idle handler or a window procedure runs, so those can queue actions or read the state
    // without deadlock.
    std::mutex lock;
    std::deque<std::function<void(HWND)>> actions;
    std::function<bool(HWND)> idleHandler;
    std::vector<HWND> stack;
    // Counts the calls to `abandon` since the last `forgetModalState`.
    int abandoned = 0;
    bool abandonNoticeShown = true;
};

// The object is created on first use and never deleted, so it is not destroyed when the program
// exits.
Modal& modal() {
    static Modal* m = new Modal;
    return *m;
}

WindowManager& manager() { return WindowManager::instance(); }

// Rounds value * numerator / denominator to the nearest integer, halves away from zero, in 64 bits
// so the product cannot overflow. Example: scale(5, 6, 4) = (30 + 2) / 4 = 8 for 7.5, and
// scale(-5, 6, 4) = (-30 - 2) / 4 = -8.
int scale(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>(product >= 0 ? (product + denominator / 2) / denominator
                                         : (product - denominator / 2) / denominator);
}

// The control of a dialog (its child, or a child of a nested control parent) that holds
// a window, such as the edit inside a combo box.
HWND controlOf(HWND dialog, HWND window) {
    // Walks up from `window` and stops at the first ancestor whose parent is the dialog, a nested
    // dialog or a WS_EX_CONTROLPARENT window. An edit inside a combo box gives the combo box.
    // Reaching a top-level window or an unknown handle gives null.
    for (auto w = manager().findQuiet(window); w; w = manager().findQuiet(w->parent)) {
        if (!w->parent)
            return nullptr;
        if (w->parent == dialog)
            return w->handle;
        auto parent = manager().findQuiet(w->parent);
        if (parent && (isDialog(*parent) || (parent->exStyle & WS_EX_CONTROLPARENT)))
            return w->handle;
    }
    return nullptr;
}

// Hidden or disabled windows are skipped by the tab order and by group stepping.
bool usable(const Window& w) { return (w.style & WS_VISIBLE) && !(w.style & WS_DISABLED); }

// Child dialogs and control parents are entered for their controls rather than taken as one stop;
// their own WS_TABSTOP is ignored.
bool isContainer(const Window& w) {
    return (isDialog(w) && (w.style & WS_CHILD)) || (w.exStyle & WS_EX_CONTROLPARENT);
}

// Depth first, in the order of each parent's children list, which makes that the tab order. An
// unusable container is skipped with everything inside it.
void collectTabItems(HWND parent, std::vector<HWND>& out) {
    auto window = manager().findQuiet(parent);
    if (!window)
        return;
    for (HWND child : window->children) {
        auto c = manager().findQuiet(child);
        if (!c || !usable(*c))
            continue;
        if (isContainer(*c))
            collectTabItems(child, out);
        else if (c->style & WS_TABSTOP)
            out.push_back(child);
    }
}

// The dialog code is asked before the focus moves. A control that reports DLGC_HASSETSEL (an edit)
// then gets its whole text selected, as the Tab key selects it.
void setDialogFocus(HWND control) {
    LRESULT code = send(control, WM_GETDLGCODE);
    SetFocus(control);
    if (code & DLGC_HASSETSEL)
        send(control, EM_SETSEL, 0, -1);
}

// True only for BS_PUSHBUTTON and BS_DEFPUSHBUTTON buttons; check boxes, radio buttons and group
// boxes are false.
bool isPushButton(HWND control) {
    auto w = manager().findQuiet(control);
    if (!w || !classIs(*w, WC_BUTTONW))
        return false;
    DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// What a dialog does with a message its procedure answered FALSE to; reached only from
// DefDlgProcW.
LRESULT defaultDialogProcessing(HWND dialog, Window& w, UINT message, WPARAM wParam,
                                LPARAM lParam) {
    DialogState& state = *w.dialog;
    switch (message) {
    case DM_GETDEFID:
        // Zero when no default id is set, so callers test HIWORD against DC_HASDEFID.
        return state.defaultId ? MAKELRESULT(state.defaultId, DC_HASDEFID) : 0;
    // The old default loses the BS_DEFPUSHBUTTON style before the new one gets it. The id is
    // stored even when it names no control or no push button.
    case DM_SETDEFID: {
        HWND old = GetDlgItem(dialog, state.defaultId);
        if (old && isPushButton(old))
            send(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        state.defaultId = static_cast<WORD>(wParam);
        HWND now = GetDlgItem(dialog, state.defaultId);
        if (now && isPushButton(now))
            send(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        HWND target = nullptr;
        // A nonzero LOWORD of lParam means wParam is the window to focus. Otherwise a nonzero
        // wParam steps back through the tab order.
        if (LOWORD(lParam))
            target = reinterpret_cast<HWND>(wParam);
        else
            target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target)
            setDialogFocus(target);
        return 0;
    }
    // Closing becomes a click on Cancel. lParam is null when the dialog has no IDCANCEL control.
    case WM_CLOSE:
        send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    // Gets the focus back to `savedFocus` while that is still a descendant, else to the first tab
    // stop.
    case WM_SETFOCUS: {
        HWND target = state.savedFocus && IsChild(dialog, state.savedFocus)
                          ? state.savedFocus
                          : GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (target)
            setDialogFocus(target);
        return 0;
    }
    // Swallowed, so DefWindowProcW never sees it.
    case WM_KILLFOCUS:
        return 0;
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Moves the front action out under the lock and returns it, so the caller runs it unlocked. Null
// when the queue is empty.
std::function<void(HWND)> takeAction() {
    std::lock_guard<std::mutex> guard(modal().lock);
    if (modal().actions.empty())
        return nullptr;
    auto action = std::move(modal().actions.front());
    modal().actions.pop_front();
    return action;
}

// False once the window is gone, is no dialog, or EndDialog has marked it ended.
bool dialogOpen(HWND dialog) {
    auto w = manager().findQuiet(dialog);
    return w && w->dialog && !w->dialog->ended;
}

// The count and the notice flag are read under the lock, but the notice is printed and Cancel sent
// outside it. If the procedure ignores the Cancel command, EndDialog makes sure the loop ends.
void abandon(HWND dialog) {
    bool shown = true;
    {
        std::lock_guard<std::mutex> guard(modal().lock);
        ++modal().abandoned;
        shown = modal().abandonNoticeShown;
    }
    if (shown)
        std::fprintf(stderr, "[dialog] nothing left to do in a modal dialog: cancelled\n");
    send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    if (dialogOpen(dialog))
        EndDialog(dialog, IDCANCEL);
}

} // namespace

// The system font's cells are 8 by 16 pixels; a dialog font's are scaled from an 8-point
// font's 6 by 13 (its height 1.6 times its points, its average width 0.45 times its height).
SIZE baseUnitsFor(int points) {
    // Zero or negative points (a template without a font) give the system font's cells. Example: 8
    // points gives cy = (128 + 9) / 10 = 13 and cx = (585 + 50) / 100 = 6. 9 points gives 15 and
    // 7.
    if (points <= 0)
        return SIZE{8, 16};
    LONG cy = (points * 16 + 9) / 10;
    return SIZE{(cy * 45 + 50) / 100, cy};
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. With 6 by 13 base units, 100 units across are scale(100, 6, 4) = 150 pixels and 50 down
// are (650 + 4) / 8 = 81.
RECT dialogUnitsToPixels(const DialogState& dialog, const RECT& units) {
    return RECT{scale(units.left, dialog.baseUnits.cx, 4), scale(units.top, dialog.baseUnits.cy, 8),
                scale(units.right, dialog.baseUnits.cx, 4),
                scale(units.bottom, dialog.baseUnits.cy, 8)};
}

// Each turn does the first of: a posted message, a queued action, idle work, letting time pass to
// a timer, or abandoning the dialog. Every message, action or busy idle call restarts the idle
// period. The loop runs until EndDialog or destruction closes the dialog.
INT_PTR runModalLoop(HWND dialog) {
    {
        std::lock_guard<std::mutex> guard(modal().lock);
        modal().stack.push_back(dialog);
    }
    uint64_t idleSince = Clock::now();
    while (dialogOpen(dialog)) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so that the loop outside this one also ends. The dialog then
            // ends with IDCANCEL.
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                EndDialog(dialog, IDCANCEL);
                break;
            }
            // IsDialogMessageW dispatches by itself whatever belongs to this dialog. Only messages
            // for other windows are translated and dispatched here.
            if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            continue;
        }
        if (auto action = takeAction()) {
            action(dialog);
            idleSince = Clock::now();
            continue;
        }
        std::function<bool(HWND)> idle;
        {
            std::lock_guard<std::mutex> guard(modal().lock);
            idle = modal().idleHandler;
        }
        if (idle && idle(dialog)) {
            idleSince = Clock::now();
            continue;
        }
        uint64_t due = 0;
        // Time passes only to a timer due within kIdleLimit of the last activity. With idleSince
        // at 0, a timer due at 3,600,000 no longer counts, so a dialog kept alive only by timers
        // is abandoned.
        if (nextTimer(due) && due < idleSince + kIdleLimit) {
            Clock::passUntil(due);
            continue;
        }
        // This ends the dialog, so the loop condition fails on the next check.
        abandon(dialog);
    }
    {
        std::lock_guard<std::mutex> guard(modal().lock);
        // Erases by value, so the dialog goes wherever it sits in the stack.
        std::erase(modal().stack, dialog);
    }
    auto w = manager().findQuiet(dialog);
    // IDCANCEL when the dialog was destroyed while its loop ran.
    return w && w->dialog ? w->dialog->result : IDCANCEL;
}

// Makes a dialog and its controls from a template and sends WM_INITDIALOG.
HWND createDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC procedure,
                  LPARAM parameter, const std::u16string& templateName, bool isModal) {
    // The state is built before the window exists, because its base units size the window.
    auto state = std::make_unique<DialogState>();
    state->modal = isModal;
    state->templateName = templateName;
    state->fontFace = t.face;
    state->fontPoints = t.hasFont ? t.points : 0;
    state->baseUnits = baseUnitsFor(state->fontPoints);
    // WS_VISIBLE is dropped so the dialog stays hidden while its controls are made and
    // WM_INITDIALOG runs. It is shown at the end.
    DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    RECT client = dialogUnitsToPixels(*state, t.units);

    // A window holding only the styles, so frameOf gives the nonclient margins. The template gives
    // the client area, and the outer rectangle is that area grown by the frame.
    Window probe;
    probe.style = style;
    probe.exStyle = t.exStyle;
    RECT frame = frameOf(probe);
    RECT r{client.left - frame.left, client.top - frame.top, client.right + frame.right,
           client.bottom + frame.bottom};
    // Only top-level dialogs are moved. DS_CENTER centres the dialog on the screen. Otherwise,
    // with a parent and no DS_ABSALIGN, the template origin counts from the parent's client
    // origin.
    if (!(style & WS_CHILD)) {
        int width = r.right - r.left, height = r.bottom - r.top;
        if (style & DS_CENTER) {
            r.left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            r.top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        } else if (parent && !(style & DS_ABSALIGN)) {
            POINT origin{client.left, client.top};
            ClientToScreen(parent, &origin);
            r.left = origin.x - frame.left;
            r.top = origin.y - frame.top;
        }
        r.right = r.left + width;
        r.bottom = r.top + height;
    }
    // The template's class, or the dialog class when it names none.
    std::u16string className = t.className.empty() ? std::u16string(WC_DIALOGW) : t.className;
    HWND dialog =
        CreateWindowExW(t.exStyle, className.c_str(), t.caption.c_str(), style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, parent, nullptr, instance, nullptr);
    if (!dialog)
        return nullptr;
    auto window = manager().findQuiet(dialog);
    // Makes sure the DWLP_ slots exist even for a class declaring fewer extra bytes.
    if (window->extra.size() < DLGWINDOWEXTRA)
        window->extra.resize(DLGWINDOWEXTRA, 0);
    window->dialog = std::move(state);
    // Messages sent during CreateWindowExW came before the state and the procedure were attached,
    // so DefDlgProcW gave them to DefWindowProcW.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));

    HFONT font = nullptr;
    // Without a template font or a dialogFont service, neither the dialog nor its controls get
    // WM_SETFONT.
    if (t.hasFont && paintServices().dialogFont) {
        font = paintServices().dialogFont(t.face, t.points, t.weight, t.italic, t.charset);
        if (font)
            send(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    for (const DialogTemplateItem& item : t.items) {
        RECT rect = dialogUnitsToPixels(*window->dialog, item.units);
        // A title given by number is passed in the resource ordinal form: 0xFFFF, then the number.
        char16_t ordinal[3] = {0xFFFF, item.titleId, 0};
        LPCWSTR title = item.titleIsId ? ordinal : item.title.c_str();
        // Every item is forced to WS_CHILD, its id is passed as the menu handle, and its creation
        // data is passed only when the template has some.
        HWND control = CreateWindowExW(
            item.exStyle, item.className.c_str(), title, item.style | WS_CHILD, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, dialog,
            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance,
            item.creationData.empty() ? nullptr : const_cast<uint8_t*>(item.creationData.data()));
        // With DS_NOFAILCREATE a control that fails is left out. Otherwise the whole dialog is
        // destroyed and creation fails.
        if (!control) {
            if (t.style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        if (font)
            send(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        auto c = manager().findQuiet(control);
        // When several BS_DEFPUSHBUTTON buttons appear, the last in template order becomes the
        // default id.
        if (c && classIs(*c, WC_BUTTONW) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            window->dialog->defaultId = static_cast<WORD>(item.id);
    }
    // The first tab stop goes to WM_INITDIALOG as wParam. DefDlgProcW returns the procedure's
    // answer to that message unchanged.
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT focus = send(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter);
    // The procedure may destroy the dialog in WM_INITDIALOG.
    if (!IsWindow(dialog))
        return nullptr;
    // A nonzero answer focuses the first tab stop, but only for top-level dialogs.
    if (focus && first && !(style & WS_CHILD))
        setDialogFocus(first);
    // Modal dialogs are always shown, modeless ones only with WS_VISIBLE. A dialog already ended
    // during WM_INITDIALOG is never shown.
    if ((t.style & WS_VISIBLE) || isModal) {
        auto w = manager().findQuiet(dialog);
        if (w && w->dialog && !w->dialog->ended)
            ShowWindow(dialog, SW_SHOWNORMAL);
    }
    return dialog;
}

// False when the resource is missing, or when its data cannot be read, in which case the last
// error is ERROR_RESOURCE_DATA_NOT_FOUND. `label` is set only on success.
bool readTemplate(HINSTANCE instance, LPCWSTR name, DialogTemplate& t, std::u16string& label) {
    HRSRC found = FindResourceW(instance, name, RT_DIALOG);
    if (!found)
        return false;
    auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, found)));
    if (!data || !t.read(data, SizeofResource(instance, found))) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    label = nameOf(name);
    return true;
}

// The owner is replaced by its root window. That root is disabled only if it was enabled, and
// enabled again afterwards, so an owner that was disabled stays disabled. -1 when the dialog
// cannot be made.
INT_PTR runDialogBox(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC procedure,
                     LPARAM parameter, const std::u16string& label) {
    HWND ownerRoot = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    HWND dialog = createDialog(instance, t, ownerRoot, procedure, parameter, label, true);
    if (!dialog)
        return -1;
    bool reenable = ownerRoot && IsWindowEnabled(ownerRoot);
    if (reenable)
        EnableWindow(ownerRoot, FALSE);
    INT_PTR result = runModalLoop(dialog);
    if (reenable)
        EnableWindow(ownerRoot, TRUE);
    // The procedure may already have destroyed the dialog.
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    if (ownerRoot && IsWindow(ownerRoot))
        SetActiveWindow(ownerRoot);
    return result;
}

} // namespace platform::ui

namespace desktop {

// Queued at the back. The running modal loop takes actions one at a time from the front and passes
// each its own dialog.
void queueAction(std::function<void(HWND)> action) {
    std::lock_guard<std::mutex> guard(platform::ui::modal().lock);
    platform::ui::modal().actions.push_back(std::move(action));
}

size_t pendingActions() {
    std::lock_guard<std::mutex> guard(platform::ui::modal().lock);
    return platform::ui::modal().actions.size();
}

// Replaces any earlier handler; null removes it. The loop takes a copy under the lock each turn,
// so the handler may replace itself.
void setIdleHandler(std::function<bool(HWND)> handler) {
    std::lock_guard<std::mutex> guard(platform::ui::modal().lock);
    platform::ui::modal().idleHandler = std::move(handler);
}

int abandonedDialogs() {
    std::lock_guard<std::mutex> guard(platform::ui::modal().lock);
    return platform::ui::modal().abandoned;
}

void setAbandonNotice(bool shown) {
    std::lock_guard<std::mutex> guard(platform::ui::modal().lock);
    platform::ui::modal().abandonNoticeShown = shown;
}

// The dialog whose modal loop started last and is still running, or null.
HWND activeModalDialog() {
    std::lock_guard<std::mutex> guard(platform::ui::modal().lock);
    auto& stack = platform::ui::modal().stack;
    return stack.empty() ? nullptr : stack.back();
}

} // namespace desktop

namespace platform::ui {
// Puts every field back to its starting value, the abandon notice shown again.
void forgetModalState() {
    std::lock_guard<std::mutex> guard(modal().lock);
    modal().actions.clear();
    modal().idleHandler = nullptr;
    modal().stack.clear();
    modal().abandoned = 0;
    modal().abandonNoticeShown = true;
}
} // namespace platform::ui

namespace platform::ui {
namespace {

// The dialog manager's keys. Tab moves the focus to the next (with Shift: the previous)
// control that takes it.
void tabKey(HWND dialog, HWND control) {
    // Shift is read when the key is handled, from the key state that press sets.
    HWND next = GetNextDlgTabItem(dialog, control, GetKeyState(VK_SHIFT) < 0);
    if (next)
        setDialogFocus(next);
}

// The arrows move the focus within the control's group; an automatic radio button that
// gets it is chosen.
void arrowKey(HWND dialog, HWND control, bool back) {
    // Nothing moves without a control. The group giving back the same control means no other
    // usable member.
    HWND next = control ? GetNextDlgGroupItem(dialog, control, back) : nullptr;
    if (!next || next == control)
        return;
    setDialogFocus(next);
    auto n = manager().findQuiet(next);
    // An automatic radio button is clicked after it gets the focus, so it becomes the chosen one.
    if (n && classIs(*n, WC_BUTTONW) && (n->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        send(next, BM_CLICK);
}

// Enter presses the push button that has the focus, else the dialog's default button.
void returnKey(HWND dialog, HWND control) {
    // A focused push button wins over the default. The default id may name no control; then
    // WM_COMMAND goes with a null lParam. A disabled button ignores Enter.
    WORD id = 0;
    if (control && isPushButton(control))
        id = static_cast<WORD>(GetDlgCtrlID(control));
    else if (LRESULT def = send(dialog, DM_GETDEFID); HIWORD(def) == DC_HASDEFID)
        id = LOWORD(def);
    if (!id)
        return;
    HWND button = GetDlgItem(dialog, id);
    if (!button || IsWindowEnabled(button))
        send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Escape presses Cancel.
void escapeKey(HWND dialog) {
    // Cancel is sent even when the dialog has no IDCANCEL control; only a disabled one stops it.
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (!cancel || IsWindowEnabled(cancel))
        send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
             reinterpret_cast<LPARAM>(cancel));
}

// A key pressed in the dialog that the dialog manager takes, unless the control that has it
// wants that key itself: true when taken.
bool dialogKey(HWND dialog, MSG& message) {
    // The dialog code is asked of the window that got the key, which can sit inside a control, and
    // gets the message. DLGC_WANTALLKEYS keeps every key for the control. Enter and Escape are
    // taken whatever the other flags say.
    HWND target = message.hwnd;
    LRESULT code = send(target, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
    if (code & DLGC_WANTALLKEYS)
        return false;
    HWND control = controlOf(dialog, target);
    switch (message.wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB)
            return false;
        tabKey(dialog, control);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS)
            return false;
        arrowKey(dialog, control, message.wParam == VK_LEFT || message.wParam == VK_UP);
        return true;
    case VK_RETURN:
        returnKey(dialog, control);
        return true;
    case VK_ESCAPE:
        escapeKey(dialog);
        return true;
    default:
        return false;
    }
}

// The characters of the keys the dialog manager takes (Tab, Enter, Escape) reach only a
// control that wants characters.
bool unwantedCharacter(MSG& message) {
    // Swallows the WM_CHAR of Tab, Enter and Escape unless the control wants characters or all
    // keys, so the key the dialog already acted on does not also type its character.
    LRESULT code =
        send(message.hwnd, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
    return !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
           (message.wParam == u'\t' || message.wParam == u'\r' || message.wParam == 27);
}

} // namespace
} // namespace platform::ui

using platform::ui::DialogTemplate;
using platform::ui::manager;
using platform::ui::send;

extern "C" {

// A modeless dialog from a resource, labelled with its name. Null when the template is missing or
// unreadable.
HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC procedure,
                               LPARAM parameter) {
    DialogTemplate t;
    std::u16string label;
    if (!platform::ui::readTemplate(instance, name, t, label))
        return nullptr;
    return platform::ui::createDialog(instance, t, parent, procedure, parameter, label, false);
}

// The template's size is unknown, so the reader is given the largest bound. The dialog has an
// empty label.
HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                       HWND parent, DLGPROC procedure, LPARAM parameter) {
    DialogTemplate t;
    if (!dialogTemplate ||
        !t.read(reinterpret_cast<const uint8_t*>(dialogTemplate), static_cast<size_t>(-1) / 2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::ui::createDialog(instance, t, parent, procedure, parameter, u"", false);
}

// -1 when the template cannot be read, as when the dialog cannot be made.
INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC procedure,
                               LPARAM parameter) {
    DialogTemplate t;
    std::u16string label;
    if (!platform::ui::readTemplate(instance, name, t, label))
        return -1;
    return platform::ui::runDialogBox(instance, t, parent, procedure, parameter, label);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                       HWND parent, DLGPROC procedure, LPARAM parameter) {
    DialogTemplate t;
    if (!dialogTemplate ||
        !t.read(reinterpret_cast<const uint8_t*>(dialogTemplate), static_cast<size_t>(-1) / 2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return platform::ui::runDialogBox(instance, t, parent, procedure, parameter, u"");
}

// Only marks the dialog ended and stores the result; later calls overwrite it. A modal dialog
// stays until its loop sees the mark and runDialogBox destroys it. A modeless one is hidden, not
// destroyed.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    auto w = manager().find(dialog);
    if (!w || !w->dialog)
        return FALSE;
    w->dialog->ended = true;
    w->dialog->result = result;
    if (!w->dialog->modal)
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

// DWLP_MSGRESULT is cleared before every call, so a result left from an earlier message is never
// returned.
LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = manager().findQuiet(dialog);
    if (!w)
        return 0;
    if (!w->dialog)
        return DefWindowProcW(dialog, message, wParam, lParam);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    INT_PTR result = procedure ? procedure(dialog, message, wParam, lParam) : 0;
    // The procedure may have destroyed the dialog; nothing more may touch it.
    if (!IsWindow(dialog))
        return result;
    // For these messages the procedure's own return value is the answer. For others a nonzero
    // return means the answer is in DWLP_MSGRESULT.
    switch (message) {
    case WM_INITDIALOG:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return result;
    default:
        break;
    }
    if (result)
        return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    // When the procedure returns zero, these go straight to DefWindowProcW and every other message
    // to the dialog's default processing.
    if (message == WM_NCCREATE || message == WM_NCDESTROY || message == WM_DESTROY)
        return DefWindowProcW(dialog, message, wParam, lParam);
    return platform::ui::defaultDialogProcessing(dialog, *w, message, wParam, lParam);
}

// FALSE only for a missing message or dialog, or a message for a window outside the dialog.
// Everything else is handled here: dialog keys are acted on, unwanted characters dropped, and the
// rest dispatched.
BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG message) {
    if (!message || !message->hwnd || !dialog)
        return FALSE;
    HWND target = message->hwnd;
    if (target != dialog && !IsChild(dialog, target))
        return FALSE;
    if (message->message == WM_KEYDOWN && platform::ui::dialogKey(dialog, *message))
        return TRUE;
    if (message->message == WM_CHAR && platform::ui::unwantedCharacter(*message))
        return TRUE;
    TranslateMessage(message);
    DispatchMessageW(message);
    return TRUE;
}

// Only direct children are searched and the first match wins, so controls inside nested containers
// are not found.
HWND WINAPI GetDlgItem(HWND dialog, int id) {
    auto w = manager().find(dialog);
    if (!w)
        return nullptr;
    for (HWND child : w->children) {
        auto c = manager().findQuiet(child);
        if (c && static_cast<int>(c->id) == id)
            return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND window) {
    auto w = manager().find(window);
    return w ? static_cast<int>(w->id) : 0;
}

LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? send(item, message, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

// The buffer is emptied first, so a missing control leaves it holding an empty string.
UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
    if (buffer && size > 0)
        buffer[0] = 0;
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(GetWindowTextW(item, buffer, size)) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // A signed value is read as int, so 0xFFFFFFFF becomes "-1".
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextW(dialog, id, platform::Unicode::fromUtf8(text).c_str());
}

// Accepts spaces, a sign only when signed, at least one digit, then spaces, and nothing else. "
// -12 " signed gives 0xFFFFFFF4 with TRUE. "12a", "", or "-5" unsigned give 0 with FALSE.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    WCHAR buffer[64];
    if (!GetDlgItem(dialog, id))
        return 0;
    GetDlgItemTextW(dialog, id, buffer, 64);
    std::u16string_view text(buffer);
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (isSigned && i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    size_t digits = i;
    unsigned long long value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i++] - u'0');
        // Checked after every digit, so the value never grows past 2^32 before failing. 2147483648
        // passes here only to be accepted later as a negative number.
        if (value > (isSigned ? 0x80000000ull : 0xFFFFFFFFull))
            return 0;
    }
    while (i < text.size() && text[i] == u' ')
        ++i;
    // A signed positive above 2147483647 fails, while -2147483648 is accepted.
    if (i == digits || i != text.size() || (isSigned && !negative && value > 0x7FFFFFFF))
        return 0;
    if (translated)
        *translated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    send(item, BM_SETCHECK, check);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(send(item, BM_GETCHECK)) : 0;
}

// Goes over a copy of the children, so windows made or destroyed by the sent messages do not
// disturb the loop. Every direct child with an id in range is set, whatever its class. TRUE even
// when no child has the `check` id.
BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check) {
    auto w = manager().find(dialog);
    if (!w)
        return FALSE;
    std::vector<HWND> children = w->children;
    for (HWND child : children) {
        int id = GetDlgCtrlID(child);
        if (id >= first && id <= last)
            send(child, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

// With no tab stops the control comes back unchanged, possibly null. A null or unknown control
// gives the first stop, or the last when stepping back. Otherwise it wraps: with 3 stops, back
// from index 0 gives (0 + 3 - 1) % 3 = 2.
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items;
    platform::ui::collectTabItems(dialog, items);
    if (items.empty())
        return control;
    auto it = control ? std::find(items.begin(), items.end(), control) : items.end();
    if (it == items.end())
        return previous ? items.back() : items.front();
    size_t index = static_cast<size_t>(it - items.begin());
    size_t n = items.size();
    return items[previous ? (index + n - 1) % n : (index + 1) % n];
}

// Steps through the control's group with wrapping, skipping hidden or disabled members. The
// control itself comes back when no other member is usable or the control is not in its group.
HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    if (!manager().find(control) || !manager().find(dialog))
        return nullptr;
    std::vector<HWND> group = platform::ui::groupOf(control);
    auto at = std::find(group.begin(), group.end(), control);
    if (at == group.end())
        return control;
    size_t index = static_cast<size_t>(at - group.begin()), n = group.size();
    for (size_t step = 1; step < n; ++step) {
        HWND candidate = group[previous ? (index + n - step) % n : (index + step) % n];
        auto w = manager().findQuiet(candidate);
        if (w && platform::ui::usable(*w))
            return candidate;
    }
    return control;
}

// Converts the rectangle in place with the dialog's own base units; FALSE for a window that is not
// a dialog.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
    auto w = manager().find(dialog);
    if (!w || !w->dialog || !rect)
        return FALSE;
    *rect = platform::ui::dialogUnitsToPixels(*w->dialog, *rect);
    return TRUE;
}

// Always the system font's 8 by 16, whatever font a dialog uses.
LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

} // extern "C"
