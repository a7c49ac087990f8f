// The desktop as tests and the host program drive it: a person's actions on windows,
// the scripts that modal loops follow, the calls the platform records instead of
// performing them (WinHelp, program starts), the message log, and views of a window for a
// person (a text dump, a PNG picture).
//
// A user action is the sequence of messages Windows would send for it, sent at once on
// the calling thread: the code under test cannot tell it from a person. Keys go through
// the dialog manager of the window's dialog, as the dialog's message loop would do.
#pragma once

#include "platform/ui/User.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

// Mouse: a click in the middle of the window (or at a point of its client area), as the
// button's press and release with the cursor moves and WM_SETCURSOR before them. A
// window that does not take the mouse (a static without SS_NOTIFY, a group box) lets the
// click through to its parent, as on Windows.
TARN_PLATFORM_API void click(HWND window);
TARN_PLATFORM_API void click(HWND window, POINT clientPoint);
TARN_PLATFORM_API void doubleClick(HWND window);
TARN_PLATFORM_API void rightClick(HWND window);
TARN_PLATFORM_API void rightClick(HWND window, POINT clientPoint);
TARN_PLATFORM_API void moveMouse(HWND window, POINT clientPoint);

// Keyboard: a key pressed and released on the window that has the focus; Shift and
// Control can be held.
TARN_PLATFORM_API void press(int virtualKey, bool shift = false, bool control = false);
// Characters typed into a window: it gets the focus first as a click gives it (the caret
// at the end of the text); '\b' is the backspace key.
TARN_PLATFORM_API void type(HWND window, std::u16string_view text);
// The same, with the focus given as the Tab key gives it (the whole text selected, so the
// typing replaces it).
TARN_PLATFORM_API void typeOver(HWND window, std::u16string_view text);
// Gives a window the focus as the Tab key would.
TARN_PLATFORM_API void tabTo(HWND window);

// Choices: an item of a combo box (opened, the item clicked), a list box (the item
// clicked) or a tab control (the tab clicked).
TARN_PLATFORM_API void choose(HWND control, int index);
// A click on an up-down control's arrow: positive steps the up arrow, negative the down.
TARN_PLATFORM_API void spin(HWND upDown, int steps);
// A scroll bar or track bar: a click on an arrow or the page area (SB_LINE.., SB_PAGE..),
// or the thumb dragged to a position (SB_THUMBTRACK then SB_THUMBPOSITION).
TARN_PLATFORM_API void scroll(HWND control, int code, int position = 0);
// What-is-this help on a control (WM_HELP, as after the caption's question mark).
TARN_PLATFORM_API void help(HWND control);

// Modal loops. A modal dialog's loop dispatches what is posted, then runs the next queued
// action against the innermost modal dialog, then asks the idle handler; when none of
// them has anything and a timer is pending, time passes to the timer (on a manual clock,
// at once). A dialog left with nothing at all to do is cancelled as with the Escape key
// (and then ended with IDCANCEL if its procedure ignores that), and counted.
TARN_PLATFORM_API void queueAction(std::function<void(HWND dialog)> action);
TARN_PLATFORM_API size_t pendingActions();
// Called when no action is queued; answers false when it has nothing to do.
TARN_PLATFORM_API void setIdleHandler(std::function<bool(HWND dialog)> handler);
TARN_PLATFORM_API int abandonedDialogs();
// Whether an abandoned dialog is told on standard error as it happens (it is unless set
// otherwise): a caller that lists what happened says it in its own place instead.
TARN_PLATFORM_API void setAbandonNotice(bool shown);
TARN_PLATFORM_API HWND activeModalDialog();
// Dispatches everything posted to the calling thread and every timer that is due.
TARN_PLATFORM_API void pump();

// The open-file dialog (GetOpenFileNameW): what it asked, and the person's answer. Without
// a script every open-file dialog is cancelled.
struct OpenFileRequest {
    HWND owner = nullptr;
    std::u16string title;
    std::vector<std::pair<std::u16string, std::u16string>> filters; // text, patterns
    DWORD filterIndex = 0;
    std::u16string initialDirectory;
    std::u16string file; // what the file field showed at first
    DWORD flags = 0;
};
struct OpenFileAnswer {
    bool chosen = false;      // false: Cancel
    std::u16string directory; // a Windows-style path
    std::vector<std::u16string> names;
    DWORD filterIndex = 0; // the filter shown at the end (0: the one asked for)
};
// The script sees each request in turn; null: every dialog is cancelled. An answer the
// dialog would refuse (a missing directory or file where the flags want them, several
// names without OFN_ALLOWMULTISELECT, none at all) leaves the dialog as Cancel would.
TARN_PLATFORM_API void
setOpenFileScript(std::function<OpenFileAnswer(const OpenFileRequest&)> script);
TARN_PLATFORM_API std::vector<OpenFileRequest> openFileRequests();

// What the platform records instead of doing.
struct HelpCall {
    HWND window = nullptr;
    std::string file;
    UINT command = 0;
    ULONG_PTR data = 0;
    // For HELP_WM_HELP and HELP_CONTEXTMENU: the {control id, help id} pairs of the table
    // that `data` pointed to.
    std::vector<std::pair<DWORD, DWORD>> ids;
};
TARN_PLATFORM_API std::vector<HelpCall> helpCalls();
struct ProgramStart {
    std::string commandLine;
    UINT show = 0;
};
TARN_PLATFORM_API std::vector<ProgramStart> programStarts();
// What WinExec answers (above 31 is success; 33 unless set).
TARN_PLATFORM_API void setProgramStartAnswer(UINT answer);

// The message log: every message sent or dispatched to a window procedure, in order.
struct MessageRecord {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT code = 0;   // WM_COMMAND: the notification code; WM_NOTIFY: the header's code
    UINT_PTR id = 0; // WM_COMMAND and WM_NOTIFY: the control id
};
TARN_PLATFORM_API void startMessageLog();
TARN_PLATFORM_API void stopMessageLog();
TARN_PLATFORM_API std::vector<MessageRecord> messageLog();
// The notifications (WM_COMMAND and WM_NOTIFY) that `parent` received, as {id, code}.
TARN_PLATFORM_API std::vector<std::pair<UINT_PTR, UINT>> notificationsTo(HWND parent);

// A person's view: the window and its children as text (class, id, text, position, state
// and the items of lists), one line each, indented by depth.
TARN_PLATFORM_API std::string dump(HWND window);
// The window rendered to a PNG file, controls drawn plainly and owner-drawn controls by
// their owners; needs the drawing services (PaintServices.h).
TARN_PLATFORM_API bool render(HWND window, const std::string& pngPath, std::string* error);

// A message box as MessageBoxW would show it (the caption, the text, the icon and buttons
// of its style, the default button marked) rendered to a PNG file, so that a person can
// see what a script answered; message boxes themselves are headless.
TARN_PLATFORM_API bool renderMessageBox(std::u16string_view caption, std::u16string_view text,
                                        UINT style, const std::string& pngPath, std::string* error);

// Destroys every window, empties the queues, the scripts and the records.
TARN_PLATFORM_API void reset();

} // namespace desktop
