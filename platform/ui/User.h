// The user-interface services: windows, messages, dialogs, timers, the cursor, system
// colours and metrics, help and program start. Windows here are headless objects: they
// have their geometry, texts and states and run their procedures, and nothing is shown;
// tests and the host drive them as a person would (platform/ui/Desktop.h).
#pragma once

#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Resource.h"
#include "platform/kernel/WinTypes.h"
#include "platform/ui/Styles.h"

// Win32 error codes at their standard values, so code written for the system compares them
// unchanged; SendMessageTimeoutW below reports ERROR_TIMEOUT.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TIMEOUT 1460L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_NOT_CHILD_WINDOW 1442L
#define ERROR_INVALID_DWP_HANDLE 1405L

// The procedure type every window and control procedure matches, the static's and the up-down's
// among them.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure returns INT_PTR, where non-zero means it handled the message.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef WORD ATOM;

// l goes in the low word and h in the high word. The cast through DWORD zero-extends, so
// MAKELRESULT(5, 0xFFFF) is 0xFFFF0005 and never negative on a 64-bit build.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast through short sign-extends, so points left of or above the origin come out negative:
// lParam 0x0005FFFE gives x -2 and y 5, where LOWORD alone would give 65534.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Messages.
#define WM_NULL 0x0000
// Message numbers at the system's standard values, so existing window procedures switch on them
// unchanged.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
// WM_NCCREATE arrives before WM_CREATE with the CREATESTRUCTW; the static reads its ordinal
// picture name there.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_PARENTNOTIFY 0x0210
// Messages private to a window class start at WM_USER; WM_APP starts a range left to the
// application.
#define WM_USER 0x0400
#define WM_APP 0x8000

// The DM_ messages lie in the WM_USER range, so they mean something only to a dialog window.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// In the Win32 protocol, DM_GETDEFID answers with this marker in its high word when a default
// button id is set.
#define DC_HASDEFID 0x534B

// DLGC_ bits combine: the tab control answers DLGC_WANTARROWS | DLGC_WANTCHARS, and the static
// answers DLGC_STATIC.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Shares its value with DLGC_WANTALLKEYS; both names are kept because code uses either one.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define HTERROR (-2)
// A negative hit-test result lets the test pass through to the window beneath, as a static without
// SS_NOTIFY answers.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70

// Window data indices.
#define GWLP_WNDPROC (-4)
// Negative indices name fields the system keeps for every window; GWL_ID and GWLP_ID are the same
// index.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)
// Byte offsets within a dialog's extra window bytes, each sized by the type before it: with 8-byte
// LRESULT and DLGPROC, DWLP_DLGPROC is 8 and DWLP_USER is 16; on a 32-bit build they are 4 and 8.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
// The standard count of extra window bytes a dialog class reserves; the DWLP_ offsets lie inside
// them.
#define DLGWINDOWEXTRA 48

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
// An alias of SW_SHOWNORMAL.
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
// Small integers that SetWindowPos reads as places in the z-order, not as windows.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)

// GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
// The up-down control's UDS_AUTOBUDDY asks for this relation to find its buddy.
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ChildWindowFromPointEx.
#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004

// PeekMessage.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000

// The most negative int; as a coordinate or size it asks CreateWindowExW for the default.
#define CW_USEDEFAULT ((int)0x80000000)

// System colours and metrics.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// The 3D names are aliases that share the indices of the button colours.
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXEDGE 45
#define SM_CYEDGE 46

// Standard cursors and icons (resource ids of the system).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
// Cursor and icon ids overlap: IDC_ARROW and IDI_APPLICATION are both 32512. LoadCursorW or
// LoadIconW decides which resource type is meant, and MAKEINTRESOURCEW passes the id in place of a
// name.
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)

// Images (LoadImage, STM_SETIMAGE, BM_SETIMAGE).
#define IMAGE_BITMAP 0
// The image types LoadImageW and STM_SETIMAGE take; the LR_ flags below combine bitwise.
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADTRANSPARENT 0x0020
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

// Owner drawing.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
// The CtlType a WM_DRAWITEM carries: an owner-drawn static sends ODT_STATIC.
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
// ODS_ bits combine into itemState: the tab strip clears ODS_FOCUS and adds ODS_SELECTED for the
// current tab.
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000

// WinHelp.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
// The same value as HELP_INDEX; both names are kept.
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_FINDER 0x000B
#define HELP_WM_HELP 0x000C
#define HELP_CONTEXTMENU 0x000A
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

// What GetMessageW and PeekMessageW fill in: the target window, the message and its parameters,
// plus the time and cursor position when it was queued.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;

// WNDCLASSW with cbSize first and a small icon at the end; Win32 callers set cbSize to
// sizeof(WNDCLASSEXW).
typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW;

// The fields run opposite to CreateWindowExW's arguments (cy, cx, y, x), matching the system's
// layout. lpszName may be an ordinal {0xFFFF, id} rather than text.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagWINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *LPWINDOWPLACEMENT;
// 44 bytes = three UINTs (12) + two POINTs (16) + a RECT (16); the assert keeps any padding or
// widened field from changing the size.
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// The header that starts each notification structure; the up-down's NMUPDOWN carries it as hdr, so
// a WM_NOTIFY handler can read the code before knowing the full type.
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

// Sent with WM_DRAWITEM. rcItem is the area to draw, and itemData carries the item's value, such
// as a tab's parameter.
typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagDELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
} DELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;

typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;

// Filled by BeginPaint and handed back to EndPaint, with the device context to draw on and the
// area to repaint.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Dialog templates, as resource compilers write them (two-byte aligned, packed).
#pragma pack(push, 2)
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef struct {
    // 4 + 4 + 4 * 2 + 2 = 18 bytes. The control's class and text arrays follow it in the resource;
    // a text of {0xFFFF, id} names a resource, as the static reads.
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
// Both headers must keep their resource sizes, or every item after the first would be read at the
// wrong offset.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

extern "C" {

// Window classes and windows.
TARN_PLATFORM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass);
// As RegisterClassW, from the extended structure with its small icon.
TARN_PLATFORM_API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
TARN_PLATFORM_API BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
TARN_PLATFORM_API BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className,
                                            LPWNDCLASSW windowClass);
TARN_PLATFORM_API int WINAPI GetClassNameW(HWND window, LPWSTR buffer, int size);
// The window name and class may be integer resources made with MAKEINTRESOURCEW; the name reaches
// WM_NCCREATE in the CREATESTRUCTW.
TARN_PLATFORM_API HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                              DWORD style, int x, int y, int width, int height,
                                              HWND parent, HMENU menu, HINSTANCE instance,
                                              LPVOID parameter);
TARN_PLATFORM_API BOOL WINAPI DestroyWindow(HWND window);
TARN_PLATFORM_API BOOL WINAPI IsWindow(HWND window);
TARN_PLATFORM_API HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName);
TARN_PLATFORM_API HWND WINAPI GetParent(HWND window);
TARN_PLATFORM_API HWND WINAPI SetParent(HWND window, HWND parent);
TARN_PLATFORM_API HWND WINAPI GetAncestor(HWND window, UINT flags);
// Relations are the GW_ values above: siblings in z-order, the owner, or the first child.
TARN_PLATFORM_API HWND WINAPI GetWindow(HWND window, UINT relation);
TARN_PLATFORM_API BOOL WINAPI IsChild(HWND parent, HWND window);
TARN_PLATFORM_API HWND WINAPI GetDesktopWindow(void);
TARN_PLATFORM_API HWND WINAPI GetActiveWindow(void);
TARN_PLATFORM_API HWND WINAPI SetActiveWindow(HWND window);
TARN_PLATFORM_API HWND WINAPI GetForegroundWindow(void);
TARN_PLATFORM_API BOOL WINAPI SetForegroundWindow(HWND window);
TARN_PLATFORM_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);

// Window data.
TARN_PLATFORM_API LONG WINAPI GetWindowLongW(HWND window, int index);
TARN_PLATFORM_API LONG WINAPI SetWindowLongW(HWND window, int index, LONG value);
TARN_PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
TARN_PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
TARN_PLATFORM_API BOOL WINAPI SetPropW(HWND window, LPCWSTR name, HANDLE data);
TARN_PLATFORM_API HANDLE WINAPI GetPropW(HWND window, LPCWSTR name);
TARN_PLATFORM_API HANDLE WINAPI RemovePropW(HWND window, LPCWSTR name);

// Messages.
TARN_PLATFORM_API LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam);
// SMTO_ flags for SendMessageTimeoutW; they combine bitwise.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
// As SendMessageW; the procedure runs at once on the calling thread, as every sent message
// does here, and a procedure that outlasts the time-out (milliseconds on the platform clock)
// counts as a window that did not answer in time: 0 with ERROR_TIMEOUT, the result unset.
// Non-zero, with the procedure's result in *result, when it answered in time.
TARN_PLATFORM_API LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam, UINT flags, UINT timeout,
                                                     PDWORD_PTR result);
// Queues the message and returns without waiting; it is handed to the window later by the message
// loop through DispatchMessageW.
TARN_PLATFORM_API BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARN_PLATFORM_API BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
TARN_PLATFORM_API void WINAPI PostQuitMessage(int exitCode);
// In Win32, returns FALSE once it takes WM_QUIT, which ends the usual loop of GetMessageW,
// TranslateMessage and DispatchMessageW.
TARN_PLATFORM_API BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
TARN_PLATFORM_API BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT first, UINT last,
                                           UINT remove);
TARN_PLATFORM_API BOOL WINAPI TranslateMessage(const MSG* message);
TARN_PLATFORM_API LRESULT WINAPI DispatchMessageW(const MSG* message);
TARN_PLATFORM_API LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message,
                                                 WPARAM wParam, LPARAM lParam);
TARN_PLATFORM_API LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam);
// Gives an id above the fixed ranges, the same one for each call with the same name.
TARN_PLATFORM_API UINT WINAPI RegisterWindowMessageW(LPCWSTR name);
TARN_PLATFORM_API DWORD WINAPI GetMessageTime(void);

// Texts, states and geometry.
TARN_PLATFORM_API BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
// size counts the terminator: the up-down's buddy read passes 64 and gets at most 63 characters.
TARN_PLATFORM_API int WINAPI GetWindowTextW(HWND window, LPWSTR buffer, int size);
TARN_PLATFORM_API int WINAPI GetWindowTextLengthW(HWND window);
TARN_PLATFORM_API BOOL WINAPI EnableWindow(HWND window, BOOL enable);
TARN_PLATFORM_API BOOL WINAPI IsWindowEnabled(HWND window);
TARN_PLATFORM_API BOOL WINAPI ShowWindow(HWND window, int command);
TARN_PLATFORM_API BOOL WINAPI IsWindowVisible(HWND window);
TARN_PLATFORM_API HWND WINAPI SetFocus(HWND window);
TARN_PLATFORM_API HWND WINAPI GetFocus(void);
TARN_PLATFORM_API HWND WINAPI SetCapture(HWND window);
TARN_PLATFORM_API BOOL WINAPI ReleaseCapture(void);
TARN_PLATFORM_API HWND WINAPI GetCapture(void);
TARN_PLATFORM_API BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
TARN_PLATFORM_API BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
// The up-down passes FALSE for repaint when it places itself beside its buddy.
TARN_PLATFORM_API BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height,
                                         BOOL repaint);
TARN_PLATFORM_API BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width,
                                           int height, UINT flags);
TARN_PLATFORM_API BOOL WINAPI GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
TARN_PLATFORM_API BOOL WINAPI SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
TARN_PLATFORM_API BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
TARN_PLATFORM_API BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
// Converts count points from one window's coordinates to another's.
TARN_PLATFORM_API int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
TARN_PLATFORM_API HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point);
TARN_PLATFORM_API HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
TARN_PLATFORM_API HWND WINAPI WindowFromPoint(POINT point);
TARN_PLATFORM_API BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
TARN_PLATFORM_API BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
TARN_PLATFORM_API BOOL WINAPI UpdateWindow(HWND window);
TARN_PLATFORM_API BOOL WINAPI RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

// Painting: the device contexts come from the drawing services (PaintServices.h).
TARN_PLATFORM_API HDC WINAPI GetDC(HWND window);
TARN_PLATFORM_API int WINAPI ReleaseDC(HWND window, HDC dc);
// Each BeginPaint is paired with an EndPaint on the same PAINTSTRUCT.
TARN_PLATFORM_API HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
TARN_PLATFORM_API BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);

// Rectangles.
TARN_PLATFORM_API BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
TARN_PLATFORM_API BOOL WINAPI SetRectEmpty(LPRECT rect);
TARN_PLATFORM_API BOOL WINAPI IsRectEmpty(const RECT* rect);
// The tab strip's hit test asks this for each tab rectangle in turn.
TARN_PLATFORM_API BOOL WINAPI PtInRect(const RECT* rect, POINT point);
TARN_PLATFORM_API BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
TARN_PLATFORM_API BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
TARN_PLATFORM_API BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b);
TARN_PLATFORM_API BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b);
TARN_PLATFORM_API BOOL WINAPI CopyRect(LPRECT out, const RECT* in);
TARN_PLATFORM_API BOOL WINAPI EqualRect(const RECT* a, const RECT* b);

// Scroll bars (of a window, or a scroll-bar control with SB_CTL).
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
// Bar ids are a separate set from the scroll codes below, although their values overlap.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
// The LEFT/UP and RIGHT/DOWN names alias one value each. The up-down sends SB_THUMBPOSITION and
// then SB_ENDSCROLL after each step.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// 0x0017 = RANGE | PAGE | POS | TRACKPOS (1 + 2 + 4 + 0x10); SIF_DISABLENOSCROLL is not included.
#define SIF_ALL 0x0017
TARN_PLATFORM_API int WINAPI SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
TARN_PLATFORM_API BOOL WINAPI GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
TARN_PLATFORM_API int WINAPI SetScrollPos(HWND window, int bar, int position, BOOL redraw);
TARN_PLATFORM_API int WINAPI GetScrollPos(HWND window, int bar);
TARN_PLATFORM_API BOOL WINAPI SetScrollRange(HWND window, int bar, int minimum, int maximum,
                                             BOOL redraw);

// Dialogs.
TARN_PLATFORM_API HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName,
                                                 HWND parent, DLGPROC procedure, LPARAM parameter);
// As CreateDialogParamW, from a template already in memory rather than a named resource.
TARN_PLATFORM_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance,
                                                         LPCDLGTEMPLATEW dialogTemplate,
                                                         HWND parent, DLGPROC procedure,
                                                         LPARAM parameter);
// Modal: returns the value passed to EndDialog.
TARN_PLATFORM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName,
                                                 HWND parent, DLGPROC procedure, LPARAM parameter);
TARN_PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance,
                                                         LPCDLGTEMPLATEW dialogTemplate,
                                                         HWND parent, DLGPROC procedure,
                                                         LPARAM parameter);
TARN_PLATFORM_API BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
TARN_PLATFORM_API LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam);
TARN_PLATFORM_API BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG message);
TARN_PLATFORM_API HWND WINAPI GetDlgItem(HWND dialog, int id);
TARN_PLATFORM_API int WINAPI GetDlgCtrlID(HWND window);
TARN_PLATFORM_API LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message,
                                                     WPARAM wParam, LPARAM lParam);
TARN_PLATFORM_API BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
TARN_PLATFORM_API UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
TARN_PLATFORM_API BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// In Win32, *translated reports whether the item's text was a number.
TARN_PLATFORM_API UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
TARN_PLATFORM_API BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
TARN_PLATFORM_API UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
TARN_PLATFORM_API BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check);
TARN_PLATFORM_API HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
TARN_PLATFORM_API HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Converts dialog units to pixels in place.
TARN_PLATFORM_API BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
TARN_PLATFORM_API LONG WINAPI GetDialogBaseUnits(void);

// Timers: WM_TIMER comes from the message loop once the platform clock reaches the time.
TARN_PLATFORM_API UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse,
                                           TIMERPROC procedure);
TARN_PLATFORM_API BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

// Cursor, keyboard, colours, metrics.
TARN_PLATFORM_API HCURSOR WINAPI SetCursor(HCURSOR cursor);
TARN_PLATFORM_API HCURSOR WINAPI GetCursor(void);
TARN_PLATFORM_API BOOL WINAPI GetCursorPos(LPPOINT point);
TARN_PLATFORM_API BOOL WINAPI SetCursorPos(int x, int y);
TARN_PLATFORM_API HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
TARN_PLATFORM_API HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
// In Win32, the high bit of the result is set while the key is down.
TARN_PLATFORM_API SHORT WINAPI GetKeyState(int key);
TARN_PLATFORM_API SHORT WINAPI GetAsyncKeyState(int key);
TARN_PLATFORM_API DWORD WINAPI GetSysColor(int index);
TARN_PLATFORM_API int WINAPI GetSystemMetrics(int index);
TARN_PLATFORM_API BOOL WINAPI MessageBeep(UINT type);

// Resources of the user interface: strings, bitmaps (through the drawing services).
TARN_PLATFORM_API int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
// The narrow-string form of LoadStringW.
TARN_PLATFORM_API int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
TARN_PLATFORM_API HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name);
TARN_PLATFORM_API HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx,
                                           int cy, UINT flags);

// Help and programs: recorded, nothing is started (platform/ui/Desktop.h reads them).
TARN_PLATFORM_API BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
TARN_PLATFORM_API BOOL WINAPI WinHelpW(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data);
// Recorded like help requests; no program is started.
TARN_PLATFORM_API UINT WINAPI WinExec(LPCSTR commandLine, UINT show);

} // extern "C"
