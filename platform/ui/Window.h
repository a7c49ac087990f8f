// The window manager's own view of windows: what a handle names, the classes, and the
// state of the desktop (focus, capture, cursor, keyboard). Only the user-interface
// services include this header.
//
// The user interface runs on one thread at a time, as a dialog and its controls do on
// Windows. The desktop lock guards the tables; a window procedure is never called with it
// held, so procedures may call back into every service.
#pragma once

#include "platform/ui/Controls.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    bool system = false; // registered by the platform (the standard controls)
};

// The state a control class keeps per window, and what a person sees of it.
struct ControlState {
    virtual ~ControlState() = default;
    // Appends the state a person would see (checked, the items, the position) to a line
    // of the dump.
    virtual void describe(std::u16string&) const {}
    // For painting: the check state (-1 when none), the shown item texts and the current
    // one, the picture.
    virtual int checkState() const { return -1; }
    virtual std::vector<std::u16string> itemTexts() const { return {}; }
    virtual int currentItem() const { return -1; }
    virtual HANDLE picture() const { return nullptr; }
};

struct ScrollState {
    int minimum = 0;
    int maximum = 100;
    UINT page = 0;
    int position = 0;
    int trackPosition = 0;
};

// What the dialog manager keeps for a dialog.
struct DialogState {
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    WORD defaultId = IDOK;
    HWND savedFocus = nullptr;
    std::u16string templateName; // "#123" or the name the dialog was made from
    std::u16string fontFace;
    int fontPoints = 0;
    SIZE baseUnits{8, 16};
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    HWND parent = nullptr; // null for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children; // in z-order, the top first
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::u16string text;
    RECT rect{}; // in the parent's client coordinates (screen for top-level windows)
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::map<std::u16string, HANDLE> properties;
    HFONT font = nullptr;
    bool destroyed = false;
    DWORD thread = 0; // the thread whose queue gets the window's posted messages
    // Invalidated (InvalidateRect, a control's own change, being shown) and not painted
    // since: the message loop sends WM_PAINT once the window is visible.
    bool needsPaint = false;
    std::unique_ptr<ControlState> control;
    std::unique_ptr<DialogState> dialog;
    ScrollState scroll[2]; // SB_HORZ, SB_VERT (a scroll-bar control uses its own state)
};

class WindowManager {
public:
    static WindowManager& instance();

    std::recursive_mutex lock;

    // The window of a handle, or null (the last error says ERROR_INVALID_WINDOW_HANDLE).
    std::shared_ptr<Window> find(HWND handle);
    std::shared_ptr<Window> findQuiet(HWND handle);
    std::shared_ptr<WindowClass> findClass(std::u16string_view name);
    std::shared_ptr<WindowClass> findClass(LPCWSTR nameOrAtom);
    ATOM registerClass(const WindowClass& windowClass);
    bool unregisterClass(std::u16string_view name);

    HWND add(std::shared_ptr<Window> window);
    void remove(HWND handle);
    std::vector<HWND> topLevelWindows();
    std::vector<std::shared_ptr<Window>> allWindows();

    // Forgets every window and the desktop state; keeps the classes of the platform.
    void reset();

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    POINT cursorPosition{400, 300};
    BYTE keys[256] = {};
    std::map<std::u16string, UINT> registeredMessages;

private:
    WindowManager();
    std::map<uintptr_t, std::shared_ptr<Window>> windows_;
    std::vector<HWND> topLevel_;
    std::vector<std::shared_ptr<WindowClass>> classes_;
    uintptr_t nextHandle_ = 0x10010;
    ATOM nextAtom_ = 0xC000;
};

// Helpers the services share.
std::u16string textOf(LPCWSTR text);
// "#123": how a resource or class named by a number is written as a name.
std::u16string numberedName(ULONG_PTR number);
// A name given as a text or as MAKEINTRESOURCE, as a text.
std::u16string nameOf(LPCWSTR name);
// The controls of the group a control belongs to: its siblings from the nearest one with
// WS_GROUP at or before it up to the next one with WS_GROUP, in order.
std::vector<HWND> groupOf(HWND control);
// The id of the system's icon a handle of LoadIconW(nullptr, IDI_...) stands for; 0 for
// another handle.
int systemIconId(HANDLE icon);
// Dialog base units of a font of that many points (0: the system font).
SIZE baseUnitsFor(int points);
LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// WM_COMMAND to the parent with the control's id and a notification code.
void notifyParent(HWND control, WORD code);
// WM_NOTIFY to the parent with a header filled in from the control.
LRESULT notifyParent(HWND control, NMHDR& header, UINT code);
// The window's rectangle in screen coordinates, and its client rectangle there.
RECT screenRect(const Window& window);
RECT clientRectOnScreen(const Window& window);
// The frame a window's style gives it on each side.
RECT frameOf(const Window& window);
bool isDialog(const Window& window);
bool classIs(const Window& window, std::u16string_view name);
// The state of a control class for a window, made on first use.
template <class State>
State& stateOf(Window& window) {
    if (!window.control)
        window.control = std::make_unique<State>();
    return static_cast<State&>(*window.control);
}

// The standard controls' window procedures.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabControlProc(HWND, UINT, WPARAM, LPARAM);

// Timers and the message queue (MessageQueue.cpp).
void killTimersOf(HWND window);
// The first visible window of the calling thread that the filter lets through and that
// waits for WM_PAINT (parents before their children); with remove, it is then taken as
// painted.
bool takePaint(MSG& out, HWND filter, bool remove);

// Owner drawing (OwnerDraw.cpp): WM_DRAWITEM to the control's parent for one item, drawn
// entirely, on a device context of the control's client area.
void drawItem(HWND control, const Window& w, UINT type, UINT item, UINT state, const RECT& rect,
              ULONG_PTR data);
// While a window is rendered to a picture (WindowPainter.cpp): a device context on the
// picture at a window's client area for GetDC, null when the window is not in the picture;
// and whether ReleaseDC's context was one of those, now given back.
HDC renderingDC(HWND window);
bool releaseRenderingDC(HDC dc);
// The state bits of a control that every owner-drawn item carries (disabled, focus).
UINT drawState(HWND control, const Window& w);
void forgetQueues();
// Whether the calling thread has a timer, and when the next one is due.
bool nextTimer(uint64_t& due);

// User actions that the controls carry out for the desktop (Desktop.cpp).
void comboPick(HWND combo, int index);
void listPick(HWND list, int index);
void tabPick(HWND tab, int index);
void upDownStep(HWND upDown, int direction);
void scrollAction(HWND control, int code, int position);
void forgetModalState();
void forgetRecords();
void forgetFileDialogs();

// Dialogs (DialogManager.cpp): the modal loop that DialogBox and the property-sheet host
// share. It ends when the dialog's state says so.
INT_PTR runModalLoop(HWND dialog);
struct DialogTemplate;
HWND createDialog(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND parent,
                  DLGPROC procedure, LPARAM parameter, const std::u16string& templateName,
                  bool modal);
INT_PTR runDialogBox(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner,
                     DLGPROC procedure, LPARAM parameter, const std::u16string& templateName);
// Reads and applies a dialog's base units (from its font) to a rectangle in dialog units.
RECT dialogUnitsToPixels(const DialogState& dialog, const RECT& units);

} // namespace platform::ui
