// Windows as objects: classes, the window tree, window data, texts, states, geometry,
// focus, the cursor and the system's colours and metrics.
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstring>

namespace platform::ui {

namespace {

// Height that frameOf adds above the client area when a window's style holds both bits of
// WS_CAPTION. GetSystemMetrics(SM_CYCAPTION) reports the same 19, so the two must change together.
constexpr int kCaptionHeight = 19;

// One row of the built-in class table, which the constructor turns into a shared WindowClass
// record.
struct SystemClass {
    const char16_t* name;
    WNDPROC procedure;
    int windowExtra;
    UINT style;
};

} // namespace

// Registers the built-in control classes once, when instance() first builds the manager. Classes
// registered later through registerClass take their atoms from the same nextAtom_ counter.
WindowManager::WindowManager() {
    const SystemClass system[] = {
        {WC_BUTTONW, ButtonProc, 0, CS_DBLCLKS},
        {WC_STATICW, StaticProc, 0, 0},
        {WC_EDITW, EditProc, 0, CS_DBLCLKS},
        {WC_LISTBOXW, ListBoxProc, 0, CS_DBLCLKS},
        {WC_COMBOBOXW, ComboBoxProc, 0, CS_DBLCLKS},
        {WC_SCROLLBARW, ScrollBarProc, 0, CS_DBLCLKS},
        {WC_DIALOGW, DefDlgProcW, DLGWINDOWEXTRA, CS_DBLCLKS},
        {UPDOWN_CLASSW, UpDownProc, 0, 0},
        {TRACKBAR_CLASSW, TrackBarProc, 0, 0},
        {WC_TABCONTROLW, TabControlProc, 0, CS_DBLCLKS},
    };
    // Atoms are matched to the system table by position: entry i takes atoms[i], and a zero there
    // means the class takes the next value of nextAtom_ instead. Both arrays must keep the same
    // length and order, or classes get the wrong atom.
    ATOM atoms[] = {0x80, 0x82, 0x81, 0x83, 0x85, 0x84, 0x8002, 0, 0, 0};
    size_t i = 0;
    for (const SystemClass& c : system) {
        auto windowClass = std::make_shared<WindowClass>();
        windowClass->name = c.name;
        windowClass->procedure = c.procedure;
        windowClass->windowExtra = c.windowExtra;
        // Every built-in class gets CS_GLOBALCLASS added to its style. Setting system keeps
        // unregisterClass and reset from removing these entries.
        windowClass->style = c.style | CS_GLOBALCLASS;
        windowClass->system = true;
        windowClass->atom = atoms[i] ? atoms[i] : nextAtom_++;
        // Only the edit class gets the I-beam cursor; every other built-in class gets the arrow. A
        // null instance makes LoadCursorW derive the handle through systemCursor, so no resource
        // is loaded here.
        windowClass->cursor = LoadCursorW(nullptr, c.procedure == EditProc ? IDC_IBEAM : IDC_ARROW);
        classes_.push_back(windowClass);
        ++i;
    }
}

WindowManager& WindowManager::instance() {
    // Function-local static initialisation runs once, even when the first calls race on several
    // threads.
    static WindowManager* manager = new WindowManager; // windows may outlive static teardown
    return *manager;
}

// Looks the handle up under the lock and leaves the last error untouched on a miss. Probes such as
// IsWindow and the internal tree walks use it so that a failed lookup does not overwrite an error
// the caller may still read.
std::shared_ptr<Window> WindowManager::findQuiet(HWND handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = windows_.find(reinterpret_cast<uintptr_t>(handle));
    return it == windows_.end() ? nullptr : it->second;
}

// Same lookup as findQuiet, but a miss records ERROR_INVALID_WINDOW_HANDLE. The exported functions
// use it to validate their handle argument.
std::shared_ptr<Window> WindowManager::find(HWND handle) {
    std::shared_ptr<Window> window = findQuiet(handle);
    if (!window)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

// Linear search that ignores case, so "button" and "BUTTON" find the same record. registerClass
// refuses duplicate names, so at most one entry can match.
std::shared_ptr<WindowClass> WindowManager::findClass(std::u16string_view name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& c : classes_)
        if (Unicode::equalIgnoreCase(c->name, name))
            return c;
    return nullptr;
}

// Takes either a class name or an atom carried in the pointer value, as MAKEINTATOM produces. A
// null pointer finds nothing, and atoms are compared by exact value.
std::shared_ptr<WindowClass> WindowManager::findClass(LPCWSTR nameOrAtom) {
    if (!nameOrAtom)
        return nullptr;
    if (IS_INTRESOURCE(nameOrAtom)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(nameOrAtom));
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (auto& c : classes_)
            if (c->atom == atom)
                return c;
        return nullptr;
    }
    // The string overload takes the lock itself; the recursive mutex would also allow nesting.
    return findClass(std::u16string_view(nameOrAtom));
}

// A name that matches an existing class, ignoring case, is refused, and this includes the names of
// built-in classes. Atoms come from nextAtom_, which only counts up, so an atom is never handed
// out twice, even after its class is unregistered.
ATOM WindowManager::registerClass(const WindowClass& windowClass) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (findClass(windowClass.name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The manager stores its own copy, so the caller's WindowClass may go away. Any atom the
    // caller set is overwritten.
    auto c = std::make_shared<WindowClass>(windowClass);
    c->atom = nextAtom_++;
    classes_.push_back(c);
    return c->atom;
}

// The predicate skips built-in classes, so unregistering "Button" fails with
// ERROR_CLASS_DOES_NOT_EXIST. Windows hold their own shared_ptr to their class, so erasing the
// entry here does not free a class that is still in use.
bool WindowManager::unregisterClass(std::u16string_view name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = std::find_if(classes_.begin(), classes_.end(), [&](auto& c) {
        return !c->system && Unicode::equalIgnoreCase(c->name, name);
    });
    if (it == classes_.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    classes_.erase(it);
    return true;
}

// Issues a handle and links the window into the tree. Each handle is nextHandle_, which then steps
// by 4. A child is appended to its parent's children list, while a top-level window is inserted at
// the front of topLevel_, so FindWindowW and WindowFromPoint meet the newest top-level window
// first.
HWND WindowManager::add(std::shared_ptr<Window> window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    HWND handle = reinterpret_cast<HWND>(nextHandle_);
    nextHandle_ += 4;
    window->handle = handle;
    // If the parent handle is not found, the window is still stored in windows_ but is listed
    // neither as a child nor as a top-level window.
    if (window->parent) {
        if (auto parent = findQuiet(window->parent))
            parent->children.push_back(handle);
    } else {
        topLevel_.insert(topLevel_.begin(), handle);
    }
    windows_.emplace(reinterpret_cast<uintptr_t>(handle), std::move(window));
    return handle;
}

void WindowManager::remove(HWND handle) {
    // Locals are destroyed in reverse order, so the guard declared after this unlocks first. The
    // Window's last reference then drops once the mutex is free.
    std::shared_ptr<Window> removed; // released outside the lock
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = windows_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == windows_.end())
        return;
    removed = it->second;
    windows_.erase(it);
    // Unlinks the window from the list that add put it in: its parent's children, or topLevel_ for
    // a window with no parent.
    if (removed->parent) {
        if (auto parent = findQuiet(removed->parent))
            std::erase(parent->children, handle);
    } else {
        std::erase(topLevel_, handle);
    }
    // Clears each piece of global state that still names this window, so it does not keep a
    // removed handle.
    if (focus == handle)
        focus = nullptr;
    if (active == handle)
        active = nullptr;
    if (capture == handle)
        capture = nullptr;
}

// Returns a copy, so callers can iterate while windows are created or destroyed.
std::vector<HWND> WindowManager::topLevelWindows() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return topLevel_;
}

// Snapshot of every stored window, in ascending handle order because windows_ is a std::map keyed
// by the handle value. destroyTree scans it to find owned pop-ups.
std::vector<std::shared_ptr<Window>> WindowManager::allWindows() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::vector<std::shared_ptr<Window>> all;
    for (auto& [handle, window] : windows_)
        all.push_back(window);
    return all;
}

// Returns the manager to its starting state. Windows are dropped without WM_DESTROY but are marked
// destroyed, so destroyTree skips any that are still referenced. User classes go and built-in ones
// stay. The map is swapped into forgotten, declared before the guard, so the Windows are released
// after the unlock. nextAtom_ and nextHandle_ are not reset, so later handles and atoms do not
// repeat earlier ones.
void WindowManager::reset() {
    std::map<uintptr_t, std::shared_ptr<Window>> forgotten;
    std::lock_guard<std::recursive_mutex> guard(lock);
    forgotten.swap(windows_);
    for (auto& [handle, window] : forgotten)
        window->destroyed = true;
    topLevel_.clear();
    std::erase_if(classes_, [](auto& c) { return !c->system; });
    focus = active = capture = nullptr;
    cursor = nullptr;
    cursorPosition = {400, 300};
    std::memset(keys, 0, sizeof keys);
    registeredMessages.clear();
}

// A null text gives an empty string rather than a crash.
std::u16string textOf(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// Builds the "#number" spelling of an integer resource name. For example, 42 becomes u"#42". The
// digits are ASCII, so each char widens to one char16_t.
std::u16string numberedName(ULONG_PTR number) {
    std::u16string name(1, u'#');
    for (char c : std::to_string(number))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

// Integer names become "#n", so the integer 42 and the string "#42" map to the same class or
// property key.
std::u16string nameOf(LPCWSTR name) {
    return IS_INTRESOURCE(name) ? numberedName(reinterpret_cast<ULONG_PTR>(name))
                                : std::u16string(name);
}

// Returns the run of siblings that forms the control's group. It walks back from the control to
// the nearest sibling with WS_GROUP, or to the first child, and forward up to but not including
// the next WS_GROUP sibling. For children A(WS_GROUP), B, C, D(WS_GROUP): B gives {A,B,C} and D
// gives D with the siblings after it. An unknown control, one without a parent, or one missing
// from its parent's list gives an empty vector.
std::vector<HWND> groupOf(HWND control) {
    auto& manager = WindowManager::instance();
    auto w = manager.findQuiet(control);
    auto parent = w ? manager.findQuiet(w->parent) : nullptr;
    if (!parent)
        return {};
    const std::vector<HWND>& siblings = parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end())
        return {};
    auto hasGroup = [&](HWND h) {
        auto s = manager.findQuiet(h);
        return s && (s->style & WS_GROUP);
    };
    auto start = at;
    while (start != siblings.begin() && !hasGroup(*start))
        --start;
    auto end = at + 1;
    while (end != siblings.end() && !hasGroup(*end))
        ++end;
    return std::vector<HWND>(start, end);
}

// The class name is compared without regard to case, as in findClass.
bool classIs(const Window& window, std::u16string_view name) {
    return Unicode::equalIgnoreCase(window.windowClass->name, name);
}

// A window counts as a dialog only while a dialog record is attached, whatever its class.
bool isDialog(const Window& window) { return window.dialog != nullptr; }

// The RECT holds the frame's thickness on each side, not coordinates. A caption or dialog frame
// (3) wins over a thick frame (4), which wins over a plain border (1), and the extended edges add
// to that. For example, WS_THICKFRAME with WS_EX_STATICEDGE gives 5 on every side. A caption with
// WS_EX_CLIENTEDGE gives 5 on the left, right and bottom, and 5 + 19 = 24 on top.
RECT frameOf(const Window& window) {
    int edge = 0;
    bool caption = (window.style & WS_CAPTION) == WS_CAPTION;
    if (caption || (window.style & WS_DLGFRAME) || (window.exStyle & WS_EX_DLGMODALFRAME))
        edge = 3;
    else if (window.style & WS_THICKFRAME)
        edge = 4;
    else if (window.style & WS_BORDER)
        edge = 1;
    if (window.exStyle & WS_EX_CLIENTEDGE)
        edge += 2;
    if (window.exStyle & WS_EX_STATICEDGE)
        edge += 1;
    return RECT{edge, edge + (caption ? kCaptionHeight : 0), edge, edge};
}

// A child's rect is relative to its parent's client area, while a top-level rect is already on
// screen. The call into clientRectOnScreen recurses up the parent chain. For example, a parent
// client area at screen (103,122) puts a child rect (10,10,50,30) at (113,132,153,152).
RECT screenRect(const Window& window) {
    RECT r = window.rect;
    if (window.parent) {
        if (auto parent = WindowManager::instance().findQuiet(window.parent)) {
            RECT client = clientRectOnScreen(*parent);
            OffsetRect(&r, client.left, client.top);
        }
    }
    return r;
}

// Moves each edge inward by the frame. std::max keeps right >= left and bottom >= top, so a window
// smaller than its frame gets an empty client rect instead of a negative one. For example, a
// 4-wide window with a 3-pixel edge gets left + 3 and right clamped to left.
RECT clientRectOnScreen(const Window& window) {
    RECT r = screenRect(window);
    RECT frame = frameOf(window);
    r.left += frame.left;
    r.top += frame.top;
    r.right = std::max(r.left, r.right - frame.right);
    r.bottom = std::max(r.top, r.bottom - frame.bottom);
    return r;
}

// Sends WM_COMMAND with the control id cut to its low 16 bits and the code in the high word. A
// window with no parent notifies no one.
void notifyParent(HWND control, WORD code) {
    auto window = WindowManager::instance().findQuiet(control);
    if (!window || !window->parent)
        return;
    send(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window->id), code),
         reinterpret_cast<LPARAM>(control));
}

// Fills in the header's source, id and code, so callers set only the fields that follow the
// header. The parent's reply is returned; with no parent nothing is sent and the result is 0.
LRESULT notifyParent(HWND control, NMHDR& header, UINT code) {
    auto window = WindowManager::instance().findQuiet(control);
    if (!window || !window->parent)
        return 0;
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(window->id);
    header.code = code;
    return send(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id),
                reinterpret_cast<LPARAM>(&header));
}

} // namespace platform::ui

using platform::Unicode;
using platform::ui::send;
using platform::ui::Window;
using platform::ui::WindowClass;
using platform::ui::WindowManager;

namespace {

// Shorthand for the single manager used by every exported function below.
WindowManager& manager() { return WindowManager::instance(); }

// Shared by both RegisterClass variants. It rejects a null procedure, a null name or an empty
// string name, while an integer name passes and is stored as "#n". A negative window extra is
// clamped to zero, and classExtra is stored as given.
ATOM registerClass(UINT style, WNDPROC procedure, int classExtra, int windowExtra,
                   HINSTANCE instance, HICON icon, HCURSOR cursor, HBRUSH background,
                   LPCWSTR name) {
    if (!procedure || !name || (!IS_INTRESOURCE(name) && !*name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass c;
    c.name = platform::ui::nameOf(name);
    c.style = style;
    c.procedure = procedure;
    c.classExtra = classExtra;
    c.windowExtra = std::max(0, windowExtra);
    c.instance = instance;
    c.icon = icon;
    c.cursor = cursor;
    c.background = background;
    return manager().registerClass(c);
}

// The window an index of GetWindowLong names, with its extra bytes at that index.
bool extraSlot(Window& window, int index, size_t width, uint8_t*& slot) {
    // The slot must lie wholly inside the window's extra bytes. With 8 bytes, index 4 width 4 fits
    // (4 + 4 = 8), but index 8 width 4 and index 4 width 8 fail. The named negative indices are
    // handled by the callers' switches before they get here.
    if (index < 0 || static_cast<size_t>(index) + width > window.extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    slot = window.extra.data() + index;
    return true;
}

// Named indices ignore width. Extra bytes are read as 4 bytes, sign-extended through LONG, when
// width is 4, and otherwise as a full LONG_PTR. Styles also go through LONG, so a style with bit
// 31 set reads back negative.
LONG_PTR getLong(HWND handle, int index, size_t width) {
    auto window = manager().find(handle);
    if (!window)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
    case GWLP_ID:
        return window->id;
    case GWL_STYLE:
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWLP_USERDATA:
        return window->userData;
    default: {
        uint8_t* slot = nullptr;
        if (!extraSlot(*window, index, width, slot))
            return 0;
        // memcpy is used because the slot may sit at any byte offset and need not be aligned for a
        // LONG.
        if (width == 4) {
            LONG value;
            std::memcpy(&value, slot, 4);
            return value;
        }
        LONG_PTR value;
        std::memcpy(&value, slot, sizeof value);
        return value;
    }
    }
}

// The old value is read first, and getLong sets ERROR_INVALID_INDEX for a bad extra index. The
// last error is then reset to success, and a bad index sets it again through extraSlot below. So
// after a call that succeeds, a previous value of 0 can be told apart from failure by
// GetLastError.
LONG_PTR setLong(HWND handle, int index, LONG_PTR value, size_t width) {
    auto window = manager().find(handle);
    if (!window)
        return 0;
    LONG_PTR previous = getLong(handle, index, width);
    SetLastError(ERROR_SUCCESS);
    switch (index) {
    case GWLP_WNDPROC:
        window->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        window->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        // A child's parent is never changed here (SetParent does that); only a top-level window's
        // owner is replaced.
        if (!window->parent)
            window->owner = reinterpret_cast<HWND>(value);
        break;
    case GWLP_ID:
        window->id = value;
        break;
    case GWL_STYLE:
        window->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        window->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        window->userData = value;
        break;
    default: {
        uint8_t* slot = nullptr;
        if (!extraSlot(*window, index, width, slot))
            return 0;
        // At width 4 only the low 32 bits of the value are stored, matching getLong's 4-byte read.
        if (width == 4) {
            LONG narrow = static_cast<LONG>(value);
            std::memcpy(slot, &narrow, 4);
        } else {
            std::memcpy(slot, &value, sizeof value);
        }
    }
    }
    return previous;
}

// destroyed is set before any message, so a DestroyWindow re-entered from a WM_DESTROY handler
// returns at the guard instead of sending everything twice. WM_NCDESTROY comes only after every
// child is gone, and the window leaves the manager last, after its timers.
void destroyTree(HWND handle) {
    auto window = manager().findQuiet(handle);
    if (!window || window->destroyed)
        return;
    window->destroyed = true;
    // Owned pop-ups go first, then the window, then its children.
    for (auto& other : manager().allWindows())
        if (other->owner == handle && !other->destroyed)
            DestroyWindow(other->handle);
    // A modal dialog that has not ended is flagged as ended before it receives WM_DESTROY.
    if (window->dialog && window->dialog->modal && !window->dialog->ended)
        window->dialog->ended = true;
    send(handle, WM_DESTROY);
    // The list is copied because each child's removal erases it from window->children during the
    // loop.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        destroyTree(child);
    send(handle, WM_NCDESTROY);
    platform::ui::killTimersOf(handle);
    manager().remove(handle);
}

// Climbs parent links only, so an owned pop-up is not a descendant of its owner, and a window is
// not its own descendant. The climb stops at a top-level window or at a parent that is no longer
// stored.
bool isDescendant(HWND ancestor, HWND handle) {
    for (auto window = manager().findQuiet(handle); window && window->parent;
         window = manager().findQuiet(window->parent))
        if (window->parent == ancestor)
            return true;
    return false;
}

// Flags the window and all its descendants, visible or not; UpdateWindow later skips invisible
// ones.
void markForPaint(Window& window) {
    window.needsPaint = true;
    for (HWND child : window.children)
        if (auto c = manager().findQuiet(child))
            markForPaint(*c);
}

// A system cursor is a fixed base plus its id, with no resource behind it. LoadCursorW calls this
// only for ids in its known ranges.
HCURSOR systemCursor(ULONG_PTR id) { return reinterpret_cast<HCURSOR>(0x7F000000 + id); }

// The system's icons are no resources of a module: their handles are their ids moved above
// every handle of a window or a module's resource.
constexpr ULONG_PTR kSystemIconBase = 0x7E000000;
// systemIconId recognises only this id range. LoadIconW maps any integer id, so handles for ids
// outside the range give 0 from systemIconId.
constexpr ULONG_PTR kFirstSystemIcon = 32512, kLastSystemIcon = 32516;

} // namespace

// Reverses LoadIconW's null-instance mapping. For example, kSystemIconBase + 32514 gives 32514,
// and any other handle gives 0.
int platform::ui::systemIconId(HANDLE icon) {
    const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(icon);
    return value >= kSystemIconBase + kFirstSystemIcon && value <= kSystemIconBase + kLastSystemIcon
               ? static_cast<int>(value - kSystemIconBase)
               : 0;
}

extern "C" {

// A null WNDCLASSW is refused here; the field checks happen in registerClass.
ATOM WINAPI RegisterClassW(const WNDCLASSW* c) {
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(c->style, c->lpfnWndProc, c->cbClsExtra, c->cbWndExtra, c->hInstance,
                         c->hIcon, c->hCursor, c->hbrBackground, c->lpszClassName);
}

// cbSize must equal this build's WNDCLASSEXW size. hIconSm is not passed on.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* c) {
    if (!c || c->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(c->style, c->lpfnWndProc, c->cbClsExtra, c->cbWndExtra, c->hInstance,
                         c->hIcon, c->hCursor, c->hbrBackground, c->lpszClassName);
}

// The instance is ignored. The class is found by name or atom, then unregistered by its stored
// name, so built-in classes are found but refused.
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto c = manager().findClass(className);
    return c && manager().unregisterClass(c->name) ? TRUE : FALSE;
}

// The menu name is always null, and lpszClassName points at the caller's own argument, so it lives
// only as long as that argument. A null out is reported as a missing class.
BOOL WINAPI GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW out) {
    auto c = manager().findClass(className);
    if (!c || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = WNDCLASSW{c->style, c->procedure, c->classExtra, c->windowExtra, c->instance,
                     c->icon,  c->cursor,    c->background, nullptr,        className};
    return TRUE;
}

// Copies at most size - 1 characters, always terminates, and returns the count copied. For
// example, "Button" with size 4 gives "But" and returns 3.
int WINAPI GetClassNameW(HWND handle, LPWSTR buffer, int size) {
    auto window = manager().find(handle);
    if (!window || !buffer || size <= 0)
        return 0;
    const std::u16string& name = window->windowClass->name;
    int n = std::min<int>(size - 1, static_cast<int>(name.size()));
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID parameter) {
    // A pending injected failure for this name makes the call fail before any lookup.
    if (platform::consumeInjectedFailure("CreateWindowExW"))
        return nullptr;
    auto windowClass = manager().findClass(className);
    if (!windowClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    // find records ERROR_INVALID_WINDOW_HANDLE when a child's parent is unknown.
    if ((style & WS_CHILD) && !manager().find(parent))
        return nullptr;
    auto window = std::make_shared<Window>();
    window->windowClass = windowClass;
    window->style = style;
    window->exStyle = exStyle;
    window->instance = instance;
    window->procedure = windowClass->procedure;
    window->extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);
    window->thread = GetCurrentThreadId();
    // For a child the menu argument carries the control id. For a non-child with a parent, the
    // owner becomes that parent's root, and parent stays null, so the window is top-level. A
    // top-level window's menu is not stored.
    if (style & WS_CHILD) {
        window->parent = parent;
        window->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parent) {
        window->owner = GetAncestor(parent, GA_ROOT);
    }
    // CW_USEDEFAULT in x replaces both x and y, and in width it replaces both width and height.
    // Negative sizes clamp to 0. For example, x = CW_USEDEFAULT with 200×100 gives
    // (100,100,300,200).
    if (x == CW_USEDEFAULT) {
        x = 100;
        y = 100;
    }
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    window->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    window->needsPaint = true; // painted when it (and its parents) can be seen
    // The window is stored before any message, so its procedure can already find its own handle.
    HWND handle = manager().add(window);

    // Aggregate initialisation follows the field order of CREATESTRUCTW, with cy before cx and y
    // before x. Reordering these values would swap them silently.
    CREATESTRUCTW create{
        parameter,  instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // The || short-circuits, so WM_CREATE is not sent when WM_NCCREATE returns 0.
    if (!send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
        send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The procedure may have destroyed the window during creation; in that case the handle is gone
    // and null is returned.
    return manager().findQuiet(handle) ? handle : nullptr;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    HWND focus = manager().focus;
    // If focus is on the window or inside it, WM_KILLFOCUS goes out before any WM_DESTROY, and
    // focus is cleared so destroyTree does not meet a focused window.
    if (focus && (focus == handle || isDescendant(handle, focus))) {
        send(focus, WM_KILLFOCUS);
        manager().focus = nullptr;
    }
    destroyTree(handle);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) { return manager().findQuiet(handle) ? TRUE : FALSE; }

// Searches only top-level windows, in topLevel_ order. Null arguments act as wildcards. The title
// is compared exactly, so case matters, while the class is looked up by name or atom.
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    for (HWND handle : manager().topLevelWindows()) {
        auto window = manager().findQuiet(handle);
        if (!window)
            continue;
        if (className) {
            auto c = manager().findClass(className);
            if (!c || c != window->windowClass)
                continue;
        }
        if (windowName && window->text != windowName)
            continue;
        return handle;
    }
    return nullptr;
}

// Returns the parent for a child and the owner only for a WS_POPUP window; any other top-level
// window gives null.
HWND WINAPI GetParent(HWND handle) {
    auto window = manager().find(handle);
    if (!window)
        return nullptr;
    return window->parent ? window->parent : ((window->style & WS_POPUP) ? window->owner : nullptr);
}

// Only a WS_CHILD window with a non-null new parent is moved; otherwise the current parent is
// returned unchanged. No messages are sent. rect stays relative, so the child keeps its offset
// within the new parent's client area.
HWND WINAPI SetParent(HWND handle, HWND parent) {
    auto window = manager().find(handle);
    if (!window || (parent && !manager().find(parent)))
        return nullptr;
    HWND previous = window->parent;
    if (!(window->style & WS_CHILD) || !parent)
        return previous;
    {
        std::lock_guard<std::recursive_mutex> guard(manager().lock);
        if (auto old = manager().findQuiet(previous))
            std::erase(old->children, handle);
        // The new child goes to the end of the parent's list.
        manager().findQuiet(parent)->children.push_back(handle);
        window->parent = parent;
    }
    return previous;
}

// GA_PARENT gives the immediate parent, which is null for a top-level window. Every other flag
// climbs to the root, and GA_ROOTOWNER then also climbs owners.
HWND WINAPI GetAncestor(HWND handle, UINT flags) {
    auto window = manager().find(handle);
    if (!window)
        return nullptr;
    if (flags == GA_PARENT)
        return window->parent;
    while (window->parent)
        window = manager().findQuiet(window->parent);
    if (flags == GA_ROOTOWNER)
        while (window->owner)
            window = manager().findQuiet(window->owner);
    return window ? window->handle : nullptr;
}

// Siblings come from the parent's children or from topLevel_. NEXT and PREV give null at either
// end and when the handle is not in the list. Any other relation sets ERROR_INVALID_PARAMETER.
HWND WINAPI GetWindow(HWND handle, UINT relation) {
    auto window = manager().find(handle);
    if (!window)
        return nullptr;
    if (relation == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    if (relation == GW_OWNER)
        return window->owner;
    std::vector<HWND> siblings;
    if (window->parent) {
        auto parent = manager().findQuiet(window->parent);
        siblings = parent ? parent->children : std::vector<HWND>{};
    } else {
        siblings = manager().topLevelWindows();
    }
    auto it = std::find(siblings.begin(), siblings.end(), handle);
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings.begin() || it == siblings.end() ? nullptr : *(it - 1);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL WINAPI IsChild(HWND parent, HWND handle) { return isDescendant(parent, handle); }

HWND WINAPI GetDesktopWindow(void) { return reinterpret_cast<HWND>(0x10000); }

HWND WINAPI GetActiveWindow(void) { return manager().active; }

// Stores the root of the given window, so activating a child activates its top-level window. No
// activation messages are sent. It returns the previous active window, or null for an unknown
// handle.
HWND WINAPI SetActiveWindow(HWND handle) {
    HWND previous = manager().active;
    if (handle && !manager().find(handle))
        return nullptr;
    manager().active = handle ? GetAncestor(handle, GA_ROOT) : nullptr;
    return previous;
}

HWND WINAPI GetForegroundWindow(void) { return manager().active; }

// With a null handle this clears the active window and is nonzero only if a window was active
// before.
BOOL WINAPI SetForegroundWindow(HWND handle) { return SetActiveWindow(handle) || handle; }

// The thread is the one that created the window, and every window reports the current process.
DWORD WINAPI GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
    auto window = manager().find(handle);
    if (!window)
        return 0;
    if (processId)
        *processId = GetCurrentProcessId();
    return window->thread;
}

// The 32-bit variants use width 4, so extra bytes are read and written 4 at a time.
LONG WINAPI GetWindowLongW(HWND handle, int index) {
    return static_cast<LONG>(getLong(handle, index, 4));
}

LONG WINAPI SetWindowLongW(HWND handle, int index, LONG value) {
    return static_cast<LONG>(setLong(handle, index, value, 4));
}

// The pointer-sized variants use sizeof(LONG_PTR) for extra bytes.
LONG_PTR WINAPI GetWindowLongPtrW(HWND handle, int index) {
    return getLong(handle, index, sizeof(LONG_PTR));
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
    return setLong(handle, index, value, sizeof(LONG_PTR));
}

BOOL WINAPI SetPropW(HWND handle, LPCWSTR name, HANDLE data) {
    auto window = manager().find(handle);
    if (!window || !name)
        return FALSE;
    // Names are upper-cased, so lookup ignores case. An integer name becomes "#n", so atom 5 and
    // u"#5" name the same property.
    window->properties[Unicode::upper(platform::ui::nameOf(name))] = data;
    return TRUE;
}

HANDLE WINAPI GetPropW(HWND handle, LPCWSTR name) {
    auto window = manager().findQuiet(handle);
    if (!window || !name)
        return nullptr;
    auto it = window->properties.find(Unicode::upper(platform::ui::nameOf(name)));
    return it == window->properties.end() ? nullptr : it->second;
}

// Reads the value before erasing it, so the removed data is returned; a missing property gives
// null.
HANDLE WINAPI RemovePropW(HWND handle, LPCWSTR name) {
    HANDLE data = GetPropW(handle, name);
    if (auto window = manager().findQuiet(handle); window && name)
        window->properties.erase(Unicode::upper(platform::ui::nameOf(name)));
    return data;
}

BOOL WINAPI SetWindowTextW(HWND handle, LPCWSTR text) {
    if (!manager().find(handle))
        return FALSE;
    // The text goes through WM_SETTEXT, so the window procedure decides where it is kept. A null
    // text is sent as an empty string.
    return send(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND handle, LPWSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // The buffer is terminated before the lookup, so even an unknown handle leaves the caller an
    // empty string.
    buffer[0] = 0;
    if (!manager().find(handle))
        return 0;
    return static_cast<int>(
        send(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND handle) {
    if (!manager().find(handle))
        return 0;
    return static_cast<int>(send(handle, WM_GETTEXTLENGTH));
}

BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    // The result is the previous disabled state, so nonzero means the window was disabled.
    BOOL wasDisabled = (window->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        window->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
        window->style |= WS_DISABLED;
    // Acts only on a real change. For example, an enabled window with enable FALSE gives 0 != 1,
    // so focus is dropped before WM_ENABLE goes out. Enabling an already enabled window gives 0 ==
    // 0 and sends nothing.
    if (wasDisabled != !enable) {
        if (!enable && manager().focus == handle)
            SetFocus(nullptr);
        send(handle, WM_ENABLE, enable ? TRUE : FALSE);
    }
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND handle) {
    auto window = manager().find(handle);
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND handle, int command) {
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    // Only SW_HIDE and SW_MINIMIZE hide; every other command shows.
    bool show = command != SW_HIDE && command != SW_MINIMIZE;
    if (show != static_cast<bool>(wasVisible)) {
        // WM_SHOWWINDOW is sent before the style changes, so the procedure still sees the old
        // visibility.
        send(handle, WM_SHOWWINDOW, show ? TRUE : FALSE);
        if (show) {
            window->style |= WS_VISIBLE;
            markForPaint(*window); // a window that appears is painted with its children
        } else {
            window->style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
    }
    // A top-level window that is shown becomes active, even if it was already visible, unless the
    // command is one of the two no-activate forms.
    if (show && !window->parent && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
        manager().active = handle;
    return wasVisible;
}

// WS_VISIBLE must be set on the window and on every parent; owners are not checked. An unknown
// handle skips the loop and fails the final test.
BOOL WINAPI IsWindowVisible(HWND handle) {
    auto window = manager().findQuiet(handle);
    for (; window; window = window->parent ? manager().findQuiet(window->parent) : nullptr)
        if (!(window->style & WS_VISIBLE))
            return FALSE;
    return handle && manager().findQuiet(handle) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND handle) {
    if (handle && !manager().find(handle))
        return nullptr;
    HWND previous = manager().focus;
    // Setting focus to the window that already has it sends no messages.
    if (previous == handle)
        return previous;
    // The old window learns the new focus in WM_KILLFOCUS before the new one gets WM_SETFOCUS with
    // the old handle. SetFocus(nullptr) clears focus but leaves the active window as it is.
    if (previous && manager().findQuiet(previous))
        send(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle));
    manager().focus = handle;
    if (handle) {
        manager().active = GetAncestor(handle, GA_ROOT);
        send(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous));
    }
    return previous;
}

HWND WINAPI GetFocus(void) { return manager().focus; }

HWND WINAPI SetCapture(HWND handle) {
    HWND previous = manager().capture;
    // The handle is not checked; any value, even an unknown one, becomes the capture.
    manager().capture = handle;
    return previous;
}

BOOL WINAPI ReleaseCapture(void) {
    manager().capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture(void) { return manager().capture; }

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    auto window = manager().find(handle);
    if (!window || !rect)
        return FALSE;
    RECT client = platform::ui::clientRectOnScreen(*window);
    *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    auto window = manager().find(handle);
    if (!window || !rect)
        return FALSE;
    *rect = platform::ui::screenRect(*window);
    return TRUE;
}

// Only NOMOVE, NOSIZE, NOZORDER, SHOWWINDOW and HIDEWINDOW are honoured. The new rect is stored
// before any message. Z-order changes only among a child's siblings, so top-level windows keep
// their place in topLevel_.
BOOL WINAPI SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height,
                         UINT flags) {
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    RECT r = window->rect;
    if (!(flags & SWP_NOMOVE))
        OffsetRect(&r, x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, width);
        r.bottom = r.top + std::max(0, height);
    }
    // Moved and sized are computed before the stored rect is replaced, so each message goes out
    // only for a real change.
    bool moved = r.left != window->rect.left || r.top != window->rect.top;
    bool sized = r.right - r.left != window->rect.right - window->rect.left ||
                 r.bottom - r.top != window->rect.bottom - window->rect.top;
    window->rect = r;
    if (!(flags & SWP_NOZORDER) && window->parent) {
        std::lock_guard<std::recursive_mutex> guard(manager().lock);
        if (auto parent = manager().findQuiet(window->parent)) {
            std::erase(parent->children, handle);
            auto& list = parent->children;
            // A window to follow that is not a sibling puts it on top, as HWND_TOP does.
            auto at = list.begin();
            // The front of children is the top: ChildWindowFromPointEx returns the first child
            // that contains the point.
            if (insertAfter == HWND_BOTTOM) {
                at = list.end();
            } else if (insertAfter != HWND_TOP && insertAfter) {
                if (auto it = std::find(list.begin(), list.end(), insertAfter); it != list.end())
                    at = it + 1;
            }
            list.insert(at, handle);
        }
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(handle, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(handle, SW_HIDE);
    // WM_MOVE carries the rect's own origin, which is relative to the parent for a child. WM_SIZE
    // carries the new client size, not the window size.
    if (moved)
        send(handle, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    if (sized) {
        RECT client;
        GetClientRect(handle, &client);
        send(handle, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    }
    return TRUE;
}

// Keeps the z-order and invalidates the whole window afterwards when repaint is set.
BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    if (!SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE))
        return FALSE;
    if (repaint)
        InvalidateRect(handle, nullptr, TRUE);
    return TRUE;
}

// showCmd reports only visible or hidden, and the minimised and maximised positions are always
// (-1,-1). The normal position is the stored rect, which is relative to the parent for a child.
BOOL WINAPI GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement) {
    auto window = manager().find(handle);
    if (!window || !placement)
        return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    placement->showCmd = (window->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = window->rect;
    return TRUE;
}

// Moves first, then applies showCmd; flags and the minimised and maximised positions are ignored.
BOOL WINAPI SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement) {
    if (!placement || !manager().find(handle) || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT& r = placement->rcNormalPosition;
    MoveWindow(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ShowWindow(handle, static_cast<int>(placement->showCmd));
    return TRUE;
}

// Subtracts the client area's screen origin, which includes the frame and caption.
BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) {
    auto window = manager().find(handle);
    if (!window || !point)
        return FALSE;
    RECT client = platform::ui::clientRectOnScreen(*window);
    point->x -= client.left;
    point->y -= client.top;
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
    auto window = manager().find(handle);
    if (!window || !point)
        return FALSE;
    RECT client = platform::ui::clientRectOnScreen(*window);
    point->x += client.left;
    point->y += client.top;
    return TRUE;
}

// Finds the offset by mapping the point (0,0) from from's client area to the screen and then into
// to's client area, where a null end means the screen. For example, (113,132) to (103,122) gives
// an offset of (10,10), which is added to each point. MAKELONG(10,10) packs it as two 16-bit
// halves.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT origin{0, 0};
    if (from && !ClientToScreen(from, &origin))
        return 0;
    if (to && !ScreenToClient(to, &origin))
        return 0;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += origin.x;
        points[i].y += origin.y;
    }
    return MAKELONG(origin.x, origin.y);
}

// The point is in the parent's client coordinates, the same coordinates as each child's rect, so
// they are compared directly. Only direct children are tested, front to back. A point inside the
// client area that hits no child returns the parent itself.
HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    auto window = manager().find(parent);
    if (!window)
        return nullptr;
    RECT client;
    GetClientRect(parent, &client);
    if (!PtInRect(&client, point))
        return nullptr;
    for (HWND handle : window->children) {
        auto child = manager().findQuiet(handle);
        if (!child || !PtInRect(&child->rect, point))
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(child->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (child->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (child->exStyle & WS_EX_TRANSPARENT))
            continue;
        return handle;
    }
    return parent;
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

// Top-level rects are already on screen, and the first window in topLevel_ that contains the point
// wins. The search descends one level at a time, converting the point at each step, and stops at
// the deepest visible, enabled child. A disabled child leaves its parent as the answer.
HWND WINAPI WindowFromPoint(POINT point) {
    for (HWND top : manager().topLevelWindows()) {
        auto window = manager().findQuiet(top);
        if (!window || !(window->style & WS_VISIBLE) || !PtInRect(&window->rect, point))
            continue;
        HWND found = top;
        for (;;) {
            POINT local = point;
            ScreenToClient(found, &local);
            HWND child = ChildWindowFromPointEx(found, local, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
            if (!child || child == found)
                return found;
            found = child;
        }
    }
    return nullptr;
}

// The rectangle and erase flag are ignored; the whole window is marked. A null handle does nothing
// and succeeds.
BOOL WINAPI InvalidateRect(HWND handle, const RECT*, BOOL) {
    if (!handle)
        return TRUE;
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    window->needsPaint = true;
    return TRUE;
}

// Clears the flag for the whole window, whatever rectangle is passed.
BOOL WINAPI ValidateRect(HWND handle, const RECT*) {
    if (!handle)
        return TRUE;
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    window->needsPaint = false;
    return TRUE;
}

// Paints the window at once when it waits for it, as the message loop would later.
BOOL WINAPI UpdateWindow(HWND handle) {
    auto window = manager().find(handle);
    if (!window)
        return FALSE;
    // The flag is cleared before WM_PAINT, so a handler that invalidates again leaves it set for a
    // later paint. An invisible window keeps its flag.
    if (window->needsPaint && IsWindowVisible(handle)) {
        window->needsPaint = false;
        send(handle, WM_PAINT);
    }
    return TRUE;
}

// The region and flags are ignored; this marks the whole window, as InvalidateRect does.
BOOL WINAPI RedrawWindow(HWND handle, const RECT* rect, HRGN, UINT) {
    return InvalidateRect(handle, rect, TRUE);
}

HDC WINAPI GetDC(HWND handle) {
    if (handle && !manager().find(handle))
        return nullptr;
    // A rendering DC, when renderingDC supplies one, takes precedence over the paint services'
    // window DC. A null handle is allowed, and with no windowDC hook the result is null.
    if (HDC picture = platform::ui::renderingDC(handle))
        return picture;
    const platform::ui::PaintServices& paint = platform::ui::paintServices();
    return paint.windowDC ? paint.windowDC(handle) : nullptr;
}

int WINAPI ReleaseDC(HWND handle, HDC dc) {
    // releaseRenderingDC is tried first and takes the DCs it recognises. Any other DC goes to the
    // paint services' hook.
    if (platform::ui::releaseRenderingDC(dc))
        return 1;
    const platform::ui::PaintServices& paint = platform::ui::paintServices();
    if (!dc || !paint.releaseDC)
        return 0;
    return paint.releaseDC(handle, dc);
}

HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    if (!paint || !manager().find(handle))
        return nullptr;
    *paint = PAINTSTRUCT{};
    // The paint rect is always the whole client area. needsPaint is not cleared here.
    GetClientRect(handle, &paint->rcPaint);
    paint->hdc = GetDC(handle);
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    // The DC is released through ReleaseDC, and the result is TRUE whether or not there was a DC.
    if (paint && paint->hdc)
        ReleaseDC(handle, paint->hdc);
    return TRUE;
}

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

// A null rect counts as empty, as does zero or negative width or height.
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL WINAPI PtInRect(const RECT* r, POINT p) {
    // Right and bottom are exclusive. For example, in (0,0,10,10) the point (9,9) is inside and
    // (10,5) is outside.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

// Each side moves out by the amount, and negative amounts shrink. For example, (10,10,20,20)
// inflated by 2,1 becomes (8,9,22,21).
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b)
        return FALSE;
    // For example, (0,0,10,10) and (5,5,20,20) give (5,5,10,10). Rects that only touch, such as
    // right 5 against left 5, give an empty result, which zeroes out and returns FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(out);
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b)
        return FALSE;
    // An empty input does not stretch the union. When both are empty, out takes b and the result
    // is FALSE.
    if (IsRectEmpty(a))
        *out = *b;
    else if (IsRectEmpty(b))
        *out = *a;
    else
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(out);
}

BOOL WINAPI CopyRect(LPRECT out, const RECT* in) {
    if (!out || !in)
        return FALSE;
    *out = *in;
    return TRUE;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    // Only the handle is stored and the previous one returned; nothing is drawn.
    HCURSOR previous = manager().cursor;
    manager().cursor = cursor;
    return previous;
}

HCURSOR WINAPI GetCursor(void) { return manager().cursor; }

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (!point)
        return FALSE;
    *point = manager().cursorPosition;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
    // Only the stored position changes; no mouse messages are generated.
    manager().cursorPosition = POINT{x, y};
    return TRUE;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without a module, only integer ids in the two known ranges are accepted, and each becomes a
    // derived handle from systemCursor.
    if (!instance) {
        ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
        bool known =
            IS_INTRESOURCE(name) && ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651));
        if (!known) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return systemCursor(id);
    }
    // A group cursor is tried before a single cursor.
    HRSRC found = FindResourceW(instance, name, RT_GROUP_CURSOR);
    if (!found)
        found = FindResourceW(instance, name, RT_CURSOR);
    // A module's cursor is named by its resource entry, which lives as long as the module.
    return found ? static_cast<HCURSOR>(found) : nullptr;
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without a module, any integer id maps to kSystemIconBase + id, and a string name gives null
    // without setting an error. With a module, only group icons are searched, and the resource
    // entry itself is the handle.
    if (!instance)
        return IS_INTRESOURCE(name)
                   ? reinterpret_cast<HICON>(kSystemIconBase + reinterpret_cast<ULONG_PTR>(name))
                   : nullptr;
    HRSRC found = FindResourceW(instance, name, RT_GROUP_ICON);
    return found ? static_cast<HICON>(found) : nullptr;
}

SHORT WINAPI GetKeyState(int key) {
    if (key < 0 || key > 255)
        return 0;
    // Only the down state from bit 0x80 of the key table is reported, as the sign bit 0x8000; the
    // toggle bit is never set. Keys outside 0–255 read as up.
    return (manager().keys[key] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

// Returns the same stored key table as GetKeyState.
SHORT WINAPI GetAsyncKeyState(int key) { return GetKeyState(key); }

DWORD WINAPI GetSysColor(int index) { return platform::gdi::systemColour(index); }

// Fixed values. The caption height matches kCaptionHeight, and the border, dialog-frame and edge
// sizes match frameOf's 1, 3 and 2. Unknown indices give 0.
int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return 1280;
    case SM_CYSCREEN:
        return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

void WINAPI InitCommonControls(void) {}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // Only dwSize is checked. The up-down, trackbar and tab classes are registered by the
    // manager's constructor either way.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

} // extern "C"
